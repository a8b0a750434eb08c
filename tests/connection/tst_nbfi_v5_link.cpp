// NB-Fi v5 USB modem transport against the simulated modem over a pseudo-terminal pair.

#include "connection/nbfiv5_serial_connector.h"
#include "core/common_definitions.h"
#include "support/device_sims/nbfi_v5_sim.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QtTest>

#include <memory>

namespace tst_nbfi_v5_link {

namespace {
// Spaces are dropped before decoding, so frames can be written byte by byte.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QByteArray kRequest = hex("7E A0 07 03 21 93 0F 01 7E");
// An HDLC UA frame without parameters, nine bytes long. It is short enough to be cut after byte 4
// in the split test.
const QByteArray kAnswer = hex("7E A0 07 21 03 73 0E 02 7E");

// Turns an expected dialogue into the list form of at_lines(). The bar can serve as separator
// because it does not occur in these commands.
QList<QByteArray> lines(const char *text)
{
    QList<QByteArray> out;
    for (const QByteArray &line : QByteArray(text).split('|'))
        out << line;
    return out;
}
} // namespace

// Drives the v5 transport through its two modes. In AT mode it sends AT+SR_MODE=2, then
// AT+SEND=EF01, asks for the status of the returned packet id until it is delivered, and sends
// AT+USER.0=1 to enter dongle mode, where HDLC frames pass as they are. Disconnecting walks back:
// AT-mode word, AT, AT+RESET, a pause, then the port closes. Unlike the v4 transport,
// connect_to_device returns before this dialogue ends, so tests wait with QTRY or through
// run_into_dongle_mode.
class tst_nbfi_v5_link : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void connect_walksAtDialogueIntoDongleMode();
    void atDialogue_retries_data();
    void atDialogue_retries();
    void atDialogue_lateStatusOfAnEarlierPacket_isDropped_data();
    void atDialogue_lateStatusOfAnEarlierPacket_isDropped();
    void srModeReplyCutBeforeOk_sendsMeterSwitchOnce();
    void dongleMode_frameSplitOverTwoReads_isEmittedOnce();
    void dongleMode_twoFramesOrNoise_data();
    void dongleMode_twoFramesOrNoise();
    void disconnect_returnsToAtModeResetsAndCloses();
    void disconnect_onClosedPort_sendsNothing();
    void disconnect_modemWithoutAnswer_closesThePort_data();
    void disconnect_modemWithoutAnswer_closesThePort();
    void restoredDongleMode_skipsAtDialogue();
    void destructionDuringClosePause_isSafe();

private:
    NBFiv5_Serial_Connector *make_transport();
    void run_into_dongle_mode(NBFiv5_Serial_Connector *t);

    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<NbfiV5Sim> sim;
    // Turns null on deletion, so that cleanup() can delete unconditionally and the destruction
    // test can observe the moment.
    QPointer<NBFiv5_Serial_Connector> transport;
};

void tst_nbfi_v5_link::initTestCase()
{
    qRegisterMetaType<uint32_t>("uint32_t");
    // The modem and the transport read the AT-mode word from the same setting.
    QSettings settings;
    settings.beginGroup(kestor_settings_keys::servers_group);
    // QSettings objects on the same store within one process see each other's changes at once, so
    // the modem and the transport pick this word up without a sync.
    settings.setValue(kestor_settings_keys::at_mode_word_key, QStringLiteral("qwertyuiopasdfgh"));
}

void tst_nbfi_v5_link::init()
{
    // Critical messages are swallowed here; these tests judge failures by signals and by the bytes
    // on the line.
    DeviceConnector::set_critical_message_hook([](const QString &, const QString &) {});
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<NbfiV5Sim>();
    QVERIFY(sim->open(pty->end_b()));
    sim->meter().on(kRequest, {kAnswer});
}

void tst_nbfi_v5_link::cleanup()
{
    // The transport is destroyed before the modem and the line it talks over.
    delete transport.data();
    sim.reset();
    pty.reset();
    DeviceConnector::set_critical_message_hook(nullptr);
}

NBFiv5_Serial_Connector *tst_nbfi_v5_link::make_transport()
{
    transport = new NBFiv5_Serial_Connector(pty->end_a());
    // The second value is the resynchronisation time and the third the pause between the reset and
    // the closing of the port. Tests that depend on the pause set their own.
    transport->set_periods(30, 1000, NBFiv5_Serial_Connector::DEFAULT_CLOSE_PAUSE_MS);
    transport->set_client_addr(48);
    transport->set_passwords("secret", "");
    return transport;
}

void tst_nbfi_v5_link::run_into_dongle_mode(NBFiv5_Serial_Connector *t)
{
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    t->connect_to_device();
    QTRY_COMPARE(connected.count(), 1);
    // The connect signal can come while the last AT command is still on its way, so the modem's
    // own state is awaited too. Otherwise those bytes could arrive after the records are cleared.
    QTRY_VERIFY(sim->in_dongle_mode());
    // The retry tests compare at_lines() after this call, so they rely on clear_records() leaving
    // that list alone. received() starts afresh with dongle-mode traffic.
    sim->clear_records();
}

void tst_nbfi_v5_link::connect_walksAtDialogueIntoDongleMode()
{
    QCOMPARE(display_cmd_switch_to_AT_mode(), std::string("qwertyuiopasdfgh"));
    // Status 2 means still in process and makes the transport ask again; 3 means delivered and
    // lets it go on. That gives the two AT+SEND_STATUS lines expected below.
    sim->set_statuses({2, 3});
    auto *t = make_transport();
    QSignalSpy watchdog(t, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    QSignalSpy modes(t, &NBFiv5_Serial_Connector::connector_mode_changed);
    t->connect_to_device();
    QCOMPARE(watchdog.count(), 0); // the AT phase has no time limit of its own
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(1).toByteArray(), QByteArray("secret"));
    // The watchdog signal comes with the connect, once the dialogue is over, and not with the
    // opening of the port.
    QCOMPARE(watchdog.count(), 1);
    QCOMPARE(watchdog.at(0).at(0).toInt(), 60000);
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.at(0).at(0).value<DisplayConnectorMode>(), DLMS_HDLC_MODE);
    QCOMPARE(sim->at_lines(), lines("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND_STATUS.17=?|AT+SEND_STATUS.17=?|AT+USER.0=1"));
    // Checks the raw bytes as well, since at_lines() does not show the line endings: a bare CR or
    // LF would go unnoticed there.
    QCOMPARE(sim->received(), QByteArray("AT+SR_MODE=2\r\nAT+SEND=EF01\r\nAT+SEND_STATUS.17=?\r\n"
                                         "AT+SEND_STATUS.17=?\r\nAT+USER.0=1\r\n"));
    // 17 is the id the simulated modem gave for the packet, and the same number appears in the
    // status requests.
    QCOMPARE(t->packet_id(), 17u);

    QSignalSpy frames(t, &DeviceConnector::signal_HDLC_from_device);
    t->send_data(kRequest);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray(), kAnswer);
    // The meter gets the HDLC frame without a prefix or wrapper in dongle mode.
    QCOMPARE(sim->meter().received(), QList<QByteArray>{kRequest});
}

void tst_nbfi_v5_link::atDialogue_retries_data()
{
    // Ids are handed out one per accepted AT+SEND and kept as text, so that a row can also give a
    // missing or an oversized id.
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<QByteArray>("paramErrorOnce");
    QTest::addColumn<QByteArray>("expected");
    // Id 0 names no packet to ask about. The transport sends the switch again, receives id 5, and
    // the status request uses 5.
    QTest::newRow("id 0 repeats the meter switch")
        << QStringList{"0", "5"} << QList<int>{3} << QByteArray()
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND=EF01|AT+SEND_STATUS.5=?|AT+USER.0=1");
    // The empty string stands for an answer without an id line, which is handled like id 0.
    QTest::newRow("no id line repeats the meter switch")
        << QStringList{"", "5"} << QList<int>{3} << QByteArray()
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND=EF01|AT+SEND_STATUS.5=?|AT+USER.0=1");
    // Packet 5 gets status 1, which means ask again, then 4, lost. Only then does EF01 go out once
    // more, as packet 6, whose status 3 ends the dialogue.
    QTest::newRow("lost packet repeats the meter switch")
        << QStringList{"5", "6"} << QList<int>{1, 4, 3} << QByteArray()
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND_STATUS.5=?|AT+SEND_STATUS.5=?|AT+SEND=EF01|"
                      "AT+SEND_STATUS.6=?|AT+USER.0=1");
    // The first AT+SEND is refused and uses up no id, so the repeated one gets 9.
    QTest::newRow("param error repeats the meter switch")
        << QStringList{"9"} << QList<int>{3} << QByteArray("AT+SEND=EF01")
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND=EF01|AT+SEND_STATUS.9=?|AT+USER.0=1");
    // The id must not be squeezed into one byte: 300 would turn into 44 and the transport would
    // ask about another packet.
    QTest::newRow("id above 255 is asked for as it came")
        << QStringList{"300"} << QList<int>{3} << QByteArray()
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND_STATUS.300=?|AT+USER.0=1");
}

void tst_nbfi_v5_link::atDialogue_retries()
{
    QFETCH(QStringList, ids);
    QFETCH(QList<int>, statuses);
    QFETCH(QByteArray, paramErrorOnce);
    QFETCH(QByteArray, expected);
    sim->set_packet_ids(ids);
    sim->set_statuses(statuses);
    sim->set_param_error_once(paramErrorOnce);
    auto *t = make_transport();
    run_into_dongle_mode(t);
    QCOMPARE(sim->at_lines(), expected.split('|'));
}

// Packet 5 is lost and EF 01 goes again as packet 6; the modem's late status of packet 5 comes in front of the
// status of packet 6 and must not be taken for it.
void tst_nbfi_v5_link::atDialogue_lateStatusOfAnEarlierPacket_isDropped_data()
{
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("lateStatus");
    QTest::addColumn<QByteArray>("expected");
    // Answers are 4 for packet 5, then 2 and 3 for packet 6. If the late 3 of packet 5 were
    // believed, AT+USER.0=1 would follow the first request for packet 6 and the second request
    // would be missing.
    QTest::newRow("delivered of the lost packet, the new one still in process")
        << QList<int>{4, 2, 3} << 3
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND_STATUS.5=?|AT+SEND=EF01|AT+SEND_STATUS.6=?|"
                      "AT+SEND_STATUS.6=?|AT+USER.0=1");
    // If the late 4 were believed, a third AT+SEND=EF01 would go out although packet 6 has been
    // delivered.
    QTest::newRow("lost of the earlier packet, the new one delivered")
        << QList<int>{4, 3} << 4
        << QByteArray("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND_STATUS.5=?|AT+SEND=EF01|AT+SEND_STATUS.6=?|AT+USER.0=1");
}

void tst_nbfi_v5_link::atDialogue_lateStatusOfAnEarlierPacket_isDropped()
{
    QFETCH(QList<int>, statuses);
    QFETCH(int, lateStatus);
    QFETCH(QByteArray, expected);
    sim->set_packet_ids({"5", "6"});
    sim->set_statuses(statuses);
    // In front of its answer about packet 6 the modem puts a status line for packet 5. The id in
    // the line is what tells the two apart.
    sim->send_late_status_first(6, 5, lateStatus);
    auto *t = make_transport();
    run_into_dongle_mode(t);
    QCOMPARE(sim->at_lines(), expected.split('|'));
    // The id kept by the transport is that of the newest packet, not the one in the late line.
    QCOMPARE(t->packet_id(), 6u);
}

void tst_nbfi_v5_link::srModeReplyCutBeforeOk_sendsMeterSwitchOnce()
{
    // Cuts the answer after 14 bytes, the length of the command line with its CR LF, and delivers
    // the rest later. The transport has to wait for the whole answer; acting on both pieces would
    // send the meter switch twice.
    sim->split_next_answer(int(qstrlen("AT+SR_MODE=2\r\n")), 40);
    auto *t = make_transport();
    run_into_dongle_mode(t);
    QCOMPARE(sim->at_lines(), lines("AT+SR_MODE=2|AT+SEND=EF01|AT+SEND_STATUS.17=?|AT+USER.0=1"));
}

void tst_nbfi_v5_link::dongleMode_frameSplitOverTwoReads_isEmittedOnce()
{
    auto *t = make_transport();
    run_into_dongle_mode(t);
    QSignalSpy frames(t, &DeviceConnector::signal_HDLC_from_device);
    // The first piece, 7E A0 07 21, ends inside the header. It has to be kept until the remaining
    // five bytes arrive.
    sim->split_next_answer(4, 40);
    t->send_data(kRequest);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray(), kAnswer);
    // A second exchange with an answer of its own: a repeat of the first frame would come in front of it.
    const QByteArray second = hex("7E C0 06 EF 01 06 6A 7E");
    sim->meter().on(kRequest, {second});
    t->send_data(kRequest);
    QTRY_VERIFY_WITH_TIMEOUT(frames.last().at(0).toByteArray() == second, 60000);
    QCOMPARE(frames.count(), 2);
}

void tst_nbfi_v5_link::dongleMode_twoFramesOrNoise_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("expected");
    const QByteArray tervo5 = hex("7E C0 06 EF 01 06 6A 7E");
    QTest::newRow("two frames in one read") << kAnswer + tervo5 << QList<QByteArray>{kAnswer, tervo5};
    // Two extra 7E flags stand directly before the opening flag of the answer. The empty stretches
    // between flags must not come out as frames.
    QTest::newRow("noise before a frame") << hex("00 13 7E 7E") + kAnswer << QList<QByteArray>{kAnswer};
    // This reply starts with C0 where HDLC frames have A0 and still has to be handed up.
    QTest::newRow("pseudo-HDLC reply") << tervo5 << QList<QByteArray>{tervo5};
}

void tst_nbfi_v5_link::dongleMode_twoFramesOrNoise()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, expected);
    sim->meter().on(kRequest, {bytes});
    auto *t = make_transport();
    run_into_dongle_mode(t);
    QSignalSpy frames(t, &DeviceConnector::signal_HDLC_from_device);
    t->send_data(kRequest);
    // Waits for the count first, so that the loop can index the spy without running past its end.
    QTRY_COMPARE(frames.count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(frames.at(i).at(0).toByteArray().toHex(' '), expected.at(i).toHex(' '));
}

void tst_nbfi_v5_link::disconnect_returnsToAtModeResetsAndCloses()
{
    auto *t = make_transport();
    run_into_dongle_mode(t);
    // The port closes a pause after the reset has gone out.
    const int close_pause_ms = 300;
    t->set_periods(30, 1000, close_pause_ms);
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    QSignalSpy modes(t, &NBFiv5_Serial_Connector::connector_mode_changed);
    // The modem's answers close the port, not the disconnect's answer time: that time is longer than the wait.
    t->set_disconnect_answer_ms(10 * 60000);
    // Made as the reset reaches the modem, after the transport's pause has started: the close comes before a timer
    // of three pauses.
    std::unique_ptr<EndsWithin> closed;
    // Context object of the connection below, whose lambda refers to locals of this test while sim
    // lives on until cleanup(). Declared after those locals, the guard is destroyed before them
    // and takes the connection with it.
    QObject guard;
    connect(sim.get(), &SerialDeviceSim::bytes_received, &guard, [&](const QByteArray &bytes) {
        if (!closed && bytes.contains("AT+RESET"))
            closed = std::make_unique<EndsWithin>(close_pause_ms, 3.0, [&] { return disconnected.count() > 0; });
    });
    t->disconnect_from_device();
    // The mode changes within the call itself, before the modem has answered anything.
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.at(0).at(0).value<DisplayConnectorMode>(), AT_COMMAND_MODE);
    QTRY_VERIFY_WITH_TIMEOUT(closed != nullptr, 5 * 60000);
    QVERIFY2(closed->wait(5 * 60000), qPrintable(closed->report()));
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 5 * 60000);
    QVERIFY(!t->is_connected());
    // The word goes out without a line ending, whereas AT and AT+RESET are normal command lines.
    // AT follows only after the modem has echoed the word.
    QCOMPARE(sim->received(), QByteArray("qwertyuiopasdfgh") + "AT\r\n" + "AT+RESET\r\n");
    QCOMPARE(sim->words_heard(), 1);
    QVERIFY(sim->was_reset());
    // The packet id is cleared with the connection, so the next dialogue cannot ask about an old
    // packet.
    QCOMPARE(t->packet_id(), 0u);
}

void tst_nbfi_v5_link::disconnect_onClosedPort_sendsNothing()
{
    auto *t = make_transport();
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    QSignalSpy modes(t, &NBFiv5_Serial_Connector::connector_mode_changed);
    t->disconnect_from_device();
    // Outlasts the time after which a disconnect closes the port by itself, in case the call had
    // started that timer on a port that was not open.
    QVERIFY(outlast_timer(NBFiv5_Serial_Connector::DEFAULT_DISCONNECT_ANSWER_MS));
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(modes.count(), 0);
    // The connect's first line is the first the modem hears.
    t->connect_to_device();
    const QByteArray first_line("AT+SR_MODE=2\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(sim->received().size() >= first_line.size(), 60000);
    // A word or an AT+RESET left over from the earlier disconnect would show up in front of this
    // line.
    QVERIFY(sim->received().startsWith(first_line));
}

// The return to AT mode needs the modem's echo of the word and its "OK" to "AT": a modem that restarted on its
// own (no echo) or fell silent still has its port closed after the disconnect's answer time.
void tst_nbfi_v5_link::disconnect_modemWithoutAnswer_closesThePort_data()
{
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<QByteArray>("sent");
    // Both rows expect the word alone: without its echo the transport sends neither AT nor
    // AT+RESET and leaves the closing to the timer.
    QTest::newRow("restarted, the word not echoed") << true << QByteArray("qwertyuiopasdfgh");
    QTest::newRow("silent") << false << QByteArray("qwertyuiopasdfgh");
}

void tst_nbfi_v5_link::disconnect_modemWithoutAnswer_closesThePort()
{
    QFETCH(bool, restarted);
    QFETCH(QByteArray, sent);
    auto *t = make_transport();
    // Short enough for the test, and the base of the limit below: three times 200 ms.
    t->set_disconnect_answer_ms(200);
    run_into_dongle_mode(t);
    if (restarted)
        sim->restart_without_word_echo();
    else
        sim->set_silent(true);
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    // The disconnect's answer time closes the port: before a timer of three such times.
    EndsWithin closed(200, 3.0, [&] { return disconnected.count() > 0; });
    t->disconnect_from_device();
    QVERIFY2(closed.wait(), qPrintable(closed.report()));
    QTRY_COMPARE_WITH_TIMEOUT(disconnected.count(), 1, 10000);
    QVERIFY(!t->is_connected());
    QCOMPARE(sim->received(), sent);
    // The longest of the transport's timers, the resynchronisation, has fallen due.
    QVERIFY(outlast_timer(1000));
    // The timers that ran out after the close must not report a second disconnect.
    QCOMPARE(disconnected.count(), 1);
    // The port is free again for the next connection.
    sim->set_silent(false);
    t->connect_to_device();
    QVERIFY(t->is_connected());
}

void tst_nbfi_v5_link::restoredDongleMode_skipsAtDialogue()
{
    // The modem gives no answers at all, so a connect signal can come only from the transport's
    // own mode switch and not from an AT dialogue.
    sim->set_silent(true);
    auto *t = make_transport();
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    // Has to come before the connect: it makes the transport open the port as one whose modem is
    // already in dongle mode.
    t->restore_mode(DLMS_HDLC_MODE);
    t->connect_to_device();
    QCOMPARE(connected.count(), 0);
    // Asking for the mode it already has still raises signal_connect, which the connect itself
    // withheld.
    t->switch_to_mode(DLMS_HDLC_MODE);
    QCOMPARE(connected.count(), 1);
    // A frame sent now is the first thing the modem hears.
    t->send_data(kRequest);
    QTRY_VERIFY_WITH_TIMEOUT(sim->received().size() >= kRequest.size(), 60000);
    // Equality instead of startsWith: a single AT byte before or after the frame would fail the
    // test.
    QCOMPARE(sim->received(), kRequest);
}

void tst_nbfi_v5_link::destructionDuringClosePause_isSafe()
{
    auto *t = make_transport();
    run_into_dongle_mode(t);
    // The pause of 300 ms leaves room for the deletion 20 ms after the reset reaches the modem, so
    // the close is still pending when the transport goes.
    t->set_periods(30, 1000, 300);
    // The lambda goes through the member QPointer and not through t, so a second run would delete
    // a null pointer, which does nothing. The connection ends when cleanup() destroys the modem.
    connect(sim.get(), &SerialDeviceSim::bytes_received, this, [this](const QByteArray &bytes) {
        if (bytes.contains("AT+RESET"))
            QTimer::singleShot(20, this, [this] { delete transport.data(); });
    });
    t->disconnect_from_device();
    QTRY_VERIFY(transport.isNull());
    // The close pause started before the transport went has fallen due.
    QVERIFY(outlast_timer(300));
}

} // namespace tst_nbfi_v5_link

// The generated .moc file follows at the end because moc code for a class defined in a .cpp needs
// the full definition before it.
KESTOR_TEST_MAIN(tst_nbfi_v5_link::tst_nbfi_v5_link)
#include "tst_nbfi_v5_link.moc"
