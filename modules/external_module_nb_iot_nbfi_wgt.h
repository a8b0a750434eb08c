#pragma once
// Settings panel of a plug-in NB-IoT module with NB-Fi (kind 4): server address and port, NB-Fi exchange mode, the
// SIM in use and the antenna. The module has no access point settings.

#include "modules/base_cellular_wgt.h"

class ExternalModule_NB_IoT_NBFiWgt : public BaseCellularWgt
{
public:
    explicit ExternalModule_NB_IoT_NBFiWgt(QWidget *parent = nullptr);

    EXTERNAL_MODULES type() const override { return MODULE_NB_IOT_NBFI; }
    // Taken whatever the firmware; no antenna is chosen when no item carries the value.
    void set_antenna_type(SIM_Antenna_type antenna) override;
    void enable_elements(bool on) override;

    void enable_combo_SIM_Antenna_type(bool on);
};
