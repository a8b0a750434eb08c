#pragma once
// Tervo5 commands of the meter's NB-Fi radio as the NB-Fi page builds them: its own command table (request id to
// hex text), the completion of the period and gate commands, and the command set of each connection mode.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nbfi_radio {

// The NB-Fi page's table; the settings tab keeps its own under the same name.
extern const std::unordered_map<int, QByteArray> umapRequestsTervo5;

// Default uplink frequency of the NB-Fi gate by frequency plan.
extern const std::unordered_map<FrequencyRangeCountry, unsigned> Default_freq_country;

// Connection modes of the radio since firmware 6.4 (the mode byte).
enum ConnectionMode : uint8_t
{
    MODE_SENDING_OFF = 0,
    MODE_SHORT_RANGE_FOREVER = 2,
    MODE_HIGH_SPEED = 10,
    MODE_ADDITIONAL_MODULE = 129,
    MODE_STANDARD = 130,
    MODE_STANDARD_WRITTEN = 210,
    MODE_NBFI_GATE = 227,
};

QByteArray row(Info_Requesting_Data id);

// EF 41, the period p little-endian, then 2p little-endian.
QByteArray period_switch_command(uint16_t seconds);
QByteArray gate_rate_command(uint16_t rate_code);
QByteArray gate_ul_frequency_command(uint32_t hz);
// The flags word with the fixed-baud-rate flag (bit 8) set and bit 3 cleared.
QByteArray gate_fixed_rate_command(uint16_t flags);

struct GateValues
{
    uint16_t rate_code = 0x1C0D;
    uint32_t ul_frequency = 0;
    uint16_t flags = 0;
};
using Command = std::pair<Info_Requesting_Data, QByteArray>;
// The commands that put the radio in a mode, in sending order; empty for a mode that cannot be written.
std::vector<Command> mode_commands(uint8_t mode, const Version_Communication_Soft &version, const GateValues &gate);

// Antenna, connection speed (firmware below 6.4), and the radio state answer.
QByteArray antenna_command(bool external);
struct RadioState
{
    bool sending_off = false;
    uint16_t rate_code = 0;
    uint8_t mode = 0;
};
// An EF 44 answer of nine bytes; false when shorter.
bool radio_state_from_answer(const QByteArray &answer, RadioState &state);

} // namespace nbfi_radio
