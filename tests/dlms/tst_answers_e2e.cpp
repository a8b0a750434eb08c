// Every answer reaches the request it answers, through the real main window on the meter simulator over loopback
// TCP: a read the DLMS client gave up whose answers come late, while the identity reader's first request is on the
// wire, and a keep-alive whose get is still unanswered when the reader starts. In both the information page shows
// the meter's own values.

#include "reading/widget_info.h"
#include "support/pages/mainwindow_fixture.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace tst_answers_e2e {

namespace {

const char *const metrological_ln = "0.0.96.1.2.255";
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
           field(f, "le_metrological_soft_version") == new_version &&
           f.window->windowTitle().contains(QStringLiteral("(SN 7700123"));
}

} // namespace

class TestAnswersE2e : public QObject
{
    Q_OBJECT

private slots:
    // A read answered 1.5 s late over a link whose answer time is 0.3 s: the client sends it three times and gives
    // up; the late copies of its answer arrive while the reader's first request is on the wire (its own answer is
    // slower still). They are dropped, and the reader takes only its own answers.
    void late_answer_past_the_give_up_then_a_page_read()
    {
        MainWindowOnSim f(meter());
        QVERIFY(f.connect_and_wait_ready());
        GuruxController *dlms = f.gurux();
        dlms->stop_keep_alive();
        change_the_version(f);

        dlms->set_tmr_wait_answer_interval(300);
        f.sim.setAnswerDelayMs(1500);
        QSignalSpy none(dlms, &GuruxController::no_answer_from_meter);
        dlms->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QVERIFY(none.wait(5000));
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
        f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute("0.0.40.0.0.255", 1), 1500);
        f.sim.clearRequests();
        dlms->start_keep_alive();
        QTRY_COMPARE_WITH_TIMEOUT(f.sim.requests().size(), size_t(1), 5000);
        dlms->stop_keep_alive(); // as the pages do before they start
        QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
        QMetaObject::invokeMethod(f.reader(), "begin_requests", Qt::QueuedConnection);
        QTest::qWait(500);
        QCOMPARE(f.sim.requests().size(), size_t(1)); // one request on the wire
        QVERIFY(QTest::qWaitFor([&] { return end_of_read.count() > 0; }, MainWindowOnSim::long_wait_ms));
        QVERIFY(shows_the_meter(f));
        QVERIFY(f.sim.requests().size() > 2);
    }
};

} // namespace tst_answers_e2e

KESTOR_TEST_MAIN(tst_answers_e2e::TestAnswersE2e)
#include "tst_answers_e2e.moc"
