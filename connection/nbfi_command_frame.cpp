/*
 * Converts command data to delimited, byte-stuffed frames and back, maps settings pages to fields,
 * and joins radio packets into an answer. The functions keep nothing between calls: the caller
 * owns the receiver state, the settings record and the answer. SLIP_parse needs the same
 * type_slip_buf for successive reads of one stream, because a frame may be split between them.
 * Numbers of several bytes are big-endian throughout.
 */
#include "nbfi_command_frame.h"

namespace nbfi_v4 {

namespace {

// A marker value is sent as DF and its complement, so 0xDD becomes DF 22 and cannot be mistaken
// for a frame start.
void append_stuffed(QByteArray &out, quint8 byte)
{
    if (byte == FRAME_START || byte == FRAME_END || byte == FRAME_ESCAPE) {
        out.append(char(FRAME_ESCAPE));
        out.append(char(byte ^ 0xFF));
    } else {
        out.append(char(byte));
    }
}

quint8 at(const QByteArray &bytes, int i)
{
    // The cast matters where char is signed: 0xFF would otherwise widen to -1. Callers check the
    // length first.
    return quint8(bytes.at(i));
}

uint32_t big_endian(const QByteArray &bytes, int from, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | at(bytes, from + i);
    return value;
}

void put_big_endian(QByteArray &bytes, int from, int count, uint32_t value)
{
    // Fills from the last byte backwards, so bits above the given count of bytes are dropped. The
    // array must already be long enough.
    for (int i = count - 1; i >= 0; --i) {
        bytes[from + i] = char(value & 0xFF);
        value >>= 8;
    }
}

// A page byte that the modem reports as 0xFF leaves these fields as they were.
template <typename T> void take_unless_ff(T &field, quint8 byte, bool sign_extend)
{
    if (byte == 0xFF)
        return;
    // For byte 0xFE this gives -2 with sign extension and 254 without.
    field = sign_extend ? T(int8_t(byte)) : T(byte);
}

} // namespace

quint8 CRC8byte(quint8 x)
{
    static const quint8 bit_values[8] = {0x5E, 0xBC, 0x61, 0xC2, 0x9D, 0x23, 0x46, 0x8C};
    quint8 value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // CRC-8 is linear, so eight values replace a 256-entry table: for x = 3 the result is 0x5E
        // ^ 0xBC = 0xE2.
        if (x & (1u << bit))
            value ^= bit_values[bit];
    }
    return value;
}

quint8 crc8(const char *data, int size)
{
    quint8 crc = 0;
    for (int i = 0; i < size; ++i)
        crc = CRC8byte(quint8(crc ^ quint8(data[i])));
    return crc;
}

quint8 crc8(const QByteArray &data)
{
    return crc8(data.constData(), data.size());
}

QByteArray CMD_to_SLIP(quint8 kind, const QByteArray &data)
{
    if (data.size() > MAX_FRAME_DATA)
        return {};
    QByteArray out;
    // Worst case: two bytes for each data byte, plus start, kind, a stuffed check and end.
    out.reserve(data.size() * 2 + 5);
    out.append(char(FRAME_START));
    // The kind goes out unstuffed, so it must not equal a marker value. The check does not cover
    // it either: kind 0x40 with the single byte 00 gives DD 40 00 00 DE.
    out.append(char(kind));
    for (char byte : data)
        append_stuffed(out, quint8(byte));
    append_stuffed(out, crc8(data));
    out.append(char(FRAME_END));
    return out;
}

QVector<SlipFrame> SLIP_parse(type_slip_buf &buf, const QByteArray &bytes)
{
    QVector<SlipFrame> frames;
    for (char c : bytes) {
        const quint8 byte = quint8(c);
        switch (buf.state) {
        case type_slip_buf::OUTSIDE:
            if (byte == FRAME_START) {
                buf.data.clear();
                buf.state = type_slip_buf::WAIT_KIND;
            }
            break;
        case type_slip_buf::WAIT_KIND:
        case type_slip_buf::IN_DATA:
            // A start marker inside a frame drops what was collected and begins anew, so a lost
            // end marker costs one frame and not the next.
            if (byte == FRAME_START) {
                buf.data.clear();
                buf.state = type_slip_buf::WAIT_KIND;
            } else if (byte == FRAME_ESCAPE) {
                buf.state = type_slip_buf::AFTER_ESCAPE;
            } else if (byte == FRAME_END) {
                buf.state = type_slip_buf::OUTSIDE;
                const int n = buf.data.size();
                // The last byte is the check, so n = 1 is a valid frame with an empty payload if
                // that byte is 0.
                if (n >= 1 && crc8(buf.data.constData(), n - 1) == at(buf.data, n - 1))
                    frames.append(SlipFrame{buf.kind, buf.data.left(n - 1)});
                buf.data.clear();
            } else if (buf.state == type_slip_buf::WAIT_KIND) {
                buf.kind = byte;
                buf.state = type_slip_buf::IN_DATA;
            } else {
                buf.data.append(char(byte));
            }
            break;
        case type_slip_buf::AFTER_ESCAPE:
        default:
            // Undoes the stuffing, DF 22 back to DD. The byte is not tested as a marker here.
            buf.data.append(char(byte ^ 0xFF));
            buf.state = type_slip_buf::IN_DATA;
            break;
        }
    }
    return frames;
}

// Each value is the index of the last byte that take_page reads for that page. Page 3 reads bytes
// 1 to 4, so a reply needs at least 5 bytes.
int ModemRadioSettings::min_reply_size(int page)
{
    switch (page) {
    case 0:
        return 6;
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
    case 4:
        return 4;
    default:
        return 3;
    }
}

bool ModemRadioSettings::take_page(int page, const QByteArray &reply)
{
    // Tested before any field is written, so a short reply cannot leave the record half updated.
    if (page < 0 || page >= PAGE_COUNT || reply.size() <= min_reply_size(page))
        return false;
    switch (page) {
    case 0:
        take_unless_ff(setting_0_1, at(reply, 1), true);
        take_unless_ff(shared_setting_0_2, at(reply, 2), true);
        take_unless_ff(setting_0_3, at(reply, 3), true);
        take_unless_ff(setting_0_4, at(reply, 4), true);
        take_unless_ff(shared_setting_0_5, at(reply, 5), false);
        take_unless_ff(setting_0_6, at(reply, 6), false);
        break;
    case 1:
        // Here 0xFF is taken as -1, unlike on page 0. Page 0 also fills shared_setting_0_2, so the
        // page taken last decides its value.
        setting_1_1 = int8_t(at(reply, 1));
        shared_setting_0_2 = int8_t(at(reply, 2));
        break;
    case 2:
        setting_2_1 = at(reply, 1);
        break;
    case 3:
        first_frequency = big_endian(reply, 1, 4);
        break;
    case 4:
        second_frequency = big_endian(reply, 1, 4);
        break;
    case 5:
        take_unless_ff(shared_setting_0_5, at(reply, 1), false);
        take_unless_ff(setting_5_2, at(reply, 2), false);
        take_unless_ff(setting_5_3, at(reply, 3), false);
        break;
    case 6:
        // The page carries 24 bits and the top byte is kept: 0x12AAAAAA with bytes 01 02 03
        // becomes 0x12010203.
        peer_modem_id = (peer_modem_id & 0xFF000000u) | big_endian(reply, 1, 3);
        break;
    case 7:
        setting_7_1 = at(reply, 1);
        setting_7_23 = uint16_t(big_endian(reply, 2, 2));
        break;
    }
    return true;
}

QByteArray ModemRadioSettings::page_write_data(int page) const
{
    QByteArray data(8, '\0');
    data[0] = char(KIND_SETTINGS + page);
    switch (page) {
    case 0:
        // A negative value is sent as its low byte, -2 as FE, which take_page extends back to -2.
        data[1] = char(setting_0_1 & 0xFF);
        data[2] = char(shared_setting_0_2 & 0xFF);
        data[3] = char(setting_0_3 & 0xFF);
        data[4] = char(setting_0_4 & 0xFF);
        data[5] = char(shared_setting_0_5);
        data[6] = char(setting_0_6);
        break;
    case 1:
        data[1] = char(setting_1_1 & 0xFF);
        data[2] = char(shared_setting_0_2 & 0xFF);
        break;
    case 2:
        data[1] = char(setting_2_1);
        break;
    case 3:
        put_big_endian(data, 1, 4, first_frequency);
        break;
    case 4:
        put_big_endian(data, 1, 4, second_frequency);
        break;
    case 5:
        data[1] = char(shared_setting_0_5);
        data[2] = char(setting_5_2);
        data[3] = char(setting_5_3);
        break;
    case 6:
        put_big_endian(data, 1, 3, peer_modem_id & 0xFFFFFFu);
        break;
    case 7:
        data[1] = char(setting_7_1);
        put_big_endian(data, 2, 2, setting_7_23);
        break;
    default:
        break;
    }
    return data;
}

// Changes the record only; the modem learns of it when the pages are written. The fields set here
// lie on pages 0 to 4 and 6.
void ModemRadioSettings::set_FastDL(uint32_t frequency, uint32_t modem_id)
{
    first_frequency = frequency;
    second_frequency = frequency;
    setting_2_1 = 0x80;
    setting_0_1 = 3;
    setting_0_3 = 29;
    setting_0_4 = 3;
    setting_1_1 = 0;
    peer_modem_id = modem_id;
}

// Bytes 1 to 3 name the sender and the top three bits of byte 4 tell how the packet fits the
// answer.
RadioPacketResult take_radio_packet(QByteArray &answer, const QByteArray &packet, uint32_t peer_modem_id)
{
    if (packet.size() < 6) {
        answer.clear();
        return RadioPacketResult::Dropped;
    }
    // The packet supplies 24 bits, so peer_modem_id must have a zero top byte to match. A foreign
    // packet leaves the collected answer alone.
    if (big_endian(packet, 1, 3) != peer_modem_id)
        return RadioPacketResult::Dropped;
    const quint8 part_type = at(packet, 4) & 0xE0;
    if (part_type == 0xA0) {
        // The high bit of byte 5 marks a frame that fits in one packet, with data from byte 6;
        // otherwise the data start at byte 8 and continuations follow.
        if (at(packet, 5) & 0x80) {
            answer = packet.mid(6);
            return RadioPacketResult::Accepted;
        }
        answer = packet.mid(8);
        return RadioPacketResult::Held;
    }
    if (part_type == 0x20) {
        // A continuation has a shorter header and is appended. Accepted is returned after each
        // one, whether or not the frame is complete.
        answer.append(packet.mid(5));
        return RadioPacketResult::Accepted;
    }
    answer = packet.mid(6);
    return RadioPacketResult::Accepted;
}

} // namespace nbfi_v4
