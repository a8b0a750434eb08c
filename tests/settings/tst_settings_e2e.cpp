// The settings tab end to end: the real main window connected over loopback TCP to the meter simulator with the
// high-level client. After "Готов" the settings tab reads and writes the clock and the billing day, and gives the
// meter tabs back after every exchange.

#include "core/message_boxes.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "modules/widget_nbfi_settings.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "support/pages/sim_rig.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QtTest>

namespace tst_settings_e2e {

using settings_steps::exchange_ended;
using settings_steps::open_page;

class TestSettingsE2e : public QObject
{
    Q_OBJECT

private:
    // The clock the tests write: 15.03.2024 10:30:45, in the meter's seconds.
    static auto written_clock_seconds()
    {
        metersim::DateTime written;
        written.year = 2024;
        written.month = 3;
        written.day = 15;
        written.hour = 10;
        written.minute = 30;
        written.second = 45;
        return metersim::dateTimeSeconds(written);
    }

    static bool tabs_given_back(MainWindowOnSim &f)
    {
        return f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO) &&
               f.meter_tabs()->isTabEnabled(MainWindow::TAB_SETTINGS);
    }

    // Connects as client 48 and opens the settings tab on one page; true once its read ended and the tabs are back.
    static bool open_as_client_48(MainWindowOnSim &f, widget_meter_settings *tab, QSignalSpy &locks, SettingsType type)
    {
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        if (!f.connect_and_wait_ready())
            return false;
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
        return exchange_ended(tab, locks, 0) && open_page(tab, type, locks) &&
               QTest::qWaitFor([&] { return tabs_given_back(f); }, MainWindowOnSim::long_wait_ms);
    }

    // A meter with firmware 3.2.7.8 and the maker's settings commands on the window; open() connects as client 48
    // and opens the settings tab on one page.
    struct SettingsOnSim
    {
        SettingsOnSim() : f(config()) { settings.install(f.sim); }

        bool open(SettingsType type) { return open_as_client_48(f, tab, locks, type); }

        static metersim::MeterSimConfig config()
        {
            metersim::MeterSimConfig c;
            c.identity.communicationVersion = "3.2.7.8";
            return c;
        }

        // Declared first, so that the simulator of the window never calls it after its end.
        metersim::SettingsCommands settings;
        MainWindowOnSim f;
        widget_meter_settings *tab = f.child<widget_meter_settings>();
        QSignalSpy locks{tab, &widget_meter_settings::signal_disable_tab_kn};
    };

private slots:
    void clock_and_billing_day_through_the_main_window()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "3.2.7.8";
        // Declared first, so that the simulator of the window never calls it after its end.
        metersim::SettingsCommands settings;
        MainWindowOnSim f(config);
        settings.billingMoment = 86400;
        settings.install(f.sim);
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        QCOMPARE(f.sim.associatedClient(), 48u);
        auto *tab = f.child<widget_meter_settings>();

        // The settings tab: started on its first page.
        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
        QVERIFY(exchange_ended(tab, locks, 0));

        // Date and time: the simulator's clock is shown; a write changes it.
        QVERIFY(open_page(tab, SETTINGS_DATE_TIME, locks));
        QTRY_VERIFY(tabs_given_back(f));
        metersim::Value clock;
        QVERIFY(f.sim.value(8, "0.0.1.0.0.255", 2, clock));
        const QDateTime meter_time = get_date_time_from_raw_byte_array(SimRig::qbytes(clock.bytes()));
        QCOMPARE(tab->date_time_page()->get_date_time(), meter_time);
        QCOMPARE(int(tab->date_time_page()->get_time_zone()), int(metersim::MeterTimeZone));

        int before = locks.count();
        tab->date_time_page()->set_date_time(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
        tab->date_time_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QTRY_VERIFY(tabs_given_back(f));
        QCOMPARE(f.sim.clock(), written_clock_seconds());

        // Billing day and hour: read, then written.
        QVERIFY(open_page(tab, SETTINGS_CALCULATION_DATE_TIME, locks));
        QTRY_VERIFY(tabs_given_back(f));
        QCOMPARE(tab->billing_day_page()->get_calculation_date_time(), 86400u);
        before = locks.count();
        tab->billing_day_page()->set_calculation_date_time(27 * 86400 + 23 * 3600);
        tab->billing_day_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(settings.billingMoment, uint32_t(27 * 86400 + 23 * 3600));
        QTRY_VERIFY(tabs_given_back(f));
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // "Стоп" while the meter's acknowledgement of a clock write is on its way, then another write that the meter
    // refuses: the DLMS client drops the late acknowledgement (it reaches no page), the tab sends the new write once
    // the client says so, and the meter's refusal of it is shown.
    void stop_then_a_refused_write_shows_the_refusal()
    {
        SettingsOnSim s;
        QVERIFY(s.open(SETTINGS_DATE_TIME));

        GuruxController *dlms = s.f.gurux();
        dlms->set_tmr_wait_answer_interval(10000);
        // The tab's own answer time is out of reach: only the client's word lets the new write go.
        s.tab->set_answer_time_ms(10 * MainWindowOnSim::long_wait_ms);
        // The meter takes the first clock write, and its acknowledgement comes late.
        s.f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute("0.0.1.0.0.255", 2), 1500);
        auto clock_sets = [&s] {
            int n = 0;
            for (const metersim::RequestRecord &r : s.f.sim.requests())
                n += r.kind == metersim::RequestKind::Set && r.target.classId == 8 ? 1 : 0;
            return n;
        };
        s.f.sim.clearRequests();
        QSignalSpy acks(dlms, &GuruxController::set_request_done);
        QSignalSpy ended(dlms, &GuruxController::abandoned_request_ended);
        MessageBoxes::clear();

        auto *write = s.tab->date_time_page()->findChild<QPushButton *>(QStringLiteral("btn_write"));
        s.tab->date_time_page()->set_date_time(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
        write->click();
        QTRY_COMPARE_WITH_TIMEOUT(clock_sets(), 1, MainWindowOnSim::long_wait_ms);
        // From now on the meter refuses the clock's writes.
        QVERIFY(s.f.sim.setAttributeResult(8, "0.0.1.0.0.255", 2, 3));
        s.f.window->slot_action_stop_reading();
        QTRY_VERIFY(tabs_given_back(s.f));

        const int before = s.locks.count();
        s.tab->date_time_page()->set_date_time(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
        write->click();
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxes::shown().isEmpty(), MainWindowOnSim::long_wait_ms);
        QVERIFY(exchange_ended(s.tab, s.locks, before));
        QTRY_VERIFY(tabs_given_back(s.f));

        QCOMPARE(MessageBoxes::shown().size(), 1);
        const MessageBoxes::Record box = MessageBoxes::shown().first();
        QCOMPARE(box.kind, MessageBoxes::Kind::Critical);
        QCOMPARE(box.title, QStringLiteral("Ошибка запроса к ПУ"));
        QVERIFY2(box.text.contains(QStringLiteral("Код ошибки: 3")), qPrintable(box.text));
        // The late acknowledgement reached nobody; the client said it was dropped.
        QCOMPARE(acks.count(), 0);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(clock_sets(), 2);
        QCOMPARE(s.f.sim.clock(), written_clock_seconds());
    }

    // A three-phase meter, the high-level client with the service access code: the NB-Fi page offers the antenna
    // chooser, the switch to the external antenna is written, and the page shows the antenna the meter reports.
    void antenna_switched_with_the_service_code()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "3.2.7.6";
        config.identity.meterType = "3.2"; // three-phase, build type 2
        // Declared first, so that the simulator of the window never calls them after their end.
        metersim::SettingsCommands settings;
        metersim::ModuleCommands radio;
        MainWindowOnSim f(config);
        settings.install(f.sim);
        radio.install(f.sim);
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        // The service access code was accepted for this connection.
        MainWindowOnSim::panel()->set_using_service_password(true);
        auto *tab = f.child<widget_meter_settings>();
        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
        QVERIFY(exchange_ended(tab, locks, 0));

        QVERIFY(open_page(tab, SETTINGS_NBFI, locks));
        QTRY_VERIFY(tabs_given_back(f));
        auto *chooser = tab->nbfi_page()->findChild<QSlider *>(QStringLiteral("sldAntenna"));
        auto *write = tab->nbfi_page()->findChild<QPushButton *>(QStringLiteral("btnWriteAntenna"));
        QVERIFY(chooser && write);
        QCOMPARE(chooser->value(), 0);
        QVERIFY(chooser->isEnabled());
        QVERIFY(write->isEnabled());

        const int before = locks.count();
        f.sim.clearRequests();
        chooser->setValue(1);
        write->click();
        // What the page shows after the write is what the meter answers, not what was chosen.
        chooser->setValue(0);
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(int(radio.antenna), 1);
        QCOMPARE(chooser->value(), 1);
        QList<QByteArray> commands;
        for (const metersim::RequestRecord &r : f.sim.requests())
            if (r.kind == metersim::RequestKind::Vendor)
                commands << SimRig::qbytes(r.command);
        QCOMPARE(commands, (QList<QByteArray>{QByteArray::fromHex("EF44C5FF0101000000"),
                                              QByteArray::fromHex("EF4405FFFFFF000000")}));
        QTRY_VERIFY(tabs_given_back(f));
        QVERIFY(chooser->isEnabled());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // "Параметры СПОДЭС" written unedited: the meter takes the parameters, restarts on purpose and the program closes
    // the link. The engineer is told so and how to go on, once; nothing calls it a fault.
    void spodes_write_tells_the_restart()
    {
        SettingsOnSim s;
        QVERIFY(s.open(SETTINGS_SPODES_PARAMS));
        const uint8_t attempts = s.settings.loginAttempts;
        const uint32_t lockout = s.settings.banSeconds;
        MessageBoxes::clear();
        s.f.sim.clearRequests();

        auto *write = s.tab->spodes_page()->findChild<QPushButton *>(QStringLiteral("btn_write"));
        QVERIFY(write && write->isEnabled());
        QVERIFY(s.f.sim.associated() && !MainWindowOnSim::panel()->isVisible());
        write->click();
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxes::shown().isEmpty(), MainWindowOnSim::long_wait_ms);
        // The link closed by the program: the connection panel is open, the association gone.
        QTRY_VERIFY_WITH_TIMEOUT(!s.f.sim.associated() && MainWindowOnSim::panel()->isVisible(),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(s.settings.restarts(), 1);
        QCOMPARE(s.settings.loginAttempts, attempts);
        QCOMPARE(s.settings.banSeconds, lockout);
        s.f.settle();

        QCOMPARE(MessageBoxes::shown().size(), 1);
        const MessageBoxes::Record box = MessageBoxes::shown().first();
        QCOMPARE(box.kind, MessageBoxes::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Параметры СПОДЭС"));
        QVERIFY2(box.text.contains(QStringLiteral("Счетчик перезагружается, чтобы применить их")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("соединение со счетчиком закрыто")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("подключитесь к счетчику снова")), qPrintable(box.text));
    }
};

} // namespace tst_settings_e2e

KESTOR_TEST_MAIN(tst_settings_e2e::TestSettingsE2e)
#include "tst_settings_e2e.moc"
