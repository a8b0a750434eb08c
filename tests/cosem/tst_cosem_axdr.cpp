// A-XDR data: every type against encodings worked out by hand, length forms, and malformed input.
#include "capture.h"
#include "cosem/cosem.h"

#include <QtTest>

// Lets Value be a column type in the test tables; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(cosem::Value)

namespace tst_cosem_axdr {

using namespace cosem;


class TestCosemAxdr : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("encoding");
        QTest::newRow("null") << Value() << "00";
        QTest::newRow("boolean") << Value::boolean(true) << "03 01";
        // The length counts bits, not bytes: 3 bits, the top three of A0, are 101.
        QTest::newRow("bit-string") << Value::bitString(Bytes{0xA0}, 3) << "04 03 A0";
        QTest::newRow("double-long") << Value::int32(-2) << "05 FF FF FF FE";
        QTest::newRow("double-long-unsigned") << Value::uint32(0x12345678) << "06 12 34 56 78";
        QTest::newRow("octet-string") << Value::octetString(Bytes{1, 2}) << "09 02 01 02";
        QTest::newRow("visible-string") << Value::visibleString("AB") << "0A 02 41 42";
        QTest::newRow("integer") << Value::int8(-128) << "0F 80";
        // Two's complement, high byte first: 65536 - 300 = 65236 = 0xFED4.
        QTest::newRow("long") << Value::int16(-300) << "10 FE D4";
        QTest::newRow("unsigned") << Value::uint8(200) << "11 C8";
        QTest::newRow("long-unsigned") << Value::uint16(0xFFFF) << "12 FF FF";
        QTest::newRow("long64") << Value::int64(INT64_MIN) << "14 80 00 00 00 00 00 00 00";
        QTest::newRow("long64-unsigned") << Value::uint64(UINT64_MAX) << "15 FF FF FF FF FF FF FF FF";
        QTest::newRow("enum") << Value::enumeration(3) << "16 03";
        QTest::newRow("float32") << Value::float32(1.5f) << "17 3F C0 00 00";
        QTest::newRow("float64") << Value::float64(-2.0) << "18 C0 00 00 00 00 00 00 00";
        DateTime dt;
        // The twelve bytes are 2026-12-16, weekday 3, 04:30:00, hundredths unspecified (FF),
        // deviation 0xFF4C = -180 minutes and status 0. They must come out unchanged behind the
        // tag.
        DateTime::fromBytes(Bytes{0x07, 0xEA, 12, 16, 3, 4, 30, 0, 0xFF, 0xFF, 0x4C, 0x00}, dt);
        QTest::newRow("date-time") << Value::dateTime(dt) << "19 07 EA 0C 10 03 04 1E 00 FF FF 4C 00";
        // The count is the number of elements, not bytes, and each element carries its own tag.
        QTest::newRow("structure") << Value::structure({Value::uint8(1), Value::null()}) << "02 02 11 01 00";
        QTest::newRow("array") << Value::array({Value::uint16(1), Value::uint16(2)}) << "01 02 12 00 01 12 00 02";
        QTest::newRow("empty array") << Value::array({}) << "01 00";
        // The length counts UTF-8 bytes: one character, two bytes.
        QTest::newRow("utf8-string") << Value::utf8String("\xD0\xAF") << "0C 02 D0 AF";
    }
    void roundTrip()
    {
        QFETCH(Value, value);
        QFETCH(QString, encoding);
        Bytes out;
        QCOMPARE(encodeValue(value, out), int(Ok));
        QCOMPARE(hex(out), encoding);
        Value back;
        // Decoding what was just encoded also compares the type, so an encoding that loses it
        // would fail here.
        QCOMPARE(decodeValue(out, back), int(Ok));
        QVERIFY(back == value);
    }

    void longLengths_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("head");
        // Lengths up to 127 take one byte. Above that, the first byte is 0x80 plus the number of
        // length bytes that follow: 256 gives 82 01 00, and 70000 = 0x011170 gives 83 01 11 70.
        QTest::newRow("127") << 127 << "09 7F";
        QTest::newRow("128") << 128 << "09 81 80";
        QTest::newRow("255") << 255 << "09 81 FF";
        QTest::newRow("256") << 256 << "09 82 01 00";
        QTest::newRow("70000") << 70000 << "09 83 01 11 70";
    }
    void longLengths()
    {
        QFETCH(int, size);
        QFETCH(QString, head);
        const Value v = Value::octetString(Bytes(size_t(size), 0x33));
        const Bytes out = encodeValue(v);
        // Only the tag and length are compared as text; the content is covered by the decoded size
        // below.
        QVERIFY(hex(out).startsWith(head + " "));
        Value back;
        QCOMPARE(decodeValue(out, back), int(Ok));
        QCOMPARE(back.bytes().size(), size_t(size));
    }

    void malformed_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<int>("rc");
        QTest::newRow("empty") << "" << int(InvalidData);
        QTest::newRow("unknown tag") << "07 00" << int(InvalidData);
        // Five octets are announced and two are present.
        QTest::newRow("short octet string") << "09 05 01 02" << int(InvalidData);
        QTest::newRow("truncated long") << "10 01" << int(InvalidData);
        // The count 0x7FFFFFFF has a single byte behind it, so it must be refused before it drives
        // a loop or an allocation.
        QTest::newRow("array count beyond data") << "01 84 7F FF FF FF 00" << int(InvalidData);
        // A length written in five bytes is refused even though its value is only 1.
        QTest::newRow("length of five bytes") << "09 85 00 00 00 00 01" << int(InvalidData);
        QTest::newRow("truncated date-time") << "19 07 EA 0C" << int(InvalidData);
        // 0x10 announces 16 bits, which need two bytes, but one follows.
        QTest::newRow("bit-string short") << "04 10 FF" << int(InvalidData);
    }
    void malformed()
    {
        QFETCH(QString, bytes);
        QFETCH(int, rc);
        Bytes in;
        QVERIFY(fromHex(bytes.toStdString(), in));
        Value v;
        QCOMPARE(decodeValue(in, v), rc);
    }

    void nestingIsBounded()
    {
        // Each pair 02 01 opens a structure with one element. Ten thousand levels must end in an
        // error code and not exhaust the stack.
        Bytes deep;
        for (int i = 0; i < 10000; ++i) {
            deep.push_back(0x02);
            deep.push_back(0x01);
        }
        deep.push_back(0x00);
        Value v;
        QCOMPARE(decodeValue(deep, v), int(NestingTooDeep));
        Bytes ok;
        // Exactly MaxNestingDepth arrays around a null are still accepted, so the limit itself is
        // a permitted depth.
        for (int i = 0; i < MaxNestingDepth; ++i) {
            ok.push_back(0x01);
            ok.push_back(0x01);
        }
        ok.push_back(0x00);
        QCOMPARE(decodeValue(ok, v), int(Ok));
    }

    // Nested arrays each announcing a million elements fail at the first bad element without reserving memory for
    // the announced counts (32 levels of a million values would be gigabytes).
    void nestedLargeCountsFailFast()
    {
        Bytes in;
        // 01 is the array tag and 83 0F 42 40 the three-byte count 0x0F4240, which is 1,000,000.
        for (int i = 0; i < MaxNestingDepth; ++i)
            for (uint8_t byte : {0x01, 0x83, 0x0F, 0x42, 0x40})
                in.push_back(byte);
        in.push_back(0x07);       // an unknown tag as the first element
        in.resize(1100000, 0x00); // enough bytes behind it for every count check to pass
        Value v;
        QCOMPARE(decodeValue(in, v), int(InvalidData));
    }

    void integersStayWhole()
    {
        Value v;
        // The highest and lowest bits are both set, so a detour through a double, with its 53-bit
        // mantissa, would lose the final 1.
        QCOMPARE(decodeValue(Bytes{0x15, 0x80, 0, 0, 0, 0, 0, 0, 1}, v), int(Ok));
        QCOMPARE(v.toUInt64(), quint64(0x8000000000000001ULL));
        QCOMPARE(decodeValue(Bytes{0x06, 0xFF, 0xFF, 0xFF, 0xFF}, v), int(Ok));
        // Read as 64 bits, the largest unsigned 32-bit value stays positive.
        QCOMPARE(v.toInt64(), qint64(4294967295LL));
        QCOMPARE(v.toInt32(), -1); // the 32-bit view wraps, as callers that want int expect
    }

    void texts()
    {
        QCOMPARE(QString::fromStdString(Value::octetString(Bytes{0x0A, 0xFF}).toText()), QString("0A FF"));
        // Three bits are printed; the five padding bits of A0 are not.
        QCOMPARE(QString::fromStdString(Value::bitString(Bytes{0xA0}, 3).toText()), QString("101"));
        QCOMPARE(QString::fromStdString(Value::int16(-5).toText()), QString("-5"));
        QCOMPARE(QString(dataTypeName(DataType::DoubleLongUnsigned)), QString("double-long-unsigned"));
    }

    void dateTimeFromUnix()
    {
        const DateTime dt = DateTime::fromUnixUtc(1765888496); // 2025-12-16 12:34:56 UTC
        // 07 E9 is 2025, 0C 10 is 16 December, and 0C 22 38 is 12:34:56. Weekday and hundredths
        // are FF and the deviation is 80 00, all meaning unspecified.
        QCOMPARE(hex(dt.toBytes()), QString("07 E9 0C 10 FF 0C 22 38 FF 80 00 00"));
        QCOMPARE(hex(DateTime::fromUnixUtc(0).toBytes()), QString("07 B2 01 01 FF 00 00 00 FF 80 00 00"));
        // This is 29 February 2000, a leap day in a century year, which a plain "divisible by 100"
        // rule would get wrong.
        QCOMPARE(hex(DateTime::fromUnixUtc(951782400).toBytes()), QString("07 D0 02 1D FF 00 00 00 FF 80 00 00"));
    }
};

} // namespace tst_cosem_axdr

KESTOR_TEST_GUILESS_MAIN(tst_cosem_axdr::TestCosemAxdr)
#include "tst_cosem_axdr.moc"
