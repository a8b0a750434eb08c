#pragma once
// Meter settings tab (meter tab 1): a list of page titles and a stack of twenty pages. The pages only show and edit
// values; the tab carries out every read and write of every page through three queues (reads, DLMS writes and
// Tervo5 writes) with at most one request in flight, and decodes each answer by the request at the head of its
// queues.
//
// The list and the pages are built at the first use of the tab (any of its slots, a page accessor, or the tab being
// shown), not with the tab: the main window starts without them. Every page is built and wired before the tab does
// anything with it.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "reading/meter_page.h"
#include "reading/request_queue.h"
#include "settings/settings_type.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <tuple>

class CalculationDateTimeWgt;
class OwedAnswers;
class DifferentialCurrentParamsWgt;
class ElectricityQualityIndicatorsWidget;
class ExternalModulesWgt;
class IEC_Settings_Wgt;
class InterventionCounterWgt;
class MainWgt_Settings_Pulse_Outputs;
class MainWidgetDisplayDataWgt;
class MeterRebooterWgt;
class PassportDataWgt;
class PowerProfileSettingsWgt;
class PushSettingsWgt;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;
class QTimer;
class SPODES_Params_Settings;
class SecuritySetupSettingsWgt;
class SendEventsFilterWgt;
class Widget_Change_Passwords;
class Widget_Control_Power;
class Widget_NBFi_Settings;
class Widget_Setting_Meter_DateTime;
class Widget_Time_Correction;

class widget_meter_settings : public MeterPage
{
    Q_OBJECT
public:
    // Index of the settings tab among the meter tabs.
    static constexpr int tab_index = 1;

    // A DLMS write: request id, set or method, value, method index (0 for a set).
    using SpodesWrite = std::tuple<Info_Requesting_Data, Request_Types, QVariant, int>;
    // A Tervo5 write: request id, sent as a Tervo5 command, request type, command bytes.
    using Tervo5Write = std::tuple<Info_Requesting_Data, bool, Request_Types, QByteArray>;

    explicit widget_meter_settings(QWidget *parent = nullptr);

    // A request of the tab is in flight, or the tab waits after a vendor command answered empty: its exchange is
    // under way.
    bool transmitt() const { return transmitt_flag || waiting_after_empty_answer(); }
    bool waiting_after_empty_answer() const;
    bool is_rebooting_meter() const { return rebooting_meter; }

    // Whether the NB-Fi antenna chooser may be used: a three-phase meter, the high-level client with the service
    // access code, and over an NB-Fi radio link communication firmware 5.8 or later.
    static bool antenna_chooser_allowed(Meter_type type, unsigned int client, bool service_password,
                                        CONNECTION_TYPE link, Version_Communication_Soft version);

    // How long a request of the tab may stay unanswered (no answer, no error, no missing-answer report) before the
    // tab ends the exchange itself; 0 restores the time chosen by the link kind.
    void set_answer_time_ms(int ms) { answer_time_override_ms = ms; }
    int answer_time_ms() const;

    // ---- pages ----
    MainWgt_Settings_Pulse_Outputs *pulse_page() const { return built().pulse_outputs; }
    Widget_NBFi_Settings *nbfi_page() const { return built().nbfi_settings; }
    Widget_Change_Passwords *passwords_page() const { return built().change_passwords; }
    Widget_Time_Correction *time_correction_page() const { return built().time_correction_wgt; }
    Widget_Setting_Meter_DateTime *date_time_page() const { return built().date_time; }
    Widget_Control_Power *control_power_page() const { return built().control_power; }
    MainWidgetDisplayDataWgt *display_page() const { return built().display_data; }
    ExternalModulesWgt *modules_page() const { return built().external_modules; }
    PowerProfileSettingsWgt *power_profile_page() const { return built().power_profile; }
    SendEventsFilterWgt *events_filter_page() const { return built().send_events_filter; }
    CalculationDateTimeWgt *billing_day_page() const { return built().calculation_date_time; }
    MeterRebooterWgt *reboot_page() const { return built().meter_rebooter; }
    SPODES_Params_Settings *spodes_page() const { return built().spodes_params; }
    PassportDataWgt *passport_page() const { return built().passport_data; }
    DifferentialCurrentParamsWgt *differential_current_page() const { return built().differential_current; }
    InterventionCounterWgt *intervention_counters_page() const { return built().intervention_counters; }
    ElectricityQualityIndicatorsWidget *quality_page() const { return built().quality_indicators; }
    IEC_Settings_Wgt *iec_page() const { return built().iec_settings; }
    PushSettingsWgt *push_page() const { return built().push_settings; }
    SecuritySetupSettingsWgt *security_page() const { return built().security_setup; }
    QListWidget *page_list() const { return built().list_settings; }
    QStackedWidget *page_stack() const { return built().stack; }

    // ---- exchange state, read by tests and the main window ----
    int progress() const { return built().count_bar; }
    const RequestQueue &read_queue() const { return queue_requests; }
    const std::deque<SpodesWrite> &spodes_writes() const { return writing_queue_for_spodes1; }
    const std::deque<Tervo5Write> &tervo5_writes() const { return current_writing_data; }

    // ---- display-list commands of the current editors ----
    QByteArray configure_data_display_auto_1f() const;
    QByteArray configure_data_display_auto_3f() const;
    QByteArray configure_data_display_manual_1f() const;
    QByteArray configure_data_display_manual_3f() const;
    void parse_display_data_auto(const QByteArray &answer);
    void parse_display_data_manual(const QByteArray &answer);

public slots:
    // ---- the main window ----
    void slot_start_requesting_meter_settings();
    // The engineer closes the link ("Отключить", the window closed): the disconnect that follows is on purpose.
    void connection_closing();
    void slot_disconnect();
    void slot_stop_reading();
    void slot_show_widget_pulse();

    // ---- the DLMS client ----
    void data_from_meter_recieved(const QVariant &value);
    void set_request_spodes_done(bool ok);
    void method_request_spodes_done(bool ok);
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void no_answer_from_meter();
    void slot_empty_arr();
    // The DLMS client dropped the answer to a request given up (signal_abandon_request), or stopped waiting for
    // it: the oldest answer owed is paid. Every page's abandoned requests end here; with nothing owed it is not
    // the tab's and is ignored.
    void abandoned_request_ended() override;

    // ---- identity of the meter ----
    void set_connection_type(CONNECTION_TYPE type);
    void set_client_addr(unsigned int address);
    void set_using_service_password(bool on);
    void set_using_service_password2(bool on);
    void set_meter_detected(bool on);
    void set_meter_number(const QByteArray &number);
    void set_version_communication_soft_raw(const QByteArray &version_text);
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types types);
    void type_phase_meter_determined(Meter_type type);
    void set_version_spodes(Version_Communication_Soft version);
    void set_freq_range_hw_type(FrequencyRangeCountry plan, const QString &hardware_name);

    // ---- pages ----
    void read_LED_outputs_params();
    void send_writing_impulse_data_outputs(const QByteArray &command);
    void read_time_correction();
    void write_time_correction();
    void read_date_time_params();
    void write_meter_date_time_spodes();
    void write_time_zone();
    void write_enable_summer_time();
    void read_calculate_date_time();
    void write_calculate_date_time();
    void read_display_auto_1f();
    void read_display_auto_3f();
    void read_display_manual_1f();
    void read_display_manual_3f();
    void write_display_auto_1f();
    void write_display_auto_3f();
    void write_display_manual_1f();
    void write_display_manual_3f();
    void write_display_all();
    void write_coeffs_transform();
    void write_max_current();
    void write_differential_current_params();
    void write_matched_voltage();
    void write_ThresholdVoltageForFixingPowerInterrut();
    void write_ThresholdFixingOvervoltage();
    void write_ThresholdFixingLowVoltage();
    void write_ThresholdFixingOverTg();
    void write_ThresholdFixingKoeffNonsymmetricVoltages();
    void reset_counter_opening_terminal_block_cover();
    void reset_counter_opening_meter_box();
    void reset_counter_mag_fields();
    void reset_counter_radio_freq_fileds();
    void write_spodes_params();
    void reboot_meter();
    void write_power_profile_settings();
    void write_send_interval_profile_settings();
    void write_list_send_data_tervo5();
    void write_push_settings();
    void send_push(quint8 type);
    void write_send_events_filter();
    void write_security_setup_keys();
    // Communication-module page (widget_meter_settings_modules.cpp).
    void read_external_module_settings();
    void write_external_module_settings(EXTERNAL_MODULES kind);
    // NB-Fi radio page (widget_meter_settings_modules.cpp): the writes that take the page's getters.
    void write_frequency_external_display();
    void write_translation_packets_via_RS385();
    void write_fix_number_display();

    // ---- load relay (widget_meter_settings_control.cpp) ----
    void disable_relay();
    void enable_relay();
    void write_relay_work_mode();
    void send_request_on_buttons_control_power(Info_Requesting_Data id, const QByteArray &command);
    void btnWriteTerminalBlockparams();
    void set_disable_relay_on_open_terminal_block(unsigned second);
    void write_chain_relay_control();
    void write_relay_schedulers();
    // ---- IEC 60870-5-104 (widget_meter_settings_control.cpp) ----
    void write_iec_params();

signals:
    // Besides the outputs of every meter page:
    void signal_disconnect();
    void signal_interval_power_profile_changed(unsigned short minutes);
    void signal_dialog_low_pass();
    void signal_dialog_high_pass();
    void signal_disconnect_socket();
    // The request of the tab on the wire is given up: the DLMS client drops its answer whenever it comes.
    void signal_abandon_request();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void current_setting_changed(int row);

private:
    // ---- construction and the page list (widget_meter_settings.cpp) ----
    // Builds the list and the pages if that has not been done yet; const so that the page accessors can use it.
    void ensure_pages() const;
    void build_pages();
    // Puts the scroll area that holds the tab back behind the tab's widgets in the window's focus chain.
    void keep_focus_order();
    // The tab with its pages built.
    const widget_meter_settings &built() const
    {
        ensure_pages();
        return *this;
    }
    void create_pages();
    void create_setting_power_profile_widget();
    void show_list_widget_setting_depend_on_fw_version();
    void set_entry_present(SettingsType type, bool present);
    SettingsType current_settings_type() const;
    void disable_buttons();
    void enable_elements_for_hi_level();
    void allow_calulate_date_hour_wgt();
    void allow_setting_coeff_transform();
    void allow_writing_differential_current();
    void allow_intervantion_counters_reset();
    void allow_setting_antenna_type();
    void show_need_pulse_outputs_settings();
    // Reads the page of the current list entry (page change and the restart after a skipped request).
    void read_current_page();

    // ---- queues (widget_meter_settings_exchange.cpp) ----
    void create_queue_requests_depend_on_choosed_setting();
    void start_requests();
    void request_info(Info_Requesting_Data id, bool vendor);
    void request_next_info();
    void send_data(Info_Requesting_Data id, Request_Types type, const QByteArray &bytes, bool vendor);
    void write_next_param_via_spodes();
    void write_next_data_tervo5();
    // Ends an exchange: controls and tabs given back, the progress set to `progress` (100 after a whole exchange).
    void end_read(int progress = 100);
    void make_actions_on_end_read();
    void clear_queue_requests();
    void clear_writing_queue_spodes();
    void clear_writing_data();
    void set_count_bar(int value);
    void set_count_bar_increment();
    void set_count_bar_increment_current_writing_data();
    // Start of a page's DLMS write: keep-alive stopped, tabs locked, the DLMS write queue emptied, a request marked.
    void begin_spodes_write();
    // Sends the head of the DLMS write queue.
    void send_spodes_head();
    // Start of a page's single Tervo5 write.
    void send_single_tervo5(Info_Requesting_Data id, const QByteArray &command);
    // Start of a page's read button: the page's queue built by `builder` and its first request sent.
    void start_button_read(int progress, void (widget_meter_settings::*builder)());
    // Ends the exchange on an answer the tab cannot place: queues emptied, controls and tabs given back.
    void abort_exchange(const char *why);
    // Every request of the tab leaves through here: what is in flight is noted and its answer time starts.
    enum class InFlight
    {
        Read,
        SpodesWrite,
        Tervo5Write
    };
    // Sends a request (`emit_request` emits it): what is in flight is noted and its answer time starts. While
    // answers owed to requests the tab gave up are still to come, the request is held back until they are in (or
    // their time is over), so that the DLMS client never has two requests of the tab outstanding.
    void send_request(InFlight kind, const QByteArray &vendor_command, std::function<void()> emit_request);
    // The answer time of the request in flight has passed with nothing heard.
    void answer_time_out();
    // Answers carry no request id. An answer owed to a request the tab gave up (a stop, the answer time, a new
    // request over an unanswered one) is dropped when it comes, never taken for a later request: the next input of
    // a matching kind (a value for a read or a vendor command, an acknowledgement for a DLMS write, an empty answer
    // for a vendor command, an error for any) is dropped; an input of another kind means the owed answers will not
    // come. What is owed lasts until it comes, another input, a missing answer, a new association or a lost link;
    // a request held back for it leaves after the answer time all the same. Each returns whether the input was
    // dropped.
    enum class Input
    {
        Value,
        Ack,
        Error,
        EmptyVendor
    };
    // An input that fits both the oldest owed answer, already waited out, and the request in flight is parked
    // (`replay` hands it on again): a second input shows it was the owed one; the end of the answer time without one
    // shows the owed answer never came, and the parked input is taken.
    bool drop_owed(Input input, std::function<void()> replay = {});
    bool input_fits_in_flight(Input input) const;
    // The DLMS client reported a missing answer: false when it was the one of a request given up.
    bool missing_answer_taken();
    // The request in flight is given up: its answer becomes owed, and the DLMS client is told to drop it.
    void owe_request_out();
    // A new association or a lost link: nothing of the old one is still to come.
    void forget_owed();
    // A Tervo5 write answered F5: the meter refused it. The remaining writes are dropped and the engineer told.
    void refuse_tervo5_write();
    // The SPODES parameters are written: the meter restarts to take them, which closes the link; the engineer is
    // told so and how to go on.
    void reboot_to_take_parameters();
    QString write_title(Info_Requesting_Data id) const;
    // The exchange under way ends before its last answer (a stop, the end of the link): the answer of the request
    // in flight is owed, the controls and tabs given back, the progress at 0.
    void cut_exchange();
    // The wait after an empty answer is over: the exchange goes on as the answer asks.
    void empty_answer_waited();
    // Stops the wait after an empty answer; whether one was running.
    bool cancel_empty_answer_wait();
    // A write of the tab is under way: a write in flight, or one acknowledged and waited after.
    bool write_under_way() const;
    // What the meter holds after a write that ended before its last command: what it accepted, the command whose
    // answer never came and the commands never sent; empty when no write was under way.
    QString write_cut_outcome() const;
    // After an empty answer that nothing explains: a request answered empty a second time is skipped, otherwise
    // one reconnect is asked for.
    void empty_answer_unexplained(const QByteArray &command, InFlight kind);
    void request_connected_antenna_type();
    // Asks the connection controller for a reconnect, once until the tab is started again or disconnected.
    void ask_reconnect();
    // Dispatch of a Tervo5 answer by its first bytes. Each returns whether the answer already moved the exchange on
    // (next request, next write or its end).
    bool read_data_tervo5(const QByteArray &answer);
    bool read_vendor_answer(const QByteArray &answer, uint8_t code);
    bool read_compact_answer(const QByteArray &answer, uint8_t code);
    // Ends an exchange that a page button started.
    bool end_button_exchange();
    // After a decoded answer: the next Tervo5 write if one is queued; or else the next read.
    bool next_tervo5_write_if_any();
    bool next_tervo5_write_or_read();

    // ---- page reads and answers (widget_meter_settings_pages.cpp) ----
    void create_queue_impulse_outputs_requests();
    void create_queue_time_correction_requests();
    void create_queue_meter_date_time_requests();
    void create_queue_display_data_requests();
    void create_queue_power_profile_interval_requests();
    void create_queue_send_event_requests();
    void create_queue_calculate_day_time_requests();
    void create_queue_spodes_params_requests();
    void create_queue_requests_passport_data();
    void create_queue_differential_current_params();
    void create_queue_requests_intervation_counters();
    void create_queue_requests_electricity_quality_indicators();
    void create_queue_requests_push_params();
    void create_queue_requests_security_setup_params();
    // ---- communication-module page (widget_meter_settings_modules.cpp) ----
    void connect_module_pages();
    void create_queue_external_module_requests();
    bool module_request_in_flight() const;
    bool read_module_answer(const QByteArray &answer);
    void create_queue_nbfi_requests();
    bool read_radio_answer(const QByteArray &answer);
    void nbfi_radio_state(const QByteArray &answer);
    // An empty answer acknowledged the NB-Fi radio write in flight; false when none is in flight.
    bool radio_write_acknowledged();
    // The Tervo5 write at the head of its queue is an NB-Fi radio write, which an empty answer acknowledges.
    bool radio_write_in_flight() const;
    void connect_nbfi_page();
    // After an acknowledged radio write: reads back what it changed.
    void read_back_radio(Info_Requesting_Data id);
    void append_read(Info_Requesting_Data id, bool vendor = false);
    // Decodes a DLMS value of a page; false when the id is none of the pages'.
    bool decode_page_value(Info_Requesting_Data id, const QVariant &value);
    // A display list answer (EF 1B or EF 1C) shown, then a running display write goes on or a button read ends.
    bool parse_display_answer(const QByteArray &answer, bool automatic);
    void show_billing_moment(const QByteArray &answer);
    void read_display_list(Info_Requesting_Data id);
    void write_display_list(Info_Requesting_Data id, const QByteArray &command);
    void reset_intervention_counter(int counter);
    // A threshold write that needs this meter's factor reads it first.
    bool read_quality_factor_first(int scaler_request, void (widget_meter_settings::*write)());
    void write_quality_value(Info_Requesting_Data id, const QVariant &value);

    // ---- load relay (widget_meter_settings_control.cpp) ----
    void connect_control_power_page();
    void create_queue_power_control_requests();
    // One of the fifteen disconnect-cause values (ids 49 to 63) written by DLMS.
    void write_disconnect_cause(Info_Requesting_Data id);
    bool decode_control_value(Info_Requesting_Data id, const QVariant &value);
    bool read_relay_answer(const QByteArray &answer);
    bool read_limiter_answer(const QByteArray &answer);
    bool read_chain_relay_answer(const QByteArray &answer);
    bool read_timer_answer(const QByteArray &answer);
    void create_queue_requests_iec_params();
    bool read_iec_answer(const QByteArray &answer);
    // The first value of the terminal-block rule, kept until the second one is read.
    unsigned terminal_block_first = 0;
    // The next control-mode answer belongs to the relay switch-on of the modem link and is not shown.
    bool skip_next_mode = false;

    // ---- construction ----
    bool pages_built = false;
    // The link kind was given before the pages were built: they are given it once they are.
    bool link_before_pages = false;

    // ---- identity ----
    Version_Communication_Soft version_fw;
    Meter_type phase_type = METER_TYPE_UNKNOWN;
    Meter_Phase_Build_Types phase_build;
    CONNECTION_TYPE connection_type = OPTICAL_PORT;
    unsigned int client_addr = 0;
    bool using_service_password = false;
    bool using_service_password2 = false;
    bool meter_detected = false;

    // ---- exchange state ----
    bool transmitt_flag = false;
    bool waiting_first_answer = true;
    bool rebooting_meter = false;
    // Counts disconnects; a nested wait that wakes up on another connection does nothing more.
    unsigned connection_epoch = 0;
    // What the tab sent last, and the vendor command when it was one.
    InFlight in_flight = InFlight::Read;
    QByteArray vendor_in_flight;
    // A request of the tab has left and nothing has answered it yet.
    bool request_out = false;
    // Answers owed to requests the tab gave up, each under the kind of its request (and "v" for a vendor command),
    // and the request held back until they are in.
    OwedAnswers *owed = nullptr;
    std::function<void()> parked_input;
    bool replaying_parked = false;
    QTimer *answer_timer = nullptr;
    // The wait after an empty answer, and the command and kind of the request it answered.
    QTimer *empty_answer_timer = nullptr;
    QByteArray empty_answer_command;
    InFlight empty_answer_kind = InFlight::Read;
    // The link that ends next is closed by the engineer.
    bool link_closed_on_purpose = false;
    // What the meter accepted of the write under way, oldest first.
    QStringList writes_accepted;
    int answer_time_override_ms = 0;
    // Vendor commands of this meter answered empty with nothing to explain it; a second (and every later) empty
    // answer to one of them skips it. A command leaves the set when it is answered, and the set is forgotten for
    // another meter.
    QSet<QByteArray> empty_answered_commands;
    QByteArray meter_number;
    // A reconnect the tab asked for, until the tab is started again or disconnected: no second one is asked for.
    bool reconnect_under_way = false;
    // Between an empty answer and the next start of the tab (its wait, then the reconnect it asked for): a page
    // change only shows the page, which is read when the tab starts again. The first flag also marks the wait as
    // part of the exchange, until the wait is over or the exchange ends.
    bool empty_answer_waiting = false;
    bool empty_answer_reconnect = false;
    bool page_changed_while_waiting = false;
    RequestQueue queue_requests;
    std::deque<SpodesWrite> writing_queue_for_spodes1;
    std::deque<Tervo5Write> current_writing_data;
    int count_bar = 0;
    uint16_t count_bar_increment = 30;
    bool button_exchange = false;
    int no_answer_count = 0;
    uint16_t request_error_count = 0;
    bool reboot_after_writes = false;
    // Pending page operations.
    bool writing_pulse_outputs = false;
    bool writing_display_list = false;
    bool writing_period_switch = false;
    bool writing_antenna_type = false;
    bool power_profile_interval_written = false;
    bool reset_terminal_block_cover = false;
    bool reset_meter_box = false;
    bool reset_mag_fields = false;
    bool reset_radio_freq_fields = false;
    // A threshold write waiting for its factor: the write to run once the factor has been read.
    void (widget_meter_settings::*quality_write_after_factor)() = nullptr;

    // ---- widgets ----
    QListWidget *list_settings = nullptr;
    QStackedWidget *stack = nullptr;
    MainWgt_Settings_Pulse_Outputs *pulse_outputs = nullptr;
    Widget_NBFi_Settings *nbfi_settings = nullptr;
    Widget_Change_Passwords *change_passwords = nullptr;
    Widget_Time_Correction *time_correction_wgt = nullptr;
    Widget_Setting_Meter_DateTime *date_time = nullptr;
    Widget_Control_Power *control_power = nullptr;
    MainWidgetDisplayDataWgt *display_data = nullptr;
    ExternalModulesWgt *external_modules = nullptr;
    PowerProfileSettingsWgt *power_profile = nullptr;
    SendEventsFilterWgt *send_events_filter = nullptr;
    CalculationDateTimeWgt *calculation_date_time = nullptr;
    MeterRebooterWgt *meter_rebooter = nullptr;
    SPODES_Params_Settings *spodes_params = nullptr;
    PassportDataWgt *passport_data = nullptr;
    DifferentialCurrentParamsWgt *differential_current = nullptr;
    InterventionCounterWgt *intervention_counters = nullptr;
    ElectricityQualityIndicatorsWidget *quality_indicators = nullptr;
    IEC_Settings_Wgt *iec_settings = nullptr;
    PushSettingsWgt *push_settings = nullptr;
    SecuritySetupSettingsWgt *security_setup = nullptr;
};
