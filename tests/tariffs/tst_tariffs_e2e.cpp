// The tariffs tab through the real main window, connected to the meter simulator over loopback TCP: the meter's
// calendars reach the editors when the tab is chosen, the write button follows the client address, and a write
// reads back as written.

#include "meter_sim/tariff_objects.h"
#include "support/pages/mainwindow_fixture.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/widget_tarifs.h"

#include <QPushButton>
#include <QtTest>

namespace {

using Map = QMap<QString, QVariant>;

Map plain_of(const TariffViewerWgt &v)
{
    return Map{{"days", v.days(true)}, {"weeks", v.weeks()}, {"seasons", v.seasons()}, {"special_days", v.spec_days()}};
}

bool idle_with_days(const widget_tarifs *page)
{
    return !page->transmitt() && page->viewer(TARIFF_ACTIVE)->day_model()->rowCount() > 0;
}

} // namespace

class TestTariffsE2e : public QObject
{
    Q_OBJECT

private slots:
    void tariffs_tab_reads_and_writes_data()
    {
        QTest::addColumn<uint>("client");
        QTest::newRow("configurator, client 32") << 32u;
        QTest::newRow("high level, client 48") << 48u;
    }
    void tariffs_tab_reads_and_writes()
    {
        QFETCH(uint, client);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.7.5";
        MainWindowOnSim f(config);
        metersim::installTariffObjects(f.sim);
        f.client = client;
        if (client == 48)
            f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_tarifs>();
        page->set_OptimizeExchange(false);

        f.meter_tabs()->setCurrentIndex(4);
        QTRY_VERIFY_WITH_TIMEOUT(idle_with_days(page), MainWindowOnSim::long_wait_ms);
        // the simulator's calendar: day id 1 with selectors 1 from 00:00 and 2 from 07:00 (below 7.6: indexes)
        QCOMPARE(page->viewer(TARIFF_ACTIVE)->days(true), (Map{{"1", Map{{"0", 1}, {"420", 2}}}}));
        QCOMPARE(page->viewer(TARIFF_PASSIVE)->spec_days(), (Map{{"101", 1}}));
        QCOMPARE(page->write_button()->isEnabled(), client == 48);
        if (client != 48)
            return;

        const Map calendar{
            {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 3}}}}},
            {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}}},
            {"seasons", Map{{"401", 0}}},
            {"special_days", Map{{"1107", 1}}},
        };
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            page->viewer(t)->remove_data();
            page->viewer(t)->parse_calendar(calendar);
        }
        f.sim.clearRequests();
        page->write_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!page->transmitt() && f.sim.requests().size() >= 9, MainWindowOnSim::long_wait_ms);
        QVERIFY(f.window->isEnabled());

        QMetaObject::invokeMethod(page, &widget_tarifs::slot_read_tarifs, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(page->transmitt(), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(idle_with_days(page), MainWindowOnSim::long_wait_ms);
        QCOMPARE(plain_of(*page->viewer(TARIFF_ACTIVE)), calendar);
        QCOMPARE(plain_of(*page->viewer(TARIFF_PASSIVE)), calendar);
    }
};

QTEST_MAIN(TestTariffsE2e)
#include "tst_tariffs_e2e.moc"
