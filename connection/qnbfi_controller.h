#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "connection/dlsend.h"
#include "connection/qnbfi.h"

// Glue between one cloud transport and the AMQP client of the cloud NB-Fi service: connects the client for one
// modem, creates and consumes that modem's uplink queue, sends each payload as one downlink and follows it, filters
// the uplinks of its modem and asks the transport to repeat its last payload after the client reconnects.
class QNBFI_Controller : public QObject
{
    Q_OBJECT

public:
    explicit QNBFI_Controller(QObject *parent = nullptr);
    ~QNBFI_Controller() override;

    void set_conection_path(const QString &path);
    void set_api_key(const QString &api_key);
    bool connect_to_server(quint32 modem_id);
    void disconnect_from_server();
    bool is_connected() const;
    bool is_disconnected_manually() const;
    void dl_mode_off_recieved(quint32 modem_id);

    // The blocking pause between asking for the uplink queue and declaring it (1 s); tests shorten it.
    static int &queue_creation_pause_ms();
    // How long the connect waits for the broker and for the uplink queue (10 s each); tests shorten it.
    static int &connect_wait_ms();
    // How long after a reported disconnection the last payload is sent again.
    static constexpr int resend_after_disconnection_ms = 5000;

    // For tests: the client and the downlinks not yet reported delivered.
    QNBFi *client() const { return m_client; }
    int pending_downlinks() const { return m_pending.size(); }

public slots:
    void send_data_to_server(QByteArray data);

signals:
    void recieved_data_from_meter(QByteArray data);
    void recieved_dl_mode_off(uint32_t modem_id);
    void resend_packet();
    void packet_delivered_to_device(uint modem_id, QByteArray payload, QString dl_tag);

private slots:
    void error_occured(QString error);
    void uplink_message_recieved(ULReceived ul);
    void qnbfi_disconnected();
    void qnbfi_connected();
    void unknownTypeReceivedData(QJsonObject data);
    void dl_delivered_to_meter(uint modem_id);
    void resend_after_disconnection();

private:
    void create_qnbfi();

    QNBFi *m_client = nullptr;
    QString m_conn_path;
    QString m_api_key;
    quint32 m_modem_id = 0;
    QList<DLSend *> m_pending;
    // A resend owed since a reported disconnection that found the client still away.
    bool m_resend_owed = false;
    QTimer m_resend_after_disconnection;
};
