// The settings tab's exchange for the communication-module page and the NB-Fi radio page: their read queues, their
// writes, and their answers, taken only while one of their own commands is in flight.

#include "settings/widget_meter_settings.h"

#include "core/message_boxes.h"
#include "modules/external_module_codec.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/settings_log.h"
#include "settings/settings_tervo5_commands.h"

#include <QTimer>
#include <QtEndian>

namespace {

// The wait read_module_answer leaves between an accepted cellular settings write and the status
// read that follows it.
constexpr int module_restart_pause_ms = 500;

// Ids whose answers read_module_answer accepts. A new module command has to be added here,
// otherwise its answer is refused and left to the caller.
bool is_module_request(int id)
{
    switch (id) {
    case external_module:
    case status_external_module:
    case request_active_SIM:
    case supported_external_modules:
    case request_rate_ul_frequency:
    case request_ext_module_kestor4g2g_firmware_version:
        return true;
    default:
        return false;
    }
}

// Reads that read_radio_answer decodes. The page queue also holds
// request_period_switch_near_connection, translate_packets_via_rs485 and
// request_serial_number_display; these are absent here, so read_radio_answer returns false for
// their answers.
bool is_radio_read(int id)
{
    switch (id) {
    case antenna_type:
    case request_sending_NBFi_state:
    case request_speed_params:
    case request_current_mode_v64:
    case request_frequency_external_display:
    case request_frequency_nbfi_gate:
    case request_nbfi_flags:
        return true;
    default:
        return false;
    }
}

bool is_radio_write(int id)
{
    // Both ranges rest on the declaration order of the enumerators: an id inserted between the
    // ends of a range becomes a radio write, and moving an end changes which acknowledgements
    // radio_write_acknowledged takes.
    return id == set_auto_freq_external_display || id == set_433_freq_external_display ||
           (id >= switch_to_internal_antenna && id <= reset_to_factory_defaults_v64) ||
           (id >= set_nbfi_gate_rate && id <= switch_to_fplan_nbfi_gate);
}

// Kinds whose module restarts after a settings write: the cellular modems and the maker's 2G/4G module.
bool is_cellular_kind(uint8_t kind)
{
    // The range depends on the order of the module kinds, so a new kind placed between MODULE_2G
    // and MODULE_2G_NB_IOT is treated as cellular too.
    return (kind >= MODULE_2G && kind <= MODULE_2G_NB_IOT) || kind == MODULE_KESTOR_GVR_2G4G;
}

} // namespace

// The radio page hands over finished command bytes, so these handlers only pair them with an id
// and send them. The module page signals carry no bytes: its handlers build the queue or the
// commands themselves.
void widget_meter_settings::connect_module_pages()
{
    using N = Widget_NBFi_Settings;
    connect(nbfi_settings, &N::signal_write_antenna_type, this,
            [this](Info_Requesting_Data id, const QByteArray &command) {
                // Raised before sending and lowered in read_radio_answer once the antenna type has
                // been read back.
                writing_antenna_type = true;
                send_single_tervo5(id, command);
            });
    connect(nbfi_settings, &N::signal_write_sendingDataToNBFiState, this,
            [this](Info_Requesting_Data id, const QByteArray &command) { send_single_tervo5(id, command); });
    connect(nbfi_settings, &N::signal_write_period_switch_near_connection, this, [this](const QByteArray &command) {
        // The same id also serves the plain read queued by create_queue_nbfi_requests, so the id
        // alone can't tell a write from a read; the flag marks the write.
        writing_period_switch = true;
        send_single_tervo5(request_period_switch_near_connection, command);
    });
    connect(nbfi_settings, &N::signal_write_connection_mode_param, this,
            [this](Info_Requesting_Data id, const QByteArray &command) { send_single_tervo5(id, command); });
    connect(nbfi_settings, &N::signal_reset_nbfi_settings_to_factory, this,
            [this](const QByteArray &command) { send_single_tervo5(reset_to_factory_defaults_v64, command); });
    connect(external_modules, &ExternalModulesWgt::sgn_read_2g_settings, this,
            &widget_meter_settings::read_external_module_settings);
    connect(external_modules, &ExternalModulesWgt::sgn_write_external_module_settings, this,
            &widget_meter_settings::write_external_module_settings);
}

void widget_meter_settings::create_queue_external_module_requests()
{
    clear_queue_requests();
    if (!meter_detected || version_fw.major < 6)
        return;
    if (module_codec::at_least(version_fw, 6, 5))
        queue_requests.append(RequestQueue::vendor(supported_external_modules));
    queue_requests.append(RequestQueue::vendor(external_module));
    queue_requests.append(RequestQueue::vendor(status_external_module));
    if (module_codec::at_least(version_fw, 6, 2))
        queue_requests.append(RequestQueue::vendor(request_active_SIM));
    if (module_codec::at_least(version_fw, 7, 7))
        queue_requests.append(RequestQueue::vendor(request_rate_ul_frequency));
    set_count_bar_increment();
}

void widget_meter_settings::read_external_module_settings()
{
    ensure_pages();
    if (!meter_detected)
        return;
    // A leftover external_module write would make read_module_answer take the settings answer of
    // this read for the result of a write.
    clear_writing_data();
    start_button_read(0, &widget_meter_settings::create_queue_external_module_requests);
}

void widget_meter_settings::write_external_module_settings(EXTERNAL_MODULES kind)
{
    ensure_pages();
    // Kinds above MODULE_KESTOR_GVR_2G4G are dropped silently, before any page value is read.
    if (!meter_detected || kind > MODULE_KESTOR_GVR_2G4G)
        return;
    module_codec::RelayBox relay;
    relay.checked = external_modules->is_need_write_connection_rate_short_UL_frequency();
    relay.rate_short = external_modules->get_nbfi_rate_short();
    relay.ul_frequency = external_modules->get_nbfi_ul_frequency();
    const module_codec::WriteCommands w =
        module_codec::write_commands(kind, external_modules->get_2g_settings(), version_fw, relay);
    clear_writing_data();
    // A refusal comes with its own title and text, and nothing is sent. Pending writes were
    // already dropped above, so a refused attempt leaves none behind.
    if (w.refused) {
        if (w.critical)
            MessageBoxes::critical(this, w.title, w.text);
        else
            MessageBoxes::information(this, w.title, w.text);
        return;
    }
    if (w.commands.empty()) {
        qCWarning(lcSettings) << "No writer for module kind" << int(kind);
        return;
    }
    // The settings texts may hold the access point or Wi-Fi passwords: the log names the kind only.
    qCDebug(lcSettings) << "Write external module settings, kind" << int(kind);
    // module_request_in_flight looks at the read queue first, so a read left here would hide the
    // write, and the write's answer could be judged by the wrong id.
    clear_queue_requests();
    // The order from the codec is kept. Only the first command is sent here; read_module_answer
    // moves on through next_tervo5_write_or_read.
    for (const auto &c : w.commands)
        current_writing_data.emplace_back(Info_Requesting_Data(c.first), true, REQUEST_WRITE, c.second);
    set_count_bar_increment_current_writing_data();
    set_count_bar(30);
    emit signal_disable_tab_kn(true, tab_index);
    // Copied, so its values hold even if the list changes during the call. The tuple stores id,
    // flag, request type and bytes, while send_data takes the flag last.
    const Tervo5Write head = current_writing_data.front();
    send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
}

// A waiting read takes precedence: with a radio read at the front of queue_requests the result is
// false, even if a module write is pending.
bool widget_meter_settings::module_request_in_flight() const
{
    if (!queue_requests.empty())
        return is_module_request(queue_requests.front().id);
    if (!current_writing_data.empty())
        return is_module_request(std::get<0>(current_writing_data.front()));
    return false;
}

// Returns false when the answer belongs to someone else. Otherwise the page decodes it first, and
// then this method decides whether to go on with the queues or to start the restart pause.
bool widget_meter_settings::read_module_answer(const QByteArray &answer)
{
    if (!module_request_in_flight())
        return false;
    external_modules->take_module_answer(answer);
    // Only the settings answer (EF 46, kind, text) asks for more; the page has decoded it already.
    if (answer.size() < 3 || uint8_t(answer.at(0)) != 0xEF || uint8_t(answer.at(1)) != 0x46)
        return next_tervo5_write_or_read();
    const uint8_t kind = uint8_t(answer.at(2));
    if (!current_writing_data.empty() && std::get<0>(current_writing_data.front()) == external_module &&
        is_cellular_kind(kind)) {
        // The module restarts with what was written: its state is asked for once, after a short pause.
        qCDebug(lcSettings) << "Modem modules data written";
        clear_writing_data();
        clear_queue_requests();
        // Queued before the pause, so the timer can check that this request is still the one
        // waiting.
        queue_requests.append(RequestQueue::vendor(status_external_module));
        // The epoch is captured by value; if it has changed when the timer fires, the callback
        // does nothing.
        const unsigned epoch = connection_epoch;
        QTimer::singleShot(module_restart_pause_ms, this, [this, epoch] {
            // Other work may have emptied or refilled the queue during the pause, or a
            // transmission may be running; in each case the delayed start is skipped. Passing this
            // as context makes Qt drop the callback if the tab is destroyed.
            if (epoch == connection_epoch && !queue_requests.empty() &&
                queue_requests.front().id == status_external_module && !transmitt_flag)
                start_requests();
        });
        return true;
    }
    // Asked only after a read, since a pending write rules it out. It joins the end of the queue,
    // behind the reads already waiting.
    if (kind == MODULE_KESTOR_GVR_2G4G && module_codec::at_least(version_fw, 8, 2) && current_writing_data.empty())
        queue_requests.append(RequestQueue::vendor(request_ext_module_kestor4g2g_firmware_version));
    return next_tervo5_write_or_read();
}

// ============================================================================================== NB-Fi radio page

void widget_meter_settings::create_queue_nbfi_requests()
{
    clear_queue_requests();
    if (!meter_detected)
        return;
    queue_requests.append(RequestQueue::vendor(antenna_type));
    queue_requests.append(RequestQueue::vendor(request_period_switch_near_connection));
    // From 6.4 one mode read replaces the older set. Versions 6.0 to 6.3 ask only for the sending
    // state, because both extra reads below require major version 5: 5.10 adds the speed
    // parameters, 5.11 the display frequency as well.
    if (module_codec::at_least(version_fw, 6, 4)) {
        queue_requests.append(RequestQueue::vendor(request_current_mode_v64));
    } else {
        queue_requests.append(RequestQueue::vendor(request_sending_NBFi_state));
        if (version_fw.major == 5 && version_fw.minor >= 9)
            queue_requests.append(RequestQueue::vendor(request_speed_params));
        if (version_fw.major == 5 && version_fw.minor >= 11)
            queue_requests.append(RequestQueue::vendor(request_frequency_external_display));
    }
    if (module_codec::at_least(version_fw, 7, 3))
        queue_requests.append(RequestQueue::vendor(translate_packets_via_rs485));
    if (module_codec::at_least(version_fw, 6, 9))
        queue_requests.append(RequestQueue::vendor(request_nbfi_flags));
    // The number of a remote display fixed to the meter is a DLMS object, not a radio command.
    if (module_codec::at_least(version_fw, 7, 7))
        queue_requests.append(RequestQueue::read(request_serial_number_display));
    set_count_bar_increment();
}

bool widget_meter_settings::read_radio_answer(const QByteArray &answer)
{
    // The front request decides whether the answer is taken at all; the third byte then decides
    // how it is decoded.
    if (queue_requests.empty() || !is_radio_read(queue_requests.front().id) || answer.size() < 3)
        return false;
    const uint8_t group = uint8_t(answer.at(2));
    if (group == 0x80) {
        nbfi_radio_state(answer);
    } else if (group == 0x83 && answer.size() >= 7) {
        // Four bytes from index 3, high byte first, hence the minimum of seven: 00 01 00 00 gives
        // 65536.
        nbfi_settings->set_UL_frequency(qFromBigEndian<quint32>(answer.constData() + 3));
    } else if (group == 0x8B && answer.size() >= 5) {
        nbfi_settings->set_nbfi_speed_flags(qFromBigEndian<quint16>(answer.constData() + 3));
    } else if (group == 0x91 && answer.size() >= 5) {
        // Bytes CF 5E give 0xCF5E, one of the two values write_frequency_external_display can turn
        // into a command.
        nbfi_settings->set_frequency_external_display(qFromBigEndian<quint16>(answer.constData() + 3));
    } else if (answer.size() >= 6) {
        // Either byte being non-zero selects 1: 00 01 gives 1, 00 00 gives 0.
        nbfi_settings->set_antenna_type(answer.at(4) != 0 || answer.at(5) != 0 ? 1 : 0);
        // The antenna in use is known: a write of it is done, whatever became of its acknowledgement.
        writing_antenna_type = false;
        clear_writing_data();
    }
    // Runs even when no branch decoded the answer, so one unexpected reply doesn't stall the
    // reading. It comes after decoding because nbfi_radio_state may append another request.
    request_next_info();
    return true;
}

void widget_meter_settings::nbfi_radio_state(const QByteArray &answer)
{
    // Nine bytes cover every index read below, including the pair at 5 and 6.
    if (answer.size() < 9)
        return;
    const uint8_t last = uint8_t(answer.at(answer.size() - 1));
    // Before 6.4 byte 3 carries the sending state, with 0x04 meaning on, and the last byte the
    // speed. From 6.4 the last byte is the connection mode.
    if (!module_codec::at_least(version_fw, 6, 4)) {
        nbfi_settings->set_sending_to_nbfi_state(uint8_t(answer.at(3)) == 0x04 ? 1 : 0);
        nbfi_settings->set_connection_speed(last);
        return;
    }
    // This value is not passed to the page as a mode; a reconnect is asked for instead.
    if (last == 0xFF) {
        ask_reconnect();
        return;
    }
    nbfi_settings->set_connection_mode_v64(last);
    // Only this mode (last byte E3) has its rate taken from bytes 5 and 6, and only it needs the
    // gate frequency, which is therefore queued here and not in create_queue_nbfi_requests.
    if (last == 227) {
        nbfi_settings->set_connection_rate(qFromBigEndian<quint16>(answer.constData() + 5));
        queue_requests.append(RequestQueue::vendor(request_frequency_nbfi_gate));
    }
}

bool widget_meter_settings::radio_write_in_flight() const
{
    return !current_writing_data.empty() && is_radio_write(std::get<0>(current_writing_data.front()));
}

// Closes the radio write at the front and picks the follow-up: the next command of a mode, a
// read-back, a reconnect, a reboot or the end of the exchange. False means the acknowledgement is
// not for a radio write.
bool widget_meter_settings::radio_write_acknowledged()
{
    if (current_writing_data.empty() || !is_radio_write(std::get<0>(current_writing_data.front())))
        return false;
    // Taken before clear_writing_data, which removes the entry it comes from; the switch below
    // still needs it.
    const Info_Requesting_Data id = std::get<0>(current_writing_data.front());
    transmitt_flag = false;
    writes_accepted << write_title(id);
    clear_writing_data();
    if (nbfi_settings->mode_write_pending()) {
        // True means the mode has a further command and its acknowledgement will come back here;
        // false lets the closing steps run.
        if (nbfi_settings->write_next_param_speed())
            return true;
        if (!module_codec::at_least(version_fw, 6, 4)) {
            read_back_radio(request_speed_params);
            return true;
        }
        // The last command of a mode is acknowledged: a meter leaving permanent near connection for the standard
        // mode restarts, any other reads its mode again.
        const unsigned mode = nbfi_settings->get_connection_type_v64();
        if ((mode == 130 || mode == 210) && nbfi_settings->get_previous_connection_type_v64() == 2) {
            button_exchange = false;
            end_read();
            reboot_meter();
            return true;
        }
        read_back_radio(request_current_mode_v64);
        return true;
    }
    switch (id) {
    case reset_to_factory_defaults_v64:
        button_exchange = false;
        end_read();
        ask_reconnect();
        return true;
    // The read-back ends in read_radio_answer, which updates the page and lowers
    // writing_antenna_type.
    case switch_to_internal_antenna:
    case switch_to_external_antenna:
        request_connected_antenna_type();
        return true;
    case switchOff_sending_NBFi:
    case switchOn_sending_NBFi:
        // The page answers with signal_request_sendingDataToNBFiState, which connect_nbfi_page
        // ties to read_back_radio.
        nbfi_settings->request_sending_data_to_nbfi_state();
        return true;
    case set_auto_freq_external_display:
    case set_433_freq_external_display:
        read_back_radio(request_frequency_external_display);
        return true;
    // Remaining radio writes have no value read back, so the exchange simply ends.
    default:
        button_exchange = false;
        end_read();
        return true;
    }
}

void widget_meter_settings::request_connected_antenna_type()
{
    read_back_radio(antenna_type);
}

// Replaces the whole read queue with one request, which puts it at the front, where
// read_radio_answer looks for the id.
void widget_meter_settings::read_back_radio(Info_Requesting_Data id)
{
    clear_queue_requests();
    queue_requests.append(RequestQueue::vendor(id));
    set_count_bar_increment();
    set_count_bar(0);
    start_requests();
}

void widget_meter_settings::connect_nbfi_page()
{
    using N = Widget_NBFi_Settings;
    using T = widget_meter_settings;
    // These three signals carry no command: each handler fetches the value from the page and
    // builds the write itself.
    connect(nbfi_settings, &N::sgnWriteFreqExtDisplay, this, &T::write_frequency_external_display);
    connect(nbfi_settings, &N::sgnWriteTranslationPacketsViaRS385, this, &T::write_translation_packets_via_RS385);
    connect(nbfi_settings, &N::sgnWriteFixNumberDisplay, this, &T::write_fix_number_display);
    // The page's command of the state read is the tab's row 41.
    connect(nbfi_settings, &N::signal_request_sendingDataToNBFiState, this,
            [this](const QByteArray &) { read_back_radio(request_sending_NBFi_state); });
}

void widget_meter_settings::write_frequency_external_display()
{
    ensure_pages();
    if (!meter_detected)
        return;
    const unsigned short value = nbfi_settings->get_frequency_external_display();
    Info_Requesting_Data id;
    // Only 0 and 0xCF5E (53086) have a command; any other value is logged and nothing is sent.
    if (value == 0) {
        id = set_auto_freq_external_display;
    } else if (value == 0xCF5E) {
        id = set_433_freq_external_display;
    } else {
        qCWarning(lcSettings) << "No command for the external display frequency" << value;
        return;
    }
    send_single_tervo5(id, tervo5_command_bytes(id));
}

void widget_meter_settings::write_translation_packets_via_RS385()
{
    ensure_pages();
    if (!meter_detected)
        return;
    // A char, so that one raw byte, 1 or 0, is appended to the command and not a digit as text.
    const char on = nbfi_settings->get_translation_packets_via_RS385() ? 1 : 0;
    send_single_tervo5(translate_packets_via_rs485, tervo5_command_bytes(translate_packets_via_rs485) + on);
}

void widget_meter_settings::write_fix_number_display()
{
    ensure_pages();
    if (!meter_detected)
        return;
    // Checked before begin_spodes_write, so a bad number never opens a write. The upper limit in
    // the message is the largest signed 32-bit integer.
    if (!nbfi_settings->fix_number_display_acceptable()) {
        MessageBoxes::critical(this, tr("Ошибка"),
                               tr("Номер выносного дисплея должен быть целым числом от 1 до 2147483647."));
        return;
    }
    begin_spodes_write();
    // Being a DLMS object, the number goes through this queue and send_spodes_head, not through
    // send_single_tervo5 like the other settings of the page.
    writing_queue_for_spodes1.emplace_back(request_serial_number_display, REQUEST_WRITE,
                                           QVariant(nbfi_settings->get_fix_number_display()), 0);
    send_spodes_head();
}
