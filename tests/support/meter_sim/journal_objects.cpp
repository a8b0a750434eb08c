/*
 * Serves invented event journals in two unconnected ways: as answers to byte commands on the
 * vendor channel, and as table objects in the simulator's model. On the vendor side, fillRing
 * stores records by ring place, and answer looks a place up and has block serialise what it finds.
 * The installed handler shares ownership of that store and reads it at each command, so refilling
 * a journal later changes the answers. The table side builds its rows once, at installation.
 */
#include "meter_sim/journal_objects.h"

#include "meter_sim/sim_bytes.h"

namespace metersim {

namespace {

void put16(Bytes &out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put32(Bytes &out, uint32_t v)
{
    put16(out, uint16_t(v >> 16));
    put16(out, uint16_t(v));
}

// A date-time typed value (not an octet string), fully specified like the clock's.
Value dateTimeValue(int64_t seconds)
{
    // clockValue yields the date-time as bytes, so they are parsed back to get the typed form with
    // the same fields.
    DateTime dt;
    DateTime::fromBytes(clockValue(seconds, MeterTimeZone).bytes(), dt);
    return Value::dateTime(dt);
}

} // namespace

// Counts the 4 time bytes plus what block writes per record, for type 0 as 4 + 1 + 2 + 2 = 9. Both
// switches must change together, because the descriptor announces this size.
int VendorJournals::recordSize(uint8_t type)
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

Bytes VendorJournals::block(uint8_t type, uint16_t firstPlace, const std::vector<VendorJournalRecord> &records)
{
    Bytes out{0x00};
    // Only 12 bits of the place survive the shift: place 3 is sent as 00 30, and places from 4096
    // on would lose their top bits.
    put16(out, uint16_t(firstPlace << 4));
    out.push_back(type);
    // The operating time goes out once per block, from the first record; those of later records
    // are not sent.
    put32(out, records.empty() ? 0 : records.front().timework);
    for (const VendorJournalRecord &r : records) {
        put32(out, r.ts);
        switch (type) {
        case 0:
            out.push_back(r.event);
            put16(out, r.value1);
            put16(out, r.value2);
            break;
        case 3:
            out.push_back(r.event);
            out.push_back(0);
            break;
        case 5:
        case 11:
            out.push_back(r.event);
            out.push_back(0);
            out.push_back(0);
            break;
        case 10:
            put16(out, r.value1);
            break;
        default:
            out.push_back(r.event);
            break;
        }
    }
    return out;
}

void VendorJournals::fillRing(uint8_t type, uint16_t countMax, uint16_t head, uint16_t last, uint32_t newest,
                              uint32_t step)
{
    // Creates the journal if it is missing, so even a ring left without records gets its
    // descriptor answered. Scripted blocks and recordsPerBlock stay as they were.
    VendorJournal &j = journals_[type];
    j.countMax = countMax;
    j.head = head;
    j.last = last;
    j.records.clear();
    // Places from newest to oldest: countMax 20, head 3 and last 15 give 2, 1, 0, 19, 18, 17, 16.
    std::vector<uint16_t> places;
    for (int i = int(head) - 1; i >= 0; --i)
        places.push_back(uint16_t(i));
    if (head < last && int(last) < int(countMax) - 1)
        for (int i = int(countMax) - 1; i > int(last); --i)
            places.push_back(uint16_t(i));
    uint32_t ts = newest;
    uint32_t work = 1000000;
    for (size_t n = 0; n < places.size(); ++n) {
        VendorJournalRecord r;
        r.ts = ts;
        r.event = uint8_t(type == 9 ? 0x09 : 1 + n % 4);
        r.value1 = uint16_t(23000 + n);
        r.value2 = n % 2 ? 0 : uint16_t(25300);
        r.timework = work;
        j.records[places[n]] = r;
        ts -= step;
        work -= step;
    }
}

bool VendorJournals::answer(const Bytes &command, Bytes &out) const
{
    if (command.size() < 3 || command[0] != 0xEF)
        return false;
    const auto it = journals_.find(command[2]);
    if (it == journals_.end())
        return false;
    const uint8_t type = command[2];
    const VendorJournal &j = it->second;
    if (command[1] == 0x0F && command.size() == 3) {
        out = {0xEF, 0x0F, type, uint8_t(recordSize(type))};
        put16(out, j.countMax);
        put16(out, j.head);
        put16(out, j.head);
        put16(out, j.last);
        put16(out, 0);
        put16(out, 0);
        return true;
    }
    // The low four bits lie outside the place number and must be zero.
    if (command[1] != 0x10 || command.size() != 5 || (command[4] & 0x0F) != 0)
        return false;
    const uint16_t place = uint16_t(((command[3] << 8) | command[4]) >> 4);
    // A scripted answer wins over stored records and needs none at its place.
    const auto scripted = j.blocks.find(place);
    if (scripted != j.blocks.end()) {
        out = scripted->second;
        return true;
    }
    // Collects consecutive places up to the first gap, without wrapping at countMax, so a block
    // can be shorter than recordsPerBlock.
    std::vector<VendorJournalRecord> records;
    for (uint16_t n = 0; n < j.recordsPerBlock; ++n) {
        const auto r = j.records.find(uint16_t(place + n));
        if (r == j.records.end())
            break;
        records.push_back(r->second);
    }
    out = records.empty() ? Bytes() : block(type, place, records);
    return true;
}

void installVendorJournals(MeterSimulator &sim, std::shared_ptr<VendorJournals> journals)
{
    sim.setVendorHandler([journals](const Bytes &command, Bytes &out) { return journals->answer(command, out); });
}

void installSpodesJournals(MeterSimulator &sim, int64_t now, size_t entries)
{
    MeterModel &m = sim.model();
    struct Journal
    {
        const char *ln;
        std::vector<Value> capture;
    };
    const Journal journals[] = {
        {"0.0.99.98.13.255",
         {capture(8, "0.0.1.0.0.255"), capture(1, "0.0.96.2.12.255"), capture(3, "0.0.96.8.0.255")}},
        {"0.0.99.98.18.255",
         {capture(8, "0.0.1.0.0.255"), capture(1, "0.0.96.4.3.255"), capture(3, "0.0.96.8.0.255")}},
        {"0.0.99.98.15.255",
         {capture(8, "0.0.1.0.0.255"), capture(3, "0.0.96.8.10.255"), capture(3, "1.0.12.36.0.255"),
          capture(3, "0.0.96.8.0.255")}},
    };
    for (size_t k = 0; k < 3; ++k) {
        SimObject &o = m.add(7, obis(journals[k].ln));
        o.attributes[3] = Value::array(journals[k].capture);
        o.attributes[8] = Value::uint32(uint32_t(entries > 100 ? entries : 100));
        auto rows = std::make_shared<TableBuffer>();
        for (size_t i = 0; i < entries; ++i) {
            // With three entries the rows lie at now - 7200, now - 3600 and now.
            const int64_t t = now - int64_t(entries - 1 - i) * 3600; // oldest first
            const uint32_t work = uint32_t(500000 + t % 100000);
            switch (k) {
            case 0:
                // The second column is the clock before the correction, 30 s behind the new time.
                rows->rows().push_back({clockValue(t, MeterTimeZone), dateTimeValue(t - 30), Value::uint32(work)});
                break;
            case 1:
                rows->rows().push_back({clockValue(t, MeterTimeZone), Value::uint8(uint8_t(i % 2)), Value::uint32(work)});
                break;
            default:
                rows->rows().push_back({clockValue(t, MeterTimeZone), Value::uint32(uint32_t(120 + i)),
                                        Value::uint32(uint32_t(3 + i)), Value::uint32(work)});
                break;
            }
        }
        o.buffer = rows;
    }
}

void installJournalSample(MeterSimulator &sim)
{
    // Type 6 gets head 0 and last 0, which selects no places and leaves it empty.
    auto journals = std::make_shared<VendorJournals>();
    for (uint8_t t = 0; t < 10; ++t)
        journals->fillRing(t, 20, t == 6 ? 0 : 3, 0, uint32_t(sim.clock() - t * 100));
    installVendorJournals(sim, journals);
    installSpodesJournals(sim, sim.clock(), 2);
}

} // namespace metersim
