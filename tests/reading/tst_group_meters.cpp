// Group reading grid and page: rows and meter columns, value routing by meter and OBIS code, the bold header of the
// meter being read, and the XLSX export read back from the file.

#include "core/message_boxes.h"
#include "reading/group_meters_table_model.h"
#include "reading/group_meters_wgt.h"

#include <QAction>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_group_meters {

namespace {

// Pairs are OBIS code first, name second, the reverse of the grid, where the name stands in column
// 0 and the code in column 1. The tests below rely on the order: the serial number is row 0, the
// energy row 1.
GroupMetersTableModel::ParameterRows two_rows()
{
    return {qMakePair(QStringLiteral("0.0.96.1.0.255"), QStringLiteral("Серийный номер счетчика")),
            qMakePair(QStringLiteral("1.0.1.8.0.255"), QStringLiteral("Активная энергия общая, кВт.ч"))};
}

// Reads an XLSX back with python3's zipfile (read_xlsx.py next to this test).
QString read_xlsx_script()
{
    // The environment variable wins over the source root compiled in, so the script can still be
    // found when the tests run against a source tree in another place.
    const QString root = qEnvironmentVariable("KESTOR_SOURCE_DIR", QStringLiteral(KESTOR_SOURCE_ROOT));
    return root + QStringLiteral("/tests/reading/read_xlsx.py");
}

// Runs the script and parses the JSON it prints. A failure gives an empty object, so a caller
// checks isEmpty() before it looks at sheets or cells.
QJsonObject read_xlsx(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {read_xlsx_script(), file});
    // waitForFinished() is false both when python3 did not start and when 20 seconds ran out; the
    // exit code means something only once the process has ended, hence the order of the two
    // checks.
    if (!p.waitForFinished(20000) || p.exitCode() != 0) {
        qWarning() << p.readAllStandardError();
        return QJsonObject();
    }
    // Output that is not a JSON object also ends up as an empty object, the same result as a
    // failed run.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Width of a column counted from 1, as the sheet stores it. One "cols" entry can cover a range
// from min to max, so column 4 may be found in an entry that starts earlier. With no matching
// entry the result is -1, which no expected width equals.
double column_width(const QJsonObject &book, int column)
{
    for (const QJsonValue &c : book.value(QStringLiteral("cols")).toArray()) {
        const QJsonObject o = c.toObject();
        if (o.value(QStringLiteral("min")).toInt() <= column && column <= o.value(QStringLiteral("max")).toInt())
            return o.value(QStringLiteral("width")).toDouble();
    }
    return -1;
}

} // namespace

// Part of the tests drive the table model directly; the rest drive the page and look at the result
// through page.model(), so they also cover the page's choice of row, text and meter. Each test
// builds its own model or page, but the MessageBoxes record is shared by the process, so a test
// that inspects it clears it first.
class TestGroupMeters : public QObject
{
    Q_OBJECT
private slots:
    void new_model_has_two_fixed_columns()
    {
        GroupMetersTableModel m;
        QCOMPARE(m.columnCount(), 2);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.get_column_name(0), QStringLiteral("Параметр"));
        QCOMPARE(m.get_column_name(1), QStringLiteral("OBIS-код"));
        // Column 2 is where the first meter would stand. With no meters it does not exist, and
        // asking for it must give an empty name and an invalid header.
        QCOMPARE(m.get_column_name(2), QString());
        QVERIFY(!m.headerData(2, Qt::Horizontal).isValid());
    }

    void meters_become_columns_and_rebuild_the_grid()
    {
        GroupMetersTableModel m;
        m.set_parameters_rows(two_rows());
        m.add_meters_to_column({100, 200});
        QCOMPARE(m.columnCount(), 4);
        QCOMPARE(m.get_column_name(2), QStringLiteral("100"));
        QCOMPARE(m.get_column_name(3), QStringLiteral("200"));
        QCOMPARE(m.rowCount(), 2);
        // Meter 200 is the second in the list, so its column is 2 + 1 = 3, and the energy code is
        // row 1: the value must show up at (1, 3).
        m.set_param_value(200, QStringLiteral("1.0.1.8.0.255"), QStringLiteral("12.5"));
        QCOMPARE(m.data(m.index(1, 3)).toString(), QStringLiteral("12.5"));
        // A new list replaces the old one, it is not appended: 2 fixed columns + 1 meter = 3. The
        // parameter rows survive, and the cell of meter 300 starts empty.
        m.add_meters_to_column({300});
        QCOMPARE(m.columnCount(), 3);
        QCOMPARE(m.rowCount(), 2); // no duplicated rows
        QVERIFY(!m.data(m.index(1, 2)).isValid());
        // An empty list takes away the meter columns and leaves the fixed columns and the rows.
        m.add_meters_to_column({});
        QCOMPARE(m.columnCount(), 2);
        QCOMPARE(m.rowCount(), 2);
    }

    void values_go_to_first_matching_cell_only()
    {
        GroupMetersTableModel m;
        m.set_parameters_rows(two_rows());
        // The same number twice makes two columns; a value for meter 7 must land in column 2 and
        // leave column 3 empty.
        m.add_meters_to_column({7, 7});
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        m.set_param_value(7, QStringLiteral("0.0.96.1.0.255"), 7u);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.data(m.index(0, 2)).toUInt(), 7u);
        QVERIFY(!m.data(m.index(0, 3)).isValid());
        // An unknown meter, then an unknown OBIS code: neither may change a cell, so the signal
        // count stays at 1.
        m.set_param_value(8, QStringLiteral("0.0.96.1.0.255"), 8u);
        m.set_param_value(7, QStringLiteral("9.9.9.9.9.9"), 8u);
        QCOMPARE(changed.count(), 1);
    }

    void cells_are_read_only_and_centred()
    {
        GroupMetersTableModel m;
        m.set_parameters_rows(two_rows());
        m.add_meters_to_column({1});
        QCOMPARE(m.flags(m.index(0, 0)), Qt::ItemFlags());
        QCOMPARE(m.flags(m.index(0, 2)), Qt::ItemFlags());
        // 0x84 is Qt::AlignHCenter (0x04) together with Qt::AlignVCenter (0x80).
        QCOMPARE(m.data(m.index(0, 2), Qt::TextAlignmentRole).toInt(), 0x84);
        // Row headers count from 1, so section 1 reads 2.
        QCOMPARE(m.headerData(1, Qt::Vertical).toInt(), 2);
        // setData() refuses the display role and takes the edit role; what was written for editing
        // is then read back through data()'s default role, the display one.
        QVERIFY(!m.setData(m.index(0, 2), 5, Qt::DisplayRole));
        QVERIFY(m.setData(m.index(0, 2), 5, Qt::EditRole));
        QCOMPARE(m.data(m.index(0, 2)).toInt(), 5);
    }

    void header_of_meter_being_read_is_bold()
    {
        GroupMetersTableModel m;
        m.add_meters_to_column({100, 200});
        // The meter is given by number, not by column: 200 makes header 3 bold and leaves header
        // 2, meter 100, normal.
        m.set_current_filling_meter_number(200);
        QCOMPARE(m.headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().weight(), int(QFont::Bold));
        QCOMPARE(m.headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
        QCOMPARE(m.headerData(0, Qt::Vertical, Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
        // Zero stands for "no meter is being read" and takes the bold away again.
        m.set_current_filling_meter_number(0);
        QCOMPARE(m.headerData(3, Qt::Horizontal, Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
    }

    // The page fills in its rows before it knows any meter. Other tests here address these rows by
    // index, such as 0 for the serial number, 7 for the clock, 8 for active power and 17 for the
    // profile interval, so a row inserted or moved shifts them too.
    void page_starts_with_eighteen_rows()
    {
        GroupMetersWgt page;
        GroupMetersTableModel *m = page.model();
        QCOMPARE(m->rowCount(), 18);
        QCOMPARE(m->columnCount(), 2);
        QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("0.0.96.1.0.255"));
        QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Серийный номер счетчика"));
        QCOMPARE(m->data(m->index(7, 1)).toString(), QStringLiteral("0.0.1.0.0.255"));
        QCOMPARE(m->data(m->index(8, 0)).toString(), QStringLiteral("Активная мощностьб Вт"));
        QCOMPARE(m->data(m->index(14, 1)).toString(), QStringLiteral("1.0.11.7.0.255"));
        QCOMPARE(m->data(m->index(15, 0)).toString(), QStringLiteral("Реактивная энергия (импорт), Вар.ч"));
        QCOMPARE(m->data(m->index(17, 0)).toString(), QStringLiteral("Интервал профиля нагрузки, мин"));
        QCOMPARE(m->headerData(17, Qt::Vertical).toInt(), 18);
        QCOMPARE(page.save_action()->text(), QStringLiteral("Сохранить в Excel"));
    }

    void page_routes_values_to_meter_being_read()
    {
        GroupMetersWgt page;
        GroupMetersTableModel *m = page.model();
        page.set_list_meters({1001, 1002});
        page.set_active_power(QStringLiteral("ignored")); // meter being read is 0
        QVERIFY(!m->data(m->index(8, 2)).isValid());
        page.set_meter_number_for_exchange(1001);
        page.set_serial_number_from_meter(QByteArray("1001"));
        QCOMPARE(m->data(m->index(0, 2)), QVariant(1001u));
        // A serial number that differs from the meter being read replaces the cell with a text
        // naming the other number: 1003 arrives while 1001 is read.
        page.set_serial_number_from_meter(QByteArray("1003"));
        QCOMPARE(m->data(m->index(0, 2)).toString(), QStringLiteral("Другой номер: 1003"));
        page.set_type_phase_meter(METER_TYPE_3PH);
        QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("Трехфазный"));
        // Both type setters write the same cell, row 1, so the later call wins: "Трехфазный" gives
        // way to phase and build, "3.2".
        page.set_meter_phase_build_Types(Meter_Phase_Build_Types{METER_TYPE_3PH, BUILD_TYPE_2});
        QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("3.2"));
        // 50 is a type the page has no name for. It shows "Unknown", and the combined form still
        // adds the build after the dot.
        page.set_type_phase_meter(Meter_type(50));
        QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("Unknown"));
        page.set_meter_phase_build_Types(Meter_Phase_Build_Types{Meter_type(50), BUILD_TYPE_1});
        QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("Unknown.1"));
        // The time is written with dots as well, and day, month and minutes keep their leading
        // zero: 14:07:09 becomes 14.07.09.
        page.set_meter_date_time(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(m->data(m->index(7, 2)).toString(), QStringLiteral("05.03.2024 14.07.09"));
        page.set_interval_power_profile(30);
        QCOMPARE(m->data(m->index(17, 2)), QVariant(30));
        page.set_version_metrologic_soft(QByteArray("A455"));
        QCOMPARE(m->data(m->index(2, 2)), QVariant(QByteArray("A455")));
        // A number that is set but has no column must behave like none at all: the power goes into
        // neither meter's cell.
        page.set_meter_number_for_exchange(5555); // not in the list
        page.set_active_power(QStringLiteral("1"));
        QVERIFY(!m->data(m->index(8, 2)).isValid());
        QVERIFY(!m->data(m->index(8, 3)).isValid());
    }

    void unreachable_meters_are_marked()
    {
        GroupMetersWgt page;
        GroupMetersTableModel *m = page.model();
        page.set_list_meters({1001, 1002});
        page.set_meter_number_for_exchange(1002);
        page.set_active_power(QStringLiteral("5"));
        // The mark goes into the serial number row of the listed meter, so the power already read
        // in row 8 stays. Meter 1001 is not listed and gets no mark, and the meter being read is
        // reset to 0.
        page.set_no_connection_meters({1002});
        QCOMPARE(m->data(m->index(0, 3)).toString(), QStringLiteral("Нет связи"));
        QCOMPARE(m->data(m->index(8, 3)).toString(), QStringLiteral("5"));
        QVERIFY(!m->data(m->index(0, 2)).isValid());
        QCOMPARE(m->current_filling_meter_number(), 0u);
    }

    void export_writes_the_grid()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("group.xlsx"));
        GroupMetersWgt page;
        page.set_file_name_provider([&](QWidget *) { return file; });
        page.set_list_meters({1001, 1002});
        page.set_meter_number_for_exchange(1001);
        page.set_serial_number_from_meter(QByteArray("1001"));
        page.set_active_power(QStringLiteral("12.5"));
        // The file is read back straight after trigger(), so the export has to be complete when
        // the action returns.
        page.save_action()->trigger();

        const QJsonObject book = read_xlsx(file);
        QVERIFY(!book.isEmpty());
        QCOMPARE(book.value(QStringLiteral("sheets")).toArray().toVariantList(),
                 QVariantList{QStringLiteral("Данные счетчиков")});
        // The header takes sheet row 1, so model row n is sheet row n + 2: active power, row 8, is
        // C10, and the last row, 17, is B19. Model column 2, the first meter, is sheet column C.
        const QJsonObject cells = book.value(QStringLiteral("cells")).toObject();
        QCOMPARE(cells.value(QStringLiteral("A1")).toString(), QStringLiteral("Параметр"));
        QCOMPARE(cells.value(QStringLiteral("B1")).toString(), QStringLiteral("OBIS-код"));
        QCOMPARE(cells.value(QStringLiteral("C1")).toString(), QStringLiteral("1001"));
        QCOMPARE(cells.value(QStringLiteral("D1")).toString(), QStringLiteral("1002"));
        QVERIFY(!cells.contains(QStringLiteral("E1")));
        QCOMPARE(cells.value(QStringLiteral("A2")).toString(), QStringLiteral("Серийный номер счетчика"));
        QCOMPARE(cells.value(QStringLiteral("B19")).toString(), QStringLiteral("1.0.0.8.4.255"));
        QVERIFY(!cells.contains(QStringLiteral("A20")));
        QCOMPARE(cells.value(QStringLiteral("C2")).toString(), QStringLiteral("1001")); // numbers written as text
        QCOMPARE(cells.value(QStringLiteral("C10")).toString(), QStringLiteral("12.5"));
        // Meter 1002 was never read; its empty cells do not appear among the cells read back.
        QVERIFY(!cells.contains(QStringLiteral("D2")));
        // column widths as Excel stores them: the character width plus the cell padding
        QVERIFY(qFloor(column_width(book, 1)) == 50);
        QVERIFY(qFloor(column_width(book, 2)) == 20);
        QVERIFY(qFloor(column_width(book, 4)) == 20);
    }

    // The grid holds what a group reading read: once it is over, the values of a later single-meter read (the
    // identity reader's signals reach the page whatever link is open) go into no column.
    void values_after_the_group_reading_go_nowhere_data()
    {
        // The number picks the way the reading ends in the test body: 0 for the end of the whole
        // list, 1 for the list of unreachable meters, anything else for setting the current meter
        // to 0.
        QTest::addColumn<int>("end");
        QTest::newRow("every meter read") << 0;
        QTest::newRow("meters without connection") << 1;
        QTest::newRow("no group meter being read") << 2;
    }
    void values_after_the_group_reading_go_nowhere()
    {
        QFETCH(int, end);
        GroupMetersWgt page;
        GroupMetersTableModel *m = page.model();
        page.set_list_meters({1001, 1002, 1003});
        page.set_meter_number_for_exchange(1001);
        page.set_active_power(QStringLiteral("5"));
        if (end == 0)
            page.handle_end_of_read_meters();
        else if (end == 1)
            page.set_no_connection_meters({1002});
        else
            page.set_meter_number_for_exchange(0);
        // Meter 1001 was the last one being read and the serial number matches it, yet neither
        // value may reach its column: the 5 stays and the serial cell stays empty.
        page.set_active_power(QStringLiteral("7"));
        page.set_serial_number_from_meter(QByteArray("1001"));
        QCOMPARE(m->data(m->index(8, 2)).toString(), QStringLiteral("5"));
        QVERIFY(!m->data(m->index(0, 2)).isValid());
        // Row 8 is checked here rather than row 0, because the case with unreachable meters puts
        // its mark in row 0 of meter 1002's column.
        for (int column = 3; column < 5; ++column)
            QVERIFY(!m->data(m->index(8, column)).isValid());
    }

    // A name without the extension gets ".xlsx"; a file that cannot be written is said so in an error box.
    void export_adds_the_extension_and_reports_failure()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
        GroupMetersWgt page;
        QString asked = dir.filePath(QStringLiteral("group"));
        // The name is captured by reference, so assigning to it further down changes the answer of
        // the next export without setting the provider again.
        page.set_file_name_provider([&](QWidget *) { return asked; });
        page.save_action()->trigger();
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("group.xlsx"))));
        QVERIFY(!QFileInfo::exists(asked));
        QVERIFY(MessageBoxes::shown().isEmpty());

        // The folder does not exist, so the file cannot be created. The name already has its
        // extension, which lets the box text be searched for exactly this path.
        asked = dir.filePath(QStringLiteral("missing/dir/group.xlsx"));
        page.save_action()->trigger();
        const QList<MessageBoxes::Record> shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::Critical);
        QVERIFY(shown.at(0).text.contains(asked));
    }

    // A sheet holds 16,384 columns: a wider grid is not saved with columns missing; the engineer is told that it
    // does not fit and no file is written.
    void export_of_a_grid_wider_than_a_sheet_data()
    {
        QTest::addColumn<int>("meters");
        QTest::addColumn<bool>("fits");
        // The two fixed columns count too: 16382 + 2 = 16384 just fits, 16383 + 2 = 16385 is one
        // too many.
        QTest::newRow("16,384 columns") << 16382 << true;
        QTest::newRow("16,385 columns") << 16383 << false;
    }
    void export_of_a_grid_wider_than_a_sheet()
    {
        QFETCH(int, meters);
        QFETCH(bool, fits);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
        GroupMetersWgt page;
        std::vector<unsigned int> list;
        for (int i = 0; i < meters; ++i)
            list.push_back(unsigned(100000 + i));
        page.set_list_meters(list);
        // The value goes to the last meter, so the rightmost column, the one at the limit, has
        // content beyond its header.
        page.set_meter_number_for_exchange(list.back());
        page.set_active_power(QStringLiteral("1523"));
        const QString file = dir.filePath(QStringLiteral("group.xlsx"));
        page.set_file_name_provider([&](QWidget *) { return file; });
        page.save_action()->trigger();
        QCOMPARE(QFileInfo::exists(file), fits);
        const QList<MessageBoxes::Record> shown = MessageBoxes::shown();
        if (fits) {
            QVERIFY(shown.isEmpty());
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::Critical);
        QVERIFY2(shown.at(0).text.contains(QStringLiteral("не помещается")), qPrintable(shown.at(0).text));
        // The direct call must refuse the grid as the action does: it returns false and leaves no
        // file behind.
        QVERIFY(!page.save_to_file(file));
        QVERIFY(!QFileInfo::exists(file));
    }

    void cancelled_export_writes_nothing()
    {
        QTemporaryDir dir;
        GroupMetersWgt page;
        // An empty name from the provider means the choice was cancelled.
        page.set_file_name_provider([](QWidget *) { return QString(); });
        page.save_action()->trigger();
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // The direct call does not go through the provider; with a folder that does not exist it
        // reports the failure by returning false.
        QVERIFY(!page.save_to_file(dir.filePath(QStringLiteral("missing/dir/x.xlsx"))));
    }
};

} // namespace tst_group_meters

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end, after the class definition it needs.
KESTOR_TEST_MAIN(tst_group_meters::TestGroupMeters)
#include "tst_group_meters.moc"
