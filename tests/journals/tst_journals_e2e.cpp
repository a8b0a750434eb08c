// The event journal page through the real main window, connected to the meter simulator over loopback TCP: the
// user opens tab 6, chooses "all journals" and reads; the tables fill and the meter tabs unlock.

#include "core/message_boxes.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "meter_sim/journal_objects.h"
#include "support/pages/mainwindow_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QTableView>
#include <QtTest>

namespace {

constexpr int journals_tab = 6;

QList<bool> enabled_tabs(MainWindowOnSim &f)
{
    QList<bool> out;
    for (int i = 0; i < f.meter_tabs()->count(); ++i)
        out.append(f.meter_tabs()->isTabEnabled(i));
    return out;
}

// Opens tab 6, reads all journals in separate tables and waits until the page has finished.
bool read_all_journals(MainWindowOnSim &f, widget_log_event *page)
{
    f.meter_tabs()->setCurrentIndex(journals_tab);
    if (!QTest::qWaitFor([&] { return f.status() == QStringLiteral("Готов"); }, MainWindowOnSim::long_wait_ms))
        return false;
    page->journal_chooser()->setCurrentIndex(0);
    const QList<bool> before = enabled_tabs(f);
    QSignalSpy unlock(page, &widget_log_event::signal_disable_tab_kn);
    f.child<QAction>("action_read")->trigger();
    // While reading, the other meter tabs are locked; afterwards they are as before.
    if (!QTest::qWaitFor([&] { return page->transmitt() && enabled_tabs(f) != before; }, MainWindowOnSim::long_wait_ms))
        return false;
    return QTest::qWaitFor([&] { return unlock.count() > 0 && !page->transmitt() && enabled_tabs(f) == before; },
                           MainWindowOnSim::long_wait_ms);
}


} // namespace

class TestJournalsE2e : public QObject
{
    Q_OBJECT

private slots:
    void own_meter_all_journals()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.8.0"; // the maker's meter, firmware 8.0
        config.entriesFromZero = true;
        MainWindowOnSim f(config);
        auto journals = std::make_shared<metersim::VendorJournals>();
        for (uint8_t t = 0; t < 10; ++t)
            journals->fillRing(t, 20, t == 6 ? 0 : 3, 0, uint32_t(f.sim.clock() - t * 100));
        metersim::installVendorJournals(f.sim, journals);
        metersim::installSpodesJournals(f.sim, f.sim.clock(), 2);
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log_event>();
        QVERIFY(read_all_journals(f, page));

        QCOMPARE(page->fixed_model(LOGS_U)->rowCount(), 3);
        QCOMPARE(page->fixed_model(LOGS_ACCESS)->rowCount(), 0);
        QCOMPARE(page->journal_table(LOGS_U)->model(), page->fixed_model(LOGS_U));
        QCOMPARE(page->spodes_model(LOGS_TIME_CORRECTION)->rowCount(), 2);
        QCOMPARE(page->spodes_model(LOGS_BLOCKING_RELAY)->rowCount(), 2);
        QCOMPARE(page->spodes_model(LOGS_QUALITY_FOR_PERIOD)->rowCount(), 2);
        QVERIFY(page->all_events_model()->rowCount() >= 9 * 3 + 6);
        QVERIFY(page->journal_chooser()->isEnabled());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void foreign_meter_all_journals()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.3";
        MainWindowOnSim f(config);
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log_event>();
        QVERIFY(read_all_journals(f, page));

        QCOMPARE(page->journal_table(LOGS_RELE)->model(), page->spodes_model(LOGS_RELE));
        QCOMPARE(page->spodes_model(LOGS_U)->rowCount(), 4);
        QCOMPARE(page->spodes_model(LOGS_RELE)->rowCount(), 3);
        QCOMPARE(page->spodes_model(LOGS_RELE)->columnCount(), 3);
        QCOMPARE(page->spodes_model(LOGS_TIME_CORRECTION)->rowCount(), 1);
        QCOMPARE(page->fixed_model(LOGS_U)->rowCount(), 0);
        QVERIFY(page->all_events_model()->rowCount() >= 22);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

QTEST_MAIN(TestJournalsE2e)
#include "tst_journals_e2e.moc"
