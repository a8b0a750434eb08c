// The 4G/2G module panels (with and without NB-Fi) offscreen: rows shown by the communication firmware version and the host role, the
// record it builds and what it takes from the meter.

#include "modules/external_module_4g2g_nbfi_wgt.h"
#include "modules/external_module_4g2g_wgt.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

// Takes plain ints and narrows them here, so that the tests can write versions as they are read:
// `version(6, 11)` is 6.11.
Version_Communication_Soft version(int major, int minor)
{
    Version_Communication_Soft v;
    v.major = int16_t(major);
    v.minor = int16_t(minor);
    return v;
}

// Finds a child by object name at any depth and does not return null: an unknown name ends the
// whole test program through `qFatal`. The callers can therefore use the result at once, but a
// renamed widget stops every test after it.
template <typename T> T *child(const QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Uses `isHidden`, since the panels are not put on screen and `isVisible` would be false for every
// row. Label and field have to agree, and a half-hidden row ends the program.
bool row_shown(const QWidget &panel, const char *label, const char *field)
{
    const bool l = !child<QLabel>(panel, label)->isHidden();
    const bool f = !child<QWidget>(panel, field)->isHidden();
    if (l != f)
        qFatal("row %s: label and field differ", label);
    return l;
}

// Every kind other than MODULE_4G2G_NBFI gives the plain 4G/2G panel, so a new kind needs its own
// branch. The caller owns the panel.
std::unique_ptr<BaseExternalWgt> make_panel(EXTERNAL_MODULES kind)
{
    if (kind == MODULE_4G2G_NBFI)
        return std::make_unique<ExternalModule4G_2G_NBFiWgt>();
    return std::make_unique<ExternalModule4G_2GWgt>();
}

} // namespace

// No panel is ever shown here. What the tests read is whether a row was hidden, whether a field is
// enabled and what the record holds.
class tst_Module4G2GPanel : public QObject
{
    Q_OBJECT

private slots:
    void networkRowFollowsFirmware_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("shown");
        for (const int kind : {int(MODULE_4G2G), int(MODULE_4G2G_NBFI)}) {
            const QByteArray k = QByteArray::number(kind) + " ";
            // There is no single limit: version 6 shows the row from 6.11 and version 7 from 7.2,
            // so 7.0 hides what 6.20 shows. Version 8 has it from 8.0, and 5.12 shows that a high
            // minor does not help an older major.
            QTest::newRow(k + "6.10") << kind << 6 << 10 << false;
            QTest::newRow(k + "6.11") << kind << 6 << 11 << true;
            QTest::newRow(k + "6.20") << kind << 6 << 20 << true;
            QTest::newRow(k + "7.0") << kind << 7 << 0 << false;
            QTest::newRow(k + "7.1") << kind << 7 << 1 << false;
            QTest::newRow(k + "7.2") << kind << 7 << 2 << true;
            QTest::newRow(k + "8.0") << kind << 8 << 0 << true;
            QTest::newRow(k + "5.12") << kind << 5 << 12 << false;
        }
    }

    void networkRowFollowsFirmware()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, shown);
        const auto panel = make_panel(EXTERNAL_MODULES(kind));
        // Proves that the helper built the kind named in the row, since its fallback would
        // otherwise pass unnoticed.
        QCOMPARE(int(panel->type()), kind);
        panel->set_version_communication_soft(version(major, minor));
        QCOMPARE(row_shown(*panel, "lblNetwork", "cmbNetwork"), shown);
        // A later version moves the row back.
        panel->set_version_communication_soft(version(shown ? 7 : 8, 0));
        QCOMPARE(row_shown(*panel, "lblNetwork", "cmbNetwork"), !shown);
    }

    void serverRowsFollowHostAndFirmware()
    {
        ExternalModule4G_2GWgt panel;
        // A new panel is a server: no server address, port or heartbeat.
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));

        // Starts at the lowest version that offers the host role. One step lower, at 6.8, the same
        // rows are gone, as checked further down.
        panel.set_version_communication_soft(version(6, 9));
        panel.set_host_type(HOST_CLIENT);
        QVERIFY(row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(row_shown(panel, "lblPort", "edtPort"));
        QVERIFY(row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        // From here the list is changed the way a user would do it. Items are looked up by their
        // stored value, so their order in the list does not matter.
        auto *host = child<QComboBox>(panel, "cmbHost");
        host->setCurrentIndex(host->findData(int(HOST_SERVER)));
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));

        // Puts the client role back first. The rows that vanish next are then hidden by version
        // 6.8 and not by the role.
        host->setCurrentIndex(host->findData(int(HOST_CLIENT)));
        panel.set_version_communication_soft(version(6, 8));
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(!row_shown(panel, "lblHost", "cmbHost"));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        // The host role read from the meter shows the rows again, but below 6.9 they stay locked.
        panel.set_host_type(HOST_CLIENT);
        QVERIFY(row_shown(panel, "lblServer", "edtServer"));
        panel.enable_elements(true);
        QVERIFY(!child<QLineEdit>(panel, "edtServer")->isEnabled());
        QVERIFY(!child<QLineEdit>(panel, "edtPort")->isEnabled());
        panel.set_version_communication_soft(version(6, 9));
        // The lock is applied again after the version change, and with 6.9 the same call now opens
        // the address.
        panel.enable_elements(true);
        QVERIFY(child<QLineEdit>(panel, "edtServer")->isEnabled());
    }

    void otherRowsFollowFirmware()
    {
        ExternalModule4G_2GWgt panel;
        // 6.6 is too old for both rows, and 7.5 has both. 7.5 is also the limit for the antenna,
        // as the record test shows with 7.4.
        panel.set_version_communication_soft(version(6, 6));
        QVERIFY(!row_shown(panel, "lblAuth", "cmbAuth"));
        QVERIFY(!row_shown(panel, "lblAntenna", "cmbAntenna"));
        panel.set_version_communication_soft(version(7, 5));
        QVERIFY(row_shown(panel, "lblAuth", "cmbAuth"));
        QVERIFY(row_shown(panel, "lblAntenna", "cmbAntenna"));
        // The SIM list is locked until 6.2.
        panel.set_version_communication_soft(version(6, 1));
        panel.enable_elements(true);
        QVERIFY(!child<QComboBox>(panel, "cmbSim")->isEnabled());
        panel.set_version_communication_soft(version(6, 2));
        panel.enable_elements(true);
        QVERIFY(child<QComboBox>(panel, "cmbSim")->isEnabled());
    }

    void recordCarriesPanelValues()
    {
        ExternalModule4G_2GWgt panel;
        // Has to come before the antenna is set, because an older version ignores that value.
        panel.set_version_communication_soft(version(7, 5));
        Settings_External_Module in;
        in.apn = "internet";
        in.login = "user";
        in.password = "secret";
        in.server = "127.0.0.1";
        in.port = 5020;
        in.heartbeat_interval = 15;
        panel.set_2g_settings(in);
        // Host role, SIM, auth type, network type and antenna each have a setter of their own. The
        // record passed above leaves them unset, and the one read back must hold both groups.
        panel.set_host_type(HOST_CLIENT);
        panel.set_active_SIM(SIM_2);
        panel.set_SIM_auth_type_SideSIM(AUTH_CHAP);
        panel.set_choosed_network_type_for_4g_2G_NBFi_SideSIM(NETWORK_4G_2G_4G);
        panel.set_antenna_type(ANTENNA_EXTERNAL);
        const Settings_External_Module s = panel.get_2g_settings();
        QCOMPARE(s.apn, QString("internet"));
        QCOMPARE(s.login, QString("user"));
        QCOMPARE(s.password, QString("secret"));
        QCOMPARE(s.server, QString("127.0.0.1"));
        QCOMPARE(s.port, uint16_t(5020));
        // Comparing two optionals checks presence and value at once, so a missing heartbeat fails
        // here without being dereferenced.
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(15));
        QCOMPARE(s.host_type, HOST_CLIENT);
        QCOMPARE(s.active_sim, SIM_2);
        QCOMPARE(s.auth_type, AUTH_CHAP);
        QCOMPARE(s.network_type_4g_2g, NETWORK_4G_2G_4G);
        QCOMPARE(s.antenna, ANTENNA_EXTERNAL);
        // The password echoes only while it is edited.
        QCOMPARE(child<QLineEdit>(panel, "edtPassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);

        // An empty address and port 0 keep what was shown; no heartbeat checks "По умолчанию".
        panel.set_2g_settings(Settings_External_Module());
        const Settings_External_Module t = panel.get_2g_settings();
        QCOMPARE(t.server, QString("127.0.0.1"));
        QCOMPARE(t.port, uint16_t(5020));
        // The 15 from before is gone: the checked default box is reported as a present 0, and the
        // number field is emptied.
        QCOMPARE(t.heartbeat_interval, std::optional<uint16_t>(0));
        QVERIFY(child<QCheckBox>(panel, "chkHeartbeatDefault")->isChecked());
        QVERIFY(child<QLineEdit>(panel, "edtHeartbeat")->text().isEmpty());

        // Below 7.5 the antenna read from the meter is ignored; an unknown SIM leaves none chosen (0).
        panel.set_version_communication_soft(version(7, 4));
        panel.set_antenna_type(ANTENNA_INTERNAL);
        panel.set_active_SIM(SIM_NOT_CHOSEN);
        QCOMPARE(panel.get_2g_settings().antenna, ANTENNA_EXTERNAL);
        QCOMPARE(panel.get_2g_settings().active_sim, SIM_1);
    }

    void nbfiPanelGateAndRows()
    {
        ExternalModule4G_2G_NBFiWgt panel;
        auto *gate = child<NBFiGateSettingsWgt>(panel, "gateBox");
        // A new panel shows every row and has "По умолчанию" checked.
        QVERIFY(child<QCheckBox>(panel, "chkHeartbeatDefault")->isChecked());
        QVERIFY(!gate->isHidden());
        // The gate box needs 7.7, so 7.6 hides it and the next step brings it back. The heartbeat
        // and auth rows are already there at 7.6.
        panel.set_version_communication_soft(version(7, 6));
        QVERIFY(gate->isHidden());
        QVERIFY(row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        QVERIFY(row_shown(panel, "lblAuth", "cmbAuth"));
        panel.set_version_communication_soft(version(7, 7));
        QVERIFY(!gate->isHidden());
        panel.set_version_communication_soft(version(6, 8));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        QVERIFY(!row_shown(panel, "lblAntenna", "cmbAntenna"));
        // Server address and port follow the lock without a version gate; the SIM list waits for 6.2.
        panel.enable_elements(true);
        // Still at 6.8, where the plain 4G/2G panel keeps this field locked. The SIM list is open
        // too, because 6.8 is past 6.2.
        QVERIFY(child<QLineEdit>(panel, "edtServer")->isEnabled());
        QVERIFY(gate->isEnabled());
        QVERIFY(child<QComboBox>(panel, "cmbSim")->isEnabled());
        panel.enable_elements(false);
        QVERIFY(!child<QLineEdit>(panel, "edtServer")->isEnabled());
        QVERIFY(!gate->isEnabled());
    }

    void nbfiPanelRecord()
    {
        ExternalModule4G_2G_NBFiWgt panel;
        panel.set_version_communication_soft(version(7, 7));
        // The default box is checked in a new panel and would win over the number, so it is
        // cleared before 20 is typed.
        child<QCheckBox>(panel, "chkHeartbeatDefault")->setChecked(false);
        child<QLineEdit>(panel, "edtHeartbeat")->setText("20");
        Settings_External_Module in;
        in.apn = "internet";
        in.server = "127.0.0.1";
        in.port = 4059;
        in.nbfi_mode = 1;
        panel.set_2g_settings(in);
        Settings_External_Module s = panel.get_2g_settings();
        // A record without heartbeat leaves the typed one in place.
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(20));
        QCOMPARE(s.nbfi_mode, uint8_t(1));
        QCOMPARE(s.server, QString("127.0.0.1"));
        QCOMPARE(s.port, uint16_t(4059));
        // The record keeps the value for no choice as its host role, although a server address and
        // port are given.
        QCOMPARE(s.host_type, HOST_NOT_CHOSEN);
        // An unknown mode byte leaves no mode chosen; the record then carries standard.
        in.nbfi_mode = 2;
        panel.set_2g_settings(in);
        // Index -1 is how a combo box says that no item is chosen. The record cannot express that
        // and falls back to 0.
        QCOMPARE(child<QComboBox>(panel, "cmbNbfiMode")->currentIndex(), -1);
        QCOMPARE(panel.get_2g_settings().nbfi_mode, uint8_t(0));
        panel.clear_data();
        s = panel.get_2g_settings();
        QVERIFY(s.apn.isEmpty() && s.server.isEmpty());
        QCOMPARE(s.port, uint16_t(0));
        // Clearing empties the APN and the address and sets the port to 0, but the typed heartbeat
        // of 20 survives.
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(20));
        QCOMPARE(child<QLineEdit>(panel, "edtPassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);
    }

    void heartbeatWithoutNumberIsLeftOut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no heartbeat
        // Covers a field whose default box is off. Both an empty text and a typed 0 mean no
        // heartbeat, and only a real number such as 30 is passed on.
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("zero") << QString("0") << -1;
        QTest::newRow("thirty") << QString("30") << 30;
    }

    void heartbeatWithoutNumberIsLeftOut()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        ExternalModule4G_2GWgt panel;
        // With the box still checked the record would carry 0 and the typed text would not count.
        child<QCheckBox>(panel, "chkHeartbeatDefault")->setChecked(false);
        child<QLineEdit>(panel, "edtHeartbeat")->setText(text);
        const auto hb = panel.get_2g_settings().heartbeat_interval;
        // Presence is compared first, with -1 in the data meaning none. The value is read only if
        // there is one, as dereferencing an empty optional is undefined.
        QCOMPARE(hb.has_value(), expected >= 0);
        if (hb)
            QCOMPARE(int(*hb), expected);
    }
};

// Creates the application object before any test runs, which Qt requires before the first widget
// is built.
QTEST_MAIN(tst_Module4G2GPanel)
#include "tst_module_4g2g_panel.moc"
