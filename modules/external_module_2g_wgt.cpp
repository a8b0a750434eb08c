/*
 * Lays out the smallest cellular form, access point and SIM, and leaves reading and showing
 * records to the base class.
 */
#include "modules/external_module_2g_wgt.h"

#include <QFormLayout>

ExternalModule2GWgt::ExternalModule2GWgt(QWidget *parent) : BaseCellularWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_sim(this);
    auto *form = new QFormLayout;
    fields.add_access_point_rows(form);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    place_form(form);
}

void ExternalModule2GWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    enable_combo_SIM_by_firmware(on);
}
