#pragma once
// The meter's access passwords as the test meter keeps them: the low and high association objects (their secret
// written by SET of attribute 7, the high one also by method 2 of 0.0.40.0.3.255) and the vendor commands EF 22 and
// EF 23 (EF 23 alone answers the current high password). Every change lands in MeterSimConfig::clients, so the next
// association needs the new password.

#include "meter_sim/meter_simulator.h"

namespace metersim {

// Adds the two association objects, the method and a vendor handler of EF 22 / EF 23 in front of the handlers set so
// far (install the other families first).
void installPasswordObjects(MeterSimulator &sim);
// Serves EF 22 / EF 23 for the association in place; false for any other command or a malformed one. Only the
// high-level client (48) may read or change a password this way.
bool handlePasswordCommand(MeterSimulator &sim, const Bytes &command, Bytes &answer);

} // namespace metersim
