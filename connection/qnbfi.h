#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <memory>

#include "connection/connection_log.h"
#include "connection/dlsend.h"

class QEventLoop;
class QSocketNotifier;

// One uplink of the cloud NB-Fi service.
struct ULReceived
{
    quint32 modem_id = 0;
    QByteArray payload;
    qint32 iterator = 0;
    qint32 station_id = 0;
    double snr = 0;
    QDateTime time_detected;
    QDateTime time_saved;
    QDateTime last_success_dl_ts;
    QString hw_type;
    QString protocol;
    QString phy;
    QString dl_phy;
    qint32 last_dl_bs = 0;
    QString dl_mode;
};
Q_DECLARE_METATYPE(ULReceived)

struct amqp_connection_state_t_;

// Client of the cloud NB-Fi service on its AMQP broker: asks the service for a modem's uplink queue, consumes it,
// sends downlinks and follows their delivery. Everything runs on the thread that owns the object; the only blocking
// part of the protocol, opening the connection, runs on a short-lived helper thread.
class QNBFi : public QObject
{
    Q_OBJECT

public:
    // Periods of the client. The defaults are those of the service; tests shorten them.
    struct Timings
    {
        int lost_check_ms = 60000;          // period of the lost-downlink check
        quint32 no_status_limit_ms = 30000; // a downlink without any status is lost after this
        quint32 inactivity_limit_ms = 300000;
        int grace_ms = 5000;              // a broker disconnection shorter than this is not reported
        int reconnect_ms = 2000;          // pause between two connection attempts
        int queue_retry_ms = 250;         // pause between two passive declares of the uplink queue
        int handshake_timeout_ms = 10000; // TCP, TLS and AMQP handshake of one connection attempt
    };
    static Timings &timings();

    static constexpr int heartbeat_s = 360;
    static const char *const virtual_host;
    static const char *const exchange_name;
    static const char *const routing_key;

    QNBFi(const QString &url, const QString &api_key, QObject *parent = nullptr);
    ~QNBFi() override;

    bool connect(bool wait, int timeout_msec);
    QString createULqueue(const QString &modem_id, int max_length, int expires);
    bool connectULqueue(const QString &name, bool wait, int timeout_msec);

    bool isConnected() const { return m_connected; }
    bool isQueueDeclared() const { return m_queue_declared; }
    bool is_disconnected_manually() const { return m_disconnected_manually; }

    // "guest.<first key>.<name>" with the key masked, for log lines.
    static QString mask_queue_name(const QString &name);
    // Forgets the last accepted message and the uplinks delivered lately (the duplicate filter); for tests.
    static void reset_last_message();

    // Downlinks still followed by the lost check.
    QList<DLSend *> tracked_downlinks() const { return m_dls.values(); }

public slots:
    void disconnect_from_host();
    DLSend *send(QByteArray payload, uint modem_id, DLSend::DLPriority priority);
    DLSend *send(QByteArray payload, uint modem_id);
    void setWriteTimeout(int timeout_msec);
    void check_all_dls();

signals:
    void receive(ULReceived ul);
    void error(QString error);
    void unknownTypeReceived(QJsonObject data);
    void connected();
    void disconnected();
    void queueDeclared();

private slots:
    void amqp_connected();
    void amqp_disconnected();
    void disconnect_takes_a_long_time();
    void amqp_declared();
    void messageReceived();
    // Reads one message body of the service (an uplink, a downlink status or an error) and acts on it.
    void handleMessage(const QByteArray &body);
    void sslErrors(const QString &error);
    void attemptFinished();

private:
    struct Attempt;
    struct Message
    {
        QByteArray routing_key;
        QByteArray body;
        quint64 delivery_tag = 0;
        quint16 channel = 0;
    };

    void startAttempt();
    void pump();
    bool handleFrame(const void *frame);
    void dispatchMethod(quint16 channel, quint32 method_id, void *decoded);
    void connectionLost(const QString &reason);
    void closeConnection(bool graceful);
    void declareQueue();
    bool ensurePublishChannel();
    bool publish(const QByteArray &body);
    void endWait();

    QString m_url;
    QString m_api_key;
    bool m_connected = false;
    bool m_queue_declared = false;
    bool m_disconnected_manually = false;
    bool m_auto_reconnect = false;
    int m_default_priority = 2;
    int m_write_timeout_ms = 1000;
    QString m_queue_name;
    bool m_queue_wanted = false;
    QMap<QString, DLSend *> m_dls;
    QByteArray m_handled_routing_key; // routing key of the message being handled
    QTimer m_lost_check;
    QTimer m_grace;
    QTimer m_reconnect;
    QTimer m_heartbeat;
    QTimer m_queue_retry;
    qint64 m_queue_deadline = 0; // msecs since epoch after which declares are no longer retried
    QEventLoop *m_wait_loop = nullptr;

    // The connection.
    amqp_connection_state_t_ *m_conn = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    std::shared_ptr<Attempt> m_attempt;
    bool m_pumping = false;
    quint16 m_next_channel = 1;
    quint16 m_publish_channel = 0;
    bool m_confirms_on = false;
    quint16 m_queue_channel = 0;
    // A delivery being assembled from its frames.
    bool m_in_delivery = false;
    bool m_have_header = false;
    quint64 m_body_size = 0;
    Message m_partial;
    QQueue<Message> m_messages;
};
