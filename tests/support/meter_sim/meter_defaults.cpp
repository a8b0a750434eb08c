// Initial content of the simulated meter: every object the client registers, with plausible values. Tables first,
// the code that installs them below; later fixtures extend the tables (tariffs, journals, firmware).

#include "meter_sim/meter_model.h"

#include "dlms/cosem_object_registry.h"

namespace metersim {

namespace {

Value text(const std::string &s)
{
    return Value::octetString(Bytes(s.begin(), s.end()));
}
// A logical name travels as its six raw bytes, not as text: "1.0.1.8.0.255" becomes 01 00 01 08 00
// FF. A malformed name raises no error here, because obis() turns it into six zeros.
Value lnValue(const std::string &ln)
{
    const Obis o = obis(ln);
    return Value::octetString(Bytes(o.begin(), o.end()));
}
// The fields select one profile column: class, logical name, attribute and a data index, where
// index 0 means the attribute as a whole. The order of these entries in a capture list must match
// the order of the cells in the buffer's rows.
Value captureObject(uint16_t classId, const std::string &ln, int8_t attribute)
{
    return Value::structure({Value::uint16(classId), lnValue(ln), Value::int8(attribute), Value::uint16(0)});
}

struct RegisterRow
{
    const char *ln;
    // The reading is the value times ten to the power of the scaler: 5123 with scaler -3 and unit
    // 33 is 5.123 A, 2300 with scaler -1 and unit 35 is 230.0 V. The Value also fixes the data
    // type of attribute 2.
    Value value;
    int8_t scaler;
    uint8_t unit; // 27 W, 30 Wh, 32 varh, 33 A, 35 V, 6 min, 7 s, 56 percent, 255 count
};

// clang-format off
const std::vector<RegisterRow> &registerRows()
{
    // The four tariffs add up to the total: 7000000 + 3000000 + 2000000 + 345678 = 12345678. The
    // newest monthly and daily rows end on that total too, the daily row also on the reactive
    // import of 2345678, and the instantaneous profile repeats four readings from here, so these
    // numbers have to change together.
    static const std::vector<RegisterRow> rows{
        {"1.0.1.7.0.255", Value::int32(1523), 0, 27},            // active power, W as the information page shows it
        {"1.0.1.8.0.255", Value::uint32(12345678), 0, 30},       // active energy import, total
        {"1.0.1.8.1.255", Value::uint32(7000000), 0, 30},        // tariff 1
        {"1.0.1.8.2.255", Value::uint32(3000000), 0, 30},        // tariff 2
        {"1.0.1.8.3.255", Value::uint32(2000000), 0, 30},        // tariff 3
        {"1.0.1.8.4.255", Value::uint32(345678), 0, 30},         // tariff 4
        {"1.0.11.7.0.255", Value::uint32(5123), -3, 33},         // current
        {"1.0.3.8.0.255", Value::uint32(2345678), 0, 32},        // reactive energy import
        {"1.0.4.8.0.255", Value::uint32(345678), 0, 32},         // reactive energy export
        {"1.0.0.8.4.255", Value::uint16(1800), 0, 7},            // load profile interval, seconds
        {"1.0.0.6.4.255", Value::uint16(2300), -1, 35},          // rated voltage
        {"1.0.0.6.1.255", Value::uint16(50), -1, 33},            // nominal current
        {"1.0.0.6.3.255", Value::uint16(600), -1, 33},           // maximum current
        {"1.0.147.133.0.255", Value::uint32(0), 0, 7},           // time of voltage deviation in the period
        {"1.0.148.36.0.255", Value::uint32(3), 0, 255},          // overvoltages in the period
        {"0.0.96.15.0.255", Value::uint32(12), 0, 255},          // relay operations
        {"1.0.91.7.131.255", Value::int32(12), -3, 33},          // differential current
        {"1.0.91.7.132.255", Value::uint16(5), 0, 56},           // differential current, percent
        {"1.0.91.35.132.255", Value::uint16(30), 0, 56},         // its threshold
        {"1.0.91.44.132.255", Value::uint16(60), 0, 7},          // its time threshold
        {"1.0.12.39.0.255", Value::uint16(1150), -1, 35},        // voltage threshold of a power cut
        {"1.0.12.35.0.255", Value::uint16(2530), -1, 35},        // overvoltage threshold
        {"1.0.12.31.0.255", Value::uint16(2070), -1, 35},        // undervoltage threshold
        {"1.0.131.35.0.255", Value::uint16(50), -2, 255},        // tangent threshold
        {"1.0.133.35.0.255", Value::uint16(20), -1, 56},         // voltage unbalance threshold
        // columns of the profiles
        {"1.0.1.29.0.255", Value::uint32(0), 0, 30},
        {"1.0.2.29.0.255", Value::uint32(0), 0, 30},
        {"1.0.3.29.0.255", Value::uint32(0), 0, 32},
        {"1.0.4.29.0.255", Value::uint32(0), 0, 32},
        {"1.0.32.7.0.255", Value::uint16(2301), -1, 35},
        {"1.0.31.7.0.255", Value::uint32(5123), -3, 33},
        {"1.0.14.7.0.255", Value::uint16(5000), -2, 44},
    };
    return rows;
}

// Journals: logical name, event code column and a few (minutes before the clock, event code) rows.
struct JournalRow
{
    const char *ln;
    const char *eventCode;
    // Minutes must fall from entry to entry, since a buffer lists its rows oldest first: 4320,
    // 2880, 1440, 60 stands for three days, two days, one day and one hour before the clock.
    std::vector<std::pair<int, uint16_t>> events;
};

const std::vector<JournalRow> &journalRows()
{
    static const std::vector<JournalRow> rows{
        {"0.0.99.98.0.255", "0.0.96.11.0.255", {{4320, 1}, {2880, 2}, {1440, 5}, {60, 6}}},
        {"0.0.99.98.1.255", "0.0.96.11.1.255", {{2000, 1}, {1000, 2}}},
        {"0.0.99.98.2.255", "0.0.96.11.2.255", {{3000, 1}, {2990, 2}, {100, 1}}},
        {"0.0.99.98.3.255", "0.0.96.11.3.255", {{5000, 1}, {700, 4}}},
        {"0.0.99.98.4.255", "0.0.96.11.4.255", {{900, 1}}},
        {"0.0.99.98.5.255", "0.0.96.11.5.255", {{800, 1}, {30, 2}}},
        {"0.0.99.98.6.255", "0.0.96.11.6.255", {{600, 1}, {20, 2}, {10, 1}}},
        {"0.0.99.98.7.255", "0.0.96.11.7.255", {{400, 1}}},
        {"0.0.99.98.8.255", "0.0.96.11.8.255", {{300, 1}, {200, 2}}},
        {"0.0.99.98.9.255", "0.0.96.11.9.255", {{250, 1}}},
        {"0.0.99.98.13.255", "0.0.96.11.13.255", {{150, 1}}},
        {"0.0.99.98.18.255", "0.0.96.11.18.255", {{120, 1}}},
        {"0.0.99.98.15.255", "0.0.96.11.15.255", {{100, 1}, {50, 2}}},
    };
    return rows;
}
// clang-format on

Value sortObject()
{
    // Class 0 with an all-zero name refers to no object: the profiles keep their rows in order of
    // capture, so there is no column to sort by.
    return captureObject(0, "0.0.0.0.0.0", 0);
}

// Turns the object under this name into a profile. If the name is already held, add() returns that
// object with its first class and the 7 is ignored, so the registry must list it as class 7 too.
// Attribute 2 has no entry in the map because the rows come from the buffer. The period is in
// seconds, 0 for rows that are not captured at a fixed interval.
void profile(MeterModel &m, const std::string &ln, std::vector<Value> capture, uint32_t period,
             std::shared_ptr<ProfileBuffer> buffer, uint32_t entries)
{
    SimObject &o = m.add(7, obis(ln));
    o.attributes[3] = Value::array(std::move(capture));
    o.attributes[4] = Value::uint32(period);
    o.attributes[5] = Value::enumeration(1);
    o.attributes[6] = sortObject();
    o.attributes[8] = Value::uint32(entries);
    o.buffer = std::move(buffer);
}

// Midnight on the first day of the month that lies `back` months before the given time; a negative
// `back` goes forward. From March 2024 with 23, the month is 3 - 23 = -20, then -8, then 4 while
// the year drops to 2022, which gives 1 April 2022.
int64_t monthStart(int64_t seconds, int back)
{
    DateTime dt = DateTime::fromUnixUtc(seconds);
    int y = dt.year, m = dt.month - back;
    while (m < 1) {
        m += 12;
        --y;
    }
    while (m > 12) {
        m -= 12;
        ++y;
    }
    // The fields left alone here do not affect the result, as dateTimeSeconds() reads just the
    // year down to the second.
    DateTime s;
    s.year = uint16_t(y);
    s.month = uint8_t(m);
    s.day = 1;
    s.hour = s.minute = s.second = 0;
    return dateTimeSeconds(s);
}

// Gives an object valid content for its class before the tables put specific values over it.
// Attribute 1 is left out because it is answered from the object's name. Classes without a case,
// such as 7, stay empty here; profile() fills those.
void classDefaults(SimObject &o, const MeterIdentity &id, int64_t now)
{
    auto &a = o.attributes;
    switch (o.classId) {
    case 1:
        a[2] = Value::uint32(0);
        break;
    case 3:
        a[2] = Value::uint32(0);
        a[3] = Value::structure({Value::int8(0), Value::enumeration(255)});
        break;
    case 8:
        // Must equal MeterTimeZone, which the time stamps of the profiles carry; a change to one
        // needs the same change to the other.
        a[3] = Value::int16(180);
        a[4] = Value::uint8(0);
        a[5] = Value::octetString(Bytes{0xFF, 0xFF, 0x03, 0xFE, 0x07, 0x02, 0, 0, 0, 0x80, 0, 0});
        a[6] = Value::octetString(Bytes{0xFF, 0xFF, 0x0A, 0xFE, 0x07, 0x03, 0, 0, 0, 0x80, 0, 0});
        a[7] = Value::int8(60);
        // Daylight saving is off, so the limits and the 60 minutes above are readable but the
        // clock stays at its 180 minutes.
        a[8] = Value::boolean(false);
        a[9] = Value::enumeration(1);
        break;
    case 11:
        // The single special day refers to day profile 1, the one day profile that the calendar of
        // class 20 defines.
        a[2] = Value::array({Value::structure(
            {Value::uint16(1), Value::octetString(Bytes{0xFF, 0xFF, 0x01, 0x01, 0xFF}), Value::uint8(1)})});
        break;
    case 15:
        a[8] = Value::enumeration(0);
        break;
    case 20: {
        // The parts of the calendar are linked by name and number: season S1 names week W1, the
        // week gives day 1 for its seven days, and day 1 runs scripts 1 and 2 of one script table.
        // Renaming or renumbering one part breaks the chain.
        const Value season = Value::array({Value::structure(
            {text("S1"), Value::octetString(Bytes{0xFF, 0xFF, 0x01, 0x01, 0xFF, 0, 0, 0, 0, 0x80, 0, 0xFF}),
             text("W1")})});
        std::vector<Value> week{text("W1")};
        for (int d = 0; d < 7; ++d)
            week.push_back(Value::uint8(1));
        const Value weeks = Value::array({Value::structure(week)});
        const Value days = Value::array({Value::structure(
            {Value::uint8(1), Value::array({Value::structure({Value::octetString(Bytes{0, 0, 0, 0}),
                                                              lnValue("0.0.10.0.100.255"), Value::uint16(1)}),
                                            Value::structure({Value::octetString(Bytes{7, 0, 0, 0}),
                                                              lnValue("0.0.10.0.100.255"), Value::uint16(2)})})})});
        a[2] = text("ACT");
        a[3] = season;
        a[4] = weeks;
        a[5] = days;
        // The passive calendar differs from the active one by its name alone; the season, week and
        // day tables are the same values.
        a[6] = text("PAS");
        a[7] = season;
        a[8] = weeks;
        a[9] = days;
        // Activation of the passive calendar is set to the start of the next month, so it lies
        // ahead of the clock: with a clock in December 2024, month 13 becomes January 2025.
        a[10] = clockValue(monthStart(now, -1), MeterTimeZone);
        break;
    }
    case 21:
        a[2] = Value::array({Value::uint32(1)});
        // Watches the value of 0.0.97.98.11.255, which fillDefaultMeter() sets to 0, below the
        // threshold of 1.
        a[3] = Value::structure({Value::uint16(1), lnValue("0.0.97.98.11.255"), Value::int8(2)});
        a[4] = Value::array({});
        break;
    case 23:
        a[2] = Value::enumeration(5);
        a[3] = Value::uint8(1);
        a[4] = Value::uint8(1);
        a[5] = Value::uint16(128);
        a[6] = Value::uint16(128);
        a[7] = Value::uint16(25);
        a[8] = Value::uint16(120);
        // The attribute is 16 bits wide, so an address has to stay within 65535 to be reported in
        // full.
        a[9] = Value::uint16(uint16_t(id.physicalAddress));
        break;
    case 40:
        a[2] = Value::array({});
        a[3] = Value::structure({Value::enumeration(0), text("127.0.0.1:4059"), Value::enumeration(0)});
        a[4] = Value::array({});
        a[5] = Value::uint16(0);
        a[6] = Value::uint8(3);
        a[7] = Value::uint16(10);
        break;
    case 64: {
        a[2] = Value::enumeration(0);
        a[3] = Value::enumeration(0);
        a[4] = Value::octetString(Bytes{'K', 'R', 'X', 0, 0, 0, 0, 1});
        Bytes title{'K', 'R', 'X'};
        // The title is three fixed letters and the last five characters of the serial number:
        // "012345678" gives "KRX45678".
        const std::string tail =
            id.serialNumber.size() > 5 ? id.serialNumber.substr(id.serialNumber.size() - 5) : id.serialNumber;
        title.insert(title.end(), tail.begin(), tail.end());
        // A system title is eight bytes long, so a serial number of fewer than five characters is
        // padded with zero bytes.
        title.resize(8, 0);
        a[5] = Value::octetString(title);
        break;
    }
    case 70:
        // The output state and the control state have to agree: true here goes with 1, connected,
        // in the next attribute.
        a[2] = Value::boolean(true);
        a[3] = Value::enumeration(1);
        a[4] = Value::enumeration(1);
        break;
    case 71:
        // The limiter watches the current register, so its thresholds use that register's scaler
        // of -3: 6000 is 6.000 A. The default reading of 5123, or 5.123 A, stays below it.
        a[2] = Value::structure({Value::uint16(3), lnValue("1.0.11.7.0.255"), Value::int8(2)});
        a[3] = Value::uint32(6000);
        a[4] = Value::uint32(6000);
        a[5] = Value::uint32(0);
        a[6] = Value::uint32(60);
        a[7] = Value::uint32(30);
        a[8] = Value::structure({Value::uint16(0), clockValue(0), Value::uint32(0)});
        a[9] = Value::array({});
        a[10] = Value::boolean(false);
        // The first action belongs to crossing the threshold upwards, the second to falling below
        // it; both use the same script table.
        a[11] = Value::structure({Value::structure({lnValue("0.0.10.0.106.255"), Value::uint16(1)}),
                                  Value::structure({lnValue("0.0.10.0.106.255"), Value::uint16(2)})});
        break;
    default:
        break;
    }
}

} // namespace

// Works in layers, and the order matters. The registry comes first and decides the class of each
// object it lists; the tables then reach the same objects through add() and overwrite single
// attributes, creating what the registry lacks. The object list comes last because it is a
// snapshot of the model. Start from an empty model: names already held are passed over by the
// first loop and get no class defaults. The load profile reports a capacity of 8640 rows, 180 days
// of half hours, or more if more rows are asked for.
void fillDefaultMeter(MeterModel &m, const MeterIdentity &id, int64_t now, size_t loadProfileRows)
{
    // Every object the client registers, with the defaults of its class.
    for (const CosemObjectEntry &e : cosem_object_registry()) {
        const Obis ln = obis(e.logical_name);
        if (m.find(ln))
            continue; // 0.0.96.1.3.255 is registered twice
        classDefaults(m.add(uint16_t(e.object_type), ln), id, now);
    }

    // Identity and data objects.
    const std::vector<std::pair<const char *, Value>> data{
        {"0.0.96.1.254.255", Value::octetString({})},
        {"0.0.96.1.0.255", text(id.serialNumber)},
        {"0.0.96.1.1.255", text(id.meterType)},
        {"0.0.96.1.2.255", text(id.metrologicalVersion)},
        {"0.0.96.1.3.255", text(id.communicationVersion)},
        {"0.0.96.1.8.255", text(id.communicationVersion)},
        {"0.0.96.1.128.255", Value::octetString(Bytes{0x5A, 0x3C, 0x19, 0xF0})},
        {"1.0.0.4.2.255", Value::uint16(1)},
        {"1.0.0.4.3.255", Value::uint16(1)},
        {"0.0.96.1.4.255", clockValue(monthStart(now, 9), MeterTimeZone)}, // date of manufacture: a date-time
        {"0.0.96.1.6.255", text(id.spodesVersion)},
        {"0.0.97.98.11.255", Value::uint32(0)},
        {"0.0.96.1.5.255", Value::uint8(1)},
    };
    // Replaces the 32-bit zero that classDefaults() gave class 1, and with it the data type, by
    // the object's own value.
    for (const auto &d : data)
        m.add(1, obis(d.first)).attributes[2] = d.second;
    // Tamper counters: count, time of the last event (two names), duration of the last, total time.
    for (int group : {5, 0, 15, 10}) {
        // The group is the first of a run of numbers, and steps of five keep the runs apart. Group
        // 5 uses 0.0.96.20.5 for the count, .6 for the time, .7 and .8 for the durations, and
        // 0.0.96.220.6 for the time again.
        const std::string g = std::to_string(group);
        // Gives the groups different counts, so that mixed-up counters show: 0, 5, 10 and 15
        // become 1, 2, 3 and 4.
        m.add(1, obis("0.0.96.20." + g + ".255")).attributes[2] = Value::uint16(uint16_t(group / 5 + 1));
        m.add(1, obis("0.0.96.20." + std::to_string(group + 1) + ".255")).attributes[2] =
            clockValue(now - 86400, MeterTimeZone);
        m.add(1, obis("0.0.96.220." + std::to_string(group + 1) + ".255")).attributes[2] =
            clockValue(now - 86400, MeterTimeZone);
        m.add(1, obis("0.0.96.20." + std::to_string(group + 2) + ".255")).attributes[2] = Value::uint32(120);
        m.add(1, obis("0.0.96.20." + std::to_string(group + 3) + ".255")).attributes[2] = Value::uint32(360);
    }

    // Value and scaler are replaced together, since the class default of scaler 0 and unit 255
    // would give a wrong reading.
    for (const RegisterRow &r : registerRows()) {
        SimObject &o = m.add(3, obis(r.ln));
        o.attributes[2] = r.value;
        o.attributes[3] = Value::structure({Value::int8(r.scaler), Value::enumeration(r.unit)});
    }

    // Profiles.
    profile(m, "1.0.99.1.0.255",
            {captureObject(8, "0.0.1.0.0.255", 2), captureObject(3, "1.0.1.29.0.255", 2),
             captureObject(3, "1.0.2.29.0.255", 2), captureObject(3, "1.0.3.29.0.255", 2),
             captureObject(3, "1.0.4.29.0.255", 2)},
            1800, makeLoadProfile(now, loadProfileRows), uint32_t(loadProfileRows > 8640 ? loadProfileRows : 8640));

    auto months = std::make_shared<TableBuffer>();
    // Counts down so that the oldest month is stored first; 24 rows fill part of the 36 declared
    // below.
    for (int back = 23; back >= 0; --back) {
        // Totals rise by 150000 a month, from 8895678 in the oldest row to the register's 12345678
        // in the newest.
        const uint32_t total = uint32_t(12345678 - back * 150000);
        // The last tariff takes what the integer divisions leave over, so the four add up to the
        // total exactly: 12345678 splits into 6172839, 3086419, 1543209 and 1543211.
        months->rows().push_back({clockValue(monthStart(now, back), MeterTimeZone), Value::uint32(total),
                                  Value::uint32(total / 2), Value::uint32(total / 4), Value::uint32(total / 8),
                                  Value::uint32(total - total / 2 - total / 4 - total / 8)});
    }
    profile(m, "1.0.98.1.0.255",
            {captureObject(8, "0.0.1.0.0.255", 2), captureObject(3, "1.0.1.8.0.255", 2),
             captureObject(3, "1.0.1.8.1.255", 2), captureObject(3, "1.0.1.8.2.255", 2),
             captureObject(3, "1.0.1.8.3.255", 2), captureObject(3, "1.0.1.8.4.255", 2)},
            0, months, 36);

    auto days = std::make_shared<TableBuffer>();
    // Rounds down to midnight. The second modulo keeps the remainder positive for times before
    // 1970: -1 gives 86399 and thus -86400, not 0.
    const int64_t today = now - (now % 86400 + 86400) % 86400;
    for (int back = 59; back >= 0; --back)
        days->rows().push_back({clockValue(today - back * 86400LL, MeterTimeZone),
                                Value::uint32(uint32_t(12345678 - back * 5000)),
                                Value::uint32(uint32_t(2345678 - back * 800))});
    profile(m, "1.0.98.2.0.255",
            {captureObject(8, "0.0.1.0.0.255", 2), captureObject(3, "1.0.1.8.0.255", 2),
             captureObject(3, "1.0.3.8.0.255", 2)},
            86400, days, 120);

    for (const JournalRow &j : journalRows()) {
        // Creates the event code object that the journal's second column refers to, with the
        // 16-bit type that the rows use.
        m.add(1, obis(j.eventCode)).attributes[2] = Value::uint16(0);
        auto rows = std::make_shared<TableBuffer>();
        for (const auto &e : j.events)
            rows->rows().push_back({clockValue(now - e.first * 60LL, MeterTimeZone), Value::uint16(e.second)});
        profile(m, j.ln, {captureObject(8, "0.0.1.0.0.255", 2), captureObject(1, j.eventCode, 2)}, 0, rows, 500);
    }

    auto instant = std::make_shared<TableBuffer>();
    // Repeats the values and types of the voltage, current, power and frequency registers in the
    // order of the capture list below.
    instant->rows().push_back({clockValue(now, MeterTimeZone), Value::uint16(2301), Value::uint32(5123),
                               Value::int32(1523), Value::uint16(5000)});
    profile(m, "1.0.94.7.0.255",
            {captureObject(8, "0.0.1.0.0.255", 2), captureObject(3, "1.0.32.7.0.255", 2),
             captureObject(3, "1.0.31.7.0.255", 2), captureObject(3, "1.0.1.7.0.255", 2),
             captureObject(3, "1.0.14.7.0.255", 2)},
            0, instant, 1);

    // One list serves both display profiles, as profile() takes its capture list by value and
    // moves from its own copy. Their buffers stay empty: what they describe is the list of
    // columns.
    const std::vector<Value> display{captureObject(3, "1.0.1.8.0.255", 2), captureObject(3, "1.0.1.8.1.255", 2),
                                     captureObject(3, "1.0.1.8.2.255", 2), captureObject(8, "0.0.1.0.0.255", 2)};
    profile(m, "0.0.21.0.1.255", display, 10, std::make_shared<TableBuffer>(), 0);
    profile(m, "0.0.21.0.2.255", display, 0, std::make_shared<TableBuffer>(), 0);

    // The object list of the current association: every object, access rights left empty.
    std::vector<Value> list;
    // Has to run after the other add() calls, as objects added later are missing from the list.
    // The version is 1 for class 23 and 0 for the other classes.
    for (const auto &o : m.objects())
        list.push_back(Value::structure({Value::uint16(o->classId), Value::uint8(o->classId == 23 ? 1 : 0),
                                         Value::octetString(Bytes(o->ln.begin(), o->ln.end())),
                                         Value::structure({Value::array({}), Value::array({})})}));
    m.add(15, obis("0.0.40.0.0.255")).attributes[2] = Value::array(std::move(list));
}

} // namespace metersim
