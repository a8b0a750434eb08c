/*
 * Puts the load relay and its limiters into the simulator and answers the vendor commands that
 * read and change them. Relay and limiter values live in the simulator's objects, so a DLMS read
 * and a vendor command see the same value; timers, the circuit byte and the IEC packets are kept
 * in ControlObjects itself. install() has to run first: it creates the objects and registers the
 * handler that leads commands to answer(). That handler refers to both the ControlObjects and the
 * simulator, so both must stay in place while commands arrive.
 */
#include "meter_sim/control_objects.h"

#include <cstring>

#include "meter_sim/sim_bytes.h"

#include "cosem/errors.h"

namespace metersim {

namespace {

// A refusal is this single byte, without an echo of the command.
constexpr uint8_t Refused = 0xF5;
constexpr uint8_t TagUnsigned = 0x11;
constexpr uint8_t TagLongUnsigned = 0x12;
constexpr uint8_t TagEnum = 0x16;
// EF, 51 and the timer number, then the 13 bytes of the timer: 3 + 13 = 16.
constexpr size_t TimerFrame = 16;

const char *const limiters[] = {"0.0.17.0.0.255", "0.0.17.0.1.255", "0.0.17.0.2.255",
                                "0.0.17.0.3.255", "0.0.17.0.4.255", "0.0.17.0.5.255"};

// Attributes 2 and 3 change together, so the switch position and the control state agree after a
// method call or a mode change.
void setRelay(MeterSimulator &sim, bool connected)
{
    sim.setValue(70, ControlObjects::relay, 2, Value::boolean(connected));
    sim.setValue(70, ControlObjects::relay, 3, Value::enumeration(connected ? 1 : 0));
}

// Gives -1 when the simulator has no such value, which no unsigned attribute can hold.
int64_t attribute(const MeterSimulator &sim, uint16_t classId, const char *ln, int index)
{
    Value v;
    return sim.value(classId, ln, index, v) ? v.toInt64() : -1;
}

} // namespace

void ControlObjects::install(MeterSimulator &sim)
{
    SimObject &r = sim.model().add(70, obis(relay));
    r.attributes[2] = Value::boolean(true);
    r.attributes[3] = Value::enumeration(1);
    r.attributes[4] = Value::enumeration(7);
    // Remote disconnect and reconnect take the DLMS integer 0, as the disconnect control's methods are defined.
    for (int m : {1, 2}) {
        // `m` is captured by value because the loop variable is gone when the handler runs. Method
        // 1 opens the relay and method 2 closes it; a call without a parameter is refused like one
        // of the wrong type.
        sim.setMethodHandler(70, relay, m, [&sim, m](const Value *p, Value &) -> uint8_t {
            if (!p || p->type() != cosem::DataType::Integer || p->toInt64() != 0)
                return uint8_t(cosem::TypeUnmatched);
            setRelay(sim, m == 2);
            return 0;
        });
    }
    for (const char *ln : limiters) {
        SimObject &l = sim.model().add(71, obis(ln));
        l.attributes[3] = Value::uint16(0);
        l.attributes[6] = Value::uint32(60);
        l.attributes[7] = Value::uint32(60);
    }
    sim.setValue(71, powerLimiter, 3, Value::uint16(0));
    sim.model().add(1, obis("0.0.97.98.11.255")).attributes[2] = Value::uint32(0);
    sim.model().add(21, obis("0.0.16.1.1.255")).attributes[2] = Value::array({Value::uint32(0)});
    sim.addVendorHandler([this, &sim](const Bytes &command, Bytes &out) { return answer(sim, command, out); });
}

// Returns true for a refusal as well, since the command was recognised; false leaves `out`
// untouched. The branches test the length before they index into the command.
bool ControlObjects::answer(MeterSimulator &sim, const Bytes &c, Bytes &out)
{
    const Bytes relayHead{0xED, 0x40, 0x60, 0x03, 0x0A};
    if (startsWith(c, relayHead) && c.size() > 5) {
        const uint8_t attr = c[5];
        // A read echoes the six bytes and adds a tag and the value. With the mode set by install()
        // the answer is ED 40 60 03 0A 04 16 07.
        if (c.size() == 6 && (attr == 3 || attr == 4)) {
            out = c;
            out.push_back(TagEnum);
            out.push_back(uint8_t(attr == 3 ? controlState(sim) : controlMode(sim)));
            return true;
        }
        // Either tag is accepted, but the mode is stored as an enumeration, the type install()
        // gave it.
        if (c.size() == 8 && attr == 4 && (c[6] == TagUnsigned || c[6] == TagEnum)) {
            sim.setValue(70, relay, 4, Value::enumeration(c[7]));
            // Mode 0 allows no disconnection: the relay closes.
            if (c[7] == 0)
                setRelay(sim, true);
            out = c;
            return true;
        }
        out = {Refused};
        return true;
    }
    const Bytes limiterHead{0xED, 0x91, 0x00};
    if (startsWith(c, limiterHead) && c.size() > 3) {
        const uint8_t attr = c[3];
        if (attr != 3 && attr != 6 && attr != 7) {
            out = {Refused};
            return true;
        }
        // A write falls through to the read below, so its answer shows the value as stored. The
        // value comes high byte first: 01 F4 is 500. Attribute 3 stays 16 bits wide and attributes
        // 6 and 7 stay 32 bits wide, as install() set them up.
        if (c.size() == 7 && c[4] == TagLongUnsigned) {
            const uint16_t v = uint16_t((c[5] << 8) | c[6]);
            sim.setValue(71, powerLimiter, attr, attr == 3 ? Value::uint16(v) : Value::uint32(v));
        } else if (c.size() != 4) {
            out = {Refused};
            return true;
        }
        const auto v = uint16_t(attribute(sim, 71, powerLimiter, attr));
        out = {0xED, 0x91, 0x00, attr, TagLongUnsigned, uint8_t(v >> 8), uint8_t(v)};
        return true;
    }
    if (c.size() >= 2 && c[0] == 0xEF && c[1] == 0x51) {
        // The length is tested before c[2] is read, and the limit of 3 keeps the index within the
        // four timers. Three bytes read a timer, sixteen write it, and both get the stored timer
        // back.
        if (c.size() < 3 || c[2] > 3 || (c.size() != 3 && c.size() != TimerFrame)) {
            out = {Refused};
            return true;
        }
        if (c.size() == TimerFrame)
            timers[c[2]].assign(c.begin() + 3, c.end());
        out = {0xEF, 0x51, c[2]};
        out.insert(out.end(), timers[c[2]].begin(), timers[c[2]].end());
        return true;
    }
    if (c.size() >= 2 && c[0] == 0xEF && c[1] == 0x58) {
        // A four-byte command with a value above 1 fails this test and is then refused by its
        // length.
        if (c.size() == 4 && c[2] <= 1)
            chainRelay = c[2];
        else if (c.size() != 2) {
            out = {Refused};
            return true;
        }
        out = {0xEF, 0x58, chainRelay, 0x00};
        return true;
    }
    if (c.size() >= 2 && c[0] == 0xEF && (c[1] == 0x86 || c[1] == 0x52)) {
        // Both packets follow one pattern: no body reads, a body of a fitting length replaces the
        // kept bytes, and the answer returns them.
        Bytes &kept = c[1] == 0x86 ? iecSettings : iecActivation;
        const size_t body = c.size() - 2;
        const bool fits = c[1] == 0x86 ? (body == 59 || body == 67) : body == 3;
        if (body != 0 && !fits) {
            out = {Refused};
            return true;
        }
        if (body != 0) {
            kept.assign(c.begin() + 2, c.end());
            // The short form of 59 bytes is filled up with 8 zeros, so a later read still returns
            // 67 bytes and setIecFloat() can reach the same offsets.
            if (kept.size() < 67 && c[1] == 0x86)
                kept.resize(67, 0);
        }
        out = {0xEF, c[1]};
        out.insert(out.end(), kept.begin(), kept.end());
        return true;
    }
    return false;
}

// Copies the bit pattern and stores it from the top byte down: 1.0 is 3F800000 and becomes 3F 80
// 00 00. at() throws for an offset above 63 in the 67-byte packet.
void ControlObjects::setIecFloat(size_t at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (size_t i = 0; i < 4; ++i)
        iecSettings.at(at + i) = uint8_t(bits >> (24 - 8 * i));
}

// The inverse of setIecFloat(): each step shifts the earlier bytes up by eight bits, so the first
// byte ends on top.
float ControlObjects::iecFloat(size_t at) const
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits = (bits << 8) | iecSettings.at(at + i);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int ControlObjects::controlState(const MeterSimulator &sim)
{
    return int(attribute(sim, 70, relay, 3));
}

int ControlObjects::controlMode(const MeterSimulator &sim)
{
    return int(attribute(sim, 70, relay, 4));
}

} // namespace metersim
