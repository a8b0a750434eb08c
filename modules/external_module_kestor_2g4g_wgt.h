#pragma once
// Settings panel of the maker's own 2G/4G module (kind 10): the rows of the 4G/2G module with NB-Fi, then the
// connection type (the module as server or client), the module's local port and its firmware version.

#include "modules/external_module_4g2g_nbfi_wgt.h"

class QLineEdit;

class ExternalModuleKestor2G4GWgt : public ExternalModule4G_2G_NBFiWgt
{
    Q_OBJECT
public:
    explicit ExternalModuleKestor2G4GWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_KESTOR_GVR_2G4G; }
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_version_communication_soft(Version_Communication_Soft version) override;
    void set_host_type(HostType host) override;
    void enable_elements(bool on) override;
    void clear_data() override;

    HostType get_connection_type() const;
    // The module's firmware version answer; the no-module marker reads as a module that does not answer.
    void set_module_firmware_version(const QString &text);
    // Server address and port are editable for a client, locked for a server; other values change nothing.
    void enable_widgets_by_host_type(HostType host);
    void show_module_firmware_widgets_depend_on_fw_version();

private slots:
    void cmb_connection_type_changed(int);

private:
    QComboBox *cmb_connection_type = nullptr;
    QLineEdit *edt_local_port = nullptr;
    QLineEdit *edt_module_firmware = nullptr;
    QLabel *lbl_module_firmware = nullptr;
};
