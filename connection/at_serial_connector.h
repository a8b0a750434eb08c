#pragma once

// Common ground of the side links that speak AT commands over a serial port (remote display, LX520 adapter): opening
// the port, the answer timer, resynchronising after the device restarts on "AT+RESET" and sending the AT probe. No
// HDLC, no watchdog, no DLMS association. A subclass names its AT probe and decides what a complete answer becomes.

#include "connection/serial_opto_rs485_dongle_connector.h"

#include <QTimer>

class AtSerialConnector : public SerialOpto_RS485_DongleConnector
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_ANSWER_MS = 2000;
    static constexpr int DEFAULT_RESYNC_MS = 500;
    static constexpr int ANSWER_TIMEOUT_SIGNAL_MS = 50;

    ~AtSerialConnector() override;

    // Shorter periods for tests; the defaults are the device's.
    void set_periods(int answer_ms, int resync_ms);

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &data) override;
    void sendAT();

signals:
    void display_connected();

protected:
    // `reset_log_label` heads the log line of a device restart; `at_on_connect` sends the AT probe as soon as the
    // port is open.
    AtSerialConnector(const QString &port_name, const char *reset_log_label, bool at_on_connect, QObject *parent);

    // The AT probe of this device.
    virtual QByteArray at_command() const = 0;
    // Called with the receive buffer after each read, before it is checked for a complete answer.
    virtual void received(const QByteArray &buffer);
    // Index just past the first complete answer in the receive buffer, -1 while none is whole. An answer ends at a
    // line that is exactly "OK".
    virtual int answer_end(const QByteArray &buffer) const;
    // Called for each answer read, up to and including its end (one read may bring several); hands it on.
    virtual void answer_complete(QByteArray &buffer) = 0;

protected slots:
    void serial_readyRead();
    void tmr_wait_answer_timeout();

private:
    QTimer *tmr_wait_answer;
    int resync_ms = DEFAULT_RESYNC_MS;
    const char *reset_log_label;
    bool at_on_connect;
};
