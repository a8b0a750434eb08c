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
// count_max - 1 down to last + 1. The record at `last` itself is not fetched. Never more than the ring holds: a head
// beyond count_max (or beyond the 4096 indexes a record request can name) is taken as the ring's end.
std::deque<uint16_t> read_order(uint16_t count_max, uint16_t index_head, uint16_t index_last);

// Indexes a record request can name (12 bits).
constexpr int record_index_count = 4096;

// Whether a vendor answer belongs to the journal command it came for: a descriptor reply (EF 0F) to the descriptor
// request of the same journal type, a data block to the record request of the same journal type and record index.
// Answers too short to tell, and commands that are neither, are not judged here (true).
bool answers_command(const QByteArray &command, const QByteArray &answer);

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
