/*
 * Maps request ids to the command bytes sent to the meter. The table holds hex text, and
 * tervo5_command_bytes() decodes it at lookup.
 */
#include "settings/settings_tervo5_commands.h"

// Some entries are complete commands, such as enable_relay, which is relay_state plus 1101; others
// are heads that settings_codec repeats with arguments, so a changed head must be changed in both
// places. Different ids may share the same bytes, so an id can't be recovered from a command. The
// map is filled during static initialization and must not be used by initializers that may run
// earlier.
const std::unordered_map<int, QByteArray> umapRequestsTervo5 = {
    {external_module, "EF46"},
    {translate_packets_via_rs485, "EF50"},
    {impulse_outputs_LED_opto, "EF17"},
    {display_data_auto, "EF1B"},
    {display_data_manual, "EF1C"},
    {relay_state, "ED4060030A03"},
    {relay_work_mode, "ED4060030A04"},
    {maximum_power, "ED910003"},
    {timeout_to_disable, "ED910006"},
    {timeout_to_enable, "ED910007"},
    {time_correction, "EF0C"},
    {antenna_type, "EF4405FFFFFF000000"},
    {status_external_module, "EF47"},
    {calculate_day_and_hour, "ED8F0004"},
    {period_send_profile_instance, "ED4800080902"},
    {request_sending_NBFi_state, "EF4400FFFFFF000000"},
    {request_period_switch_near_connection, "EF41"},
    {request_speed_params, "EF4400FFFFFF000000"},
    {request_active_SIM, "EF48"},
    {request_current_mode_v64, "EF4400FFFFFFFFFFFF"},
    {supported_external_modules, "EF4C"},
    {enable_relay, "ED4060030A031101"},
    {disable_relay, "ED4060030A031102"},
    {request_relay_cheduler1, "EF5100"},
    {request_relay_cheduler2, "EF5101"},
    {request_relay_cheduler3, "EF5102"},
    {request_relay_cheduler4, "EF5103"},
    {request_frequency_external_display, "EF44110000000000"},
    {set_auto_freq_external_display, "EF44D10000000000"},
    {set_433_freq_external_display, "EF44D1CF5E000000"},
    {iec104_asdu_common_address, "EF86"},
    {list_send_data, "ED4060501002"},
    {telesignalisation_channel_settings, "EF52"},
    {login_attempts_count_ban_time, "EF53"},
    {request_frequency_nbfi_gate, "EF4403000000000000"},
    {request_nbfi_flags, "EF440B000000000000"},
    {request_rate_ul_frequency, "EF56"},
    {request_send_event_filter, "EF12"},
    {chain_relay_control, "EF58"},
    {request_ext_module_kestor4g2g_firmware_version, "B7"},
};

QByteArray tervo5_command_bytes(Info_Requesting_Data id)
{
    // An id without an entry gives an empty array, which callers must tell apart from a command.
    const auto it = umapRequestsTervo5.find(int(id));
    return it == umapRequestsTervo5.end() ? QByteArray() : QByteArray::fromHex(it->second);
}
