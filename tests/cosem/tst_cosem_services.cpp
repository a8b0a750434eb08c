// Requests and answers of the client, the server-side codecs, authentication digests and key wrapping, against
// encodings worked out by hand.
#include "capture.h"
#include "cosem/cosem.h"

#include <QtTest>

namespace tst_cosem_services {

using namespace cosem;

namespace {

// Takes hex digits with or without spaces between the octets; both forms are used below. The
// result of fromHex is not checked, so a typing error shows up as a failed comparison.
Bytes b(const char *text)
{
    Bytes out;
    fromHex(text, out);
    return out;
}

Obis ln(const char *text)
{
    Obis o{};
    parseObis(text, o);
    return o;
}

// The APDU carried by a single client I-frame (LLC header removed).
Bytes apduOf(const Bytes &frame)
{
    size_t used = 0;
    HdlcFrame f;
    // A frame that does not parse, or is too short for the three LLC octets, gives an empty APDU.
    // The caller's comparison then fails instead of reading past the end. The APDU must fit one
    // frame, since no segments are joined here.
    if (parseHdlcFrame(frame.data(), frame.size(), used, f) != Ok || f.info.size() < 3)
        return {};
    return Bytes(f.info.begin() + 3, f.info.end());
}

// A client past SNRM/UA/AARQ/AARE with the given meter PDU size.
void associate(Client &c, uint16_t meterPdu = 0x200)
{
    Frames out;
    c.snrmRequest(out);
    // The meter's side of the link: its own address is the client's server address, and its peer
    // is the client.
    HdlcStation server(c.settings().serverAddress, HdlcAddress::fit(c.settings().clientAddress), true);
    Reply reply;
    c.getData(server.unnumbered(hdlc::UA), reply);
    c.parseUaResponse(reply);
    // The request builders replace what is in the frame list, so out[0] is now the AARQ and no
    // longer the SNRM.
    c.aarqRequest(out);
    AssociationResponse resp;
    resp.negotiatedConformance = 0x001E1D;
    // The client keeps later requests within this size. A small value makes it split a write into
    // blocks.
    resp.maxPduSize = meterPdu;
    HdlcFrame aarq;
    size_t used;
    parseHdlcFrame(out[0].data(), out[0].size(), used, aarq);
    // The station has to take in the AARQ before it answers. This advances its receive count, so
    // that the AARE acknowledges the client's frame.
    server.acceptInformation(aarq);
    // The reply still holds the UA and must be emptied before the next answer is collected in it.
    reply.clear();
    c.getData(server.informationFrames(encodeAare(resp)).at(0), reply);
    c.parseAareResponse(reply);
}

// Wraps an APDU as the meter's single I-frame for the client.
Bytes meterFrame(const Bytes &apdu)
{
    // The addresses are those of a client with default settings. Each call makes a new station
    // whose frame numbers start afresh, so the frame suits a client that has received no I-frame
    // yet. For several frames in a row keep one station, as the block tests do.
    HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
    return server.informationFrames(apdu).at(0);
}

} // namespace

// Each slot makes its own client. Tests that need an open association call associate() first,
// while those that only feed answers use a new client directly.
class TestCosemServices : public QObject
{
    Q_OBJECT

private slots:
    // The numbers are fixed because the low ones are the data access results of DLMS: the result
    // octet of an answer can be returned as it is. A get answer with error 04, for example, gives
    // UndefinedObject, which is 4.
    void errorNumbers_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("number");
        QTest::newRow("hardware fault") << int(HardwareFault) << 1;
        QTest::newRow("temporary failure") << int(TemporaryFailure) << 2;
        QTest::newRow("read-write denied") << int(ReadWriteDenied) << 3;
        QTest::newRow("undefined object") << int(UndefinedObject) << 4;
        QTest::newRow("class inconsistent") << int(ObjectClassInconsistent) << 9;
        QTest::newRow("unavailable") << int(ObjectUnavailable) << 11;
        QTest::newRow("type unmatched") << int(TypeUnmatched) << 12;
        QTest::newRow("scope") << int(ScopeOfAccessViolated) << 13;
        QTest::newRow("block unavailable") << int(DataBlockUnavailable) << 14;
        QTest::newRow("block number invalid") << int(DataBlockNumberInvalid) << 19;
        QTest::newRow("other reason") << int(OtherReason) << 250;
        // Negative codes concern the HDLC frame and not the answer inside it.
        QTest::newRow("incomplete") << int(FrameIncomplete) << -1;
        QTest::newRow("rejected") << int(FrameRejected) << -2;
        QTest::newRow("unacceptable") << int(UnacceptableFrame) << -3;
        // From here on the codes are above 255, so they cannot be mistaken for a result octet sent
        // by a meter.
        QTest::newRow("invalid parameter") << int(InvalidParameter) << 258;
        QTest::newRow("rejected permanent") << int(AssociationRejectedPermanent) << 273;
        QTest::newRow("rejected transient") << int(AssociationRejectedTransient) << 274;
        QTest::newRow("context") << int(ApplicationContextNameNotSupported) << 276;
        QTest::newRow("mechanism not recognised") << int(AuthenticationMechanismNameNotRecognised) << 277;
        QTest::newRow("mechanism required") << int(AuthenticationMechanismNameRequired) << 278;
        QTest::newRow("authentication failure") << int(AuthenticationFailure) << 279;
        QTest::newRow("authentication required") << int(AuthenticationRequired) << 280;
    }
    void errorNumbers()
    {
        QFETCH(int, code);
        QFETCH(int, number);
        QCOMPARE(code, number);
        const QString text = QString::fromStdString(errorText(code));
        // A listed code without a text of its own would get the fallback that starts with
        // "Unknown" and fail here.
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.startsWith("Unknown"));
    }

    // The published test vector of RFC 3394 for a 128-bit key under a 128-bit key. Wrapping adds
    // an eight-octet check block, so 16 octets become 24.
    void keyWrapVector()
    {
        const Bytes kek = b("000102030405060708090A0B0C0D0E0F");
        const Bytes key = b("00112233445566778899AABBCCDDEEFF");
        Bytes wrapped, back;
        QCOMPARE(aesKeyWrap(kek, key, wrapped), int(Ok));
        QCOMPARE(hex(wrapped), hex(b("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5")));
        QCOMPARE(aesKeyUnwrap(kek, wrapped, back), int(Ok));
        QCOMPARE(hex(back), hex(key));
        Bytes otherKek = kek;
        // A single changed bit in the key is enough. The check block no longer fits, and the
        // unwrap reports an error instead of handing out a wrong key.
        otherKek[0] ^= 1;
        QCOMPARE(aesKeyUnwrap(otherKek, wrapped, back), int(CryptoFailure));
    }

    // The first argument is the secret, the second the challenge. A secret shorter than the
    // 16-octet AES key is accepted, and one of 17 octets is refused rather than cut.
    void highLevelDigest()
    {
        Bytes f;
        QCOMPARE(highLevelAuthenticationDigest(b("4775727578"), b("70389CCE67B359AC56AB552A158A4522"), f), int(Ok));
        QCOMPARE(hex(f), hex(b("6E407864A2F5FA45A68F8C6DEF93C703")));
        QCOMPARE(highLevelAuthenticationDigest(Bytes(17, 'x'), b("00"), f), int(InvalidParameter));
        QCOMPARE(highLevelAuthenticationDigest(b("01"), Bytes(20, 0), f), int(Ok));
        // 20 octets fill one block of 16 and part of a second, so the result has 2 * 16 = 32.
        QCOMPARE(f.size(), size_t(32)); // zero-padded to whole blocks
    }

    // With no challenge set, aarqRequest makes one of 16 octets. The client has to keep exactly
    // what it sent, because the later authentication step computes with it.
    void randomChallengeWhenNoneInjected()
    {
        Client c;
        c.setAuthentication(Authentication::High);
        c.setPassword(b("4775727578"));
        Frames out;
        QCOMPARE(c.aarqRequest(out), int(Ok));
        QCOMPARE(c.clientChallenge().size(), size_t(16));
        AssociationRequest req;
        QCOMPARE(parseAarq(apduOf(out[0]), req), int(Ok));
        // At the High level the calling value carries the challenge, not the password.
        QCOMPARE(hex(req.callingAuthenticationValue), hex(c.clientChallenge()));
        QCOMPARE(int(req.authentication), int(Authentication::High));
    }

    // The length is checked while the AARQ is built, not later when the digest is needed, so
    // nothing is sent for a secret that could not be used.
    void highLevelWithLongSecretRefused()
    {
        Client c;
        c.setAuthentication(Authentication::High);
        c.setPassword(Bytes(17, 'x'));
        Frames out;
        QCOMPARE(c.aarqRequest(out), int(InvalidParameter));
        QVERIFY(out.empty());
    }

    // What the value column means depends on the mechanism: the password itself for low (1), the
    // client's challenge for high (2), and nothing for public (0).
    void serverParsesCapturedAarq_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("mechanism");
        QTest::addColumn<QString>("value");
        QTest::newRow("low") << "low-level-authentication.txt" << 1 << "47 75 72 75 78";
        QTest::newRow("high") << "high-level-authentication.txt" << 2
                              << "70 38 9C CE 67 B3 59 AC 56 AB 55 2A 15 8A 45 22";
        QTest::newRow("public") << "public-association-view.txt" << 0 << "";
    }
    void serverParsesCapturedAarq()
    {
        QFETCH(QString, file);
        QFETCH(int, mechanism);
        QFETCH(QString, value);
        const auto cap = loadCapture(file);
        AssociationRequest req;
        // The third record of each listed capture has to be the AARQ; a new capture must keep that
        // position.
        QCOMPARE(parseAarq(apduOf(cap.at(2).bytes), req), int(Ok));
        QCOMPARE(int(req.authentication), mechanism);
        // hex() writes upper-case pairs separated by spaces, and the expected texts must have the
        // same form.
        QCOMPARE(hex(req.callingAuthenticationValue), value);
        QCOMPARE(req.proposedConformance, 0x401E1Du);
        QCOMPARE(int(req.maxPduSize), 0xFFFF);
        QCOMPARE(int(req.dlmsVersion), 6);
        QVERIFY(req.logicalNames);
    }

    // A diagnostic that names a reason decides the return code. Only with diagnostic 1, no reason
    // given, does the result choose between permanent (1) and transient (2).
    void rejectedAssociations_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("diagnostic");
        QTest::addColumn<int>("rc");
        QTest::newRow("permanent, no reason") << 1 << 1 << int(AssociationRejectedPermanent);
        QTest::newRow("transient, no reason") << 2 << 1 << int(AssociationRejectedTransient);
        QTest::newRow("context not supported") << 1 << 2 << int(ApplicationContextNameNotSupported);
        QTest::newRow("mechanism not recognised") << 1 << 11 << int(AuthenticationMechanismNameNotRecognised);
        QTest::newRow("mechanism required") << 1 << 12 << int(AuthenticationMechanismNameRequired);
        QTest::newRow("authentication failure") << 1 << 13 << int(AuthenticationFailure);
        QTest::newRow("authentication required") << 1 << 14 << int(AuthenticationRequired);
        QTest::newRow("accepted") << 0 << 0 << int(Ok);
    }
    void rejectedAssociations()
    {
        QFETCH(int, result);
        QFETCH(int, diagnostic);
        QFETCH(int, rc);
        // AARE: context LN, result, user diagnostic, initiate response (conformance 00 1E 1D, PDU 0x200).
        Bytes aare = b("61 29 A1 09 06 07 60 85 74 05 08 01 01 A2 03 02 01 00 A3 05 A1 03 02 01 00 BE 10 04 0E 08 00 "
                       "06 5F 1F 04 00 00 1E 1D 02 00 00 07");
        // Offsets 17 and 24 are the content octets of the two integers, each following its 02 01.
        // The new values also take one octet, so none of the lengths around them changes.
        aare[17] = uint8_t(result);
        aare[24] = uint8_t(diagnostic);
        Client c;
        Reply reply;
        // Receiving works even for a refusal, since the frame and the APDU are well formed. The
        // verdict comes from parseAareResponse.
        QCOMPARE(c.getData(meterFrame(aare), reply), int(Ok));
        QCOMPARE(c.parseAareResponse(reply), rc);
    }

    // Keeping the link alive is an ordinary get request: attribute 1, the logical name, of the
    // current association (class 15, 0.0.40.0.0.255).
    void keepAliveFrame()
    {
        Client c;
        associate(c);
        Frames out;
        QCOMPARE(c.keepAlive(out), int(Ok));
        QCOMPARE(hex(apduOf(out.at(0))), hex(b("C0 01 C1 00 0F 00 00 28 00 00 FF 01 00")));
    }

    // The request carries the first and the last entry, not a count: 5 with 3 entries gives last =
    // 5 + 3 - 1 = 7. A last entry of 0 means up to the end of the buffer.
    void entrySelectiveRead_data()
    {
        QTest::addColumn<uint>("from");
        QTest::addColumn<uint>("count");
        QTest::addColumn<QString>("descriptor");
        QTest::newRow("5, 3 entries") << 5u << 3u << "06 00 00 00 05 06 00 00 00 07";
        QTest::newRow("to the last") << 5u << 0u << "06 00 00 00 05 06 00 00 00 00";
        QTest::newRow("whole buffer") << 0u << 0u << "06 00 00 00 00 06 00 00 00 00";
        // 0xFFFFFFF0 + 99 does not fit 32 bits and would wrap to 0x53, a last entry below the
        // first. The open end 0 is sent instead.
        QTest::newRow("past the top") << 0xFFFFFFF0u << 100u << "06 FF FF FF F0 06 00 00 00 00";
    }
    void entrySelectiveRead()
    {
        QFETCH(uint, from);
        QFETCH(uint, count);
        QFETCH(QString, descriptor);
        Client c;
        associate(c);
        // The cast relies on the list making a ProfileGenericObject for class 7.
        auto *profile = static_cast<ProfileGenericObject *>(c.objects().add(7, ln("1.0.99.1.0.255")));
        Frames out;
        QCOMPARE(c.readRowsByEntry(*profile, from, count, out), int(Ok));
        // Access selector 2 with a structure of four: the two entries from the row, then first
        // column 1 and last column 0, which means all columns.
        const QString expected = "C0 01 C1 00 07 01 00 63 01 00 FF 02 01 02 02 04 " + descriptor + " 12 00 01 12 00 00";
        QCOMPARE(hex(apduOf(out.at(0))), expected);
        // The meter side reads the same request back.
        GetRequestData req;
        QCOMPARE(parseGetRequest(apduOf(out.at(0)), req), int(Ok));
        QVERIFY(req.access.present);
        QCOMPARE(int(req.access.selector), 2);
        QCOMPARE(req.access.parameters.items().at(0).toUInt64(), quint64(from));
    }

    // A range is expressed as limits on a captured object, so the profile's capture list has to be
    // known before the request is built. Putting the clock second shows that the client looks for
    // it by class instead of taking the first column.
    void rangeSelectiveRead()
    {
        Client c;
        associate(c);
        auto *profile = static_cast<ProfileGenericObject *>(c.objects().add(7, ln("1.0.99.1.0.255")));
        // Capture objects: a register first, then the clock: the restricting object is the clock.
        const Value captures = Value::array({Value::structure({Value::uint16(3), Value::octetString(b("0100010800FF")),
                                                               Value::int8(2), Value::uint16(0)}),
                                             Value::structure({Value::uint16(8), Value::octetString(b("0000010000FF")),
                                                               Value::int8(2), Value::uint16(0)})});
        QCOMPARE(c.updateValue(*profile, 3, captures), int(Ok));
        Frames out;
        // The limits lie 86400 seconds apart, one day, so the two encoded times differ only in the
        // day octet, 10 and 11. Weekday and deviation are sent as unspecified. The empty array at
        // the end (01 00) asks for all columns.
        QCOMPARE(c.readRowsByRange(*profile, DateTime::fromUnixUtc(1765843200), DateTime::fromUnixUtc(1765929600), out),
                 int(Ok));
        QCOMPARE(hex(apduOf(out.at(0))),
                 hex(b("C0 01 C1 00 07 01 00 63 01 00 FF 02 01 01 02 04 02 04 12 00 08 09 06 00 00 01 00 00 FF 0F 02 "
                       "12 00 00 09 0C 07 E9 0C 10 FF 00 00 00 FF 80 00 00 09 0C 07 E9 0C 11 FF 00 00 00 FF 80 00 00 "
                       "01 00")));
    }

    void writeSmallAndInBlocks()
    {
        Client c;
        associate(c, 100);
        auto *data = c.objects().add(1, ln("0.0.96.1.254.255"));
        Frames out;
        // The two octets and their header fit one PDU, so the value goes out in a normal set
        // request without block numbers.
        QCOMPARE(c.write(*data, 2, Value::octetString(b("EF 02")), out), int(Ok));
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(hex(apduOf(out[0])), hex(b("C1 01 C1 00 01 00 00 60 01 FE FF 02 00 09 02 EF 02")));

        // 300 bytes do not fit a 100-byte PDU: blocks, each a set request the meter can read back.
        Bytes payload(300, 0);
        // The pattern starts again after 256 octets. As neighbouring blocks differ, a lost,
        // doubled or swapped one changes the joined result.
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = uint8_t(i);
        QCOMPARE(c.write(*data, 2, Value::octetString(payload), out), int(Ok));
        // With tag and length the value takes 304 octets. The test sets only a lower bound,
        // because the block headers take a share of each PDU and the exact split is left to the
        // client.
        QVERIFY(out.size() >= 3);
        Bytes joined;
        uint32_t expectedBlock = 1;
        // No frame has been seen yet; real receive numbers run from 0 to 7.
        int previousNr = -1;
        for (size_t i = 0; i < out.size(); ++i) {
            size_t used;
            HdlcFrame f;
            QCOMPARE(parseHdlcFrame(out[i].data(), out[i].size(), used, f), int(Ok));
            // Each block has to fit a single I-frame, otherwise the APDU could not be read from
            // this frame's information field alone.
            QVERIFY(!f.segmented);
            // Each later block is sent after the meter's block acknowledgement, one I-frame more received.
            if (previousNr >= 0)
                QCOMPARE(f.receiveSequence(), (previousNr + 1) & 7);
            previousNr = f.receiveSequence();
            SetRequestData s;
            QCOMPARE(parseSetRequest(Bytes(f.info.begin() + 3, f.info.end()), s), int(Ok));
            // Type 2 opens the transfer and names the attribute; type 3 carries only further
            // blocks.
            QCOMPARE(int(s.type), i == 0 ? 2 : 3);
            QCOMPARE(s.blockNumber, expectedBlock++);
            QCOMPARE(s.lastBlock, i + 1 == out.size());
            // The PDU limit counts the APDU alone, without the three LLC octets.
            QVERIFY(f.info.size() - 3 <= 100);
            append(joined, s.rawData);
        }
        Value back;
        // The blocks cut the encoding wherever the space ends, so only the joined octets can be
        // decoded.
        QCOMPARE(decodeValue(joined, back), int(Ok));
        QCOMPARE(hex(back.bytes()), hex(payload));
    }

    // A flag octet after the method index tells whether a parameter follows. A pointer to a value
    // gives 01 and its encoding, here 0F 00; nullptr gives 00 and nothing more. So a parameter of
    // zero and no parameter are different requests.
    void methodCalls()
    {
        Client c;
        associate(c);
        auto *relay = c.objects().add(70, ln("0.0.96.3.10.255"));
        Frames out;
        const Value zero = Value::int8(0);
        QCOMPARE(c.method(*relay, 1, &zero, out), int(Ok));
        QCOMPARE(hex(apduOf(out.at(0))), hex(b("C3 01 C1 00 46 00 00 60 03 0A FF 01 01 0F 00")));
        QCOMPARE(c.method(*relay, 2, nullptr, out), int(Ok));
        QCOMPARE(hex(apduOf(out.at(0))), hex(b("C3 01 C1 00 46 00 00 60 03 0A FF 02 00")));
        // Method numbers start at 1.
        QCOMPARE(c.method(*relay, 0, nullptr, out), int(InvalidParameter));
    }

    // The key-encrypting key and the list of keys are checked before any frame is built: a key of
    // 15 octets, an empty one and an empty list each leave the output empty.
    void globalKeyTransfer()
    {
        Client c;
        associate(c);
        auto *setup = static_cast<SecuritySetupObject *>(c.objects().add(64, ln("0.0.43.0.2.255")));
        const Bytes kek = b("000102030405060708090A0B0C0D0E0F");
        const Bytes key = b("00112233445566778899AABBCCDDEEFF");
        Frames out;
        QCOMPARE(c.globalKeyTransfer(*setup, Bytes(15, 1), {{GlobalKeyId::UnicastEncryption, key}}, out),
                 int(InvalidParameter));
        QVERIFY(out.empty());
        QCOMPARE(c.globalKeyTransfer(*setup, Bytes(), {{GlobalKeyId::UnicastEncryption, key}}, out),
                 int(InvalidParameter));
        QCOMPARE(c.globalKeyTransfer(*setup, kek, {}, out), int(InvalidParameter));
        QVERIFY(out.empty());
        QCOMPARE(
            c.globalKeyTransfer(*setup, kek, {{GlobalKeyId::UnicastEncryption, key}, {GlobalKeyId::Master, key}}, out),
            int(Ok));
        ActionRequestData a;
        QCOMPARE(parseActionRequest(apduOf(out.at(0)), a), int(Ok));
        QCOMPARE(int(a.method.classId), 64);
        QCOMPARE(int(a.method.index), 2);
        QCOMPARE(a.parameter.items().size(), size_t(2));
        // Each element pairs the key's number with the key in wrapped form. The wrapped octets
        // equal those of the key wrap test, because both use the same pair of keys.
        const Value &first = a.parameter.items()[0];
        QCOMPARE(first.items()[0].type(), DataType::Enum);
        QCOMPARE(int(first.items()[0].toUInt64()), 0);
        QCOMPARE(hex(first.items()[1].bytes()), hex(b("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5")));
        QCOMPARE(int(a.parameter.items()[1].items()[0].toUInt64()), 3);
    }

    // The rows cover each kind of answer with and without an error. The code in the answer becomes
    // the return value of getData, and rc is what the caller is to see.
    void answers_data()
    {
        QTest::addColumn<QString>("apdu");
        QTest::addColumn<int>("rc");
        QTest::addColumn<int>("command");
        // In a get answer the octet after C1 makes the choice: 00 means a value follows, 01 an
        // error code.
        QTest::newRow("get value") << "C4 01 C1 00 12 00 05" << int(Ok) << 0xC4;
        QTest::newRow("get undefined object") << "C4 01 C1 01 04" << int(UndefinedObject) << 0xC4;
        QTest::newRow("get denied") << "C4 01 C1 01 03" << int(ReadWriteDenied) << 0xC4;
        QTest::newRow("set ok") << "C5 01 C1 00" << int(Ok) << 0xC5;
        // Octets after a successful set result are tolerated and do not turn it into an error.
        QTest::newRow("set ok with vendor answer") << "C5 01 C1 00 09 03 AA BB CC" << int(Ok) << 0xC5;
        QTest::newRow("set hardware fault") << "C5 01 C1 01" << int(HardwareFault) << 0xC5;
        QTest::newRow("set block acknowledged") << "C5 02 C1 00 00 00 01" << int(Ok) << 0xC5;
        QTest::newRow("action ok") << "C7 01 C1 00 00" << int(Ok) << 0xC7;
        // The octet that announces return data may be missing altogether.
        QTest::newRow("action without return") << "C7 01 C1 00" << int(Ok) << 0xC7;
        QTest::newRow("action temporary failure") << "C7 01 C1 02 00" << int(TemporaryFailure) << 0xC7;
        QTest::newRow("exception") << "D8 01 02" << int(ExceptionResponse) << 0xD8;
        // Tag 12 announces a 16-bit number but only one octet follows. The answer is invalid, yet
        // its command is still reported.
        QTest::newRow("truncated get") << "C4 01 C1 00 12 00" << int(InvalidData) << 0xC4;
        // A command that getData does not interpret is passed through as Ok; the caller has to
        // look at the command.
        QTest::newRow("other command") << "CC 01" << int(Ok) << 0xCC;
    }
    void answers()
    {
        QFETCH(QString, apdu);
        QFETCH(int, rc);
        QFETCH(int, command);
        Client c;
        Reply reply;
        const Bytes a = b(apdu.toLatin1().constData());
        QCOMPARE(c.getData(meterFrame(a), reply), rc);
        QCOMPARE(int(reply.command()), command);
        // The raw APDU stays available when the call returns an error, so a failed answer can
        // still be logged or examined.
        QCOMPARE(hex(reply.apdu()), hex(a));
        // Codes from 1 to 250 stem from the meter's result octet, and the reply must repeat them.
        // Ok and the client's own codes are not compared.
        if (rc > 0 && rc < 251)
            QCOMPARE(reply.result(), rc);
    }

    // The same station sends both frames, so the HDLC numbering is in order and only the block
    // number, 3 after 1, is wrong. The check therefore has to come from the block layer.
    void blockedGetOutOfOrder()
    {
        Client c;
        Reply reply;
        HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        QCOMPARE(c.getData(server.informationFrames(encodeGetResponseBlock(false, 1, b("01 02 11"))).at(0), reply),
                 int(Ok));
        QCOMPARE(reply.moreData(), MoreData::Block);
        Frames out;
        // The frame is complete but the value is not, so the client asks for more with a get
        // request that names the last block it received, 1.
        QCOMPARE(c.receiverReady(reply, out), int(Ok));
        QCOMPARE(hex(apduOf(out.at(0))), hex(b("C0 02 C1 00 00 00 01")));
        QCOMPARE(c.getData(server.informationFrames(encodeGetResponseBlock(true, 3, b("01 11 02"))).at(0), reply),
                 int(BlockNumberMismatch));
    }

    // The encoding is 01 03 11 01 11 02 11 03. The cut after three octets separates the first
    // element's tag from its value, so the client may decode only once the last block is in.
    void blockedGetJoined()
    {
        Client c;
        Reply reply;
        HdlcStation server(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
        const Bytes data = encodeValue(Value::array({Value::uint8(1), Value::uint8(2), Value::uint8(3)}));
        const Bytes first(data.begin(), data.begin() + 3), second(data.begin() + 3, data.end());
        QCOMPARE(c.getData(server.informationFrames(encodeGetResponseBlock(false, 1, first)).at(0), reply), int(Ok));
        QVERIFY(!reply.isComplete());
        QCOMPARE(c.getData(server.informationFrames(encodeGetResponseBlock(true, 2, second)).at(0), reply), int(Ok));
        QVERIFY(reply.isComplete());
        QCOMPARE(reply.value().items().size(), size_t(3));
        Frames none;
        // A complete reply leaves nothing to ask for, so a further request is refused instead of
        // being sent to the meter.
        QCOMPARE(c.receiverReady(reply, none), int(InvalidState));
    }

    void serverSideRoundTrips()
    {
        // Get request next, set with first block, set responses, action responses: what a simulator parses/builds.
        GetRequestData g;
        // A request for the next block carries only the number of the block already received; no
        // object is named again.
        QCOMPARE(parseGetRequest(encodeGetRequestNext(7), g), int(Ok));
        QCOMPARE(int(g.type), 2);
        QCOMPARE(g.blockNumber, 7u);
        SetResponseData s;
        s.type = 3;
        s.result = 0;
        s.blockNumber = 4;
        // Type 3 closes a block transfer. The result comes first and the block number follows in
        // four octets.
        QCOMPARE(hex(encodeSetResponse(s)), QString("C5 03 C1 00 00 00 00 04"));
        ActionResponseData a;
        // This flag decides whether return data is written: 01 for present, 00 for data rather
        // than an error, then the encoded value.
        a.hasReturn = true;
        a.returnData = Value::octetString(b("01 02"));
        QCOMPARE(hex(encodeActionResponse(a)), QString("C7 01 C1 00 01 00 09 02 01 02"));
        // The same octets as the undefined object row of the answers test, here produced by the
        // meter's side.
        QCOMPARE(hex(encodeGetResponseError(4)), QString("C4 01 C1 01 04"));
        AssociationResponse r;
        r.mechanism = Authentication::High;
        r.diagnostic = 14;
        // The responding value carries the meter's challenge. It must survive encoding and parsing
        // together with the diagnostic, since the client needs it for the next authentication
        // step.
        r.respondingAuthenticationValue = Bytes(16, 0x11);
        AssociationResponse back;
        QCOMPARE(parseAare(encodeAare(r), back), int(Ok));
        QCOMPARE(int(back.diagnostic), 14);
        QCOMPARE(back.respondingAuthenticationValue.size(), size_t(16));
    }
};

} // namespace tst_cosem_services

KESTOR_TEST_GUILESS_MAIN(tst_cosem_services::TestCosemServices)
#include "tst_cosem_services.moc"
