#pragma once
// The 20-byte little-endian header in front of a firmware image and the CRC-16/XMODEM that protects header and
// image.

#include "core/common_types.h"

#include <QByteArray>

#include <cstdint>

// The record itself, `soft_update`, is one of the common types.

constexpr uint32_t SOFT_UPDATE_FORMAT = 0x00010001;
constexpr int SOFT_UPDATE_SIZE = 20;

// Equal when every field but the reserved word is equal.
bool operator==(const soft_update &l, const soft_update &r);
inline bool operator!=(const soft_update &l, const soft_update &r)
{
    return !(l == r);
}

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR); 0 for no bytes.
uint16_t CRC_calc(const QByteArray &data);
uint16_t CRC_calc(const unsigned char *begin, const unsigned char *end);

// The header of an image placed at start_address; with bootloader_mask the header CRC is XORed with the bootloader
// header mask.
soft_update make_soft_update(uint32_t start_address, const QByteArray &image, bool bootloader_mask = false);

// The 20 bytes of a header, little-endian, and the header read back from the first 20 bytes of data (false when
// data is shorter).
QByteArray soft_update_to_bytes(const soft_update &header);
bool soft_update_from_bytes(const QByteArray &data, soft_update &header);

// A header with a plain CRC followed by the whole image: what the data blocks of the block protocol carry.
QByteArray bin_to_wbin(const QByteArray &image, uint32_t start_address);
