/*
 * Keeps one input buffer and reads it in one of two ways, chosen by the dongle flag: as text lines
 * or as whole meter frames. "AT+USER.0=1" sets the flag and take_word() clears it. The word is
 * looked for before anything else in either mode, because it has no line end and is no frame.
 */
#include "nbfi_v5_sim.h"

#include "core/common_definitions.h"

NbfiV5Sim::NbfiV5Sim(QObject *parent)
    : SerialDeviceSim(parent), word(QByteArray::fromStdString(display_cmd_switch_to_AT_mode()))
{
}

bool NbfiV5Sim::take_word()
{
    // Whatever precedes the word in the buffer is thrown away with it. An empty word would be
    // found at position 0 on every read, so it is ruled out first.
    const int at = buffer.indexOf(word);
    if (word.isEmpty() || at < 0)
        return false;
    buffer.remove(0, at + word.size());
    ++words;
    dongle = false;
    if (echo_word)
        answer(word);
    return true;
}

void NbfiV5Sim::on_bytes(const QByteArray &bytes)
{
    buffer += bytes;
    if (is_silent()) {
        buffer.clear();
        return;
    }
    if (dongle) {
        if (take_word())
            return;
        for (;;) {
            const int size = ScriptedMeterSim::whole_frame_size(buffer);
            if (size == 0)
                break;
            const QByteArray frame = buffer.left(size);
            buffer.remove(0, size);
            for (const QByteArray &reply : scripted_meter.take(frame))
                answer(reply);
        }
        return;
    }
    if (take_word())
        return;
    for (;;) {
        const int end = buffer.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 2);
        if (!line.isEmpty())
            handle_line(line);
        // Once the mode has changed, the remaining bytes are no longer lines and must stay in the
        // buffer.
        if (dongle)
            break;
    }
}

void NbfiV5Sim::handle_line(const QByteArray &line)
{
    lines.append(line);
    const QByteArray echo = line + "\r\n";
    // Cleared on its first match, so a repeat of the command gets its normal answer.
    if (!param_error_once.isEmpty() && line == param_error_once) {
        param_error_once.clear();
        answer("AT_PARAM_ERROR\r\n");
        return;
    }
    if (line == "AT") {
        answer("AT\r\n\r\nOK\r\n");
    } else if (line == "AT+SR_MODE=2") {
        answer(echo + "OK\r\n");
    } else if (line == "AT+SEND=EF01") {
        // The index stops at the last entry: ids 17 and 18 give 17, 18, 18 and so on.
        const QString id = packet_ids.value(qMin(id_index++, packet_ids.size() - 1));
        answer(echo + (id.isEmpty() ? QByteArray() : id.toLatin1() + "\r\n") + "OK\r\n");
    } else if (line.startsWith("AT+SEND_STATUS.") && line.endsWith("=?")) {
        const int status = statuses.value(qMin(status_index++, statuses.size() - 1));
        QByteArray late;
        // Asked for 17 with a late answer for 16, the host gets the echo, status and OK of 16
        // first, then those of 17.
        if (late_status.first != 0 && line == "AT+SEND_STATUS." + QByteArray::number(late_status.first) + "=?") {
            late = "AT+SEND_STATUS." + QByteArray::number(late_status.second.first) + "=?\r\n" +
                   QByteArray::number(late_status.second.second) + "\r\nOK\r\n";
            late_status = {0, {0, 0}};
        }
        answer(late + echo + QByteArray::number(status) + "\r\nOK\r\n");
    } else if (line == "AT+USER.0=1") {
        answer(echo + "OK\r\n");
        dongle = true;
    } else if (line == "AT+RESET") {
        ++resets;
        answer(echo);
    } else {
        answer("AT_PARAM_ERROR\r\n");
    }
}
