/*
 * Builds and reads the byte messages of the vendor exchange, without keeping state between calls.
 * The counts and indexes from parse_descriptor() are what read_order() takes, and each index it
 * returns can be put into record_request(). answers_command() matches a reply to its command,
 * decode_block() splits a data block into records, and record_map() gives them the keys that
 * FixedJournalModel::insert_row() reads.
 */
#include "journals/tervo5_journal.h"

#include <algorithm>

namespace tervo5 {

namespace {

uint8_t at(const QByteArray &b, int i)
{
    // char may be signed, so without the cast a byte such as 0xEF could turn negative and spoil
    // comparisons and shifts. Callers check the length first.
    return static_cast<uint8_t>(b.at(i));
}

uint16_t be16(const QByteArray &b, int i)
{
    return static_cast<uint16_t>((at(b, i) << 8) | at(b, i + 1));
}

uint32_t be32(const QByteArray &b, int i)
{
    return (uint32_t(at(b, i)) << 24) | (uint32_t(at(b, i + 1)) << 16) | (uint32_t(at(b, i + 2)) << 8) |
           uint32_t(at(b, i + 3));
}

} // namespace

DescriptorStatus parse_descriptor(const QByteArray &reply, Tervo5Descriptor &out)
{
    // Tested before the length, so a one-byte reply counts as no descriptor rather than a short
    // one. The output is written only after all three checks pass.
    if (reply.size() < 2 || at(reply, 1) != 0x0F)
        return DescriptorStatus::NotDescriptor;
    if (reply.size() < 16)
        return DescriptorStatus::TooShort;
    if (reply.size() >= 20)
        return DescriptorStatus::TooLong;
    out.type_log = at(reply, 2);
    out.rec_size = at(reply, 3);
    out.count_max = be16(reply, 4);
    out.index_send = be16(reply, 6);
    out.index_head = be16(reply, 8);
    out.index_last = be16(reply, 10);
    out.sec_before_send_max = be16(reply, 12);
    out.sec_before_send = be16(reply, 14);
    return DescriptorStatus::Ok;
}

std::deque<uint16_t> read_order(uint16_t count_max, uint16_t index_head, uint16_t index_last)
{
    std::deque<uint16_t> out;
    const int ring = count_max > 0 ? std::min<int>(count_max, record_index_count) : record_index_count;
    index_head = uint16_t(std::min<int>(index_head, ring));
    // The counter is an int so that it can fall below zero and end the loop; a head of 0 adds
    // nothing.
    for (int i = int(index_head) - 1; i >= 0; --i)
        out.push_back(uint16_t(i));
    // With count_max 10, head 3 and last 6 the result is 2, 1, 0, 9, 8, 7. A count_max of 0 makes
    // the last condition false, leaving only the part below the head.
    if (index_head < index_last && int(index_last) < ring - 1 && int(index_last) < int(count_max) - 1)
        for (int i = std::min<int>(count_max, ring) - 1; i > int(index_last); --i)
            out.push_back(uint16_t(i));
    return out;
}

bool answers_command(const QByteArray &command, const QByteArray &answer)
{
    if (command.size() < 3 || at(command, 0) != 0xEF || answer.isEmpty())
        return true;
    const uint8_t type = at(command, 2);
    const bool descriptor_reply = at(answer, 0) == 0xEF;
    if (at(command, 1) == 0x0F && command.size() == 3) {
        if (!descriptor_reply)
            return false;
        return answer.size() < 3 || at(answer, 1) != 0x0F || at(answer, 2) == type;
    }
    if (at(command, 1) == 0x10 && command.size() == 5) {
        if (descriptor_reply)
            return false;
        if (answer.size() < 4)
            return true;
        // The index sits in the upper 12 bits, so index 5 travels as 0x0050. Both sides are
        // shifted back because the low four bits of an answer hold a separate value.
        const uint16_t asked = uint16_t(be16(command, 3) >> 4);
        const uint16_t first = uint16_t(be16(answer, 1) >> 4);
        return at(answer, 3) == type && first == asked;
    }
    return true;
}

QByteArray record_request(uint8_t type, unsigned index)
{
    // Index 300 is 0x12C and becomes 0x12C0, sent as 0x12 then 0xC0; index 4096 wraps to 0.
    const uint16_t shifted = static_cast<uint16_t>((index << 4) & 0xFFFFu);
    QByteArray out;
    out.append(char(0xEF));
    out.append(char(0x10));
    out.append(char(type));
    out.append(char(shifted >> 8));
    out.append(char(shifted & 0xFF));
    return out;
}

int record_size(uint8_t type)
{
    switch (type) {
    case 0:
        return 9;
    case 3:
    case 10:
        return 6;
    case 5:
    case 11:
        return 7;
    case 1:
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
        return 5;
    default:
        return 0;
    }
}

bool decode_block(const QByteArray &block, QList<DecodedRecord> &out)
{
    if (block.size() <= 12)
        return false;
    const uint8_t type = at(block, 3);
    const int size = record_size(type);
    // A size of zero must stop here, since the loop below would never advance its offset.
    if (size == 0)
        return false;
    // A head of 0x12C3 gives first index 300 and block value 3.
    const uint16_t head = be16(block, 1);
    const uint16_t first_index = head >> 4;
    const uint16_t block_value = head & 0x0F;
    const uint32_t timework = be32(block, 4);

    uint32_t reference_ts = 0;
    int n = 0;
    // Records start after the eight header bytes, and a partial one at the end is ignored: a
    // 20-byte block of type 1 yields records at 8 and 13, while 18 would run past the end.
    for (int offset = 8; offset + 4 < block.size() && offset + size <= block.size(); offset += size, ++n) {
        DecodedRecord d;
        Parser_ul_event &r = d.record;
        r.ts = be32(block, offset);
        r.timework = timework;
        r.index = static_cast<uint16_t>(first_index + n);
        r.block_value = block_value;
        r.event = type == 10 ? 0 : at(block, offset + 4);
        r.obis = OBIS{0, 0, 99, 98, type, 255};
        // The first record with a nonzero time is the reference and gets the block's operating
        // time; later ones are offset from it. With timework 1000 and times 500 then 440, unsigned
        // wraparound gives 1000 and 940.
        if (reference_ts == 0) {
            reference_ts = r.ts;
            r.work = timework;
        } else {
            r.work = timework + (r.ts - reference_ts);
        }
        // The two values fill bytes 5 to 8 of the nine-byte record, which the loop condition has
        // already found to be present.
        if (type == 0) {
            QMap<OBIS_cpp, QVariant> extra;
            extra.insert(OBIS_cpp(0, 0, 12, 7, 0, 255), int(be16(block, offset + 5)));
            extra.insert(OBIS_cpp(0, 0, 12, 7, 4, 255), int(be16(block, offset + 7)));
            d.extra = QVariant::fromValue(extra);
        }
        // The list is not cleared, so records of successive blocks can be gathered in one list.
        out.append(d);
    }
    return true;
}

QMap<QString, QVariant> record_map(const Parser_ul_event &record, const QVariant &extra)
{
    QMap<QString, QVariant> m;
    m.insert(QStringLiteral("ts"), record.ts);
    m.insert(QStringLiteral("work"), record.work);
    m.insert(QStringLiteral("timework"), record.timework);
    m.insert(QStringLiteral("event"), int(record.event));
    m.insert(QStringLiteral("index"), int(record.index));
    m.insert(QStringLiteral("ext_data"), extra);
    m.insert(QStringLiteral("obis"), get_string_OBIS_from_OBIS(record.obis));
    return m;
}

} // namespace tervo5
