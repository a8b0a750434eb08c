/*
 * Talks to a meter directly over a serial port. Received bytes gather in rx_buffer, are cut into
 * frames by hdlc_framing, and leave as signals; pseudo_hdlc_armed selects which of two frame
 * formats is expected next. The port's signals are attached on connect and detached on disconnect,
 * so a closed link stays silent. Slots may delete this object, so a QPointer is tested after
 * signals before members are used again.
 */
#include "serial_opto_rs485_dongle_connector.h"

#include <QDateTime>
#include <QPointer>

#include "connection/at_answer.h"
#include "connection/connection_log.h"
#include "connection/exchange_log.h"
#include "connection/hdlc_framing.h"
#include "connection/serial_ports.h"

// The two numbers are cast without a check, so they must be QSerialPort's own values: parity 0 is
// none, 2 even, 3 odd, and stop_bits 3 means one and a half.
SerialOpto_RS485_DongleConnector::SerialOpto_RS485_DongleConnector(const QString &port_name, int baud_rate,
                                                                   uint16_t parity, uint16_t stop_bits, QObject *parent)
    : DeviceConnector(parent), serial(new QSerialPort(this))
{
    serial->setPortName(port_name);
    serial->setBaudRate(baud_rate, QSerialPort::AllDirections);
    serial->setDataBits(QSerialPort::Data8);
    serial->setParity(static_cast<QSerialPort::Parity>(parity));
    serial->setStopBits(static_cast<QSerialPort::StopBits>(stop_bits));
    serial->setFlowControl(QSerialPort::NoFlowControl);
}

SerialOpto_RS485_DongleConnector::~SerialOpto_RS485_DongleConnector()
{
    // The port closes with its parent; its late signals must not reach a half-destroyed transport.
    serial->disconnect(this);
}

QString SerialOpto_RS485_DongleConnector::port_name() const
{
    return serial->portName();
}

void SerialOpto_RS485_DongleConnector::connect_to_device()
{
    pseudo_hdlc_armed = false;
    // An open port is kept as it is, and the signals are repeated so that the caller's session can
    // start again.
    if (serial->isOpen()) {
        emit signal_timeout_disconnect_start(kWatchdogMs);
        emit signal_connect(client_addr, password);
        return;
    }
    // Attached before opening, so errors raised by the opening itself are handled too.
    // UniqueConnection keeps a repeated call from running each slot twice.
    connect(serial, &QSerialPort::readyRead, this, &SerialOpto_RS485_DongleConnector::serial_readyRead,
            Qt::UniqueConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &SerialOpto_RS485_DongleConnector::serial_error_occured,
            Qt::UniqueConnection);

    QPointer<SerialOpto_RS485_DongleConnector> self(this);
    const bool opened = open_serial_port(*serial, QIODevice::ReadWrite);
    if (!self)
        return;
    if (opened) {
        emit signal_timeout_disconnect_start(kWatchdogMs);
        emit signal_connect(client_addr, password);
        return;
    }
    serial->disconnect(this);
    show_critical_message(tr("Ошибка"), tr("Не могу открыть порт") + QLatin1Char(' ') + serial->portName());
}

void SerialOpto_RS485_DongleConnector::disconnect_from_device()
{
    // Detached first, so that an error raised while clearing or closing cannot call back into this
    // function.
    serial->disconnect(this);
    if (!serial->isOpen())
        return;
    // Output still waiting in the port is discarded along with unread input, so a frame sent just
    // before a disconnect may not go out.
    serial->clear(QSerialPort::AllDirections);
    serial->close();
    rx_buffer.clear();
    at_overflow = at_answer::CapState();
    pseudo_hdlc_armed = false;
    qCDebug(lcConnection) << "SerialOpto_RS485_DongleConnector::disconnect_from_device(). Serial disconnected";
    // Emitted last, when the state is already reset, so a slot may reconnect at once. A port that
    // was already closed gives no signal.
    emit signal_disconnect();
}

void SerialOpto_RS485_DongleConnector::send_data(const QByteArray &data)
{
    if (serial->isOpen()) {
        log_exchange(data,
                     QStringLiteral("send to serial port name: ") + serial->portName() + QLatin1Char(' ') +
                         QString::number(data.size()) + QStringLiteral(" bytes"),
                     true);
        // write() only queues the bytes; they leave as the event loop runs.
        serial->write(data);
    } else {
        log_exchange(data, QStringLiteral("SERIAL PORT CLOSED! not send to port name: ") + serial->portName(), true);
    }
}

bool SerialOpto_RS485_DongleConnector::is_connected() const
{
    return serial && serial->isOpen();
}

void SerialOpto_RS485_DongleConnector::serial_readyRead()
{
    rx_buffer.append(serial->readAll());
    QPointer<SerialOpto_RS485_DongleConnector> self(this);
    int pos = 0;
    while (self) {
        QByteArray dropped;
        // Tested on each round, so a slot that changes the mode affects the next frame even within
        // the same read.
        if (pseudo_hdlc_armed) {
            const auto frame = hdlc_framing::next_frame(rx_buffer, pos, hdlc_framing::Format::PseudoHdlc, &dropped);
            if (!dropped.isEmpty())
                qCDebug(lcConnection) << "Unknown packet from serial. PSEUDO HDLC TERVO5 DATA:"
                                      << log_excerpt(dropped, true);
            if (!frame)
                break;
            if (!hdlc_framing::pseudo_hdlc_fcs_ok(*frame)) {
                // A damaged reply is not handed on; the mode stays armed for the repeated command's reply.
                qCWarning(lcConnection) << "Pseudo HDLC reply with a wrong FCS dropped:" << frame->toHex();
                continue;
            }
            // Cleared before the signal, so a slot that arms the mode for its next command is not
            // overruled.
            pseudo_hdlc_armed = false;
            log_exchange(*frame, QStringLiteral("RECIEVED PSEUDO HDLC TERVO5 DATA from serial:"), true);
            emit signal_pseudo_HDLC_TERVO5_from_device(hdlc_framing::pseudo_hdlc_payload(*frame));
        } else {
            const auto frame = hdlc_framing::next_frame(rx_buffer, pos, hdlc_framing::Format::Hdlc, &dropped);
            if (!dropped.isEmpty())
                qCDebug(lcConnection) << "Bytes outside an HDLC frame dropped:" << log_excerpt(dropped, true);
            if (!frame)
                break;
            log_exchange(*frame, QStringLiteral("recieved from serial:"), true);
            emit signal_HDLC_from_device(*frame);
        }
    }
    // Used bytes are removed once, after the loop. If 30 bytes held one frame of 20, pos is 20 and
    // the last 10 wait for the next read.
    if (self)
        rx_buffer.remove(0, pos);
}

// AT answers gather in the same rx_buffer as frames. The overflow state is a member because a too
// long answer can span several reads.
void SerialOpto_RS485_DongleConnector::append_at_read(const QByteArray &read)
{
    if (at_answer::append_capped(rx_buffer, read, at_overflow)) {
        qCWarning(lcConnection) << "Answer longer than" << at_answer::kMaxAnswer
                                << "bytes dropped up to its end:" << log_excerpt(read, false);
    }
}

void SerialOpto_RS485_DongleConnector::at_command_sent()
{
    at_answer::command_sent(rx_buffer, at_overflow);
}

void SerialOpto_RS485_DongleConnector::serial_error_occured(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    const int code = static_cast<int>(error);
    const QString type_name = serial_error_type_name(code);
    const QString text = serial_error_message(code);
    // A code without a table row gives an empty message, and error_occured is still emitted with
    // it.
    const QString message = text.isEmpty() ? QString() : text + serial->portName();

    // Logged before the port is closed, while errorString() still describes this error.
    write_serial_error(type_name);
    qCDebug(lcConnection) << "serial error:"
                          << "serial->errorString():" << serial->errorString() << "type:" << type_name;

    QPointer<SerialOpto_RS485_DongleConnector> self(this);
    emit signal_disconnect_on_error();
    if (!self)
        return;
    emit error_occured(message);
    if (!self)
        return;
    // The qualified name calls this class's version even if a derived class overrides it.
    SerialOpto_RS485_DongleConnector::disconnect_from_device();
    if (!self)
        return;
    // The port's signals are detached by now, so resetting the error does not call this handler
    // again.
    serial->clearError();
}

void SerialOpto_RS485_DongleConnector::write_serial_error(QString text)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral(": ") + serial->errorString() + QStringLiteral(" |") + text + QLatin1Char('\n');
    exchange_log::append_plain(QStringLiteral("error_serial.txt"), line.toUtf8());
}
