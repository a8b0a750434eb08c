// The settings panels of the cellular modules offscreen (kinds 2 to 7 and the maker's 2G/4G module): rows shown and
// inputs enabled by the communication firmware version, the host role and the exchange mode; the record each panel
// builds and what it takes from the meter; the heartbeat row; port fields that hold 16 bits.

#include "modules/external_module_2g_nb_iot_wgt.h"
#include "modules/external_module_2g_nbfi_wgt.h"
#include "modules/external_module_2g_wgt.h"
#include "modules/external_module_4g2g_nbfi_wgt.h"
#include "modules/external_module_4g2g_wgt.h"
#include "modules/external_module_kestor_2g4g_wgt.h"
#include "modules/external_module_nb_iot_nbfi_wgt.h"
#include "modules/nbfi_gate_settings_wgt.h"
#include "support/comm_version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace tst_module_cellular_panels {

namespace {

// Finds a descendant widget by object name and type. findChild() searches the whole tree below the
// panel, so the depth of a field in its layouts does not matter. A missing name ends the process
// through qFatal instead of returning null, which is why callers use the result unchecked. The
// object names in the panels are therefore part of what these tests depend on.
template <typename T> T *child(const QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Reads each widget's own hidden flag. The tests never show a panel, and isVisible() is false for
// the children of an unshown parent, so it could not tell a hidden row from a shown one. Label and
// field must agree, since a half-hidden row has no meaningful answer; a mismatch ends the run. The
// field is looked up as a plain QWidget, so a line edit, a list or a container such as
// heartbeatBox all work.
bool row_shown(const QWidget &panel, const char *label, const char *field)
{
    const bool l = !child<QLabel>(panel, label)->isHidden();
    const bool f = !child<QWidget>(panel, field)->isHidden();
    if (l != f)
        qFatal("row %s: label and field differ", label);
    return l;
}

// isEnabled() also takes the ancestors into account: a field inside a disabled container counts as
// disabled here, even if it was never disabled itself.
bool enabled(const QWidget &panel, const char *name)
{
    return child<QWidget>(panel, name)->isEnabled();
}

// Builds the concrete panel for a kind and hands it over as the base class, so the data-driven
// tests drive it through the common interface only. The caller owns the panel. A kind without a
// case ends the process, so a new panel needs a case here as well as an entry in kCellularKinds.
std::unique_ptr<BaseExternalWgt> make_panel(int kind)
{
    switch (EXTERNAL_MODULES(kind)) {
    case MODULE_2G:
        return std::make_unique<ExternalModule2GWgt>();
    case MODULE_2G_NBFI:
        return std::make_unique<ExternalModule2G_NBFiWgt>();
    case MODULE_NB_IOT_NBFI:
        return std::make_unique<ExternalModule_NB_IoT_NBFiWgt>();
    case MODULE_4G2G:
        return std::make_unique<ExternalModule4G_2GWgt>();
    case MODULE_4G2G_NBFI:
        return std::make_unique<ExternalModule4G_2G_NBFiWgt>();
    case MODULE_2G_NB_IOT:
        return std::make_unique<ExternalModule2G_NB_IoTWgt>();
    case MODULE_KESTOR_GVR_2G4G:
        return std::make_unique<ExternalModuleKestor2G4GWgt>();
    default:
        qFatal("no cellular panel of kind %d", kind);
    }
    // Not reached, because qFatal does not return; it only gives the function a value on each
    // path.
    return nullptr;
}

// The kinds that the loops over every panel go through. A test that does not apply to one of them
// skips it in its own data function, as the password and port tests do.
const int kCellularKinds[] = {MODULE_2G,      MODULE_2G_NBFI,   MODULE_NB_IOT_NBFI,    MODULE_4G2G,
                              MODULE_4G2G_NBFI, MODULE_2G_NB_IOT, MODULE_KESTOR_GVR_2G4G};

// Row name prefix. QTest::newRow() copies the name it is given, so the temporary arrays built from
// this one may go away at once.
QByteArray kind_tag(int kind)
{
    return "kind " + QByteArray::number(kind);
}

} // namespace

// Qt Test runs the private slots and pairs each test with the slot of the same name plus _data, so
// the two must be renamed together. Each row or test builds its own panel; nothing carries over
// from one to the next, and the order of the slots does not matter.
class tst_ModuleCellularPanels : public QObject
{
    Q_OBJECT

private slots:
    // Guards the mapping in make_panel(), on which the data-driven tests rest. QCOMPARE returns
    // from the slot on the first mismatch, so the kinds after a wrong one are not checked in that
    // run.
    void panelStandsForItsKind()
    {
        for (const int kind : kCellularKinds)
            QCOMPARE(int(make_panel(kind)->type()), kind);
    }

    // The bound depends on the major version: from 6.11 within 6, from 7.2 within 7, all of 8
    // tested here, and not 5. One "at least 6.11" comparison would not do, as 7.0 and 7.1 are
    // later than 6.11 and still hide the row.
    void networkRowFollowsFirmware_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("shown");
        for (const int kind : {int(MODULE_4G2G), int(MODULE_4G2G_NBFI), int(MODULE_KESTOR_GVR_2G4G)}) {
            const QByteArray k = kind_tag(kind) + " ";
            QTest::newRow(k + "6.10") << kind << 6 << 10 << false;
            QTest::newRow(k + "6.11") << kind << 6 << 11 << true;
            QTest::newRow(k + "6.20") << kind << 6 << 20 << true;
            QTest::newRow(k + "7.0") << kind << 7 << 0 << false;
            QTest::newRow(k + "7.1") << kind << 7 << 1 << false;
            QTest::newRow(k + "7.2") << kind << 7 << 2 << true;
            QTest::newRow(k + "8.0") << kind << 8 << 0 << true;
            // The minor number 12 is above 11, but the major is too low; a check of the minor
            // alone would show the row here.
            QTest::newRow(k + "5.12") << kind << 5 << 12 << false;
        }
    }

    // The second version is picked to demand the opposite state: 7.0 hides the row and 8.0 shows
    // it. A row shown at 6.11 must therefore disappear at 7.0, and one hidden at 6.10 must come
    // back at 8.0, which shows that each call works the row out anew.
    void networkRowFollowsFirmware()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, shown);
        const auto panel = make_panel(kind);
        panel->set_version_communication_soft(comm_version(major, minor));
        QCOMPARE(row_shown(*panel, "lblNetwork", "cmbNetwork"), shown);
        // A later version moves the row back.
        panel->set_version_communication_soft(comm_version(shown ? 7 : 8, 0));
        QCOMPARE(row_shown(*panel, "lblNetwork", "cmbNetwork"), !shown);
    }

    // The bound is 6.2 for each cellular kind, so one pair of rows per kind, just below it and on
    // it, covers the rule.
    void simListWaitsForFirmware_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("enabled");
        for (const int kind : kCellularKinds) {
            QTest::newRow(kind_tag(kind) + " 6.1") << kind << 1 << false;
            QTest::newRow(kind_tag(kind) + " 6.2") << kind << 2 << true;
        }
    }

    // Enabling takes both an open lock and a version of at least 6.2. The second half leaves
    // enabling aside and follows the SIM choice from the setter into the record.
    void simListWaitsForFirmware()
    {
        QFETCH(int, kind);
        QFETCH(int, minor);
        QFETCH(bool, enabled);
        const auto panel = make_panel(kind);
        panel->set_version_communication_soft(comm_version(6, minor));
        panel->enable_elements(true);
        // The fetched column is a local variable named enabled, which hides the helper of that
        // name; hence the full qualification here and below.
        QCOMPARE(tst_module_cellular_panels::enabled(*panel, "cmbSim"), enabled);
        panel->enable_elements(false);
        // A closed lock wins over the version, so the list is disabled at 6.2 as well.
        QVERIFY(!tst_module_cellular_panels::enabled(*panel, "cmbSim"));
        // An unknown SIM leaves none chosen; the record then carries SIM 1.
        panel->set_active_SIM(SIM_2);
        QCOMPARE(panel->get_2g_settings().active_sim, SIM_2);
        panel->set_active_SIM(SIM_NOT_CHOSEN);
        QCOMPARE(child<QComboBox>(*panel, "cmbSim")->currentIndex(), -1);
        QCOMPARE(panel->get_2g_settings().active_sim, SIM_1);
    }

    // For these four kinds the bound is 7.5. The column says whether an external antenna passed to
    // the panel reaches the record.
    void antennaFollowsFirmware_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("taken");
        for (const int kind : {int(MODULE_4G2G), int(MODULE_4G2G_NBFI), int(MODULE_2G_NB_IOT),
                               int(MODULE_KESTOR_GVR_2G4G)}) {
            QTest::newRow(kind_tag(kind) + " 7.4") << kind << 7 << 4 << false;
            QTest::newRow(kind_tag(kind) + " 7.5") << kind << 7 << 5 << true;
        }
        // The NB-IoT module always takes the meter's antenna.
        QTest::newRow(kind_tag(MODULE_NB_IOT_NBFI) + " 6.0") << int(MODULE_NB_IOT_NBFI) << 6 << 0 << true;
    }

    // Passes an external antenna and reads the record back. Below the bound the panel reports the
    // internal one whatever it was given: at 7.4 external goes in and ANTENNA_INTERNAL comes out,
    // at 7.5 ANTENNA_EXTERNAL comes out.
    void antennaFollowsFirmware()
    {
        QFETCH(int, kind);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, taken);
        const auto panel = make_panel(kind);
        // The version goes in before the antenna, because whether the antenna counts depends on
        // it.
        panel->set_version_communication_soft(comm_version(major, minor));
        panel->set_antenna_type(ANTENNA_EXTERNAL);
        QCOMPARE(panel->get_2g_settings().antenna, taken ? ANTENNA_EXTERNAL : ANTENNA_INTERNAL);
        // For these three kinds the row appears at the same version from which the value counts.
        // The other two kinds are checked by their record alone.
        if (kind == MODULE_4G2G || kind == MODULE_4G2G_NBFI || kind == MODULE_KESTOR_GVR_2G4G)
            QCOMPARE(row_shown(*panel, "lblAntenna", "cmbAntenna"), taken);
    }

    // Separates two rules of this panel: the record takes the meter's antenna already at 6.0, as
    // antennaFollowsFirmware() shows, while the user may change the list only from 6.4.
    void nbIotAntennaListWaitsFor64()
    {
        ExternalModule_NB_IoT_NBFiWgt panel;
        panel.set_version_communication_soft(comm_version(6, 3));
        panel.enable_elements(true);
        QVERIFY(!enabled(panel, "cmbAntenna"));
        // The lock is open at 6.3 too, so the disabled antenna list above is due to the version
        // and not to the lock.
        QVERIFY(enabled(panel, "edtServer"));
        panel.set_version_communication_soft(comm_version(6, 4));
        // The lock is applied again after the version changes; the tests of version-dependent
        // enabling keep to this order and do not rely on the version setter alone to enable an
        // input.
        panel.enable_elements(true);
        QVERIFY(enabled(panel, "cmbAntenna"));
        // An antenna no item carries leaves none chosen.
        panel.set_antenna_type(ANTENNA_NOT_CHOSEN);
        QCOMPARE(child<QComboBox>(panel, "cmbAntenna")->currentIndex(), -1);
        QCOMPARE(panel.get_2g_settings().antenna, ANTENNA_INTERNAL);
        // This panel has no access point field. findChild() is called directly, since child()
        // would end the run on a missing widget.
        QVERIFY(!panel.findChild<QLineEdit *>(QStringLiteral("edtApn")));
    }

    // An empty shown text stands for "no item selected". The recorded byte equals the byte passed
    // in on each row, known to the list or not: reading a module and writing it back must not
    // change a mode the panel cannot name.
    void nbfiModeByte_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("recorded");
        for (const int kind : {int(MODULE_2G_NBFI), int(MODULE_NB_IOT_NBFI), int(MODULE_4G2G_NBFI),
                               int(MODULE_KESTOR_GVR_2G4G)}) {
            QTest::newRow(kind_tag(kind) + " standard") << kind << 0 << QString("Стандартный") << 0;
            QTest::newRow(kind_tag(kind) + " accelerated") << kind << 1 << QString("Ускоренный") << 1;
            // A byte the list does not hold: no item, and the module's own byte written back.
            QTest::newRow(kind_tag(kind) + " 2") << kind << 2 << QString() << 2;
            QTest::newRow(kind_tag(kind) + " 255") << kind << 255 << QString() << 255;
        }
    }

    // Feeds the mode in through the whole record, as an answer from the meter would, then compares
    // what the list displays with what the panel would write.
    void nbfiModeByte()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(QString, shown);
        QFETCH(int, recorded);
        const auto panel = make_panel(kind);
        Settings_External_Module s;
        s.nbfi_mode = uint8_t(mode);
        panel->set_2g_settings(s);
        auto *list = child<QComboBox>(*panel, "cmbExchangeMode");
        QCOMPARE(list->currentText(), shown);
        // currentText() is empty without a selection, but it would also be empty for an item with
        // a blank label. The index tells the two apart.
        QCOMPARE(list->currentIndex() >= 0, !shown.isEmpty());
        QCOMPARE(int(panel->get_2g_settings().nbfi_mode), recorded);
        QVERIFY(list->toolTip().startsWith("Стандартный - обмен данными"));
    }

    // Access point, server and port as the panels of kinds 3 and 7 show and build them.
    void recordOfTheServerPanels_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("kind 3") << int(MODULE_2G_NBFI);
        QTest::newRow("kind 7") << int(MODULE_2G_NB_IOT);
    }

    // One panel goes through three steps: a full record, a default record, then clear_data(). The
    // steps build on each other, as the second checks which values survive from the first.
    void recordOfTheServerPanels()
    {
        QFETCH(int, kind);
        const auto panel = make_panel(kind);
        Settings_External_Module in;
        in.apn = "internet";
        in.login = "user";
        in.password = "secret";
        in.server = "127.0.0.1";
        in.port = 4059;
        panel->set_2g_settings(in);
        Settings_External_Module s = panel->get_2g_settings();
        QCOMPARE(s.apn, QString("internet"));
        QCOMPARE(s.login, QString("user"));
        QCOMPARE(s.password, QString("secret"));
        QCOMPARE(s.server, QString("127.0.0.1"));
        QCOMPARE(s.port, uint16_t(4059));
        QCOMPARE(child<QLineEdit>(*panel, "edtPassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);
        // An empty address and port 0 keep what the panel showed; the access point texts are taken as they are.
        panel->set_2g_settings(Settings_External_Module());
        s = panel->get_2g_settings();
        QVERIFY(s.apn.isEmpty());
        QCOMPARE(s.server, QString("127.0.0.1"));
        QCOMPARE(s.port, uint16_t(4059));
        // Unlike a default record, clearing does empty the address and the port; an empty port
        // field is then recorded as 0.
        panel->clear_data();
        s = panel->get_2g_settings();
        QVERIFY(s.server.isEmpty());
        QCOMPARE(s.port, uint16_t(0));
    }

    void passwordEchoesOnlyWhileEdited_data()
    {
        QTest::addColumn<int>("kind");
        for (const int kind : kCellularKinds)
            if (kind != MODULE_NB_IOT_NBFI)
                QTest::newRow(kind_tag(kind)) << kind;
    }

    // Compares the echo mode only. PasswordEchoOnEdit shows characters while they are being typed
    // and masks them otherwise; that drawing is left to Qt.
    void passwordEchoesOnlyWhileEdited()
    {
        QFETCH(int, kind);
        const auto panel = make_panel(kind);
        QCOMPARE(child<QLineEdit>(*panel, "edtPassword")->echoMode(), QLineEdit::PasswordEchoOnEdit);
    }

    // The keys arrive one at a time, and a key that would take the number above 65535 is refused
    // while the digits before it stay. "65536" gives 6553, since the last 6 would make 65536;
    // "100000" gives 10000, since a sixth digit is too many. A letter is dropped and typing goes
    // on, so "5a0" gives 50.
    void portAbove65535CannotBeTyped_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        for (const int kind : kCellularKinds) {
            if (kind == MODULE_2G)
                continue;
            QTest::newRow(kind_tag(kind) + " 65535") << kind << QByteArray("edtPort") << "65535" << "65535";
            QTest::newRow(kind_tag(kind) + " 65536") << kind << QByteArray("edtPort") << "65536" << "6553";
            QTest::newRow(kind_tag(kind) + " 99999") << kind << QByteArray("edtPort") << "99999" << "9999";
            QTest::newRow(kind_tag(kind) + " 100000") << kind << QByteArray("edtPort") << "100000" << "10000";
            QTest::newRow(kind_tag(kind) + " letters") << kind << QByteArray("edtPort") << "5a0" << "50";
        }
        // The local port is a second port field, present on this panel, and obeys the same limit.
        QTest::newRow("kind 10 local 65536")
            << int(MODULE_KESTOR_GVR_2G4G) << QByteArray("edtLocalPort") << "65536" << "6553";
        QTest::newRow("kind 10 local 502") << int(MODULE_KESTOR_GVR_2G4G) << QByteArray("edtLocalPort") << "502"
                                           << "502";
    }

    // One setup unlocks the port on each of these panels: kind 5 wants at least 6.9, and kind 7
    // wants a mode other than TCP server. The lock is opened last, after the version, role and
    // mode it depends on are in place.
    void portAbove65535CannotBeTyped()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        const auto panel = make_panel(kind);
        panel->set_version_communication_soft(comm_version(8, 2));
        panel->set_host_type(HOST_CLIENT);
        panel->set_work_mode_network(SIM7070_TCP_CLIENT);
        panel->enable_elements(true);
        auto *edit = child<QLineEdit>(*panel, field.constData());
        // A disabled widget ignores key events, so a locked field would otherwise show up below as
        // a puzzling empty text.
        QVERIFY(edit->isEnabled());
        // Real key events are needed: setText() does not go through the filtering that typed input
        // gets.
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
        const Settings_External_Module s = panel->get_2g_settings();
        // The kept text is at most 65535, so the narrowing cast loses nothing. Comparing the
        // record as well as the text shows that the number shown is the number written.
        QCOMPARE(field == "edtPort" ? s.port : s.local_port, uint16_t(kept.toUInt()));
    }

    // The record has three states: 0 means the module's default, no value means no heartbeat, and
    // any other number is the period. A typed "0" must therefore give no value; recorded as 0 it
    // would turn into the default.
    void heartbeatRecordRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("useDefault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // -1: no heartbeat
        for (const int kind : {int(MODULE_4G2G), int(MODULE_4G2G_NBFI), int(MODULE_2G_NB_IOT),
                               int(MODULE_KESTOR_GVR_2G4G)}) {
            QTest::newRow(kind_tag(kind) + " default") << kind << true << QString() << 0;
            QTest::newRow(kind_tag(kind) + " empty") << kind << false << QString() << -1;
            QTest::newRow(kind_tag(kind) + " zero") << kind << false << QString("0") << -1;
            QTest::newRow(kind_tag(kind) + " thirty") << kind << false << QString("30") << 30;
            QTest::newRow(kind_tag(kind) + " 999") << kind << false << QString("999") << 999;
        }
    }

    void heartbeatRecordRule()
    {
        QFETCH(int, kind);
        QFETCH(bool, useDefault);
        QFETCH(QString, text);
        QFETCH(int, expected);
        const auto panel = make_panel(kind);
        auto *box = child<QCheckBox>(*panel, "chkHeartbeatDefault");
        auto *edit = child<QLineEdit>(*panel, "edtHeartbeat");
        QCOMPARE(box->text(), QString("По умолчанию"));
        // The 4G/2G module starts with its own period; the others with the default.
        QCOMPARE(box->isChecked(), kind != MODULE_4G2G);
        // Unchecked first, because a checked box empties and locks the field. On the default row,
        // checking it again afterwards is then a real change of state even for panels that start
        // checked, so the text must be cleared by that change.
        box->setChecked(false);
        edit->setText(text);
        box->setChecked(useDefault);
        if (useDefault)
            QVERIFY(edit->text().isEmpty() && !edit->isEnabled());
        // The value is optional, so its presence is compared before its number; with -1 expected
        // there is nothing to dereference.
        const auto hb = panel->get_2g_settings().heartbeat_interval;
        QCOMPARE(hb.has_value(), expected >= 0);
        if (hb)
            QCOMPARE(int(*hb), expected);
    }

    // The period field is enabled only when the lock is open and the default box is unchecked; the
    // box follows the lock alone. The steps walk through these combinations on one panel, each
    // starting from the state the one before left.
    void heartbeatGroupEnabling()
    {
        ExternalModule2G_NB_IoTWgt panel;
        auto *box = child<QCheckBox>(panel, "chkHeartbeatDefault");
        auto *edit = child<QLineEdit>(panel, "edtHeartbeat");
        QCOMPARE(child<QLabel>(panel, "lblHeartbeat")->text(), QString("Период отправки хартбита, минут: "));
        // A checked default keeps the period locked whatever the lock says.
        panel.enable_elements(true);
        QVERIFY(box->isEnabled());
        QVERIFY(!edit->isEnabled());
        // A nonzero period unchecks the box, and that frees the field at once because the lock is
        // already open. A period of 0 further down does the reverse and also empties the text.
        panel.set_heartbeat_interval(15);
        QVERIFY(!box->isChecked());
        QCOMPARE(edit->text(), QString("15"));
        QVERIFY(edit->isEnabled());
        panel.enable_elements(false);
        QVERIFY(!box->isEnabled() && !edit->isEnabled());
        panel.enable_elements(true);
        QVERIFY(edit->isEnabled());
        panel.set_heartbeat_interval(0);
        QVERIFY(box->isChecked());
        QVERIFY(edit->text().isEmpty() && !edit->isEnabled());
        // The period field takes 1 to 999 only.
        box->setChecked(false);
        // The lock is still open, so unchecking the box has made the emptied field editable. The
        // fourth key would make 1234, above 999, and is refused.
        QTest::keyClicks(edit, "1234");
        QCOMPARE(edit->text(), QString("123"));
    }

    // The kinds differ when a record carries no heartbeat: 5 and 7 fall back to the default, while
    // 6 and 10 leave the box and the field as they are. Sharing one rule between the panels would
    // break one of the two pairs.
    void heartbeatFromTheMeterRecord_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("absentChecksDefault");
        QTest::newRow("kind 5") << int(MODULE_4G2G) << true;
        QTest::newRow("kind 7") << int(MODULE_2G_NB_IOT) << true;
        QTest::newRow("kind 6") << int(MODULE_4G2G_NBFI) << false;
        QTest::newRow("kind 10") << int(MODULE_KESTOR_GVR_2G4G) << false;
    }

    void heartbeatFromTheMeterRecord()
    {
        QFETCH(int, kind);
        QFETCH(bool, absentChecksDefault);
        const auto panel = make_panel(kind);
        auto *box = child<QCheckBox>(*panel, "chkHeartbeatDefault");
        auto *edit = child<QLineEdit>(*panel, "edtHeartbeat");
        Settings_External_Module s;
        s.heartbeat_interval = 15;
        panel->set_2g_settings(s);
        QVERIFY(!box->isChecked());
        QCOMPARE(edit->text(), QString("15"));
        // A text other than the 15 just loaded, so that a field left alone (20) can be told from
        // one filled again from an earlier record.
        edit->setText("20");
        s.heartbeat_interval.reset();
        panel->set_2g_settings(s);
        QCOMPARE(box->isChecked(), absentChecksDefault);
        QCOMPARE(edit->text(), absentChecksDefault ? QString() : QString("20"));
        // An explicit 0 means the default for all four kinds, unlike a missing value.
        s.heartbeat_interval = 0;
        panel->set_2g_settings(s);
        QVERIFY(box->isChecked());
    }

    // The rows depend on both the role and the version, and the most recent call decides what is
    // shown. The test changes one of the two at a time on a single panel, so the order of the
    // steps matters.
    void kind5ServerRowsFollowHostAndFirmware()
    {
        ExternalModule4G_2GWgt panel;
        // A new panel is a server: no server address, port or heartbeat.
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));

        panel.set_version_communication_soft(comm_version(6, 9));
        panel.set_host_type(HOST_CLIENT);
        QVERIFY(row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(row_shown(panel, "lblPort", "edtPort"));
        QVERIFY(row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        auto *host = child<QComboBox>(panel, "cmbHostType");
        // The item is found by its data and not by its position, so the order of the list is free
        // to change. This is the user's way of choosing the role; set_host_type() above is the
        // meter's.
        host->setCurrentIndex(host->findData(int(HOST_SERVER)));
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(!row_shown(panel, "lblPort", "edtPort"));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));

        // Back to the client role before the version drops, so that the rows vanish at 6.8 because
        // of the version and not because of the role.
        host->setCurrentIndex(host->findData(int(HOST_CLIENT)));
        panel.set_version_communication_soft(comm_version(6, 8));
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(!row_shown(panel, "lblHostType", "cmbHostType"));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        // The host role read from the meter shows the rows again, but below 6.9 they stay locked.
        panel.set_host_type(HOST_CLIENT);
        QVERIFY(row_shown(panel, "lblServer", "edtServer"));
        QVERIFY(row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        panel.enable_elements(true);
        QVERIFY(!enabled(panel, "edtServer"));
        QVERIFY(!enabled(panel, "edtPort"));
        // The access point has no such bound and shows that the lock is open while address and
        // port stay locked.
        QVERIFY(enabled(panel, "edtApn"));
        panel.set_version_communication_soft(comm_version(6, 9));
        panel.enable_elements(true);
        QVERIFY(enabled(panel, "edtServer"));
        QVERIFY(enabled(panel, "edtPort"));
        QCOMPARE(panel.get_2g_settings().host_type, HOST_CLIENT);
    }

    // The role is left as in a new panel, a server, so the authentication row depends on the
    // version alone, unlike the server rows.
    void kind5AuthRowWaitsFor67()
    {
        ExternalModule4G_2GWgt panel;
        panel.set_version_communication_soft(comm_version(6, 6));
        QVERIFY(!row_shown(panel, "lblAuth", "cmbAuth"));
        panel.set_version_communication_soft(comm_version(6, 7));
        QVERIFY(row_shown(panel, "lblAuth", "cmbAuth"));
    }

    void kind5Record()
    {
        ExternalModule4G_2GWgt panel;
        // At 7.5 the network row is shown and the antenna counts, so each value set below can
        // reach the record.
        panel.set_version_communication_soft(comm_version(7, 5));
        Settings_External_Module in;
        in.apn = "internet";
        in.login = "user";
        in.password = "secret";
        in.server = "127.0.0.1";
        in.port = 5020;
        in.heartbeat_interval = 15;
        // The record supplies the access point, server, port and heartbeat. Role, SIM,
        // authentication, network and antenna are given through their own setters, and
        // get_2g_settings() has to bring both groups together.
        panel.set_2g_settings(in);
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
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(15));
        QCOMPARE(s.host_type, HOST_CLIENT);
        QCOMPARE(s.active_sim, SIM_2);
        QCOMPARE(s.auth_type, AUTH_CHAP);
        QCOMPARE(s.network_type_4g_2g, NETWORK_4G_2G_4G);
        QCOMPARE(s.antenna, ANTENNA_EXTERNAL);
        // Authentication and role values no item carries keep the selection; the authentication list offers PAP
        // and CHAP only. A network the list does not hold is shown as no item with the note, and written back.
        panel.set_SIM_auth_type_SideSIM(AUTH_NONE);
        panel.set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi(0x30));
        panel.set_host_type(HOST_NOT_CHOSEN);
        QCOMPARE(panel.get_2g_settings().auth_type, AUTH_CHAP);
        QCOMPARE(int(panel.get_2g_settings().network_type_4g_2g), 0x30);
        QCOMPARE(child<QComboBox>(panel, "cmbNetwork")->currentIndex(), -1);
        QVERIFY(!child<QLabel>(panel, "note_network")->isHidden());
        // The list keeps the client role, and so does the record, even though the server rows are
        // found hidden below: the rows follow the value passed to the setter, the record follows
        // the selection.
        QCOMPARE(panel.get_2g_settings().host_type, HOST_CLIENT);
        QCOMPARE(child<QComboBox>(panel, "cmbAuth")->count(), 2);
        // A role that is not Клиент hides the server rows.
        QVERIFY(!row_shown(panel, "lblServer", "edtServer"));
    }

    // The relay box is visible on a new panel and from 7.7 on. Heartbeat and authentication are
    // already there at 7.6, so the first change of version affects the box alone.
    void kind6GateAndRows()
    {
        ExternalModule4G_2G_NBFiWgt panel;
        auto *gate = child<NBFiGateSettingsWgt>(panel, "gateBox");
        QCOMPARE(gate->title(), QString("Параметры ретрансляции NB-Fi"));
        QVERIFY(!gate->isHidden());
        panel.set_version_communication_soft(comm_version(7, 6));
        QVERIFY(gate->isHidden());
        QVERIFY(row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        QVERIFY(row_shown(panel, "lblAuth", "cmbAuth"));
        panel.set_version_communication_soft(comm_version(7, 7));
        QVERIFY(!gate->isHidden());
        panel.set_version_communication_soft(comm_version(6, 8));
        QVERIFY(!row_shown(panel, "lblHeartbeat", "heartbeatBox"));
        QVERIFY(!row_shown(panel, "lblAntenna", "cmbAntenna"));
        // Server address and port follow the lock without a version gate.
        panel.enable_elements(true);
        QVERIFY(enabled(panel, "edtServer"));
        // The version is still 6.8 here, below 7.7: on this panel the box's enabled state follows
        // the lock, whatever the version says about showing it.
        QVERIFY(gate->isEnabled());
        panel.enable_elements(false);
        QVERIFY(!enabled(panel, "edtServer"));
        QVERIFY(!gate->isEnabled());
        // The gate values pass through the box.
        panel.set_connection_rate_short(0x0D);
        panel.set_UL_frequency(868900000);
        QCOMPARE(panel.get_connection_rate_short(), uchar(0x0D));
        QCOMPARE(panel.get_UL_frequency(), 868900000u);
        panel.set_checked_checkbox_NBFi_Gate();
        QVERIFY(panel.is_need_write_connection_rate_short_UL_frequency());
        // Choosing a country replaces the frequency set before: 868900000 becomes 863900000. A
        // frequency that is to be kept must be set after the country.
        panel.set_freq_range_country(Kz);
        QCOMPARE(panel.get_UL_frequency(), 863900000u);
    }

    // Only the TCP server mode locks address and port. The relay box opens only for the two NB-Fi
    // modes, and only at 7.7; at 7.6 it is hidden and keeps the locked state of a new panel.
    void kind7ExchangeModeEnablesServerAndGate_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("gate"); // enabled at 7.7; left as it was at 7.6
        QTest::newRow("7.7 server") << 7 << int(SIM7070_TCP_SERVER) << false << false;
        QTest::newRow("7.7 client") << 7 << int(SIM7070_TCP_CLIENT) << true << false;
        QTest::newRow("7.7 nbfi standard") << 7 << int(SIM7070_NBFI_STANDARD) << true << true;
        QTest::newRow("7.7 nbfi accelerated") << 7 << int(SIM7070_NBFI_ACCELERATED) << true << true;
        QTest::newRow("7.6 nbfi standard") << 6 << int(SIM7070_NBFI_STANDARD) << true << false;
        QTest::newRow("7.6 client") << 6 << int(SIM7070_TCP_CLIENT) << true << false;
    }

    void kind7ExchangeModeEnablesServerAndGate()
    {
        QFETCH(int, minor);
        QFETCH(int, mode);
        QFETCH(bool, server);
        QFETCH(bool, gate);
        ExternalModule2G_NB_IoTWgt panel;
        auto *box = child<NBFiGateSettingsWgt>(panel, "gateBox");
        // A new panel is a TCP server: address and port locked, relay box shown but locked.
        QVERIFY(!enabled(panel, "edtServer"));
        QVERIFY(!box->isHidden() && !box->isEnabled());
        panel.set_version_communication_soft(comm_version(7, minor));
        QCOMPARE(box->isHidden(), minor < 7);
        panel.enable_elements(true);
        // Set after the lock is opened, so that the mode has the last word on which inputs are
        // enabled.
        panel.set_work_mode_network(SIM7070_ChannelMode(mode));
        QCOMPARE(enabled(panel, "edtServer"), server);
        QCOMPARE(enabled(panel, "edtPort"), server);
        QCOMPARE(box->isEnabled(), gate);
        QCOMPARE(panel.get_2g_settings().work_mode_sim7070, SIM7070_ChannelMode(mode));
        // The lock follows the mode too; the relay box is left to the mode.
        panel.enable_elements(false);
        QVERIFY(!enabled(panel, "edtServer"));
        QCOMPARE(box->isEnabled(), gate);
        // Works the fields out from the mode again. The lock was closed just before, and the
        // address still opens in each mode other than TCP server, so a caller that wants the panel
        // locked must call enable_elements(false) after this.
        panel.actualize_enable_state_widgets();
        QCOMPARE(enabled(panel, "edtServer"), server);
        // Back to a TCP mode locks the relay box again at 7.7.
        panel.set_work_mode_network(SIM7070_TCP_CLIENT);
        QVERIFY(!box->isEnabled());
    }

    // Follows one panel through known values, values its lists do not hold, an empty server
    // address and clearing. The known network and mode are put back before the address checks, so
    // the later steps start from ordinary selections.
    void kind7RecordAndLists()
    {
        ExternalModule2G_NB_IoTWgt panel;
        panel.set_version_communication_soft(comm_version(7, 7));
        QCOMPARE(child<QComboBox>(panel, "cmbExchangeMode")->itemText(3), QString("NB-Fi-ускоренный"));
        // The mode number travels in the item data and is unrelated to the row: the item at index
        // 3 carries 96.
        QCOMPARE(child<QComboBox>(panel, "cmbExchangeMode")->itemData(3).toInt(), 96);
        panel.set_work_mode_network(SIM7070_NBFI_ACCELERATED);
        panel.set_choosed_network_type(NETWORK_2G_NB_IOT_NB_IOT);
        panel.set_SIM_auth_type_SideSIM(AUTH_CHAP); // from the flag byte, so that a write keeps it
        panel.set_active_SIM(SIM_2);
        panel.set_antenna_type(ANTENNA_EXTERNAL);
        Settings_External_Module in;
        in.apn = "nb.apn";
        in.server = "127.0.0.1";
        in.port = 8080;
        in.heartbeat_interval = 30;
        // This panel has a second way in for a record. It fills the same fields as
        // set_2g_settings() and differs in how it treats an empty server address, as shown below.
        panel.set_2g_iot_settings(in);
        Settings_External_Module s = panel.get_2g_settings();
        QCOMPARE(s.work_mode_sim7070, SIM7070_NBFI_ACCELERATED);
        QCOMPARE(s.network_type, NETWORK_2G_NB_IOT_NB_IOT);
        QCOMPARE(s.auth_type, AUTH_CHAP);
        QCOMPARE(s.active_sim, SIM_2);
        QCOMPARE(s.antenna, ANTENNA_EXTERNAL);
        QCOMPARE(s.apn, QString("nb.apn"));
        QCOMPARE(s.server, QString("127.0.0.1"));
        QCOMPARE(s.port, uint16_t(8080));
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(30));
        // An unknown network or mode shows no item and the note, and is written back as the module holds it.
        panel.set_choosed_network_type(Mobile_Network_Types_for_2G_NB_IoT(0x18));
        panel.set_work_mode_network(SIM7070_ChannelMode(0x70));
        QCOMPARE(int(panel.get_2g_settings().network_type), 0x18);
        QCOMPARE(int(panel.get_2g_settings().work_mode_sim7070), 0x70);
        QVERIFY(!child<QLabel>(panel, "note_network")->isHidden());
        QVERIFY(!child<QLabel>(panel, "note_exchange_mode")->isHidden());
        panel.set_choosed_network_type(NETWORK_2G_NB_IOT_NB_IOT);
        panel.set_work_mode_network(SIM7070_NBFI_ACCELERATED);
        // The module's own answer takes an empty server address; the others' answers do not.
        in.server.clear();
        in.port = 0;
        panel.set_2g_settings(in);
        QCOMPARE(panel.get_2g_settings().server, QString("127.0.0.1"));
        panel.set_2g_iot_settings(in);
        s = panel.get_2g_settings();
        QVERIFY(s.server.isEmpty());
        // Port 0 is skipped by both ways in, so 8080 survives even where the empty address is
        // taken.
        QCOMPARE(s.port, uint16_t(8080));
        // Clearing leaves the heartbeat alone.
        panel.clear_data();
        s = panel.get_2g_settings();
        QVERIFY(s.apn.isEmpty() && s.server.isEmpty());
        QCOMPARE(s.port, uint16_t(0));
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(30));
    }

    void kind10FirmwareVersion()
    {
        ExternalModuleKestor2G4GWgt panel;
        auto *edit = child<QLineEdit>(panel, "edtModuleFirmware");
        QVERIFY(edit->isReadOnly());
        // Six characters of code 8 are the sign that the module did not answer, and the panel
        // shows a message in their place. The match is exact: five of them, further down, are
        // displayed as they came.
        panel.set_module_firmware_version(QString(6, QChar(0x08)));
        QCOMPARE(edit->text(), QString("Модуль не отвечает или отсутствует."));
        panel.set_module_firmware_version("A7670E_1.2");
        QCOMPARE(edit->text(), QString("A7670E_1.2"));
        panel.set_module_firmware_version(QString(5, QChar(0x08)));
        QCOMPARE(edit->text(), QString(5, QChar(0x08)));
        panel.set_version_communication_soft(comm_version(8, 1));
        QVERIFY(!row_shown(panel, "lblModuleFirmware", "edtModuleFirmware"));
        panel.set_version_communication_soft(comm_version(8, 2));
        QVERIFY(row_shown(panel, "lblModuleFirmware", "edtModuleFirmware"));
        // Kind 6's gates hold too.
        QVERIFY(!child<NBFiGateSettingsWgt>(panel, "gateBox")->isHidden());
        // The box was visible at 8.2, although the minor 2 is below 7: the 7.7 bound compares the
        // major number first. At 7.6 it has to go.
        panel.set_version_communication_soft(comm_version(7, 6));
        QVERIFY(child<NBFiGateSettingsWgt>(panel, "gateBox")->isHidden());
    }

    // The role decides only about the remote address and port, which a client needs to reach its
    // server; the local port and the type list stay open in both roles.
    void kind10ConnectionTypeLocksServer_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<bool>("serverWhenUnlocked");
        QTest::newRow("client") << int(HOST_CLIENT) << true;
        QTest::newRow("server") << int(HOST_SERVER) << false;
    }

    // Closes the lock, opens it, then switches the type, to show that lock and type act together.
    // Each row ends in the opposite role, so both directions of the switch are covered.
    void kind10ConnectionTypeLocksServer()
    {
        QFETCH(int, host);
        QFETCH(bool, serverWhenUnlocked);
        ExternalModuleKestor2G4GWgt panel;
        panel.set_version_communication_soft(comm_version(8, 2));
        panel.set_host_type(HostType(host));
        panel.enable_elements(false);
        // The same name is passed as the message, so a failure tells which field of the loop
        // stayed enabled.
        for (const char *name : {"edtServer", "edtPort", "edtLocalPort", "cmbConnectionType", "edtApn"})
            QVERIFY2(!enabled(panel, name), name);
        panel.enable_elements(true);
        QCOMPARE(enabled(panel, "edtServer"), serverWhenUnlocked);
        QCOMPARE(enabled(panel, "edtPort"), serverWhenUnlocked);
        QVERIFY(enabled(panel, "edtLocalPort"));
        QVERIFY(enabled(panel, "cmbConnectionType"));
        // Choosing the other type switches the server address over; the record carries the type.
        auto *type = child<QComboBox>(panel, "cmbConnectionType");
        type->setCurrentIndex(type->findData(host == HOST_CLIENT ? int(HOST_SERVER) : int(HOST_CLIENT)));
        // No call to enable_elements() comes between: choosing a type updates the address field by
        // itself while the lock is open.
        QCOMPARE(enabled(panel, "edtServer"), !serverWhenUnlocked);
        QCOMPARE(panel.get_2g_settings().host_type, host == HOST_CLIENT ? HOST_SERVER : HOST_CLIENT);
        // The separate getter and the record must give the same role, whichever of them a caller
        // uses.
        QCOMPARE(panel.get_connection_type(), panel.get_2g_settings().host_type);
        // A value no item carries changes nothing.
        panel.set_host_type(HOST_NOT_CHOSEN);
        QCOMPARE(enabled(panel, "edtServer"), !serverWhenUnlocked);
    }

    void kind10Record()
    {
        ExternalModuleKestor2G4GWgt panel;
        auto *local = child<QLineEdit>(panel, "edtLocalPort");
        // An empty local port field is recorded as 0, so 0 stands for "none". This is why a 0 from
        // the meter, further down, does not overwrite the field.
        QCOMPARE(panel.get_2g_settings().local_port, uint16_t(0));
        Settings_External_Module in;
        in.apn = "internet";
        in.server = "127.0.0.1";
        in.port = 4059;
        in.local_port = 502;
        in.nbfi_mode = 1;
        panel.set_2g_settings(in);
        panel.set_host_type(HOST_CLIENT);
        Settings_External_Module s = panel.get_2g_settings();
        QCOMPARE(s.local_port, uint16_t(502));
        QCOMPARE(s.nbfi_mode, uint8_t(1));
        QCOMPARE(s.host_type, HOST_CLIENT);
        QCOMPARE(s.port, uint16_t(4059));
        QCOMPARE(s.apn, QString("internet"));
        // The record passed in had no heartbeat. This kind then leaves its box alone, and a new
        // panel starts with the default checked, which is recorded as 0.
        QCOMPARE(s.heartbeat_interval, std::optional<uint16_t>(0));
        // Local port 0 keeps the field; clearing empties it.
        in.local_port = 0;
        panel.set_2g_settings(in);
        QCOMPARE(local->text(), QString("502"));
        panel.clear_data();
        QVERIFY(local->text().isEmpty());
        QCOMPARE(panel.get_2g_settings().local_port, uint16_t(0));
        QVERIFY(panel.get_2g_settings().server.isEmpty());
    }
};

} // namespace tst_module_cellular_panels

// The class is declared in a source file and uses Q_OBJECT, so the generated .moc file has to be
// included after it; without that line its meta-object code would be missing at link time.
KESTOR_TEST_MAIN(tst_module_cellular_panels::tst_ModuleCellularPanels)
#include "tst_module_cellular_panels.moc"
