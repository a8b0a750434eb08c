#pragma once
// Settings panel of a plug-in 2G module (kind 2): access point, login, password and the SIM in use.

#include "modules/base_cellular_wgt.h"

class ExternalModule2GWgt : public BaseCellularWgt
{
    Q_OBJECT
public:
    explicit ExternalModule2GWgt(QWidget *parent = nullptr);

    EXTERNAL_MODULES type() const override { return MODULE_2G; }
    void enable_elements(bool on) override;
};
