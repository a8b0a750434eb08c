// Meter connection control of the main window: delivery order of the wiring, the association and its serial-number
// check, locking and restoring the meter tabs, time-outs and keep-alive by link kind, stop, lost links.

#include "connection/connection_controller.h"
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "core/mainwindow.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "reading/data_info_controller.h"
#include "support/pages/queued_call_recorder.h"
#include "support/scripted_peer.h"
#include "support/socat_pty_pair.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace tst_connection_control {

namespace {

const QByteArray kSnrm = QByteArray::fromHex("7EA0070321930F017E");
const QByteArray kUa = QByteArray::fromHex("7EA0120321733A5D8180090705000000017F047E");

} // namespace

class TestConnectionControl : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir app_dir;
    std::unique_ptr<MainWindow> w;

    template <typename T> T *child(const char *name = nullptr) const
    {
        T *found = name ? w->findChild<T *>(QLatin1String(name)) : w->findChild<T *>();
        if (!found)
            qFatal("main window has no child %s", name ? name : T::staticMetaObject.className());
        return found;
    }
    GuruxController *gurux() const { return child<GuruxController>(); }
    ConnectionController *controller() const { return child<ConnectionController>(); }
    DataInfoController *reader() const { return child<DataInfoController>(); }
    QTabWidget *meter_tabs() const { return child<QTabWidget>("meterTabs"); }
    QTimer *serial_timer() const { return child<QTimer>("tmr_tout"); }
    QString status() const { return child<QLabel>("infoLabel")->text(); }
    static DeviceConnectorWgt *panel()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *p = qobject_cast<DeviceConnectorWgt *>(top))
                return p;
        }
        return nullptr;
    }
    static int dialogs_shown()
    {
        int n = 0;
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            n += r.kind == MessageBoxes::Kind::Dialog ? 1 : 0;
        return n;
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QList<bool> tab_states() const
    {
        QList<bool> states;
        for (int tab = 0; tab < MainWindow::METER_TAB_COUNT; ++tab)
            states << meter_tabs()->isTabEnabled(tab);
        return states;
    }

    // Meter page shown and the first association accepted: the meter tabs are enabled, the reader stopped again so
    // that no page counts as busy.
    void first_association(const QByteArray &serial)
    {
        w->main_tab_connector_connection_tab_changed(0);
        emit gurux()->state_changed(DLMS_STATE_CONNECTED);
        QVERIFY(meter_tabs()->isEnabled());
        QCOMPARE(status(), QStringLiteral("Считывание..."));
        emit reader()->signal_serial_number_recieved(serial);
        reader()->slot_stop_reading();
        settle();
        QVERIFY(w->windowTitle().contains(QStringLiteral("(SN ")));
    }
    // A later association of the same connection arms the serial-number check.
    void later_association()
    {
        emit gurux()->state_changed(DLMS_STATE_CONNECTED);
        QCOMPARE(status(), QStringLiteral("Проверка серийного номера..."));
        QVERIFY(serial_timer()->isActive());
    }
    // Opens a real loopback TCP link through the panel and the connection controller.
    // The panel set for a meter on a loopback TCP port, low-level client.
    static void choose_tcp_meter(quint16 port)
    {
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = TCP;
        params.ClientAddr = 32;
        params.Password = QStringLiteral("12345678");
        params.ip = QStringLiteral("127.0.0.1");
        params.port = port;
        params.IsNoAddress = true;
        panel()->set_connection_params(params);
    }
    // The panel's serial link on a pseudo-terminal of the test: the panel lists no port of the computer.
    static void choose_serial_port(const QString &path)
    {
        for (ComPortViewerWgt *viewer : panel()->findChildren<ComPortViewerWgt *>()) {
            auto *box = viewer->findChild<QComboBox *>();
            box->addItem(path, path);
            box->setCurrentIndex(box->count() - 1);
        }
    }
    void open_link(ScriptedTcpPeer &peer)
    {
        QVERIFY(peer.listen());
        choose_tcp_meter(peer.port());
        controller()->btnConnectToDeviceClicked(true);
        peer.push_reply({kUa});
        controller()->slot_HDLC_to_device(kSnrm);
        QTRY_VERIFY(controller()->is_connected());
        settle();
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
        QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
        MessageBoxes::set_automatic(true);
        QVERIFY(app_dir.isValid());
        const QString dir = app_dir.path();
        SettingsWgt::set_application_dir_provider([dir] { return dir; });
    }
    void init()
    {
        QSettings s;
        s.clear();
        s.sync();
        MessageBoxes::clear();
        w = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
        w->set_near_connection_wait_ms(5);
        w->set_close_waits_ms(0, 50);
        settle();
    }
    void cleanup()
    {
        w.reset();
        settle();
    }

    // A value reaches the reader that asked for it alone, and a value without a caller (a request made by a direct
    // call) no reader.
    void valueFromDlmsClientReachesItsCallerOnly()
    {
        QueuedCallRecorder recorder;
        QVERIFY(recorder.record_queued_by(
            [&] {
                // As the client gives a value: to every listener, then with its caller (none here).
                emit gurux()->signal_data_from_device(QVariant(QStringLiteral("3031")));
                emit gurux()->signal_answer_to(nullptr, QVariant(QStringLiteral("3031")));
            },
            60000));
        QCOMPARE(recorder.inside_action, QStringList()); // nothing inside the emit: every receiver gets its own event
        QCOMPARE(recorder.classes, QStringList());
        auto *reader = w->findChild<DataInfoController *>();
        QVERIFY(reader);
        QVERIFY(recorder.record_queued_by(
            [&] {
                emit gurux()->signal_data_from_device(QVariant(QStringLiteral("3031")));
                emit gurux()->signal_answer_to(reader, QVariant(QStringLiteral("3031")));
            },
            60000));
        QCOMPARE(recorder.classes, QStringList{"DataInfoController"});
    }

    void disconnectReachesReceiversInOrder()
    {
        // Only the calls the emit queues: those of start-up timers and of calls queued earlier fall outside.
        QueuedCallRecorder recorder;
        QVERIFY(recorder.record_queued_by([&] { emit w->signal_disconnect(); }, 60000));
        const QStringList expected{
            "DataInfoController",   "widget_log",           "widget_log_event", "ConnectionController",
            "widget_power_data_3f", "widget_power_data_1f", "widget_info",      "widget_meter_settings",
            "widget_tarifs",        "GuruxController"};
        QCOMPARE(recorder.classes.mid(0, expected.size()), expected);
    }

    void linkKindSetsTimeouts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("answer_ms");
        QTest::addColumn<int>("keep_alive_ms");
        QTest::newRow("TCP") << int(TCP) << 10000 << 13000;
        QTest::newRow("cloud NB-Fi") << int(NBFI_SERVER) << 240000 << 240000;
        QTest::newRow("optical") << int(OPTICAL_PORT) << 9000 << 13000;
        QTest::newRow("LX520 TCP") << int(LX520_TCP) << 9000 << 13000;
        QTest::newRow("NB-Fi v5") << int(NBFIV5) << 9000 << 13000;
    }
    void linkKindSetsTimeouts()
    {
        QFETCH(int, kind);
        QFETCH(int, answer_ms);
        QFETCH(int, keep_alive_ms);
        // Through the panel's own signal, as in the program.
        emit panel()->signal_connection_type_changed(static_cast<CONNECTION_TYPE>(kind));
        settle();
        QCOMPARE(gurux()->wait_answer_interval(), answer_ms);
        QCOMPARE(gurux()->keep_alive_interval(), keep_alive_ms);

        // The serial check asks again after the answer time-out of the link kind.
        first_association(QByteArray::fromHex("3132"));
        later_association();
        QCOMPARE(serial_timer()->interval(), answer_ms);
    }

    void associationLocksOtherTabs()
    {
        w->main_tab_connector_connection_tab_changed(0);
        meter_tabs()->setEnabled(true);
        w->slot_begin_auth_to_meter();
        QCOMPARE(status(), QStringLiteral("Авторизация..."));
        QVERIFY(!child<QAction>("action_authorize")->isEnabled());
        QCOMPARE(tab_states(), QList<bool>({true, false, false, false, false, false, false, false}));
    }

    void lockAndRestore_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("fw_service");
        QTest::addColumn<int>("keep_tab");
        QTest::addColumn<QList<bool>>("locked");
        QTest::addColumn<QList<bool>>("restored");
        const QList<bool> none{false, false, false, false, false, false, false, false};
        QTest::newRow("keep 4, three-phase")
            << int(METER_TYPE_3PH) << false << 4 << QList<bool>{false, false, false, false, true, false, false, false}
            << QList<bool>{true, true, true, false, true, true, true, false};
        QTest::newRow("keep 9 locks all, single-phase")
            << int(METER_TYPE_1PH) << false << 9 << none
            << QList<bool>{true, true, false, true, true, true, true, false};
        QTest::newRow("firmware tab back with service access")
            << int(METER_TYPE_3PH) << true << 0 << QList<bool>{true, false, false, false, false, false, false, false}
            << QList<bool>{true, true, true, false, true, true, true, true};
    }
    void lockAndRestore()
    {
        QFETCH(int, phase);
        QFETCH(bool, fw_service);
        QFETCH(int, keep_tab);
        QFETCH(QList<bool>, locked);
        QFETCH(QList<bool>, restored);
        w->main_tab_connector_connection_tab_changed(0);
        meter_tabs()->setEnabled(true);
        w->slot_type_phase_meter_determined(static_cast<Meter_type>(phase));
        w->set_using_service_password_update_fw(fw_service);

        w->slot_disable_tabMeter_kn(true, keep_tab);
        QCOMPARE(tab_states(), locked);
        // Already locked: a second lock changes nothing.
        w->slot_disable_tabMeter_kn(true, 3);
        QCOMPARE(tab_states(), locked);

        w->slot_disable_tabMeter_kn(false, keep_tab);
        QCOMPARE(tab_states(), restored);
        QCOMPARE(status(), QStringLiteral("Отключено")); // no link
        QVERIFY(!gurux()->is_keep_alive_active());
    }

    void nbfiModulePageLock_data()
    {
        QTest::addColumn<int>("keep_tab");
        QTest::addColumn<bool>("tab0");
        QTest::addColumn<bool>("tab1");
        QTest::newRow("keep 0") << 0 << true << false;
        QTest::newRow("keep 1") << 1 << false << true;
        QTest::newRow("keep 2") << 2 << false << false;
    }
    void nbfiModulePageLock()
    {
        QFETCH(int, keep_tab);
        QFETCH(bool, tab0);
        QFETCH(bool, tab1);
        w->main_tab_connector_connection_tab_changed(5);
        auto *nbfi = child<QTabWidget>("nbfiTabs");
        const QString before = status();
        w->slot_disable_tabMeter_kn(true, keep_tab);
        QCOMPARE(nbfi->isTabEnabled(0), tab0);
        QCOMPARE(nbfi->isTabEnabled(1), tab1);
        w->slot_disable_tabMeter_kn(false, keep_tab);
        QVERIFY(nbfi->isTabEnabled(0) && nbfi->isTabEnabled(1));
        QCOMPARE(status(), before);
    }

    // Tabs locked by a page's exchange come back when the page ends it, on a live link with "Готов" and the
    // keep-alive running.
    void pageExchangeLocksAndRestoresOnLiveLink()
    {
        ScriptedTcpPeer peer;
        open_link(peer);
        first_association(QByteArray::fromHex("3132"));
        w->slot_type_phase_meter_determined(METER_TYPE_3PH);
        auto *tarifs = MainWindow::page_of_tab(*meter_tabs(), MainWindow::TAB_TARIFFS);
        QMetaObject::invokeMethod(tarifs, "signal_disable_tab_kn", Q_ARG(bool, true), Q_ARG(int, 4));
        settle();
        QCOMPARE(tab_states(), QList<bool>({false, false, false, false, true, false, false, false}));
        QVERIFY(!child<QAction>("action_read")->isEnabled());
        QMetaObject::invokeMethod(tarifs, "signal_disable_tab_kn", Q_ARG(bool, false), Q_ARG(int, 4));
        settle();
        QCOMPARE(tab_states(), QList<bool>({true, true, true, false, true, true, true, false}));
        QVERIFY(child<QAction>("action_read")->isEnabled());
        QCOMPARE(status(), QStringLiteral("Готов"));
        QVERIFY(gurux()->is_keep_alive_active());
    }

    // Before an NB-Fi v5 modem lets the link go, the stop sends the vendor command EF 02 and leaves the keep-alive
    // off.
    void nbfiv5StopSendsDisableNearConnection()
    {
        ScriptedTcpPeer peer;
        open_link(peer);
        first_association(QByteArray::fromHex("3132"));
        w->slot_disable_tabMeter_kn(true, 0);
        QSignalSpy commands(w.get(), &MainWindow::signal_write_data_via_tervo5);
        emit controller()->signal_disconnecting_on_nbfiv5();
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.at(0).at(0).value<Info_Requesting_Data>(), disable_near_connection);
        QCOMPARE(commands.at(0).at(1).toByteArray(), QByteArray::fromHex("EF02"));
        QVERIFY(!gurux()->is_keep_alive_active());
        // Only once: the next restore starts the keep-alive again.
        w->slot_disable_tabMeter_kn(true, 0);
        w->slot_disable_tabMeter_kn(false, 0);
        QCOMPARE(commands.size(), 1);
        QVERIFY(gurux()->is_keep_alive_active());
    }

    void serialCheck_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("same number") << QByteArray("012345") << QStringLiteral("303132333435") << false;
        QTest::newRow("same, upper-case hex") << QByteArray("0A") << QStringLiteral("3041") << false;
        QTest::newRow("one byte differs") << QByteArray("012345") << QStringLiteral("303132333436") << true;
        QTest::newRow("shorter") << QByteArray("012345") << QStringLiteral("3031323334") << true;
        QTest::newRow("longer") << QByteArray("012345") << QStringLiteral("30313233343500") << true;
    }
    void serialCheck()
    {
        QFETCH(QByteArray, first);
        QFETCH(QString, answer);
        QFETCH(bool, dropped);
        first_association(first);
        later_association();
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        QSignalSpy reads(reader(), &DataInfoController::signal_write_data_via_PDU);
        emit gurux()->signal_answer_to(w.get(), QVariant(answer));
        settle();
        QVERIFY(!serial_timer()->isActive());
        QCOMPARE(disconnects.size(), dropped ? 1 : 0);
        QCOMPARE(dialogs_shown(), dropped ? 1 : 0);
        if (!dropped) {
            // Tab 0 is current: its page, the identity read, starts again with the first request of its queue.
            QVERIFY(reads.size() >= 1);
            QVERIFY(reads.at(0).at(0).value<Info_Requesting_Data>() != meter_serial_number);
        }
        // The check is over: a further value does not touch it.
        emit gurux()->signal_answer_to(w.get(), QVariant(QStringLiteral("ff")));
        settle();
        QCOMPARE(disconnects.size(), dropped ? 1 : 0);
    }

    void serialCheckAfterTabChangeStartsTheChosenTab()
    {
        SocatPtyPair optical_probe; // the reconnect opens the panel's link
        QVERIFY(optical_probe.start(30000));
        choose_serial_port(optical_probe.end_a());
        first_association(QByteArray("77"));
        w->slot_type_phase_meter_determined(METER_TYPE_3PH);
        QSignalSpy reconnects(w.get(), &MainWindow::signal_reconnect);
        QSignalSpy tariffs(w.get(), &MainWindow::signal_read_tarifs);
        meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS); // the tab-change rule asks for a reconnect
        QCOMPARE(reconnects.size(), 1);
        settle(); // the new connect
        later_association();
        emit gurux()->signal_answer_to(w.get(), QVariant(QStringLiteral("3737")));
        settle();
        QCOMPARE(tariffs.size(), 1);
        QCOMPARE(status(), QStringLiteral("Считывание..."));
        QCOMPARE(tab_states(), QList<bool>({false, false, false, false, true, false, false, false}));
    }

    // No answer at all and no missing answer reported either: the timer waits one answer time more than the DLMS
    // client's own round, then one reconnect; the check of the new association gets the same, then the link is
    // dropped and the engineer told, instead of leaving the tabs locked.
    void serialTimerWithoutAnswer()
    {
        first_association(QByteArray("1"));
        later_association();
        QSignalSpy reconnects(w.get(), &MainWindow::signal_reconnect);
        QSignalSpy asks(w.get(), &MainWindow::signal_write_data_via_PDU);
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        for (int tick = 1; tick <= 3; ++tick) {
            w->tmr_request_serial_number_timeout();
            QVERIFY(serial_timer()->isActive());
            QCOMPARE(serial_timer()->interval(), 9000);
        }
        QCOMPARE(asks.size(), 0); // the DLMS client resends the request itself
        QCOMPARE(reconnects.size(), 0);
        w->tmr_request_serial_number_timeout(); // tick 4
        QCOMPARE(reconnects.size(), 1);
        QCOMPARE(status(), QStringLiteral("Счетчик не отвечает"));
        QVERIFY(!serial_timer()->isActive());
        later_association(); // the reconnect associated again, and the check asks again
        QCOMPARE(asks.size(), 1);
        for (int tick = 1; tick <= 3; ++tick)
            w->tmr_request_serial_number_timeout();
        QCOMPARE(disconnects.size(), 0);
        w->tmr_request_serial_number_timeout(); // tick 4 of the second round
        QCOMPARE(reconnects.size(), 1);
        QVERIFY(!serial_timer()->isActive());
        settle();
        QVERIFY(disconnects.size() >= 1);
        const int dropped = disconnects.size();
        QCOMPARE(dialogs_shown(), 1);
        QCOMPARE(status(), QStringLiteral("Отключено"));
        QVERIFY(panel()->isVisible());
        // An answer after giving up is no longer taken as the serial number.
        emit gurux()->signal_answer_to(w.get(), QVariant(QStringLiteral("32")));
        settle();
        QCOMPARE(disconnects.size(), dropped);
    }

    void reconnectDuringCheckRestartsTheCount()
    {
        first_association(QByteArray("1"));
        later_association();
        for (int i = 0; i < 3; ++i)
            w->tmr_request_serial_number_timeout();
        QCOMPARE(serial_timer()->interval(), 9000);
        later_association(); // an association again: the check asks again and counts afresh
        QSignalSpy reconnects(w.get(), &MainWindow::signal_reconnect);
        for (int i = 0; i < 3; ++i)
            w->tmr_request_serial_number_timeout();
        QCOMPARE(reconnects.size(), 0);
    }

    void stopDuringSerialCheckStopsItForGood()
    {
        first_association(QByteArray("1"));
        later_association();
        w->slot_disable_tabMeter_kn(true, 0);
        QSignalSpy reconnects(w.get(), &MainWindow::signal_reconnect);
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        child<QAction>("action_stop")->trigger();
        QVERIFY(!serial_timer()->isActive());
        QCOMPARE(tab_states().at(1), true); // restored
        emit gurux()->signal_answer_to(w.get(), QVariant(QStringLiteral("ff")));
        settle();
        QCOMPARE(disconnects.size(), 0);
        QCOMPARE(reconnects.size(), 0);
        QCOMPARE(dialogs_shown(), 0);
    }

    void passwordErrors_data()
    {
        QTest::addColumn<int>("source"); // -1: failed association, else the panel's error type
        QTest::newRow("association failed") << -1;
        QTest::newRow("wrong password") << int(ERROR_PASSWORD_WRONG);
        QTest::newRow("length") << int(ERROR_PASSWORD_LENGTH);
        QTest::newRow("service code") << int(ERROR_PASSWORD_SERVICE_WRONG);
    }
    void passwordErrors()
    {
        QFETCH(int, source);
        ScriptedTcpPeer peer;
        open_link(peer);
        w->main_tab_connector_connection_tab_changed(0);
        panel()->hide();
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        if (source < 0)
            emit gurux()->state_changed(DLMS_STATE_FAILED);
        else
            emit panel()->signal_error_password(static_cast<ErrorPasswordTypes>(source));
        settle();
        QVERIFY(disconnects.size() >= 1); // the link's own disconnect resets the window with another one
        QCOMPARE(dialogs_shown(), 1);
        QVERIFY(panel()->isVisible());
        QTRY_VERIFY(!controller()->is_connected());
        // The link's own disconnect resets the window and restores the tabs locked by the association.
        QTRY_COMPARE(status(), QStringLiteral("Отключено"));
        QVERIFY(!meter_tabs()->isEnabled());
        QCOMPARE(tab_states().at(1), true);
    }

    void watchdogTimeoutDropsAndRestores()
    {
        w->main_tab_connector_connection_tab_changed(0);
        meter_tabs()->setEnabled(true);
        w->slot_begin_auth_to_meter();
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        emit controller()->sgn_timer_disconnect_timeout();
        QCOMPARE(disconnects.size(), 1);
        QCOMPARE(dialogs_shown(), 1);
        QCOMPARE(tab_states().at(1), true);
        QCOMPARE(status(), QStringLiteral("Отключено"));
        QVERIFY(child<QAction>("action_authorize")->isEnabled());
    }

    void watchdogTimeoutEndsSerialCheck()
    {
        first_association(QByteArray("1"));
        later_association();
        emit controller()->sgn_timer_disconnect_timeout();
        QVERIFY(!serial_timer()->isActive());
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        emit gurux()->signal_answer_to(w.get(), QVariant(QStringLiteral("32")));
        settle();
        QCOMPARE(disconnects.size(), 0);
        QCOMPARE(dialogs_shown(), 1); // only the lost-link dialog
    }

    void keepAliveLostShowsDisconnected()
    {
        w->set_text_to_info_action(QStringLiteral("Готов"));
        emit gurux()->no_keep_alive();
        QCOMPARE(status(), QStringLiteral("Отключено"));
    }

    void cloudLinkInformationOncePerConnection()
    {
        ConnectionMeterParams params;
        params.connection_type = NBFI_SERVER;
        panel()->set_connection_params(params);
        if (panel()->get_connection_type() != NBFI_SERVER)
            QSKIP("the panel offers the cloud link only after a login");
        w->slot_begin_auth_to_meter();
        auto *hint = child<QLabel>("hint_label");
        QVERIFY(hint->text().contains(QStringLiteral("Считать данные со счетчика")));
        hint->clear();
        w->slot_begin_auth_to_meter();
        QVERIFY(hint->text().isEmpty());
        w->slot_action_disconnect();
        w->slot_begin_auth_to_meter();
        QVERIFY(!hint->text().isEmpty());
    }

    void linkClosedResetsTheWindow()
    {
        first_association(QByteArray("5"));
        w->slot_disable_tabMeter_kn(true, 0);
        emit controller()->signal_disconnect();
        settle();
        QCOMPARE(w->windowTitle(), QStringLiteral("Конфигуратор КЕСТОР"));
        QVERIFY(!meter_tabs()->isEnabled());
        QCOMPARE(meter_tabs()->currentIndex(), 0);
        QVERIFY(!child<QAction>("action_read")->isEnabled());
        QVERIFY(child<QAction>("action_stop")->isEnabled());
        QCOMPARE(status(), QStringLiteral("Отключено"));
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentIndex(), int(MainWindow::PAGE_EMPTY));
    }

    // The whole road: connection panel, connection controller, TCP transport, DLMS client and the meter simulator;
    // the association is accepted, the reader reads the identity and the window ends up ready.
    // The panel set for the meter simulator, the meter page shown.
    void choose_simulator(metersim::MeterSimTcpServer &server)
    {
        QVERIFY(server.listen());
        choose_tcp_meter(server.port());
        emit panel()->change_main_window(0); // a meter link is chosen: the meter page
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), meter_tabs());
    }

    void endToEndOverTcpWithMeterSimulator()
    {
        metersim::MeterSimulator sim;
        sim.config().physicalAddress = 0; // a link without a physical address, as the panel sets it here
        metersim::MeterSimTcpServer server(sim);
        choose_simulator(server);

        QSignalSpy states(gurux(), &GuruxController::state_changed);
        QSignalSpy serials(reader(), &DataInfoController::signal_serial_number_recieved);
        QSignalSpy end_of_read(reader(), &DataInfoController::signal_end_of_read);
        controller()->btnConnectToDeviceClicked(true);
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
        QCOMPARE(states.at(0).at(0).value<DLMSControllerStates>(), DLMS_STATE_CONNECTED);
        QVERIFY(sim.associated());
        QVERIFY(meter_tabs()->isEnabled());

        QTRY_COMPARE_WITH_TIMEOUT(end_of_read.size(), 1, 20000);
        QCOMPARE(serials.size(), 1);
        QTRY_COMPARE(status(), QStringLiteral("Готов"));
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Конфигуратор КЕСТОР (SN ")));
        QCOMPARE(tab_states().at(MainWindow::TAB_SETTINGS), true);
        QVERIFY(gurux()->is_keep_alive_active());
        QCOMPARE(dialogs_shown(), 0);

        // A later association of the same connection checks the serial number against the simulator's answer.
        QSignalSpy disconnects(w.get(), &MainWindow::signal_disconnect);
        w->slot_action_read_data();
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, 10000);
        QTRY_VERIFY(!serial_timer()->isActive());
        QCOMPARE(disconnects.size(), 0);
        QCOMPARE(dialogs_shown(), 0);
    }

    // A disconnect from the panel ends the meter's link with DISC before the socket closes; a lost link is closed at
    // once, with nothing sent.
    void disconnectReleasesTheMeter_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::newRow("engineer disconnects") << false;
        QTest::newRow("link lost") << true;
    }

    void disconnectReleasesTheMeter()
    {
        QFETCH(bool, lost);
        metersim::MeterSimulator sim;
        sim.config().physicalAddress = 0;
        metersim::MeterSimTcpServer server(sim);
        choose_simulator(server);
        QSignalSpy states(gurux(), &GuruxController::state_changed);
        QVERIFY(states.isValid());
        controller()->btnConnectToDeviceClicked(true);
        QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
        QVERIFY(sim.associated());

        // The release is the DISC and the wait for its answer; its end is the DLMS client's link_released().
        QSignalSpy releases(controller(), &ConnectionController::signal_release_link);
        QSignalSpy released(gurux(), &GuruxController::link_released);
        if (lost) {
            server.close();
            QTRY_VERIFY_WITH_TIMEOUT(!controller()->is_connected(), 60000);
            QCOMPARE(releases.count(), 0); // closed at once: no release, so no wait for one
            QCOMPARE(sim.releasedLinks(), size_t(0));
            QCOMPARE(sim.linksEndedWithoutRelease(), size_t(1));
            for (const metersim::FrameRecord &f : sim.receivedFrames())
                QVERIFY(f.type != cosem::HdlcFrameType::DISC);
            return;
        }
        emit panel()->connect_to_device(false);
        QVERIFY(!controller()->is_connected());
        // The wait ended with the meter's answer, not with its time: the answer came in while the disconnect ran.
        QCOMPARE(releases.count(), 1);
        QCOMPARE(released.count(), 1);
        QVERIFY(sim.clientReleased());
        QCOMPARE(sim.releasedLinks(), size_t(1));
        QVERIFY(!sim.linkConnected());
        QTRY_VERIFY(!server.hasClient());
        QCOMPARE(sim.linksEndedWithoutRelease(), size_t(0));
    }

    void closeWaitsForNbfiv5Link()
    {
        ScriptedTcpPeer peer;
        open_link(peer);
        w->set_connection_type(NBFIV5);
        w->show();
        // The link went down at the disconnect: no wait, so a timer due at once has not fired when the close returns.
        QTimer at_once;
        at_once.setSingleShot(true);
        QSignalSpy at_once_fired(&at_once, &QTimer::timeout);
        at_once.start(0);
        w->close();
        QVERIFY(!controller()->is_connected());
        QCOMPARE(at_once_fired.count(), 0);
    }
};

} // namespace tst_connection_control

KESTOR_TEST_MAIN(tst_connection_control::TestConnectionControl)
#include "tst_connection_control.moc"
