#pragma once
// IEC 60870-5-104 page of the settings tab: the common address of ASDU, the polling of the telesignal channels and
// the power-presence channel, and the parameter block. It builds and reads the two packets of the station's vendor
// commands EF 86 (settings) and EF 52 (activation); the settings tab carries out the exchange.

#include "core/common_functions.h"
#include "core/meter_value_field.h"

#include <QByteArray>
#include <QWidget>

class IEC_Parameters;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

class IEC_Settings_Wgt : public QWidget
{
    Q_OBJECT
public:
    explicit IEC_Settings_Wgt(QWidget *parent = nullptr);

    void set_ASDU(uint16_t asdu);
    int get_ASDU() const;
    // The settings packet (the bytes after EF 86): 59 bytes, 67 from firmware 7.6.
    QByteArray get_packet_iec_parameters() const;
    // Shows a settings packet of an answer (without its EF 86).
    void set_iec_data(const QByteArray &packet);
    // The activation packet (the 3 bytes after EF 52).
    QByteArray get_iec_activate_settings_parameters() const;
    void set_iec_activate_settings(const QByteArray &packet);
    // An IEEE 754 single read most significant byte first, as the meter answers it.
    static float get_float_from_byte_array(const QByteArray &bytes);

    void enable_button_write(bool on);
    void enable_params(bool on);
    bool params_are_enabled() const { return params_enabled; }
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_visible_iec_activate_settings(bool on);
    bool iec_activate_settings_visible() const;
    // Back to the state of a new page, so that nothing of a meter outlives its connection.
    void clear_values();

    IEC_Parameters *parameters() const { return iec_parameters; }
    QSpinBox *channel_box() const { return channel; }
    QCheckBox *polling_box() const { return polling; }

signals:
    void write_IEC_params();

private:
    Version_Communication_Soft version_fw;
    bool params_enabled = true;
    QSpinBox *asdu = nullptr;
    QCheckBox *polling = nullptr;
    QLabel *channel_label = nullptr;
    QSpinBox *channel = nullptr;
    // The meter's values where the spin boxes cannot show them.
    settings_ui::KeptValue kept_asdu;
    settings_ui::KeptValue kept_channel;
    QPushButton *btn_write = nullptr;
    IEC_Parameters *iec_parameters = nullptr;
};
