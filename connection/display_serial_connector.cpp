#include "connection/display_serial_connector.h"

#include "connection/at_answer.h"
#include "connection/connection_log.h"
#include "server/at_command_tables.h"

namespace {
const QByteArray error_line = QByteArrayLiteral("ERROR\r\n");
} // namespace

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

int DisplaySerialConnector::answer_end(const QByteArray &buffer) const
{
    // A command the display cannot take is answered with an error line ("ERROR", "AT_PARAM_ERROR"), with or
    // without its echo, and no "OK": that is the whole answer, handed on as it came so the page sees the refusal.
    const int end = at_answer::answer_end(buffer);
    if (end < 0 && buffer.contains(error_line))
        return buffer.size();
    return end;
}

void DisplaySerialConnector::answer_complete(QByteArray &buffer)
{
    if (buffer.startsWith(AT_OK))
        buffer.remove(0, AT_OK.size());
    else if (buffer.startsWith("AT\r\n"))
        buffer.remove(0, 4);
    if (buffer.endsWith(OKrn))
        buffer.chop(OKrn.size());
    if (!buffer.isEmpty()) {
        const QByteArray answer = buffer;
        buffer.clear();
        emit data_from_display_recieved(answer);
    }
}
