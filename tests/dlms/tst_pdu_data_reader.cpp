/*
 * Exercises pdu_data_reader, which turns DLMS data bytes into a pair: the number of bytes consumed
 * and a QVariant with the value. A value that was read is a one-entry map from its DLMS type name
 * to its content, and arrays and structures hold lists of such maps; an invalid QVariant stands
 * for something not read. The table tests pass hex text through decode to decode_exact, which
 * calls the reader on a tightly sized heap copy. The other tests check the consumed count on cut,
 * deeply nested and random input, and the debug lines for tags that are not read.
 */
#include "dlms/exchange_pdu_pack_unpack.h"

#include <QtTest>

#include <memory>

namespace tst_pdu_data_reader {

namespace {

// Builds the expected result, so typed("unsigned", 5) is what bytes 11 05 must give. The key has
// to equal the reader's type name letter for letter.
QVariant typed(const char *key, const QVariant &value)
{
    DlmsTypedValue map;
    map.insert(QString::fromLatin1(key), value);
    return map;
}

// Decodes from a heap buffer of exactly the input's size (no terminating zero, no spare room), so that the sanitizer
// build sees any read past its end.
std::pair<int, QVariant> decode_exact(const QByteArray &bytes)
{
    // An empty input still gets one byte, so the array never has length zero.
    std::unique_ptr<char[]> buffer(new char[size_t(bytes.size()) + (bytes.isEmpty() ? 1 : 0)]);
    memcpy(buffer.get(), bytes.constData(), size_t(bytes.size()));
    // fromRawData wraps the buffer without copying it, so the buffer must live until the reader
    // has returned.
    return pdu_data_reader(QByteArray::fromRawData(buffer.get(), bytes.size()));
}

std::pair<int, QVariant> decode(const QByteArray &hex)
{
    return decode_exact(QByteArray::fromHex(hex));
}

} // namespace

class TestPduDataReader : public QObject
{
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void truncated_input_data();
    void truncated_input();
    void every_prefix_stays_in_bounds();
    void deep_nesting_is_refused();
    void random_input_stays_in_bounds();
    void unread_tags_log_their_line();
};

void TestPduDataReader::values_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("occupied");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("unsigned") << QByteArray("1105") << 2 << typed("unsigned", 5);
    // The two bytes are signed and big-endian: 0xFFFE is 65534 - 65536 = -2.
    QTest::newRow("long negative") << QByteArray("10FFFE") << 3 << typed("long", -2);
    QTest::newRow("long-unsigned") << QByteArray("121234") << 3 << typed("long-unsigned", 4660);
    QTest::newRow("double-long-unsigned")
        << QByteArray("06FFFFFFFF") << 5 << typed("double-long-unsigned", 4294967295u);
    QTest::newRow("double-long") << QByteArray("05FFFFFFFE") << 5 << typed("double-long", -2);
    QTest::newRow("integer") << QByteArray("0F80") << 2 << typed("integer", -128);
    QTest::newRow("enum") << QByteArray("16FF") << 2 << typed("enum", 255);
    QTest::newRow("boolean") << QByteArray("0302") << 2 << typed("boolean", true);
    // Octet strings come out as upper-case hex text, not raw bytes: three bytes give the six
    // characters 0A0B0C.
    QTest::newRow("octet-string") << QByteArray("09030A0B0C") << 5 << typed("octet-string", QByteArray("0A0B0C"));
    QTest::newRow("empty octet-string") << QByteArray("0900") << 2 << typed("octet-string", QByteArray(""));
    QTest::newRow("structure") << QByteArray("0202110109 01FF").replace(' ', "") << 7
                               << typed("structure",
                                        QVariantList{typed("unsigned", 1), typed("octet-string", QByteArray("FF"))});
    QTest::newRow("empty array") << QByteArray("0100") << 2 << typed("array", QVariantList{});
    // 82 announces a count held in the next two bytes, here 0002. Occupied is 1 tag + 3 count + 2
    // + 2 for the elements = 8.
    QTest::newRow("array long count") << QByteArray("01820002 1101 1102").replace(' ', "") << 8
                                      << typed("array", QVariantList{typed("unsigned", 1), typed("unsigned", 2)});
    // The length counts bits, not bytes: 0x10 is 16 bits, so two bytes follow and the value takes
    // 4 in total.
    QTest::newRow("bit-string") << QByteArray("0410A50F") << 4
                                << typed("bit-string", QStringLiteral("1010010100001111"));
    QTest::newRow("date-time") << QByteArray("1907E90307050E050900FFC400") << 13
                               << typed("date-time", QByteArray("07E90307050E050900FFC400"));
    QTest::newRow("null-data") << QByteArray("00") << 1 << typed("null-data", QVariant());
    // Only the tag is consumed; the four bytes of the number are left to the caller.
    QTest::newRow("float32 not read") << QByteArray("1741200000") << 1 << QVariant();
    // Tag 17 uses up one of the three elements and one byte, then 11 05 and 00 are read as the
    // other two. That makes 2 + 1 + 2 + 1 = 6 of the 7 bytes, and the last 00 stays unread.
    QTest::newRow("float32 inside array: its bytes read as elements")
        << QByteArray("0103 17 1105 00 00").replace(' ', "") << 6
        << typed("array", QVariantList{QVariant(), typed("unsigned", 5), typed("null-data", QVariant())});
    // A container that runs out of data stays valid and is filled up to its count with invalid
    // elements, unlike the cut values in truncated_input_data.
    QTest::newRow("array with missing elements")
        << QByteArray("01031101") << 4 << typed("array", QVariantList{typed("unsigned", 1), QVariant(), QVariant()});
    QTest::newRow("empty input") << QByteArray() << 0 << QVariant();
}

void TestPduDataReader::values()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, occupied);
    QFETCH(QVariant, value);
    const auto result = decode(hex);
    QCOMPARE(result.first, occupied);
    QCOMPARE(result.second, value);
}

void TestPduDataReader::truncated_input_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("double-long cut") << QByteArray("05FFFF");
    QTest::newRow("long cut") << QByteArray("10FF");
    QTest::newRow("unsigned without byte") << QByteArray("11");
    QTest::newRow("octet-string longer than data") << QByteArray("09050A0B");
    QTest::newRow("octet-string without length") << QByteArray("09");
    QTest::newRow("date-time cut") << QByteArray("1907E903");
    // 0x20 promises 32 bits, so four bytes, and one is present.
    QTest::newRow("bit-string cut") << QByteArray("0420A5");
    QTest::newRow("long count cut") << QByteArray("018200");
}

void TestPduDataReader::truncated_input()
{
    QFETCH(QByteArray, hex);
    const QByteArray bytes = QByteArray::fromHex(hex);
    const auto result = decode(hex);
    QVERIFY(!result.second.isValid());
    QVERIFY(result.first <= bytes.size());
}

void TestPduDataReader::every_prefix_stays_in_bounds()
{
    // A tariff-like value: array of structures with octet strings, numbers and a date-time.
    const QByteArray full = QByteArray::fromHex("0102"
                                                "0203"
                                                "0903010203"
                                                "1200FF"
                                                "1907E90307050E050900FFC400"
                                                "0203"
                                                "0900"
                                                "0F85"
                                                "0410A50F");
    // Cuts at each length from 0 to the full 35 bytes, so the data ends once inside each tag,
    // length and content.
    for (int n = 0; n <= full.size(); ++n) {
        const auto result = decode_exact(full.left(n));
        QVERIFY2(result.first >= 0 && result.first <= n, qPrintable(QString::number(n)));
    }
    const auto whole = pdu_data_reader(full);
    QCOMPARE(whole.first, full.size());
    const QVariantList items = whole.second.toMap().value(QStringLiteral("array")).toList();
    QCOMPARE(items.size(), 2);
    // 0x85 is 133 - 256 = -123. Reaching it in the second structure shows that the elements before
    // it consumed the right number of bytes.
    QCOMPARE(items.at(1).toMap().value(QStringLiteral("structure")).toList().at(1), typed("integer", -123));
}

void TestPduDataReader::deep_nesting_is_refused()
{
    QByteArray deep;
    // Each pair is an array with one element, so this nests 100000 levels; a reader recursing once
    // per level without a limit could exhaust the stack.
    for (int i = 0; i < 100000; ++i)
        deep.append("\x01\x01", 2);
    deep.append("\x11\x01", 2);
    const auto result = pdu_data_reader(deep);
    QVERIFY(result.first <= deep.size());
    QVERIFY(result.second.isValid()); // the outer levels are read, the too-deep rest is not
}

void TestPduDataReader::random_input_stays_in_bounds()
{
    // Seeded, so every run feeds the same inputs; tags and counts drawn mostly from the ones the reader takes.
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.dlms.debug=false"));
    QRandomGenerator random(20250307);
    const QByteArray likely = QByteArray::fromHex("0001020304050609 0F101112161819 8182FF");
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 47, so empty input is among the cases.
        QByteArray input(int(random.bounded(48)), '\0');
        // Two bytes in three come from the likely list and the rest are arbitrary, which lets
        // inputs get past the first tag while still meeting unknown ones.
        for (char &c : input)
            c = random.bounded(3) ? likely.at(int(random.bounded(likely.size()))) : char(random.bounded(256));
        const auto result = decode_exact(input);
        QVERIFY(result.first >= 0 && result.first <= input.size());
    }
    // An empty rule set drops the filter, so the debug setting does not carry over to the next
    // test.
    QLoggingCategory::setFilterRules(QString());
}

void TestPduDataReader::unread_tags_log_their_line()
{
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.dlms.debug=true"));
    // ignoreMessage has to come before the call that logs, and the test fails if the line does not
    // appear. The text must match exactly, spelling included.
    QTest::ignoreMessage(QtDebugMsg, "RECIEVED DLMS_PDU_DATA_TYPE_FLOAT32!!!! UNKNOWN TYPE DATA!!!");
    QCOMPARE(decode("1700000000").first, 1);
    // Tag 0x15 is 21 in decimal and logs two lines, so both are announced before the single
    // decode.
    QTest::ignoreMessage(QtDebugMsg, "unknown 21");
    QTest::ignoreMessage(QtDebugMsg, "RECIEVED DLMS_PDU_DATA_TYPE_UINT64!!!! UNKNOWN TYPE DATA!!!");
    QCOMPARE(decode("15").first, 1);
    // For tag 0xC8, 200 in decimal, the line also carries the input as hex in quotes.
    QTest::ignoreMessage(QtDebugMsg, "unknown !!!!!  200 \"C801\"");
    QCOMPARE(decode("C801").first, 1);
    QLoggingCategory::setFilterRules(QString());
}

} // namespace tst_pdu_data_reader

KESTOR_TEST_GUILESS_MAIN(tst_pdu_data_reader::TestPduDataReader)
#include "tst_pdu_data_reader.moc"
