#include "modules/external_module_2g_wgt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>

ExternalModule2GWgt::ExternalModule2GWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_sim(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("APN"), fields.apn);
    form->addRow(tr("Логин"), fields.login);
    form->addRow(tr("Пароль"), fields.password);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(form);
    outer->addStretch();
}

Settings_External_Module ExternalModule2GWgt::get_2g_settings() const
{
    Settings_External_Module s;
    fields.put_into(s);
    return s;
}

void ExternalModule2GWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
}

void ExternalModule2GWgt::set_active_SIM(SIM_Active sim)
{
    fields.set_active_SIM(sim);
}

void ExternalModule2GWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    enable_combo_SIM(on && version_at_least(6, 2));
}

void ExternalModule2GWgt::enable_combo_SIM(bool on)
{
    fields.sim->setEnabled(on);
}

void ExternalModule2GWgt::clear_data()
{
    fields.clear();
}
