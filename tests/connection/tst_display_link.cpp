// Remote-display serial link against the simulated display over a pseudo-terminal pair, and the AT command rows
// the serial links send.

#include "connection/display_serial_connector.h"
#include "server/at_command_tables.h"
#include "support/device_sims/display_sim.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QtTest>

namespace tst_display_link {

namespace {
const int kAnswerMs = 1000;

// Counts the warnings whose text holds `needle` while it lives.
class WarningCounter
{
public:
    explicit WarningCounter(const char *needle)
    {
        text() = needle;
        count() = 0;
        previous = qInstallMessageHandler(handler);
    }
    ~WarningCounter() { qInstallMessageHandler(previous); }
    int seen() const { return count(); }

private:
    static QByteArray &text()
    {
        static QByteArray t;
        return t;
    }
    static int &count()
    {
        static int c = 0;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (type == QtWarningMsg && message.toUtf8().contains(text()))
            ++count();
    }
    QtMessageHandler previous;
};

// Counts the bytes the link reads from its port. Connected to the port before the link's own reading, which takes
// everything there is, it sees each read whole.
class LinkReads
{
public:
    explicit LinkReads(DeviceConnector *link)
    {
        auto *port = link->findChild<QSerialPort *>();
        connection =
            QObject::connect(port, &QIODevice::readyRead, port, [this, port] { bytes += port->bytesAvailable(); });
    }
    ~LinkReads() { QObject::disconnect(connection); }
    qint64 bytes = 0;

private:
    QMetaObject::Connection connection;
};

// The bytes of every answer the display wrote.
qint64 answered_bytes(const DisplaySim &sim)
{
    qint64 total = 0;
    for (const QByteArray &answer : sim.answers())
        total += answer.size();
    return total;
}
} // namespace

class tst_display_link : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandRows_data();
    void commandRows();
    void connect_sendsLinkCheckAndHandshakeEmitsNothing();
    void answer_isStrippedOfHeadAndOk_data();
    void answer_isStrippedOfHeadAndOk();
    void valueEndingInOk_staysInItsAnswer_data();
    void valueEndingInOk_staysInItsAnswer();
    void errorAnswer_isHandedOverWholeAtOnce_data();
    void errorAnswer_isHandedOverWholeAtOnce();
    void reset_resynchronisesWithAnswerTimer();
    void noAnswer_signalsTimeoutOnce();
    void deviceKey_isMaskedInDebugLinesAndExchangeLog();
    void floodedAnswer_isDroppedWithOneWarning_data();
    void floodedAnswer_isDroppedWithOneWarning();

private:
    DisplaySerialConnector *make_link();

    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<DisplaySim> sim;
    QPointer<DisplaySerialConnector> link;
};

void tst_display_link::init()
{
    DeviceConnector::set_critical_message_hook([](const QString &, const QString &) {});
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<DisplaySim>();
    QVERIFY(sim->open(pty->end_b()));
}

void tst_display_link::cleanup()
{
    delete link.data();
    sim.reset();
    pty.reset();
    DeviceConnector::set_critical_message_hook(nullptr);
}

DisplaySerialConnector *tst_display_link::make_link()
{
    link = new DisplaySerialConnector(pty->end_a());
    link->set_periods(kAnswerMs, 100);
    return link;
}

void tst_display_link::commandRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("text");
    // Typed from the device's command list.
    QTest::newRow("0 synchronisation") << 0 << QByteArray("AT\r\n");
    QTest::newRow("6 dongle mode on") << 6 << QByteArray("AT+USER.0=1\r\n");
    QTest::newRow("8 near connection") << 8 << QByteArray("AT+SR_MODE=2\r\n");
    QTest::newRow("9 EF01 over the radio") << 9 << QByteArray("AT+SEND=EF01\r\n");
    QTest::newRow("10 send status prefix") << 10 << QByteArray("AT+SEND_STATUS.");
    QTest::newRow("11 last packet") << 11 << QByteArray("AT+RECEIVE=?\r\n");
    QTest::newRow("13 scanner on") << 13 << QByteArray("AT+USER.1=1\r\n");
    QTest::newRow("14 scanner off") << 14 << QByteArray("AT+USER.1=0\r\n");
    QTest::newRow("15 reset") << 15 << QByteArray("AT+RESET\r\n");
}

void tst_display_link::commandRows()
{
    QFETCH(int, row);
    QFETCH(QByteArray, text);
    QCOMPARE(umapRequestsDisplay.at(RequestsRemoteDisplay(row)), text);
    QCOMPARE(rn, QByteArray("\r\n"));
    QCOMPARE(OKrn, QByteArray("OK\r\n"));
    QCOMPARE(AT_OK, QByteArray("AT\r\n\r\nOK\r\n"));
    QCOMPARE(AT_OK.size(), 10);
}

void tst_display_link::connect_sendsLinkCheckAndHandshakeEmitsNothing()
{
    auto *l = make_link();
    QSignalSpy connected(l, &DisplaySerialConnector::display_connected);
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    l->connect_to_device();
    QCOMPARE(connected.count(), 1);
    QTRY_COMPARE(sim->received(), QByteArray("AT\r\n"));
    QTRY_COMPARE(sim->answers().size(), 1);
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(answers.count(), 0);
    QCOMPARE(timeouts.count(), 0);
}

void tst_display_link::answer_isStrippedOfHeadAndOk_data()
{
    QTest::addColumn<QByteArray>("deviceAnswer");
    QTest::addColumn<int>("splitAt");
    QTest::addColumn<QByteArray>("emitted");
    QTest::newRow("AT echo, payload, OK") << QByteArray("AT\r\n12345\r\nOK\r\n") << 0 << QByteArray("12345\r\n");
    QTest::newRow("payload and OK") << QByteArray("12345\r\nOK\r\n") << 0 << QByteArray("12345\r\n");
    QTest::newRow("whole AT answer in front")
        << QByteArray("AT\r\n\r\nOK\r\n12345\r\nOK\r\n") << 0 << QByteArray("12345\r\n");
    QTest::newRow("command echo stays") << QByteArray("AT+ID=?\r\n12345\r\nOK\r\n") << 0
                                        << QByteArray("AT+ID=?\r\n12345\r\n");
    QTest::newRow("OK split between reads") << QByteArray("AT\r\n12345\r\nOK\r\n") << 12 << QByteArray("12345\r\n");
}

void tst_display_link::answer_isStrippedOfHeadAndOk()
{
    QFETCH(QByteArray, deviceAnswer);
    QFETCH(int, splitAt);
    QFETCH(QByteArray, emitted);
    sim->set_answer("AT+ID=?", deviceAnswer);
    auto *l = make_link();
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    LinkReads reads(l);
    l->connect_to_device();
    QTRY_COMPARE(sim->answers().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reads.bytes, answered_bytes(*sim), 60000); // the link check's answer was read
    if (splitAt > 0)
        sim->split_next_answer(splitAt, 40);
    l->send_data("AT+ID=?\r\n");
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), emitted);
    // The same request again gets one answer of its own: nothing of the first was left to be handed on.
    l->send_data("AT+ID=?\r\n");
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.at(1).at(0).toByteArray(), emitted);
}

void tst_display_link::valueEndingInOk_staysInItsAnswer_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("deviceAnswer");
    QTest::addColumn<QByteArray>("emitted");
    QTest::newRow("value ending in OK") << QByteArray("AT+APN?") << QByteArray("AT+APN?\r\n+APN: BOOK\r\nOK\r\n")
                                        << QByteArray("AT+APN?\r\n+APN: BOOK\r\n");
    QTest::newRow("status list") << QByteArray("AT+STATUS?") << QByteArray("SIM: OK\r\nNET: OK\r\nOK\r\n")
                                 << QByteArray("SIM: OK\r\nNET: OK\r\n");
    QTest::newRow("link check in front") << QByteArray("AT+VAL?") << QByteArray("AT\r\n+VAL: TOOK\r\nOK\r\n")
                                         << QByteArray("+VAL: TOOK\r\n");
}

// An answer ends at a line that is exactly "OK"; a value line ending in "OK" is part of it. The answer is handed on
// once and whole, whether it comes in one read or cut at any byte.
void tst_display_link::valueEndingInOk_staysInItsAnswer()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, deviceAnswer);
    QFETCH(QByteArray, emitted);
    sim->set_answer(command, deviceAnswer);
    auto *l = make_link();
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    l->connect_to_device();
    QTRY_COMPARE(sim->answers().size(), 1);
    // Cut 0 is the answer in one read; every later answer proves that nothing of the one before was left behind.
    for (int cut = 0; cut < deviceAnswer.size(); ++cut) {
        if (cut > 0)
            sim->split_next_answer(cut, 20);
        l->send_data(command + "\r\n");
        QTRY_COMPARE(answers.count(), cut + 1);
        QCOMPARE(answers.at(cut).at(0).toByteArray(), emitted);
    }
}

void tst_display_link::errorAnswer_isHandedOverWholeAtOnce_data()
{
    QTest::addColumn<QByteArray>("deviceAnswer");
    QTest::addColumn<int>("splitAt");
    QTest::newRow("error line alone") << QByteArray("AT_PARAM_ERROR\r\n") << 0;
    QTest::newRow("echo and ERROR") << QByteArray("AT+SR_SERVER_ID=5\r\nERROR\r\n") << 0;
    QTest::newRow("error line split between reads") << QByteArray("AT_PARAM_ERROR\r\n") << 9;
}

// A refusal ends with its error line and no "OK": it is the whole answer, handed on at once and unchanged, the
// answer time does not run out on it, and the next answer comes through alone.
void tst_display_link::errorAnswer_isHandedOverWholeAtOnce()
{
    QFETCH(QByteArray, deviceAnswer);
    QFETCH(int, splitAt);
    sim->set_answer("AT+SR_SERVER_ID=5", deviceAnswer);
    auto *l = make_link();
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    LinkReads reads(l);
    l->connect_to_device();
    QTRY_COMPARE(sim->answers().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reads.bytes, answered_bytes(*sim), 60000); // the link check's answer was read
    if (splitAt > 0)
        sim->split_next_answer(splitAt, 40);
    l->send_data("AT+SR_SERVER_ID=5\r\n");
    QTRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toByteArray(), deviceAnswer);
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(timeouts.count(), 0);
    QCOMPARE(answers.count(), 1);

    l->send_data("AT+ID=?\r\n");
    QTRY_COMPARE(answers.count(), 2);
    QCOMPARE(answers.at(1).at(0).toByteArray(), QByteArray("AT+ID=?\r\n0\r\n"));
}

void tst_display_link::reset_resynchronisesWithAnswerTimer()
{
    auto *l = make_link();
    l->connect_to_device();
    QTRY_COMPARE(sim->answers().size(), 1);
    // After its reset the display leaves the link check unanswered: the answer timer runs for it.
    sim->set_answer("AT", QByteArray());
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    // The link check goes out a resync pause after the reset's echo, and its answer time runs out after that.
    EndsWithin resync_and_answer_time(100 + kAnswerMs, 3.0, [&timeouts] { return timeouts.count() > 0; });
    l->send_data("AT+RESET\r\n");
    QVERIFY2(resync_and_answer_time.wait(), qPrintable(resync_and_answer_time.report()));
    QCOMPARE(sim->received(), QByteArray("AT\r\nAT+RESET\r\nAT\r\n"));
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toInt(), 50);
    QCOMPARE(answers.count(), 0);
}

void tst_display_link::noAnswer_signalsTimeoutOnce()
{
    sim->set_silent(true);
    auto *l = make_link();
    QSignalSpy timeouts(l, &DeviceConnector::signal_timeout_disconnect_start);
    EndsWithin answer_time(kAnswerMs, 2.0, [&timeouts] { return timeouts.count() > 0; });
    l->connect_to_device(); // the link check's answer time starts here
    QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
    QCOMPARE(timeouts.count(), 1);
    QCOMPARE(timeouts.at(0).at(0).toInt(), 50);
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(timeouts.count(), 1);
    QVERIFY(l->is_connected());
}

namespace {
QStringList *captured_lines = nullptr;
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (captured_lines)
        captured_lines->append(text);
}
} // namespace

// The device echoes the key of a binding command; neither that echo nor the command itself reaches a debug line
// or the exchange log in the clear.
void tst_display_link::deviceKey_isMaskedInDebugLinesAndExchangeLog()
{
    QFile::remove(QStringLiteral("exchange.log"));
    QStringList lines;
    captured_lines = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.connection.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    auto *l = make_link();
    l->enable_log_exchange(true);
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    l->connect_to_device();
    const QByteArray key = "00112233445566778899AABBCCDDEEFF";
    QTRY_COMPARE(sim->command_lines().size(), 1); // the link check
    l->send_data("AT+SR_SERVER_KEY=" + key + "\r\n");
    QTRY_VERIFY(answers.count() >= 1);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    captured_lines = nullptr;

    const QString all = lines.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("data_from_channel")), qPrintable(all));
    QVERIFY2(!all.contains(QString::fromLatin1(key)), qPrintable(all));
    QVERIFY2(!all.contains(QString::fromLatin1(key.toHex())), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("AT+SR_SERVER_KEY=") + QString(key.size(), QLatin1Char('*'))));
    QFile log(QStringLiteral("exchange.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(!text.isEmpty());
    QVERIFY(!text.contains(key.toHex()));
}

void tst_display_link::floodedAnswer_isDroppedWithOneWarning_data()
{
    QTest::addColumn<QByteArray>("flood");
    QTest::newRow("just over the cap") << QByteArray(4097, 'x') + "\r\nOK\r\n";
    QTest::newRow("4 MiB") << QByteArray(4 * 1024 * 1024, 'x') + "\r\nOK\r\n";
    QTest::newRow("4 MiB, end marker split") << QByteArray(4 * 1024 * 1024, 'x') + "\r\nOK\r";
}

// A device that sends more than any answer can hold does not fill memory or the log: the oversized answer is
// dropped up to its "OK", with one warning, and the next answer comes through whole.
void tst_display_link::floodedAnswer_isDroppedWithOneWarning()
{
    QFETCH(QByteArray, flood);
    auto *l = make_link();
    QSignalSpy answers(l, &DisplaySerialConnector::data_from_display_recieved);
    QVERIFY(answers.isValid());
    LinkReads reads(l);
    l->connect_to_device();
    QTRY_COMPARE(sim->answers().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(reads.bytes, answered_bytes(*sim), 60000); // the link check's answer was read

    WarningCounter warnings("Answer longer than");
    sim->set_answer("AT+ID=?", flood);
    l->send_data("AT+ID=?\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(warnings.seen(), 1, 20000);

    sim->set_answer("AT+ID=?",
                    flood.endsWith("\r\nOK\r") ? QByteArray("\n12345\r\nOK\r\n") : QByteArray("12345\r\nOK\r\n"));
    l->send_data("AT+ID=?\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(answers.count() >= 1, 20000);
    QCOMPARE(answers.at(0).at(0).toByteArray(), QByteArray("12345\r\n"));
    // The next answer comes out right after it: nothing of the flood was handed on after the answer either.
    sim->set_answer("AT+ID=?", "67890\r\nOK\r\n");
    l->send_data("AT+ID=?\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(answers.last().at(0).toByteArray() == "67890\r\n", 60000);
    QCOMPARE(answers.count(), 2);
    QCOMPARE(warnings.seen(), 1);
}

} // namespace tst_display_link

KESTOR_TEST_MAIN(tst_display_link::tst_display_link)
#include "tst_display_link.moc"
