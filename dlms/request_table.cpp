// The request table: request id -> logical name, interface class and attribute index.
// Vendor-channel ids all share TERVO5_TUPLE. The ids 27, 81 to 84, 112, 250 to 259, 264 and 279 have no row:
// they only key the pages' own vendor command tables, whose commands travel under request_tervo5.
// Each row's comment names its attribute in the interface class.

#include "dlms/request_table.h"

namespace {
using Class = DLMS_OBJECT_TYPE;
}

// clang-format off
const std::unordered_map<Info_Requesting_Data, RequestAddress> umapRequests{
    {meter_type, {"0.0.96.1.1.255", Class::Data, 2}}, // value
    {meter_serial_number, {"0.0.96.1.0.255", Class::Data, 2}}, // value
    {version_metrologic_soft, {"0.0.96.1.2.255", Class::Data, 2}}, // value
    {version_communication_soft, {OBIS_VER_COMM_SOFT, Class::Data, 2}}, // value
    {coeff_transform_i, {"1.0.0.4.2.255", Class::Data, 2}}, // value
    {coeff_transform_u, {"1.0.0.4.3.255", Class::Data, 2}}, // value
    {date_of_manufacture, {"0.0.96.1.4.255", Class::Data, 2}}, // value
    {meter_system_time, {OBIS_CLOCK_MAIN, Class::Clock, 2}}, // time
    {meter_summer_time_enabled, {OBIS_CLOCK_MAIN, Class::Clock, 8}}, // daylight_savings_enabled
    {checksum_non_metrological_vpo, {OBIS_CHECKSUM_NON_METROLOGICAL_VPO, Class::Data, 2}}, // value
    {version_communication_soft_spodes77, {OBIS_VER_COMM_SOFT_77, Class::Data, 2}}, // value
    {manufacturer_info, {OBIS_MANUFACTURER_INFO, Class::Data, 2}}, // value
    {Frequency_range_Hardware_Type_ID, TERVO5_TUPLE},
    {active_power, {"1.0.1.7.0.255", Class::Register, 2}}, // value
    {amperage, {"1.0.11.7.0.255", Class::Register, 2}}, // value
    {active_total_power, {"1.0.1.8.0.255", Class::Register, 2}}, // value
    {active_energy_T1, {"1.0.1.8.1.255", Class::Register, 2}}, // value
    {active_energy_T2, {"1.0.1.8.2.255", Class::Register, 2}}, // value
    {active_energy_T3, {"1.0.1.8.3.255", Class::Register, 2}}, // value
    {active_energy_T4, {"1.0.1.8.4.255", Class::Register, 2}}, // value
    {reactive_energy_import, {"1.0.3.8.0.255", Class::Register, 2}}, // value
    {reactive_energy_export, {"1.0.4.8.0.255", Class::Register, 2}}, // value
    {power_profile_interval, {"1.0.0.8.4.255", Class::Register, 2}}, // value
    {spodes_version, {OBIS_VER_SPODES, Class::Data, 2}}, // value
    {version_communication_soft_check_sums, TERVO5_TUPLE},
    {external_module, TERVO5_TUPLE},
    {nbfi_parameters, TERVO5_TUPLE},
    {impulse_outputs_LED_opto, TERVO5_TUPLE},
    {display_data_auto, TERVO5_TUPLE},
    {display_data_manual, TERVO5_TUPLE},
    {relay_state, TERVO5_TUPLE},
    {relay_work_mode, TERVO5_TUPLE},
    {maximum_power, TERVO5_TUPLE},
    {timeout_to_disable, TERVO5_TUPLE},
    {timeout_to_enable, TERVO5_TUPLE},
    {time_correction, TERVO5_TUPLE},
    {antenna_type, TERVO5_TUPLE},
    {status_external_module, TERVO5_TUPLE},
    {calculate_day_and_hour, TERVO5_TUPLE},
    {period_send_profile_instance, TERVO5_TUPLE},
    {request_sending_NBFi_state, TERVO5_TUPLE},
    {request_period_switch_near_connection, TERVO5_TUPLE},
    {request_speed_params, TERVO5_TUPLE},
    {request_active_SIM, TERVO5_TUPLE},
    {request_current_mode_v64, TERVO5_TUPLE},
    {request_rs485_baudrate, {"0.1.22.0.0.255", Class::IecHdlcSetup, 2}}, // comm_speed
    {request_spodes_address, {"0.1.22.0.0.255", Class::IecHdlcSetup, 9}}, // device_address
    {supported_external_modules, TERVO5_TUPLE},
    {current_active_threshold, {"0.0.17.0.1.255", Class::Limiter, 3}}, // threshold_active
    {current_time_to_disable, {"0.0.17.0.1.255", Class::Limiter, 6}}, // min_over_threshold_duration
    {current_time_to_enable, {"0.0.17.0.1.255", Class::Limiter, 7}}, // min_under_threshold_duration
    {voltage_active_threshold, {"0.0.17.0.2.255", Class::Limiter, 3}}, // threshold_active
    {voltage_time_to_disable, {"0.0.17.0.2.255", Class::Limiter, 6}}, // min_over_threshold_duration
    {voltage_time_to_enable, {"0.0.17.0.2.255", Class::Limiter, 7}}, // min_under_threshold_duration
    {magnetic_active_threshold, {"0.0.17.0.3.255", Class::Limiter, 3}}, // threshold_active
    {magnetic_time_to_disable, {"0.0.17.0.3.255", Class::Limiter, 6}}, // min_over_threshold_duration
    {magnetic_time_to_enable, {"0.0.17.0.3.255", Class::Limiter, 7}}, // min_under_threshold_duration
    {unbalance_current_active_threshold, {"0.0.17.0.4.255", Class::Limiter, 3}}, // threshold_active
    {unbalance_current_time_to_disable, {"0.0.17.0.4.255", Class::Limiter, 6}}, // min_over_threshold_duration
    {unbalance_current_time_to_enable, {"0.0.17.0.4.255", Class::Limiter, 7}}, // min_under_threshold_duration
    {temperature_active_threshold, {"0.0.17.0.5.255", Class::Limiter, 3}}, // threshold_active
    {temperature_time_to_disable, {"0.0.17.0.5.255", Class::Limiter, 6}}, // min_over_threshold_duration
    {temperature_time_to_enable, {"0.0.17.0.5.255", Class::Limiter, 7}}, // min_under_threshold_duration
    {meter_time_zone, {OBIS_CLOCK_MAIN, Class::Clock, 3}}, // time_zone
    {filter_event_disable_relay, {"0.0.97.98.11.255", Class::Data, 2}}, // value
    {relay_event_monitor, {"0.0.16.1.1.255", Class::RegisterMonitor, 2}}, // thresholds
    {nominal_current, {"1.0.0.6.1.255", Class::Register, 2}}, // value
    {max_current, {"1.0.0.6.3.255", Class::Register, 2}}, // value
    {differetial_current_curr_value, {"1.0.91.7.131.255", Class::Register, 2}}, // value
    {differetial_current_percent_current_value, {"1.0.91.7.132.255", Class::Register, 2}}, // value
    {differetial_current_percent_threschold, {"1.0.91.35.132.255", Class::Register, 2}}, // value
    {differetial_current_percent_threschold_by_time, {"1.0.91.44.132.255", Class::Register, 2}}, // value
    {matched_voltage, {"1.0.0.6.4.255", Class::Register, 2}}, // value
    {obis_1_0_94_7_0_255_atr2_obis_params, {OBIS_INSTANT, Class::ProfileGeneric, 2}}, // buffer
    {obis_1_0_94_7_0_255_atr3_obis_list, {OBIS_INSTANT, Class::ProfileGeneric, 3}}, // capture_objects
    {obis_1_0_94_7_0_255_row_count, {OBIS_INSTANT, Class::ProfileGeneric, 7}}, // entries_in_use
    {enable_relay, TERVO5_TUPLE},
    {disable_relay, TERVO5_TUPLE},
    {relay_control_state, {OBIS_RELAY_DISCONNECT_CONTROL, Class::DisconnectControl, 3}}, // control_state
    {relay_control_mode, {OBIS_RELAY_DISCONNECT_CONTROL, Class::DisconnectControl, 4}}, // control_mode
    {terminal_block_cover_event_count, {"0.0.96.20.5.255", Class::Data, 2}}, // value
    {terminal_block_cover_duration_last_event, {"0.0.96.20.7.255", Class::Data, 2}}, // value
    {terminal_block_cover_total_time_events, {"0.0.96.20.8.255", Class::Data, 2}}, // value
    {terminal_block_cover_time_last_event, {"0.0.96.20.6.255", Class::Data, 2}}, // value
    {terminal_block_cover_time_last_event_reset79, {"0.0.96.220.6.255", Class::Data, 2}}, // value
    {meter_box_event_count, {"0.0.96.20.0.255", Class::Data, 2}}, // value
    {meter_box_duration_last_event, {"0.0.96.20.2.255", Class::Data, 2}}, // value
    {meter_box_total_time_events, {"0.0.96.20.3.255", Class::Data, 2}}, // value
    {meter_box_time_last_event, {"0.0.96.20.1.255", Class::Data, 2}}, // value
    {meter_box_time_last_event_reset79, {"0.0.96.220.1.255", Class::Data, 2}}, // value
    {mag_fields_event_count, {"0.0.96.20.15.255", Class::Data, 2}}, // value
    {mag_fields_duration_last_event, {"0.0.96.20.17.255", Class::Data, 2}}, // value
    {mag_fields_total_time_events, {"0.0.96.20.18.255", Class::Data, 2}}, // value
    {mag_fields_time_last_event, {"0.0.96.20.16.255", Class::Data, 2}}, // value
    {mag_fields_time_last_event_reset79, {"0.0.96.220.16.255", Class::Data, 2}}, // value
    {radio_freq_fields_event_count, {"0.0.96.20.10.255", Class::Data, 2}}, // value
    {radio_freq_fields_duration_last_event, {"0.0.96.20.12.255", Class::Data, 2}}, // value
    {radio_freq_fields_total_time_events, {"0.0.96.20.13.255", Class::Data, 2}}, // value
    {radio_freq_fields_time_last_event, {"0.0.96.20.11.255", Class::Data, 2}}, // value
    {radio_freq_fields_time_last_event_reset, {"0.0.96.220.11.255", Class::Data, 2}}, // value
    {request_frequency_external_display, TERVO5_TUPLE},
    {set_auto_freq_external_display, TERVO5_TUPLE},
    {set_433_freq_external_display, TERVO5_TUPLE},
    {total_time_U_deviation_for_period, {"1.0.147.133.0.255", Class::Register, 2}}, // value
    {overvoltage_count_for_period, {"1.0.148.36.0.255", Class::Register, 2}}, // value
    {relay_operation_counter, {"0.0.96.15.0.255", Class::Register, 2}}, // value
    {iec104_asdu_common_address, TERVO5_TUPLE},
    {switch_to_internal_antenna, TERVO5_TUPLE},
    {switch_to_external_antenna, TERVO5_TUPLE},
    {switchOff_sending_NBFi, TERVO5_TUPLE},
    {switchOn_sending_NBFi, TERVO5_TUPLE},
    {switch_to_high_speed_mode, TERVO5_TUPLE},
    {set_NBFI_FLG_FIXED_BAUD_RATE_no_change_high_speed, TERVO5_TUPLE},
    {switch_to_standart_speed, TERVO5_TUPLE},
    {set_NBFI_FLG_FIXED_BAUD_RATE_no_change_standart_speed, TERVO5_TUPLE},
    {switch_to_standart_mode_v64, TERVO5_TUPLE},
    {switch_to_standart_flags_v64, TERVO5_TUPLE},
    {switch_to_standart_alternative_v64, TERVO5_TUPLE},
    {switch_to_standart_ack_timeout_v64, TERVO5_TUPLE},
    {switch_to_standart_fplan_v64, TERVO5_TUPLE},
    {switch_to_high_speed_mode_v64, TERVO5_TUPLE},
    {switch_to_high_speed_alternative_v64, TERVO5_TUPLE},
    {switch_to_short_range_forever_mode_v64, TERVO5_TUPLE},
    {switch_to_short_range_forever_flags_v64, TERVO5_TUPLE},
    {switch_to_short_range_forever_fplan_v64, TERVO5_TUPLE},
    {switch_to_short_range_forever_alternative_v64, TERVO5_TUPLE},
    {switch_to_short_range_forever_ack_timeout_v64, TERVO5_TUPLE},
    {switch_to_off_sending_NBFi_v64, TERVO5_TUPLE},
    {reset_to_factory_defaults_v64, TERVO5_TUPLE},
    {write_max_power, TERVO5_TUPLE},
    {write_period_calc_power, TERVO5_TUPLE},
    {write_time_for_enable, TERVO5_TUPLE},
    {write_meter_date_time_tervo5, TERVO5_TUPLE},
    {request_low_password, TERVO5_TUPLE},
    {request_high_password, TERVO5_TUPLE},
    {write_low_password, {OBIS_OTS_LOW_PASSWORD, Class::AssociationLogicalName, 7}}, // secret
    {write_high_password, {OBIS_OTS_HIGH_PASSWORD, Class::AssociationLogicalName, 7}}, // secret
    {ClearFlash, TERVO5_TUPLE},
    {Verification, TERVO5_TUPLE},
    {GetFirmwareVersion, TERVO5_TUPLE},
    {RebootMeter, TERVO5_TUPLE},
    {Kestorfix_reset_update_index, TERVO5_TUPLE},
    {Kestorfix_write_command, TERVO5_TUPLE},
    {Kestorfix_apply_update, TERVO5_TUPLE},
    {Kestorfix_request_ext_flash, TERVO5_TUPLE},
    {disable_near_connection, TERVO5_TUPLE},
    {request_active_tariffs_from_meter, TERVO5_TUPLE},
    {request_passive_tariffs_from_meter, TERVO5_TUPLE},
    {request_name_active_calendar, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 2}}, // calendar_name_active
    {request_active_season_profile, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 3}}, // season_profile_active
    {request_active_week_profile, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 4}}, // week_profile_table_active
    {request_active_day_profile, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 5}}, // day_profile_table_active
    {request_name_passive_calendar, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 6}}, // calendar_name_passive
    {request_passive_season_profile, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 7}}, // season_profile_passive
    {request_passive_week_profile, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 8}}, // week_profile_table_passive
    {request_passive_day_profile, {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 9}}, // day_profile_table_passive
    {request_date_activity_passive_calendar,
     {OBIS_ACTIVITY_CALENDAR, Class::ActivityCalendar, 10}}, // activate_passive_calendar_time
    {request_spec_days, {OBIS_SPEC_DAYS_ACTIVE, Class::SpecialDaysTable, 2}}, // entries
    {request_spec_days_passive, {OBIS_SPEC_DAYS_PASSIVE, Class::SpecialDaysTable, 2}}, // entries
    {RequestProfileTervo5, TERVO5_TUPLE},
    {ProfileDayTervo5, TERVO5_TUPLE},
    {ProfileMonthTervo5, TERVO5_TUPLE},
    {ProfileHourTervo5, TERVO5_TUPLE},
    {capture_period, {OBIS_PROFILES_HOURS, Class::ProfileGeneric, 4}}, // capture_period
    {busy_records, {OBIS_PROFILES_HOURS, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records, {OBIS_PROFILES_HOURS, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records, {OBIS_PROFILES_HOURS, Class::ProfileGeneric, 2}}, // buffer
    {get_records_by_range, {OBIS_PROFILES_HOURS, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list, {OBIS_PROFILES_HOURS, Class::ProfileGeneric, 3}}, // capture_objects
    {capture_period_profile_month, {OBIS_PROFILES_MONTH, Class::ProfileGeneric, 4}}, // capture_period
    {busy_records_profile_month, {OBIS_PROFILES_MONTH, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_profile_month, {OBIS_PROFILES_MONTH, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_profile_month, {OBIS_PROFILES_MONTH, Class::ProfileGeneric, 2}}, // buffer
    {get_records_by_range_profile_month, {OBIS_PROFILES_MONTH, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_profile_month, {OBIS_PROFILES_MONTH, Class::ProfileGeneric, 3}}, // capture_objects
    {capture_period_profile_days, {OBIS_PROFILES_DAYS, Class::ProfileGeneric, 4}}, // capture_period
    {busy_records_profile_days, {OBIS_PROFILES_DAYS, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_profile_days, {OBIS_PROFILES_DAYS, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_profile_days, {OBIS_PROFILES_DAYS, Class::ProfileGeneric, 2}}, // buffer
    {get_records_by_range_profile_days, {OBIS_PROFILES_DAYS, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_profile_days, {OBIS_PROFILES_DAYS, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_U, {OBIS_LOG_EVENT_U, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_U, {OBIS_LOG_EVENT_U, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_U, {OBIS_LOG_EVENT_U, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_U, {OBIS_LOG_EVENT_U, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_I, {OBIS_LOG_EVENT_I, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_I, {OBIS_LOG_EVENT_I, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_I, {OBIS_LOG_EVENT_I, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_I, {OBIS_LOG_EVENT_I, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_rele, {OBIS_LOG_EVENT_RELE, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_rele, {OBIS_LOG_EVENT_RELE, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_rele, {OBIS_LOG_EVENT_RELE, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_rele, {OBIS_LOG_EVENT_RELE, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_prog, {OBIS_LOG_EVENT_PROG, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_prog, {OBIS_LOG_EVENT_PROG, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_prog, {OBIS_LOG_EVENT_PROG, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_prog, {OBIS_LOG_EVENT_PROG, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_ext, {OBIS_LOG_EVENT_EXT, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_ext, {OBIS_LOG_EVENT_EXT, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_ext, {OBIS_LOG_EVENT_EXT, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_ext, {OBIS_LOG_EVENT_EXT, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_com, {OBIS_LOG_EVENT_COM, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_com, {OBIS_LOG_EVENT_COM, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_com, {OBIS_LOG_EVENT_COM, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_com, {OBIS_LOG_EVENT_COM, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_access, {OBIS_LOG_EVENT_ACCSESS, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_access, {OBIS_LOG_EVENT_ACCSESS, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_access, {OBIS_LOG_EVENT_ACCSESS, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_access, {OBIS_LOG_EVENT_ACCSESS, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_diagnos, {OBIS_LOG_EVENT_DIAGNOS, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_diagnos, {OBIS_LOG_EVENT_DIAGNOS, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_diagnos, {OBIS_LOG_EVENT_DIAGNOS, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_diagnos, {OBIS_LOG_EVENT_DIAGNOS, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_tg_pow, {OBIS_LOG_EVENT_TG_POW, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_tg_pow, {OBIS_LOG_EVENT_TG_POW, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_tg_pow, {OBIS_LOG_EVENT_TG_POW, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_tg_pow, {OBIS_LOG_EVENT_TG_POW, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_quality, {OBIS_LOG_EVENT_QUALITY, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_quality, {OBIS_LOG_EVENT_QUALITY, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_quality, {OBIS_LOG_EVENT_QUALITY, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_quality, {OBIS_LOG_EVENT_QUALITY, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_time_correction, {OBIS_LOG_EVENT_TIME_CORRECTION, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_time_correction,
     {OBIS_LOG_EVENT_TIME_CORRECTION, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_time_correction, {OBIS_LOG_EVENT_TIME_CORRECTION, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_time_correction,
     {OBIS_LOG_EVENT_TIME_CORRECTION, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_blocking_relay, {OBIS_LOG_EVENT_BLOCKING_RELAY, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_blocking_relay, {OBIS_LOG_EVENT_BLOCKING_RELAY, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_blocking_relay, {OBIS_LOG_EVENT_BLOCKING_RELAY, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_blocking_relay,
     {OBIS_LOG_EVENT_BLOCKING_RELAY, Class::ProfileGeneric, 3}}, // capture_objects
    {busy_records_event_quality_for_period,
     {OBIS_LOG_EVENT_QUALITY_FOR_PERIOD, Class::ProfileGeneric, 7}}, // entries_in_use
    {total_records_event_quality_for_period,
     {OBIS_LOG_EVENT_QUALITY_FOR_PERIOD, Class::ProfileGeneric, 8}}, // profile_entries
    {get_records_event_quality_for_period, {OBIS_LOG_EVENT_QUALITY_FOR_PERIOD, Class::ProfileGeneric, 2}}, // buffer
    {get_captured_object_list_event_quality_for_period,
     {OBIS_LOG_EVENT_QUALITY_FOR_PERIOD, Class::ProfileGeneric, 3}}, // capture_objects
    {request_serial_number_display, {OBIS_SERIAL_NUMBER_DISPLAY, Class::Data, 2}}, // value
    {parameters_display_auto_list, {OBIS_PARAMETERS_DISPLAY_AUTO, Class::ProfileGeneric, 3}}, // capture_objects
    {parameters_display_auto_period, {OBIS_PARAMETERS_DISPLAY_AUTO, Class::ProfileGeneric, 4}}, // capture_period
    {parameters_display_manual_list, {OBIS_PARAMETERS_DISPLAY_MANUAL, Class::ProfileGeneric, 3}}, // capture_objects
    {push_setup_destination, {OBIS_PUSH_SETUP_1, Class::PushSetup, 3}}, // send_destination_and_method
    {request_server_system_title, {OBIS_SECURITY_SETUP_DIDAZADURARE, Class::SecuritySetup, 5}}, // server_system_title
    {write_block_cipher_key, {OBIS_SECURITY_SETUP_DIDAZADURARE, Class::SecuritySetup, 2}}, // security_policy
    {write_authentication_key, {OBIS_SECURITY_SETUP_DIDAZADURARE, Class::SecuritySetup, 2}}, // security_policy
    {write_kek, {OBIS_SECURITY_SETUP_DIDAZADURARE, Class::SecuritySetup, 2}}, // security_policy
    {threshold_voltage_for_fixing_power_interrut,
     {OBIS_THRESHOLD_VOLTAGE_FOR_FIXING_POWER_INTERRUT, Class::Register, 2}}, // value
    {threshold_voltage_for_fixing_power_interrut_scaler,
     {OBIS_THRESHOLD_VOLTAGE_FOR_FIXING_POWER_INTERRUT, Class::Register, 3}}, // scaler_unit
    {threshold_fixing_overvoltage, {OBIS_THRESHOLD_FIXING_OVERVOLTAGE, Class::Register, 2}}, // value
    {threshold_fixing_overvoltage_scaler, {OBIS_THRESHOLD_FIXING_OVERVOLTAGE, Class::Register, 3}}, // scaler_unit
    {threshold_fixing_low_voltage, {OBIS_THRESHOLD_FIXING_LOW_VOLTAGE, Class::Register, 2}}, // value
    {threshold_fixing_low_voltage_scaler, {OBIS_THRESHOLD_FIXING_LOW_VOLTAGE, Class::Register, 3}}, // scaler_unit
    {threshold_fixing_over_tg, {OBIS_THRESHOLD_FIXING_OVER_TG, Class::Register, 2}}, // value
    {threshold_fixing_over_tg_scaler, {OBIS_THRESHOLD_FIXING_OVER_TG, Class::Register, 3}}, // scaler_unit
    {threshold_fixing_koeff_nonsymmetric_voltages,
     {OBIS_THRESHOLD_FIXING_KOEFF_NONSYMMETRIC_VOLTAGES, Class::Register, 2}}, // value
    {request_tervo5, TERVO5_TUPLE},
};
// clang-format on

const std::unordered_map<DLMS_ARCH_index, Info_Requesting_Data> mProfileRequests{
    {ARCH_LOG_U, get_records_event_U},
    {ARCH_LOG_I, get_records_event_I},
    {ARCH_LOG_RELE, get_records_event_rele},
    {ARCH_LOG_PROG, get_records_event_prog},
    {ARCH_LOG_EXT, get_records_event_ext},
    {ARCH_LOG_COM, get_records_event_com},
    {ARCH_LOG_ACCESS, get_records_event_access},
    {ARCH_LOG_DIAGNOS, get_records_event_diagnos},
    {ARCH_LOG_TG_POW, get_records_event_tg_pow},
    {ARCH_LOG_QUALITY, get_records_event_quality},
    // The three profiles are read by vendor commands.
    {ARCH_BILLING_MONTH, ProfileMonthTervo5},
    {ARCH_DAY, ProfileDayTervo5},
    {ARCH_LOAD_PROFILE, ProfileHourTervo5},
};
