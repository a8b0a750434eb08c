#pragma once
// The part of the NB-Fi page for communication firmware below 6.4: data sending, connection speed and the
// frequency of an external display.

#include "core/common_functions.h"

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
    // The meter's speed byte: 2 standard, 10 accelerated; other values change nothing.
    void set_connection_speed(unsigned char speed);
    int get_connection_speed() const;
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
    QSlider *sld_sending = nullptr;
    QPushButton *btn_sending = nullptr;
    QSlider *sld_speed = nullptr;
    QPushButton *btn_speed = nullptr;
    QComboBox *cmb_ext_display = nullptr;
    QPushButton *btn_ext_display = nullptr;
    QWidget *ext_display_row = nullptr;
    Version_Communication_Soft version;
};
