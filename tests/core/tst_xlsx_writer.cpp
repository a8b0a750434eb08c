/*
 * Builds small workbooks through XlsxWriter in temporary folders and checks either the writer's
 * return values or the raw XML it saved. Content checks need save() first: after it, the parts are
 * pulled out of the .xlsx with libzip and searched for literal fragments, so they depend on exact
 * attribute order and number formatting. Rows, columns and sheet indexes passed to the writer
 * count from zero, while the file format counts from one.
 */
#include "core/xlsx_writer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

namespace tst_xlsx_writer {

namespace {

// Reads one entry of a zip archive, empty when missing.
QByteArray zip_entry(const QString &archive, const char *name)
{
    int err = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!zip)
        return QByteArray();
    QByteArray out;
    // zip_stat supplies the uncompressed size, which sizes the buffer before the single read
    // below.
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) == 0) {
        zip_file_t *f = zip_fopen(zip, name, 0);
        if (f) {
            out.resize(static_cast<int>(st.size));
            const zip_int64_t n = zip_fread(f, out.data(), st.size);
            // zip_fread returns -1 on failure and may deliver less than asked, so the array is cut
            // to what really arrived.
            out.resize(n < 0 ? 0 : static_cast<int>(n));
            zip_fclose(f);
        }
    }
    zip_close(zip);
    return out;
}

} // namespace

// Q_OBJECT in a source file needs the moc output included at the end of that same file.
class TestXlsxWriter : public QObject
{
    Q_OBJECT
private slots:
    void writes_sheets_and_cells();
    // Qt Test runs a slot ending in _data to fill the table for the slot of the same name, not as
    // a test of its own.
    void sheet_names_are_made_acceptable_data();
    void sheet_names_are_made_acceptable();
    void unsaved_workbook_writes_nothing();
    void bad_arguments_are_refused();
    void unwritable_path_reports_failure();
};

void TestXlsxWriter::writes_sheets_and_cells()
{
    // Declared before the writer, so it is destroyed after it; the folder and its contents go away
    // with this object.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.xlsx"));
    XlsxWriter writer(path);
    const int sheet = writer.add_sheet(QStringLiteral("Журнал"));
    QCOMPARE(sheet, 0);
    // The last column is included: 0 to 2 becomes min="1" max="3" in the sheet XML.
    QVERIFY(writer.set_column_width(sheet, 0, 2, 25.5));
    QVERIFY(writer.set_row_height(sheet, 0, 30));
    QVERIFY(writer.write_text(sheet, 0, 0, QStringLiteral("Время события"), true));
    QVERIFY(writer.write_number(sheet, 1, 1, 230.25));
    // NaN is accepted as a call but must leave no "nan" text in the sheet, since that is not a
    // valid number there.
    QVERIFY(writer.write_number(sheet, 2, 1, std::nan("")));
    QCOMPARE(writer.add_sheet(QStringLiteral("Second")), 1);
    // Row 3, column 4 is cell E4: the fifth column letter and the fourth row.
    QVERIFY(writer.write_text(1, 3, 4, QStringLiteral("E4")));
    QVERIFY(writer.save());

    const QByteArray workbook = zip_entry(path, "xl/workbook.xml");
    QVERIFY(workbook.contains(QStringLiteral("name=\"Журнал\"").toUtf8()));
    QVERIFY(workbook.contains("name=\"Second\""));
    // Cell texts are kept in the shared string table, not in the sheet part, so they are looked up
    // here.
    const QByteArray strings = zip_entry(path, "xl/sharedStrings.xml");
    QVERIFY(strings.contains(QStringLiteral("Время события").toUtf8()));
    QVERIFY(strings.contains("E4"));
    const QByteArray sheet1 = zip_entry(path, "xl/worksheets/sheet1.xml");
    QVERIFY(sheet1.contains("<v>230.25</v>"));
    QVERIFY(sheet1.contains("<col min=\"1\" max=\"3\" width=\"26.")); // 25.5 plus the column padding
    QVERIFY(sheet1.contains("ht=\"30\""));
    QVERIFY(!sheet1.contains("nan"));
    QVERIFY(zip_entry(path, "xl/worksheets/sheet2.xml").contains("r=\"E4\""));
}

void TestXlsxWriter::sheet_names_are_made_acceptable_data()
{
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("given");
    // The slash becomes an underscore and the title is cut after exactly 31 characters, at the
    // full stop of the second abbreviation.
    QTest::newRow("journal title too long, with slash")
        << QStringList{QStringLiteral("События, связанные с вкл./выкл. счётчика, коммутации реле нагрузки")}
        << QStringList{QStringLiteral("События, связанные с вкл._выкл.")};
    // Names are compared without regard to case but keep their own spelling. The third "Data"
    // clashes with the first, and "Data (2)" with "data (2)", so it gets number 3.
    QTest::newRow("repeated names") << QStringList{"Data", "data", "Data"}
                                    << QStringList{"Data", "data (2)", "Data (3)"};
    // Each forbidden character is replaced on its own, so "]:" gives two underscores.
    QTest::newRow("forbidden characters") << QStringList{"a[b]:c*d?e\\f"} << QStringList{"a_b__c_d_e_f"};
    QTest::newRow("empty") << QStringList{QString()} << QStringList{"Sheet1"};
}

void TestXlsxWriter::sheet_names_are_made_acceptable()
{
    QFETCH(QStringList, requested);
    QFETCH(QStringList, given);
    QTemporaryDir dir;
    XlsxWriter writer(dir.filePath(QStringLiteral("names.xlsx")));
    // Names are added in order to one workbook because the expected suffix depends on the names
    // already taken.
    for (int i = 0; i < requested.size(); ++i) {
        QCOMPARE(writer.add_sheet(requested.at(i)), i);
        QCOMPARE(writer.sheet_name(i), given.at(i));
        QVERIFY(writer.sheet_name(i).size() <= 31);
    }
    QVERIFY(writer.save());
}

void TestXlsxWriter::unsaved_workbook_writes_nothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dropped.xlsx"));
    {
        // The inner scope destroys the writer without save(), and the file must not appear even
        // then.
        XlsxWriter writer(path);
        writer.add_sheet(QStringLiteral("x"));
        writer.write_text(0, 0, 0, QStringLiteral("text"));
    }
    QVERIFY(!QFile::exists(path));
}

void TestXlsxWriter::bad_arguments_are_refused()
{
    QTemporaryDir dir;
    XlsxWriter writer(dir.filePath(QStringLiteral("bad.xlsx")));
    QVERIFY(!writer.write_text(0, 0, 0, QStringLiteral("no sheet yet")));
    const int sheet = writer.add_sheet(QStringLiteral("s"));
    QVERIFY(!writer.write_text(sheet, -1, 0, QStringLiteral("x")));
    // Column 20000 lies beyond the 16384 columns an xlsx sheet can have.
    QVERIFY(!writer.write_number(sheet, 0, 20000, 1.0));
    // The first column, 3, is greater than the last, 2.
    QVERIFY(!writer.set_column_width(sheet, 3, 2, 10));
    // An xlsx cell holds at most 32767 characters; longer text is refused, not cut.
    QVERIFY(!writer.write_text(sheet, 0, 0, QString(40000, QLatin1Char('x'))));
    QVERIFY(!writer.error_text().isEmpty());
    // Refused calls leave the workbook usable, so it can still be saved once.
    QVERIFY(writer.save());
    QVERIFY(!writer.save()); // already closed
}

void TestXlsxWriter::unwritable_path_reports_failure()
{
    // The constructor gives no sign of the missing folder; the failure is reported by save().
    XlsxWriter writer(QStringLiteral("/nonexistent-folder/x/out.xlsx"));
    writer.add_sheet(QStringLiteral("s"));
    QVERIFY(!writer.save());
    QVERIFY(!writer.error_text().isEmpty());
}

} // namespace tst_xlsx_writer

KESTOR_TEST_GUILESS_MAIN(tst_xlsx_writer::TestXlsxWriter)
#include "tst_xlsx_writer.moc"
