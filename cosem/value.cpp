/*
 * Holds typed meter values in memory and converts them to and from their tagged A-XDR bytes, to
 * text and to plain C++ numbers. The factories set the type tag together with the storage that
 * belongs to it: the number union, the byte string or the item list. The accessors, the comparison
 * and encodeValue choose the storage by that tag, so tag and storage must agree. decodeValue reads
 * a tag, then its content, and builds the result through the same factories; lists recurse in both
 * directions. Date-times are kept as their 12 bytes and become calendar fields through DateTime
 * when asked for.
 */
#include "cosem/value.h"

#include "cosem/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace cosem {

const char *dataTypeName(DataType t)
{
    switch (t) {
    case DataType::Null:
        return "null-data";
    case DataType::Array:
        return "array";
    case DataType::Structure:
        return "structure";
    case DataType::Boolean:
        return "boolean";
    case DataType::BitString:
        return "bit-string";
    case DataType::DoubleLong:
        return "double-long";
    case DataType::DoubleLongUnsigned:
        return "double-long-unsigned";
    case DataType::OctetString:
        return "octet-string";
    case DataType::VisibleString:
        return "visible-string";
    case DataType::Utf8String:
        return "utf8-string";
    case DataType::Bcd:
        return "bcd";
    case DataType::Integer:
        return "integer";
    case DataType::Long:
        return "long";
    case DataType::Unsigned:
        return "unsigned";
    case DataType::LongUnsigned:
        return "long-unsigned";
    case DataType::Long64:
        return "long64";
    case DataType::Long64Unsigned:
        return "long64-unsigned";
    case DataType::Enum:
        return "enum";
    case DataType::Float32:
        return "float32";
    case DataType::Float64:
        return "float64";
    case DataType::DateTime:
        return "date-time";
    case DataType::Date:
        return "date";
    case DataType::Time:
        return "time";
    }
    // Reached for a number that is no enumerator, such as 7; the switch has no default, so a
    // compiler can warn when a new enumerator lacks a name.
    return "unknown";
}

// ---- DateTime ----

Bytes DateTime::toBytes() const
{
    // Year and deviation go high byte first. The deviation is made unsigned before the shift, so
    // -180 is 0xFF4C and travels as FF 4C.
    return Bytes{uint8_t(year >> 8),
                 uint8_t(year),
                 month,
                 day,
                 dayOfWeek,
                 hour,
                 minute,
                 second,
                 hundredths,
                 uint8_t(uint16_t(deviation) >> 8),
                 uint8_t(uint16_t(deviation)),
                 status};
}

bool DateTime::fromBytes(const uint8_t *p, size_t size, DateTime &out)
{
    // A wrong size leaves out untouched; toDateTime relies on this to return a date-time with its
    // fields not specified.
    if (size != 12)
        return false;
    out.year = uint16_t(p[0] << 8 | p[1]);
    out.month = p[2];
    out.day = p[3];
    out.dayOfWeek = p[4];
    out.hour = p[5];
    out.minute = p[6];
    out.second = p[7];
    out.hundredths = p[8];
    out.deviation = int16_t(uint16_t(p[9] << 8 | p[10]));
    out.status = p[11];
    return true;
}

DateTime DateTime::fromUnixUtc(int64_t seconds)
{
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    // The day count is rounded down, also before 1970, so the rest is never negative: -1 second
    // gives day -1 and rem 86399, which is 23:59:59 of the day before.
    int64_t rem = seconds - days * 86400;
    // Moves day zero to 1 March of year 0, so that a leap day is the last day of a counted year
    // and needs no special case in the month arithmetic.
    days += 719468;
    // An era is 400 years or 146097 days. Division truncates towards zero, so negative days are
    // lowered first to round down and keep doe within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0. Day 0 of Unix time gives doe 135080, yoe 369 and doy 306, so
    // mp is 10 and d is 1; that is 1 January, and the year moves from 1969 to 1970 below.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    DateTime dt;
    dt.year = uint16_t(y);
    dt.month = uint8_t(m);
    dt.day = uint8_t(d);
    dt.hour = uint8_t(rem / 3600);
    dt.minute = uint8_t(rem % 3600 / 60);
    dt.second = uint8_t(rem % 60);
    dt.dayOfWeek = 0xFF;
    dt.hundredths = 0xFF;
    dt.deviation = DeviationNotSpecified;
    dt.status = 0x00;
    return dt;
}

bool DateTime::partlyUnspecified() const
{
    return year == 0xFFFF || month == 0xFF || day == 0xFF || hour == 0xFF || minute == 0xFF || second == 0xFF;
}

// ---- Value ----

Value Value::boolean(bool v)
{
    Value x;
    x.type_ = DataType::Boolean;
    x.num_.u = v ? 1 : 0;
    return x;
}

Value Value::integer(DataType type, int64_t v)
{
    Value x;
    x.type_ = type;
    // The type is not checked against the range of v. encodeValue later keeps the low bytes, so
    // 300 stored as Integer would travel as 0x2C.
    x.num_.i = v;
    return x;
}

Value Value::unsignedInt(DataType type, uint64_t v)
{
    Value x;
    x.type_ = type;
    x.num_.u = v;
    return x;
}

Value Value::float32(float v)
{
    Value x;
    x.type_ = DataType::Float32;
    // A double holds every float exactly, so encodeValue can narrow the number again without loss.
    x.num_.f = double(v);
    return x;
}

Value Value::float64(double v)
{
    Value x;
    x.type_ = DataType::Float64;
    x.num_.f = v;
    return x;
}

Value Value::octetString(Bytes v)
{
    Value x;
    x.type_ = DataType::OctetString;
    x.bytes_ = std::move(v);
    return x;
}

Value Value::visibleString(const std::string &v)
{
    Value x;
    x.type_ = DataType::VisibleString;
    x.bytes_.assign(v.begin(), v.end());
    return x;
}

Value Value::utf8String(const std::string &v)
{
    Value x;
    x.type_ = DataType::Utf8String;
    x.bytes_.assign(v.begin(), v.end());
    return x;
}

Value Value::bitString(Bytes bits, uint32_t bitCount)
{
    Value x;
    x.type_ = DataType::BitString;
    // Makes the byte count fit the bit count, 10 bits taking 2 bytes: missing bytes become zero
    // and surplus ones are dropped. toText indexes bytes_ by bit number and depends on this.
    bits.resize((bitCount + 7) / 8);
    x.bytes_ = std::move(bits);
    x.bitCount_ = bitCount;
    return x;
}

Value Value::dateTime(const DateTime &v)
{
    Value x;
    x.type_ = DataType::DateTime;
    x.bytes_ = v.toBytes();
    return x;
}

Value Value::structure(std::vector<Value> items)
{
    Value x;
    x.type_ = DataType::Structure;
    x.items_ = std::move(items);
    return x;
}

Value Value::array(std::vector<Value> items)
{
    Value x;
    x.type_ = DataType::Array;
    x.items_ = std::move(items);
    return x;
}

Value Value::raw(DataType type, Bytes bytes)
{
    // No length check here: for BCD, date-time, date and time, encodeValue refuses a wrong length.
    Value x;
    x.type_ = type;
    x.bytes_ = std::move(bytes);
    return x;
}

bool Value::isInteger() const
{
    // Boolean is left out although it shares the number union, so the conversions below test for
    // it separately.
    switch (type_) {
    case DataType::DoubleLong:
    case DataType::DoubleLongUnsigned:
    case DataType::Integer:
    case DataType::Long:
    case DataType::Unsigned:
    case DataType::LongUnsigned:
    case DataType::Long64:
    case DataType::Long64Unsigned:
    case DataType::Enum:
        return true;
    default:
        return false;
    }
}

bool Value::isSigned() const
{
    return type_ == DataType::DoubleLong || type_ == DataType::Integer || type_ == DataType::Long ||
           type_ == DataType::Long64;
}

bool Value::isString() const
{
    return type_ == DataType::OctetString || type_ == DataType::VisibleString || type_ == DataType::Utf8String;
}

bool Value::toBool() const
{
    // Floats must be told apart first, because they live in num_.f and not in the integer members.
    // NaN counts as true, since it differs from 0.0.
    if (type_ == DataType::Float32 || type_ == DataType::Float64)
        return num_.f != 0.0;
    if (type_ == DataType::Boolean || isInteger())
        return num_.u != 0;
    return false;
}

int64_t Value::toInt64() const
{
    if (isSigned())
        return num_.i;
    // The bits are kept, so unsigned numbers above the int64_t maximum come out negative.
    if (isInteger() || type_ == DataType::Boolean)
        return int64_t(num_.u);
    if (type_ == DataType::Float32 || type_ == DataType::Float64) {
        // NaN is the one number not equal to itself. It and numbers near or beyond the int64_t
        // limits give 0, because converting a double that does not fit is undefined behaviour.
        if (!(num_.f == num_.f) || num_.f >= 9.2e18 || num_.f <= -9.2e18)
            return 0;
        return int64_t(num_.f);
    }
    return 0;
}

uint64_t Value::toUInt64() const
{
    // A negative number keeps its two's complement bits: -2 becomes 0xFFFFFFFFFFFFFFFE, whose low
    // bytes are what encodeValue writes for the narrower types.
    if (isSigned())
        return uint64_t(num_.i);
    if (isInteger() || type_ == DataType::Boolean)
        return num_.u;
    // Floats take the path through toInt64: the fraction is cut off, and numbers outside its range
    // give 0.
    return uint64_t(toInt64());
}

double Value::toDouble() const
{
    if (type_ == DataType::Float32 || type_ == DataType::Float64)
        return num_.f;
    if (isSigned())
        return double(num_.i);
    if (isInteger() || type_ == DataType::Boolean)
        return double(num_.u);
    return 0.0;
}

std::string Value::toString() const
{
    // Copies the bytes whatever the type is, without checking the character encoding; numbers and
    // lists give an empty string.
    return std::string(bytes_.begin(), bytes_.end());
}

DateTime Value::toDateTime() const
{
    DateTime dt;
    if (type_ == DataType::DateTime || type_ == DataType::OctetString)
        DateTime::fromBytes(bytes_, dt);
    return dt;
}

std::string Value::toText() const
{
    char buf[64];
    switch (type_) {
    case DataType::Null:
        return "";
    case DataType::Boolean:
        return num_.u ? "true" : "false";
    case DataType::Float32:
    case DataType::Float64:
        // 17 significant digits bring the same double back when read again. A Float32 shows its
        // widened value: 0.1f prints as 0.10000000149011612.
        std::snprintf(buf, sizeof buf, "%.17g", num_.f);
        return buf;
    case DataType::VisibleString:
    case DataType::Utf8String:
        return toString();
    case DataType::BitString: {
        std::string s;
        // Bit 0 is the highest bit of the first byte: the byte 0xA0 with a bit count of 3 gives
        // "101".
        for (uint32_t i = 0; i < bitCount_; ++i)
            s.push_back((bytes_[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0');
        return s;
    }
    case DataType::DateTime: {
        const DateTime d = toDateTime();
        // Fields not specified are printed as their marker numbers, 65535 for the year and 255 for
        // the others; ask partlyUnspecified first where that matters.
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", unsigned(d.year), unsigned(d.month),
                      unsigned(d.day), unsigned(d.hour), unsigned(d.minute), unsigned(d.second));
        return buf;
    }
    case DataType::Array:
    case DataType::Structure: {
        std::string s = "{";
        // Items are formatted recursively. An empty list gives "{}", and a null item leaves an
        // empty place, as in "{, 1}".
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i)
                s += ", ";
            s += items_[i].toText();
        }
        return s + "}";
    }
    case DataType::OctetString:
    case DataType::Bcd:
    case DataType::Date:
    case DataType::Time:
        return toHex(bytes_);
    default:
        if (isSigned())
            return std::to_string(num_.i);
        return std::to_string(num_.u);
    }
}

bool Value::operator==(const Value &o) const
{
    // No numeric conversion takes place: an Unsigned 5 and a Long 5 are different values.
    if (type_ != o.type_)
        return false;
    switch (type_) {
    case DataType::Null:
        return true;
    case DataType::Array:
    case DataType::Structure:
        return items_ == o.items_;
    case DataType::Float32:
    case DataType::Float64:
        // Compares the bits and not the numbers, so a NaN equals a NaN of the same bits, while 0.0
        // and -0.0 differ.
        return std::memcmp(&num_.f, &o.num_.f, sizeof(double)) == 0;
    case DataType::BitString:
        return bitCount_ == o.bitCount_ && bytes_ == o.bytes_;
    default:
        // One unsigned comparison serves signed types too, as both sides have the same type and
        // equal numbers have equal bits.
        if (isInteger() || type_ == DataType::Boolean)
            return num_.u == o.num_.u;
        return bytes_ == o.bytes_;
    }
}

// ---- A-XDR codec ----

namespace {

// Content size in bytes, without the tag. The codec asks it for date-time, date and time; BCD is
// not in the table and gets -1, so both directions handle its single byte themselves.
int fixedSize(DataType t)
{
    switch (t) {
    case DataType::Boolean:
    case DataType::Integer:
    case DataType::Unsigned:
    case DataType::Enum:
        return 1;
    case DataType::Long:
    case DataType::LongUnsigned:
        return 2;
    case DataType::DoubleLong:
    case DataType::DoubleLongUnsigned:
    case DataType::Float32:
        return 4;
    case DataType::Long64:
    case DataType::Long64Unsigned:
    case DataType::Float64:
        return 8;
    case DataType::DateTime:
        return 12;
    case DataType::Date:
        return 5;
    case DataType::Time:
        return 4;
    default:
        return -1;
    }
}

} // namespace

int encodeValue(const Value &v, Bytes &out)
{
    const DataType t = v.type();
    // The tag is appended before the content is checked, so after an error out holds a partial
    // encoding that the caller must discard.
    out.push_back(uint8_t(t));
    switch (t) {
    case DataType::Null:
        return Ok;
    case DataType::Array:
    case DataType::Structure:
        // The length of a list is its number of items, not of bytes; each item follows with its
        // own tag, and the first failing item ends the encoding.
        putLength(out, v.items().size());
        for (const Value &item : v.items())
            if (int rc = encodeValue(item, out))
                return rc;
        return Ok;
    case DataType::Boolean:
        out.push_back(v.toBool() ? 1 : 0);
        return Ok;
    case DataType::BitString:
        // The length field counts bits: 10 bits are written as length 10 followed by 2 bytes.
        putLength(out, v.bitCount());
        append(out, v.bytes());
        return Ok;
    case DataType::OctetString:
    case DataType::VisibleString:
    case DataType::Utf8String:
        putLength(out, v.bytes().size());
        append(out, v.bytes());
        return Ok;
    case DataType::Bcd:
        if (v.bytes().size() != 1)
            return InvalidParameter;
        append(out, v.bytes());
        return Ok;
    case DataType::Integer:
    case DataType::Unsigned:
    case DataType::Enum:
        // The low byte serves signed and unsigned types alike: -2 is written as 0xFE, and
        // decodeValue restores the sign from the tag.
        out.push_back(uint8_t(v.toUInt64()));
        return Ok;
    case DataType::Long:
    case DataType::LongUnsigned:
        putU16(out, uint16_t(v.toUInt64()));
        return Ok;
    case DataType::DoubleLong:
    case DataType::DoubleLongUnsigned:
        putU32(out, uint32_t(v.toUInt64()));
        return Ok;
    case DataType::Long64:
    case DataType::Long64Unsigned:
        putU64(out, v.toUInt64());
        return Ok;
    case DataType::Float32: {
        const float f = float(v.toDouble());
        uint32_t bits;
        // Copying the bytes gives the bit pattern without breaking the aliasing rules, as a
        // pointer cast would.
        std::memcpy(&bits, &f, 4);
        putU32(out, bits);
        return Ok;
    }
    case DataType::Float64: {
        const double f = v.toDouble();
        uint64_t bits;
        std::memcpy(&bits, &f, 8);
        putU64(out, bits);
        return Ok;
    }
    case DataType::DateTime:
    case DataType::Date:
    case DataType::Time:
        // No length is written for these types and the decoder reads a fixed number of bytes, so a
        // wrong size would shift everything that follows.
        if (int(v.bytes().size()) != fixedSize(t))
            return InvalidParameter;
        append(out, v.bytes());
        return Ok;
    }
    return InvalidParameter;
}

Bytes encodeValue(const Value &v)
{
    Bytes out;
    encodeValue(v, out);
    return out;
}

int decodeValue(ByteReader &r, Value &out, int depth)
{
    // Bounds the recursion on hostile or damaged input. The outermost value has depth 0, so depth
    // 32 is still accepted and a value at depth 33 is refused, whatever its type.
    if (depth > MaxNestingDepth)
        return NestingTooDeep;
    uint8_t tag;
    if (!r.u8(tag))
        return InvalidData;
    // The enum has a fixed underlying type, so any byte may be cast; unknown tags match no case
    // and reach the InvalidData at the end.
    const DataType t = DataType(tag);
    switch (t) {
    case DataType::Null:
        out = Value();
        return Ok;
    case DataType::Array:
    case DataType::Structure: {
        size_t count;
        if (!r.length(count))
            return InvalidData;
        // Every element takes at least one byte: a count beyond the remaining bytes is malformed.
        if (count > r.remaining())
            return InvalidData;
        // Grow with what is actually decoded: a nest of large counts over few bytes must not reserve memory for
        // elements that never come.
        std::vector<Value> items;
        items.reserve(std::min<size_t>(count, 256));
        for (size_t i = 0; i < count; ++i) {
            // The item is decoded in place. The reference stays valid because the nested call
            // grows its own vector, not this one.
            items.emplace_back();
            if (int rc = decodeValue(r, items.back(), depth + 1))
                return rc;
        }
        out = t == DataType::Array ? Value::array(std::move(items)) : Value::structure(std::move(items));
        return Ok;
    }
    case DataType::Boolean: {
        uint8_t b;
        if (!r.u8(b))
            return InvalidData;
        // Any byte but 0 is true, and encoding the value again writes 1.
        out = Value::boolean(b != 0);
        return Ok;
    }
    case DataType::BitString: {
        size_t bits;
        if (!r.length(bits))
            return InvalidData;
        Bytes b;
        // The length read is in bits, so it is rounded up to whole bytes: 10 bits read 2 bytes.
        if (!r.bytes((bits + 7) / 8, b))
            return InvalidData;
        out = Value::bitString(std::move(b), uint32_t(bits));
        return Ok;
    }
    case DataType::OctetString:
    case DataType::VisibleString:
    case DataType::Utf8String: {
        size_t len;
        Bytes b;
        if (!r.length(len) || !r.bytes(len, b))
            return InvalidData;
        if (t == DataType::OctetString)
            out = Value::octetString(std::move(b));
        else
            out = Value::raw(t, std::move(b));
        return Ok;
    }
    case DataType::Bcd:
    case DataType::DateTime:
    case DataType::Date:
    case DataType::Time: {
        Bytes b;
        // fixedSize would give -1 for BCD, which as a size_t would be a huge count, hence the
        // separate 1.
        if (!r.bytes(size_t(t == DataType::Bcd ? 1 : fixedSize(t)), b))
            return InvalidData;
        out = Value::raw(t, std::move(b));
        return Ok;
    }
    case DataType::Integer: {
        uint8_t v;
        if (!r.u8(v))
            return InvalidData;
        // The cast to the signed type of the same width restores the sign before widening: 0xFE
        // becomes -2, not 254. Long and DoubleLong below do the same at their widths.
        out = Value::integer(t, int8_t(v));
        return Ok;
    }
    case DataType::Unsigned:
    case DataType::Enum: {
        uint8_t v;
        if (!r.u8(v))
            return InvalidData;
        out = Value::unsignedInt(t, v);
        return Ok;
    }
    case DataType::Long: {
        uint16_t v;
        if (!r.u16(v))
            return InvalidData;
        out = Value::integer(t, int16_t(v));
        return Ok;
    }
    case DataType::LongUnsigned: {
        uint16_t v;
        if (!r.u16(v))
            return InvalidData;
        out = Value::unsignedInt(t, v);
        return Ok;
    }
    case DataType::DoubleLong: {
        uint32_t v;
        if (!r.u32(v))
            return InvalidData;
        out = Value::integer(t, int32_t(v));
        return Ok;
    }
    case DataType::DoubleLongUnsigned: {
        uint32_t v;
        if (!r.u32(v))
            return InvalidData;
        out = Value::unsignedInt(t, v);
        return Ok;
    }
    case DataType::Long64: {
        uint64_t v;
        if (!r.u64(v))
            return InvalidData;
        out = Value::integer(t, int64_t(v));
        return Ok;
    }
    case DataType::Long64Unsigned: {
        uint64_t v;
        if (!r.u64(v))
            return InvalidData;
        out = Value::unsignedInt(t, v);
        return Ok;
    }
    case DataType::Float32: {
        uint32_t bits;
        if (!r.u32(bits))
            return InvalidData;
        float f;
        std::memcpy(&f, &bits, 4);
        out = Value::float32(f);
        return Ok;
    }
    case DataType::Float64: {
        uint64_t bits;
        if (!r.u64(bits))
            return InvalidData;
        double f;
        std::memcpy(&f, &bits, 8);
        out = Value::float64(f);
        return Ok;
    }
    }
    return InvalidData;
}

int decodeValue(const Bytes &data, Value &out)
{
    ByteReader r(data);
    // Decodes the first value; bytes left after it are not reported to the caller.
    return decodeValue(r, out, 0);
}

} // namespace cosem
