#pragma once

// What the reading pages ask of a meter beyond the defaults: the instantaneous profile 1.0.94.7.0.255 of a three-
// or single-phase meter with its raw values in the maker's form (thousandths; the reference voltage 1.0.0.6.4.255 in
// hundredths), an identity of either phase type, and the maker's archive commands (descriptor EF 0F t and record
// EF 10 t index) over ring buffers that tests shape freely.

#include "meter_sim/meter_model.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace metersim {

class MeterSimulator;

enum class PhaseKind
{
    Three,
    Single,
};

// The values the instantaneous profile holds, by logical name, as the meter sends them.
const std::vector<std::pair<const char *, Value>> &instantValues(PhaseKind kind);
// The reference voltage register's value: 230 V in hundredths.
constexpr uint16_t ReferenceVoltageRaw = 23000;

// Makes 1.0.94.7.0.255 capture the clock and every quantity of the kind, in one row, and adds the registers it
// captures; sets 1.0.0.6.4.255 to ReferenceVoltageRaw.
void installInstantValues(MeterModel &model, int64_t now, PhaseKind kind);
// An identity whose meter type begins with the phase digit ('1' or '3') and the build ("3.1 ...").
MeterIdentity identityWithPhase(PhaseKind kind, MeterIdentity base = MeterIdentity());

// The maker's archive commands over ring buffers of records. Each archive type (0x0D month, 0x0E day, 0x0F load
// profile, or another) has a capacity, a head (the next slot written) and, once the ring has wrapped, the slot
// being overwritten next; a record request for a slot that holds no record, or of a type other than the one of
// the last descriptor, is answered without data.
class VendorArchives
{
public:
    struct Ring
    {
        uint8_t type = 0x0D;
        uint8_t recordCode = 0x46; // 0x42 load profile, 0x44 day, 0x46 month, 0x48, 0x4A
        uint16_t countMax = 36;
        uint16_t head = 0;
        bool wrapped = false;
        int64_t newest = 0;            // time stamp of the record at head - 1
        uint32_t period = 86400;       // seconds between records
        std::set<uint16_t> emptySlots; // slots answered without data
        // Registers of a record and their 32-bit values, by its time stamp.
        std::function<std::vector<std::pair<Obis, uint32_t>>(int64_t ts)> values;
    };

    void setRing(const Ring &ring) { rings_[ring.type] = ring; }
    Ring *ring(uint8_t type);
    // The three archives of a meter whose clock is `now`: 24 months, 60 days wrapped in a ring of 40, 48 hours.
    void fillDefault(int64_t now);

    // Answers a vendor command it knows; false for any other.
    bool answer(const Bytes &command, Bytes &out);
    // Installs answer() as the simulator's vendor handler.
    void install(MeterSimulator &sim);

    // Descriptor answer, and the record at a slot (empty when none).
    Bytes descriptor(const Ring &ring) const;
    Bytes record(const Ring &ring, uint16_t slot) const;
    // Time stamp of the record at a slot; false when the slot holds none.
    bool slotTime(const Ring &ring, uint16_t slot, int64_t &ts) const;

    int recordRequests() const { return recordRequests_; }

private:
    std::map<uint8_t, Ring> rings_;
    int lastDescriptorType_ = -1;
    int recordRequests_ = 0;
};

} // namespace metersim
