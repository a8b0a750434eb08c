#include "connection/at_serial_connector.h"

#include "connection/at_answer.h"
#include "connection/connection_log.h"
#include "connection/serial_ports.h"
#include "server/at_command_tables.h"

#include <QPointer>

AtSerialConnector::AtSerialConnector(const QString &port_name, const char *reset_log_label, bool at_on_connect,
                                     QObject *parent)
    : SerialOpto_RS485_DongleConnector(port_name, 115200, 0, 1, parent), tmr_wait_answer(new QTimer(this)),
      reset_log_label(reset_log_label), at_on_connect(at_on_connect)
{
    tmr_wait_answer->setInterval(DEFAULT_ANSWER_MS);
    connect(tmr_wait_answer, &QTimer::timeout, this, &AtSerialConnector::tmr_wait_answer_timeout);
}

AtSerialConnector::~AtSerialConnector() = default;

void AtSerialConnector::set_periods(int answer_ms, int resync)
{
    tmr_wait_answer->setInterval(answer_ms);
    resync_ms = resync;
}

void AtSerialConnector::connect_to_device()
{
    connect(serial, &QSerialPort::readyRead, this, &AtSerialConnector::serial_readyRead, Qt::UniqueConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &AtSerialConnector::serial_error_occured, Qt::UniqueConnection);
    if (!serial->isOpen()) {
        QPointer<AtSerialConnector> self(this);
        const bool opened = open_serial_port(*serial, QIODevice::ReadWrite);
        if (!self)
            return;
        if (!opened) {
            show_critical_message(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не могу открыть порт") + QLatin1Char(' ') + serial->portName());
            return;
        }
    }
    if (at_on_connect)
        sendAT();
    emit display_connected();
}

void AtSerialConnector::disconnect_from_device()
{
    tmr_wait_answer->stop();
    SerialOpto_RS485_DongleConnector::disconnect_from_device();
}

void AtSerialConnector::send_data(const QByteArray &data)
{
    // The device restarts instead of answering a reset.
    if (!data.contains("AT+RESET"))
        tmr_wait_answer->start();
    at_command_sent();
    SerialOpto_RS485_DongleConnector::send_data(data);
}

void AtSerialConnector::sendAT()
{
    send_data(at_command());
}

void AtSerialConnector::received(const QByteArray &) {}

int AtSerialConnector::answer_end(const QByteArray &buffer) const
{
    return at_answer::answer_end(buffer);
}

void AtSerialConnector::serial_readyRead()
{
    append_at_read(serial->readAll());
    QPointer<AtSerialConnector> self(this);
    received(rx_buffer);
    if (!self)
        return;
    // One read can bring several answers (a late one in front of the answer awaited): each is handed on by itself,
    // up to its own end, so that none is taken for another. A value that ends in "OK" stays in its answer. The
    // answer time runs until an answer is whole: the bytes of one cut short do not stop it. It stops before the
    // answer is handed on, whose taker may send the next command at once.
    bool answered = false;
    for (int end = answer_end(rx_buffer); end >= 0; end = answer_end(rx_buffer)) {
        QByteArray answer = rx_buffer.left(end);
        rx_buffer.remove(0, end);
        answered = true;
        tmr_wait_answer->stop();
        answer_complete(answer);
        if (!self)
            return;
    }
    if (!answered && rx_buffer.contains("AT+RESET\r\n")) {
        qCDebug(lcConnection) << reset_log_label << log_excerpt(without_device_key(rx_buffer), false);
        rx_buffer.clear();
        QTimer::singleShot(resync_ms, this, &AtSerialConnector::sendAT);
    }
}

void AtSerialConnector::tmr_wait_answer_timeout()
{
    tmr_wait_answer->stop();
    emit signal_timeout_disconnect_start(ANSWER_TIMEOUT_SIGNAL_MS);
}
