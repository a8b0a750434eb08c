/*
 * Decodes and encodes the binary primitives of the protocol and converts bytes to and from hex
 * text. The reader's getters share one position, which moves forward as values are taken, so calls
 * must follow the order of the fields. The fixed-size getters check the remaining size first, so a
 * failed call leaves position and output untouched.
 */
#include "cosem/bytes.h"

namespace cosem {

bool ByteReader::skip(size_t n)
{
    // Comparing with what remains, instead of adding n to the position, cannot overflow for a huge
    // n.
    if (n > remaining())
        return false;
    pos_ += n;
    return true;
}

bool ByteReader::u8(uint8_t &v)
{
    if (remaining() < 1)
        return false;
    v = data_[pos_++];
    return true;
}

bool ByteReader::u16(uint16_t &v)
{
    if (remaining() < 2)
        return false;
    v = uint16_t(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return true;
}

bool ByteReader::u32(uint32_t &v)
{
    if (remaining() < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | data_[pos_++];
    return true;
}

bool ByteReader::u64(uint64_t &v)
{
    if (remaining() < 8)
        return false;
    v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | data_[pos_++];
    return true;
}

bool ByteReader::bytes(size_t n, Bytes &out)
{
    if (n > remaining())
        return false;
    out.assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
}

bool ByteReader::peek(uint8_t &v) const
{
    if (remaining() < 1)
        return false;
    v = data_[pos_];
    return true;
}

// A failure after the first byte leaves that byte consumed, so the caller cannot simply retry from
// here.
bool ByteReader::length(size_t &v)
{
    uint8_t first;
    if (!u8(first))
        return false;
    if (first < 0x80) {
        v = first;
        return true;
    }
    const int n = first & 0x7F;
    // A count of 0 (first byte 0x80) is refused. With 82 01 00, n is 2 and the length becomes 256.
    if (n < 1 || n > 4 || remaining() < size_t(n))
        return false;
    size_t len = 0;
    for (int i = 0; i < n; ++i)
        len = len << 8 | data_[pos_++];
    v = len;
    return true;
}

// Picks the shortest form that fits: 100 gives 64, 200 gives 81 C8, 300 gives 82 01 2C.
void putLength(Bytes &b, size_t len)
{
    if (len < 0x80) {
        b.push_back(uint8_t(len));
    } else if (len <= 0xFF) {
        b.push_back(0x81);
        b.push_back(uint8_t(len));
    } else if (len <= 0xFFFF) {
        b.push_back(0x82);
        putU16(b, uint16_t(len));
    } else if (len <= 0xFFFFFF) {
        b.push_back(0x83);
        b.push_back(uint8_t(len >> 16));
        putU16(b, uint16_t(len));
    } else {
        b.push_back(0x84);
        putU32(b, uint32_t(len));
    }
}

std::string toHex(const uint8_t *data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        if (i)
            s.push_back(' ');
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 0xF]);
    }
    return s;
}

bool fromHex(const std::string &text, Bytes &out)
{
    out.clear();
    // Holds the first digit of a pair, or -1 between pairs; blanks leave it alone, so "7 E" still
    // gives 7E.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        else
            return false;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    // A digit still waiting means an odd count; out then keeps the bytes decoded before it.
    return high < 0;
}

} // namespace cosem
