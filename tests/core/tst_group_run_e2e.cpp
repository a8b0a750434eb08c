// A group reading through the real main window: the panel set to the NB-Fi v4 modem with group reading, the modem
// simulator on a pty pair and the meter simulator behind its radio, answering as each meter of the list. However the
// first run of the list 1001, 1002, 1003 ends (finished, "Отключить" while 1001's link is released, the link lost
// after 1001, "Стоп", "Стоп" while 1001's link is released), the same list run again reads each meter once, in order,
// and leaves nothing pending. So it does when the list is run again at once after "Отключить", inside the same call,
// before the window has heard that the link closed: the late end of the old link closes nothing of the new run.

#include "connection/device_connector.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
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

namespace tst_group_run_e2e {

namespace {

const std::vector<uint32_t> list{1001, 1002, 1003};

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
};

} // namespace tst_group_run_e2e

KESTOR_TEST_MAIN(tst_group_run_e2e::TestGroupRunE2e)
#include "tst_group_run_e2e.moc"
