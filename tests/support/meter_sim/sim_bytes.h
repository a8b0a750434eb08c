#pragma once

// Numbers in the simulated meter's command and answer bytes: n bytes, least or most significant first.

#include "meter_sim/meter_simulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace metersim {

inline void appendLe(Bytes &out, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void appendBe(Bytes &out, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline uint32_t readLe(const Bytes &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= uint32_t(b[at + size_t(i)]) << (8 * i);
    return v;
}

inline uint32_t readBe(const Bytes &b, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | b[at + size_t(i)];
    return v;
}

inline bool startsWith(const Bytes &b, const Bytes &head)
{
    return b.size() >= head.size() && std::equal(head.begin(), head.end(), b.begin());
}

// A capture-object entry of a profile: class, logical name, attribute 2, whole value.
inline Value capture(uint16_t classId, const std::string &ln)
{
    const Obis o = obis(ln);
    return Value::structure(
        {Value::uint16(classId), Value::octetString(Bytes(o.begin(), o.end())), Value::int8(2), Value::uint16(0)});
}

} // namespace metersim
