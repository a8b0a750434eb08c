/*
 * Gives the simulator shape checks for writes to the tariff calendar and special days tables, a
 * method that activates the passive calendar, and a vendor handler that stores and returns compact
 * buffers. The checks look at types, field counts and octet lengths alone, so a season may name a
 * week that does not exist. Compact buffers are kept apart from the calendar attributes: a write
 * or an activation on one side does not change the other.
 */
#include "meter_sim/tariff_objects.h"

#include "cosem/errors.h"

namespace metersim {

namespace {

using cosem::DataType;

const std::string calendar = "0.0.13.0.0.255";

// Size 0 accepts any length, an empty string included.
bool octets(const Value &v, size_t size)
{
    return v.type() == DataType::OctetString && (size == 0 || v.bytes().size() == size);
}

// Every element of an array is a structure of `fields` whose fields pass `check`.
template <typename Check> bool array_of_structures(const Value &v, size_t fields, Check check)
{
    if (v.type() != DataType::Array)
        return false;
    // The field count is tested before check runs, which lets the checks index their fields
    // directly. An empty array passes.
    for (const Value &e : v.items())
        if (e.type() != DataType::Structure || e.items().size() != fields || !check(e.items()))
            return false;
    return true;
}

uint8_t verdict(bool ok)
{
    return ok ? 0 : uint8_t(cosem::TypeUnmatched);
}

uint8_t seasonProfile(const Value &v)
{
    return verdict(array_of_structures(v, 3, [](const std::vector<Value> &f) {
        return octets(f[0], 0) && (octets(f[1], 12) || f[1].type() == DataType::DateTime) && octets(f[2], 0);
    }));
}

uint8_t weekProfile(const Value &v)
{
    return verdict(array_of_structures(v, 8, [](const std::vector<Value> &f) {
        // Fields 1 to 7 are the day ids of the week's seven days; field 0 is the week's name.
        for (size_t d = 1; d < 8; ++d)
            if (f[d].type() != DataType::Unsigned)
                return false;
        return octets(f[0], 0);
    }));
}

uint8_t dayProfile(const Value &v)
{
    return verdict(array_of_structures(v, 2, [](const std::vector<Value> &f) {
        // Each action of a day is a start time, the logical name of a script table and a script
        // selector. A day without actions passes.
        return f[0].type() == DataType::Unsigned && array_of_structures(f[1], 3, [](const std::vector<Value> &a) {
                   return (octets(a[0], 4) || a[0].type() == DataType::Time) && octets(a[1], 6) &&
                          a[2].type() == DataType::LongUnsigned;
               });
    }));
}

uint8_t specialDays(const Value &v)
{
    return verdict(array_of_structures(v, 3, [](const std::vector<Value> &f) {
        return f[0].type() == DataType::LongUnsigned && (octets(f[1], 5) || f[1].type() == DataType::Date) &&
               f[2].type() == DataType::Unsigned;
    }));
}

uint8_t activationTime(const Value &v)
{
    return verdict(octets(v, 12) || v.type() == DataType::DateTime);
}

// The sections of a compact buffer parse: known headers, each item chain ending before the next header, and an
// activation section with its four bytes.
bool buffer_parses(const Bytes &b)
{
    // Position alone tells a header from item data. In 80 80 00 09 A4 the first byte is a header,
    // the pair 80 00 has its top bit set and so announces another pair, and 09 A4 ends the chain;
    // the next byte is read as a header again. A 0x60 inside a pair is therefore plain data.
    size_t pos = 0;
    while (pos < b.size()) {
        const uint8_t header = b[pos++];
        if (header == 0x70) {
            if (b.size() - pos < 4)
                return false;
            pos += 4;
            continue;
        }
        if (header < 0x80 && header != 0x50 && header != 0x60)
            return false;
        bool more = true;
        while (more && pos + 1 < b.size()) {
            more = (b[pos] & 0x80) != 0;
            pos += 2;
        }
        // A single byte left where a pair was due refuses the buffer.
        if (more && pos < b.size())
            return false;
        if (pos > b.size())
            return false;
    }
    return true;
}

} // namespace

Bytes defaultTariffBuffer()
{
    return {0x80, 0x80, 0x00, 0x09, 0xA4, 0x81, 0x10, 0x00, 0xC0, 0x9F,
            0x00, 0x60, 0x01, 0x50, 0x08, 0x40, 0x60, 0x2A, 0x41};
}

std::shared_ptr<TariffBuffers> installTariffObjects(MeterSimulator &sim)
{
    // Passive attributes lie four above their active ones, so each pair shares a check.
    for (int a : {3, 7})
        sim.setWriteCheck(calendar, a, seasonProfile);
    for (int a : {4, 8})
        sim.setWriteCheck(calendar, a, weekProfile);
    for (int a : {5, 9})
        sim.setWriteCheck(calendar, a, dayProfile);
    sim.setWriteCheck(calendar, 10, activationTime);
    sim.setWriteCheck("0.0.11.0.0.255", 2, specialDays);
    sim.setWriteCheck("0.0.11.0.1.255", 2, specialDays);

    // Method 1, activate passive calendar: data ::= integer(0).
    sim.setMethodHandler(20, calendar, 1, [&sim](const Value *parameter, Value &) -> uint8_t {
        if (!parameter || parameter->type() != DataType::Integer || parameter->toInt64() != 0)
            return cosem::TypeUnmatched;
        SimObject *o = sim.model().find(20, obis(calendar));
        if (!o)
            return cosem::ObjectUnavailable;
        // Copies 6 to 9 onto 2 to 5. The passive side keeps its values, and an attribute it lacks
        // leaves the active one as it was.
        for (int a = 2; a <= 5; ++a) {
            auto passive = o->attributes.find(a + 4);
            if (passive != o->attributes.end())
                o->attributes[a] = passive->second;
        }
        // The passive special days table goes with its calendar.
        SimObject *passive_days = sim.model().find(11, obis("0.0.11.0.1.255"));
        SimObject *active_days = sim.model().find(11, obis("0.0.11.0.0.255"));
        // The count test comes first because operator[] would create an empty passive table and
        // copy it over the active days.
        if (passive_days && active_days && passive_days->attributes.count(2))
            active_days->attributes[2] = passive_days->attributes[2];
        return 0;
    });

    auto buffers = std::make_shared<TariffBuffers>();
    buffers->active = defaultTariffBuffer();
    buffers->passive = defaultTariffBuffer();
    sim.addVendorHandler([buffers](const Bytes &command, Bytes &answer) {
        if (command.empty() || (command[0] != 0x51 && command[0] != 0x52))
            return false;
        Bytes &stored = command[0] == 0x51 ? buffers->active : buffers->passive;
        const uint8_t letter = command[0] == 0x51 ? 'Q' : 'R';
        answer.clear();
        // The command byte alone is a read, so an empty buffer can't be stored.
        if (command.size() == 1) {
            answer.push_back(letter);
            answer.insert(answer.end(), stored.begin(), stored.end());
            return true;
        }
        const Bytes buffer(command.begin() + 1, command.end());
        // Parsed before it is stored, so a refused buffer leaves the previous one in place.
        if (!buffer_parses(buffer))
            return true; // refused: empty answer
        stored = buffer;
        answer.push_back(letter);
        return true;
    });
    return buffers;
}

} // namespace metersim
