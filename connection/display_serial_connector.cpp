#include "connection/display_serial_connector.h"

#include "connection/connection_log.h"
#include "server/at_command_tables.h"

#include <QPointer>

DisplaySerialConnector::DisplaySerialConnector(const QString &port_name, QObject *parent)
    : SerialOpto_RS485_DongleConnector(port_name, 115200, 0, 1, parent), tmr_wait_answer(new QTimer(this))
{
    tmr_wait_answer->setInterval(DEFAULT_ANSWER_MS);
    connect(tmr_wait_answer, &QTimer::timeout, this, &DisplaySerialConnector::tmr_wait_answer_timeout);
}

DisplaySerialConnector::~DisplaySerialConnector() = default;

void DisplaySerialConnector::set_periods(int answer_ms, int resync)
{
    tmr_wait_answer->setInterval(answer_ms);
    resync_ms = resync;
}

void DisplaySerialConnector::connect_to_device()
{
    connect(serial, &QSerialPort::readyRead, this, &DisplaySerialConnector::serial_readyRead, Qt::UniqueConnection);
    connect(serial, &QSerialPort::errorOccurred, this, &DisplaySerialConnector::serial_error_occured,
            Qt::UniqueConnection);
    if (!serial->isOpen()) {
        QPointer<DisplaySerialConnector> self(this);
        const bool opened = serial->open(QIODevice::ReadWrite);
        if (!self)
            return;
        if (!opened) {
            show_critical_message(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не могу открыть порт") + QLatin1Char(' ') + serial->portName());
            return;
        }
    }
    sendAT();
    emit display_connected();
}

void DisplaySerialConnector::disconnect_from_device()
{
    tmr_wait_answer->stop();
    SerialOpto_RS485_DongleConnector::disconnect_from_device();
}

void DisplaySerialConnector::send_data(const QByteArray &data)
{
    // The display restarts instead of answering a reset.
    if (!data.contains("AT+RESET"))
        tmr_wait_answer->start();
    SerialOpto_RS485_DongleConnector::send_data(data);
}

void DisplaySerialConnector::sendAT()
{
    send_data(umapRequestsDisplay.at(RequestsRemoteDisplay::at));
}

void DisplaySerialConnector::serial_readyRead()
{
    tmr_wait_answer->stop();
    rx_buffer.append(serial->readAll());
    qCDebug(lcConnection) << "data_from_channel:" << rx_buffer;
    if (rx_buffer.contains(OKrn)) {
        if (rx_buffer.startsWith(AT_OK))
            rx_buffer.remove(0, AT_OK.size());
        else if (rx_buffer.startsWith("AT\r\n"))
            rx_buffer.remove(0, 4);
        if (rx_buffer.size() >= 4)
            rx_buffer.chop(4);
        if (!rx_buffer.isEmpty()) {
            const QByteArray answer = rx_buffer;
            rx_buffer.clear();
            emit data_from_display_recieved(answer);
        }
    } else if (rx_buffer.contains("AT+RESET\r\n")) {
        qCDebug(lcConnection) << "data_from_channel on reset display:" << rx_buffer;
        rx_buffer.clear();
        QTimer::singleShot(resync_ms, this, &DisplaySerialConnector::sendAT);
    }
}

void DisplaySerialConnector::tmr_wait_answer_timeout()
{
    tmr_wait_answer->stop();
    emit signal_timeout_disconnect_start(ANSWER_TIMEOUT_SIGNAL_MS);
}
