#pragma once

// The settings form of the LX520 tab: two SIM cards, the SIM in use, the server and the client mode, the heartbeat
// period, the local TCP server port, the RS-485 rate and the NB-Fi relay rate and frequency. It does no input or
// output: the tab puts every value in through the setters and takes the values to write through the getters. Which
// fields are shown depends on the adapter's firmware version.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "firmware/lx520_definitions.h"

#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRegExpValidator;
class SIM_Settings;

// What the form holds for one SIM card, and for SIM 1 also the server, the SIM in use and the heartbeat.
struct LX520SimRecord
{
    QString apn;
    QString login;
    QString password;
    QString server;
    uint16_t port = 0;
    int active_sim = 0;   // 0 SIM 1, 1 SIM 2
    int auth_type = 0;    // 0 PAP, 1 CHAP, 2 NONE
    int network_type = 0; // 0 AUTO, 16 GSM, 32 LTE
    // 0 stands for the adapter's default period; no value when the field holds 0 or no number.
    std::optional<uint16_t> heartbeat_interval;
};

class LX520FieldsWgt : public QWidget
{
    Q_OBJECT
public:
    explicit LX520FieldsWgt(QWidget *parent = nullptr);

    int type() const { return 0; }
    void set_version_communication_soft(Version_Communication_Soft version);
    Version_Communication_Soft get_version_communication_soft() const { return version; }
    void set_2g_settings(const LX520SimRecord &record);
    LX520SimRecord get_2g_settings() const;
    LX520SimRecord get_settings_sim2() const;
    void set_active_SIM(int sim);
    void set_SIM_auth_type_SideSIM(int auth_type);
    void set_SIM_auth_type_UpperSIM(int auth_type);
    void set_choosed_network_type_for_4g_2G_NBFi_SideSIM(int network_type);
    void set_choosed_network_type_for_4g_2G_NBFi_UpperSIM(int network_type);
    void set_heartbeat_interval(unsigned short minutes);
    void clear_data();

    void set_APN_SideSIM(const QString &text);
    void set_APN_UpperSIM(const QString &text);
    void set_login_SideSIM(const QString &text);
    void set_login_UpperSIM(const QString &text);
    void set_password_SideSIM(const QString &text);
    void set_password_UpperSIM(const QString &text);
    // sim 11 fills SIM 1, 10 SIM 2, anything else nothing.
    void set_sim_settings(LX520_TCP_Requests sim, const QString &apn, const QString &login, const QString &password,
                          int auth_type, int network_type);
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

    SIM_Settings *sim1_box() const { return sim1; }
    SIM_Settings *sim2_box() const { return sim2; }
    QGroupBox *relay_box() const { return relay; }

private:
    void chk_UseHeartbeatPeriodDefault_checked(int state);
    void chk_EnableClient_checked(int state);
    void fill_frequencies();

    Version_Communication_Soft version;
    QRegExpValidator *no_spaces_validator = nullptr;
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
