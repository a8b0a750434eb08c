// A group reading through the real main window: the panel set to the NB-Fi v4 modem with group reading, the modem
// simulator on a pty pair and the meter simulator behind its radio, answering as each meter of the list. However the
// first run of the list 1001, 1002, 1003 ends (finished, "Отключить" while 1001's link is released, the link lost
// after 1001, "Стоп", "Стоп" while 1001's link is released), the same list run again reads each meter once, in order,
// and leaves nothing pending. So it does when the list is run again at once after "Отключить", inside the same call,
// before the window has heard that the link closed: the late end of the old link closes nothing of the new run.
//
// A meter of the list that does not get through (silent behind the modem, the modem itself frozen, a meter that
// refuses the password) is named in the status while it is tried, with the word that it does not answer before the
// run moves on; a refusal is written in the meter's cell, and the run goes on to the next meter without a box.

#include "connection/device_connector.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "reading/group_meters_table_model.h"
#include "reading/group_meters_wgt.h"
#include "support/device_sims/nbfi_v4_sim.h"
#include "support/link_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace tst_group_run_e2e {

namespace {

const std::vector<uint32_t> list{1001, 1002, 1003};

// Short waits of the modem link and of the DLMS client for the meters that do not get through: the client gives up
// the association first, then the modem link its first answer, then the watchdog the meter. Long enough that a
// meter that does answer is not given up on a loaded machine (which would try it once more).
constexpr int answer_ms = 700;
constexpr int first_answer_ms = 3000;
constexpr int modem_command_ms = 3200;
constexpr int watchdog_ms = 8000;

// The window on the group link: every meter the controller moves to answers through the modem as that meter.
class GroupWindow
{
public:
    bool open()
    {
        if (!pty.start() || !modem.open(pty.end_b()))
            return false;
        modem.meter().answer_with(link_steps::meter_behind_modem(f.sim));
        DeviceConnectorWgt *panel = MainWindowOnSim::panel();
        if (!panel)
            return false;
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = NBFIV4_TYPE2;
        params.ClientAddr = 32;
        params.Password = f.password;
        params.IsNoAddress = true;
        panel->set_connection_params(params);
        auto *kinds = panel->findChild<QComboBox *>(QStringLiteral("cmbUSBType"));
        if (!kinds)
            return false;
        kinds->setCurrentIndex(kinds->findData(static_cast<int>(NBFIV4_TYPE2_GROUP)));
        link_steps::choose_port(*panel, pty.end_a());
        if (panel->get_connection_type() != NBFIV4_TYPE2_GROUP || panel->get_current_port_name() != pty.end_a())
            return false;
        emit panel->change_main_window(3); // the group page
        press = panel->findChild<QPushButton *>(QStringLiteral("btnConnect"));
        QObject::connect(
            f.controller(), &ConnectionController::sgn_current_exchange_meter_number_changed, &modem,
            [this](uint32_t meter) {
                if (meter == 0)
                    return;
                current = meter;
                modem.set_meter_modem_id(meter);
            },
            Qt::DirectConnection);
        QObject::connect(
            f.reader(), &DataInfoController::signal_end_of_read, &modem, [this] { read << current; },
            Qt::DirectConnection);
        return press != nullptr;
    }

    // Loads the list and connects ("Соединение"; on a link still open, the connect of the controller).
    void run_list()
    {
        read.clear();
        f.controller()->set_list_meters(list);
        if (MainWindowOnSim::panel()->is_connect_pressed())
            f.controller()->btnConnectToDeviceClicked(true);
        else
            press->click();
    }

    MainWindowOnSim f;
    SocatPtyPair pty;
    NbfiV4Sim modem;
    QPushButton *press = nullptr;
    uint32_t current = 0;
    QList<uint32_t> read; // the meters whose identity read ended, in order
};

// What the cell of the serial number shows for a meter of the group grid.
QVariant serial_cell(MainWindowOnSim &f, uint32_t meter)
{
    GroupMetersTableModel *model = f.child<GroupMetersWgt>()->model();
    const int row = model->find_row_parameter(QStringLiteral("0.0.96.1.0.255"));
    const int column = model->find_column_meter(meter);
    if (row < 0 || column < 0)
        return QVariant(QStringLiteral("no cell"));
    return model->data(model->index(row, column), Qt::DisplayRole);
}

} // namespace

class TestGroupRunE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { link_steps::register_link_types(); }
    void init() { MessageBoxes::clear(); }

    void each_end_then_the_list_again_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("finished") << "finished";
        QTest::newRow("Отключить while 1001's link is released") << "disconnect in release";
        QTest::newRow("Отключить while 1001's link is released, the list again at once") << "disconnect, again at once";
        QTest::newRow("link lost after 1001") << "lost";
        QTest::newRow("Стоп while 1002 is connected") << "stop";
        QTest::newRow("Стоп while 1001's link is released") << "stop in release";
    }
    void each_end_then_the_list_again()
    {
        QFETCH(QString, end);
        const bool again_at_once = end == QLatin1String("disconnect, again at once");
        GroupWindow g;
        QVERIFY(g.open());
        MainWindowOnSim &f = g.f;
        QSignalSpy ended(f.controller(), &ConnectionController::sgn_end_of_read_meters);
        QSignalSpy releases(f.controller(), &ConnectionController::signal_release_link);

        // The first run, ended as the row says once meter 1001 is read.
        bool first_run = true;
        size_t released_before = 0;
        QObject *hooks = new QObject(f.controller());
        QObject::connect(
            f.controller(), &ConnectionController::signal_release_link, hooks,
            [&] {
                if (!first_run)
                    return;
                released_before = f.sim.releasedLinks();
                if (end == QLatin1String("disconnect in release") || again_at_once)
                    g.press->click(); // "Отключить"
                else if (end == QLatin1String("stop in release"))
                    f.child<QAction>("action_stop")->trigger();
                if (again_at_once) {
                    // "Соединение" pressed before any call the disconnect queued has run.
                    first_run = false;
                    ended.clear();
                    g.run_list();
                }
            },
            Qt::QueuedConnection);
        QObject::connect(
            f.reader(), &DataInfoController::signal_end_of_read, hooks,
            [&] {
                if (first_run && end == QLatin1String("lost") && g.current == 1001)
                    f.controller()->get_active_connector()->disconnect_from_device(); // the modem's port is gone
            },
            Qt::DirectConnection);
        QObject::connect(
            f.controller(), &ConnectionController::sgn_current_exchange_meter_number_changed, hooks,
            [&](uint32_t meter) {
                if (first_run && end == QLatin1String("stop") && meter == 1002)
                    f.child<QAction>("action_stop")->trigger();
            },
            Qt::QueuedConnection);

        g.run_list();
        if (again_at_once) {
            // The list runs again from the disconnect's own call.
            QTRY_VERIFY_WITH_TIMEOUT(!first_run, MainWindowOnSim::long_wait_ms);
            // What the disconnect queued has run: the old link's end has not closed the new run's link.
            QVERIFY(run_queued_chain());
            QVERIFY(MainWindowOnSim::panel()->is_connect_pressed());
        } else if (end == QLatin1String("finished")) {
            QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, MainWindowOnSim::long_wait_ms);
            QCOMPARE(g.read, (QList<uint32_t>{1001, 1002, 1003}));
        } else if (end == QLatin1String("stop")) {
            // "Стоп" keeps a link that is open; no meter after 1002 is connected.
            QTRY_VERIFY_WITH_TIMEOUT(g.current == 1002 && !f.reader()->transmitt(), MainWindowOnSim::long_wait_ms);
            QVERIFY(run_queued_calls());
            QVERIFY(outlast_timer(ConnectionController::release_wait_ms));
            QVERIFY(run_queued_calls());
            QCOMPARE(g.current, 1002u);
            QCOMPARE(g.read.value(0), 1001u);
        } else {
            // Every other end closes the link and gives the panel back.
            QTRY_VERIFY_WITH_TIMEOUT(!MainWindowOnSim::panel()->is_connect_pressed(), MainWindowOnSim::long_wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected() && !f.controller()->get_active_connector(),
                                     MainWindowOnSim::long_wait_ms);
            QVERIFY(run_queued_calls());
            QCOMPARE(g.read.value(0), 1001u);
        }
        if (end == QLatin1String("stop in release")) {
            // The DISC of 1001 went out once: the stop closed the link without a second one; the stop is told as a
            // stop, not "Готов".
            QCOMPARE(releases.count(), 1);
            QTRY_VERIFY_WITH_TIMEOUT(f.sim.releasedLinks() > released_before, MainWindowOnSim::long_wait_ms);
            QVERIFY(f.status() != QStringLiteral("Готов"));
            QVERIFY2(f.status().contains(QStringLiteral("остановлено")), qPrintable(f.status()));
            QVERIFY(run_queued_calls());
            QVERIFY2(f.status().contains(QStringLiteral("остановлено")), qPrintable(f.status()));
        }

        // The same list again: each meter once, in order, and the run's end the only one.
        if (!again_at_once) {
            first_run = false;
            ended.clear();
            g.run_list();
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 2 * MainWindowOnSim::long_wait_ms);
        QCOMPARE(g.read, (QList<uint32_t>{1001, 1002, 1003}));
        // Nothing of either run is still queued: a further end of a read connects no meter.
        QVERIFY(run_queued_calls());
        f.controller()->connect_next_meter();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, MainWindowOnSim::long_wait_ms);
        QVERIFY(run_queued_calls());
        QCOMPARE(g.read, (QList<uint32_t>{1001, 1002, 1003}));
        QCOMPARE(g.current, 1003u);
        f.controller()->slot_disconnect();
    }

    // Meter 1002 of the list does not get through; the one meter behind the modem answers as every other meter.
    void a_meter_not_getting_through_is_named_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QList<uint32_t>>("connects"); // the meters connected, in order
        QTest::addColumn<QList<uint32_t>>("read");     // the meters read, in order
        QTest::addColumn<QString>("cell");             // the serial-number cell of 1002 at the end
        QTest::addColumn<QString>("leaving");          // the status as the run leaves 1002
        QTest::newRow("1002 silent") << "silent" << 1 << QList<uint32_t>{1001, 1002, 1003, 1002}
                                     << QList<uint32_t>{1001, 1003} << "Нет связи"
                                     << "Счетчик 1002 не отвечает";
        QTest::newRow("the modem frozen from 1002 on")
            << "frozen" << 0 << QList<uint32_t>{1001, 1002, 1003} << QList<uint32_t>{1001} << "Нет связи"
            << "Счетчик 1002 не отвечает";
        QTest::newRow("1002 refuses the password")
            << "refuses" << 1 << QList<uint32_t>{1001, 1002, 1003} << QList<uint32_t>{1001, 1003} << "Неверный пароль"
            << "Счетчик 1002: неверный пароль";
    }
    void a_meter_not_getting_through_is_named()
    {
        QFETCH(QString, fault);
        QFETCH(int, attempts);
        QFETCH(QList<uint32_t>, connects);
        QFETCH(QList<uint32_t>, read);
        QFETCH(QString, cell);
        QFETCH(QString, leaving);
        const bool refuses = fault == QLatin1String("refuses");
        GroupWindow g;
        QVERIFY(g.open());
        MainWindowOnSim &f = g.f;
        QVERIFY(run_queued_calls()); // the window has taken the panel's link kind
        f.gurux()->set_tmr_wait_answer_interval(answer_ms);
        f.controller()->set_nbfiv4_waits(first_answer_ms, modem_command_ms, watchdog_ms);
        ConnectionMeterParams params;
        params.connect_attempts_number = uint16_t(attempts);
        f.controller()->set_connection_params(params);

        // Meter 1002 behind the modem: silent, or with a password of its own.
        metersim::MeterSimConfig other = f.sim.config();
        other.clients[32].secret = metersim::Bytes{'8', '7', '6', '5', '4', '3', '2', '1'};
        metersim::MeterSimulator refusing(other);
        const auto meter = link_steps::meter_behind_modem(f.sim);
        const auto refusing_meter = link_steps::meter_behind_modem(refusing);
        g.modem.meter().answer_with([&](const QByteArray &frame) {
            if (g.current != 1002)
                return meter(frame);
            if (fault == QLatin1String("silent"))
                return QList<QByteArray>();
            return refusing_meter(frame);
        });

        // The status whenever the modem takes a command for 1002, and as the run leaves 1002 and 1003.
        QStringList while_1002;
        QMap<uint32_t, QString> on_leaving;
        QList<uint32_t> connected;
        uint32_t tried = 0;
        std::unique_ptr<TimeBound> early, late;
        bool on_1002_early = false;
        bool left_1002_late = false;
        bool late_fired = false;
        bool left_1002 = false;
        const auto leave = [&] {
            if (tried != 0)
                on_leaving[tried] = f.status();
        };
        QObject *hooks = new QObject(f.controller());
        // Told before the window names the next meter.
        QObject::connect(
            f.controller(), &ConnectionController::sgn_current_exchange_meter_number_changed, hooks,
            [&](uint32_t next) {
                if (next == 0 || next == tried)
                    return;
                leave();
                if (tried == 1002)
                    left_1002 = true;
                tried = next;
            },
            Qt::DirectConnection);
        QObject::connect(
            f.controller(), &ConnectionController::sgn_group_meter_connecting, hooks,
            [&](uint32_t next) {
                connected << next;
                if (next != 1002 || connected.count(1002) > 1)
                    return;
                if (fault == QLatin1String("frozen"))
                    g.modem.set_silent(true);
                // The meter is left by the watchdog, not by the earlier give-ups of the client and the modem link.
                early = std::make_unique<TimeBound>(watchdog_ms / 2, [&] { on_1002_early = !left_1002; });
                late = std::make_unique<TimeBound>(2 * watchdog_ms, [&] {
                    left_1002_late = left_1002;
                    late_fired = true;
                });
            },
            Qt::DirectConnection);
        QObject::connect(f.controller(), &ConnectionController::sgn_no_connection_with_meters, hooks, leave,
                         Qt::DirectConnection);
        QObject::connect(
            &g.modem, &SerialDeviceSim::bytes_received, hooks,
            [&] {
                if (tried == 1002)
                    while_1002 << f.status();
            },
            Qt::DirectConnection);
        QSignalSpy unreachable(f.controller(), &ConnectionController::sgn_no_connection_with_meters);
        QSignalSpy ended(f.controller(), &ConnectionController::sgn_end_of_read_meters);

        g.run_list();
        QTRY_VERIFY_WITH_TIMEOUT(unreachable.count() + ended.count() == 1, 2 * MainWindowOnSim::long_wait_ms);
        QVERIFY(run_queued_calls());
        QCOMPARE(connected, connects);
        QCOMPARE(g.read, read);
        QCOMPARE(serial_cell(f, 1002).toString(), cell);
        QCOMPARE(on_leaving.value(1002), leaving);
        // While 1002 is tried the status names it.
        QVERIFY(!while_1002.isEmpty());
        for (const QString &status : while_1002)
            QVERIFY2(status.contains(QStringLiteral("1002")), qPrintable(status));
        if (refuses) {
            // No box stops the run; the meter is not tried again.
            QCOMPARE(ended.count(), 1);
            QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(late_fired, MainWindowOnSim::long_wait_ms);
            QVERIFY(on_1002_early);
            QVERIFY(left_1002_late);
        }
        if (fault == QLatin1String("frozen")) {
            QCOMPARE(on_leaving.value(1003), QStringLiteral("Счетчик 1003 не отвечает"));
            QCOMPARE(serial_cell(f, 1003).toString(), QStringLiteral("Нет связи"));
        }
        f.controller()->slot_disconnect();
    }
};

} // namespace tst_group_run_e2e

KESTOR_TEST_MAIN(tst_group_run_e2e::TestGroupRunE2e)
#include "tst_group_run_e2e.moc"
