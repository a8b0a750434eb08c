// The application against the meter simulator started as the README's manual trial starts it
//   kestor-meter-sim --port 4059 --meter 123456 --rows 2000 --max-info 128,64 --phase 1 --firmware 8.0 --module 6
//       --entries-from-zero
// built here in-process with the same options, as the other end-to-end tests run the simulator: every meter tab and
// every page of the settings tab gets its data through the real main window (the information tab by the identity
// read of the connection; the three-phase tab is off for this single-phase meter, and the firmware tab opens with a
// service code only), and the load profile read by entry brings every one of its 2000 records although the meter
// numbers its entries from 0.

#include "core/message_boxes.h"
#include "journals/log_events_table_models.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "meter_sim/maker_objects.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/reading_objects.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data_1f.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/archive_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/widget_tarifs.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace tst_readme_sim_e2e {

namespace {

// The options of the README's command, as the simulator program applies them.
metersim::MeterSimConfig readme_config()
{
    metersim::MeterSimConfig config;
    config.identity.serialNumber = "123456"; // --meter 123456
    config.loadProfileRows = 2000;           // --rows 2000
    config.maxInfoField = 128;               // --max-info 128,64
    config.maxInfoReceive = 64;
    config.identity = metersim::identityWithPhase(metersim::PhaseKind::Single, config.identity); // --phase 1
    config.identity.communicationVersion = "1.2.8.0";                                            // --firmware 8.0
    config.entriesFromZero = true;                                                               // --entries-from-zero
    return config;
}

// Boxes that tell of a failure.
QStringList failure_boxes()
{
    QStringList out;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.kind == MessageBoxes::Kind::Critical || r.kind == MessageBoxes::Kind::Warning)
            out << r.title + QStringLiteral(": ") + r.text;
    return out;
}

// Capture times of the load profile's first `count` records, oldest first, as the table shows them.
QStringList oldest_times(metersim::MeterSimulator &sim, int count)
{
    QStringList out;
    const metersim::SimObject *profile = sim.model().find(metersim::obis("1.0.99.1.0.255"));
    for (int i = 0; profile && profile->buffer && i < count; ++i) {
        cosem::DateTime t;
        if (!cosem::DateTime::fromBytes(profile->buffer->row(size_t(i)).at(0).bytes(), t))
            return {};
        out << QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second))
                   .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return out;
}

// By-entry reads of the load profile the meter received from `first` on.
int entry_reads(const metersim::MeterSimulator &sim, size_t first)
{
    int n = 0;
    for (size_t i = first; i < sim.requests().size(); ++i) {
        const metersim::RequestRecord &r = sim.requests().at(i);
        if (r.kind == metersim::RequestKind::Get && r.target.ln == metersim::obis("1.0.99.1.0.255") &&
            r.target.index == 2 && r.access.present && r.access.selector == 2)
            ++n;
    }
    return n;
}

} // namespace

class TestReadmeSimE2e : public QObject
{
    Q_OBJECT

private slots:
    // Also with a meter that answers every request with invoke id 1 instead of the request's.
    void every_page_fills_from_the_meter_data()
    {
        QTest::addColumn<int>("answer_invoke_id");
        QTest::newRow("invoke id echoed") << -1;
        QTest::newRow("invoke id 1 always") << 1;
    }

    // "Выбрать количество записей": the N oldest records on a meter numbering its entries from 0 (the README's
    // meter) and on one numbering from 1, with at most one request more than records.
    void number_of_records_from_the_oldest_data()
    {
        QTest::addColumn<bool>("from_zero");
        QTest::addColumn<int>("wanted");
        for (bool from_zero : {true, false})
            for (int wanted : {1, 10, 2000})
                QTest::addRow("entries from %d, %d records", from_zero ? 0 : 1, wanted) << from_zero << wanted;
    }
    void number_of_records_from_the_oldest()
    {
        QFETCH(bool, from_zero);
        QFETCH(int, wanted);
        metersim::MeterSimConfig config = readme_config();
        config.entriesFromZero = from_zero;
        MainWindowOnSim f(config);
        QVERIFY(f.connect_and_wait_ready());

        auto *archive = f.child<widget_log>();
        archive_steps::choose_load_profile(archive, wanted);
        const size_t before = f.sim.requests().size();
        QSignalSpy archive_done(archive, &widget_log::signal_disable_tab_kn);
        archive_steps::read_profiles(f);
        QTRY_VERIFY_WITH_TIMEOUT(archive_done.count() > 0 && !archive->transmitt(), 10 * MainWindowOnSim::long_wait_ms);
        QVERIFY2(failure_boxes().isEmpty(), qPrintable(failure_boxes().join('\n')));

        QStringList shown;
        for (int r = 0; r < archive->model_pdu()->rowCount(); ++r)
            shown << archive->model_pdu()->index(r, 3).data().toString();
        QCOMPARE(shown, oldest_times(f.sim, wanted));
        QVERIFY2(entry_reads(f.sim, before) <= wanted + 1, qPrintable(QString::number(entry_reads(f.sim, before))));
    }

    void every_page_fills_from_the_meter()
    {
        QFETCH(int, answer_invoke_id);
        metersim::MeterSimConfig config = readme_config();
        config.answerInvokeId = answer_invoke_id;
        // The objects answer for the simulator until the window has gone: declared first, they go last.
        metersim::MakerObjects objects; // --module 6, communication firmware 8.0 (the Wi-Fi module's nine fields)
        MainWindowOnSim f(config);
        metersim::ModuleSample sample;
        QVERIFY(metersim::moduleSample(6, true, sample));
        objects.module.supportedKinds = {2, 5, 6, 8, 10};
        objects.module.wifiFields = true;
        objects.module.useSample(sample);
        objects.install(f.sim, metersim::PhaseKind::Single);
        QVERIFY(f.connect_and_wait_ready());
        QVERIFY2(failure_boxes().isEmpty(), qPrintable(failure_boxes().join('\n')));

        // The load profile by entry over all time: every record, although the meter numbers its entries from 0.
        auto *archive = f.child<widget_log>();
        archive_steps::choose_load_profile(archive);
        QSignalSpy archive_done(archive, &widget_log::signal_disable_tab_kn);
        archive_steps::read_profiles(f);
        QTRY_VERIFY_WITH_TIMEOUT(archive_done.count() > 0 && !archive->transmitt(), 10 * MainWindowOnSim::long_wait_ms);
        QCOMPARE(archive->entries_count(), 2000);
        QSet<QString> times;
        for (int r = 0; r < archive->model_pdu()->rowCount(); ++r)
            times.insert(archive->model_pdu()->index(r, 3).data().toString());
        QCOMPARE(times.size(), 2000);
        QCOMPARE(archive->model_pdu()->rowCount(), 2000);
        QVERIFY2(failure_boxes().isEmpty(), qPrintable(failure_boxes().join('\n')));

        // Instantaneous values of the single-phase meter: every value the meter gives, and the deviation.
        auto *values = f.child<widget_power_data_1f>();
        QSignalSpy values_done(values, &widget_power_data_1f::signal_disable_tab_kn);
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_POWER_1F);
        QTRY_VERIFY_WITH_TIMEOUT(values_done.count() > 0 && !values->transmitt(), MainWindowOnSim::long_wait_ms);
        for (const char *cell : {"le_voltage", "le_current", "le_neutral_current", "le_power_factor", "le_frequency",
                                 "le_full_power", "le_active_power", "le_reactive_power", "le_differential_current",
                                 "le_differential_percent", "le_ratio_power", "le_voltage_deviation"}) {
            QLineEdit *edit = values->cell(QString::fromLatin1(cell));
            QVERIFY2(edit, cell);
            QVERIFY2(!edit->text().isEmpty(), cell);
        }
        QVERIFY(values->cell(QStringLiteral("le_voltage_deviation"))->text() != QStringLiteral("-100"));

        // Tariff calendars: the active calendar's day profiles.
        auto *tariffs = f.child<widget_tarifs>();
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
        QTRY_VERIFY_WITH_TIMEOUT(!tariffs->transmitt() && tariffs->viewer(TARIFF_ACTIVE)->day_model()->rowCount() > 0,
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY2(failure_boxes().isEmpty(), qPrintable(failure_boxes().join('\n')));

        // Event journals: all of them, as the user reads them.
        auto *journals = f.child<widget_log_event>();
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_EVENT_JOURNALS);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Готов"), MainWindowOnSim::long_wait_ms);
        journals->journal_chooser()->setCurrentIndex(0);
        QSignalSpy journals_done(journals, &widget_log_event::signal_disable_tab_kn);
        f.child<QAction>("action_read")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(journals_done.count() > 0 && !journals->transmitt(), MainWindowOnSim::long_wait_ms);
        QVERIFY(journals->all_events_model()->rowCount() > 0);
        QVERIFY2(failure_boxes().isEmpty(), qPrintable(failure_boxes().join('\n')));

        // Every page of the settings tab: each one's read ends without a failure.
        auto *settings = f.child<widget_meter_settings>();
        QSignalSpy settings_locks(settings, &widget_meter_settings::signal_disable_tab_kn);
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
        QTRY_VERIFY_WITH_TIMEOUT(settings->page_list()->count() > 0 && !settings->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        for (int i = 0; i < settings->page_list()->count(); ++i) {
            const QString page = settings->page_list()->item(i)->text();
            const int before = settings_locks.count();
            settings->page_list()->setCurrentRow(i);
            // A page with a read locks the tabs and gives them back at its end.
            QTRY_VERIFY2_WITH_TIMEOUT(settings_locks.count() > before && !settings->transmitt(), qPrintable(page),
                                      MainWindowOnSim::long_wait_ms);
            QVERIFY2(failure_boxes().isEmpty(), qPrintable(page + ": " + failure_boxes().join('\n')));
        }
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }
};

} // namespace tst_readme_sim_e2e

KESTOR_TEST_MAIN(tst_readme_sim_e2e::TestReadmeSimE2e)
#include "tst_readme_sim_e2e.moc"
