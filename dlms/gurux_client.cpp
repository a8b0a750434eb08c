/*
 * Presets the engine's client and lets a write reuse the integer types the meter used.
 * remember_read_types stores a read value under its logical name and attribute; in_read_types
 * later takes it as the model, and in_types_of walks model and new value together. Without a
 * usable model the value goes out as given.
 */
#include "dlms/gurux_client.h"

#include <algorithm>
#include <limits>

namespace {
using cosem::DataType;

// The range of an integer type (an enum is an unsigned byte).
bool fits(DataType type, const cosem::Value &v)
{
    const bool negative = v.isSigned() && v.toInt64() < 0;
    const uint64_t u = v.toUInt64();
    const int64_t i = v.toInt64();
    switch (type) {
    case DataType::Integer:
        // The test on u stops a huge unsigned number, whose signed view may be negative, from
        // passing as a small one.
        return i >= -128 && i <= 127 && (negative || u <= 127);
    case DataType::Long:
        return i >= -32768 && i <= 32767 && (negative || u <= 32767);
    case DataType::DoubleLong:
        return i >= std::numeric_limits<int32_t>::min() && (negative || u <= uint64_t(INT32_MAX));
    case DataType::Long64:
        return negative || u <= uint64_t(INT64_MAX);
    case DataType::Unsigned:
    case DataType::Enum:
        return !negative && u <= 0xFF;
    case DataType::LongUnsigned:
        return !negative && u <= 0xFFFF;
    case DataType::DoubleLongUnsigned:
        return !negative && u <= 0xFFFFFFFFu;
    case DataType::Long64Unsigned:
        return !negative;
    default:
        return false;
    }
}

bool integer_like(const cosem::Value &v)
{
    return v.isInteger() || v.type() == DataType::Enum;
}

// Only the types matter: a large value (a profile's buffer) is not kept.
constexpr size_t max_kept_items = 64;

// Containers count too: a list of 63 numbers makes 64 items and is kept, one of 64 is not.
size_t item_count(const cosem::Value &v)
{
    size_t n = 1;
    for (const cosem::Value &item : v.items())
        n += item_count(item);
    return n;
}

cosem::ClientSettings preset()
{
    cosem::ClientSettings s;
    s.clientAddress = 16;
    s.serverAddress = cosem::HdlcAddress{1, 1};
    s.authentication = cosem::Authentication::None;
    return s;
}
} // namespace

GuruxClient::GuruxClient() : cosem::Client(preset())
{
    setServerAddress(cosem::HdlcAddress{1, 1});
    // Every request its own invoke id: an answer to an earlier request is told apart from the one awaited.
    setAutoIncreaseInvokeId(true);
}

void GuruxClient::set_password(const std::string &password)
{
    cosem::Bytes p = settings().password;
    p.insert(p.end(), password.begin(), password.end());
    setPassword(p);
    // The copy that carried the old and new bytes is wiped before it is freed.
    std::fill(p.begin(), p.end(), uint8_t(0));
}

void GuruxClient::remember_read_types(const cosem::Obis &ln, int attribute, const cosem::Value &value)
{
    // Erasing also drops an older, smaller value, so a stale model is not applied.
    if (item_count(value) > max_kept_items)
        read_types.erase({ln, attribute});
    else
        read_types[{ln, attribute}] = value;
}

cosem::Value GuruxClient::in_read_types(const cosem::Obis &ln, int attribute, const cosem::Value &value) const
{
    const auto it = read_types.find({ln, attribute});
    return it == read_types.end() ? value : in_types_of(it->second, value);
}

cosem::Value GuruxClient::in_types_of(const cosem::Value &read, const cosem::Value &value)
{
    if (read.type() == value.type() && value.isList()) {
        // An empty list offers no model, and structures of different sizes cannot be matched by
        // position.
        if (read.items().empty() || (read.type() == DataType::Structure && read.items().size() != value.items().size()))
            return value;
        std::vector<cosem::Value> items;
        items.reserve(value.items().size());
        // Element 0 models every element of an array, so the lengths may differ; a structure is
        // matched index by index.
        for (size_t i = 0; i < value.items().size(); ++i)
            items.push_back(in_types_of(read.items()[read.type() == DataType::Array ? 0 : i], value.items()[i]));
        return read.type() == DataType::Array ? cosem::Value::array(std::move(items))
                                              : cosem::Value::structure(std::move(items));
    }
    // With an unsigned model 200 takes that type, while 300 exceeds 255 and keeps its own.
    if (read.type() == value.type() || !integer_like(read) || !integer_like(value) || !fits(read.type(), value))
        return value;
    if (read.isSigned())
        return cosem::Value::integer(read.type(), value.toInt64());
    return cosem::Value::unsignedInt(read.type(), value.toUInt64());
}
