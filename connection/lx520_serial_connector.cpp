/*
 * Adapts the general AT serial connector to the LX520 by overriding its hooks. They supply the AT
 * command, decide where an answer ends, hand a finished answer on as a signal and mask secrets in
 * the bytes meant for the log.
 */
#include "connection/lx520_serial_connector.h"

#include "connection/at_answer.h"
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
    // The answer is copied and the buffer emptied before the signal, so a directly connected slot
    // finds no old answer in the buffer if it leads back here.
    const QByteArray answer = buffer;
    buffer.clear();
    emit data_from_lx520_recieved(answer);
}

QByteArray LX520SerialConnector::masked_secrets(const QByteArray &bytes)
{
    QByteArray shown = without_device_key(bytes);
    for (RequestsLX520 row : {RequestsLX520::user_1, RequestsLX520::user_21}) {
        const QByteArray &command = umapRequestsLX520.at(row);
        // This pass covers a value on the same line as the command, as when it is written.
        shown = exchange_log::masked_command_value(shown, command);
        // A query is answered on the line after its echo.
        shown = exchange_log::masked_command_value(shown, command + '*' + rn);
    }
    return shown;
}

QByteArray LX520SerialConnector::masked_for_log(const QByteArray &bytes) const
{
    return masked_secrets(bytes);
}

int LX520SerialConnector::answer_end(const QByteArray &buffer) const
{
    static const QByteArray refused = QByteArrayLiteral("ERROR\r\n");
    const int ok = at_answer::answer_end(buffer);
    const int error = at_answer::line_end(buffer, refused);
    // A negative position means that the final line has not been found. With -1 and 12 the result
    // is 12, with two negatives it stays negative, and with 40 and 7 the earlier end, 7, wins.
    if (ok < 0 || error < 0)
        return ok < 0 ? error : ok;
    return qMin(ok, error);
}
