#pragma once
// Settings panel of a plug-in 2G module with NB-Fi (kind 3): access point, login, password, server address and
// port, NB-Fi exchange mode and the SIM in use.

#include "modules/base_external_wgt.h"
#include "modules/cellular_fields.h"

class ExternalModule2G_NBFiWgt : public BaseExternalWgt
{
public:
    explicit ExternalModule2G_NBFiWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_2G_NBFI; }
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_active_SIM(SIM_Active sim) override;
    void enable_elements(bool on) override;
    void clear_data() override;

    void enable_combo_SIM(bool on);
    void enable_Address_Port_elements(bool on);

private:
    CellularFields fields;
};
