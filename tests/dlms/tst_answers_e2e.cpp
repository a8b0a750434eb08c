// Every answer reaches the request it answers, through the real main window on the meter simulator over loopback
// TCP: a read the DLMS client gave up whose answers come late, while the identity reader's first request is on the
// wire; a keep-alive whose get is still unanswered when the reader starts; a keep-alive overtaken by a page's read at
// every tick; an identity object the meter refuses. The information page shows the meter's own values.

#include "reading/widget_info.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/timer_steps.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace tst_answers_e2e {

namespace {

const char *const metrological_ln = "0.0.96.1.2.255";
const char *const metrological_field = "le_metrological_soft_version";
const QString new_version = QStringLiteral("7.7.7.7");

metersim::MeterSimConfig meter()
{
    metersim::MeterSimConfig config;
    config.identity.serialNumber = "7700123";
    return config;
}

QString field(MainWindowOnSim &f, const char *name)
{
    return f.child<widget_info>()->findChild<QLineEdit *>(QLatin1String(name))->text();
}

// The meter's metrological version changes after the first identity read, so that only a second read that takes
// its own answers shows the new one.
void change_the_version(MainWindowOnSim &f)
{
    const QByteArray text = new_version.toLatin1();
    f.sim.setValue(1, metrological_ln, 2, metersim::Value::octetString(metersim::Bytes(text.begin(), text.end())));
}

// Connects, stops the keep-alive and changes the meter's metrological version: what the test then reads must show
// the new one.
bool ready_with_a_new_version(MainWindowOnSim &f)
{
    if (!f.connect_and_wait_ready())
        return false;
    f.gurux()->stop_keep_alive();
    change_the_version(f);
    return true;
}

// Runs the identity reader again and waits for its end.
bool read_identity(MainWindowOnSim &f)
{
    QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
    QMetaObject::invokeMethod(f.reader(), "begin_requests", Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return end_of_read.count() > 0; }, MainWindowOnSim::long_wait_ms);
}

bool shows_the_meter(MainWindowOnSim &f)
{
    return field(f, "le_meter_serial_number") == QStringLiteral("7700123") &&
           field(f, metrological_field) == new_version &&
           f.window->windowTitle().contains(QStringLiteral("(SN 7700123"));
}

// The identity fields of the information page, each with the object it shows.
const std::pair<const char *, const char *> identity_fields[] = {
    {"0.0.96.1.1.255", "le_meter_type"},
    {"0.0.96.1.0.255", "le_meter_serial_number"},
    {"0.0.96.1.2.255", metrological_field},
    {"0.0.96.1.3.255", "le_communication_soft_version"},
    {"0.0.96.1.4.255", "le_date_of_manufacture"},
};

} // namespace

class TestAnswersE2e : public QObject
{
    Q_OBJECT

    // What the information page shows for the meter when it refuses nothing.
    QMap<QString, QString> shown;

private slots:
    void initTestCase()
    {
        MainWindowOnSim f(meter());
        QVERIFY(f.connect_and_wait_ready());
        for (const auto &identity : identity_fields) {
            shown[identity.second] = field(f, identity.second);
            QVERIFY2(!shown[identity.second].isEmpty(), identity.second);
        }
    }

    // The meter refuses one identity object (read-write denied): the field stays empty, every other field shows its
    // own object's value, and the read ends. No other request's answer (the main window's serial-number check among
    // them) is taken for the refused one.
    void refused_identity_field_stays_empty_data()
    {
        QTest::addColumn<QString>("ln");
        QTest::addColumn<QString>("refused_field");
        for (const auto &identity : identity_fields)
            QTest::newRow(identity.first) << identity.first << identity.second;
        QTest::newRow("0.0.96.1.6.255 (SPODES version, not shown)") << "0.0.96.1.6.255" << QString();
    }

    void refused_identity_field_stays_empty()
    {
        QFETCH(QString, ln);
        QFETCH(QString, refused_field);
        MainWindowOnSim f(meter());
        QVERIFY(f.sim.setAttributeResult(1, ln.toStdString(), 2, 3));
        QVERIFY(f.connect_and_wait_ready());
        QVERIFY(f.exchange_once()); // whatever the reader still asked was answered before it
        if (!refused_field.isEmpty())
            QCOMPARE(field(f, qPrintable(refused_field)), QString());
        // A refused communication version leaves the own-or-foreign decision open: nothing more is read.
        if (ln == QLatin1String("0.0.96.1.3.255"))
            return;
        for (const auto &identity : identity_fields)
            if (refused_field != QLatin1String(identity.second) && QLatin1String(identity.first) != "0.0.96.1.3.255")
                QCOMPARE(field(f, identity.second), shown[identity.second]);
    }

    // The meter never answers the reader's metrological-version read: the client gives it up, the reader asks for a
    // reconnect, and on the new association the main window checks the serial number. That answer is not taken for
    // the unanswered read: the reader then sends it again and shows its own answer.
    void unanswered_identity_request_gets_its_own_value()
    {
        MainWindowOnSim f(meter());
        QVERIFY(ready_with_a_new_version(f));
        GuruxController *dlms = f.gurux();
        dlms->set_tmr_wait_answer_interval(300);
        RequestWalker::set_link_answer_time(3000); // the reader's own answer time stays well behind the client's
        f.sim.withholdAnswer(metersim::MeterSimulator::matchAttribute(metrological_ln, 2));
        QSignalSpy none(dlms, &GuruxController::no_answer_from_meter);
        const bool ended = read_identity(f);
        RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms);
        QVERIFY(ended);
        QCOMPARE(none.count(), 1);
        QCOMPARE(field(f, metrological_field), new_version);
        QVERIFY(shows_the_meter(f));
    }

    // The keep-alive runs at a short interval; a page's read leaves right after a keep-alive did, whose answer is on
    // its way: the read waits for it, the keep-alive's own answer counts, and the keep-alive goes on. The status never
    // says "Отключено", and the read gets its own values.
    void keep_alive_overtaken_by_a_page_read()
    {
        MainWindowOnSim f(meter());
        QVERIFY(ready_with_a_new_version(f));
        GuruxController *dlms = f.gurux();
        const char *const association = "0.0.40.0.0.255";
        for (int i = 0; i < 40; ++i)
            f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(association, 1), 150);
        const auto is_keep_alive = metersim::MeterSimulator::matchGetFrame(association, 1);
        bool overtaken = false;
        QMetaObject::Connection watch =
            QObject::connect(dlms, &GuruxController::signal_HDLC_to_device, [&](const QByteArray &frame) {
                cosem::HdlcFrame parsed;
                size_t used = 0;
                if (overtaken || cosem::parseHdlcFrame(reinterpret_cast<const uint8_t *>(frame.constData()),
                                                       size_t(frame.size()), used, parsed) != cosem::Ok ||
                    !is_keep_alive(parsed))
                    return;
                overtaken = true;
                QMetaObject::invokeMethod(f.reader(), "begin_requests", Qt::QueuedConnection);
            });
        QSet<QString> statuses;
        QTimer watch_status;
        QObject::connect(&watch_status, &QTimer::timeout, [&] { statuses.insert(f.status()); });
        watch_status.start(5);
        QSignalSpy lost(dlms, &GuruxController::no_keep_alive);
        QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
        // Short, yet far longer than the keep-alive's answer takes on a busy machine.
        dlms->set_keep_alive_interval(1000);
        dlms->start_keep_alive();
        QVERIFY(QTest::qWaitFor([&] { return end_of_read.count() > 0; }, MainWindowOnSim::long_wait_ms));
        QVERIFY(overtaken);
        const auto keep_alives = [&f, association] {
            int n = 0;
            for (const metersim::RequestRecord &r : f.sim.requests())
                n += r.kind == metersim::RequestKind::Get && r.target.index == 1 &&
                     cosem::obisToString(r.target.ln) == association;
            return n;
        };
        const int before = keep_alives();
        // Several ticks more, at the keep-alive's rate: three before a test timer of four and a half periods.
        EndsWithin three_ticks(3 * 1000, 1.5, [&] { return keep_alives() >= before + 3 || lost.count() > 0; });
        QVERIFY2(three_ticks.wait(), qPrintable(three_ticks.report()));
        QObject::disconnect(watch);
        QCOMPARE(lost.count(), 0);
        QVERIFY2(!statuses.contains(QStringLiteral("Отключено")),
                 qPrintable(QStringList(statuses.values()).join(", ")));
        QVERIFY(dlms->is_keep_alive_active());
        QVERIFY(shows_the_meter(f));
    }

    // A read answered 1.5 s late over a link whose answer time is 0.3 s: the client sends it three times and gives
    // up; the late copies of its answer arrive while the reader's first request is on the wire (its own answer is
    // slower still). They are dropped, and the reader takes only its own answers.
    void late_answer_past_the_give_up_then_a_page_read()
    {
        MainWindowOnSim f(meter());
        QVERIFY(ready_with_a_new_version(f));
        GuruxController *dlms = f.gurux();

        dlms->set_tmr_wait_answer_interval(300);
        f.sim.setAnswerDelayMs(1500);
        QSignalSpy none(dlms, &GuruxController::no_answer_from_meter);
        // The give-up comes after the round of three answer times.
        EndsWithin give_up(3 * 300, [&] { return none.count() > 0; });
        dlms->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QVERIFY2(give_up.wait(), qPrintable(give_up.report()));
        f.sim.setAnswerDelayMs(0);
        dlms->set_tmr_wait_answer_interval(10000);
        f.sim.delayAnswer([](const metersim::RequestRecord &r) { return r.kind == metersim::RequestKind::Get; },
                          2500);
        QVERIFY(read_identity(f));
        QVERIFY(shows_the_meter(f));
        QCOMPARE(none.count(), 1);
    }

    // The keep-alive's get is on the wire, its answer 1.5 s away, when the reader starts: the reader's first request
    // waits for it (nothing else reaches the meter meanwhile), the keep-alive's answer reaches no page, and the
    // reader takes its own answers.
    void keep_alive_outstanding_when_a_page_starts()
    {
        MainWindowOnSim f(meter());
        QVERIFY(f.connect_and_wait_ready());
        GuruxController *dlms = f.gurux();
        change_the_version(f);
        dlms->stop_keep_alive();
        dlms->set_keep_alive_interval(100);
        constexpr int keep_alive_answer_ms = 1500;
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute("0.0.40.0.0.255", 1), keep_alive_answer_ms);
        // When each later request reaches the meter, counted from before the keep-alive's get left: one that
        // comes before the keep-alive's answer was due was sent while that get was on the wire.
        // (Shared with the simulator, which keeps the watch until the window has gone.)
        struct Arrivals
        {
            QElapsedTimer since_keep_alive;
            std::vector<qint64> times;
        };
        const auto arrivals = std::make_shared<Arrivals>();
        f.sim.delayAnswer(
            [arrivals](const metersim::RequestRecord &) {
                arrivals->times.push_back(arrivals->since_keep_alive.elapsed());
                return false;
            },
            0);
        f.sim.clearRequests();
        arrivals->since_keep_alive.start();
        dlms->start_keep_alive();
        QTRY_COMPARE_WITH_TIMEOUT(f.sim.requests().size(), size_t(1), MainWindowOnSim::long_wait_ms);
        dlms->stop_keep_alive(); // as the pages do before they start
        QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
        QMetaObject::invokeMethod(f.reader(), "begin_requests", Qt::QueuedConnection);
        QVERIFY(run_queued_calls()); // the reader has started: its first request waits for the keep-alive's answer
        QVERIFY(QTest::qWaitFor([&] { return end_of_read.count() > 0; }, MainWindowOnSim::long_wait_ms));
        QVERIFY(shows_the_meter(f));
        QVERIFY(f.sim.requests().size() > 2);
        QVERIFY(!arrivals->times.empty());
        QVERIFY2(arrivals->times.front() >= keep_alive_answer_ms,
                 qPrintable(QStringLiteral("the reader's first request reached the meter %1 ms after the keep-alive's")
                                .arg(arrivals->times.front())));
    }
};

} // namespace tst_answers_e2e

KESTOR_TEST_MAIN(tst_answers_e2e::TestAnswersE2e)
#include "tst_answers_e2e.moc"
