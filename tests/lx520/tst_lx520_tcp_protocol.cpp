// The LX520 TCP protocol without a link: request framing, answer reassembly and the decoders.

#include "firmware/lx520_tcp_protocol.h"
#include "support/device_sims/lx520_tcp_sim.h"

#include <QtTest>

namespace tst_lx520_tcp_protocol {

using namespace tcp_zep1;

namespace {
// The explicit size keeps zero bytes in the middle of a frame, and QByteArray copies the data, so
// the result stays valid after the vector is gone.
QByteArray bytes_of(const std::vector<uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// Builds a frame straight from MakeRequestBytes, without a protocol object, so a test can check
// framing apart from signals and the remembered request.
QByteArray request(LX520_TCP_Requests cmd, const QByteArray &data = QByteArray())
{
    CSSRequest r;
    r.command = uint8_t(cmd);
    r.data.assign(data.begin(), data.end());
    return bytes_of(MakeRequestBytes(r));
}

// After the start mark 98 03 come three header bytes 00 00 00, the data 01 D2 04 00 00, the CRC 72
// 05 with its high byte first, and the end mark 98 04. The number follows the data byte 01 with
// its low byte first: D2 04 00 00 is 0x000004D2, or 1234. The chunk tests cut this frame at fixed
// offsets, so a change of its length must be carried over to them.
const QByteArray kNumberAnswer = QByteArray::fromHex("98 03 00 00 00 01 D2 04 00 00 72 05 98 04");
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot without that ending.
class tst_lx520_tcp_protocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deviceInfoRequest_isTheAdaptersFrame();
    void escapes_data();
    void escapes();
    void modemNumber_data();
    void modemNumber();
    void twoFramesInOneChunk_answerTwoRequests();
    void overlongBody_isDropped();
    void deviceInfo_data();
    void deviceInfo();
    void parameters();
    void simSettings_data();
    void simSettings();
    void moduleStateAndFrequency();
    void headerWriteWithBadCrc_isLogged();
    void writeBlocks_mirrorTheAnswers();
};

// Runs once before the other tests. QSignalSpy stores signal arguments as QVariant and looks their
// types up by name, so the strings have to match the spelling used in the signal declarations.
void tst_lx520_tcp_protocol::initTestCase()
{
    qRegisterMetaType<tcp_zep1::CDeviceInfo>("tcp_zep1::CDeviceInfo");
    qRegisterMetaType<NBFi_Parameters>("NBFi_Parameters");
    qRegisterMetaType<ZEP_Module_State>("ZEP_Module_State");
    qRegisterMetaType<LX520_TCP_Requests>("LX520_TCP_Requests");
    qRegisterMetaType<FrequencyRangeCountry>("FrequencyRangeCountry");
    qRegisterMetaType<uint32_t>("uint32_t");
}

void tst_lx520_tcp_protocol::deviceInfoRequest_isTheAdaptersFrame()
{
    // The frame is the start 00 98 01, the body 00 00 FE, its CRC 40 F0 and the end 98 02 00. The
    // command is the third body byte, here FE.
    QCOMPARE(request(TCP_DEVICE_INFO), QByteArray::fromHex("00 98 01 00 00 FE 40 F0 98 02 00"));
    LX520_TCP_Protocol protocol;
    QSignalSpy sent(&protocol, &LX520_TCP_Protocol::send_to_tcp_lx520);
    QVERIFY(sent.isValid());
    protocol.request_info_tcp(TCP_DEVICE_INFO, {});
    QCOMPARE(sent.count(), 1);
    // The signal must carry the same bytes as the direct call above, so both ways of building a
    // request stay in step.
    QCOMPARE(sent.at(0).at(0).toByteArray(), QByteArray::fromHex("00 98 01 00 00 FE 40 F0 98 02 00"));
    QCOMPARE(protocol.get_last_request(), int(TCP_DEVICE_INFO));
}

void tst_lx520_tcp_protocol::escapes_data()
{
    QTest::addColumn<QByteArray>("data");
    // Unescaped, the last two bytes 98 02 would read as the end mark in the middle of the data.
    QTest::newRow("data byte 0x98") << QByteArray::fromHex("01 98 02");
    QTest::newRow("two 0x98 in a row") << QByteArray::fromHex("98 98");
    QTest::newRow("plain") << QByteArray("internet");
    for (int i = 0; i < 256; ++i) {
        // Some single bytes give a CRC byte of 0x98, which is escaped as well.
        const QByteArray one(1, char(i));
        // The input repeats the unescaped body of the request sent in escapes(): two zero bytes,
        // the command byte and one data byte. If the command used there changes, the 9 has to
        // change too, or the rows no longer hit a CRC byte of 0x98.
        const uint16_t crc = Lx520ImageStore::crc_modbus(QByteArray(2, '\0') + char(9) + one);
        if ((crc >> 8) == 0x98 || (crc & 0xFF) == 0x98)
            QTest::newRow(qPrintable(QStringLiteral("CRC byte 0x98 for %1").arg(i))) << one;
    }
}

void tst_lx520_tcp_protocol::escapes()
{
    QFETCH(QByteArray, data);
    const QByteArray frame = request(TCP_PARAMETERS, data);
    QVERIFY(frame.startsWith(QByteArray::fromHex("00 98 01")));
    QVERIFY(frame.endsWith(QByteArray::fromHex("98 02 00")));
    // Unescape the body and check the CRC over the unescaped bytes, high byte first.
    const QByteArray wire = frame.mid(3, frame.size() - 6);
    // Each 0x98 in the body travels as 98 00, so data 01 98 02 is on the wire as 01 98 00 02. The
    // loop keeps the 98 and skips the zero after it. A 98 at the very end, or one followed by
    // another value, fails the test.
    QByteArray body;
    for (int i = 0; i < wire.size(); ++i) {
        body.append(wire.at(i));
        if (wire.at(i) == char(0x98)) {
            QVERIFY(i + 1 < wire.size());
            QCOMPARE(wire.at(i + 1), '\0');
            ++i;
        }
    }
    // Three header bytes stand before the data and two CRC bytes after it, hence the start at 3
    // and the length of size minus 5.
    QCOMPARE(body.mid(3, body.size() - 5), data);
    const uint16_t crc = Lx520ImageStore::crc_modbus(body.left(body.size() - 2));
    QCOMPARE(uint8_t(body.at(body.size() - 2)), uint8_t(crc >> 8));
    QCOMPARE(uint8_t(body.at(body.size() - 1)), uint8_t(crc));
}

void tst_lx520_tcp_protocol::modemNumber_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("numbers");
    // Counts answer_complete separately from the decoded numbers, because a frame that ends
    // properly but can't be decoded still completes the request.
    QTest::addColumn<int>("answers");
    QTest::newRow("one chunk") << QList<QByteArray>{kNumberAnswer} << 1 << 1;
    QTest::newRow("two chunks") << QList<QByteArray>{kNumberAnswer.left(6), kNumberAnswer.mid(6)} << 1 << 1;
    // The first 13 bytes end with the 98 of the end mark and the second chunk is the lone 04, so
    // the reader has to remember a pending 98 between calls.
    QTest::newRow("split inside the end mark")
        << QList<QByteArray>{kNumberAnswer.left(13), kNumberAnswer.mid(13)} << 1 << 1;
    // The first chunk also carries a 00 before the start mark, which must be ignored. The second
    // chunk begins with the 03 that completes the mark.
    QTest::newRow("split inside the start mark")
        << QList<QByteArray>{QByteArray::fromHex("00 98"), kNumberAnswer.mid(1)} << 1 << 1;
    QTest::newRow("byte by byte") << [] {
        QList<QByteArray> list;
        for (char c : kNumberAnswer)
            list << QByteArray(1, c);
        return list;
    }() << 1 << 1;
    // Byte 6 is the low byte of the number, so D3 would give 1235. The CRC no longer matches, so
    // no number is reported, yet the answer still counts as complete.
    QByteArray changed = kNumberAnswer;
    changed[6] = char(0xD3);
    QTest::newRow("one data byte changed") << QList<QByteArray>{changed} << 0 << 1;
    // Twelve bytes stop right after the CRC, so neither signal may fire yet.
    QTest::newRow("no end mark yet") << QList<QByteArray>{kNumberAnswer.left(12)} << 0 << 0;
    // Only three of the five data bytes are there. The frame itself is whole, so the answer
    // completes without a number.
    QTest::newRow("short modem answer")
        << QList<QByteArray>{Lx520TcpSim::answer_frame(0, QByteArray::fromHex("01 D2 04"))} << 0 << 1;
}

void tst_lx520_tcp_protocol::modemNumber()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, numbers);
    QFETCH(int, answers);
    LX520_TCP_Protocol protocol;
    QSignalSpy number(&protocol, &LX520_TCP_Protocol::zep_number_recieved);
    QSignalSpy complete(&protocol, &LX520_TCP_Protocol::answer_complete);
    QVERIFY(number.isValid());
    QVERIFY(complete.isValid());
    protocol.request_info_tcp(TCP_ZEP_NUMBER, {});
    for (const QByteArray &chunk : chunks)
        protocol.data_from_tcp_lx_520_recieved(chunk);
    QCOMPARE(number.count(), numbers);
    // The spy is empty in the rows that expect no number, and at(0) on an empty list isn't
    // allowed.
    if (numbers)
        QCOMPARE(number.at(0).at(0).value<uint32_t>(), 1234u);
    QCOMPARE(complete.count(), answers);
}

void tst_lx520_tcp_protocol::twoFramesInOneChunk_answerTwoRequests()
{
    LX520_TCP_Protocol protocol;
    QList<int> decoded;
    // Both lambdas append to one list, so the final comparison checks the order as well as the
    // values. Frequency ranges are stored as -1 minus the value to tell them apart from modem
    // numbers.
    connect(&protocol, &LX520_TCP_Protocol::zep_number_recieved, this, [&](uint32_t n) { decoded << int(n); });
    connect(&protocol, &LX520_TCP_Protocol::frequency_range_recieved, this,
            [&](FrequencyRangeCountry range) { decoded << -1 - int(range); });
    // The answer to the first request sends the second one, as the tab does.
    connect(&protocol, &LX520_TCP_Protocol::answer_complete, this, [&] {
        // The condition stops the chain: once the frequency range is the last request, its own
        // answer sends nothing more.
        if (protocol.get_last_request() == TCP_ZEP_NUMBER)
            protocol.request_info_tcp(TCP_FREQUENCY_RANGE, {});
    });
    protocol.request_info_tcp(TCP_ZEP_NUMBER, {});
    // An answer doesn't name its request, so decoding depends on the last one sent. The second
    // request goes out while this call is still running, and the second frame must already be read
    // as a frequency range.
    protocol.data_from_tcp_lx_520_recieved(kNumberAnswer + Lx520TcpSim::answer_frame(0, QByteArray(1, char(6))));
    QCOMPARE(decoded, (QList<int>{1234, -1 - int(Kz)}));
}

void tst_lx520_tcp_protocol::overlongBody_isDropped()
{
    LX520_TCP_Protocol protocol;
    QSignalSpy complete(&protocol, &LX520_TCP_Protocol::answer_complete);
    QSignalSpy number(&protocol, &LX520_TCP_Protocol::zep_number_recieved);
    protocol.request_info_tcp(TCP_ZEP_NUMBER, {});
    // The frame has both marks, so only the length of its body can cause the drop. The request
    // stays pending, which is why the good frame below still yields a number.
    protocol.data_from_tcp_lx_520_recieved(QByteArray::fromHex("98 03") + QByteArray(5000, 'x') +
                                           QByteArray::fromHex("98 04"));
    QCOMPARE(complete.count(), 0);
    // The reader is ready for the next frame.
    protocol.data_from_tcp_lx_520_recieved(kNumberAnswer);
    QCOMPARE(number.count(), 1);
}

void tst_lx520_tcp_protocol::deviceInfo_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("description");
    QByteArray info(54, '\0');
    // The text is exactly 21 bytes long, so the block keeps its 54 bytes. Doubled spaces, the
    // tilde and the control characters are there to be cleaned: the expected description has
    // single spaces and ends at v1.80.
    info.replace(16, 21, "KESTOR  ZEP  v1.80~\x01\x7f");
    info.replace(48, 6, "TAIL42");
    QTest::newRow("54 bytes") << Lx520TcpSim::answer_frame(0, info) << QStringLiteral("KESTOR ZEP v1.80");
    // One byte short, or a result code other than 0, still gives one signal, but with an empty
    // description.
    QTest::newRow("53 bytes") << Lx520TcpSim::answer_frame(0, info.left(53)) << QString();
    QTest::newRow("result code 1") << Lx520TcpSim::answer_frame(1, info) << QString();
}

void tst_lx520_tcp_protocol::deviceInfo()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, description);
    LX520_TCP_Protocol protocol;
    QSignalSpy spy(&protocol, &LX520_TCP_Protocol::device_info_recieved);
    QVERIFY(spy.isValid());
    protocol.request_info_tcp(TCP_DEVICE_INFO, {});
    protocol.data_from_tcp_lx_520_recieved(frame);
    QCOMPARE(spy.count(), 1);
    const auto info = spy.at(0).at(0).value<CDeviceInfo>();
    QCOMPARE(QString::fromStdString(info.description), description);
    if (!description.isEmpty()) {
        QCOMPARE(QString::fromStdString(info.tail_bytes), QStringLiteral("TAIL42"));
        // The head is bytes 0 to 15, the description starts at 16 and the tail is the last six
        // bytes, from 48.
        QCOMPARE(int(info.head_bytes.size()), 16);
    }
}

void tst_lx520_tcp_protocol::parameters()
{
    LX520_TCP_Protocol protocol;
    QSignalSpy spy(&protocol, &LX520_TCP_Protocol::nbfi_params_recieved);
    protocol.request_info_tcp(TCP_PARAMETERS, {});
    // Numbers here have their high byte first, unlike the modem number: 33C8D600 is 868800000,
    // 2726 is 10022, 000F is 15 and 0FDB is 4059. The fixed part takes 14 bytes, and the rest is
    // the url without a terminator.
    const QByteArray data = QByteArray::fromHex("01 01 04 0D 33C8D600 2726 000F 0FDB") + "host";
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, data));
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, data.left(14)));
    // Fourteen bytes are the shortest valid answer and give an empty url. Thirteen give no signal,
    // so three frames yield two.
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, data.left(13)));
    QCOMPARE(spy.count(), 2);
    const auto p = spy.at(0).at(0).value<NBFi_Parameters>();
    QCOMPARE(p.active_sim, 1);
    QCOMPARE(p.work_mode, int(ZEP_CLIENT_OFF));
    QCOMPARE(p.rs485_baudrate, 4);
    QCOMPARE(p.bitrate, DBPSK_25600_PROT_D);
    QCOMPARE(p.frequency, 868800000u);
    QCOMPARE(p.local_port_tcp_server, uint16_t(10022));
    QCOMPARE(p.heartbeat_interval, uint16_t(15));
    QCOMPARE(p.port, uint16_t(4059));
    QCOMPARE(p.url, QStringLiteral("host"));
    QVERIFY(spy.at(1).at(0).value<NBFi_Parameters>().url.isEmpty());
    // Codes 12 and 13 have a bitrate, while 9 and 14 must fall back to BITRATE_NONE.
    QCOMPARE(bitrate_from_code(9), BITRATE_NONE);
    QCOMPARE(bitrate_from_code(14), BITRATE_NONE);
    QCOMPARE(bitrate_from_code(12), DBPSK_3200_PROT_D);
    // The write block mirrors the answer.
    QCOMPARE(bytes_of(parameters_block(p, "host")), data);
}

void tst_lx520_tcp_protocol::simSettings_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("network");
    // The lengths are given because the literals contain zero bytes. The second byte selects the
    // network: 2 gives 32 and 1 gives 16.
    QTest::newRow("apn only") << QByteArray("\x01\x02internet\0\0\0", 13)
                              << QStringList{"internet", "", ""} << 32;
    // With a single terminator the three texts can't be separated, so even the x is discarded, but
    // the signal still comes with the network.
    QTest::newRow("one zero byte") << QByteArray("\x00\x01x\0", 4) << QStringList{"", "", ""} << 16;
    // Network code 7 is unknown and gives 0. The literal is split because a is a hex digit and
    // would otherwise join the \x07 escape.
    QTest::newRow("all three") << QByteArray("\x02\x07" "a\0b\0c\0", 8) << QStringList{"a", "b", "c"} << 0;
}

void tst_lx520_tcp_protocol::simSettings()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, texts);
    QFETCH(int, network);
    LX520_TCP_Protocol protocol;
    QSignalSpy spy(&protocol, &LX520_TCP_Protocol::sim_settings_recieved);
    protocol.request_info_tcp(TCP_SIM2_SETTINGS, {});
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, data));
    QCOMPARE(spy.count(), 1);
    // The signal passes the pending request along, so a receiver can tell which SIM the settings
    // belong to.
    QCOMPARE(spy.at(0).at(0).value<LX520_TCP_Requests>(), TCP_SIM2_SETTINGS);
    QCOMPARE((QStringList{spy.at(0).at(1).toString(), spy.at(0).at(2).toString(), spy.at(0).at(3).toString()}),
             texts);
    QCOMPARE(spy.at(0).at(4).toInt(), int(uint8_t(data.at(0))));
    QCOMPARE(spy.at(0).at(5).toInt(), network);
}

void tst_lx520_tcp_protocol::moduleStateAndFrequency()
{
    LX520_TCP_Protocol protocol;
    QSignalSpy state(&protocol, &LX520_TCP_Protocol::zep_module_state_recieved);
    QSignalSpy plan(&protocol, &LX520_TCP_Protocol::frequency_range_recieved);
    protocol.request_info_tcp(TCP_MODULE_STATE, {});
    // The first four characters are skipped, and the rest must split into four fields at the
    // commas. The next answer has only three and gives no signal.
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, "1234A,B,C,D"));
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, "1234A,B,C"));
    QCOMPARE(state.count(), 1);
    const auto s = state.at(0).at(0).value<ZEP_Module_State>();
    QCOMPARE((QStringList{s.iccid, s.imei, s.rssi, s.ip}), (QStringList{"A", "B", "C", "D"}));
    protocol.request_info_tcp(TCP_FREQUENCY_RANGE, {});
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, QByteArray(1, char(6))));
    // Byte 6 means Kz, while 1 has no matching range and is dropped without a signal.
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, QByteArray(1, char(1))));
    QCOMPARE(plan.count(), 1);
    QCOMPARE(plan.at(0).at(0).value<FrequencyRangeCountry>(), Kz);
    // Answers while the reboot is the request are not decoded.
    protocol.request_info_tcp(TCP_REBOOT, {});
    protocol.data_from_tcp_lx_520_recieved(Lx520TcpSim::answer_frame(0, QByteArray(1, char(6))));
    QCOMPARE(plan.count(), 1);
}

void tst_lx520_tcp_protocol::headerWriteWithBadCrc_isLogged()
{
    LX520_TCP_Protocol protocol;
    QSignalSpy log(&protocol, &LX520_TCP_Protocol::add_text_to_log_update);
    protocol.request_info_tcp(TCP_WRITE_HEADER, {});
    QByteArray bad = Lx520TcpSim::answer_frame(0, QByteArray());
    // The third byte from the end is the low CRC byte, just before the end mark 98 04. The frame's
    // own result code is 0, so the 3 in the log text comes from the failed CRC check.
    bad[bad.size() - 3] = char(bad.at(bad.size() - 3) ^ 1);
    protocol.data_from_tcp_lx_520_recieved(bad);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(), QStringLiteral("Ошибка записи заголовка. Код ответа: 3"));
}

void tst_lx520_tcp_protocol::writeBlocks_mirrorTheAnswers()
{
    // Network 32 is written as 2 and 16 as 1, the reverse of what simSettings reads. Each text
    // gets its own zero byte, even when empty, so the block always has three terminators.
    QCOMPARE(bytes_of(sim_block(1, 32, "apn", "login", "pass")), QByteArray("\x01\x02" "apn\0login\0pass\0", 17));
    QCOMPARE(bytes_of(sim_block(0, 16, "", "", "")), QByteArray("\x00\x01\0\0\0", 5));
    // A network value without a code, such as 7, is written as 0.
    QCOMPARE(bytes_of(sim_block(2, 7, "a", "", "")), QByteArray("\x02\x00" "a\0\0\0", 6));
}

} // namespace tst_lx520_tcp_protocol

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file. Without
// it the meta-object code isn't compiled in and linking fails.
KESTOR_TEST_GUILESS_MAIN(tst_lx520_tcp_protocol::tst_lx520_tcp_protocol)
#include "tst_lx520_tcp_protocol.moc"
