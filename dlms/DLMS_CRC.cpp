/*
 * Computes the 16-bit frame check sequence a byte at a time: a lookup table built from constants
 * is exported as a plain C array, and the running checksum looks up one entry per byte.
 */
#include "dlms/DLMS_CRC.h"

namespace {

struct FcsTable
{
    uint16_t v[256];
    constexpr FcsTable() : v()
    {
        for (unsigned b = 0; b < 256; ++b) {
            unsigned c = b;
            // Divides the byte bit by bit, lowest bit first, as the reflected generator needs. For
            // b = 1 the first step gives 0x8408, the fifth 0x8C48 and the eighth 0x1189, which
            // becomes v[1].
            for (int i = 0; i < 8; ++i)
                c = (c & 1) ? (c >> 1) ^ 0x8408u : (c >> 1);
            v[b] = static_cast<uint16_t>(c);
        }
    }
};

constexpr FcsTable table;

} // namespace

extern "C" {

// The entries come from a constexpr object, so the array is filled before constructors of other
// static objects run.
const uint16_t fcstab[256] = {
#define FCS_ROW(i)                                                                                                     \
    table.v[i], table.v[i + 1], table.v[i + 2], table.v[i + 3], table.v[i + 4], table.v[i + 5], table.v[i + 6],       \
        table.v[i + 7]
    FCS_ROW(0),   FCS_ROW(8),   FCS_ROW(16),  FCS_ROW(24),  FCS_ROW(32),  FCS_ROW(40),  FCS_ROW(48),  FCS_ROW(56),
    FCS_ROW(64),  FCS_ROW(72),  FCS_ROW(80),  FCS_ROW(88),  FCS_ROW(96),  FCS_ROW(104), FCS_ROW(112), FCS_ROW(120),
    FCS_ROW(128), FCS_ROW(136), FCS_ROW(144), FCS_ROW(152), FCS_ROW(160), FCS_ROW(168), FCS_ROW(176), FCS_ROW(184),
    FCS_ROW(192), FCS_ROW(200), FCS_ROW(208), FCS_ROW(216), FCS_ROW(224), FCS_ROW(232), FCS_ROW(240), FCS_ROW(248),
#undef FCS_ROW
};

uint16_t DLMS_crc_byte(uint16_t fcs, uint8_t byte)
{
    return static_cast<uint16_t>((fcs >> 8) ^ fcstab[(fcs ^ byte) & 0xFF]);
}

uint16_t DLMS_crc_buff(const uint8_t *data, size_t length)
{
    if (!data || length == 0)
        return 0x0000;
    uint16_t fcs = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        fcs = DLMS_crc_byte(fcs, data[i]);
    return static_cast<uint16_t>(~fcs);
}
}
