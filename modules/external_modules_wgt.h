#pragma once
// Communication-module page of the settings tab. The settings tab carries out its exchange.

#include "core/common_functions.h"
#include "core/common_types.h"

#include <QString>
#include <QWidget>

class ExternalModulesWgt : public QWidget
{
    Q_OBJECT
public:
    explicit ExternalModulesWgt(QWidget *parent = nullptr) : QWidget(parent) {}

    void set_client_addr(unsigned int address) { client_addr = address; }
    void set_version_communication_soft(Version_Communication_Soft version) { version_fw = version; }
    void set_module(EXTERNAL_MODULES kind) { module = kind; }
    EXTERNAL_MODULES get_module() const { return module; }
    void enable_elemets(bool on) { elements_enabled = on; }
    void enable_read_button(bool on) { read_enabled = on; }
    void enable_write_button(bool on) { write_enabled = on; }
    bool elements_are_enabled() const { return elements_enabled; }
    bool read_button_enabled() const { return read_enabled; }
    bool write_button_enabled() const { return write_enabled; }
    void clear_data() { firmware_version.clear(); }
    // Firmware version of the maker's 2G/4G module.
    void set_external_module_kestor4g2g_firmware_version(const QString &version) { firmware_version = version; }
    QString external_module_kestor4g2g_firmware_version() const { return firmware_version; }
    void set_checked_checkbox_NBFi_Gate() {}

signals:
    void sgn_read_2g_settings();
    void sgn_write_external_module_settings(EXTERNAL_MODULES kind);

private:
    unsigned int client_addr = 0;
    Version_Communication_Soft version_fw;
    EXTERNAL_MODULES module = MODULE_NONE;
    bool elements_enabled = false;
    bool read_enabled = false;
    bool write_enabled = false;
    QString firmware_version;
};
