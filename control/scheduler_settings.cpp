/*
 * Converts a relay timer record to the meter's EF 51 frames and back; the byte order is fixed
 * here, whatever the host's.
 */
#include "control/scheduler_settings.h"

#include <QtEndian>

namespace relay_timers {

namespace {

void append_le32(QByteArray &out, uint32_t v)
{
    uchar b[4];
    qToLittleEndian(v, b);
    out.append(reinterpret_cast<const char *>(b), 4);
}

uint32_t le32_at(const QByteArray &in, int pos)
{
    return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar *>(in.constData() + pos));
}

} // namespace

// Boxes count from 1 and the wire from 0: box 4 gives EF 51 03. A box of 0 would wrap to FF.
QByteArray read_command(uint8_t box)
{
    QByteArray command = QByteArray::fromHex("EF51");
    command.append(char(box - 1));
    return command;
}

QByteArray write_command(const SchedulerSettings &record)
{
    QByteArray command = read_command(record.number);
    command.append(char(record.action));
    append_le32(command, record.date_time_start);
    append_le32(command, record.how_long);
    append_le32(command, record.interval);
    return command;
}

// The record is untouched on failure. On success its number is the wire number, one less than
// write_command() expects.
bool decode(const QByteArray &answer, SchedulerSettings &record)
{
    if (answer.size() < frame_size || uchar(answer.at(0)) != 0xEF || uchar(answer.at(1)) != 0x51)
        return false;
    record.number = uint8_t(answer.at(2));
    record.action = uint8_t(answer.at(3));
    record.date_time_start = le32_at(answer, 4);
    record.how_long = le32_at(answer, 8);
    record.interval = le32_at(answer, 12);
    return true;
}

} // namespace relay_timers
