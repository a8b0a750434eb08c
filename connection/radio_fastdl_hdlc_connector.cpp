/*
 * Carries on the whole conversation with the modem over one serial port. Incoming bytes are parsed
 * into packets, queued, and taken one at a time by handle_packet and packet_accepted. That path
 * serves both tx_rx, which waits in a nested event loop for a reply, and the meter traffic, which
 * is handed on after a short collecting delay. Both use the single answer buffer. Signals and
 * nested loops can end with this object deleted, so a QPointer guard is tested before members are
 * touched again.
 */
#include "connection/radio_fastdl_hdlc_connector.h"

#include "connection/connection_log.h"
#include "connection/exchange_log.h"
#include "connection/serial_opto_rs485_dongle_connector.h"
#include "connection/serial_ports.h"

#include <QDateTime>
#include <QEventLoop>

using namespace nbfi_v4;

// The values are hex text, which packet_accepted converts: the four characters EF01 become the two
// bytes 0xEF 0x01. The lookup uses at(), which throws for a missing key, so a new request needs a
// row here.
const std::unordered_map<RadioFastDL_HDLC_Connector::ConnectionRequests, QByteArray>
    RadioFastDL_HDLC_Connector::umapRequests = {
        {RadioFastDL_HDLC_Connector::ConnectionRequests::switch_to_near_connection, QByteArrayLiteral("EF01")},
};

RadioFastDL_HDLC_Connector::RadioFastDL_HDLC_Connector(const QString &port_name, int baud_rate, QObject *parent)
    : DeviceConnector(parent), baud_rate(baud_rate), serial(new QSerialPort(this)), tmr_tout(new QTimer(this)),
      tmr_hdlc_collect(new QTimer(this))
{
    serial->setPortName(port_name);
    serial->setBaudRate(baud_rate);
    serial->setDataBits(QSerialPort::Data8);
    serial->setParity(QSerialPort::NoParity);
    serial->setStopBits(QSerialPort::OneStop);
    serial->setFlowControl(QSerialPort::NoFlowControl);

    // Neither timer is single-shot, so each timeout handler has to stop its own timer or it would
    // fire again.
    tmr_tout->setInterval(DEFAULT_FIRST_ANSWER_MS);
    tmr_hdlc_collect->setInterval(HDLC_COLLECT_MS);

    connect(serial, &QSerialPort::readyRead, this, &RadioFastDL_HDLC_Connector::serial_readyRead);
    connect(serial, &QSerialPort::errorOccurred, this, &RadioFastDL_HDLC_Connector::serial_error_occured);
    connect(tmr_tout, &QTimer::timeout, this, &RadioFastDL_HDLC_Connector::tmr_tout_timeout);
    connect(tmr_hdlc_collect, &QTimer::timeout, this, &RadioFastDL_HDLC_Connector::send_on_timeout_HDLC_from_device);
}

RadioFastDL_HDLC_Connector::~RadioFastDL_HDLC_Connector()
{
    // A set-up still waiting inside tx_rx unwinds through its guard once this wait ends.
    stop_flag = true;
    if (wait_loop)
        wait_loop->quit();
    // The port is closed with its object; no signal goes out from a transport being destroyed.
    serial->disconnect(this);
}

// A wait already running in tx_rx keeps its old length, because exchange_wait_ms is read when the
// wait starts. The watchdog period is used at the next connect.
void RadioFastDL_HDLC_Connector::set_wait_periods(int first_answer_ms, int exchange_wait_ms_, int watchdog_ms_)
{
    tmr_tout->setInterval(first_answer_ms);
    exchange_wait_ms = exchange_wait_ms_;
    watchdog_ms = watchdog_ms_;
}

bool RadioFastDL_HDLC_Connector::is_connected() const
{
    return serial && serial->isOpen();
}

void RadioFastDL_HDLC_Connector::send_data(const QByteArray &frame)
{
    if (!serial->isOpen())
        return;
    // The leading PAYLOAD_HDLC byte marks the content as a meter frame; packet_accepted strips the
    // same byte from incoming data.
    const QByteArray command = CMD_to_SLIP(KIND_DATA, QByteArray(1, char(PAYLOAD_HDLC)) + frame);
    if (command.isEmpty()) {
        qCWarning(lcConnection) << "NB-Fi v4: frame of" << frame.size() << "bytes is too long for one command frame";
        return;
    }
    // The log shows the frame the modem carries, so that the shared masking hides passwords and keys in it; the
    // envelope around it (DD 32 D3 ... check DE) follows from the frame alone.
    log_exchange(frame, QStringLiteral("Send to Radio_Fast_Dl: "), true);
    serial->write(command);
}

// Blocks the caller while the event loop keeps serving the port and the timers, so other slots run
// during the call. An empty result can mean a stop, a timeout or a reply without content, so
// callers judge the reply by its size or content.
QByteArray RadioFastDL_HDLC_Connector::tx_rx(quint8 kind, QByteArray data)
{
    answer.clear();
    if (stop_flag)
        return answer;
    const QByteArray command = CMD_to_SLIP(kind, data);
    if (serial->isOpen() && !command.isEmpty())
        serial->write(command);
    qCDebug(lcConnection) << "QByteArray RadioFastDL_HDLC_Connector::tx_rx(quint8, QByteArray)"
                          << "before loop.exec()" << serial->portName();

    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    QEventLoop loop;
    QTimer wait_timer;
    wait_timer.setSingleShot(true);
    connect(&wait_timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &DeviceConnector::signal_read_data, &loop, &QEventLoop::quit);
    wait_answered = false;
    // Publishing the local loop lets disconnect_from_device and the destructor end the wait early.
    wait_loop = &loop;
    wait_timer.start(exchange_wait_ms);
    loop.exec();
    // The loop and timer are locals and still valid here, but wait_loop is a member and must not
    // be written once the object is gone.
    if (!guard)
        return {};
    wait_loop = nullptr;
    if (wait_answered) {
        wait_answered = false;
        // Packets that came in the same read as the answer are taken once this wait has returned.
        if (!pending_packets.empty())
            QTimer::singleShot(0, this, &RadioFastDL_HDLC_Connector::process_pending_packets);
    }
    return answer;
}

bool RadioFastDL_HDLC_Connector::nbfi_read()
{
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    const QByteArray info = tx_rx(KIND_INFO, QByteArray());
    // The four-byte reply serves only as proof that the modem answers; its content is not used.
    if (!guard || info.size() != 4)
        return false;
    for (int page = 0; page < ModemRadioSettings::PAGE_COUNT; ++page) {
        const QByteArray reply = tx_rx(KIND_SETTINGS, QByteArray(1, char(page)));
        if (!guard || !settings.take_page(page, reply))
            return false;
    }
    return true;
}

// The replies are not checked, so true means only that this object still exists. After a stop,
// tx_rx returns without writing and the result is still true, which is why connect_to_device looks
// at stop_flag before the result.
bool RadioFastDL_HDLC_Connector::nbfi_write()
{
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    for (int page = 0; page < ModemRadioSettings::PAGE_COUNT; ++page) {
        tx_rx(KIND_SETTINGS, settings.page_write_data(page));
        if (!guard)
            return false;
    }
    return true;
}

bool RadioFastDL_HDLC_Connector::nbfi_set_FastDL(unsigned int frequency)
{
    if (serial->baudRate() != 115200)
        return false;
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    // The pages are read first so that the write-back starts from the modem's own values. A failed
    // or stopped read leaves the modem unwritten.
    const bool read = nbfi_read();
    if (!guard || !read || stop_flag)
        return false;
    settings.set_FastDL(frequency, modem_id);
    return nbfi_write();
}

void RadioFastDL_HDLC_Connector::make_error()
{
    emit error_occured(QStringLiteral("No connection with meter. Check switch to near connection period in meter."));
}

void RadioFastDL_HDLC_Connector::write_serial_error(QString text)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral(": ") + serial->errorString() + QStringLiteral(" |") + text + QLatin1Char('\n');
    exchange_log::append_plain(QStringLiteral("error_serial.txt"), line.toUtf8());
}

void RadioFastDL_HDLC_Connector::connect_to_device()
{
    if (!serial->isOpen() && !open_serial_port(*serial, QIODevice::ReadWrite)) {
        show_critical_message(tr("Ошибка"), tr("Не могу открыть порт") + QStringLiteral(" ") + serial->portName());
        return;
    }
    answer.clear();
    timeout_flag = false;
    // A previous disconnect leaves this flag set, and tx_rx would then return empty at once, so
    // set-up could not succeed.
    stop_flag = false;
    rx_state = type_slip_buf();
    pending_packets.clear();

    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    emit signal_timeout_disconnect_start(watchdog_ms);
    if (!guard)
        return;
    // Started before the set-up, so one period covers both set-up and first answer. With the
    // defaults, a silent modem is given up after 65000 ms, before the first exchange wait of 67000
    // ms runs out.
    tmr_tout->start();
    const bool ready = nbfi_set_FastDL(FASTDL_FREQUENCY);
    if (!guard)
        return;
    // Tested before ready, because a timeout during set-up has already reported its error and
    // would otherwise report it twice.
    if (stop_flag) {
        qCDebug(lcConnection) << "Manual disconnected";
        return;
    }
    if (!ready) {
        make_error();
        return;
    }
    emit signal_connect(client_addr, password);
}

void RadioFastDL_HDLC_Connector::disconnect_from_device()
{
    stop_flag = true;
    if (wait_loop)
        wait_loop->quit();
    // A closed link reports nothing more: no first-answer error and no late frame.
    tmr_tout->stop();
    tmr_hdlc_collect->stop();
    pending_packets.clear();
    if (!serial->isOpen())
        return;
    // A frame still in the port's buffer (the DISC of a planned disconnect) goes out before the port closes; a port
    // that has failed or vanished is closed as it is.
    if (serial->error() == QSerialPort::NoError) {
        QPointer<RadioFastDL_HDLC_Connector> guard(this);
        serial->flush();
        // flush() can raise a port error, whose handler calls this function again and closes the
        // port. The outer call then has nothing left to close or announce.
        if (!guard || !serial->isOpen())
            return;
    }
    serial->close();
    answer.clear();
    // After a first-answer timeout the error from make_error is sent in place of this signal.
    if (!timeout_flag)
        emit signal_disconnect();
}

void RadioFastDL_HDLC_Connector::tmr_tout_timeout()
{
    tmr_tout->stop();
    // Set before disconnecting, because disconnect_from_device reads it to decide whether to emit
    // signal_disconnect.
    timeout_flag = true;
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    disconnect_from_device();
    if (guard)
        make_error();
}

void RadioFastDL_HDLC_Connector::serial_error_occured(QSerialPort::SerialPortError error)
{
    // QSerialPort also emits errorOccurred with NoError when its error state is reset.
    if (error == QSerialPort::NoError)
        return;
    qCDebug(lcConnection) << "serial error:" << error << "serial->errorString():" << serial->errorString();
    const QString port_name = serial->portName();
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    disconnect_from_device();
    if (!guard)
        return;
    const int code = static_cast<int>(error);
    const QString type_name = SerialOpto_RS485_DongleConnector::serial_error_type_name(code);
    // Codes without a table row, such as 4 (parity), still close the link but show no message and
    // write no log line.
    if (type_name.isEmpty())
        return;
    show_critical_message(QStringLiteral("Ошибка"),
                          SerialOpto_RS485_DongleConnector::serial_error_message(code) + port_name);
    if (!guard)
        return;
    write_serial_error(type_name);
}

void RadioFastDL_HDLC_Connector::serial_readyRead()
{
    if (!serial->isOpen())
        return;
    const QByteArray bytes = serial->readAll();
    const QVector<SlipFrame> frames = SLIP_parse(rx_state, bytes);
    // All frames are queued before any is handled, since handling one can disconnect, which clears
    // the queue, or delete this object.
    for (const SlipFrame &frame : frames)
        pending_packets.push_back(frame);
    process_pending_packets();
}

void RadioFastDL_HDLC_Connector::process_pending_packets()
{
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    while (!pending_packets.empty()) {
        // A packet that ends the running wait is the answer of that exchange; the rest waits for the next one.
        if (wait_loop && wait_answered)
            return;
        // Copied and removed before handling, because a disconnect inside handle_packet clears the
        // queue and would leave a reference dangling.
        const SlipFrame frame = pending_packets.front();
        pending_packets.pop_front();
        handle_packet(frame);
        if (!guard)
            return;
    }
}

void RadioFastDL_HDLC_Connector::handle_packet(const SlipFrame &frame)
{
    const QByteArray &packet = frame.payload;
    switch (frame.kind) {
    case KIND_DATA:
        // Seven bytes ending in 0 are ignored, while seven ending in 1, or any eight, are
        // accepted. An accepted packet of this kind is not copied into answer; it only triggers
        // packet_accepted.
        if (packet.size() <= 6 || (packet.size() == 7 && packet.at(6) == 0))
            return;
        break;
    case KIND_RADIO:
        // Any result but Accepted leaves a running wait in place until a later packet or the
        // timeout.
        if (take_radio_packet(answer, packet, settings.peer_modem_id) != RadioPacketResult::Accepted)
            return;
        break;
    default:
        answer = packet;
        break;
    }
    packet_accepted();
}

void RadioFastDL_HDLC_Connector::packet_accepted()
{
    if (wait_loop)
        wait_answered = true;
    QPointer<RadioFastDL_HDLC_Connector> guard(this);
    // quit() only asks the loop to stop, so tx_rx resumes after this function returns and sees
    // answer as the lines below leave it.
    emit signal_read_data(answer);
    if (!guard)
        return;
    if (!answer.isEmpty() && quint8(answer.at(0)) == PAYLOAD_HDLC) {
        tmr_tout->stop();
        answer.remove(0, 1);
        // Starting a running timer begins its 12 ms again; the frame is handed on when they pass.
        tmr_hdlc_collect->start();
    }
    // Tested after the marker is stripped, so D3 EF 40 01 matches as EF 40 01. EF 40 alone is too
    // short.
    if (answer.size() > 2 && quint8(answer.at(0)) == 0xEF && quint8(answer.at(1)) == 0x40) {
        tmr_tout->stop();
        const QByteArray command = QByteArray::fromHex(umapRequests.at(ConnectionRequests::switch_to_near_connection));
        send_data(TERVO5_to_HDLC(command));
        emit signal_connect(client_addr, password);
    }
}

void RadioFastDL_HDLC_Connector::send_on_timeout_HDLC_from_device()
{
    tmr_hdlc_collect->stop();
    log_exchange(answer, QStringLiteral("Recieved from radio fast dl hdlc:"), true);
    // Copied and cleared before the signal, so a slot that starts a new exchange finds the buffer
    // empty and cannot change the frame being delivered.
    const QByteArray frame = answer;
    answer.clear();
    emit signal_HDLC_from_device(frame);
}
