// The load-relay and IEC 60870-5-104 pages through the real main window, connected as the high-level client to the
// meter simulator over loopback TCP: the relay is switched off and on (the simulated disconnect control follows), a
// relay timer is written, and the station's settings are read and written.

#include "control/iec_settings_wgt.h"
#include "control/scheduler_wgt.h"
#include "control/schedulers_wgt.h"
#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "meter_sim/control_objects.h"
#include "meter_sim/settings_objects.h"
#include "settings/settings_type.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace tst_control_e2e {

namespace {

// A meter at 7.6 with the maker's settings commands, the relay and the IEC station, in the main window as the
// high-level client, connected and on the settings tab with its first read ended.
struct ControlOnSim
{
    metersim::SettingsCommands settings_commands;
    metersim::ControlObjects control;
    std::unique_ptr<MainWindowOnSim> f;
    widget_meter_settings *settings = nullptr;

    bool start()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.6";
        f = std::make_unique<MainWindowOnSim>(config);
        f->client = 48;
        f->password = QStringLiteral("1234567812345678");
        settings_commands.install(f->sim);
        control.install(f->sim);
        if (!f->connect_and_wait_ready())
            return false;
        f->meter_tabs()->setCurrentIndex(widget_meter_settings::tab_index);
        settings = f->child<widget_meter_settings>();
        return QTest::qWaitFor([this] { return f->meter_tabs()->isTabEnabled(0) && !settings->transmitt(); },
                               MainWindowOnSim::long_wait_ms);
    }
};

} // namespace

class TestControlE2e : public QObject
{
    Q_OBJECT

private slots:
    void switch_and_write_a_timer()
    {
        ControlOnSim rig;
        QVERIFY(rig.start());
        MainWindowOnSim &f = *rig.f;
        metersim::ControlObjects &control = rig.control;
        widget_meter_settings *settings = rig.settings;
        auto *page = settings->control_power_page();
        auto *off = page->findChild<QPushButton *>("btn_disable_relay");
        auto *on = page->findChild<QPushButton *>("btn_enable_relay");
        // The page is read when chosen; its buttons come back at the end of the read.
        settings->page_list()->setCurrentRow(SETTINGS_CONTROL_POWER);
        QTRY_VERIFY_WITH_TIMEOUT(off->isEnabled() && !settings->transmitt(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(page->status_text(), QStringLiteral("Реле ВКЛЮЧЕНО"));
        QCOMPARE(page->get_relay_work_mode(), 7);

        off->click();
        QTRY_COMPARE_WITH_TIMEOUT(metersim::ControlObjects::controlState(f.sim), 0, MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(on->isEnabled() && page->status_text() == QStringLiteral("Реле ОТКЛЮЧЕНО"),
                                 MainWindowOnSim::long_wait_ms);
        on->click();
        QTRY_COMPARE_WITH_TIMEOUT(metersim::ControlObjects::controlState(f.sim), 1, MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(off->isEnabled() && page->status_text() == QStringLiteral("Реле ВКЛЮЧЕНО"),
                                 MainWindowOnSim::long_wait_ms);

        SchedulerWgt *timer = page->schedulers()->box(0);
        timer->setChecked(true);
        timer->findChild<QComboBox *>()->setCurrentIndex(1); // "Выключить"
        timer->set_date_time_start(1704067200u);
        timer->set_how_long(60);
        timer->set_interval(3600);
        page->schedulers()->findChild<QPushButton *>("btn_write_schedulers")->click();
        const metersim::Bytes expected{0x01, 0x80, 0x00, 0x92, 0x65, 0x3C, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0x00};
        QTRY_VERIFY_WITH_TIMEOUT(control.timers[0] == expected, MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(off->isEnabled() && !settings->transmitt(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(int(timer->get_scheduler().action), int(RELAY_SCHEDULER_SWITCH_OFF));
    }

    // The limiter's answer is late while the page is read: the relay buttons stay off until the read has ended, so
    // the switch-off is sent only then; its acknowledgement is taken, the tabs come back, the next page reads all
    // its values and the next start of the tab switches nothing.
    void relay_off_only_after_the_read()
    {
        ControlOnSim rig;
        QVERIFY(rig.start());
        MainWindowOnSim &f = *rig.f;
        widget_meter_settings *settings = rig.settings;
        auto *page = settings->control_power_page();
        auto *off = page->findChild<QPushButton *>("btn_disable_relay");
        QVERIFY(off);
        const auto tabs_back = [&] {
            return f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO) && !settings->transmitt();
        };

        // The meter is slow with the limiter's first answer: 1.5 s, during which the main window goes on. The
        // engineer clicks "Отключить реле" as soon as it can be clicked.
        const auto limiter_asked = [&] {
            for (const metersim::RequestRecord &r : f.sim.requests())
                if (r.kind == metersim::RequestKind::Vendor && r.command.size() > 1 && r.command[0] == 0xED &&
                    r.command[1] == 0x91)
                    return true;
            return false;
        };
        f.sim.clearRequests();
        f.sim.delayAnswer(metersim::MeterSimulator::matchVendor(metersim::Bytes{0xED, 0x91}), 1500);
        settings->page_list()->setCurrentRow(SETTINGS_CONTROL_POWER);
        QTRY_VERIFY_WITH_TIMEOUT(limiter_asked(), MainWindowOnSim::long_wait_ms);
        const bool clickable_while_reading = off->isEnabled();
        if (clickable_while_reading)
            off->click();
        QTRY_VERIFY_WITH_TIMEOUT(off->isEnabled() && tabs_back(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(metersim::ControlObjects::controlState(f.sim), 1);
        QVERIFY(!clickable_while_reading);

        off->click();
        QTRY_COMPARE_WITH_TIMEOUT(metersim::ControlObjects::controlState(f.sim), 0, MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(page->status_text() == QStringLiteral("Реле ОТКЛЮЧЕНО") && tabs_back(),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(settings->spodes_writes().empty());
        QVERIFY(MessageBoxes::shown().isEmpty());

        // Another page reads every value it asks for.
        f.sim.clearRequests();
        settings->page_list()->setCurrentRow(SETTINGS_DATE_TIME);
        QTRY_VERIFY_WITH_TIMEOUT(tabs_back() && settings->read_queue().empty(), MainWindowOnSim::long_wait_ms);
        int gets = 0;
        for (const metersim::RequestRecord &r : f.sim.requests())
            gets += r.kind == metersim::RequestKind::Get ? 1 : 0;
        QVERIFY(gets >= 3);

        QVERIFY(MessageBoxes::shown().isEmpty());
        // The next start of the tab switches nothing.
        f.sim.clearRequests();
        QSignalSpy info_read(f.reader(), &DataInfoController::signal_end_of_read);
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_INFO);
        QTRY_VERIFY_WITH_TIMEOUT(info_read.count() > 0 && tabs_back(), MainWindowOnSim::long_wait_ms);
        f.meter_tabs()->setCurrentIndex(widget_meter_settings::tab_index);
        QTRY_VERIFY_WITH_TIMEOUT(tabs_back() && f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(f.exchange_once()); // a switch the tab sent after all would reach the meter before it
        for (const metersim::RequestRecord &r : f.sim.requests())
            QVERIFY(r.kind != metersim::RequestKind::Action || cosem::obisToString(r.target.ln) != "0.0.96.3.10.255");
        QCOMPARE(metersim::ControlObjects::controlState(f.sim), 0);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void iec_settings_read_and_written()
    {
        ControlOnSim rig;
        metersim::ControlObjects &control = rig.control;
        control.iecSettings[0] = 0x00;
        control.iecSettings[1] = 0x07; // ASDU 7
        control.iecActivation = {0x01, 0x00, 0x0B};
        control.setIecFloat(2, 40);  // current ratio
        control.setIecFloat(6, 100); // voltage ratio
        for (size_t row = 0; row < 5; ++row) {
            control.setIecFloat(18 + 8 * row, 0.5f + float(row));
            control.setIecFloat(22 + 8 * row, 0.25f);
        }
        control.iecSettings[58] = 5;
        const metersim::Bytes before = control.iecSettings;
        QVERIFY(rig.start());
        widget_meter_settings *settings = rig.settings;
        IEC_Settings_Wgt *page = settings->iec_page();
        auto *write = page->findChild<QPushButton *>("btn_write_iec");
        settings->page_list()->setCurrentRow(SETTINGS_IEC104);
        QTRY_VERIFY_WITH_TIMEOUT(page->get_ASDU() == 7 && write->isEnabled() && !settings->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(page->channel_box()->value(), 12);

        page->set_ASDU(258);
        page->channel_box()->setValue(48);
        write->click();
        QTRY_VERIFY_WITH_TIMEOUT(control.iecActivation == (metersim::Bytes{0x01, 0x03, 0x0B}),
                                 MainWindowOnSim::long_wait_ms);
        // Only the edited address changed: ratios and apertures went back as they were read.
        metersim::Bytes expected = before;
        expected[0] = 0x01;
        expected[1] = 0x02;
        QCOMPARE(control.iecSettings, expected);
        QCOMPARE(control.iecFloat(2), 40.0f);
        QTRY_VERIFY_WITH_TIMEOUT(write->isEnabled() && !settings->transmitt(), MainWindowOnSim::long_wait_ms);
    }
};

} // namespace tst_control_e2e

KESTOR_TEST_MAIN(tst_control_e2e::TestControlE2e)
#include "tst_control_e2e.moc"
