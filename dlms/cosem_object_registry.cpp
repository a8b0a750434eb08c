// The COSEM object registry, in registration order. The logical name 0.0.96.1.3.255 is registered twice as
// class 1; lookups find the first. 0.0.40.0.0.255 (the current association) and the second and third push
// setups are registered although no request addresses them.

#include "dlms/cosem_object_registry.h"

#include "dlms/dlms_logical_names.h"

#include <algorithm>

// Builds the table at the first call and keeps it unchanged until the program ends. That first
// call copies the names from dlms_logical_names.h, so they must be initialised by then.
// GuruxController::add_objects walks the rows in this order at every connect, casts the class to a
// 16-bit id and parses the name; a name that does not parse loses only its own row, with a warning
// in the log. The adder is a label and not a key: add_event_logs stands in thirteen rows. The
// number after each row is kept by hand, so an inserted row shifts the numbers below it.
const std::vector<CosemObjectEntry> &cosem_object_registry()
{
    using Class = DLMS_OBJECT_TYPE;
    // clang-format off
    static const std::vector<CosemObjectEntry> registry{
        {Class::Data, TERVO5_OBIS, "add_obj_tervo5_object"}, // 1
        {Class::Data, "0.0.96.1.0.255", "add_obj_meter_number"}, // 2
        {Class::Data, "0.0.96.1.1.255", "add_obj_meter_type"}, // 3
        {Class::Data, "0.0.96.1.2.255", "add_obj_metrologic_soft_version"}, // 4
        {Class::Data, OBIS_MANUFACTURER_INFO, "add_obj_manufacturer_info"}, // 5
        {Class::Data, OBIS_VER_COMM_SOFT, "add_obj_communication_soft_version"}, // 6
        {Class::Data, OBIS_VER_COMM_SOFT_77, "add_obj_communication_soft_version"}, // 7
        {Class::Data, OBIS_CHECKSUM_NON_METROLOGICAL_VPO, "add_obj_checksum_non_metrological_vpo"}, // 8
        {Class::Data, "1.0.0.4.2.255", "add_obj_coeff_transformation_i"}, // 9
        {Class::Data, "1.0.0.4.3.255", "add_obj_coeff_transformation_u"}, // 10
        {Class::Data, "0.0.96.1.4.255", "add_obj_date_of_manufacture"}, // 11
        {Class::Clock, OBIS_CLOCK_MAIN, "add_obj_clock"}, // 12
        {Class::Register, "1.0.1.7.0.255", "add_obj_active_power"}, // 13
        {Class::Register, "1.0.1.8.0.255", "add_obj_active_energy_total"}, // 14
        {Class::Register, "1.0.1.8.1.255", "add_obj_active_energy_T1"}, // 15
        {Class::Register, "1.0.1.8.2.255", "add_obj_active_energy_T2"}, // 16
        {Class::Register, "1.0.1.8.3.255", "add_obj_active_energy_T3"}, // 17
        {Class::Register, "1.0.1.8.4.255", "add_obj_active_energy_T4"}, // 18
        {Class::Register, "1.0.11.7.0.255", "add_obj_amperage"}, // 19
        {Class::Register, "1.0.3.8.0.255", "add_obj_reactive_energy_import"}, // 20
        {Class::Register, "1.0.4.8.0.255", "add_obj_reactive_energy_export"}, // 21
        {Class::Register, "1.0.0.8.4.255", "add_obj_power_profile_interval"}, // 22
        {Class::Data, OBIS_VER_SPODES, "add_obj_spodes_version"}, // 23
        {Class::AssociationLogicalName, "0.0.40.0.0.255", "add_obj_ots"}, // 24
        {Class::AssociationLogicalName, OBIS_OTS_LOW_PASSWORD, "add_obj_ots"}, // 25
        {Class::AssociationLogicalName, OBIS_OTS_HIGH_PASSWORD, "add_obj_ots"}, // 26
        {Class::Register, "1.0.0.6.4.255", "add_obj_matched_voltage"}, // 27
        {Class::Register, "1.0.0.6.1.255", "add_obj_nominal_current"}, // 28
        {Class::Register, "1.0.0.6.3.255", "add_obj_max_current"}, // 29
        {Class::Register, "1.0.147.133.0.255", "add_obj_total_time_U_deviation_for_period"}, // 30
        {Class::Register, "1.0.148.36.0.255", "add_obj_overvoltage_count_for_period"}, // 31
        {Class::Register, "0.0.96.15.0.255", "add_obj_relay_operation_counter"}, // 32
        {Class::Register, "1.0.91.7.131.255", "add_obj_differential_current_curr_value"}, // 33
        {Class::Register, "1.0.91.7.132.255", "add_obj_differential_current_percent_current_value"}, // 34
        {Class::Register, "1.0.91.35.132.255", "add_obj_differential_current_percent_threschold"}, // 35
        {Class::Register, "1.0.91.44.132.255", "add_obj_differential_current_percent_threschold_by_time"}, // 36
        {Class::IecHdlcSetup, "0.1.22.0.0.255", "add_obj_spodes_params"}, // 37
        {Class::Limiter, "0.0.17.0.1.255", "add_obj_current_active_threshold_time_to_disable_enable"}, // 38
        {Class::Limiter, "0.0.17.0.2.255", "add_obj_voltage_active_threshold_time_to_disable_enable"}, // 39
        {Class::Limiter, "0.0.17.0.3.255", "add_obj_magnetic_active_threshold_time_to_disable_enable"}, // 40
        {Class::Limiter, "0.0.17.0.4.255", "add_obj_unbalance_current_active_threshold_time_to_disable_enable"}, // 41
        {Class::Limiter, "0.0.17.0.5.255", "add_obj_temperature_active_threshold_time_to_disable_enable"}, // 42
        {Class::Data, "0.0.97.98.11.255", "add_obj_filter_event_disable_relay"}, // 43
        {Class::RegisterMonitor, "0.0.16.1.1.255", "add_obj_relay_event_monitor"}, // 44
        {Class::Data, "0.0.96.20.5.255", "add_obj_terminal_block_cover_event_count"}, // 45
        {Class::Data, "0.0.96.20.6.255", "add_obj_terminal_block_cover_time_last_event"}, // 46
        {Class::Data, "0.0.96.220.6.255", "add_obj_terminal_block_cover_time_last_event"}, // 47
        {Class::Data, "0.0.96.20.7.255", "add_obj_terminal_block_cover_duration_last_event"}, // 48
        {Class::Data, "0.0.96.20.8.255", "add_obj_terminal_block_cover_total_time_events"}, // 49
        {Class::Data, "0.0.96.20.0.255", "add_obj_meter_box_event_count"}, // 50
        {Class::Data, "0.0.96.20.1.255", "add_obj_meter_box_time_last_event"}, // 51
        {Class::Data, "0.0.96.220.1.255", "add_obj_meter_box_time_last_event"}, // 52
        {Class::Data, "0.0.96.20.2.255", "add_obj_meter_box_duration_last_event"}, // 53
        {Class::Data, "0.0.96.20.3.255", "add_obj_meter_box_total_time_events"}, // 54
        {Class::Data, "0.0.96.20.15.255", "add_obj_mag_fields_event_count"}, // 55
        {Class::Data, "0.0.96.20.16.255", "add_obj_mag_fields_time_last_event"}, // 56
        {Class::Data, "0.0.96.220.16.255", "add_obj_mag_fields_time_last_event"}, // 57
        {Class::Data, "0.0.96.20.17.255", "add_obj_mag_fields_duration_last_event"}, // 58
        {Class::Data, "0.0.96.20.18.255", "add_obj_mag_fields_total_time_events"}, // 59
        {Class::Data, "0.0.96.20.10.255", "add_obj_radio_freq_fields_event_count"}, // 60
        {Class::Data, "0.0.96.20.11.255", "add_obj_radio_freq_fields_time_last_event"}, // 61
        {Class::Data, "0.0.96.220.11.255", "add_obj_radio_freq_fields_time_last_event"}, // 62
        {Class::Data, "0.0.96.20.12.255", "add_obj_radio_freq_fields_duration_last_event"}, // 63
        {Class::Data, "0.0.96.20.13.255", "add_obj_radio_freq_fields_total_time_events"}, // 64
        {Class::DisconnectControl, OBIS_RELAY_DISCONNECT_CONTROL, "add_obj_relay_disconnect_control"}, // 65
        {Class::ProfileGeneric, OBIS_INSTANT, "add_obj_instant_value"}, // 66
        {Class::ActivityCalendar, OBIS_ACTIVITY_CALENDAR, "add_obj_activity_calendar"}, // 67
        {Class::SpecialDaysTable, OBIS_SPEC_DAYS_ACTIVE, "add_obj_spec_days_table"}, // 68
        {Class::SpecialDaysTable, OBIS_SPEC_DAYS_PASSIVE, "add_obj_spec_days_table"}, // 69
        {Class::ProfileGeneric, OBIS_PROFILES_HOURS, "add_obj_profiles"}, // 70
        {Class::ProfileGeneric, OBIS_PROFILES_MONTH, "add_obj_profiles"}, // 71
        {Class::ProfileGeneric, OBIS_PROFILES_DAYS, "add_obj_profiles"}, // 72
        {Class::ProfileGeneric, OBIS_LOG_EVENT_U, "add_event_logs"}, // 73
        {Class::ProfileGeneric, OBIS_LOG_EVENT_I, "add_event_logs"}, // 74
        {Class::ProfileGeneric, OBIS_LOG_EVENT_RELE, "add_event_logs"}, // 75
        {Class::ProfileGeneric, OBIS_LOG_EVENT_PROG, "add_event_logs"}, // 76
        {Class::ProfileGeneric, OBIS_LOG_EVENT_EXT, "add_event_logs"}, // 77
        {Class::ProfileGeneric, OBIS_LOG_EVENT_COM, "add_event_logs"}, // 78
        {Class::ProfileGeneric, OBIS_LOG_EVENT_ACCSESS, "add_event_logs"}, // 79
        {Class::ProfileGeneric, OBIS_LOG_EVENT_DIAGNOS, "add_event_logs"}, // 80
        {Class::ProfileGeneric, OBIS_LOG_EVENT_TG_POW, "add_event_logs"}, // 81
        {Class::ProfileGeneric, OBIS_LOG_EVENT_QUALITY, "add_event_logs"}, // 82
        {Class::ProfileGeneric, OBIS_LOG_EVENT_TIME_CORRECTION, "add_event_logs"}, // 83
        {Class::ProfileGeneric, OBIS_LOG_EVENT_BLOCKING_RELAY, "add_event_logs"}, // 84
        {Class::ProfileGeneric, OBIS_LOG_EVENT_QUALITY_FOR_PERIOD, "add_event_logs"}, // 85
        {Class::Data, OBIS_SERIAL_NUMBER_DISPLAY, "add_obj_serial_number_display"}, // 86
        {Class::ProfileGeneric, OBIS_PARAMETERS_DISPLAY_AUTO, "add_obj_display_auto_manual"}, // 87
        {Class::ProfileGeneric, OBIS_PARAMETERS_DISPLAY_MANUAL, "add_obj_display_auto_manual"}, // 88
        {Class::PushSetup, OBIS_PUSH_SETUP_1, "add_obj_push_setup"}, // 89
        {Class::PushSetup, OBIS_PUSH_SETUP_2, "add_obj_push_setup"}, // 90
        {Class::PushSetup, OBIS_PUSH_SETUP_3, "add_obj_push_setup"}, // 91
        {Class::SecuritySetup, OBIS_SECURITY_SETUP_DIDAZADURARE, "add_obj_security_setup"}, // 92
        {Class::Register, OBIS_THRESHOLD_VOLTAGE_FOR_FIXING_POWER_INTERRUT, "add_obj_thresholds_quality_energy"}, // 93
        {Class::Register, OBIS_THRESHOLD_FIXING_OVERVOLTAGE, "add_obj_thresholds_quality_energy"}, // 94
        {Class::Register, OBIS_THRESHOLD_FIXING_LOW_VOLTAGE, "add_obj_thresholds_quality_energy"}, // 95
        {Class::Register, OBIS_THRESHOLD_FIXING_OVER_TG, "add_obj_thresholds_quality_energy"}, // 96
        {Class::Register, OBIS_THRESHOLD_FIXING_KOEFF_NONSYMMETRIC_VOLTAGES, "add_obj_thresholds_quality_energy"}, // 97
    };
    // clang-format on
    return registry;
}

// Scans the rows from the first and needs both keys to match: Register with 1.0.1.8.0.255 gives
// row 14, while Data with the same name gives nullptr. Data with 0.0.96.1.3.255 stops at row 5, so
// the entry returned names add_obj_manufacturer_info even when the caller asked with
// OBIS_VER_COMM_SOFT; row 6 is not reached. For the engine the two rows carry the same class and
// name, so only the adder text differs between them. A caller has to test the result before using
// it.
const CosemObjectEntry *find_cosem_object(DLMS_OBJECT_TYPE object_type, const std::string &logical_name)
{
    // The reference matters here: with plain auto this would be a local copy of all the rows, and
    // the pointer returned below would point into a vector destroyed at the return. Bound by
    // reference, it names the static table itself. If this happens to be the first use of the
    // registry, the call also builds the table, so a lookup needs no earlier setup and works
    // before any connect.
    const auto &registry = cosem_object_registry();
    // The search is linear and ends at the first match, so row order decides between rows with
    // equal keys; sorting the table or searching it from the end would change which of rows 5 and
    // 6 is found. A miss compares all 97 rows. The lambda holds the two arguments by reference,
    // which is enough because find_if finishes with it before this function returns.
    const auto it = std::find_if(registry.begin(), registry.end(), [&](const CosemObjectEntry &e) {
        // The class is compared first, so the text comparison runs only for rows of the wanted
        // class. Names are compared as text and not as parsed codes: 1.0.1.8.0 without its last
        // field, or 1.0.01.8.0.255 with a leading zero, finds nothing although a reader may take
        // it for row 14. A name built at run time must therefore be written exactly as in the
        // table: six decimal fields, dots between them, no padding and no spaces.
        return e.object_type == object_type && e.logical_name == logical_name;
    });
    // The end test has to come before the dereference, since end() refers to no element. The
    // expression &*it turns the iterator into a plain pointer to the row inside the static vector.
    // The registry keeps ownership: the caller must not delete the pointer, and may keep it for as
    // long as the program runs normally, because no row is added or moved after the table is
    // built.
    return it == registry.end() ? nullptr : &*it;
}
