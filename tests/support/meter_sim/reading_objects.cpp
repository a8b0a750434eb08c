/*
 * Fills a simulated meter with instantaneous readings and serves its archive records from rings.
 * The readings go into the model once, as registers and as the single row of a profile. Archive
 * records are not stored: a slot number gives an age, the age a time stamp, and the time stamp the
 * register values. A reader has to ask for the descriptor of an archive before its records,
 * because the type last described is remembered and checked.
 */
#include "meter_sim/reading_objects.h"

#include "meter_sim/sim_bytes.h"

#include "meter_sim/meter_simulator.h"

#include "dlms/DLMS_obis_pack.h"

namespace metersim {

namespace {

void putU16(Bytes &b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

void appendU32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}

} // namespace

// clang-format off
const std::vector<std::pair<const char *, Value>> &instantValues(PhaseKind kind)
{
    // The totals fit the phases: active power 1000 + 800 + 600 = 2400, reactive 1000 + 0 - 300 =
    // 700, and apparent 2500 is the root of 2400 squared plus 700 squared. A change to one phase
    // needs its totals changed too.
    static const std::vector<std::pair<const char *, Value>> three{
        {"1.0.32.7.0.255", Value::uint32(230500)},  {"1.0.52.7.0.255", Value::uint32(231000)},
        {"1.0.72.7.0.255", Value::uint32(229500)},  {"1.0.31.7.0.255", Value::uint32(5123)},
        {"1.0.51.7.0.255", Value::uint32(4000)},    {"1.0.71.7.0.255", Value::uint32(3000)},
        {"1.0.21.7.0.255", Value::int32(1000)},     {"1.0.41.7.0.255", Value::int32(800)},
        {"1.0.61.7.0.255", Value::int32(600)},      {"1.0.23.7.0.255", Value::int32(1000)},
        {"1.0.43.7.0.255", Value::int32(0)},        {"1.0.63.7.0.255", Value::int32(-300)},
        {"1.0.29.7.0.255", Value::uint32(1414)},    {"1.0.49.7.0.255", Value::uint32(800)},
        {"1.0.69.7.0.255", Value::uint32(671)},     {"1.0.1.7.0.255", Value::int32(2400)},
        {"1.0.3.7.0.255", Value::int32(700)},       {"1.0.9.7.0.255", Value::uint32(2500)},
        {"1.0.14.7.0.255", Value::uint16(50012)},   {"1.0.81.7.10.255", Value::uint32(120000)},
        {"1.0.81.7.21.255", Value::uint32(120000)}, {"1.0.81.7.2.255", Value::uint32(120000)},
        {"1.0.12.7.1.255", Value::uint32(399500)},  {"1.0.12.7.2.255", Value::uint32(399000)},
        {"1.0.12.7.3.255", Value::uint32(398000)},  {"1.0.91.7.0.255", Value::uint32(12)},
    };
    static const std::vector<std::pair<const char *, Value>> single{
        {"1.0.12.7.0.255", Value::uint32(235600)}, {"1.0.11.7.0.255", Value::uint32(500)},
        {"1.0.91.7.0.255", Value::uint32(450)},    {"1.0.1.7.0.255", Value::int32(100)},
        {"1.0.3.7.0.255", Value::int32(0)},        {"1.0.9.7.0.255", Value::uint32(118)},
        {"1.0.14.7.0.255", Value::uint16(50012)},
    };
    return kind == PhaseKind::Three ? three : single;
}
// clang-format on

void installInstantValues(MeterModel &model, int64_t now, PhaseKind kind)
{
    std::vector<Value> captured{capture(8, "0.0.1.0.0.255")};
    std::vector<Value> row{clockValue(now, MeterTimeZone)};
    // Capture list and row grow in the same pass after the clock, so column n of the list
    // describes value n of the row.
    for (const auto &q : instantValues(kind)) {
        captured.push_back(capture(3, q.first));
        row.push_back(q.second);
        SimObject &r = model.add(3, obis(q.first));
        r.attributes[2] = q.second;
        // Scaler -3 makes 230500 read as 230.5.
        r.attributes[3] = Value::structure({Value::int8(-3), Value::enumeration(255)});
    }
    SimObject &profile = model.add(7, obis("1.0.94.7.0.255"));
    profile.attributes[3] = Value::array(std::move(captured));
    profile.attributes[4] = Value::uint32(0);
    profile.attributes[8] = Value::uint32(1);
    profile.buffer = std::make_shared<TableBuffer>(std::vector<std::vector<Value>>{std::move(row)});

    SimObject &reference = model.add(3, obis("1.0.0.6.4.255"));
    reference.attributes[2] = Value::uint16(ReferenceVoltageRaw);
    // Scaler -2 and unit 35, the volt, turn 23000 into 230.00 V.
    reference.attributes[3] = Value::structure({Value::int8(-2), Value::enumeration(35)});
}

MeterIdentity identityWithPhase(PhaseKind kind, MeterIdentity base)
{
    base.meterType = kind == PhaseKind::Three ? "3.1 KESTOR-301" : "1.1 KESTOR-101";
    return base;
}

// ------------------------------------------------------------------------------------------------ vendor archives

VendorArchives::Ring *VendorArchives::ring(uint8_t type)
{
    // A map entry stays at its address when other types are added, so a test may keep the pointer
    // and reshape the ring.
    auto it = rings_.find(type);
    return it == rings_.end() ? nullptr : &it->second;
}

void VendorArchives::fillDefault(int64_t now)
{
    // Stamps are rounded down to the hour and the UTC day: a clock of 100000 gives 97200 and
    // 86400.
    const int64_t hour = now - now % 3600;
    const int64_t day = now - now % 86400;
    Ring months;
    months.type = 0x0D;
    months.recordCode = 0x46;
    months.countMax = 36;
    months.head = 24;
    months.newest = day;
    months.period = 30 * 86400;
    months.values = [](int64_t ts) {
        std::vector<std::pair<Obis, uint32_t>> v;
        for (uint8_t t = 1; t <= 4; ++t)
            v.push_back({Obis{1, 0, 1, 8, t, 255}, uint32_t(ts / 3600) * t});
        return v;
    };
    setRing(months);

    // The copy takes over the newest stamp and the value function, so both archives give equal
    // counters for equal stamps.
    Ring days = months;
    days.type = 0x0E;
    days.recordCode = 0x44;
    days.countMax = 40;
    days.head = 15; // wrapped: slots 0..14 and 16..39
    days.wrapped = true;
    days.period = 86400;
    setRing(days);

    Ring hours;
    hours.type = 0x0F;
    hours.recordCode = 0x42;
    hours.countMax = 1000;
    hours.head = 48;
    hours.newest = hour;
    hours.period = 3600;
    hours.values = [](int64_t ts) {
        // Stamps fall on whole hours here, so the first value alternates between 0 and 3600 from
        // record to record.
        return std::vector<std::pair<Obis, uint32_t>>{{Obis{1, 0, 1, 6, 0, 255}, uint32_t(ts % 7200)},
                                                      {Obis{1, 0, 1, 8, 1, 255}, uint32_t(ts / 3600)}};
    };
    setRing(hours);
}

bool VendorArchives::slotTime(const Ring &ring, uint16_t slot, int64_t &ts) const
{
    if (slot >= ring.countMax)
        return false;
    // Age in records. With head 15 in a wrapped ring of 40, slot 14 is 0, slot 0 is 14, slot 39 is
    // 15 and slot 16 is 38; slot 15 itself holds nothing.
    int64_t rank = 0; // 0: newest
    if (slot < ring.head)
        rank = ring.head - 1 - slot;
    else if (ring.wrapped && slot > ring.head)
        rank = int64_t(ring.head) - 1 + (ring.countMax - slot);
    else
        return false;
    ts = ring.newest - rank * int64_t(ring.period);
    return true;
}

Bytes VendorArchives::descriptor(const Ring &ring) const
{
    Bytes d(16, 0);
    d[0] = 0xEF;
    d[1] = 0x0F;
    d[2] = ring.type;
    d[3] = 32; // record size, not used by the reader
    putU16(d, 4, ring.countMax);
    putU16(d, 6, ring.head);
    putU16(d, 8, ring.head);
    putU16(d, 10, ring.wrapped ? ring.head : 0);
    return d;
}

Bytes VendorArchives::record(const Ring &ring, uint16_t slot) const
{
    int64_t ts = 0;
    if (ring.emptySlots.count(slot) || !slotTime(ring, slot, ts))
        return {};
    // The slot sits in the upper 12 bits of two bytes: 39 is 0x027 and goes out as 02 70. A
    // request carries its slot the same way and is shifted back in answer(), so slots above 4095
    // cannot be addressed.
    Bytes r{ring.recordCode, uint8_t((slot << 4) >> 8), uint8_t((slot << 4) & 0xF0)};
    appendU32(r, uint32_t(ts));
    if (ring.values)
        for (const auto &v : ring.values(ts)) {
            uint8_t packed[6];
            OBIS o{v.first[0], v.first[1], v.first[2], v.first[3], v.first[4], v.first[5]};
            const int n = TervoAdd_OBIS(packed, sizeof packed, &o);
            r.insert(r.end(), packed, packed + n);
            appendU32(r, v.second);
        }
    return r;
}

bool VendorArchives::answer(const Bytes &command, Bytes &out)
{
    if (command.size() == 3 && command[0] == 0xEF && command[1] == 0x0F) {
        const Ring *r = ring(command[2]);
        if (!r)
            return false;
        // Set only when the ring exists, so a descriptor request for an unknown type leaves the
        // earlier one in force.
        lastDescriptorType_ = command[2];
        out = descriptor(*r);
        return true;
    }
    if (command.size() == 5 && command[0] == 0xEF && command[1] == 0x10) {
        ++recordRequests_;
        const Ring *r = ring(command[2]);
        out.clear();
        // Before the first descriptor the remembered type is -1 and matches no request. A
        // mismatch, an unknown type or a low nibble other than 0 still counts as answered, with no
        // data.
        if (r && int(command[2]) == lastDescriptorType_ && (command[4] & 0x0F) == 0)
            out = record(*r, uint16_t(((command[3] << 8) | command[4]) >> 4));
        return true;
    }
    return false;
}

void VendorArchives::install(MeterSimulator &sim)
{
    // The handler holds this object's address, so the archives must outlive its use by the
    // simulator.
    sim.setVendorHandler([this](const Bytes &command, Bytes &out) { return answer(command, out); });
}

} // namespace metersim
