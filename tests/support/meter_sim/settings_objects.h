#pragma once

// The settings a meter of the maker keeps behind its Tervo5 commands, and the key transfer of its security setup,
// for tests of the settings tab. Install it on a simulator: it answers the settings commands from its own values
// (read: the value; write of the right length: keeps it and answers with it; wrong length: F5), refuses or leaves
// unanswered the next commands on request, takes the restart command with its guard word, and unwraps the keys of
// a key transfer (RFC 3394) with the meter's current key-encrypting key.

#include "meter_sim/meter_simulator.h"

#include <cstdint>
#include <functional>
#include <map>

class QTimer;

namespace metersim {

class MeterSimTcpServer;

class SettingsCommands
{
public:
    // Values the meter starts with.
    int32_t correction = 0;                      // EF 0C, ms per day
    uint32_t billingMoment = 0;                  // ED 8F 00 04, seconds from the start of the month
    Bytes pulseOutputs{0x00, 0x81, 0xE8, 0x03, 0xF4, 0x01}; // EF 17 bytes 2 to 7
    uint16_t eventFilter = 0x0405;               // EF 12
    Bytes autoList;                              // EF 1B pairs
    Bytes manualList;                            // EF 1C groups
    uint8_t loginAttempts = 3;                   // EF 53
    uint32_t banSeconds = 600;
    bool rs485Relay = false;                     // EF 50
    uint8_t answerDelayMs = 0;
    uint16_t sendProfilePeriod = 300;            // ED 48 00 08 09 02
    uint8_t sendDataMask = 0;                    // ED 40 60 50 10 02
    // Keys kept by the security setup: the key-encrypting key and the keys transferred (by key id).
    Bytes kek{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    std::map<uint8_t, Bytes> keys;

    // The next `n` settings commands are refused with F5, or answered with nothing.
    void refuseNext(int n = 1) { refuse_ = n; }
    void answerEmptyNext(int n = 1) { empty_ = n; }
    // Restart commands taken with the right guard word.
    int restarts() const { return restarts_; }
    // Called after a restart command (for instance to drop the link).
    std::function<void()> onRestart;

    // Installs the vendor handler and the key-transfer method on the simulator.
    void install(MeterSimulator &sim);
    // The answer to one command; false for a command that is not a settings command.
    bool answer(const Bytes &command, Bytes &out);
    // Method 2 of the security setup 0.0.43.0.2.255.
    uint8_t keyTransfer(const Value *parameter);

private:
    int refuse_ = 0;
    int empty_ = 0;
    int restarts_ = 0;
};

// Drops the TCP client of a served simulator on the next turn of the event loop and listens again on the same
// port, as a meter restarting behind its modem does.
void dropLinkSoon(MeterSimTcpServer &server);

} // namespace metersim
