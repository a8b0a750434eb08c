#pragma once

// The update area of the simulated LX520 adapter, shared by its serial and TCP simulators: the 20-byte header and
// the image written piece by piece, checked as the adapter checks them.

#include <QByteArray>

#include <cstdint>

class Lx520ImageStore
{
public:
    // Result codes of the check.
    static constexpr int CHECK_OK = 0;
    static constexpr int CHECK_HEADER_ERROR = 2; // missing header or header CRC wrong
    static constexpr int CHECK_CRC_ERROR = 4;    // image CRC differs from the header's
    static constexpr int CHECK_END_ADDR_ERROR = 5; // image length differs from the header's addresses

    uint32_t start_address = 0x08010000;

    void clear();
    // False (and nothing kept) unless 20 bytes with the format word and a good header CRC.
    bool set_header(const QByteArray &header);
    void write(uint32_t offset, const QByteArray &data);
    int check() const;
    // The image as written, and what the adapter runs after a good check.
    QByteArray written() const { return image; }
    QByteArray installed() const { return applied; }
    void apply() { applied = image; }
    bool has_header() const { return header_ok; }

    // CRC-16/XMODEM and CRC-16/MODBUS, written here independently of the program's.
    static uint16_t crc_xmodem(const QByteArray &data);
    static uint16_t crc_modbus(const QByteArray &data);

private:
    QByteArray header;
    bool header_ok = false;
    QByteArray image;
    QByteArray applied;
};
