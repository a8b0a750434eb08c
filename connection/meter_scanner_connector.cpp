/*
 * Runs a command-and-answer exchange over a serial port, where state holds the step last asked for
 * and tmr_scan repeats it. synchronize starts the chain: the "AT" answer leads to single_scan, its
 * packet or empty error to switch_on_scanner_mode, and that command's echo to start_scan, after
 * which scan_meters runs on the timer until stop_scan. Received bytes gather in rx_buffer,
 * serial_readyRead cuts them into whole answers, and take_answer picks the next step. Opening the
 * port sends nothing, so synchronize has to follow connect_to_device.
 */
#include "connection/meter_scanner_connector.h"

#include "connection/connection_log.h"
#include "connection/serial_ports.h"
#include "server/at_command_tables.h"

#include <QPointer>

namespace {
QByteArray display_row(RequestsRemoteDisplay row)
{
    return umapRequestsDisplay.at(row);
}
} // namespace

MeterScanner_Connector::MeterScanner_Connector(const QString &port_name, QObject *parent)
    : SerialOpto_RS485_DongleConnector(port_name, 115200, 0, 1, parent), tmr_scan(new QTimer(this)),
      tmr_wait_answer(new QTimer(this))
{
    // Both timers repeat by default, so tmr_wait_answer is stopped by hand when it fires. As
    // children of this object they are deleted with it.
    tmr_scan->setInterval(DEFAULT_SCAN_MS);
    tmr_wait_answer->setInterval(DEFAULT_ANSWER_MS);
    connect(tmr_scan, &QTimer::timeout, this, &MeterScanner_Connector::tmr_scan_timeout);
    connect(tmr_wait_answer, &QTimer::timeout, this, &MeterScanner_Connector::tmr_wait_answer_timeout);
    // On a failed line the timers stop before the owner hears of it: this connection is made first, so runs first.
    connect(this, &DeviceConnector::signal_disconnect_on_error, this, &MeterScanner_Connector::stop_link);
}

MeterScanner_Connector::~MeterScanner_Connector()
{
    tmr_scan->stop();
    // The class name is spelled out because virtual dispatch in a destructor no longer reaches a
    // derived class; this is the version that runs.
    MeterScanner_Connector::disconnect_from_device();
}

void MeterScanner_Connector::set_periods(int scan_ms, int answer_ms)
{
    // QTimer starts its count anew when the interval of a running timer changes.
    tmr_scan->setInterval(scan_ms);
    tmr_wait_answer->setInterval(answer_ms);
}

void MeterScanner_Connector::connect_to_device()
{
    qCDebug(lcConnection) << "MeterScanner_Connector::connect_to_device(). Connecting to device...";
    // UniqueConnection keeps a second call from attaching the handlers twice, which would run them
    // twice for one signal.
    connect(serial, &QSerialPort::readyRead, this, &MeterScanner_Connector::serial_readyRead, Qt::UniqueConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &MeterScanner_Connector::serial_error_occured,
            Qt::UniqueConnection);
    if (serial->isOpen())
        return;
    // The object may be gone by the time the open call returns, so self is tested before a member
    // is touched again.
    QPointer<MeterScanner_Connector> self(this);
    const bool opened = open_serial_port(*serial, QIODevice::ReadWrite);
    if (!self || opened)
        return;
    show_critical_message(QStringLiteral("Ошибка"),
                          QStringLiteral("Не могу открыть порт") + QLatin1Char(' ') + serial->portName());
}

void MeterScanner_Connector::disconnect_from_device()
{
    qCDebug(lcConnection) << "MeterScanner_Connector::disconnect_from_device(). Serial disconnected";
    // Polling ends before the base class closes the port, so no tick writes to a closed line.
    stop_link();
    SerialOpto_RS485_DongleConnector::disconnect_from_device();
}

void MeterScanner_Connector::stop_link()
{
    // A link let go neither polls nor tells later that the display went silent: an answer timer already due when the
    // line failed (the program was held up past the answer time) would otherwise still fire.
    tmr_scan->stop();
    tmr_wait_answer->stop();
    scanning = false;
    state = STOPPED;
}

// Sends a command and makes sure its silence will be noticed. With polls every 200 ms and an
// answer time of 2000 ms, restarting the timer on each poll would keep it from ever expiring. The
// switch-off command does not start it.
void MeterScanner_Connector::send_data_(const QByteArray &bytes)
{
    // A running answer timer measures from the first unanswered command.
    if (!tmr_wait_answer->isActive() && state != DISABLING_SCANNER)
        tmr_wait_answer->start();
    send_data(bytes);
}

void MeterScanner_Connector::synchronize()
{
    // Set before sending, because send_data_ reads the state and the next tick uses it to choose
    // what to repeat.
    state = SYNCHRONIZING;
    const QByteArray command = display_row(RequestsRemoteDisplay::at);
    qCDebug(lcConnection) << "MeterScanner_Connector::synchronize(). Sending synchro:" << command;
    tmr_scan->start();
    send_data_(command);
}

void MeterScanner_Connector::single_scan()
{
    // A link check may have been repeated, so its "OK" can arrive more than once; a late one finds
    // another state and is ignored here.
    if (state != SYNCHRONIZING)
        return;
    const QByteArray command = display_row(RequestsRemoteDisplay::receive);
    qCDebug(lcConnection) << "single_scan(). Sending GetLastRecievedDataPacket:" << command;
    state = PREPARING_SCAN;
    send_data_(command);
}

void MeterScanner_Connector::switch_on_scanner_mode()
{
    state = ENABLING_SCANNER;
    const QByteArray command = display_row(RequestsRemoteDisplay::scanner_mode_on);
    qCDebug(lcConnection) << "Sending SwitchOnDisplayScannerMode:" << command;
    // Restarting gives the display a full period to echo before tmr_scan_timeout sends the command
    // again.
    tmr_scan->start();
    send_data_(command);
}

void MeterScanner_Connector::start_scan()
{
    // The switch-on command may have been repeated, and each echo leads here; the flag lets the
    // first one start the polling.
    if (scanning)
        return;
    qCDebug(lcConnection) << "Scanner started";
    tmr_scan->start();
    // Set before the first poll, which goes out at once, because scan_meters clears it again when
    // the port is closed.
    scanning = true;
    scan_meters();
}

void MeterScanner_Connector::scan_meters()
{
    if (!serial->isOpen()) {
        tmr_scan->stop();
        scanning = false;
        state = STOPPED;
        qCDebug(lcConnection) << "Can't scan meters. Serial not connected";
        return;
    }
    state = SCANNING;
    const QByteArray command = display_row(RequestsRemoteDisplay::receive);
    qCDebug(lcConnection) << "Scanning... Sending GetLastRecievedDataPacket:" << command;
    send_data_(command);
}

// Leaves scanner mode with a single command: tmr_scan is stopped, so it is not repeated. The state
// becomes STOPPED when the echo arrives, and sgn_scanner_stopped follows then. From STOPPED
// nothing is sent or signalled.
void MeterScanner_Connector::stop_scan()
{
    if (state == STOPPED)
        return;
    qCDebug(lcConnection) << "Begin stopping scanner...";
    tmr_scan->stop();
    scanning = false;
    switch_off_scanner_mode();
}

void MeterScanner_Connector::switch_off_scanner_mode()
{
    state = DISABLING_SCANNER;
    const QByteArray command = display_row(RequestsRemoteDisplay::scanner_mode_off);
    qCDebug(lcConnection) << "Sending SwitchOffDisplayScannerMode:" << command;
    send_data_(command);
}

void MeterScanner_Connector::tmr_scan_timeout()
{
    switch (state) {
    case SYNCHRONIZING:
        qCDebug(lcConnection) << "Timeout. Repeat synchronize";
        synchronize();
        break;
    case ENABLING_SCANNER:
        qCDebug(lcConnection) << "Timeout. Enable scanner mode";
        switch_on_scanner_mode();
        break;
    case SCANNING:
        scan_meters();
        break;
    case STOPPED:
        qCDebug(lcConnection) << "Timeout. STATES::STOPPED. Stop scan";
        tmr_scan->stop();
        break;
    case DISABLING_SCANNER:
    // tmr_scan still runs while the held packet is awaited, but its ticks do nothing, so that
    // request goes out once.
    case PREPARING_SCAN:
        break;
    }
}

void MeterScanner_Connector::tmr_wait_answer_timeout()
{
    tmr_wait_answer->stop();
    // The timer may have been started by a poll before the switch-off, so the state is tested
    // again here. Polling itself is not stopped by this slot.
    if (state != DISABLING_SCANNER)
        emit signal_timeout_disconnect_start(ANSWER_TIMEOUT_SIGNAL_MS);
}

QByteArray MeterScanner_Connector::without_ok(const QByteArray &answer)
{
    // For example, the 8 bytes "AB\r\nOK\r\n" become "AB\r\n", while a 3-byte answer comes back as
    // it is. The content of the cut bytes is not checked.
    return answer.size() >= 4 ? answer.left(answer.size() - 4) : answer;
}

// Finds the end of each kind of marker and returns the smallest. In
// "AT_EMPTY_ERROR\r\nAT\r\n\r\nOK\r\n" the error ends at 16 and the "OK" at 26, so the result is
// 16 and the second answer stays for the next round.
int MeterScanner_Connector::answer_end(const QByteArray &buffer)
{
    int end = -1;
    const auto earliest = [&end](int candidate) {
        if (candidate >= 0 && (end < 0 || candidate < end))
            end = candidate;
    };
    const int ok = buffer.indexOf(OKrn);
    if (ok >= 0)
        earliest(ok + OKrn.size());
    static const QByteArray empty_marker = QByteArrayLiteral("AT_EMPTY_ERROR");
    const int empty = buffer.indexOf(empty_marker);
    if (empty >= 0) {
        int empty_end = empty + empty_marker.size();
        // The line end may not have been read yet. If it comes later, serial_readyRead skips it as
        // a leading line break.
        if (buffer.mid(empty_end, rn.size()) == rn)
            empty_end += rn.size();
        earliest(empty_end);
    }
    static const QByteArray param_marker = QByteArrayLiteral("AT_PARAM_ERROR\r\n");
    const int param = buffer.indexOf(param_marker);
    if (param >= 0)
        earliest(param + param_marker.size());
    return end;
}

void MeterScanner_Connector::serial_readyRead()
{
    // Even part of an answer counts as a sign of life; the next command starts the timer again.
    tmr_wait_answer->stop();
    append_at_read(serial->readAll());
    QPointer<MeterScanner_Connector> self(this);

    // Polls go out every period whether or not the last one was answered, so one read can bring several answers
    // (and a repeated link check a late "AT\r\n\r\nOK\r\n" in front of the next answer). Each answer is taken on
    // its own, up to its "OK\r\n" or error marker, so that none is swallowed by another.
    while (self && !rx_buffer.isEmpty()) {
        int lead = 0;
        while (lead < rx_buffer.size() && (rx_buffer.at(lead) == '\r' || rx_buffer.at(lead) == '\n'))
            ++lead;
        const int end = answer_end(rx_buffer);
        if (end < 0 || end <= lead)
            return;
        const QByteArray answer = rx_buffer.mid(lead, end - lead);
        // The bytes leave the buffer before the answer is handled, since a slot may delete this
        // object and rx_buffer with it.
        rx_buffer.remove(0, end);
        take_answer(answer);
    }
}

// Sorts an answer by the echo it contains and then by state. The echoes come first so that a late
// "AT" or mode echo is not passed on as a packet while PREPARING_SCAN.
void MeterScanner_Connector::take_answer(const QByteArray &answer)
{
    QPointer<MeterScanner_Connector> self(this);
    if (answer.contains(OKrn)) {
        if (answer.contains(AT_OK)) {
            qCDebug(lcConnection) << "Recieved AT OK";
            single_scan();
        } else if (answer.contains("AT+USER.1=1\r\n")) {
            qCDebug(lcConnection) << "Recieved answer:" << log_excerpt(without_device_key(answer), false);
            start_scan();
        } else if (answer.contains("AT+USER.1=0\r\n")) {
            state = STOPPED;
            qCDebug(lcConnection) << "Scanner stopped";
            emit sgn_scanner_stopped();
        } else if (answer.contains("AT+RESET\r\n")) {
            qCDebug(lcConnection) << "Reset. Recieved:" << log_excerpt(without_device_key(answer), false);
            // This answer is passed on whole, with its "OK\r\n", unlike the packets below.
            emit signal_read_data(answer);
        } else if (state == PREPARING_SCAN) {
            qCDebug(lcConnection) << "Recieved on preparing to scan:" << log_excerpt(without_device_key(answer), false);
            emit signal_read_data(without_ok(answer));
            if (!self)
                return;
            switch_on_scanner_mode();
        } else {
            qCDebug(lcConnection) << "MeterScanner_Connector. Recieved data:" << log_excerpt(without_device_key(answer), false);
            emit signal_read_data(without_ok(answer));
        }
    } else if (answer.contains("AT_EMPTY_ERROR")) {
        qCDebug(lcConnection) << "No meters. " << log_excerpt(without_device_key(answer), false);
        // An empty display does not hold up the start: scanner mode is switched on just as after a
        // packet. During SCANNING the next tick simply asks again.
        if (state == PREPARING_SCAN)
            switch_on_scanner_mode();
    } else if (answer.contains("AT_PARAM_ERROR\r\n")) {
        qCDebug(lcConnection) << "UNKNOWN AT-COMMAND! Recieved:" << log_excerpt(without_device_key(answer), false);
        emit sgn_command_refused(answer);
    }
}
