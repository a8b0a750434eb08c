#pragma once
// Common ground of the cellular module panels: the fields they share (built by each panel as it needs them), the
// record of those fields, the SIM, antenna and heartbeat taken from the meter, and the NB-Fi relay box of the panels
// that relay NB-Fi. A panel without a field or a relay box passes the matching operations over.

#include "modules/base_external_wgt.h"
#include "modules/cellular_fields.h"

class NBFiGateSettingsWgt;
class QFormLayout;

class BaseCellularWgt : public BaseExternalWgt
{
public:
    explicit BaseCellularWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    // Access point texts as they are, the server address when not empty, the port when not 0, the NB-Fi mode.
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_active_SIM(SIM_Active sim) override;
    // From communication firmware 7.5; a value no item carries keeps the selection.
    void set_antenna_type(SIM_Antenna_type antenna) override;
    // Panels with an authentication list take it from the meter's flag byte; a value no item carries keeps the
    // selection.
    void set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth) override;
    void set_heartbeat_interval(unsigned short minutes) override;
    void set_connection_rate_short(unsigned char code) override;
    void set_UL_frequency(unsigned int hz) override;
    unsigned char get_connection_rate_short() const override;
    unsigned int get_UL_frequency() const override;
    bool is_need_write_connection_rate_short_UL_frequency() const override;
    void set_freq_range_country(FrequencyRangeCountry plan) override;
    void set_checked_checkbox_NBFi_Gate() override;
    void clear_data() override;

    void enable_combo_SIM(bool on);
    void enable_Address_Port_elements(bool on);
    void enable_heartbeat_interval(bool on);
    void show_nbfi_gate_widget();
    void hide_nbfi_gate_widget();

protected:
    // The relay box "Параметры ретрансляции NB-Fi".
    void build_gate();
    // The panel's layout: the form, the relay box (when built) to its right, then a stretch.
    void place_form(QFormLayout *form);
    // Keyboard focus passes through the widgets in the given order.
    void set_tab_chain(std::initializer_list<QWidget *> widgets);
    // The SIM list follows `on` from communication firmware 6.2 and is locked below.
    void enable_combo_SIM_by_firmware(bool on);
    void set_heartbeat_row_visible(bool on);

    CellularFields fields;
    NBFiGateSettingsWgt *gate = nullptr;
};
