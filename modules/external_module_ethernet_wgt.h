#pragma once
// Settings panels of the meter's plug-in Ethernet module (kind 8) and Wi-Fi module (kind 9, the Ethernet panel
// with the network name and password): DHCP or fixed addresses, server, local port, exchange mode, heartbeat and,
// from firmware 7.7, the NB-Fi relay box.

#include "core/meter_value_field.h"
#include "modules/base_external_wgt.h"

class NBFiGateSettingsWgt;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;

class ExternalModuleEthernetWgt : public BaseExternalWgt
{
    Q_OBJECT
public:
    explicit ExternalModuleEthernetWgt(QWidget *parent = nullptr);

    void set_version_communication_soft(Version_Communication_Soft version) override;
    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_ETHERNET; }
    void set_heartbeat_interval(unsigned short minutes) override;
    // The module's period in seconds: shown in whole minutes, written back as read unless edited.
    void set_heartbeat_seconds(uint32_t seconds);
    void set_work_mode_network(CH9121_ChannelMode mode) override;
    using BaseExternalWgt::set_work_mode_network;
    void set_connection_rate_short(unsigned char code) override;
    void set_UL_frequency(unsigned int hz) override;
    unsigned char get_connection_rate_short() const override;
    unsigned int get_UL_frequency() const override;
    bool is_need_write_connection_rate_short_UL_frequency() const override;
    void enable_elements(bool on) override;
    void clear_data() override;
    void actualize_enable_state_widgets() override;
    void set_freq_range_country(FrequencyRangeCountry plan) override;
    void set_checked_checkbox_NBFi_Gate() override;

    void set_mask(const QString &text);
    void set_gateway(const QString &text);
    void set_local_ip(const QString &text);
    void set_server_address(const QString &text);
    void set_dhcp(bool on);
    void set_server_port(unsigned short port);
    void set_local_port_module(unsigned short port);
    QString get_mask() const;
    QString get_gateway() const;
    QString get_local_ip() const;
    bool is_dhcp() const;
    unsigned get_work_mode_network() const;

protected:
    virtual void enable_heartbeat_interval(bool on);
    virtual void enable_local_port_module(bool on);
    virtual void enable_server_address_server_port(bool on);
    void enable_non_dhcp_parameters(bool on);
    // The mode rule with the panel's own server value and NB-Fi values.
    void apply_mode_rule();
    void select_mode(unsigned value);
    virtual unsigned server_mode() const { return CH9121_TCP_SERVER; }
    virtual bool is_nbfi_mode(unsigned mode) const
    {
        return mode == CH9121_NBFI_STANDARD || mode == CH9121_NBFI_ACCELERATED;
    }

    QCheckBox *chk_dhcp = nullptr;
    QLineEdit *edt_mask = nullptr;
    QLineEdit *edt_gateway = nullptr;
    QLineEdit *edt_local_ip = nullptr;
    QLineEdit *edt_server_address = nullptr;
    QLineEdit *edt_server_port = nullptr;
    QLineEdit *edt_local_port = nullptr;
    QComboBox *cmb_exchange_mode = nullptr;
    // The exchange mode of the module's flag byte, kept when the list does not hold it.
    KeptList kept_mode;
    QCheckBox *chk_heartbeat_default = nullptr;
    QLineEdit *edt_heartbeat = nullptr;
    settings_ui::KeptValue kept_heartbeat;
    // What the heartbeat fields give now, in seconds (0 for the default, -1 for no number).
    int64_t shown_heartbeat_seconds() const;
    NBFiGateSettingsWgt *gate = nullptr;
    QFormLayout *form = nullptr;
    unsigned short saved_local_port = 0;

private slots:
    void chk_UseHeartbeatPeriodDefault_checked(int state);
    void chk_DHCP_checked(int state);
    void local_port_module_changed(const QString &text);
};

class ExternalModuleWiFiWgt : public ExternalModuleEthernetWgt
{
    Q_OBJECT
public:
    explicit ExternalModuleWiFiWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_WIFI; }
    void set_work_mode_network(ESP32_ChannelMode mode) override;
    using ExternalModuleEthernetWgt::set_work_mode_network;
    void enable_elements(bool on) override;
    void clear_data() override;

    void set_ssid(const QString &text);
    void set_password(const QString &text);
    QString get_ssid() const;
    QString get_password() const;

protected:
    unsigned server_mode() const override { return ESP32_TCP_SERVER; }
    bool is_nbfi_mode(unsigned mode) const override
    {
        return mode == ESP32_NBFI_STANDARD || mode == ESP32_NBFI_ACCELERATED;
    }

private:
    QLineEdit *edt_ssid = nullptr;
    QLineEdit *edt_password = nullptr;
};
