#pragma once

#include <QByteArray>
#include <QString>

#include "connection/device_connector.h"
#include "connection/exchange_log.h"

class QNBFI_Controller;

// Transport to a meter's NB-Fi radio through the cloud NB-Fi service: each whole HDLC frame goes down as one
// downlink with 0xD3 in front, and each uplink of the meter that begins with 0xD3 brings one whole frame back.
class QNBFiConnector : public DeviceConnector
{
    Q_OBJECT
public:
    QNBFiConnector(const QString &conn_path, const QString &api_key, QObject *parent = nullptr);
    ~QNBFiConnector() override;

    void set_rabbit_connection_params(const QString &conn_path, const QString &api_key);
    QNBFI_Controller *controller() const { return m_controller; }

    static constexpr int watchdog_msec = 540000;
    static constexpr int dl_mode_off_watchdog_msec = 500;

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &data) override;
    bool is_connected() const override;
    virtual void server_NBFi_data_recieved(QByteArray data);
    void server_NBFi_dl_mode_off_recieved(uint32_t modem_id);
    void repeat_sending();

protected:
    // The exchange log for cloud payloads: the frame behind a leading 0xD3 gets the same masking of secrets as a
    // bare frame.
    void log_cloud_exchange(const QByteArray &payload, const QString &label);
    // Connects the controller for the modem; false after a failure (already reported).
    bool connect_controller();

    QNBFI_Controller *m_controller = nullptr;
    QByteArray last_payload;

private:
    exchange_log::MaskState m_cloud_mask_state;
};
