#pragma once
// Settings panel of a plug-in 2G module with NB-Fi (kind 3): access point, login, password, server address and
// port, NB-Fi exchange mode and the SIM in use.

#include "modules/base_cellular_wgt.h"

class ExternalModule2G_NBFiWgt : public BaseCellularWgt
{
public:
    explicit ExternalModule2G_NBFiWgt(QWidget *parent = nullptr);

    EXTERNAL_MODULES type() const override { return MODULE_2G_NBFI; }
    void enable_elements(bool on) override;
};
