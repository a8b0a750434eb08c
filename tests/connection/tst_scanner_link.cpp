// Meter scanner link against the simulated display in its scanner role over a pseudo-terminal pair.

#include "connection/meter_scanner_connector.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"
#include "support/device_sims/scanner_sim.h"

#include <QFile>
#include <QtTest>

namespace tst_scanner_link {

namespace {
const int kScanMs = 40;
const int kAnswerMs = 400;

// The command lines without repeats in a row (a slow answer lets a retry go out before it).
QList<QByteArray> steps(const QList<QByteArray> &lines)
{
    QList<QByteArray> out;
    for (const QByteArray &line : lines) {
        if (out.isEmpty() || out.last() != line)
            out << line;
    }
    return out;
}
} // namespace

class tst_scanner_link : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newLink_isStoppedAndStopDoesNothing();
    void synchronize_walksToScanningAndPolls();
    void heldPacket_isHandedOverWhilePreparing();
    void stopDuringScan_givesExactlyOneStoppedSignal();
    void scannerOnUnanswered_isRepeated();
    void splitAnswer_isHandledOnce();
    void atOkWhileScanning_onlyEmptiesBuffer();
    void paramError_isDroppedWithoutStateChange();
    void noAnswer_timeoutFromFirstUnansweredCommand();
    void closedPortWhileScanning_stopsWithoutSignal();
    void letGoWhileAwaitingAnswer_tellsNoSilenceLater_data();
    void letGoWhileAwaitingAnswer_tellsNoSilenceLater();
    void lateLinkCheckAnswerGluedToNextAnswer_isNotLost();
    void severalPollAnswersInOneRead_areHandedOverOneByOne();
    void bindingKey_neverReachesTheExchangeLog_data();
    void bindingKey_neverReachesTheExchangeLog();

private:
    MeterScanner_Connector *make_link();
    void run_to_scanning(MeterScanner_Connector *l);
    void next_poll_hands_on_only_its_beacon(MeterScanner_Connector *l, QSignalSpy &data);

    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<ScannerSim> sim;
    QPointer<MeterScanner_Connector> link;
};

void tst_scanner_link::init()
{
    DeviceConnector::set_critical_message_hook([](const QString &, const QString &) {});
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<ScannerSim>();
    QVERIFY(sim->open(pty->end_b()));
}

void tst_scanner_link::cleanup()
{
    delete link.data();
    sim.reset();
    pty.reset();
    DeviceConnector::set_critical_message_hook(nullptr);
}

MeterScanner_Connector *tst_scanner_link::make_link()
{
    link = new MeterScanner_Connector(pty->end_a());
    link->set_periods(kScanMs, kAnswerMs);
    return link;
}

void tst_scanner_link::run_to_scanning(MeterScanner_Connector *l)
{
    l->connect_to_device();
    l->synchronize();
    QTRY_COMPARE(l->get_state(), MeterScanner_Connector::SCANNING);
}

// Queues a beacon for the next poll and waits for it to be handed on. The display answers in the order of the line:
// what it sent before the beacon's answer was read before it, so that answer being the first handed on, with the
// link still scanning, proves that nothing before it was handed on or changed the state.
void tst_scanner_link::next_poll_hands_on_only_its_beacon(MeterScanner_Connector *l, QSignalSpy &data)
{
    sim->queue_packet(ScannerSim::beacon(31337, 0x31, 9));
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 1, 60000);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toByteArray(),
             QByteArray("AT+RECEIVE=?\r\n") + ScannerSim::beacon(31337, 0x31, 9).toHex().toUpper() + "\r\n");
    QCOMPARE(l->get_state(), MeterScanner_Connector::SCANNING);
}

void tst_scanner_link::newLink_isStoppedAndStopDoesNothing()
{
    auto *l = make_link();
    QCOMPARE(l->get_state(), MeterScanner_Connector::STOPPED);
    l->connect_to_device();
    l->stop_scan();
    QCOMPARE(l->get_state(), MeterScanner_Connector::STOPPED);
    // The link check sent next is the first line the display gets: the stop sent nothing before it.
    l->synchronize();
    QTRY_VERIFY_WITH_TIMEOUT(!sim->command_lines().isEmpty(), 60000);
    QVERIFY(sim->received().startsWith("AT\r\n"));
    QCOMPARE(sim->command_lines().first(), QByteArray("AT"));
}

void tst_scanner_link::synchronize_walksToScanningAndPolls()
{
    auto *l = make_link();
    QSignalSpy data(l, &DeviceConnector::signal_read_data);
    QSignalSpy watchdog(l, &DeviceConnector::signal_timeout_disconnect_start);
    run_to_scanning(l);
    QCOMPARE(steps(sim->command_lines()).mid(0, 3), (QList<QByteArray>{"AT", "AT+RECEIVE=?", "AT+USER.1=1"}));
    QTRY_VERIFY(sim->receive_polls() >= 4);
    // The polls go out every scan period: four more come before a timer of three times four periods.
    const int polls = sim->receive_polls();
    EndsWithin four_periods(4 * kScanMs, 3.0, [&] { return sim->receive_polls() >= polls + 4; });
    QVERIFY2(four_periods.wait(), qPrintable(four_periods.report()));
    QCOMPARE(data.count(), 0); // nothing heard yet: every poll gave AT_EMPTY_ERROR

    sim->queue_packet(ScannerSim::beacon(12345678, 0x31, 7));
    QTRY_COMPARE(data.count(), 1);
    const QByteArray answer = data.at(0).at(0).toByteArray();
    QCOMPARE(answer, QByteArray("AT+RECEIVE=?\r\n") + ScannerSim::beacon(12345678, 0x31, 7).toHex().toUpper() + "\r\n");
    QCOMPARE(watchdog.count(), 0);
}

void tst_scanner_link::heldPacket_isHandedOverWhilePreparing()
{
    sim->queue_packet(ScannerSim::beacon(42, 0x33, 1));
    auto *l = make_link();
    QList<MeterScanner_Connector::STATES> states_at_emission;
    connect(l, &DeviceConnector::signal_read_data, this,
            [&states_at_emission, l](const QByteArray &) { states_at_emission << l->get_state(); });
    run_to_scanning(l);
    QCOMPARE(states_at_emission.size(), 1);
    QCOMPARE(states_at_emission.at(0), MeterScanner_Connector::PREPARING_SCAN);
    QCOMPARE(steps(sim->command_lines()).mid(0, 3), (QList<QByteArray>{"AT", "AT+RECEIVE=?", "AT+USER.1=1"}));
}

void tst_scanner_link::stopDuringScan_givesExactlyOneStoppedSignal()
{
    auto *l = make_link();
    QSignalSpy stopped(l, &MeterScanner_Connector::sgn_scanner_stopped);
    QSignalSpy watchdog(l, &DeviceConnector::signal_timeout_disconnect_start);
    run_to_scanning(l);
    QTRY_VERIFY(sim->receive_polls() >= 2);
    l->stop_scan();
    QCOMPARE(l->get_state(), MeterScanner_Connector::DISABLING_SCANNER);
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(l->get_state(), MeterScanner_Connector::STOPPED);
    QVERIFY(!sim->scanner_mode());
    const int polls = sim->receive_polls();
    l->stop_scan(); // already stopped: nothing
    QVERIFY(outlast_timer(kAnswerMs)); // the answer timer had its time
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(sim->receive_polls(), polls);
    QCOMPARE(sim->command_lines().count("AT+USER.1=0"), 1);
    QCOMPARE(watchdog.count(), 0);
}

void tst_scanner_link::scannerOnUnanswered_isRepeated()
{
    sim->drop_scanner_on_answers(2);
    auto *l = make_link();
    run_to_scanning(l);
    QVERIFY(sim->command_lines().count("AT+USER.1=1") >= 3);
    // A late second echo while scanning changes nothing.
    QSignalSpy data(l, &DeviceConnector::signal_read_data);
    sim->answer("AT+USER.1=1\r\nOK\r\n");
    next_poll_hands_on_only_its_beacon(l, data);
}

void tst_scanner_link::splitAnswer_isHandledOnce()
{
    auto *l = make_link();
    QSignalSpy data(l, &DeviceConnector::signal_read_data);
    run_to_scanning(l);
    l->set_periods(1000, kAnswerMs); // one poll at a time
    sim->queue_packet(ScannerSim::beacon(77, 0x31, 2));
    sim->split_next_answer(20, 30);
    QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 30000);
    QCOMPARE(data.at(0).at(0).toByteArray(),
             QByteArray("AT+RECEIVE=?\r\n") + ScannerSim::beacon(77, 0x31, 2).toHex().toUpper() + "\r\n");
    // The next beacon comes out right after it: the split answer was not handed on a second time.
    sim->queue_packet(ScannerSim::beacon(78, 0x31, 3));
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 2, 30000);
    QCOMPARE(data.count(), 2);
    QCOMPARE(data.at(1).at(0).toByteArray(),
             QByteArray("AT+RECEIVE=?\r\n") + ScannerSim::beacon(78, 0x31, 3).toHex().toUpper() + "\r\n");
}

void tst_scanner_link::atOkWhileScanning_onlyEmptiesBuffer()
{
    auto *l = make_link();
    QSignalSpy data(l, &DeviceConnector::signal_read_data);
    run_to_scanning(l);
    sim->answer("AT\r\n\r\nOK\r\n");
    next_poll_hands_on_only_its_beacon(l, data);
}

void tst_scanner_link::paramError_isDroppedWithoutStateChange()
{
    auto *l = make_link();
    QSignalSpy data(l, &DeviceConnector::signal_read_data);
    run_to_scanning(l);
    sim->answer("AT_PARAM_ERROR\r\n");
    next_poll_hands_on_only_its_beacon(l, data);
}

void tst_scanner_link::noAnswer_timeoutFromFirstUnansweredCommand()
{
    sim->set_silent(true);
    auto *l = make_link();
    QSignalSpy watchdog(l, &DeviceConnector::signal_timeout_disconnect_start);
    l->connect_to_device();
    l->synchronize();
    // The retries every scan period do not restart the answer timer: it fires before a timer of twice its time
    // started after it.
    QTimer twice_the_answer_time;
    twice_the_answer_time.setSingleShot(true);
    twice_the_answer_time.setTimerType(Qt::PreciseTimer);
    QSignalSpy twice_ended(&twice_the_answer_time, &QTimer::timeout);
    twice_the_answer_time.start(2 * kAnswerMs);
    int twice_ended_at_watchdog = -1;
    connect(l, &DeviceConnector::signal_timeout_disconnect_start, this,
            [&] { twice_ended_at_watchdog = twice_ended.count(); });
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.count(), 1, 60000);
    QCOMPARE(twice_ended_at_watchdog, 0);
    QCOMPARE(watchdog.at(0).at(0).toInt(), 50);
    QVERIFY(sim->command_lines().count("AT") >= 3);
    QCOMPARE(l->get_state(), MeterScanner_Connector::SYNCHRONIZING);
}

void tst_scanner_link::closedPortWhileScanning_stopsWithoutSignal()
{
    auto *l = make_link();
    QSignalSpy stopped(l, &MeterScanner_Connector::sgn_scanner_stopped);
    run_to_scanning(l);
    l->disconnect_from_device();
    QTRY_COMPARE(l->get_state(), MeterScanner_Connector::STOPPED);
    QCOMPARE(stopped.count(), 0);
}

void tst_scanner_link::letGoWhileAwaitingAnswer_tellsNoSilenceLater_data()
{
    QTest::addColumn<bool>("line_fails");
    QTest::newRow("closed by its owner") << false;
    QTest::newRow("line vanishes") << true;
}

// The display has the link check and does not answer, so the answer timer runs. Once the link is let go (closed, or
// its line failed) it sends nothing more, and never tells that the display went silent: its owner has already been
// told why the link ended.
void tst_scanner_link::letGoWhileAwaitingAnswer_tellsNoSilenceLater()
{
    QFETCH(bool, line_fails);
    sim->set_silent(true);
    auto *l = make_link();
    // Longer than a loaded machine takes to end the line's far end and to tell it.
    const int answer_ms = 2000;
    l->set_periods(kScanMs, answer_ms);
    QSignalSpy watchdog(l, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy lost(l, &DeviceConnector::signal_disconnect_on_error);
    l->connect_to_device();
    l->synchronize(); // the answer timer starts here
    if (line_fails) {
        sim->close();
        pty->kill();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 60000);
    } else {
        l->disconnect_from_device();
    }
    // Outlasts the answer timer started before the link was let go.
    QVERIFY(outlast_timer(answer_ms));
    QCOMPARE(watchdog.count(), 0);
    QCOMPARE(l->get_state(), MeterScanner_Connector::STOPPED);
}

void tst_scanner_link::lateLinkCheckAnswerGluedToNextAnswer_isNotLost()
{
    // The display is slow: "AT" goes out twice, and the second "AT\r\n\r\nOK\r\n" comes in one read with the
    // answer to the first poll. The poll's answer still moves the link on.
    sim->set_silent(true);
    auto *l = make_link();
    l->set_periods(10000, kAnswerMs);
    l->connect_to_device();
    l->synchronize();
    l->synchronize(); // the retry
    QTRY_COMPARE(sim->command_lines().size(), 2);
    sim->answer("AT\r\n\r\nOK\r\n");
    QTRY_COMPARE(l->get_state(), MeterScanner_Connector::PREPARING_SCAN);
    sim->answer("AT\r\n\r\nOK\r\nAT+RECEIVE=?\r\nAT_EMPTY_ERROR\r\n");
    QTRY_COMPARE(l->get_state(), MeterScanner_Connector::ENABLING_SCANNER);
}

void tst_scanner_link::severalPollAnswersInOneRead_areHandedOverOneByOne()
{
    auto *l = make_link();
    QSignalSpy data(l, &DeviceConnector::signal_read_data);
    run_to_scanning(l);
    sim->set_silent(true);
    l->set_periods(10000, kAnswerMs);
    const QByteArray first = ScannerSim::beacon(1001, 0x31, 5).toHex().toUpper();
    const QByteArray second = ScannerSim::beacon(2002, 0x33, 6).toHex().toUpper();
    sim->answer("AT+RECEIVE=?\r\nAT_EMPTY_ERROR\r\nAT+RECEIVE=?\r\n" + first + "\r\nOK\r\nAT+RECEIVE=?\r\n" + second +
                "\r\nOK\r\n");
    QTRY_COMPARE(data.count(), 2);
    QCOMPARE(data.at(0).at(0).toByteArray(), "AT+RECEIVE=?\r\n" + first + "\r\n");
    QCOMPARE(data.at(1).at(0).toByteArray(), "AT+RECEIVE=?\r\n" + second + "\r\n");
    QCOMPARE(l->get_state(), MeterScanner_Connector::SCANNING);
}

void tst_scanner_link::bindingKey_neverReachesTheExchangeLog_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("open port") << true;
    QTest::newRow("closed port") << false;
}

void tst_scanner_link::bindingKey_neverReachesTheExchangeLog()
{
    QFETCH(bool, open);
    QFile::remove(QStringLiteral("exchange.log"));
    auto *l = make_link();
    l->enable_log_exchange(true);
    if (open)
        l->connect_to_device();
    const QByteArray key = "00112233445566778899AABBCCDDEEFF";
    l->send_data("AT+SR_SERVER_KEY=" + key + "\r\n");
    l->send_data("AT+SR_SERVER_ID=12345678\r\n");
    if (open)
        QTRY_COMPARE(sim->received(), "AT+SR_SERVER_KEY=" + key + "\r\nAT+SR_SERVER_ID=12345678\r\n");
    QFile log(QStringLiteral("exchange.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(!text.contains(key.toHex()));
    QVERIFY(text.contains(QByteArray("AT+SR_SERVER_KEY=").toHex() + QByteArray(key.size(), '*').toHex()));
    QVERIFY(text.contains(QByteArray("AT+SR_SERVER_ID=12345678").toHex())); // nothing secret in the meter number
}

} // namespace tst_scanner_link

KESTOR_TEST_MAIN(tst_scanner_link::tst_scanner_link)
#include "tst_scanner_link.moc"
