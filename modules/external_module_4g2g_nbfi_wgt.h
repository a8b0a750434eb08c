#pragma once
// Settings panel of a plug-in 4G/2G module with NB-Fi (kind 6): access point, login, password, server address and
// port, NB-Fi exchange mode, authentication, SIM, network type, heartbeat period, antenna and the NB-Fi relay box.

#include "modules/base_external_wgt.h"
#include "modules/cellular_fields.h"

class QLabel;
class NBFiGateSettingsWgt;

class ExternalModule4G_2G_NBFiWgt : public BaseExternalWgt
{
public:
    explicit ExternalModule4G_2G_NBFiWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_4G2G_NBFI; }
    // A record without heartbeat leaves the heartbeat row as it is.
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_version_communication_soft(Version_Communication_Soft version) override;
    void set_active_SIM(SIM_Active sim) override;
    void set_antenna_type(SIM_Antenna_type antenna) override;
    void set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth) override;
    void set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi network) override;
    void set_heartbeat_interval(unsigned short minutes) override;
    void set_connection_rate_short(unsigned char code) override;
    void set_UL_frequency(unsigned int hz) override;
    unsigned char get_connection_rate_short() const override;
    unsigned int get_UL_frequency() const override;
    bool is_need_write_connection_rate_short_UL_frequency() const override;
    void set_freq_range_country(FrequencyRangeCountry plan) override;
    void set_checked_checkbox_NBFi_Gate() override;
    void enable_elements(bool on) override;
    void clear_data() override;

    void enable_combo_SIM(bool on);
    void enable_Address_Port_elements(bool on);
    void enable_heartbeat_interval(bool on);
    void show_auth_type() { set_row_visible(lbl_auth, fields.auth, true); }
    void hide_auth_type() { set_row_visible(lbl_auth, fields.auth, false); }
    void show_heartbeat_interval_wgt();
    void hide_heartbeat_interval_wgt();
    void show_network_choose() { set_row_visible(lbl_network, fields.network_4g2g, true); }
    void hide_network_choose() { set_row_visible(lbl_network, fields.network_4g2g, false); }
    void show_antenna_type() { set_row_visible(lbl_antenna, fields.antenna, true); }
    void hide_antenna_type() { set_row_visible(lbl_antenna, fields.antenna, false); }
    void show_nbfi_gate_widget();
    void hide_nbfi_gate_widget();

protected:
    CellularFields fields;
    NBFiGateSettingsWgt *gate = nullptr;
    QLabel *lbl_auth = nullptr;
    QLabel *lbl_network = nullptr;
    QLabel *lbl_antenna = nullptr;
};
