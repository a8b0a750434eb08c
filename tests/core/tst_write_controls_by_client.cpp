// Write controls by client address, through the real main window on the meter simulator: after each meter page's
// read, the public (16) and the low-level (32) client find no write control enabled on any page; the high-level
// client (48) finds exactly the write controls enabled that the page's own rules enable for it. One window per
// client serves all its rows.

#include "core/message_boxes.h"
#include "meter_sim/control_objects.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "meter_sim/tariff_objects.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "support/pages/write_controls.h"
#include "tariffs/widget_tarifs.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <map>
#include <memory>

namespace tst_write_controls_by_client {

namespace {

constexpr int tariffs_row = -1; // the tariffs tab; the other rows are settings tab pages (SettingsType)

// The write controls the high-level client finds enabled after each page's read, on the harness's meter: a
// three-phase meter of the maker, build type 2, firmware 8.1 (every page offered; versions above 5.5 and 6.7, so
// the billing-day, differential-current and tamper-reset rules allow writing), recognised by its number, entered
// with the high-level password but not the service one, on a TCP link, its relay on in mode 1.
const std::map<int, QStringList> &enabled_for_high_level()
{
    static const std::map<int, QStringList> table = {
        {tariffs_row, {"Активировать пассивное ТР", "Записать тарифное расписание в счётчик"}},
        // Pulse outputs: the write of the shown output kind.
        {SETTINGS_PULSE_OUTPUTS, {"btn_write"}},
        // NB-Fi: its buttons and the antenna chooser only with the service access code.
        {SETTINGS_NBFI, {}},
        // Passwords: a recognised meter.
        {SETTINGS_CHANGE_PASSWORDS, {"btn_change_high_password", "btn_change_low_password"}},
        // Clock correction: only with a service access code.
        {SETTINGS_TIME_CORRECTION, {}},
        {SETTINGS_DATE_TIME, {"btn_write", "btn_write_summer", "btn_write_system", "btn_write_zone"}},
        // Load control: every write, and the relay buttons as the exchange's end leaves them (the switch-off in a
        // mode other than 0).
        {SETTINGS_CONTROL_POWER,
         QStringList{"btn_disable_relay", "btn_enable_relay", "btn_write_relay_mode", "btn_write_limiter_3",
                     "btn_write_limiter_6", "btn_write_limiter_7",
                     // The relay timers from firmware 7.3 on; the relay-position circuit; the terminal-block rule.
                     "btn_write_schedulers", "btn_write_chain_relay", "btn_write_terminal_block",
                     // Five disconnect causes, three values each.
                     "btn_write_cause_0", "btn_write_cause_1", "btn_write_cause_2", "btn_write_cause_3",
                     "btn_write_cause_4", "btn_write_cause_5", "btn_write_cause_6", "btn_write_cause_7",
                     "btn_write_cause_8", "btn_write_cause_9", "btn_write_cause_10", "btn_write_cause_11",
                     "btn_write_cause_12", "btn_write_cause_13", "btn_write_cause_14"}},
        // Display: both lists' writes of the three-phase editor (a recognised meter) and the preset box's write-all.
        {SETTINGS_DISPLAY_DATA, {"Дисплей автопереключение/Записать", "Дисплей вручную/Записать", "Записать все"}},
        {SETTINGS_EXTERNAL_MODULES, {"btnWriteModule"}},
        // Load profile: a recognised meter.
        {SETTINGS_POWER_PROFILE, {"btn_write_interval", "btn_write_list", "btn_write_period"}},
        // Event filter: a recognised meter.
        {SETTINGS_SEND_EVENTS_FILTER, {"btn_write"}},
        // Billing day: firmware above 5.5.
        {SETTINGS_CALCULATION_DATE_TIME, {"btn_write"}},
        // Reboot: a recognised meter.
        {SETTINGS_METER_REBOOT, {"btn_reboot"}},
        {SETTINGS_SPODES_PARAMS, {"btn_write"}},
        // Passport: the maximum current; the transformer ratios only with a service access code (or an
        // unrecognised meter).
        {SETTINGS_PASSPORT_DATA, {"btn_write_max"}},
        // Differential current: firmware 6.7 or later.
        {SETTINGS_DIFFERENTIAL_CURRENT, {"btn_write"}},
        // Tamper counters: every reset from 6.7 on (the radio-field counter is shown from 8.0).
        {SETTINGS_INTERVENTION_COUNTERS, {"btn_reset_0", "btn_reset_1", "btn_reset_2", "btn_reset_3"}},
        // Quality: the matched voltage and the five thresholds (the unbalance one on a three-phase meter).
        {SETTINGS_ELECTRICITY_QUALITY,
         {"btn_write_0", "btn_write_1", "btn_write_2", "btn_write_3", "btn_write_4", "btn_write_5"}},
        {SETTINGS_IEC104, {"btn_write_iec"}},
        {SETTINGS_PUSH, {"btn_write"}},
        {SETTINGS_SECURITY_SETUP, {"btn_write"}},
    };
    return table;
}

} // namespace

class TestWriteControlsByClient : public QObject
{
    Q_OBJECT

private:
    // The meter's vendor commands answer from the simulator as long as the window lives: declared first, they go
    // last.
    std::unique_ptr<metersim::SettingsCommands> settings;
    std::unique_ptr<metersim::ControlObjects> control;
    std::unique_ptr<metersim::ModuleCommands> modules;
    std::unique_ptr<MainWindowOnSim> f;
    uint f_client = 0;
    // The client address the connection controller tells the pages, from the window's association on.
    std::unique_ptr<QSignalSpy> told_client;

    // A window whose pages are told `client`. The connection panel offers the low (32) and the high (48) access
    // levels only, so for the public client (16) the window associates as 32 and the pages are told 16 through the
    // connection controller's signal, as it tells them the client.
    bool window_for(uint client)
    {
        if (f && f_client == client)
            return true;
        told_client.reset();
        f.reset();
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "3.2.8.1"; // the maker's meter, firmware 8.1
        config.identity.meterType = "3.2 KESTOR-301";     // three-phase, build type 2
        f = std::make_unique<MainWindowOnSim>(config);
        // The settings commands set the vendor handler; the tariff buffers, the load relay and the module add
        // theirs in front of it.
        settings = std::make_unique<metersim::SettingsCommands>();
        settings->install(f->sim);
        metersim::installTariffObjects(f->sim);
        control = std::make_unique<metersim::ControlObjects>();
        control->install(f->sim);
        modules = std::make_unique<metersim::ModuleCommands>();
        modules->install(f->sim);
        const uint associated = client == 16 ? 32 : client;
        f->client = associated;
        f->password = client == 48 ? QStringLiteral("1234567812345678") : QStringLiteral("12345678");
        f_client = client;
        told_client =
            std::make_unique<QSignalSpy>(f->controller(), &ConnectionController::signal_current_client_addr_changed);
        if (client != associated) {
            // Every association (the window makes a new one when a tab is chosen) tells the pages the panel's
            // client; the public client is told right after it, so the pages take it last.
            ConnectionController *controller = f->controller();
            QObject::connect(controller, &ConnectionController::signal_current_client_addr_changed, f->window.get(),
                             [controller, client, associated](uint32_t told) {
                                 if (told == associated)
                                     emit controller->signal_current_client_addr_changed(client);
                             });
        }
        return f->connect_and_wait_ready() && f->sim.associatedClient() == associated;
    }

    // Chooses the tariffs tab and waits for the end of its read.
    QWidget *read_tariffs()
    {
        auto *page = f->child<widget_tarifs>();
        QSignalSpy locks(page, &widget_tarifs::signal_disable_tab_kn);
        f->meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
        if (!QTest::qWaitFor([&] { return !locks.isEmpty() && !locks.last().at(0).toBool() && !page->transmitt(); },
                             MainWindowOnSim::long_wait_ms))
            return nullptr;
        return page;
    }

    // Chooses a settings page and waits for the end of its read; null when the meter does not offer it.
    QWidget *read_settings_page(SettingsType type, bool &offered)
    {
        auto *tab = f->child<widget_meter_settings>();
        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        if (f->meter_tabs()->currentIndex() != MainWindow::TAB_SETTINGS) {
            f->meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
            if (!settings_steps::exchange_ended(tab, locks, 0))
                return nullptr;
        }
        offered = !tab->page_list()->findItems(umapSettingsNames().at(type), Qt::MatchExactly).isEmpty();
        if (!offered)
            return nullptr;
        if (tab->page_list()->currentItem() &&
            tab->page_list()->currentItem()->text() == umapSettingsNames().at(type)) {
            return tab->page_stack()->currentWidget();
        }
        if (!settings_steps::open_page(tab, type, locks))
            return nullptr;
        return tab->page_stack()->currentWidget();
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false")); }
    void cleanupTestCase()
    {
        told_client.reset();
        f.reset();
        settings.reset();
        control.reset();
        modules.reset();
    }

    void write_controls_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("expected"); // enabled after the read
        for (uint client : {16u, 32u, 48u}) {
            for (int page = tariffs_row; page < SETTINGS_COUNT; ++page) {
                QStringList expected = client == 48 ? enabled_for_high_level().at(page) : QStringList();
                expected.sort();
                if (page == tariffs_row)
                    QTest::addRow("client %u: tariffs", client) << client << page << expected;
                else
                    QTest::addRow("client %u: %s", client, qPrintable(umapSettingsNames().at(page)))
                        << client << page << expected;
            }
        }
    }
    void write_controls()
    {
        QFETCH(uint, client);
        QFETCH(int, page);
        QFETCH(QStringList, expected);
        QVERIFY(window_for(client));
        QVERIFY(!told_client->isEmpty());
        QWidget *widget = nullptr;
        if (page == tariffs_row) {
            widget = read_tariffs();
        } else {
            bool offered = true;
            widget = read_settings_page(SettingsType(page), offered);
            QVERIFY2(offered, "the meter does not offer this page");
        }
        QVERIFY(widget);
        QTRY_VERIFY_WITH_TIMEOUT(f->meter_tabs()->isTabEnabled(MainWindow::TAB_INFO), MainWindowOnSim::long_wait_ms);
        // The pages were told this client last (no reconnect told them the association's client since).
        QCOMPARE(told_client->last().at(0).toUInt(), client);
        QStringList enabled = write_controls::enabled(widget);
        if (enabled != expected) {
            QStringList unexpected = enabled;
            QStringList missing = expected;
            for (const QString &name : expected)
                unexpected.removeOne(name);
            for (const QString &name : enabled)
                missing.removeOne(name);
            QFAIL(qPrintable(QStringLiteral("enabled but not expected: (%1); expected but not enabled: (%2)")
                                 .arg(unexpected.join(QStringLiteral(", ")), missing.join(QStringLiteral(", ")))));
        }
    }
};

} // namespace tst_write_controls_by_client

KESTOR_TEST_MAIN(tst_write_controls_by_client::TestWriteControlsByClient)
#include "tst_write_controls_by_client.moc"
