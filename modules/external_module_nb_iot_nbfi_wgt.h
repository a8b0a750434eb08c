#pragma once
// Settings panel of a plug-in NB-IoT module with NB-Fi (kind 4): server address and port, NB-Fi exchange mode, the
// SIM in use and the antenna. The module has no access point settings.

#include "modules/base_external_wgt.h"
#include "modules/cellular_fields.h"

class ExternalModule_NB_IoT_NBFiWgt : public BaseExternalWgt
{
public:
    explicit ExternalModule_NB_IoT_NBFiWgt(QWidget *parent = nullptr);

    Settings_External_Module get_2g_settings() const override;
    EXTERNAL_MODULES type() const override { return MODULE_NB_IOT_NBFI; }
    void set_2g_settings(const Settings_External_Module &s) override;
    void set_active_SIM(SIM_Active sim) override;
    // Always taken from the meter; no antenna is chosen when no item carries the value.
    void set_antenna_type(SIM_Antenna_type antenna) override;
    void enable_elements(bool on) override;
    void clear_data() override;

    void enable_combo_SIM(bool on);
    void enable_combo_SIM_Antenna_type(bool on);

private:
    CellularFields fields;
};
