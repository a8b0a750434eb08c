#pragma once

// Serial link of the display scanner: switches a remote display into its scanner mode, polls it every 200 ms for
// the last packet it heard and hands every answer (without its closing "OK\r\n") to the display scanner. The
// binding commands of the display scanner go out through the inherited send_data and come back the same way.

#include "connection/serial_opto_rs485_dongle_connector.h"

#include <QTimer>

class MeterScanner_Connector : public SerialOpto_RS485_DongleConnector
{
    Q_OBJECT

public:
    enum STATES : int
    {
        SYNCHRONIZING = 0,     // "AT\r\n" sent; waiting for "AT\r\n\r\nOK\r\n"
        ENABLING_SCANNER = 1,  // "AT+USER.1=1\r\n" sent; waiting for its echo
        DISABLING_SCANNER = 2, // "AT+USER.1=0\r\n" sent; waiting for its echo
        PREPARING_SCAN = 3,    // one "AT+RECEIVE=?\r\n" for the packet the display already holds
        SCANNING = 4,          // "AT+RECEIVE=?\r\n" polled every 200 ms
        STOPPED = 5            // nothing is sent
    };
    Q_ENUM(STATES)

    static constexpr int DEFAULT_SCAN_MS = 200;
    static constexpr int DEFAULT_ANSWER_MS = 2000;
    static constexpr int ANSWER_TIMEOUT_SIGNAL_MS = 50;

    // End of the first whole answer in the buffer (after its "OK\r\n" or error marker), or -1.
    static int answer_end(const QByteArray &buffer);
    // The answer without its last four bytes (the closing "OK\r\n"); nothing is removed from a shorter answer.
    static QByteArray without_ok(const QByteArray &answer);

    explicit MeterScanner_Connector(const QString &port_name, QObject *parent = nullptr);
    ~MeterScanner_Connector() override;

    // Shorter periods for tests; the defaults are the display's.
    void set_periods(int scan_ms, int answer_ms);

    void synchronize();
    void stop_scan();
    STATES get_state() const { return state; }

public slots:
    void connect_to_device() override;
    void disconnect_from_device() override;

signals:
    void sgn_scanner_stopped();
    // The display refused a command ("AT_PARAM_ERROR", with the command's echo in front when the display gave one).
    void sgn_command_refused(const QByteArray &answer);

protected slots:
    void serial_readyRead();
    void tmr_scan_timeout();
    void tmr_wait_answer_timeout();

private:
    void start_scan();
    void scan_meters();
    void single_scan();
    void switch_on_scanner_mode();
    void switch_off_scanner_mode();
    void send_data_(const QByteArray &bytes);
    // Stops polling and the answer timer: the link is closed or its line failed.
    void stop_link();
    void take_answer(const QByteArray &answer);

    STATES state = STOPPED;
    QTimer *tmr_scan;
    bool scanning = false;
    QTimer *tmr_wait_answer;
};
