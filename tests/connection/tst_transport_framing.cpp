#include <QtTest>

#include "connection/at_answer.h"
#include "connection/hdlc_framing.h"
#include "connection/tcp_hdlc_connector.h"

namespace tst_transport_framing {

using hdlc_framing::Format;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Feeds the stream to the reassembly in the given pieces and collects every frame that comes out.
QList<QByteArray> reassemble(const QList<QByteArray> &pieces, Format format)
{
    QByteArray buffer;
    QList<QByteArray> frames;
    for (const QByteArray &piece : pieces) {
        buffer.append(piece);
        while (auto frame = hdlc_framing::take_frame(buffer, format))
            frames.append(*frame);
    }
    return frames;
}

// A DLMS-like HDLC frame with a valid FCS and the given information bytes.
QByteArray hdlc_frame(const QByteArray &info)
{
    const int length = 2 + 1 + 1 + 1 + (info.isEmpty() ? 0 : 2 + info.size()) + 2;
    QByteArray body;
    body.append(char(0xA0 | ((length >> 8) & 0x07)));
    body.append(char(length & 0xFF));
    body.append(char(0x21)); // destination
    body.append(char(0x03)); // source
    body.append(char(0x10)); // control
    if (!info.isEmpty()) {
        const uint16_t hcs = static_cast<uint16_t>(~hdlc_framing::fcs16_raw(body.constData(), body.size()));
        body.append(char(hcs & 0xFF));
        body.append(char(hcs >> 8));
        body.append(info);
    }
    const uint16_t fcs = static_cast<uint16_t>(~hdlc_framing::fcs16_raw(body.constData(), body.size()));
    body.append(char(fcs & 0xFF));
    body.append(char(fcs >> 8));
    return char(0x7E) + body + char(0x7E);
}

} // namespace

class TestTransportFraming : public QObject
{
    Q_OBJECT
private slots:
    void pseudoHdlcFrame_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray() << hex("7EC004C9837E");
        QTest::newRow("EF 01") << hex("EF01") << hex("7EC006EF01066A7E");
    }
    void pseudoHdlcFrame()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        TCP_HDLC_Connector connector; // any transport builds the frame
        QCOMPARE(connector.TERVO5_to_HDLC(payload).toHex(), expected.toHex());
        QVERIFY(hdlc_framing::pseudo_hdlc_fcs_ok(expected));
        QCOMPARE(hdlc_framing::pseudo_hdlc_payload(expected), payload);
    }

    void pseudoHdlcLongPayload()
    {
        const QByteArray payload(252, char(0x5A));
        const QByteArray frame = hdlc_framing::tervo5_to_pseudo_hdlc(payload);
        QCOMPARE(frame.left(3).toHex(), QByteArray("7ec100"));
        QCOMPARE(frame.size(), 258);
        QCOMPARE(hdlc_framing::fcs16_raw(frame.constData() + 1, frame.size() - 2), hdlc_framing::kFcsGood);
    }

    void completenessTest_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<bool>("complete");
        QTest::newRow("seven bytes, length 5") << hex("7EA0050102037E") << true;
        QTest::newRow("five bytes ending in a flag") << hex("7EA003017E") << false;
        QTest::newRow("last byte not a flag") << hex("7EA005010203FF") << false;
        QTest::newRow("two frames back to back") << hex("7EA0050102037E7EA0050102037E") << false;
        QTest::newRow("one byte short") << hex("7EA00601027E") << false;
    }
    void completenessTest()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(bool, complete);
        QCOMPARE(hdlc_framing::is_complete_frame(buffer), complete);
    }

    // Every stream is cut at every possible place (and once byte by byte); the frames that come out must not
    // depend on where the reads ended.
    void reassemblyOverEverySplit_data()
    {
        const QByteArray a = hdlc_frame(hex("E6E700C401C1000906"));
        const QByteArray b = hdlc_frame(hex("E6E700C401C100090412345678"));
        // A frame whose FCS holds a 0x7E: search the information byte that makes it so.
        QByteArray with_flag_in_fcs;
        for (int i = 0; i < 256 && with_flag_in_fcs.isEmpty(); ++i) {
            QByteArray f = hdlc_frame(hex("E6E700C401C10011") + char(i));
            if (f.at(f.size() - 3) == char(0x7E) || f.at(f.size() - 2) == char(0x7E))
                with_flag_in_fcs = f;
        }
        QVERIFY(!with_flag_in_fcs.isEmpty());

        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::newRow("one frame") << a << QList<QByteArray>{a};
        QTest::newRow("garbage before the flag") << hex("0102FFA0") + a << QList<QByteArray>{a};
        QTest::newRow("two frames in one read") << a + b << QList<QByteArray>{a, b};
        QTest::newRow("flag run between frames") << a + hex("7E7E") + b << QList<QByteArray>{a, b};
        QTest::newRow("0x7E inside the FCS") << with_flag_in_fcs + a << QList<QByteArray>{with_flag_in_fcs, a};
        QTest::newRow("garbage with a flag before the frame") << hex("337E12") + a << QList<QByteArray>{a};
        QTest::newRow("short frame of the base") << hex("7EA0050102037E") << QList<QByteArray>{hex("7EA0050102037E")};
        QTest::newRow("garbage between frames") << a + hex("5566") + b << QList<QByteArray>{a, b};
        QTest::newRow("incomplete tail kept back") << a + b.left(6) << QList<QByteArray>{a};
    }
    void reassemblyOverEverySplit()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, frames);
        QCOMPARE(reassemble({stream}, Format::Hdlc), frames);
        for (int cut = 1; cut < stream.size(); ++cut)
            QCOMPARE(reassemble({stream.left(cut), stream.mid(cut)}, Format::Hdlc), frames);
        for (int first = 1; first < stream.size(); ++first)
            for (int second = first + 1; second < stream.size(); ++second)
                QCOMPARE(reassemble({stream.left(first), stream.mid(first, second - first), stream.mid(second)},
                                    Format::Hdlc),
                         frames);
        QList<QByteArray> bytes;
        for (char c : stream)
            bytes.append(QByteArray(1, c));
        QCOMPARE(reassemble(bytes, Format::Hdlc), frames);
    }

    void incompleteFrameStaysInBuffer()
    {
        QByteArray buffer = hex("7EA0070102");
        QVERIFY(!hdlc_framing::take_frame(buffer, Format::Hdlc));
        QCOMPARE(buffer, hex("7EA0070102"));
    }

    // The bootloader reply is complete by its length, not by the first trailing 0x7E.
    void pseudoReplyByLength_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("EF 01") << hex("EF01");
        QTest::newRow("flag inside the payload") << hex("EF7E7E01");
        QTest::newRow("L above 256") << QByteArray(300, char(0x42));
        QTest::newRow("empty") << QByteArray();
    }
    void pseudoReplyByLength()
    {
        QFETCH(QByteArray, payload);
        const QByteArray frame = hdlc_framing::tervo5_to_pseudo_hdlc(payload);
        for (int cut = 1; cut < frame.size(); ++cut) {
            const QList<QByteArray> out = reassemble({frame.left(cut), frame.mid(cut)}, Format::PseudoHdlc);
            QCOMPARE(out.size(), 1);
            QCOMPARE(hdlc_framing::pseudo_hdlc_payload(out.first()), payload);
            QVERIFY(hdlc_framing::pseudo_hdlc_fcs_ok(out.first()));
        }
    }

    void pseudoReplyWithDamagedFcs()
    {
        QByteArray frame = hex("7EC006EF01066A7E");
        frame[3] = char(0xEE);
        QVERIFY(!hdlc_framing::pseudo_hdlc_fcs_ok(frame));
    }

    // A peer that floods the link with flags or garbage costs one pass over the bytes (the old front-dropping scan
    // needed minutes for 4 MiB, longer than this test may run), keeps at most one frame's worth in the buffer and
    // still lets the next frame through.
    void floodThenFrame_data()
    {
        constexpr int kFlood = 4 * 1024 * 1024;
        QTest::addColumn<QByteArray>("flood");
        QTest::addColumn<int>("format");
        const QByteArray starts = QByteArray("\x7e\xa7\xff", 3).repeated(kFlood / 3); // longest frame, never closed
        for (auto [name, format] : {std::pair{"HDLC", Format::Hdlc}, std::pair{"pseudo-HDLC", Format::PseudoHdlc},
                                    std::pair{"dongle", Format::Dongle}}) {
            QTest::addRow("%s, flags", name) << QByteArray(kFlood, char(0x7E)) << int(format);
            QTest::addRow("%s, no flag", name) << QByteArray(kFlood, char(0x55)) << int(format);
            QTest::addRow("%s, short starts", name)
                << QByteArray("\x7e\xa0\x01", 3).repeated(kFlood / 3) << int(format);
            QTest::addRow("%s, longest starts", name) << starts << int(format);
        }
    }
    void floodThenFrame()
    {
        QFETCH(QByteArray, flood);
        QFETCH(int, format);
        const auto fmt = Format(format);
        QByteArray buffer = flood;
        QByteArray dropped;
        QVERIFY(!hdlc_framing::take_frame(buffer, fmt, &dropped));
        QVERIFY(buffer.size() <= hdlc_framing::kMaxFrameSize);
        QCOMPARE(dropped.size() + buffer.size(), flood.size());
        QVERIFY(flood.startsWith(dropped));

        const QByteArray frame = fmt == Format::PseudoHdlc ? hdlc_framing::tervo5_to_pseudo_hdlc(hex("EF01"))
                                                           : hdlc_frame(hex("E6E700C401C1000906"));
        // The frame must come out whatever the flood left behind; a dangling long start swallows at most what
        // its length covers, so the frame is sent once more after that much filler.
        buffer.append(frame);
        buffer.append(QByteArray(hdlc_framing::kMaxFrameSize, char(0x7E)));
        buffer.append(frame);
        QList<QByteArray> out;
        while (auto taken = hdlc_framing::take_frame(buffer, fmt))
            out.append(*taken);
        QVERIFY(out.contains(frame));
    }

    // The dongle mode of the NB-Fi v5 modem takes DLMS frames and bootloader replies by their 11-bit length.
    void dongleFormat_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("DLMS frame") << hdlc_frame(hex("E6E700C401C1000906"));
        QTest::newRow("bootloader reply") << hdlc_framing::tervo5_to_pseudo_hdlc(hex("EF7E01"));
        QTest::newRow("other format byte") << hex("7E0005AABBCC7E");
    }
    void dongleFormat()
    {
        QFETCH(QByteArray, frame);
        QCOMPARE(reassemble({hex("33447E") + frame + frame.left(4)}, Format::Dongle), QList<QByteArray>{frame});
    }

    // The receive buffer of the AT links never holds more than its cap: an oversized answer is dropped up to its
    // "OK" line (also when that line is split between reads), what follows is kept, and each oversized answer is
    // reported once.
    void atAnswerCap_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<int>("reports");
        const QByteArray big(20, 'x');
        QTest::newRow("short answer kept") << QList<QByteArray>{"12\r\nOK\r\n"} << QByteArray("12\r\nOK\r\n") << 0;
        QTest::newRow("exactly the cap") << QList<QByteArray>{QByteArray(16, 'y')} << QByteArray(16, 'y') << 0;
        QTest::newRow("oversized, then the next answer")
            << QList<QByteArray>{big, big + "\r\n", "OK\r\n12\r\nOK\r\n"} << QByteArray("12\r\nOK\r\n") << 1;
        QTest::newRow("end marker split")
            << QList<QByteArray>{big + "\r\nO", "K\r", "\nAT"} << QByteArray("AT") << 1;
        QTest::newRow("two oversized answers in one read")
            << QList<QByteArray>{big + "\r\nOK\r\n" + big + "\r\nOK\r\nAT"} << QByteArray("AT") << 1;
        QTest::newRow("oversized with no end yet") << QList<QByteArray>{big + "\r\nO"} << QByteArray("\nO") << 1;
        // Only a line that is exactly "OK" ends an answer.
        QTest::newRow("value ending in OK does not end it")
            << QList<QByteArray>{big + "BOOK\r\n", "12\r\nOK\r\n34"} << QByteArray("34") << 1;
        QTest::newRow("OK line split after a dropped line")
            << QList<QByteArray>{big, "x\r\n", "OK\r\n34"} << QByteArray("34") << 1;
        QTest::newRow("OK after a dropped part of a line")
            << QList<QByteArray>{big, "OK\r\n", "\r\nOK\r\n34"} << QByteArray("34") << 1;
        // A null read stands for a command going out: a run with no end of its own ends there, and the answer to
        // the command comes whole.
        QTest::newRow("run without end, then a command")
            << QList<QByteArray>{big, big, QByteArray(), "AT+X\r\n12\r\nOK\r\n"} << QByteArray("AT+X\r\n12\r\nOK\r\n")
            << 1;
        QTest::newRow("run ending in a line end, then a command")
            << QList<QByteArray>{big + "\r\n", QByteArray(), "12\r\nOK\r\n"} << QByteArray("12\r\nOK\r\n") << 1;
        QTest::newRow("run whose OK has begun, then a command")
            << QList<QByteArray>{big + "\r\nOK\r", QByteArray(), "\n12\r\nOK\r\n"} << QByteArray("12\r\nOK\r\n")
            << 1;
        QTest::newRow("rest of a cut run, then the answer")
            << QList<QByteArray>{big, QByteArray(), big, big + "\r\nOK\r\n12\r\nOK\r\n"} << QByteArray("12\r\nOK\r\n")
            << 1;
        QTest::newRow("a run after whole answers is reported again")
            << QList<QByteArray>{big, QByteArray(), "12\r\nOK\r\n", big} << QByteArray() << 2;
        QTest::newRow("command after whole answers changes nothing")
            << QList<QByteArray>{"12\r\n", QByteArray(), "OK\r\n"} << QByteArray("12\r\nOK\r\n") << 0;
    }
    void atAnswerCap()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QByteArray, kept);
        QFETCH(int, reports);
        QByteArray buffer;
        at_answer::CapState overflow;
        int seen = 0;
        for (const QByteArray &read : reads) {
            if (read.isNull()) {
                at_answer::command_sent(buffer, overflow);
                continue;
            }
            seen += at_answer::append_capped(buffer, read, overflow, 16) ? 1 : 0;
            QVERIFY(buffer.size() <= 16);
        }
        QCOMPARE(buffer, kept);
        QCOMPARE(seen, reports);
    }
};

} // namespace tst_transport_framing

KESTOR_TEST_MAIN(tst_transport_framing::TestTransportFraming)
#include "tst_transport_framing.moc"
