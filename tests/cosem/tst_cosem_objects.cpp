// The COSEM object model: lookups, register scaling, profile buffers, and the attributes handed on as encodings.
#include "capture.h"
#include "cosem/cosem.h"

#include <QtTest>

namespace tst_cosem_objects {

using namespace cosem;

namespace {

// The text must be a full six-part name: the parse result is not checked, so a misspelt one shows
// up only as a failed comparison in the test that uses it.
Obis ln(const char *text)
{
    Obis o{};
    parseObis(text, o);
    return o;
}

// Builds one entry of a profile's capture list in the order the standard gives: class, logical
// name, attribute index, data index. Data index 0 selects the whole attribute.
Value captureObject(uint16_t classId, const char *name, int8_t attribute)
{
    const Obis o = ln(name);
    return Value::structure({Value::uint16(classId), Value::octetString(Bytes(o.begin(), o.end())),
                             Value::int8(attribute), Value::uint16(0)});
}

} // namespace

// Each slot makes its own objects or client, so the tests can run in any order. Qt Test pairs a
// slot with the one of the same name ending in _data and runs it once per row.
class TestCosemObjects : public QObject
{
    Q_OBJECT

private slots:
    // Adding a class and name twice is not an error: both objects stay in the list, and a lookup
    // returns the earlier one.
    void lookupFirstMatchWins()
    {
        ObjectList list;
        auto *first = list.add(1, ln("0.0.96.1.3.255"));
        auto *second = list.add(1, ln("0.0.96.1.3.255"));
        list.add(8, ln("0.0.1.0.0.255"));
        QVERIFY(first != second);
        QCOMPARE(list.findByLn(1, ln("0.0.96.1.3.255")), first);
        QCOMPARE(list.findByLn(1, std::string("0.0.96.1.3.255")), first);
        // The class is part of the key. This name is registered, but only under class 8.
        QVERIFY(!list.findByLn(1, ln("0.0.1.0.0.255")));
        QVERIFY(list.findByLn(8, ln("0.0.1.0.0.255")));
        // The string lookup does not match on a prefix: five parts find nothing although the full
        // name is there.
        QVERIFY(!list.findByLn(8, std::string("0.0.1.0.0")));
        QCOMPARE(list.size(), size_t(3));
        // The pointer from the first add still matches after two more adds, so objects do not move
        // when the list grows.
        QCOMPARE(list.at(0), first);
        QVERIFY(!list.at(3)); // past the end: no object, no exception
    }

    void classesOfTheFactory_data()
    {
        QTest::addColumn<int>("classId");
        for (int c : {1, 3, 7, 8, 11, 15, 20, 21, 23, 40, 64, 70, 71})
            QTest::newRow(QByteArray::number(c).constData()) << c;
    }
    // Every listed class must report its own number and answer attribute 1 with its six name
    // octets. Attribute 9 of a new object is undefined for each of them; a class that starts to
    // serve it needs another index here.
    void classesOfTheFactory()
    {
        QFETCH(int, classId);
        auto o = createObject(uint16_t(classId), ln("0.0.1.2.3.255"));
        QCOMPARE(int(o->classId()), classId);
        Value name;
        QCOMPARE(o->attribute(1, name), int(Ok));
        QCOMPARE(hex(name.bytes()), QString("00 00 01 02 03 FF"));
        Value missing;
        QCOMPARE(o->attribute(9, missing), int(UndefinedObject));
    }

    // Value and scaler may arrive in either order. The scaler is applied to a value stored before
    // it: 12345 with scaler -2 reads as 12345 * 0.01 = 123.45, and the type changes from integer
    // to Float64.
    void registerScaling()
    {
        RegisterObject r(ln("1.0.1.8.0.255"));
        QCOMPARE(r.setAttribute(2, Value::uint32(12345), nullptr), int(Ok));
        QCOMPARE(r.value().type(), DataType::DoubleLongUnsigned); // raw until the scaler is known
        QCOMPARE(r.scaleFactor(), 1.0);
        QCOMPARE(r.setAttribute(3, Value::structure({Value::int8(-2), Value::enumeration(30)}), nullptr), int(Ok));
        QCOMPARE(r.scaleFactor(), 0.01);
        QCOMPARE(int(r.unit()), 30);
        QCOMPARE(r.value().type(), DataType::Float64);
        // QCOMPARE compares doubles with a small relative tolerance, so the rounding of the
        // multiplication does no harm.
        QCOMPARE(r.value().toDouble(), 123.45);
        // Attribute 3 has to be a structure of scaler and unit; a bare number is refused by type.
        QCOMPARE(r.setAttribute(3, Value::uint8(1), nullptr), int(TypeUnmatched));
        // Scaler 0 leaves the meter's value as it is.
        RegisterObject plain(ln("1.0.1.8.1.255"));
        // Here the scaler comes first. The factor is 1, and the value keeps its integer type
        // instead of turning into a double.
        plain.setAttribute(3, Value::structure({Value::int8(0), Value::enumeration(30)}), nullptr);
        plain.setAttribute(2, Value::uint32(7), nullptr);
        QCOMPARE(plain.value().type(), DataType::DoubleLongUnsigned);
    }

    // The rows go through the client because a cell's meaning depends on other objects: the
    // capture list says what each column holds, and the register in the client's list supplies the
    // scaler. Both are set before the rows arrive.
    void profileBuffer()
    {
        Client c;
        auto *energy = static_cast<RegisterObject *>(c.objects().add(3, ln("1.0.1.8.0.255")));
        auto *profile = static_cast<ProfileGenericObject *>(c.objects().add(7, ln("1.0.99.1.0.255")));
        QCOMPARE(c.updateValue(*energy, 3, Value::structure({Value::int8(-3), Value::enumeration(30)})), int(Ok));
        // Three columns: a clock, the register added above, and a register that is not in the
        // client's list and so has no known scaler.
        QCOMPARE(c.updateValue(*profile, 3,
                               Value::array({captureObject(8, "0.0.1.0.0.255", 2), captureObject(3, "1.0.1.8.0.255", 2),
                                             captureObject(3, "1.0.2.8.0.255", 2)})),
                 int(Ok));
        QCOMPARE(profile->captureObjects().size(), size_t(3));
        // Twelve octets, the length of a COSEM date-time. The year is the first two, high octet
        // first: 0x07EA = 2026.
        const Bytes time{0x07, 0xEA, 0x01, 0x02, 0xFF, 0x0A, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x00};
        const Value rows =
            Value::array({Value::structure({Value::octetString(time), Value::uint32(1500), Value::uint32(9)}),
                          Value::structure({Value::null(), Value::uint32(2500), Value::uint32(10)})});
        QCOMPARE(c.updateValue(*profile, 2, rows), int(Ok));
        const auto &buffer = profile->buffer();
        QCOMPARE(buffer.size(), size_t(2));
        // The meter sent an octet string; it becomes a DateTime because the column captures
        // attribute 2 of a clock.
        QCOMPARE(buffer[0][0].type(), DataType::DateTime);
        QCOMPARE(int(buffer[0][0].toDateTime().year), 2026);
        // Scaler -3 gives 1500 * 0.001 = 1.5.
        QCOMPARE(buffer[0][1].toDouble(), 1.5);                      // scaled by the registered register
        QCOMPARE(buffer[0][2].type(), DataType::DoubleLongUnsigned); // unregistered register: as sent
        QCOMPARE(buffer[1][0].type(), DataType::Null);               // empty clock cell stays empty
        // A second read replaces the rows of the first.
        QCOMPARE(c.updateValue(*profile, 2, Value::array({})), int(Ok));
        QCOMPARE(profile->buffer().size(), size_t(0));
        QCOMPARE(c.updateValue(*profile, 2, Value::uint8(1)), int(TypeUnmatched));
        CaptureObject clock;
        // The search runs over the capture list and not the rows, so it still finds the clock
        // after the buffer was emptied.
        QVERIFY(profile->firstCapturedClock(clock));
        QCOMPARE(int(clock.classId), 8);
    }

    // The three numbers differ, so attributes mixed up between the getters would be noticed.
    void profileScalars()
    {
        ProfileGenericObject p(ln("1.0.99.1.0.255"));
        p.setAttribute(4, Value::uint32(1800), nullptr);
        p.setAttribute(7, Value::uint32(10), nullptr);
        p.setAttribute(8, Value::uint32(4320), nullptr);
        QCOMPARE(p.capturePeriod(), 1800u);
        QCOMPARE(p.entriesInUse(), 10u);
        QCOMPARE(p.profileEntries(), 4320u);
    }

    void clockAndCalendar()
    {
        ClockObject clock(ln("0.0.1.0.0.255"));
        const Bytes time{0x07, 0xEA, 0x0C, 0x10, 0x03, 0x04, 0x1E, 0x00, 0xFF, 0xFF, 0x4C, 0x00};
        QCOMPARE(clock.setAttribute(2, Value::octetString(time), nullptr), int(Ok));
        Value v;
        // The clock takes the time as octets and hands it on as a DateTime. Comparing the bytes
        // shows that the conversion loses nothing, unspecified fields included.
        QCOMPARE(clock.attribute(2, v), int(Ok));
        QCOMPARE(v.type(), DataType::DateTime);
        QCOMPARE(hex(v.bytes()), hex(time));
        clock.setAttribute(3, Value::int16(-180), nullptr);
        clock.setAttribute(8, Value::boolean(true), nullptr);
        QCOMPARE(int(clock.timeZone()), -180);
        QVERIFY(clock.daylightSavingsEnabled());

        ActivityCalendarObject calendar(ln("0.0.13.0.0.255"));
        // One season: its name, its start and the name of its week profile.
        const Value seasons = Value::array(
            {Value::structure({Value::octetString(Bytes{1}), Value::octetString(time), Value::octetString(Bytes{2})})});
        calendar.setAttribute(3, seasons, nullptr);
        calendar.setAttribute(2, Value::octetString(Bytes{'A'}), nullptr);
        calendar.setAttribute(10, Value::octetString(time), nullptr);
        // A nested attribute is handed on as an octet string that holds its complete encoding,
        // tags and lengths included, so the receiver can decode it again.
        QCOMPARE(calendar.attribute(3, v), int(Ok));
        QCOMPARE(v.type(), DataType::OctetString);
        QCOMPARE(hex(v.bytes()), hex(encodeValue(seasons)));
        QCOMPARE(calendar.attribute(2, v), int(Ok));
        // A plain octet string comes back as its content alone, without tag or length: 'A' is 41.
        QCOMPARE(hex(v.bytes()), QString("41"));
        QCOMPARE(calendar.attribute(10, v), int(Ok));
        QCOMPARE(v.type(), DataType::DateTime);

        SpecialDaysTableObject days(ln("0.0.11.0.0.255"));
        // One special day: its index, a five-octet date and the day id.
        const Value entries = Value::array({Value::structure(
            {Value::uint16(1), Value::octetString(Bytes{0x07, 0xEA, 0x01, 0x01, 0xFF}), Value::uint8(2)})});
        days.setAttribute(2, entries, nullptr);
        QCOMPARE(days.attribute(2, v), int(Ok));
        QCOMPARE(int(v.bytes().at(0)), 0x01); // the array tag first
        QCOMPARE(hex(v.bytes()), hex(encodeValue(entries)));
    }

    void otherClasses()
    {
        PushSetupObject push(ln("0.0.25.9.0.255"));
        const std::string dest = "127.0.0.1:4059";
        // The destination is the middle element of the structure. It travels as octets and is read
        // back as text.
        QCOMPARE(push.setAttribute(
                     3,
                     Value::structure({Value::enumeration(0), Value::octetString(Bytes(dest.begin(), dest.end())),
                                       Value::enumeration(0)}),
                     nullptr),
                 int(Ok));
        QCOMPARE(QString::fromStdString(push.destination()), QString::fromStdString(dest));
        QCOMPARE(push.setAttribute(3, Value::uint8(0), nullptr), int(TypeUnmatched));

        RegisterMonitorObject monitor(ln("0.0.16.1.1.255"));
        // The thresholds must come as an array, even a single one: the bare number below is
        // refused.
        QCOMPARE(monitor.setAttribute(2, Value::array({Value::uint32(1), Value::uint32(2)}), nullptr), int(Ok));
        QCOMPARE(monitor.thresholds().size(), size_t(2));
        QCOMPARE(monitor.setAttribute(2, Value::uint32(1), nullptr), int(TypeUnmatched));

        LimiterObject limiter(ln("0.0.17.0.1.255"));
        limiter.setAttribute(3, Value::uint32(60), nullptr);
        Value v;
        QCOMPARE(limiter.attribute(3, v), int(Ok));
        // Compared as a number, so the test does not fix which integer type the limiter hands on.
        QCOMPARE(int(v.toInt64()), 60);
        QVERIFY(!limiter.attributeTexts().empty());
    }
};

} // namespace tst_cosem_objects

// The moc output is included after the class because Q_OBJECT stands in a source file; without it
// the meta-object would be missing at link time.
KESTOR_TEST_GUILESS_MAIN(tst_cosem_objects::TestCosemObjects)
#include "tst_cosem_objects.moc"
