#pragma once
// The compact calendar buffer of the maker's meters: a whole calendar as one vendor command (0x51 the active
// calendar, 0x52 the passive one). Sections, each a header byte and 16-bit items sent high byte first; bit 15 of an
// item says that another item of the section follows:
//   0x80 + day id    day profile:  bits 11-14 tariff index, bits 0-10 minute from which it applies
//   0xC0 + week id   week profile: bits 8-14 weekdays (bit 8 Monday), bits 0-5 day id
//   0x50             season starts: bits 11-14 month, 6-10 day, 0-5 week id
//   0x60             special days:  bits 11-14 month, 6-10 day, 0-5 day id
//   0x70             activation: four bytes, least significant first, no items

#include "tariffs/tariff_calendar.h"

#include <QByteArray>
#include <QMap>
#include <QVariant>

#include <cstdint>

namespace tariff_buffer {
constexpr uint8_t active_command = 0x51;  // answered with 'Q'
constexpr uint8_t passive_command = 0x52; // answered with 'R'
} // namespace tariff_buffer

// The command bytes that write `calendar` (a plain calendar map, optionally with "activate"): the command byte of
// the calendar kind and the buffer. Empty when the buffer fails the check; `code`, when given, gets the check's code.
QByteArray tariff_json_pack(const QMap<QString, QVariant> &calendar, TariffTypes type, uint8_t *code = nullptr);

// The plain calendar map of a meter's answer (its first byte, the command, is dropped). Weekdays no item covers are
// -1; "activate" is present when not 0. An empty map when a header byte below 0x50 is met.
QMap<QString, QVariant> tariff_json_unpack(const QByteArray &answer);

// Checks a buffer (without its command byte): 0 when valid, else the code of the first fault.
//   1 header below 0x40; 33 minute above 1439; 34 tariff index above 3; 49 week item with bit 6 or 7 set;
//   50 week naming a day profile not defined before it; 51 a week's weekday sets do not cover each weekday once;
//   145 season header other than 0x50; 146 day 0; 147 month 0 or above 12; 148 week not defined before;
//   161 special days header other than 0x60; 162 day 0; 163 month 0 or above 12; 164 day profile not defined
//   before; 177 activation header other than 0x70; 193 header 0x40 to 0x4F.
// A header in the buffer's last byte is not examined.
uint8_t DLMS_tariff_test_buf(const unsigned char *buffer, unsigned short length);

// Split a 16-bit item into its bytes, and join two bytes into one; nothing happens when a pointer is null.
void TARIFF_block_to_u8(const void *item, unsigned char *high, unsigned char *low);
void TARIFF_block_from_u8(void *item, unsigned char high, unsigned char low);
