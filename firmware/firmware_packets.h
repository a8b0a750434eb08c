#pragma once
// The packets of the two firmware transfer protocols, built as plain bytes: the block protocol (EF 30, EF 31 blocks,
// EF 32) and the indexed write protocol (D5, D4 frames, D6, D8) with the differential update built on it. No I/O.

#include "core/common_functions.h"
#include "firmware/firmware_commands.h"
#include "firmware/soft_update_struct.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

namespace fw_packets {

// Data bytes of one block of the block protocol.
constexpr int BLOCK_PROTOCOL_SIZE = 80;
// Data bytes of one indexed write: 220 for the NB-Fi module, 80 for the other targets.
int indexed_block_size(MicrocontrollerTypes controller);
// Largest image a controller takes: an indexed write carries 21 bits of image offset, so nothing past 2 MiB can be
// written to the update area (a longer image would wrap over its own start).
constexpr qint64 MAX_IMAGE_SIZE = qint64(1) << 21;

// Flash start address of a firmware image by target and the meter's communication firmware version.
uint32_t start_address_fw(MicrocontrollerTypes controller, const Version_Communication_Soft &version);
// Bootloader images always start here.
constexpr uint32_t BOOTLOADER_START_ADDRESS = 0x08000000;
// Addresses, in order, at which a stored header is looked for before a Kestorfix transfer.
std::vector<uint32_t> header_probe_addresses(MicrocontrollerTypes controller,
                                             const Version_Communication_Soft &version);

// Block protocol: EF 31 FF, index (u16 LE), FCS-16 of the data (u16 LE), then bytes index * 80 .. +79 of the wbin
// image (the last block carries what is left). Empty when no byte is left at that index.
QByteArray block_packet(const QByteArray &wbin, uint32_t block_index);

// Indexed write protocol frames; head is the first byte of the target's frame command (D4, DA or B4).
QByteArray indexed_frame(uint8_t head, uint16_t index, uint8_t operation, const QByteArray &parameters = QByteArray());
// The write operation at an image offset: bits 20..16 in the low five bits of 0x60, then bits 15..8 and 7..0.
QByteArray indexed_write(uint8_t head, uint16_t index, uint32_t offset, const QByteArray &data);
// D4 FF FF 80: the index of the last frame the device took.
QByteArray last_index_query(uint8_t head);
// D6 14 and the address in three bytes.
QByteArray read_header_request(uint8_t head, uint32_t address);

// Operation bytes of the indexed frames.
enum IndexedOperation : uint8_t
{
    OP_CLEAR = 0x20,
    OP_HEADER = 0x40,
    OP_WRITE = 0x60,
    OP_RANGE = 0x80,
    OP_CHECK = 0xA0,
    OP_CHECK_RESTART = 0xC0,
};

// One changed region of a new image: its offset and the new bytes there.
struct rfl_binary_part
{
    uint32_t offset = 0;
    QByteArray data;
};

// The regions where new differs from old; two changes separated by fewer than 32 equal bytes share a region, and
// bytes of a longer new image past the old one's end are a region of their own.
QList<rfl_binary_part> diff_regions(const QByteArray &new_image, const QByteArray &old_image);

// One queued packet of a differential update.
struct SEND_PACKET_model
{
    uint32_t meter_number = 0;
    uint32_t packet_number = uint32_t(-1);
    QByteArray data;
    int16_t reserved_number = 0;
    QByteArray expected_answer;
    QByteArray reserved_text = QByteArray(60, 'F');
    int reserved_int = 0;
    QString reserved_string;
    QDateTime reserved_time;
};

// All packets of a differential update from old to new for an image at start_address: D5, the range query with
// the expected CRC of the old image, clear, header, the writes of every region, the end byte, check, check and
// restart.
std::deque<SEND_PACKET_model> make_diff_packets(const QByteArray &new_image, const QByteArray &old_image,
                                                uint32_t start_address, uint32_t meter_number = 0);

} // namespace fw_packets
