#pragma once

#include "cosem/bytes.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace cosem {

// A-XDR data type tags.
enum class DataType : uint8_t
{
    Null = 0,
    Array = 1,
    Structure = 2,
    Boolean = 3,
    BitString = 4,
    DoubleLong = 5,
    DoubleLongUnsigned = 6,
    OctetString = 9,
    VisibleString = 10,
    Utf8String = 12,
    Bcd = 13,
    Integer = 15,
    Long = 16,
    Unsigned = 17,
    LongUnsigned = 18,
    Long64 = 20,
    Long64Unsigned = 21,
    Enum = 22,
    Float32 = 23,
    Float64 = 24,
    DateTime = 25,
    Date = 26,
    Time = 27,
};

const char *dataTypeName(DataType t);

// The 12-byte COSEM date-time: year, month, day, day of week, hour, minute, second, hundredths, deviation
// (minutes, signed; 0x8000 not specified), clock status. 0xFF (0xFFFF for the year) marks a field not specified.
struct DateTime
{
    uint16_t year = 0xFFFF;
    uint8_t month = 0xFF;
    uint8_t day = 0xFF;
    uint8_t dayOfWeek = 0xFF;
    uint8_t hour = 0xFF;
    uint8_t minute = 0xFF;
    uint8_t second = 0xFF;
    uint8_t hundredths = 0xFF;
    int16_t deviation = int16_t(0x8000);
    uint8_t status = 0xFF;

    static constexpr int16_t DeviationNotSpecified = int16_t(0x8000);

    Bytes toBytes() const;
    static bool fromBytes(const uint8_t *p, size_t size, DateTime &out);
    static bool fromBytes(const Bytes &b, DateTime &out) { return fromBytes(b.data(), b.size(), out); }
    // UTC calendar fields of a Unix time; day of week, hundredths and deviation not specified, status 0.
    static DateTime fromUnixUtc(int64_t seconds);
    // The date or the time of day is not complete: year, month, day, hour, minute or second not specified. Day of
    // week, hundredths, deviation and status may be missing from a time the meter gave: its wall time stands.
    bool partlyUnspecified() const;
    bool operator==(const DateTime &o) const { return toBytes() == o.toBytes(); }
};

// A decoded A-XDR value. Integers are kept whole in 64 bits, strings and date-times as their bytes, structures
// and arrays as a list of values.
class Value
{
public:
    Value() = default;
    static Value null() { return Value(); }
    static Value boolean(bool v);
    static Value integer(DataType type, int64_t v); // signed types (Integer, Long, DoubleLong, Long64)
    static Value unsignedInt(DataType type,
                             uint64_t v); // Unsigned, LongUnsigned, DoubleLongUnsigned, Long64Unsigned, Enum
    static Value int8(int8_t v) { return integer(DataType::Integer, v); }
    static Value int16(int16_t v) { return integer(DataType::Long, v); }
    static Value int32(int32_t v) { return integer(DataType::DoubleLong, v); }
    static Value int64(int64_t v) { return integer(DataType::Long64, v); }
    static Value uint8(uint8_t v) { return unsignedInt(DataType::Unsigned, v); }
    static Value uint16(uint16_t v) { return unsignedInt(DataType::LongUnsigned, v); }
    static Value uint32(uint32_t v) { return unsignedInt(DataType::DoubleLongUnsigned, v); }
    static Value uint64(uint64_t v) { return unsignedInt(DataType::Long64Unsigned, v); }
    static Value enumeration(uint8_t v) { return unsignedInt(DataType::Enum, v); }
    static Value float32(float v);
    static Value float64(double v);
    static Value octetString(Bytes v);
    static Value visibleString(const std::string &v);
    static Value utf8String(const std::string &v);
    static Value bitString(Bytes bits, uint32_t bitCount);
    static Value dateTime(const DateTime &v);
    static Value structure(std::vector<Value> items);
    static Value array(std::vector<Value> items);
    // Raw-typed values for BCD, date and time (their bytes as they travel).
    static Value raw(DataType type, Bytes bytes);

    DataType type() const { return type_; }
    bool isNull() const { return type_ == DataType::Null; }
    bool isInteger() const;
    bool isSigned() const;
    bool isString() const;
    bool isList() const { return type_ == DataType::Array || type_ == DataType::Structure; }

    bool toBool() const;
    int64_t toInt64() const;
    uint64_t toUInt64() const;
    int32_t toInt32() const { return int32_t(toInt64()); }
    double toDouble() const;
    const Bytes &bytes() const { return bytes_; }   // strings, bit strings, date-time, BCD, date, time
    uint32_t bitCount() const { return bitCount_; } // bit string
    std::string toString() const;                   // visible or UTF-8 string as text
    DateTime toDateTime() const;                    // date-time, or a 12-byte octet string
    const std::vector<Value> &items() const { return items_; }
    std::vector<Value> &items() { return items_; }
    // A 12-byte octet string becomes a date-time of the same bytes; other values stay as they are.
    void toDateTimeType()
    {
        if (type_ == DataType::OctetString && bytes_.size() == 12)
            type_ = DataType::DateTime;
    }

    // Text form: integers in decimal, booleans "true"/"false", octet strings, BCD, date and time as upper-case hex
    // with single blanks, strings as text, bit strings as '0'/'1', date-times "YYYY-MM-DD hh:mm:ss", lists as
    // "{a, b}".
    std::string toText() const;

    bool operator==(const Value &o) const;
    bool operator!=(const Value &o) const { return !(*this == o); }

private:
    DataType type_ = DataType::Null;
    union {
        int64_t i;
        uint64_t u;
        double f;
    } num_{0};
    uint32_t bitCount_ = 0;
    Bytes bytes_;
    std::vector<Value> items_;
};

constexpr int MaxNestingDepth = 32;

// A-XDR encoding of a value with its type tag. Returns Ok or InvalidParameter (a value too long to encode).
int encodeValue(const Value &v, Bytes &out);
Bytes encodeValue(const Value &v);
// Decodes one value at the reader's position. Returns Ok, InvalidData (truncated or unknown tag) or
// NestingTooDeep.
int decodeValue(ByteReader &r, Value &out, int depth = 0);
int decodeValue(const Bytes &data, Value &out);

} // namespace cosem
