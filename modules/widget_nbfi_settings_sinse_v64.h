#pragma once
// The part of the NB-Fi page for communication firmware 6.4 and later: the standard mode or a special mode, with
// the gate rate and uplink frequency for the NB-Fi gate mode.

#include "core/common_definitions.h"
#include "core/common_functions.h"

#include <QWidget>

class NBFiGateSettingsWgt;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

class Widget_NBFI_Settings_sinse_v64 : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_NBFI_Settings_sinse_v64(QWidget *parent = nullptr);

    void set_connection_mode(unsigned char mode);
    unsigned char get_connection_mode() const;
    // False while the meter's mode is none the page knows and no mode was chosen since.
    bool mode_chosen() const;
    unsigned char get_previous_connection_mode() const { return previous_mode; }
    unsigned short get_connection_rate() const;
    void set_connection_rate(unsigned short code);
    unsigned int get_UL_frequency() const;
    void set_UL_frequency(unsigned int hz);
    void set_freq_range_country(FrequencyRangeCountry plan);
    void set_checked_checkbox_NBFi_Gate();
    void set_version_communication_soft(Version_Communication_Soft version);
    void enable_btns_write_reset(bool on);
    void enable_nbfi_gate_wgt(bool on);
    void set_visible_nbfi_gate_wgt(bool visible);
    void show_warning(bool on);

signals:
    void sgnWrite();
    void sgnResetNBFiSettings();

private slots:
    void cmb_modes_changed(int index);
    void sld_value_changed(int value);

private:
    void set_row_enabled(int row, bool on);
    unsigned char selected_mode() const;

    QSlider *sld_mode = nullptr;
    QComboBox *cmb_modes = nullptr;
    QLabel *mode_note = nullptr;
    bool mode_unknown = false;
    NBFiGateSettingsWgt *gate = nullptr;
    QPushButton *btn_write = nullptr;
    QPushButton *btn_reset = nullptr;
    QLabel *lbl_warning = nullptr;
    Version_Communication_Soft version;
    unsigned char previous_mode = 10;
};
