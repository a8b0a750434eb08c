#pragma once

// The meter's COSEM objects as the simulator serves them: per object its class, logical name and attribute values,
// a profile buffer source for profile generic objects and scripted data-access results. Plain C++, no Qt.

#include "cosem/apdu.h"
#include "cosem/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace metersim {

using cosem::Bytes;
using cosem::DateTime;
using cosem::Obis;
using cosem::Value;

// Calendar seconds of a date-time (its fields read as UTC; fields not specified count as 0, the year as 1970).
int64_t dateTimeSeconds(const DateTime &dt);
// Deviation of the test meter's local time in minutes, as its clock's time zone (attribute 3) says and as its
// generated profile and journal time stamps carry it. Tests that need "not specified" script it explicitly.
constexpr int16_t MeterTimeZone = 180;
// A clock value as the meter sends it: the 12-byte date-time as an octet string.
Value clockValue(int64_t seconds, int16_t deviation = DateTime::DeviationNotSpecified, uint8_t status = 0);
// Six-byte logical name from "a.b.c.d.e.f"; an invalid text is a programming error of the caller (all zeros).
Obis obis(const std::string &text);

// Rows of a profile buffer, oldest first. Rows are produced on demand so that long profiles cost no memory.
class ProfileBuffer
{
public:
    virtual ~ProfileBuffer() = default;
    virtual size_t rowCount() const = 0;
    virtual std::vector<Value> row(size_t index) const = 0;
};

// A buffer of rows given in full.
class TableBuffer : public ProfileBuffer
{
public:
    explicit TableBuffer(std::vector<std::vector<Value>> rows = {}) : rows_(std::move(rows)) {}
    size_t rowCount() const override { return rows_.size(); }
    std::vector<Value> row(size_t index) const override { return rows_.at(index); }
    std::vector<std::vector<Value>> &rows() { return rows_; }

private:
    std::vector<std::vector<Value>> rows_;
};

// A periodic profile: a clock column followed by `columns` double-long-unsigned values that are a pure function of
// the row's time and column, so any row can be checked by a test without storing it.
class GeneratedProfile : public ProfileBuffer
{
public:
    GeneratedProfile(int64_t lastRowTime, uint32_t period, size_t rows, size_t columns,
                     int16_t deviation = MeterTimeZone)
        : last_(lastRowTime), period_(period), rows_(rows), columns_(columns), deviation_(deviation)
    {
    }
    // Deviation of the time stamps; DateTime::DeviationNotSpecified gives stamps without one.
    void setDeviation(int16_t deviation) { deviation_ = deviation; }
    int16_t deviation() const { return deviation_; }
    size_t rowCount() const override { return rows_; }
    std::vector<Value> row(size_t index) const override;
    int64_t rowTime(size_t index) const { return last_ - int64_t(rows_ - 1 - index) * period_; }
    static uint32_t cellValue(int64_t time, size_t column);

private:
    int64_t last_;
    uint32_t period_;
    size_t rows_;
    size_t columns_;
    int16_t deviation_;
};

struct SimObject
{
    uint16_t classId = 0;
    Obis ln{};
    std::map<int, Value> attributes;       // attribute 1 (the logical name) is answered from `ln`
    std::shared_ptr<ProfileBuffer> buffer; // class 7: attribute 2
    std::map<int, uint8_t> forcedResults;  // attribute -> data-access result answered instead of the value
};

// Ordered collection of the meter's objects; at most one object per logical name.
class MeterModel
{
public:
    // Adds the object, or returns the one already held under that logical name.
    SimObject &add(uint16_t classId, const Obis &ln);
    SimObject *find(const Obis &ln);
    const SimObject *find(const Obis &ln) const;
    SimObject *find(uint16_t classId, const Obis &ln);
    bool remove(const Obis &ln);
    size_t size() const { return objects_.size(); }
    const std::vector<std::unique_ptr<SimObject>> &objects() const { return objects_; }

private:
    std::vector<std::unique_ptr<SimObject>> objects_;
    std::map<Obis, SimObject *> byLn_;
};

// Initial content of a SPODES meter: every object of the client's registry with plausible values, profiles and
// journals. `now` is the meter's clock in calendar seconds; `loadProfileRows` the rows of the 30-minute profile.
struct MeterIdentity
{
    std::string serialNumber = "012345678";
    std::string meterType = "KESTOR-301 3.1";
    std::string metrologicalVersion = "1.0.3";
    std::string communicationVersion = "1.2.6.4";
    std::string spodesVersion = "2.5";
    uint32_t physicalAddress = 0;
};
void fillDefaultMeter(MeterModel &model, const MeterIdentity &identity, int64_t now, size_t loadProfileRows);

// The 30-minute load profile and its capture objects, anchored so that its last row lies at or before `now`.
std::shared_ptr<GeneratedProfile> makeLoadProfile(int64_t now, size_t rows);

} // namespace metersim
