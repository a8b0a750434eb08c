#pragma once
// One relay timer of the meter and its vendor command frame EF 51 (number, action, then start, duration and
// interval as little-endian 32-bit numbers).

#include <QByteArray>

#include <cstdint>

enum RelaySchedulerState : uint8_t
{
    RELAY_SCHEDULER_OFF = 0,
    RELAY_SCHEDULER_SWITCH_OFF = 1,
    RELAY_SCHEDULER_SWITCH_ON = 2,
    RELAY_SCHEDULER_SWITCH_OFF_NOW = 3,
    RELAY_SCHEDULER_SWITCH_ON_NOW = 4,
};

struct SchedulerSettings
{
    uint8_t number = 0; // 1 to 4 from the boxes, 0 to 3 from an answer (the number on the wire)
    uint8_t action = RELAY_SCHEDULER_OFF;
    uint32_t date_time_start = 0; // seconds since 1970-01-01 00:00:00 UTC
    uint32_t how_long = 0;        // seconds
    uint32_t interval = 0;        // seconds
};

namespace relay_timers {

constexpr int frame_size = 16;
constexpr int timer_count = 4;

// The read command of a box (1 to 4): EF 51 and the number on the wire.
QByteArray read_command(uint8_t box);
// The write command of a record built from a box (number 1 to 4): 16 bytes.
QByteArray write_command(const SchedulerSettings &record);
// Decodes an EF 51 answer; false when it is not one or is shorter than a whole frame (nothing is guessed).
bool decode(const QByteArray &answer, SchedulerSettings &record);

} // namespace relay_timers
