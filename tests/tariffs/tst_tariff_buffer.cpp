// The compact calendar buffer: packing, unpacking and the check of the meter's format, byte by byte.

#include "tariffs/tariff_buffer.h"

#include <QtTest>

namespace tst_tariff_buffer {

namespace {

using Map = QMap<QString, QVariant>;

// Day 0: tariff 0 from 00:00 and 1 from 07:00; day 1: tariff 2 all day; week 0: day 0 on weekdays, day 1 at the
// weekend; one season from 1 January with week 0; 9 May a special day with day 1.
Map worked_calendar()
{
    // Day keys are minutes after midnight, so 07:00 is 7 * 60 = 420; date keys are month * 100 +
    // day, so 9 May is 509. Days, weeks and tariffs count from 0.
    Map days;
    days.insert("0", Map{{"0", 0}, {"420", 1}});
    days.insert("1", Map{{"0", 2}});
    Map weeks;
    weeks.insert("0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1});
    return Map{{"days", days}, {"weeks", weeks}, {"seasons", Map{{"101", 0}}}, {"special_days", Map{{"509", 1}}}};
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Expects the sections alone: a packed answer must lose its leading command byte first, or that
// byte is read as a section header. A sample has to stay below 65536 bytes to fit the length.
uint8_t check(const QByteArray &buffer)
{
    return DLMS_tariff_test_buf(reinterpret_cast<const unsigned char *>(buffer.constData()),
                                static_cast<unsigned short>(buffer.size()));
}

} // namespace

// Packing is pinned to exact bytes, unpacking to the maps it gives back and the checker to its
// codes, where 0 means accepted. The slots share no state. Qt Test calls a slot named x_data first
// and then runs x once for each row it added.
class TestTariffBuffer : public QObject
{
    Q_OBJECT

private slots:
    void worked_calendar_packs_checks_and_unpacks()
    {
        const QByteArray packed = tariff_json_pack(worked_calendar(), TARIFF_ACTIVE);
        // After the command, 80 opens day 0 with big-endian items: bit 15 announces another item,
        // the tariff starts at bit 11 and the minute fills the low 11 bits, so 09 A4 is 1 * 2048 +
        // 420. C0 opens week 0: 9F 00 is bit 7 for another item plus Monday to Friday on day 0,
        // and 60 01 is Saturday and Sunday on day 1.
        QCOMPARE(packed.toHex(' '), hex("51 80 80 00 09 A4 81 10 00 C0 9F 00 60 01 50 08 40 60 2A 41").toHex(' '));
        QCOMPARE(int(check(packed.mid(1))), 0);

        const Map back = tariff_json_unpack(packed);
        QCOMPARE(back.value("weeks").toMap().value("0").toList(), (QList<QVariant>{0, 0, 0, 0, 0, 1, 1}));
        QCOMPARE(back.value("days").toMap().value("0").toMap(), (Map{{"0", 0}, {"420", 1}}));
        QCOMPARE(back.value("days").toMap().value("1").toMap(), (Map{{"0", 2}}));
        QCOMPARE(back.value("seasons").toMap(), (Map{{"101", 0}}));
        QCOMPARE(back.value("special_days").toMap(), (Map{{"509", 1}}));
        QVERIFY(!back.contains("activate"));
    }

    void passive_calendar_has_its_own_command()
    {
        QCOMPARE(uint8_t(tariff_json_pack(worked_calendar(), TARIFF_PASSIVE).at(0)), uint8_t(0x52));
    }

    // The bare header 0x50 is still written, but reading it back must give no "seasons" key at
    // all.
    void calendar_without_seasons_ends_with_the_season_header()
    {
        Map calendar = worked_calendar();
        calendar.remove("seasons");
        calendar.remove("special_days");
        const QByteArray packed = tariff_json_pack(calendar, TARIFF_ACTIVE);
        QCOMPARE(uint8_t(packed.back()), uint8_t(0x50));
        QVERIFY(!tariff_json_unpack(packed).contains("seasons"));
    }

    void short_week_uses_day_zero_at_the_weekend()
    {
        Map calendar = worked_calendar();
        calendar["weeks"] = Map{{"0", QList<QVariant>{1, 1, 1, 1, 1}}};
        const QByteArray packed = tariff_json_pack(calendar, TARIFF_ACTIVE);
        QVERIFY(!packed.isEmpty());
        QCOMPARE(tariff_json_unpack(packed).value("weeks").toMap().value("0").toList(),
                 (QList<QVariant>{1, 1, 1, 1, 1, 0, 0}));
    }

    // A weekend left out is filled with day 0, but an entry that is present and empty is refused,
    // with the code the checker gives for an incomplete week.
    void week_with_an_empty_weekday_is_refused()
    {
        Map calendar = worked_calendar();
        calendar["weeks"] = Map{{"0", QList<QVariant>{0, 0, QString(), 0, 0, 1, 1}}};
        uint8_t code = 0;
        QVERIFY(tariff_json_pack(calendar, TARIFF_ACTIVE, &code).isEmpty());
        QCOMPARE(int(code), 51);
    }

    void activation_value_round_trips()
    {
        Map calendar = worked_calendar();
        calendar.insert("activate", 0x01020304u);
        const QByteArray packed = tariff_json_pack(calendar, TARIFF_ACTIVE);
        // The value follows header 0x70 as four bytes, lowest first.
        QVERIFY(packed.endsWith(hex("70 04 03 02 01")));
        QCOMPARE(tariff_json_unpack(packed).value("activate").toUInt(), 0x01020304u);
        QCOMPARE(tariff_json_unpack(hex("51 70 FF 00 00 00")).value("activate").toUInt(), 255u);
    }

    // An unknown header discards the whole answer: in the second row day 0 is complete before 0x45
    // turns up, yet nothing of it is returned.
    void foreign_headers_unpack_to_nothing_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("command alone") << hex("51");
        QTest::newRow("header 0x45 after a day") << hex("51 80 00 00 45 00 00");
        QTest::newRow("header 0x3F") << hex("52 3F 00 00");
    }
    void foreign_headers_unpack_to_nothing()
    {
        QFETCH(QByteArray, answer);
        QVERIFY(tariff_json_unpack(answer).isEmpty());
    }

    // Running out of bytes, unlike a foreign header, keeps what was complete. Bit 15 of 80 00
    // promises a second item that never comes, and the first still counts. Two of the four value
    // bytes are too few, so "activate" is left out.
    void cut_answers_keep_what_was_read()
    {
        // A day section cut inside its second item and an activation value cut short.
        const Map day = tariff_json_unpack(hex("51 80 80 00"));
        QCOMPARE(day.value("days").toMap().value("0").toMap(), (Map{{"0", 0}}));
        QVERIFY(!tariff_json_unpack(hex("51 81 10 00 70 FF 00")).contains("activate"));
    }

    // A section may refer only to what stands before it, so rows about the contents of later
    // sections first define day 0 with 80 00 00 and, for seasons, week 0 with C0 7F 00.
    void checker_codes_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<int>("code");
        QTest::newRow("valid") << hex("80 80 00 09 A4 81 10 00 C0 9F 00 60 01 50 08 40 60 2A 41") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("lone header is not examined") << hex("45") << 0;
        QTest::newRow("header 0x3F") << hex("3F 00 00") << 1;
        QTest::newRow("header 0x45") << hex("45 00 00") << 193;
        QTest::newRow("minute 1440") << hex("80 05 A0") << 33;
        QTest::newRow("tariff index 4") << hex("80 20 00") << 34;
        QTest::newRow("week item with bit 6") << hex("80 00 00 C0 7F 40") << 49;
        QTest::newRow("week naming a day defined later") << hex("C0 7F 01 81 00 00") << 50;
        QTest::newRow("week missing Sunday") << hex("80 00 00 C0 3F 00") << 51;
        // FF is bit 7 plus all seven weekdays, and 01 then names Monday again: a week needs each
        // weekday exactly once.
        QTest::newRow("week using Monday twice") << hex("80 00 00 C0 FF 00 01 00") << 51;
        QTest::newRow("season header 0x51") << hex("51 08 40") << 145;
        QTest::newRow("season day 0") << hex("80 00 00 C0 7F 00 50 08 00") << 146;
        // A season item is month * 2048 + day * 64 + week, here 13 * 2048 + 64 = 0x6840. Special
        // days end in a day number instead: 5 * 2048 + 9 * 64 + 1 = 0x2A41.
        QTest::newRow("season month 13") << hex("80 00 00 C0 7F 00 50 68 40") << 147;
        QTest::newRow("season naming an undefined week") << hex("80 00 00 C0 7F 00 50 08 41") << 148;
        QTest::newRow("special days header 0x61") << hex("61 2A 41") << 161;
        QTest::newRow("special day 0") << hex("80 00 00 60 28 00") << 162;
        QTest::newRow("special day month 0") << hex("80 00 00 60 02 40") << 163;
        QTest::newRow("special day naming an undefined day") << hex("80 00 00 60 2A 41") << 164;
        QTest::newRow("activation header 0x71") << hex("71 00 00 00 01") << 177;
        // 3F and 45 would be refused as headers, so code 0 shows that four value bytes are stepped
        // over; the last 50 is a lone header.
        QTest::newRow("activation skips its value") << hex("70 3F 45 00 00 50") << 0;
    }
    void checker_codes()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(int, code);
        QCOMPARE(int(check(buffer)), code);
    }

    void packer_refuses_what_the_checker_refuses()
    {
        Map calendar = worked_calendar();
        calendar["days"] = Map{{"0", Map{{"1440", 0}}}, {"1", Map{{"0", 2}}}};
        // The two refusals expect different codes, so the second cannot be a leftover of the
        // first.
        uint8_t code = 0;
        QVERIFY(tariff_json_pack(calendar, TARIFF_ACTIVE, &code).isEmpty());
        QCOMPARE(int(code), 33);
        calendar = worked_calendar();
        calendar["days"] = Map{{"0", Map{{"0", 4}}}, {"1", Map{{"0", 2}}}};
        QVERIFY(tariff_json_pack(calendar, TARIFF_ACTIVE, &code).isEmpty());
        QCOMPARE(int(code), 34);
    }

    // The calls with a null pointer have no comparison of their own; getting past them without a
    // crash is the check.
    void item_helpers_ignore_null_pointers()
    {
        uint16_t item = 0xA1B2;
        unsigned char high = 0, low = 0;
        TARIFF_block_to_u8(&item, &high, &low);
        QCOMPARE(int(high), 0xA1);
        QCOMPARE(int(low), 0xB2);
        TARIFF_block_to_u8(&item, nullptr, &low);
        TARIFF_block_from_u8(nullptr, 1, 2);
        TARIFF_block_from_u8(&item, 0x12, 0x34);
        QCOMPARE(int(item), 0x1234);
    }
};

} // namespace tst_tariff_buffer

KESTOR_TEST_GUILESS_MAIN(tst_tariff_buffer::TestTariffBuffer)
#include "tst_tariff_buffer.moc"
