#pragma once
// Settings panel of a plug-in 2G module (kind 2): access point, login, password and the SIM in use.

#include "modules/base_external_wgt.h"
#include "modules/cellular_fields.h"

class ExternalModule2GWgt : public BaseExternalWgt
{
    Q_OBJECT
public:
    explicit ExternalModule2GWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_2G; }
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_active_SIM(SIM_Active sim) override;
    void enable_elements(bool on) override;
    void clear_data() override;

    void enable_combo_SIM(bool on);

private:
    CellularFields fields;
};
