/*
 * Checks the frame check sequence code at three levels: single entries of the lookup table, whole
 * buffers, and byte-by-byte stepping over data that carries its own FCS. The first two take their
 * rows from the matching _data slots; the last feeds the buffer result back through the byte step.
 */
#include "dlms/DLMS_CRC.h"

#include <QtTest>

namespace tst_crc_fcs16 {

class TestFcs16 : public QObject
{
    Q_OBJECT
private slots:
    void table_rows_data();
    void table_rows();
    void buffers_data();
    void buffers();
    void frame_with_fcs_checks_to_good_value();
};

void TestFcs16::table_rows_data()
{
    // Entries of the lookup table as printed in the PPP framing standard.
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0 << 0x0000;
    QTest::newRow("1") << 1 << 0x1189;
    QTest::newRow("2") << 2 << 0x2312;
    QTest::newRow("7") << 7 << 0x74bf;
    QTest::newRow("8") << 8 << 0x8c48;
    QTest::newRow("248") << 248 << 0x7bc7;
    // The table is linear under XOR, which cross-checks the rows: 248 ^ 7 = 255, and 0x7bc7 ^
    // 0x74bf = 0x0f78.
    QTest::newRow("255") << 255 << 0x0f78;
}

void TestFcs16::table_rows()
{
    QFETCH(int, index);
    QFETCH(int, value);
    QCOMPARE(int(fcstab[index]), value);
}

void TestFcs16::buffers_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("fcs");
    QTest::newRow("check string") << QByteArray("123456789") << 0x906E;
    // No bytes leave the start value 0xFFFF, whose complement is 0.
    QTest::newRow("empty") << QByteArray() << 0x0000;
}

void TestFcs16::buffers()
{
    QFETCH(QByteArray, data);
    QFETCH(int, fcs);
    QCOMPARE(int(DLMS_crc_buff(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()))), fcs);
}

void TestFcs16::frame_with_fcs_checks_to_good_value()
{
    // Stepping through data followed by its FCS (low byte first) leaves the good final value 0xF0B8.
    const QByteArray data("123456789");
    const uint16_t fcs = DLMS_crc_buff(reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
    uint16_t step = 0xFFFF;
    for (char c : data)
        step = DLMS_crc_byte(step, uint8_t(c));
    // For this data the FCS is 0x906E, so 0x6E goes in before 0x90; swapped bytes would miss the
    // good value.
    step = DLMS_crc_byte(step, uint8_t(fcs & 0xFF));
    step = DLMS_crc_byte(step, uint8_t(fcs >> 8));
    QCOMPARE(int(step), 0xF0B8);
    // A null pointer gives 0 even with a non-zero length, the same result as an empty buffer.
    QCOMPARE(int(DLMS_crc_buff(nullptr, 5)), 0);
}

} // namespace tst_crc_fcs16

KESTOR_TEST_GUILESS_MAIN(tst_crc_fcs16::TestFcs16)
#include "tst_crc_fcs16.moc"
