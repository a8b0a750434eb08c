// Two readers of the real main window ask the meter at once, on the meter simulator over loopback TCP: the identity
// reader and a settings page, a journal read and the clock page. The DLMS client carries one request at a time, so
// the first caller's request is on the wire (the simulator frozen, as a stopped process: the connection open, nothing
// answered) while the second caller's waits behind it. Whatever ends one of them ("Стоп" of either caller, the link
// lost), every caller gets its own values or its own end, never another's, and nothing waits for the old link.

#include "core/message_boxes.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "meter_sim/journal_objects.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/settings_objects.h"
#include "reading/request_walker.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/engineer_close_steps.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "support/timer_steps.h"

#include <QDateTimeEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace tst_two_callers_e2e {

namespace {

// The client's answer time here: far longer than a test holds a request on the wire, so that nothing is sent twice.
constexpr int answer_ms = 60000;

// The editor's date before a read of the clock page: a read that takes the meter's clock shows 2026.
const QDateTime unread_date(QDate(2000, 1, 1), QTime(0, 0));

// The two callers of a row, on one window: the first one ("A") asks first and is on the wire, the clock page ("B")
// asks next and waits.
class Callers
{
public:
    Callers(MainWindowOnSim &f, bool journals_first)
        : f(f), journals_first(journals_first), tab(f.child<widget_meter_settings>()),
          journals(f.child<widget_log_event>()), locks(tab, &widget_meter_settings::signal_disable_tab_kn),
          journal_locks(journals, &widget_log_event::signal_disable_tab_kn),
          journal_texts(journals, &widget_log_event::signal_status_text),
          serials(f.reader(), &DataInfoController::signal_serial_number_recieved),
          identity_ends(f.reader(), &DataInfoController::signal_end_of_read)
    {
    }

    // Connected, the clock page shown and read once, the journals read once (their rows counted), and the link idle.
    bool prepare()
    {
        metersim::installJournalSample(f.sim);
        return step("connect", f.connect_and_wait_ready()) &&
               step("settings tab", settings_steps::open_tab(f, tab, locks)) && step("clock page", read_clock()) &&
               step("journals", !journals_first || read_journals()) &&
               step("identity page", journals_first || show_identity_page()) &&
               [&] {
                   journal_rows = journals->all_events_model()->rowCount();
                   f.gurux()->set_tmr_wait_answer_interval(answer_ms);
                   RequestWalker::set_link_answer_time(answer_ms);
                   // The keep-alive would take the wire; whatever it sent is answered before the meter type.
                   f.gurux()->stop_keep_alive();
                   // The value is handed to every reader queued: all of them have had it before a reader asks.
                   return step("idle link", run_queued_calls() && f.exchange_once() && run_queued_calls());
               }() &&
               [&] {
                   tab->date_time_page()->set_date_time(unread_date);
                   serials.clear();
                   identity_ends.clear();
                   journal_texts.clear();
                   return true;
               }();
    }

    // A's request on the wire of the frozen meter, B's waiting behind it in the DLMS client.
    bool ask_both()
    {
        f.server.setFrozen(true);
        QSignalSpy out(f.gurux(), &GuruxController::signal_HDLC_to_device);
        if (journals_first)
            journals->slot_read_log_event();
        else
            f.reader()->begin_requests();
        if (!QTest::qWaitFor([&] { return out.count() > 0; }, MainWindowOnSim::long_wait_ms))
            return false;
        QSignalSpy b_asks(tab, &MeterPage::signal_write_data_via_PDU);
        locks_before_b = locks.count();
        tab->read_date_time_params();
        if (!QTest::qWaitFor([&] { return b_asks.count() > 0; }, MainWindowOnSim::long_wait_ms) || !run_queued_calls())
            return false;
        return out.count() == 1; // B's request did not leave
    }

    void stop_a()
    {
        rows_at_stop = journals->all_events_model()->rowCount();
        if (journals_first)
            journals->slot_stop_read_log_event();
        else
            f.reader()->slot_stop_reading();
    }
    void stop_b() { tab->slot_stop_reading(); }

    // A's read ran to its end with the meter's own values.
    bool a_completed()
    {
        if (journals_first)
            return journals_ended() && journals->all_events_model()->rowCount() == journal_rows;
        const bool ended = QTest::qWaitFor([&] { return identity_ends.count() > 0; }, MainWindowOnSim::long_wait_ms);
        const QByteArray serial = serials.isEmpty() ? QByteArray() : serials.last().at(0).toByteArray();
        if (!ended || serial != QByteArray::fromStdString(f.sim.config().identity.serialNumber))
            qWarning("identity read: ended %d, serial %s", int(ended), serial.constData());
        return ended && serial == QByteArray::fromStdString(f.sim.config().identity.serialNumber);
    }
    // B's read ran to its end with the meter's clock.
    bool b_completed()
    {
        return settings_steps::exchange_ended(tab, locks, locks_before_b) && tab->progress() == 100 &&
               tab->date_time_page()->get_date_time().date().year() == 2026;
    }
    // The stopped caller took nothing: its values are as before its read.
    bool a_took_nothing() const
    {
        if (journals_first)
            return !journals->transmitt() && journals->all_events_model()->rowCount() == rows_at_stop;
        return serials.isEmpty() && identity_ends.isEmpty() && !f.reader()->transmitt();
    }
    bool b_took_nothing() const
    {
        return !tab->transmitt() && tab->progress() == 0 && tab->date_time_page()->get_date_time() == unread_date;
    }
    // The journal page said how far its stopped read came.
    bool journals_told_stop() const
    {
        return !journal_texts.isEmpty() &&
               journal_texts.last().at(0).toString().startsWith(QStringLiteral("Чтение остановлено"));
    }

    MainWindowOnSim &f;
    const bool journals_first;
    widget_meter_settings *tab;
    widget_log_event *journals;
    QSignalSpy locks;
    QSignalSpy journal_locks;
    QSignalSpy journal_texts;
    QSignalSpy serials;
    QSignalSpy identity_ends;
    int locks_before_b = 0;
    int journal_rows = 0;
    int rows_at_stop = 0;

private:
    // The identity reader reads on its own tab: the tab a reader keeps while it locks the others is the one shown, so
    // that no tab change (and its reconnect) comes between the two callers.
    bool show_identity_page()
    {
        // The tab change reconnects and reads the identity anew: its end, not the first connect's, is awaited.
        const int before = identity_ends.count();
        f.meter_tabs()->setCurrentIndex(MainWindow::TAB_INFO);
        return QTest::qWaitFor(
            [&] {
                return identity_ends.count() > before && !f.reader()->transmitt() &&
                       f.status() == QStringLiteral("Готов");
            },
            MainWindowOnSim::long_wait_ms);
    }
    // The clock page's "Считать" once: the meter's clock is shown.
    bool read_clock()
    {
        tab->date_time_page()->set_date_time(unread_date);
        const int before = locks.count();
        tab->read_date_time_params();
        return settings_steps::exchange_ended(tab, locks, before) &&
               tab->date_time_page()->get_date_time().date().year() == 2026;
    }
    static bool step(const char *what, bool done)
    {
        if (!done)
            qWarning("step not done: %s", what);
        return done;
    }
    // All journals read once: some rows come.
    bool read_journals()
    {
        const int before = journal_locks.count();
        journals->journal_chooser()->setCurrentIndex(0);
        journals->slot_read_log_event();
        return QTest::qWaitFor([&] { return journal_locks.count() > before; }, MainWindowOnSim::long_wait_ms) &&
               journals_ended() && journals->all_events_model()->rowCount() > 0;
    }
    bool journals_ended()
    {
        return QTest::qWaitFor(
            [&] { return !journals->transmitt() && !journal_locks.isEmpty() && !journal_locks.last().at(0).toBool(); },
            MainWindowOnSim::long_wait_ms);
    }
};

// A window on the meter with the settings commands, and the two callers of a row on it.
struct CallersOnSim
{
    explicit CallersOnSim(bool journals_first) : callers(f, journals_first) { commands.install(f.sim); }
    // A's request on the wire and B's waiting behind it.
    bool ask_both() { return callers.prepare() && callers.ask_both(); }

    metersim::SettingsCommands commands; // first: the simulator never calls it after its end
    MainWindowOnSim f;
    Callers callers;
};

QStringList critical_boxes()
{
    QStringList texts;
    for (const MessageBoxes::Record &box : MessageBoxes::shown())
        if (box.kind == MessageBoxes::Kind::Critical)
            texts << box.text;
    return texts;
}

void add_rows(const char *end_column, const QStringList &ends, std::initializer_list<bool> pairs)
{
    QTest::addColumn<bool>("journals_first");
    QTest::addColumn<QString>(end_column);
    for (bool journals_first : pairs)
        for (const QString &end : ends)
            QTest::addRow("%s on the wire, the clock page waiting; %s",
                          journals_first ? "journal read" : "identity reader", qPrintable(end))
                << journals_first << end;
}

} // namespace

class TestTwoCallersE2e : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBoxes::clear(); }
    void cleanup() { RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms); }

    // "Стоп" of one caller gives up its own request only: the caller on the wire stops (its answer is dropped, the
    // waiting request leaves after it) or the waiting caller stops (its request never leaves). The other caller reads
    // on to its end with its own values; the one that stopped takes none.
    void a_caller_stops_its_own_request_data()
    {
        add_rows("stops", {QStringLiteral("the caller on the wire stops"), QStringLiteral("the waiting caller stops")},
                 {false, true});
    }
    void a_caller_stops_its_own_request()
    {
        QFETCH(bool, journals_first);
        QFETCH(QString, stops);
        const bool a_stops = stops == QLatin1String("the caller on the wire stops");
        CallersOnSim rig(journals_first);
        MainWindowOnSim &f = rig.f;
        Callers &callers = rig.callers;
        QVERIFY(rig.ask_both());
        if (a_stops)
            callers.stop_a();
        else
            callers.stop_b();
        f.server.setFrozen(false);

        if (a_stops) {
            QVERIFY(callers.b_completed());
            if (journals_first)
                QVERIFY(callers.journals_told_stop());
        } else {
            QVERIFY(callers.a_completed());
        }
        // Every answer the meter still owed has come before the answer to this read, and reached every reader.
        QVERIFY(f.exchange_once());
        QVERIFY(run_queued_calls());
        QVERIFY(a_stops ? callers.a_took_nothing() : callers.b_took_nothing());
        // No reader took another's value for its own: no error box of any kind.
        QCOMPARE(critical_boxes(), QStringList());
    }

    // The meter refuses the identity reader's request (result 3, "Read-write denied"), or leaves it unanswered,
    // while the clock page's request waits behind it: the refusal or the missing answer is the reader's alone. The
    // clock page shows no error box, sends its request once, and its read ends (the tabs given back) with the
    // meter's own clock and time zone, or, when the reader's missing answer makes the window reconnect first,
    // without a value. The reader reads on to its own serial number.
    void one_callers_refusal_or_silence_reaches_it_alone_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the identity reader's request refused, the clock page's waiting") << true;
        QTest::newRow("the identity reader's request unanswered, the clock page's waiting") << false;
    }
    void one_callers_refusal_or_silence_reaches_it_alone()
    {
        QFETCH(bool, refused);
        CallersOnSim rig(false);
        MainWindowOnSim &f = rig.f;
        Callers &callers = rig.callers;
        QVERIFY(callers.prepare());
        // The reader's first request: the SPODES version.
        const std::string version = "0.0.96.1.6.255";
        if (refused)
            QVERIFY(f.sim.setAttributeResult(1, version, 2, 3));
        else
            f.sim.withholdAnswer(metersim::MeterSimulator::matchAttribute(version, 2));
        QVERIFY(callers.ask_both());
        // The clock page's time zone shows what the meter holds only when its own answer is taken for it.
        callers.tab->date_time_page()->set_time_zone(0);
        if (!refused) {
            // The client's round for the unanswered request: far shorter than the pages' last-resort answer time.
            f.gurux()->set_tmr_wait_answer_interval(400);
        }
        f.server.setFrozen(false);

        QVERIFY(settings_steps::exchange_ended(callers.tab, callers.locks, callers.locks_before_b));
        QVERIFY(callers.a_completed());
        QVERIFY(run_queued_calls());
        cosem::Value zone;
        QVERIFY(f.sim.value(8, "0.0.1.0.0.255", 3, zone));
        if (refused) {
            QVERIFY(callers.b_completed());
            QCOMPARE(int(callers.tab->date_time_page()->get_time_zone()), int(zone.toInt64()));
        } else {
            QVERIFY(callers.b_completed() || callers.b_took_nothing());
        }
        QCOMPARE(critical_boxes(), QStringList());
    }

    // The link is lost with A's request on the wire and B's waiting: both readers end (the journal page says that the
    // link was lost, the window that it is disconnected), neither takes a value, and nothing waits for an answer of
    // the old link.
    void a_lost_link_ends_both_callers_data() { add_rows("end", {QStringLiteral("link lost")}, {false, true}); }
    void a_lost_link_ends_both_callers()
    {
        QFETCH(bool, journals_first);
        CallersOnSim rig(journals_first);
        MainWindowOnSim &f = rig.f;
        Callers &callers = rig.callers;
        QVERIFY(rig.ask_both());
        f.server.dropClient();
        f.server.setFrozen(false);

        QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected(), MainWindowOnSim::long_wait_ms);
        QVERIFY(settings_steps::exchange_ended(callers.tab, callers.locks, callers.locks_before_b));
        QTRY_VERIFY_WITH_TIMEOUT(!f.reader()->transmitt() && !callers.journals->transmitt(),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(run_queued_calls());
        const QStringList texts = engineer_close_steps::texts_since(0);
        if (journals_first)
            QVERIFY2(texts.contains(QStringLiteral(
                         "Чтение журналов прервано: связь со счетчиком потеряна. Считанные записи сохранены.")),
                     qPrintable(texts.join(" | ")));
        // The clock page's read ends without a value of the old link.
        QVERIFY(callers.b_took_nothing());
        QCOMPARE(f.status(), QStringLiteral("Отключено"));

        // Nothing of the old link is waited for: the new association answers each caller anew.
        QVERIFY(f.reconnect_and_wait_ready());
        f.gurux()->stop_keep_alive();
        QVERIFY(run_queued_calls());
        QVERIFY(f.exchange_once());
        QVERIFY(!f.reader()->transmitt() && !callers.tab->transmitt() && !callers.journals->transmitt());
    }

    // A new association begins (the window reconnects, as after a reader's missing answer) with the identity reader's
    // request on the wire and the clock page's waiting: each caller hears the end of its own request. The clock page
    // ends its read without a value and without an error box; the identity reader reads on, on the new association,
    // to its own serial number; no reader takes the window's serial-number check (or any other answer) for its own.
    void a_reconnect_ends_both_callers_data() { add_rows("end", {QStringLiteral("reconnect")}, {false}); }
    void a_reconnect_ends_both_callers()
    {
        QFETCH(bool, journals_first);
        CallersOnSim rig(journals_first);
        MainWindowOnSim &f = rig.f;
        Callers &callers = rig.callers;
        QVERIFY(rig.ask_both());
        QSignalSpy associated(f.gurux(), &GuruxController::state_changed);
        QVERIFY(f.start_connect());
        f.server.setFrozen(false);

        QTRY_VERIFY_WITH_TIMEOUT(!associated.isEmpty() &&
                                     associated.last().at(0).value<DLMSControllerStates>() == DLMS_STATE_CONNECTED,
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(settings_steps::exchange_ended(callers.tab, callers.locks, callers.locks_before_b));
        QVERIFY(callers.a_completed());
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Готов"), MainWindowOnSim::long_wait_ms);
        // Every answer of the new association so far has reached its reader before the answer to this read.
        f.gurux()->stop_keep_alive();
        QVERIFY(run_queued_calls());
        QVERIFY(f.exchange_once());
        QVERIFY(run_queued_calls());
        QVERIFY(callers.b_took_nothing());
        QVERIFY(!f.reader()->transmitt());
        QCOMPARE(critical_boxes(), QStringList());
    }
};

} // namespace tst_two_callers_e2e

KESTOR_TEST_MAIN(tst_two_callers_e2e::TestTwoCallersE2e)
#include "tst_two_callers_e2e.moc"
