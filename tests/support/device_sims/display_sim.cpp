/*
 * Plays the display in two layers: DisplayRows holds the values and builds the answers to its own
 * rows, and DisplaySim passes it each line first, falling back to the plain AT answer when it
 * returns nothing. DisplaySim also postpones answers and counts commands that arrive while one is
 * still due.
 */
#include "display_sim.h"

#include <QTimer>

namespace {
const QByteArray param_error = QByteArrayLiteral("AT_PARAM_ERROR\r\n");

bool is_hex_key(const QByteArray &value)
{
    if (value.isEmpty() || value.size() % 2)
        return false;
    for (char c : value) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
} // namespace

std::optional<QByteArray> DisplayRows::answer(const QByteArray &line, const QByteArray &raw)
{
    if (!refuse.isEmpty() && line.startsWith(refuse))
        return param_error;
    if (line == "AT+ID=?")
        return raw + QByteArray::number(id) + "\r\nOK\r\n";
    if (line == "AT+SR_SERVER_ID=?")
        return raw + QByteArray::number(server_id) + "\r\nOK\r\n";
    if (line == "AT+SR_SERVER_KEY=?")
        return raw + server_key + "\r\nOK\r\n";
    if (line.startsWith("AT+SR_SERVER_ID=")) {
        bool ok = false;
        const QByteArray value = line.mid(16);
        const quint32 number = value.toUInt(&ok);
        // toUInt() alone would accept "+5" and "007", so signs and leading zeros are refused
        // separately.
        if (!ok || number == 0 || value.startsWith('+') || value.startsWith('0'))
            return param_error;
        server_id = number;
        return raw + "\r\nOK\r\n";
    }
    if (line.startsWith("AT+SR_SERVER_KEY=")) {
        const QByteArray value = line.mid(17);
        if (!is_hex_key(value))
            return param_error;
        server_key = value;
        return raw + "\r\nOK\r\n";
    }
    if (line == "AT+RESET") {
        ++resets;
        return raw;
    }
    return std::nullopt;
}

void DisplaySim::clear_records()
{
    AtDeviceSim::clear_records();
    // The count of due answers stays, because timers still running will lower it.
    early = 0;
}

QByteArray DisplaySim::answer_for(const QByteArray &line, const QByteArray &raw)
{
    std::optional<QByteArray> reply = rows.answer(line, raw);
    if (!reply)
        reply = AtDeviceSim::answer_for(line, raw);
    // Tested before this command's own answer is added to the count, otherwise each delayed
    // command would count as early.
    if (due > 0)
        ++early;
    if (delay_ms <= 0)
        return *reply;
    ++due;
    QTimer::singleShot(delay_ms, this, [this, answer_bytes = *reply] {
        --due;
        answer(answer_bytes);
    });
    // Empty because the timer sends the real answer.
    return {};
}
