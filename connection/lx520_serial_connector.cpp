#include "connection/lx520_serial_connector.h"

#include "connection/connection_log.h"
#include "server/at_command_tables.h"

#include <QPointer>

LX520SerialConnector::LX520SerialConnector(const QString &port_name, QObject *parent)
    : SerialOpto_RS485_DongleConnector(port_name, 115200, 0, 1, parent), tmr_wait_answer(new QTimer(this))
{
    tmr_wait_answer->setInterval(DEFAULT_ANSWER_MS);
    connect(tmr_wait_answer, &QTimer::timeout, this, &LX520SerialConnector::tmr_wait_answer_timeout);
}

LX520SerialConnector::~LX520SerialConnector() = default;

void LX520SerialConnector::set_periods(int answer_ms, int resync)
{
    tmr_wait_answer->setInterval(answer_ms);
    resync_ms = resync;
}

void LX520SerialConnector::connect_to_device()
{
    connect(serial, &QSerialPort::readyRead, this, &LX520SerialConnector::serial_readyRead, Qt::UniqueConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &LX520SerialConnector::serial_error_occured,
            Qt::UniqueConnection);
    if (!serial->isOpen()) {
        QPointer<LX520SerialConnector> self(this);
        const bool opened = serial->open(QIODevice::ReadWrite);
        if (!self)
            return;
        if (!opened) {
            show_critical_message(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не могу открыть порт") + QLatin1Char(' ') + serial->portName());
            return;
        }
    }
    emit display_connected();
}

void LX520SerialConnector::disconnect_from_device()
{
    tmr_wait_answer->stop();
    SerialOpto_RS485_DongleConnector::disconnect_from_device();
}

void LX520SerialConnector::send_data(const QByteArray &data)
{
    // The adapter restarts instead of answering a reset.
    if (!data.contains("AT+RESET"))
        tmr_wait_answer->start();
    SerialOpto_RS485_DongleConnector::send_data(data);
}

void LX520SerialConnector::sendAT()
{
    send_data(umapRequestsLX520.at(RequestsLX520::lx_at));
}

void LX520SerialConnector::serial_readyRead()
{
    tmr_wait_answer->stop();
    rx_buffer.append(serial->readAll());
    if (rx_buffer.contains(OKrn)) {
        log_exchange(rx_buffer, QStringLiteral("Recieved from serial port name: ") + serial->portName(), false);
        const QByteArray answer = rx_buffer;
        rx_buffer.clear();
        emit data_from_lx520_recieved(answer);
    } else if (rx_buffer.contains("AT+RESET\r\n")) {
        qCDebug(lcConnection) << "data_from_channel on reset lx-520:" << rx_buffer;
        rx_buffer.clear();
        QTimer::singleShot(resync_ms, this, &LX520SerialConnector::sendAT);
    }
}

void LX520SerialConnector::tmr_wait_answer_timeout()
{
    tmr_wait_answer->stop();
    emit signal_timeout_disconnect_start(ANSWER_TIMEOUT_SIGNAL_MS);
}
