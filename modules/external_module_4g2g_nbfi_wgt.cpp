#include "modules/external_module_4g2g_nbfi_wgt.h"

#include "modules/external_module_codec.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

ExternalModule4G_2G_NBFiWgt::ExternalModule4G_2G_NBFiWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    edt_apn = named_edit(this, "edtApn");
    edt_apn->setValidator(no_spaces_validator);
    edt_login = named_edit(this, "edtLogin");
    edt_login->setValidator(no_spaces_validator);
    edt_password = named_edit(this, "edtPassword");
    // The access point password is shown only while it is being edited.
    edt_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    edt_server = named_edit(this, "edtServer");
    edt_server->setValidator(no_spaces_validator);
    edt_port = named_edit(this, "edtPort");
    edt_port->setValidator(new QIntValidator(0, 100000, edt_port));
    heartbeat_box = new QWidget(this);
    heartbeat_box->setObjectName(QStringLiteral("heartbeatBox"));
    edt_heartbeat = named_edit(heartbeat_box, "edtHeartbeat");
    edt_heartbeat->setValidator(new QIntValidator(1, 999, edt_heartbeat));

    cmb_nbfi_mode = named_combo(this, "cmbNbfiMode");
    cmb_nbfi_mode->addItem(tr("Стандартный"), 0);
    cmb_nbfi_mode->addItem(tr("Ускоренный"), 1);
    cmb_nbfi_mode->setToolTip(
        tr("Стандартный - обмен данными с использованием всех возможностей NB-Fi.\nУскоренный - оптимизированный "
           "обмен данными для ускорения опроса по прозрачному каналу,\nчасть функций NB-Fi отключена, синхронизация "
           "времени не выполняется."));
    cmb_auth = named_combo(this, "cmbAuth");
    for (SIM_Authorization_Type a : {AUTH_PAP, AUTH_CHAP})
        cmb_auth->addItem(mapSIM_Auth_types.value(a), int(a));
    cmb_sim = named_combo(this, "cmbSim");
    for (auto it = mapSIMs.cbegin(); it != mapSIMs.cend(); ++it)
        cmb_sim->addItem(it.value(), int(it.key()));
    cmb_network = named_combo(this, "cmbNetwork");
    cmb_network->addItem(QStringLiteral("AUTO"), int(NETWORK_4G_2G_AUTO));
    cmb_network->addItem(QStringLiteral("GSM"), int(NETWORK_4G_2G_2G));
    cmb_network->addItem(QStringLiteral("LTE"), int(NETWORK_4G_2G_4G));
    cmb_antenna = named_combo(this, "cmbAntenna");
    cmb_antenna->addItem(tr("Внутренняя"), int(ANTENNA_INTERNAL));
    cmb_antenna->addItem(tr("Внешняя"), int(ANTENNA_EXTERNAL));

    chk_heartbeat_default = new QCheckBox(tr("По умолчанию"), heartbeat_box);
    chk_heartbeat_default->setObjectName(QStringLiteral("chkHeartbeatDefault"));
    auto *heartbeat_row = new QHBoxLayout(heartbeat_box);
    heartbeat_row->setContentsMargins(0, 0, 0, 0);
    heartbeat_row->addWidget(edt_heartbeat);
    heartbeat_row->addWidget(chk_heartbeat_default);

    gate = new NBFiGateSettingsWgt(tr("Параметры ретрансляции NB-Fi"), tr("Скорость приема"), tr("Частота приема"),
                                   this);
    gate->setObjectName(QStringLiteral("gateBox"));

    lbl_auth = named_label(this, tr("Тип авторизации"), "lblAuth");
    lbl_network = named_label(this, tr("Выбор сети"), "lblNetwork");
    lbl_heartbeat = named_label(this, tr("Период отправки хартбита, минут: "), "lblHeartbeat");
    lbl_antenna = named_label(this, tr("Тип антенны"), "lblAntenna");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("APN"), edt_apn);
    form->addRow(tr("Логин"), edt_login);
    form->addRow(tr("Пароль"), edt_password);
    form->addRow(tr("Адрес"), edt_server);
    form->addRow(tr("Порт"), edt_port);
    form->addRow(tr("Режим обмена"), cmb_nbfi_mode);
    form->addRow(lbl_auth, cmb_auth);
    form->addRow(tr("Используемая SIM-карта"), cmb_sim);
    form->addRow(lbl_network, cmb_network);
    form->addRow(lbl_heartbeat, heartbeat_box);
    form->addRow(lbl_antenna, cmb_antenna);
    auto *gate_column = new QVBoxLayout;
    gate_column->addWidget(gate);
    gate_column->addStretch();
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(gate_column);
    outer->addStretch();

    setTabOrder(edt_apn, edt_login);
    setTabOrder(edt_login, edt_password);
    setTabOrder(edt_password, edt_server);
    setTabOrder(edt_server, edt_port);
    setTabOrder(edt_port, cmb_nbfi_mode);
    setTabOrder(cmb_nbfi_mode, cmb_auth);
    setTabOrder(cmb_auth, cmb_sim);
    setTabOrder(cmb_sim, cmb_network);
    setTabOrder(cmb_network, chk_heartbeat_default);
    setTabOrder(chk_heartbeat_default, edt_heartbeat);
    setTabOrder(edt_heartbeat, gate);
    setTabOrder(gate, cmb_antenna);

    connect(chk_heartbeat_default, &QCheckBox::stateChanged, this,
            &ExternalModule4G_2G_NBFiWgt::chk_UseHeartbeatPeriodDefault_checked);
    chk_heartbeat_default->setChecked(true);
}

Settings_External_Module ExternalModule4G_2G_NBFiWgt::get_2g_settings() const
{
    Settings_External_Module s;
    s.apn = edt_apn->text();
    s.login = edt_login->text();
    s.password = edt_password->text();
    s.server = edt_server->text();
    s.port = uint16_t(edt_port->text().toUInt());
    s.nbfi_mode = uint8_t(combo_value(cmb_nbfi_mode));
    s.active_sim = SIM_Active(combo_value(cmb_sim));
    s.auth_type = SIM_Authorization_Type(combo_value(cmb_auth));
    if (chk_heartbeat_default->isChecked()) {
        s.heartbeat_interval = 0;
    } else {
        bool ok = false;
        const uint minutes = edt_heartbeat->text().toUInt(&ok);
        if (ok && minutes != 0)
            s.heartbeat_interval = uint16_t(minutes);
    }
    s.network_type_4g_2g = Mobile_Network_Types_for_4G_2G_NBFi(combo_value(cmb_network));
    s.antenna = SIM_Antenna_type(combo_value(cmb_antenna));
    return s;
}

void ExternalModule4G_2G_NBFiWgt::set_2g_settings(const Settings_External_Module &s)
{
    edt_apn->setText(s.apn);
    edt_login->setText(s.login);
    edt_password->setText(s.password);
    if (!s.server.isEmpty())
        edt_server->setText(s.server);
    if (s.port != 0)
        edt_port->setText(QString::number(s.port));
    // The mode byte is the item's position; an unknown mode leaves none chosen.
    cmb_nbfi_mode->setCurrentIndex(s.nbfi_mode < cmb_nbfi_mode->count() ? int(s.nbfi_mode) : -1);
    if (s.heartbeat_interval)
        set_heartbeat_interval(*s.heartbeat_interval);
}

void ExternalModule4G_2G_NBFiWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    BaseExternalWgt::set_version_communication_soft(version);
    set_row_visible(lbl_auth, cmb_auth, version_at_least(6, 7));
    set_row_visible(lbl_heartbeat, heartbeat_box, version_at_least(6, 9));
    set_row_visible(lbl_network, cmb_network, network_choice_supported());
    set_row_visible(lbl_antenna, cmb_antenna, version_at_least(7, 5));
    if (version_at_least(7, 7))
        show_nbfi_gate_widget();
    else
        hide_nbfi_gate_widget();
}

void ExternalModule4G_2G_NBFiWgt::set_active_SIM(SIM_Active sim)
{
    cmb_sim->setCurrentIndex(cmb_sim->findData(int(sim)));
}

void ExternalModule4G_2G_NBFiWgt::set_antenna_type(SIM_Antenna_type antenna)
{
    if (version_at_least(7, 5))
        select_value(cmb_antenna, int(antenna));
}

void ExternalModule4G_2G_NBFiWgt::set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth)
{
    select_value(cmb_auth, int(auth));
}

void ExternalModule4G_2G_NBFiWgt::set_choosed_network_type_for_4g_2G_NBFi_SideSIM(
    Mobile_Network_Types_for_4G_2G_NBFi network)
{
    select_value(cmb_network, int(network));
}

void ExternalModule4G_2G_NBFiWgt::set_heartbeat_interval(unsigned short minutes)
{
    if (minutes == 0) {
        chk_heartbeat_default->setChecked(true);
        return;
    }
    chk_heartbeat_default->setChecked(false);
    edt_heartbeat->setText(QString::number(minutes));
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
    for (QWidget *w : std::initializer_list<QWidget *>{edt_apn, edt_login, edt_password, cmb_auth, cmb_nbfi_mode,
                                                       cmb_network, cmb_antenna, gate})
        w->setEnabled(on);
    enable_Address_Port_elements(on);
    enable_heartbeat_interval(on);
    enable_combo_SIM(on && version_at_least(6, 2));
}

void ExternalModule4G_2G_NBFiWgt::clear_data()
{
    for (QLineEdit *e : {edt_apn, edt_login, edt_password, edt_server, edt_port})
        e->clear();
}

void ExternalModule4G_2G_NBFiWgt::enable_combo_SIM(bool on)
{
    cmb_sim->setEnabled(on);
}

void ExternalModule4G_2G_NBFiWgt::enable_Address_Port_elements(bool on)
{
    edt_server->setEnabled(on);
    edt_port->setEnabled(on);
}

void ExternalModule4G_2G_NBFiWgt::enable_heartbeat_interval(bool on)
{
    chk_heartbeat_default->setEnabled(on);
    if (!chk_heartbeat_default->isChecked())
        edt_heartbeat->setEnabled(on);
}

void ExternalModule4G_2G_NBFiWgt::show_nbfi_gate_widget()
{
    gate->setVisible(true);
}

void ExternalModule4G_2G_NBFiWgt::hide_nbfi_gate_widget()
{
    gate->setVisible(false);
}

void ExternalModule4G_2G_NBFiWgt::chk_UseHeartbeatPeriodDefault_checked(int state)
{
    if (state == Qt::Checked) {
        edt_heartbeat->setEnabled(false);
        edt_heartbeat->clear();
    } else if (state == Qt::Unchecked) {
        edt_heartbeat->setEnabled(true);
    }
}
