/*
 * Builds, serialises and parses the header that precedes a firmware image. make_soft_update fills
 * the fields and both CRCs, the two byte conversions map the struct to fixed offsets, and
 * bin_to_wbin joins header and image. The header CRC is taken over the serialised bytes, so the
 * fields in front of it have to be final before it is computed.
 */
#include "firmware/soft_update_struct.h"

#include "firmware/firmware_commands.h"

#include <QtEndian>

bool operator==(const soft_update &l, const soft_update &r)
{
    return l.format == r.format && l.start_address == r.start_address && l.end_address == r.end_address &&
           l.image_crc == r.image_crc && l.header_crc == r.header_crc;
}

uint16_t CRC_calc(const unsigned char *begin, const unsigned char *end)
{
    uint16_t crc = 0;
    for (const unsigned char *p = begin; p < end; ++p) {
        // One byte per pass without a table. From 0, the single byte 0x01 gives 0x0001, then
        // 0x1001 after the shift by 12 and 0x1021 after the shift by 5.
        crc = uint16_t((crc >> 8) | (crc << 8));
        crc ^= *p;
        crc ^= uint16_t((crc & 0xFF) >> 4);
        crc ^= uint16_t(crc << 12);
        crc ^= uint16_t((crc & 0xFF) << 5);
    }
    return crc;
}

uint16_t CRC_calc(const QByteArray &data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    return CRC_calc(p, p + data.size());
}

soft_update make_soft_update(uint32_t start_address, const QByteArray &image, bool bootloader_mask)
{
    soft_update h;
    h.format = SOFT_UPDATE_FORMAT;
    h.start_address = start_address;
    // The end address is inclusive: 0x100 bytes at 0x1000 end at 0x10FF.
    h.end_address = start_address + uint32_t(image.size()) - 1u;
    // The last byte of the image stays out of the CRC: 256 bytes are summed over the first 255.
    h.image_crc = image.size() > 1 ? CRC_calc(image.left(image.size() - 1)) : 0;
    h.reserved = 0;
    // The first 18 bytes are all that precedes header_crc, so its value cannot affect the result.
    const QByteArray first18 = soft_update_to_bytes(h).left(18);
    h.header_crc = CRC_calc(first18);
    if (bootloader_mask)
        h.header_crc ^= BOOTLOADER_HEADER_MASK;
    return h;
}

QByteArray soft_update_to_bytes(const soft_update &header)
{
    QByteArray out(SOFT_UPDATE_SIZE, '\0');
    auto *p = reinterpret_cast<uchar *>(out.data());
    qToLittleEndian<quint32>(header.format, p);
    qToLittleEndian<quint32>(header.start_address, p + 4);
    qToLittleEndian<quint32>(header.end_address, p + 8);
    qToLittleEndian<quint16>(header.image_crc, p + 12);
    // Offset 14 is not a multiple of four; qToLittleEndian writes to unaligned addresses, which a
    // plain quint32 store could not rely on.
    qToLittleEndian<quint32>(header.reserved, p + 14);
    qToLittleEndian<quint16>(header.header_crc, p + 18);
    return out;
}

bool soft_update_from_bytes(const QByteArray &data, soft_update &header)
{
    if (data.size() < SOFT_UPDATE_SIZE)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    header.format = qFromLittleEndian<quint32>(p);
    header.start_address = qFromLittleEndian<quint32>(p + 4);
    header.end_address = qFromLittleEndian<quint32>(p + 8);
    header.image_crc = qFromLittleEndian<quint16>(p + 12);
    header.reserved = qFromLittleEndian<quint32>(p + 14);
    header.header_crc = qFromLittleEndian<quint16>(p + 18);
    return true;
}

QByteArray bin_to_wbin(const QByteArray &image, uint32_t start_address)
{
    return soft_update_to_bytes(make_soft_update(start_address, image)) + image;
}
