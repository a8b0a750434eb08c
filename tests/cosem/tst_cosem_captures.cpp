// Replays exchanges captured between a client and a meter written by others: with the same settings the engine's
// client frames must be byte-identical and every meter frame must be accepted.
#include "capture.h"
#include "cosem/cosem.h"

#include <QtTest>

namespace tst_cosem_captures {

using namespace cosem;

// An index into the capture is passed by reference through the helpers, so each picks up where the
// last one stopped. A single extra, missing or altered frame therefore fails the comparison at
// that point.
class TestCosemCaptures : public QObject
{
    Q_OBJECT

private:
    // Feeds meter frames until the answer is complete, checking each RR / get-next against the capture.
    void expectAnswer(Client &c, const std::vector<CapturedFrame> &cap, size_t &i, Reply &reply)
    {
        // On entry the index must point at a meter frame. On success it is left one past the last
        // meter frame of the answer, at the next client frame or at the end of the capture.
        for (;;) {
            QVERIFY2(i < cap.size() && !cap[i].fromClient, "meter frame expected");
            const int rc = c.getData(cap[i].bytes, reply);
            QCOMPARE(rc, int(Ok));
            ++i;
            if (!reply.isMoreData())
                return;
            // The client chooses the acknowledgement from the state held in reply: a
            // receiver-ready frame between segments or a request for the next block. Either way it
            // must be exactly one frame.
            Frames rr;
            QCOMPARE(c.receiverReady(reply, rr), int(Ok));
            QCOMPARE(rr.size(), size_t(1));
            QVERIFY(i < cap.size() && cap[i].fromClient);
            QCOMPARE(hex(rr[0]), hex(cap[i].bytes));
            ++i;
        }
    }

    // Runs the two steps in their required order: the SNRM/UA exchange sets up the link, then
    // AARQ/AARE opens the association on it. Settings such as address and password must be in
    // place before the call, since they enter the compared bytes.
    void associate(Client &c, const std::vector<CapturedFrame> &cap, size_t &i)
    {
        Frames out;
        QCOMPARE(c.snrmRequest(out), int(Ok));
        QCOMPARE(hex(out.at(0)), hex(cap.at(i++).bytes));
        Reply reply;
        expectAnswer(c, cap, i, reply);
        QCOMPARE(c.parseUaResponse(reply), int(Ok));
        QCOMPARE(c.aarqRequest(out), int(Ok));
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(hex(out.at(0)), hex(cap.at(i++).bytes));
        // The same Reply still holds the UA, so it is emptied before the next answer is gathered.
        reply.clear();
        expectAnswer(c, cap, i, reply);
        // 0x61 is the tag of an AARE.
        QCOMPARE(int(reply.command()), 0x61);
        QCOMPARE(c.parseAareResponse(reply), int(Ok));
    }

private slots:
    void publicAssociationView()
    {
        const auto cap = loadCapture("public-association-view.txt");
        QCOMPARE(cap.size(), size_t(84 - 8));
        Client c; // client 16, server 1, no authentication
        size_t i = 0;
        associate(c, cap, i);
        // The PDU size comes from the meter's AARE: 0x200 is 512 bytes.
        QCOMPARE(int(c.negotiatedMaxPduSize()), 0x200);

        Obis ln;
        QVERIFY(parseObis("0.0.40.0.0.255", ln));
        // Class 15 is the association object, and its attribute 2 is the list of objects the meter
        // offers.
        auto *association = c.objects().add(15, ln);
        Frames out;
        QCOMPARE(c.read(*association, 2, out), int(Ok));
        QCOMPARE(hex(out.at(0)), hex(cap.at(i++).bytes));

        Reply reply;
        int blocks = 1;
        // The helper already gathers all segments and blocks, so one pass settles it: a complete
        // value leaves the loop, anything else fails below.
        for (;;) {
            expectAnswer(c, cap, i, reply);
            if (!reply.isMoreData() && reply.isComplete() && reply.hasValue())
                break;
            QVERIFY(false);
        }
        Q_UNUSED(blocks);
        // The index has reached the end, so no recorded frame was left unused.
        QCOMPARE(i, cap.size());
        QCOMPARE(int(reply.command()), 0xC4);
        // The block number is that of the last block received, so the answer came in nine blocks.
        QCOMPARE(int(reply.blockNumber()), 9);
        QCOMPARE(reply.value().type(), DataType::Array);
        QCOMPARE(reply.value().items().size(), size_t(52));
        // Hands the decoded array to the object, which turns it into the typed list checked next.
        QCOMPARE(c.updateValue(*association, 2, reply.value()), int(Ok));
        // Relies on add() having created this subclass for class 15.
        auto *a = dynamic_cast<AssociationLnObject *>(association);
        QCOMPARE(a->objectList().size(), size_t(52));
        QCOMPARE(int(a->objectList().front().classId), 15);
        QCOMPARE(QString::fromStdString(obisToString(a->objectList().front().ln)), QString("0.0.40.0.0.255"));
    }

    void lowLevelAuthentication()
    {
        const auto cap = loadCapture("low-level-authentication.txt");
        Client c;
        c.setClientAddress(17);
        c.setAuthentication(Authentication::Low);
        // The AARQ carries the password under low-level authentication, so the byte comparison
        // covers it.
        c.setPassword(Bytes{'G', 'u', 'r', 'u', 'x'});
        size_t i = 0;
        associate(c, cap, i);
        QCOMPARE(i, cap.size());
    }

    void highLevelAuthentication()
    {
        const auto cap = loadCapture("high-level-authentication.txt");
        Client c;
        c.setClientAddress(18);
        c.setAuthentication(Authentication::High);
        c.setPassword(Bytes{'G', 'u', 'r', 'u', 'x'});
        Bytes challenge;
        QVERIFY(fromHex("70 38 9C CE 67 B3 59 AC 56 AB 55 2A 15 8A 45 22", challenge));
        // The challenge is taken from the recording because it goes into the AARQ; a different one
        // could not match the captured frame.
        c.setClientChallenge(challenge);
        size_t i = 0;
        associate(c, cap, i);
        QCOMPARE(hex(c.serverChallenge()), hex(challenge));
        Frames out;
        // High-level authentication needs this extra exchange after the AARE: the client sends its
        // answer to the server's challenge and then verifies the meter's answer to its own.
        QCOMPARE(c.applicationAssociationRequest(out), int(Ok));
        QCOMPARE(hex(out.at(0)), hex(cap.at(i++).bytes));
        Reply reply;
        expectAnswer(c, cap, i, reply);
        QCOMPARE(int(reply.command()), 0xC7);
        QCOMPARE(c.parseApplicationAssociationResponse(reply), int(Ok));
        QCOMPARE(i, cap.size());
    }

    void highLevelAuthenticationWrongAnswer()
    {
        const auto cap = loadCapture("high-level-authentication.txt");
        Client c;
        c.setClientAddress(18);
        c.setAuthentication(Authentication::High);
        c.setPassword(Bytes{'W', 'r', 'o', 'n', 'g'});
        Bytes challenge;
        QVERIFY(fromHex("70 38 9C CE 67 B3 59 AC 56 AB 55 2A 15 8A 45 22", challenge));
        c.setClientChallenge(challenge);
        Frames out;
        Reply reply;
        // The requests are still built, though not compared, to take the client through the same
        // steps. Frames 1, 3 and 5 of the capture are the meter's UA, AARE and final answer.
        c.snrmRequest(out);
        QCOMPARE(c.getData(cap.at(1).bytes, reply), int(Ok));
        QCOMPARE(c.parseUaResponse(reply), int(Ok));
        c.aarqRequest(out);
        reply.clear();
        QCOMPARE(c.getData(cap.at(3).bytes, reply), int(Ok));
        // The AARE is still accepted with the wrong secret; the mismatch only comes out when the
        // meter's final answer is checked.
        QCOMPARE(c.parseAareResponse(reply), int(Ok));
        c.applicationAssociationRequest(out);
        reply.clear();
        QCOMPARE(c.getData(cap.at(5).bytes, reply), int(Ok));
        // The meter's answer is f(challenge) under "Gurux", not under our secret.
        QCOMPARE(c.parseApplicationAssociationResponse(reply), int(AuthenticationFailure));
    }

    void release()
    {
        const auto cap = loadCapture("release.txt");
        // The release ends an association in which three I-frames were sent and six received (N(S) 3, N(R) 6).
        Client c;
        Frames out;
        Reply reply;
        c.snrmRequest(out);
        // One byte fits in one I-frame, so three rounds advance the send counter by exactly three.
        for (int k = 0; k < 3; ++k)
            c.station().informationFrames(Bytes{0x00});
        HdlcFrame sixth;
        // N(S) sits in bits 1 to 3, so 5 << 1 is an I-frame numbered 5. Taking it makes 6 the next
        // number expected, without feeding the five before it.
        sixth.control = uint8_t(5 << 1);
        c.station().acceptInformation(sixth);
        QCOMPARE(c.releaseRequest(out), int(Ok));
        QCOMPARE(hex(out.at(0)), hex(cap.at(0).bytes));
        QCOMPARE(c.getData(cap.at(1).bytes, reply), int(Ok));
        QCOMPARE(int(reply.command()), 0x63);
        bool isResponse = false;
        // Starts at a value other than the expected 0, so the check below proves that the parser
        // wrote it.
        uint8_t reason = 9;
        QCOMPARE(parseRelease(reply.apdu(), isResponse, reason), int(Ok));
        QVERIFY(isResponse);
        QCOMPARE(int(reason), 0);
        QCOMPARE(c.disconnectRequest(out), int(Ok));
        QCOMPARE(hex(out.at(0)), hex(cap.at(2).bytes));
        reply.clear();
        QCOMPARE(c.getData(cap.at(3).bytes, reply), int(Ok));
        // The meter confirms the disconnect with a UA, the same frame type that answers an SNRM.
        QCOMPARE(reply.frameType(), HdlcFrameType::UA);
    }

    // Every meter frame of every capture, fed one byte at a time through the stream receiver, comes out whole.
    void everyMeterFrameParses_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *f : {"public-association-view.txt", "low-level-authentication.txt",
                              "high-level-authentication.txt", "release.txt"})
            QTest::newRow(f) << QString(f);
    }
    void everyMeterFrameParses()
    {
        QFETCH(QString, file);
        const auto cap = loadCapture(file);
        // Without this, a missing file would pass, since zero frames would equal zero frames.
        QVERIFY(!cap.empty());
        // One receiver serves the whole capture, so bytes left over from one frame would disturb
        // the next.
        HdlcReceiver rx;
        size_t frames = 0;
        // The loop takes the frames of both directions, the client's as well as the meter's.
        for (const auto &c : cap) {
            for (uint8_t b : c.bytes) {
                rx.feed(&b, 1);
                HdlcFrame f;
                const int rc = rx.next(f);
                QVERIFY(rc == Ok || rc == FrameIncomplete);
                if (rc == Ok) {
                    ++frames;
                    Bytes again;
                    // Encoding the parsed frame again must reproduce the recorded bytes, so
                    // parsing loses no field and both check sequences are computed alike.
                    QCOMPARE(encodeHdlcFrame(f, again), int(Ok));
                    QCOMPARE(hex(again), hex(c.bytes));
                }
            }
        }
        QCOMPARE(frames, cap.size());
        QCOMPARE(rx.droppedFrames(), size_t(0));
    }
};

} // namespace tst_cosem_captures

KESTOR_TEST_GUILESS_MAIN(tst_cosem_captures::TestCosemCaptures)
#include "tst_cosem_captures.moc"
