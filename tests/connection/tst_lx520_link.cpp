// LX520 serial link against the simulated adapter over a pseudo-terminal pair.

#include "connection/lx520_serial_connector.h"
#include "server/at_command_tables.h"
#include "support/device_sims/lx520_sim.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QFile>
#include <QtTest>

namespace tst_lx520_link {

namespace {
const int kAnswerMs = 1000;
} // namespace

class tst_lx520_link : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void linkCheckRow_isTheAdaptersText();
    void connect_announcesOpenLinkAndSendsNothing();
    void answer_isEmittedWholeWithEcho_data();
    void answer_isEmittedWholeWithEcho();
    void valueEndingInOk_staysInItsAnswer_data();
    void valueEndingInOk_staysInItsAnswer();
    void reset_sendsNoTimerAndResynchronises();
    void resetAndOkInOneBuffer_isAnAnswer();
    void noAnswer_signalsTimeoutOnceAndStaysOpen();
    void partialAnswer_keepsTheAnswerTimeRunning();
    void refusedCommand_isAnAnswerOfItsOwn_data();
    void refusedCommand_isAnAnswerOfItsOwn();
    void portCannotBeOpened_reportsAndAnnouncesNothing();
    void disconnect_closesOnce();

private:
    LX520SerialConnector *make_link(const QString &port = QString());

    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<Lx520Sim> sim;
    QPointer<LX520SerialConnector> link;
    QStringList messages;
};

void tst_lx520_link::init()
{
    messages.clear();
    DeviceConnector::set_critical_message_hook(
        [this](const QString &title, const QString &text) { messages << title + QLatin1Char('|') + text; });
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<Lx520Sim>();
    QVERIFY(sim->open(pty->end_b()));
}

void tst_lx520_link::cleanup()
{
    delete link.data();
    sim.reset();
    pty.reset();
    DeviceConnector::set_critical_message_hook(nullptr);
}

LX520SerialConnector *tst_lx520_link::make_link(const QString &port)
{
    link = new LX520SerialConnector(port.isEmpty() ? pty->end_a() : port);
    link->set_periods(kAnswerMs, 100);
    return link;
}

void tst_lx520_link::linkCheckRow_isTheAdaptersText()
{
    QCOMPARE(umapRequestsLX520.at(RequestsLX520::lx_at), QByteArray("\r\nAT\r\n"));
    QCOMPARE(umapRequestsLX520.at(RequestsLX520::lx_at).size(), 6);
}

void tst_lx520_link::connect_announcesOpenLinkAndSendsNothing()
{
    auto *l = make_link();
    QSignalSpy connected(l, &LX520SerialConnector::display_connected);
    QSignalSpy watchdog(l, &DeviceConnector::signal_timeout_disconnect_start);
    l->connect_to_device();
    QCOMPARE(connected.count(), 1);
    QVERIFY(l->is_connected());
    QVERIFY(outlast_timer(kAnswerMs)); // the link's timers had their time
    QCOMPARE(watchdog.count(), 0);
    // What the link sent on its own would reach the adapter ahead of a line sent now.
    l->send_data("AT+USER.9=?\r\n");
    QTRY_COMPARE(sim->command_lines(), QList<QByteArray>{"AT+USER.9=?"});
}

void tst_lx520_link::answer_isEmittedWholeWithEcho_data()
{
    QTest::addColumn<int>("splitAt");
    QTest::newRow("one read") << 0;
    QTest::newRow("OK split between reads") << 10;
    QTest::newRow("echo split from the rest") << 3;
}

void tst_lx520_link::answer_isEmittedWholeWithEcho()
{
    QFETCH(int, splitAt);
    QFile::remove(QStringLiteral("exchange.log"));
    auto *l = make_link();
    l->enable_log_exchange(true);
    QSignalSpy answers(l, &LX520SerialConnector::data_from_lx520_recieved);
    l->connect_to_device();
    if (splitAt > 0)
        sim->split_next_answer(splitAt, 40);
    l->sendAT();
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("\r\nAT\r\n\r\nOK\r\n"));
    QCOMPARE(sim->received(), QByteArray("\r\nAT\r\n"));
    // The next answer is handed on by itself: nothing of the first was left to go with it.
    l->sendAT();
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.at(1).at(0).toByteArray(), QByteArray("\r\nAT\r\n\r\nOK\r\n"));
    QFile log(QStringLiteral("exchange.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("Recieved from serial port name: "));
}

void tst_lx520_link::valueEndingInOk_staysInItsAnswer_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("deviceAnswer");
    QTest::newRow("value ending in OK") << QByteArray("AT+APN?") << QByteArray("AT+APN?\r\n+APN: BOOK\r\nOK\r\n");
    QTest::newRow("status list") << QByteArray("AT+STATUS?")
                                 << QByteArray("AT+STATUS?\r\nSIM: OK\r\nNET: OK\r\nOK\r\n");
    QTest::newRow("no echo") << QByteArray("AT+VAL?") << QByteArray("+VAL: TOOK\r\nOK\r\n");
}

// An answer ends at a line that is exactly "OK"; a value line ending in "OK" is part of it. The answer is handed on
// once and whole, whether it comes in one read or cut at any byte.
void tst_lx520_link::valueEndingInOk_staysInItsAnswer()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, deviceAnswer);
    sim->set_answer(command, deviceAnswer);
    auto *l = make_link();
    QSignalSpy answers(l, &LX520SerialConnector::data_from_lx520_recieved);
    l->connect_to_device();
    // Cut 0 is the answer in one read; every later answer proves that nothing of the one before was left behind.
    for (int cut = 0; cut < deviceAnswer.size(); ++cut) {
        if (cut > 0)
            sim->split_next_answer(cut, 20);
        l->send_data(command + "\r\n");
        QTRY_COMPARE(answers.count(), cut + 1);
        QCOMPARE(answers.at(cut).at(0).toByteArray(), deviceAnswer);
    }
}

void tst_lx520_link::reset_sendsNoTimerAndResynchronises()
{
    sim->set_answer("AT+RESET", QByteArray()); // the echo comes later, by hand
    auto *l = make_link();
    QSignalSpy answers(l, &LX520SerialConnector::data_from_lx520_recieved);
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    l->connect_to_device();
    l->send_data("AT+RESET\r\n");
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(timeouts.count(), 0); // a reset starts no answer timer
    // The echo of the reset empties the buffer; the link check follows and is answered.
    sim->answer("AT+RESET\r\n");
    QTRY_COMPARE(sim->received(), QByteArray("AT+RESET\r\n\r\nAT\r\n"));
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("\r\nAT\r\n\r\nOK\r\n"));
}

void tst_lx520_link::resetAndOkInOneBuffer_isAnAnswer()
{
    sim->set_answer("AT+RESET", "AT+RESET\r\nOK\r\n");
    auto *l = make_link();
    QSignalSpy answers(l, &LX520SerialConnector::data_from_lx520_recieved);
    l->connect_to_device();
    l->send_data("AT+RESET\r\n");
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("AT+RESET\r\nOK\r\n"));
    QVERIFY(outlast_timer(kAnswerMs)); // longer than the pause before a link check
    // A link check would reach the adapter ahead of a line sent now.
    l->send_data("AT+USER.9=?\r\n");
    QTRY_COMPARE(sim->command_lines().size(), 2);
    QCOMPARE(sim->command_lines(), (QList<QByteArray>{"AT+RESET", "AT+USER.9=?"})); // no link check after it
}

void tst_lx520_link::noAnswer_signalsTimeoutOnceAndStaysOpen()
{
    sim->set_silent(true);
    auto *l = make_link();
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    l->connect_to_device();
    EndsWithin answer_time(kAnswerMs, 2.0, [&timeouts] { return timeouts.count() > 0; });
    l->send_data("AT+USER.9=?\r\n"); // the answer time starts here
    QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toInt(), 50);
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(timeouts.count(), 1);
    QVERIFY(l->is_connected());
}

// Half an answer and then nothing: the answer time runs on until a whole answer has come, and its end is told once,
// before a bound of three answer times.
void tst_lx520_link::partialAnswer_keepsTheAnswerTimeRunning()
{
    sim->set_answer("AT+USER.9=?", "AT+USER.9=?\r\n1\r\n");
    auto *l = make_link();
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy answers(l, &LX520SerialConnector::data_from_lx520_recieved);
    l->connect_to_device();
    l->send_data("AT+USER.9=?\r\n");
    int told_by_bound = -1;
    const TimeBound bound(3 * kAnswerMs, [&] { told_by_bound = timeouts.count(); });
    QTRY_VERIFY_WITH_TIMEOUT(told_by_bound >= 0, 120000);
    QCOMPARE(told_by_bound, 1);
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time again
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(answers.count(), 0);
    QVERIFY(l->is_connected());
}

void tst_lx520_link::refusedCommand_isAnAnswerOfItsOwn_data()
{
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<int>("splitAt");
    QTest::newRow("ERROR alone") << QByteArray("ERROR\r\n") << 0;
    QTest::newRow("echo and ERROR") << QByteArray("AT+USER.30=?\r\nERROR\r\n") << 0;
    QTest::newRow("ERROR split between reads") << QByteArray("AT+USER.30=?\r\nERROR\r\n") << 16;
}

// A command the adapter refuses is answered with a final "ERROR" line in place of "OK": that ends the answer and its
// answer time, and the next command's answer is handed on by itself.
void tst_lx520_link::refusedCommand_isAnAnswerOfItsOwn()
{
    QFETCH(QByteArray, refusal);
    QFETCH(int, splitAt);
    sim->set_answer("AT+USER.30=?", refusal);
    auto *l = make_link();
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy answers(l, &LX520SerialConnector::data_from_lx520_recieved);
    l->connect_to_device();
    if (splitAt > 0)
        sim->split_next_answer(splitAt, 40);
    l->send_data("AT+USER.30=?\r\n");
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), refusal);
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(timeouts.count(), 0);
    l->sendAT();
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.at(1).at(0).toByteArray(), QByteArray("\r\nAT\r\n\r\nOK\r\n"));
}

void tst_lx520_link::portCannotBeOpened_reportsAndAnnouncesNothing()
{
    auto *l = make_link(pty->end_a() + QStringLiteral("-missing"));
    QSignalSpy connected(l, &LX520SerialConnector::display_connected);
    QSignalSpy errors(l, &DeviceConnector::error_occured);
    l->connect_to_device();
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 1);
    QVERIFY(!l->is_connected());
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0), QStringLiteral("Ошибка|Не могу открыть порт ") + l->port_name());
}

void tst_lx520_link::disconnect_closesOnce()
{
    auto *l = make_link();
    QSignalSpy disconnected(l, &DeviceConnector::signal_disconnect);
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    l->connect_to_device();
    sim->set_silent(true);
    l->sendAT();
    l->disconnect_from_device();
    l->disconnect_from_device();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!l->is_connected());
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(timeouts.count(), 0); // the answer timer stopped with the link
}

} // namespace tst_lx520_link

KESTOR_TEST_MAIN(tst_lx520_link::tst_lx520_link)
#include "tst_lx520_link.moc"
