/*
 * Builds the adapter's settings form and converts between its widgets and the values read from or
 * written to the adapter. Values enter through setters, and the getters read the widgets again
 * when called, so the widgets themselves hold nearly all the state. The exceptions are the last
 * rate code read, whether the user has picked a rate since, and whether a frequency was read;
 * these let a write give back values the lists do not know. The firmware version decides which
 * fields are visible, while the two check boxes enable or disable the fields that depend on them.
 */
#include "firmware/lx520_fields_wgt.h"

#include "firmware/zep_sim_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
// An unreadable resource gives an empty style sheet, which leaves the group box with its ordinary
// look.
QString group_box_style()
{
    QFile style(QStringLiteral(":/style_sheets/groupbox_stylesheet.qss"));
    return style.open(QIODevice::ReadOnly) ? QString::fromUtf8(style.readAll()) : QString();
}

// Ports travel in 16 bits.
constexpr int MAX_PORT = 65535;
} // namespace

LX520FieldsWgt::LX520FieldsWgt(QWidget *parent) : BaseExternalWgt(parent)
{
    le_address = new QLineEdit(this);
    le_address->setValidator(no_spaces_validator);
    le_port = new QLineEdit(this);
    le_port->setValidator(new QIntValidator(0, MAX_PORT, le_port));
    le_heartbeat = new QLineEdit(this);
    le_heartbeat->setValidator(new QIntValidator(1, 999, le_heartbeat));
    le_local_port = new QLineEdit(this);
    le_local_port->setValidator(new QIntValidator(0, MAX_PORT, le_local_port));

    cmb_sim = new QComboBox(this);
    // The key goes in as uint item data, the type set_active_SIM searches with and get_2g_settings
    // reads back.
    for (auto it = map_ZEP_SIMs().cbegin(); it != map_ZEP_SIMs().cend(); ++it)
        cmb_sim->addItem(it.value(), uint(it.key()));
    cmb_rs485 = new QComboBox(this);
    for (int code = 0; code < zep_rs485_bauds.size(); ++code)
        cmb_rs485->addItem(QString::number(zep_rs485_bauds.at(code)), code);

    chk_heartbeat_default = new QCheckBox(tr("По умолчанию"), this);
    chk_client = new QCheckBox(tr("Включить режим клиента"), this);
    connect(chk_heartbeat_default, &QCheckBox::stateChanged, this,
            &LX520FieldsWgt::chk_UseHeartbeatPeriodDefault_checked);
    connect(chk_client, &QCheckBox::stateChanged, this, &LX520FieldsWgt::chk_EnableClient_checked);
    // The box starts unchecked and so emits no stateChanged; the handler is called by hand to
    // disable the address and port from the start.
    chk_EnableClient_checked(Qt::Unchecked);

    lbl_local_port = new QLabel(tr("Порт локального TCP сервера"), this);
    lbl_rs485 = new QLabel(tr("Скорость интерфейса RS485"), this);

    sim1 = new SIM_Settings(map_ZEP_SIMs().value(0), this);
    sim2 = new SIM_Settings(map_ZEP_SIMs().value(1), this);
    // Stays hidden until a version above 1.74 is set.
    sim2->hide();

    // NB-Fi relay: the receive rate, 3200 included, and the receive frequency of the frequency plan.
    relay = new QGroupBox(tr("Параметры ретрансляции NB-Fi"), this);
    relay->setStyleSheet(group_box_style());
    cmb_rate = new QComboBox(relay);
    cmb_rate->addItem(QStringLiteral("DPBSK_50"), int(DBPSK_50_PROT_D));
    cmb_rate->addItem(QStringLiteral("DPBSK_400"), int(DBPSK_400_PROT_D));
    cmb_rate->addItem(QStringLiteral("DPBSK_3200"), int(DBPSK_3200_PROT_D));
    cmb_rate->addItem(QStringLiteral("DPBSK_25600"), int(DBPSK_25600_PROT_D));
    // activated fires only on a user's action, not when code changes the index, so set_bitrate
    // does not count as a choice. Picking the same rate again does count.
    connect(cmb_rate, QOverload<int>::of(&QComboBox::activated), this, [this] { bitrate_chosen = true; });
    cmb_frequency = new QComboBox(relay);
    fill_frequencies();
    auto *relay_form = new QFormLayout(relay);
    relay_form->addRow(tr("Скорость приема"), cmb_rate);
    relay_form->addRow(tr("Частота приема"), cmb_frequency);

    auto *heartbeat_row = new QHBoxLayout;
    heartbeat_row->addWidget(le_heartbeat);
    heartbeat_row->addWidget(chk_heartbeat_default);
    auto *form = new QFormLayout;
    form->addRow(relay);
    form->addRow(tr("Адрес"), le_address);
    form->addRow(tr("Порт"), le_port);
    form->addRow(tr("Используемая SIM-карта"), cmb_sim);
    form->addRow(lbl_local_port, le_local_port);
    form->addRow(lbl_rs485, cmb_rs485);
    form->addRow(tr("Период отправки хартбита, минут: "), heartbeat_row);
    auto *row = new QHBoxLayout;
    row->addLayout(form);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sim1);
    layout->addWidget(sim2);
    layout->addLayout(row);
    layout->addWidget(chk_client);
}

// Rebuilds the list from the current plan. A plan without an entry in the table leaves the list
// empty, and get_frequency then gives 0.
void LX520FieldsWgt::fill_frequencies()
{
    cmb_frequency->clear();
    const auto it = Freq_ranges_country.find(plan);
    if (it == Freq_ranges_country.end())
        return;
    for (const auto &row : it->second)
        cmb_frequency->addItem(row.first, row.second);
}

void LX520FieldsWgt::set_version_communication_soft(Version_Communication_Soft v)
{
    BaseExternalWgt::set_version_communication_soft(v);
    // Version 1.64 shows neither group, 1.65 adds the local port and the RS-485 rate, and 1.75
    // adds SIM 2 and the relay box. Any major above 1 shows everything whatever its minor.
    const bool above_164 = v.major > 1 || (v.major == 1 && v.minor > 64);
    const bool above_174 = v.major > 1 || (v.major == 1 && v.minor > 74);
    lbl_local_port->setVisible(above_164);
    le_local_port->setVisible(above_164);
    lbl_rs485->setVisible(above_164);
    cmb_rs485->setVisible(above_164);
    sim2->setVisible(above_174);
    relay->setVisible(above_174);
}

// An empty server or a zero port keeps what the form already shows, while the SIM texts are
// overwritten even when empty. A missing heartbeat counts as 0, which ticks the default box.
void LX520FieldsWgt::set_2g_settings(const Settings_External_Module &record)
{
    sim1->set_APN(record.apn);
    sim1->set_login(record.login);
    sim1->set_password(record.password);
    if (!record.server.isEmpty())
        le_address->setText(record.server);
    if (record.port != 0)
        le_port->setText(QString::number(record.port));
    set_heartbeat_interval(record.heartbeat_interval.value_or(0));
}

Settings_External_Module LX520FieldsWgt::get_2g_settings() const
{
    Settings_External_Module r;
    r.apn = sim1->get_APN();
    r.login = sim1->get_login();
    r.password = sim1->get_password();
    r.server = le_address->text();
    r.port = le_port->text().isEmpty() ? 0 : uint16_t(le_port->text().toUInt());
    // With no SIM selected the record names SIM 1.
    r.active_sim = cmb_sim->currentIndex() < 0 ? SIM_1 : SIM_Active(cmb_sim->currentData().toUInt());
    r.auth_type = SIM_Authorization_Type(sim1->get_SIM_auth_type());
    // Zero stands for the adapter's default period, and an empty field means the same. A typed
    // value that is zero, not a number or above 65535 is not stored, so the record keeps its
    // initial heartbeat.
    if (chk_heartbeat_default->isChecked() || le_heartbeat->text().isEmpty()) {
        r.heartbeat_interval = 0;
    } else {
        bool ok = false;
        const uint minutes = le_heartbeat->text().toUInt(&ok);
        if (ok && minutes != 0 && minutes <= 0xFFFF)
            r.heartbeat_interval = uint16_t(minutes);
    }
    r.network_type_4g_2g = Mobile_Network_Types_for_4G_2G_NBFi(sim1->get_choosed_network_type_for_4g_2G_NBFi());
    return r;
}

// The fields not set here, such as server, port and heartbeat, keep the record's initial values;
// they come from get_2g_settings.
Settings_External_Module LX520FieldsWgt::get_settings_sim2() const
{
    Settings_External_Module r;
    r.apn = sim2->get_APN();
    r.login = sim2->get_login();
    r.password = sim2->get_password();
    r.auth_type = SIM_Authorization_Type(sim2->get_SIM_auth_type());
    r.network_type_4g_2g = Mobile_Network_Types_for_4G_2G_NBFi(sim2->get_choosed_network_type_for_4g_2G_NBFi());
    return r;
}

void LX520FieldsWgt::set_active_SIM(SIM_Active sim)
{
    // A value missing from the list gives index -1 and clears the selection, which get_2g_settings
    // then reads as SIM 1.
    cmb_sim->setCurrentIndex(cmb_sim->findData(uint(sim)));
}

void LX520FieldsWgt::set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth_type)
{
    sim1->set_SIM_auth_type(auth_type);
}

void LX520FieldsWgt::set_SIM_auth_type_UpperSIM(SIM_Authorization_Type auth_type)
{
    sim2->set_SIM_auth_type(auth_type);
}

void LX520FieldsWgt::set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi network_type)
{
    sim1->set_choosed_network_type_for_4g_2G_NBFi(network_type);
}

void LX520FieldsWgt::set_choosed_network_type_for_4g_2G_NBFi_UpperSIM(Mobile_Network_Types_for_4G_2G_NBFi network_type)
{
    sim2->set_choosed_network_type_for_4g_2G_NBFi(network_type);
}

void LX520FieldsWgt::set_heartbeat_interval(unsigned short minutes)
{
    if (minutes == 0) {
        // Ticking the box runs its handler, which also clears and disables the minutes field.
        chk_heartbeat_default->setChecked(true);
        return;
    }
    // Unticking makes the handler enable the field again before the number is put in.
    chk_heartbeat_default->setChecked(false);
    le_heartbeat->setText(QString::number(minutes));
}

void LX520FieldsWgt::clear_data()
{
    sim1->clear_data();
    sim2->clear_data();
    le_address->clear();
    le_port->clear();
    le_local_port->clear();
    // Forgetting the code makes get_bitrate_code fall back to the rate shown in the list, and with
    // frequency_read off a plan change no longer restores the old frequency. The selections in the
    // lists themselves are not reset here.
    bitrate_code_read = -1;
    bitrate_chosen = false;
    frequency_read = false;
    // Goes last to set the visible fields back to those of a default version.
    set_version_communication_soft(Version_Communication_Soft());
}

void LX520FieldsWgt::set_APN_SideSIM(const QString &text)
{
    sim1->set_APN(text);
}

void LX520FieldsWgt::set_APN_UpperSIM(const QString &text)
{
    sim2->set_APN(text);
}

void LX520FieldsWgt::set_login_SideSIM(const QString &text)
{
    sim1->set_login(text);
}

void LX520FieldsWgt::set_login_UpperSIM(const QString &text)
{
    sim2->set_login(text);
}

void LX520FieldsWgt::set_password_SideSIM(const QString &text)
{
    sim1->set_password(text);
}

void LX520FieldsWgt::set_password_UpperSIM(const QString &text)
{
    sim2->set_password(text);
}

void LX520FieldsWgt::set_sim_settings(LX520_TCP_Requests which, const QString &apn, const QString &login,
                                      const QString &password, SIM_Authorization_Type auth_type,
                                      Mobile_Network_Types_for_4G_2G_NBFi network_type)
{
    // The command code picks the SIM box; for any other command the form stays unchanged.
    SIM_Settings *box = which == TCP_SIM1_SETTINGS ? sim1 : which == TCP_SIM2_SETTINGS ? sim2 : nullptr;
    if (!box)
        return;
    box->set_APN(apn);
    box->set_login(login);
    box->set_password(password);
    box->set_SIM_auth_type(auth_type);
    box->set_choosed_network_type_for_4g_2G_NBFi(network_type);
}

void LX520FieldsWgt::set_url(const QString &text)
{
    le_address->setText(text);
}

void LX520FieldsWgt::set_port(const QString &text)
{
    le_port->setText(text);
}

void LX520FieldsWgt::set_rs485_baudrate(int code)
{
    select_value(cmb_rs485, code);
}

int LX520FieldsWgt::get_rs485_baudrate() const
{
    // Without a selection this gives 0, which is also the code of 600 baud.
    return cmb_rs485->currentData().toInt();
}

void LX520FieldsWgt::set_local_port_tcp_server(unsigned short port)
{
    le_local_port->setText(QString::number(port));
}

unsigned short LX520FieldsWgt::get_local_port_tcp_server() const
{
    return le_local_port->text().isEmpty() ? 0 : static_cast<unsigned short>(le_local_port->text().toUInt());
}

// Changing the box also enables or disables the address and port through its handler. A mode other
// than the two known ones leaves the form as it is.
void LX520FieldsWgt::set_zep_work_mode(int mode)
{
    if (mode == ZEP_CLIENT_ON)
        chk_client->setChecked(true);
    else if (mode == ZEP_CLIENT_OFF)
        chk_client->setChecked(false);
}

int LX520FieldsWgt::get_zep_work_mode() const
{
    return chk_client->isChecked() ? ZEP_CLIENT_ON : ZEP_CLIENT_OFF;
}

void LX520FieldsWgt::set_frequency(unsigned int hz)
{
    frequency_read = true;
    // 868800000 Hz missing from the list is added as 868.800 МГц. Reading it again finds that
    // entry, so no duplicate appears; the entry lasts until the list is next rebuilt.
    int index = cmb_frequency->findData(hz);
    if (index < 0) {
        // A frequency outside the plan's list is shown as it is, so that a write keeps it.
        cmb_frequency->addItem(QString::number(hz / 1e6, 'f', 3) + QStringLiteral(" МГц"), hz);
        index = cmb_frequency->count() - 1;
    }
    cmb_frequency->setCurrentIndex(index);
}

unsigned int LX520FieldsWgt::get_frequency() const
{
    return cmb_frequency->currentData().toUInt();
}

void LX520FieldsWgt::set_FrequencyRangeCountry(FrequencyRangeCountry p)
{
    // Must be taken before the refill, which clears the list and its selection. It is the
    // frequency now selected, so a choice the user made after the read is kept as well.
    const unsigned int current = get_frequency();
    plan = p;
    fill_frequencies();
    // A frequency read from the adapter stays chosen, also when the plan's list does not hold it.
    if (frequency_read)
        set_frequency(current);
}

void LX520FieldsWgt::set_bitrate(BITRATES_PROTOCOLS rate)
{
    // BITRATE_NONE is not in the table, so an unknown rate leaves the selection alone.
    if (umBitratesVals.contains(rate))
        select_value(cmb_rate, int(rate));
}

BITRATES_PROTOCOLS LX520FieldsWgt::get_bitrate() const
{
    return cmb_rate->currentIndex() < 0 ? BITRATE_NONE : BITRATES_PROTOCOLS(cmb_rate->currentData().toInt());
}

// Code 12 selects rate 2, DBPSK_3200. Code 40 names no rate, so the list keeps its selection, but
// 40 is remembered and get_bitrate_code returns it. A new read also cancels an earlier choice by
// the user.
void LX520FieldsWgt::set_bitrate_code(int code)
{
    bitrate_code_read = code;
    bitrate_chosen = false;
    set_bitrate(bitrate_from_code(code));
}

int LX520FieldsWgt::get_bitrate_code() const
{
    // After code 40 was read, a write sends 40 again until the user picks a rate; picking
    // DBPSK_25600 then gives 3 + 10 = 13.
    if (bitrate_code_read >= 0 && !bitrate_chosen)
        return bitrate_code_read;
    return int(get_bitrate()) + LX520_BITRATE_CODE_OFFSET;
}

void LX520FieldsWgt::enable_heartbeat_interval(bool on)
{
    chk_heartbeat_default->setEnabled(on);
    // While the default box is ticked the minutes field has to stay disabled, so only the box
    // follows the switch.
    if (!chk_heartbeat_default->isChecked())
        le_heartbeat->setEnabled(on);
}

void LX520FieldsWgt::enable_combo_SIM(bool on)
{
    cmb_sim->setEnabled(on);
}

// The label and its field are switched together. This overrides the version rule only until
// set_version_communication_soft runs again.
void LX520FieldsWgt::show_local_tcp_port()
{
    lbl_local_port->show();
    le_local_port->show();
}

void LX520FieldsWgt::hide_local_tcp_port()
{
    lbl_local_port->hide();
    le_local_port->hide();
}

void LX520FieldsWgt::show_rs485_baudrate()
{
    lbl_rs485->show();
    cmb_rs485->show();
}

void LX520FieldsWgt::hide_rs485_baudrate()
{
    lbl_rs485->hide();
    cmb_rs485->hide();
}

// Unticking does not bring the old minutes back: the field stays empty, and still reads as the
// default, until a number is entered.
void LX520FieldsWgt::chk_UseHeartbeatPeriodDefault_checked(int state)
{
    if (state == Qt::Checked) {
        le_heartbeat->setEnabled(false);
        le_heartbeat->clear();
    } else if (state == Qt::Unchecked) {
        le_heartbeat->setEnabled(true);
    }
}

// The texts are kept while disabled, so get_2g_settings returns the address and port in both
// modes.
void LX520FieldsWgt::chk_EnableClient_checked(int state)
{
    if (state == Qt::Checked) {
        le_address->setEnabled(true);
        le_port->setEnabled(true);
    } else if (state == Qt::Unchecked) {
        le_address->setEnabled(false);
        le_port->setEnabled(false);
    }
}
