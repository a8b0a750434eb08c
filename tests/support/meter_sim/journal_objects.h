#pragma once

// The event journals of the test meter beyond the plain defaults: the journals 1 to 10 as the maker's own meters
// hand them out over the vendor channel (descriptor EF 0F t, record request EF 10 t ii ii, data blocks), and the
// journals 11 to 13 (time correction, load-relay blocker, quality for the billing period) with their captured
// columns. Plain C++, no Qt.

#include "meter_sim/meter_simulator.h"

#include <map>
#include <memory>
#include <vector>

namespace metersim {

// One record of a vendor-channel journal.
struct VendorJournalRecord
{
    uint32_t ts = 0;       // seconds since 1970, the meter's wall clock
    uint8_t event = 0;     // event code (network quality: flag mask; type 10 carries none)
    uint16_t value1 = 0;   // type 0: voltage at the event, hundredths of volts
    uint16_t value2 = 0;   // type 0: reached maximum or minimum
    uint32_t timework = 0; // operating time at the record
};

// A journal's ring buffer: `countMax` places, `head` the next place to write, `last` the wrap marker.
struct VendorJournal
{
    uint16_t countMax = 0;
    uint16_t head = 0;
    uint16_t last = 0;
    std::map<uint16_t, VendorJournalRecord> records; // by place
    std::map<uint16_t, Bytes> blocks;                // scripted answers by place, sent instead of the record
    uint16_t recordsPerBlock = 1;                    // consecutive places a data block carries
};

class VendorJournals
{
public:
    // Record size of a journal type 0 to 11; 0 for others.
    static int recordSize(uint8_t type);
    // A data block: the first place (shifted left by 4), the type, the operating time and the records.
    static Bytes block(uint8_t type, uint16_t firstPlace, const std::vector<VendorJournalRecord> &records);

    VendorJournal &journal(uint8_t type) { return journals_[type]; }
    // Fills places head - 1 down to 0 and, for a wrapped ring, countMax - 1 down to last + 1 with records whose
    // times fall back by `step` seconds from `newest`; event codes cycle through 1 .. 4.
    void fillRing(uint8_t type, uint16_t countMax, uint16_t head, uint16_t last, uint32_t newest, uint32_t step = 60);

    // The vendor handler: descriptors of known journals, blocks of known places and an empty answer for places
    // without a record. Commands of another length or of an unknown journal are not answered.
    bool answer(const Bytes &command, Bytes &out) const;

private:
    std::map<uint8_t, VendorJournal> journals_;
};

// Makes the journals the simulator's vendor handler (replacing any other handler).
void installVendorJournals(MeterSimulator &sim, std::shared_ptr<VendorJournals> journals);

// Replaces the journals 11 to 13 by objects with their real columns and `entries` entries each, the newest at
// `now`: time correction (new time, old time, operating time), load-relay blocker (time, state 0 or 1 in turn,
// operating time) and quality for the billing period (capture time, voltage deviation seconds, overvoltages,
// operating time).
void installSpodesJournals(MeterSimulator &sim, int64_t now, size_t entries = 3);

// A meter's usual journals: the maker's journals of three entries each (the access journal empty, its entries 100 s
// apart from one journal to the next), and two entries in each SPODES journal, all ending at the simulator's clock.
void installJournalSample(MeterSimulator &sim);

} // namespace metersim
