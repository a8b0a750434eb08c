// The settings tab's page exchanges: each page's read queue, the decoding of its values and its writes.

#include "settings/widget_meter_settings.h"

#include "core/message_boxes.h"
#include "display/main_widget_display_data_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/electricity_quality_indicators_widget.h"
#include "settings/intervention_counter_wgt.h"
#include "settings/passport_data_wgt.h"
#include "settings/power_profile_settings_wgt.h"
#include "settings/push_settings_wgt.h"
#include "settings/security_setup_settings_wgt.h"
#include "settings/settings_codec.h"
#include "settings/settings_log.h"
#include "settings/settings_page_helpers.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"

#include <QVariantMap>

#include <cmath>

namespace {

using V = Version_Communication_Soft;

// An octet string reaches the tab as hexadecimal text, a date-time and a vendor answer as bytes.
QByteArray raw_bytes(const QVariant &value)
{
    // The variant's type decides the reading: a string such as "07E8" becomes the two bytes 07 E8,
    // while a byte array passes through unchanged. Taking the string's own bytes instead would
    // give four ASCII characters, and the byte offsets used by the callers would no longer fit.
    if (value.userType() == QMetaType::QString)
        return QByteArray::fromHex(value.toString().toLatin1());
    return value.toByteArray();
}

// Keeps the low 16 bits as an unsigned number, so a 16-bit value that arrived sign-extended is
// restored: -5536 becomes 60000. Anything wider is cut, 65541 to 5, and a value that cannot be
// converted to a number gives 0.
unsigned short low16(const QVariant &value)
{
    return static_cast<unsigned short>(value.toLongLong() & 0xFFFF);
}

} // namespace

// ============================================================================================== read queues

void widget_meter_settings::append_read(Info_Requesting_Data id, bool vendor)
{
    // Entries join at the back and a finished read leaves from the front, so the order of the
    // append_read calls in a queue builder is the order of the requests.
    queue_requests.append(RequestQueue::Entry(id, vendor));
}

// Like the other builders that test meter_detected first, this one returns before clearing, so
// without a detected meter the queue stays as it was. Otherwise the order is to clear, append and
// then set the progress step, once the queue holds its requests.
void widget_meter_settings::create_queue_impulse_outputs_requests()
{
    if (!meter_detected)
        return;
    clear_queue_requests();
    append_read(impulse_outputs_LED_opto, true);
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_time_correction_requests()
{
    if (!meter_detected)
        return;
    clear_queue_requests();
    append_read(time_correction, true);
    set_count_bar_increment();
}

// Clock and zone are queued without asking for a detected meter, so this page can be read before
// detection. The daylight saving switch is requested from firmware 7.6 on.
void widget_meter_settings::create_queue_meter_date_time_requests()
{
    clear_queue_requests();
    append_read(meter_system_time);
    append_read(meter_time_zone);
    if (version_fw >= V{7, 6})
        append_read(meter_summer_time_enabled);
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_display_data_requests()
{
    if (!meter_detected)
        return;
    clear_queue_requests();
    append_read(display_data_auto, true);
    append_read(display_data_manual, true);
    set_count_bar_increment();
}

// The interval is an ordinary read and the two send settings are vendor reads. Whether the last
// one is queued is decided by the page class itself, so the firmware rule for that list stays in
// one place.
void widget_meter_settings::create_queue_power_profile_interval_requests()
{
    if (!meter_detected)
        return;
    clear_queue_requests();
    append_read(power_profile_interval);
    append_read(period_send_profile_instance, true);
    if (PowerProfileSettingsWgt::list_send_data_supported(version_fw))
        append_read(list_send_data, true);
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_send_event_requests()
{
    clear_queue_requests();
    append_read(request_send_event_filter, true);
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_calculate_day_time_requests()
{
    if (!meter_detected)
        return;
    clear_queue_requests();
    append_read(calculate_day_and_hour, true);
    set_count_bar_increment();
}

// The firmware tests are cumulative: 7.5 gets only the baud rate and address, 7.6 also the login
// limits, and 7.8 all four requests.
void widget_meter_settings::create_queue_spodes_params_requests()
{
    clear_queue_requests();
    append_read(request_rs485_baudrate);
    append_read(request_spodes_address);
    if (version_fw >= V{7, 6})
        append_read(login_attempts_count_ban_time, true);
    if (version_fw >= V{7, 8})
        append_read(translate_packets_via_rs485, true);
    set_count_bar_increment();
}

// The rated currents need firmware 6.7, while the transformer coefficients depend on the build, so
// either pair can be queued without the other. On older firmware with a detected direct-connection
// build the queue ends up empty.
void widget_meter_settings::create_queue_requests_passport_data()
{
    clear_queue_requests();
    if (version_fw >= V{6, 7}) {
        append_read(nominal_current);
        append_read(max_current);
    }
    // Three of the three-phase builds count as transformer builds. While no meter is detected the
    // build cannot be relied on, so the condition below then asks for the coefficients anyway.
    const bool transformer_build = phase_build.meter_type == METER_TYPE_3PH &&
                                   (phase_build.build_type == BUILD_TYPE_2 || phase_build.build_type == BUILD_TYPE_3 ||
                                    phase_build.build_type == BUILD_TYPE_6);
    if (!meter_detected || transformer_build) {
        append_read(coeff_transform_i);
        append_read(coeff_transform_u);
    }
    set_count_bar_increment();
}

// The queue is cleared before the firmware test, so on versions below 6.7 it is left empty and no
// request from another page can go out in its place. The progress step is not touched in that
// case.
void widget_meter_settings::create_queue_differential_current_params()
{
    clear_queue_requests();
    if (version_fw < V{6, 7})
        return;
    for (Info_Requesting_Data id :
         {differetial_current_curr_value, differetial_current_percent_current_value,
          differetial_current_percent_threschold, differetial_current_percent_threschold_by_time})
        append_read(id);
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_requests_intervation_counters()
{
    clear_queue_requests();
    if (version_fw < V{6, 7})
        return;
    // The ids run in groups of five per counter and every fifth one, 89, 94 and 99, is left out
    // because it is the reset object, which holds nothing to read. decode_page_value relies on the
    // same spacing to find the counter and field.
    for (int id : {85, 86, 87, 88, 90, 91, 92, 93, 95, 96, 97, 98})
        append_read(Info_Requesting_Data(id));
    // The fourth counter, ids 100 to 103, is asked for only from firmware 8.0 on.
    if (version_fw >= V{8, 0})
        for (int id : {100, 101, 102, 103})
            append_read(Info_Requesting_Data(id));
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_requests_electricity_quality_indicators()
{
    clear_queue_requests();
    if (version_fw < V{6, 7})
        return;
    append_read(matched_voltage);
    // The thresholds and their factors are added from 7.8, the two totals below already from 6.9.
    // A 6.9 meter therefore gets three requests, and a 7.8 meter twelve, with the thresholds ahead
    // of the totals.
    if (version_fw >= V{7, 8})
        for (int id : {271, 270, 273, 272, 275, 274, 277, 276, 278})
            append_read(Info_Requesting_Data(id));
    if (version_fw >= V{6, 9}) {
        append_read(total_time_U_deviation_for_period);
        append_read(overvoltage_count_for_period);
    }
    set_count_bar_increment();
}

// Below firmware 8.0 no request is added, yet the progress step is still set for whatever the
// queue holds.
void widget_meter_settings::create_queue_requests_push_params()
{
    // Requests left from an interrupted read go first.
    if (version_fw >= V{8, 0})
        append_read(push_setup_destination);
    set_count_bar_increment();
}

void widget_meter_settings::create_queue_requests_security_setup_params()
{
    append_read(request_server_system_title);
    set_count_bar_increment();
}

// ============================================================================================== DLMS values

bool widget_meter_settings::decode_page_value(Info_Requesting_Data id, const QVariant &value)
{
    // Returns true as soon as the id belongs to one of these pages, even if the value itself was
    // unusable and the page kept its old contents. Ids that match neither a case nor the counter
    // range below are passed on to decode_control_value, whose result is returned.
    switch (int(id)) {
    case meter_system_time: {
        const QByteArray raw = raw_bytes(value);
        // A clock shorter than its date and time cannot be decoded: the editor keeps what it shows.
        if (raw.size() >= 8) {
            // The meter's wall time as it is, also in the computer's spring-forward hour.
            const QDate date = get_date_from_raw_byte_array(raw);
            // Bytes 5, 6 and 7 of a DLMS date-time are hour, minute and second; byte 4 is the day
            // of the week and is skipped. For 07 E8 03 1F 07 02 1E 00 the result is 31 March 2024,
            // 02:30:00.
            const QTime time(uint8_t(raw.at(5)), uint8_t(raw.at(6)), uint8_t(raw.at(7)));
            // DLMS marks an unspecified field with FF, and an hour of 255 makes the QTime invalid.
            // Such an answer changes nothing in the editor rather than showing a half-filled time.
            if (date.isValid() && time.isValid())
                date_time->set_date_time(QDateTime(date, time, Qt::UTC));
        }
        return true;
    }
    // The zone is stored twice: once as the editor's choice, which the user may change, and once
    // as what the meter reported. write_time_zone drops the second one, since a write makes it
    // uncertain.
    case meter_time_zone:
        date_time->set_time_zone(short(value.toInt()));
        date_time->set_meter_time_zone_read(short(value.toInt()));
        return true;
    case meter_summer_time_enabled:
        clear_writing_queue_spodes();
        date_time->set_enable_summer_time(value.toBool());
        return true;
    case coeff_transform_i:
        passport_data->set_coeff_transform_i(low16(value));
        return true;
    case coeff_transform_u:
        passport_data->set_coeff_transform_u(low16(value));
        return true;
    case nominal_current:
        passport_data->set_nominal_current(low16(value));
        return true;
    case max_current:
        passport_data->set_max_current(low16(value));
        return true;
    case differetial_current_curr_value:
        differential_current->set_diff_current_curr_value(low16(value));
        return true;
    case differetial_current_percent_current_value:
        differential_current->set_diff_current_percent_current(value.toInt());
        return true;
    case differetial_current_percent_threschold:
        differential_current->set_diff_current_percent_threshold(value.toInt());
        return true;
    case differetial_current_percent_threschold_by_time:
        differential_current->set_diff_current_percent_threshold_by_time(value.toInt());
        return true;
    // The page takes seconds and the signal takes whole minutes. A value of 1800 sends 30, and the
    // integer division drops any remainder, so 90 seconds would be announced as 1 minute.
    case power_profile_interval: {
        const unsigned short minutes = static_cast<unsigned short>(low16(value) / 60);
        power_profile->set_power_profile_seconds(low16(value));
        emit signal_interval_power_profile_changed(minutes);
        return true;
    }
    case request_rs485_baudrate:
        spodes_params->set_baudrate_rs485(PortSpeed(value.toInt()));
        return true;
    case request_spodes_address:
        spodes_params->set_spodes_address(low16(value));
        return true;
    case matched_voltage:
        quality_indicators->set_matched_voltage(low16(value));
        return true;
    case total_time_U_deviation_for_period:
        quality_indicators->set_TotalTimeDeviationU(value.toUInt());
        return true;
    case overvoltage_count_for_period:
        quality_indicators->set_OvervoltageCount(value.toUInt());
        return true;
    case threshold_voltage_for_fixing_power_interrut:
        quality_indicators->set_ThresholdVoltageForFixingPowerInterrut(value.toDouble());
        return true;
    case threshold_fixing_overvoltage:
        quality_indicators->set_ThresholdFixingOvervoltage(value.toDouble());
        return true;
    case threshold_fixing_low_voltage:
        quality_indicators->set_ThresholdFixingLowVoltage(value.toDouble());
        return true;
    case threshold_fixing_over_tg:
        quality_indicators->set_ThresholdFixingOverTg(value.toFloat());
        return true;
    case threshold_fixing_koeff_nonsymmetric_voltages:
        quality_indicators->set_ThresholdFixingKoeffNonsymmetricVoltages(low16(value));
        return true;
    // The four factors share one branch because any of them may be the one a threshold write is
    // waiting for. The factor must reach the page first: the resumed write checks scaler_known
    // before it sends.
    case threshold_voltage_for_fixing_power_interrut_scaler:
    case threshold_fixing_overvoltage_scaler:
    case threshold_fixing_low_voltage_scaler:
    case threshold_fixing_over_tg_scaler: {
        const float factor = value.toFloat();
        if (id == threshold_voltage_for_fixing_power_interrut_scaler)
            quality_indicators->set_ThresholdVoltageForFixingPowerInterrut_scaler(factor);
        else if (id == threshold_fixing_overvoltage_scaler)
            quality_indicators->set_ThresholdFixingOvervoltage_scaler(factor);
        else if (id == threshold_fixing_low_voltage_scaler)
            quality_indicators->set_ThresholdFixingLowVoltage_scaler(factor);
        else
            quality_indicators->set_ThresholdFixingOverTg_scaler(factor);
        if (quality_write_after_factor) {
            // The write that waited for this factor goes now; the factor read is done.
            const auto write = quality_write_after_factor;
            // The pointer is emptied before the call, not after it, because the write method may
            // call read_quality_factor_first again and store a new pointer, which a later reset
            // would erase.
            quality_write_after_factor = nullptr;
            // The factor request is taken off here because the write starts a new exchange from
            // inside the decoding of its answer. The test for an empty queue guards pop_front,
            // which is undefined on an empty container.
            if (!queue_requests.empty())
                queue_requests.pop_front();
            (this->*write)();
        }
        return true;
    }
    // Address and port are set together, and only if the text yields both; otherwise the page
    // keeps its earlier destination. The value still counts as handled.
    case push_setup_destination: {
        QString address;
        QString port;
        if (settings_codec::push_destination_from_text(value.toString(), address, port)) {
            push_settings->push1_set_ip(address);
            push_settings->push1_set_port_text(port);
        }
        return true;
    }
    case request_server_system_title:
        security_setup->set_server_system_title(value.toString().toLatin1());
        return true;
    case request_serial_number_display:
        nbfi_settings->set_fix_number_display(raw_bytes(value));
        return true;
    default:
        break;
    }
    // Works because the counters' ids are contiguous, five to a counter, in the order of the
    // Counter enum. An offset of 7 gives counter 7 / 5 = 1 and field 7 % 5 = 2, the total duration
    // of the second counter. Inserting an id inside this range would shift the values of all
    // counters after it.
    if (id >= terminal_block_cover_event_count && id <= radio_freq_fields_time_last_event) {
        const int offset = int(id) - int(terminal_block_cover_event_count);
        const int counter = offset / 5;
        const int field = offset % 5;
        // A remainder outside the page's fields is not a value to show, so such an id goes on to
        // decode_control_value instead of being stored under a field that does not exist.
        if (field < InterventionCounterWgt::FieldCount) {
            // Ids per counter: count, last duration, total duration, time of the last event, reset object.
            intervention_counters->set_value(InterventionCounterWgt::Counter(counter),
                                             InterventionCounterWgt::Field(field), value.toUInt());
            return true;
        }
    }
    return decode_control_value(id, value);
}

void widget_meter_settings::show_billing_moment(const QByteArray &answer)
{
    // An answer the codec cannot decode leaves the page's moment as it was; the zero here is never
    // shown in its place.
    uint32_t seconds = 0;
    if (settings_codec::billing_moment_from_answer(answer, seconds))
        calculation_date_time->set_calculation_date_time(seconds);
}

// ============================================================================================== pulse outputs

void widget_meter_settings::read_LED_outputs_params()
{
    ensure_pages();
    if (!meter_detected)
        return;
    // The builder is handed over as a member pointer, so the same start routine serves every page
    // and only the queue contents differ. The builder repeats the meter_detected test because it
    // can also be called on its own.
    start_button_read(30, &widget_meter_settings::create_queue_impulse_outputs_requests);
}

void widget_meter_settings::send_writing_impulse_data_outputs(const QByteArray &command)
{
    ensure_pages();
    if (!meter_detected)
        return;
    writing_pulse_outputs = true;
    send_single_tervo5(impulse_outputs_LED_opto, command);
}

// ============================================================================================== time keeping

void widget_meter_settings::read_time_correction()
{
    ensure_pages();
    if (!meter_detected)
        return;
    start_button_read(30, &widget_meter_settings::create_queue_time_correction_requests);
}

void widget_meter_settings::write_time_correction()
{
    ensure_pages();
    if (!meter_detected)
        return;
    // The page supplies the value and settings_codec turns it into the command bytes, so the byte
    // layout stays out of this class. The id is the one the vendor read of this page uses.
    send_single_tervo5(time_correction,
                       settings_codec::time_correction_command(time_correction_page()->get_time_correction()));
}

void widget_meter_settings::read_date_time_params()
{
    ensure_pages();
    start_button_read(30, &widget_meter_settings::create_queue_meter_date_time_requests);
}

void widget_meter_settings::write_meter_date_time_spodes()
{
    ensure_pages();
    // SPODES writes here follow one order: begin_spodes_write, then the entries, then
    // send_spodes_head, which starts with the entry at the head. An entry added after the send
    // would not be part of what the send started with.
    begin_spodes_write();
    // The clock takes the editor's seconds too: without them a meter set to the computer's time would run up to a
    // minute slow.
    const QByteArray value = get_byte_array_from_date_time(date_time->wall_date_time(), true);
    // The last field of an entry is the method number. It is 0 for attribute writes such as this
    // one, and 1 or 2 for the REQUEST_METHOD entries further down.
    writing_queue_for_spodes1.emplace_back(meter_system_time, REQUEST_WRITE, QVariant(value), 0);
    send_spodes_head();
}

void widget_meter_settings::write_time_zone()
{
    ensure_pages();
    // Checked before anything is queued or forgotten, so a missing choice leaves both the exchange
    // state and the zone last read from the meter untouched.
    if (!date_time->time_zone_chosen()) {
        settings_ui::ask_for_a_choice(this, tr("Часовой пояс"));
        return;
    }
    // Whether the meter takes the new zone is not known until it is read again.
    date_time->forget_meter_time_zone();
    begin_spodes_write();
    // The variant's C++ type carries the width and sign of the value. A plain int would make it a
    // 32-bit value, so the cast to short is part of the request and not decoration.
    writing_queue_for_spodes1.emplace_back(meter_time_zone, REQUEST_WRITE,
                                           QVariant::fromValue<short>(date_time->get_time_zone()), 0);
    send_spodes_head();
}

void widget_meter_settings::write_enable_summer_time()
{
    ensure_pages();
    begin_spodes_write();
    writing_queue_for_spodes1.emplace_back(meter_summer_time_enabled, REQUEST_WRITE,
                                           QVariant(date_time->get_enable_summer_time()), 0);
    send_spodes_head();
}

void widget_meter_settings::read_calculate_date_time()
{
    ensure_pages();
    start_button_read(0, &widget_meter_settings::create_queue_calculate_day_time_requests);
}

void widget_meter_settings::write_calculate_date_time()
{
    ensure_pages();
    send_single_tervo5(calculate_day_and_hour,
                       settings_codec::billing_moment_command(calculation_date_time->get_calculation_date_time()));
}

// ============================================================================================== display lists

QByteArray widget_meter_settings::configure_data_display_auto_1f() const
{
    // The page pointer is used on the next line, so ensure_pages has to come first, even in this
    // const method. The same holds for the three methods below.
    ensure_pages();
    return settings_codec::display_auto_command(display_data->get_auto_data1f());
}

QByteArray widget_meter_settings::configure_data_display_auto_3f() const
{
    ensure_pages();
    return settings_codec::display_auto_command(display_data->get_auto_data3f());
}

QByteArray widget_meter_settings::configure_data_display_manual_1f() const
{
    ensure_pages();
    const MainWidgetDisplayDataWgt &d = *display_data;
    // The groups are told apart by position. A single-phase meter has no per-phase grid list, so
    // an empty fourth group holds its place; leaving it out would move date and time, quality
    // pages and consumed power one position forward.
    return settings_codec::display_manual_command(
        {d.get_manual_data_obis_info1f(), d.get_manual_data_obis_energy_use1f(),
         d.get_manual_data_obis_electric_grid_common1f(), {}, d.get_manual_data_obis_date_time1f(),
         d.get_manual_data_obis_quality_pages1f(), d.get_manual_data_obis_consumed_power1f()});
}

QByteArray widget_meter_settings::configure_data_display_manual_3f() const
{
    ensure_pages();
    const MainWidgetDisplayDataWgt &d = *display_data;
    return settings_codec::display_manual_command(
        {d.get_manual_data_obis_info3f(), d.get_manual_data_obis_energy_use3f(),
         d.get_manual_data_obis_electric_grid_common3f(), d.get_manual_data_obis_electric_grid_phase3f(),
         d.get_manual_data_obis_date_time3f(), d.get_manual_data_obis_quality_pages3f(),
         d.get_manual_data_obis_consumed_power3f()});
}

void widget_meter_settings::parse_display_data_auto(const QByteArray &answer)
{
    ensure_pages();
    QList<QVariant> codes;
    // The codes reach the page only after a successful decoding, so a refused answer cannot wipe
    // the list on screen. The answer carries no phase information; phase_type picks the list, and
    // with any other type the codes are dropped.
    if (!settings_codec::display_auto_from_answer(answer, codes))
        return;
    if (phase_type == METER_TYPE_3PH)
        display_data->set_auto_data3f(codes);
    else if (phase_type == METER_TYPE_1PH)
        display_data->set_auto_data1f(codes);
}

void widget_meter_settings::parse_display_data_manual(const QByteArray &answer)
{
    ensure_pages();
    // Unlike the automatic list, this decoding reports no failure, so whatever it returns replaces
    // the list shown, even when it is empty.
    const QList<QVariant> codes = settings_codec::display_manual_from_answer(answer);
    if (phase_type == METER_TYPE_3PH)
        display_data->set_manual_data3f(codes);
    else if (phase_type == METER_TYPE_1PH)
        display_data->set_manual_data1f(codes);
}

// Handles the answer to a display read and to a display write alike. The result is false for an
// odd automatic answer outside a write; in the other cases it comes from the next write or from
// end_button_exchange.
bool widget_meter_settings::parse_display_answer(const QByteArray &answer, bool automatic)
{
    // The automatic list must have an even length: 6 bytes go on to the parser, 7 are refused here
    // before anything on the page changes.
    if (automatic && answer.size() % 2 != 0) {
        // An answer the parser refuses ends a running display write instead of leaving it waiting.
        if (!writing_display_list)
            return false;
        // Dropping the remaining writes keeps the manual list of write_display_all from being sent
        // after its automatic partner failed.
        clear_writing_data();
        return end_button_exchange();
    }
    if (automatic)
        parse_display_data_auto(answer);
    else
        parse_display_data_manual(answer);
    // The order of the operands matters: the next queued list is sent if there is one, and only
    // when there is none does the exchange end. Ending first would cut off the second list of
    // write_display_all.
    if (writing_display_list)
        return next_tervo5_write_if_any() || end_button_exchange();
    return end_button_exchange();
}

void widget_meter_settings::read_display_list(Info_Requesting_Data id)
{
    if (!meter_detected)
        return;
    button_exchange = true;
    emit signal_stop_keep_alive();
    clear_queue_requests();
    append_read(id, true);
    // Has to follow the append and precede set_count_bar, because the starting position of the bar
    // is computed from count_bar_increment, which must already belong to this queue.
    set_count_bar_increment();
    disable_buttons();
    set_count_bar(30 - count_bar_increment);
    start_requests();
}

// Reading is the same for both phase types, since the request names only the list.
// parse_display_data_auto later chooses the single-phase or three-phase page by phase_type, and
// the manual reads work the same way.
void widget_meter_settings::read_display_auto_1f()
{
    ensure_pages();
    read_display_auto_3f();
}

void widget_meter_settings::read_display_auto_3f()
{
    ensure_pages();
    read_display_list(display_data_auto);
}

void widget_meter_settings::read_display_manual_1f()
{
    ensure_pages();
    read_display_manual_3f();
}

void widget_meter_settings::read_display_manual_3f()
{
    ensure_pages();
    read_display_list(display_data_manual);
}

void widget_meter_settings::write_display_list(Info_Requesting_Data id, const QByteArray &command)
{
    // Old vendor writes are dropped even if the new command is then refused, so they cannot go out
    // with a later exchange.
    clear_writing_data();
    if (command.isEmpty()) {
        MessageBoxes::information(nullptr, tr("Ошибка числа параметров"), tr("Должно быть не менее 2 параметров"));
        return;
    }
    // Raised only once there is a command to send. parse_display_answer uses it to tell a write
    // from a read, so setting it before the empty check would make a later read look like a write.
    writing_display_list = true;
    send_single_tervo5(id, command);
}

void widget_meter_settings::write_display_auto_1f()
{
    ensure_pages();
    write_display_list(display_data_auto, configure_data_display_auto_1f());
}

void widget_meter_settings::write_display_auto_3f()
{
    ensure_pages();
    write_display_list(display_data_auto, configure_data_display_auto_3f());
}

void widget_meter_settings::write_display_manual_1f()
{
    ensure_pages();
    write_display_list(display_data_manual, configure_data_display_manual_1f());
}

void widget_meter_settings::write_display_manual_3f()
{
    ensure_pages();
    write_display_list(display_data_manual, configure_data_display_manual_3f());
}

void widget_meter_settings::write_display_all()
{
    ensure_pages();
    if (!meter_detected)
        return;
    // Both commands stay empty when phase_type is neither single-phase nor three-phase, and the
    // check below then stops the write with the same message as a list that is too short.
    QByteArray automatic;
    QByteArray manual;
    if (phase_type == METER_TYPE_1PH) {
        automatic = configure_data_display_auto_1f();
        manual = configure_data_display_manual_1f();
    } else if (phase_type == METER_TYPE_3PH) {
        automatic = configure_data_display_auto_3f();
        manual = configure_data_display_manual_3f();
    }
    clear_writing_data();
    // Both lists are checked before either is sent, so the meter does not receive a new automatic
    // list while the manual one is refused.
    if (automatic.isEmpty() || manual.isEmpty()) {
        MessageBoxes::information(nullptr, tr("Ошибка числа параметров"),
                                  tr("Должно быть не менее 2 параметров для дисплея авто и вручную"));
        return;
    }
    // Both lists are queued but only the automatic one is sent here. The manual one follows from
    // parse_display_answer through next_tervo5_write_if_any, so the order of these two entries
    // must match the send_data call at the end.
    current_writing_data.emplace_back(display_data_auto, true, REQUEST_WRITE, automatic);
    current_writing_data.emplace_back(display_data_manual, true, REQUEST_WRITE, manual);
    writing_display_list = true;
    set_count_bar_increment_current_writing_data();
    set_count_bar(10);
    send_data(display_data_auto, REQUEST_WRITE, automatic, true);
}

// ============================================================================================== passport

void widget_meter_settings::write_coeffs_transform()
{
    ensure_pages();
    begin_spodes_write();
    // Both coefficients are queued before the head is sent, so one button press writes the pair.
    // The unsigned 16-bit type matches the reading through low16: 40000 stays 40000, where a
    // signed short would turn it negative.
    writing_queue_for_spodes1.emplace_back(coeff_transform_i, REQUEST_WRITE,
                                           QVariant::fromValue<ushort>(passport_data->get_coeff_transform_i()), 0);
    writing_queue_for_spodes1.emplace_back(coeff_transform_u, REQUEST_WRITE,
                                           QVariant::fromValue<ushort>(passport_data->get_coeff_transform_u()), 0);
    send_spodes_head();
}

void widget_meter_settings::write_max_current()
{
    ensure_pages();
    begin_spodes_write();
    writing_queue_for_spodes1.emplace_back(max_current, REQUEST_WRITE,
                                           QVariant::fromValue<ushort>(ushort(passport_data->get_max_current())), 0);
    send_spodes_head();
}

void widget_meter_settings::write_differential_current_params()
{
    ensure_pages();
    begin_spodes_write();
    // Only the two thresholds are written. The present current and its percentage, which are read
    // together with them, are measurements and have no entry here.
    writing_queue_for_spodes1.emplace_back(
        differetial_current_percent_threschold, REQUEST_WRITE,
        QVariant::fromValue<ushort>(ushort(differential_current->get_diff_current_percent_threshold())), 0);
    writing_queue_for_spodes1.emplace_back(
        differetial_current_percent_threschold_by_time, REQUEST_WRITE,
        QVariant::fromValue<ushort>(ushort(differential_current->get_diff_current_percent_threshold_by_time())), 0);
    send_spodes_head();
}

// ============================================================================================== power quality

void widget_meter_settings::write_quality_value(Info_Requesting_Data id, const QVariant &value)
{
    begin_spodes_write();
    // A threshold write also discards pending vendor writes; the matched voltage leaves them in
    // place.
    if (id != matched_voltage)
        clear_writing_data();
    writing_queue_for_spodes1.emplace_back(id, REQUEST_WRITE, value, 0);
    send_spodes_head();
}

// Puts off a threshold write until its factor is known. It stores the write method, queues the
// factor as the only request and starts reading; decode_page_value hands the factor to the page
// and then calls the stored method again. The pointer is set before start_requests so that the
// answer finds it.
bool widget_meter_settings::read_quality_factor_first(int scaler_request, void (widget_meter_settings::*write)())
{
    quality_write_after_factor = write;
    button_exchange = true;
    emit signal_stop_keep_alive();
    disable_buttons();
    clear_queue_requests();
    append_read(Info_Requesting_Data(scaler_request));
    set_count_bar_increment();
    set_count_bar(0);
    start_requests();
    return true;
}

void widget_meter_settings::write_matched_voltage()
{
    ensure_pages();
    write_quality_value(matched_voltage, QVariant::fromValue<ushort>(quality_indicators->matched_voltage_to_write()));
}

// May run twice for one button press. The first pass finds no factor, starts its read and returns
// without writing; the second is called from decode_page_value and sends the value. The other
// thresholds with a factor follow the same path.
void widget_meter_settings::write_ThresholdVoltageForFixingPowerInterrut()
{
    ensure_pages();
    using Q = ElectricityQualityIndicatorsWidget;
    if (!quality_indicators->scaler_known(Q::Scaler::Interruption)) {
        read_quality_factor_first(threshold_voltage_for_fixing_power_interrut_scaler,
                                  &widget_meter_settings::write_ThresholdVoltageForFixingPowerInterrut);
        return;
    }
    // Rounding comes before the narrowing because a scaled floating-point value can land just
    // under the whole number: 22999.998 becomes 23000, where a bare cast would send 22999.
    write_quality_value(threshold_voltage_for_fixing_power_interrut,
                        QVariant::fromValue<short>(short(std::lround(
                            quality_indicators->get_ThresholdVoltageForFixingPowerInterrut()))));
}

void widget_meter_settings::write_ThresholdFixingOvervoltage()
{
    ensure_pages();
    using Q = ElectricityQualityIndicatorsWidget;
    if (!quality_indicators->scaler_known(Q::Scaler::Overvoltage)) {
        read_quality_factor_first(threshold_fixing_overvoltage_scaler,
                                  &widget_meter_settings::write_ThresholdFixingOvervoltage);
        return;
    }
    write_quality_value(threshold_fixing_overvoltage,
                        QVariant::fromValue<short>(short(std::lround(quality_indicators->get_ThresholdFixingOvervoltage()))));
}

void widget_meter_settings::write_ThresholdFixingLowVoltage()
{
    ensure_pages();
    using Q = ElectricityQualityIndicatorsWidget;
    if (!quality_indicators->scaler_known(Q::Scaler::Dip)) {
        read_quality_factor_first(threshold_fixing_low_voltage_scaler,
                                  &widget_meter_settings::write_ThresholdFixingLowVoltage);
        return;
    }
    write_quality_value(threshold_fixing_low_voltage,
                        QVariant::fromValue<short>(quality_indicators->get_ThresholdFixingLowVoltage()));
}

void widget_meter_settings::write_ThresholdFixingOverTg()
{
    ensure_pages();
    using Q = ElectricityQualityIndicatorsWidget;
    if (!quality_indicators->scaler_known(Q::Scaler::Tangent)) {
        read_quality_factor_first(threshold_fixing_over_tg_scaler, &widget_meter_settings::write_ThresholdFixingOverTg);
        return;
    }
    // This threshold goes out as an unsigned 32-bit value, unlike the voltage thresholds, which
    // are signed 16-bit. The types are not interchangeable, since the variant passes its type on
    // with the number.
    write_quality_value(threshold_fixing_over_tg,
                        QVariant::fromValue<uint>(uint(std::lround(quality_indicators->get_ThresholdFixingOverTg()))));
}

void widget_meter_settings::write_ThresholdFixingKoeffNonsymmetricVoltages()
{
    ensure_pages();
    // No factor is involved for this threshold, so it is sent at once, without the scaler_known
    // test of its neighbours.
    write_quality_value(threshold_fixing_koeff_nonsymmetric_voltages,
                        QVariant::fromValue<short>(
                            short(quality_indicators->get_ThresholdFixingKoeffNonsymmetricVoltages())));
}

// ============================================================================================== tamper counters

void widget_meter_settings::reset_intervention_counter(int counter)
{
    // From firmware 7.9 three of the counters have a separate object for the reset; before that
    // the reset method is called on the object holding the time of the last event. For magnetic
    // fields, 7.8 uses mag_fields_time_last_event and 7.9 uses mag_fields_time_last_event_reset79.
    const bool new_objects = version_fw >= V{7, 9};
    Info_Requesting_Data object = radio_freq_fields_time_last_event_reset;
    switch (counter) {
    case InterventionCounterWgt::TerminalBlockCover:
        reset_terminal_block_cover = true;
        object = new_objects ? terminal_block_cover_time_last_event_reset79 : terminal_block_cover_time_last_event;
        break;
    case InterventionCounterWgt::MeterBox:
        reset_meter_box = true;
        object = new_objects ? meter_box_time_last_event_reset79 : meter_box_time_last_event;
        break;
    case InterventionCounterWgt::MagFields:
        reset_mag_fields = true;
        object = new_objects ? mag_fields_time_last_event_reset79 : mag_fields_time_last_event;
        break;
    // The radio counter keeps the object preset above for every firmware version. Any counter
    // number without a case of its own also lands here, so a new counter needs its own case or it
    // would reset this one.
    default:
        reset_radio_freq_fields = true;
        break;
    }
    begin_spodes_write();
    // A reset is a method call, not a write: method 1 of the chosen object, with an empty variant
    // because there is no value to pass.
    writing_queue_for_spodes1.emplace_back(object, REQUEST_METHOD, QVariant(), 1);
    send_spodes_head();
}

void widget_meter_settings::reset_counter_opening_terminal_block_cover()
{
    ensure_pages();
    reset_intervention_counter(InterventionCounterWgt::TerminalBlockCover);
}

void widget_meter_settings::reset_counter_opening_meter_box()
{
    ensure_pages();
    reset_intervention_counter(InterventionCounterWgt::MeterBox);
}

void widget_meter_settings::reset_counter_mag_fields()
{
    ensure_pages();
    reset_intervention_counter(InterventionCounterWgt::MagFields);
}

void widget_meter_settings::reset_counter_radio_freq_fileds()
{
    ensure_pages();
    reset_intervention_counter(InterventionCounterWgt::RadioFreqFields);
}

// ============================================================================================== SPODES parameters

void widget_meter_settings::write_spodes_params()
{
    ensure_pages();
    begin_spodes_write();
    // Must stay ahead of the entries below. This button fills two lists, SPODES writes and vendor
    // commands, and clearing later would throw away the commands just added.
    clear_writing_data();
    reboot_after_writes = true;
    // The baud rate of an HDLC setup is an enum; a conformant meter refuses any other type.
    writing_queue_for_spodes1.emplace_back(
        request_rs485_baudrate, REQUEST_WRITE,
        QVariant::fromValue<signed char>(static_cast<signed char>(spodes_params->get_baud_opto())), 0);
    writing_queue_for_spodes1.emplace_back(request_spodes_address, REQUEST_WRITE,
                                           QVariant::fromValue<ushort>(spodes_params->get_SPODES_address()), 0);
    if (version_fw >= V{7, 6})
        current_writing_data.emplace_back(
            login_attempts_count_ban_time, true, REQUEST_WRITE,
            settings_codec::login_attempts_command(uint8_t(spodes_params->get_attepts_count()),
                                                   spodes_params->get_ban_time()));
    if (version_fw >= V{7, 8})
        current_writing_data.emplace_back(
            login_attempts_count_ban_time, true, REQUEST_WRITE,
            settings_codec::rs485_translation_command(nbfi_settings->get_translation_packets_via_RS385(),
                                                      spodes_params->get_answer_packet_delay()));
    transmitt_flag = true;
    // The count starts again for this exchange, so requests that went unanswered earlier do not
    // add to it.
    no_answer_count = 0;
    set_count_bar(0);
    send_spodes_head();
}

// ============================================================================================== load profile

void widget_meter_settings::write_power_profile_settings()
{
    ensure_pages();
    power_profile_interval_written = true;
    const unsigned seconds = power_profile->get_power_profile_seconds();
    begin_spodes_write();
    // The interval is written in seconds, the same unit in which decode_page_value reads it; only
    // the change signal uses minutes. An unsigned 16-bit value ends at 65535 seconds, a little
    // over 18 hours.
    writing_queue_for_spodes1.emplace_back(power_profile_interval, REQUEST_WRITE,
                                           QVariant::fromValue<ushort>(ushort(seconds)), 0);
    send_spodes_head();
}

void widget_meter_settings::write_send_interval_profile_settings()
{
    ensure_pages();
    send_single_tervo5(period_send_profile_instance,
                       settings_codec::period_send_profile_command(
                           uint16_t(power_profile->get_period_send_instance_profile())));
}

void widget_meter_settings::write_list_send_data_tervo5()
{
    ensure_pages();
    send_single_tervo5(list_send_data, settings_codec::list_send_data_command(power_profile->get_list_send_data_tervo5()));
}

// ============================================================================================== push and events

void widget_meter_settings::write_push_settings()
{
    ensure_pages();
    const QString address = push_settings->get_ip();
    // The address is checked before begin_spodes_write, so a refused one costs only the message
    // and no exchange is left half started.
    if (!is_ip_address(address)) {
        MessageBoxes::critical(this, tr("Ошибка"), tr("Адрес сервера должен быть IPv4-адресом."));
        return;
    }
    begin_spodes_write();
    clear_writing_data();
    // Address and port form a single attribute of the push object, so they are joined into one
    // value and cannot be written separately. The port is taken as text, the form in which the
    // page also receives it after a read.
    writing_queue_for_spodes1.emplace_back(
        push_setup_destination, REQUEST_WRITE,
        settings_codec::push_destination_value(address, push_settings->port_text_to_write()), 0);
    send_spodes_head();
}

void widget_meter_settings::send_push(quint8 type)
{
    ensure_pages();
    qCDebug(lcSettings) << "Sending push" << type;
    begin_spodes_write();
    clear_writing_data();
    // Calls method 1 of the DLMS push setup object, which makes the meter send its push. The zero
    // is the method's parameter: fromValue<char> keeps it an 8-bit value, where a plain 0 would
    // travel as an int.
    writing_queue_for_spodes1.emplace_back(push_setup_destination, REQUEST_METHOD, QVariant::fromValue<char>(0), 1);
    send_spodes_head();
}

void widget_meter_settings::write_send_events_filter()
{
    ensure_pages();
    send_single_tervo5(request_tervo5, settings_codec::event_filter_command(send_events_filter->get_send_events_filter()));
}

// ============================================================================================== security keys

void widget_meter_settings::write_security_setup_keys()
{
    ensure_pages();
    const QByteArray kek_for_encrypt = security_setup->getKEK_ForEncrypt();
    const QByteArray authenticate = security_setup->getAutheticateKey();
    const QByteArray block_cipher = security_setup->getBlockCipherKey();
    const QByteArray kek = security_setup->getKEK();
    // Every key is exactly 16 bytes: 32 hexadecimal digits.
    const auto key_ok = [](const QByteArray &k, bool optional) {
        return (optional && k.isEmpty()) || k.size() == 32;
    };
    // The key used for encryption is required, since the others are wrapped with it; each of the
    // others may be left empty and is then not changed. The size is that of the text, so 32
    // characters stand for 16 bytes.
    if (!key_ok(kek_for_encrypt, false) || !key_ok(authenticate, true) || !key_ok(block_cipher, true) ||
        !key_ok(kek, true)) {
        MessageBoxes::critical(this, tr("Ошибка размера ключа"), tr("Размер ключа должен быть равен 16 байт."));
        return;
    }
    // Runs after the length check, so only optional keys can still be empty here, and those are
    // skipped. The first key with a wrong character stops the write.
    for (const QByteArray *k : {&kek_for_encrypt, &authenticate, &block_cipher, &kek}) {
        if (!k->isEmpty() && !security_setup->isHexByteArray(*k)) {
            MessageBoxes::critical(this, tr("Ошибка"), tr("Ключ должен состоять из шестнадцатеричных цифр."));
            return;
        }
    }
    // Only filled-in keys enter the map, so an absent name means that key is left alone. The map
    // holds its own values, which is why the page can be cleared below before the request is sent.
    QVariantMap keys;
    keys.insert(QStringLiteral("kek_for_encrypt"), kek_for_encrypt);
    if (!kek.isEmpty())
        keys.insert(QStringLiteral("kek"), kek);
    if (!block_cipher.isEmpty())
        keys.insert(QStringLiteral("block_cipher_key"), block_cipher);
    if (!authenticate.isEmpty())
        keys.insert(QStringLiteral("authenticate_key"), authenticate);
    // The encryption key is always in the map, so a size of 1 means there is nothing for it to
    // wrap. With a block cipher key added the size is 2 and the write goes on.
    if (keys.size() == 1) {
        MessageBoxes::critical(this, tr("Ошибка"), tr("Не задано ни одного ключа для записи."));
        return;
    }
    begin_spodes_write();
    clear_writing_data();
    // Method 2 of the DLMS security setup object transfers keys. All of them travel in this one
    // call, so the meter gets the new set in a single request. Every check has passed by now, and
    // a refused entry leaves the fields filled for correction.
    writing_queue_for_spodes1.emplace_back(write_authentication_key, REQUEST_METHOD, QVariant(keys), 2);
    // The keys now travel with the request alone; the page forgets them.
    security_setup->clear_keys();
    send_spodes_head();
}
