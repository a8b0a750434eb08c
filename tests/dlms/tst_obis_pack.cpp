/*
 * Checks how an OBIS code is packed into two, four or six bytes, read back and compared. The data
 * rows drive a round trip in which text is parsed and packed, then the expected bytes are unpacked
 * and must give the same text. The other tests cover comparison with and without the last field,
 * and the cases that must be refused: wrong marker bits, input that ends early, too small a buffer
 * and a first field too large to write.
 */
#include "dlms/DLMS_obis_pack.h"

#include <QtTest>

namespace tst_obis_pack {

namespace {
// Drops the parser's ok flag, so pass only well-formed codes; pack_and_unpack checks that flag
// itself.
OBIS code(const char *text)
{
    return OBIS_from_str_OBIS(QString::fromLatin1(text));
}
} // namespace

class TestObisPack : public QObject
{
    Q_OBJECT
private slots:
    void pack_and_unpack_data();
    void pack_and_unpack();
    void compare();
    void unpack_rejects_other_forms();
    void short_input_is_refused_data();
    void short_input_is_refused();
    void code_that_cannot_be_written();
};

void TestObisPack::pack_and_unpack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("packed");
    // In hex, the first byte is 80 plus C, and the second holds D in its high nibble, with 8 in
    // the low one when A is 1. So 1.0.99.1.0.255 below gives 80 + 63 = E3, then 18.
    QTest::newRow("1.0.1.8.0.255 short") << "1.0.1.8.0.255" << QByteArray::fromHex("8188");
    QTest::newRow("0.0.1.0.0.255 short") << "0.0.1.0.0.255" << QByteArray::fromHex("8100");
    QTest::newRow("1.0.99.1.0.255 short") << "1.0.99.1.0.255" << QByteArray::fromHex("E318");
    QTest::newRow("E 254 medium") << "0.0.96.1.254.255" << QByteArray::fromHex("406001FE");
    // C = 133 does not fit in the seven bits beside the short marker. The first byte becomes 40
    // hex plus A shifted left by three, here 48, and C, D and E follow whole.
    QTest::newRow("C 133 medium") << "1.0.133.35.0.255" << QByteArray::fromHex("48852300");
    QTest::newRow("F not 255 full") << "1.0.1.8.0.101" << QByteArray::fromHex("010001080065");
    // A = 8 shifted left by three would run into the marker bits, so all six bytes are written
    // even though F is 255.
    QTest::newRow("A 8 full") << "8.0.1.2.3.255" << QByteArray::fromHex("0800010203FF");
    QTest::newRow("A 63 full") << "63.1.2.3.4.5" << QByteArray::fromHex("3F0102030405");
}

void TestObisPack::pack_and_unpack()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, packed);
    bool ok = false;
    const OBIS in = OBIS_from_str_OBIS(text, &ok);
    QVERIFY(ok);
    uint8_t buffer[6] = {};
    const int written = TervoAdd_OBIS(buffer, sizeof buffer, &in);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(buffer), written).toHex(), packed.toHex());

    OBIS out;
    // Reads the table's bytes, not the buffer just written, so an error made alike in both
    // directions cannot cancel out.
    const int read = TervoGet_OBIS(reinterpret_cast<const uint8_t *>(packed.constData()), size_t(packed.size()), &out);
    QCOMPARE(read, packed.size());
    QCOMPARE(get_string_OBIS_from_OBIS(out), text);
}

void TestObisPack::compare()
{
    const OBIS a = code("1.0.1.8.0.255");
    const OBIS b = code("1.0.1.8.0.101");
    // The codes differ only in F, which this comparison ignores and the full one below does not.
    QVERIFY(cmp_OBIS_obj(&a, &b));
    QVERIFY(!cmp_full_OBIS_obj(&a, &b));
    QVERIFY(cmp_full_OBIS_obj(&a, &a));
    QVERIFY(!cmp_OBIS_obj(&a, nullptr));
}

void TestObisPack::unpack_rejects_other_forms()
{
    // The low byte of the number is the first byte of the packed form. 01 lacks the short marker,
    // 80 is the short marker rather than the medium one, and C0 sets both top bits; each yields a
    // default OBIS.
    QCOMPARE(OBIS_up16(0x0001), OBIS());
    QCOMPARE(OBIS_up32(0x00000080), OBIS());
    QCOMPARE(OBIS_up32(0x000000C0), OBIS());
    const OBIS a = code("1.0.1.8.0.255");
    QCOMPARE(int(OBIS_p16(&a)), 0x8881);
    const OBIS m = code("0.0.96.1.254.255");
    QCOMPARE(OBIS_p32(&m), 0xFE016040u);
}

void TestObisPack::short_input_is_refused_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("short form cut") << QByteArray::fromHex("81");
    QTest::newRow("medium form cut") << QByteArray::fromHex("406001");
    QTest::newRow("full form cut") << QByteArray::fromHex("0100010800");
}

void TestObisPack::short_input_is_refused()
{
    QFETCH(QByteArray, input);
    // Copy into a buffer of exactly the input's size so that the sanitizer catches any read past it.
    QScopedArrayPointer<uint8_t> exact(new uint8_t[size_t(input.size()) + 0]);
    memcpy(exact.data(), input.constData(), size_t(input.size()));
    // The nines show that a refused read resets the output instead of leaving old values in it.
    OBIS out{9, 9, 9, 9, 9, 9};
    QCOMPARE(TervoGet_OBIS(input.isEmpty() ? nullptr : exact.data(), size_t(input.size()), &out), 0);
    QCOMPARE(out, OBIS());
}

void TestObisPack::code_that_cannot_be_written()
{
    // The AA filling shows whether a refused write touched the first byte.
    uint8_t buffer[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    const OBIS big_a = code("64.0.1.8.0.101"); // would read back as a medium form
    QCOMPARE(TervoAdd_OBIS(buffer, sizeof buffer, &big_a), 0);
    QCOMPARE(int(buffer[0]), 0xAA);
    const OBIS full = code("1.0.1.8.0.101");
    // The full form needs six bytes, so room for five must give 0 and not a cut code.
    QCOMPARE(TervoAdd_OBIS(buffer, 5, &full), 0);
    const OBIS small = code("1.0.1.8.0.255");
    QCOMPARE(TervoAdd_OBIS(buffer, 1, &small), 0);
    // Room for exactly the two bytes of the short form is enough.
    QCOMPARE(TervoAdd_OBIS(buffer, 2, &small), 2);
}

} // namespace tst_obis_pack

KESTOR_TEST_GUILESS_MAIN(tst_obis_pack::TestObisPack)
#include "tst_obis_pack.moc"
