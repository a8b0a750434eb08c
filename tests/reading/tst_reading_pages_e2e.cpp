// The instantaneous-values and archive tabs through the real main window against the meter simulator over loopback
// TCP: after "Готов" tab 2 shows what the meter measures, tab 5 fills its table by DLMS and, for an own meter with
// communication firmware 6.1, by the maker's archive commands; the tabs are unlocked after each reading.

#include "connection/connection_controller.h"
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "core/mainwindow.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/reading_objects.h"
#include "reading/data_info_controller.h"
#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestReadingPagesE2e : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir app_dir;
    std::unique_ptr<MainWindow> w;
    std::unique_ptr<metersim::MeterSimulator> sim;
    std::unique_ptr<metersim::MeterSimTcpServer> server;

    template <typename T> T *child(const char *name = nullptr) const
    {
        T *found = name ? w->findChild<T *>(QLatin1String(name)) : w->findChild<T *>();
        if (!found)
            qFatal("main window has no child %s", name ? name : T::staticMetaObject.className());
        return found;
    }
    QTabWidget *meter_tabs() const { return child<QTabWidget>("meterTabs"); }
    QString status() const { return child<QLabel>("infoLabel")->text(); }
    static DeviceConnectorWgt *panel()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<DeviceConnectorWgt *>(top))
                return p;
        return nullptr;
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
    // The tabs as they were when the window was ready, the phase tabs aside (the reading picks one of them).
    bool tabs_unlocked(QList<bool> ready) const
    {
        QList<bool> now = tab_states();
        for (int tab : {int(MainWindow::TAB_POWER_3F), int(MainWindow::TAB_POWER_1F)})
            ready[tab] = now[tab];
        return now == ready;
    }

    // The simulator on loopback TCP, the main window connected to it and ready.
    void connect_to(metersim::MeterSimConfig config)
    {
        config.physicalAddress = 0;
        sim = std::make_unique<metersim::MeterSimulator>(config);
        server = std::make_unique<metersim::MeterSimTcpServer>(*sim);
        QVERIFY(server->listen());
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = TCP;
        params.ClientAddr = 32;
        params.Password = QStringLiteral("12345678");
        params.ip = QStringLiteral("127.0.0.1");
        params.port = server->port();
        params.IsNoAddress = true;
        panel()->set_connection_params(params);
        emit panel()->change_main_window(0);
        QSignalSpy end_of_read(child<DataInfoController>(), &DataInfoController::signal_end_of_read);
        child<ConnectionController>()->btnConnectToDeviceClicked(true);
        QTRY_COMPARE_WITH_TIMEOUT(end_of_read.size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Готов"), 30000);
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
        server.reset();
        sim.reset();
        settle();
    }

    void three_phase_tab_shows_the_meter()
    {
        metersim::MeterSimConfig config;
        config.identity = metersim::identityWithPhase(metersim::PhaseKind::Three);
        connect_to(config);
        metersim::installInstantValues(sim->model(), sim->clock(), metersim::PhaseKind::Three);

        const QList<bool> ready = tab_states();
        auto *page = child<widget_power_data_3f>();
        QSignalSpy unlock(page, &widget_power_data_3f::signal_disable_tab_kn);
        meter_tabs()->setCurrentIndex(MainWindow::TAB_POWER_3F);
        QTRY_COMPARE_WITH_TIMEOUT(unlock.size(), 1, 30000);
        QCOMPARE(page->cell(QStringLiteral("leVoltageA"))->text(), QStringLiteral("230.5"));
        QCOMPARE(page->cell(QStringLiteral("leVoltageC"))->text(), QStringLiteral("229.5"));
        QCOMPARE(page->cell(QStringLiteral("leAmperageA"))->text(), QStringLiteral("5.123"));
        QCOMPARE(page->cell(QStringLiteral("leActivePower"))->text(), QStringLiteral("2400"));
        QCOMPARE(page->cell(QStringLiteral("leFrequency"))->text(), QStringLiteral("50.012"));
        QCOMPARE(page->cell(QStringLiteral("leAngleVoltageAB"))->text(), QStringLiteral("120"));
        QCOMPARE(page->cell(QStringLiteral("leDeviationUA"))->text(), QStringLiteral("0.2174"));
        QVERIFY(!page->transmitt());
        QTRY_VERIFY(tabs_unlocked(ready));
        QVERIFY(meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_3F));
        QVERIFY(!meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_1F));
    }

    void archive_tab_by_dlms()
    {
        connect_to(metersim::MeterSimConfig()); // own meter, communication firmware 6.4
        const QList<bool> ready = tab_states();
        auto *page = child<widget_log>();
        QSignalSpy unlock(page, &widget_log::signal_disable_tab_kn);
        meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
        w->slot_action_read_data();
        QTRY_COMPARE_WITH_TIMEOUT(unlock.size(), 1, 60000);
        QCOMPARE(page->table()->model(), static_cast<QAbstractItemModel *>(page->model_pdu()));
        QCOMPARE(page->model_pdu()->rowCount(), 24); // the month archive, entry by entry
        QCOMPARE(page->model_pdu()->columnCount(), 3 + 6);
        QCOMPARE(page->model_pdu()->index(0, 0).data().toByteArray(), QByteArray("012345678"));
        QVERIFY(!page->transmitt());
        QTRY_VERIFY(tabs_unlocked(ready));
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    void archive_tab_by_vendor_commands()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.6.1";
        metersim::VendorArchives archives;
        archives.fillDefault(config.clock);
        connect_to(config);
        archives.install(*sim);
        const QList<bool> ready = tab_states();
        auto *page = child<widget_log>();
        QSignalSpy unlock(page, &widget_log::signal_disable_tab_kn);
        meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
        w->slot_action_read_data();
        QTRY_COMPARE_WITH_TIMEOUT(unlock.size(), 1, 60000);
        QCOMPARE(page->table()->model(), static_cast<QAbstractItemModel *>(page->model_log()));
        QCOMPARE(archives.recordRequests(), 24);
        QCOMPARE(page->model_log()->rowCount(), 24);
        QCOMPARE(page->model_log()->index(0, 1).data().toString(), QStringLiteral("1.0.98.1.0.255"));
        QVERIFY(!page->transmitt());
        QTRY_VERIFY(tabs_unlocked(ready));
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }
};

QTEST_MAIN(TestReadingPagesE2e)
#include "tst_reading_pages_e2e.moc"
