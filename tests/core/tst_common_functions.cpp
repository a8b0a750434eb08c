/*
 * Checks the conversion helpers between raw meter bytes, text and typed values: date-times, OBIS
 * codes, versions, addresses and NB-Fi records. Most groups pair a data slot, which lists inputs
 * with expected results, with the slot of the same name that QtTest runs once per row. The rows
 * concentrate on limits and malformed input, because the helpers answer bad input with an invalid,
 * empty or zero value, or with a flag. Where a read past the end is a risk, the input goes through
 * a buffer of its exact size.
 */
#include "core/common_functions.h"

#include <QtTest>

#include <memory>

namespace tst_common_functions {

namespace {

// Holds bytes in a heap buffer of exactly their size (no terminating zero), so the sanitizer build sees any read
// past the end of the input.
class ExactBytes
{
public:
    // An empty input still gets one byte, so the copy and the view have a real buffer to point to.
    explicit ExactBytes(const QByteArray &bytes) : buffer(new char[size_t(qMax(bytes.size(), 1))])
    {
        memcpy(buffer.get(), bytes.constData(), size_t(bytes.size()));
        // fromRawData does not copy: the view points into the buffer and is valid only while this
        // object lives. An ordinary QByteArray copy would bring a terminating zero and hide a read
        // one byte too far.
        view = QByteArray::fromRawData(buffer.get(), bytes.size());
    }
    // In the tests the temporary object lives until the end of the full expression, so the bytes
    // can be passed straight into a call. A reference kept beyond that would dangle.
    const QByteArray &bytes() const { return view; }

private:
    // Declared before the view, so it is destroyed after it.
    std::unique_ptr<char[]> buffer;
    QByteArray view;
};

} // namespace

class TestCommonFunctions : public QObject
{
    Q_OBJECT
private slots:
    void date_time_to_bytes_data();
    void date_time_to_bytes();
    void date_time_from_bytes_data();
    void date_time_from_bytes();
    void time_and_date_from_bytes();

    void obis_text_data();
    void obis_text();
    void obis_bytes_round_trip();
    void obis_hex_text_data();
    void obis_hex_text();
    void obis_cpp_orders_as_number();

    void version_and_build_data();
    void version_and_build();
    void meter_version_data();
    void meter_version();
    void version_compare();
    void meter_type_texts();
    void file_name_parts();

    void ip_address_data();
    void ip_address();
    void ip_conversions();
    void meter_address_data();
    void meter_address();

    void nbfi_state();
    void nbfi_state_short_input();
    void status_texts();
};

// ---------------------------------------------------------------------------------------------- date-time

void TestCommonFunctions::date_time_to_bytes_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<QByteArray>("bytes");
    const QDateTime dt(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
    // Twelve bytes: 07E9 is 2025 with the high byte first, then month 03, day 07, FF for the
    // weekday, 0E 05 09 for 14:05:09, FF for hundredths, 8000 for the deviation and 00 for the
    // status. Weekday, hundredths and deviation are thus sent as not specified.
    QTest::newRow("with seconds") << dt << true << QByteArray::fromHex("07E90307FF0E0509FF800000");
    // Leaving out the seconds writes 00 in their place, not FF, so the length and the other bytes
    // stay the same.
    QTest::newRow("without seconds") << dt << false << QByteArray::fromHex("07E90307FF0E0500FF800000");
    // The clock fields are written as they stand in the value: 23:59:58 UTC gives 17 3B 3A
    // whatever the zone of the machine.
    QTest::newRow("utc value, no conversion") << QDateTime(QDate(2000, 12, 31), QTime(23, 59, 58), Qt::UTC) << true
                                              << QByteArray::fromHex("07D00C1FFF173B3AFF800000");
    QTest::newRow("invalid gives nothing") << QDateTime() << true << QByteArray();
}

void TestCommonFunctions::date_time_to_bytes()
{
    QFETCH(QDateTime, value);
    QFETCH(bool, seconds);
    QFETCH(QByteArray, bytes);
    QCOMPARE(get_byte_array_from_date_time(value, seconds), bytes);
}

void TestCommonFunctions::date_time_from_bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDateTime>("value");
    const QDateTime dt(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::LocalTime);
    // The deviation FFC4 is -60, yet the expected time is still 14:05:09 local: the clock fields
    // are taken over unshifted.
    QTest::newRow("day of week, hundredths, deviation ignored")
        << QByteArray::fromHex("07E90307050E050900FFC400") << dt;
    QTest::newRow("eight bytes suffice") << QByteArray::fromHex("07E90307050E0509") << dt;
    // Eight bytes reach exactly to the seconds; with seven these are missing, and the whole value
    // is refused rather than filled up with zero.
    QTest::newRow("seven bytes: invalid") << QByteArray::fromHex("07E90307050E05") << QDateTime();
    QTest::newRow("empty: invalid") << QByteArray() << QDateTime();
    // FF in the month makes the date invalid, so a pattern with open fields never turns into a
    // real moment.
    QTest::newRow("month not specified") << QByteArray::fromHex("07E9FF07050E050900FFC400") << QDateTime();
}

void TestCommonFunctions::date_time_from_bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDateTime, value);
    const QDateTime got = get_date_time_from_raw_byte_array(ExactBytes(bytes).bytes());
    // Validity is compared first and for every row; the value itself is compared only where there
    // is one.
    QCOMPARE(got.isValid(), value.isValid());
    if (value.isValid()) {
        QCOMPARE(got, value);
        // QDateTime equality compares moments, so a UTC value for the same moment would pass the
        // line above. The time spec therefore needs its own check.
        QCOMPARE(got.timeSpec(), Qt::LocalTime);
    }
}

void TestCommonFunctions::time_and_date_from_bytes()
{
    QCOMPARE(get_date_from_raw_byte_array(QByteArray::fromHex("07E90307")), QDate(2025, 3, 7));
    // Three bytes are one short of year, month and day.
    QVERIFY(!get_date_from_raw_byte_array(ExactBytes(QByteArray::fromHex("07E903")).bytes()).isValid());
    QCOMPARE(get_time_from_raw_byte_array(QByteArray::fromHex("0E050900")), QTime(14, 5, 9));
    // The hundredths may be absent: three bytes are enough for a time, two are not.
    QCOMPARE(get_time_from_raw_byte_array(ExactBytes(QByteArray::fromHex("0E0509")).bytes()), QTime(14, 5, 9));
    QVERIFY(!get_time_from_raw_byte_array(ExactBytes(QByteArray::fromHex("0E05")).bytes()).isValid());
    // An hour of 255 is out of range and gives an invalid time, not midnight.
    QVERIFY(!get_time_from_raw_byte_array(QByteArray::fromHex("FF0509")).isValid());
}

// ---------------------------------------------------------------------------------------------- OBIS

void TestCommonFunctions::obis_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes"); // checked only when ok
    QTest::newRow("plain") << "1.0.1.8.0.255" << true << QByteArray::fromHex("0100010800FF");
    QTest::newRow("five parts") << "1.0.1.8.0" << false << QByteArray();
    QTest::newRow("seven parts") << "1.0.1.8.0.255.1" << false << QByteArray();
    QTest::newRow("not a number") << "1.0.x.8.0.255" << false << QByteArray();
    QTest::newRow("empty part") << "1..1.8.0.255" << false << QByteArray();
    // A part is cut to its low byte, not refused: 256 is 0x100, so 00 is stored and ok stays true.
    QTest::newRow("256 keeps low bits") << "1.0.1.8.0.256" << true << QByteArray::fromHex("010001080000");
}

void TestCommonFunctions::obis_text()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    // Starts as the opposite of the expected result, so a function that never writes the flag
    // fails in every row.
    bool flag = !ok;
    const OBIS o = OBIS_from_str_OBIS(text, &flag);
    QCOMPARE(flag, ok);
    if (ok) {
        QCOMPARE(get_array_OBIS_from_OBIS(o), bytes);
        // The direct way from text to bytes must agree with the way through the OBIS structure.
        QCOMPARE(get_hex_obis_from_str_obis(text), bytes);
    }
}

void TestCommonFunctions::obis_bytes_round_trip()
{
    const OBIS o{1, 0, 1, 8, 0, 255};
    QCOMPARE(get_array_OBIS_from_OBIS(o), QByteArray::fromHex("0100010800FF"));
    QCOMPARE(get_string_OBIS_from_OBIS(o), QStringLiteral("1.0.1.8.0.255"));
    // Without a flag a part that is not a number counts as 0.
    QCOMPARE(get_hex_obis_from_str_obis(QStringLiteral("1.0.x.8.0.255")), QByteArray::fromHex("0100000800FF"));
}

void TestCommonFunctions::obis_hex_text_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("text");
    // The input is hexadecimal text, not raw bytes: twelve characters stand for the six parts, and
    // 60 in the next row reads as 96.
    QTest::newRow("six bytes") << QByteArray("0100010800FF") << "1.0.1.8.0.255";
    QTest::newRow("lower case") << QByteArray("0000600100ff") << "0.0.96.1.0.255";
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("not hex") << QByteArray("zz") << QString();
    QTest::newRow("too short") << QByteArray("010001") << QString();
}

void TestCommonFunctions::obis_hex_text()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, text);
    QCOMPARE(get_string_OBIS_from_byte_array(hex), text);
}

void TestCommonFunctions::obis_cpp_orders_as_number()
{
    QMap<OBIS_cpp, QVariant> map;
    map.insert(OBIS_cpp(1, 0, 1, 8, 0, 255), 1);
    map.insert(OBIS_cpp(0, 0, 96, 1, 0, 255), 2);
    map.insert(OBIS_cpp(1, 0, 1, 7, 255, 255), 3);
    // The key equals that of the first insert, so its value is replaced and four inserts leave
    // three entries.
    map.insert(OBIS_cpp(1, 0, 1, 8, 0, 255), 4); // later value wins
    QCOMPARE(map.size(), 3);
    const QList<OBIS_cpp> keys = map.keys();
    // Keys sort part by part from the left, like the digits of one number. 1.0.1.7.255.255 comes
    // before 1.0.1.8.0.255 because 7 is less than 8 in the fourth part, however large the later
    // parts are.
    QCOMPARE(keys.at(0).to_string(), QStringLiteral("0.0.96.1.0.255"));
    QCOMPARE(keys.at(1).to_string(), QStringLiteral("1.0.1.7.255.255"));
    QCOMPARE(keys.at(2).to_string(), QStringLiteral("1.0.1.8.0.255"));
    QCOMPARE(map.value(OBIS_cpp::from_string(QStringLiteral("1.0.1.8.0.255"))).toInt(), 4);

    // The map travels inside a QVariant.
    const QVariant v = QVariant::fromValue(map);
    QVERIFY(v.canConvert<OBIS_cpp_map>());
    // value() gives an empty map when the stored type does not match, so the size shows that the
    // content came through.
    QCOMPARE(v.value<OBIS_cpp_map>().size(), 3);
}

// ---------------------------------------------------------------------------------------------- version

void TestCommonFunctions::version_and_build_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("build");
    QTest::newRow("6.4.0.1") << QByteArray("6.4.0.1") << 6 << 4 << 0 << 0;
    // The expected types are character codes: 51 is the character 3 and 49 is the character 1, the
    // major number of each row. The build is the minor number, 2 or 9.
    QTest::newRow("3.2.0.0") << QByteArray("3.2.0.0") << 3 << 2 << 51 << 2;
    QTest::newRow("1.9.1.1") << QByteArray("1.9.1.1") << 1 << 9 << 49 << 9;
    // An unknown build drops the type as well: major 3 alone would give 51, but with minor 7 both
    // results are 0.
    QTest::newRow("no build 7") << QByteArray("3.7.0.0") << 3 << 7 << 0 << 0;
    QTest::newRow("no build 8") << QByteArray("1.8.0.0") << 1 << 8 << 0 << 0;
    // The reverse does not hold: a known build 2 is kept although major 0 gives no type.
    QTest::newRow("type not determined") << QByteArray("0.2.0.0") << 0 << 2 << 0 << 2;
    QTest::newRow("two parts") << QByteArray("6.4") << 0 << 0 << 0 << 0;
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << 0;
    // One unreadable part empties the whole version, including the 3 that could be read; a text of
    // two parts ends the same way.
    QTest::newRow("not a number") << QByteArray("3.x.0.0") << 0 << 0 << 0 << 0;
}

void TestCommonFunctions::version_and_build()
{
    QFETCH(QByteArray, text);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, type);
    QFETCH(int, build);
    const Version_Communication_Soft v = struct_version_soft_from_byte_array(text);
    QCOMPARE(int(v.major), major);
    QCOMPARE(int(v.minor), minor);
    const Meter_Phase_Build_Types t = meter_build_type_from_byte_array(text);
    QCOMPARE(int(t.meter_type), type);
    QCOMPARE(int(t.build_type), build);
}

void TestCommonFunctions::meter_version_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");
    QTest::newRow("64") << "64"
                        << "6.4";
    // The first character is the major number and all the rest the minor one, so 612 is 6.12 and
    // not 61.2. A text of one character has no minor number and gives 0.0.
    QTest::newRow("612") << "612"
                         << "6.12";
    QTest::newRow("6") << "6"
                       << "0.0";
    QTest::newRow("6a") << "6a"
                        << "0.0";
    QTest::newRow("empty") << ""
                           << "0.0";
}

void TestCommonFunctions::meter_version()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    QCOMPARE(meter_firmware_version_to_str(meter_version_from_str(text)), version);
}

void TestCommonFunctions::version_compare()
{
    const auto v = [](int ma, int mi) { return meter_version_from_str(QString::number(ma), QString::number(mi)); };
    QVERIFY(v(6, 4) >= v(6, 4));
    QVERIFY(v(7, 0) >= v(6, 4));
    QVERIFY(v(6, 3) < v(6, 4));
    // Compared as text, "12" would come before "4" and the newer version would look older.
    QVERIFY(v(6, 12) > v(6, 4)); // minors compare as numbers
    QVERIFY(v(-1, 9) < v(0, 0)); // signed
    QCOMPARE(meter_firmware_version_to_str(v(-1, 5)), QStringLiteral("-1.5"));
    // A missing major number discards the given minor 4 too, and the result equals a default
    // version.
    QCOMPARE(meter_version_from_str(QString(), QStringLiteral("4")), Version_Communication_Soft());
}

void TestCommonFunctions::meter_type_texts()
{
    QCOMPARE(meter_type_to_string(METER_TYPE_1PH), QStringLiteral("1ph"));
    QCOMPARE(meter_type_to_string(METER_TYPE_3PH), QStringLiteral("3ph"));
    QCOMPARE(meter_type_to_string(METER_TYPE_UNKNOWN), QStringLiteral("unknown"));
    // A value outside the enumeration is answered as unknown, so a number cast from elsewhere
    // still gets a text.
    QCOMPARE(meter_type_to_string(static_cast<Meter_type>(7)), QStringLiteral("unknown"));
    QCOMPARE(string_meter_type_to_type(u"3ph"), METER_TYPE_3PH);
    QCOMPARE(string_meter_type_to_type(u"1ph"), METER_TYPE_1PH);
    // The match is exact in case; the upper-case form is not recognised.
    QCOMPARE(string_meter_type_to_type(u"3PH"), METER_TYPE_UNKNOWN);
}

void TestCommonFunctions::file_name_parts()
{
    // The name is built as prefix, type digit, separator, build digit. A null QChar as separator
    // adds nothing, so type 3 and build 2 give kx32.
    QCOMPARE(meter_phase_type_to_str({METER_TYPE_3PH, BUILD_TYPE_2}, QStringLiteral("kx"), QChar()),
             QStringLiteral("kx32"));
    // An unknown type leaves out its digit only; the build digit remains.
    QCOMPARE(meter_phase_type_to_str({METER_TYPE_UNKNOWN, BUILD_TYPE_2}, QStringLiteral("kx"), QChar()),
             QStringLiteral("kx2"));
    QCOMPARE(meter_phase_type_to_str({METER_TYPE_1PH, BUILD_TYPE_9}, QStringLiteral("kx"), QLatin1Char('_')),
             QStringLiteral("kx1_9"));
    QCOMPARE(zep_type_to_str(ZEP_1, QStringLiteral("zep"), QLatin1Char('_')), QStringLiteral("zep1_"));
    QCOMPARE(zep_type_to_str(ZEP_2, QStringLiteral("zep"), QLatin1Char('_')), QStringLiteral("zep2_"));
    // A value that is neither of the two types loses its digit but keeps the separator, giving
    // zep_ rather than an empty name.
    QCOMPARE(zep_type_to_str(static_cast<ZEP_Types>(3), QStringLiteral("zep"), QLatin1Char('_')),
             QStringLiteral("zep_"));
}

// ---------------------------------------------------------------------------------------------- addresses

void TestCommonFunctions::ip_address_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("loopback") << "127.0.0.1" << true;
    // Leading zeros are accepted, so addresses padded to three digits per part pass.
    QTest::newRow("leading zeros") << "010.001.000.001" << true;
    QTest::newRow("255") << "255.255.255.255" << true;
    QTest::newRow("256") << "127.0.0.256" << false;
    QTest::newRow("three parts") << "127.0.0" << false;
    QTest::newRow("five parts") << "127.0.0.1.1" << false;
    // The whole text must match; surrounding spaces are not trimmed and make it invalid.
    QTest::newRow("spaces") << " 127.0.0.1" << false;
    QTest::newRow("name") << "localhost" << false;
}

void TestCommonFunctions::ip_address()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(is_ip_address(text), valid);
}

void TestCommonFunctions::ip_conversions()
{
    QCOMPARE(ip_from_uint32(0), QString());
    QCOMPARE(ip_from_uint32(0x7F000001u), QStringLiteral("127.0.0.1"));
    QCOMPARE(ip_uint32_from_str(u"127.0.0.1"), 0x7F000001u);
    QCOMPARE(ip_uint32_from_str(u"10.0.0"), 0u);
    // The conversion is looser than is_ip_address: a fifth part is ignored, and a part that is not
    // a number counts as 0, so 10.x.0.1 becomes 10.0.0.1. Strict checking has to be done with
    // is_ip_address beforehand.
    QCOMPARE(ip_uint32_from_str(u"10.0.0.1.5"), ip_uint32_from_str(u"10.0.0.1"));
    QCOMPARE(ip_uint32_from_str(u"10.x.0.1"), 0x0A000001u);
}

void TestCommonFunctions::meter_address_data()
{
    QTest::addColumn<uint>("number");
    QTest::addColumn<uint>("address");
    QTest::newRow("0") << 0u << 16u;
    QTest::newRow("16364") << 16364u << 16380u;
    // The address is the number modulo 16365 plus 16, so it stays within 16 to 16380. 16364 gives
    // the top, 16365 wraps to the bottom, and 8018622 leaves 16137, which gives 16153. Different
    // meters can therefore share an address.
    QTest::newRow("16365") << 16365u << 16u;
    QTest::newRow("8018622") << 8018622u << 16153u;
    QTest::newRow("max") << 0xFFFFFFFFu << (0xFFFFFFFFu % 16365u + 16u);
}

void TestCommonFunctions::meter_address()
{
    QFETCH(uint, number);
    QFETCH(uint, address);
    QCOMPARE(calc_address_from_meter_number(number), address);
}

// ---------------------------------------------------------------------------------------------- NB-Fi

void TestCommonFunctions::nbfi_state()
{
    // One leading byte and a record of 52: an index in the answer is the record's offset plus one.
    QByteArray answer(1 + 52, '\0');
    answer[0] = char(0x99); // skipped
    // Multi-byte fields come low byte first: 78 56 34 12 reads as 0x12345678, and 34 12 below as
    // 0x1234.
    const QByteArray sent = QByteArray::fromHex("78563412");
    answer.replace(1, 4, sent);
    answer.replace(9, 4, QByteArray::fromHex("0A000000"));
    // 200 does not fit a signed byte, so this value shows that the field is read as unsigned.
    answer[17] = char(200);
    answer[18] = char(7);
    answer.replace(19, 2, QByteArray::fromHex("3412"));
    answer.replace(21, 2, QByteArray::fromHex("0100"));
    // Index 52 is record offset 51, element 29 of reserved3; a record read one byte off or cut
    // short would miss it.
    answer[52] = char(0x55); // last carried byte
    // Bytes after the record are allowed and ignored.
    const nbfi_state_t s = nbfi_state_from_raw_data(answer + QByteArray("tail"));
    QCOMPARE(s.total_sent_packets, 0x12345678u);
    QCOMPARE(s.total_received_packets, 10u);
    QCOMPARE(int(s.avg_snr_receive), 200);
    QCOMPARE(int(s.avg_snr_transmit), 7);
    QCOMPARE(int(s.delivered_packets), 0x1234);
    QCOMPARE(int(s.undelivered_packets), 1);
    QCOMPARE(int(s.reserved3[29]), 0x55);
}

void TestCommonFunctions::nbfi_state_short_input()
{
    // An answer shorter than the record gives an all-zero record and reads nothing beyond the input.
    for (int size : {0, 1, 20, 52}) {
        // The filling is not zero, so a partly copied record would show: the sent counter would
        // read 0x11111111 instead of 0.
        const ExactBytes answer(QByteArray(size, char(0x11)));
        const nbfi_state_t s = nbfi_state_from_raw_data(answer.bytes());
        QCOMPARE(s.total_sent_packets, 0u);
        QCOMPARE(int(s.delivered_packets), 0);
    }
}

void TestCommonFunctions::status_texts()
{
    QCOMPARE(status_send_packet_to_str(STATUS_PACKET_QUEUED), QStringLiteral("QUEUED"));
    QCOMPARE(status_send_packet_to_str(STATUS_PACKET_INPROCESS), QStringLiteral("INPROCESS"));
    QCOMPARE(status_send_packet_to_str(STATUS_PACKET_DELIVERED), QStringLiteral("DELIVERED"));
    QCOMPARE(status_send_packet_to_str(STATUS_PACKET_LOST), QStringLiteral("LOST"));
    QCOMPARE(status_send_packet_to_str(static_cast<StatusPacketAT_Command>(0)), QStringLiteral("Unknown"));
}

} // namespace tst_common_functions

KESTOR_TEST_GUILESS_MAIN(tst_common_functions::TestCommonFunctions)
#include "tst_common_functions.moc"
