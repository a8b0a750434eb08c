// The request walker through every outcome: answers that advance, repeat, hold or stop, acknowledgements, request
// errors by policy, missing answers, empty vendor answers, skipped entries, stop, resume and progress; answers owed
// to abandoned requests, and requests that are never answered.

#include "reading/request_walker.h"
#include "support/pages/page_rig.h"
#include "support/timer_steps.h"

#include <QtTest>

namespace tst_request_walker {

namespace {

using Entry = RequestQueue::Entry;
using Policy = RequestWalker::Policy;

Policy policy_named(const QString &name)
{
    Policy p; // the identity reader's: skip missing objects, reconnect on other errors, progress on answers
    if (name == QLatin1String("settings")) {
        p.skip_missing_objects = false;
        p.resends_on_error = 1;
        p.on_error = Policy::OnError::Skip;
        p.missing_answer_ends_flight = true;
        p.send_resets_missing = true;
        p.stop_keeps_queue = true;
        p.progress = Policy::Progress::OnSend;
    } else if (name == QLatin1String("archive")) {
        p.skip_missing_objects = false;
        p.on_error = Policy::OnError::Stop;
        p.missing_answer_ends_flight = true;
        p.progress = Policy::Progress::Page;
    }
    return p;
}

// Drives a walker over entries 0 … n-1 (entries named in `vendor` are vendor commands, those in `skipped` are not
// sent) and writes what it does as one line of words.
struct Walk
{
    RequestWalker walker;
    QStringList trace;
    QList<int> skipped;
    QString next_decode = QStringLiteral("advance");
    int abandoned = 0; // requests given up while their answer was due, as the DLMS client is told

    Walk(const QString &policy, const QList<int> &skip) : skipped(skip)
    {
        walker.policy = policy_named(policy);
        walker.hooks.send = [this](const Entry &e) {
            if (skipped.contains(int(e.id))) {
                trace << QStringLiteral("skip%1").arg(int(e.id));
                return false;
            }
            trace << QStringLiteral("%1%2").arg(e.is_vendor() ? "v" : "s").arg(int(e.id));
            return true;
        };
        walker.hooks.decode = [this](const Entry &, const QVariant &) { return step(next_decode); };
        walker.hooks.empty_vendor = [this](const Entry &) { return step(next_decode); };
        walker.hooks.progress = [this](int v) { trace << QStringLiteral("p%1").arg(v); };
        walker.hooks.error = [this](const RequestWalker::Failure &f) {
            trace << QStringLiteral("e%1").arg(int(f.code));
        };
        walker.hooks.reconnect = [this] { trace << QStringLiteral("reconnect"); };
        walker.hooks.give_up = [this] { trace << QStringLiteral("give_up"); };
        walker.hooks.unlock = [this] { trace << QStringLiteral("unlock"); };
        walker.hooks.finished = [this] { trace << QStringLiteral("finished"); };
        walker.hooks.failed = [this](const QString &e) { trace << QStringLiteral("failed:") + e.section('\n', 0, 0); };
        walker.hooks.abandon = [this] { ++abandoned; };
    }
    static RequestWalker::Step step(const QString &how)
    {
        if (how == QLatin1String("repeat"))
            return RequestWalker::Step::repeat();
        if (how == QLatin1String("hold"))
            return RequestWalker::Step::hold();
        if (how == QLatin1String("stop"))
            return RequestWalker::Step::stop(QStringLiteral("bad"));
        return RequestWalker::Step::advance();
    }
    void start(int n, const QList<int> &vendor)
    {
        for (int i = 0; i < n; ++i)
            walker.queue().append(vendor.contains(i) ? RequestQueue::vendor(Info_Requesting_Data(i))
                                                     : RequestQueue::read(Info_Requesting_Data(i)));
        walker.start_queued();
    }
    // One input; an input the walker does not take leaves "ignored".
    void feed(const QString &input)
    {
        trace << QStringLiteral("|");
        const QString verb = input.section(':', 0, 0);
        const QString arg = input.section(':', 1);
        bool taken = true;
        if (verb == QLatin1String("answer") || verb == QLatin1String("empty")) {
            next_decode = arg.isEmpty() ? QStringLiteral("advance") : arg;
            taken = verb == QLatin1String("answer") ? walker.answer(QVariant(1)) : walker.empty_vendor_answer();
        } else if (verb == QLatin1String("ack")) {
            taken = walker.acknowledged(arg != QLatin1String("0"));
        } else if (verb == QLatin1String("error")) {
            taken = walker.error("0.0.1.0.0.255", DLMS_ERROR_CODE(arg.toInt()), "scripted");
        } else if (verb == QLatin1String("missing")) {
            taken = walker.missing_answer();
        } else if (verb == QLatin1String("stop")) {
            taken = walker.stop();
        } else if (verb == QLatin1String("resume")) {
            taken = walker.resumable();
            if (taken)
                walker.resume();
        } else if (verb == QLatin1String("send")) {
            walker.send_front();
        } else if (verb == QLatin1String("advance")) {
            walker.advance();
        } else if (verb == QLatin1String("restart")) { // a new walk of two reads, 5 and 6
            walker.start({RequestQueue::read(Info_Requesting_Data(5)), RequestQueue::read(Info_Requesting_Data(6))});
        } else if (verb == QLatin1String("rewrite")) { // a new walk of one set, 7
            walker.start({RequestQueue::write(Info_Requesting_Data(7), QVariant(1))});
        } else if (verb == QLatin1String("reset")) {
            walker.reset();
        } else if (verb == QLatin1String("dropped")) { // the DLMS client dropped an abandoned request's answer
            walker.abandoned_request_ended();
        } else {
            qFatal("unknown input %s", qPrintable(input));
        }
        if (!taken)
            trace << QStringLiteral("ignored");
    }
};

// The smallest page on the walker: what a page author writes, wired to the scripted DLMS client of the kit.
class WalkerPage : public QObject
{
    Q_OBJECT
public:
    WalkerPage()
    {
        walker.hooks.send = [this](const Entry &e) {
            if (e.is_vendor())
                emit signal_write_data_via_tervo5(request_tervo5, e.value);
            else
                emit signal_write_data_via_PDU(e.id, e.request_type(), e.value, e.method);
            return true;
        };
        walker.hooks.decode = [this](const Entry &e, const QVariant &v) {
            decoded << QStringLiteral("%1=%2").arg(int(e.id)).arg(v.toString());
            return RequestWalker::Step::advance();
        };
        walker.hooks.finished = [this] { emit signal_end_of_read(); };
    }
    RequestWalker walker;
    QStringList decoded;

public slots:
    void data_from_meter_recieved(const QVariant &v) { walker.answer(v); }
    void request_done(bool ok) { walker.acknowledged(ok); }
    void slot_empty_arr() { walker.empty_vendor_answer(); }

signals:
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method);
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void signal_end_of_read();
};

} // namespace

class TestRequestWalker : public QObject
{
    Q_OBJECT

private slots:
    void walk_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QList<int>>("vendor");
        QTest::addColumn<QList<int>>("skipped");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("expected");
        const QList<int> none;
        auto in = [](const char *text) { return QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts); };

        QTest::newRow("answers advance to the end")
            << "identity" << 2 << none << none << in("answer answer") << "p0 s0 | p50 s1 | p100 unlock p100 finished";
        QTest::newRow("empty queue finishes at once")
            << "identity" << 0 << none << none << in("answer") << "p0 unlock p100 finished | ignored";
        QTest::newRow("one entry: step 30")
            << "identity" << 1 << none << none << in("answer") << "p0 s0 | p30 unlock p100 finished";
        QTest::newRow("three entries: step 33") << "identity" << 3 << none << none << in("answer answer answer")
                                                << "p0 s0 | p33 s1 | p66 s2 | p99 unlock p100 finished";
        QTest::newRow("repeat sends the front again")
            << "identity" << 2 << none << none << in("answer:repeat answer answer")
            << "p0 s0 | p50 s0 | p100 s1 | p150 unlock p100 finished";
        QTest::newRow("hold waits for the page")
            << "identity" << 2 << none << none << in("answer:hold answer send answer answer")
            << "p0 s0 | p50 | ignored | s0 | p100 s1 | p150 unlock p100 finished";
        QTest::newRow("stop with an error ends the walk")
            << "identity" << 2 << none << none << in("answer:stop answer") << "p0 s0 | p50 unlock failed:bad | ignored";
        QTest::newRow("missing objects 4, 9, 11 are skipped")
            << "identity" << 4 << none << none << in("error:4 error:9 error:11 answer")
            << "p0 s0 | e4 s1 | e9 s2 | e11 s3 | p25 unlock "
               "p100 finished";
        QTest::newRow("a refusal by the meter drops the request")
            << "identity" << 2 << none << none << in("error:3 answer")
            << "p0 s0 | e3 s1 | p50 unlock p100 finished";
        QTest::newRow("another error asks for a reconnect; nothing more is taken for the request")
            << "identity" << 2 << none << none << in("error:265 answer resume answer")
            << "p0 s0 | e265 reconnect | ignored | s1 | p50 unlock p100 finished";
        QTest::newRow("resend once, then skip; skip at once until an answer")
            << "settings" << 4 << none << none << in("error:3 error:3 error:4 answer error:3")
            << "p0 p25 s0 | e3 p50 s0 | e3 p75 s1 | e4 p100 s2 | p125 s3 | e3 p150 s3";
        QTest::newRow("error stops the archive walk") << "archive" << 2 << none << none << in("error:4 answer")
                                                      << "p0 s0 | e4 unlock failed:Error: scripted | ignored";
        QTest::newRow("missing: reconnect, then give up; the flag stays")
            << "identity" << 2 << none << none << in("missing resume missing answer")
            << "p0 s0 | reconnect | s0 | give_up | p50 s1";
        QTest::newRow("missing: nothing is taken for the request until it is sent again")
            << "identity" << 2 << none << none << in("missing answer missing resume answer")
            << "p0 s0 | reconnect | ignored | ignored | s0 | p50 s1";
        QTest::newRow("an answer in between clears the missing count")
            << "identity" << 3 << none << none << in("missing resume answer missing")
            << "p0 s0 | reconnect | s0 | p33 s1 | reconnect";
        QTest::newRow("resume sends the front that got no answer")
            << "identity" << 2 << none << none << in("missing resume missing") << "p0 s0 | reconnect | s0 | give_up";
        QTest::newRow("nothing to resume without a missing answer")
            << "identity" << 2 << none << none << in("resume") << "p0 s0 | ignored";
        QTest::newRow("settings: missing clears the flag, a resend counts afresh")
            << "settings" << 2 << none << none << in("missing answer resume missing answer missing")
            << "p0 p50 s0 | reconnect | ignored | p100 s0 | reconnect | ignored | ignored";
        // A reconnect whose own first frames go unanswered (the meter froze with the link open) is the request's
        // next missing answer: the walk gives up within its bound instead of waiting for the link's watchdog.
        QTest::newRow("missing, and the reconnect unanswered too: give up")
            << "identity" << 2 << none << none << in("missing missing answer")
            << "p0 s0 | reconnect | give_up | ignored";
        QTest::newRow("settings: the reconnect unanswered too gives up")
            << "settings" << 2 << none << none << in("missing answer resume missing missing")
            << "p0 p50 s0 | reconnect | ignored | p100 s0 | reconnect | give_up";
        QTest::newRow("archive: the reconnect unanswered too gives up")
            << "archive" << 2 << none << none << in("missing missing") << "p0 s0 | reconnect | give_up";
        QTest::newRow("a stop during the reconnect: a later missing answer is not the walk's")
            << "identity" << 2 << none << none << in("missing stop missing") << "p0 s0 | reconnect | unlock | ignored";
        QTest::newRow("an error's reconnect unanswered is not counted as the request's")
            << "identity" << 2 << none << none << in("error:265 missing") << "p0 s0 | e265 reconnect | ignored";
        QTest::newRow("empty vendor answer advances without a step")
            << "identity" << 3 << QList<int>{1} << none << in("answer empty answer")
            << "p0 s0 | p33 v1 | s2 | p66 unlock p100 finished";
        QTest::newRow("empty vendor answer held by the page")
            << "identity" << 2 << QList<int>{0} << none << in("empty:hold empty advance answer")
            << "p0 v0 | | ignored | s1 | p50 unlock p100 finished";
        QTest::newRow("acknowledgements advance, refusals are ignored")
            << "settings" << 2 << none << none << in("ack:0 ack:1 ack:1")
            << "p0 p50 s0 | ignored | p100 s1 | unlock p100 finished";
        QTest::newRow("skipped entries are not sent") << "identity" << 3 << none << QList<int>{0, 2} << in("answer")
                                                      << "p0 skip0 s1 | p33 skip2 unlock p100 finished";
        QTest::newRow("stop unlocks once")
            << "identity" << 2 << none << none << in("stop stop answer") << "p0 s0 | unlock | ignored | ignored";
        QTest::newRow("idle walker takes nothing")
            << "identity" << 0 << none << none << in("answer ack:1 error:3 missing empty stop")
            << "p0 unlock p100 finished | ignored | ignored | ignored | ignored | ignored | ignored";
    }
    void walk()
    {
        QFETCH(QString, policy);
        QFETCH(int, entries);
        QFETCH(QList<int>, vendor);
        QFETCH(QList<int>, skipped);
        QFETCH(QStringList, inputs);
        QFETCH(QString, expected);
        Walk w(policy, skipped);
        w.start(entries, vendor);
        for (const QString &input : inputs)
            w.feed(input);
        QCOMPARE(w.trace.join(' '), expected);
    }

    // An answer still owed to a request the walker gave up (a stop, a new walk over it) is dropped, never taken for
    // a later request, and the next request leaves only once it is in; a value never answers a set.
    void owed_answers_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("expected");
        auto in = [](const char *text) { return QString::fromLatin1(text).split(' ', Qt::SkipEmptyParts); };
        QTest::newRow("the late answer of a stopped read is dropped")
            << in("stop restart answer answer answer")
            << "p0 s0 | unlock | p0 | s5 ignored | p50 s6 | p100 unlock p100 finished";
        QTest::newRow("a walk started over a read in flight drops its answer")
            << in("restart answer answer answer") << "p0 s0 | p0 | s5 ignored | p50 s6 | p100 unlock p100 finished";
        QTest::newRow("an error pays the owed answer too")
            << in("stop restart error:3 answer answer")
            << "p0 s0 | unlock | p0 | s5 ignored | p50 s6 | p100 unlock p100 finished";
        QTest::newRow("a set waits for the read's late answer, which never acknowledges it")
            << in("rewrite answer ack:1") << "p0 s0 | p0 | s7 ignored | p30 unlock p100 finished";
        QTest::newRow("a value never answers a set")
            << in("rewrite missing answer ack:1") << "p0 s0 | p0 | s7 ignored | ignored | p30 unlock p100 finished";
        QTest::newRow("a missing answer clears what is owed")
            << in("stop missing restart answer") << "p0 s0 | unlock | ignored | p0 s5 | p50 s6";
        QTest::newRow("a lost link clears what is owed") << in("stop reset restart answer")
                                                         << "p0 s0 | unlock | | p0 s5 | p50 s6";
        QTest::newRow("the client's word that it dropped the answer pays it")
            << in("stop restart dropped answer answer") << "p0 s0 | unlock | p0 | s5 | p50 s6 | p100 unlock p100 finished";
        QTest::newRow("the client's word pays only what is owed")
            << in("dropped answer answer") << "p0 s0 | | p50 s1 | p100 unlock p100 finished";
    }
    void owed_answers()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, expected);
        Walk w(QStringLiteral("identity"), {});
        w.start(2, {});
        for (const QString &input : inputs)
            w.feed(input);
        QCOMPARE(w.trace.join(' '), expected);
        // The DLMS client hears of every request given up while its answer was due.
        QCOMPARE(w.abandoned, inputs.first() == QLatin1String("dropped") ? 0 : 1);
    }

    // A request that gets neither an answer nor a missing answer ends the walk after the answer time: the tabs come
    // back with a box, and the answer, should it still come, is dropped.
    void unanswered_request_ends_after_the_answer_time()
    {
        Walk w(QStringLiteral("identity"), {});
        w.walker.answer_time_ms = 200;
        // Before a timer of three answer times, started with the walk.
        EndsWithin answer_time(200, 3.0, [&w] { return !w.walker.in_flight(); });
        w.start(2, {});
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QCOMPARE(w.trace.join(' '),
                 QStringLiteral("p0 s0 unlock failed:") + RequestWalker::no_answer_text(Info_Requesting_Data(0)));
        QCOMPARE(w.walker.owed_answers(), 1);
        w.feed(QStringLiteral("answer"));
        QCOMPARE(w.trace.last(), QStringLiteral("ignored"));
        QCOMPARE(w.walker.owed_answers(), 0);
    }

    // An owed answer is waited for however late it comes (minutes over a radio or cloud link): the held-back
    // request never leaves in front of it. After the answer time the walk ends as an unanswered one does (the tabs
    // come back with a box), the answer stays owed and is dropped when it comes, and the next walk goes out at once.
    void owed_answer_is_waited_for_until_it_comes()
    {
        Walk w(QStringLiteral("identity"), {});
        w.walker.answer_time_ms = 200;
        w.start(2, {});
        w.feed(QStringLiteral("stop"));
        // The restarted walk ends by its answer time: before a timer of three answer times, started with it.
        EndsWithin answer_time(200, 3.0, [&w] { return !w.walker.in_flight(); });
        w.feed(QStringLiteral("restart"));
        QCOMPARE(w.trace.last(), QStringLiteral("p0"));
        QVERIFY(w.walker.in_flight()); // busy: the page gives no tab away meanwhile
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QCOMPARE(w.trace.join(' '), QStringLiteral("p0 s0 | unlock | p0 unlock failed:") +
                                        RequestWalker::no_answer_text(Info_Requesting_Data(0)));
        QVERIFY(outlast_timer(3 * w.walker.answer_time_ms)); // timers of the ended walk have fallen due
        QCOMPARE(w.walker.owed_answers(), 1);
        w.trace.clear();
        w.feed(QStringLiteral("answer")); // the stopped read's answer, very late
        QCOMPARE(w.trace.join(' '), QStringLiteral("| ignored"));
        QCOMPARE(w.walker.owed_answers(), 0);
        w.feed(QStringLiteral("restart"));
        w.feed(QStringLiteral("answer"));
        QCOMPARE(w.trace.join(' '), QStringLiteral("| ignored | p0 s5 | p50 s6"));
    }

    void answer_time_follows_the_link()
    {
        QCOMPARE(RequestWalker::default_answer_time(), 35000); // 10 s links: the DLMS client gives up after 30 s
        RequestWalker::set_link_answer_time(240000);
        RequestWalker walker;
        QCOMPARE(walker.answer_time(), 840000);
        walker.answer_time_ms = 20;
        QCOMPARE(walker.answer_time(), 20);
        RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms);
    }

    void settings_stop_keeps_the_queue_for_a_resume()
    {
        Walk w(QStringLiteral("settings"), {});
        w.start(3, {});
        w.feed(QStringLiteral("answer"));
        QVERIFY(w.walker.stop());
        QVERIFY(!w.walker.in_flight());
        QCOMPARE(int(w.walker.queue().size()), 2);
        w.trace.clear();
        w.walker.send_front();
        // the stopped request's answer is still owed: the resumed one leaves when it is in
        QCOMPARE(w.trace.join(' '), QString());
        w.feed(QStringLiteral("answer"));
        QCOMPARE(w.trace.join(' '), QStringLiteral("| p99 s1 ignored"));
    }

    void decoder_may_extend_the_queue()
    {
        // The identity reader learns the meter's kind from one answer and queues the rest behind it.
        RequestWalker walker;
        QList<int> sent;
        walker.hooks.send = [&](const Entry &e) {
            sent << int(e.id);
            return true;
        };
        walker.hooks.decode = [&](const Entry &e, const QVariant &) {
            if (e.id == 0) {
                walker.queue().append(
                    {RequestQueue::read(Info_Requesting_Data(7)), RequestQueue::read(Info_Requesting_Data(8))});
                walker.queue().compute_step(); // the front (in flight) counts too: 3 entries
                walker.set_progress(0);
            }
            return RequestWalker::Step::advance();
        };
        walker.start({RequestQueue::read(Info_Requesting_Data(0))});
        QVERIFY(walker.answer(QVariant()));
        QCOMPARE(int(walker.queue().step()), 33);
        QVERIFY(walker.answer(QVariant()));
        QCOMPARE(walker.progress(), 33);
        QVERIFY(walker.answer(QVariant()));
        QCOMPARE(sent, (QList<int>{0, 7, 8}));
        QCOMPARE(walker.progress(), 100);
        QVERIFY(!walker.in_flight());
    }

    void entries_name_their_dlms_request_kind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("type");
        QTest::newRow("read") << int(Entry::Kind::Read) << int(REQUEST_READ);
        QTest::newRow("write") << int(Entry::Kind::Write) << int(REQUEST_WRITE);
        QTest::newRow("method") << int(Entry::Kind::Method) << int(REQUEST_METHOD);
        QTest::newRow("vendor") << int(Entry::Kind::Vendor) << int(REQUEST_READ);
    }
    void entries_name_their_dlms_request_kind()
    {
        QFETCH(int, kind);
        QFETCH(int, type);
        QCOMPARE(int(Entry(Info_Requesting_Data(1), Entry::Kind(kind)).request_type()), type);
        const Entry m = RequestQueue::method(Info_Requesting_Data(2), 3, QVariant(5));
        QCOMPARE(m.method, 3);
        QCOMPARE(m.value.toInt(), 5);
        QVERIFY(Entry(Info_Requesting_Data(1), true).is_vendor());
    }

    void page_writes_calls_reads_and_sends_vendor_commands()
    {
        using S = ScriptedDlmsClient;
        PageSlots<WalkerPage> wiring;
        wiring.answer = &WalkerPage::data_from_meter_recieved;
        wiring.empty_vendor = &WalkerPage::slot_empty_arr;
        wiring.set_done = &WalkerPage::request_done;
        wiring.method_done = &WalkerPage::request_done;
        PageRig<WalkerPage> rig(wiring);
        rig.dlms.script(meter_serial_number, S::octets("1001"));
        const QByteArray command = QByteArray::fromHex("EF46");
        QVERIFY(run_until(&rig.page, &WalkerPage::signal_end_of_read, [&] {
            rig.page.walker.start({RequestQueue::write(meter_system_time, QVariant(QByteArray("t"))),
                                   RequestQueue::method(meter_system_time, 6, QVariant(5)),
                                   RequestQueue::read(meter_serial_number),
                                   RequestQueue::vendor(external_module, command)});
        }));
        QCOMPARE(rig.dlms.request_names(),
                 request_names({meter_system_time, meter_system_time, meter_serial_number, request_tervo5}));
        QCOMPARE(rig.dlms.requests.at(0).type, REQUEST_WRITE);
        QCOMPARE(rig.dlms.requests.at(1).type, REQUEST_METHOD);
        QCOMPARE(rig.dlms.requests.at(1).method, 6);
        QCOMPARE(rig.dlms.requests.at(1).value.toInt(), 5);
        QCOMPARE(rig.dlms.requests.at(3).command, command);
        // the write and the method were acknowledged, the read answered (octets as hex text), the vendor command
        // answered empty
        QCOMPARE(rig.page.decoded, (QStringList{QStringLiteral("%1=true").arg(int(meter_system_time)),
                                                QStringLiteral("%1=true").arg(int(meter_system_time)),
                                                QStringLiteral("%1=31303031").arg(int(meter_serial_number))}));
    }

    void refused_acknowledgement_leaves_the_write_in_flight()
    {
        PageSlots<WalkerPage> wiring;
        wiring.set_done = &WalkerPage::request_done;
        PageRig<WalkerPage> rig(wiring);
        rig.dlms.script(meter_system_time, ScriptedDlmsClient::ack(false));
        QSignalSpy end(&rig.page, &WalkerPage::signal_end_of_read);
        QVERIFY(end.isValid());
        rig.page.walker.start({RequestQueue::write(meter_system_time, QVariant(1))});
        QSignalSpy refused(&rig.dlms, &ScriptedDlmsClient::set_request_done);
        QTRY_VERIFY(!rig.dlms.requests.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 60000);
        QVERIFY(run_queued_calls()); // the page has taken the refusal
        QVERIFY(rig.page.walker.in_flight());
        QCOMPARE(end.count(), 0);
    }

    void failure_text_of_the_request_error_box()
    {
        const RequestWalker::Failure f{"1.0.99.1.0.255", cosem::ReadWriteDenied, "denied"};
        QCOMPARE(
            f.message(),
            QStringLiteral("Error: denied\nКод ошибки: %1\nOBIS: 1.0.99.1.0.255").arg(int(cosem::ReadWriteDenied)));
        QCOMPARE(RequestWalker::Failure::title(), QStringLiteral("Ошибка запроса к ПУ"));
    }
};

} // namespace tst_request_walker

KESTOR_TEST_MAIN(tst_request_walker::TestRequestWalker)
#include "tst_request_walker.moc"
