#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "connection/exchange_log.h"

// The abstract transport. The connection controller builds one per connect and talks to it only through this
// interface: four virtual operations, a few setters and the signals below.
class DeviceConnector : public QObject
{
    Q_OBJECT
public:
    explicit DeviceConnector(QObject *parent = nullptr);
    ~DeviceConnector() override;

    void set_modem_id(uint32_t id) { modem_id = id; }
    void set_client_addr(uint32_t addr) { client_addr = addr; }
    void set_passwords(const QByteArray &password, const QByteArray &service_password);
    void enable_log_exchange(bool enable) { log_exchange_enabled = enable; }
    void set_tervo5_pseudo_hdlc(bool armed) { pseudo_hdlc_armed = armed; }

    uint32_t get_modem_id() const { return modem_id; }
    uint32_t get_client_addr() const { return client_addr; }
    bool is_log_exchange_enabled() const { return log_exchange_enabled; }
    bool is_tervo5_pseudo_hdlc_armed() const { return pseudo_hdlc_armed; }

    // Pseudo-HDLC frame that carries a Tervo5 command to a meter's bootloader.
    QByteArray TERVO5_to_HDLC(const QByteArray &payload) const;

    // Appends the frame to "exchange.log" in the working directory while logging is on. Secrets in the frame are
    // masked both in the file and in the diagnostic output; `hex` chooses only the diagnostic form.
    void log_exchange(const QByteArray &data, QString label, bool hex);

    // Modal messages of the transports go through the program's message-box road (MessageBoxes), which tests answer
    // in its automatic mode. A test may also take them itself with a hook (title, text); nullptr removes the hook.
    using MessageHook = std::function<void(const QString &title, const QString &text)>;
    static void set_critical_message_hook(MessageHook hook);

    // What a log may show of bytes sent to or received from a device: a device key in an AT command, its echo and
    // the display's answer to the key query, as asterisks.
    static QByteArray without_device_key(const QByteArray &bytes);

public slots:
    virtual void connect_to_device() = 0;
    virtual void disconnect_from_device() = 0;
    virtual void send_data(const QByteArray &data) = 0;
    virtual bool is_connected() const = 0;

signals:
    void signal_connect(uint32_t client, QByteArray pass);
    void signal_disconnect();
    void signal_disconnect_on_error();
    void signal_HDLC_from_device(const QByteArray &data);
    void signal_pseudo_HDLC_TERVO5_from_device(const QByteArray &data);
    void signal_read_data(const QByteArray &data);
    void signal_timeout_disconnect_start(int timeout_msec);
    void error_occured(const QString &error);
    void packet_delivered_to_device(uint modem_id, const QByteArray &payload, const QString &dl_tag);

protected:
    // What log_exchange shows of bytes of this link; a link whose device takes other secrets masks them too.
    virtual QByteArray masked_for_log(const QByteArray &bytes) const;

    // Modal critical message with an OK button, through the program's one message-box road.
    static void show_critical_message(const QString &title, const QString &text);

    uint32_t modem_id = 0;
    uint32_t client_addr = 0;
    QByteArray password;
    QByteArray service_password;
    bool log_exchange_enabled = false;
    bool pseudo_hdlc_armed = false;

private:
    exchange_log::MaskState log_mask_state;
};
