// The instantaneous-values and archive tabs through the real main window against the meter simulator over loopback
// TCP: after "Готов" tab 2 (tab 3 for a single-phase meter) shows what the meter measures, tab 5 fills its table
// by DLMS and, for an own meter with communication firmware 6.1, by the maker's archive commands; the tabs are
// unlocked after each reading.

#include "core/message_boxes.h"
#include "meter_sim/reading_objects.h"
#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"
#include "support/pages/archive_steps.h"
#include "support/pages/engineer_close_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/timer_steps.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace tst_reading_pages_e2e {

namespace {

QList<bool> tab_states(const MainWindowOnSim &f)
{
    QList<bool> states;
    for (int tab = 0; tab < MainWindow::METER_TAB_COUNT; ++tab)
        states << f.meter_tabs()->isTabEnabled(tab);
    return states;
}

// The tabs as they were when the window was ready, the phase tabs aside (the reading picks one of them).
bool tabs_unlocked(const MainWindowOnSim &f, QList<bool> ready)
{
    const QList<bool> now = tab_states(f);
    for (int tab : {int(MainWindow::TAB_POWER_3F), int(MainWindow::TAB_POWER_1F)})
        ready[tab] = now[tab];
    return now == ready;
}

// Reads the archive tab as the user does: the tab, then the read action.
void read_archive_tab(MainWindowOnSim &f)
{
    auto *page = f.child<widget_log>();
    QSignalSpy unlock(page, &widget_log::signal_disable_tab_kn);
    f.meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
    f.window->slot_action_read_data();
    QTRY_COMPARE_WITH_TIMEOUT(unlock.size(), 1, MainWindowOnSim::long_wait_ms);
}

// Starts reading the whole load profile by entry and waits until the table holds at least `rows` rows.
bool start_load_profile(MainWindowOnSim &f, int rows)
{
    auto *page = f.child<widget_log>();
    archive_steps::choose_load_profile(page);
    archive_steps::read_profiles(f);
    return QTest::qWaitFor([&] { return page->model_pdu()->rowCount() >= rows; }, MainWindowOnSim::long_wait_ms);
}

} // namespace

class TestReadingPagesE2e : public QObject
{
    Q_OBJECT

private slots:
    void three_phase_tab_shows_the_meter()
    {
        metersim::MeterSimConfig config;
        config.identity = metersim::identityWithPhase(metersim::PhaseKind::Three);
        MainWindowOnSim f(config);
        metersim::installInstantValues(f.sim.model(), f.sim.clock(), metersim::PhaseKind::Three);
        QVERIFY(f.connect_and_wait_ready());

        const QList<bool> ready = tab_states(f);
        auto *page = f.child<widget_power_data_3f>();
        QSignalSpy unlock(page, &widget_power_data_3f::signal_disable_tab_kn);
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_POWER_3F);
        QTRY_COMPARE_WITH_TIMEOUT(unlock.size(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(page->cell(QStringLiteral("leVoltageA"))->text(), QStringLiteral("230.500"));
        QCOMPARE(page->cell(QStringLiteral("leVoltageC"))->text(), QStringLiteral("229.500"));
        QCOMPARE(page->cell(QStringLiteral("leAmperageA"))->text(), QStringLiteral("5.123"));
        QCOMPARE(page->cell(QStringLiteral("leActivePower"))->text(), QStringLiteral("2400"));
        QCOMPARE(page->cell(QStringLiteral("leFrequency"))->text(), QStringLiteral("50.012"));
        QCOMPARE(page->cell(QStringLiteral("leAngleVoltageAB"))->text(), QStringLiteral("120.000"));
        QCOMPARE(page->cell(QStringLiteral("leDeviationUA"))->text(), QStringLiteral("0.2174"));
        QVERIFY(!page->transmitt());
        QTRY_VERIFY(tabs_unlocked(f, ready));
        QVERIFY(f.meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_3F));
        QVERIFY(!f.meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_1F));
    }

    void single_phase_tab_shows_the_meter()
    {
        metersim::MeterSimConfig config;
        config.identity = metersim::identityWithPhase(metersim::PhaseKind::Single);
        MainWindowOnSim f(config);
        metersim::installInstantValues(f.sim.model(), f.sim.clock(), metersim::PhaseKind::Single);
        QVERIFY(f.connect_and_wait_ready());

        const QList<bool> ready = tab_states(f);
        auto *page = f.child<widget_power_data_1f>();
        QSignalSpy unlock(page, &widget_power_data_1f::signal_disable_tab_kn);
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_POWER_1F);
        QTRY_COMPARE_WITH_TIMEOUT(unlock.size(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(page->cell(QStringLiteral("le_voltage"))->text(), QStringLiteral("235.600"));
        QCOMPARE(page->cell(QStringLiteral("le_differential_current"))->text(), QStringLiteral("50"));
        QCOMPARE(page->cell(QStringLiteral("le_voltage_deviation"))->text(), QStringLiteral("2.435"));
        QTRY_VERIFY(tabs_unlocked(f, ready));
        QVERIFY(f.meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_1F));
        QVERIFY(!f.meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_3F));
    }

    void archive_tab_by_dlms()
    {
        MainWindowOnSim f; // an own meter with communication firmware 6.4
        QVERIFY(f.connect_and_wait_ready());
        const QList<bool> ready = tab_states(f);
        read_archive_tab(f);
        auto *page = f.child<widget_log>();
        QCOMPARE(page->table()->model(), static_cast<QAbstractItemModel *>(page->model_pdu()));
        QCOMPARE(page->model_pdu()->rowCount(), 24); // the month archive, entry by entry
        QCOMPARE(page->model_pdu()->columnCount(), 3 + 6);
        QCOMPARE(page->model_pdu()->index(0, 0).data().toByteArray(), QByteArray("012345678"));
        QVERIFY(!page->transmitt());
        QTRY_VERIFY(tabs_unlocked(f, ready));
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    void archive_tab_by_vendor_commands()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.6.1";
        // The archives answer for the simulator until the window has gone: declared first, they go last.
        metersim::VendorArchives archives;
        MainWindowOnSim f(config);
        archives.fillDefault(config.clock);
        archives.install(f.sim);
        QVERIFY(f.connect_and_wait_ready());
        const QList<bool> ready = tab_states(f);
        read_archive_tab(f);
        auto *page = f.child<widget_log>();
        QCOMPARE(page->table()->model(), static_cast<QAbstractItemModel *>(page->model_log()));
        QCOMPARE(archives.recordRequests(), 24);
        QCOMPARE(page->model_log()->rowCount(), 24);
        QCOMPARE(page->model_log()->index(0, 1).data().toString(), QStringLiteral("1.0.98.1.0.255"));
        QVERIFY(!page->transmitt());
        QTRY_VERIFY(tabs_unlocked(f, ready));
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    // "Стоп" in the middle of the load profile: the rows read stay and the status line says how far the read came.
    void stopped_archive_read_keeps_its_rows()
    {
        MainWindowOnSim f; // 4000 load-profile records
        QVERIFY(f.connect_and_wait_ready());
        QVERIFY(start_load_profile(f, 300));
        auto *page = f.child<widget_log>();
        f.child<QAction>("action_stop")->trigger();
        const int rows = page->model_pdu()->rowCount();
        QVERIFY(rows >= 300 && rows < 4000);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(),
                                  QStringLiteral("Чтение остановлено: считано %1 из 4000 записей").arg(rows),
                                  MainWindowOnSim::long_wait_ms);
        QVERIFY(!page->transmitt());
        QVERIFY(f.exchange_once()); // the answer owed to the stopped request came before, and added nothing
        QCOMPARE(page->model_pdu()->rowCount(), rows);
        QCOMPARE(f.status(), QStringLiteral("Чтение остановлено: считано %1 из 4000 записей").arg(rows));
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    // The link ends under a load-profile read: closed by the engineer, or by the window because another meter answers
    // after the reconnect the page asks for when an answer is missing, the box says so; lost, it says that.
    void archive_read_cut_short_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QString>("text");
        const QString closed =
            QStringLiteral("Чтение архива прервано: соединение со счетчиком закрыто. Считанные записи сохранены.");
        QTest::newRow("the engineer disconnects") << "disconnect" << closed;
        QTest::newRow("another meter answers") << "other meter" << closed;
        QTest::newRow("the link is lost")
            << "lost"
            << "Чтение архива прервано: связь со счетчиком потеряна. Считанные записи сохранены.";
    }
    void archive_read_cut_short()
    {
        QFETCH(QString, cut);
        QFETCH(QString, text);
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        QVERIFY(start_load_profile(f, 50));
        auto *page = f.child<widget_log>();
        QVERIFY(page->transmitt());
        if (cut == "disconnect") {
            f.controller()->btnConnectToDeviceClicked(false); // "Отключить"
        } else if (cut == "other meter") {
            // The meter goes quiet on a profile request; the DLMS client gives it up soon, the page reconnects, and
            // the serial number check after the reconnect meets another meter.
            f.gurux()->set_tmr_wait_answer_interval(150);
            QObject::connect(page, &widget_log::signal_reconnect, page,
                             [&f] { f.gurux()->set_tmr_wait_answer_interval(10000); });
            f.sim.withholdAnswer(metersim::MeterSimulator::matchAttribute("1.0.99.1.0.255", 2));
            QVERIFY(f.sim.setValue(1, "0.0.96.1.0.255", 2,
                                   metersim::Value::octetString({'9', '8', '7', '6', '5', '4', '3', '2', '1'})));
        } else {
            f.server.close();
        }
        const auto boxes = [] {
            QStringList texts;
            for (const MessageBoxes::Record &r : MessageBoxes::shown())
                if (r.kind != MessageBoxes::Kind::Dialog)
                    texts << r.text;
            return texts;
        };
        QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(boxes().first(), text);
        QVERIFY(page->model_pdu()->rowCount() >= 50);
        QVERIFY(!page->transmitt());
        if (cut == "other meter") {
            QCOMPARE(MessageBoxes::shown().size(), 2);
            QVERIFY(MessageBoxes::shown().first().text.startsWith(QStringLiteral("ВНИМАНИЕ! Серийный номер")));
            QVERIFY(!f.sim.linkConnected());
        }
    }

    // "Closed on purpose" belongs to one end of one link: each order of the engineer's "Отключить" and a lost link,
    // twice while the program runs, is told as what it was.
    void each_end_of_a_read_is_told_for_itself_data()
    {
        QTest::addColumn<QStringList>("ends");
        QTest::newRow("own, then lost") << QStringList{"own", "lost", "own", "lost"};
        QTest::newRow("lost, then own") << QStringList{"lost", "own", "lost", "own"};
        QTest::newRow("own twice") << QStringList{"own", "own", "own", "own"};
        QTest::newRow("lost twice") << QStringList{"lost", "lost", "lost", "lost"};
    }
    void each_end_of_a_read_is_told_for_itself()
    {
        QFETCH(QStringList, ends);
        const QString closed =
            QStringLiteral("Чтение архива прервано: соединение со счетчиком закрыто. Считанные записи сохранены.");
        const QString lost =
            QStringLiteral("Чтение архива прервано: связь со счетчиком потеряна. Считанные записи сохранены.");
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log>();
        for (int run = 0; run < ends.size(); ++run) {
            if (run > 0)
                QVERIFY(f.reconnect_and_wait_ready());
            MessageBoxes::clear();
            // The rows of the run before stay on show until the new read starts.
            archive_steps::choose_load_profile(page);
            archive_steps::read_profiles(f);
            QTRY_VERIFY_WITH_TIMEOUT(page->transmitt(), MainWindowOnSim::long_wait_ms);
            QTRY_VERIFY_WITH_TIMEOUT(page->model_pdu()->rowCount() >= 50, MainWindowOnSim::long_wait_ms);
            QVERIFY(page->transmitt());
            if (ends[run] == QLatin1String("own"))
                f.controller()->btnConnectToDeviceClicked(false); // "Отключить"
            else
                f.server.dropClient();
            QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 1, MainWindowOnSim::long_wait_ms);
            QCOMPARE(MessageBoxes::shown().first().text, ends[run] == QLatin1String("own") ? closed : lost);
            QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), MainWindowOnSim::long_wait_ms);
            QVERIFY(page->model_pdu()->rowCount() >= 50);
            QVERIFY(!page->transmitt());
        }
    }

    // "Отключить" or the window closed under a load-profile read, whatever the client: the link is released once and
    // no request leaves after the release, the box tells that the engineer closed the link, the rows stay, and no
    // wrong password is shown.
    void archive_read_closed_by_the_engineer_data()
    {
        engineer_close_steps::add_rows_by_client_and_way();
    }
    void archive_read_closed_by_the_engineer()
    {
        QFETCH(uint, client);
        QFETCH(QString, how);
        MainWindowOnSim f;
        engineer_close_steps::use_client(f, client);
        QVERIFY(f.connect_and_wait_ready());
        QVERIFY(start_load_profile(f, 50));
        auto *page = f.child<widget_log>();
        QVERIFY(page->transmitt());
        const size_t released = f.sim.releasedLinks();
        const int shown = MessageBoxes::shown().size(); // client 16 is warned of its password type at the connect
        engineer_close_steps::close_link(f, how);
        QVERIFY(engineer_close_steps::released_once(f, released));
        QTRY_VERIFY_WITH_TIMEOUT(!engineer_close_steps::texts_since(shown).isEmpty(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(engineer_close_steps::texts_since(shown),
                 QStringList{QStringLiteral(
                     "Чтение архива прервано: соединение со счетчиком закрыто. Считанные записи сохранены.")});
        QVERIFY(page->model_pdu()->rowCount() >= 50);
        QVERIFY(!page->transmitt());
    }

    // The meter refuses the first record of the month archive (the maker's commands) after it has described the
    // archive: the read ends with the box, and the progress bar no longer shows a read under way.
    void refused_archive_read_leaves_no_progress()
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.6.1";
        // The archives answer for the simulator until the window has gone: declared first, they go last.
        metersim::VendorArchives archives;
        MainWindowOnSim f(config);
        archives.fillDefault(config.clock);
        archives.install(f.sim);
        f.sim.addVendorHandler([](const metersim::Bytes &c, metersim::Bytes &answer) {
            if (c.size() < 2 || c[0] != 0xEF || c[1] != 0x10)
                return false;
            answer = metersim::Bytes{0xF5, 0x10};
            return true;
        });
        QVERIFY(f.connect_and_wait_ready());
        auto *bar = f.child<QProgressBar>("progress_bar");
        read_archive_tab(f);
        QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Critical);
        QVERIFY(run_queued_chain());
        QVERIFY(!f.child<widget_log>()->transmitt());
        QCOMPARE(bar->value(), 0);
    }
};

} // namespace tst_reading_pages_e2e

KESTOR_TEST_MAIN(tst_reading_pages_e2e::TestReadingPagesE2e)
#include "tst_reading_pages_e2e.moc"
