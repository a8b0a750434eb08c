// The meter simulator driven by the engine's client over an in-process byte relay: association at the three client
// addresses, reads with scalers, profiles by range and by entry with block transfer and segmentation, set, action,
// vendor commands, data-access errors and every fault switch with its outcome on the client side.
#include "cosem/cosem.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/sim_client.h"

#include <QtTest>

#include <memory>

// Checks a simulated meter and the protocol client against each other, with no socket or serial
// port between them. A test sets up a MeterSimulator, joins it to a SimClient through a RelayLink,
// connects, and sends requests. Results are then checked from both ends: the code and value the
// client returns, and the request log, counters and stored values the simulator keeps. Reads and
// writes need an association first, so tests call connect() early unless refusal before it is the
// point. No simulator outlives the test function that builds it, so tests do not depend on each
// other's order.
Q_DECLARE_METATYPE(cosem::Bytes)
Q_DECLARE_METATYPE(metersim::FaultKind)

namespace tst_meter_sim {

using namespace cosem;
using namespace metersim;


namespace {

// The terminating zero is not copied: "12345678" gives 8 bytes, the length a password or secret
// has on the wire.
Bytes bytes(const char *text)
{
    return Bytes(text, text + strlen(text));
}

// Only the physical address is variable here; the logical device is fixed at 1. A caller whose
// meter has another physical address must pass it, or the meter will stay silent.
ClientSettings settingsFor(uint32_t client, const Bytes &password, uint32_t physical = 16)
{
    ClientSettings s;
    s.clientAddress = client;
    // The client address picks the mechanism: 32 gives Low, 48 gives High, and others such as 16
    // or 64 give None. Tests that want a mismatch overwrite the field afterwards.
    s.authentication = client == 32 ? Authentication::Low : client == 48 ? Authentication::High : Authentication::None;
    s.password = password;
    serverAddress(1, int(physical), s.serverAddress);
    return s;
}

// A simulator, a relay and a client associated as the low-level client (writes allowed).
struct Bench
{
    // The config is moved into sim, so the client settings take the physical address from
    // sim.config() and not from the moved-from parameter. Construction does not connect; each test
    // does that itself, which leaves room to script the meter first.
    explicit Bench(MeterSimConfig config = MeterSimConfig(), uint32_t client = 32, Bytes password = bytes("12345678"))
        : sim(std::move(config)), link(sim), c(link, settingsFor(client, password, sim.config().physicalAddress))
    {
        // A dropped answer is noticed by waiting out this time, so it is kept short; the relay
        // runs in the same process and has no line delay to allow for.
        c.setTimeoutMs(10);
    }
    // The order of these three members matters: link is built on sim and c on link. Members are
    // built in declaration order and destroyed in reverse, so reordering them would hand out
    // references to objects not yet built.
    MeterSimulator sim;
    RelayLink link;
    SimClient c;
};

// Counts the records of one kind in the simulator's log since it was last cleared. A test that
// wants the figure for a single transfer calls clearRequests() just before it.
size_t count(const MeterSimulator &sim, RequestKind kind)
{
    size_t n = 0;
    // The comparison yields a bool, which adds 1 for a match and 0 otherwise.
    for (const RequestRecord &r : sim.requests())
        n += r.kind == kind;
    return n;
}

} // namespace

// QtTest runs the private slots as tests and pairs each with the slot of the same name ending in
// _data, which supplies its rows. Renaming one of a pair without the other leaves the QFETCH calls
// without their columns.
class tst_meter_sim : public QObject
{
    Q_OBJECT

private slots:
    void association_data();
    void association();
    void highLevelExchange();
    void serverAddress_data();
    void serverAddress();
    void registerWithScaler();
    void identityAndClock();
    void profileByEntry_data();
    void profileByEntry();
    void profileByRange();
    void billingDailyAndJournals();
    void set();
    void setInDataBlocks();
    void setErrors();
    void action();
    void vendorCommand();
    void dataAccessErrors_data();
    void dataAccessErrors();
    void faults_data();
    void faults();
    void droppedAnswerWithoutResend();
    void linkAndRelease();
    void hdlcRefusals();
    void passwordChange();
    // A strict meter: information field lengths offered in the UA, entry numbers, granted services, repeats.
    void informationFieldOfTheUa_data();
    void informationFieldOfTheUa();
    void entriesNumberedFromOne_data();
    void entriesNumberedFromOne();
    void servicesNotGrantedAreNotSent_data();
    void servicesNotGrantedAreNotSent();
    void exceptionResponseCarriesItsCodes();
    void lateAnswerAndItsRepeat();
    void releaseIsRecorded();
    void answersCarryTheRequestsInvokeId_data();
    void answersCarryTheRequestsInvokeId();
};

void tst_meter_sim::association_data()
{
    QTest::addColumn<uint>("client");
    QTest::addColumn<int>("authentication");
    QTest::addColumn<Bytes>("password");
    QTest::addColumn<int>("expected");
    // The diagnostic is what the meter logs for the AARQ, while "expected" is what connect()
    // returns at the end. The two can disagree for the high level, where the AARQ is not the last
    // step.
    QTest::addColumn<int>("diagnostic");

    const int none = int(Authentication::None), low = int(Authentication::Low), high = int(Authentication::High);
    QTest::newRow("public") << 16u << none << Bytes() << int(Ok) << 0;
    QTest::newRow("low") << 32u << low << bytes("12345678") << int(Ok) << 0;
    QTest::newRow("low, wrong password") << 32u << low << bytes("87654321") << int(AuthenticationFailure) << 13;
    // The client address asks for a password but the client names no mechanism, so the refusal
    // differs from that of a wrong password: 12 instead of 13.
    QTest::newRow("low, no password") << 32u << none << Bytes() << int(AuthenticationMechanismNameRequired) << 12;
    QTest::newRow("public with a password")
        << 16u << low << bytes("1") << int(AuthenticationMechanismNameNotRecognised) << 11;
    QTest::newRow("high") << 48u << high << bytes("1234567812345678") << int(Ok) << 14;
    // The log shows 14 for both the right and the wrong secret, because at the AARQ the meter has
    // only issued its challenge. The wrong secret shows up in the later exchange, hence the same
    // diagnostic with a different result.
    QTest::newRow("high, wrong secret") << 48u << high << bytes("0000000000000000") << int(AuthenticationFailure) << 14;
    QTest::newRow("unknown client") << 64u << none << Bytes() << int(AssociationRejectedPermanent) << 1;
}

void tst_meter_sim::association()
{
    QFETCH(uint, client);
    QFETCH(int, authentication);
    QFETCH(Bytes, password);
    QFETCH(int, expected);
    QFETCH(int, diagnostic);

    MeterSimulator sim;
    RelayLink link(sim);
    ClientSettings s = settingsFor(client, password);
    // Replaces the mechanism settingsFor() chose from the address, since some rows pair them
    // wrongly on purpose, such as client 32 with None or client 16 with Low.
    s.authentication = Authentication(authentication);
    SimClient c(link, s);
    QCOMPARE(c.connect(), expected);
    QCOMPARE(sim.associated(), expected == Ok);
    // Exactly one AARQ also makes the loop below meaningful: its comparison runs once, and could
    // not pass simply by finding no record.
    QVERIFY(count(sim, RequestKind::Aarq) == 1);
    for (const RequestRecord &r : sim.requests())
        if (r.kind == RequestKind::Aarq)
            QCOMPARE(r.result, diagnostic);

    // Only an opened association is served.
    DataObject serial(obis("0.0.96.1.0.255"));
    // After a refused association the link itself is still up, so the read gets an
    // exception-response and not silence or DM.
    QCOMPARE(c.read(serial, 2), expected == Ok ? int(Ok) : int(ExceptionResponse));
}

void tst_meter_sim::highLevelExchange()
{
    // A fixed server challenge: the client answers f(challenge) and checks the meter's f(client challenge).
    MeterSimConfig config;
    config.serverChallenge = Bytes(16, 0x42);
    Bench b(config, 48, bytes("1234567812345678"));
    // With both challenges fixed, the digests no longer vary between runs and can be recomputed
    // here.
    b.c.client().setClientChallenge(Bytes(16, 0x17));
    QCOMPARE(b.c.connect(), int(Ok));
    QCOMPARE(b.c.client().serverChallenge(), Bytes(16, 0x42));
    Bytes expected;
    // This is the meter's half of the proof: the digest of the client's own challenge under the
    // shared secret. It must equal the value the client is left holding after connect().
    QCOMPARE(highLevelAuthenticationDigest(bytes("1234567812345678"), Bytes(16, 0x17), expected), int(Ok));
    QCOMPARE(b.c.value().bytes(), expected);

    // Nothing but the challenge answer is served before it.
    MeterSimulator sim(config);
    RelayLink link(sim);
    SimClient early(link, settingsFor(48, bytes("1234567812345678")));
    Frames out;
    // The steps of connect() are done by hand up to the AARE and then stopped, which leaves the
    // association half open: the meter has sent its challenge and waits for the answer. Each reply
    // must be parsed before the next request is built, as the client takes its link and
    // association state from it.
    early.client().snrmRequest(out);
    QCOMPARE(early.exchange(out), int(Ok));
    early.client().parseUaResponse(early.reply());
    early.client().aarqRequest(out);
    QCOMPARE(early.exchange(out), int(Ok));
    // Ok here means that the AARE was understood, not that the association is open; the challenge
    // is still unanswered.
    QCOMPARE(early.client().parseAareResponse(early.reply()), int(Ok));
    DataObject serial(obis("0.0.96.1.0.255"));
    // The refusal is a data-access result, unlike the exception-response a client gets when it has
    // no association at all.
    QCOMPARE(early.read(serial, 2), int(ReadWriteDenied));
}

void tst_meter_sim::serverAddress_data()
{
    QTest::addColumn<uint>("meterPhysical");
    QTest::addColumn<uint>("addressValue");
    QTest::addColumn<int>("addressSize");
    QTest::addColumn<bool>("answers");

    const uint fromNumber = MeterSimulator::physicalAddressForMeterNumber(12345678);
    // Pins the address derived from the meter number, because the row below builds its expected
    // address value from it.
    QCOMPARE(fromNumber, 6484u);
    // In the 2-byte form the value is logical * 128 + physical: 1 * 128 + 17 = 145.
    QTest::newRow("physical 17, 2 bytes") << 17u << 145u << 2 << true;
    // In the 4-byte form the logical device is multiplied by 16384 instead: 1 * 16384 + 200 =
    // 16584. Physical 200 does not fit the 7 bits that the 2-byte form leaves for it.
    QTest::newRow("physical 200, 4 bytes") << 200u << 16584u << 4 << true;
    QTest::newRow("meter 12345678, 4 bytes") << fromNumber << (16384u + fromNumber) << 4 << true;
    QTest::newRow("logical device only, 1 byte") << 17u << 1u << 1 << true;
    QTest::newRow("other physical address") << 17u << 146u << 2 << false;
    // 2 * 128 + 17 = 273: the physical part is right and the logical device is not, so matching
    // one half must not be enough.
    QTest::newRow("other logical device") << 17u << (2u * 128 + 17) << 2 << false;
}

void tst_meter_sim::serverAddress()
{
    QFETCH(uint, meterPhysical);
    QFETCH(uint, addressValue);
    QFETCH(int, addressSize);
    QFETCH(bool, answers);

    MeterSimConfig config;
    config.physicalAddress = meterPhysical;
    MeterSimulator sim(config);
    RelayLink link(sim);
    ClientSettings s = settingsFor(16, {});
    s.serverAddress = HdlcAddress{addressValue, addressSize};
    SimClient c(link, s);
    // The rows with a foreign address wait for an answer that does not come, so the wait is cut
    // further.
    c.setTimeoutMs(5);
    QCOMPARE(c.connect(), answers ? int(Ok) : SimClient::NoAnswer);
    // A successful connect takes two frames here, SNRM and AARQ. Frames for another address must
    // not be counted as received at all, hence 0 rather than a number of ignored ones.
    QCOMPARE(sim.framesReceived(), size_t(answers ? 2 : 0));
}

void tst_meter_sim::registerWithScaler()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    RegisterObject current(obis("1.0.11.7.0.255"));
    QCOMPARE(b.c.read(current, 2), int(Ok));
    // The order of reads is the point of this test: value, scaler, value again. The client object
    // keeps the scaler from attribute 3 and applies it to values that arrive later.
    QCOMPARE(current.value().toInt64(), int64_t(5123)); // raw until the scaler is known
    QCOMPARE(b.c.read(current, 3), int(Ok));
    QCOMPARE(current.scaler(), int8_t(-3));
    QCOMPARE(current.unit(), uint8_t(33));
    QCOMPARE(b.c.read(current, 2), int(Ok));
    QCOMPARE(current.value().type(), DataType::Float64);
    // 5123 with scaler -3 is 5123 * 0.001 = 5.123. QCOMPARE compares doubles with a small relative
    // tolerance, so rounding in the scaling does no harm.
    QCOMPARE(current.value().toDouble(), 5.123);

    // A scripted value is what the client reads next.
    QVERIFY(b.sim.setValue(3, "1.0.11.7.0.255", 2, Value::uint32(1500)));
    QCOMPARE(b.c.read(current, 2), int(Ok));
    // 1500 * 0.001 = 1.5: the scaler read earlier still applies, without reading attribute 3
    // again.
    QCOMPARE(current.value().toDouble(), 1.5);
}

void tst_meter_sim::identityAndClock()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    DataObject version(obis("0.0.96.1.3.255"));
    QCOMPARE(b.c.read(version, 2), int(Ok));
    QCOMPARE(version.value().bytes(), bytes("1.2.6.4"));
    DataObject serial(obis("0.0.96.1.0.255"));
    QCOMPARE(b.c.read(serial, 2), int(Ok));
    QCOMPARE(serial.value().bytes(), bytes("012345678"));

    ClockObject clock(obis("0.0.1.0.0.255"));
    QCOMPARE(b.c.read(clock, 2), int(Ok));
    QCOMPARE(dateTimeSeconds(clock.time()), b.sim.clock());
    b.sim.advanceClock(61);
    QCOMPARE(b.c.read(clock, 2), int(Ok));
    // After 61 seconds the minute must read 1, which holds only if the simulated clock starts at
    // about a full hour. A different default start time would break this line without any fault in
    // the clock.
    QCOMPARE(clock.time().minute, uint8_t(1));

    // Setting the clock moves the meter's time.
    DateTime t = DateTime::fromUnixUtc(1800000000); // 2027-01-15 08:00:00
    // The time is written as the octet string of its date-time bytes; the meter has to decode it,
    // as its clock is compared in seconds on the next line.
    QCOMPARE(b.c.write(clock, 2, Value::octetString(t.toBytes())), int(Ok));
    QCOMPARE(b.sim.clock(), int64_t(1800000000));
    QCOMPARE(b.c.read(clock, 2), int(Ok));
    QCOMPARE(clock.time().year, uint16_t(2027));
    QCOMPARE(clock.time().day, uint8_t(15));
}

void tst_meter_sim::profileByEntry_data()
{
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("countRows");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<int>("firstIndex");

    // A count of 0 means "up to the last entry". Entries are numbered from 1, while firstIndex
    // counts from 0, so it is one less than the entry number.
    QTest::newRow("whole buffer") << 1u << 0u << 3000 << 0;
    QTest::newRow("from entry 0: none, entries start at 1") << 0u << 0u << 0 << 0;
    QTest::newRow("entries 5 to 7") << 5u << 3u << 3 << 4;
    // Both ends are included: 3000 - 2990 + 1 = 11 rows.
    QTest::newRow("from 2990 to the last") << 2990u << 0u << 11 << 2989;
    QTest::newRow("past the last entry") << 3001u << 5u << 0 << 0;
    // A count that runs past the end is cut, not refused: only entries 2999 and 3000 exist, so 10
    // asked for gives 2.
    QTest::newRow("count beyond the end") << 2999u << 10u << 2 << 2998;
}

void tst_meter_sim::profileByEntry()
{
    QFETCH(uint, from);
    QFETCH(uint, countRows);
    QFETCH(int, expectedRows);
    QFETCH(int, firstIndex);

    Bench b;
    // Set before connecting and before the reference below is built; the 3000 there must stay
    // equal to this number or the row times will not line up.
    b.sim.setLoadProfileRows(3000);
    QCOMPARE(b.c.connect(), int(Ok));
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    // Attribute 3 holds the capture objects, which describe the columns, so it is read before any
    // rows.
    QCOMPARE(b.c.read(profile, 3), int(Ok));
    QCOMPARE(profile.captureObjects().size(), size_t(5));
    QCOMPARE(b.c.read(profile, 4), int(Ok));
    QCOMPARE(profile.capturePeriod(), 1800u);
    QCOMPARE(b.c.read(profile, 7), int(Ok));
    QCOMPARE(profile.entriesInUse(), 3000u);

    // Clears what the attribute reads above logged, so that the GetNext count below belongs to
    // this transfer alone.
    b.sim.clearRequests();
    const size_t framesBefore = b.sim.framesSent();
    QCOMPARE(b.c.readRowsByEntry(profile, from, countRows), int(Ok));
    QCOMPARE(int(profile.buffer().size()), expectedRows);
    // An empty answer still has to come back as Ok, which is checked above. There is no row to
    // compare, and expectedRows - 1 would give index -1.
    if (expectedRows == 0)
        return;

    // Every row is the generated one: time on the 30-minute grid and the four values of that time.
    GeneratedProfile reference(b.sim.clock() - b.sim.clock() % 1800, 1800, 3000, 4);
    // Samples the first, a middle and the last row. For 3 rows that is 0, 1 and 2; for 2 rows the
    // last one is simply checked twice.
    for (int i : {0, expectedRows / 2, expectedRows - 1}) {
        const auto &row = profile.buffer()[size_t(i)];
        QCOMPARE(row.size(), size_t(5));
        const int64_t t = reference.rowTime(size_t(firstIndex + i));
        QCOMPARE(dateTimeSeconds(row[0].toDateTime()), t);
        for (size_t col = 1; col < 5; ++col)
            QCOMPARE(row[col].toUInt64(), uint64_t(GeneratedProfile::cellValue(t, col - 1)));
    }
    if (expectedRows == 3000) {
        // Long answers: data blocks, each in several HDLC segments.
        QVERIFY(count(b.sim, RequestKind::GetNext) > 50);
        // On average more than four frames per requested block, which can only be so if the blocks
        // were split into segments.
        QVERIFY(b.sim.framesSent() - framesBefore > 4 * count(b.sim, RequestKind::GetNext));
    }
}

void tst_meter_sim::profileByRange()
{
    Bench b;
    b.sim.setLoadProfileRows(3000);
    QCOMPARE(b.c.connect(), int(Ok));
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    QCOMPARE(b.c.read(profile, 3), int(Ok));

    GeneratedProfile reference(b.sim.clock() - b.sim.clock() % 1800, 1800, 3000, 4);
    const DateTime from = DateTime::fromUnixUtc(reference.rowTime(100));
    // Rows lie 1800 seconds apart, so 60 seconds past row 2099 still excludes row 2100. Rows 100
    // to 2099 with both ends included make 2099 - 100 + 1 = 2000.
    const DateTime to = DateTime::fromUnixUtc(reference.rowTime(2099) + 60); // inclusive, between two rows
    QCOMPARE(b.c.readRowsByRange(profile, from, to), int(Ok));
    QCOMPARE(profile.buffer().size(), size_t(2000));
    QCOMPARE(dateTimeSeconds(profile.buffer().front()[0].toDateTime()), reference.rowTime(100));
    QCOMPARE(dateTimeSeconds(profile.buffer().back()[0].toDateTime()), reference.rowTime(2099));

    // A range before the first row is empty, not an error.
    QCOMPARE(b.c.readRowsByRange(profile, DateTime::fromUnixUtc(0), DateTime::fromUnixUtc(3600)), int(Ok));
    QCOMPARE(profile.buffer().size(), size_t(0));

    // The request carried the range on the profile's clock column.
    const RequestRecord &r = b.sim.requests().back();
    QCOMPARE(r.access.selector, uint8_t(1));
}

void tst_meter_sim::billingDailyAndJournals()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    struct Case
    {
        const char *ln;
        size_t rows;
        size_t columns;
    };
    for (const Case &k : {Case{"1.0.98.1.0.255", 24, 6}, Case{"1.0.98.2.0.255", 60, 3}, Case{"0.0.99.98.0.255", 4, 2},
                          Case{"0.0.99.98.18.255", 1, 2}}) {
        ProfileGenericObject p(obis(k.ln));
        QCOMPARE(b.c.read(p, 3), int(Ok));
        // From entry 1 with count 0 asks for the whole buffer, so the sizes below are the full
        // number of rows the simulator generates by default.
        QCOMPARE(b.c.readRowsByEntry(p, 1, 0), int(Ok));
        QCOMPARE(p.buffer().size(), k.rows);
        QCOMPARE(p.buffer().front().size(), k.columns);
        // The last row must not lie in the future of the simulated clock; billing, daily and
        // journal rows are all held to this.
        QVERIFY(dateTimeSeconds(p.buffer().back()[0].toDateTime()) <= b.sim.clock());
    }

    // Rows scripted by a test replace the generated ones.
    QVERIFY(b.sim.setProfileRows("0.0.99.98.2.255", {{clockValue(b.sim.clock() - 60), Value::uint16(7)}}));
    ProfileGenericObject relay(obis("0.0.99.98.2.255"));
    QCOMPARE(b.c.readRowsByEntry(relay, 1, 0), int(Ok));
    QCOMPARE(relay.buffer().size(), size_t(1));
    QCOMPARE(relay.buffer()[0][1].toUInt64(), uint64_t(7));
}

void tst_meter_sim::set()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    DataObject filter(obis("0.0.97.98.11.255"));
    // One write is followed through three places: the value the meter stores, the record in its
    // log, and what a later read returns.
    QCOMPARE(b.c.write(filter, 2, Value::uint32(7)), int(Ok));
    Value v;
    QVERIFY(b.sim.value(1, "0.0.97.98.11.255", 2, v));
    QCOMPARE(v, Value::uint32(7));
    // r refers into the simulator's log, so its fields are checked before the next read adds
    // another record there.
    const RequestRecord &r = b.sim.requests().back();
    QCOMPARE(r.kind, RequestKind::Set);
    QCOMPARE(r.target.ln, obis("0.0.97.98.11.255"));
    QCOMPARE(r.value, Value::uint32(7));
    QCOMPARE(b.c.read(filter, 2), int(Ok));
    QCOMPARE(filter.value(), Value::uint32(7));
}

void tst_meter_sim::setInDataBlocks()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    QCOMPARE(b.c.client().negotiatedMaxPduSize(), uint16_t(1024));
    Bytes big(2500);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    DataObject checksum(obis("0.0.96.1.128.255"));
    QCOMPARE(b.c.write(checksum, 2, Value::octetString(big)), int(Ok));
    Value v;
    QVERIFY(b.sim.value(1, "0.0.96.1.128.255", 2, v));
    QCOMPARE(v.bytes(), big);
    // 2500 bytes do not fit two PDUs of 1024, so three blocks are needed. When the last one is in,
    // the meter logs one Set for the whole value, and that is the last record.
    QCOMPARE(count(b.sim, RequestKind::SetBlock), size_t(3));
    QCOMPARE(b.sim.requests().back().kind, RequestKind::Set);
}

void tst_meter_sim::setErrors()
{
    {
        Bench b;
        QCOMPARE(b.c.connect(), int(Ok));
        DataObject filter(obis("0.0.97.98.11.255"));
        // The simulator compares the written type with the one the attribute holds; a string is
        // refused where set() stores a uint32.
        QCOMPARE(b.c.write(filter, 2, Value::visibleString("x")), int(TypeUnmatched));
        ProfileGenericObject profile(obis("1.0.99.1.0.255"));
        // A profile's buffer is refused even to the client that may write other objects, and the
        // empty array would otherwise have wiped the rows.
        QCOMPARE(b.c.write(profile, 2, Value::array({})), int(ReadWriteDenied));
    }
    {
        // The public client writes to the same object that accepts a uint32 from client 32, so the
        // refusal comes from the client's rights and not from the object or the type.
        Bench b(MeterSimConfig(), 16, {});
        QCOMPARE(b.c.connect(), int(Ok));
        DataObject filter(obis("0.0.97.98.11.255"));
        QCOMPARE(b.c.write(filter, 2, Value::uint32(1)), int(ReadWriteDenied));
        DisconnectControlObject relay(obis("0.0.96.3.10.255"));
        QCOMPARE(b.c.method(relay, 1, nullptr), int(ReadWriteDenied));
    }
}

void tst_meter_sim::action()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    DisconnectControlObject relay(obis("0.0.96.3.10.255"));
    const Value zero = Value::int8(0);
    // Method 1 opens the relay and method 2 closes it. The state is read straight from the
    // simulator after each, so an Ok that moved nothing would be caught.
    QCOMPARE(b.c.method(relay, 1, &zero), int(Ok));
    Value state;
    QVERIFY(b.sim.value(70, "0.0.96.3.10.255", 2, state));
    QCOMPARE(state.toBool(), false);
    QCOMPARE(b.c.read(relay, 3), int(Ok));
    QCOMPARE(b.c.value().toUInt64(), uint64_t(0));
    QCOMPARE(b.c.method(relay, 2, &zero), int(Ok));
    QVERIFY(b.sim.value(70, "0.0.96.3.10.255", 2, state));
    QCOMPARE(state.toBool(), true);

    // A scripted method sees the parameter and returns data.
    Value seen;
    // The handler belongs to one class, name and method index. Its return value is the action
    // result, 0 for success, and ret travels back to the client. It holds seen by reference, so it
    // must not be called once seen has gone out of scope.
    b.sim.setMethodHandler(8, "0.0.1.0.0.255", 6, [&seen](const Value *p, Value &ret) -> uint8_t {
        // p is null when the request carries no parameter, so it is tested before use.
        seen = p ? *p : Value();
        ret = Value::uint16(42);
        return 0;
    });
    ClockObject clock(obis("0.0.1.0.0.255"));
    const Value param = Value::int16(-5);
    QCOMPARE(b.c.method(clock, 6, &param), int(Ok));
    QCOMPARE(seen, param);
    QCOMPARE(b.c.value(), Value::uint16(42));
    // Method 3 of the same object has no handler: scripting method 6 must not open up the others.
    QCOMPARE(b.c.method(clock, 3, nullptr), int(ObjectUnavailable));
}

void tst_meter_sim::vendorCommand()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    b.sim.setVendorAnswer(Bytes{0xEF, 0x02}, Bytes{0xEF, 0x02, 0x00, 0x01});
    Bytes answer;
    QCOMPARE(b.c.vendor(Bytes{0xEF, 0x02}, answer), int(Ok));
    QCOMPARE(answer, (Bytes{0xEF, 0x02, 0x00, 0x01}));
    QCOMPARE(b.sim.requests().back().kind, RequestKind::Vendor);
    QCOMPARE(b.sim.requests().back().command, (Bytes{0xEF, 0x02}));

    // Unknown commands are answered with nothing.
    QCOMPARE(b.c.vendor(Bytes{0x01, 0x00, 0x00}, answer), int(Ok));
    // answer still held four bytes from the command before, so this also shows that the old
    // content is cleared.
    QVERIFY(answer.empty());

    // A handler answers whole command families; zero bytes travel unchanged.
    b.sim.setVendorHandler([](const Bytes &cmd, Bytes &ans) {
        // Returning false means that the handler does not take the command. The empty check comes
        // first because cmd[0] may not be read from an empty command.
        if (cmd.empty() || cmd[0] != 0x30)
            return false;
        ans = cmd;
        ans.push_back(0x00);
        return true;
    });
    QCOMPARE(b.c.vendor(Bytes{0x30, 0x00, 0x05}, answer), int(Ok));
    // The zero in the middle and the one added at the end must both survive, which would fail if
    // the bytes were handled as a C string anywhere on the way.
    QCOMPARE(answer, (Bytes{0x30, 0x00, 0x05, 0x00}));
}

void tst_meter_sim::dataAccessErrors_data()
{
    QTest::addColumn<int>("classId");
    QTest::addColumn<QString>("ln");
    QTest::addColumn<int>("attribute");
    // 0 in "forced" means that nothing is scripted and the simulator must find the error by
    // itself.
    QTest::addColumn<int>("forced");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<int>("expected");

    QTest::newRow("unknown object") << 3 << "1.0.99.99.0.255" << 2 << 0 << false << int(UndefinedObject);
    QTest::newRow("known name, other class") << 1 << "0.0.1.0.0.255" << 2 << 0 << false << int(ObjectClassInconsistent);
    QTest::newRow("attribute not held") << 1 << "0.0.96.1.0.255" << 9 << 0 << false << int(ObjectUnavailable);
    QTest::newRow("scripted unavailable")
        << 3 << "1.0.1.8.0.255" << 2 << int(ObjectUnavailable) << false << int(ObjectUnavailable);
    QTest::newRow("scripted hardware fault")
        << 1 << "0.0.96.1.0.255" << 2 << int(HardwareFault) << false << int(HardwareFault);
    QTest::newRow("meter without SPODES version") << 1 << "0.0.96.1.6.255" << 2 << 0 << true << int(UndefinedObject);
    QTest::newRow("secret never read") << 15 << "0.0.40.0.2.255" << 7 << 0 << false << int(ReadWriteDenied);
}

void tst_meter_sim::dataAccessErrors()
{
    QFETCH(int, classId);
    QFETCH(QString, ln);
    QFETCH(int, attribute);
    QFETCH(int, forced);
    QFETCH(bool, removed);
    QFETCH(int, expected);

    Bench b;
    // Errors and removals are scripted before the association is opened, so they are in place for
    // the first read.
    if (forced)
        QVERIFY(b.sim.setAttributeResult(uint16_t(classId), ln.toStdString(), attribute, uint8_t(forced)));
    if (removed)
        QVERIFY(b.sim.removeObject(ln.toStdString()));
    QCOMPARE(b.c.connect(), int(Ok));
    std::unique_ptr<CosemObject> o = createObject(uint16_t(classId), obis(ln.toStdString()));
    QCOMPARE(b.c.read(*o, attribute), expected);
    // The meter's log and the client must name the same code; otherwise it was changed on the way.
    QCOMPARE(b.sim.requests().back().result, expected);
    // The association goes on.
    DataObject serial(obis("0.0.96.1.0.255"));
    // Skipped where the scripted fault sits on the serial number's own object, since that read
    // would fail again for the same reason.
    if (!forced || ln != "0.0.96.1.0.255")
        QCOMPARE(b.c.read(serial, 2), int(Ok));
}

void tst_meter_sim::faults_data()
{
    QTest::addColumn<FaultKind>("kind");
    QTest::addColumn<int>("firstResult"); // the client's result before it repeats its frame
    // True where something does arrive but cannot be used: the client reports that and leaves the
    // repeat to the caller. A dropped answer is only silence, which the client's own resend
    // covers.
    QTest::addColumn<bool>("needsRepeat");

    QTest::newRow("drop answer") << FaultKind::DropAnswer << int(Ok) << false; // the client's resend gets it
    QTest::newRow("corrupt FCS") << FaultKind::CorruptFcs << int(InvalidChecksum) << true;
    QTest::newRow("garbage before the frame") << FaultKind::GarbageBefore << int(Ok) << false;
    QTest::newRow("REJ") << FaultKind::AnswerRej << int(FrameRejected) << true;
    QTest::newRow("RNR") << FaultKind::AnswerRnr << int(FrameRejected) << true;
}

void tst_meter_sim::faults()
{
    QFETCH(FaultKind, kind);
    QFETCH(int, firstResult);
    QFETCH(bool, needsRepeat);

    Bench b;
    b.sim.setLoadProfileRows(300);
    QCOMPARE(b.c.connect(), int(Ok));
    RegisterObject energy(obis("1.0.1.8.0.255"));

    // On a single-frame answer.
    b.sim.injectFault(kind);
    const size_t sent = b.c.framesSent();
    const size_t requests = b.sim.requests().size();
    QCOMPARE(b.c.read(energy, 2), firstResult);
    if (needsRepeat)
        QCOMPARE(b.c.repeat(), int(Ok));
    QCOMPARE(b.c.value(), Value::uint32(12345678));
    // Garbage is skipped without sending again, so one frame is enough. The other kinds take two:
    // the request and one resend or repeat.
    QCOMPARE(b.c.framesSent() - sent, size_t(kind == FaultKind::GarbageBefore ? 1 : 2));
    // The repeated frame was answered again, not taken as a second request.
    QCOMPARE(b.sim.requests().size(), requests + 1);

    // In the middle of a segmented block transfer: the profile still arrives whole.
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    QCOMPARE(b.c.read(profile, 3), int(Ok));
    // The second argument puts the fault off, so that it strikes later frames of the transfer
    // instead of the first answer.
    b.sim.injectFault(kind, 7);
    Frames out;
    // The request is built and exchanged in separate steps, because a failed exchange has to be
    // taken up again with repeat() before the rows can be decoded.
    QCOMPARE(b.c.client().readRowsByEntry(profile, 1, 0, out), int(Ok));
    int rc = b.c.exchange(out);
    QCOMPARE(rc, firstResult);
    if (needsRepeat)
        QCOMPARE(b.c.repeat(), int(Ok));
    // Decoding has to wait until the last segment of the last block is in; updateValue() then
    // turns the gathered value into rows.
    QVERIFY(b.c.reply().isComplete());
    QCOMPARE(b.c.client().updateValue(profile, 2, b.c.value()), int(Ok));
    QCOMPARE(profile.buffer().size(), size_t(300));
}

void tst_meter_sim::droppedAnswerWithoutResend()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    // Turns off the automatic resend that hides a dropped answer in faults(), so the silence
    // reaches the caller as NoAnswer. The request can still be repeated by hand afterwards.
    b.c.setResends(0);
    b.sim.injectFault(FaultKind::DropAnswer);
    RegisterObject energy(obis("1.0.1.8.0.255"));
    QCOMPARE(b.c.read(energy, 2), SimClient::NoAnswer);
    QCOMPARE(b.c.repeat(), int(Ok));
    QCOMPARE(b.c.value(), Value::uint32(12345678));
}

void tst_meter_sim::linkAndRelease()
{
    Bench b;
    // Frames before SNRM are answered with DM.
    Frames out;
    RegisterObject energy(obis("1.0.1.8.0.255"));
    // Gives the client's station a starting sequence without an SNRM, so that a read can be framed
    // before any link exists.
    b.c.client().station().resetSequence();
    b.c.client().read(energy, 2, out);
    QCOMPARE(b.c.exchange(out), int(DisconnectedMode));

    QCOMPARE(b.c.connect(), int(Ok));
    QCOMPARE(b.c.release(), int(Ok));
    QCOMPARE(b.c.reply().command(), apdu::Rlre);
    QVERIFY(!b.sim.associated());
    // Release ends the association but keeps the link, so the read is refused by an
    // exception-response. Before the SNRM the same read was refused one layer lower, with DM.
    QCOMPARE(b.c.read(energy, 2), int(ExceptionResponse));

    QCOMPARE(b.c.disconnect(), int(Ok));
    QCOMPARE(b.c.reply().frameType(), HdlcFrameType::UA);
    QVERIFY(!b.sim.linkConnected());
    // There is no link left to close, and the meter says so with DM where the first disconnect got
    // UA.
    QCOMPARE(b.c.disconnect(), int(DisconnectedMode));

    // A new association after the link is lost starts from scratch.
    b.sim.linkLost();
    QCOMPARE(b.c.connect(), int(Ok));
    QCOMPARE(b.c.read(energy, 2), int(Ok));
}

void tst_meter_sim::hdlcRefusals()
{
    {
        // An I-frame out of sequence is refused with REJ; the expected one is then served.
        Bench b;
        QCOMPARE(b.c.connect(), int(Ok));
        RegisterObject energy(obis("1.0.1.8.0.255"));
        Frames expected, skipped;
        // Both requests are framed before either is sent, and each takes the next send sequence
        // number. Sending the second first leaves a gap the meter must notice; swapping these two
        // lines would remove it.
        b.c.client().read(energy, 2, expected);
        b.c.client().read(energy, 2, skipped);
        QCOMPARE(b.c.exchange(skipped), int(FrameRejected));
        QCOMPARE(b.c.reply().frameType(), HdlcFrameType::REJ);
        QCOMPARE(b.c.exchange(expected), int(Ok));
        QCOMPARE(b.c.value(), Value::uint32(12345678));
    }
    {
        // A meter that offers 32-byte information fields takes the AARQ in segments of that length and refuses a
        // longer frame with FRMR.
        MeterSimConfig config;
        config.maxInfoField = 32;
        Bench b(config);
        QCOMPARE(b.c.connect(), int(Ok));
        QVERIFY(b.sim.associated());
        // Overrides the limit the client took over from the meter. Otherwise it would cut the
        // write into 32-byte segments and the meter would have nothing to refuse.
        b.c.client().station().setMaxInfoTransmit(64);
        DataObject name(obis("0.0.96.1.1.255"));
        // 40 characters alone exceed the meter's 32 bytes, while the request still fits the 64 now
        // allowed, so it leaves as one overlong frame.
        QCOMPARE(b.c.write(name, 2, Value::octetString(Bytes(40, 'x'))), int(UnacceptableFrame));
    }
}

void tst_meter_sim::passwordChange()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    AssociationLnObject low(obis("0.0.40.0.2.255"));
    // For this object attribute 7 is the secret: it can be written by the associated client,
    // though reading it is refused.
    QCOMPARE(b.c.write(low, 7, Value::octetString(bytes("abcdefgh"))), int(Ok));
    QCOMPARE(b.sim.config().clients[32].secret, bytes("abcdefgh"));

    MeterSimulator &sim = b.sim;
    // A second relay on the same simulator, so the changed secret is still there when the new
    // clients connect.
    RelayLink link(sim);
    SimClient old(link, settingsFor(32, bytes("12345678")));
    // The old password is tried first; the success of the next client on the same link shows that
    // a failed attempt does not block the meter.
    QCOMPARE(old.connect(), int(AuthenticationFailure));
    SimClient fresh(link, settingsFor(32, bytes("abcdefgh")));
    QCOMPARE(fresh.connect(), int(Ok));
}

void tst_meter_sim::informationFieldOfTheUa_data()
{
    QTest::addColumn<uint>("offered"); // the meter's receive length in its UA
    QTest::addColumn<int>("longest");  // the longest information field the client may send

    QTest::newRow("64 offered") << 64u << 64;
    // The client's own limit of 110 wins over a larger offer; the other rows show that a smaller
    // offer wins over that limit.
    QTest::newRow("128 offered: at most 110") << 128u << 110;
    QTest::newRow("32 offered") << 32u << 32;
}

void tst_meter_sim::informationFieldOfTheUa()
{
    QFETCH(uint, offered);
    QFETCH(int, longest);

    // High-level association: the AARQ and the reply to the challenge are longer than 64 bytes.
    MeterSimConfig config;
    config.maxInfoReceive = offered;
    Bench b(config, 48, bytes("1234567812345678"));
    QCOMPARE(b.c.connect(), int(Ok));
    QVERIFY(b.sim.associated());
    QCOMPARE(int(b.c.client().station().maxInfoTransmit()), longest);

    ActivityCalendarObject calendar(obis("0.0.13.0.0.255"));
    const Bytes name(300, 'N');
    QCOMPARE(b.c.write(calendar, 6, Value::octetString(name)), int(Ok));
    Value stored;
    QVERIFY(b.sim.value(20, "0.0.13.0.0.255", 6, stored));
    QCOMPARE(stored.bytes(), name);

    size_t segments = 0;
    for (const FrameRecord &f : b.sim.receivedFrames()) {
        // The log holds the frames of the whole session, so the association frames are held to the
        // limit as well as the write.
        QVERIFY2(int(f.infoLength) <= longest, qPrintable(QString::number(f.infoLength)));
        segments += f.segmented;
    }
    // The 300 bytes of the name alone need this many full frames: 300 / 64 = 4, 300 / 110 = 2, 300
    // / 32 = 9. Integer division rounds down and headers add more, so it is a lower bound.
    QVERIFY(segments >= 300 / size_t(longest));
    // Segmentation happens below the request level: however many frames it took, the meter must
    // see a single Set.
    QCOMPARE(count(b.sim, RequestKind::Set), size_t(1));
}

void tst_meter_sim::entriesNumberedFromOne_data()
{
    QTest::addColumn<bool>("lenient");
    QTest::addColumn<uint>("from");
    QTest::addColumn<int>("rows");

    QTest::newRow("strict, all records from 1") << false << 1u << 24;
    QTest::newRow("strict, from 0: empty") << false << 0u << 0;
    // With leniency on, entry 0 is taken as the start of the buffer and gives the same 24 records
    // as a strict read from 1.
    QTest::newRow("maker's leniency, from 0") << true << 0u << 24;
}

void tst_meter_sim::entriesNumberedFromOne()
{
    QFETCH(bool, lenient);
    QFETCH(uint, from);
    QFETCH(int, rows);

    MeterSimConfig config;
    config.lenientEntryNumbers = lenient;
    Bench b(config);
    QCOMPARE(b.c.connect(), int(Ok));
    ProfileGenericObject billing(obis("1.0.98.1.0.255"));
    QCOMPARE(b.c.read(billing, 3), int(Ok));
    QCOMPARE(b.c.readRowsByEntry(billing, from, 0), int(Ok));
    QCOMPARE(int(billing.buffer().size()), rows);
}

void tst_meter_sim::servicesNotGrantedAreNotSent_data()
{
    QTest::addColumn<int>("service"); // 0 action, 1 set, 2 selective access
    QTest::addColumn<int>("expected");

    QTest::newRow("action") << 0 << int(ActionNotGranted);
    QTest::newRow("set") << 1 << int(SetNotGranted);
    QTest::newRow("selective access") << 2 << int(SelectiveAccessNotGranted);
}

void tst_meter_sim::servicesNotGrantedAreNotSent()
{
    QFETCH(int, service);
    QFETCH(int, expected);

    // Client 32 may write, but is granted get only, or get and set.
    MeterSimConfig config;
    // Service 0 grants get, set and selective access; service 1 grants get and selective access;
    // service 2 grants get alone. The service under test is missing each time.
    config.clientConformance[32] = apdu::ConformanceGet | (service == 0 ? apdu::ConformanceSet : 0) |
                                   (service == 2 ? 0 : apdu::ConformanceSelectiveAccess);
    config.loadProfileRows = 50;
    Bench b(config);
    QCOMPARE(b.c.connect(), int(Ok));
    // Removes the association's own records, so that an empty log below means nothing was sent
    // after it.
    b.sim.clearRequests();
    Frames out;
    DisconnectControlObject relay(obis("0.0.96.3.10.255"));
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    // The requests are built through client() directly, so the refusal can be seen at the point of
    // building, together with the frames, which must stay empty.
    int rc = Ok;
    if (service == 0)
        rc = b.c.client().method(relay, 1, nullptr, out);
    else if (service == 1)
        rc = b.c.client().write(relay, 4, Value::enumeration(1), out);
    else
        rc = b.c.client().readRowsByEntry(profile, 1, 0, out);
    QCOMPARE(rc, expected);
    QVERIFY(out.empty());
    QVERIFY(!errorText(rc).empty());
    QVERIFY(b.sim.requests().empty());
    // Get stays granted.
    QCOMPARE(b.c.read(relay, 2), int(Ok));
    // The whole buffer: attribute 2 without an access selector, whether selective access is granted or not.
    b.sim.clearRequests();
    QCOMPARE(b.c.client().readAllRows(profile, out), int(Ok));
    QCOMPARE(b.c.exchange(out), int(Ok));
    // The first record is the Get itself; GetNext records may follow if the answer comes in
    // blocks.
    const RequestRecord &get = b.sim.requests().front();
    QCOMPARE(get.kind, RequestKind::Get);
    QCOMPARE(int(get.target.index), 2);
    QVERIFY(!get.access.present);
    QCOMPARE(get.result, 0);
    QCOMPARE(b.c.value().items().size(), b.sim.config().loadProfileRows);
}

void tst_meter_sim::exceptionResponseCarriesItsCodes()
{
    MeterSimConfig config;
    config.clientConformance[32] = apdu::ConformanceGet;
    Bench b(config);
    QCOMPARE(b.c.connect(), int(Ok));
    // An action built by a client that knows nothing of the grants (no association of its own) and sent on this
    // link: the meter refuses it with an exception-response whose codes reach the caller.
    cosem::Client unchecked(settingsFor(32, bytes("12345678")));
    // Copies the link state, sequence numbers included, so that the meter takes the frame as the
    // next one on this link.
    unchecked.station() = b.c.client().station();
    DisconnectControlObject relay(obis("0.0.96.3.10.255"));
    Value before;
    QVERIFY(b.sim.value(70, "0.0.96.3.10.255", 2, before));
    Frames out;
    // Picks the method that would change the present state: 1 if the relay is on, 2 if it is off.
    // An action carried out by mistake would therefore show in the comparison at the end, where
    // the other method would change nothing.
    QCOMPARE(unchecked.method(relay, before.toBool() ? 1 : 2, nullptr, out), int(Ok));
    QCOMPARE(b.c.exchange(out), int(ExceptionResponse));
    QCOMPARE(int(b.c.reply().exceptionStateError()), 1);
    QCOMPARE(int(b.c.reply().exceptionServiceError()), 2);
    QCOMPARE(exceptionText(1, 2), std::string("Exception response: state error 1 (service not allowed), service "
                                              "error 2 (service not supported)"));
    // The refused action is still logged, with its result, so a test can tell "asked and refused"
    // from "not asked".
    QCOMPARE(count(b.sim, RequestKind::Action), size_t(1));
    QCOMPARE(b.sim.requests().back().result, int(ReadWriteDenied));
    Value after;
    QVERIFY(b.sim.value(70, "0.0.96.3.10.255", 2, after));
    QCOMPARE(after, before); // the relay did not move
}

void tst_meter_sim::lateAnswerAndItsRepeat()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    RegisterObject energy(obis("1.0.1.8.0.255"));
    DataObject serial(obis("0.0.96.1.0.255"));
    Value serialNumber;
    // The expected serial number is taken from the simulator itself, not through the link, which
    // is about to carry a stray answer.
    QVERIFY(b.sim.value(1, "0.0.96.1.0.255", 2, serialNumber));
    // The first answer comes only after the client has resent the request, and the repeat is answered too.
    b.sim.injectFault(FaultKind::AnswerLate);
    QCOMPARE(b.c.read(energy, 2), int(Ok));
    QCOMPARE(b.c.value(), Value::uint32(12345678));
    QCOMPARE(b.c.repeatedFrames(), size_t(0));
    // The second copy is still on the link when the next read goes out: it is dropped, not taken for its answer.
    QCOMPARE(b.c.read(serial, 2), int(Ok));
    // Taking the stray copy for the answer would give 12345678 here, the energy value of the read
    // before.
    QCOMPARE(b.c.value(), serialNumber);
    QCOMPARE(b.c.repeatedFrames(), size_t(1));
}

void tst_meter_sim::releaseIsRecorded()
{
    Bench b;
    QCOMPARE(b.c.connect(), int(Ok));
    QCOMPARE(b.c.disconnect(), int(Ok));
    QVERIFY(b.sim.clientReleased());
    QCOMPARE(b.sim.releasedLinks(), size_t(1));
    QCOMPARE(b.c.connect(), int(Ok));
    b.sim.linkLost();
    // The second link ends without a disconnect, so the flag must fall back to false even though
    // the first link was released properly; it speaks of the latest link.
    QVERIFY(!b.sim.clientReleased());
    QCOMPARE(b.sim.linksEndedWithoutRelease(), size_t(1));
}


// As a strict meter, every answer (each data block of a long get or set included) carries the invoke id of the
// request it answers, so a client can tell an answer to an earlier request apart.
void tst_meter_sim::answersCarryTheRequestsInvokeId_data()
{
    QTest::addColumn<QString>("request");
    // The row name is also the value the test branches on. A name not listed there falls into the
    // last branch and is run as a vendor command.
    for (const char *r : {"get", "get in blocks", "set", "set in blocks", "action", "vendor"})
        QTest::newRow(r) << QString::fromLatin1(r);
}

void tst_meter_sim::answersCarryTheRequestsInvokeId()
{
    QFETCH(QString, request);
    MeterSimConfig config;
    // 200 rows are enough to make the answer span several data blocks, which is checked at the end
    // of the test.
    config.loadProfileRows = 200;
    Bench b(config);
    // Gives each request a new invoke id. With a constant id the comparison in the loop would pass
    // even if the meter answered with a fixed number.
    b.c.client().setAutoIncreaseInvokeId(true);
    QCOMPARE(b.c.connect(), int(Ok));
    DataObject serial(obis("0.0.96.1.0.255"));
    DataObject checksum(obis("0.0.96.1.128.255"));
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    DisconnectControlObject relay(obis("0.0.96.3.10.255"));
    QCOMPARE(b.c.read(profile, 3), int(Ok)); // capture objects, to decode the rows
    QList<int> ids;
    for (int round = 0; round < 2; ++round) {
        // Starts as a failure, so a round that sets no result cannot pass as Ok.
        int rc = NotImplemented;
        const Value zero = Value::int8(0);
        Bytes answer;
        if (request == "get")
            rc = b.c.read(serial, 2);
        else if (request == "get in blocks")
            rc = b.c.readRowsByEntry(profile, 1, 0);
        else if (request == "set")
            rc = b.c.write(checksum, 2, Value::octetString(Bytes(8, 0x11)));
        else if (request == "set in blocks")
            rc = b.c.write(checksum, 2, Value::octetString(Bytes(2500, 0x22)));
        else if (request == "action")
            rc = b.c.method(relay, 1, &zero);
        else
            rc = b.c.vendor(Bytes{0xEF, 0x46}, answer);
        QCOMPARE(rc, int(Ok));
        const Bytes &apdu = b.c.reply().apdu();
        // Guards the access to apdu[2] below; an answer of two bytes or fewer has no invoke id to
        // compare.
        QVERIFY(apdu.size() > 2);
        // The third byte of the answer holds the invoke id in its low four bits; the mask drops
        // the flag bits above them, so 0xC1 gives 1.
        QCOMPARE(int(apdu[2] & 0x0F), int(b.c.client().invokeId()));
        ids << int(apdu[2] & 0x0F);
    }
    // Two rounds with different ids show that the meter follows the request and does not repeat a
    // remembered id.
    QVERIFY(ids[0] != ids[1]);
    // Without these two checks the "in blocks" rows could pass on a transfer that fitted one PDU.
    if (request == "get in blocks")
        QVERIFY(count(b.sim, RequestKind::GetNext) > 0);
    if (request == "set in blocks")
        QVERIFY(count(b.sim, RequestKind::SetBlock) > 0);
}

} // namespace tst_meter_sim

// The class with Q_OBJECT is defined in a .cpp, so the generated .moc has to be included here,
// after the class, or its meta-object would be missing at link time.
KESTOR_TEST_MAIN(tst_meter_sim::tst_meter_sim)
#include "tst_meter_sim.moc"
