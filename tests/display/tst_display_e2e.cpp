// The display page end to end: the real main window on the meter simulator over loopback TCP, an own single-phase
// meter. As client 48 the page shows the simulator's lists, writes changed lists and reads them back; the public and
// the low-level client find no write control of the page enabled after its read.

#include "core/message_boxes.h"
#include "display/display_test_lists.h"
#include "display/main_widget_display_data_wgt.h"
#include "meter_sim/settings_objects.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QtTest>

namespace tst_display_e2e {

namespace {

using display_test_lists::as_texts;
using display_test_lists::button;

// A single-phase meter of build type 3, communication firmware 7.8.
metersim::MeterSimConfig single_phase_meter()
{
    metersim::MeterSimConfig config;
    config.identity.communicationVersion = "1.2.7.8";
    config.identity.meterType = "1.3";
    return config;
}

} // namespace

using settings_steps::exchange_ended;

class TestDisplayE2e : public QObject
{
    Q_OBJECT

private slots:
    void lists_read_written_and_read_back()
    {
        // Declared first, so that the simulator of the window never calls it after its end.
        metersim::SettingsCommands settings;
        MainWindowOnSim f(single_phase_meter());
        settings.autoList = {0x10, 0xE0, 0x88, 0x81};                           // serial number, energy import
        settings.manualList = {0x02, 0xE0, 0x10, 0x80, 0x21, 0x01, 0x80, 0x91}; // two info codes, the time
        settings.install(f.sim);
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        auto *tab = f.child<widget_meter_settings>();
        MainWidgetDisplayDataWgt *page = tab->display_page();

        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        QVERIFY(settings_steps::open_tab(f, tab, locks));

        int before = locks.count();
        const auto items = tab->page_list()->findItems(QStringLiteral("Установка данных дисплея"), Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        tab->page_list()->setCurrentItem(items.first());
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(page->stack()->currentWidget(), page->container_1f());
        QCOMPARE(as_texts(page->get_auto_data1f()), QStringList({"0.0.96.1.0.255", "1.0.1.8.0.255"}));
        QCOMPARE(as_texts(page->get_manual_data_obis_info1f()), QStringList({"0.0.96.1.0.255", "0.0.0.2.1.255"}));
        QCOMPARE(as_texts(page->get_manual_data_obis_date_time1f()), QStringList{"0.0.0.9.1.255"});

        // Changed lists are written with "Записать все".
        page->set_auto_data1f({QStringLiteral("1.0.1.8.0.255"), QStringLiteral("0.0.0.9.1.255")});
        page->set_manual_data1f({QStringLiteral("1.0.1.8.0.255"), QStringLiteral("1.0.1.18.0.255")});
        before = locks.count();
        button(page->presets(), QStringLiteral("Записать все"))->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(settings.autoList, metersim::Bytes({0x88, 0x81, 0x91, 0x80}));
        QCOMPARE(settings.manualList, metersim::Bytes({0x01, 0x81, 0x88, 0x01, 0x48, 0x01, 0x12, 0x00}));

        // Read back after clearing the boxes.
        page->clear_auto_data1f();
        page->clear_manual_data1f();
        before = locks.count();
        button(page->container_1f()->auto_editor(), QStringLiteral("Считать"))->click();
        QVERIFY(exchange_ended(tab, locks, before));
        before = locks.count();
        button(page->container_1f()->manual_editor(), QStringLiteral("Считать"))->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(as_texts(page->get_auto_data1f()), QStringList({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
        QCOMPARE(as_texts(page->get_manual_data_obis_energy_use1f()), QStringList{"1.0.1.8.0.255"});
        QCOMPARE(as_texts(page->get_manual_data_obis_consumed_power1f()), QStringList{"1.0.1.18.0.255"});
        QTRY_VERIFY(f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // The meter's scroll order is not the editor's box order: written back unchanged it stays as read, and a code
    // ticked since is appended at the end.
    void auto_list_keeps_the_meter_order()
    {
        metersim::SettingsCommands settings;
        MainWindowOnSim f(single_phase_meter());
        const metersim::Bytes meter_order{0x88, 0x81, 0x10, 0xE0, 0x91, 0x80}; // energy import, serial, time
        settings.autoList = meter_order;
        settings.install(f.sim);
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        auto *tab = f.child<widget_meter_settings>();
        MainWidgetDisplayDataWgt *page = tab->display_page();
        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(settings_steps::open_tab(f, tab, locks));
        QVERIFY(settings_steps::open_page(tab, SETTINGS_DISPLAY_DATA, locks));
        QWidget *editor = page->container_1f()->auto_editor();
        QPushButton *write = button(editor, QStringLiteral("Записать"));
        QVERIFY(write);
        QTRY_VERIFY(write->isEnabled());

        int before = locks.count();
        write->click();
        QVERIFY(exchange_ended(tab, locks, before));
        QCOMPARE(settings.autoList, meter_order);

        QCheckBox *tariff1 = nullptr;
        for (QCheckBox *box : editor->findChildren<QCheckBox *>())
            if (box->text().startsWith(QStringLiteral("1.0.1.8.1.255 ")))
                tariff1 = box;
        QVERIFY(tariff1);
        QTRY_VERIFY(write->isEnabled());
        tariff1->setChecked(true);
        before = locks.count();
        write->click();
        QVERIFY(exchange_ended(tab, locks, before));
        metersim::Bytes appended = meter_order;
        appended.insert(appended.end(), {0x89, 0x81});
        QCOMPARE(settings.autoList, appended);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void write_controls_only_for_the_high_level_client_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QString>("password");
        QTest::newRow("public client 16") << 16u << QStringLiteral("12345678");
        QTest::newRow("low-level client 32") << 32u << QStringLiteral("12345678");
        QTest::newRow("high-level client 48") << 48u << QStringLiteral("1234567812345678");
    }
    void write_controls_only_for_the_high_level_client()
    {
        QFETCH(uint, client);
        QFETCH(QString, password);
        // Declared first, so that the simulator of the window never calls it after its end.
        metersim::SettingsCommands settings;
        MainWindowOnSim f(single_phase_meter());
        settings.install(f.sim);
        f.client = client;
        f.password = password;
        QVERIFY(f.connect_and_wait_ready());
        auto *tab = f.child<widget_meter_settings>();
        MainWidgetDisplayDataWgt *page = tab->display_page();

        QSignalSpy locks(tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        QVERIFY(settings_steps::open_tab(f, tab, locks));
        QVERIFY(settings_steps::open_page(tab, SETTINGS_DISPLAY_DATA, locks));
        QCOMPARE(tab->page_stack()->currentWidget(), page);
        QTRY_VERIFY_WITH_TIMEOUT(f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO), MainWindowOnSim::long_wait_ms);

        const bool writes = client == 48;
        QCOMPARE(button(page->presets(), QStringLiteral("Записать все"))->isEnabled(), writes);
        QCOMPARE(button(page->container_1f()->auto_editor(), QStringLiteral("Записать"))->isEnabled(), writes);
        QCOMPARE(button(page->container_1f()->manual_editor(), QStringLiteral("Записать"))->isEnabled(), writes);
        QVERIFY(button(page->container_1f()->auto_editor(), QStringLiteral("Считать"))->isEnabled());
    }
};

} // namespace tst_display_e2e

KESTOR_TEST_MAIN(tst_display_e2e::TestDisplayE2e)
#include "tst_display_e2e.moc"
