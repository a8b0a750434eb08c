#include "connection/lx520_serial_connector.h"

#include "server/at_command_tables.h"

LX520SerialConnector::LX520SerialConnector(const QString &port_name, QObject *parent)
    : AtSerialConnector(port_name, "data_from_channel on reset lx-520:", false, parent)
{
}

LX520SerialConnector::~LX520SerialConnector() = default;

QByteArray LX520SerialConnector::at_command() const
{
    return umapRequestsLX520.at(RequestsLX520::lx_at);
}

void LX520SerialConnector::answer_complete(QByteArray &buffer)
{
    log_exchange(buffer, QStringLiteral("Recieved from serial port name: ") + serial->portName(), false);
    const QByteArray answer = buffer;
    buffer.clear();
    emit data_from_lx520_recieved(answer);
}
