// The settings tab's exchange: the read queue, the DLMS and Tervo5 write queues, progress, the end of an exchange,
// request errors, missing and empty answers, and the dispatch of every answer by the request at the head of the
// queues.

#include "settings/widget_meter_settings.h"

#include "core/message_boxes.h"
#include "core/owed_answers.h"
#include "cosem/errors.h"
#include "display/main_widget_display_data_wgt.h"
#include "dlms/uspd_helper.h"
#include "firmware/firmware_commands.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/intervention_counter_wgt.h"
#include "settings/power_profile_settings_wgt.h"
#include "settings/pulse_outputs_wgt.h"
#include "settings/push_settings_wgt.h"
#include "settings/settings_codec.h"
#include "settings/settings_log.h"
#include "settings/settings_tervo5_commands.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"

#include <QEventLoop>
#include <QListWidget>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int empty_answer_wait_ms = 1000;
constexpr int reboot_disconnect_delay_ms = 500;
// A request's answer time: longer than the DLMS client's own wait with its two repeats (about 10 s each, 240 s over
// the cloud NB-Fi service), so the client's missing-answer report normally comes first.
constexpr int answer_time_default_ms = 45000;
constexpr int answer_time_cloud_ms = 780000;

// Waits in a local event loop; other events, answers included, are handled meanwhile. Returns whether the tab
// still exists afterwards.
bool wait_ms(QObject *owner, int ms)
{
    QPointer<QObject> alive(owner);
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return !alive.isNull();
}

} // namespace

// ============================================================================================== read queue

void widget_meter_settings::create_queue_requests_depend_on_choosed_setting()
{
    switch (current_settings_type()) {
    case SETTINGS_PULSE_OUTPUTS:
        create_queue_impulse_outputs_requests();
        break;
    case SETTINGS_TIME_CORRECTION:
        create_queue_time_correction_requests();
        break;
    case SETTINGS_DATE_TIME:
        create_queue_meter_date_time_requests();
        break;
    case SETTINGS_DISPLAY_DATA:
        create_queue_display_data_requests();
        break;
    case SETTINGS_POWER_PROFILE:
        create_queue_power_profile_interval_requests();
        break;
    case SETTINGS_SEND_EVENTS_FILTER:
        create_queue_send_event_requests();
        break;
    case SETTINGS_CALCULATION_DATE_TIME:
        create_queue_calculate_day_time_requests();
        break;
    case SETTINGS_SPODES_PARAMS:
        create_queue_spodes_params_requests();
        break;
    case SETTINGS_PASSPORT_DATA:
        create_queue_requests_passport_data();
        break;
    case SETTINGS_DIFFERENTIAL_CURRENT:
        create_queue_differential_current_params();
        break;
    case SETTINGS_INTERVENTION_COUNTERS:
        create_queue_requests_intervation_counters();
        break;
    case SETTINGS_ELECTRICITY_QUALITY:
        create_queue_requests_electricity_quality_indicators();
        break;
    case SETTINGS_PUSH:
        create_queue_requests_push_params();
        break;
    case SETTINGS_SECURITY_SETUP:
        create_queue_requests_security_setup_params();
        break;
    case SETTINGS_NBFI:
        create_queue_nbfi_requests();
        break;
    case SETTINGS_CONTROL_POWER:
        create_queue_power_control_requests();
        break;
    case SETTINGS_IEC104:
        create_queue_requests_iec_params();
        break;
    default:
        // Pages without a read of their own, and pages whose exchange their own subsystem adds.
        break;
    }
}

void widget_meter_settings::start_requests()
{
    if (queue_requests.empty()) {
        end_read();
        return;
    }
    request_info(queue_requests.front().id, queue_requests.front().is_vendor());
}

void widget_meter_settings::request_info(Info_Requesting_Data id, bool vendor)
{
    set_count_bar(count_bar + count_bar_increment);
    no_answer_count = 0;
    transmitt_flag = true;
    qCDebug(lcSettings) << "Requesting" << USPD_Helper::request_to_str(id) << "count_bar=" << count_bar;
    if (vendor) {
        const QByteArray command = tervo5_command_bytes(id);
        send_request(InFlight::Read, command,
                     [this, command] { emit signal_write_data_via_tervo5(request_tervo5, QVariant(command)); });
    } else {
        send_request(InFlight::Read, QByteArray(),
                     [this, id] { emit signal_write_data_via_PDU(id, REQUEST_READ, QVariant(), 0); });
    }
}

void widget_meter_settings::send_request(InFlight kind, const QByteArray &vendor_command,
                                         std::function<void()> emit_request)
{
    // A request that leaves while the one before it is unanswered gives that one up.
    owe_request_out();
    in_flight = kind;
    vendor_in_flight = vendor_command;
    owed->cancel_hold();
    owed->set_wait_ms(answer_time_ms());
    // The request leaves when the owed answers are in, or after the answer time.
    const bool held = owed->hold([this, emit_request](bool all_in) {
        if (!all_in) {
            // The DLMS client was told to drop them; the request held back leaves, and what is owed stays owed.
            qCDebug(lcSettings) << "The owed answers did not come in time: the request held back leaves";
            owed->not_waited();
        }
        request_out = true;
        answer_timer->start(answer_time_ms());
        emit_request();
    });
    if (held) {
        qCDebug(lcSettings) << "Request held back until" << owed->count() << "owed answer(s) are in";
        answer_timer->stop();
        return;
    }
    request_out = true;
    answer_timer->start(answer_time_ms());
    emit_request();
}

void widget_meter_settings::owe_request_out()
{
    const bool abandoned = request_out;
    if (abandoned && parked_input) {
        // The parked input answered either the oldest owed request or the one now given up: one of the two is in.
        parked_input = nullptr;
        qCDebug(lcSettings) << "The request given up had an answer parked: nothing more is owed";
    } else if (abandoned) {
        qCDebug(lcSettings) << "The answer to the request given up is owed";
        QByteArray tag(1, char(in_flight));
        if (!vendor_in_flight.isEmpty())
            tag += 'v';
        owed->owe(tag);
    }
    request_out = false;
    if (abandoned)
        emit signal_abandon_request();
}

void widget_meter_settings::abandoned_request_ended()
{
    if (owed->empty())
        return;
    qCDebug(lcSettings) << "The DLMS client dropped an answer owed to a request given up";
    owed->pay_oldest();
}

void widget_meter_settings::forget_owed()
{
    parked_input = nullptr;
    owed->clear();
    request_out = false;
}

bool widget_meter_settings::input_fits_in_flight(Input input) const
{
    switch (input) {
    case Input::Value:
        return in_flight != InFlight::SpodesWrite;
    case Input::Ack:
        return in_flight == InFlight::SpodesWrite;
    case Input::EmptyVendor:
        return !vendor_in_flight.isEmpty();
    case Input::Error:
        return true;
    }
    return false;
}

bool widget_meter_settings::drop_owed(Input input, std::function<void()> replay)
{
    if (replaying_parked)
        return false;
    if (parked_input) {
        // A second input while one is parked: the parked one was owed to a request given up.
        qCDebug(lcSettings) << "The parked input was owed to a request given up: dropped";
        parked_input = nullptr;
        owed->pay_oldest();
    }
    if (!owed->empty()) {
        const QByteArray tag = owed->oldest();
        const InFlight kind = InFlight(tag.at(0));
        const bool vendor = tag.size() > 1;
        bool matches = false;
        switch (input) {
        case Input::Value:
            matches = kind != InFlight::SpodesWrite;
            break;
        case Input::Ack:
            matches = kind == InFlight::SpodesWrite;
            break;
        case Input::EmptyVendor:
            matches = vendor;
            break;
        case Input::Error:
            matches = true;
            break;
        }
        if (matches && replay && request_out && transmitt_flag && owed->oldest_waited_out() &&
            input_fits_in_flight(input)) {
            qCDebug(lcSettings) << "An input owed or the request's own: parked until the answer time tells";
            parked_input = std::move(replay);
            return true;
        }
        if (matches) {
            qCDebug(lcSettings) << "Dropped an answer owed to a request given up";
            owed->pay_oldest();
            return true;
        }
    }
    // The client answers in order: an input of another kind means the owed answers will not come. Nothing held
    // back has left yet, so the input answers nothing of the tab's.
    const bool held = owed->holding();
    owed->release();
    return held;
}

bool widget_meter_settings::missing_answer_taken()
{
    if (owed->empty() && !owed->holding())
        return true;
    // The DLMS client gave up the request the tab had given up before: nothing is owed any more.
    owed->release();
    return false;
}

int widget_meter_settings::answer_time_ms() const
{
    if (answer_time_override_ms > 0)
        return answer_time_override_ms;
    return connection_type == NBFI_SERVER ? answer_time_cloud_ms : answer_time_default_ms;
}

void widget_meter_settings::answer_time_out()
{
    if (owed->holding())
        return;
    if (!transmitt_flag)
        return;
    if (parked_input) {
        // No second input came: the owed answer did not come, and the parked input is the request's own.
        qCDebug(lcSettings) << "The owed answer did not come: the parked input is taken";
        const std::function<void()> replay = std::move(parked_input);
        parked_input = nullptr;
        owed->pay_oldest();
        replaying_parked = true;
        replay();
        replaying_parked = false;
        return;
    }
    qCWarning(lcSettings) << "No answer, no error and no link loss within" << answer_time_ms() << "ms";
    owe_request_out();
    abort_exchange("Request unanswered");
    MessageBoxes::critical(this, tr("Ошибка запроса к ПУ"), tr("Счётчик не ответил на запрос. Обмен с ПУ прерван."));
}

void widget_meter_settings::request_next_info()
{
    if (!queue_requests.empty())
        queue_requests.pop_front();
    if (!queue_requests.empty()) {
        start_requests();
        return;
    }
    if (reboot_after_writes) {
        reboot_after_writes = false;
        clear_writing_data();
        reboot_to_take_parameters();
    }
    button_exchange = false;
    end_read();
}

void widget_meter_settings::clear_queue_requests()
{
    queue_requests.clear();
}

void widget_meter_settings::clear_writing_queue_spodes()
{
    writing_queue_for_spodes1.clear();
}

void widget_meter_settings::clear_writing_data()
{
    current_writing_data.clear();
}

void widget_meter_settings::set_count_bar(int value)
{
    count_bar = value;
    emit signal_progress_bar_value_changed(count_bar);
}

void widget_meter_settings::set_count_bar_increment()
{
    count_bar_increment = RequestQueue::step_for(queue_requests.size());
}

void widget_meter_settings::set_count_bar_increment_current_writing_data()
{
    count_bar_increment = RequestQueue::step_for(current_writing_data.size());
}

void widget_meter_settings::start_button_read(int progress, void (widget_meter_settings::*builder)())
{
    button_exchange = true;
    emit signal_stop_keep_alive();
    disable_buttons();
    set_count_bar(progress);
    (this->*builder)();
    if (queue_requests.empty()) {
        button_exchange = false;
        end_read();
        return;
    }
    start_requests();
}

// ============================================================================================== end of an exchange

void widget_meter_settings::end_read(int progress)
{
    // The exchange is over: nothing of the tab is in flight, so answers from now on belong to other readers (the
    // password controller's vendor answers among them) until the tab sends again.
    transmitt_flag = false;
    answer_timer->stop();
    enable_elements_for_hi_level();
    writing_pulse_outputs = false;
    writing_antenna_type = false;
    writing_display_list = false;
    writing_period_switch = false;
    reboot_after_writes = false;
    request_error_count = 0;
    quality_write_after_factor = nullptr;
    writes_accepted.clear();
    make_actions_on_end_read();
    external_modules->set_checked_checkbox_NBFi_Gate();
    nbfi_settings->set_checked_checkbox_NBFi_Gate();
    emit signal_disable_tab_kn(false, tab_index);
    set_count_bar(progress);
}

void widget_meter_settings::make_actions_on_end_read()
{
    const QListWidgetItem *item = list_settings ? list_settings->currentItem() : nullptr;
    if (item && item->text() == umapSettingsNames().at(SETTINGS_DISPLAY_DATA))
        display_data->check_equals_presets();
}

void widget_meter_settings::slot_stop_reading()
{
    ensure_pages();
    // The engineer cancelled the exchange: the write stopped (and the writes after it) is forgotten, so that no
    // later start of the tab sends it unasked.
    const bool was_writing = write_under_way();
    clear_writing_data();
    clear_writing_queue_spodes();
    nbfi_settings->forget_mode_write();
    // The wait after an empty answer is part of the exchange: a stop during it ends the exchange too.
    const bool was_waiting = cancel_empty_answer_wait();
    if (!transmitt_flag && !was_waiting)
        return;
    cut_exchange();
    // After the main window's own word on the stop, which tells a read.
    if (was_writing)
        emit signal_status_text(tr("Запись остановлена"));
}

void widget_meter_settings::cut_exchange()
{
    // The answer of the request in flight is owed; a request held back never left.
    owe_request_out();
    owed->cancel_hold();
    transmitt_flag = false;
    button_exchange = false;
    writing_pulse_outputs = false;
    end_read(0);
}

bool widget_meter_settings::waiting_after_empty_answer() const
{
    return empty_answer_waiting;
}

bool widget_meter_settings::cancel_empty_answer_wait()
{
    const bool waiting = waiting_after_empty_answer();
    empty_answer_timer->stop();
    empty_answer_waiting = false;
    return waiting;
}

bool widget_meter_settings::write_under_way() const
{
    if (in_flight == InFlight::SpodesWrite)
        return transmitt_flag && !writing_queue_for_spodes1.empty();
    return in_flight == InFlight::Tervo5Write && (transmitt_flag || waiting_after_empty_answer()) &&
           !current_writing_data.empty() && std::get<2>(current_writing_data.front()) == REQUEST_WRITE;
}

QString widget_meter_settings::write_cut_outcome() const
{
    if (!write_under_way())
        return QString();
    // Titles in order, a title repeated (the commands of one radio write) given once with its count.
    const auto listed = [](const QStringList &titles) {
        QStringList out;
        for (int i = 0; i < titles.size();) {
            int n = 1;
            while (i + n < titles.size() && titles.at(i + n) == titles.at(i))
                ++n;
            out << (n > 1 ? QStringLiteral("%1 (%2)").arg(titles.at(i)).arg(n) : titles.at(i));
            i += n;
        }
        return out.join(QStringLiteral(", "));
    };
    QStringList accepted = writes_accepted;
    QString unknown;
    QStringList never_sent;
    if (in_flight == InFlight::SpodesWrite) {
        unknown = write_title(std::get<0>(writing_queue_for_spodes1.front()));
        for (size_t i = 1; i < writing_queue_for_spodes1.size(); ++i)
            never_sent << write_title(std::get<0>(writing_queue_for_spodes1[i]));
    } else {
        const QString head = write_title(std::get<0>(current_writing_data.front()));
        // A radio write answered empty and waited after: the meter took it.
        if (waiting_after_empty_answer() && radio_write_in_flight())
            accepted << head;
        else
            unknown = head;
        for (size_t i = 1; i < current_writing_data.size(); ++i)
            never_sent << write_title(std::get<0>(current_writing_data[i]));
        // The commands of a radio mode write after the one in flight.
        for (int i = 1; i < nbfi_settings->mode_commands_left(); ++i)
            never_sent << head;
    }
    QStringList lines;
    lines << tr("Счётчик принял: %1.").arg(accepted.isEmpty() ? tr("ничего") : listed(accepted));
    if (!unknown.isEmpty())
        lines << tr("Неизвестно, принял ли счётчик: %1.").arg(unknown);
    if (!never_sent.isEmpty())
        lines << tr("Не записано: %1.").arg(listed(never_sent));
    lines << tr("Прочитайте настройки снова, чтобы увидеть, что хранит счётчик.");
    return lines.join(QLatin1Char('\n'));
}

// ============================================================================================== writes

void widget_meter_settings::begin_spodes_write()
{
    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, tab_index);
    clear_writing_queue_spodes();
    transmitt_flag = true;
    no_answer_count = 0;
    set_count_bar(0);
}

void widget_meter_settings::send_spodes_head()
{
    if (writing_queue_for_spodes1.empty())
        return;
    const SpodesWrite &head = writing_queue_for_spodes1.front();
    transmitt_flag = true;
    send_request(InFlight::SpodesWrite, QByteArray(), [this, head] {
        emit signal_write_data_via_PDU(std::get<0>(head), std::get<1>(head), std::get<2>(head), std::get<3>(head));
    });
}

void widget_meter_settings::send_single_tervo5(Info_Requesting_Data id, const QByteArray &command)
{
    clear_writing_data();
    current_writing_data.emplace_back(id, true, REQUEST_WRITE, command);
    set_count_bar(30);
    send_data(id, REQUEST_WRITE, command, true);
}

void widget_meter_settings::send_data(Info_Requesting_Data id, Request_Types type, const QByteArray &bytes, bool vendor)
{
    button_exchange = true;
    emit signal_stop_keep_alive();
    transmitt_flag = true;
    no_answer_count = 0;
    disable_buttons();
    if (vendor) {
        send_request(InFlight::Tervo5Write, bytes,
                     [this, bytes] { emit signal_write_data_via_tervo5(request_tervo5, QVariant(bytes)); });
    } else {
        send_request(type == REQUEST_READ ? InFlight::Read : InFlight::SpodesWrite, QByteArray(),
                     [this, id, type, bytes] { emit signal_write_data_via_PDU(id, type, QVariant(bytes), 0); });
    }
}

void widget_meter_settings::write_next_param_via_spodes()
{
    if (!writing_queue_for_spodes1.empty())
        writing_queue_for_spodes1.pop_front();
    if (!writing_queue_for_spodes1.empty()) {
        set_count_bar(count_bar + count_bar_increment);
        no_answer_count = 0;
        send_spodes_head();
        return;
    }
    qCDebug(lcSettings) << "All params write via SPODES success";
    if (reboot_after_writes) {
        if (!current_writing_data.empty()) {
            const Tervo5Write head = current_writing_data.front();
            send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
            return;
        }
        reboot_after_writes = false;
        reboot_to_take_parameters();
        return;
    }
    if (power_profile_interval_written) {
        power_profile_interval_written = false;
        emit signal_interval_power_profile_changed(
            static_cast<unsigned short>(power_profile->get_power_profile_time()));
    }
    if (queue_requests.empty() || request_error_count > 1)
        request_next_info();
    else
        start_requests();
}

void widget_meter_settings::write_next_data_tervo5()
{
    if (!current_writing_data.empty()) {
        if (std::get<2>(current_writing_data.front()) == REQUEST_WRITE)
            writes_accepted << write_title(std::get<0>(current_writing_data.front()));
        current_writing_data.pop_front();
    }
    if (!current_writing_data.empty()) {
        qCDebug(lcSettings) << "Writing next data...";
        emit signal_stop_keep_alive();
        set_count_bar(count_bar + count_bar_increment);
        const Tervo5Write head = current_writing_data.front();
        send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
        return;
    }
    if (reboot_after_writes) {
        reboot_after_writes = false;
        clear_writing_data();
        reboot_to_take_parameters();
    }
    if (button_exchange) {
        button_exchange = false;
        end_read();
        qCDebug(lcSettings) << "All data written";
    }
}

void widget_meter_settings::reboot_meter()
{
    ensure_pages();
    qCDebug(lcSettings) << "Reboot meter...";
    emit signal_stop_keep_alive();
    rebooting_meter = true;
    emit signal_write_data_via_tervo5(request_tervo5, QVariant(firmware_command_bytes(FW_CMD_REBOOT)));
    const unsigned epoch = connection_epoch;
    if (!wait_ms(this, reboot_disconnect_delay_ms) || epoch != connection_epoch)
        return;
    emit signal_disconnect();
}

void widget_meter_settings::reboot_to_take_parameters()
{
    QPointer<widget_meter_settings> alive(this);
    reboot_meter();
    if (!alive)
        return;
    // A planned restart, not a fault: the link is closed on purpose and the meter comes back with the new values.
    MessageBoxes::information(
        this, tr("Параметры СПОДЭС"),
        tr("Параметры записаны. Счетчик перезагружается, чтобы применить их, поэтому соединение со счетчиком "
           "закрыто.\nПерезапуск счетчика займет около 15 секунд. Затем подключитесь к счетчику снова; если "
           "изменены адрес или скорость RS-485, подключайтесь с новыми значениями."));
}

// ============================================================================================== acknowledgements

void widget_meter_settings::set_request_spodes_done(bool ok)
{
    ensure_pages();
    // An acknowledgement is the answer only to a DLMS write in flight; one owed to a write given up is dropped.
    if (drop_owed(Input::Ack, [this, ok] { set_request_spodes_done(ok); }) || !transmitt_flag || !ok ||
        in_flight != InFlight::SpodesWrite)
        return;
    qCDebug(lcSettings) << "Write via SPODES success";
    request_out = false;
    transmitt_flag = false;
    if (!writing_queue_for_spodes1.empty())
        writes_accepted << write_title(std::get<0>(writing_queue_for_spodes1.front()));
    write_next_param_via_spodes();
}

void widget_meter_settings::method_request_spodes_done(bool ok)
{
    ensure_pages();
    if (drop_owed(Input::Ack, [this, ok] { method_request_spodes_done(ok); }) || !transmitt_flag || !ok ||
        in_flight != InFlight::SpodesWrite)
        return;
    qCDebug(lcSettings) << "Write via SPODES success";
    request_out = false;
    waiting_first_answer = false;
    transmitt_flag = false;
    if (!writing_queue_for_spodes1.empty())
        writes_accepted << write_title(std::get<0>(writing_queue_for_spodes1.front()));
    if (reset_terminal_block_cover)
        intervention_counters_page()->clear_terminal_block_cover();
    if (reset_meter_box)
        intervention_counters_page()->clear_meter_box();
    if (reset_mag_fields)
        intervention_counters_page()->clear_mag_fields();
    if (reset_radio_freq_fields)
        intervention_counters_page()->clear_radio_freq_last_event();
    reset_terminal_block_cover = reset_meter_box = reset_mag_fields = reset_radio_freq_fields = false;
    write_next_param_via_spodes();
}

// ============================================================================================== failures

void widget_meter_settings::request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code,
                                                  const std::string &text)
{
    ensure_pages();
    if (drop_owed(Input::Error,
                  [this, logical_name, code, text] { request_error_occured(logical_name, code, text); }) ||
        !transmitt_flag)
        return;
    // The error answers the request; the message box waits for the engineer, not for the meter.
    request_out = false;
    answer_timer->stop();
    if (code == cosem::InvalidState) {
        // The request ended with its link (lost, or a new association begun): the meter refused nothing, and no
        // more of the exchange goes out. The read ends as after "Стоп", without a box: the window tells the link.
        clear_writing_data();
        clear_writing_queue_spodes();
        end_read(0);
        return;
    }
    MessageBoxes::critical(this, tr("Ошибка запроса к ПУ"),
                           QStringLiteral("Error: ") + QString::fromStdString(text) + QLatin1Char('\n') +
                               tr("Код ошибки: ") + QString::number(int(code)) + QLatin1Char('\n') +
                               QStringLiteral("OBIS: ") + QString::fromStdString(logical_name));
    ++request_error_count;
    // A refused interval write leaves the archive page's label as it is.
    power_profile_interval_written = false;
    // A failed reset leaves no mark behind: the next acknowledged method must not empty that counter's time.
    reset_terminal_block_cover = reset_meter_box = reset_mag_fields = reset_radio_freq_fields = false;
    write_next_param_via_spodes();
}

void widget_meter_settings::no_answer_from_meter()
{
    ensure_pages();
    if (!missing_answer_taken() || !transmitt_flag)
        return;
    qCDebug(lcSettings) << "No answer.";
    request_out = false;
    transmitt_flag = false;
    answer_timer->stop();
    ++no_answer_count;
    if (no_answer_count == 1) {
        ask_reconnect();
    } else {
        emit signal_timer_disconnect_start(100);
        emit signal_disable_tab_kn(false, tab_index);
    }
}

void widget_meter_settings::slot_empty_arr()
{
    ensure_pages();
    if (drop_owed(Input::EmptyVendor, [this] { slot_empty_arr(); }) || !transmitt_flag)
        return;
    qCDebug(lcSettings) << "WIDGET_METER_SETTINGS Empty arr!!!!";
    request_out = false;
    // The empty answer ends the tab's request: what arrives during the wait that follows (the serial-number check
    // of a reconnect, for one) is not the tab's. The exchange goes on when the wait is over; any end of the
    // exchange meanwhile (a stop, the end of the link) ends the wait with it.
    transmitt_flag = false;
    answer_timer->stop();
    no_answer_count = 0;
    empty_answer_command = vendor_in_flight;
    empty_answer_kind = in_flight;
    empty_answer_waiting = true;
    page_changed_while_waiting = false;
    empty_answer_timer->start(empty_answer_wait_ms);
}

void widget_meter_settings::empty_answer_waited()
{
    empty_answer_waiting = false;
    const QByteArray command = empty_answer_command;
    const InFlight kind = empty_answer_kind;
    // An NB-Fi radio write is acknowledged by an empty answer (the antenna write then reads the antenna back).
    if (kind == InFlight::Tervo5Write && radio_write_acknowledged())
        return;
    if (!queue_requests.empty() && queue_requests.front().id == request_active_SIM) {
        qCDebug(lcSettings) << "IGNORING ANSWER FOR REQUEST ACTIVE SIM BECAUSE EMPTY ARR SLOT";
        if (page_changed_while_waiting)
            read_current_page();
        else
            request_next_info();
        return;
    }
    empty_answer_unexplained(command, kind);
}

void widget_meter_settings::empty_answer_unexplained(const QByteArray &command, InFlight kind)
{
    if (!command.isEmpty() && empty_answered_commands.contains(command)) {
        // A meter without this command answers it empty every time: the request is skipped, as a request that
        // fails twice is, and the exchange goes on. The command stays known: when the page is read again after a
        // later reconnect it is skipped at once, so each missing command costs one reconnect, not one for every
        // combination of the missing commands before it.
        qCDebug(lcSettings) << "SKIPPING REQUEST ANSWERED EMPTY TWICE:" << command.toHex();
        if (kind == InFlight::Tervo5Write && !current_writing_data.empty())
            write_next_data_tervo5();
        else if (page_changed_while_waiting)
            read_current_page();
        else
            request_next_info();
        return;
    }
    if (!command.isEmpty())
        empty_answered_commands.insert(command);
    qCDebug(lcSettings) << "RECONNECT BECAUSE EMPTY ARR SLOT";
    empty_answer_reconnect = true;
    ask_reconnect();
}

void widget_meter_settings::ask_reconnect()
{
    if (reconnect_under_way) {
        qCDebug(lcSettings) << "Reconnect already under way";
        return;
    }
    reconnect_under_way = true;
    emit signal_reconnect(true);
}

// ============================================================================================== answers

void widget_meter_settings::data_from_meter_recieved(const QVariant &value)
{
    ensure_pages();
    if (drop_owed(Input::Value, [this, value] { data_from_meter_recieved(value); }) || !transmitt_flag)
        return;
    if (in_flight == InFlight::SpodesWrite) {
        // A DLMS write is answered by its acknowledgement: a value now is owed to a request given up earlier.
        qCDebug(lcSettings) << "Value dropped: a DLMS write is in flight";
        return;
    }
    waiting_first_answer = false;
    // Answers may carry keys or passwords: the log names the kind of value, never its content.
    qCDebug(lcSettings) << "DATA FROM METER RECIEVED:" << value.typeName() << "<redacted>";
    transmitt_flag = false;
    request_out = false;
    answer_timer->stop();
    empty_answered_commands.remove(vendor_in_flight);
    request_error_count = 0;

    const QByteArray bytes = value.toByteArray();
    if (in_flight == InFlight::Tervo5Write && !bytes.isEmpty() && uint8_t(bytes.at(0)) == 0xF5) {
        refuse_tervo5_write();
        return;
    }

    bool from_writes = false;
    int key = -1;
    if (!queue_requests.empty()) {
        key = queue_requests.front().id;
    } else if (!current_writing_data.empty()) {
        key = std::get<0>(current_writing_data.front());
        from_writes = true;
    } else if (!writing_queue_for_spodes1.empty()) {
        // Data while a DLMS write is in flight: the write expects an acknowledgement, not a value.
        abort_exchange("Unexpected answer to a DLMS write");
        return;
    } else {
        request_next_info();
        return;
    }

    bool known = true;
    bool advanced = false;
    switch (key) {
    case external_module:
    case translate_packets_via_rs485:
    case relay_state:
    case relay_work_mode:
    case maximum_power:
    case timeout_to_disable:
    case timeout_to_enable:
    case antenna_type:
    case status_external_module:
    case period_send_profile_instance:
    case request_active_SIM:
    case supported_external_modules:
    case ::enable_relay:
    case ::disable_relay:
    case request_relay_cheduler1:
    case request_relay_cheduler2:
    case request_relay_cheduler3:
    case request_relay_cheduler4:
    case request_frequency_external_display:
    case iec104_asdu_common_address:
    case list_send_data:
    case reset_to_factory_defaults_v64:
    case write_max_power:
    case write_period_calc_power:
    case write_time_for_enable:
    case telesignalisation_channel_settings:
    case login_attempts_count_ban_time:
    case request_frequency_nbfi_gate:
    case request_nbfi_flags:
    case request_rate_ul_frequency:
    case set_nbfi_gate_rate:
    case set_ul_frequency_nbfi_gate:
    case set_fixed_rate_nbfi_gate:
    case switch_to_fplan_nbfi_gate:
    case request_send_event_filter:
    case chain_relay_control:
    case request_ext_module_kestor4g2g_firmware_version:
    case request_period_switch_near_connection:
    case request_current_mode_v64:
    case request_sending_NBFi_state:
    case request_speed_params:
    case request_tervo5:
        advanced = read_data_tervo5(bytes);
        break;
    case impulse_outputs_LED_opto:
        clear_writing_data();
        advanced = read_data_tervo5(bytes);
        break;
    case time_correction:
        clear_writing_data();
        time_correction_page()->set_time_correction(settings_codec::time_correction_from_answer(bytes));
        break;
    case calculate_day_and_hour:
        clear_writing_data();
        show_billing_moment(bytes);
        break;
    case display_data_auto:
        advanced = parse_display_answer(bytes, true);
        break;
    case display_data_manual:
        advanced = parse_display_answer(bytes, false);
        break;
    case -1:
        qCDebug(lcSettings) << "UNKNOWN REQUEST!";
        break;
    default:
        known = decode_page_value(Info_Requesting_Data(key), value);
        break;
    }
    if (!known && from_writes) {
        // An answer to a write that expects none of this kind.
        abort_exchange("Unexpected answer to a write");
        return;
    }
    if (!advanced && current_writing_data.empty() && writing_queue_for_spodes1.empty())
        request_next_info();
}

void widget_meter_settings::abort_exchange(const char *why)
{
    qCWarning(lcSettings) << why << "- exchange ended";
    clear_queue_requests();
    clear_writing_data();
    clear_writing_queue_spodes();
    transmitt_flag = false;
    button_exchange = false;
    end_read();
}

void widget_meter_settings::refuse_tervo5_write()
{
    const Info_Requesting_Data id =
        current_writing_data.empty() ? request_tervo5 : std::get<0>(current_writing_data.front());
    qCWarning(lcSettings) << "The meter refused the write" << USPD_Helper::request_to_str(id)
                          << "- the remaining writes are dropped";
    // Named while the writes of the panel are still queued: the module's own settings tell which panel it was.
    const QString title = write_title(id);
    // The DLMS writes before it were taken: a reboot they asked for still applies them.
    const bool reboot = reboot_after_writes;
    clear_writing_data();
    clear_writing_queue_spodes();
    transmitt_flag = false;
    button_exchange = false;
    // The write did not happen: the progress does not show a whole exchange.
    end_read(0);
    MessageBoxes::critical(this, tr("Ошибка запроса к ПУ"), tr("Счётчик не принял запись: %1.").arg(title));
    if (reboot)
        reboot_to_take_parameters();
}

QString widget_meter_settings::write_title(Info_Requesting_Data id) const
{
    switch (id) {
    case display_data_auto:
        return tr("список дисплея «автопереключение»");
    case display_data_manual:
        return tr("список дисплея «вручную»");
    case external_module:
        return tr("настройки модуля связи");
    case request_active_SIM: {
        // The same command carries what the Ethernet and Wi-Fi panels set beside the addresses.
        for (const Tervo5Write &w : current_writing_data) {
            const QByteArray &command = std::get<3>(w);
            if (std::get<0>(w) != external_module || command.size() < 3)
                continue;
            const int kind = uint8_t(command.at(2));
            if (kind == MODULE_ETHERNET || kind == MODULE_WIFI)
                return tr("режим обмена и DHCP модуля связи");
        }
        return tr("SIM-карта и антенна модуля связи");
    }
    case request_rate_ul_frequency:
        return tr("скорость и частота шлюза NB-Fi модуля связи");
    case translate_packets_via_rs485:
        return tr("трансляция пакетов через RS-485");
    case write_max_power:
        return tr("максимальная мощность");
    case write_period_calc_power:
        return tr("период измерения потребляемой мощности");
    case write_time_for_enable:
        return tr("время до включения");
    case iec104_asdu_common_address:
        return tr("параметры МЭК 104");
    case telesignalisation_channel_settings:
        return tr("активация МЭК 104 и канал телесигнализации");
    case time_correction:
        return tr("поправка точности хода часов");
    case calculate_day_and_hour:
        return tr("расчетный день и час");
    case impulse_outputs_LED_opto:
        return tr("настройки импульсных выходов");
    case relay_work_mode:
        return tr("режим управления реле");
    case relay_state:
        return tr("включение реле");
    case request_relay_cheduler1:
    case request_relay_cheduler2:
    case request_relay_cheduler3:
    case request_relay_cheduler4:
        return tr("таймер реле %1").arg(int(id) - int(request_relay_cheduler1) + 1);
    case request_send_event_filter:
        return tr("фильтр отправки событий");
    case login_attempts_count_ban_time:
        return tr("число попыток входа и время блокировки");
    default:
        // Any other write is named by its page.
        return umapSettingsNames().at(current_settings_type());
    }
}

bool widget_meter_settings::end_button_exchange()
{
    if (!button_exchange)
        return false;
    button_exchange = false;
    // The request a page button read is answered: nothing of it stays at the head of the read queue.
    if (!queue_requests.empty())
        queue_requests.pop_front();
    end_read();
    return true;
}

bool widget_meter_settings::next_tervo5_write_if_any()
{
    if (current_writing_data.empty())
        return false;
    write_next_data_tervo5();
    return true;
}

bool widget_meter_settings::next_tervo5_write_or_read()
{
    if (!current_writing_data.empty())
        write_next_data_tervo5();
    else
        request_next_info();
    return true;
}

bool widget_meter_settings::read_data_tervo5(const QByteArray &answer)
{
    waiting_first_answer = false;
    transmitt_flag = false;
    if (answer.isEmpty())
        return false;
    const uint8_t head = byte_or_zero(answer, 0);
    const uint8_t code = byte_or_zero(answer, 1);
    switch (head) {
    case 0xF5:
        // The meter refuses a read command (a refused write ends before the dispatch): the tab is given back.
        clear_writing_data();
        emit signal_disable_tab_kn(false, tab_index);
        enable_elements_for_hi_level();
        set_count_bar(100);
        return false;
    case 0xB7:
        // Firmware version of the maker's 2G/4G module.
        return read_module_answer(answer);
    case 0xEF:
        return read_vendor_answer(answer, code);
    case 0xED:
        return read_compact_answer(answer, code);
    default:
        qCDebug(lcSettings) << "Unknown data:" << answer.toHex() << "header: 0x" + QByteArray::number(head, 16);
        abort_exchange("Unrecognised answer");
        return true;
    }
}

bool widget_meter_settings::read_vendor_answer(const QByteArray &answer, uint8_t code)
{
    switch (code) {
    case 0x0C:
        time_correction_page()->set_time_correction(settings_codec::time_correction_from_answer(answer));
        clear_writing_data();
        return end_button_exchange();
    case 0x12: {
        uint16_t filter = 0;
        if (settings_codec::event_filter_from_answer(answer, filter))
            send_events_filter->set_send_events_filter(filter);
        clear_writing_data();
        request_next_info();
        return true;
    }
    case 0x17:
        if (answer.size() < 8)
            return false;
        pulse_outputs->set_impulse_outputs_parameters(answer);
        return end_button_exchange();
    case 0x1B:
    case 0x1C:
        return parse_display_answer(answer, code == 0x1B);
    case 0x41:
        if (answer.size() >= 4)
            nbfi_settings->set_period_switch_to_near_connection(
                uint16_t(byte_or_zero(answer, 2) | byte_or_zero(answer, 3) << 8));
        writing_period_switch = false;
        clear_writing_data();
        return false;
    case 0x50:
        if (answer.size() > 2)
            nbfi_settings->set_translation_packets_via_RS385(byte_or_zero(answer, 2) != 0);
        if (answer.size() > 3)
            spodes_params->set_answer_packet_delay(byte_or_zero(answer, 3));
        return next_tervo5_write_if_any();
    case 0x53: {
        uint8_t attempts = 0;
        uint32_t ban = 0;
        settings_codec::login_attempts_from_answer(answer, attempts, ban);
        spodes_params->set_attepts_count(attempts);
        spodes_params->set_ban_time(ban);
        return next_tervo5_write_if_any();
    }
    case 0x56:
        if (module_request_in_flight())
            return read_module_answer(answer);
        return next_tervo5_write_if_any();
    case 0x51:
        return read_timer_answer(answer);
    case 0x52:
    case 0x86:
        return read_iec_answer(answer);
    case 0x58:
        return read_chain_relay_answer(answer);
    case 0x46:
    case 0x47:
    case 0x48:
    case 0x4C:
        // Module answers: decoded by the module page while one of its commands is in flight.
        return read_module_answer(answer);
    case 0x44:
        // Radio answers: decoded for the NB-Fi page while one of its reads is in flight.
        return read_radio_answer(answer);
    default:
        qCDebug(lcSettings) << "unknown data: header: 0xEF,"
                            << "subheader=" << code;
        abort_exchange("Unrecognised vendor answer");
        return true;
    }
}

bool widget_meter_settings::read_compact_answer(const QByteArray &answer, uint8_t code)
{
    switch (code) {
    case 0x40: {
        const uint8_t attribute = byte_or_zero(answer, 5);
        if (answer.size() > 5 && (attribute == 3 || attribute == 4))
            return read_relay_answer(answer);
        uint32_t mask = 0;
        if (settings_codec::is_list_send_data_answer(answer) &&
            settings_codec::list_send_data_from_answer(answer, mask))
            power_profile->set_list_send_data_tervo5(mask);
        return next_tervo5_write_or_read();
    }
    case 0x48: {
        uint16_t seconds = 0;
        if (settings_codec::period_send_profile_from_answer(answer, seconds))
            power_profile->set_period_send_instance_profile(seconds);
        return end_button_exchange();
    }
    case 0x60:
        request_next_info();
        return true;
    case 0x8F:
        clear_writing_data();
        show_billing_moment(answer);
        return end_button_exchange();
    case 0x91:
        return read_limiter_answer(answer);
    default:
        return false;
    }
}
