#include "connection/display_serial_connector.h"

#include "connection/connection_log.h"
#include "server/at_command_tables.h"

DisplaySerialConnector::DisplaySerialConnector(const QString &port_name, QObject *parent)
    : AtSerialConnector(port_name, "data_from_channel on reset display:", true, parent)
{
}

DisplaySerialConnector::~DisplaySerialConnector() = default;

QByteArray DisplaySerialConnector::at_command() const
{
    return umapRequestsDisplay.at(RequestsRemoteDisplay::at);
}

void DisplaySerialConnector::received(const QByteArray &buffer)
{
    qCDebug(lcConnection) << "data_from_channel:" << log_excerpt(without_device_key(buffer), false);
}

void DisplaySerialConnector::answer_complete(QByteArray &buffer)
{
    if (buffer.startsWith(AT_OK))
        buffer.remove(0, AT_OK.size());
    else if (buffer.startsWith("AT\r\n"))
        buffer.remove(0, 4);
    if (buffer.size() >= 4)
        buffer.chop(4);
    if (!buffer.isEmpty()) {
        const QByteArray answer = buffer;
        buffer.clear();
        emit data_from_display_recieved(answer);
    }
}
