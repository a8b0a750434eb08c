/*
 * Takes a display modem from AT commands to dongle mode and back over one serial port, each answer
 * triggering the next command. Going up, the SR_MODE echo leads to AT+SEND=EF01, its answer gives
 * id_packet, the status of that packet is polled until delivery, and the AT+USER.0=1 echo switches
 * to DLMS_HDLC_MODE. Going back, disconnect_from_device sends the AT-mode word, whose echo leads
 * to synchronize, a reset and the closing of the port. mode_ selects how received bytes are read,
 * and disconnecting decides what an "AT" answer or the word's echo leads to.
 */
#include "connection/nbfiv5_serial_connector.h"

#include "connection/connection_log.h"
#include "connection/hdlc_framing.h"
#include "connection/serial_ports.h"
#include "core/common_definitions.h"
#include "server/at_command_tables.h"

#include <QPointer>

namespace {

QByteArray display_row(RequestsRemoteDisplay row)
{
    return umapRequestsDisplay.at(row);
}

QByteArray at_mode_word()
{
    return QByteArray::fromStdString(display_cmd_switch_to_AT_mode());
}

} // namespace

NBFiv5_Serial_Connector::NBFiv5_Serial_Connector(const QString &port_name, QObject *parent)
    : SerialOpto_RS485_DongleConnector(port_name, 115200, 0, 1, parent), tmr_status(new QTimer(this)),
      tmr_synchro(new QTimer(this)), tmr_disconnect(new QTimer(this))
{
    // Registration lets the mode travel as an argument of queued signal connections.
    qRegisterMetaType<DisplayConnectorMode>("DisplayConnectorMode");
    tmr_status->setInterval(DEFAULT_STATUS_POLL_MS);
    tmr_synchro->setInterval(DEFAULT_SYNCHRO_MS);
    // One shot is enough, since the timeout closes the port; the other two timers repeat until
    // stopped.
    tmr_disconnect->setSingleShot(true);
    tmr_disconnect->setInterval(DEFAULT_DISCONNECT_ANSWER_MS);
    // A modem that restarted meanwhile does not echo the AT-mode word, and one that stopped answering never gives
    // the "OK" of the synchronisation: the port is closed all the same.
    connect(tmr_disconnect, &QTimer::timeout, this, [this] {
        if (!serial->isOpen())
            return;
        qCWarning(lcConnection) << "NBFiv5_Serial_Connector: the modem did not complete the return to AT mode, "
                                   "closing the port";
        close_port();
    });
    connect(tmr_status, &QTimer::timeout, this, &NBFiv5_Serial_Connector::tmr_timeout);
    connect(tmr_synchro, &QTimer::timeout, this, &NBFiv5_Serial_Connector::tmr_synchro_timeout);
    connect(this, &DeviceConnector::signal_disconnect_on_error, this, &NBFiv5_Serial_Connector::disconnect_on_error);
}

NBFiv5_Serial_Connector::~NBFiv5_Serial_Connector() = default;

void NBFiv5_Serial_Connector::set_periods(int status_poll_ms, int synchro_ms, int close_pause)
{
    tmr_status->setInterval(status_poll_ms);
    tmr_synchro->setInterval(synchro_ms);
    close_pause_ms = close_pause;
}

void NBFiv5_Serial_Connector::set_disconnect_answer_ms(int ms)
{
    tmr_disconnect->setInterval(ms);
}

// Closes at once, without the return to AT mode. It calls the base version because this class's
// own disconnect_from_device would start that return again. Stopping tmr_synchro and tmr_status
// first keeps them from sending later.
void NBFiv5_Serial_Connector::close_port()
{
    tmr_disconnect->stop();
    tmr_status->stop();
    tmr_synchro->stop();
    disconnecting = false;
    SerialOpto_RS485_DongleConnector::disconnect_from_device();
}

quint32 NBFiv5_Serial_Connector::answer_number(const QByteArray &answer, int line)
{
    const QList<QByteArray> lines = answer.split('\n');
    if (line < 0 || line >= lines.size())
        return 0;
    bool ok = false;
    const quint32 value = lines.at(line).trimmed().toUInt(&ok);
    return ok ? value : 0;
}

quint32 NBFiv5_Serial_Connector::number_after_echo(const QByteArray &answer, const QByteArray &command)
{
    const QList<QByteArray> lines = answer.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(command))
            return answer_number(answer, i + 1);
    }
    return answer_number(answer, 1);
}

void NBFiv5_Serial_Connector::connect_to_device()
{
    qCDebug(lcConnection) << "NBFiv5_Serial_Connector::connect_to_device(). Connecting to device...";
    // Connecting again cancels a return to AT mode still under way; otherwise tmr_disconnect would
    // close the port under the new session.
    disconnecting = false;
    tmr_disconnect->stop();
    connect(serial, &QSerialPort::readyRead, this, &NBFiv5_Serial_Connector::serial_readyRead, Qt::UniqueConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &NBFiv5_Serial_Connector::serial_error_occured,
            Qt::UniqueConnection);
    if (!serial->isOpen()) {
        QPointer<NBFiv5_Serial_Connector> self(this);
        const bool opened = open_serial_port(*serial, QIODevice::ReadWrite);
        if (!self)
            return;
        if (!opened) {
            // Removes all connections from the port to this object, including the two made above;
            // the next attempt makes those two again.
            serial->disconnect(this);
            show_critical_message(tr("Ошибка"), tr("Не могу открыть порт") + QLatin1Char(' ') + serial->portName());
            return;
        }
    }
    // In DLMS_HDLC_MODE nothing is sent, as the line is then treated as carrying frames and not AT
    // commands.
    if (mode_ == AT_COMMAND_MODE)
        send_SwitchDisplayToNearConnection();
}

void NBFiv5_Serial_Connector::disconnect_from_device()
{
    qCDebug(lcConnection) << "NBFiv5_Serial_Connector::disconnect_from_device()...";
    tmr_status->stop();
    // Set before the word is sent, so that receive_at takes its echo as the first step of the
    // return.
    disconnecting = true;
    // Limits the whole return to one interval. With the port closed there is nothing to wait for,
    // and switch_to_mode returns at once.
    if (serial->isOpen())
        tmr_disconnect->start();
    switch_to_mode(AT_COMMAND_MODE);
    id_packet = 0;
}

void NBFiv5_Serial_Connector::send_data(const QByteArray &data)
{
    SerialOpto_RS485_DongleConnector::send_data(data);
}

void NBFiv5_Serial_Connector::switch_to_mode(DisplayConnectorMode mode)
{
    if (!serial->isOpen())
        return;
    // The mode changes before the signal and before any command, so slots see the new one and the
    // echo of the AT-mode word is read by receive_at.
    mode_ = mode;
    QPointer<NBFiv5_Serial_Connector> self(this);
    emit connector_mode_changed(mode);
    if (!self)
        return;
    if (mode == DLMS_HDLC_MODE) {
        qCDebug(lcConnection) << "Begin connect through DLMS/HDLC";
        // The watchdog signal goes out before the connect request, so that the time allowed is
        // known before the exchange begins.
        emit signal_timeout_disconnect_start(WATCHDOG_MS);
        if (!self)
            return;
        emit signal_connect(client_addr, password);
    } else {
        qCDebug(lcConnection) << "Switch to AT mode...";
        send_data(at_mode_word());
    }
}

void NBFiv5_Serial_Connector::send_SwitchDisplayToNearConnection()
{
    const QByteArray command = display_row(RequestsRemoteDisplay::sr_mode_2);
    qCDebug(lcConnection) << "Sending SwitchDisplayToNearConnection:" << command;
    send_data(command);
}

void NBFiv5_Serial_Connector::send_SwitchMeterToNearConnection()
{
    const QByteArray command = display_row(RequestsRemoteDisplay::send_ef01);
    qCDebug(lcConnection) << "send_SwitchMeterToNearConnection(). sending " << command;
    send_data(command);
}

void NBFiv5_Serial_Connector::check_status_packet()
{
    // For id_packet 17 the row's text is followed by "17=?" and a line end. take_status builds the
    // same text to recognise the answer.
    const QByteArray command =
        display_row(RequestsRemoteDisplay::send_status) + QByteArray::number(id_packet) + "=?" + rn;
    qCDebug(lcConnection) << "sending at-command:" << command;
    send_data(command);
}

void NBFiv5_Serial_Connector::synchronize()
{
    const QByteArray command = display_row(RequestsRemoteDisplay::at);
    qCDebug(lcConnection) << "NBFiv5_Serial_Connector::synchronize(). Sending synchro:" << command;
    // The timer repeats the command each period until the "AT" answer arrives or the port is
    // closed.
    tmr_synchro->start();
    send_data(command);
}

void NBFiv5_Serial_Connector::reset()
{
    const QByteArray command = display_row(RequestsRemoteDisplay::reset);
    qCDebug(lcConnection) << "NBFiv5_Serial_Connector::reset()" << command;
    send_data(command);
}

void NBFiv5_Serial_Connector::serial_readyRead()
{
    if (mode_ == DLMS_HDLC_MODE) {
        // Frames are binary and are appended as they come, while AT text goes through
        // append_at_read.
        rx_buffer.append(serial->readAll());
        receive_dongle();
    } else {
        append_at_read(serial->readAll());
        receive_at();
    }
}

void NBFiv5_Serial_Connector::receive_dongle()
{
    qCDebug(lcConnection) << "Recieved answer in Dongle mode:" << log_excerpt(rx_buffer, true);
    QPointer<NBFiv5_Serial_Connector> self(this);
    int pos = 0;
    // A slot on the signal may switch the mode or delete this object, so both are tested before
    // another frame is taken.
    while (self && mode_ == DLMS_HDLC_MODE) {
        const auto frame = hdlc_framing::next_frame(rx_buffer, pos, hdlc_framing::Format::Dongle);
        if (!frame)
            break;
        log_exchange(*frame, QStringLiteral("recieved from serial NBFiv5:"), true);
        emit signal_HDLC_from_device(*frame);
    }
    // Drops the bytes up to pos; what lies behind it, such as an unfinished frame, waits for the
    // next read.
    if (self)
        rx_buffer.remove(0, pos);
}

void NBFiv5_Serial_Connector::receive_at()
{
    QPointer<NBFiv5_Serial_Connector> self(this);
    const QByteArray word = at_mode_word();

    // Tested first because this answer also ends in "OK\r\n": the block below would count it as
    // complete, find no known echo and leave it unhandled.
    if (rx_buffer.contains(AT_OK)) {
        tmr_synchro->stop();
        qCDebug(lcConnection) << "Recieved answer for" << log_excerpt(rx_buffer, false);
        rx_buffer.clear();
        if (!disconnecting) {
            send_SwitchDisplayToNearConnection();
            return;
        }
        // tmr_disconnect keeps running here and still closes the port if the delayed call does
        // not.
        disconnecting = false;
        reset();
        // The port closes once the reset has gone out; a transport destroyed meanwhile drops the call.
        QTimer::singleShot(close_pause_ms, this, [this] {
            if (serial->isOpen())
                close_port();
        });
        return;
    }

    // SR_MODE=2 is accepted on its echo, without its "OK". An "OK" that comes later matches none
    // of the echoes below and is left in the buffer by this block, which is one reason why
    // number_after_echo searches for the echo.
    const bool complete = rx_buffer.endsWith(OKrn) || rx_buffer.contains("AT+SR_MODE=2");
    if (complete) {
        if (rx_buffer.contains("AT+SR_MODE=2")) {
            qCDebug(lcConnection) << "Recieved answer for" << log_excerpt(rx_buffer, false);
            rx_buffer.clear();
            send_SwitchMeterToNearConnection();
        } else if (rx_buffer.contains("AT+SEND=EF01")) {
            qCDebug(lcConnection) << "Recieved answer for" << log_excerpt(rx_buffer, false);
            id_packet = number_after_echo(rx_buffer, "AT+SEND=EF01");
            rx_buffer.clear();
            // 0 means that no usable packet number was found, and without one the status cannot be
            // asked for.
            if (id_packet != 0) {
                check_status_packet();
            } else {
                qCDebug(lcConnection) << "Recieved ID=0. Repeat sending AT+SEND=EF01";
                send_SwitchMeterToNearConnection();
            }
        } else if (rx_buffer.contains("AT+SEND_STATUS.")) {
            take_status();
        } else if (rx_buffer.contains("AT+USER.0=1")) {
            qCDebug(lcConnection) << "Recieved:" << log_excerpt(rx_buffer, false);
            // Cleared before the mode changes, so that AT text is not left in the buffer that
            // receive_dongle searches for frames.
            rx_buffer.clear();
            switch_to_mode(DLMS_HDLC_MODE);
        }
        return;
    }

    if (rx_buffer.contains("AT_PARAM_ERROR\r\n")) {
        qCDebug(lcConnection) << "Recieved AT_PARAM_ERROR:" << log_excerpt(rx_buffer, false)
                              << "sending AT+SEND=EF01 again";
        rx_buffer.clear();
        // Whichever command was refused, the exchange resumes from this step.
        send_SwitchMeterToNearConnection();
    } else if (!word.isEmpty() && rx_buffer.contains(word)) {
        // The test for an empty word is needed because contains() is true for an empty array, so
        // any text would match. Outside a disconnect the echo is just discarded.
        qCDebug(lcConnection) << "Recieved answer to" << word;
        rx_buffer.clear();
        if (disconnecting)
            synchronize();
    }
}

void NBFiv5_Serial_Connector::take_status()
{
    qCDebug(lcConnection) << "Recieved answer for" << log_excerpt(rx_buffer, false);
    // Only the status of the packet just sent counts: the echo names the packet, and a late status of an earlier
    // packet (one lost and sent again) says nothing about this one.
    const QByteArray echo = display_row(RequestsRemoteDisplay::send_status) + QByteArray::number(id_packet) + "=?";
    if (!rx_buffer.contains(echo)) {
        qCDebug(lcConnection) << "Status of another packet dropped; waiting for the status of packet" << id_packet;
        rx_buffer.clear();
        return;
    }
    const quint32 status = number_after_echo(rx_buffer, echo);
    qCDebug(lcConnection) << "recieved status packet = " << status_send_packet_to_str(StatusPacketAT_Command(status));
    rx_buffer.clear();
    // Delivery ends the polling, and the AT+USER.0=1 command follows. A lost packet is sent again
    // and its answer brings a new id_packet. Any other status is asked for again after one
    // tmr_status period.
    if (status == STATUS_PACKET_DELIVERED) {
        tmr_status->stop();
        const QByteArray command = display_row(RequestsRemoteDisplay::user0_on);
        qCDebug(lcConnection) << "Sending EnableDongleMode:" << command;
        send_data(command);
    } else if (status == STATUS_PACKET_LOST) {
        qCDebug(lcConnection) << "Packet LOST. Lost id=" << id_packet
                              << "sending AT+SEND=EF01 for switch to near connection again";
        send_SwitchMeterToNearConnection();
    } else {
        tmr_status->start();
    }
}

void NBFiv5_Serial_Connector::tmr_timeout()
{
    // Stopping the repeating timer makes it a single delay: the next query waits until take_status
    // has seen an answer and starts it again.
    tmr_status->stop();
    if (!serial->isOpen())
        return;
    qCDebug(lcConnection) << "check status on timeout. id packet=" << id_packet;
    check_status_packet();
}

void NBFiv5_Serial_Connector::tmr_synchro_timeout()
{
    qCDebug(lcConnection) << "Timeout synchro";
    if (serial->isOpen())
        synchronize();
    else
        tmr_synchro->stop();
}

// Ends a session whose line failed. No AT command is sent, and with the flag cleared and the
// timers stopped, no unfinished return to AT mode carries over into the next connection.
void NBFiv5_Serial_Connector::disconnect_on_error()
{
    qCDebug(lcConnection) << "NBFiv5_Serial_Connector::disconnect_on_error()";
    tmr_status->stop();
    tmr_synchro->stop();
    tmr_disconnect->stop();
    disconnecting = false;
}
