#include "modules/external_module_nb_iot_nbfi_wgt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>

ExternalModule_NB_IoT_NBFiWgt::ExternalModule_NB_IoT_NBFiWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    fields.build_server(this, no_spaces_validator);
    fields.build_nbfi_mode(this);
    fields.build_sim(this);
    fields.build_antenna(this);
    auto *form = new QFormLayout;
    form->addRow(tr("Адрес"), fields.server);
    form->addRow(tr("Порт"), fields.port);
    form->addRow(tr("Режим обмена"), fields.nbfi_mode);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    form->addRow(tr("Используемая антенна"), fields.antenna);
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch();
}

Settings_External_Module ExternalModule_NB_IoT_NBFiWgt::get_2g_settings() const
{
    Settings_External_Module s;
    fields.put_into(s);
    return s;
}

void ExternalModule_NB_IoT_NBFiWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
}

void ExternalModule_NB_IoT_NBFiWgt::set_active_SIM(SIM_Active sim)
{
    fields.set_active_SIM(sim);
}

void ExternalModule_NB_IoT_NBFiWgt::set_antenna_type(SIM_Antenna_type antenna)
{
    fields.antenna->setCurrentIndex(fields.antenna->findData(uint(antenna)));
}

void ExternalModule_NB_IoT_NBFiWgt::enable_elements(bool on)
{
    fields.enable_server(on);
    fields.nbfi_mode->setEnabled(on);
    enable_combo_SIM(on && version_at_least(6, 2));
    enable_combo_SIM_Antenna_type(on && version_at_least(6, 4));
}

void ExternalModule_NB_IoT_NBFiWgt::clear_data()
{
    fields.clear();
}

void ExternalModule_NB_IoT_NBFiWgt::enable_combo_SIM(bool on)
{
    fields.sim->setEnabled(on);
}

void ExternalModule_NB_IoT_NBFiWgt::enable_combo_SIM_Antenna_type(bool on)
{
    fields.antenna->setEnabled(on);
}
