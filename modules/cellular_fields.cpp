/*
 * Creates the common input widgets on request and moves values between them and the settings
 * record. A null pointer marks a field the panel did not build. Widgets built together are tested
 * through the first of them: `apn` stands for login and password too, and `server` for the port.
 * Writing covers more than showing: put_into() also gathers SIM, authentication, antenna, network
 * and heartbeat, while show() leaves those to separate setters.
 */
#include "modules/cellular_fields.h"

#include "modules/base_external_wgt.h"
#include "modules/external_module_codec.h"
#include "modules/heartbeat_group.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QLineEdit>

namespace {

// These functions belong to no QObject class, so the translation context is named explicitly;
// changing it would detach the existing translations of these texts.
QString tr(const char *text)
{
    return QCoreApplication::translate("CellularFields", text);
}

QLineEdit *make_edit(QWidget *owner, const char *name, QValidator *validator)
{
    // The owner widget deletes the field, so the pointers kept in the record of fields are never
    // deleted here.
    auto *e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    if (validator)
        e->setValidator(validator);
    return e;
}

QComboBox *make_combo(QWidget *owner, const char *name)
{
    auto *c = new QComboBox(owner);
    c->setObjectName(QLatin1String(name));
    return c;
}

void set_enabled(std::initializer_list<QWidget *> widgets, bool on)
{
    // Null entries are skipped, so callers can pass a whole group without checking what was built.
    for (QWidget *w : widgets)
        if (w)
            w->setEnabled(on);
}

} // namespace

PortValidator::PortValidator(QObject *parent) : QIntValidator(0, 65535, parent) {}

QValidator::State PortValidator::validate(QString &input, int &pos) const
{
    // Acceptable and Invalid results stand; only an unfinished one is examined further.
    const State state = QIntValidator::validate(input, pos);
    if (state != Intermediate)
        return state;
    // QIntValidator lets a number above the top pass as unfinished while it has no more digits than the top.
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    // 70000 has as many digits as 65535, but it is above the top, so it becomes Invalid and the
    // keystroke is refused. Empty text does not convert, stays Intermediate, and the field can
    // still be cleared.
    return ok && value > top() ? Invalid : Intermediate;
}

QLineEdit *make_port_edit(QWidget *owner, const char *name)
{
    auto *e = make_edit(owner, name, nullptr);
    // The field owns its validator, so it has to exist before the validator is created.
    e->setValidator(new PortValidator(e));
    return e;
}

uint16_t port_from_text(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    // Too large a number gives 0 instead of wrapping: 70000 cast to 16 bits would turn into 4464.
    return ok && value <= 0xFFFF ? uint16_t(value) : 0;
}

void CellularFields::build_access_point(QWidget *owner, QValidator *no_spaces)
{
    apn = make_edit(owner, "edtApn", no_spaces);
    login = make_edit(owner, "edtLogin", no_spaces);
    // Unlike the login, the password gets no validator, so it may contain spaces.
    password = make_edit(owner, "edtPassword", nullptr);
    password->setEchoMode(QLineEdit::PasswordEchoOnEdit);
}

void CellularFields::build_server(QWidget *owner, QValidator *no_spaces)
{
    server = make_edit(owner, "edtServer", no_spaces);
    port = make_port_edit(owner, "edtPort");
}

void CellularFields::build_nbfi_mode(QWidget *owner)
{
    nbfi_mode = make_combo(owner, "cmbExchangeMode");
    nbfi_mode->addItem(tr("Стандартный"), 0);
    nbfi_mode->addItem(tr("Ускоренный"), 1);
    kept_nbfi_mode.tie(nbfi_mode, owner, "note_nbfi_mode");
    nbfi_mode->setToolTip(
        tr("Стандартный - обмен данными с использованием всех возможностей NB-Fi.\nУскоренный - оптимизированный "
           "обмен данными для ускорения опроса по прозрачному каналу,\nчасть функций NB-Fi отключена, синхронизация "
           "времени не выполняется."));
}

void CellularFields::build_auth(QWidget *owner)
{
    auth = make_combo(owner, "cmbAuth");
    // The first item added to an empty list becomes current, so PAP is selected until another
    // value is set. The number stored with each item, not its text or position, is what goes into
    // the record.
    for (SIM_Authorization_Type a : {AUTH_PAP, AUTH_CHAP})
        auth->addItem(mapSIM_Auth_types.value(a), int(a));
}

void CellularFields::build_sim(QWidget *owner)
{
    sim = make_combo(owner, "cmbSim");
    // Keys are stored as unsigned numbers, and set_active_SIM() searches for them in the same
    // form. The items follow the order of the map.
    for (auto it = mapSIMs.cbegin(); it != mapSIMs.cend(); ++it)
        sim->addItem(it.value(), uint(it.key()));
}

void CellularFields::build_network_4g2g(QWidget *owner)
{
    network_4g2g = make_combo(owner, "cmbNetwork");
    network_4g2g->addItem(QStringLiteral("AUTO"), int(NETWORK_4G_2G_AUTO));
    network_4g2g->addItem(QStringLiteral("GSM"), int(NETWORK_4G_2G_2G));
    network_4g2g->addItem(QStringLiteral("LTE"), int(NETWORK_4G_2G_4G));
    kept_network_4g2g.tie(network_4g2g, owner, "note_network");
}

void CellularFields::build_antenna(QWidget *owner)
{
    antenna = make_combo(owner, "cmbAntenna");
    antenna->addItem(tr("Внутренняя"), uint(ANTENNA_INTERNAL));
    antenna->addItem(tr("Внешняя"), uint(ANTENNA_EXTERNAL));
}

void CellularFields::build_heartbeat(QWidget *owner)
{
    heartbeat = new HeartbeatGroup(owner);
}

void CellularFields::put_into(Settings_External_Module &s) const
{
    // Members of groups that were not built keep the values the caller's record already had.
    if (apn) {
        s.apn = apn->text();
        s.login = login->text();
        s.password = password->text();
    }
    if (server) {
        s.server = server->text();
        s.port = port_from_text(port->text());
    }
    // The kept list supplies a byte it has no item for: if the module sent 5 and the list was not
    // edited, 5 is written back.
    if (nbfi_mode)
        s.nbfi_mode = uint8_t(kept_nbfi_mode.value());
    // This list and the SIM and antenna lists have no kept value; with no item chosen they write
    // 0.
    if (auth)
        s.auth_type = SIM_Authorization_Type(BaseExternalWgt::combo_value(auth));
    if (sim)
        s.active_sim = SIM_Active(BaseExternalWgt::combo_value(sim));
    if (network_4g2g)
        s.network_type_4g_2g = Mobile_Network_Types_for_4G_2G_NBFi(kept_network_4g2g.value());
    if (antenna)
        s.antenna = SIM_Antenna_type(BaseExternalWgt::combo_value(antenna));
    if (heartbeat)
        s.heartbeat_interval = heartbeat->record_value();
}

void CellularFields::show(const Settings_External_Module &s)
{
    if (apn) {
        apn->setText(s.apn);
        login->setText(s.login);
        password->setText(s.password);
    }
    if (server) {
        // An empty address or a zero port leaves the old text in place. If the port shows 5000 and
        // the record brings 0, 5000 stays and put_into() writes it, so clear() must run first
        // where old values should not survive.
        if (!s.server.isEmpty())
            server->setText(s.server);
        if (s.port != 0)
            port->setText(QString::number(s.port));
    }
    if (nbfi_mode)
        kept_nbfi_mode.show(s.nbfi_mode);
}

void CellularFields::set_network_4g2g(Mobile_Network_Types_for_4G_2G_NBFi network)
{
    if (network_4g2g)
        kept_network_4g2g.show(int(network));
}

void CellularFields::place_notes(QLayout *root) const
{
    // A list that was not built was never tied and has neither a list nor a note to place.
    for (const KeptList *kept : {&kept_nbfi_mode, &kept_network_4g2g})
        if (kept->tied())
            kept->place_note(root);
}

void CellularFields::clear() const
{
    // Only text is emptied; the lists keep their selection and any remembered module value.
    for (QLineEdit *e : {apn, login, password, server, port})
        if (e)
            e->clear();
}

void CellularFields::set_active_SIM(SIM_Active value) const
{
    sim->setCurrentIndex(sim->findData(uint(value)));
}

void CellularFields::enable_access_point(bool on) const
{
    set_enabled({apn, login, password}, on);
}

void CellularFields::enable_server(bool on) const
{
    set_enabled({server, port}, on);
}

void CellularFields::add_access_point_rows(QFormLayout *form) const
{
    // The rows use the widgets made by build_access_point(), so that call comes first. Rows are
    // appended, so the order of the calls sets the order on the panel.
    form->addRow(QStringLiteral("APN"), apn);
    form->addRow(tr("Логин"), login);
    form->addRow(tr("Пароль"), password);
}

void CellularFields::add_server_rows(QFormLayout *form) const
{
    // These rows likewise need build_server() to have run.
    form->addRow(tr("Адрес"), server);
    form->addRow(tr("Порт"), port);
}
