/*
 * Declares the two editors and the page that keeps both in a stack with one on show. An answer
 * goes in through set_impulse_outputs_parameters, and a finished command comes out with
 * signal_write_data_, whichever editor made it. The owner first stores phase, build and version in
 * the page, then calls show_need_widget, and only then uses the enable, clear and set methods,
 * which act on the visible editor.
 */
#pragma once
// Pulse-output page: the editor of older meters (energy type and a number for the LED and the optocoupler) and the
// editor of single-phase meters of builds 3 and 9 from communication firmware 6.9 (mode and inversion of two
// outputs, one pulse frequency). Both send and show the EF 17 command's eight bytes.

#include "core/common_functions.h"

#include <QByteArray>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Keeps a separate number for each of its two outputs, and its optocoupler list changes with the
// version text.
class Widget_Settings_Pulse_Outputs : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Settings_Pulse_Outputs(QWidget *parent = nullptr);

    void set_version_communication_soft_raw(const QByteArray &version_text);
    void set_impulse_outputs_parameters(const QByteArray &answer);
    // Builds the bytes from the current fields without checking that both lists have a choice.
    // Clicking the write button goes through btnWriteClicked, which does check.
    QByteArray command() const;

    void set_LED_impulse(unsigned value);
    void set_Opto_impulse(unsigned value);
    void clear_LED_impulse();
    void clear_Opto_impulse();
    // Pulse0 is the LED and Pulse1 the optocoupler, matching answer bytes 2 and 3.
    void set_ADE_Pulse0_Energy_type(unsigned value);
    void set_ADE_Pulse1_Energy_type(unsigned value);
    int get_ADE_Pulse0_Energy_type() const;
    int get_ADE_Pulse1_Energy_type() const;
    void set_LED_Opto_impulse_readonly(bool read_only);
    void enable_comboboxes_LED_Opto(bool on);
    void enable_button_read(bool on);
    void enable_button_write(bool on);

public slots:
    void btnWriteClicked();

signals:
    void signal_read_data();
    void signal_write_data_(const QByteArray &command);

private:
    QLineEdit *led_number;
    QLineEdit *opto_number;
    QComboBox *led_kind;
    QComboBox *opto_kind;
    QLabel *led_note = nullptr;
    QLabel *opto_note = nullptr;
    QPushButton *btn_read;
    QPushButton *btn_write;
};

// Its two outputs share one frequency, and the inversion of each travels as bit 4 of that output's
// mode byte.
class Widget_Settings_Pulse_Outputs69 : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Settings_Pulse_Outputs69(QWidget *parent = nullptr);

    void set_impulse_outputs_parameters(const QByteArray &answer);
    QByteArray command() const;

    void set_cmb_output1(unsigned mode);
    void set_cmb_output2(unsigned mode);
    void set_inv_output1(bool on);
    void set_inv_output2(bool on);
    void set_frequency(unsigned value);
    void clear_frequency();
    // Returns the mode without the inversion; command() adds that from the check boxes.
    int get_ADE_Pulse0_Energy_type() const;
    int get_ADE_Pulse1_Energy_type() const;
    void set_frequency_readonly(bool read_only);
    void enable_output1_2_widgets(bool on);
    void enable_button_read(bool on);
    void enable_button_write(bool on);

public slots:
    void btnWriteClicked();

signals:
    void signal_read_data();
    void signal_write_data_(const QByteArray &command);

private:
    QComboBox *output1;
    QComboBox *output2;
    QLabel *note1 = nullptr;
    QLabel *note2 = nullptr;
    QCheckBox *inv1;
    QCheckBox *inv2;
    QLineEdit *frequency;
    QPushButton *btn_read;
    QPushButton *btn_write;
};

// Forwards to the editors. A method without a counterpart in the visible editor does nothing.
class MainWgt_Settings_Pulse_Outputs : public QWidget
{
    Q_OBJECT
public:
    explicit MainWgt_Settings_Pulse_Outputs(QWidget *parent = nullptr);

    // This setter and the next only store. The visible editor changes at the next
    // show_need_widget.
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types types) { phase_build = types; }
    void set_version_communication_soft(Version_Communication_Soft version) { version_fw = version; }
    void set_version_communication_soft_raw(const QByteArray &version_text);
    // Shows the editor the meter needs: the 6.9 editor for single-phase meters of builds 3 and 9 from 6.9.
    void show_need_widget();
    // Tells what is on show, which can differ from what the meter needs until show_need_widget has
    // run.
    bool newer_editor_shown() const;
    void set_impulse_outputs_parameters(const QByteArray &answer);
    void set_LED_Opto_impulse_readonly(bool read_only);
    void enable_comboboxes_LED_Opto(bool on);
    void enable_output1_2_widgets(bool on);
    void enable_button_read(bool on);
    // Also switches off the write button of the editor that is not on show.
    void enable_button_write(bool on);
    void clear_LED_impulse();
    void clear_Opto_impulse();
    void set_LED_impulse(unsigned value);
    void set_Opto_impulse(unsigned value);
    void set_ADE_Pulse0_Energy_type(unsigned value);
    void set_ADE_Pulse1_Energy_type(unsigned value);

    // The page keeps ownership through the Qt parent chain, so callers must not delete either
    // editor.
    Widget_Settings_Pulse_Outputs *older_editor() const { return older; }
    Widget_Settings_Pulse_Outputs69 *newer_editor() const { return newer; }

signals:
    void signal_read_data();
    void signal_write_data_(const QByteArray &command);

private:
    // Works from phase_build and version_fw alone, whatever the stack is showing.
    bool needs_newer_editor() const;

    QStackedWidget *stack;
    Widget_Settings_Pulse_Outputs *older;
    Widget_Settings_Pulse_Outputs69 *newer;
    Meter_Phase_Build_Types phase_build;
    Version_Communication_Soft version_fw;
};
