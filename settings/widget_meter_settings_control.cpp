// The settings tab's exchange for the load-relay page: its read queue, the relay switches, the control mode, the
// power limiter, the disconnect causes, the terminal-block rule, the relay-position circuit and the relay timers,
// and the answers of all of them; and the same for the IEC 60870-5-104 page.

#include "settings/widget_meter_settings.h"

#include "settings/settings_page_helpers.h"

#include "control/iec_settings_wgt.h"
#include "control/relay_modes.h"
#include "control/scheduler_settings.h"
#include "control/widget_control_power.h"
#include "settings/settings_log.h"
#include "settings/settings_page_helpers.h"
#include "settings/settings_tervo5_commands.h"

#include <QSpinBox>

namespace {

// The disconnect causes' ids in row order: threshold, time to disconnect, time to reconnect of each cause.
constexpr int first_cause = current_active_threshold;
// is_cause treats the ids from first to last as one plain integer interval, so these fifteen
// enumerators must stay consecutive, with the three of each cause together. An enumerator inserted
// among them would shift the signal table and the attribute arithmetic below.
constexpr int last_cause = temperature_time_to_enable;

bool is_cause(int id)
{
    return id >= first_cause && id <= last_cause;
}

// A threshold is attribute 3 of its limiter, the two times attributes 6 and 7.
bool is_threshold(int id)
{
    // The offset from first_cause gives the place within a cause: offset 3 leaves 0 and is the
    // voltage threshold, offset 4 leaves 1 and is its time to disconnect. The result means
    // something only for ids that pass is_cause.
    return (id - first_cause) % 3 == 0;
}

} // namespace

// Needs control_power to exist already, and must run once for each page object: Qt would keep a
// second set of connections beside the first, and one press would then write twice.
void widget_meter_settings::connect_control_power_page()
{
    using T = widget_meter_settings;
    using P = Widget_Control_Power;
    connect(control_power, &P::signal_disable_relay, this, &T::disable_relay);
    connect(control_power, &P::signal_enable_relay, this, &T::enable_relay);
    connect(control_power, &P::signal_write_relay_work_mode, this, &T::write_relay_work_mode);
    connect(control_power, &P::signal_write_data_, this, &T::send_request_on_buttons_control_power);
    // The position in this table is the meaning: entry i is tied to first_cause + i, so entry 4
    // must be the voltage time to disconnect. Swapping two entries would write a value to the
    // wrong attribute without any compile error.
    void (P::*const cause_signals[15])() = {
        &P::WriteCurrent_active_threshold,          &P::WriteCurrent_active_time_to_disable,
        &P::WriteCurrent_active_time_to_enable,     &P::WriteVoltage_active_threshold,
        &P::WriteVoltage_time_to_disable,           &P::WriteVoltage_time_to_enable,
        &P::WriteMagnetic_active_threshold,         &P::WriteMagnetic_time_to_disable,
        &P::WriteMagnetic_time_to_enable,           &P::WriteUnbalance_current_active_threshold,
        &P::WriteUnbalance_current_time_to_disable, &P::WriteUnbalance_current_time_to_enable,
        &P::WriteTemperature_active_threshold,      &P::WriteTemperature_time_to_disable,
        &P::WriteTemperature_time_to_enable,
    };
    for (int i = 0; i < 15; ++i) {
        // Each lambda captures its own id by value, since the loop is long over when the signal
        // arrives.
        const auto id = Info_Requesting_Data(first_cause + i);
        connect(control_power, cause_signals[i], this, [this, id] { write_disconnect_cause(id); });
    }
    connect(control_power, &P::WriteTerminalBlockparams, this, &T::btnWriteTerminalBlockparams);
    connect(control_power, &P::sgn_write_chain_relay_control, this, &T::write_chain_relay_control);
    connect(control_power, &P::sgn_write_shedulers, this, &T::write_relay_schedulers);
}

// ============================================================================================== read queue

void widget_meter_settings::create_queue_power_control_requests()
{
    clear_queue_requests();
    append_read(relay_control_state);
    append_read(relay_control_mode);
    if (meter_detected) {
        append_read(maximum_power, true);
        append_read(timeout_to_disable, true);
        append_read(timeout_to_enable, true);
    }
    // The causes and the two terminal-block numbers are asked for only when the page holds a
    // SPODES version with a major number above 0.
    if (control_power->get_version_spodes().major > 0) {
        for (int id = first_cause; id <= last_cause; ++id)
            append_read(Info_Requesting_Data(id));
        // The filter has to be read before the monitor: decode_control_value only stores the first
        // number, and the answer to the second one combines the two into a list item.
        append_read(filter_event_disable_relay);
        append_read(relay_event_monitor);
    }
    // The firmware checks are nested, so each step adds to the one before: 6.9 gives the operation
    // counter alone, 7.3 adds the four timers, and 7.8 adds the relay-position circuit.
    if (version_fw >= Version_Communication_Soft{6, 9}) {
        append_read(relay_operation_counter);
        if (version_fw >= Version_Communication_Soft{7, 3}) {
            for (int id = request_relay_cheduler1; id <= request_relay_cheduler4; ++id)
                append_read(Info_Requesting_Data(id), true);
            if (version_fw >= Version_Communication_Soft{7, 8})
                append_read(chain_relay_control, true);
        }
    }
    set_count_bar_increment();
}

// ============================================================================================== relay

void widget_meter_settings::disable_relay()
{
    ensure_pages();
    transmitt_flag = true;
    set_count_bar(30);
    clear_writing_queue_spodes();
    clear_queue_requests();
    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, tab_index);
    // The state is read back after the method, so the page shows what the meter reports and not
    // what the button asked for.
    append_read(relay_control_state);
    // The last number selects the method of the disconnect control object: 1 disconnects, while
    // enable_relay uses 2 to reconnect. The zero byte is only the method's argument.
    writing_queue_for_spodes1.emplace_back(relay_control_state, REQUEST_METHOD, QVariant::fromValue<char>(0), 1);
    send_spodes_head();
}

// Takes one of two routes: over the modem link a chain of three writes, otherwise a single method
// call followed by a read of the state. Both first drop writes left from an earlier exchange,
// which would otherwise go out along with this one.
void widget_meter_settings::enable_relay()
{
    ensure_pages();
    transmitt_flag = true;
    clear_writing_data();
    clear_writing_queue_spodes();
    set_count_bar(30);
    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, tab_index);
    if (connection_type == NBFIV4_TYPE2) {
        // The modem link carries no method: control mode 0 switches the relay on, then the chosen mode is restored.
        skip_next_mode = true;
        // 0x11 marks a one-byte value, the same mark read_limiter_answer tests for; the mode byte
        // follows it directly.
        const QByteArray mode_head = tervo5_command_bytes(relay_work_mode) + char(0x11);
        const int id = control_power->get_relay_work_mode();
        // With no mode chosen the id is negative, and the first button's mode is used for the
        // restoring write.
        const char mode = char(relay_modes::mode_value_of_button(id < 0 ? 0 : id));
        current_writing_data.emplace_back(relay_work_mode, true, REQUEST_WRITE, mode_head + char(0));
        current_writing_data.emplace_back(relay_work_mode, true, REQUEST_WRITE, mode_head + mode);
        // This last entry consists of the command bytes alone, with no type mark or value after
        // them.
        current_writing_data.emplace_back(relay_state, true, REQUEST_WRITE, tervo5_command_bytes(relay_state));
        // Only the first write leaves from here; read_relay_answer asks for the next one after
        // each answer. The head is copied, so the arguments stay valid whatever send_data does to
        // the list.
        const Tervo5Write head = current_writing_data.front();
        send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
        return;
    }
    clear_queue_requests();
    append_read(relay_control_state);
    writing_queue_for_spodes1.emplace_back(relay_control_state, REQUEST_METHOD, QVariant::fromValue<char>(0), 2);
    send_spodes_head();
}

void widget_meter_settings::write_relay_work_mode()
{
    ensure_pages();
    // A negative id means that no mode is chosen. The check stands before the signals and the
    // clearing, so a refused press leaves the tabs and the queues as they were.
    if (control_power->get_relay_work_mode() < 0) {
        settings_ui::ask_for_a_choice(this, tr("Режим работы реле"));
        return;
    }
    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, tab_index);
    transmitt_flag = true;
    clear_writing_data();
    clear_writing_queue_spodes();
    clear_queue_requests();
    set_count_bar(30);
    const int id = control_power->get_relay_work_mode();
    // The extended modes travel as 129 to 134; the enumeration keeps the whole byte.
    const auto mode = static_cast<signed char>(relay_modes::mode_value_of_button(id < 0 ? 0 : id) & 0xFF);
    // Mode 129 is held here as signed char -127, which is byte 0x81; decode_control_value casts
    // the value read back to uint8_t and gets 129 again.
    writing_queue_for_spodes1.emplace_back(relay_control_mode, REQUEST_WRITE, QVariant::fromValue<signed char>(mode),
                                           0);
    append_read(relay_control_mode);
    send_spodes_head();
}

// ============================================================================================== limiter and causes

void widget_meter_settings::send_request_on_buttons_control_power(Info_Requesting_Data id, const QByteArray &command)
{
    ensure_pages();
    // The write stays listed while it is under way; for the limiter, read_limiter_answer empties
    // the list when the answer comes.
    current_writing_data.emplace_back(id, true, REQUEST_WRITE, command);
    set_count_bar(30);
    send_data(id, REQUEST_WRITE, command, true);
}

// One handler serves all fifteen cause signals, the id telling which value to take from the page.
// The id must lie in the cause range, because is_threshold measures from first_cause.
void widget_meter_settings::write_disconnect_cause(Info_Requesting_Data id)
{
    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, tab_index);
    clear_writing_queue_spodes();
    transmitt_flag = true;
    no_answer_count = 0;
    set_count_bar(0);
    const int64_t value = control_power->cause_value(id);
    // The variant's type sets the width: 16 bits unsigned for a threshold, 32 bits unsigned for a
    // time. A threshold therefore has to fit 0 to 65535; 70000 would be cut to 4464.
    const QVariant typed =
        is_threshold(id) ? QVariant::fromValue<ushort>(ushort(value)) : QVariant::fromValue<uint>(uint(value));
    writing_queue_for_spodes1.emplace_back(id, REQUEST_WRITE, typed, 0);
    send_spodes_head();
}

// Turns one list item into the two numbers the meter keeps, the reverse of
// set_disable_relay_on_open_terminal_block. Case and cover together become 3 and 2; another active
// item becomes its own number and 0.
void widget_meter_settings::btnWriteTerminalBlockparams()
{
    ensure_pages();
    // The meter's own pair is none of the list's; another would change what the meter does on opening.
    if (!control_power->terminal_block_chosen()) {
        settings_ui::ask_for_a_choice(this, tr("Настройки отключения реле по вскрытию корпуса/клеммной колодки"));
        return;
    }
    clear_writing_queue_spodes();
    const unsigned item = control_power->get_terminal_block_param();
    const unsigned first = item == TERMINAL_BLOCK_CASE_AND_COVER ? 3u : item;
    writing_queue_for_spodes1.emplace_back(filter_event_disable_relay, REQUEST_WRITE, QVariant::fromValue<uint>(first),
                                           0);
    // For "off" the filter alone is written and the monitor keeps its value, which does no harm to
    // the display: a first number of 0 reads as "off" whatever the second is.
    if (item != TERMINAL_BLOCK_OFF) {
        const uint second = item == TERMINAL_BLOCK_CASE_AND_COVER ? 2u : 0u;
        // The monitor's value travels as a list of one element, the same shape
        // decode_control_value unpacks.
        writing_queue_for_spodes1.emplace_back(relay_event_monitor, REQUEST_WRITE,
                                               QVariantList{QVariant::fromValue<uint>(second)}, 0);
    }
    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, tab_index);
    transmitt_flag = true;
    no_answer_count = 0;
    set_count_bar(0);
    send_spodes_head();
}

// Joins the second number with the first, stored earlier in terminal_block_first. For example 2
// and 0 give item 2, 3 and 2 give case and cover, 0 with anything gives "off", and 1 and 2 are
// shown as an unknown pair.
void widget_meter_settings::set_disable_relay_on_open_terminal_block(unsigned second)
{
    ensure_pages();
    const unsigned first = terminal_block_first;
    TerminalBlockDisableRelaySettings item = TERMINAL_BLOCK_OFF;
    if (first >= 1 && first <= 3) {
        if (second == 0) {
            // The cast relies on the enumerators 1 to 3 being equal to the filter's own numbers.
            item = TerminalBlockDisableRelaySettings(first);
        } else if (first == 3 && second == 2) {
            item = TERMINAL_BLOCK_CASE_AND_COVER;
        } else {
            qCDebug(lcSettings) << "UNKNOWN COMBOBOX!!!!!" << second;
            control_power->set_terminal_block_unknown(first, second);
            return;
        }
    } else if (first != 0) {
        // A filter the list does not know: shown as the meter's, never as "off".
        control_power->set_terminal_block_unknown(first, second);
        return;
    }
    control_power->set_terminal_block_param(item);
}

void widget_meter_settings::write_chain_relay_control()
{
    ensure_pages();
    if (!control_power->chain_relay_chosen()) {
        settings_ui::ask_for_a_choice(this, tr("Цепь контроля положения реле"));
        return;
    }
    clear_writing_data();
    // The command is built from the command bytes, the chosen value and a closing zero byte.
    QByteArray command = tervo5_command_bytes(chain_relay_control);
    command.append(char(control_power->get_chain_relay_control()));
    command.append(char(0));
    // The write goes under the general id request_tervo5; what it addresses is told by the command
    // bytes inside it.
    current_writing_data.emplace_back(request_tervo5, true, REQUEST_WRITE, command);
    set_count_bar(30);
    send_data(request_tervo5, REQUEST_WRITE, command, true);
}

void widget_meter_settings::write_relay_schedulers()
{
    ensure_pages();
    clear_writing_data();
    for (const SchedulerSettings &record : control_power->get_schedulers()) {
        // Record numbers count from 1, so record 3 gets request_relay_cheduler1 + 2. The four
        // timer ids must stay consecutive, as the read queue's loop also assumes.
        const auto id = Info_Requesting_Data(request_relay_cheduler1 + record.number - 1);
        current_writing_data.emplace_back(id, true, REQUEST_WRITE, relay_timers::write_command(record));
    }
    set_count_bar_increment_current_writing_data();
    set_count_bar(count_bar_increment);
    // The list must hold at least one record here, since front() of an empty one is undefined. The
    // remaining timers follow one by one as read_timer_answer handles each answer.
    const Tervo5Write head = current_writing_data.front();
    send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
}

// ============================================================================================== answers

bool widget_meter_settings::decode_control_value(Info_Requesting_Data id, const QVariant &value)
{
    // The causes are recognised by range first, so the switch needs no case for them.
    if (is_cause(id)) {
        control_power->show_cause(id, value.toLongLong());
        return true;
    }
    switch (int(id)) {
    case relay_control_state:
        control_power->set_relay_status(value.toUInt());
        return true;
    case relay_control_mode:
        // The relay buttons follow the mode only when the exchange ends (enable_elements_for_hi_level).
        control_power->set_work_mode(uint8_t(value.toInt()));
        return true;
    case filter_event_disable_relay:
        // Nothing is shown yet: the number waits here until the monitor's answer supplies the
        // second half of the pair.
        terminal_block_first = value.toUInt();
        return true;
    case relay_event_monitor: {
        const QVariantList list = value.toList();
        // An empty list leaves the page as it was, yet the answer still counts as handled.
        if (!list.isEmpty())
            set_disable_relay_on_open_terminal_block(list.first().toUInt());
        return true;
    }
    case relay_operation_counter:
        // Only the low 16 bits are kept, so a count of 65537 would show as 1.
        control_power->set_relay_operation_count(ushort(value.toUInt() & 0xFFFF));
        return true;
    default:
        return false;
    }
}

// Byte 5 holds the attribute and byte 7 the value, so an answer of seven bytes or fewer shows
// nothing; it still ends the exchange step and lets the next write go.
bool widget_meter_settings::read_relay_answer(const QByteArray &answer)
{
    const uint8_t attribute = byte_or_zero(answer, 5);
    if (answer.size() > 7) {
        if (attribute == 3) {
            control_power->set_relay_status(byte_or_zero(answer, 7));
        } else if (skip_next_mode) {
            // This is the answer to the mode 0 that enable_relay sends only to switch the relay
            // on. Showing it would replace the user's chosen mode, so it is dropped once and the
            // next mode answer is shown again.
            skip_next_mode = false;
        } else {
            control_power->set_work_mode(byte_or_zero(answer, 7));
        }
    }
    end_button_exchange();
    write_next_data_tervo5();
    return true;
}

bool widget_meter_settings::read_limiter_answer(const QByteArray &answer)
{
    // Cleared before the checks, so even an answer that is rejected below does not leave the write
    // listed.
    clear_writing_data();
    const uint8_t attribute = byte_or_zero(answer, 3);
    const bool one_byte = byte_or_zero(answer, 4) == 0x11;
    // An answer too short for its value shows nothing.
    if (answer.size() < (one_byte ? 6 : 7))
        return false;
    // A two-byte value comes with its high byte first: 0x01 and 0x2C give 300.
    const int value = one_byte ? byte_or_zero(answer, 5) : (byte_or_zero(answer, 5) << 8) | byte_or_zero(answer, 6);
    switch (attribute) {
    case 3:
        control_power->set_max_power(value);
        break;
    case 6:
        control_power->set_period_calc_power(value);
        break;
    case 7:
        control_power->set_time_for_enable(value);
        break;
    default:
        return false;
    }
    return end_button_exchange();
}

bool widget_meter_settings::read_chain_relay_answer(const QByteArray &answer)
{
    // The value is a signed byte, so 0xFF becomes -1. An answer of three bytes or fewer counts as
    // 0.
    const int value = answer.size() <= 3 ? 0 : int(static_cast<signed char>(answer.at(2)));
    control_power->set_chain_relay_control(ChainRelayControl(value));
    return next_tervo5_write_or_read();
}

bool widget_meter_settings::read_timer_answer(const QByteArray &answer)
{
    SchedulerSettings record;
    if (relay_timers::decode(answer, record))
        control_power->set_scheduler(record);
    // A record that fails to decode leaves its timer on the page unchanged, but the chain goes on,
    // so one bad answer does not hold up the other timers.
    return next_tervo5_write_if_any();
}

// ============================================================================================== IEC 60870-5-104

void widget_meter_settings::create_queue_requests_iec_params()
{
    // Without a detected meter the function leaves before clearing, so a queue already filled
    // stays untouched.
    if (!meter_detected)
        return;
    clear_queue_requests();
    if (version_fw >= Version_Communication_Soft{7, 2}) {
        append_read(iec104_asdu_common_address, true);
        set_count_bar_increment();
        if (version_fw >= Version_Communication_Soft{7, 6}) {
            append_read(telesignalisation_channel_settings, true);
            set_count_bar_increment();
        }
    }
}

void widget_meter_settings::write_iec_params()
{
    ensure_pages();
    clear_writing_data();
    current_writing_data.emplace_back(iec104_asdu_common_address, true, REQUEST_WRITE,
                                      tervo5_command_bytes(iec104_asdu_common_address) +
                                          iec_settings->get_packet_iec_parameters());
    // The same 7.6 limit as in the read queue: older firmware gets the address write alone.
    if (version_fw >= Version_Communication_Soft{7, 6})
        current_writing_data.emplace_back(telesignalisation_channel_settings, true, REQUEST_WRITE,
                                          tervo5_command_bytes(telesignalisation_channel_settings) +
                                              iec_settings->get_iec_activate_settings_parameters());
    set_count_bar(30);
    // The address goes first; read_iec_answer starts the second write, if there is one, after the
    // answer.
    const Tervo5Write head = current_writing_data.front();
    send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
}

bool widget_meter_settings::read_iec_answer(const QByteArray &answer)
{
    // Byte 1 tells the two answers apart, 0x86 being the address parameters. Both setters receive
    // the data without the two leading bytes.
    if (byte_or_zero(answer, 1) == 0x86)
        iec_settings->set_iec_data(answer.mid(2));
    else
        iec_settings->set_iec_activate_settings(answer.mid(2));
    return next_tervo5_write_if_any();
}
