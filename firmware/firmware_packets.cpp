/*
 * Builds the byte frames and packet queues for firmware transfers; sending them and reading the
 * replies is left to the caller. The address functions pick flash locations from the controller
 * type and, for the main controller, from the software version. block_packet serves a protocol
 * with a checksum in each block, while the indexed functions share the layout made by
 * indexed_frame. make_diff_packets joins the indexed frames with diff_regions into one ordered
 * queue that rewrites only the changed areas.
 */
#include "firmware/firmware_packets.h"

#include "dlms/DLMS_CRC.h"

namespace fw_packets {

namespace {

// Uses only operator<, so a version equal to the bound passes.
bool at_least(const Version_Communication_Soft &v, int16_t major, int16_t minor)
{
    return !(v < Version_Communication_Soft{major, minor});
}

void append_u16_be(QByteArray &out, uint16_t value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

// Bits above 24 are dropped: 0x08001000 is written as 00 10 00.
void append_u24_be(QByteArray &out, uint32_t value)
{
    out.append(char((value >> 16) & 0xFF));
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

} // namespace

// make_diff_packets cuts its writes at 80 bytes by itself and does not consult this value.
int indexed_block_size(MicrocontrollerTypes controller)
{
    return controller == MC_NBFI_MODULE ? 220 : 80;
}

uint32_t start_address_fw(MicrocontrollerTypes controller, const Version_Communication_Soft &version)
{
    switch (controller) {
    case MC_METERING_CHIP:
    case MC_EXTERNAL_MODULE:
        return 0x2000;
    case MC_NBFI_MODULE:
        return 0x1000;
    // The version decides only for the main controller, which leaves the switch for the test
    // below.
    case MC_MAIN:
        break;
    }
    return at_least(version, 7, 0) ? 0x1000 : 0x08001000;
}

std::vector<uint32_t> header_probe_addresses(MicrocontrollerTypes controller, const Version_Communication_Soft &version)
{
    switch (controller) {
    case MC_METERING_CHIP:
        return {0x40000};
    case MC_EXTERNAL_MODULE:
        return {0x20000};
    case MC_NBFI_MODULE:
        return {0x3C0000};
    case MC_MAIN:
        break;
    }
    // The newest bound is tested first, since version 7.0 would also pass the 6.0 test. Versions
    // from 6.0 up to 7.0 have two addresses to probe.
    if (at_least(version, 7, 0))
        return {0x3C0000};
    if (at_least(version, 6, 0))
        return {0x3D0000, 0x3E0000};
    return {0x60000};
}

// An index past the end gives an empty array, which a caller can use to detect the end of the
// image. The last block may be shorter and is not padded.
QByteArray block_packet(const QByteArray &wbin, uint32_t block_index)
{
    // Computed in 64 bits so that a large index cannot wrap round to a valid position.
    const qint64 from = qint64(block_index) * BLOCK_PROTOCOL_SIZE;
    if (from >= wbin.size())
        return QByteArray();
    const QByteArray data = wbin.mid(int(from), BLOCK_PROTOCOL_SIZE);
    // The checksum covers the data alone, not the prefix or the index. Both index and checksum go
    // low byte first, unlike the index in indexed_frame.
    const uint16_t fcs = DLMS_crc_buff(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    QByteArray out = QByteArray::fromHex("EF31FF");
    out.append(char(block_index & 0xFF));
    out.append(char((block_index >> 8) & 0xFF));
    out.append(char(fcs & 0xFF));
    out.append(char(fcs >> 8));
    out.append(data);
    return out;
}

QByteArray indexed_frame(uint8_t head, uint16_t index, uint8_t operation, const QByteArray &parameters)
{
    QByteArray out;
    out.append(char(head));
    append_u16_be(out, index);
    out.append(char(operation));
    out.append(parameters);
    return out;
}

// The offset has 21 bits: the low 16 go in the parameters and the top 5 share the operation byte.
// Offset 0x012345 gives OP_WRITE | 1 followed by 23 45.
QByteArray indexed_write(uint8_t head, uint16_t index, uint32_t offset, const QByteArray &data)
{
    QByteArray params;
    params.append(char((offset >> 8) & 0xFF));
    params.append(char(offset & 0xFF));
    params.append(data);
    return indexed_frame(head, index, uint8_t(OP_WRITE | ((offset >> 16) & 0x1F)), params);
}

// Index 0xFFFF without parameters sets this apart from the range request in make_diff_packets,
// which carries two addresses.
QByteArray last_index_query(uint8_t head)
{
    return indexed_frame(head, 0xFFFF, OP_RANGE);
}

QByteArray read_header_request(uint8_t head, uint32_t address)
{
    QByteArray out;
    out.append(char(head));
    out.append(char(SOFT_UPDATE_SIZE));
    append_u24_be(out, address);
    return out;
}

// Collects the stretches of the new image that differ from the old one. Bytes beyond the end of
// the old image count as different, and identical images give an empty list.
QList<rfl_binary_part> diff_regions(const QByteArray &new_image, const QByteArray &old_image)
{
    QList<rfl_binary_part> regions;
    const int n = new_image.size();
    const int o = old_image.size();
    int p = 0;
    while (p < n) {
        while (p < n && p < o && new_image.at(p) == old_image.at(p))
            ++p;
        if (p >= n)
            break;
        // The byte at `start` always differs, so `end` lands beyond it and the outer loop moves
        // forward.
        const int start = p;
        int equal = 0;
        int end = n;
        for (int j = start; j < n; ++j) {
            if (j < o && new_image.at(j) == old_image.at(j)) {
                // Shorter equal runs stay inside the region; 32 equal bytes close it where the run
                // began. If only byte 100 differs, the count reaches 32 at j = 132, so `end` is
                // 101 and the region is one byte long.
                if (++equal == 32) {
                    end = j - 31;
                    break;
                }
            } else {
                equal = 0;
            }
        }
        regions.append({uint32_t(start), new_image.mid(start, end - start)});
        p = end;
    }
    return regions;
}

// Queues the whole session in sending order: index reset, range, clear, header, changed data, end
// byte, check, check with restart. new_image must not be empty, as the end byte offset is its size
// minus one.
std::deque<SEND_PACKET_model> make_diff_packets(const QByteArray &new_image, const QByteArray &old_image,
                                                uint32_t start_address, uint32_t meter_number)
{
    std::deque<SEND_PACKET_model> packets;
    const uint8_t d4 = 0xD4;
    auto push = [&](uint32_t number, const QByteArray &data, const QByteArray &expected) {
        SEND_PACKET_model m;
        m.meter_number = meter_number;
        m.packet_number = number;
        m.data = data;
        m.expected_answer = expected;
        packets.push_back(m);
    };

    const soft_update header = make_soft_update(start_address, new_image);
    // Leaves out the last byte of the old image. The result goes into the expected range answer,
    // so that answer matches only if the device reports the same value.
    const uint16_t old_crc = old_image.size() > 1 ? CRC_calc(old_image.left(old_image.size() - 1)) : 0;

    push(0, QByteArray(1, char(0xD5)), QByteArray::fromHex("D500"));
    QByteArray range;
    append_u24_be(range, header.start_address);
    append_u24_be(range, header.end_address);
    QByteArray range_answer = QByteArray::fromHex("D480");
    append_u16_be(range_answer, old_crc);
    push(1, indexed_frame(d4, 1, OP_RANGE, range), range_answer);
    push(2, indexed_frame(d4, 2, OP_CLEAR), QByteArray::fromHex("D42000"));
    push(3, indexed_frame(d4, 3, OP_HEADER, soft_update_to_bytes(header)), QByteArray::fromHex("D44000"));

    // Numbers 0 to 3 are taken by the packets above.
    uint32_t c = 4;
    for (const rfl_binary_part &region : diff_regions(new_image, old_image)) {
        // A region of 200 bytes becomes writes of 80, 80 and 40. Offsets count from the start of
        // the image, without start_address.
        for (int k = 0; k < region.data.size(); k += 80) {
            push(c, indexed_write(d4, uint16_t(c), region.offset + uint32_t(k), region.data.mid(k, 80)), QByteArray());
            ++c;
        }
    }
    // Written after all regions and whatever the diff holds, so even identical images get this one
    // write.
    const uint32_t last = uint32_t(new_image.size()) - 1u;
    push(c, indexed_write(d4, uint16_t(c), last, QByteArray(1, char(0xFF))), QByteArray());
    // Both closing packets use the same number and index: if the end byte went as 7, both go as 8.
    push(c + 1, indexed_frame(d4, uint16_t(c + 1), OP_CHECK), QByteArray::fromHex("D4A000"));
    push(c + 1, indexed_frame(d4, uint16_t(c + 1), OP_CHECK_RESTART), QByteArray::fromHex("D4C000"));
    return packets;
}

} // namespace fw_packets
