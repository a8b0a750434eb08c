// Archive table models: the vendor archive table (fixed columns, time filter, energy totals) and the profile table
// from DLMS records (captured-object columns, row building, sorting).

#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_archive_models {

namespace {

// Checks how two table models turn archive data read from a meter into rows, cells and headers.
// The helpers build input in the shapes the models take, time-stamped maps or value lists under
// one key, and read a column back in the order shown. Column 2 holds the record's index, so a list
// of numbers tells which rows were kept and where they stand. The vendor table filters while it is
// filled, so the meter's clock, the all-data flag and the global ch_box_fl must be set before
// insert_row. The profile table puts the last entry of a fill on top and can be sorted afterwards.
QVariantMap record(uint32_t ts, int index)
{
    QVariantMap r;
    r.insert(QStringLiteral("1.0.0"), ts);
    r.insert(QStringLiteral("index"), index);
    return r;
}

// Wraps the records under the key that both models' fill methods are given here. A map without
// this key stands for an empty answer and clears the table.
QMap<QString, QVariant> meterings(const QVariantList &list)
{
    QMap<QString, QVariant> m;
    m.insert(QStringLiteral("meterings"), list);
    return m;
}

// Builds the 12-byte DLMS date-time. The year goes high byte first, so 2024 becomes 07 E8. Weekday
// and hundredths are 0xFF, which means not specified; the last three bytes, deviation and clock
// status, stay zero from the fill.
QByteArray dlms_date_time(int y, int mo, int d, int h, int mi, int s)
{
    QByteArray b(12, char(0));
    b[0] = char(y >> 8);
    b[1] = char(y & 0xFF);
    b[2] = char(mo);
    b[3] = char(d);
    b[4] = char(0xFF);
    b[5] = char(h);
    b[6] = char(mi);
    b[7] = char(s);
    b[8] = char(0xFF);
    return b;
}

// Goes through data() rather than the stored rows, so it sees the order after filtering and
// sorting. A cell without a value reads as 0, just like a real 0.
QList<int> column_ints(const QAbstractItemModel &m, int column)
{
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.append(m.data(m.index(r, column)).toInt());
    return out;
}

// 2024-03-05 12:00:00 UTC
const uint32_t clock_s = 1709640000u;

} // namespace

class TestArchiveModels : public QObject
{
    Q_OBJECT
private slots:
    // ch_box_fl is global and outlives the model. QtTest runs cleanup after every data row, also
    // when a failed check has left the test early, so the flag cannot leak into the next one.
    void cleanup() { ch_box_fl = false; }

    void vendor_commands()
    {
        // The size is checked as well as the three entries, so an added command also fails the
        // test.
        QCOMPARE(umapRequestsLogTervo.size(), size_t(3));
        QCOMPARE(umapRequestsLogTervo.at(ARCH_BILLING_MONTH), QByteArray("EF0F0D"));
        QCOMPARE(umapRequestsLogTervo.at(ARCH_DAY), QByteArray("EF0F0E"));
        QCOMPARE(umapRequestsLogTervo.at(ARCH_LOAD_PROFILE), QByteArray("EF0F0F"));
    }

    void log_captions_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("caption");
        QTest::newRow("0") << 0 << "счётчик";
        QTest::newRow("1") << 1 << "   профиль   ";
        QTest::newRow("3") << 3 << "время счётчика";
        QTest::newRow("4") << 4 << "Pmax, Вт";
        // Latin A and T in the totals, Cyrillic А and Т in the active tariffs, Latin R and T in the reactive ones
        QTest::newRow("5") << 5 << QStringLiteral("A+T\u0441\u0443\u043C, \u043A\u0412\u0442\u22C5\u0447");
        QTest::newRow("6") << 6 << QStringLiteral("\u0410+\u04221, \u043A\u0412\u0442\u22C5\u0447");
        // The energy columns run in groups of five, a total and then tariffs 1 to 4: active import
        // from 5, active export from 10, reactive import from 15, reactive export from 20. Tariff
        // 4 of active export is therefore 10 + 4 = 14.
        QTest::newRow("14") << 14 << QStringLiteral("\u0410-\u04224, \u043A\u0412\u0442\u22C5\u0447");
        QTest::newRow("15") << 15 << QStringLiteral("R+T\u0441\u0443\u043C, \u043A\u0432\u0430\u0440\u22C5\u0447");
        QTest::newRow("16") << 16 << QStringLiteral("R+T1, \u043A\u0432\u0430\u0440\u22C5\u0447");
        QTest::newRow("24") << 24 << QStringLiteral("R-T4, \u043A\u0432\u0430\u0440\u22C5\u0447");
        // One past the last of the 25 columns: the caption must be empty, not read from beyond the
        // list.
        QTest::newRow("25") << 25 << QString();
    }
    void log_captions()
    {
        QFETCH(int, column);
        QFETCH(QString, caption);
        TModel_log m;
        QCOMPARE(m.columnCount(), 25);
        QCOMPARE(m.get_column_name(static_cast<unsigned short>(column)), caption);
        QCOMPARE(m.headerData(column, Qt::Horizontal).toString(), caption);
        QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QStringLiteral("   "));
        QVERIFY(!m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    }

    void log_time_filter_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("original");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("shown");
        // records: index 0 at the clock, 1 one hour before, 2 exactly at the limit (clock + 3 h), 3 one day after
        QTest::newRow("all data") << true << false << 0 << 0 << QList<int>{0, 1};
        // Both ends belong to the range: record 1 lies exactly on the lower one and record 0
        // exactly on the upper one.
        QTest::newRow("range inclusive") << false << false << int(clock_s - 3600) << int(clock_s) << QList<int>{0, 1};
        // Records 2 and 3 lie inside this range, at 10800 and 86400 s against an end of 200000 s
        // after the clock. They are still left out, because the limit of three hours after the
        // meter's clock applies on top of the range and excludes the limit itself.
        QTest::newRow("range upper") << false << false << int(clock_s) << int(clock_s + 200000) << QList<int>{0};
        // Taken as unsigned, -1 would be 4294967295 and would shut out every record, so a negative
        // start must compare as a number below all times.
        QTest::newRow("negative from") << false << false << -1 << int(clock_s) << QList<int>{0, 1};
        QTest::newRow("negative to") << false << false << 0 << -1 << QList<int>{};
        // With ch_box_fl set, neither the range nor the clock limit applies; an end of -1 hides
        // nothing.
        QTest::newRow("original data") << false << true << 0 << -1 << QList<int>{0, 1, 2, 3};
    }
    void log_time_filter()
    {
        QFETCH(bool, all);
        QFETCH(bool, original);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, shown);
        TModel_log m;
        // Must come before insert_row, which applies the limit as it adds rows. The limit here is
        // 1709640000 + 10800 = 1709650800.
        m.set_date_time_from_meter(QDateTime::fromSecsSinceEpoch(clock_s, Qt::UTC));
        m.set_all_data(all);
        ch_box_fl = original;
        QVariantMap no_time;
        no_time.insert(QStringLiteral("index"), 9);
        // The record without a time carries index 9, which no expected list contains: it is
        // dropped in every mode, the original data included.
        m.insert_row(meterings({record(clock_s, 0), record(clock_s - 3600, 1), record(clock_s + 10800, 2),
                                record(clock_s + 86400, 3), no_time}),
                     from, to);
        QCOMPARE(column_ints(m, 2), shown);
    }

    void log_unknown_meter_clock_sets_no_upper_limit()
    {
        TModel_log m;
        // The second record is a year ahead and would fail the three-hour limit if a clock had
        // been set. Both also lie outside the range 0 to 0, so a fresh model does not apply the
        // range either.
        m.insert_row(meterings({record(clock_s, 0), record(clock_s + 86400 * 365, 1)}), 0, 0);
        QCOMPARE(column_ints(m, 2), (QList<int>{0, 1}));
    }

    void log_new_fill_replaces_rows()
    {
        TModel_log m;
        m.insert_row(meterings({record(clock_s, 0)}), 0, 0);
        QCOMPARE(m.rowCount(), 1);
        // An answer without records must still clear the old rows, or the previous read would stay
        // on screen as if it were the new one. insert_row_data, in contrast, appends.
        m.insert_row(QMap<QString, QVariant>(), 0, 0);
        QCOMPARE(m.rowCount(), 0);
        m.insert_row_data(record(clock_s, 4));
        m.insert_row_data(record(clock_s, 5));
        QCOMPARE(column_ints(m, 2), (QList<int>{4, 5}));
    }

    void log_row_cells()
    {
        TModel_log m;
        m.set_meter_serial_number(QByteArray("abc123"));
        // Set before the row is inserted; the kind picks the profile code shown in column 1.
        m.set_type_data(ARCH_DAY);
        QVariantMap r = record(0, 7);
        r.insert(QStringLiteral("1.6.0"), 1500.25);
        r.insert(QStringLiteral("1.8.0"), 99999.0); // ignored: a tariff is non-zero
        // Tariffs 1 and 3 add up to 1000 + 2500 = 3500, shown divided by 1000 as 3.500. The
        // record's own total of 99999 would have given 99.999.
        r.insert(QStringLiteral("1.8.1"), 1000.0);
        r.insert(QStringLiteral("1.8.3"), 2500.0);
        r.insert(QStringLiteral("2.8.0"), 12345.0); // used: tariffs zero or missing
        r.insert(QStringLiteral("2.8.1"), 0.0);
        r.insert(QStringLiteral("type"), 3);
        m.insert_row_data(r);
        const auto raw = m.return_m_data().at(0);
        QCOMPARE(raw.value(0), QVariant(QByteArray("ABC123")));
        QCOMPARE(m.data(m.index(0, 1)).toString(), QStringLiteral("1.0.98.2.0.255"));
        QCOMPARE(m.data(m.index(0, 2)).toInt(), 7);
        // Time 0 must appear as midnight of 1 January 1970, so no offset of the computer's time
        // zone may be added.
        QCOMPARE(m.data(m.index(0, 3)).toString(), QStringLiteral("01.01.1970 00:00:00"));
        QCOMPARE(m.data(m.index(0, 4)).toString(), QStringLiteral("1500.250"));
        QCOMPARE(m.data(m.index(0, 5)).toString(), QStringLiteral("3.500"));
        QCOMPARE(m.data(m.index(0, 6)).toString(), QStringLiteral("1.000"));
        QCOMPARE(m.data(m.index(0, 8)).toString(), QStringLiteral("2.500"));
        // Tariff 2 is missing from the record, so its cell is absent instead of holding a zero
        // that would look like a reading.
        QVERIFY(!raw.contains(7));
        QCOMPARE(m.data(m.index(0, 10)).toString(), QStringLiteral("12.345"));
        QCOMPARE(m.data(m.index(0, 11)).toString(), QStringLiteral("0.000"));
        QVERIFY(!raw.contains(15));
        // A missing cell would give an invalid QVariant, which differs from QVariant(0), so this
        // proves a stored zero, unlike the absent columns 7 and 15.
        QCOMPARE(raw.value(21), QVariant(0));
        QCOMPARE(m.data(m.index(0, 24)).toString(), QStringLiteral("0.000"));
        // 132 is Qt::AlignCenter, 128 for the vertical part plus 4 for the horizontal one.
        QCOMPARE(m.data(m.index(0, 0), Qt::TextAlignmentRole).toInt(), 132);
        QCOMPARE(m.data(m.index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
        QVERIFY(!m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
        // No flags at all: the user can neither select nor edit a cell.
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemFlags());
        QVERIFY(!m.data(m.index(1, 0)).isValid());
    }

    void log_other_kind_has_no_profile()
    {
        TModel_log m;
        m.set_type_data(ARCH_LOG_U);
        // The row is still added for a kind without a profile code; only cell 1 stays out of it.
        m.insert_row_data(record(0, 1));
        QVERIFY(!m.data(m.index(0, 1)).isValid());
        QVERIFY(!m.return_m_data().at(0).contains(1));
    }

    void log_set_data_only_for_edit_role()
    {
        TModel_log m;
        m.insert_row_data(record(0, 1));
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(!m.setData(m.index(0, 2), 5, Qt::DisplayRole));
        QVERIFY(m.setData(m.index(0, 2), 5, Qt::EditRole));
        // One signal for two calls: the refused one must not announce a change.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.data(m.index(0, 2)).toInt(), 5);
    }

    // ---- profile table ----

    void profile_columns()
    {
        TModel_PDU_Recieve m;
        QCOMPARE(m.columnCount(), 3);
        QCOMPARE(m.get_column_name(0), QStringLiteral("Счетчик"));
        QCOMPARE(m.get_column_name(1), QStringLiteral("Профиль"));
        QCOMPARE(m.get_column_name(2), QStringLiteral("Индекс"));
        // Each captured object adds a column after the model's own three, so the object at
        // position n of the list heads column 3 + n.
        m.set_header_names(QVariantList{QStringLiteral("0.0.1.0.0.255"), QStringLiteral("1.0.15.6.128.255"),
                                        QStringLiteral("1.0.1.8.2.255"), QStringLiteral("0.0.96.9.0.255")});
        QCOMPARE(m.columnCount(), 7);
        QCOMPARE(m.get_column_name(3), QStringLiteral("0.0.1.0.0.255,\nВремя счетчика"));
        QCOMPARE(m.get_column_name(4), QStringLiteral("1.0.15.6.128.255,\nМаксимальное значение\nактивной мощности\n"
                                                      "на интервале интегрирования 2\n за расчетный период"));
        // The fifth part of the code, 2, becomes the tariff number in the caption. The object in
        // column 6 has no description, so its caption is the bare code without the comma and line
        // break.
        QCOMPARE(m.get_column_name(5), QStringLiteral("1.0.1.8.2.255,\nАктивная энергия,\nимпорт по 2 тарифу"));
        QCOMPARE(m.get_column_name(6), QStringLiteral("0.0.96.9.0.255"));
        QCOMPARE(m.headerData(7, Qt::Horizontal).toString(), QString());
        QCOMPARE(m.get_column_name(7), QString());
        m.reset_header_names();
        QCOMPARE(m.columnCount(), 3);
    }

    void profile_rows_from_entries()
    {
        TModel_PDU_Recieve m;
        m.set_meter_serial_number(QByteArray("ab1"));
        m.set_header_names(QVariantList{QStringLiteral("0.0.1.0.0.255"), QStringLiteral("1.0.1.8.0.255")});
        // The list has three values for two header names, so the last one lands in column 5, past
        // the visible columns. Numbers are divided by 1000: 1 becomes 0.001 and -5 becomes -0.005.
        const QVariantList a{dlms_date_time(2024, 3, 5, 14, 0, 0), 1, -5};
        const QVariantList b{dlms_date_time(2024, 3, 5, 15, 0, 0), 12345u, 4294967295u};
        const QVariantList c{QByteArray(12, char(0xFF)), 2.5};
        m.insert_rows(meterings({a, b, c}), 0, 0);
        // Entries are numbered from 0 as they come and shown last first, so list c with index 2 is
        // row 0 and list a is row 2.
        QCOMPARE(column_ints(m, 2), (QList<int>{2, 1, 0}));
        QCOMPARE(m.data(m.index(0, 0)), QVariant(QByteArray("AB1")));
        // No kind was set, so this is also the code a fresh model uses.
        QCOMPARE(m.data(m.index(0, 1)).toString(), QStringLiteral("1.0.99.1.0.255"));
        QCOMPARE(m.data(m.index(0, 3)).toString(), QString()); // 12 bytes 0xFF: no valid date
        QCOMPARE(m.data(m.index(0, 4)).toDouble(), 0.0025);
        QCOMPARE(m.data(m.index(1, 3)).toString(), QStringLiteral("05.03.2024 15:00:00"));
        QCOMPARE(m.data(m.index(1, 4)).toDouble(), 12.345);
        QVERIFY(!m.data(m.index(1, 5)).isValid()); // beyond the captured-object columns: kept, not shown
        // The largest 32-bit unsigned value must stay positive; read as signed it would be -1 and
        // give -0.001.
        QCOMPARE(m.return_m_data().at(1).value(5).toDouble(), 4294967.295);
        QCOMPARE(m.data(m.index(2, 4)).toDouble(), 0.001);
        QCOMPARE(m.return_m_data().at(2).value(5).toDouble(), -0.005); // signed values stay signed
        m.insert_rows(QMap<QString, QVariant>(), 0, 0);
        QCOMPARE(m.rowCount(), 0);
    }

    void profile_column_names_the_profile_read_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("profile");
        QTest::newRow("billing month") << int(ARCH_BILLING_MONTH) << "1.0.98.1.0.255";
        QTest::newRow("day") << int(ARCH_DAY) << "1.0.98.2.0.255";
        QTest::newRow("load profile") << int(ARCH_LOAD_PROFILE) << "1.0.99.1.0.255";
    }
    void profile_column_names_the_profile_read()
    {
        QFETCH(int, kind);
        QFETCH(QString, profile);
        TModel_PDU_Recieve m;
        // The kind has to be set before the row goes in. It travels through the data table as an
        // int and is cast back here.
        m.set_type_data(DLMS_ARCH_index(kind));
        m.insert_row_data(QVariantList{dlms_date_time(2024, 1, 1, 0, 0, 0)}, 0);
        QCOMPARE(m.data(m.index(0, 1)).toString(), profile);
    }

    void profile_short_date_is_invalid()
    {
        TModel_PDU_Recieve m;
        // Only the two year bytes are there. The model must not read a month or an hour past the
        // end of the array; it stores an invalid date, which shows as empty text.
        m.insert_row_data(QVariantList{QByteArray::fromHex("07E8"), 3}, 0);
        QCOMPARE(m.data(m.index(0, 3)).toString(), QString());
        QVERIFY(!m.return_m_data().at(0).value(3).toDateTime().isValid());
    }

    void profile_sorting_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("indexes");
        // rows as inserted: index 2 (15:00), 0 (invalid date), 1 (14:00)
        QTest::newRow("index ascending") << 2 << int(Qt::AscendingOrder) << QList<int>{0, 1, 2};
        QTest::newRow("index descending") << 2 << int(Qt::DescendingOrder) << QList<int>{2, 1, 0};
        // An invalid date counts as earlier than any valid one, so row 0 leads in ascending order
        // and ends up last in descending order.
        QTest::newRow("date ascending") << 3 << int(Qt::AscendingOrder) << QList<int>{0, 1, 2};
        QTest::newRow("date descending") << 3 << int(Qt::DescendingOrder) << QList<int>{2, 1, 0};
        QTest::newRow("meter column") << 0 << int(Qt::AscendingOrder) << QList<int>{2, 0, 1};
        // The values 1, 2 and 3 were inserted in rising order, so the rows stay as they were put
        // in.
        QTest::newRow("value column") << 4 << int(Qt::AscendingOrder) << QList<int>{2, 0, 1};
    }
    void profile_sorting()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, indexes);
        TModel_PDU_Recieve m;
        m.insert_row_data(QVariantList{dlms_date_time(2024, 3, 5, 15, 0, 0), 1}, 2);
        m.insert_row_data(QVariantList{QByteArray(12, char(0xFF)), 2}, 0);
        m.insert_row_data(QVariantList{dlms_date_time(2024, 3, 5, 14, 0, 0), 3}, 1);
        // Views keep their selection and persistent indexes right by handling these two signals as
        // a pair, so each must come exactly once per sort, also for columns where no row moves.
        QSignalSpy about(&m, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy changed(&m, &QAbstractItemModel::layoutChanged);
        m.sort(column, Qt::SortOrder(order));
        QCOMPARE(column_ints(m, 2), indexes);
        QCOMPARE(about.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // Rows are stored compactly: a sort moves whole rows, an edit beyond a row's cells grows it, and the copy for
    // the export holds what the table shows.
    void profile_rows_stay_whole()
    {
        TModel_PDU_Recieve m;
        m.set_meter_serial_number(QByteArray("s1"));
        m.set_header_names(QVariantList{QStringLiteral("0.0.1.0.0.255"), QStringLiteral("1.0.1.8.0.255")});
        // The second record has a date but no value, which makes its row one cell shorter than the
        // other.
        m.insert_rows(meterings({QVariantList{dlms_date_time(2024, 3, 5, 15, 0, 0), 1500},
                                 QVariantList{dlms_date_time(2024, 3, 5, 14, 0, 0)}}),
                      0, 0);
        m.sort(3, Qt::AscendingOrder);
        QCOMPARE(m.data(m.index(0, 3)).toString(), QStringLiteral("05.03.2024 14:00:00"));
        // The short row came out first, and its missing cell must read as empty, not borrow the
        // 1.5 of its neighbour.
        QVERIFY(!m.data(m.index(0, 4)).isValid());
        QCOMPARE(m.data(m.index(1, 4)).toDouble(), 1.5);
        // setData without a role uses Qt::EditRole. The row has no cell 4 yet and must grow to
        // take the note, while its index in column 2 stays 1.
        QVERIFY(m.setData(m.index(0, 4), QStringLiteral("note")));
        QCOMPARE(m.data(m.index(0, 4)).toString(), QStringLiteral("note"));
        QCOMPARE(m.data(m.index(0, 2)).toInt(), 1);
        const auto rows = m.return_m_data();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value(0), QVariant(QByteArray("S1")));
        QCOMPARE(rows.at(0).value(3).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 0), Qt::UTC)); // wall time
        QCOMPARE(rows.at(0).value(4).toString(), QStringLiteral("note"));
        // The row grew just as far as the edited cell; no further cells were added.
        QVERIFY(!rows.at(0).contains(5));
        QCOMPARE(rows.at(1).value(4).toDouble(), 1.5);
        m.removeTable();
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(m.return_m_data().isEmpty());
    }

    void profile_settings_change_nothing_shown()
    {
        TModel_PDU_Recieve m;
        m.insert_row_data(QVariantList{dlms_date_time(2024, 3, 5, 15, 0, 0), 1}, 0);
        const auto before = m.return_m_data();
        // In the vendor table these two settings steer the filter. Here they must leave rows
        // already in the table alone, which comparing the whole copy before and after proves.
        m.set_all_data(false);
        m.set_date_time_from_meter(QDateTime::currentDateTime());
        QCOMPARE(m.return_m_data(), before);
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemFlags());
        QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QStringLiteral("   "));
    }
};

} // namespace tst_archive_models

// The class with Q_OBJECT is declared in this source file, so the moc output has to be included
// after it.
KESTOR_TEST_MAIN(tst_archive_models::TestArchiveModels)
#include "tst_archive_models.moc"
