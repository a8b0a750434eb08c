#include "modules/external_module_2g_nbfi_wgt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>

ExternalModule2G_NBFiWgt::ExternalModule2G_NBFiWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_server(this, no_spaces_validator);
    fields.build_nbfi_mode(this);
    fields.build_sim(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("APN"), fields.apn);
    form->addRow(tr("Логин"), fields.login);
    form->addRow(tr("Пароль"), fields.password);
    form->addRow(tr("Адрес"), fields.server);
    form->addRow(tr("Порт"), fields.port);
    form->addRow(tr("Режим обмена"), fields.nbfi_mode);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch();
}

Settings_External_Module ExternalModule2G_NBFiWgt::get_2g_settings() const
{
    Settings_External_Module s;
    fields.put_into(s);
    return s;
}

void ExternalModule2G_NBFiWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
}

void ExternalModule2G_NBFiWgt::set_active_SIM(SIM_Active sim)
{
    fields.set_active_SIM(sim);
}

void ExternalModule2G_NBFiWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    enable_Address_Port_elements(on);
    fields.nbfi_mode->setEnabled(on);
    enable_combo_SIM(on && version_at_least(6, 2));
}

void ExternalModule2G_NBFiWgt::clear_data()
{
    fields.clear();
}

void ExternalModule2G_NBFiWgt::enable_combo_SIM(bool on)
{
    fields.sim->setEnabled(on);
}

void ExternalModule2G_NBFiWgt::enable_Address_Port_elements(bool on)
{
    fields.enable_server(on);
}
