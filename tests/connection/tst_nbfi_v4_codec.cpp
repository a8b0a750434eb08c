// Command frames of the NB-Fi v4 USB modem: framing, check byte, receiver, settings pages, radio packets.

#include "connection/nbfi_command_frame.h"

#include <QtTest>

namespace tst_nbfi_v4_codec {

using namespace nbfi_v4;

namespace {
// Spaces are only for reading. QByteArray::fromHex skips characters that are not hex digits, so a
// mistyped digit raises no error: it shifts the digits around it and yields other bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

// Checks the codec with plain byte arrays, without a port or an event loop. Outgoing data goes
// through crc8 into CMD_to_SLIP, incoming bytes go through SLIP_parse into frames, and frame
// payloads feed ModemRadioSettings::take_page or take_radio_packet. QtTest runs the private slots
// as tests and takes a slot ending in _data as the table of the slot without that ending, so the
// two names must stay in step.
class tst_nbfi_v4_codec : public QObject
{
    Q_OBJECT

private slots:
    void crc8_checkValues_data();
    void crc8_checkValues();
    void frame_build_data();
    void frame_build();
    void frame_build_refusesOversizedData();
    void parse_data();
    void parse();
    void parse_everySplitGivesTheSameFrames();
    void settings_pageRead();
    void settings_ffKeepsValue();
    void settings_shortReplyLeavesRecord();
    void settings_fastDlWrite();
    void radio_packet_data();
    void radio_packet();
};

void tst_nbfi_v4_codec::crc8_checkValues_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("crc");
    // 0xA1 is the published check value of CRC-8/MAXIM (the Dallas 1-Wire CRC) for these nine
    // ASCII digits. That fixes polynomial, bit order and start value together.
    QTest::newRow("123456789") << QByteArray("123456789") << 0xA1;
    // The start value 0 comes back unchanged when there is no data, which is why a frame without
    // data carries the check byte 00.
    QTest::newRow("no data") << QByteArray() << 0;
    QTest::newRow("01") << hex("01") << 0x5E;
    // With a zero start value the CRC is linear: 02 gives BC, 04 gives 61, and BC xor 61 is DD.
    // The result equals the frame start byte, so the stuffing rows below use this input.
    QTest::newRow("06") << hex("06") << 0xDD;
}

void tst_nbfi_v4_codec::crc8_checkValues()
{
    QFETCH(QByteArray, data);
    QFETCH(int, crc);
    QCOMPARE(int(crc8(data)), crc);
}

void tst_nbfi_v4_codec::frame_build_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("frame");
    // The layout is DD, kind, data, check byte, DE. With no data the check byte is still sent, as
    // 00.
    QTest::newRow("info request") << 0x09 << QByteArray() << hex("DD 09 00 DE");
    QTest::newRow("read page 0") << 0x40 << hex("00") << hex("DD 40 00 00 DE");
    QTest::newRow("read page 1") << 0x40 << hex("01") << hex("DD 40 01 5E DE");
    // The check of 06 is DD, which would read as a frame start, so it goes out as DF 22. Stuffing
    // therefore has to run after the check byte is computed and has to cover it.
    QTest::newRow("read page 6, check stuffed") << 0x40 << hex("06") << hex("DD 40 06 DF 22 DE");
    QTest::newRow("write page 3, 447 MHz")
        << 0x40 << hex("43 1A A4 AD C0 00 00 00") << hex("DD 40 43 1A A4 AD C0 00 00 00 9A DE");
    QTest::newRow("EF 01 behind D3") << 0x32 << hex("D3 7E C0 06 EF 01 06 6A 7E")
                                     << hex("DD 32 D3 7E C0 06 EF 01 06 6A 7E 67 DE");
    // DD, DE and DF become DF 22, DF 21 and DF 20: an escape followed by the byte's complement.
    // The check is taken over the three bytes before stuffing. The row appends it unescaped, so it
    // relies on that check not being one of the three special values.
    QTest::newRow("data bytes DD DE DF stuffed")
        << 0x32 << hex("DD DE DF") << (hex("DD 32 DF 22 DF 21 DF 20") + char(crc8(hex("DD DE DF"))) + hex("DE"));
}

void tst_nbfi_v4_codec::frame_build()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, frame);
    // Both sides are compared as spaced hex text so that a failure prints readable bytes.
    QCOMPARE(CMD_to_SLIP(quint8(kind), data).toHex(' '), frame.toHex(' '));
}

void tst_nbfi_v4_codec::frame_build_refusesOversizedData()
{
    // 255 data bytes is the largest frame accepted: start, kind, data, check and end make 259
    // bytes, as 'a' needs no stuffing. One byte more gives an empty result instead of a truncated
    // frame.
    QCOMPARE(CMD_to_SLIP(0x32, QByteArray(255, 'a')).size(), 1 + 1 + 255 + 1 + 1);
    QVERIFY(CMD_to_SLIP(0x32, QByteArray(256, 'a')).isEmpty());
}

void tst_nbfi_v4_codec::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Holds one byte per expected frame, in the order of the payloads column, because parse()
    // indexes both with the same counter.
    QTest::addColumn<QByteArray>("kinds");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::newRow("good frame") << hex("DD 40 01 5E DE") << hex("40") << QList<QByteArray>{hex("01")};
    QTest::newRow("wrong check") << hex("DD 40 01 5F DE") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("DD DD restarts") << hex("DD DD 40 01 5E DE") << hex("40") << QList<QByteArray>{hex("01")};
    // An unescaped DD can only be a frame start, so the half-received 40 07 07 is thrown away and
    // the frame behind it survives.
    QTest::newRow("DD inside data restarts")
        << hex("DD 40 07 07 DD 40 01 5E DE") << hex("40") << QList<QByteArray>{hex("01")};
    // The check is taken over the unstuffed byte DE, not over the pair DF 21 that travels on the
    // line.
    QTest::newRow("DF 21 is a data DE") << hex("DD 32 DF 21") + char(crc8(hex("DE"))) + hex("DE") << hex("32")
                                        << QList<QByteArray>{hex("DE")};
    // Kind and end byte alone leave no room for the check byte, so nothing is handed out. Compare
    // 09 00 in the two-frame row, where the check is present and the payload is empty.
    QTest::newRow("no data byte") << hex("DD 40 DE") << QByteArray() << QList<QByteArray>{};
    QTest::newRow("noise before the frame")
        << hex("00 11 DE 22 DD 40 01 5E DE") << hex("40") << QList<QByteArray>{hex("01")};
    QTest::newRow("two frames in one read")
        << hex("DD 40 01 5E DE DD 09 00 DE") << hex("40 09") << QList<QByteArray>{hex("01"), QByteArray()};
    QTest::newRow("stuffed check") << hex("DD 40 06 DF 22 DE") << hex("40") << QList<QByteArray>{hex("06")};
}

void tst_nbfi_v4_codec::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, kinds);
    QFETCH(QList<QByteArray>, payloads);
    type_slip_buf buf;
    const auto frames = SLIP_parse(buf, bytes);
    QCOMPARE(frames.size(), payloads.size());
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(int(frames[i].kind), int(quint8(kinds[i])));
        QCOMPARE(frames[i].payload, payloads[i]);
    }
    // Rejected frames must also bring the receiver back to OUTSIDE, otherwise the bytes of the
    // next read would be added to the broken frame.
    QCOMPARE(buf.state, int(type_slip_buf::OUTSIDE));
}

void tst_nbfi_v4_codec::parse_everySplitGivesTheSameFrames()
{
    // The first payload contains DD, DE and DF and the second frame has a stuffed check byte, so
    // some cuts fall between an escape and the byte it belongs to.
    const QByteArray stream = CMD_to_SLIP(0x10, hex("00 7A 5B 3C A0 80 D3 7E A0 07 DD DE DF 7E")) +
                              CMD_to_SLIP(0x40, hex("06")) + CMD_to_SLIP(0x09, hex("01 02 03 04"));
    // Cuts at 0 and at the full size are included, so one of the two reads is empty there. The
    // receiver state kept in buf has to carry a partial frame, including a pending escape, from
    // one call to the next.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        type_slip_buf buf;
        auto frames = SLIP_parse(buf, stream.left(cut));
        frames += SLIP_parse(buf, stream.mid(cut));
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames[0].payload, hex("00 7A 5B 3C A0 80 D3 7E A0 07 DD DE DF 7E"));
        QCOMPARE(frames[1].payload, hex("06"));
        QCOMPARE(frames[2].payload, hex("01 02 03 04"));
    }
}

void tst_nbfi_v4_codec::settings_pageRead()
{
    ModemRadioSettings s;
    // Values start at index 1 of the reply; the leading byte is not taken as a setting. FE at
    // index 1 becomes -2.
    QVERIFY(s.take_page(0, hex("00 FE 05 1D 03 07 09")));
    QCOMPARE(s.setting_0_1, -2); // one wire byte, sign-extended
    QCOMPARE(s.shared_setting_0_2, 5);
    QCOMPARE(s.setting_0_3, 29);
    QCOMPARE(s.setting_0_4, 3);
    QCOMPARE(int(s.shared_setting_0_5), 7);
    QCOMPARE(int(s.setting_0_6), 9);
    QVERIFY(s.take_page(1, hex("00 FF FF")));
    QCOMPARE(s.setting_1_1, -1);        // always taken
    QCOMPARE(s.shared_setting_0_2, -1); // page 1, read later, always taken
    // Frequencies are four bytes, most significant first: 1A A4 AD C0 is 447000000.
    QVERIFY(s.take_page(3, hex("00 1A A4 AD C0")));
    QCOMPARE(s.first_frequency, 447000000u);
    QVERIFY(s.take_page(5, hex("00 FF 11 22")));
    QCOMPARE(int(s.shared_setting_0_5), 7); // 0xFF keeps it on page 5 too
    QCOMPARE(int(s.setting_5_2), 0x11);
    s.peer_modem_id = 0x12000000;
    // Only the low 24 bits arrive, 7A 5B 3C, and are merged under the 12 that is already in the
    // record.
    QVERIFY(s.take_page(6, hex("00 7A 5B 3C")));
    QCOMPARE(s.peer_modem_id, 0x127A5B3Cu); // the top byte is not touched by the read
    QVERIFY(s.take_page(7, hex("00 44 AB CD")));
    QCOMPARE(int(s.setting_7_1), 0x44);
    QCOMPARE(int(s.setting_7_23), 0xABCD);
}

void tst_nbfi_v4_codec::settings_ffKeepsValue()
{
    ModemRadioSettings s;
    s.setting_0_1 = 12;
    // On page 0 a value byte of FF means no change. Here setting_0_1 stays 12, while the
    // set_FastDL call that follows overwrites it with 3.
    QVERIFY(s.take_page(0, hex("00 FF FF FF FF FF FF")));
    QCOMPARE(s.setting_0_1, 12);
    s.set_FastDL(447000000, 1);
    QCOMPARE(s.setting_0_1, 3);
}

void tst_nbfi_v4_codec::settings_shortReplyLeavesRecord()
{
    // One byte less than each page needs, indexed by page number: page 0 needs 7 bytes, page 2
    // needs 2.
    const int too_short[ModemRadioSettings::PAGE_COUNT] = {6, 2, 1, 4, 4, 3, 3, 3};
    for (int page = 0; page < ModemRadioSettings::PAGE_COUNT; ++page) {
        ModemRadioSettings s;
        QVERIFY(!s.take_page(page, QByteArray(too_short[page], '\x01')));
        // A new record writes seven zero bytes behind the page byte. Since the refused reply is
        // made of 01 bytes, a partly taken reply would show up here.
        QCOMPARE(s.page_write_data(page).mid(1), QByteArray(7, '\0'));
        QVERIFY(s.take_page(page, QByteArray(too_short[page] + 1, '\x01')));
    }
}

void tst_nbfi_v4_codec::settings_fastDlWrite()
{
    ModemRadioSettings s;
    // Distinct values tell apart what set_FastDL replaces from what it must carry over from the
    // modem.
    s.take_page(0, hex("00 01 02 03 04 05 06"));
    s.take_page(5, hex("00 05 52 53"));
    s.take_page(7, hex("00 71 72 73"));
    s.set_FastDL(447000000, 0x7A5B3C);
    // Byte 0 is 40 plus the page number and the rest is padded with zeros to 8 bytes. FastDL sets
    // 03, 1D and 03; the bytes 02, 05 and 06 come from the page read before.
    QCOMPARE(s.page_write_data(0), hex("40 03 02 1D 03 05 06 00"));
    // The 02 was read from page 0: the shared setting is one field written to both pages.
    QCOMPARE(s.page_write_data(1), hex("41 00 02 00 00 00 00 00"));
    QCOMPARE(s.page_write_data(2), hex("42 80 00 00 00 00 00 00"));
    QCOMPARE(s.page_write_data(3), hex("43 1A A4 AD C0 00 00 00"));
    QCOMPARE(s.page_write_data(4), hex("44 1A A4 AD C0 00 00 00"));
    QCOMPARE(s.page_write_data(5), hex("45 05 52 53 00 00 00 00"));
    QCOMPARE(s.page_write_data(6), hex("46 7A 5B 3C 00 00 00 00"));
    QCOMPARE(s.page_write_data(7), hex("47 71 72 73 00 00 00 00"));
}

void tst_nbfi_v4_codec::radio_packet_data()
{
    QTest::addColumn<uint>("peer");
    QTest::addColumn<QByteArray>("answerBefore");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("answerAfter");
    const int dropped = int(RadioPacketResult::Dropped);
    const int held = int(RadioPacketResult::Held);
    const int accepted = int(RadioPacketResult::Accepted);
    // Five bytes end at the part byte and carry no data. The packet is dropped, yet it still
    // empties the answer collected so far.
    QTest::newRow("5 bytes clears the answer")
        << 0x7A5B3Cu << hex("AA") << hex("00 7A 5B 3C 20") << dropped << QByteArray();
    QTest::newRow("6 bytes, part 0x20 appends one byte")
        << 0x7A5B3Cu << hex("AA") << hex("00 7A 5B 3C 20 BB") << accepted << hex("AA BB");
    QTest::newRow("another modem id") << 0x7A5B3Cu << hex("AA") << hex("00 7A 5B 3D A0 80 D3") << dropped << hex("AA");
    // The packet carries a 24-bit id. The peer id is compared whole and not cut to 24 bits, so
    // 017A5B3C differs from 7A5B3C.
    QTest::newRow("id of 24 bits or more never matches")
        << 0x017A5B3Cu << hex("AA") << hex("00 7A 5B 3C A0 80 D3") << dropped << hex("AA");
    QTest::newRow("single part") << 0x7A5B3Cu << hex("AA") << hex("00 7A 5B 3C A0 80 D3 7E") << accepted
                                 << hex("D3 7E");
    // After part byte A1 the data starts at index 8, against index 6 for A0. Both replace the old
    // answer; A1 reports Held because further parts are still to come.
    QTest::newRow("first of several parts")
        << 0x7A5B3Cu << hex("AA") << hex("00 7A 5B 3C A1 00 11 22 D3 7E") << held << hex("D3 7E");
    QTest::newRow("other part type") << 0x7A5B3Cu << hex("AA") << hex("00 7A 5B 3C 40 00 EF 40 01") << accepted
                                     << hex("EF 40 01");
}

void tst_nbfi_v4_codec::radio_packet()
{
    QFETCH(uint, peer);
    QFETCH(QByteArray, answerBefore);
    QFETCH(QByteArray, packet);
    QFETCH(int, result);
    QFETCH(QByteArray, answerAfter);
    QByteArray answer = answerBefore;
    QCOMPARE(int(take_radio_packet(answer, packet, peer)), result);
    QCOMPARE(answer, answerAfter);
}

} // namespace tst_nbfi_v4_codec

// The class has Q_OBJECT inside a .cpp file, so the generated .moc file has to be included after
// the class definition.
KESTOR_TEST_MAIN(tst_nbfi_v4_codec::tst_nbfi_v4_codec)
#include "tst_nbfi_v4_codec.moc"
