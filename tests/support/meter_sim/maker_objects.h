#pragma once

// Everything beyond the plain defaults that the end-to-end tests give their meter simulators, in one piece: the
// instantaneous values of the chosen meter type, the maker's settings, archive and journal commands, the journals
// 11 to 13, the plug-in module and the NB-Fi radio, the load relay, the tariff calendars, the passwords and the
// firmware targets. The simulator programs serve a meter with all of them. Keep it alive as long as the simulator.

#include "meter_sim/control_objects.h"
#include "meter_sim/firmware_objects.h"
#include "meter_sim/journal_objects.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/reading_objects.h"
#include "meter_sim/settings_objects.h"

#include <memory>

namespace metersim {

struct MakerObjects
{
    SettingsCommands settings;
    VendorArchives archives;
    std::shared_ptr<VendorJournals> journals = std::make_shared<VendorJournals>();
    ModuleCommands module;
    ControlObjects control;
    FirmwareResponder firmware;

    void install(MeterSimulator &sim, PhaseKind phase);
};

} // namespace metersim
