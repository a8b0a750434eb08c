// HDLC framing: check sequences, address fields, the stream receiver and segmentation, against vectors worked
// out by hand.
#include "capture.h"
#include "cosem/cosem.h"

#include <QtTest>

namespace tst_cosem_hdlc {

using namespace cosem;

namespace {

// The result of fromHex is not looked at, so the literals given here have to be well-formed hex.
Bytes b(const char *text)
{
    Bytes out;
    fromHex(text, out);
    return out;
}

} // namespace

// Where a meter is needed, an HdlcStation built with true as its last argument plays it and its
// frames go straight into the Client, so no transport is involved. Stations built with false take
// the client's side.
class TestCosemHdlc : public QObject
{
    Q_OBJECT

private slots:
    void fcsOfCheckString()
    {
        const char *s = "123456789";
        // 0x906E is the published check value of CRC-16/X-25, the sequence HDLC uses, for these
        // nine digits.
        QCOMPARE(int(fcs16(reinterpret_cast<const uint8_t *>(s), 9)), 0x906E);
    }

    void serverAddresses_data()
    {
        QTest::addColumn<int>("physical");
        QTest::addColumn<int>("rc");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("field");
        // Logical address 1 goes above the physical one: 1 * 128 + 17 = 145. On the wire each byte
        // holds seven bits shifted left by one, and bit 0 marks the last byte: 1 gives 02, and 17
        // gives 0x22 + 1 = 23.
        QTest::newRow("17") << 17 << int(Ok) << 145u << "02 23";
        QTest::newRow("127") << 127 << int(Ok) << 255u << "02 FF";
        // From 128 on, each half needs 14 bits and the field grows to four bytes. The value is 1 *
        // 16384 + 128 = 16512; the halves split into 0, 1 and 1, 0, giving 00 02 02 01.
        QTest::newRow("128") << 128 << int(Ok) << 16512u << "00 02 02 01";
        QTest::newRow("200") << 200 << int(Ok) << 16584u << "00 02 02 91";
        QTest::newRow("16383") << 16383 << int(Ok) << 32767u << "00 02 FE FF";
        // 16383 is the largest number that fits in 14 bits, so 16384 is refused.
        QTest::newRow("16384") << 16384 << int(InvalidParameter) << 0u << "";
        QTest::newRow("negative") << -1 << int(InvalidParameter) << 0u << "";
    }
    void serverAddresses()
    {
        QFETCH(int, physical);
        QFETCH(int, rc);
        QFETCH(uint, value);
        QFETCH(QString, field);
        HdlcAddress a;
        QCOMPARE(serverAddress(1, physical, a), rc);
        // Refused addresses have no value or field to compare.
        if (rc != Ok)
            return;
        QCOMPARE(uint(a.value), value);
        Bytes out;
        QVERIFY(encodeHdlcAddress(a, out));
        QCOMPARE(hex(out), field);
    }

    void snrmFrames_data()
    {
        QTest::addColumn<int>("physical");
        QTest::addColumn<QString>("frame");
        // A0 08 holds the frame type and the length, 8 bytes between the flags. Then come the
        // server 02 23, the client 16 as 21, SNRM 93 and the check sequence BD 64. With no
        // information field there is no separate header check.
        QTest::newRow("2-byte server address") << 17 << "7E A0 08 02 23 21 93 BD 64 7E";
    }
    void snrmFrames()
    {
        QFETCH(int, physical);
        QFETCH(QString, frame);
        Client c;
        QCOMPARE(c.setServerAddress(1, physical), int(Ok));
        Frames out;
        QCOMPARE(c.snrmRequest(out), int(Ok));
        QCOMPARE(hex(out.at(0)), frame);
    }

    void fourByteServerAddressRoundTrip()
    {
        Client c;
        QCOMPARE(c.setServerAddress(1, 200), int(Ok));
        Frames out;
        c.snrmRequest(out);
        // The destination starts at offset 3, after the flag and the two format bytes.
        QCOMPARE(hex(Bytes(out[0].begin() + 3, out[0].begin() + 7)), QString("00 02 02 91"));
        size_t used = 0;
        HdlcFrame f;
        QCOMPARE(parseHdlcFrame(out[0].data(), out[0].size(), used, f), int(Ok));
        QCOMPARE(f.destination.value, 16584u);
        // The size travels with the value, because the parser learns the field's length only from
        // the end marks in its bytes.
        QCOMPARE(f.destination.size, 4);
        QCOMPARE(f.type(), HdlcFrameType::SNRM);
        QVERIFY(f.info.empty());
    }

    void frameTypes_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("type");
        // A clear bit 0 is enough to make an I-frame; the remaining bits hold the counters and the
        // poll bit.
        QTest::newRow("I") << 0x32 << int(HdlcFrameType::I);
        // The low four bits tell these three apart: 1, 5 and 9. The top three carry N(R), here 2,
        // and must not affect the type.
        QTest::newRow("RR") << 0x51 << int(HdlcFrameType::RR);
        QTest::newRow("RNR") << 0x55 << int(HdlcFrameType::RNR);
        QTest::newRow("REJ") << 0x59 << int(HdlcFrameType::REJ);
        QTest::newRow("SNRM") << 0x93 << int(HdlcFrameType::SNRM);
        // DISC differs from the RR above in bit 1 alone, 0x53 against 0x51, so both low bits have
        // to be examined.
        QTest::newRow("DISC") << 0x53 << int(HdlcFrameType::DISC);
        QTest::newRow("UA") << 0x73 << int(HdlcFrameType::UA);
        QTest::newRow("DM") << 0x1F << int(HdlcFrameType::DM);
        QTest::newRow("FRMR") << 0x97 << int(HdlcFrameType::FRMR);
    }
    void frameTypes()
    {
        QFETCH(int, control);
        QFETCH(int, type);
        HdlcFrame f;
        f.control = uint8_t(control);
        QCOMPARE(int(f.type()), type);
    }

    // The client's answer to refused frames.
    void refusals_data()
    {
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("rc");
        // REJ and RNR share one result code, while FRMR and DM each have their own.
        QTest::newRow("REJ") << 0x19 << int(FrameRejected);
        QTest::newRow("RNR") << 0x15 << int(FrameRejected);
        QTest::newRow("FRMR") << 0x97 << int(UnacceptableFrame);
        QTest::newRow("DM") << 0x1F << int(DisconnectedMode);
    }
    void refusals()
    {
        QFETCH(int, control);
        QFETCH(int, rc);
        HdlcFrame f;
        // Addressed from server 1 to client 16, the defaults of a new Client; with other addresses
        // the frame would be passed over instead of being reported.
        f.destination = HdlcAddress{16, 1};
        f.source = HdlcAddress{1, 1};
        f.control = uint8_t(control);
        Bytes frame;
        QCOMPARE(encodeHdlcFrame(f, frame), int(Ok));
        Client c;
        Reply reply;
        QCOMPARE(c.getData(frame, reply), rc);
    }

    // A 0x7E inside the data or the FCS must not cut the frame: the length comes from the format field.
    void flagInsideFrame()
    {
        HdlcFrame f;
        f.destination = HdlcAddress{16, 1};
        f.source = HdlcAddress{1, 1};
        f.control = 0x10;
        // The field ends in three flag bytes, so a receiver that stopped at the first 7E would cut
        // it short.
        f.info = b("E6 E7 00 C4 01 C1 00 09 03 7E 7E 7E");
        Bytes frame;
        encodeHdlcFrame(f, frame);
        HdlcReceiver rx;
        rx.feed(frame);
        HdlcFrame out;
        QCOMPARE(rx.next(out), int(Ok));
        QCOMPARE(hex(out.info), hex(f.info));
        // Look for a frame whose FCS itself holds 0x7E and parse it too.
        int found = 0;
        // Varies the last data byte until one of the two check bytes just before the closing flag
        // comes out as 7E.
        for (int v = 0; v < 256 && !found; ++v) {
            f.info = Bytes{0xE6, 0xE7, 0x00, uint8_t(v)};
            encodeHdlcFrame(f, frame);
            if (frame[frame.size() - 2] == 0x7E || frame[frame.size() - 3] == 0x7E) {
                // Stores v + 1 so that a hit at v = 0 also counts as found.
                found = v + 1;
                size_t used = 0;
                QCOMPARE(parseHdlcFrame(frame.data(), frame.size(), used, out), int(Ok));
                QCOMPARE(used, frame.size());
            }
        }
        // Fails if no value gave such a check sequence, since the case would then have gone
        // untested.
        QVERIFY(found);
    }

    void receiverResynchronises()
    {
        const Bytes good = b("7E A0 1E 21 03 73 C3 7A 81 80 12 05 01 80 06 01 80 07 04 00 00 00 01 08 04 00 00 00 01 "
                             "53 3B 7E");
        Bytes bad = good;
        // Byte 10 lies behind the header and its check sequence, so the header still passes and
        // the length is believed; the error only shows at the end of the frame.
        bad[10] ^= 0x01; // damaged information field: FCS mismatch
        Bytes stream = b("00 11 7E 7E 55");
        append(stream, bad);
        append(stream, b("FF"));
        // A noise header announcing 126 bytes must not hold back the good frame behind it.
        append(stream, b("7E A0 7E 55"));
        append(stream, good);
        HdlcReceiver rx;
        HdlcFrame f;
        int frames = 0, dropped = 0;
        for (uint8_t byte : stream) {
            rx.feed(&byte, 1);
            // Asks until the receiver needs more input, because one byte can settle more than one
            // result: a false header may be given up and a frame behind it delivered.
            for (;;) {
                const int rc = rx.next(f);
                if (rc == FrameIncomplete)
                    break;
                if (rc == InvalidChecksum)
                    ++dropped;
                else if (rc == Ok)
                    ++frames;
                else
                    QFAIL("unexpected result");
            }
        }
        QCOMPARE(frames, 1);
        QCOMPARE(dropped, 1);
        QCOMPARE(f.type(), HdlcFrameType::UA);
        // The damaged frame is counted, but the noise around it is not.
        QCOMPARE(rx.droppedFrames(), size_t(1));
    }

    void clientReportsBadChecksum()
    {
        Bytes frame = b("7E A0 1E 21 03 73 C3 7A 81 80 12 05 01 80 06 01 80 07 04 00 00 00 01 08 04 00 00 00 01 53 "
                        "3B 7E");
        // Inverts the second byte of the check sequence, just before the closing flag.
        frame[frame.size() - 2] ^= 0xFF;
        Client c;
        Reply reply;
        size_t used = 0;
        QCOMPARE(c.getData(frame, reply, &used), int(InvalidChecksum));
        // The bad frame is reported as used in full, so a caller can discard it and read on behind
        // it.
        QCOMPARE(used, frame.size());
        // Incomplete: half a frame waits for the rest.
        frame[frame.size() - 2] ^= 0xFF;
        // The second XOR restored the frame. Ten bytes hold a complete header but not the
        // announced length.
        Bytes half(frame.begin(), frame.begin() + 10);
        QCOMPARE(c.getData(half, reply, &used), int(FrameIncomplete));
        // The buffer is passed again from its start, not just the remaining bytes.
        QCOMPARE(c.getData(frame, reply, &used), int(Ok));
    }

    // Frames of other stations (an echo of our own request on a shared line) are passed over.
    void echoIsSkipped()
    {
        Client c;
        Frames out;
        c.snrmRequest(out);
        Bytes stream = out[0];
        // The meter's UA follows directly behind the echo in one buffer, so a single call has to
        // skip the first frame and take the second.
        append(stream, b("7E A0 1E 21 03 73 C3 7A 81 80 12 05 01 80 06 01 80 07 04 00 00 00 01 08 04 00 00 00 01 53 "
                         "3B 7E"));
        Reply reply;
        QCOMPARE(c.getData(stream, reply), int(Ok));
        QCOMPARE(reply.frameType(), HdlcFrameType::UA);
        // An echo on its own means "keep waiting", not an error.
        QCOMPARE(c.getData(out[0], reply), int(FrameIncomplete));
    }

    // Long requests are cut into segments of the information field length (110 after the UA), each an I-frame with
    // the next N(S) and the segmentation bit on all but the last.
    void segmentation()
    {
        HdlcStation st(HdlcAddress{16, 1}, HdlcAddress{1, 1}, false);
        // The limit applies to the information field, which also holds the 3-byte LLC header: 250
        // + 3 = 253 bytes, cut into 110, 110 and 33.
        st.setMaxInfoTransmit(110);
        Bytes apdu(250, 0x5A);
        const auto frames = st.informationFrames(apdu);
        QCOMPARE(frames.size(), size_t(3)); // 253 bytes with the LLC header
        Bytes joined;
        for (size_t i = 0; i < frames.size(); ++i) {
            size_t used = 0;
            HdlcFrame f;
            QCOMPARE(parseHdlcFrame(frames[i].data(), frames[i].size(), used, f), int(Ok));
            QCOMPARE(f.segmented, i + 1 < frames.size());
            QCOMPARE(f.sendSequence(), int(i));
            QVERIFY(f.info.size() <= 110);
            append(joined, f.info);
        }
        // The LLC header stands once, at the front of the first segment; E6 E6 marks a request and
        // E6 E7 a response.
        QCOMPARE(hex(Bytes(joined.begin(), joined.begin() + 3)), QString("E6 E6 00"));
        QCOMPARE(joined.size(), size_t(253));
    }

    // A server station reassembles a segmented request and answers with a segmented response that the client
    // puts back together.
    void serverSegmentsAnswer()
    {
        Client c;
        Frames out;
        c.snrmRequest(out);
        HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        // Server frames are built by hand in the order a real link would see them: the UA has to
        // reach the client before the first I-frame.
        const Bytes ua = server.unnumbered(hdlc::UA, encodeHdlcParameters(HdlcParameters{}));
        Reply reply;
        QCOMPARE(c.getData(ua, reply), int(Ok));
        QCOMPARE(c.parseUaResponse(reply), int(Ok));
        std::vector<Value> items;
        // Each element takes 5 bytes, a tag and four value bytes, so the array alone is over 500
        // bytes. In 40-byte fields that makes more than eight segments, enough for the 3-bit
        // counters to wrap.
        for (int i = 0; i < 100; ++i)
            items.push_back(Value::uint32(uint32_t(i * 1000)));
        const Value value = Value::array(items);
        server.setMaxInfoTransmit(40);
        auto frames = server.informationFrames(encodeGetResponseNormal(value));
        QVERIFY(frames.size() > 5);
        reply.clear();
        for (size_t i = 0; i < frames.size(); ++i) {
            QCOMPARE(c.getData(frames[i], reply), int(Ok));
            if (i + 1 < frames.size()) {
                // Frame, unlike a pending block, means that only the rest of the current HDLC
                // transfer is missing.
                QCOMPARE(reply.moreData(), MoreData::Frame);
                QCOMPARE(c.receiverReady(reply, out), int(Ok));
                size_t used = 0;
                HdlcFrame rr;
                QCOMPARE(parseHdlcFrame(out[0].data(), out[0].size(), used, rr), int(Ok));
                QCOMPARE(rr.type(), HdlcFrameType::RR);
                // N(R) names the next frame expected, modulo 8: 1 after the first segment and 0
                // again after the eighth.
                QCOMPARE(rr.receiveSequence(), int(i + 1) & 7);
            }
        }
        QVERIFY(reply.isComplete());
        QVERIFY(reply.value() == value);
    }

    // A segment the meter sends twice (our RR was lost) is taken once; the answer stays whole.
    void repeatedSegmentTakenOnce()
    {
        Client c;
        Frames out;
        c.snrmRequest(out);
        HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        Reply reply;
        QCOMPARE(c.getData(server.unnumbered(hdlc::UA), reply), int(Ok));
        QCOMPARE(c.parseUaResponse(reply), int(Ok));
        const Value value = Value::octetString(Bytes(150, 0x42));
        // The 150 octets with their headers need three 60-byte fields, which gives a middle
        // segment to repeat.
        server.setMaxInfoTransmit(60);
        const auto frames = server.informationFrames(encodeGetResponseNormal(value));
        QCOMPARE(frames.size(), size_t(3));
        reply.clear();
        QCOMPARE(c.getData(frames[0], reply), int(Ok));
        QCOMPARE(c.getData(frames[1], reply), int(Ok));
        // The repeat is not an error: the client still asks for more, so the caller acknowledges
        // again and the meter can move on.
        QCOMPARE(c.getData(frames[1], reply), int(Ok));
        QCOMPARE(reply.moreData(), MoreData::Frame);
        QCOMPARE(c.getData(frames[2], reply), int(Ok));
        QVERIFY(reply.isComplete());
        // Segment data appended twice would make the value differ here.
        QVERIFY(reply.value() == value);
    }

    // A received I-frame whose N(S) repeats the last one taken (a relaying link delivered it twice, or the peer sent
    // it again) is a repeat: a whole information field gives RepeatedFrame and no APDU, a segment being joined is
    // acknowledged again; V(R) stays, and the next frame in sequence is taken.
    void repeatedInformationFrameIsDropped_data()
    {
        QTest::addColumn<bool>("segmented");
        QTest::newRow("whole information field") << false;
        QTest::newRow("segment of an information field") << true;
    }
    void repeatedInformationFrameIsDropped()
    {
        QFETCH(bool, segmented);
        HdlcStation client(HdlcAddress{16, 1}, HdlcAddress{1, 1}, false);
        HdlcStation meter(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        meter.setMaxInfoTransmit(16);
        // 40 bytes plus the 3-byte LLC header need three fields of 16, 16 and 11 bytes; the short
        // APDU fits in one.
        const Bytes first = segmented ? Bytes(40, 0x11) : Bytes{0xC4, 0x01, 0xC1, 0x00, 0x11, 0x05};
        const Bytes second{0xC4, 0x01, 0xC2, 0x00, 0x11, 0x06};
        std::vector<Bytes> frames = meter.informationFrames(first);
        // Both APDUs are cut up before anything is delivered, so the second continues the N(S)
        // count of the first.
        const std::vector<Bytes> next = meter.informationFrames(second);
        HdlcReceiver rx;
        // Each call feeds one whole frame, so a single next() is enough to get it back.
        auto parsed = [&rx](const Bytes &bytes) {
            rx.feed(bytes);
            HdlcFrame f;
            rx.next(f);
            return f;
        };
        Bytes apdu;
        QCOMPARE(client.collect(parsed(frames[0]), apdu), segmented ? int(FrameIncomplete) : int(Ok));
        const int vr = client.receiveCounter();
        // Emptied so that data wrongly handed out for the repeat would show. Clearing it loses
        // nothing of a segmented field, whose collected part is kept in the station until the last
        // segment.
        apdu.clear();
        QCOMPARE(client.collect(parsed(frames[0]), apdu), segmented ? int(FrameIncomplete) : int(RepeatedFrame));
        QVERIFY(apdu.empty());
        QCOMPARE(client.receiveCounter(), vr);
        // The lower-level check refuses the repeat as well and leaves the receive counter alone.
        QVERIFY(!client.acceptInformation(parsed(frames[0])));
        QCOMPARE(client.receiveCounter(), vr);
        // Goes on from the second segment; with a single frame the loop has nothing to do.
        for (size_t i = 1; i < frames.size(); ++i)
            QCOMPARE(client.collect(parsed(frames[i]), apdu), i + 1 < frames.size() ? int(FrameIncomplete) : int(Ok));
        if (segmented)
            QCOMPARE(apdu, first);
        apdu.clear();
        // The next APDU is taken only if the repeats did not move the receive counter.
        QCOMPARE(client.collect(parsed(next.front()), apdu), int(Ok));
        QCOMPARE(apdu, second);
    }

    // The meter side puts a segmented request back together, acknowledging each segment.
    void serverCollectsSegmentedRequest()
    {
        Client c;
        Frames out;
        c.snrmRequest(out);
        HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        HdlcReceiver rx;
        rx.feed(out[0]);
        HdlcFrame f;
        QCOMPARE(rx.next(f), int(Ok));
        QCOMPARE(f.type(), HdlcFrameType::SNRM);
        // An SNRM starts the link afresh, so the meter's counters return to zero before its UA
        // goes out; otherwise the client's first I-frame could be out of sequence.
        server.resetSequence();
        Reply reply;
        QCOMPARE(c.getData(server.unnumbered(hdlc::UA, encodeHdlcParameters(HdlcParameters{})), reply), int(Ok));
        QCOMPARE(c.parseUaResponse(reply), int(Ok));
        auto *data = c.objects().add(1, Obis{0, 0, 96, 1, 254, 255});
        const Value value = Value::octetString(Bytes(300, 0x77));
        QCOMPARE(c.write(*data, 2, value, out), int(Ok));
        QCOMPARE(out.size(), size_t(3)); // 320-byte APDU in 110-byte information fields
        Bytes apdu;
        for (size_t i = 0; i < out.size(); ++i) {
            rx.feed(out[i]);
            QCOMPARE(rx.next(f), int(Ok));
            // The result tells the server what to do next: FrameIncomplete asks for a
            // receiver-ready frame, and Ok means the APDU is whole.
            const int rc = server.collect(f, apdu);
            if (i + 1 < out.size()) {
                QCOMPARE(rc, int(FrameIncomplete));
                reply.clear();
                QCOMPARE(c.getData(server.receiverReady(), reply), int(Ok)); // the client sends the next segment
                QCOMPARE(reply.frameType(), HdlcFrameType::RR);
            } else {
                QCOMPARE(rc, int(Ok));
            }
        }
        // Parsing the joined APDU shows that the segments were put together in order and the LLC
        // header was removed.
        SetRequestData req;
        QCOMPARE(parseSetRequest(apdu, req), int(Ok));
        QVERIFY(req.value == value);
        QCOMPARE(int(req.attribute.classId), 1);
        QCOMPARE(int(req.attribute.index), 2);
    }

    // After the UA the client sends at most 110 bytes and at most what the meter receives (parameter 06; 128 when
    // the UA carries none), segmenting anything longer.
    void infoFieldAfterUa_data()
    {
        QTest::addColumn<QString>("uaInfo");
        QTest::addColumn<int>("longest");
        // The assumed 128 is still cut to the client's own limit of 110.
        QTest::newRow("no parameters: 128") << "" << 110;
        // After 81 80 and the length 3 comes parameter 06 with one byte, 0x40 = 64. This is below
        // 110, so the meter's limit wins.
        QTest::newRow("receive 64") << "81 80 03 06 01 40" << 64;
        // The parameter value may take two bytes: 01 00 is 256, and the client keeps to 110.
        QTest::newRow("receive 256") << "81 80 04 06 02 01 00" << 110;
        // Parameter 05 is what the meter sends at most, so it must not narrow the client's own
        // frames.
        QTest::newRow("transmit 32 only") << "81 80 03 05 01 20" << 110;
    }

    void infoFieldAfterUa()
    {
        QFETCH(QString, uaInfo);
        QFETCH(int, longest);
        Client c;
        Frames out;
        c.snrmRequest(out);
        HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        Reply reply;
        QCOMPARE(c.getData(server.unnumbered(hdlc::UA, b(uaInfo.toLatin1().constData())), reply), int(Ok));
        // The new limit takes effect in this call, so it has to come before the write that is cut
        // up by it.
        QCOMPARE(c.parseUaResponse(reply), int(Ok));
        QCOMPARE(int(c.station().maxInfoTransmit()), longest);
        auto *data = c.objects().add(1, Obis{0, 0, 96, 1, 254, 255});
        // 300 octets exceed each limit in the table, so each row produces several segments.
        QCOMPARE(c.write(*data, 2, Value::octetString(Bytes(300, 0x77)), out), int(Ok));
        for (size_t i = 0; i < out.size(); ++i) {
            size_t used = 0;
            HdlcFrame f;
            QCOMPARE(parseHdlcFrame(out[i].data(), out[i].size(), used, f), int(Ok));
            QVERIFY(int(f.info.size()) <= longest);
            QCOMPARE(f.segmented, i + 1 < out.size());
        }
    }

    void uaParameters()
    {
        HdlcParameters p;
        // 0x12 = 18 bytes follow: two parameters of 3 bytes and two of 6. Sizes here take one byte
        // and windows four, and the parser goes by the length given with each.
        QCOMPARE(parseHdlcParameters(b("81 80 12 05 01 80 06 01 80 07 04 00 00 00 01 08 04 00 00 00 01"), p), int(Ok));
        QCOMPARE(p.maxInfoTransmit, 128u);
        QCOMPARE(p.windowReceive, 1u);
        // A group announcing 0x30 = 48 bytes with only one behind it is refused as a whole.
        QCOMPARE(parseHdlcParameters(b("81 80 30 05"), p), int(InvalidFrame));
    }
};

} // namespace tst_cosem_hdlc

KESTOR_TEST_GUILESS_MAIN(tst_cosem_hdlc::TestCosemHdlc)
#include "tst_cosem_hdlc.moc"
