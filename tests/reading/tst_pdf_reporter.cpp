// PDF report writer: caption, title, date and tables, short and long rows, and the A2 landscape PDF read back with
// poppler's pdfinfo and pdftotext: every row whole on one line, never split by a page break.

#include "core/message_boxes.h"
#include "reading/pdf_reporter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_pdf_reporter {

namespace {

// Builds reports with PDF_Reporter and checks them twice: in memory through its table accessors,
// and in the written file through poppler's tools. run() returns a tool's standard output, or an
// empty string if it can't start or takes over 20 seconds, so a missing tool shows up as a failed
// text check. A header opens a table, later rows go into it, and writeDocToFile comes last.
// Message boxes are recorded by MessageBoxes, which the tests query for refused rows.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestPdfReporter : public QObject
{
    Q_OBJECT
private slots:
    // With nobody there to close a box, a modal one would stall the run; the tests read them from
    // MessageBoxes::shown() instead.
    void initTestCase() { MessageBoxes::set_automatic(true); }
    // Qt Test calls init() before each test function and each data row. Without the clearing, the
    // checks for no box or exactly one would count boxes from earlier tests.
    void init() { MessageBoxes::clear(); }

    void report_to_a2_landscape_pdf()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        PDF_Reporter r;
        r.clearDoc();
        r.setCaptionDoc(u"Archive report");
        r.setTitleDoc(u"Meter 1001 daily");
        r.setDateDoc();
        r.setDataTableHeader({QStringLiteral("Index"), QStringLiteral("Time"), QStringLiteral("Energy")});
        r.addDataTable({QStringLiteral("1"), QStringLiteral("05.03.2024"), QStringLiteral("12.345")});
        r.addDataTable({QStringLiteral("2"), QStringLiteral("06.03.2024"), QStringLiteral("23.456")});

        QCOMPARE(r.tableCount(), 1);
        // The header isn't counted as a row; its three titles are kept apart in tableTitles.
        QCOMPARE(r.tableRows(0), 2);
        QCOMPARE(r.tableTitles(0).size(), 3);
        QCOMPARE(r.tableRow(0, 1).at(2), QStringLiteral("23.456"));

        r.writeDocToFile(file);
        QVERIFY(QFile::exists(file));
        const QString info = run(QStringLiteral("pdfinfo"), {file});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // A2 is 594 x 420 mm. At 72 points per 25.4 mm that is 1683.8 x 1190.6 points, hence the
        // tolerance of 2. The larger number comes first, which makes it landscape.
        QVERIFY(qAbs(size.captured(1).toDouble() - 1684) < 2);
        QVERIFY(qAbs(size.captured(2).toDouble() - 1191) < 2);
        // The "-" sends the text to standard output, the only channel run() reads; otherwise
        // pdftotext would write a file next to the PDF.
        const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        for (const char *expected : {"Archive report", "Meter 1001 daily", "Index", "Energy", "05.03.2024", "23.456"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY(text.contains(today));
    }

    void every_row_whole_on_one_line_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // The two rows strain different things: 25 columns test that cells fit the page width
        // without wrapping, 1500 rows test the page breaks.
        QTest::newRow("maker's archive, 25 columns") << 25 << 120;
        QTest::newRow("long archive, 10 columns, many pages") << 10 << 1500;
    }

    // Read back with "pdftotext -layout", every row of the table is one line holding exactly its cells in order:
    // no value wraps inside its cell, no row is split by a page break, none is lost or repeated. While the file is
    // written, the progress runs up to all rows.
    void every_row_whole_on_one_line()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QStringList titles{QStringLiteral("№"), QStringLiteral("Дата и время")};
        // Starts at 2 because the number and the time already fill columns 0 and 1; titles and
        // cells must both end up with `columns` entries, or addDataTable pads or refuses the rows.
        for (int c = 2; c < columns; ++c)
            titles << QStringLiteral("Активная энергия, тариф %1, кВт*ч").arg(c);
        const QDateTime start(QDate(2026, 12, 15), QTime(0, 0));
        QList<QStringList> table;
        for (int r = 0; r < rows; ++r) {
            QStringList cells{QString::number(r + 1),
                              start.addSecs(qint64(r) * 1800).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))};
            // Mixes widths and signs so that columns can't be sized from one kind of value. In the
            // first row, column 2 is 123458.789 and column 3 is -1.5.
            for (int c = 2; c < columns; ++c)
                cells << (c % 3 == 0 ? QString::number(-r - c * 0.5, 'f', 1)
                                     : QString::number(123456.789 + r * 1000 + c, 'f', 3));
            table << cells;
        }
        PDF_Reporter r;
        r.clearDoc();
        r.setCaptionDoc(u"Отчет");
        r.setTitleDoc(u"Профили");
        r.setDateDoc();
        r.setDataTableHeader(titles);
        for (const QStringList &cells : qAsConst(table))
            r.addDataTable(cells);
        // Attached before the write, since the progress is emitted while writeDocToFile runs.
        QSignalSpy progress(&r, &PDF_Reporter::progress);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("archive.pdf"));
        QVERIFY(r.writeDocToFile(file));
        // At least two signals, so the progress moves during the write and isn't just one report
        // at the end. Its arguments are the rows done and the rows in total.
        QVERIFY(progress.count() >= 2);
        QCOMPARE(progress.last().at(0).toInt(), rows);
        QCOMPARE(progress.last().at(1).toInt(), rows);

        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        QVERIFY(!text.isEmpty());
        // One counter per row: 0 at the end means a lost row, 2 a repeated one.
        QVector<int> seen(rows, 0);
        // A data row starts with its number and a date. Titles, caption and the report's own date
        // line lack that pair and are passed over.
        const QRegularExpression data_row(QStringLiteral("^(\\d+) \\d\\d\\.\\d\\d\\.\\d{4} "));
        for (const QString &line : text.split('\n')) {
            // The cells of a row, in order, with only blanks between them (the gaps are the layout's).
            const QString cells = line.simplified();
            const QRegularExpressionMatch m = data_row.match(cells);
            // 0 stands for no match, which works because row numbers start at 1.
            const int index = m.hasMatch() ? m.captured(1).toInt() : 0;
            if (index < 1 || index > rows)
                continue;
            // simplified() left single blanks, so joining the cells with one blank gives the same
            // text, for example "1 15.12.2026 00:00:00 123458.789 -1.5 ...". A wrapped or cut cell
            // leaves this line short and fails here.
            QCOMPARE(cells, table.at(index - 1).join(' '));
            ++seen[index - 1];
        }
        for (int i = 0; i < rows; ++i)
            QVERIFY2(seen.at(i) == 1, qPrintable(QStringLiteral("row %1 seen %2 times").arg(i + 1).arg(seen.at(i))));
    }

    void short_row_is_padded()
    {
        PDF_Reporter r;
        r.setDataTableHeader({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // Must come before the call that logs. It also makes the message mandatory: the test fails
        // if the padding happens without it.
        QTest::ignoreMessage(QtDebugMsg, "Adding element to string list!!!");
        r.addDataTable({QStringLiteral("1"), QStringLiteral("2")});
        QCOMPARE(r.tableRows(0), 1);
        // The missing third cell is filled with an empty string, so the row has as many cells as
        // the header.
        QCOMPARE(r.tableRow(0, 0), (QStringList{"1", "2", QString()}));
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void long_row_is_refused_with_a_message()
    {
        PDF_Reporter r;
        r.setDataTableHeader({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        r.addDataTable({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        // The whole row is dropped, not cut to three cells; the user learns of it from the
        // critical box checked below.
        QCOMPARE(r.tableRows(0), 0);
        const auto shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::Critical);
        QCOMPARE(shown.at(0).title, QStringLiteral("AddData"));
        QCOMPARE(shown.at(0).text, QStringLiteral("Too many elements to paste wait 3 got4"));
    }

    void second_table_is_set_apart()
    {
        PDF_Reporter r;
        r.setCaptionDoc(u"c");
        r.setDataTableHeader({QStringLiteral("a"), QStringLiteral("b")});
        r.addDataTable({QStringLiteral("1"), QStringLiteral("2")});
        // Another header starts a second table and leaves the first as it was. Each table has its
        // own width: the row of three below is measured against x, y, z, not a, b.
        r.setDataTableHeader({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        r.addDataTable({QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")});
        QCOMPARE(r.tableCount(), 2);
        QCOMPARE(r.tableRows(0), 1);
        QCOMPARE(r.tableRows(1), 1);
        QCOMPARE(r.tableRow(1, 0), (QStringList{"7", "8", "9"}));
        // In the file the second table comes after the first, apart from it.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("two.pdf"));
        QVERIFY(r.writeDocToFile(file));
        const QStringList lines =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")}).split('\n');
        int first = -1;
        int second = -1;
        for (int i = 0; i < lines.size(); ++i) {
            // Anchored at both ends, so only a line holding just these two cells counts as the
            // first table's row.
            if (lines.at(i).contains(QRegularExpression(QStringLiteral("^\\s*1\\s+2\\s*$"))))
                first = i;
            if (lines.at(i).contains(QRegularExpression(QStringLiteral("^\\s*x\\s+y\\s+z\\s*$"))))
                second = i;
        }
        QVERIFY2(first >= 0 && second > first + 1, qPrintable(lines.join('\n')));
    }

    void clear_starts_a_new_report()
    {
        PDF_Reporter r;
        r.setDataTableHeader({QStringLiteral("a")});
        r.addDataTable({QStringLiteral("old")});
        // Drops the tables with their rows and also the current column count, which is why the row
        // of one cell below is measured against 0.
        r.clearDoc();
        QCOMPARE(r.tableCount(), 0);
        QCOMPARE(r.rowCount(), 0);
        r.addDataTable({}); // no table: nothing, no message
        QVERIFY(MessageBoxes::shown().isEmpty());
        r.addDataTable({QStringLiteral("x")}); // no table: column count 0, refused
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Too many elements to paste wait 0 got1"));
        // The report is usable again after the refusals: the new header becomes table 0, with
        // neither the old row nor the refused one in it.
        r.setDataTableHeader({QStringLiteral("n")});
        QCOMPARE(r.tableCount(), 1);
        QCOMPARE(r.tableRows(0), 0);
    }

    void empty_header_starts_no_table()
    {
        PDF_Reporter r;
        r.setDataTableHeader({});
        // An empty row matches the zero columns and so raises no error, but it must not bring a
        // table into being either.
        r.addDataTable({});
        QCOMPARE(r.tableCount(), 0);
    }

    void unwritable_file_is_quiet()
    {
        PDF_Reporter r;
        r.setCaptionDoc(u"c");
        // The folder doesn't exist, so the file can't be opened. The writer must then create
        // nothing and show no box of its own.
        r.writeDocToFile(u"/nonexistent-dir/x/report.pdf");
        QVERIFY(!QFile::exists(QStringLiteral("/nonexistent-dir/x/report.pdf")));
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

} // namespace tst_pdf_reporter

KESTOR_TEST_MAIN(tst_pdf_reporter::TestPdfReporter)
#include "tst_pdf_reporter.moc"
