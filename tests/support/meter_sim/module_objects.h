#pragma once

// The plug-in communication module and the NB-Fi radio of a meter of the maker, behind their Tervo5 commands, for
// tests of the module and NB-Fi pages. Install it on a simulator: it answers EF4C, EF46, EF47, EF48, EF56 and B7
// from a module of the chosen kind, and EF41 and EF44 from the radio; a write of the right form is kept and
// answered like a read, anything else is refused with F5. The next commands can be refused or left empty on request.
// The number of a remote display fixed to the meter is its DLMS object 0.0.96.1.5.255, an octet string.

#include "meter_sim/meter_simulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace metersim {

// The answers of a module of one kind as the meter keeps them: the settings text (EF46, without its zero byte), the
// flag byte (EF48), the state code and the state text (EF47).
struct ModuleSample
{
    uint8_t kind = 0;
    std::string settings;
    uint8_t flags = 0x02;
    uint8_t state = 0;
    std::string stateText;
};

// Sample answers of every kind the module page knows, 0 to 10: none and RS-485 with no texts, the 2G, NB-IoT and
// 4G texts, the Ethernet key text, the Wi-Fi text (the key text, or with `wifiFields` the nine-field text of
// communication firmware 7.4 and later) and the maker's own 2G/4G text. False for any other kind.
bool moduleSample(uint8_t kind, bool wifiFields, ModuleSample &out);

class ModuleCommands
{
public:
    // The module: supported kinds (EF4C), installed kind and settings text (EF46), state (EF47), flag byte (EF48),
    // NB-Fi relay rate and frequency (EF56), firmware of the maker's own module (B7). Radio writes (EF44) are
    // acknowledged with an empty answer, as the meter does.
    Bytes supportedKinds{2, 8, 9};
    uint8_t kind = 8;
    std::string settingsText = "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;dp=0050;hbp=300;";
    uint8_t state = 10;
    std::string stateText = "li=0a01a8c0;msk=00ffffff;gt=0101a8c0;cf=00000001;";
    uint8_t flags = 0x02;
    uint8_t relayRate = 0x0D;
    uint32_t relayFrequency = 868800000;
    std::string firmware = "1.0.3";
    // The Wi-Fi module takes its settings as nine fields (communication firmware 7.4 and later), otherwise as the
    // Ethernet key text with "sd=" and "ps=".
    bool wifiFields = true;

    // The radio: period of switching to near connection (EF41) and every EF44 write, oldest first.
    uint16_t nearPeriod = 600;
    std::vector<Bytes> radioWrites;
    // The radio state answer (EF 44 80 ...) bytes 3 to 8.
    Bytes radioState{0x02, 0x01, 0x1F, 0x0B, 0xFF, 0xD2};
    uint16_t radioFlags = 0x0008;
    uint32_t gateFrequency = 868800000;
    uint8_t antenna = 0; // 1: external
    // Frequency of the external display (firmware 5.11 to 6.0): 0 automatic, 0xCF5E 433 MHz.
    uint16_t externalDisplayFrequency = 0;
    // Number of the remote display fixed to the meter, as the text of DLMS object 0.0.96.1.5.255 ("0": none).
    // Set on install; the object then keeps what is written: "0" or a whole number from 1 to 2147483647.
    std::string fixedDisplayNumber = "0";
    static const char *const FixedDisplayObject;

    // The next `n` module or radio commands are refused with F5, or answered with nothing.
    void refuseNext(int n = 1) { refuse_ = n; }
    void answerEmptyNext(int n = 1) { empty_ = n; }

    // Installs a module of the sample's kind with its answers; the kind joins the supported kinds (kind 0 is "none",
    // never listed).
    void useSample(const ModuleSample &sample);

    void install(MeterSimulator &sim);
    // The answer to one command; false for a command that is not a module or radio command.
    bool answer(const Bytes &command, Bytes &out);

private:
    bool moduleAnswer(const Bytes &c, Bytes &out);
    bool radioAnswer(const Bytes &c, Bytes &out);
    int refuse_ = 0;
    int empty_ = 0;
};

} // namespace metersim
