#pragma once
// The load relay of the test meter: the disconnect control (methods 1 and 2 take the DLMS integer 0 and switch
// it), the power limiter and the five disconnect-cause limiters, the terminal-block rule, and the vendor commands of
// the relay (ED 40 60 03 0A state and mode, ED 91 00 power limiter, EF 51 timers, EF 58 relay-position circuit) and
// of the IEC 60870-5-104 station (EF 86 settings packet, EF 52 activation). Values written are kept and read back.

#include "meter_sim/meter_simulator.h"

#include <array>

namespace metersim {

class ControlObjects
{
public:
    static constexpr const char *relay = "0.0.96.3.10.255";
    static constexpr const char *powerLimiter = "0.0.17.0.0.255";

    // Relay timers as the meter keeps them: 13 bytes after the number (action, start, duration, interval).
    std::array<Bytes, 4> timers{Bytes(13, 0), Bytes(13, 0), Bytes(13, 0), Bytes(13, 0)};
    uint8_t chainRelay = 0;
    Bytes iecSettings = Bytes(67, 0); // EF 86 packet
    Bytes iecActivation{0, 0, 0};     // EF 52 packet

    // A float of the EF 86 packet at an offset after EF 86, most significant byte first like every field of it.
    void setIecFloat(size_t at, float value);
    float iecFloat(size_t at) const;

    // Adds the objects and methods, and a vendor handler in front of the handlers set so far.
    void install(MeterSimulator &sim);
    // The answer to one command; false for a command that is none of these.
    bool answer(MeterSimulator &sim, const Bytes &command, Bytes &out);

    // The relay's control state (attribute 3) and mode (attribute 4) on the simulator.
    static int controlState(const MeterSimulator &sim);
    static int controlMode(const MeterSimulator &sim);
};

} // namespace metersim
