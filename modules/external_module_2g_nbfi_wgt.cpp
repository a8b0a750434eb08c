/*
 * Lays out the form of a 2G module with NB-Fi from the shared cellular fields; reading and showing
 * records is inherited, so only the set of rows and their enabling are decided here.
 */
#include "modules/external_module_2g_nbfi_wgt.h"

#include <QFormLayout>

ExternalModule2G_NBFiWgt::ExternalModule2G_NBFiWgt(QWidget *parent) : BaseCellularWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_server(this, no_spaces_validator);
    fields.build_nbfi_mode(this);
    fields.build_sim(this);
    auto *form = new QFormLayout;
    fields.add_access_point_rows(form);
    fields.add_server_rows(form);
    form->addRow(tr("Режим обмена"), fields.nbfi_mode);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    place_form(form);
}

void ExternalModule2G_NBFiWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    enable_Address_Port_elements(on);
    fields.nbfi_mode->setEnabled(on);
    enable_combo_SIM_by_firmware(on);
}
