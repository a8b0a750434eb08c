#pragma once
// Load-relay page of the settings tab: the disconnect control (state, mode, switching off and on), the power
// limiter, the five disconnect causes, the terminal-block rule, the relay operation counter, the relay-position
// circuit and the relay timers. The page holds no exchange: its buttons emit signals that the settings tab turns
// into requests, and the tab shows the answers through the setters.

#include "control/scheduler_settings.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "core/meter_value_field.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QWidget;
class SchedulersWgt;

// Control state of the disconnect control object.
enum Relay_Status : unsigned
{
    RELAY_DISCONNECTED = 0,
    RELAY_CONNECTED = 1,
    RELAY_READY_FOR_RECONNECTION = 2,
};

// Relay-position circuit.
enum ChainRelayControl : uint8_t
{
    CHAIN_RELAY_NO_INVERSION = 0,
    CHAIN_RELAY_INVERSION = 1,
};

// When the relay disconnects on opening the meter.
enum TerminalBlockDisableRelaySettings : unsigned
{
    TERMINAL_BLOCK_OFF = 0,
    TERMINAL_BLOCK_COVER_ONLY = 1,
    TERMINAL_BLOCK_CASE_ONLY = 2,
    TERMINAL_BLOCK_CASE_OR_COVER = 3,
    TERMINAL_BLOCK_CASE_AND_COVER = 4,
};

class Widget_Control_Power : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Control_Power(QWidget *parent = nullptr);

    // The power-limiter set commands (ED 91 00, attribute, long-unsigned, value high byte first).
    static QByteArray limiter_set_command(uint8_t attribute, uint16_t value);

    void set_connection_type(CONNECTION_TYPE type) { connection_type = type; }
    void set_meter_detected(bool on) { meter_detected = on; }
    void set_meter_fw_version(const Version_Communication_Soft &version);
    Version_Communication_Soft get_meter_fw_version() const { return version_fw; }
    void set_version_spodes(Version_Communication_Soft version);
    Version_Communication_Soft get_version_spodes() const { return version_spodes; }

    void set_relay_status(unsigned state);
    void set_work_mode(unsigned char mode);
    // The id of the checked mode button (0 to 13), -1 when none is checked.
    int get_relay_work_mode() const;
    void set_max_power(int value);
    void set_period_calc_power(int value);
    void set_time_for_enable(int value);
    int get_max_power() const;
    int get_period_calc_power() const;
    int get_time_for_enable() const;

    // Disconnect causes: threshold, time to disconnect, time to reconnect of each cause.
#define KESTOR_CAUSE_ACCESSORS(name)                                                                                   \
    void set_##name(int value);                                                                                        \
    int get_##name() const;
    KESTOR_CAUSE_ACCESSORS(current_active_threshold)
    KESTOR_CAUSE_ACCESSORS(current_time_to_disable)
    KESTOR_CAUSE_ACCESSORS(current_time_to_enable)
    KESTOR_CAUSE_ACCESSORS(voltage_active_threshold)
    KESTOR_CAUSE_ACCESSORS(voltage_time_to_disable)
    KESTOR_CAUSE_ACCESSORS(voltage_time_to_enable)
    KESTOR_CAUSE_ACCESSORS(magnetic_active_threshold)
    KESTOR_CAUSE_ACCESSORS(magnetic_time_to_disable)
    KESTOR_CAUSE_ACCESSORS(magnetic_time_to_enable)
    KESTOR_CAUSE_ACCESSORS(unbalance_current_active_threshold)
    KESTOR_CAUSE_ACCESSORS(unbalance_current_time_to_disable)
    KESTOR_CAUSE_ACCESSORS(unbalance_current_time_to_enable)
    KESTOR_CAUSE_ACCESSORS(temperature_active_threshold)
    KESTOR_CAUSE_ACCESSORS(temperature_time_to_disable)
    KESTOR_CAUSE_ACCESSORS(temperature_time_to_enable)
#undef KESTOR_CAUSE_ACCESSORS
    // The spin box of a cause's request id (49 to 63); null for another id.
    QSpinBox *cause_box(Info_Requesting_Data id) const;
    // A cause's value from the meter, and the value to write (the meter's own while its box was not edited).
    void show_cause(Info_Requesting_Data id, int64_t value);
    int64_t cause_value(Info_Requesting_Data id) const;

    void set_terminal_block_param(TerminalBlockDisableRelaySettings value);
    // The meter's pair (filter, first monitor threshold) is none of the list's: no choice, and the note names it.
    void set_terminal_block_unknown(unsigned first, unsigned second);
    // False while the list shows no choice.
    bool terminal_block_chosen() const;
    TerminalBlockDisableRelaySettings get_terminal_block_param() const;
    void set_chain_relay_control(ChainRelayControl value);
    uint8_t get_chain_relay_control() const;
    // False while the list shows no choice (the meter's value is not one of its items).
    bool chain_relay_chosen() const;
    void set_relay_operation_count(unsigned short count);

    void set_scheduler(const SchedulerSettings &record);
    std::vector<SchedulerSettings> get_schedulers();
    SchedulersWgt *schedulers() const
    {
        return schedulers_box;
    }

    void enable_buttons(bool on);
    bool buttons_are_enabled() const
    {
        return buttons_enabled;
    }
    void enable_btns_control_relay();
    // Values shown by the page go back to their first state on disconnect.
    void clear_values();

    // Read by tests.
    QString status_text() const;
    QString description_text() const;
    QString enable_button_text() const;
    QString mode_button_text(int id) const;
    bool mode_button_shown(int id) const;
    bool counter_shown() const;
    bool chain_relay_shown() const;
    bool voltage_limits_shown() const;

signals:
    void signal_disable_relay();
    void signal_enable_relay();
    void signal_write_relay_work_mode();
    void signal_write_data_(Info_Requesting_Data id, const QByteArray &command);
    void WriteCurrent_active_threshold();
    void WriteCurrent_active_time_to_disable();
    void WriteCurrent_active_time_to_enable();
    void WriteVoltage_active_threshold();
    void WriteVoltage_time_to_disable();
    void WriteVoltage_time_to_enable();
    void WriteMagnetic_active_threshold();
    void WriteMagnetic_time_to_disable();
    void WriteMagnetic_time_to_enable();
    void WriteUnbalance_current_active_threshold();
    void WriteUnbalance_current_time_to_disable();
    void WriteUnbalance_current_time_to_enable();
    void WriteTemperature_active_threshold();
    void WriteTemperature_time_to_disable();
    void WriteTemperature_time_to_enable();
    void WriteTerminalBlockparams();
    void sgn_write_chain_relay_control();
    void sgn_write_shedulers();

private slots:
    void rb_modes_clicked(int id);

private:
    bool early() const;
    void set_names_for_radiobuttons();
    void set_visible_widgets_depend_on_fw_ver();
    void rename_button_for_enable();
    QGroupBox *build_modes();
    QGroupBox *build_limiter();
    QGroupBox *build_causes();

    CONNECTION_TYPE connection_type = OPTICAL_PORT;
    bool meter_detected = false;
    bool buttons_enabled = false;
    Version_Communication_Soft version_fw;
    Version_Communication_Soft version_spodes{-1, 0};

    QLabel *status = nullptr;
    QPushButton *btn_disable = nullptr;
    QPushButton *btn_enable = nullptr;
    QPushButton *btn_write_mode = nullptr;
    QButtonGroup *modes = nullptr;
    // Shown when the meter's mode has no button.
    QLabel *mode_note = nullptr;
    QTextEdit *description = nullptr;
    QGroupBox *modes_group = nullptr;
    QGroupBox *limiter_group = nullptr;
    QSpinBox *max_power = nullptr;
    QSpinBox *period_calc_power = nullptr;
    QSpinBox *time_for_enable = nullptr;
    // The meter's values where the limiter's and the causes' spin boxes cannot show them.
    settings_ui::KeptValue kept_limiter[3];
    QList<QPushButton *> limiter_buttons;
    QGroupBox *causes_group = nullptr;
    QSpinBox *causes[15] = {};
    settings_ui::KeptValue kept_causes[15];
    QGroupBox *terminal_group = nullptr;
    QComboBox *terminal_block = nullptr;
    // Shown when the meter's terminal-block pair is not in the list.
    QLabel *terminal_note = nullptr;
    QLabel *counter_label = nullptr;
    QLineEdit *counter = nullptr;
    QLabel *chain_label = nullptr;
    QComboBox *chain_relay = nullptr;
    QPushButton *btn_chain_relay = nullptr;
    // Shown when the meter's value is not in the list.
    QLabel *chain_note = nullptr;
    SchedulersWgt *schedulers_box = nullptr;
};
