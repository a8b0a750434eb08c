#pragma once
// Settings panel of a plug-in 4G/2G module with NB-Fi (kind 6): access point, login, password, server address and
// port, NB-Fi exchange mode, authentication, SIM, network type, heartbeat period, antenna and the NB-Fi relay box.

#include "modules/base_cellular_wgt.h"

class QLabel;

class ExternalModule4G_2G_NBFiWgt : public BaseCellularWgt
{
public:
    explicit ExternalModule4G_2G_NBFiWgt(QWidget *parent = nullptr);

    EXTERNAL_MODULES type() const override { return MODULE_4G2G_NBFI; }
    // A record without heartbeat leaves the heartbeat row as it is.
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_version_communication_soft(Version_Communication_Soft version) override;
    void set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi network) override;
    void enable_elements(bool on) override;

    void show_auth_type() { set_row_visible(lbl_auth, fields.auth, true); }
    void hide_auth_type() { set_row_visible(lbl_auth, fields.auth, false); }
    void show_heartbeat_interval_wgt() { set_heartbeat_row_visible(true); }
    void hide_heartbeat_interval_wgt() { set_heartbeat_row_visible(false); }
    void show_network_choose() { set_row_visible(lbl_network, fields.network_4g2g, true); }
    void hide_network_choose() { set_row_visible(lbl_network, fields.network_4g2g, false); }
    void show_antenna_type() { set_row_visible(lbl_antenna, fields.antenna, true); }
    void hide_antenna_type() { set_row_visible(lbl_antenna, fields.antenna, false); }

protected:
    QLabel *lbl_auth = nullptr;
    QLabel *lbl_network = nullptr;
    QLabel *lbl_antenna = nullptr;
};
