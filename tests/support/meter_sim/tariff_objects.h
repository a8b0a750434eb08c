#pragma once

// The tariff calendars of the simulated meter: the activity calendar 0.0.13.0.0.255 (attributes 2 to 10 writable,
// values of the wrong shape refused, method 1 copies the passive calendar and its special days to the active
// ones), the special days tables 0.0.11.0.0.255 (active) and 0.0.11.0.1.255 (passive), and the maker's compact calendar
// buffers: the vendor command 0x51 (active) or 0x52 (passive) followed by a buffer stores it and is answered with the
// command's letter
// ('Q' or 'R'); the command alone is answered with the letter and the stored buffer. A buffer whose sections do not
// parse is refused with an empty answer.

#include "meter_sim/meter_simulator.h"

#include <memory>

namespace metersim {

struct TariffBuffers
{
    Bytes active;
    Bytes passive;
};

// Installs the checks, the activation method and the vendor commands; returns the stored compact buffers (shared
// with the simulator, which keeps them alive).
std::shared_ptr<TariffBuffers> installTariffObjects(MeterSimulator &sim);

// Day 0: tariff index 0 from 00:00 and 1 from 07:00; day 1: tariff 2 all day; week 0: day 0 on workdays and day 1
// at the weekend; one season from 1 January; 9 May a special day with day 1.
Bytes defaultTariffBuffer();

} // namespace metersim
