#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cosem {

using Bytes = std::vector<uint8_t>;

// Bounds-checked big-endian reader over a byte range; every getter returns false instead of reading past the end.
class ByteReader
{
public:
    ByteReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes &b) : data_(b.data()), size_(b.size()) {}

    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t *current() const { return data_ + pos_; }
    bool skip(size_t n);
    bool u8(uint8_t &v);
    bool u16(uint16_t &v);
    bool u32(uint32_t &v);
    bool u64(uint64_t &v);
    bool bytes(size_t n, Bytes &out);
    bool peek(uint8_t &v) const;
    // Length in short form or long form (0x81..0x84 followed by 1..4 bytes).
    bool length(size_t &v);

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

inline void putU8(Bytes &b, uint8_t v)
{
    b.push_back(v);
}
inline void putU16(Bytes &b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void putU32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
inline void putU64(Bytes &b, uint64_t v)
{
    for (int s = 56; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void putLength(Bytes &b, size_t len);
inline void append(Bytes &b, const Bytes &more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// "7E A0 07" style text (upper case, single blanks) and its inverse; fromHex ignores blanks and fails on other
// non-hex characters or an odd number of digits.
std::string toHex(const uint8_t *data, size_t size);
inline std::string toHex(const Bytes &b)
{
    return toHex(b.data(), b.size());
}
bool fromHex(const std::string &text, Bytes &out);

} // namespace cosem
