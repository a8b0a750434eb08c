#pragma once

// Side link to the LX520 adapter over a serial port: AT commands out, every complete answer (up to and including
// "OK\r\n") back to the LX520 tab. No HDLC, no watchdog, no DLMS association.

#include "connection/serial_opto_rs485_dongle_connector.h"

#include <QTimer>

class LX520SerialConnector : public SerialOpto_RS485_DongleConnector
{
    Q_OBJECT

public:
    static constexpr int DEFAULT_ANSWER_MS = 2000;
    static constexpr int DEFAULT_RESYNC_MS = 500;
    static constexpr int ANSWER_TIMEOUT_SIGNAL_MS = 50;

    explicit LX520SerialConnector(const QString &port_name, QObject *parent = nullptr);
    ~LX520SerialConnector() override;

    // Shorter periods for tests; the defaults are the adapter's.
    void set_periods(int answer_ms, int resync_ms);

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;
    void send_data(const QByteArray &data) override;
    void sendAT();

signals:
    void data_from_lx520_recieved(const QByteArray &data);
    void display_connected();

protected slots:
    void serial_readyRead();
    void tmr_wait_answer_timeout();

private:
    QTimer *tmr_wait_answer;
    int resync_ms = DEFAULT_RESYNC_MS;
};
