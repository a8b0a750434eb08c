#include "meter_sim/maker_objects.h"

#include "meter_sim/password_objects.h"
#include "meter_sim/tariff_objects.h"

namespace metersim {

void MakerObjects::install(MeterSimulator &sim, PhaseKind phase)
{
    installInstantValues(sim.model(), sim.clock(), phase);
    archives.fillDefault(sim.clock());
    for (uint8_t t = 0; t < 10; ++t)
        journals->fillRing(t, 20, t == 6 ? 0 : 3, 0, uint32_t(sim.clock() - t * 100));
    installSpodesJournals(sim, sim.clock(), 3);
    // The vendor families answer in turn: the settings commands last, the archive commands before them, the
    // journals (whose record requests look like archive record requests of other types) before those.
    settings.install(sim);
    sim.addVendorHandler([this](const Bytes &c, Bytes &a) { return archives.answer(c, a); });
    auto journals_ = journals;
    sim.addVendorHandler([journals_](const Bytes &c, Bytes &a) { return journals_->answer(c, a); });
    module.install(sim);
    control.install(sim);
    installTariffObjects(sim);
    firmware.install(sim);
    installPasswordObjects(sim); // in front of the other families
}

} // namespace metersim
