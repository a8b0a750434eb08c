// The settings tab on the real DLMS client against the meter simulator, through an in-process byte relay: the key
// transfer as the meter receives and unwraps it, and the SPODES write that ends with the restart.

#include "dlms/guruxcontroller.h"
#include "firmware/firmware_commands.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/settings_objects.h"
#include "settings/security_setup_settings_wgt.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_slots.h"
#include "support/computer_time_zone.h"
#include "support/date_time_fields.h"
#include "support/pages/settings_tab_sim_rig.h"

#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace tst_settings_sim {

namespace {

QByteArray qbytes(const cosem::Bytes &b)
{
    return SimRig::qbytes(b);
}

// The tab on the real DLMS client and the simulator, with the settings of the maker's meter behind its commands, told
// of the meter as client 32; each test starts its own exchange.
struct Rig : SettingsTabSimRig
{
    // Clears the request log once the connection stands, so requests() returns only what the test
    // itself caused. The counts and fixed indexes checked later rely on this. A failed connect
    // returns false and leaves the log alone, so callers wrap the call in QVERIFY.
    bool associate()
    {
        if (!connect(32))
            return false;
        kit.sim->clearRequests();
        return true;
    }

    // Copies the matching records in the order they were logged. An index into the result is a
    // position within one kind, so it says nothing about the order between, say, a Set and a
    // Vendor request.
    std::vector<metersim::RequestRecord> requests(metersim::RequestKind kind) const
    {
        std::vector<metersim::RequestRecord> out;
        for (const auto &r : kit.sim->requests())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data fills the rows
// for the test of the same name. The tests share one end signal: signal_disable_tab_kn last
// emitted with false means the tabs are released.
class TestSettingsSim : public QObject
{
    Q_OBJECT

private slots:
    void key_transfer_reaches_the_security_setup()
    {
        Rig rig;
        QVERIFY(rig.associate());
        auto *page = rig.tab.security_page();
        page->findChild<QLineEdit *>(QStringLiteral("kek_for_encrypt"))
            ->setText(QStringLiteral("000102030405060708090A0B0C0D0E0F"));
        page->findChild<QLineEdit *>(QStringLiteral("block_cipher_key"))
            ->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
        // Connected before the write starts, so that no lock or release is missed.
        QSignalSpy locks(&rig.tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        rig.tab.write_security_setup_keys();
        QTRY_VERIFY(!locks.isEmpty() && !locks.last().at(0).toBool());

        const auto actions = rig.requests(metersim::RequestKind::Action);
        QCOMPARE(int(actions.size()), 1);
        QCOMPARE(actions[0].target.ln, metersim::obis("0.0.43.0.2.255"));
        QCOMPARE(int(actions[0].target.index), 2);
        QCOMPARE(actions[0].result, 0);
        // The method's parameter is a list of key entries, each holding a key id and the wrapped
        // key; the first entry is taken here.
        const cosem::Value &item = actions[0].value.items().at(0);
        // Key id 0 is the global unicast encryption key in DLMS.
        QCOMPARE(int(item.items().at(0).toInt64()), 0);
        // The wrapped key of RFC 3394, section 4.1.
        QCOMPARE(qbytes(item.items().at(1).bytes()),
                 QByteArray::fromHex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"));
        // The simulator's own unwrapped copy: the 24 bytes sent must give back the 16 bytes typed
        // in, which happens only if both sides use the same key-encrypting key.
        QCOMPARE(qbytes(rig.settings.keys.at(0)), QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    }

    // The meter's clock with fields not specified: the page shows its wall time unless its date or time of day is
    // incomplete, when the editor keeps what it showed.
    void clock_time_fields_data() { date_time_fields::add_rows(); }
    void clock_time_fields()
    {
        QFETCH(int, field_case);
        // The row carries only an index into cases(), so the shared table stays the one source of
        // both the clock change and the expected result.
        const date_time_fields::Case &c = date_time_fields::cases()[size_t(field_case)];
        Rig rig;
        rig.kit.sim->config().clockFields = c.change;
        QVERIFY(rig.associate());
        // A date far from the simulator's clock, so an editor left untouched can be told from one
        // that was filled by the read.
        const QDateTime before(QDate(2001, 2, 3), QTime(4, 5, 6));
        rig.tab.date_time_page()->set_date_time(before);
        QSignalSpy locks(&rig.tab, &widget_meter_settings::signal_disable_tab_kn);
        rig.tab.read_date_time_params();
        QTRY_VERIFY_WITH_TIMEOUT(!locks.isEmpty() && !locks.last().at(0).toBool() && !rig.tab.transmitt(), 30000);
        const QDateTime meter(QDate(2026, 12, 15), QTime(10, 0)); // the simulator's clock
        QCOMPARE(rig.tab.date_time_page()->get_date_time(), c.wall_time_kept ? meter : before);
    }

    // A meter clock at a wall time the computer's zone skips (spring forward) is shown, and written back, as it is.
    void clock_in_the_computers_spring_gap_data()
    {
        QTest::addColumn<QByteArray>("computer");
        QTest::addColumn<QDate>("day");
        // On this day Berlin's clocks jump from 02:00 to 03:00, so 02:30:15 does not exist there;
        // New York does the same on the date below.
        QTest::newRow("Europe/Berlin") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29);
        QTest::newRow("America/New_York") << QByteArray("America/New_York") << QDate(2026, 3, 8);
    }
    void clock_in_the_computers_spring_gap()
    {
        QFETCH(QByteArray, computer);
        QFETCH(QDate, day);
        // Declared before the rig, so the tab is built under this zone and is destroyed before the
        // zone object.
        ComputerTimeZone zone(computer.constData());
        Rig rig;
        // UTC serves as a plain calendar without gaps: the meter's wall time becomes a count of
        // seconds with no shift by the computer's zone.
        const int64_t meter_time = QDateTime(day, QTime(2, 30, 15), Qt::UTC).toSecsSinceEpoch();
        rig.kit.sim->setClock(meter_time);
        QVERIFY(rig.associate());
        QSignalSpy locks(&rig.tab, &widget_meter_settings::signal_disable_tab_kn);
        // Waits for a release newer than the first `before` signals. Without the count, the
        // release that ended the read would pass at once for the end of the write.
        const auto ended = [&](int before) {
            return QTest::qWaitFor(
                [&] { return locks.count() > before && !locks.last().at(0).toBool() && !rig.tab.transmitt(); }, 30000);
        };
        rig.tab.read_date_time_params();
        QVERIFY(ended(0));
        auto *editor = rig.tab.date_time_page()->findChild<QDateTimeEdit *>(QStringLiteral("date_time"));
        QVERIFY(editor);
        QCOMPARE(editor->text(), day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 02:30:15"));

        // Moves the clock away from the expected value, so the last comparison can pass only if
        // the write really set it.
        rig.kit.sim->setClock(0);
        const int before = locks.count();
        rig.tab.write_meter_date_time_spodes();
        QVERIFY(ended(before));
        QCOMPARE(rig.kit.sim->clock(), meter_time);
    }

    // "Записать системную дату и время" sets the meter to the current instant on its own wall clock once its time
    // zone was read on this association, whatever the computer's zone; before that, to the computer's wall clock.
    void system_time_in_the_meters_zone_data()
    {
        QTest::addColumn<QByteArray>("computer");
        QTest::addColumn<int>("meter_zone");
        QTest::addColumn<bool>("zone_read");
        for (const char *computer : {"Europe/Moscow", "UTC"})
            for (int zone : {180, 300, 0})
                QTest::addRow("computer %s, meter %+d min", computer, zone) << QByteArray(computer) << zone << true;
        // The meter holds 300 minutes while Moscow is at 180, so using the unread zone would miss
        // the expected time by two hours.
        QTest::newRow("computer Europe/Moscow, meter zone not read") << QByteArray("Europe/Moscow") << 300 << false;
    }
    void system_time_in_the_meters_zone()
    {
        QFETCH(QByteArray, computer);
        QFETCH(int, meter_zone);
        QFETCH(bool, zone_read);
        ComputerTimeZone zone(computer.constData());
        Rig rig;
        // Attribute 3 of the DLMS clock object (class 8) is its time zone in minutes; positive
        // values are added to UTC in the expectation below.
        QVERIFY(rig.kit.sim->setValue(8, "0.0.1.0.0.255", 3, cosem::Value::int16(int16_t(meter_zone))));
        QVERIFY(rig.associate());
        QSignalSpy locks(&rig.tab, &widget_meter_settings::signal_disable_tab_kn);
        const auto ended = [&](int before) {
            return QTest::qWaitFor(
                [&] { return locks.count() > before && !locks.last().at(0).toBool() && !rig.tab.transmitt(); }, 30000);
        };
        if (zone_read) {
            rig.tab.read_date_time_params();
            QVERIFY(ended(0));
            QCOMPARE(int(rig.tab.date_time_page()->get_time_zone()), meter_zone);
        }
        auto *button = rig.tab.date_time_page()->findChild<QPushButton *>(QStringLiteral("btn_write_system"));
        QVERIFY(button);
        // click() does nothing on a disabled button, so it is enabled whatever state the page left
        // it in.
        button->setEnabled(true);
        const int before = locks.count();
        const QDateTime now = QDateTime::currentDateTime();
        button->click();
        QVERIFY(ended(before));
        // The meter's wall clock in calendar seconds.
        const qint64 expected =
            zone_read ? now.toSecsSinceEpoch() + meter_zone * 60 : now.toSecsSinceEpoch() + now.offsetFromUtc();
        // At 09:00 UTC a zone of 300 read from the meter gives 14:00, and an unread one on a
        // Moscow computer gives 12:00. The five seconds cover the time between taking `now` and
        // the meter being set.
        QVERIFY2(qAbs(rig.kit.sim->clock() - expected) <= 5,
                 qPrintable(QStringLiteral("meter %1, expected %2")
                                .arg(QDateTime::fromSecsSinceEpoch(rig.kit.sim->clock(), Qt::UTC).toString())
                                .arg(QDateTime::fromSecsSinceEpoch(expected, Qt::UTC).toString())));
    }

    void spodes_write_ends_with_the_restart()
    {
        Rig rig;
        QVERIFY(rig.associate());
        QSignalSpy disconnect(&rig.tab, &widget_meter_settings::signal_disconnect);
        QVERIFY(disconnect.isValid());
        rig.tab.spodes_page()->set_attepts_count(5);
        rig.tab.spodes_page()->set_ban_time(900);
        rig.tab.spodes_page()->set_spodes_address(300);
        QElapsedTimer since_restart;
        // Set before the write, as the restart comes during it. The timer stays invalid until
        // start(), so isValid() below also proves that the restart happened.
        rig.settings.onRestart = [&]() { since_restart.start(); };
        rig.tab.write_spodes_params();
        QTRY_COMPARE_WITH_TIMEOUT(disconnect.count(), 1, 20000);
        QVERIFY(since_restart.isValid());
        // The tab must not report the disconnect right after the restart. The time is read once
        // the polling wait sees the signal, so it can be slightly longer than the real gap.
        QVERIFY2(since_restart.elapsed() >= 450, QByteArray::number(since_restart.elapsed()).constData());

        const auto sets = rig.requests(metersim::RequestKind::Set);
        QCOMPARE(int(sets.size()), 2);
        QCOMPARE(int(sets[0].target.index), 2);
        QCOMPARE(sets[0].result, 0);
        QCOMPARE(int(sets[1].target.index), 9);
        QCOMPARE(int(sets[1].value.toInt64()), 300);
        const auto vendor = rig.requests(metersim::RequestKind::Vendor);
        QCOMPARE(int(vendor.size()), 3);
        // The limits travel in one command: 05 is the five attempts and 00000384 is the ban time
        // of 900.
        QCOMPARE(qbytes(vendor[0].command), QByteArray::fromHex("EF530500000384"));
        QCOMPARE(qbytes(vendor[1].command).left(2), QByteArray::fromHex("EF50"));
        // The reboot must be the last of the vendor commands, after both parameter commands.
        QCOMPARE(qbytes(vendor[2].command), firmware_command_bytes(FW_CMD_REBOOT));
        QCOMPARE(rig.settings.restarts(), 1);
        QCOMPARE(int(rig.settings.loginAttempts), 5);
        QVERIFY(rig.tab.is_rebooting_meter());
    }
};

} // namespace tst_settings_sim

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
KESTOR_TEST_MAIN(tst_settings_sim::TestSettingsSim)
#include "tst_settings_sim.moc"
