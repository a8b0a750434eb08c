/*
 * Assembles the kind 4 panel from the shared cellular field builders and controls which of its
 * fields can be edited. The builders run first because the form rows take the widgets they create.
 */
#include "modules/external_module_nb_iot_nbfi_wgt.h"

#include <QFormLayout>

ExternalModule_NB_IoT_NBFiWgt::ExternalModule_NB_IoT_NBFiWgt(QWidget *parent) : BaseCellularWgt(parent)
{
    fields.build_server(this, no_spaces_validator);
    fields.build_nbfi_mode(this);
    fields.build_sim(this);
    fields.build_antenna(this);
    auto *form = new QFormLayout;
    fields.add_server_rows(form);
    form->addRow(tr("Режим обмена"), fields.nbfi_mode);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    form->addRow(tr("Используемая антенна"), fields.antenna);
    place_form(form);
}

void ExternalModule_NB_IoT_NBFiWgt::set_antenna_type(SIM_Antenna_type antenna)
{
    // findData returns -1 for an unknown value, and setCurrentIndex(-1) then clears the selection.
    fields.antenna->setCurrentIndex(fields.antenna->findData(uint(antenna)));
}

void ExternalModule_NB_IoT_NBFiWgt::enable_elements(bool on)
{
    enable_Address_Port_elements(on);
    fields.nbfi_mode->setEnabled(on);
    enable_combo_SIM_by_firmware(on);
    // The antenna needs firmware 6.4 as well as an enabled panel.
    enable_combo_SIM_Antenna_type(on && version_at_least(6, 4));
}

void ExternalModule_NB_IoT_NBFiWgt::enable_combo_SIM_Antenna_type(bool on)
{
    fields.antenna->setEnabled(on);
}
