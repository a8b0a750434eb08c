#pragma once
// Byte forms of the settings the tab exchanges with the maker's meters as Tervo5 commands, and the value forms of
// its DLMS writes. Pure functions: every decoder checks the length of what it reads.

#include "core/common_functions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace settings_codec {

// ---- clock-rate correction, EF 0C: milliseconds per day, 32-bit little-endian ----
QByteArray time_correction_command(int32_t ms_per_day);
// The correction the meter reports: the four bytes after the head; 0 when fewer than four follow.
int32_t time_correction_from_answer(const QByteArray &answer);

// ---- billing moment, compact get/set of 0.0.15.0.0.255 attribute 4 ----
QByteArray billing_moment_command(uint32_t seconds);
// The bytes from offset 5 as a big-endian number. False (no value) for an answer of 3 bytes or fewer and for one
// whose value does not fit 64 bits.
bool billing_moment_from_answer(const QByteArray &answer, uint32_t &seconds);

// ---- pulse outputs, EF 17: two setting bytes and two 16-bit little-endian numbers ----
QByteArray pulse_outputs_command(uint8_t output1, uint8_t output2, uint16_t number1, uint16_t number2);

// ---- display lists, EF 1B (automatic) and EF 1C (manual) ----
// Commands; empty when the lists hold fewer than two codes in all. Codes without the form their list needs
// (2 bytes for the automatic list and manual groups 1 to 6, 4 bytes for group 7) are left out.
QByteArray display_auto_command(const std::vector<OBIS> &codes);
QByteArray display_manual_command(const std::vector<std::vector<OBIS>> &groups);
// Code texts of an answer. The automatic parser refuses an answer of odd length (false); in the manual list the
// text "0.0.0.0.0.0" stands between two groups.
bool display_auto_from_answer(const QByteArray &answer, QList<QVariant> &codes);
QList<QVariant> display_manual_from_answer(const QByteArray &answer);

// ---- event filter, EF 12: 16 bits, low byte first ----
QByteArray event_filter_command(uint16_t filter);
// False (no value) for an answer shorter than four bytes.
bool event_filter_from_answer(const QByteArray &answer, uint16_t &filter);

// ---- wrong-password attempts and lock time, EF 53: one byte and 32 bits big-endian ----
QByteArray login_attempts_command(uint8_t attempts, uint32_t ban_seconds);
// Bytes missing from a short answer read as 0.
void login_attempts_from_answer(const QByteArray &answer, uint8_t &attempts, uint32_t &ban_seconds);

// ---- RS-485 packet relaying and answer delay, EF 50 ----
QByteArray rs485_translation_command(bool relay, uint8_t answer_delay_ms);

// ---- load-profile settings: compact get/set of 1.0.0.8.9.255 and 0.0.96.80.16.255 attribute 2 ----
QByteArray period_send_profile_command(uint16_t seconds);
// Type 0x11: the last byte; 0x12: the last two bytes big-endian. False (no value) for another type or a short
// answer.
bool period_send_profile_from_answer(const QByteArray &answer, uint16_t &seconds);
QByteArray list_send_data_command(uint32_t mask);
// Whether a compact answer names 0.0.96.80.16 (groups A to E).
bool is_list_send_data_answer(const QByteArray &answer);
// Byte 7 when the type byte is 0x11, 0 for another type. False (no value) for a short answer.
bool list_send_data_from_answer(const QByteArray &answer, uint32_t &mask);

// ---- push destination ----
// The typed structure {unsigned 0, octet-string "address:port", unsigned 0}, packed for the DLMS client.
QVariant push_destination_value(const QString &address, const QString &port);
// Address and port of a destination text, split at its first ':', the port as the text the meter holds (a number
// of any size, or no number at all): false when it holds no ':'.
bool push_destination_from_text(const QString &text, QString &address, QString &port);

// ---- tamper-counter durations ----
QString last_event_duration_text(uint32_t seconds);
QString total_duration_text(uint32_t seconds);

} // namespace settings_codec
