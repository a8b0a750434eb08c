/*
 * Holds the simulated meter's objects and the time arithmetic behind their values. Calendar
 * seconds are turned into clock values and back without applying a time zone, and a generated
 * profile computes its rows from their times when asked. The model keeps its objects in the order
 * they were added and finds them by logical name through a map of plain pointers, so the list and
 * the map must change together.
 */
#include "meter_sim/meter_model.h"

namespace metersim {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts the year from March, which puts the leap day at its end: January 1970 belongs to year
    // 1969, and 1970-01-01 comes out as day 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

} // namespace

int64_t dateTimeSeconds(const DateTime &dt)
{
    const int64_t year = dt.year == 0xFFFF ? 1970 : dt.year;
    // Month and day have no zero, so a value out of range falls back to 1. The deviation is not
    // applied.
    const unsigned month = dt.month >= 1 && dt.month <= 12 ? dt.month : 1;
    const unsigned day = dt.day >= 1 && dt.day <= 31 ? dt.day : 1;
    const int64_t hour = dt.hour < 24 ? dt.hour : 0;
    const int64_t minute = dt.minute < 60 ? dt.minute : 0;
    const int64_t second = dt.second < 60 ? dt.second : 0;
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// The deviation is written into the value but not added to the time: 0 seconds with 180 still
// reads 00:00.
Value clockValue(int64_t seconds, int16_t deviation, uint8_t status)
{
    DateTime dt = DateTime::fromUnixUtc(seconds);
    // Day of week 1 (Monday) .. 7; 1970-01-01 was a Thursday.
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    // Day 0 gives 3 + 1 = 4, Thursday; day -1 gives 6 + 3 = 9, 9 % 7 + 1 = 3, Wednesday.
    dt.dayOfWeek = uint8_t(((days % 7 + 7) % 7 + 3) % 7 + 1);
    dt.hundredths = 0;
    dt.deviation = deviation;
    dt.status = status;
    return Value::octetString(dt.toBytes());
}

Obis obis(const std::string &text)
{
    Obis o{};
    cosem::parseObis(text, o);
    return o;
}

// ---- profiles ----

std::vector<Value> GeneratedProfile::row(size_t index) const
{
    const int64_t t = rowTime(index);
    std::vector<Value> r;
    r.reserve(columns_ + 1);
    r.push_back(clockValue(t, deviation_));
    for (size_t c = 0; c < columns_; ++c)
        r.push_back(Value::uint32(cellValue(t, c)));
    return r;
}

uint32_t GeneratedProfile::cellValue(int64_t time, size_t column)
{
    // Energy per interval in Wh: a daily swing plus a little variation per column.
    const int64_t halfHour = (time / 1800) % 48;
    const int64_t swing = halfHour < 24 ? halfHour : 48 - halfHour;
    // At noon on day 0 the swing peaks at 24, so column 0 holds 100 + 480 + 0 + 11 = 591.
    return uint32_t(100 + swing * 20 + int64_t(column) * 7 + (time / 1800) % 13);
}

std::shared_ptr<GeneratedProfile> makeLoadProfile(int64_t now, size_t rows)
{
    const int64_t last = now - (now % 1800 + 1800) % 1800;
    // Four value columns, matching the four energy registers after the clock in the capture list
    // of 1.0.99.1.0.255.
    return std::make_shared<GeneratedProfile>(last, 1800, rows, 4);
}

// ---- model ----

SimObject &MeterModel::add(uint16_t classId, const Obis &ln)
{
    // The class passed in is ignored when the name is taken.
    if (SimObject *o = find(ln))
        return *o;
    auto o = std::make_unique<SimObject>();
    o->classId = classId;
    o->ln = ln;
    // The pointer stays valid while the vector grows, because the vector moves the owning pointers
    // and not the objects.
    SimObject *p = o.get();
    objects_.push_back(std::move(o));
    byLn_[ln] = p;
    return *p;
}

SimObject *MeterModel::find(const Obis &ln)
{
    auto it = byLn_.find(ln);
    return it == byLn_.end() ? nullptr : it->second;
}

const SimObject *MeterModel::find(const Obis &ln) const
{
    auto it = byLn_.find(ln);
    return it == byLn_.end() ? nullptr : it->second;
}

SimObject *MeterModel::find(uint16_t classId, const Obis &ln)
{
    SimObject *o = find(ln);
    return o && o->classId == classId ? o : nullptr;
}

bool MeterModel::remove(const Obis &ln)
{
    auto it = byLn_.find(ln);
    if (it == byLn_.end())
        return false;
    SimObject *p = it->second;
    // The map entry goes as well, or find() would return a destroyed object.
    byLn_.erase(it);
    for (auto o = objects_.begin(); o != objects_.end(); ++o)
        if (o->get() == p) {
            objects_.erase(o);
            break;
        }
    return true;
}

} // namespace metersim
