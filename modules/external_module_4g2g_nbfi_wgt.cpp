#include "modules/external_module_4g2g_nbfi_wgt.h"

#include "modules/heartbeat_group.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ExternalModule4G_2G_NBFiWgt::ExternalModule4G_2G_NBFiWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_server(this, no_spaces_validator);
    fields.build_nbfi_mode(this);
    fields.build_auth(this);
    fields.build_sim(this);
    fields.build_network_4g2g(this);
    fields.build_heartbeat(this);
    fields.build_antenna(this);
    gate = new NBFiGateSettingsWgt(tr("Параметры ретрансляции NB-Fi"), tr("Скорость приема"), tr("Частота приема"),
                                   this);
    gate->setObjectName(QStringLiteral("gateBox"));

    lbl_auth = row_label(tr("Тип авторизации"), "lblAuth");
    lbl_network = row_label(tr("Выбор сети"), "lblNetwork");
    lbl_antenna = row_label(tr("Тип антенны"), "lblAntenna");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("APN"), fields.apn);
    form->addRow(tr("Логин"), fields.login);
    form->addRow(tr("Пароль"), fields.password);
    form->addRow(tr("Адрес"), fields.server);
    form->addRow(tr("Порт"), fields.port);
    form->addRow(tr("Режим обмена"), fields.nbfi_mode);
    form->addRow(lbl_auth, fields.auth);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    form->addRow(lbl_network, fields.network_4g2g);
    form->addRow(fields.heartbeat->label(), fields.heartbeat);
    form->addRow(lbl_antenna, fields.antenna);
    auto *gate_column = new QVBoxLayout;
    gate_column->addWidget(gate);
    gate_column->addStretch();
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(gate_column);
    outer->addStretch();

    setTabOrder(fields.apn, fields.login);
    setTabOrder(fields.login, fields.password);
    setTabOrder(fields.password, fields.server);
    setTabOrder(fields.server, fields.port);
    setTabOrder(fields.port, fields.nbfi_mode);
    setTabOrder(fields.nbfi_mode, fields.auth);
    setTabOrder(fields.auth, fields.sim);
    setTabOrder(fields.sim, fields.network_4g2g);
    setTabOrder(fields.network_4g2g, fields.heartbeat->default_box());
    setTabOrder(fields.heartbeat->default_box(), fields.heartbeat->edit());
    setTabOrder(fields.heartbeat->edit(), gate);
    setTabOrder(gate, fields.antenna);

    fields.heartbeat->default_box()->setChecked(true);
}

Settings_External_Module ExternalModule4G_2G_NBFiWgt::get_2g_settings() const
{
    Settings_External_Module s;
    fields.put_into(s);
    return s;
}

void ExternalModule4G_2G_NBFiWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
    if (s.heartbeat_interval)
        set_heartbeat_interval(*s.heartbeat_interval);
}

void ExternalModule4G_2G_NBFiWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    BaseExternalWgt::set_version_communication_soft(version);
    set_row_visible(lbl_auth, fields.auth, version_at_least(6, 7));
    fields.heartbeat->set_row_visible(version_at_least(6, 9));
    set_row_visible(lbl_network, fields.network_4g2g, network_choice_supported());
    set_row_visible(lbl_antenna, fields.antenna, version_at_least(7, 5));
    if (version_at_least(7, 7))
        show_nbfi_gate_widget();
    else
        hide_nbfi_gate_widget();
}

void ExternalModule4G_2G_NBFiWgt::set_active_SIM(SIM_Active sim)
{
    fields.set_active_SIM(sim);
}

void ExternalModule4G_2G_NBFiWgt::set_antenna_type(SIM_Antenna_type antenna)
{
    if (version_at_least(7, 5))
        select_value(fields.antenna, int(antenna));
}

void ExternalModule4G_2G_NBFiWgt::set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth)
{
    select_value(fields.auth, int(auth));
}

void ExternalModule4G_2G_NBFiWgt::set_choosed_network_type_for_4g_2G_NBFi_SideSIM(
    Mobile_Network_Types_for_4G_2G_NBFi network)
{
    select_value(fields.network_4g2g, int(network));
}

void ExternalModule4G_2G_NBFiWgt::set_heartbeat_interval(unsigned short minutes)
{
    fields.heartbeat->set_heartbeat_interval(minutes);
}

void ExternalModule4G_2G_NBFiWgt::set_connection_rate_short(unsigned char code)
{
    gate->set_connection_rate_short(code);
}

void ExternalModule4G_2G_NBFiWgt::set_UL_frequency(unsigned int hz)
{
    gate->set_UL_frequency(hz);
}

unsigned char ExternalModule4G_2G_NBFiWgt::get_connection_rate_short() const
{
    return gate->get_connection_rate_short();
}

unsigned int ExternalModule4G_2G_NBFiWgt::get_UL_frequency() const
{
    return gate->get_UL_frequency();
}

bool ExternalModule4G_2G_NBFiWgt::is_need_write_connection_rate_short_UL_frequency() const
{
    return gate->is_need_write_connection_rate_short_UL_frequency();
}

void ExternalModule4G_2G_NBFiWgt::set_freq_range_country(FrequencyRangeCountry plan)
{
    gate->set_FrequencyRangeCountry(plan);
}

void ExternalModule4G_2G_NBFiWgt::set_checked_checkbox_NBFi_Gate()
{
    gate->set_checked_checkbox();
}

void ExternalModule4G_2G_NBFiWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    enable_Address_Port_elements(on);
    for (QWidget *w : std::initializer_list<QWidget *>{fields.auth, fields.nbfi_mode, fields.network_4g2g,
                                                       fields.antenna, gate})
        w->setEnabled(on);
    enable_heartbeat_interval(on);
    enable_combo_SIM(on && version_at_least(6, 2));
}

void ExternalModule4G_2G_NBFiWgt::clear_data()
{
    fields.clear();
}

void ExternalModule4G_2G_NBFiWgt::enable_combo_SIM(bool on)
{
    fields.sim->setEnabled(on);
}

void ExternalModule4G_2G_NBFiWgt::enable_Address_Port_elements(bool on)
{
    fields.enable_server(on);
}

void ExternalModule4G_2G_NBFiWgt::enable_heartbeat_interval(bool on)
{
    fields.heartbeat->enable_heartbeat_interval(on);
}

void ExternalModule4G_2G_NBFiWgt::show_heartbeat_interval_wgt()
{
    fields.heartbeat->set_row_visible(true);
}

void ExternalModule4G_2G_NBFiWgt::hide_heartbeat_interval_wgt()
{
    fields.heartbeat->set_row_visible(false);
}

void ExternalModule4G_2G_NBFiWgt::show_nbfi_gate_widget()
{
    gate->setVisible(true);
}

void ExternalModule4G_2G_NBFiWgt::hide_nbfi_gate_widget()
{
    gate->setVisible(false);
}
