#pragma once
// Communication-module page of the settings tab: the module kind the meter reports, its settings in the panel of
// that kind and its state. The settings tab carries out the exchange and hands every module answer to
// take_module_answer; the page hands the tab the record of the shown panel when writing.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "modules/external_module_settings.h"

#include <QByteArray>
#include <QStackedWidget>
#include <QString>
#include <QWidget>

#include <vector>

class BaseExternalWgt;
class EthernetModuleInfo;
class ExternalModuleEthernetWgt;
class ExternalModuleKestor2G4GWgt;
class ExternalModuleWiFiWgt;
class MobileOperatorInfo;
class QComboBox;
class QPushButton;

// A stack of pages that takes the size of its current page.
class ResizableStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit ResizableStackedWidget(QWidget *parent = nullptr);
    void addWidget(QWidget *page);

private slots:
    void onCurrentChanged(int index);
};

class ExternalModulesWgt : public QWidget
{
    Q_OBJECT
public:
    explicit ExternalModulesWgt(QWidget *parent = nullptr);

    void set_client_addr(unsigned int address) { client_addr = address; }
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_freq_range_country(FrequencyRangeCountry plan);

    EXTERNAL_MODULES get_module() const;
    EXTERNAL_MODULES installed_module() const { return module; }
    bool is_module_supported(EXTERNAL_MODULES kind) const;
    BaseExternalWgt *find_module_widget_by_module(EXTERNAL_MODULES kind) const;
    void set_module(EXTERNAL_MODULES kind);
    Settings_External_Module get_2g_settings() const;
    unsigned char get_nbfi_rate_short() const;
    unsigned int get_nbfi_ul_frequency() const;
    bool is_need_write_connection_rate_short_UL_frequency() const;

    // Decoders of the module answers.
    void set_supported_modules(const QByteArray &kinds);
    void set_state_module(unsigned char state, const QString &text);
    void set_module_settings(EXTERNAL_MODULES kind, const QString &text);
    void set_module_flags(uint8_t flags);
    void set_nbfi_rate_short(unsigned char code);
    void set_nbfi_ul_frequency(unsigned int hz);
    void set_dhcp(bool on);
    // One answer of EF4C, EF46, EF47, EF48, EF56 or B7 (length-checked); false for any other answer.
    bool take_module_answer(const QByteArray &answer);

    void enable_elemets(bool on);
    void enable_read_button(bool on);
    void enable_write_button(bool on);
    bool elements_are_enabled() const { return elements_enabled; }
    bool read_button_enabled() const;
    bool write_button_enabled() const;
    void clear_data();
    void clear_mobile_info();
    // Firmware version of the maker's 2G/4G module (B7 answer), shown on its panel.
    void set_external_module_kestor4g2g_firmware_version(const QString &version);
    QString external_module_kestor4g2g_firmware_version() const { return firmware_version; }
    void set_checked_checkbox_NBFi_Gate();

    MobileOperatorInfo *mobile_info() const { return mobile_operator_info; }
    EthernetModuleInfo *ethernet_info() const { return ethernet_module_info; }

public slots:
    void btnWriteClicked();
    void show_wgt_from_stack(int index);

signals:
    void sgn_read_2g_settings();
    void sgn_write_external_module_settings(EXTERNAL_MODULES kind);

private:
    std::vector<BaseExternalWgt *> panels() const;
    BaseExternalWgt *shown_panel() const;
    // A cellular record decoded from an EF46 answer, to every panel.
    void show_cellular_settings(const Settings_External_Module &s);
    void parse_ethernet_params(const QString &text);
    void parse_wifi_params(const QString &text);
    void parse_state_ethernet_module(const QString &text);
    void parse_state_wifi_module(const QString &text);

    QComboBox *cmb_module = nullptr;
    QPushButton *btn_read = nullptr;
    QPushButton *btn_write = nullptr;
    ResizableStackedWidget *stack_panels = nullptr;
    QStackedWidget *stack_status = nullptr;
    MobileOperatorInfo *mobile_operator_info = nullptr;
    EthernetModuleInfo *ethernet_module_info = nullptr;
    QWidget *empty_page = nullptr;
    ExternalModuleEthernetWgt *ethernet_panel = nullptr;
    ExternalModuleWiFiWgt *wifi_panel = nullptr;
    ExternalModuleKestor2G4GWgt *kestor_panel = nullptr;

    unsigned int client_addr = 0;
    Version_Communication_Soft version_fw;
    EXTERNAL_MODULES module = MODULE_NONE;
    bool elements_enabled = false;
    QString firmware_version;
};
