// The settings tab as a widget: its pages, the page list and which entries a meter gets, the start and the end of
// a connection, and which controls are enabled when.

#include "settings/widget_meter_settings.h"

#include "control/iec_settings_wgt.h"
#include "control/widget_change_passwords.h"
#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "core/owed_answers.h"
#include "core/page_layout.h"
#include "display/main_widget_display_data_wgt.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/electricity_quality_indicators_widget.h"
#include "settings/intervention_counter_wgt.h"
#include "settings/passport_data_wgt.h"
#include "settings/power_profile_settings_wgt.h"
#include "settings/pulse_outputs_wgt.h"
#include "settings/push_settings_wgt.h"
#include "settings/security_setup_settings_wgt.h"
#include "settings/settings_log.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The client address for which enable_elements_for_hi_level() goes on past the reading controls to
// the writing ones.
constexpr unsigned int high_level_client = 48;
// A list entry carries its SettingsType under this role. The row cannot serve for that, because
// rows shift when entries are removed for a firmware version.
constexpr int settings_type_role = Qt::UserRole;

} // namespace

// Makes what the exchange needs and leaves the pages to ensure_pages(), so page pointers must not
// be used before that call.
widget_meter_settings::widget_meter_settings(QWidget *parent) : MeterPage(parent)
{
    // The wait is set to the answer time of the link each time a request is held back.
    owed = new OwedAnswers(QStringLiteral("Settings tab"), 0, this);
    answer_timer = new QTimer(this);
    answer_timer->setSingleShot(true);
    connect(answer_timer, &QTimer::timeout, this, &widget_meter_settings::answer_time_out);
    empty_answer_timer = new QTimer(this);
    empty_answer_timer->setObjectName(QStringLiteral("empty_answer_wait"));
    empty_answer_timer->setSingleShot(true);
    // A coarse Qt timer may be off by about five percent of its interval; the precise type keeps
    // to the millisecond.
    empty_answer_timer->setTimerType(Qt::PreciseTimer);
    connect(empty_answer_timer, &QTimer::timeout, this, &widget_meter_settings::empty_answer_waited);
    set_count_bar_increment();
}

// Const, so that const methods can ask for the pages too; the cast is confined to the first call.
// After that the flag makes the call cheap, which is why the setters of the tab simply begin with
// it.
void widget_meter_settings::ensure_pages() const
{
    if (!pages_built)
        const_cast<widget_meter_settings *>(this)->build_pages();
}

void widget_meter_settings::showEvent(QShowEvent *event)
{
    ensure_pages();
    MeterPage::showEvent(event);
}

// Every way into the tab but the link kind builds the pages first, so they are built from the state the tab starts
// with, as they were when the tab built them at once. The link kind is the exception, as the connection panel gives
// it at the start of the program: the pages are built with the first one and given the one chosen since. What the
// tab emits meanwhile reaches no one, as nothing was connected to a tab under construction either.
void widget_meter_settings::build_pages()
{
    // Set before anything is built: code run during the building may call ensure_pages() again,
    // and a late flag would start a second build inside the first.
    pages_built = true;
    // Silences the tab's own signals. Those of the list and the pages still reach the tab's slots.
    const QSignalBlocker quiet(this);
    // The pages are built as for OPTICAL_PORT. The link chosen beforehand waits in this variable
    // and is put back at the end of the method.
    const CONNECTION_TYPE link = std::exchange(connection_type, OPTICAL_PORT);
    create_pages();

    // Initial disabling.
    change_passwords->setEnabled(false);
    time_correction_wgt->enable_btn_write(false);
    date_time->enable_btns_write_date(false);
    date_time->enable_date_time_editor(false);
    display_data->enable_btns_write3f(false);
    display_data->enable_btns_write1f(false);

    stack = new QStackedWidget(this);
    // The order has to match SettingsType, because current_setting_changed() uses that number as
    // the index in the stack. A page put in another place would open under the wrong title, and
    // one left out would leave a null pointer at the end of the array.
    QWidget *pages[SETTINGS_COUNT] = {pulse_outputs,        nbfi_settings,    change_passwords,   time_correction_wgt,
                                      date_time,            control_power,    display_data,       external_modules,
                                      power_profile,        send_events_filter, calculation_date_time, meter_rebooter,
                                      spodes_params,        passport_data,    differential_current, intervention_counters,
                                      quality_indicators,   iec_settings,     push_settings,      security_setup};
    for (QWidget *page : pages)
        stack->addWidget(page);

    list_settings = new QListWidget(this);
    list_settings->setObjectName(QStringLiteral("list_settings"));
    // The list starts with entries for all page numbers;
    // show_list_widget_setting_depend_on_fw_version() later removes those that the meter's
    // firmware does not have.
    for (int type = 0; type < SETTINGS_COUNT; ++type) {
        auto *item = new QListWidgetItem(umapSettingsNames().at(type), list_settings);
        item->setData(settings_type_role, type);
    }
    // Connected before row 0 is selected, so that selection already runs
    // current_setting_changed(), which may go on to read_current_page() and disable_buttons(). The
    // pages and the stack must therefore exist by this point.
    connect(list_settings, &QListWidget::currentRowChanged, this, &widget_meter_settings::current_setting_changed);
    list_settings->setCurrentRow(0);
    list_settings->setFixedWidth(310);

    external_modules->setEnabled(false);
    external_modules->enable_elemets(false);
    power_profile->enable_btn_write(false);
    meter_rebooter->setEnabled(false);

    // The page list stays in view; the page beside it scrolls on its own, and only as far as the page shown.
    stack->setObjectName(QStringLiteral("settings_pages"));
    follow_current_page(stack);
    auto *h = new QHBoxLayout(this);
    h->addWidget(list_settings);
    QScrollArea *area = scrollable_page(stack, this);
    h->addWidget(area, 1);
    if (isVisible()) {
        // Built as the tab is shown: the list and the pages are shown with it, not after the next events.
        list_settings->show();
        area->show();
    }
    keep_focus_order();

    connection_type = link;
    // A link given before the pages existed went no further than the member, so the two pages that
    // depend on it are told now. If none was given, they keep their own starting state.
    if (link_before_pages) {
        control_power->set_connection_type(link);
        nbfi_settings->set_connection_type(link);
    }
}

void widget_meter_settings::keep_focus_order()
{
    // Widgets built into a window join the end of its focus chain, here after the scroll area that holds the tab in
    // the main window. With the window's own pages they came before it: the area goes back behind the last of them
    // that takes the focus, so that the Tab key goes from the tab bar to the page list, the page and then the area.
    auto *holder = parentWidget() ? qobject_cast<QScrollArea *>(parentWidget()->parentWidget()) : nullptr;
    // A widget held by a scroll area is a child of the area's viewport, which makes the area its
    // grandparent. In any other arrangement, or if the area does not take the focus, the chain is
    // left alone.
    if (!holder || holder->widget() != this || holder->focusPolicy() == Qt::NoFocus)
        return;
    QWidget *last = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the window. What remains in last is the final focusable widget inside the tab.
    for (QWidget *w = window()->nextInFocusChain(); w && w != window(); w = w->nextInFocusChain()) {
        if (w->focusPolicy() != Qt::NoFocus && isAncestorOf(w))
            last = w;
    }
    if (last)
        QWidget::setTabOrder(last, holder);
}

// Creates the pages as children of the tab, which thereby owns them, and leads their signals to
// slots of the tab, where the exchange is done. Nothing is placed on screen here; build_pages()
// does that afterwards, in the order of SettingsType.
void widget_meter_settings::create_pages()
{
    using T = widget_meter_settings;
    pulse_outputs = new MainWgt_Settings_Pulse_Outputs(this);
    connect(pulse_outputs, &MainWgt_Settings_Pulse_Outputs::signal_write_data_, this,
            &T::send_writing_impulse_data_outputs);
    connect(pulse_outputs, &MainWgt_Settings_Pulse_Outputs::signal_read_data, this, &T::read_LED_outputs_params);

    // The NB-Fi radio page's exchange comes with the radio settings commands.
    nbfi_settings = new Widget_NBFi_Settings(this);

    change_passwords = new Widget_Change_Passwords(this);
    connect(change_passwords, &Widget_Change_Passwords::change_low_password, this, &T::signal_dialog_low_pass);
    connect(change_passwords, &Widget_Change_Passwords::change_high_password, this, &T::signal_dialog_high_pass);

    time_correction_wgt = new Widget_Time_Correction(this);
    connect(time_correction_wgt, &Widget_Time_Correction::read_time_correction, this, &T::read_time_correction);
    connect(time_correction_wgt, &Widget_Time_Correction::write_time_correction, this, &T::write_time_correction);

    date_time = new Widget_Setting_Meter_DateTime(this);
    connect(date_time, &Widget_Setting_Meter_DateTime::signal_read_data, this, &T::read_date_time_params);
    connect(date_time, &Widget_Setting_Meter_DateTime::write_date_time, this, &T::write_meter_date_time_spodes);
    connect(date_time, &Widget_Setting_Meter_DateTime::signal_write_time_zone, this, &T::write_time_zone);
    connect(date_time, &Widget_Setting_Meter_DateTime::signal_write_enable_summer_time, this,
            &T::write_enable_summer_time);

    control_power = new Widget_Control_Power(this);
    connect_control_power_page();

    calculation_date_time = new CalculationDateTimeWgt(this);
    connect(calculation_date_time, &CalculationDateTimeWgt::sgn_read_calc_date_time, this,
            &T::read_calculate_date_time);
    connect(calculation_date_time, &CalculationDateTimeWgt::sgn_write_calc_date_time, this,
            &T::write_calculate_date_time);

    display_data = new MainWidgetDisplayDataWgt(this);
    using D = MainWidgetDisplayDataWgt;
    connect(display_data, &D::read_display_auto_1f, this, &T::read_display_auto_1f);
    connect(display_data, &D::write_display_auto_1f, this, &T::write_display_auto_1f);
    connect(display_data, &D::read_display_manual_1f, this, &T::read_display_manual_1f);
    connect(display_data, &D::write_display_manual_1f, this, &T::write_display_manual_1f);
    connect(display_data, &D::read_display_auto_3f, this, &T::read_display_auto_3f);
    connect(display_data, &D::write_display_auto_3f, this, &T::write_display_auto_3f);
    connect(display_data, &D::read_display_manual_3f, this, &T::read_display_manual_3f);
    connect(display_data, &D::write_display_manual_3f, this, &T::write_display_manual_3f);
    connect(display_data, &D::write_all_1f, this, &T::write_display_all);
    connect(display_data, &D::write_all_3f, this, &T::write_display_all);

    // The module page's exchange comes with the module settings commands.
    external_modules = new ExternalModulesWgt(this);
    connect_module_pages();
    connect_nbfi_page();
    create_setting_power_profile_widget();

    send_events_filter = new SendEventsFilterWgt(this);
    connect(send_events_filter, &SendEventsFilterWgt::sgn_write_send_events_filter, this,
            &T::write_send_events_filter);

    meter_rebooter = new MeterRebooterWgt(this);
    connect(meter_rebooter, &MeterRebooterWgt::reboot_meter, this, &T::reboot_meter);
    spodes_params = new SPODES_Params_Settings(this);
    connect(spodes_params, &SPODES_Params_Settings::write_SPODES_params, this, &T::write_spodes_params);

    passport_data = new PassportDataWgt(this);
    connect(passport_data, &PassportDataWgt::write_coeff_transform, this, &T::write_coeffs_transform);
    connect(passport_data, &PassportDataWgt::write_max_current, this, &T::write_max_current);
    differential_current = new DifferentialCurrentParamsWgt(this);
    connect(differential_current, &DifferentialCurrentParamsWgt::write_diff_current_params, this,
            &T::write_differential_current_params);

    intervention_counters = new InterventionCounterWgt(this);
    using I = InterventionCounterWgt;
    connect(intervention_counters, &I::ResetCounterMagFieldsClicked, this, &T::reset_counter_mag_fields);
    connect(intervention_counters, &I::ResetCounterOpeningMeterBoxClicked, this,
            &T::reset_counter_opening_meter_box);
    connect(intervention_counters, &I::ResetCounterOpeningTerminalBlockCoverClicked, this,
            &T::reset_counter_opening_terminal_block_cover);
    connect(intervention_counters, &I::ResetCounterRadioFreqFieldsClicked, this, &T::reset_counter_radio_freq_fileds);

    quality_indicators = new ElectricityQualityIndicatorsWidget(this);
    using Q = ElectricityQualityIndicatorsWidget;
    connect(quality_indicators, &Q::write_matched_voltage, this, &T::write_matched_voltage);
    connect(quality_indicators, &Q::write_ThresholdVoltageForFixingPowerInterrut, this,
            &T::write_ThresholdVoltageForFixingPowerInterrut);
    connect(quality_indicators, &Q::write_ThreasholdFixingOvervoltage, this, &T::write_ThresholdFixingOvervoltage);
    connect(quality_indicators, &Q::write_ThresholdFixingLowVoltage, this, &T::write_ThresholdFixingLowVoltage);
    connect(quality_indicators, &Q::write_ThresholdFixingOverTg, this, &T::write_ThresholdFixingOverTg);
    connect(quality_indicators, &Q::write_ThresholdFixingKoeffNonsymmetricVoltages, this,
            &T::write_ThresholdFixingKoeffNonsymmetricVoltages);

    iec_settings = new IEC_Settings_Wgt(this);
    connect(iec_settings, &IEC_Settings_Wgt::write_IEC_params, this, &T::write_iec_params);

    push_settings = new PushSettingsWgt(this);
    connect(push_settings, &PushSettingsWgt::write_push_settings, this, &T::write_push_settings);
    connect(push_settings, &PushSettingsWgt::send_push, this, &T::send_push);

    security_setup = new SecuritySetupSettingsWgt(this);
    connect(security_setup, &SecuritySetupSettingsWgt::sgnWriteKeysClicked, this, &T::write_security_setup_keys);
}

void widget_meter_settings::create_setting_power_profile_widget()
{
    power_profile = new PowerProfileSettingsWgt(this);
    connect(power_profile, &PowerProfileSettingsWgt::sgn_write_power_profile, this,
            &widget_meter_settings::write_power_profile_settings);
    connect(power_profile, &PowerProfileSettingsWgt::sgn_write_send_interval, this,
            &widget_meter_settings::write_send_interval_profile_settings);
    connect(power_profile, &PowerProfileSettingsWgt::sgn_write_list_data_tervo5, this,
            &widget_meter_settings::write_list_send_data_tervo5);
}

// ============================================================================================== page list

SettingsType widget_meter_settings::current_settings_type() const
{
    // Can be asked before the list exists or while no entry is current; the pulse output page then
    // stands in. The type comes from the entry's data, since its row may differ from the page
    // number.
    const QListWidgetItem *item = list_settings ? list_settings->currentItem() : nullptr;
    return item ? SettingsType(item->data(settings_type_role).toInt()) : SETTINGS_PULSE_OUTPUTS;
}

// Does nothing when the list already agrees with the wish, so it can be called on each version
// change without making duplicates.
void widget_meter_settings::set_entry_present(SettingsType type, bool present)
{
    const QString &title = umapSettingsNames().at(type);
    // The title is the key here: two pages with the same title would be taken for one.
    const QList<QListWidgetItem *> found = list_settings->findItems(title, Qt::MatchExactly);
    if (present && found.isEmpty()) {
        // The entry joins the end of the list, so an entry that was removed and restored may stand
        // lower than before. Its stored type still leads to the right page.
        auto *item = new QListWidgetItem(title, list_settings);
        item->setData(settings_type_role, int(type));
    } else if (!present) {
        // takeItem() detaches the entry and hands its ownership to the caller, hence the delete.
        // If the entry was the current one, the list moves to another, which can run
        // current_setting_changed().
        for (QListWidgetItem *item : found)
            delete list_settings->takeItem(list_settings->row(item));
    }
}

// Uses phase_type and phase_build as they stand at the call. The setters of those two do not
// refresh the list, so they should run before the version is set.
void widget_meter_settings::show_list_widget_setting_depend_on_fw_version()
{
    const Version_Communication_Soft v = version_fw;
    quality_indicators->show_threshold_params(v > Version_Communication_Soft{7, 5});
    // The comparison is strict: 6.6 itself does not get these entries, 6.7 does.
    const bool above_6_6 = v > Version_Communication_Soft{6, 6};
    passport_data->show_currents_params(above_6_6);
    if (above_6_6)
        quality_indicators->show_matchet_voltage_param(true);
    set_entry_present(SETTINGS_DIFFERENTIAL_CURRENT, above_6_6);
    set_entry_present(SETTINGS_INTERVENTION_COUNTERS, above_6_6);
    set_entry_present(SETTINGS_ELECTRICITY_QUALITY, v > Version_Communication_Soft{6, 8});
    const bool iec_build =
        phase_type == METER_TYPE_3PH && (phase_build.build_type == BUILD_TYPE_1 ||
                                         phase_build.build_type == BUILD_TYPE_2 || phase_build.build_type == BUILD_TYPE_3);
    // Above 7.1 and below 8.0 the entry does not depend on the build, while from 8.0 it needs one
    // of three three-phase builds. A single-phase meter with 7.5 has it, the same meter with 8.0
    // does not, and 7.1 has it in no case.
    set_entry_present(SETTINGS_IEC104,
                      v > Version_Communication_Soft{7, 1} && (v < Version_Communication_Soft{8, 0} || iec_build));
    set_entry_present(SETTINGS_PUSH, v >= Version_Communication_Soft{8, 0});
    set_entry_present(SETTINGS_SECURITY_SETUP, v >= Version_Communication_Soft{8, 0});
}

void widget_meter_settings::current_setting_changed(int row)
{
    // Row -1 is reported when the list loses its current entry. The stack is checked because the
    // slot can be reached only usefully once there is one to switch.
    if (row < 0 || !stack)
        return;
    const SettingsType type = current_settings_type();
    stack->setCurrentIndex(int(type));
    // The page is already shown at this point; what is skipped is the reading. It is skipped while
    // a detected meter still owes its first answer, and on the NBFI_SERVER link altogether.
    if ((waiting_first_answer && meter_detected) || connection_type == NBFI_SERVER)
        return;
    if (empty_answer_waiting || empty_answer_reconnect) {
        // The exchange waits for its reconnect: the page is read when the tab starts on the new association.
        page_changed_while_waiting = true;
        return;
    }
    read_current_page();
}

void widget_meter_settings::read_current_page()
{
    const SettingsType type = current_settings_type();
    // Opening the password or the billing-day page leaves the controls as they are; for the others
    // they are locked before the requests are made up.
    if (type != SETTINGS_CHANGE_PASSWORDS && type != SETTINGS_CALCULATION_DATE_TIME)
        disable_buttons();
    set_count_bar(0);
    create_queue_requests_depend_on_choosed_setting();
    // With nothing to ask, no answer will arrive that could finish the read, so it is finished
    // here.
    if (queue_requests.empty()) {
        button_exchange = false;
        end_read();
        return;
    }
    // The keep-alive is told to stop before the first request leaves, so that the order on the
    // link stays request by request.
    emit signal_stop_keep_alive();
    start_requests();
}

// ============================================================================================== identity

void widget_meter_settings::set_connection_type(CONNECTION_TYPE type)
{
    connection_type = type;
    // The one setter here that does not build the pages: it notes the link, and build_pages()
    // passes it on.
    if (!pages_built) {
        link_before_pages = true;
        return;
    }
    control_power->set_connection_type(type);
    nbfi_settings->set_connection_type(type);
}

void widget_meter_settings::set_client_addr(unsigned int address)
{
    ensure_pages();
    client_addr = address;
    external_modules->set_client_addr(address);
    // On the server link a page change starts no read, and the reboot page opens from the client
    // address alone, without waiting for meter_detected.
    if (connection_type == NBFI_SERVER && address == high_level_client)
        meter_rebooter->setEnabled(true);
}

void widget_meter_settings::set_using_service_password(bool on)
{
    ensure_pages();
    using_service_password = on;
}

void widget_meter_settings::set_using_service_password2(bool on)
{
    ensure_pages();
    using_service_password2 = on;
}

void widget_meter_settings::set_meter_detected(bool on)
{
    ensure_pages();
    meter_detected = on;
    control_power->set_meter_detected(on);
}

void widget_meter_settings::set_meter_number(const QByteArray &number)
{
    ensure_pages();
    // The commands that were answered empty are remembered for one meter. The same number given
    // again, as after a reconnect, keeps them; another number clears them.
    if (number != meter_number) {
        meter_number = number;
        empty_answered_commands.clear();
    }
    bool ok = false;
    const uint n = number.toUInt(&ok);
    // A number that is not plain decimal, or does not fit into 32 bits, counts as 0 for the
    // automatic SPODES address.
    spodes_params->set_meter_number(ok ? n : 0);
}

void widget_meter_settings::set_version_communication_soft_raw(const QByteArray &version_text)
{
    ensure_pages();
    pulse_outputs->set_version_communication_soft_raw(version_text);
    intervention_counters->set_version_communication_soft_raw(version_text);
}

void widget_meter_settings::set_version_communication_soft(Version_Communication_Soft version)
{
    ensure_pages();
    // Stored before the pages are told, because show_list_widget_setting_depend_on_fw_version()
    // below takes the version from this member and not from the argument.
    version_fw = version;
    date_time->set_version_communication_soft(version);
    control_power->set_meter_fw_version(version);
    nbfi_settings->set_version_communication_soft(version);
    external_modules->set_version_communication_soft(version);
    pulse_outputs->set_version_communication_soft(version);
    iec_settings->set_version_communication_soft(version);
    // The module page opens from major version 6, whatever the minor number.
    external_modules->setEnabled(version.major > 5);
    power_profile->set_ver_com_soft(version);
    // Strictly above 7.5, so the IEC activation settings and the password-lock fields appear from
    // 7.6. The answer delay has a higher limit of its own and is still hidden with 7.7.
    const bool above_7_5 = version > Version_Communication_Soft{7, 5};
    iec_settings->set_visible_iec_activate_settings(above_7_5);
    spodes_params->set_visible_login_attempts_count_ban_time(above_7_5);
    spodes_params->set_visible_answer_packet_delay_widgets(version > Version_Communication_Soft{7, 7});
    show_list_widget_setting_depend_on_fw_version();
    set_count_bar_increment();
}

void widget_meter_settings::set_phase_and_build_type_meter(Meter_Phase_Build_Types types)
{
    ensure_pages();
    phase_build = types;
    pulse_outputs->set_phase_and_build_type_meter(types);
}

void widget_meter_settings::type_phase_meter_determined(Meter_type type)
{
    ensure_pages();
    // Kept apart from phase_build.meter_type. The page list and the antenna chooser go by this
    // member, the transformer check and slot_show_widget_pulse() by the other, so a meter needs
    // both to be set.
    phase_type = type;
    display_data->set_current_meter_type(type);
    quality_indicators->set_current_meter_type(type);
}

void widget_meter_settings::set_version_spodes(Version_Communication_Soft version)
{
    ensure_pages();
    control_power->set_version_spodes(version);
}

void widget_meter_settings::set_freq_range_hw_type(FrequencyRangeCountry plan, const QString &)
{
    ensure_pages();
    nbfi_settings->set_freq_range_country(plan);
    external_modules->set_freq_range_country(plan);
}

// ============================================================================================== lifecycle

void widget_meter_settings::slot_start_requesting_meter_settings()
{
    // Decides what goes out first on a new association, in a fixed order: a pending antenna check,
    // then an unfinished Tervo5 write, then an unfinished SPODES write, and last the read of the
    // current page. The first three return, so a resumed write comes before any reading.
    ensure_pages();
    show_need_pulse_outputs_settings();
    // The tab starts on a new association: nothing of the old one is still to come, nor a wait of the old exchange.
    cancel_empty_answer_wait();
    forget_owed();
    // Until the zone is read again, the system-time button falls back on the computer's local
    // time.
    date_time->forget_meter_time_zone();
    // Marks an exchange as under way. slot_disconnect() relies on it to know that something was
    // cut, so it is set before the first send and cleared below if there is nothing to send.
    transmitt_flag = true;
    reconnect_under_way = false;
    empty_answer_reconnect = false;
    page_changed_while_waiting = false;
    if (writing_antenna_type) {
        // The antenna write may or may not have reached the meter: the antenna in use is read, not written again.
        qCDebug(lcSettings) << "Antenna type write pending: reading the antenna type";
        request_connected_antenna_type();
        return;
    }
    if (!current_writing_data.empty()) {
        qCDebug(lcSettings) << "widget_pulse_outputs::slot_start_requesting_meter_settings(). current_writing_data "
                               "not empty. Send it.";
        // A copy, so that the values stay valid whatever happens to the queue during the send. The
        // command is not taken off the queue here. The fields go out in the order 0, 2, 3, 1, as
        // send_data() takes them.
        const Tervo5Write head = current_writing_data.front();
        send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
        return;
    }
    if (!writing_queue_for_spodes1.empty()) {
        qCDebug(lcSettings) << "widget_pulse_outputs::slot_start_requesting_meter_settings(). "
                               "writing_queue_for_spodes1 not empty. Send it.";
        // The missed-answer count goes on: a write that is missed again after the reconnect gives up.
        send_spodes_head();
        return;
    }
    set_count_bar(0);
    // Reached only when no write is pending, so a reboot state survives the three resumptions
    // above and ends with an ordinary read.
    rebooting_meter = false;
    create_queue_requests_depend_on_choosed_setting();
    qCDebug(lcSettings) << "widget_pulse_outputs::slot_start_requesting_meter_settings(). Begin requests. count_bar="
                        << count_bar;
    disable_buttons();
    if (!queue_requests.empty()) {
        start_requests();
    } else {
        qCDebug(lcSettings) << "Empty queue requests. End of read";
        // No answer will come to clear the flag, and a flag left set would make a later disconnect
        // look like a cut exchange.
        transmitt_flag = false;
        end_read();
    }
}

void widget_meter_settings::connection_closing()
{
    // Read by slot_disconnect(), where it chooses between the message for a closed link and the
    // one for a lost link.
    link_closed_on_purpose = true;
    // Nothing more leaves once the engineer closes the link: a wait after an empty answer sends no next command.
    // The exchange itself ends, and is told, with the disconnect that follows.
    empty_answer_timer->stop();
}

void widget_meter_settings::slot_disconnect()
{
    ensure_pages();
    // Copied and cleared at once, so the next disconnect counts as a lost link unless
    // connection_closing() has run again.
    const bool on_purpose = link_closed_on_purpose;
    link_closed_on_purpose = false;
    waiting_first_answer = true;
    reboot_after_writes = false;
    ++connection_epoch;
    // A write cut by the end of the link is told with what the meter now holds, named before the queues go.
    const QString cut = write_cut_outcome();
    // The call stands first because it has to run in either case: with the operands swapped, a set
    // transmitt_flag would end the test early and leave the wait uncancelled.
    if (cancel_empty_answer_wait() || transmitt_flag)
        cut_exchange();
    clear_writing_data();
    clear_writing_queue_spodes();
    forget_owed();
    date_time->forget_meter_time_zone();
    answer_timer->stop();
    reconnect_under_way = false;
    empty_answer_waiting = false;
    empty_answer_reconnect = false;
    page_changed_while_waiting = false;
    writing_antenna_type = false;
    // Keeps an automatic address from being computed with the number of the meter that has gone.
    spodes_params->set_meter_number(0);
    // Entry 0 is shown again, without a read: no meter is connected.
    {
        // The earlier blocking state is saved and put back, so a block set by a caller is not
        // lifted here.
        const bool blocked = list_settings->blockSignals(true);
        list_settings->setCurrentRow(0);
        list_settings->blockSignals(blocked);
        // With the list's signals blocked, current_setting_changed() does not run, and the stack
        // has to be moved by hand. The index comes from the entry's type, in case row 0 is not
        // page 0.
        stack->setCurrentIndex(int(current_settings_type()));
    }
    pulse_outputs->clear_LED_impulse();
    pulse_outputs->clear_Opto_impulse();
    nbfi_settings->set_antenna_type(0);
    nbfi_settings->enable_sld_antenna_chooser(false);
    nbfi_settings->enable_writing_NBFiState_PeriodSwitch(false);
    nbfi_settings->enable_writing_high_speed_state(false);
    nbfi_settings->enable_writing_connection_mode_reset_v64(false);
    nbfi_settings->disconnected_from_meter();
    change_passwords->setEnabled(false);
    time_correction_wgt->set_time_correction(0);
    time_correction_wgt->enable_btn_write(false);
    date_time->enable_btns_write_date(false);
    date_time->enable_date_time_editor(false);
    // The power limiter's values belong to the meter that was connected; a meter not recognised never reads them.
    control_power->set_max_power(0);
    control_power->set_time_for_enable(0);
    control_power->set_period_calc_power(0);
    control_power->clear_values();
    iec_settings->clear_values();
    display_data->enable_btns_write1f(false);
    display_data->enable_btns_write3f(false);
    display_data->enable_btns_read1f(false);
    display_data->enable_btns_read3f(false);
    display_data->clear_auto_data1f();
    display_data->clear_manual_data1f();
    display_data->clear_auto_data3f();
    display_data->clear_manual_data3f();
    external_modules->setEnabled(false);
    external_modules->enable_elemets(false);
    external_modules->clear_data();
    external_modules->set_module(MODULE_NONE);
    meter_rebooter->setEnabled(false);
    // Keys and factors belong to the meter that was connected.
    security_setup->clear_keys();
    quality_indicators->reset_scalers();
    quality_write_after_factor = nullptr;
    clear_queue_requests();
    clear_writing_data();
    clear_writing_queue_spodes();
    // Resets the member without going through the setter, so the list entries stay as they are
    // until the next meter's version arrives.
    version_fw = Version_Communication_Soft();
    pulse_outputs->set_version_communication_soft_raw(QByteArray());
    intervention_counters->set_version_communication_soft_raw(QByteArray());
    // Told last, when the queues, timers and flags are already reset: an open message box lets
    // events through, and a new connection may begin while it is on screen.
    if (!cut.isEmpty()) {
        const QString how = on_purpose ? tr("Запись прервана: соединение со счётчиком закрыто.")
                                       : tr("Запись прервана: связь со счётчиком потеряна.");
        qCWarning(lcSettings).noquote() << how << cut;
        MessageBoxes::warning(this, tr("Запись настроек"), how + QLatin1Char('\n') + cut);
    }
}

void widget_meter_settings::show_need_pulse_outputs_settings()
{
    pulse_outputs->show_need_widget();
}

// ============================================================================================== enabling

void widget_meter_settings::disable_buttons()
{
    // Locks controls on many pages and not just on the one shown, because the engineer can switch
    // pages while an exchange runs. enable_elements_for_hi_level() is the counterpart that opens
    // them according to rights and version.
    emit signal_disable_tab_kn(true, tab_index);
    pulse_outputs->enable_button_read(false);
    pulse_outputs->enable_button_write(false);
    pulse_outputs->set_LED_Opto_impulse_readonly(true);
    pulse_outputs->enable_comboboxes_LED_Opto(false);
    pulse_outputs->enable_output1_2_widgets(false);
    nbfi_settings->enable_buttons(false);
    change_passwords->setEnabled(false);
    control_power->enable_buttons(false);
    time_correction_wgt->enable_btn_read(false);
    time_correction_wgt->enable_btn_write(false);
    date_time->enable_date_time_editor(false);
    date_time->enable_btns_write_date(false);
    date_time->enable_btn_read(false);
    display_data->enable_btns_read1f(false);
    display_data->enable_btns_read3f(false);
    display_data->enable_btns_write1f(false);
    display_data->enable_btns_write3f(false);
    external_modules->enable_elemets(false);
    external_modules->enable_read_button(false);
    external_modules->enable_write_button(false);
    power_profile->enable_btn_write(false);
    power_profile->enable_wgt_period_send_profile(false);
    calculation_date_time->enable_writing(false);
    calculation_date_time->enable_button_read(false);
    meter_rebooter->setEnabled(false);
    spodes_params->enable_edit_params(false);
    passport_data->enable_write_current_params(false);
    passport_data->enable_coeff_transform(false);
    quality_indicators->enable_write_current_params(false);
    differential_current->enable_writing(false);
    intervention_counters->enable_reset_buttons(false);
    iec_settings->enable_params(false);
    iec_settings->enable_button_write(false);
    push_settings->enable_widgets(false);
    security_setup->enable_widgets(false);
    security_setup->enable_button_write(false);
}

void widget_meter_settings::enable_elements_for_hi_level()
{
    // Works in layers: reading is opened for any client, a few writing controls are closed as a
    // base, and then the client address, the service passwords, meter_detected and the firmware
    // version open more. A right that is missing simply leaves the base state.
    pulse_outputs->enable_button_read(true);
    time_correction_wgt->enable_btn_read(true);
    date_time->enable_btn_read(true);
    display_data->enable_btns_read1f(true);
    display_data->enable_btns_read3f(true);
    external_modules->enable_read_button(true);
    calculation_date_time->enable_button_read(true);
    pulse_outputs->set_LED_Opto_impulse_readonly(true);
    pulse_outputs->enable_comboboxes_LED_Opto(false);
    nbfi_settings->enable_buttons(false);
    send_events_filter->enable_btn_write(false);

    // Other clients stop here with reading only. The call still matters for them: it closes the
    // antenna chooser, which antenna_chooser_allowed() refuses to any other address.
    if (client_addr != high_level_client) {
        allow_setting_antenna_type();
        return;
    }

    // The two service passwords open different things. Both allow the clock correction; the first
    // adds the radio page's buttons and, depending on the build, the transformer factors, while
    // the second adds the editing of the LED and optical pulse values.
    if (using_service_password) {
        time_correction_wgt->set_editable_spinbox_time_correction(true);
        time_correction_wgt->enable_btn_write(true);
        nbfi_settings->enable_buttons(true);
        allow_setting_coeff_transform();
    }
    if (using_service_password2) {
        pulse_outputs->set_LED_Opto_impulse_readonly(false);
        time_correction_wgt->set_editable_spinbox_time_correction(true);
        time_correction_wgt->enable_btn_write(true);
    }
    pulse_outputs->enable_button_write(true);
    pulse_outputs->enable_comboboxes_LED_Opto(true);
    pulse_outputs->enable_output1_2_widgets(true);
    date_time->enable_btns_write_date(true);
    date_time->enable_date_time_editor(true);
    control_power->enable_buttons(true);
    control_power->enable_btns_control_relay();

    // These writes need a recognised meter. The pulse outputs, the clock and the power control
    // above are opened without one.
    change_passwords->setEnabled(meter_detected);
    display_data->enable_btns_write1f(meter_detected);
    display_data->enable_btns_write3f(meter_detected);
    power_profile->enable_btn_write(meter_detected);
    power_profile->enable_wgt_period_send_profile(meter_detected);
    send_events_filter->enable_btn_write(meter_detected);
    meter_rebooter->setEnabled(meter_detected);

    external_modules->enable_elemets(true);
    external_modules->enable_write_button(true);
    // Narrows by version what was opened for reading further up: with 5.5 or lower, the read
    // button of the billing page is closed again.
    allow_calulate_date_hour_wgt();
    spodes_params->enable_edit_params(true);
    passport_data->enable_write_current_params(true);
    quality_indicators->enable_write_current_params(true);
    intervention_counters->enable_reset_buttons(true);
    // Has the last word over the line before it: the reset buttons stay open from 6.7 and are
    // closed again below that.
    allow_intervantion_counters_reset();
    allow_writing_differential_current();
    iec_settings->enable_params(true);
    iec_settings->enable_button_write(true);
    // The build of an undetected meter is unknown, so the transformer factors are opened here even
    // without a service password.
    if (!meter_detected)
        allow_setting_coeff_transform();
    push_settings->enable_widgets(true);
    security_setup->enable_widgets(true);
    security_setup->enable_button_write(true);
    allow_setting_antenna_type();
}

// Depends on its arguments alone and reads no state of the tab, so the rule can be checked for any
// combination.
bool widget_meter_settings::antenna_chooser_allowed(Meter_type type, unsigned int client, bool service_password,
                                                    CONNECTION_TYPE link, Version_Communication_Soft version)
{
    if (type != METER_TYPE_3PH || client != high_level_client || !service_password)
        return false;
    const bool radio_link = link == NBFIV4_TYPE2 || link == NBFIV4_TYPE2_GROUP || link == NBFIV4_TYPE1 ||
                            link == NBFI_SERVER || link == NBFIV5;
    // The version matters on radio links only: 5.7 over NBFIV5 is refused, 5.8 is accepted, and
    // over OPTICAL_PORT 5.7 is accepted as well.
    return !radio_link || version >= Version_Communication_Soft{5, 8};
}

void widget_meter_settings::allow_setting_antenna_type()
{
    // Closed first, so that a right lost since the last call does not leave the chooser open.
    nbfi_settings->enable_sld_antenna_chooser(false);
    if (antenna_chooser_allowed(phase_type, client_addr, using_service_password, connection_type, version_fw))
        nbfi_settings->enable_sld_antenna_chooser(true);
}

void widget_meter_settings::allow_calulate_date_hour_wgt()
{
    // Strict comparison: the page opens from 5.6. Reading and writing go together here.
    const bool on = version_fw > Version_Communication_Soft{5, 5};
    calculation_date_time->enable_button_read(on);
    calculation_date_time->enable_writing(on);
}

void widget_meter_settings::allow_setting_coeff_transform()
{
    // Goes by phase_build alone, both for the phase count and for the build, and not by
    // phase_type.
    const bool transformer_build =
        phase_build.meter_type == METER_TYPE_3PH &&
        (phase_build.build_type == BUILD_TYPE_2 || phase_build.build_type == BUILD_TYPE_3 ||
         phase_build.build_type == BUILD_TYPE_6);
    // For an undetected meter the build cannot be judged, so the factors stay open; a detected one
    // needs a transformer build.
    passport_data->enable_coeff_transform(!meter_detected || transformer_build);
}

void widget_meter_settings::allow_writing_differential_current()
{
    // 6.7 is included, which agrees with the page list, where the entry appears above 6.6.
    differential_current->enable_writing(version_fw >= Version_Communication_Soft{6, 7});
}

void widget_meter_settings::allow_intervantion_counters_reset()
{
    intervention_counters->enable_reset_buttons(version_fw >= Version_Communication_Soft{6, 7});
}

void widget_meter_settings::slot_show_widget_pulse()
{
    ensure_pages();
    transmitt_flag = false;
    // Major version 5 or higher, not single-phase, and not build type 9; each of the three
    // conditions can rule a meter out.
    const bool newer_meter = version_fw.major > 4 && phase_build.meter_type != METER_TYPE_1PH &&
                             phase_build.build_type != BUILD_TYPE_9;
    // The wider test of the two: one of three grounds is enough. It settles whether the radio and
    // clock controls are locked, while its result for the display buttons may be taken back below.
    if (newer_meter || client_addr == high_level_client || using_service_password) {
        display_data->enable_btns_write1f(true);
        display_data->enable_btns_write3f(true);
    } else {
        nbfi_settings->enable_sld_antenna_chooser(false);
        nbfi_settings->enable_writing_NBFiState_PeriodSwitch(false);
        nbfi_settings->enable_writing_high_speed_state(false);
        nbfi_settings->enable_writing_connection_mode_reset_v64(false);
        time_correction_wgt->set_editable_spinbox_time_correction(false);
        date_time->enable_btns_write_date(false);
        date_time->enable_date_time_editor(false);
        display_data->enable_btns_write1f(false);
        display_data->enable_btns_write3f(false);
        pulse_outputs->set_LED_Opto_impulse_readonly(true);
        pulse_outputs->enable_comboboxes_LED_Opto(false);
    }
    // This narrower test comes later and so decides for the display buttons: they stay open only
    // with the high-level client and the service password together. A newer meter with another
    // client has them opened above and closed here.
    if (!(client_addr == high_level_client && using_service_password)) {
        time_correction_wgt->set_editable_spinbox_time_correction(false);
        time_correction_wgt->enable_btn_write(false);
        pulse_outputs->set_LED_Opto_impulse_readonly(true);
        pulse_outputs->enable_comboboxes_LED_Opto(false);
        display_data->enable_btns_write1f(false);
        display_data->enable_btns_write3f(false);
    }
    // Password changes and the correction's write button are closed at the end in every case,
    // whatever the two tests gave.
    change_passwords->setEnabled(false);
    time_correction_wgt->enable_btn_write(false);
}
