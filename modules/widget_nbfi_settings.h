#pragma once
// NB-Fi radio page of the settings tab: antenna, period of switching to near connection, the connection mode
// (below 6.4 sending and speed, from 6.4 the mode with the NB-Fi gate), RS-485 packet translation and the remote
// display number. The page builds the Tervo5 commands and hands them to the settings tab by signals; the tab sends
// them, reads the meter and calls the setters, and advances the mode write on each acknowledgement.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "core/meter_value_field.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>
#include <QWidget>

#include <deque>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class Widget_NBFI_Settings_before_v64;
class Widget_NBFI_Settings_sinse_v64;

class Widget_NBFi_Settings : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_NBFi_Settings(QWidget *parent = nullptr);

    // Link kinds 1, 12 and 13 show the note that the NB-Fi mode cannot be changed over them.
    void set_connection_type(CONNECTION_TYPE type);
    bool widgets_are_enabled() const { return !mode_locked_by_link; }
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_freq_range_country(FrequencyRangeCountry plan);

    // Setters with the values read from the meter.
    void set_antenna_type(int type);
    void set_period_switch_to_near_connection(unsigned short seconds);
    void set_sending_to_nbfi_state(int state);
    void set_connection_speed(unsigned char speed);
    void set_frequency_external_display(unsigned short value);
    void set_connection_mode_v64(unsigned char mode);
    void set_connection_rate(unsigned short code);
    void set_UL_frequency(unsigned int hz);
    void set_nbfi_speed_flags(unsigned short flags) { nbfi_flags = flags; }
    void set_translation_packets_via_RS385(bool on);
    void set_fix_number_display(const QByteArray &number);
    void set_checked_checkbox_NBFi_Gate();

    // Getters for the tab's writes.
    unsigned char get_connection_type_v64() const;
    unsigned char get_previous_connection_type_v64() const;
    unsigned short get_frequency_external_display() const;
    bool get_translation_packets_via_RS385() const;
    QByteArray get_fix_number_display() const;
    // An unticked box, or a ticked one with a whole number from 1 to 2147483647.
    bool fix_number_display_acceptable() const;

    void enable_buttons(bool on);
    bool buttons_are_enabled() const { return buttons_enabled; }
    void enable_sld_antenna_chooser(bool on);
    void enable_writing_NBFiState_PeriodSwitch(bool on);
    void enable_writing_high_speed_state(bool on);
    void enable_combo_freq_external_display(bool on);
    void enable_writing_connection_mode_reset_v64(bool on);
    void enable_writing_translate_via_rs485(bool on);
    void enable_fix_number_display(bool on);

    // The head of the mode write was acknowledged: sends the next command; false when the write is complete.
    bool write_next_param_speed();
    bool mode_write_pending() const { return !write_queue.empty(); }
    // Commands of the mode write not yet acknowledged, the one in flight included.
    int mode_commands_left() const { return int(write_queue.size()); }
    // The mode write under way ended before its last command: nothing more of it is sent.
    void forget_mode_write() { write_queue.clear(); }
    void disconnected_from_meter();

public slots:
    void write_connection_mode_param();
    void write_connection_mode_param_v64();
    void reset_nbfi_settings_v64();
    void request_sending_data_to_nbfi_state();

signals:
    void signal_write_antenna_type(Info_Requesting_Data id, const QByteArray &command);
    void signal_request_sendingDataToNBFiState(const QByteArray &command);
    void signal_write_sendingDataToNBFiState(Info_Requesting_Data id, const QByteArray &command);
    void signal_write_period_switch_near_connection(const QByteArray &command);
    void signal_write_connection_mode_param(Info_Requesting_Data id, const QByteArray &command);
    void signal_reset_nbfi_settings_to_factory(const QByteArray &command);
    void sgnWriteFreqExtDisplay();
    void sgnWriteTranslationPacketsViaRS385();
    void sgnWriteFixNumberDisplay();

private:
    void btnWriteAntennaTypeClicked();
    void btnWritePeriodSwitchNearConnectionClicked();
    void write_sending_data_to_nbfi_state();
    void emit_head();
    bool version_at_least(int major, int minor) const;

    QSlider *sld_antenna = nullptr;
    QPushButton *btn_antenna = nullptr;
    QSpinBox *spn_period = nullptr;
    // The meter's period where the spin box cannot show it.
    settings_ui::KeptValue kept_period;
    QCheckBox *chk_no_near = nullptr;
    QPushButton *btn_period = nullptr;
    QStackedWidget *stack_versions = nullptr;
    Widget_NBFI_Settings_before_v64 *before_v64 = nullptr;
    Widget_NBFI_Settings_sinse_v64 *sinse_v64 = nullptr;
    QWidget *rs485_row = nullptr;
    QCheckBox *chk_rs485 = nullptr;
    QPushButton *btn_rs485 = nullptr;
    QWidget *display_row = nullptr;
    QCheckBox *chk_fix_display = nullptr;
    QLineEdit *edt_display = nullptr;
    QPushButton *btn_display = nullptr;
    QLabel *lbl_link_note = nullptr;

    bool buttons_enabled = false;
    bool mode_locked_by_link = false;
    unsigned short nbfi_flags = 0;
    Version_Communication_Soft version_fw;
    CONNECTION_TYPE connection_type = CONNECTION_TYPE(0);
    std::deque<std::pair<Info_Requesting_Data, QByteArray>> write_queue;
};
