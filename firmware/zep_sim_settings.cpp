/*
 * Builds the form for one SIM card and moves its values between the widgets and the caller. The
 * constructor creates the validator, then the fields, then the layout; this order matters because
 * each step uses pointers set by the one before. The lists keep a numeric code as item data, so
 * setters search by code and getters return the code of the selected item, whatever its translated
 * label says.
 */
#include "firmware/zep_sim_settings.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QVBoxLayout>

namespace {
void select_value(QComboBox *box, int value)
{
    // findData() gives -1 for an unknown code. Passing that on would clear the selection, and the
    // getters would then return 0, the same as AUTO or PAP.
    const int index = box->findData(value);
    if (index >= 0)
        box->setCurrentIndex(index);
}
} // namespace

SIM_Settings::SIM_Settings(const QString &title, QWidget *parent) : QGroupBox(title, parent)
{
    // The pattern accepts an empty text and refuses whitespace while the user types or pastes;
    // setText() from the setters is not checked against it.
    validator = new QRegExpValidator(QRegExp(QStringLiteral("[\\S]{0,}"), Qt::CaseSensitive), this);
    create_lineedits();
    create_comboboxes();
    auto *form = new QFormLayout;
    form->addRow(tr("APN"), le_apn);
    form->addRow(tr("Логин"), le_login);
    form->addRow(tr("Пароль"), le_password);
    form->addRow(tr("Тип авторизации"), cmb_auth);
    form->addRow(tr("Выбор сети"), cmb_network);
    auto *row = new QHBoxLayout;
    row->addLayout(form);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    // If the style resource cannot be opened, the box keeps the default look.
    QFile style(QStringLiteral(":/style_sheets/groupbox_stylesheet.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));
}

void SIM_Settings::create_lineedits()
{
    le_apn = new QLineEdit(this);
    le_apn->setValidator(validator);
    le_login = new QLineEdit(this);
    le_login->setValidator(validator);
    le_login->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    le_password = new QLineEdit(this);
    le_password->setMinimumWidth(300);
    le_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
}

void SIM_Settings::create_comboboxes()
{
    cmb_network = new QComboBox(this);
    // Codes are not list positions: LTE is at index 2 but is read and set as 32.
    cmb_network->addItem(tr("AUTO"), 0);
    cmb_network->addItem(tr("GSM"), 16);
    cmb_network->addItem(tr("LTE"), 32);
    cmb_auth = new QComboBox(this);
    cmb_auth->addItem(QStringLiteral("PAP"), 0);
    cmb_auth->addItem(QStringLiteral("CHAP"), 1);
    cmb_auth->addItem(QStringLiteral("NONE"), 2);
}

void SIM_Settings::set_sim_name(const QString &name)
{
    setTitle(name);
}

void SIM_Settings::set_APN(const QString &text)
{
    le_apn->setText(text);
}

void SIM_Settings::set_login(const QString &text)
{
    le_login->setText(text);
}

void SIM_Settings::set_password(const QString &text)
{
    le_password->setText(text);
}

QString SIM_Settings::get_APN() const
{
    return le_apn->text();
}

QString SIM_Settings::get_login() const
{
    return le_login->text();
}

QString SIM_Settings::get_password() const
{
    return le_password->text();
}

void SIM_Settings::set_choosed_network_type_for_4g_2G_NBFi(int network_type)
{
    select_value(cmb_network, network_type);
}

void SIM_Settings::set_SIM_auth_type(int auth_type)
{
    select_value(cmb_auth, auth_type);
}

int SIM_Settings::get_choosed_network_type_for_4g_2G_NBFi() const
{
    return int(cmb_network->currentData().toUInt());
}

int SIM_Settings::get_SIM_auth_type() const
{
    return int(cmb_auth->currentData().toUInt());
}

void SIM_Settings::clear_data()
{
    le_apn->clear();
    le_login->clear();
    le_password->clear();
}
