#pragma once
// The part of the NB-Fi page for communication firmware below 6.4: data sending, connection speed and the
// frequency of an external display.

#include "core/common_functions.h"

#include "core/meter_value_field.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class Widget_NBFI_Settings_before_v64 : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_NBFI_Settings_before_v64(QWidget *parent = nullptr);

    void set_version_communication_soft(Version_Communication_Soft version);
    // 0 on, 1 off.
    void set_sending_to_nbfi_state(int state);
    int get_sending_to_nbfi_state() const;
    // The meter's speed byte: 2 standard, 10 accelerated; another value moves nothing and shows the note, and the
    // write asks for a choice until the engineer moves the switch.
    void set_connection_speed(unsigned char speed);
    int get_connection_speed() const;
    // A value the list does not hold shows no item and the note; the write then asks for a choice.
    void set_frequency_external_display(unsigned short value);
    unsigned short get_frequency_external_display() const;
    void enable_sending(bool on);
    void enable_speed(bool on);
    void enable_external_display(bool on);

signals:
    void sgnWriteSendingDataToNBFi();
    void sgnWriteHighSpeedParams();
    void sgnWriteFreqExtDisplay();

private:
    // The speed byte the switch stands for.
    int64_t shown_speed() const;
    void write_speed_clicked();
    void write_external_display_clicked();

    QSlider *sld_sending = nullptr;
    QPushButton *btn_sending = nullptr;
    QSlider *sld_speed = nullptr;
    QPushButton *btn_speed = nullptr;
    settings_ui::KeptValue kept_speed;
    QLabel *ext_display_note = nullptr;
    QComboBox *cmb_ext_display = nullptr;
    QPushButton *btn_ext_display = nullptr;
    QWidget *ext_display_row = nullptr;
    Version_Communication_Soft version;
};
