/*
 * Builds and runs the settings panels of the Ethernet and Wi-Fi modules: setters fill the fields,
 * and get_2g_settings collects them into one Settings_External_Module. The exchange mode steers
 * the panel, since apply_mode_rule locks, empties or opens the port, server, heartbeat and relay
 * fields when the selected row changes. The Wi-Fi panel reuses the Ethernet one, swaps the mode
 * numbers behind its rows and adds the network name and password. The local port takes two calls:
 * set_local_port_module only stores it, and a later mode setter shows it outside the NB-Fi modes.
 */
#include "modules/external_module_ethernet_wgt.h"

#include "modules/cellular_fields.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>

ExternalModuleEthernetWgt::ExternalModuleEthernetWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    auto make = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    edt_mask = make("edtMask");
    edt_gateway = make("edtGateway");
    edt_local_ip = make("edtLocalIp");
    for (QLineEdit *e : {edt_mask, edt_gateway, edt_local_ip})
        e->setValidator(ip_validator);
    // The address goes into the module's settings text as typed: no blanks, like the cellular server field.
    edt_server_address = make("edtServerAddress");
    edt_server_address->setValidator(no_spaces_validator);
    // Ports travel in 16 bits: a larger number cannot be typed.
    edt_server_port = make("edtServerPort");
    edt_server_port->setValidator(new PortValidator(edt_server_port));
    edt_local_port = make("edtLocalPort");
    edt_local_port->setValidator(new PortValidator(edt_local_port));
    edt_local_port->setMinimumWidth(300);
    edt_heartbeat = make("edtHeartbeat");
    edt_heartbeat->setValidator(new QIntValidator(1, 999, this));
    edt_heartbeat->setMinimumWidth(300);

    chk_dhcp = new QCheckBox(QStringLiteral("DHCP"), this);
    chk_dhcp->setObjectName(QStringLiteral("chkDhcp"));
    chk_heartbeat_default = new QCheckBox(tr("По умолчанию"), this);
    chk_heartbeat_default->setObjectName(QStringLiteral("chkHeartbeatDefault"));
    // Both slots are connected before the boxes are ticked below. A new check box is unticked, so
    // setChecked(true) emits stateChanged and the slots shut and empty the dependent fields;
    // connected later, they would miss that first change.
    connect(chk_dhcp, &QCheckBox::stateChanged, this, &ExternalModuleEthernetWgt::chk_DHCP_checked);
    connect(chk_heartbeat_default, &QCheckBox::stateChanged, this,
            &ExternalModuleEthernetWgt::chk_UseHeartbeatPeriodDefault_checked);
    chk_dhcp->setChecked(true);
    chk_heartbeat_default->setChecked(true);
    connect(edt_local_port, &QLineEdit::textChanged, this, &ExternalModuleEthernetWgt::local_port_module_changed);

    cmb_exchange_mode = new QComboBox(this);
    cmb_exchange_mode->setObjectName(QStringLiteral("cmbExchangeMode"));
    cmb_exchange_mode->addItem(tr("TCP-сервер"), int(CH9121_TCP_SERVER));
    cmb_exchange_mode->addItem(tr("TCP-клиент"), int(CH9121_TCP_CLIENT));
    cmb_exchange_mode->addItem(tr("NB-Fi-стандартный"), int(CH9121_NBFI_STANDARD));
    cmb_exchange_mode->addItem(tr("NB-Fi-ускоренный"), int(CH9121_NBFI_ACCELERATED));
    // Connected after the rows are added: the first row added to an empty combo box becomes
    // current, and apply_mode_rule could then reach for the gate, which is created further down.
    // The call at the end of the constructor sets the initial state instead.
    connect(cmb_exchange_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { apply_mode_rule(); });
    kept_mode.tie(cmb_exchange_mode, this, "note_exchange_mode");

    gate = new NBFiGateSettingsWgt(tr("Параметры ретрансляции NB-Fi"), tr("Скорость приема"), tr("Частота приема"),
                                   this);
    // Starts disabled because apply_mode_rule leaves the gate alone below firmware 7.7.
    gate->setEnabled(false);

    form = new QFormLayout;
    form->addRow(tr("Маска"), edt_mask);
    form->addRow(tr("Шлюз"), edt_gateway);
    form->addRow(tr("Локальный IP"), edt_local_ip);
    form->addRow(tr("Адрес сервера"), edt_server_address);
    form->addRow(tr("Порт сервера"), edt_server_port);
    form->addRow(tr("Локальный порт модуля"), edt_local_port);
    form->addRow(tr("Режим обмена"), cmb_exchange_mode);
    kept_mode.place_note(form);
    auto *heartbeat_row = new QHBoxLayout;
    heartbeat_row->addWidget(edt_heartbeat);
    heartbeat_row->addWidget(chk_heartbeat_default);
    form->addRow(tr("Период отправки хартбита, минут: "), heartbeat_row);
    QLabel *heartbeat_note = settings_ui::range_note(this, "note_heartbeat");
    heartbeat_row->addWidget(heartbeat_note);
    kept_heartbeat = settings_ui::KeptValue(heartbeat_note);
    // The shown period depends on the number and on the tick together, so kept_heartbeat follows
    // both widgets.
    kept_heartbeat.follow(edt_heartbeat, &QLineEdit::textChanged);
    kept_heartbeat.follow(chk_heartbeat_default, &QCheckBox::toggled);
    auto *gate_column = new QVBoxLayout;
    gate_column->addWidget(gate);
    gate_column->addStretch();
    auto *row = new QHBoxLayout;
    row->addLayout(form);
    row->addLayout(gate_column);
    row->addStretch();
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(chk_dhcp);
    outer->addLayout(row);
    apply_mode_rule();
}

void ExternalModuleEthernetWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    BaseExternalWgt::set_version_communication_soft(version);
    // Only the visibility changes here. Whether the gate is enabled is settled the next time
    // apply_mode_rule runs, for example through actualize_enable_state_widgets.
    gate->setVisible(version_at_least(7, 7));
}

unsigned ExternalModuleEthernetWgt::get_work_mode_network() const
{
    // With no row selected, currentData() is an invalid QVariant and the result is 0.
    return cmb_exchange_mode->currentData().toUInt();
}

// Server mode opens the local port and shuts the server address, server port and heartbeat; the
// other modes do the reverse. Values the mode does not use are emptied as well: the server address
// and port in server mode, the local port in the NB-Fi modes. A plain client mode empties nothing.
void ExternalModuleEthernetWgt::apply_mode_rule()
{
    const unsigned mode = get_work_mode_network();
    const bool server = mode == server_mode();
    enable_local_port_module(server);
    enable_server_address_server_port(!server);
    enable_heartbeat_interval(!server);
    bool gate_on = false;
    if (server) {
        edt_server_address->clear();
        edt_server_port->clear();
    } else if (is_nbfi_mode(mode)) {
        // Emptying a filled field also runs local_port_module_changed, so saved_local_port is
        // replaced along with the text.
        edt_local_port->clear();
        gate_on = true;
    }
    if (version_at_least(7, 7))
        gate->setEnabled(gate_on);
}

void ExternalModuleEthernetWgt::enable_local_port_module(bool on)
{
    // The request is combined with the mode, so a caller passing true, such as enable_elements,
    // cannot open the field outside server mode. The server fields below follow the opposite rule.
    set_locked(edt_local_port, !(on && get_work_mode_network() == server_mode()));
}

void ExternalModuleEthernetWgt::enable_server_address_server_port(bool on)
{
    const bool unlocked = on && get_work_mode_network() != server_mode();
    set_locked(edt_server_address, !unlocked);
    set_locked(edt_server_port, !unlocked);
}

void ExternalModuleEthernetWgt::enable_heartbeat_interval(bool on)
{
    // Server mode wins over the request and shuts both widgets. Otherwise the tick box follows the
    // request, and the number follows it only while the default is unticked, because a ticked
    // default has already disabled it.
    if (get_work_mode_network() == server_mode()) {
        chk_heartbeat_default->setEnabled(false);
        edt_heartbeat->setEnabled(false);
        return;
    }
    chk_heartbeat_default->setEnabled(on);
    if (!chk_heartbeat_default->isChecked())
        edt_heartbeat->setEnabled(on);
}

void ExternalModuleEthernetWgt::enable_non_dhcp_parameters(bool on)
{
    // The three address fields open only when the caller asks for it and DHCP is unticked.
    for (QLineEdit *e : {edt_mask, edt_gateway, edt_local_ip})
        set_locked(e, !(on && !chk_dhcp->isChecked()));
}

void ExternalModuleEthernetWgt::chk_DHCP_checked(int state)
{
    if (state == Qt::Unchecked) {
        enable_non_dhcp_parameters(true);
    } else if (state == Qt::Checked) {
        enable_non_dhcp_parameters(false);
        edt_mask->clear();
        edt_gateway->clear();
        edt_local_ip->clear();
    }
}

void ExternalModuleEthernetWgt::chk_UseHeartbeatPeriodDefault_checked(int state)
{
    if (state == Qt::Unchecked) {
        edt_heartbeat->setEnabled(true);
    } else if (state == Qt::Checked) {
        edt_heartbeat->setEnabled(false);
        edt_heartbeat->clear();
    }
}

void ExternalModuleEthernetWgt::local_port_module_changed(const QString &text)
{
    saved_local_port = port_from_text(text);
}

// The NB-Fi modes show no local port; the others show saved_local_port, so it must be set before
// this call. A stored 0 appears as "0" here, whereas set_server_port shows 0 as a blank field.
void ExternalModuleEthernetWgt::select_mode(unsigned value)
{
    kept_mode.show(value);
    if (is_nbfi_mode(value))
        edt_local_port->clear();
    else
        edt_local_port->setText(QString::number(saved_local_port));
}

void ExternalModuleEthernetWgt::set_work_mode_network(CH9121_ChannelMode mode)
{
    // The Wi-Fi panel's list holds the Wi-Fi modes.
    if (type() == MODULE_ETHERNET)
        select_mode(mode);
}

void ExternalModuleEthernetWgt::set_heartbeat_interval(unsigned short minutes)
{
    if (minutes == 0) {
        // Zero stands for the default period. Ticking the box runs its slot, which disables and
        // empties the number.
        chk_heartbeat_default->setChecked(true);
        return;
    }
    chk_heartbeat_default->setChecked(false);
    edt_heartbeat->setText(QString::number(minutes));
}

void ExternalModuleEthernetWgt::set_heartbeat_seconds(uint32_t seconds)
{
    // Whole minutes are shown: 90 s gives 1, and anything under 60 s gives 0 and so ticks the
    // default. The cap prevents wrapping in 16 bits: 3932160 s is 65536 minutes, which would
    // otherwise become 0.
    set_heartbeat_interval(uint16_t(qMin<uint32_t>(seconds / 60, 0xFFFF)));
    // Must follow the line above, because shown_heartbeat_seconds reads the widgets just filled.
    // For 90 s, kept_heartbeat receives 90 as read and 60 as shown.
    kept_heartbeat.read(seconds, shown_heartbeat_seconds());
}

// Returns 0 for the ticked default, the minutes times 60 for a number, and -1 for a blank or zero
// field, so an unfinished entry is not confused with the default. The signed 64-bit type holds
// both the -1 and the largest product.
int64_t ExternalModuleEthernetWgt::shown_heartbeat_seconds() const
{
    if (chk_heartbeat_default->isChecked())
        return 0;
    bool ok = false;
    const unsigned minutes = edt_heartbeat->text().toUInt(&ok);
    return ok && minutes != 0 ? int64_t(minutes) * 60 : -1;
}

void ExternalModuleEthernetWgt::set_mask(const QString &text)
{
    edt_mask->setText(text);
}

void ExternalModuleEthernetWgt::set_gateway(const QString &text)
{
    edt_gateway->setText(text);
}

void ExternalModuleEthernetWgt::set_local_ip(const QString &text)
{
    edt_local_ip->setText(text);
}

void ExternalModuleEthernetWgt::set_server_address(const QString &text)
{
    edt_server_address->setText(text);
}

void ExternalModuleEthernetWgt::set_dhcp(bool on)
{
    chk_dhcp->setChecked(on);
    // setChecked emits nothing when the box is already ticked, so the slot would not empty
    // addresses filled in meanwhile. For the same reason, addresses set before set_dhcp(true) do
    // not survive it.
    if (on) {
        edt_mask->clear();
        edt_gateway->clear();
        edt_local_ip->clear();
    }
}

void ExternalModuleEthernetWgt::set_server_port(unsigned short port)
{
    edt_server_port->setText(port == 0 ? QString() : QString::number(port));
}

void ExternalModuleEthernetWgt::set_local_port_module(unsigned short port)
{
    // The field itself is untouched until a mode setter runs; a change of its text before then
    // overwrites the stored port.
    saved_local_port = port;
}

QString ExternalModuleEthernetWgt::get_mask() const
{
    return edt_mask->text();
}

QString ExternalModuleEthernetWgt::get_gateway() const
{
    return edt_gateway->text();
}

QString ExternalModuleEthernetWgt::get_local_ip() const
{
    return edt_local_ip->text();
}

bool ExternalModuleEthernetWgt::is_dhcp() const
{
    return chk_dhcp->isChecked();
}

Settings_External_Module ExternalModuleEthernetWgt::get_2g_settings() const
{
    Settings_External_Module s;
    s.dhcp = chk_dhcp->isChecked();
    s.mask = edt_mask->text();
    s.gateway = edt_gateway->text();
    s.local_ip = edt_local_ip->text();
    s.server_port = port_from_text(edt_server_port->text());
    s.server_ip = edt_server_address->text();
    s.local_port = port_from_text(edt_local_port->text());
    // Comes from kept_mode, not from the combo box row that get_work_mode_network reads.
    s.work_mode_ch9121 = CH9121_ChannelMode(kept_mode.value());
    if (chk_heartbeat_default->isChecked()) {
        s.heartbeat_interval = 0;
    } else {
        bool ok = false;
        const unsigned minutes = edt_heartbeat->text().toUInt(&ok);
        // A blank or zero entry leaves the record's own initial interval in place.
        if (ok && minutes != 0)
            s.heartbeat_interval = static_cast<uint16_t>(minutes);
    }
    // Minutes cannot carry a period such as 90 s, shown as 1 minute. When kept_heartbeat reports a
    // difference from the shown 60 s, its value goes out in heartbeat_seconds beside the minutes.
    if (kept_heartbeat.differs(shown_heartbeat_seconds()))
        s.heartbeat_seconds = uint32_t(kept_heartbeat.value(shown_heartbeat_seconds()));
    return s;
}

// The relay rate and frequency are not part of get_2g_settings; callers set and fetch them through
// these forwarding methods.
void ExternalModuleEthernetWgt::set_connection_rate_short(unsigned char code)
{
    gate->set_connection_rate_short(code);
}

void ExternalModuleEthernetWgt::set_UL_frequency(unsigned int hz)
{
    gate->set_UL_frequency(hz);
}

unsigned char ExternalModuleEthernetWgt::get_connection_rate_short() const
{
    return gate->get_connection_rate_short();
}

unsigned int ExternalModuleEthernetWgt::get_UL_frequency() const
{
    return gate->get_UL_frequency();
}

bool ExternalModuleEthernetWgt::is_need_write_connection_rate_short_UL_frequency() const
{
    return gate->is_need_write_connection_rate_short_UL_frequency();
}

void ExternalModuleEthernetWgt::enable_elements(bool on)
{
    enable_non_dhcp_parameters(on);
    enable_local_port_module(on);
    enable_heartbeat_interval(on);
    cmb_exchange_mode->setEnabled(on);
    enable_server_address_server_port(on);
    gate->setEnabled(on);
}

void ExternalModuleEthernetWgt::clear_data()
{
    // The local port, both tick boxes and the mode keep their values.
    for (QLineEdit *e : {edt_mask, edt_gateway, edt_local_ip, edt_server_address, edt_server_port, edt_heartbeat})
        e->clear();
    kept_heartbeat.forget();
}

void ExternalModuleEthernetWgt::actualize_enable_state_widgets()
{
    // Without a selected row the mode would read as 0, so the fields stay as they are.
    if (cmb_exchange_mode->currentIndex() >= 0)
        apply_mode_rule();
}

void ExternalModuleEthernetWgt::set_freq_range_country(FrequencyRangeCountry plan)
{
    gate->set_FrequencyRangeCountry(plan);
}

void ExternalModuleEthernetWgt::set_checked_checkbox_NBFi_Gate()
{
    gate->set_checked_checkbox();
}

// ============================================================================================== Wi-Fi

ExternalModuleWiFiWgt::ExternalModuleWiFiWgt(QWidget *parent) : ExternalModuleEthernetWgt(parent)
{
    // Matched to the base panel's rows by position: the order and number of entries here must stay
    // the same as in its combo box.
    const int values[] = {ESP32_TCP_SERVER, ESP32_TCP_CLIENT, ESP32_NBFI_STANDARD, ESP32_NBFI_ACCELERATED};
    {
        const QSignalBlocker block(cmb_exchange_mode);
        for (int i = 0; i < cmb_exchange_mode->count(); ++i)
            cmb_exchange_mode->setItemData(i, values[i]);
    }
    // The base constructor applied the rule to the Ethernet numbers, so it has to run again now
    // that the rows hold the ESP32 ones.
    apply_mode_rule();
    edt_ssid = new QLineEdit(this);
    edt_ssid->setObjectName(QStringLiteral("edtSsid"));
    edt_ssid->setValidator(no_spaces_validator);
    edt_password = new QLineEdit(this);
    edt_password->setObjectName(QStringLiteral("edtWifiPassword"));
    // The network password is shown only while it is being edited.
    edt_password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    auto *wifi_form = new QFormLayout;
    wifi_form->addRow(tr("SSID сети"), edt_ssid);
    wifi_form->addRow(tr("Пароль"), edt_password);
    // The cast relies on the base constructor having installed a QVBoxLayout as the outermost
    // layout.
    static_cast<QVBoxLayout *>(layout())->addLayout(wifi_form);
}

Settings_External_Module ExternalModuleWiFiWgt::get_2g_settings() const
{
    Settings_External_Module s = ExternalModuleEthernetWgt::get_2g_settings();
    // The base call has already put the same number into work_mode_ch9121; for this panel it is an
    // ESP32 mode.
    s.work_mode_esp32 = ESP32_ChannelMode(kept_mode.value());
    s.ssid = edt_ssid->text();
    s.password = edt_password->text();
    return s;
}

void ExternalModuleWiFiWgt::set_work_mode_network(ESP32_ChannelMode mode)
{
    select_mode(mode);
}

void ExternalModuleWiFiWgt::enable_elements(bool on)
{
    ExternalModuleEthernetWgt::enable_elements(on);
    edt_ssid->setEnabled(on);
    edt_password->setEnabled(on);
}

void ExternalModuleWiFiWgt::clear_data()
{
    edt_ssid->clear();
    edt_password->clear();
    ExternalModuleEthernetWgt::clear_data();
}

void ExternalModuleWiFiWgt::set_ssid(const QString &text)
{
    edt_ssid->setText(text);
}

void ExternalModuleWiFiWgt::set_password(const QString &text)
{
    edt_password->setText(text);
}

QString ExternalModuleWiFiWgt::get_ssid() const
{
    return edt_ssid->text();
}

QString ExternalModuleWiFiWgt::get_password() const
{
    return edt_password->text();
}
