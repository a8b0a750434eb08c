/*
 * Turns request ids into the bytes sent to the meter's NB-Fi radio. The table holds hex text;
 * row() looks a request up and converts it, and the builders append values to the rows that are
 * only prefixes. mode_commands picks the rows for a connection mode and returns them as an ordered
 * list, and radio_state_from_answer reads the state back from the positions the mode commands
 * write to. Nothing here keeps state or sends anything.
 */
#include "modules/nbfi_radio_commands.h"

#include "modules/external_module_codec.h"

namespace nbfi_radio {

// Values are hex text and become bytes only in row(). The period, gate rate, uplink frequency and
// fixed rate rows are prefixes: sent as they stand they would lack their values, which the
// functions below append.
const std::unordered_map<int, QByteArray> umapRequestsTervo5 = {
    {request_sending_NBFi_state, "EF4400FFFFFF000000"},
    {request_period_switch_near_connection, "EF41"},
    {request_current_mode_v64, "EF4400FFFFFFFFFFFF"},
    {switch_to_internal_antenna, "EF44C5FF0000000000"},
    {switch_to_external_antenna, "EF44C5FF0101000000"},
    {switchOff_sending_NBFi, "EF44C004FFFFFFFFFF"},
    {switchOn_sending_NBFi, "EF44C002FFFFFFFFFF"},
    {switch_to_high_speed_mode, "EF44C0FFFF1A03FF0A"},
    {set_NBFI_FLG_FIXED_BAUD_RATE_no_change_high_speed, "EF44CB41FFFFFFFFFF"},
    {switch_to_standart_speed, "EF44C0FFFF1500FF02"},
    {set_NBFI_FLG_FIXED_BAUD_RATE_no_change_standart_speed, "EF44CB40FFFFFFFFFF"},
    {switch_to_standart_mode_v64, "EF44C002011F0BFFD2"},
    {switch_to_standart_flags_v64, "EF44CB4000FFFFFFFF"},
    {switch_to_standart_alternative_v64, "EF44D500011E0A6000"},
    {switch_to_standart_ack_timeout_v64, "EF44D40000FFFFFFFF"},
    {switch_to_standart_fplan_v64, "EF44D36000FFFFFFFF"},
    {switch_to_high_speed_mode_v64, "EF44C0FFFF200DFF0A"},
    {switch_to_high_speed_alternative_v64, "EF44D5000064641008"},
    {switch_to_short_range_forever_mode_v64, "EF44C002010D0DFF02"},
    {switch_to_short_range_forever_flags_v64, "EF44CB2701FFFFFFFF"},
    {switch_to_short_range_forever_fplan_v64, "EF44D3003BFFFFFFFF"},
    {switch_to_short_range_forever_alternative_v64, "EF44D5000064641008"},
    {switch_to_short_range_forever_ack_timeout_v64, "EF44D40078FFFFFFFF"},
    {switch_to_off_sending_NBFi_v64, "EF44C004FFFFFFFF00"},
    {reset_to_factory_defaults_v64, "EF4480FFFFFFFFFFFF"},
    {set_nbfi_gate_rate, "EF44C0FFFF"},
    {set_ul_frequency_nbfi_gate, "EF44C3"},
    {set_fixed_rate_nbfi_gate, "EF44CB"},
    {switch_to_fplan_nbfi_gate, "EF44D30000FFFFFFFF"},
};

const std::unordered_map<FrequencyRangeCountry, unsigned> Default_freq_country = {
    {Ru, 868800000u},
    {Kz, 864000000u},
};

QByteArray row(Info_Requesting_Data id)
{
    // An id without a row gives an empty array, so a builder that appends to it would produce a
    // payload with no command in front.
    const auto it = umapRequestsTervo5.find(int(id));
    return it == umapRequestsTervo5.end() ? QByteArray() : QByteArray::fromHex(it->second);
}

QByteArray period_switch_command(uint16_t seconds)
{
    // For 300 seconds the values are 0x012C and 0x0258, so the command is EF 41 2C 01 58 02.
    const uint16_t twice = uint16_t(2u * seconds);
    return row(request_period_switch_near_connection) + char(seconds & 0xFF) + char(seconds >> 8) +
           char(twice & 0xFF) + char(twice >> 8);
}

QByteArray gate_rate_command(uint16_t rate_code)
{
    // The rate goes high byte first, unlike the period above. The default code 0x1C0D gives EF 44
    // C0 FF FF 1C 0D FF E3, where E3 is mode 227.
    return row(set_nbfi_gate_rate) + char(rate_code >> 8) + char(rate_code & 0xFF) + char(0xFF) +
           char(MODE_NBFI_GATE);
}

QByteArray gate_ul_frequency_command(uint32_t hz)
{
    QByteArray out = row(set_ul_frequency_nbfi_gate);
    // Emits the frequency from its highest byte down: 868800000 is 0x33C8D600 and goes out as 33
    // C8 D6 00. Two FF bytes then bring the command to nine bytes.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((hz >> shift) & 0xFF);
    return out + QByteArray(2, char(0xFF));
}

QByteArray gate_fixed_rate_command(uint16_t flags)
{
    // Flags 0x0028 become 0x0120: bit 3 is dropped, bit 8 is added and the other bits pass through
    // as given.
    const uint16_t word = uint16_t((flags & ~0x0008) | 0x0100);
    return row(set_fixed_rate_nbfi_gate) + char(word >> 8) + char(word & 0xFF) + QByteArray(4, char(0xFF));
}

std::vector<Command> mode_commands(uint8_t mode, const Version_Communication_Soft &version, const GateValues &gate)
{
    std::vector<Info_Requesting_Data> ids;
    switch (mode) {
    case MODE_SENDING_OFF:
        ids = {switch_to_off_sending_NBFi_v64};
        break;
    case MODE_SHORT_RANGE_FOREVER:
        ids = {switch_to_short_range_forever_flags_v64, switch_to_short_range_forever_mode_v64,
               switch_to_short_range_forever_fplan_v64, switch_to_short_range_forever_alternative_v64,
               switch_to_short_range_forever_ack_timeout_v64};
        break;
    case MODE_HIGH_SPEED:
        ids = {switch_to_high_speed_mode_v64, switch_to_high_speed_alternative_v64};
        break;
    case MODE_STANDARD:
    // Both codes lead to the same set, whose mode row ends in D2, that is 210.
    case MODE_STANDARD_WRITTEN:
        ids = {switch_to_standart_mode_v64, switch_to_standart_flags_v64, switch_to_standart_alternative_v64,
               switch_to_standart_ack_timeout_v64, switch_to_standart_fplan_v64};
        break;
    case MODE_NBFI_GATE: {
        // When the version test for 6.9 fails the list is empty, the same result as for a mode
        // that cannot be written, so callers need to handle an empty list.
        if (!module_codec::at_least(version, 6, 9))
            return {};
        // Built apart from the id loop below, since three of the four commands carry values from
        // `gate` that the table cannot hold.
        return {{set_nbfi_gate_rate, gate_rate_command(gate.rate_code)},
                {set_ul_frequency_nbfi_gate, gate_ul_frequency_command(gate.ul_frequency)},
                {set_fixed_rate_nbfi_gate, gate_fixed_rate_command(gate.flags)},
                {switch_to_fplan_nbfi_gate, row(switch_to_fplan_nbfi_gate)}};
    }
    default:
        return {};
    }
    std::vector<Command> out;
    for (Info_Requesting_Data id : ids)
        out.emplace_back(id, row(id));
    return out;
}

QByteArray antenna_command(bool external)
{
    return row(external ? switch_to_external_antenna : switch_to_internal_antenna);
}

bool radio_state_from_answer(const QByteArray &answer, RadioState &state)
{
    if (answer.size() < 9)
        return false;
    // Offsets match the EF 44 C0 commands: byte 3 is 04 in the rows that switch sending off, bytes
    // 5 and 6 hold the rate high byte first, and byte 8 holds the mode.
    state.sending_off = uint8_t(answer.at(3)) == 0x04;
    state.rate_code = uint16_t(uint8_t(answer.at(5)) << 8 | uint8_t(answer.at(6)));
    state.mode = uint8_t(answer.at(8));
    return true;
}

} // namespace nbfi_radio
