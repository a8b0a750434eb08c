// Conversions between Qt values and DLMS values, and the data folder.

#include "dlms/uspd_helper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QtTest>

// Lets QVariant carry cosem::Value, which the test tables need for their Value columns. It
// specializes a Qt template and therefore has to stand outside the namespaces.
Q_DECLARE_METATYPE(cosem::Value)

namespace tst_uspd_helper {

using cosem::Value;

namespace {

// Messages of the kestor.dlms category since the last init(); the tests search it for expected log
// lines.
QStringList g_log;
// The handler that was active before collect: it receives the messages of other categories and is
// put back at the end.
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Wrapping the category in a QByteArray compares its text, not the pointer. Messages caught
    // here are not passed on, so they do not show up in the test output.
    if (context.category && QByteArray(context.category) == "kestor.dlms")
        g_log.append(message);
    else if (g_previous)
        g_previous(type, context, message);
}

QVariantMap typed(const QString &key, const QVariant &value)
{
    return QVariantMap{{key, value}};
}

// Turns hex text into the byte container that cosem::Value::octetString takes, so expected strings
// can be written as in a frame.
cosem::Bytes hex(const char *text)
{
    const QByteArray b = QByteArray::fromHex(text);
    return cosem::Bytes(b.begin(), b.end());
}

} // namespace


// Covers both directions of USPD_Helper's conversions, and the choice of the data folder. Towards
// the meter a typed map is first packed into Qt types and then converted to a cosem::Value; from
// the meter a Value becomes a plain QVariant without a type name.
class TestUspdHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Debug output has to be enabled before the tests, or the lines they look for in g_log
        // might not be logged.
        QLoggingCategory::setFilterRules("kestor.dlms.debug=true");
        g_previous = qInstallMessageHandler(collect);
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Qt Test calls this before each data row as well, so a line found in g_log comes from the row
    // being run.
    void init() { g_log.clear(); }

    // A typed map, packed and converted, reaches the meter with the DLMS type its key names.
    void typed_map_to_dlms_data()
    {
        QTest::addColumn<QVariantMap>("map");
        QTest::addColumn<Value>("expected");
        // Only the low byte is kept: 300 - 256 = 44.
        QTest::newRow("unsigned 300") << typed("unsigned", 300) << Value::uint8(44);
        // The text is read as hex digits in either case, not as characters, so four characters
        // give two bytes.
        QTest::newRow("octet-string") << typed("octet-string", "0a0B") << Value::octetString(hex("0A0B"));
        QTest::newRow("empty octet-string") << typed("octet-string", "") << Value::octetString({});
        QTest::newRow("enum") << typed("enum", 2) << Value::enumeration(2);
        QTest::newRow("integer") << typed("integer", 2) << Value::int8(2);
        QTest::newRow("long") << typed("long", -2) << Value::int16(-2);
        QTest::newRow("long-unsigned") << typed("long-unsigned", 65535) << Value::uint16(65535);
        QTest::newRow("double-long") << typed("double-long", -7) << Value::int32(-7);
        QTest::newRow("double-long-unsigned") << typed("double-long-unsigned", 7u) << Value::uint32(7);
        QTest::newRow("boolean") << typed("boolean", true) << Value::boolean(true);
        QTest::newRow("empty array") << typed("array", QVariantList()) << Value::array({});
        QTest::newRow("structure") << typed("structure",
                                            QVariantList{typed("unsigned", 1), typed("octet-string", "FF")})
                                   << Value::structure({Value::uint8(1), Value::octetString(hex("FF"))});
        QTest::newRow("array of structures")
            << typed("array", QVariantList{typed("structure", QVariantList{typed("long", 5)})})
            << Value::array({Value::structure({Value::int16(5)})});
        // Both an empty map and null-data become the empty Value.
        QTest::newRow("empty map") << QVariantMap() << Value();
        QTest::newRow("null-data") << typed("null-data", QVariant()) << Value();
    }

    void typed_map_to_dlms()
    {
        QFETCH(QVariantMap, map);
        QFETCH(Value, expected);
        // Packing chooses the Qt type from the key, and the conversion then chooses the DLMS type
        // from that Qt type; the row checks the two steps together.
        const Value converted = USPD_Helper::Convert_QVariant_to_DLMSVariant(USPD_Helper::pack_value_to_gurux(map));
        QCOMPARE(converted.type(), expected.type());
        QVERIFY2(converted == expected, converted.toText().c_str());
    }

    void packed_qt_types()
    {
        QCOMPARE(USPD_Helper::pack_value_to_gurux(typed("unsigned", 300)).userType(), int(QMetaType::UChar));
        // Char and SChar are separate Qt types, and that difference alone keeps integer and enum
        // apart once the key is gone.
        QCOMPARE(USPD_Helper::pack_value_to_gurux(typed("integer", 1)).userType(), int(QMetaType::Char));
        QCOMPARE(USPD_Helper::pack_value_to_gurux(typed("enum", 1)).userType(), int(QMetaType::SChar));
        const QVariant s = USPD_Helper::pack_value_to_gurux(typed("structure", QVariantList{typed("unsigned", 1)}));
        // A plain list converts to an array, so a structure keeps its map with the key to remain
        // distinguishable.
        QCOMPARE(s.userType(), int(QMetaType::QVariantMap));
        QCOMPARE(s.toMap().value("structure").toList().size(), 1);
    }

    void qt_values_to_dlms_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<Value>("expected");
        QTest::newRow("int") << QVariant(int(-5)) << Value::int32(-5);
        QTest::newRow("uint") << QVariant(uint(5)) << Value::uint32(5);
        QTest::newRow("double") << QVariant(2.5) << Value::float64(2.5);
        QTest::newRow("float") << QVariant::fromValue(1.5f) << Value::float32(1.5f);
        // The value is 4294967301; cut to 32 bits it would arrive as 5.
        QTest::newRow("64-bit written whole")
            << QVariant::fromValue(qulonglong((1ULL << 32) + 5)) << Value::uint64((1ULL << 32) + 5);
        // 07E9 is 2025, 0E05 is 14:05, and the seconds are written as 00 although the input has 9.
        // Day of week and hundredths are FF, and 8000 marks the deviation as not specified.
        QTest::newRow("date-time without seconds") << QVariant(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9)))
                                                   << Value::octetString(hex("07E90307FF0E0500FF800000"));
        QTest::newRow("invalid date-time") << QVariant(QDateTime()) << Value::octetString(cosem::Bytes(12, 0xFF));
        QTest::newRow("map without structure") << QVariant(QVariantMap{{"x", 1}}) << Value::structure({});
        // A QByteArray is taken as raw bytes, unlike the hex text under the octet-string key
        // above.
        QTest::newRow("list") << QVariant(QVariantList{QVariant(true), QVariant(QByteArray("\x01", 1))})
                              << Value::array({Value::boolean(true), Value::octetString(hex("01"))});
        QTest::newRow("invalid") << QVariant() << Value();
    }

    void qt_values_to_dlms()
    {
        QFETCH(QVariant, value);
        QFETCH(Value, expected);
        const Value converted = USPD_Helper::Convert_QVariant_to_DLMSVariant(value);
        QCOMPARE(converted.type(), expected.type());
        QVERIFY2(converted == expected, converted.toText().c_str());
    }

    void unknown_qt_type_gives_empty_value()
    {
        QVERIFY(USPD_Helper::Convert_QVariant_to_DLMSVariant(QVariant(QString("12"))).isNull());
        // 10 is the QMetaType number of QString.
        QVERIFY(g_log.join('\n').contains("Unknown data type! 10"));
        // Signed 64-bit values are not converted, although the unsigned ones in the table above
        // are.
        QVERIFY(USPD_Helper::Convert_QVariant_to_DLMSVariant(QVariant(qlonglong(1))).isNull());
    }

    void dlms_data_to_qt_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("boolean") << Value::boolean(true) << QVariant(true);
        QTest::newRow("long") << Value::int16(-3) << QVariant(int(-3));
        QTest::newRow("unsigned") << Value::uint8(200) << QVariant(int(200));
        // Above the int maximum of 2147483647, so this type maps to uint while the narrower
        // integers map to int.
        QTest::newRow("double-long-unsigned") << Value::uint32(4000000000u) << QVariant(4000000000u);
        QTest::newRow("long64") << Value::int64(-5000000000LL) << QVariant(qlonglong(-5000000000LL));
        QTest::newRow("long64-unsigned") << Value::uint64(18000000000000000000ULL)
                                         << QVariant(qulonglong(18000000000000000000ULL));
        QTest::newRow("octet-string") << Value::octetString(hex("0A0BFF")) << QVariant(QString("0A 0B FF"));
        QTest::newRow("visible-string") << Value::visibleString("KS-1") << QVariant(QString("KS-1"));
        QTest::newRow("float64") << Value::float64(0.25) << QVariant(0.25);
        cosem::DateTime d = cosem::DateTime::fromUnixUtc(1741356309); // 2025-03-07 14:05:09
        d.dayOfWeek = 5;
        d.hundredths = 0xFF;
        d.deviation = -180;
        d.status = 0;
        // The day of week set above is replaced by FF. FF4C is the deviation, 65356 - 65536 =
        // -180, and the hour stays 0E, so the deviation is passed on without shifting the time.
        QTest::newRow("date-time") << Value::dateTime(d) << QVariant(QByteArray::fromHex("07E90307FF0E0509FFFF4C00"));
        // Day of week, hundredths, deviation and status not specified: the wall time stands.
        const auto with = [d](auto change) {
            cosem::DateTime x = d;
            change(x);
            return Value::dateTime(x);
        };
        // Without a deviation the field reads 8000, and the status is 00 even when the input has
        // FF.
        const QVariant wall(QByteArray::fromHex("07E90307FF0E0509FF800000"));
        const QVariant none(QByteArray(12, char(0xFF)));
        QTest::newRow("date-time without deviation")
            << with([](cosem::DateTime &x) { x.deviation = cosem::DateTime::DeviationNotSpecified; }) << wall;
        QTest::newRow("date-time without day of week, deviation, status") << with([](cosem::DateTime &x) {
            x.dayOfWeek = 0xFF;
            x.deviation = cosem::DateTime::DeviationNotSpecified;
            x.status = 0xFF;
        }) << wall;
        // From here on, one missing field among year to second makes the whole result twelve FF
        // bytes, with no partial date.
        QTest::newRow("date-time without year") << with([](cosem::DateTime &x) { x.year = 0xFFFF; }) << none;
        QTest::newRow("date-time without month") << with([](cosem::DateTime &x) { x.month = 0xFF; }) << none;
        QTest::newRow("date-time without day") << with([](cosem::DateTime &x) { x.day = 0xFF; }) << none;
        QTest::newRow("date-time without hour") << with([](cosem::DateTime &x) { x.hour = 0xFF; }) << none;
        QTest::newRow("date-time without minute") << with([](cosem::DateTime &x) { x.minute = 0xFF; }) << none;
        QTest::newRow("date-time without second") << with([](cosem::DateTime &x) { x.second = 0xFF; }) << none;
        QTest::newRow("enum") << Value::enumeration(1) << QVariant();
        QTest::newRow("structure") << Value::structure({}) << QVariant();
    }

    void dlms_data_to_qt()
    {
        QFETCH(Value, value);
        QFETCH(QVariant, expected);
        const QVariant v = USPD_Helper::DLMSVariant_to_QVariant(value);
        // QVariant can treat numbers of different types as equal, so the type is compared on its
        // own first.
        QCOMPARE(v.userType(), expected.userType());
        QCOMPARE(v, expected);
        if (!expected.isValid())
            QVERIFY(g_log.join('\n').contains("Can't convert to QVariant. Unknown type"));
    }

    void wide_integers_read_with_toInt_in_range()
    {
        QCOMPARE(USPD_Helper::DLMSVariant_to_QVariant(Value::uint32(70000)).toInt(), 70000);
        QCOMPARE(USPD_Helper::DLMSVariant_to_QVariant(Value::int64(-12)).toInt(), -12);
        QCOMPARE(USPD_Helper::DLMSVariant_to_QVariant(Value::uint64(86400)).toInt(), 86400);
        // 3000000000 does not fit an int, so it has to be read with toUInt.
        QCOMPARE(USPD_Helper::DLMSVariant_to_QVariant(Value::uint32(3000000000u)).toUInt(), 3000000000u);
    }

    void data_folder()
    {
        const QString home = QDir::homePath() + "/.local/share/didazadurare_kestor/";
        // No file of the program's name in the working folder.
        QCOMPARE(USPD_Helper::get_path_for_updates(), home);

        // A user name with path parts does not lead outside the home folder.
        const QByteArray user = qgetenv("USER");
        // The expected path stays the same, so it must come from the home folder and not from the
        // text in USER.
        qputenv("USER", "../../etc");
        QCOMPARE(USPD_Helper::get_path_for_updates(), home);
        qputenv("USER", user);

        // The program's file in the working folder, owned by root or by the user running the tests.
        QFile own(QDir::current().filePath(QCoreApplication::applicationName().section('.', 0, 0)));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();
        const QFileInfo info(own.fileName());
        // Ownership by root, as user or as group, keeps the data under the home folder; otherwise
        // the folder of the program is expected.
        const bool root = info.owner() == "root" || info.group() == "root";
        QString program = QCoreApplication::applicationDirPath();
        // applicationDirPath normally has no slash at its end, while the expected path does.
        if (!program.endsWith('/'))
            program += '/';
        QCOMPARE(USPD_Helper::get_path_for_updates(), root ? home : program);
        // The first check of this test needs the file to be absent, so it must not remain for the
        // next run.
        own.remove();
    }
};

} // namespace tst_uspd_helper

KESTOR_TEST_MAIN(tst_uspd_helper::TestUspdHelper)
#include "tst_uspd_helper.moc"
