#pragma once
// The maker's own vendor exchange for the journals 1 to 10: the descriptor of a journal's ring buffer, the order in
// which its records are fetched, the record request and the decoding of the data blocks into journal records.
// Pure functions, no I/O.

#include "core/common_functions.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <deque>

// One decoded journal record.
struct Parser_ul_event
{
    uint32_t ts = 0;         // seconds since 1970-01-01, the meter's wall clock
    uint32_t work = 0;       // operating time at the record
    uint32_t timework = 0;   // operating time of the block
    uint16_t index = 0;      // record index in the ring buffer
    uint16_t block_value = 0; // low 4 bits of bytes 1-2 of the block, kept but not used
    uint8_t event = 0;       // event code (network quality: the flag mask)
    OBIS obis{};             // 0.0.99.98.t.255
};

// Descriptor reply EF 0F t ..., 16-bit fields big-endian.
struct Tervo5Descriptor
{
    uint8_t type_log = 0;
    uint8_t rec_size = 0;
    uint16_t count_max = 0;
    uint16_t index_send = 0;
    uint16_t index_head = 0;
    uint16_t index_last = 0;
    uint16_t sec_before_send_max = 0;
    uint16_t sec_before_send = 0;
};

namespace tervo5 {

enum class DescriptorStatus
{
    Ok,
    NotDescriptor, // byte 1 is not 0x0F
    TooShort,      // fewer than 16 bytes
    TooLong,       // 20 bytes or more
};

DescriptorStatus parse_descriptor(const QByteArray &reply, Tervo5Descriptor &out);

// Indexes to fetch, newest first: head - 1 down to 0, then, when the ring has wrapped (head < last < count_max - 1),
// count_max - 1 down to last + 1. The record at `last` itself is not fetched.
std::deque<uint16_t> read_order(uint16_t count_max, uint16_t index_head, uint16_t index_last);

// EF 10 t and the index shifted left by four bits (modulo 65536), big-endian.
QByteArray record_request(uint8_t type, unsigned index);

// Record size of a journal type (0 to 11); 0 for an unknown type.
int record_size(uint8_t type);

struct DecodedRecord
{
    Parser_ul_event record;
    QVariant extra; // type 0: QMap<OBIS_cpp, QVariant> with the two values; other types: invalid
};

// Decodes every whole record of a data block. False (and no record) for a block of 12 bytes or fewer or of an
// unknown type.
bool decode_block(const QByteArray &block, QList<DecodedRecord> &out);

// The journal record map handed to the table models: "ts", "work", "timework", "event", "index", "ext_data", "obis".
QMap<QString, QVariant> record_map(const Parser_ul_event &record, const QVariant &extra);

} // namespace tervo5
