// The event journal page through the real main window, connected to the meter simulator over loopback TCP: the
// user opens tab 6, chooses "all journals" and reads; the tables fill and the meter tabs unlock. After a missing
// answer and a stop, a read of another journal starts that journal from its beginning.

#include "core/message_boxes.h"
#include "cosem/apdu.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "meter_sim/journal_objects.h"
#include "support/pages/engineer_close_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/xlsx_reader.h"

#include <QAction>
#include <QComboBox>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace tst_journals_e2e {

namespace {

constexpr int journals_tab = 6;

QList<bool> enabled_tabs(MainWindowOnSim &f)
{
    QList<bool> out;
    for (int i = 0; i < f.meter_tabs()->count(); ++i)
        out.append(f.meter_tabs()->isTabEnabled(i));
    return out;
}

// A foreign meter: its journals are read entry by entry.
metersim::MeterSimConfig foreign_meter()
{
    metersim::MeterSimConfig config;
    config.identity.communicationVersion = "1.2.3";
    return config;
}

// The voltage journal of a foreign meter holds `entries` entries ten minutes apart; the window connects, opens the
// journals tab and chooses that journal. The page, or null when the window does not get there.
widget_log_event *choose_voltage_journal(MainWindowOnSim &f, int entries)
{
    std::vector<std::vector<metersim::Value>> rows;
    for (int i = entries; i >= 1; --i)
        rows.push_back({metersim::clockValue(f.sim.clock() - i * 600, metersim::MeterTimeZone),
                        metersim::Value::uint16(uint16_t(1 + i % 2))});
    if (!f.sim.setProfileRows("0.0.99.98.0.255", rows) || !f.connect_and_wait_ready())
        return nullptr;
    auto *page = f.child<widget_log_event>();
    f.meter_tabs()->setCurrentIndex(journals_tab);
    if (!QTest::qWaitFor([&] { return f.status() == QStringLiteral("Готов"); }, MainWindowOnSim::long_wait_ms))
        return nullptr;
    page->journal_chooser()->setCurrentIndex(page->journal_chooser()->findData(QVariant::fromValue(LOGS_U)));
    return page;
}

// Calls `look` before every event the application delivers, while it lives.
class EventWatch : public QObject
{
public:
    explicit EventWatch(std::function<void()> look) : look(std::move(look))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        look();
        return false;
    }

private:
    std::function<void()> look;
};

// Opens tab 6, reads all journals in separate tables and waits until the page has finished.
bool read_all_journals(MainWindowOnSim &f, widget_log_event *page)
{
    f.meter_tabs()->setCurrentIndex(journals_tab);
    if (!QTest::qWaitFor([&] { return f.status() == QStringLiteral("Готов"); }, MainWindowOnSim::long_wait_ms))
        return false;
    page->journal_chooser()->setCurrentIndex(0);
    const QList<bool> before = enabled_tabs(f);
    QSignalSpy unlock(page, &widget_log_event::signal_disable_tab_kn);
    // While reading, the other meter tabs are locked; afterwards they are as before. The reading state is looked at
    // on every event the application delivers: a busy machine may run the whole read within one round of events.
    bool seen_locked_while_reading = false;
    EventWatch watch([&] {
        if (!seen_locked_while_reading && page->transmitt() && enabled_tabs(f) != before)
            seen_locked_while_reading = true;
    });
    f.child<QAction>("action_read")->trigger();
    if (!QTest::qWaitFor([&] { return seen_locked_while_reading; }, MainWindowOnSim::long_wait_ms))
        return false;
    return QTest::qWaitFor([&] { return unlock.count() > 0 && !page->transmitt() && enabled_tabs(f) == before; },
                           MainWindowOnSim::long_wait_ms);
}

// "A4" for the cell of row 3 (from 0), column 0.
QString cell_name(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

// The text a table view draws for a cell.
QString shown_text(const QTableView *view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegate());
    return delegate ? delegate->displayText(index.data(), view->locale()) : index.data().toString();
}

// The same text, or the same number (the screen's in the view's locale, with its digit groups).
bool same_text_or_number(const QString &sheet, const QString &screen, const QLocale &locale)
{
    if (sheet == screen)
        return true;
    bool a = false, b = false;
    const double x = sheet.toDouble(&a);
    double y = locale.toDouble(screen, &b);
    if (!b)
        y = screen.toDouble(&b);
    return a && b && qAbs(x - y) <= 1e-9 * qMax(1.0, qAbs(y));
}

// Every data cell of a sheet (rows from row 4) against the table shown; `written(column, screen)` is the text the
// sheet is to hold for a screen text, where the export writes it otherwise (rounded volts, "-----" as 0).
QStringList differences(const QJsonObject &cells, const QTableView *view, int columns,
                        const std::function<QString(int, const QString &)> &written)
{
    QStringList out;
    const int rows = view->model()->rowCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const QString screen = shown_text(view, r, c);
            const QString want = written ? written(c, screen) : screen;
            const QString got = cells.value(cell_name(r + 3, c)).toString();
            if (!same_text_or_number(got, want, view->locale()))
                out << QStringLiteral("%1: sheet \"%2\", screen \"%3\"").arg(cell_name(r + 3, c), got, want);
        }
    if (cells.contains(cell_name(rows + 3, 0)))
        out << QStringLiteral("a row more than the table: %1").arg(cell_name(rows + 3, 0));
    return out;
}

// Reads all journals, then exports them "all separately" and "all together" into files of `dir`.
bool export_all_journals(MainWindowOnSim &f, widget_log_event *page, const QTemporaryDir &dir, QJsonObject &separate,
                         QJsonObject &together)
{
    if (!read_all_journals(f, page))
        return false;
    QString file = dir.filePath(QStringLiteral("separate.xlsx"));
    MessageBoxes::set_file_name_provider([&file](const MessageBoxes::FileQuestion &) { return file; });
    page->journal_chooser()->setCurrentIndex(page->journal_chooser()->findData(QVariant::fromValue(LOGS_ALL_SEPARATE)));
    page->slot_click_btn_SaveXls();
    separate = read_xlsx(file);
    file = dir.filePath(QStringLiteral("together.xlsx"));
    page->journal_chooser()->setCurrentIndex(page->journal_chooser()->findData(QVariant::fromValue(LOGS_ALL_TOGETHER)));
    page->slot_click_btn_SaveXls();
    together = read_xlsx(file);
    return true;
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
        metersim::installJournalSample(f.sim);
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
        QVERIFY(page->journal_chooser()->isEnabled()); // the tabs given back too
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // The meter does not answer the voltage journal's count of entries: the DLMS client repeats the request and
    // reports it unanswered, the page asks for a reconnect, and the engineer stops while the serial number is being
    // checked. The next read of the same journal goes on with the unanswered request; another journal is asked for
    // from its beginning (capture objects first), the voltage journal's walk is not resumed, and only the chosen
    // journal's records are shown.
    void read_after_a_missing_answer_and_stop_data()
    {
        QTest::addColumn<int>("next");
        QTest::newRow("same journal resumes") << int(LOGS_U);
        QTest::newRow("another journal starts afresh") << int(LOGS_EXT);
    }
    void read_after_a_missing_answer_and_stop()
    {
        QFETCH(int, next);
        const Logs chosen = Logs(next);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "1.2.3";
        MainWindowOnSim f(config);
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log_event>();
        f.meter_tabs()->setCurrentIndex(journals_tab);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Готов"), MainWindowOnSim::long_wait_ms);
        // The DLMS client waits 150 ms for an answer, and sends a request three times.
        f.gurux()->set_tmr_wait_answer_interval(150);

        const std::string voltage = "0.0.99.98.0.255", ext = "0.0.99.98.4.255";
        const auto asked = [&f](const std::string &ln, int attribute) {
            int n = 0;
            for (const metersim::RequestRecord &r : f.sim.requests())
                n += r.kind == metersim::RequestKind::Get && cosem::obisToString(r.target.ln) == ln &&
                             r.target.index == attribute
                         ? 1
                         : 0;
            return n;
        };
        const auto choose = [page](Logs kind) {
            page->journal_chooser()->setCurrentIndex(page->journal_chooser()->findData(QVariant::fromValue(kind)));
        };
        f.sim.clearRequests();
        f.sim.withholdAnswer(metersim::MeterSimulator::matchAttribute(voltage, 7));
        // The serial number check after the reconnect is slow (the DLMS client waits for it as long as it usually
        // does): the engineer stops meanwhile.
        QSignalSpy reconnect(page, &widget_log_event::signal_reconnect);
        QObject::connect(page, &widget_log_event::signal_reconnect, page, [&f] {
            f.gurux()->set_tmr_wait_answer_interval(10000);
            f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute("0.0.96.1.0.255", 2), 1000);
        });
        choose(LOGS_U);
        f.child<QAction>("action_read")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(reconnect.count(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(asked(voltage, 3), 1);
        QCOMPARE(asked(voltage, 7), 1);
        // the read's own check came first; the second is the one after the missing answer
        QTRY_COMPARE_WITH_TIMEOUT(asked("0.0.96.1.0.255", 2), 2, MainWindowOnSim::long_wait_ms);
        f.child<QAction>("action_stop")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(f.meter_tabs()->isTabEnabled(0), MainWindowOnSim::long_wait_ms);
        // The late serial number goes by before the first exchange; a walk it resumed would send its next request
        // ahead of the second.
        QVERIFY(f.exchange_once());
        QVERIFY(f.exchange_once());
        QCOMPARE(asked(voltage, 7), 1); // nothing resumed the walk behind the engineer's back
        QVERIFY(!page->transmitt());

        f.sim.clearRequests();
        choose(chosen);
        QSignalSpy unlock(page, &widget_log_event::signal_disable_tab_kn);
        f.child<QAction>("action_read")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(unlock.count() > 0 && !page->transmitt(), MainWindowOnSim::long_wait_ms);
        const Logs other = chosen == LOGS_U ? LOGS_EXT : LOGS_U;
        const std::string &read = chosen == LOGS_U ? voltage : ext;
        const std::string &unread = chosen == LOGS_U ? ext : voltage;
        QCOMPARE(asked(read, 3), chosen == LOGS_U ? 0 : 1); // a resumed walk has its capture objects
        QCOMPARE(asked(read, 7), 1);
        QVERIFY(asked(read, 2) > 0);
        QCOMPARE(asked(unread, 3) + asked(unread, 7) + asked(unread, 2), 0);
        QVERIFY(page->spodes_model(chosen)->rowCount() > 0);
        QCOMPARE(page->spodes_model(other)->rowCount(), 0);
        QCOMPARE(page->all_events_model()->rowCount(), page->spodes_model(chosen)->rowCount());
        QVERIFY(page->journal_chooser()->isEnabled()); // the tabs given back too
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

    // The journal exports of both kinds of meter hold, cell for cell, the tables shown: each journal's own sheet
    // its table's rows and columns (a foreign meter's SPODES tables with their captions), the merged sheet the
    // merged table, where a value the meter did not give stays empty.
    void exports_hold_the_tables_shown_data()
    {
        QTest::addColumn<bool>("own");
        QTest::newRow("the maker's meter") << true;
        QTest::newRow("a foreign meter") << false;
    }
    void exports_hold_the_tables_shown()
    {
        QFETCH(bool, own);
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = own ? "1.2.8.0" : "1.2.3";
        config.entriesFromZero = own;
        MainWindowOnSim f(config);
        if (own)
            metersim::installJournalSample(f.sim);
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log_event>();
        QTemporaryDir dir;
        QJsonObject separate, together;
        QVERIFY(export_all_journals(f, page, dir, separate, together));

        // clang-format off
        const QStringList names{"U", "I", "rele", "prog", "ext", "com", "access", "diagnos", "tg_pow", "quality",
                                "time_correction", "blocking_relay", "quality_for_period"};
        // clang-format on
        int rows = 0;
        for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k) {
            const QTableView *view = page->journal_table(Logs(k));
            const QJsonObject cells = xlsx_sheet(separate, names.at(k - 1)).value("cells").toObject();
            const int columns = view->model()->columnCount();
            rows += view->model()->rowCount();
            if (!own && k <= LOGS_QUALITY) {
                // A foreign meter's journal in its SPODES table: the captions shown, in row 3.
                for (int c = 0; c < columns; ++c)
                    QCOMPARE(cells.value(cell_name(2, c)).toString(),
                             view->model()->headerData(c, Qt::Horizontal).toString());
                QVERIFY2(!cells.contains(cell_name(2, columns)), qPrintable(names.at(k - 1)));
            }
            // The voltage journal's voltages as short numbers, with 0 for the placeholder of no extreme.
            const auto written = [k](int column, const QString &screen) {
                if (k == LOGS_U && column >= 5 && screen == QLatin1String("-----"))
                    return QStringLiteral("0");
                return screen;
            };
            const QStringList diff = differences(cells, view, columns, written);
            QVERIFY2(diff.isEmpty(), qPrintable(names.at(k - 1) + QStringLiteral(": ") + diff.join("; ")));
        }
        QVERIFY(rows > 0);

        // The merged table: whole volts, 0 for the placeholder "-----"; what is empty on screen is empty.
        const QTableView *all = page->findChildren<QTableView *>().value(0);
        for (QTableView *view : page->findChildren<QTableView *>())
            if (view->model() == page->all_events_model())
                all = view;
        QCOMPARE(all->model(), static_cast<QAbstractItemModel *>(page->all_events_model()));
        const QJsonObject merged = together.value("cells").toObject();
        const auto merged_written = [](int column, const QString &screen) {
            if ((column == TModel_TotalEvents::Voltage || column == TModel_TotalEvents::Extreme) && !screen.isEmpty())
                return screen == QLatin1String("-----") ? QStringLiteral("0")
                                                        : QString::number(qRound(screen.toDouble()));
            return screen;
        };
        const QStringList diff = differences(merged, all, TModel_TotalEvents::ColumnCount, merged_written);
        QVERIFY2(diff.isEmpty(), qPrintable(diff.join("; ")));
        QVERIFY(page->all_events_model()->rowCount() > 0);
    }

    // "Отключить" or the window closed under a journal read, whatever the client, the moment an answer reaches the
    // page, so that the page's next request is asked for after the release: the link is released once and nothing
    // leaves after the DISC, the window disconnects once, one box tells that the engineer closed the link (no wrong
    // password), and the records read stay.
    void journal_read_closed_by_the_engineer_data()
    {
        engineer_close_steps::add_rows_by_client_and_way();
    }
    void journal_read_closed_by_the_engineer()
    {
        QFETCH(uint, client);
        QFETCH(QString, how);
        MainWindowOnSim f(foreign_meter());
        engineer_close_steps::use_client(f, client);
        widget_log_event *page = choose_voltage_journal(f, 40);
        QVERIFY(page);
        f.sim.setAnswerDelayMs(50); // the read goes slowly enough to be cut in its middle
        f.child<QAction>("action_read")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(page->spodes_model(LOGS_U)->rowCount() >= 3, MainWindowOnSim::long_wait_ms);
        f.sim.setAnswerDelayMs(0); // the meter answers the DISC, and anything after it, at once
        const size_t released = f.sim.releasedLinks();
        const int shown = MessageBoxes::shown().size();
        QSignalSpy disconnects(f.window.get(), &MainWindow::signal_disconnect);
        engineer_close_steps::close_link_at_next_answer(f, how);
        QVERIFY(engineer_close_steps::released_once(f, released));
        QTRY_VERIFY_WITH_TIMEOUT(!engineer_close_steps::texts_since(shown).isEmpty() && !page->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(engineer_close_steps::texts_since(shown),
                 QStringList{QStringLiteral(
                     "Чтение журналов прервано: соединение со счетчиком закрыто. Считанные записи сохранены.")});
        QCOMPARE(disconnects.count(), 1);
        const int read = page->spodes_model(LOGS_U)->rowCount();
        QVERIFY(read >= 3 && read < 40);
    }

    // "Стоп" in the middle of one journal: the rows read stay and the status line says how far the read came.
    void stopped_journal_read_keeps_its_rows()
    {
        MainWindowOnSim f(foreign_meter());
        widget_log_event *page = choose_voltage_journal(f, 20);
        QVERIFY(page);
        f.sim.setAnswerDelayMs(50); // the read goes slowly enough to be stopped in its middle
        f.child<QAction>("action_read")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(page->spodes_model(LOGS_U)->rowCount() >= 3, MainWindowOnSim::long_wait_ms);
        f.child<QAction>("action_stop")->trigger();
        const int read = page->spodes_model(LOGS_U)->rowCount();
        QVERIFY(read < 20);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Чтение остановлено: считано %1 из 20 записей").arg(read),
                                  MainWindowOnSim::long_wait_ms);
        QVERIFY(!page->transmitt());
        QVERIFY(f.exchange_once()); // the answer owed to the stopped request came before, and added nothing
        QCOMPARE(page->spodes_model(LOGS_U)->rowCount(), read);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // The link ends in the middle of one journal: closed by the engineer, or lost. The rows read stay and one box
    // says which end it was.
    void journal_read_cut_short_data()
    {
        QTest::addColumn<bool>("lost");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("the engineer disconnects")
            << false << int(MessageBoxes::Kind::Information)
            << "Чтение журналов прервано: соединение со счетчиком закрыто. Считанные записи сохранены.";
        QTest::newRow("the link is lost")
            << true << int(MessageBoxes::Kind::Warning)
            << "Чтение журналов прервано: связь со счетчиком потеряна. Считанные записи сохранены.";
    }
    void journal_read_cut_short()
    {
        QFETCH(bool, lost);
        QFETCH(int, kind);
        QFETCH(QString, text);
        MainWindowOnSim f(foreign_meter());
        widget_log_event *page = choose_voltage_journal(f, 40);
        QVERIFY(page);
        f.sim.setAnswerDelayMs(50); // the read goes slowly enough to be cut in its middle
        f.child<QAction>("action_read")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(page->spodes_model(LOGS_U)->rowCount() >= 3, MainWindowOnSim::long_wait_ms);
        QVERIFY(page->transmitt());
        if (lost)
            f.server.close();
        else
            f.controller()->btnConnectToDeviceClicked(false); // "Отключить"
        QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().first().text, text);
        QCOMPARE(int(MessageBoxes::shown().first().kind), kind);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), MainWindowOnSim::long_wait_ms);
        const int read = page->spodes_model(LOGS_U)->rowCount();
        QVERIFY(read >= 3 && read < 40);
        QVERIFY(!page->transmitt());
        QVERIFY(page->journal_chooser()->isEnabledTo(page));
    }
};

} // namespace tst_journals_e2e

KESTOR_TEST_MAIN(tst_journals_e2e::TestJournalsE2e)
#include "tst_journals_e2e.moc"
