#pragma once
// Settings panel of a plug-in 2G/NB-IoT module (kind 7): access point, login, password, server address and port,
// the module's exchange mode (TCP server, TCP client or relaying NB-Fi), authentication, SIM, network type,
// heartbeat period, antenna and the NB-Fi relay box.

#include "modules/base_external_wgt.h"
#include "modules/cellular_fields.h"

class NBFiGateSettingsWgt;

class ExternalModule2G_NB_IoTWgt : public BaseExternalWgt
{
    Q_OBJECT
public:
    explicit ExternalModule2G_NB_IoTWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_2G_NB_IOT; }
    void set_2g_settings(const Settings_External_Module &s) override;
    // The module's own settings answer: as set_2g_settings, but the server address is taken even when empty.
    void set_2g_iot_settings(const Settings_External_Module &s) override;
    void set_version_communication_soft(Version_Communication_Soft version) override;
    void set_active_SIM(SIM_Active sim) override;
    void set_antenna_type(SIM_Antenna_type antenna) override;
    void set_choosed_network_type(Mobile_Network_Types_for_2G_NB_IoT network) override;
    void set_work_mode_network(SIM7070_ChannelMode mode) override;
    using BaseExternalWgt::set_work_mode_network;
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
    void actualize_enable_state_widgets() override;

    void enable_combo_SIM(bool on);
    void enable_Address_Port_elements(bool on);
    void enable_heartbeat_interval(bool on);
    void show_nbfi_gate_widget();
    void hide_nbfi_gate_widget();

private slots:
    void cmb_exchange_mode_changed(int);

private:
    SIM7070_ChannelMode exchange_mode() const;

    CellularFields fields;
    QComboBox *cmb_exchange_mode = nullptr;
    QComboBox *cmb_network = nullptr;
    NBFiGateSettingsWgt *gate = nullptr;
};
