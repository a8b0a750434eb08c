// NB-Fi v4 USB modem transport against the simulated modem over a pseudo-terminal pair.

#include "connection/radio_fastdl_hdlc_connector.h"
#include "support/device_sims/nbfi_v4_sim.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QFile>
#include <QtTest>

namespace tst_nbfi_v4_link {

using namespace nbfi_v4;

namespace {
// Removes the spaces and decodes the digits. The constants below are built with it during static
// initialisation, so it must not depend on objects that are set up later.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The simulated meter and the transport are both given this id; radio packets carrying another id
// would be dropped by the transport.
const quint32 kMeterId = 0x7A5B3C;
// An HDLC SNRM frame (control byte 93). Length byte 07 counts the bytes between the two 7E flags.
const QByteArray kRequest = hex("7E A0 07 03 21 93 0F 01 7E");
// The matching UA frame (control byte 73) with its link parameters. Length byte 1E stands for 30
// bytes between the flags, 32 with them, long enough to need several radio parts in the test that
// lowers the part size.
const QByteArray kAnswer = hex("7E A0 1E 21 03 73 81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 00 01 "
                               "CE 6A 7E");
} // namespace

// Runs the real transport on one end of a pseudo-terminal pair and the simulated modem on the
// other, both in this thread's event loop. connect_to_device waits in place while the modem is
// asked for its info, its eight pages are read and then written, so tests inspect the outcome
// directly after the call. Later traffic is asynchronous and needs the QTRY macros. QtTest calls
// init() and cleanup() around each test and each data row, so every one gets a new line, modem and
// transport.
class tst_nbfi_v4_link : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy can record an argument only if its type is known to the meta-object system under
    // the name used in the signal.
    void initTestCase() { qRegisterMetaType<uint32_t>("uint32_t"); }
    void init();
    void cleanup();

    void connect_setsUpFastDlThenSignalsConnect();
    void frames_travelBothWays();
    void answerInSeveralRadioParts_isHandedUpWhole();
    void secondFrameInOneRead_isNotLost();
    void ef40Reply_sendsNearConnectionCommand();
    void wrongReplyLength_reportsErrorAndWritesNothing_data();
    void wrongReplyLength_reportsErrorAndWritesNothing();
    void otherBaudRate_failsWithoutCommand();
    void disconnectDuringSetUp_unwinds();
    void destructionDuringSetUp_unwinds_data();
    void destructionDuringSetUp_unwinds();
    void noMeterAnswer_closesWithoutDisconnectSignal();
    void manualDisconnect_reportsNoLateError();
    void portVanishes_reportsAndCloses();
    void password_neverReachesTheExchangeLog();

private:
    RadioFastDL_HDLC_Connector *make_transport(int baud = 115200);
    void connect_ready(RadioFastDL_HDLC_Connector *t);

    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<NbfiV4Sim> sim;
    // A QPointer turns null when the transport is deleted, so cleanup() works after tests that
    // destroy it themselves, and the destruction test can watch it.
    QPointer<RadioFastDL_HDLC_Connector> transport;
    QStringList messages;
};

void tst_nbfi_v4_link::init()
{
    // The file lies in the working directory and would outlive a run; portVanishes must find only
    // what its own transport wrote.
    QFile::remove(QStringLiteral("error_serial.txt"));
    messages.clear();
    // Critical messages are collected as title|text instead of reaching a user. The lambda holds
    // this, so cleanup() takes the hook out again.
    DeviceConnector::set_critical_message_hook(
        [this](const QString &title, const QString &text) { messages << title + QLatin1Char('|') + text; });
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<NbfiV4Sim>();
    QVERIFY(sim->open(pty->end_b()));
    sim->set_meter_modem_id(kMeterId);
    // Seven different bytes, so that the connect test can tell which of them survive the FastDL
    // set-up.
    sim->set_page(0, hex("01 02 03 04 05 06 07"));
    sim->meter().on(kRequest, {kAnswer});
}

void tst_nbfi_v4_link::cleanup()
{
    // The transport goes first, while its line and the modem still exist, and the hook goes last
    // so that it still catches a message raised during the tear-down.
    delete transport.data();
    sim.reset();
    pty.reset();
    DeviceConnector::set_critical_message_hook(nullptr);
}

RadioFastDL_HDLC_Connector *tst_nbfi_v4_link::make_transport(int baud)
{
    transport = new RadioFastDL_HDLC_Connector(pty->end_a(), baud);
    // The first period is the time allowed for the meter's first answer after the connect, the
    // second the wait for a modem reply during set-up. Tests about timeouts override one or the
    // other.
    transport->set_wait_periods(5000, 2000);
    transport->set_modem_id(kMeterId);
    transport->set_client_addr(32);
    transport->set_passwords("12345678", "");
    return transport;
}

void tst_nbfi_v4_link::connect_ready(RadioFastDL_HDLC_Connector *t)
{
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    t->connect_to_device();
    QCOMPARE(connected.count(), 1);
    // Drops the set-up commands, so that tests calling this helper count their own commands from
    // index 0.
    sim->clear_records();
}

void tst_nbfi_v4_link::connect_setsUpFastDlThenSignalsConnect()
{
    auto *t = make_transport();
    QSignalSpy watchdog(t, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    t->connect_to_device();

    QCOMPARE(watchdog.count(), 1);
    QCOMPARE(watchdog.at(0).at(0).toInt(), 180000);
    QCOMPARE(connected.count(), 1);
    QCOMPARE(connected.at(0).at(0).value<uint32_t>(), 32u);
    QCOMPARE(connected.at(0).at(1).toByteArray(), QByteArray("12345678"));

    QVERIFY(sim->received().startsWith(hex("DD 09 00 DE")));
    const auto &commands = sim->commands();
    // One info request, eight page reads and eight page writes.
    QCOMPARE(commands.size(), 17);
    QCOMPARE(int(commands[0].kind), 0x09);
    QVERIFY(commands[0].data.isEmpty());
    // Indexes 1 to 8 are reads with the bare page number as data; 9 to 16 are writes with 40 plus
    // the page number and seven value bytes. Page 3 is thus read by command 4 and written by
    // command 12. The reads must all come first, as the writes carry over values found in them.
    for (int p = 0; p < 8; ++p) {
        QCOMPARE(int(commands[1 + p].kind), 0x40);
        QCOMPARE(commands[1 + p].data, QByteArray(1, char(p)));
        QCOMPARE(int(commands[9 + p].kind), 0x40);
        QCOMPARE(commands[9 + p].data.size(), 8);
        QCOMPARE(int(quint8(commands[9 + p].data.at(0))), 0x40 + p);
    }
    // The FastDL values over what the modem held; the shared settings come from pages 1 and 5, read later.
    QCOMPARE(sim->page(0), hex("03 01 1D 03 01 06 00"));
    // Page 0 held 01 02 03 04 05 06 07. FastDL puts in 03, 1D and 03; the shared 02 and 05 give
    // way to the 01 read later from pages 1 and 5; 06 stays, and 07 is overwritten by the zero
    // padding.
    QCOMPARE(sim->page(1), hex("00 01 00 00 00 00 00"));
    QCOMPARE(sim->page(2), hex("80 00 00 00 00 00 00"));
    QCOMPARE(sim->page(3), hex("1A A4 AD C0 00 00 00"));
    QCOMPARE(sim->page(4), hex("1A A4 AD C0 00 00 00"));
    QCOMPARE(sim->page(6), hex("7A 5B 3C 00 00 00 00"));
    // The same two frames the codec test builds, seen here on the line: page 3 with 447 MHz, and
    // the read of page 6 with its stuffed check byte.
    QVERIFY(sim->received().contains(hex("DD 40 43 1A A4 AD C0 00 00 00 9A DE")));
    QVERIFY(sim->received().contains(hex("DD 40 06 DF 22 DE")));
    QVERIFY(messages.isEmpty());
}

void tst_nbfi_v4_link::frames_travelBothWays()
{
    auto *t = make_transport();
    connect_ready(t);
    QSignalSpy frames(t, &DeviceConnector::signal_HDLC_from_device);
    t->send_data(kRequest);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray().toHex(' '), kAnswer.toHex(' '));
    QCOMPARE(sim->commands().size(), 1);
    QCOMPARE(int(sim->commands()[0].kind), 0x32);
    // The transport puts D3 in front of the HDLC frame on the way out and takes it off on the way
    // in, so callers handle plain HDLC.
    QCOMPARE(sim->commands()[0].data, hex("D3") + kRequest);
    // A second exchange with an answer of its own: a repeat of the first frame would come in front of it.
    const QByteArray second = hex("7E C0 06 EF 01 06 6A 7E");
    sim->meter().on(kRequest, {second});
    t->send_data(kRequest);
    // frames.last() needs a non-empty spy, which the first exchange has already ensured.
    QTRY_VERIFY_WITH_TIMEOUT(frames.last().at(0).toByteArray() == second, 60000);
    QCOMPARE(frames.count(), 2);
}

void tst_nbfi_v4_link::answerInSeveralRadioParts_isHandedUpWhole()
{
    auto *t = make_transport();
    connect_ready(t);
    // The 32-byte answer cannot fit into one part of this size, so the transport has to hold the
    // early parts and emit one frame after the last.
    sim->set_radio_part_size(10);
    sim->set_radio_part_delay(0);
    QSignalSpy frames(t, &DeviceConnector::signal_HDLC_from_device);
    t->send_data(kRequest);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray().toHex(' '), kAnswer.toHex(' '));
}

void tst_nbfi_v4_link::secondFrameInOneRead_isNotLost()
{
    auto *t = make_transport();
    connect_ready(t);
    QSignalSpy frames(t, &DeviceConnector::signal_HDLC_from_device);
    QSignalSpy packets(t, &DeviceConnector::signal_read_data);
    // A settings reply and a radio packet leave in a single write. Handling only the first frame
    // of a read would lose the meter's answer behind it.
    sim->send_frames_in_one_write({{0x40, hex("00")}, {0x10, sim->radio_packet(hex("D3") + kAnswer)}});
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.at(0).at(0).toByteArray(), kAnswer);
    // signal_read_data counts modem frames, not reads, so the settings reply is reported as well
    // although it yields no HDLC frame.
    QCOMPARE(packets.count(), 2);
}

void tst_nbfi_v4_link::ef40Reply_sendsNearConnectionCommand()
{
    auto *t = make_transport();
    connect_ready(t);
    // Created after connect_ready, so the one signal expected below is a further signal_connect,
    // caused by the EF 40 reply.
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    sim->send_radio(hex("EF 40 01"));
    QTRY_COMPARE(connected.count(), 1);
    // A command of kind 32 whose data is D3 and the short frame 7E C0 06 EF 01 06 6A 7E.
    QTRY_VERIFY(sim->received().contains(hex("DD 32 D3 7E C0 06 EF 01 06 6A 7E 67 DE")));
}

void tst_nbfi_v4_link::wrongReplyLength_reportsErrorAndWritesNothing_data()
{
    QTest::addColumn<QByteArray>("info");
    // -1 leaves the pages at full length, so the fault lies in the info reply alone. That reply
    // has to be exactly 4 bytes: both 3 and 5 are refused.
    QTest::addColumn<int>("shortPage");
    QTest::newRow("info of 3 bytes") << hex("01 02 03") << -1;
    QTest::newRow("info of 5 bytes") << hex("01 02 03 04 05") << -1;
    // The page is set to three bytes and the reply adds its leading byte, giving 4 where page 3
    // needs 5.
    QTest::newRow("page 3 of 4 bytes") << hex("01 02 03 04") << 3;
}

void tst_nbfi_v4_link::wrongReplyLength_reportsErrorAndWritesNothing()
{
    QFETCH(QByteArray, info);
    QFETCH(int, shortPage);
    sim->set_info_reply(info);
    if (shortPage >= 0)
        sim->set_page(shortPage, hex("01 02 03"));
    auto *t = make_transport();
    QSignalSpy errors(t, &DeviceConnector::error_occured);
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    t->connect_to_device();
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("No connection with meter. Check switch to near connection period in meter."));
    // Page reads carry one data byte and page writes eight, so the size alone tells whether the
    // modem's settings were touched.
    for (const auto &command : sim->commands())
        QVERIFY(command.data.size() != 8); // no page was written
    // A failed set-up reports the error but leaves the port open, unlike a missing meter answer,
    // which closes it.
    QVERIFY(t->is_connected());
}

void tst_nbfi_v4_link::otherBaudRate_failsWithoutCommand()
{
    auto *t = make_transport(9600);
    QSignalSpy errors(t, &DeviceConnector::error_occured);
    t->connect_to_device();
    QCOMPARE(errors.count(), 1);
    // The rate is refused before the modem hears a byte, so it cannot be left with half a command
    // in its receiver.
    QVERIFY(sim->received().isEmpty());
    // A transport of the right rate on the same line after it: its first command is the first the modem gets.
    delete t;
    auto *right = make_transport();
    QSignalSpy connected(right, &DeviceConnector::signal_connect);
    right->connect_to_device();
    QCOMPARE(connected.count(), 1);
    QVERIFY(sim->received().startsWith(hex("DD 09 00 DE")));
    QCOMPARE(int(sim->commands().at(0).kind), 0x09);
}

void tst_nbfi_v4_link::disconnectDuringSetUp_unwinds()
{
    sim->set_silent(true);
    auto *t = make_transport();
    QSignalSpy connected(t, &DeviceConnector::signal_connect);
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    QSignalSpy errors(t, &DeviceConnector::error_occured);
    // Fires inside connect_to_device, which handles events while it waits for the silent modem.
    // Using t as context cancels the call if the transport is gone by then.
    QTimer::singleShot(50, t, &RadioFastDL_HDLC_Connector::disconnect_from_device);
    // The disconnect ends the set-up's wait at once: a timer of half the wait, started before the wait, is still
    // running when the set-up returns.
    t->set_wait_periods(5000, 60000);
    QTimer half_wait;
    half_wait.setSingleShot(true);
    half_wait.setTimerType(Qt::PreciseTimer);
    QSignalSpy half_wait_ended(&half_wait, &QTimer::timeout);
    half_wait.start(30000);
    t->connect_to_device();
    QCOMPARE(half_wait_ended.count(), 0);
    QCOMPARE(connected.count(), 0);
    QCOMPARE(errors.count(), 0);
    // One disconnect signal and no error: a wait ended by the user must not be reported as a modem
    // that failed to answer.
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!t->is_connected());
    // The next connect's exchanges follow whatever the unwound set-up sent: only its first command went out. The
    // modem takes it silently before it speaks again; a command still on its way would be answered by the next
    // connect's modem, ahead of that connect's own.
    QTRY_COMPARE_WITH_TIMEOUT(sim->commands().size(), 1, 20000);
    sim->set_silent(false);
    t->connect_to_device();
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 60000);
    QVERIFY(sim->commands().size() > 2);
    QCOMPARE(int(sim->commands()[1].kind), int(sim->commands()[0].kind));
    // Index 0 is the unanswered command of the unwound set-up. Index 1 repeats it for the new
    // connect, and index 2 has to be the read of page 0, which shows that the new set-up moved on
    // from a reply of its own.
    QCOMPARE(sim->commands()[1].data, sim->commands()[0].data);
    QCOMPARE(int(sim->commands()[2].kind), 0x40);
    QCOMPARE(sim->commands()[2].data, QByteArray(1, char(0)));
}

void tst_nbfi_v4_link::destructionDuringSetUp_unwinds_data()
{
    QTest::addColumn<bool>("later");
    QTest::newRow("delete") << false;
    QTest::newRow("deleteLater") << true;
}

void tst_nbfi_v4_link::destructionDuringSetUp_unwinds()
{
    QFETCH(bool, later);
    sim->set_silent(true);
    auto *t = make_transport();
    // With plain delete the transport is destroyed while its own connect_to_device is still on the
    // stack, so that method must not touch a member once its wait has ended. deleteLater leaves
    // the destruction to the event loop.
    QTimer::singleShot(50, [t, later] {
        if (later)
            t->deleteLater();
        else
            delete t;
    });
    t->connect_to_device();
    // Checked through the QPointer, because t may already dangle here.
    QTRY_VERIFY(transport.isNull());
}

void tst_nbfi_v4_link::noMeterAnswer_closesWithoutDisconnectSignal()
{
    auto *t = make_transport();
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    QSignalSpy errors(t, &DeviceConnector::error_occured);
    connect_ready(t);
    t->set_wait_periods(400, 2000); // restarts the running first-answer timer with a short period
    QTRY_COMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(),
             QStringLiteral("No connection with meter. Check switch to near connection period in meter."));
    QVERIFY(!t->is_connected());
    // This close is reported by the error alone; signal_disconnect is kept for a disconnect that
    // was asked for or a port that failed.
    QCOMPARE(disconnected.count(), 0);
}

void tst_nbfi_v4_link::manualDisconnect_reportsNoLateError()
{
    auto *t = make_transport();
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    QSignalSpy errors(t, &DeviceConnector::error_occured);
    connect_ready(t);
    t->set_wait_periods(300, 2000);
    // Called while the 300 ms timer is running; the disconnect has to stop it or make its expiry
    // harmless.
    t->disconnect_from_device();
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(outlast_timer(300)); // the first-answer timer
    QCOMPARE(errors.count(), 0);
}

void tst_nbfi_v4_link::portVanishes_reportsAndCloses()
{
    auto *t = make_transport();
    connect_ready(t);
    QSignalSpy disconnected(t, &DeviceConnector::signal_disconnect);
    sim->close();
    // With the modem's end closed and the pair gone, the transport's port refers to a line that no
    // longer exists.
    pty->kill();
    t->send_data(kRequest); // a write or read on the vanished line raises the port error
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!t->is_connected());
    // Exactly one message: the port may raise several errors in a row, and they must not pile up
    // for the user.
    QTRY_COMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).startsWith(QStringLiteral("Ошибка|")));
    QFile file(QStringLiteral("error_serial.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("QSerialPort::"));
}

void tst_nbfi_v4_link::password_neverReachesTheExchangeLog()
{
    // An AARQ with low-level authentication: the calling authentication value carries the password.
    const QByteArray aarq = hex("7E A0 44 03 21 10 00 00 E6 E6 00 60 36 A1 09 06 07 60 85 74 05 08 01 01 8A 02 07 80 "
                                "8B 07 60 85 74 05 08 02 01 AC 0A 80 08 31 32 33 34 35 36 37 38 BE 10 04 0E 01 00 00 "
                                "00 06 5F 1F 04 00 00 18 1D FF FF 00 00 7E");
    // An old log could satisfy the first text check below or break the second.
    QFile::remove(QStringLiteral("exchange.log"));
    auto *t = make_transport();
    t->enable_log_exchange(true);
    connect_ready(t);
    t->send_data(aarq);
    QTRY_COMPARE(sim->commands().size(), 1);
    // Hiding the password applies to the log text only; the meter needs the real bytes to
    // authenticate.
    QCOMPARE(sim->commands()[0].data, hex("D3") + aarq); // the modem gets the frame unchanged
    QFile log(QStringLiteral("exchange.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Shows that the send was logged at all. Without it, an empty log would pass the next check.
    QVERIFY(text.contains("Send to Radio_Fast_Dl: "));
    // The log is searched for the password as unspaced lowercase hex, 3132333435363738, which is
    // how toHex() writes it.
    QVERIFY(!text.contains(QByteArray("12345678").toHex()));
}

} // namespace tst_nbfi_v4_link

KESTOR_TEST_MAIN(tst_nbfi_v4_link::tst_nbfi_v4_link)
#include "tst_nbfi_v4_link.moc"
