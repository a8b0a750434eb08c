#pragma once

// The settings form of the LX520 tab: two SIM cards, the SIM in use, the server and the client mode, the heartbeat
// period, the local TCP server port, the RS-485 rate and the NB-Fi relay rate and frequency. It does no input or
// output: the tab puts every value in through the setters and takes the values to write through the getters. Which
// fields are shown depends on the adapter's firmware version.

#include "firmware/lx520_definitions.h"
#include "modules/base_external_wgt.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class SIM_Settings;

// A module panel of kind 0: it shares the module settings record and the panel operations of the plug-in modules.
// SideSIM is always SIM 1 (the side slot) and UpperSIM SIM 2. It adds nothing to the base's meta-object.
class LX520FieldsWgt : public BaseExternalWgt
{
public:
    explicit LX520FieldsWgt(QWidget *parent = nullptr);

    void set_version_communication_soft(Version_Communication_Soft version) override;
    Version_Communication_Soft get_version_communication_soft() const { return version_communication_soft; }
    // SIM 1, the server, the SIM in use and the heartbeat.
    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_NONE; }
    // SIM 1 and the server; the SIM in use, the authentication and network types have their own setters.
    void set_2g_settings(const Settings_External_Module &record) override;
    void set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi network_type) override;
    void set_choosed_network_type_for_4g_2G_NBFi_UpperSIM(Mobile_Network_Types_for_4G_2G_NBFi network_type) override;
    void set_active_SIM(SIM_Active sim) override;
    void set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth_type) override;
    void set_SIM_auth_type_UpperSIM(SIM_Authorization_Type auth_type) override;
    void set_heartbeat_interval(unsigned short minutes) override;
    void clear_data() override;
    // SIM 2 only: its texts, authentication and network type.
    Settings_External_Module get_settings_sim2() const;

    void set_APN_SideSIM(const QString &text);
    void set_APN_UpperSIM(const QString &text);
    void set_login_SideSIM(const QString &text);
    void set_login_UpperSIM(const QString &text);
    void set_password_SideSIM(const QString &text);
    void set_password_UpperSIM(const QString &text);
    // sim 11 fills SIM 1, 10 SIM 2, anything else nothing.
    void set_sim_settings(LX520_TCP_Requests sim, const QString &apn, const QString &login, const QString &password,
                          SIM_Authorization_Type auth_type, Mobile_Network_Types_for_4G_2G_NBFi network_type);
    void set_url(const QString &text);
    void set_port(const QString &text);
    void set_rs485_baudrate(int code);
    int get_rs485_baudrate() const;
    void set_local_port_tcp_server(unsigned short port);
    unsigned short get_local_port_tcp_server() const;
    void set_zep_work_mode(int mode);
    int get_zep_work_mode() const;
    void set_frequency(unsigned int hz);
    unsigned int get_frequency() const;
    void set_FrequencyRangeCountry(FrequencyRangeCountry plan);
    // The receive rate; a rate read with a code of no known rate keeps the selection.
    void set_bitrate(BITRATES_PROTOCOLS rate);
    BITRATES_PROTOCOLS get_bitrate() const;
    // The rate code to write: the code last read from the adapter unless the user has chosen another rate since.
    int get_bitrate_code() const;
    void set_bitrate_code(int code);
    void enable_heartbeat_interval(bool on);
    void enable_combo_SIM(bool on);
    void show_local_tcp_port();
    void hide_local_tcp_port();
    void show_rs485_baudrate();
    void hide_rs485_baudrate();
    // The adapter reports no module state in the form.
    void show_gsm_module_state() {}
    void hide_gsm_module_state() {}

    SIM_Settings *sim1_box() const { return sim1; }
    SIM_Settings *sim2_box() const { return sim2; }
    QGroupBox *relay_box() const { return relay; }

private:
    void chk_UseHeartbeatPeriodDefault_checked(int state);
    void chk_EnableClient_checked(int state);
    void fill_frequencies();

    SIM_Settings *sim1 = nullptr;
    SIM_Settings *sim2 = nullptr;
    QLineEdit *le_address = nullptr;
    QLineEdit *le_port = nullptr;
    QComboBox *cmb_sim = nullptr;
    QLineEdit *le_heartbeat = nullptr;
    QCheckBox *chk_heartbeat_default = nullptr;
    QLineEdit *le_local_port = nullptr;
    QLabel *lbl_local_port = nullptr;
    QComboBox *cmb_rs485 = nullptr;
    QLabel *lbl_rs485 = nullptr;
    QGroupBox *relay = nullptr;
    QComboBox *cmb_rate = nullptr;
    QComboBox *cmb_frequency = nullptr;
    QCheckBox *chk_client = nullptr;
    FrequencyRangeCountry plan = Ru;
    int bitrate_code_read = -1;
    bool bitrate_chosen = false;
    bool frequency_read = false;
};
