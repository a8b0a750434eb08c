// The journal table models: the ten fixed models and their sorter, the SPODES model and its sorter, the three
// fixed-column SPODES journals, the merged all-events model and the column hider of its view.

#include "journals/column_hider_all_event_table.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/tmodel_blocking_relay.h"
#include "journals/tmodel_quality_for_period.h"
#include "journals/tmodel_time_correction.h"
#include "journals/tmodel_totalevents.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTableView>
#include "journals/journal_test_data.h"

#include <QtTest>

#include <ctime>

namespace tst_journal_models {

namespace {

// Collects the text of the messages passed to the installed handler. It is cleared before each
// test function and each data row, so a check on the log sees the output of its own run and not
// that of an earlier one.
QStringList g_log;

// Message type and context are dropped and nothing is forwarded, so a message caught here is
// visible only through g_log.
void capture(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_log.append(msg);
}

using Record = QMap<QString, QVariant>;

// Builds a record in the form the vendor journals deliver. ts counts wall-clock seconds of the
// meter as if they were UTC. The parameters ts and timework are unsigned so that values such as
// 3000000000, which do not fit a signed 32-bit integer, reach the models intact.
Record record(int index, uint ts, int event, uint timework = 100)
{
    return {{"index", index}, {"ts", ts}, {"event", event}, {"timework", timework}};
}

// The two values are told apart by the fifth number of the key alone: 0 for the voltage, 4 for the
// extreme. Both are in hundredths, so 505 stands for 5.05. The map is not a built-in QVariant type
// and therefore has to be wrapped with fromValue.
QVariant voltage_ext(int voltage, int extreme)
{
    QMap<OBIS_cpp, QVariant> m;
    m.insert(OBIS_cpp(0, 0, 12, 7, 0, 255), voltage);
    m.insert(OBIS_cpp(0, 0, 12, 7, 4, 255), extreme);
    return QVariant::fromValue(m);
}

// Seconds for a wall-clock time taken as UTC. Without Qt::UTC the constructor would use the zone
// set in initTestCase and the result would be off by its distance from UTC.
uint utc(int y, int mo, int d, int h, int mi, int s)
{
    return uint(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toSecsSinceEpoch());
}

// An invalid QVariant becomes an empty string here, so comparing with QString() does not tell a
// missing value from an empty one. Checks that need the difference call isValid() on the data
// itself.
QString cell(const QAbstractItemModel &m, int row, int column)
{
    return m.data(m.index(row, column)).toString();
}

// Reads one column from top to bottom. The sort tests use it on a column that identifies the rows,
// so the resulting list shows the row order.
QStringList column_texts(const QAbstractItemModel &m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.append(cell(m, r, column));
    return out;
}

// A reply is a list of entries and each entry is itself a list. The explicit QVariant keeps the
// entry as one nested element; without that level its values would be taken for separate entries.
QList<QVariant> entry_reply(const QList<QVariant> &entry)
{
    return {QVariant(entry)};
}

} // namespace

// QtTest runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Since the class has Q_OBJECT and is defined in a source file,
// the generated .moc has to be included after it.
class TestJournalModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A time zone far from UTC shows any mixing of local and UTC times.
        qputenv("TZ", "Asia/Vladivostok");
        // The C library may have cached the former zone, so the changed TZ takes effect reliably
        // only after this call.
        tzset();
        // Debug output of this category has to be enabled explicitly, since a disabled category
        // drops its messages before they reach the handler.
        QLoggingCategory::setFilterRules(QStringLiteral("kestor.journals.debug=true"));
        qInstallMessageHandler(capture);
        qRegisterMetaType<Qt::SortOrder>();
    }

    // QtTest calls this before each test function and, for data-driven ones, before each row.
    void init() { g_log.clear(); }

    // ---------------------------------------------------------------------------------------- fixed models

    void fixed_model_rows()
    {
        // Column 0 is a running number from 1, followed by index, operating time, time and event
        // text. The first record has ts 0, which is a valid time: the presence of the key decides,
        // not its value. 86400 seconds later gives exactly 02.01.1970 00:00:00, so the local
        // offset of the test zone must not enter the text.
        TModel_I m;
        m.insert_row(record(40, 0, 1, 7));
        m.insert_row(record(3, 86400, 2));
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.columnCount(), 5);
        QCOMPARE(m.data(m.index(0, 0)).toInt(), 1);
        QCOMPARE(m.data(m.index(1, 0)).toInt(), 2);
        QCOMPARE(m.data(m.index(0, 1)).toUInt(), 40u);
        QCOMPARE(m.data(m.index(0, 2)).toUInt(), 7u);
        QCOMPARE(cell(m, 0, 3), QString("01.01.1970 00:00:00"));
        QCOMPARE(cell(m, 1, 3), QString("02.01.1970 00:00:00"));
        QCOMPARE(cell(m, 0, 4), QString("Фаза А - экспорт начало"));
        // A record without a time adds nothing.
        m.insert_row({{"index", 1}, {"event", 1}});
        QCOMPARE(m.rowCount(), 2);
        // One without index and operating time still gives a row.
        m.insert_row({{"ts", 5u}});
        // Missing values read as zero: the index shows 0 and the absent event becomes code 0,
        // which has no known text and is therefore printed with its number.
        QCOMPARE(m.data(m.index(2, 1)).toUInt(), 0u);
        QCOMPARE(cell(m, 2, 4), QString("Неизвестное событие. Код: 0"));
    }

    // Like the other fixed models, this one drops a record without ts, but it also leaves a
    // message. The check finds it in g_log, into which the handler has written.
    void external_model_logs_records_without_time()
    {
        TModel_ext m;
        m.insert_row({{"index", 1}});
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(g_log.join('\n').contains("OUT DATE!!! insert_row(QVariantMap vm)!!!!"));
    }

    // The event of a quality record is a set of bits, and each set bit gives its own row. 0 has
    // none and adds nothing, 0x0001 adds one row, and 0x0009 has bits 0 and 3 and adds two, which
    // makes three in all. The lower bit comes first: bit 0 is the drop by more than 10%, bit 3 the
    // rise.
    void quality_model_adds_a_row_per_flag()
    {
        TModel_Quality m;
        m.insert_row(record(9, 60, 0));
        QCOMPARE(m.rowCount(), 0);
        m.insert_row(record(1, 60, 1));
        m.insert_row(record(7, 120, 0x0009, 55));
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.data(m.index(1, 0)).toInt(), 2);
        QCOMPARE(m.data(m.index(2, 0)).toInt(), 3);
        QCOMPARE(cell(m, 1, 4), QString("Снижение напряжения более, чем на 10%"));
        QCOMPARE(cell(m, 2, 4), QString("Повышение напряжения более, чем на 10%"));
        // Rows from one record share index, operating time and time. Column 0 is left out of the
        // comparison because the running number goes on, here from 2 to 3.
        for (int c = 1; c <= 3; ++c)
            QCOMPARE(cell(m, 1, c), cell(m, 2, c));
    }

    // Columns 5 and 6 are filled from ext_data, divided by 100. The three records cover the three
    // cases: extreme 0 is shown as dashes, a record without ext_data leaves both cells invalid,
    // and extreme 5 gives 0.05.
    void voltage_model_extras()
    {
        TModel_U m;
        QCOMPARE(m.columnCount(), 7);
        Record r = record(1, 60, 1);
        r.insert("ext_data", voltage_ext(505, 0));
        m.insert_row(r);
        m.insert_row(record(2, 60, 1));
        Record five = record(3, 60, 1);
        five.insert("ext_data", voltage_ext(23057, 5));
        m.insert_row(five);
        // The exact type is checked as well, because toFloat() would also succeed on a string or
        // an integer.
        QCOMPARE(m.data(m.index(0, 5)).userType(), int(QMetaType::Float));
        QCOMPARE(m.data(m.index(0, 5)).toFloat(), 5.05f);
        QCOMPARE(cell(m, 0, 6), QString("-----"));
        QVERIFY(!m.data(m.index(1, 5)).isValid());
        QVERIFY(!m.data(m.index(1, 6)).isValid());
        QCOMPARE(m.data(m.index(2, 6)).toFloat(), 0.05f);
        QCOMPARE(m.headerData(5, Qt::Horizontal).toString(), QString("Напряжение в момент\nформирования события (В)"));
        QCOMPARE(m.headerData(6, Qt::Horizontal).toString(), QString("Достигнутый\nмаксимум/минимум"));
    }

    void fixed_model_item_answers()
    {
        TModel_rele m;
        m.insert_row(record(1, 60, 1));
        QCOMPARE(m.headerData(4, Qt::Horizontal).toString(), QString("Cобытие"));
        // The Latin letter looks the same as the Cyrillic one, so a swapped letter in the header
        // would be invisible to the eye; this check names the character.
        QCOMPARE(m.headerData(4, Qt::Horizontal).toString().at(0), QChar('C')); // Latin
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("№ п/п"));
        QVERIFY(!m.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        QVERIFY(!m.headerData(5, Qt::Horizontal).isValid());
        QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QString("   "));
        // A new model answers with black text. After set_stop_reading(false) the foreground and
        // background roles give no value, which leaves the colours to the view.
        QCOMPARE(m.data(m.index(0, 0), Qt::ForegroundRole).value<QBrush>(), QBrush(Qt::black));
        m.set_stop_reading(false);
        QVERIFY(!m.data(m.index(0, 0), Qt::ForegroundRole).isValid());
        QVERIFY(!m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
        // The model has one row, so row 1 lies past the end, and the answer is an invalid value
        // rather than an access out of range.
        QVERIFY(!m.data(m.index(1, 0)).isValid());
        // No flag at all means that cells are neither enabled nor selectable. Writing through
        // setData is independent of this and still works below.
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemFlags());

        // An edit counts only with EditRole. With DisplayRole the call returns false and emits
        // nothing; with EditRole it stores the value and emits dataChanged once, for the very cell
        // written.
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        QVERIFY(changed.isValid());
        QVERIFY(!m.setData(m.index(0, 4), "x", Qt::DisplayRole));
        QCOMPARE(changed.count(), 0);
        QVERIFY(m.setData(m.index(0, 4), "x", Qt::EditRole));
        QCOMPARE(cell(m, 0, 4), QString("x"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), m.index(0, 4));
    }

    // The same code 18 has two meanings depending on the software version. The text is fixed when
    // a row is inserted: both rows are read after version 7.6 was set, yet the first keeps its
    // earlier text. The version must therefore be set before the records are inserted.
    void relay_model_uses_the_version()
    {
        TModel_rele m;
        Version_Communication_Soft v;
        v.major = 7;
        v.minor = 6;
        m.insert_row(record(1, 60, 18));
        m.set_version_communication_soft(v);
        m.insert_row(record(2, 60, 18));
        QCOMPARE(cell(m, 0, 4), QString("Включение локальное по времени"));
        QCOMPARE(cell(m, 1, 4), QString("Выключение локальное при вскрытии клеммной крышки или корпуса"));
    }

    // Each row names the column and order to sort by and the expected sequence of column 1. The
    // three times are chosen so that comparing the shown texts would fail: "01.02.2023",
    // "31.01.2023", "31.12.2022" is ascending as text but exactly descending in time.
    void fixed_sorter_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("indexes"); // column 1 after the sort
        // Rows arrive as: index 3 at 31.01 23:59:59, index 1 at 01.02 00:00:00, index 2 at 31.12 of the year before.
        QTest::newRow("time ascending") << 3 << int(Qt::AscendingOrder) << QStringList{"2", "3", "1"};
        QTest::newRow("time descending") << 3 << int(Qt::DescendingOrder) << QStringList{"1", "3", "2"};
        QTest::newRow("index ascending") << 1 << int(Qt::AscendingOrder) << QStringList{"1", "2", "3"};
        // Index 3 carries 3000000000. Read as a signed 32-bit number it would be negative and come
        // first instead of last.
        QTest::newRow("operating time ascending") << 2 << int(Qt::AscendingOrder) << QStringList{"2", "1", "3"};
        // Sorting by the event text or by a column that does not exist leaves the rows as they
        // are, here in arrival order.
        QTest::newRow("event text keeps the order") << 4 << int(Qt::AscendingOrder) << QStringList{"3", "1", "2"};
        QTest::newRow("beyond the columns") << 9 << int(Qt::AscendingOrder) << QStringList{"3", "1", "2"};
    }

    // The layout signals are expected once per sort, also for the columns that move nothing. They
    // are counted before the second sort adds its own.
    void fixed_sorter()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, indexes);
        TModel_com m;
        m.insert_row(record(3, utc(2023, 1, 31, 23, 59, 59), 1, 3000000000u));
        m.insert_row(record(1, utc(2023, 2, 1, 0, 0, 0), 2, 20));
        m.insert_row(record(2, utc(2022, 12, 31, 12, 0, 0), 1, 10));
        QSignalSpy before(&m, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy after(&m, &QAbstractItemModel::layoutChanged);
        QVERIFY(before.isValid() && after.isValid());
        m.sort(column, Qt::SortOrder(order));
        QCOMPARE(column_texts(m, 1), indexes);
        QCOMPARE(before.count(), 1);
        QCOMPARE(after.count(), 1);
        // The arrival order comes back by column 0.
        m.sort(0, Qt::AscendingOrder);
        QCOMPARE(column_texts(m, 1), QStringList({"3", "1", "2"}));
    }

    // The signal pair does not depend on there being rows, so a view connected to an empty model
    // is still told that the sort is over.
    void empty_model_still_signals_a_sort()
    {
        TModel_access m;
        QSignalSpy after(&m, &QAbstractItemModel::layoutChanged);
        QVERIFY(after.isValid());
        m.sort(3, Qt::AscendingOrder);
        QCOMPARE(after.count(), 1);
    }

    // ---------------------------------------------------------------------------------------- SPODES model

    void spodes_columns_follow_the_captured_objects()
    {
        // Until the captured objects are known there is just the number column. The remaining
        // columns depend on what the meter reports.
        SpodesEventLogModel m(LOGS_RELE);
        QCOMPARE(m.columnCount(), 1);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("№ п./п"));
        QSignalSpy inserted(&m, &QAbstractItemModel::columnsInserted);
        QVERIFY(inserted.isValid());
        // Each object code becomes one column after the number column. A known code is shown with
        // its name on a second line; the last one is unknown and stands alone.
        m.set_header_names(QVariantList{"0.0.1.0.0.255", "0.0.96.11.0.255", "0.0.96.8.0.255", "1.2.3.4.5.6"});
        QCOMPARE(m.columnCount(), 5);
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QString("0.0.1.0.0.255,\nВремя ПУ"));
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QString("0.0.96.11.0.255,\nКод события"));
        QCOMPARE(m.headerData(3, Qt::Horizontal).toString(), QString("0.0.96.8.0.255,\nВремя работы (сек)"));
        QCOMPARE(m.headerData(4, Qt::Horizontal).toString(), QString("1.2.3.4.5.6"));
        QCOMPARE(m.get_column_name(4), QString("1.2.3.4.5.6"));
        QCOMPARE(inserted.count(), 5); // column 0 again, then one per object
        // A new list replaces the columns instead of adding to them, so an empty one brings the
        // model back to the number column.
        m.set_header_names(QVariantList());
        QCOMPARE(m.columnCount(), 1);
    }

    // Set the columns first, then add rows: the values of an entry are matched to the captured
    // objects by position. An entry may be shorter than the list; the cells without a value stay
    // invalid. Even an empty entry takes a row and a number, so the numbering stays in step with
    // the entries.
    void spodes_rows()
    {
        SpodesEventLogModel m(LOGS_RELE);
        m.set_header_names(QVariantList{"0.0.1.0.0.255", "0.0.96.11.2.255", "0.0.96.8.0.255"});
        m.insert_single_row(QVariantList{octets(2023, 3, 15, 10, 5, 7), 1, 3000000000u});
        // Twelve bytes of 0xFF are a date-time with all its parts unspecified. It has to show as
        // empty text and not as some invented date.
        m.insert_single_row(QVariantList{QByteArray(12, char(0xFF)), 2});
        m.insert_single_row(QVariantList());
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(cell(m, 0, 1), QString("15.03.2023 10:05:07"));
        QCOMPARE(cell(m, 0, 2), QString("Выключение питания счетчика"));
        QCOMPARE(m.data(m.index(0, 3)).toUInt(), 3000000000u);
        QCOMPARE(cell(m, 1, 1), QString());
        QCOMPARE(m.data(m.index(1, 0)).toInt(), 2);
        QCOMPARE(m.data(m.index(2, 0)).toInt(), 3);
        QVERIFY(!m.data(m.index(2, 1)).isValid());
        QVERIFY(g_log.join('\n').contains("ROW NUM: 2"));
        // 132 is 4 + 128, the values of AlignHCenter and AlignVCenter, so the cell is centred both
        // ways.
        QCOMPARE(m.data(m.index(0, 0), Qt::TextAlignmentRole).toInt(), 132);
        // Here the text stays black after set_stop_reading(false), whereas the fixed models give
        // no foreground in that state.
        m.set_stop_reading(false);
        QCOMPARE(m.data(m.index(0, 0), Qt::ForegroundRole).value<QBrush>(), QBrush(Qt::black));
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemFlags());
        QVERIFY(!m.setData(m.index(0, 1), "x", Qt::DisplayRole));
    }

    // The status word 9 gets no cell in this model. The merged model treats the same kind of entry
    // differently and splits it into one row per bit.
    void spodes_quality_rows_have_no_event_cell()
    {
        SpodesEventLogModel m(LOGS_QUALITY);
        m.set_header_names(QVariantList{"0.0.1.0.0.255", "0.0.96.5.1.255"});
        m.insert_single_row(QVariantList{octets(2023, 3, 15, 10, 5, 7), 9});
        QVERIFY(!m.data(m.index(0, 2)).isValid());
    }

    // The entries arrive one second apart around New Year: 1 at 00:00:00, 2 at 23:59:59 the day
    // before, 3 at 00:00:01. Compared as text, "31.12.2022" would come after "01.01.2023". The
    // third column tells numbers from text too: as strings 3000000000, 5, 70 would already be in
    // order, as numbers the order is 5, 70, 3000000000.
    void spodes_sorter_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("numbers"); // column 0 after the sort
        QTest::newRow("time ascending across a year") << 1 << int(Qt::AscendingOrder) << QStringList{"2", "1", "3"};
        QTest::newRow("time descending") << 1 << int(Qt::DescendingOrder) << QStringList{"3", "1", "2"};
        // 3000000000 is larger than 5, also above the signed 32-bit range.
        QTest::newRow("values ascending") << 3 << int(Qt::AscendingOrder) << QStringList{"2", "3", "1"};
        QTest::newRow("values descending") << 3 << int(Qt::DescendingOrder) << QStringList{"1", "3", "2"};
    }

    // The running number in column 0 moves together with its row, so after the sort it tells which
    // entry stands where.
    void spodes_sorter()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, numbers);
        SpodesEventLogModel m(LOGS_RELE);
        m.set_header_names(QVariantList{"0.0.1.0.0.255", "0.0.96.11.2.255", "0.0.96.8.0.255"});
        m.insert_single_row(QVariantList{octets(2023, 1, 1, 0, 0, 0), 1, 3000000000u});
        m.insert_single_row(QVariantList{octets(2022, 12, 31, 23, 59, 59), 1, 5u});
        m.insert_single_row(QVariantList{octets(2023, 1, 1, 0, 0, 1), 1, 70u});
        m.sort(column, Qt::SortOrder(order));
        QCOMPARE(column_texts(m, 0), numbers);
    }

    // A column mixing times and other texts: the order stays consistent (times first) and nothing is read out of
    // bounds, whatever the number of rows.
    void spodes_sorter_survives_a_mixed_column()
    {
        // The rows cycle through a time, a text and an integer. The days repeat after 28, so equal
        // times occur as well. Sorting needs a comparison that gives consistent answers for each
        // of these pairs; a contradictory one could make the algorithm run past the end of the
        // list.
        QList<QHash<int, QVariant>> rows;
        for (int i = 0; i < 500; ++i) {
            QHash<int, QVariant> r;
            r.insert(0, i);
            if (i % 3 == 0)
                r.insert(1, QString("%1.01.2023 10:00:00").arg(1 + i % 28, 2, 10, QChar('0')));
            else if (i % 3 == 1)
                r.insert(1, QString("текст %1").arg(i));
            else
                r.insert(1, i * 7);
            rows.append(r);
        }
        // Times come first in both directions, so the descending result is not simply the
        // ascending one reversed.
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // sort_data reorders the list it is given, hence a fresh copy for each direction.
            QList<QHash<int, QVariant>> sorted = rows;
            SpodesColumnSorter::sort_data(1, sorted, order);
            QCOMPARE(sorted.size(), rows.size());
            bool seen_other = false;
            for (const auto &r : sorted) {
                // A colon identifies the times, as neither the texts nor the integers used here
                // contain one.
                const bool is_time = r.value(1).toString().contains(':');
                if (!is_time)
                    seen_other = true;
                QVERIFY2(!(is_time && seen_other), "times come before other cells");
            }
        }
    }

    // ---------------------------------------------------------------------------------------- fixed-column SPODES

    void time_correction_rows()
    {
        // An empty reply adds no row, unlike in the SPODES model. Of a reply with two entries the
        // first alone is used: the count stays at 1 and the cells show 2024, not 2020.
        TModel_TimeCorrection m;
        m.insert_row(QVariantList());
        QCOMPARE(m.rowCount(), 0);
        m.insert_row({QVariantList{octets(2024, 5, 6, 10, 0, 30), octets(2024, 5, 6, 10, 0, 0), 7777u},
                      QVariantList{octets(2020, 1, 1, 0, 0, 0), octets(2020, 1, 1, 0, 0, 0), 1u}});
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.columnCount(), 4);
        QCOMPARE(m.data(m.index(0, 0)).toInt(), 1);
        QCOMPARE(cell(m, 0, 1), QString("06.05.2024 10:00:30"));
        QCOMPARE(cell(m, 0, 2), QString("06.05.2024 10:00:00"));
        QCOMPARE(m.data(m.index(0, 3)).toUInt(), 7777u);
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QString("Новое время"));
        QVERIFY(!m.data(m.index(0, 1), Qt::TextAlignmentRole).isValid());
        // In this model the foreground follows the flag both ways: no value while it is false,
        // black once it is true again.
        m.set_stop_reading(false);
        QVERIFY(!m.data(m.index(0, 1), Qt::ForegroundRole).isValid());
        m.set_stop_reading(true);
        QCOMPARE(m.data(m.index(0, 1), Qt::ForegroundRole).value<QBrush>(), QBrush(Qt::black));
        // A short entry fills what it has.
        m.insert_row(entry_reply({octets(2024, 5, 6, 11, 0, 0)}));
        QCOMPARE(cell(m, 1, 1), QString("06.05.2024 11:00:00"));
        QCOMPARE(cell(m, 1, 2), QString());
        QVERIFY(!m.data(m.index(1, 3)).isValid());
    }

    void blocking_relay_rows_and_sort()
    {
        // State 1 means the block is in force, 0 that it is lifted, and another value is shown
        // with its number instead of being hidden.
        TModel_BlockingRelay m;
        m.insert_row(entry_reply({octets(2024, 5, 6, 10, 0, 0), 1, 10u}));
        m.insert_row(entry_reply({octets(2024, 5, 7, 10, 0, 0), 0, 20u}));
        m.insert_row(entry_reply({octets(2024, 5, 5, 10, 0, 0), 7, 30u}));
        QCOMPARE(column_texts(m, 2), QStringList({"Блокировка введена", "Блокировка отключена",
                                                  "Неизвестное событие. Код: 7"}));
        // The codes are 1, 0 and 7, so an order by code would start with row 2. The rows stay as
        // 1, 2, 3.
        m.sort(2, Qt::AscendingOrder);
        QCOMPARE(column_texts(m, 0), QStringList({"1", "2", "3"}));
        m.sort(1, Qt::DescendingOrder);
        QCOMPARE(column_texts(m, 0), QStringList({"2", "1", "3"}));
    }

    void quality_for_period_places_the_operating_time_second()
    {
        // The entry brings the operating time as its fourth value, but the table shows it in
        // column 2; the second and third values move to columns 3 and 4. For the first entry 86400
        // thus stands before 120 and 3.
        TModel_QualityForPeriod m;
        QCOMPARE(m.columnCount(), 5);
        m.insert_row(entry_reply({octets(2024, 5, 6, 0, 0, 0), 120u, 3u, 86400u}));
        m.insert_row(entry_reply({octets(2024, 6, 6, 0, 0, 0), 5u, 3000000000u, 1u}));
        QCOMPARE(m.data(m.index(0, 2)).toUInt(), 86400u);
        QCOMPARE(m.data(m.index(0, 3)).toUInt(), 120u);
        QCOMPARE(m.data(m.index(0, 4)).toUInt(), 3u);
        // 3000000000 must come before 3 in descending order; taken as signed it would be negative
        // and end up last.
        m.sort(4, Qt::DescendingOrder);
        QCOMPARE(column_texts(m, 0), QStringList({"2", "1"}));
    }

    // ---------------------------------------------------------------------------------------- merged model

    void merged_rows_of_the_vendor_journals()
    {
        // Journals share one table here: columns 0 to 2 hold entry number, operating time and
        // meter time, and the event text goes into the column of its own journal. 0x0091 has bits
        // 0, 4 and 7, so one record gives three rows with the same first three cells.
        TModel_TotalEvents m;
        QCOMPARE(m.columnCount(), 21);
        Record q = record(4, 60, 0x0091, 9);
        m.insert_event_quality(q);
        QCOMPARE(m.rowCount(), 3);
        for (int r = 0; r < 3; ++r) {
            QCOMPARE(cell(m, r, 0), QString("4"));
            QCOMPARE(cell(m, r, 1), QString("9"));
            QCOMPARE(cell(m, r, 2), QString("01.01.1970 00:01:00"));
        }
        QCOMPARE(cell(m, 2, 14), QString("Увеличение частоты более, чем на 0,4 Гц"));
        m.insert_event_quality(record(5, 60, 0));
        QCOMPARE(m.rowCount(), 3);

        Record u = record(1, 60, 1);
        u.insert("ext_data", voltage_ext(23057, 0));
        m.insert_event_U(u);
        QCOMPARE(cell(m, 3, 4), QString("-----"));
        QCOMPARE(m.data(m.index(3, 3)).toFloat(), 230.57f);
        QCOMPARE(cell(m, 3, 5), QString("Фаза А - пропадание напряжения"));
        Record u5 = record(2, 60, 1);
        u5.insert("ext_data", voltage_ext(1, 5));
        m.insert_event_U(u5);
        QCOMPARE(m.data(m.index(4, 4)).toFloat(), 0.05f);
        // Without a time a voltage record still adds a row, dated at second 0, while the same
        // record given to insert_event_I is dropped. That is why the count is 6 afterwards: three
        // quality rows and three voltage rows.
        m.insert_event_U({{"index", 3}, {"event", 1}});
        QCOMPARE(cell(m, 5, 2), QString("01.01.1970 00:00:00"));
        QVERIFY(!m.data(m.index(5, 4)).isValid());
        m.insert_event_I({{"index", 3}, {"event", 1}});
        QCOMPARE(m.rowCount(), 6);
        // The relay journal is handed over as a list of records, so the single record needs its
        // own QVariant around it.
        m.insert_events_rele(QVariantList{QVariant(record(8, 60, 2))});
        QCOMPARE(cell(m, 6, 7), QString("Включение питания счетчика"));
        QCOMPARE(m.headerData(7, Qt::Horizontal).toString(), QString("События вкл/выкл ПУ,\nреле нагрузки"));
    }

    void merged_rows_of_the_dlms_journals()
    {
        TModel_TotalEvents m;
        // The last argument is the entry number shown in column 0. The operating time, the last
        // value of each entry, goes to column 1.
        m.insert_blocking_relay_log(entry_reply({octets(2024, 5, 6, 10, 0, 0), 1, 11u}), 3);
        m.insert_time_correction_log(entry_reply({octets(2024, 5, 6, 10, 0, 30), octets(2024, 5, 6, 10, 0, 0), 12u}), 1);
        m.insert_quality_for_period_log(entry_reply({octets(2024, 5, 1, 0, 0, 0), 120u, 3u, 13u}), 2);
        m.insert_quality_for_period_log(QVariantList(), 3);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(cell(m, 0, 0), QString("3"));
        // Column 0 stores a map and not a plain number. Its key is the journal number as text,
        // here 12, while the cell displays the entry number 3.
        QCOMPARE(m.return_m_data().at(0).value(0).toMap().firstKey(), QString("12"));
        QCOMPARE(cell(m, 0, 2), QString("06.05.2024 10:00:00"));
        QCOMPARE(cell(m, 0, 17), QString("Блокировка введена"));
        QCOMPARE(cell(m, 1, 15), QString("06.05.2024 10:00:30"));
        QCOMPARE(cell(m, 1, 16), QString("06.05.2024 10:00:00"));
        // A time correction has two times of its own, in columns 15 and 16, so the common meter
        // time stays empty.
        QCOMPARE(cell(m, 1, 2), QString());
        QCOMPARE(cell(m, 2, 18), QString("01.05.2024 00:00:00"));
        QCOMPARE(m.data(m.index(2, 19)).toUInt(), 120u);
        QCOMPARE(m.data(m.index(2, 20)).toUInt(), 3u);
        QCOMPARE(m.data(m.index(2, 1)).toUInt(), 13u);
    }

    // Journals 1 to 10 count wall-clock seconds, journal 12 brings date-time octets: one time base for both.
    void merged_meter_time_orders_every_journal_alike()
    {
        // The test zone is ten hours ahead of UTC. If the octets were read as local time, 10:00
        // would turn into 00:00 and sort before the record of 05:00. The correction entry has no
        // meter time and comes first.
        TModel_TotalEvents m;
        m.insert_blocking_relay_log(entry_reply({octets(2024, 5, 6, 10, 0, 0), 1, 1u}), 1);
        m.insert_event_I(record(7, utc(2024, 5, 6, 5, 0, 0), 1));
        m.insert_event_I(record(8, utc(2024, 5, 6, 12, 0, 0), 1));
        m.insert_time_correction_log(entry_reply({octets(2024, 5, 6, 1, 0, 0), octets(2024, 5, 6, 1, 0, 0), 2u}), 1);
        m.set_stop_reading(true);
        m.sort_by_meter_time();
        QCOMPARE(column_texts(m, 2), QStringList({"", "06.05.2024 05:00:00", "06.05.2024 10:00:00",
                                                  "06.05.2024 12:00:00"}));
        m.sort(0, Qt::DescendingOrder);
        QCOMPARE(column_texts(m, 0).first(), QString("8"));
        // The order reached by the previous sort is kept as the reference, because sorting by
        // column 9 must leave the rows where they are.
        const QStringList before = column_texts(m, 0);
        m.sort(9, Qt::AscendingOrder);
        QCOMPARE(column_texts(m, 0), before);
    }

    void merged_rows_of_a_foreign_meter()
    {
        TModel_TotalEvents m;
        // The list of captured objects tells what each value of the entry means. The event code of
        // the current journal lands in column 6, the operating time 99 in column 1 and the given
        // number 4 in column 0.
        const QStringList captured{"0.0.1.0.0.255", "0.0.96.11.1.255", "0.0.96.8.0.255"};
        m.insert_spodes_entry(LOGS_I, captured, {octets(2024, 5, 6, 10, 0, 0), 2, 99u}, 4);
        // Status word 9 has two bits set and gives two rows, so both entries together make three.
        m.insert_spodes_entry(LOGS_QUALITY, {"0.0.1.0.0.255", "0.0.96.5.1.255"}, {octets(2024, 5, 6, 11, 0, 0), 9}, 1);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(cell(m, 0, 0), QString("4"));
        QCOMPARE(cell(m, 0, 1), QString("99"));
        QCOMPARE(cell(m, 0, 2), QString("06.05.2024 10:00:00"));
        QCOMPARE(cell(m, 0, 6), QString("Фаза А - экспорт окончание"));
        QCOMPARE(cell(m, 2, 14), QString("Повышение напряжения более, чем на 10%"));
    }

    void merged_item_answers()
    {
        TModel_TotalEvents m;
        m.insert_event_com(record(1, 60, 1));
        QVERIFY(!m.setData(m.index(0, 10), "x", Qt::DisplayRole));
        QVERIFY(m.setData(m.index(0, 10), "x", Qt::EditRole));
        // Row 1 does not exist, so the write is refused even with the right role.
        QVERIFY(!m.setData(m.index(1, 10), "x", Qt::EditRole));
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemFlags());
        QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QString("   "));
        QCOMPARE(m.headerData(20, Qt::Horizontal).toString(),
                 QString("Качество за отчетный период\nКоличество перенапряжений за отчетный период"));
    }

    // ---------------------------------------------------------------------------------------- column hider

    void column_hider()
    {
        // The 19 boxes belong to columns 2 to 20. Entry number and operating time have no box and
        // therefore stay visible, even after all boxes are cleared.
        TModel_TotalEvents m;
        QTableView view;
        view.setModel(&m);
        ColumnHiderAllEventTable hider(&view);
        QCOMPARE(hider.checkboxes().size(), 19);
        for (int c = 0; c < 21; ++c)
            QVERIFY(!view.isColumnHidden(c));
        QCheckBox *time = hider.checkboxes().first();
        QCOMPARE(time->text(), QString("Время ПУ"));
        // The property links a box to its column; the position in the list differs from it by two.
        QCOMPARE(time->property("col_num").toInt(), 2);
        time->setChecked(false);
        QVERIFY(view.isColumnHidden(2));
        time->setChecked(true);
        QVERIFY(!view.isColumnHidden(2));
        hider.set_check_all(false);
        for (int c = 0; c < 21; ++c)
            QCOMPARE(view.isColumnHidden(c), c >= 2);
        // A call that does not come from a box changes nothing.
        view.setColumnHidden(5, false);
        QVERIFY(QMetaObject::invokeMethod(&hider, "chk_state_changed", Q_ARG(int, 0)));
        QVERIFY(!view.isColumnHidden(5));
    }
};

} // namespace tst_journal_models

KESTOR_TEST_MAIN(tst_journal_models::TestJournalModels)
#include "tst_journal_models.moc"
