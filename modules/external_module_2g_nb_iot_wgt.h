#pragma once
// Settings panel of a plug-in 2G/NB-IoT module (kind 7): access point, login, password, server address and port,
// the module's exchange mode (TCP server, TCP client or relaying NB-Fi), authentication, SIM, network type,
// heartbeat period, antenna and the NB-Fi relay box.

#include "modules/base_cellular_wgt.h"

class ExternalModule2G_NB_IoTWgt : public BaseCellularWgt
{
    Q_OBJECT
public:
    explicit ExternalModule2G_NB_IoTWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_2G_NB_IOT; }
    // A record without heartbeat checks "По умолчанию".
    void set_2g_settings(const Settings_External_Module &s) override;
    // The module's own settings answer: as set_2g_settings, but the server address is taken even when empty.
    void set_2g_iot_settings(const Settings_External_Module &s) override;
    void set_version_communication_soft(Version_Communication_Soft version) override;
    void set_choosed_network_type(Mobile_Network_Types_for_2G_NB_IoT network) override;
    void set_work_mode_network(SIM7070_ChannelMode mode) override;
    using BaseExternalWgt::set_work_mode_network;
    void enable_elements(bool on) override;
    void actualize_enable_state_widgets() override;

private slots:
    // Server address and port for every mode but TCP server; from 7.7 the relay box for the NB-Fi modes.
    void cmb_exchange_mode_changed(int);

private:
    SIM7070_ChannelMode exchange_mode() const;

    QComboBox *cmb_exchange_mode = nullptr;
    QComboBox *cmb_network = nullptr;
    KeptList kept_exchange_mode;
    KeptList kept_network;
};
