// The archive page through the real main window on the meter simulator over loopback TCP, read after read on one
// link: the rows shown are the records the engineer chose, whatever the meter's entry numbering (strict from 1,
// lenient from 1, from 0), however many records it holds and in whichever order the profiles and modes are read; a
// range in the hour that the computer's clock skips for summer time is asked for as typed.

#include "core/message_boxes.h"
#include "reading/pdf_reporter.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "support/computer_time_zone.h"
#include "support/pages/archive_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/timer_steps.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace tst_archive_reads_e2e {

namespace {

const char *const load_profile = "1.0.99.1.0.255";
const char *const daily_profile = "1.0.98.2.0.255";

QString shown_time(const metersim::Value &clock)
{
    cosem::DateTime t;
    if (!cosem::DateTime::fromBytes(clock.bytes(), t))
        return QString();
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second))
        .toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// The profile keeps its `count` oldest records.
bool keep_oldest(metersim::MeterSimulator &sim, const char *ln, size_t count, const metersim::ProfileBuffer &from)
{
    std::vector<std::vector<metersim::Value>> rows;
    for (size_t i = 0; i < count && i < from.rowCount(); ++i)
        rows.push_back(from.row(i));
    return sim.setProfileRows(ln, std::move(rows));
}

// Capture times of the profile's records, oldest first; the `count` oldest when count > 0.
QStringList record_times(metersim::MeterSimulator &sim, const char *ln, int count = 0)
{
    QStringList out;
    const metersim::SimObject *profile = sim.model().find(metersim::obis(ln));
    const int rows = profile && profile->buffer ? int(profile->buffer->rowCount()) : 0;
    for (int i = 0; i < rows && (count == 0 || i < count); ++i)
        out << shown_time(profile->buffer->row(size_t(i)).at(0));
    return out;
}

// Gets of the attribute of the object among the requests from the `first` on.
int gets_since(const metersim::MeterSimulator &sim, size_t first, const std::string &ln, int attribute)
{
    int n = 0;
    for (size_t i = first; i < sim.requests().size(); ++i) {
        const metersim::RequestRecord &r = sim.requests()[i];
        if (r.kind == metersim::RequestKind::Get && r.target.ln == metersim::obis(ln) &&
            int(r.target.index) == attribute)
            ++n;
    }
    return n;
}

// The profiles tab on a ready link, its page on the first profile (the month archive); nullptr when it did not
// come so.
widget_log *open_profiles_tab(MainWindowOnSim &f)
{
    if (!f.connect_and_wait_ready())
        return nullptr;
    auto *page = f.child<widget_log>();
    f.meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
    if (!QTest::qWaitFor([&f] { return f.status() == QStringLiteral("Готов"); }, MainWindowOnSim::long_wait_ms))
        return nullptr;
    return page->profile_combo()->currentData().toInt() == int(ARCH_BILLING_MONTH) ? page : nullptr;
}

QStringList shown_times(widget_log *page)
{
    QStringList out;
    for (int r = 0; r < page->model_pdu()->rowCount(); ++r)
        out << page->model_pdu()->index(r, 3).data().toString();
    return out;
}

// The profile (load profile or daily), all records or the `count` oldest, read through the window to its end.
bool read_profile(MainWindowOnSim &f, const char *ln, int count)
{
    auto *page = f.child<widget_log>();
    if (QString::fromLatin1(ln) == QLatin1String(load_profile)) {
        archive_steps::choose_load_profile(page, count);
    } else {
        page->profile_combo()->setCurrentIndex(page->profile_combo()->findData(int(ARCH_DAY)));
        page->radio_all()->setChecked(true);
    }
    QSignalSpy done(page, &widget_log::signal_disable_tab_kn);
    archive_steps::read_profiles(f);
    return QTest::qWaitFor([&] { return done.count() > 0 && !page->transmitt(); }, MainWindowOnSim::long_wait_ms);
}

// Shown times in the order of time, compared as the texts they are ("dd.MM.yyyy hh:mm:ss").
QStringList sorted(QStringList list)
{
    const auto key = [](const QString &t) { return t.mid(6, 4) + t.mid(3, 2) + t.left(2) + t.mid(11); };
    std::sort(list.begin(), list.end(), [&key](const QString &a, const QString &b) { return key(a) < key(b); });
    return list;
}

} // namespace

class TestArchiveReadsE2e : public QObject
{
    Q_OBJECT

private slots:
    // Reads on one link, each step "load N" (the N oldest records of the load profile; N = 0: all of them), "day"
    // (the whole daily profile, six records) or "grow" (the load profile now holds six records): each read shows
    // every record asked for once.
    void entries_numbered_as_the_meter_does_data()
    {
        QTest::addColumn<QString>("numbering");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("steps");
        const QList<QPair<const char *, QStringList>> orders{
            {"count, all, count", {"load 10", "load 0", "load 4"}},
            {"all, count, count", {"load 0", "load 4", "load 10"}},
            {"count, another profile, all", {"load 10", "day", "load 0"}},
            {"count, records added, all, count", {"load 10", "grow", "load 0", "load 4"}},
        };
        for (const char *numbering : {"strict from 1", "lenient from 1", "from 0"})
            for (int records : {1, 2, 6})
                for (const auto &order : orders)
                    QTest::addRow("%s, %d records, %s", numbering, records, order.first)
                        << QString::fromLatin1(numbering) << records << order.second;
    }
    void entries_numbered_as_the_meter_does()
    {
        QFETCH(QString, numbering);
        QFETCH(int, records);
        QFETCH(QStringList, steps);
        metersim::MeterSimConfig config; // the maker's meter, read entry by entry
        config.lenientEntryNumbers = numbering.startsWith(QLatin1String("lenient"));
        config.entriesFromZero = numbering == QLatin1String("from 0");
        MainWindowOnSim f(config);
        const std::shared_ptr<metersim::ProfileBuffer> load = f.sim.model().find(metersim::obis(load_profile))->buffer;
        const std::shared_ptr<metersim::ProfileBuffer> days = f.sim.model().find(metersim::obis(daily_profile))->buffer;
        QVERIFY(keep_oldest(f.sim, load_profile, size_t(records), *load));
        QVERIFY(keep_oldest(f.sim, daily_profile, 6, *days));
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log>();

        for (const QString &step : steps) {
            if (step == QLatin1String("grow")) {
                QVERIFY(keep_oldest(f.sim, load_profile, 6, *load));
                continue;
            }
            const bool day = step == QLatin1String("day");
            const char *ln = day ? daily_profile : load_profile;
            const int count = day ? 0 : step.section(QLatin1Char(' '), 1).toInt();
            QVERIFY2(read_profile(f, ln, count), qPrintable(step));
            QCOMPARE(MessageBoxes::shown().size(), 0);
            QCOMPARE(sorted(shown_times(page)), record_times(f.sim, ln, count));
        }
    }

    // The engineer turns to another profile at each stage of a read (the whole month archive, or the 20 oldest
    // records of the load profile): while the page reads, every control that chooses what is read is locked; a
    // choice made before the page has begun is the one read. The read ends either way, with the rows of the profile
    // read.
    void profile_changed_during_a_read_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("count");
        for (const char *stage : {"read asked for", "columns asked for", "records counted", "records coming",
                                  "reconnecting after a missing answer"})
            QTest::addRow("month archive, %s", stage) << QString::fromLatin1(stage) << 0;
        for (const char *stage : {"read asked for", "columns asked for", "records counted", "records coming"})
            QTest::addRow("20 oldest load-profile records, %s", stage) << QString::fromLatin1(stage) << 20;
    }
    void profile_changed_during_a_read()
    {
        QFETCH(QString, stage);
        QFETCH(int, count);
        MainWindowOnSim f;
        widget_log *page = open_profiles_tab(f);
        QVERIFY(page);
        if (count > 0)
            archive_steps::choose_load_profile(page, count);
        const std::string profile = count > 0 ? load_profile : "1.0.98.1.0.255";
        const size_t before = f.sim.requests().size();
        const auto asked = [&](int attribute) { return gets_since(f.sim, before, profile, attribute); };
        f.sim.setAnswerDelayMs(100); // each stage lasts long enough to be seen
        if (stage == QLatin1String("reconnecting after a missing answer")) {
            f.gurux()->set_tmr_wait_answer_interval(300);
            QObject::connect(page, &widget_log::signal_reconnect, page,
                             [&f] { f.gurux()->set_tmr_wait_answer_interval(10000); });
            f.sim.withholdAnswer(metersim::MeterSimulator::matchAttribute(profile, 7));
        }
        QSignalSpy reconnect(page, &widget_log::signal_reconnect);
        QSignalSpy done(page, &widget_log::signal_disable_tab_kn);
        f.window->slot_action_read_data();
        if (stage == QLatin1String("columns asked for"))
            QTRY_VERIFY_WITH_TIMEOUT(asked(3) > 0, MainWindowOnSim::long_wait_ms);
        else if (stage == QLatin1String("records counted"))
            QTRY_VERIFY_WITH_TIMEOUT(asked(7) > 0, MainWindowOnSim::long_wait_ms);
        else if (stage == QLatin1String("records coming"))
            QTRY_VERIFY_WITH_TIMEOUT(page->model_pdu()->rowCount() >= 3, MainWindowOnSim::long_wait_ms);
        else if (stage == QLatin1String("reconnecting after a missing answer"))
            QTRY_VERIFY_WITH_TIMEOUT(reconnect.count() > 0, MainWindowOnSim::long_wait_ms);

        if (page->transmitt() || reconnect.count() > 0) {
            for (QWidget *control :
                 QList<QWidget *>{page->profile_combo(), page->radio_all(), page->radio_interval(), page->radio_count(),
                                  page->count_box(), page->edit_from(), page->edit_to()})
                QVERIFY2(!control->isEnabled(),
                         qPrintable(control->objectName() + QLatin1Char(' ') + control->metaObject()->className()));
        }
        const bool changed = page->profile_combo()->isEnabled();
        if (changed)
            page->profile_combo()->setCurrentIndex(page->profile_combo()->findData(int(ARCH_DAY)));

        QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0 && !page->transmitt() && f.status() == QStringLiteral("Готов"),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().size(), 0);
        const int rows = changed     ? int(f.sim.model().find(metersim::obis(daily_profile))->buffer->rowCount())
                         : count > 0 ? count
                                     : int(f.sim.model().find(metersim::obis(profile))->buffer->rowCount());
        QCOMPARE(page->model_pdu()->rowCount(), rows);
        // The controls are given back.
        QVERIFY(page->profile_combo()->isEnabled());
        QCOMPARE(page->count_box()->isEnabled(), !changed && count > 0);
    }

    // "Стоп" of the month archive's read while the meter holds back the answer to its column request, and the load
    // profile read at once: the late answer (a column list too) is never taken for the new read's, and the table has
    // the load profile's columns and records, each once.
    void stopped_read_late_columns_not_taken_by_the_next_read()
    {
        MainWindowOnSim f;
        widget_log *page = open_profiles_tab(f);
        QVERIFY(page);
        const std::string month = "1.0.98.1.0.255";
        const int hold_ms = 4000;
        // The client waits for the held answer without asking again.
        f.gurux()->set_tmr_wait_answer_interval(60 * 1000);
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(month, 3), hold_ms);
        const size_t before = f.sim.requests().size();
        const auto asked = [&](const std::string &ln, int attribute) {
            return gets_since(f.sim, before, ln, attribute);
        };
        f.window->slot_action_read_data();
        QTRY_VERIFY_WITH_TIMEOUT(asked(month, 3) > 0, MainWindowOnSim::long_wait_ms);
        QElapsedTimer held;
        held.start();
        f.window->slot_action_stop_reading();
        QTRY_VERIFY_WITH_TIMEOUT(!page->transmitt() && page->profile_combo()->isEnabled(),
                                 MainWindowOnSim::long_wait_ms);
        const int records = 6;
        archive_steps::choose_load_profile(page, records);
        QSignalSpy done(page, &widget_log::signal_disable_tab_kn);
        f.window->slot_action_read_data();
        QVERIFY2(held.elapsed() < hold_ms, "the new read began after the held answer had left");
        QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0 && !page->transmitt() && f.status() == QStringLiteral("Готов"),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().size(), 0);
        QCOMPARE(asked(load_profile, 3), 1);

        // The columns: the three of the page, then one per capture object of the load profile.
        const metersim::SimObject *profile = f.sim.model().find(metersim::obis(load_profile));
        QVERIFY(profile && profile->attributes.count(3));
        const std::vector<cosem::Value> &captured = profile->attributes.at(3).items();
        TModel_PDU_Recieve *model = page->model_pdu();
        QCOMPARE(model->columnCount(), 3 + int(captured.size()));
        for (size_t i = 0; i < captured.size(); ++i) {
            const cosem::Bytes &ln = captured[i].items().at(1).bytes();
            QVERIFY(ln.size() == 6);
            const QString text =
                QStringLiteral("%1.%2.%3.%4.%5.%6").arg(ln[0]).arg(ln[1]).arg(ln[2]).arg(ln[3]).arg(ln[4]).arg(ln[5]);
            const QString caption = model->headerData(3 + int(i), Qt::Horizontal).toString();
            QVERIFY2(caption.startsWith(text), qPrintable(caption + QStringLiteral(" / ") + text));
        }
        // The rows: the records asked for, each once.
        QCOMPARE(shown_times(page), record_times(f.sim, load_profile, records));
    }

    // The DLMS client reports nothing at all for a request of the read (neither an answer nor a missing one), at
    // each stage of the month archive's read: the read ends within its own answer time and says which request went
    // unanswered; the rows read stay, the tabs and the choices are given back.
    void read_ends_when_a_request_is_never_answered_data()
    {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("rows");
        QTest::newRow("columns asked for") << 3 << 1 << 0;
        QTest::newRow("records counted") << 7 << 1 << 0;
        QTest::newRow("second record asked for") << 2 << 2 << 1;
    }
    void read_ends_when_a_request_is_never_answered()
    {
        QFETCH(int, attribute);
        QFETCH(int, nth);
        QFETCH(int, rows);
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        auto *page = f.child<widget_log>();
        page->set_answer_time_ms(1500);
        QCOMPARE(page->profile_combo()->currentData().toInt(), int(ARCH_BILLING_MONTH));
        const std::string month = "1.0.98.1.0.255";
        int seen = 0;
        QSignalSpy done(page, &widget_log::signal_disable_tab_kn);
        // The page's answer time ends the read: before a timer of twice that time, started as the meter takes the
        // request it leaves unanswered (a little after the page armed its own timer).
        std::unique_ptr<EndsWithin> answer_time;
        f.sim.withholdAnswer([&](const metersim::RequestRecord &r) {
            const bool withheld = r.kind == metersim::RequestKind::Get && r.target.ln == metersim::obis(month) &&
                                  int(r.target.index) == attribute && ++seen == nth;
            if (withheld)
                answer_time = std::make_unique<EndsWithin>(
                    1500, 2.0, [&done, page] { return done.count() > 0 && !page->transmitt(); });
            return withheld;
        });
        // The client waits for that answer longer than the test lasts.
        f.gurux()->set_tmr_wait_answer_interval(3600 * 1000);
        archive_steps::read_profiles(f);
        QTRY_VERIFY_WITH_TIMEOUT(seen >= nth, MainWindowOnSim::long_wait_ms);
        QVERIFY(answer_time);
        QVERIFY2(answer_time->wait(), qPrintable(answer_time->report()));
        QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0 && !page->transmitt() && f.status() == QStringLiteral("Готов"),
                                 MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Critical);
        QVERIFY2(MessageBoxes::shown().first().text.startsWith(QStringLiteral("Счётчик не ответил на запрос")),
                 qPrintable(MessageBoxes::shown().first().text));
        QCOMPARE(page->model_pdu()->rowCount(), rows);
        QVERIFY(page->profile_combo()->isEnabled());
        QVERIFY(page->radio_all()->isEnabled());
        QVERIFY(f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));
    }

    // The range 02:00 to 02:59 on the day the computer's clock goes to summer time: the editors keep it, the request
    // asks for that hour of the meter's time and the records of that hour are shown.
    void range_in_the_summer_time_hour_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::newRow("Europe/Berlin") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29);
        QTest::newRow("America/New_York") << QByteArray("America/New_York") << QDate(2026, 3, 8);
    }
    void range_in_the_summer_time_hour()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        ComputerTimeZone computer(zone.constData());
        MainWindowOnSim f;
        // Half-hour records of that day from 00:00 to 05:30, in the meter's own time.
        const metersim::SimObject *profile = f.sim.model().find(metersim::obis(load_profile));
        const std::vector<metersim::Value> shape = profile->buffer->row(0);
        const int64_t midnight = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
        std::vector<std::vector<metersim::Value>> rows;
        for (int half_hour = 0; half_hour < 12; ++half_hour) {
            std::vector<metersim::Value> row = shape;
            row[0] = metersim::clockValue(midnight + half_hour * 1800, metersim::MeterTimeZone);
            rows.push_back(row);
        }
        QVERIFY(f.sim.setProfileRows(load_profile, rows));
        QVERIFY(f.connect_and_wait_ready());

        auto *page = f.child<widget_log>();
        archive_steps::choose_load_profile(page);
        page->radio_interval()->setChecked(true);
        QVERIFY(page->edit_from()->isEnabled() && page->edit_to()->isEnabled());
        page->edit_from()->setDateTime(QDateTime(day, QTime(2, 0), page->edit_from()->timeSpec()));
        page->edit_to()->setDateTime(QDateTime(day, QTime(2, 59), page->edit_to()->timeSpec()));
        QCOMPARE(page->edit_from()->dateTime().time(), QTime(2, 0));
        QCOMPARE(page->edit_to()->dateTime().time(), QTime(2, 59));
        QCOMPARE(page->edit_from()->text(), day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 02:00"));

        const size_t before = f.sim.requests().size();
        QSignalSpy done(page, &widget_log::signal_disable_tab_kn);
        archive_steps::read_profiles(f);
        QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0 && !page->transmitt(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().size(), 0);

        // The range sent is that hour of the meter's wall time.
        const metersim::RequestRecord *range = nullptr;
        for (size_t i = before; i < f.sim.requests().size(); ++i)
            if (f.sim.requests()[i].access.present && f.sim.requests()[i].access.selector == 1)
                range = &f.sim.requests()[i];
        QVERIFY(range);
        cosem::DateTime from, to;
        QVERIFY(cosem::DateTime::fromBytes(range->access.parameters.items()[1].bytes(), from));
        QVERIFY(cosem::DateTime::fromBytes(range->access.parameters.items()[2].bytes(), to));
        QCOMPARE(QDateTime(QDate(from.year, from.month, from.day), QTime(from.hour, from.minute), Qt::UTC),
                 QDateTime(day, QTime(2, 0), Qt::UTC));
        QCOMPARE(QDateTime(QDate(to.year, to.month, to.day), QTime(to.hour, to.minute), Qt::UTC),
                 QDateTime(day, QTime(2, 59), Qt::UTC));

        const QString date = day.toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(sorted(shown_times(page)), QStringList({date + " 02:00:00", date + " 02:30:00"}));
    }

    // The window is closed while the archive's PDF is written: the engineer is asked; waiting, the window closes
    // once the file is whole; stopping, nothing of the file stays (no temporary file either) and a box says so. The
    // report is destroyed on the window's thread either way.
    void closing_while_a_pdf_is_written_data()
    {
        QTest::addColumn<bool>("wait");
        QTest::addColumn<bool>("whole"); // the file is written while the engineer reads the question
        QTest::newRow("wait for the file") << true << false;
        QTest::newRow("stop the file") << false << false;
        QTest::newRow("stop the file, already whole") << false << true;
    }
    void closing_while_a_pdf_is_written()
    {
        QFETCH(bool, wait);
        QFETCH(bool, whole);
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        f.window->show();
        auto *page = f.child<widget_log>();
        QSignalSpy read(page, &widget_log::signal_disable_tab_kn);
        archive_steps::read_profiles(f); // the month archive
        QTRY_VERIFY_WITH_TIMEOUT(read.count() > 0 && !page->transmitt(), MainWindowOnSim::long_wait_ms);
        QVERIFY(page->model_pdu()->rowCount() > 0);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("archive.pdf"));
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        // The writer is held at its first progress report until it is released or stopped.
        QSemaphore release;
        QAtomicInt writing;
        QThread *destroyed_on = nullptr;
        archive_steps::hold_pdf_writer(page, release, writing);
        QObject::connect(page, &widget_log::signal_export_started, page, [&](PDF_Reporter *report) {
            QObject::connect(
                report, &QObject::destroyed, page, [&] { destroyed_on = QThread::currentThread(); },
                Qt::DirectConnection);
        });
        page->save_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(writing.loadAcquire() == 1, MainWindowOnSim::long_wait_ms);

        // The boxes, the file name asked for aside.
        const auto boxes = [] {
            QList<MessageBoxes::Record> out;
            for (const MessageBoxes::Record &r : MessageBoxes::shown())
                if (r.kind != MessageBoxes::Kind::FileName)
                    out << r;
            return out;
        };
        MessageBoxes::set_answer(wait ? QMessageBox::Yes : QMessageBox::No);
        // Lives as long as the box handler that looks at it: the handler runs inside close() below.
        QSignalSpy finished(page, &widget_log::signal_export_finished);
        if (whole) {
            // The engineer reads the question while the writer ends, then answers.
            MessageBoxes::set_box_handler([&](const MessageBoxes::Record &) {
                release.release();
                if (!QTest::qWaitFor([&] { return finished.count() > 0; }, MainWindowOnSim::long_wait_ms))
                    qWarning("the PDF file was not finished under the question");
                return QMessageBox::NoButton;
            });
        }
        const bool closed = f.window->close();
        QVERIFY(!boxes().isEmpty());
        QCOMPARE(boxes().first().kind, MessageBoxes::Kind::Question);
        QVERIFY(boxes().first().text.startsWith(QStringLiteral("Идет сохранение PDF-файла")));
        const auto left_in_folder = [&dir] {
            return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        if (wait) {
            QVERIFY(!closed);
            QVERIFY(f.window->isVisible());
            QCOMPARE(boxes().size(), 1);
            release.release();
            QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), MainWindowOnSim::long_wait_ms);
            QCOMPARE(left_in_folder(), QStringList{QStringLiteral("archive.pdf")});
            QFile pdf(file);
            QVERIFY(pdf.open(QIODevice::ReadOnly));
            const QByteArray bytes = pdf.readAll();
            QVERIFY(bytes.startsWith("%PDF"));
            QVERIFY(bytes.right(16).contains("%%EOF"));
            QCOMPARE(boxes().size(), 1);
        } else if (whole) {
            // What the question said would not happen did: the engineer is told the file was written.
            QVERIFY(closed);
            QCOMPARE(left_in_folder(), QStringList{QStringLiteral("archive.pdf")});
            QCOMPARE(boxes().size(), 2);
            QCOMPARE(boxes().at(1).text,
                     QStringLiteral("Сохранение PDF-файла закончилось до его остановки: файл %1 записан.")
                         .arg(QDir::toNativeSeparators(file)));
        } else {
            QVERIFY(closed);
            QVERIFY(!f.window->isVisible());
            QCOMPARE(left_in_folder(), QStringList());
            QCOMPARE(boxes().size(), 2);
            QCOMPARE(boxes().at(1).text, QStringLiteral("Сохранение PDF-файла остановлено. Файл %1 не записан.")
                                             .arg(QDir::toNativeSeparators(file)));
        }
        QCOMPARE(destroyed_on, qApp->thread());
    }
};

} // namespace tst_archive_reads_e2e

KESTOR_TEST_MAIN(tst_archive_reads_e2e::TestArchiveReadsE2e)
#include "tst_archive_reads_e2e.moc"
