/*
 * Keeps the header and image of an update and judges them as a whole in check(). A header is
 * accepted before or after the image pieces, since addresses, length and image CRC are compared
 * only at the check. The installed image is separate: clear() leaves it alone and apply() replaces
 * it.
 */
#include "lx520_image_store.h"

#include <QtEndian>

uint16_t Lx520ImageStore::crc_xmodem(const QByteArray &data)
{
    uint16_t crc = 0;
    for (char c : data) {
        crc ^= uint16_t(uint8_t(c)) << 8;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint16_t Lx520ImageStore::crc_modbus(const QByteArray &data)
{
    uint16_t crc = 0xFFFF;
    for (char c : data) {
        crc ^= uint8_t(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

void Lx520ImageStore::clear()
{
    header.clear();
    header_ok = false;
    image.clear();
}

bool Lx520ImageStore::set_header(const QByteArray &bytes)
{
    header_ok = false;
    header.clear();
    if (bytes.size() != 20)
        return false;
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    if (qFromLittleEndian<uint32_t>(b) != 0x00010001)
        return false;
    // The CRC covers the first 18 bytes and sits little-endian in the last two.
    if (qFromLittleEndian<uint16_t>(b + 18) != crc_xmodem(bytes.left(18)))
        return false;
    header = bytes;
    header_ok = true;
    return true;
}

void Lx520ImageStore::write(uint32_t offset, const QByteArray &data)
{
    const int end = int(offset) + data.size();
    // Gaps are filled with 0xFF: with 10 bytes stored, 4 bytes at offset 16 first extend the image
    // to 20.
    if (image.size() < end)
        image.append(QByteArray(end - image.size(), char(0xFF)));
    image.replace(int(offset), data.size(), data);
}

int Lx520ImageStore::check() const
{
    if (!header_ok)
        return CHECK_HEADER_ERROR;
    const auto *b = reinterpret_cast<const uchar *>(header.constData());
    const uint32_t start = qFromLittleEndian<uint32_t>(b + 4);
    const uint32_t end = qFromLittleEndian<uint32_t>(b + 8);
    const uint16_t image_crc = qFromLittleEndian<uint16_t>(b + 12);
    // The end address is inclusive: 0x08010000 to 0x080100FF needs 256 bytes.
    if (start != start_address || end < start || end - start + 1 != uint32_t(image.size()))
        return CHECK_END_ADDR_ERROR;
    // The last image byte is left out of the CRC.
    if (crc_xmodem(image.left(image.size() - 1)) != image_crc)
        return CHECK_CRC_ERROR;
    return CHECK_OK;
}
