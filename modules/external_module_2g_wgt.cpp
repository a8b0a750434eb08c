#include "modules/external_module_2g_wgt.h"

#include "modules/external_module_codec.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

ExternalModule2GWgt::ExternalModule2GWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    edt_apn = new QLineEdit(this);
    edt_apn->setObjectName(QStringLiteral("edtApn"));
    edt_apn->setValidator(no_spaces_validator);
    edt_login = new QLineEdit(this);
    edt_login->setObjectName(QStringLiteral("edtLogin"));
    edt_login->setValidator(no_spaces_validator);
    edt_password = new QLineEdit(this);
    edt_password->setObjectName(QStringLiteral("edtPassword"));
    // The access point password is shown only while it is being edited.
    edt_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    cmb_sim = new QComboBox(this);
    cmb_sim->setObjectName(QStringLiteral("cmbSim"));
    for (auto it = mapSIMs.cbegin(); it != mapSIMs.cend(); ++it)
        cmb_sim->addItem(it.value(), uint(it.key()));
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("APN"), edt_apn);
    form->addRow(tr("Логин"), edt_login);
    form->addRow(tr("Пароль"), edt_password);
    form->addRow(tr("Используемая SIM-карта"), cmb_sim);
}

Settings_External_Module ExternalModule2GWgt::get_2g_settings() const
{
    Settings_External_Module s;
    s.apn = edt_apn->text();
    s.login = edt_login->text();
    s.password = edt_password->text();
    if (cmb_sim->currentIndex() >= 0)
        s.active_sim = SIM_Active(cmb_sim->currentData().toUInt());
    return s;
}

void ExternalModule2GWgt::set_2g_settings(const Settings_External_Module &s)
{
    edt_apn->setText(s.apn);
    edt_login->setText(s.login);
    edt_password->setText(s.password);
}

void ExternalModule2GWgt::set_active_SIM(SIM_Active sim)
{
    cmb_sim->setCurrentIndex(cmb_sim->findData(uint(sim)));
}

void ExternalModule2GWgt::enable_elements(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{edt_apn, edt_login, edt_password, cmb_sim})
        w->setEnabled(on);
}

void ExternalModule2GWgt::clear_data()
{
    edt_apn->clear();
    edt_login->clear();
    edt_password->clear();
}
