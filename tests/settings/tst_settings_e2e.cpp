// The settings tab end to end: the real main window connected over loopback TCP to the meter simulator with the
// high-level client. After "Готов" the settings tab reads and writes the clock and the billing day, and gives the
// meter tabs back after every exchange.

#include "connection/connection_controller.h"
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "core/mainwindow.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/settings_objects.h"
#include "reading/data_info_controller.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestSettingsE2e : public QObject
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
    QTabWidget *meter_tabs() const { return child<QTabWidget>("meterTabs"); }
    widget_meter_settings *tab() const { return child<widget_meter_settings>(); }
    QString status() const { return child<QLabel>("infoLabel")->text(); }
    static DeviceConnectorWgt *panel()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<DeviceConnectorWgt *>(top))
                return p;
        return nullptr;
    }
    bool tabs_given_back() const
    {
        return meter_tabs()->isTabEnabled(MainWindow::TAB_INFO) && meter_tabs()->isTabEnabled(MainWindow::TAB_SETTINGS);
    }
    // Chooses a page of the settings tab and waits for the end of its read.
    bool read_page(SettingsType type, QSignalSpy &locks)
    {
        const int before = locks.count();
        const auto items = tab()->page_list()->findItems(umapSettingsNames().at(type), Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        tab()->page_list()->setCurrentItem(items.first());
        return QTest::qWaitFor(
            [&]() { return locks.count() > before && !locks.last().at(0).toBool() && !tab()->transmitt(); }, 20000);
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

    void clock_and_billing_day_through_the_main_window()
    {
        QSettings().clear();
        w = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
        w->set_near_connection_wait_ms(5);
        w->set_close_waits_ms(0, 50);

        metersim::MeterSimConfig config;
        config.physicalAddress = 0; // a link without a physical address, as the panel sets it here
        config.identity.communicationVersion = "3.2.7.8";
        metersim::MeterSimulator sim(config);
        metersim::SettingsCommands settings;
        settings.billingMoment = 86400;
        settings.install(sim);
        metersim::MeterSimTcpServer server(sim);
        QVERIFY(server.listen());

        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = TCP;
        params.ClientAddr = 48;
        params.Password = QStringLiteral("1234567812345678");
        params.ip = QStringLiteral("127.0.0.1");
        params.port = server.port();
        params.IsNoAddress = true;
        panel()->set_connection_params(params);
        emit panel()->change_main_window(0);
        child<ConnectionController>()->btnConnectToDeviceClicked(true);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Готов"), 30000);
        QVERIFY(sim.associated());
        QCOMPARE(sim.associatedClient(), 48u);

        // The settings tab: started on its first page.
        QSignalSpy locks(tab(), &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
        QTRY_VERIFY_WITH_TIMEOUT(!locks.isEmpty() && !locks.last().at(0).toBool() && !tab()->transmitt(), 20000);

        // Date and time: the simulator's clock is shown; a write changes it.
        QVERIFY(read_page(SETTINGS_DATE_TIME, locks));
        QTRY_VERIFY(tabs_given_back());
        metersim::Value clock;
        QVERIFY(sim.value(8, "0.0.1.0.0.255", 2, clock));
        const QDateTime meter_time = get_date_time_from_raw_byte_array(
            QByteArray(reinterpret_cast<const char *>(clock.bytes().data()), int(clock.bytes().size())));
        QCOMPARE(tab()->date_time_page()->get_date_time(), meter_time);
        QCOMPARE(int(tab()->date_time_page()->get_time_zone()), int(metersim::MeterTimeZone));

        const int before_write = locks.count();
        tab()->date_time_page()->set_date_time(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
        tab()->date_time_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(locks.count() > before_write && !locks.last().at(0).toBool(), 20000);
        QTRY_VERIFY(tabs_given_back());
        metersim::DateTime written;
        written.year = 2024;
        written.month = 3;
        written.day = 15;
        written.hour = 10;
        written.minute = 30;
        written.second = 0;
        QCOMPARE(sim.clock(), metersim::dateTimeSeconds(written));

        // Billing day and hour: read, then written.
        QVERIFY(read_page(SETTINGS_CALCULATION_DATE_TIME, locks));
        QTRY_VERIFY(tabs_given_back());
        QCOMPARE(tab()->billing_day_page()->get_calculation_date_time(), 86400u);
        const int before_billing = locks.count();
        tab()->billing_day_page()->set_calculation_date_time(27 * 86400 + 23 * 3600);
        tab()->billing_day_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(locks.count() > before_billing && !locks.last().at(0).toBool(), 20000);
        QCOMPARE(settings.billingMoment, uint32_t(27 * 86400 + 23 * 3600));
        QTRY_VERIFY(tabs_given_back());
        QVERIFY(MessageBoxes::shown().isEmpty());
        w.reset();
    }
};

QTEST_MAIN(TestSettingsE2e)
#include "tst_settings_e2e.moc"
