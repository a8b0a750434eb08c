/*
 * Collects received bytes until CR LF completes a line, records the line, then takes its answer
 * from the scripted ones or, failing that, from the virtual answer_for(). A scripted answer
 * therefore bypasses a subclass's handling of that command, state changes included.
 */
#include "at_device_sim.h"

#include <QTimer>

#include <utility>

AtDeviceSim::AtDeviceSim(QObject *parent) : SerialDeviceSim(parent) {}

void AtDeviceSim::on_bytes(const QByteArray &bytes)
{
    buffer += bytes;
    for (;;) {
        const int end = buffer.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = buffer.left(end);
        // Empty lines add their CR LF too, so the echo of "\r\nAT\r\n" keeps its leading line end.
        pending_raw += buffer.left(end + 2);
        buffer.remove(0, end + 2);
        if (line.isEmpty())
            continue;
        lines.append(line);
        const QByteArray raw = pending_raw;
        pending_raw.clear();
        if (is_silent())
            continue;
        const QByteArray reply =
            answers_by_command.contains(line) ? answers_by_command.value(line) : answer_for(line, raw);
        // An empty reply leaves the lead waiting for a later answer.
        if (!lead.isEmpty() && !reply.isEmpty() && (lead_command.isEmpty() || lead_command == line)) {
            const QByteArray before = std::exchange(lead, QByteArray());
            if (lead_own_write) {
                answer(before);
                QTimer::singleShot(50, this, [this, reply] { answer(reply); });
                continue;
            }
            answer(before + reply);
            continue;
        }
        answer(reply);
    }
}

QByteArray AtDeviceSim::answer_for(const QByteArray &line, const QByteArray &raw)
{
    if (line == "AT+RESET")
        return raw;
    return raw + "\r\nOK\r\n";
}
