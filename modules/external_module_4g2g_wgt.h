#pragma once
// Settings panel of a plug-in 4G/2G module (kind 5): access point, login, password, server address and port,
// authentication, SIM, network type, host role, heartbeat period and antenna. Rows appear by the communication
// firmware version and, for the server address, port and heartbeat, by the host role.

#include "modules/base_cellular_wgt.h"

class QLabel;

class ExternalModule4G_2GWgt : public BaseCellularWgt
{
public:
    explicit ExternalModule4G_2GWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_4G2G; }
    // A record without heartbeat checks "По умолчанию".
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_version_communication_soft(Version_Communication_Soft version) override;
    void set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi network) override;
    // Selects the host role and shows its rows for the given role, whatever the firmware version.
    void set_host_type(HostType host) override;
    void enable_elements(bool on) override;

    void show_widgets_by_host_type(HostType host);
    void show_widgets_depend_fw_version_only();

    void show_auth_type() { set_row_visible(lbl_auth, fields.auth, true); }
    void hide_auth_type() { set_row_visible(lbl_auth, fields.auth, false); }
    void show_heartbeat_interval_wgt() { set_heartbeat_row_visible(true); }
    void hide_heartbeat_interval_wgt() { set_heartbeat_row_visible(false); }
    void show_network_choose() { set_row_visible(lbl_network, fields.network_4g2g, true); }
    void hide_network_choose() { set_row_visible(lbl_network, fields.network_4g2g, false); }
    void show_antenna_type() { set_row_visible(lbl_antenna, fields.antenna, true); }
    void hide_antenna_type() { set_row_visible(lbl_antenna, fields.antenna, false); }
    void show_host_type() { set_row_visible(lbl_host, cmb_host, true); }
    void hide_host_type() { set_row_visible(lbl_host, cmb_host, false); }
    void show_url_port() { set_url_port_visible(true); }
    void hide_url_port() { set_url_port_visible(false); }

private:
    void cmb_host_type_changed(int);
    void set_url_port_visible(bool on);

    QComboBox *cmb_host = nullptr;
    QLabel *lbl_server = nullptr;
    QLabel *lbl_port = nullptr;
    QLabel *lbl_auth = nullptr;
    QLabel *lbl_network = nullptr;
    QLabel *lbl_host = nullptr;
    QLabel *lbl_antenna = nullptr;
};
