#pragma once
// HDLC frame check sequence FCS-16 (generator x^16 + x^12 + x^5 + 1, reflected 0x8408) of the pseudo-HDLC frames
// and the firmware blocks.

#include <cstddef>
#include <cstdint>

extern "C" {

// The 256-entry lookup table of the reflected generator.
extern const uint16_t fcstab[256];

// One step: (fcs >> 8) ^ fcstab[(fcs ^ byte) & 0xFF]; no initial value, no final complement.
uint16_t DLMS_crc_byte(uint16_t fcs, uint8_t byte);

// FCS-16 of a buffer: starts at 0xFFFF, steps through every byte, returns the ones' complement. The FCS is sent
// low byte first. An empty buffer (or a null pointer) gives 0x0000.
uint16_t DLMS_crc_buff(const uint8_t *data, size_t length);
}
