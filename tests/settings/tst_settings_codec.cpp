// Byte forms of the settings commands and answers, checked against the meter's command descriptions.

#include "dlms/info_requesting_data.h"
#include "firmware/firmware_commands.h"
#include "settings/settings_codec.h"
#include "settings/settings_tervo5_commands.h"
#include "settings/settings_type.h"

#include <QtTest>

namespace tst_settings_codec {

using namespace settings_codec;

namespace {

// Strips spaces so the tables can show bytes apart. QByteArray::fromHex skips characters that are
// not hex digits, so a mistyped letter in a table yields different bytes instead of an error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

OBIS code(const char *text)
{
    return OBIS_from_str_OBIS(QString::fromLatin1(text));
}

// Keeps the order of the list, so a comparison with the result checks sequence as well as content.
QStringList texts(const QList<QVariant> &list)
{
    QStringList out;
    for (const QVariant &v : list)
        out << v.toString();
    return out;
}

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name without that ending, and
// Qt Test runs that slot once per row. The two must be renamed together, and the column names must
// match the QFETCH names.
class TestSettingsCodec : public QObject
{
    Q_OBJECT

private slots:
    // The ids are written as plain numbers rather than enumerators, so a row that moves to another
    // number fails here.
    void command_table_rows_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("module settings") << 25 << QByteArray("EF46");
        QTest::newRow("relay state") << 31 << QByteArray("ED4060030A03");
        QTest::newRow("correction") << 36 << QByteArray("EF0C");
        QTest::newRow("antenna") << 37 << QByteArray("EF4405FFFFFF000000");
        QTest::newRow("billing day") << 39 << QByteArray("ED8F0004");
        QTest::newRow("mode v6.4") << 45 << QByteArray("EF4400FFFFFFFFFFFF");
        QTest::newRow("disable relay") << 78 << QByteArray("ED4060030A031102");
        QTest::newRow("433 MHz display") << 107 << QByteArray("EF44D1CF5E000000");
        QTest::newRow("profile values") << 112 << QByteArray("ED4060501002");
        QTest::newRow("event filter") << 259 << QByteArray("EF12");
        QTest::newRow("module firmware") << 279 << QByteArray("B7");
    }
    void command_table_rows()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, text);
        // The table holds hex text while callers send bytes, so both forms are checked: id 36 is
        // the text "EF0C" and the two bytes EF and 0C.
        QCOMPARE(umapRequestsTervo5.at(id), text);
        QCOMPARE(tervo5_command_bytes(Info_Requesting_Data(id)), QByteArray::fromHex(text));
    }

    void command_table_has_forty_rows()
    {
        // The rows above are a sample. The total catches a row added or dropped elsewhere, and has
        // to be changed along with the table.
        QCOMPARE(int(umapRequestsTervo5.size()), 40);
        // An id without a row gives an empty command, which a caller can test for.
        QVERIFY(tervo5_command_bytes(meter_system_time).isEmpty());
    }

    void restart_command_is_ef82_with_guard_word()
    {
        const QByteArray cmd = firmware_command_bytes(FW_CMD_REBOOT);
        QCOMPARE(cmd.size(), 4);
        QCOMPARE(cmd.left(2), hex("EF 82"));
        // The guard word travels high byte first. The casts to uint8_t matter where char is
        // signed: a byte of 80 or more would otherwise extend its sign into the upper bits and
        // spoil the comparison.
        QCOMPARE((uint8_t(cmd.at(2)) << 8) | uint8_t(cmd.at(3)), int(REBOOT_GUARD_WORD));
    }

    void page_titles()
    {
        // Ties the titles to the page enumeration: a page added before SETTINGS_COUNT without a
        // title of its own fails here.
        QCOMPARE(int(umapSettingsNames().size()), int(SETTINGS_COUNT));
        QCOMPARE(umapSettingsNames().at(SETTINGS_DATE_TIME), QStringLiteral("Установка даты и времени"));
        QCOMPARE(umapSettingsNames().at(SETTINGS_PUSH), QStringLiteral("Настройки Push-уведомлений"));
    }

    // The correction is a signed 32-bit count of milliseconds, low byte first. -60000 is FFFF15A0
    // in two's complement, so it is sent as A0 15 FF FF; 60000 is EA60, sent as 60 EA 00 00.
    void time_correction_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("-60000") << -60000 << hex("EF 0C A0 15 FF FF");
        QTest::newRow("60000") << 60000 << hex("EF 0C 60 EA 00 00");
        QTest::newRow("0") << 0 << hex("EF 0C 00 00 00 00");
    }
    void time_correction()
    {
        QFETCH(int, ms);
        QFETCH(QByteArray, bytes);
        QCOMPARE(settings_codec::time_correction_command(ms), bytes);
        QCOMPARE(time_correction_from_answer(bytes), ms);
    }

    // Fewer than four value bytes give 0, even when three are present. The return value alone
    // cannot tell a short answer from a true correction of zero.
    void time_correction_short_answer_is_zero()
    {
        QCOMPARE(time_correction_from_answer(hex("EF 0C")), 0);
        QCOMPARE(time_correction_from_answer(hex("EF 0C A0 15 FF")), 0);
    }

    // The moment is counted in seconds from the start of day 1 and sent high byte first after the
    // type byte 06. Day 28 hour 23 is 27 * 86400 + 23 * 3600 = 2415600, or 24DBF0. Zero stands for
    // the end of the month, so it cannot also mean day 1 hour 0.
    void billing_moment_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("end of month") << 0u << hex("ED 8F 00 04 06 00 00 00 00");
        QTest::newRow("day 1 hour 1") << 3600u << hex("ED 8F 00 04 06 00 00 0E 10");
        QTest::newRow("day 28 hour 23") << uint(27 * 86400 + 23 * 3600) << hex("ED 8F 00 04 06 00 24 DB F0");
    }
    void billing_moment()
    {
        QFETCH(uint, seconds);
        QFETCH(QByteArray, bytes);
        QCOMPARE(settings_codec::billing_moment_command(seconds), bytes);
        // Starts at a value no row expects, so a parser that reports success without storing
        // anything fails, even in the row for zero.
        uint32_t read = 12345;
        QVERIFY(billing_moment_from_answer(bytes, read));
        QCOMPARE(uint(read), seconds);
    }

    void billing_moment_answers_without_value()
    {
        uint32_t read = 7;
        QVERIFY(!billing_moment_from_answer(hex("ED 8F 00"), read));
        QVERIFY(!billing_moment_from_answer(hex("ED 8F 00 04 06 01 02 03 04 05 06 07 08 09"), read));
        // Neither the answer cut off inside its head nor the one with nine value bytes may touch
        // the caller's variable.
        QCOMPARE(read, 7u);
        // Head and type alone: no value bytes, so the end of the month.
        QVERIFY(billing_moment_from_answer(hex("ED 8F 00 04 06"), read));
        QCOMPARE(read, 0u);
    }

    // The first two arguments go out as single bytes in the order given, the other two as 16-bit
    // values, low byte first: 1000 is 03E8, sent as E8 03, and 500 is 01F4, sent as F4 01.
    void pulse_outputs()
    {
        QCOMPARE(pulse_outputs_command(0x01, 0x81, 1000, 500), hex("EF 17 01 81 E8 03 F4 01"));
        QCOMPARE(pulse_outputs_command(0x90, 0x01, 100, 100), hex("EF 17 90 01 64 00 64 00"));
    }

    void display_auto_command_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QByteArray>("bytes");
        // The automatic list swaps the two bytes of each short code: 0.0.96.1.0.255 is E0 10 in
        // the manual list below but 10 E0 here.
        QTest::newRow("two codes, pairs exchanged")
            << QStringList{"0.0.96.1.0.255", "1.0.1.8.0.255"} << hex("EF 1B 10 E0 88 81");
        QTest::newRow("one code is refused") << QStringList{"0.0.96.1.0.255"} << QByteArray();
        // The middle code has no two-byte form and is skipped. The two codes left still make a
        // command, the same one as in the first row.
        QTest::newRow("code without the short form left out")
            << QStringList{"0.0.96.1.0.255", "1.0.1.18.0.255", "1.0.1.8.0.255"} << hex("EF 1B 10 E0 88 81");
    }
    void display_auto_command()
    {
        QFETCH(QStringList, codes);
        QFETCH(QByteArray, bytes);
        std::vector<OBIS> list;
        for (const QString &c : codes)
            list.push_back(code(c.toLatin1().constData()));
        // The slot has the same name as the function under test and hides it inside the class, so
        // the namespace must be spelled out.
        QCOMPARE(settings_codec::display_auto_command(list), bytes);
    }

    // Each filled group is sent as a count followed by its codes, with unswapped pairs; an empty
    // group adds no bytes, not even a zero count. A code without a short form takes four bytes, 48
    // and then its third to fifth fields: 1.0.1.18.0.255 becomes 48 01 12 00.
    void display_manual_command_data()
    {
        QTest::addColumn<int>("group_a");
        QTest::addColumn<QStringList>("codes_a");
        QTest::addColumn<int>("group_b");
        QTest::addColumn<QStringList>("codes_b");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("date and time") << 4 << QStringList{"0.0.0.9.1.255", "0.0.0.9.2.255"} << -1 << QStringList{}
                                       << hex("EF 1C 02 80 91 80 92");
        QTest::newRow("consumed power, long form")
            << 6 << QStringList{"1.0.1.18.0.255", "1.0.1.18.1.255"} << -1 << QStringList{}
            << hex("EF 1C 02 48 01 12 00 48 01 12 01");
        // Two codes in all are enough even when each group holds one, whereas the single code of
        // the next row gives an empty command.
        QTest::newRow("two groups of one") << 0 << QStringList{"0.0.96.1.0.255"} << 4 << QStringList{"0.0.0.9.1.255"}
                                           << hex("EF 1C 01 E0 10 01 80 91");
        QTest::newRow("one code is refused")
            << 0 << QStringList{"0.0.96.1.0.255"} << -1 << QStringList{} << QByteArray();
    }
    void display_manual_command()
    {
        QFETCH(int, group_a);
        QFETCH(QStringList, codes_a);
        QFETCH(int, group_b);
        QFETCH(QStringList, codes_b);
        QFETCH(QByteArray, bytes);
        // Seven groups are passed in every row, most of them empty, because a group is known by
        // its position in the vector.
        std::vector<std::vector<OBIS>> groups(7);
        for (const QString &c : codes_a)
            groups[size_t(group_a)].push_back(code(c.toLatin1().constData()));
        // -1 means no second group. Without this test the cast to size_t would turn it into a huge
        // index.
        if (group_b >= 0)
            for (const QString &c : codes_b)
                groups[size_t(group_b)].push_back(code(c.toLatin1().constData()));
        QCOMPARE(settings_codec::display_manual_command(groups), bytes);
    }

    // Pairs arrive swapped, as in the command. Reading ends at the first pair that gives no code,
    // and valid pairs after it are dropped: 10 60 hides the 10 E0 behind it. The command builder
    // differs, as it skips such a code and carries on.
    void display_auto_answer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("stops at a zero pair") << hex("EF 1B 10 E0 00 00 10 E0") << true << QStringList{"0.0.96.1.0.255"};
        QTest::newRow("head alone clears") << hex("EF 1B") << true << QStringList{};
        QTest::newRow("odd length refused") << hex("EF 1B 10 E0 88") << false << QStringList{};
        QTest::newRow("stops at a pair without the short form")
            << hex("EF 1B 88 81 10 60 10 E0") << true << QStringList{"1.0.1.8.0.255"};
    }
    void display_auto_answer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        QFETCH(QStringList, codes);
        QList<QVariant> list;
        QCOMPARE(settings_codec::display_auto_from_answer(answer, list), taken);
        QCOMPARE(texts(list), codes);
    }

    // The groups come back as one flat list, with an all-zero code marking the border between two
    // groups. The closing 00 in the first row is a count of zero and adds neither a code nor a
    // border.
    void display_manual_answer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("two groups")
            << hex("EF 1C 02 E0 10 80 21 01 80 91 00")
            << QStringList{"0.0.96.1.0.255", "0.0.0.2.1.255", "0.0.0.0.0.0", "0.0.0.9.1.255"};
        QTest::newRow("long form") << hex("EF 1C 02 48 01 12 00 48 01 12 01")
                                   << QStringList{"1.0.1.18.0.255", "1.0.1.18.1.255"};
        QTest::newRow("empty") << hex("EF 1C") << QStringList{};
        QTest::newRow("count without codes") << hex("EF 1C 05") << QStringList{};
        // The count promises two codes, but the long one lacks its last byte. What was read before
        // it is kept, and the broken code is left out.
        QTest::newRow("code cut short") << hex("EF 1C 02 E0 10 48 01 12") << QStringList{"0.0.96.1.0.255"};
        // The zeros end the reading although the count of 3 is not reached, so the 80 91 after
        // them is not taken.
        QTest::newRow("six zero bytes end it")
            << hex("EF 1C 03 E0 10 00 00 00 00 00 00 80 91") << QStringList{"0.0.96.1.0.255"};
    }
    void display_manual_answer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, codes);
        QCOMPARE(texts(settings_codec::display_manual_from_answer(answer)), codes);
    }

    // The filter is sent and read low byte first: 0x07FF is FF 07, and 05 04 reads as 0x0405. An
    // answer with one value byte is refused and leaves the variable as it was.
    void event_filter()
    {
        QCOMPARE(event_filter_command(0x07FF), hex("EF 12 FF 07"));
        QCOMPARE(event_filter_command(0x0400), hex("EF 12 00 04"));
        uint16_t filter = 0;
        QVERIFY(event_filter_from_answer(hex("EF 12 05 04"), filter));
        QCOMPARE(filter, uint16_t(0x0405));
        filter = 9;
        QVERIFY(!event_filter_from_answer(hex("EF 12 05"), filter));
        QCOMPARE(filter, uint16_t(9));
    }

    void login_attempts()
    {
        // One byte of attempts comes first, then the ban as four bytes, high byte first: 200 is C8
        // and 40000 is 9C40.
        QCOMPARE(login_attempts_command(200, 40000), hex("EF 53 C8 00 00 9C 40"));
        uint8_t attempts = 0;
        uint32_t ban = 0;
        login_attempts_from_answer(hex("EF 53 C8 00 00 9C 40"), attempts, ban);
        QCOMPARE(attempts, uint8_t(200));
        QCOMPARE(ban, 40000u);
        // The variables still hold 200 and 40000 here, which shows that an answer without a full
        // ban field sets the ban to 0 while its attempts byte is still taken.
        login_attempts_from_answer(hex("EF 53 05 00"), attempts, ban);
        QCOMPARE(attempts, uint8_t(5));
        QCOMPARE(ban, 0u);
    }

    void rs485_translation()
    {
        // The flag comes first, then the second argument as one byte: 20 is 14 in hex.
        QCOMPARE(rs485_translation_command(true, 20), hex("EF 50 01 14"));
    }

    // The period is written as type 12 with two bytes, high byte first, even for 0: 300 is 012C.
    // Reading also takes type 11 with one byte, so 3C gives 60. Another type or a missing byte is
    // refused.
    void load_profile_commands()
    {
        QCOMPARE(period_send_profile_command(300), hex("ED 48 00 08 09 02 12 01 2C"));
        QCOMPARE(period_send_profile_command(0), hex("ED 48 00 08 09 02 12 00 00"));
        QCOMPARE(list_send_data_command(0x05), hex("ED 40 60 50 10 02 06 00 00 00 05"));
        uint16_t period = 0;
        QVERIFY(period_send_profile_from_answer(hex("ED 48 00 08 09 02 11 3C"), period));
        QCOMPARE(period, uint16_t(60));
        QVERIFY(period_send_profile_from_answer(hex("ED 48 00 08 09 02 12 01 2C"), period));
        QCOMPARE(period, uint16_t(300));
        QVERIFY(!period_send_profile_from_answer(hex("ED 48 00 08 09 02 09 01 2C"), period));
        QVERIFY(!period_send_profile_from_answer(hex("ED 48 00 08 09 02 12 01"), period));
        uint32_t mask = 99;
        QVERIFY(is_list_send_data_answer(hex("ED 40 60 50 10 02 11 03")));
        // This answer shares its first three bytes with the list's own, so the check has to look
        // further into the head.
        QVERIFY(!is_list_send_data_answer(hex("ED 40 60 03 0A 02 11 03")));
        QVERIFY(list_send_data_from_answer(hex("ED 40 60 50 10 02 11 03"), mask));
        QCOMPARE(mask, 3u);
        // Type 12 with one byte instead of two is accepted here and gives 0, replacing the 3 read
        // before. The period parser refuses the same shape.
        QVERIFY(list_send_data_from_answer(hex("ED 40 60 50 10 02 12 03"), mask));
        QCOMPARE(mask, 0u);
        QVERIFY(!list_send_data_from_answer(hex("ED 40 60 50 10 02 11"), mask));
    }

    void push_destination()
    {
        const QVariant v = push_destination_value(QStringLiteral("192.168.1.10"), QStringLiteral("4059"));
        const QList<QVariant> items = v.toMap().value(QStringLiteral("structure")).toList();
        QCOMPARE(items.size(), 3);
        // The variant's type is checked, not the number in it: an int would fail here even with an
        // equal value.
        QCOMPARE(items.at(0).userType(), int(QMetaType::UChar));
        QCOMPARE(items.at(1).toByteArray(), QByteArray("192.168.1.10:4059"));
        QCOMPARE(items.at(2).userType(), int(QMetaType::UChar));

        QString address;
        QString port;
        // Without a colon there is no port to split off, and the text is refused.
        QVERIFY(!push_destination_from_text(QStringLiteral("10.0.0.5"), address, port));
    }

    // A destination text read is split into the address and the port's own text, whatever the port holds; the two
    // joined again give the meter's text to the byte.
    void push_destination_text_kept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::newRow("a port") << "10.0.0.5:4059"
                                << "10.0.0.5"
                                << "4059";
        QTest::newRow("beyond 16 bits") << "10.0.0.5:70000"
                                        << "10.0.0.5"
                                        << "70000";
        QTest::newRow("beyond 64 bits") << "10.0.0.5:99999999999999999999999"
                                        << "10.0.0.5"
                                        << "99999999999999999999999";
        QTest::newRow("leading zero") << "10.0.0.5:04059"
                                      << "10.0.0.5"
                                      << "04059";
        QTest::newRow("no number") << "10.0.0.5:abc"
                                   << "10.0.0.5"
                                   << "abc";
        // The split is at the first colon; later ones stay in the port text.
        QTest::newRow("a second colon") << "a:1:2"
                                        << "a"
                                        << "1:2";
        QTest::newRow("empty port") << "10.0.0.5:"
                                    << "10.0.0.5"
                                    << "";
    }
    void push_destination_text_kept()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QString a;
        QString p;
        QVERIFY(push_destination_from_text(text, a, p));
        QCOMPARE(a, address);
        QCOMPARE(p, port);
        // Rebuilding from the parsed parts shows that the port is kept as text: passing through a
        // number would turn 04059 into 4059.
        const QVariant v = push_destination_value(a, p);
        QCOMPARE(v.toMap().value(QStringLiteral("structure")).toList().at(1).toByteArray(), text.toLatin1());
    }

    // Both texts show at most the two largest units and drop the rest: 3725 s is 1 h 2 min 5 s,
    // and the 5 s vanish. They differ in padding: the last event pads lone seconds and minutes
    // after hours to two digits, the total does not. Seconds after minutes are padded in both,
    // hours after days in neither.
    void durations_data()
    {
        QTest::addColumn<uint>("seconds");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("total");
        QTest::newRow("7 s") << 7u << QStringLiteral("07 сек") << QStringLiteral("7 сек");
        QTest::newRow("60 s") << 60u << QStringLiteral("1 мин, 00 сек") << QStringLiteral("1 мин, 00 сек");
        QTest::newRow("3725 s") << 3725u << QStringLiteral("1 ч, 02 мин") << QStringLiteral("1 ч, 2 мин");
        QTest::newRow("7500 s") << 7500u << QStringLiteral("2 ч, 05 мин") << QStringLiteral("2 ч, 5 мин");
        QTest::newRow("90000 s") << 90000u << QStringLiteral("1 дн, 1 ч") << QStringLiteral("1 дн, 1 ч");
    }
    void durations()
    {
        QFETCH(uint, seconds);
        QFETCH(QString, last);
        QFETCH(QString, total);
        QCOMPARE(last_event_duration_text(seconds), last);
        QCOMPARE(total_duration_text(seconds), total);
    }
};

} // namespace tst_settings_codec

KESTOR_TEST_GUILESS_MAIN(tst_settings_codec::TestSettingsCodec)
#include "tst_settings_codec.moc"
