// PDF report writer: document structure of caption, title, date and tables, short and long rows, and the A2
// landscape PDF read back with poppler's pdfinfo and pdftotext.

#include "core/message_boxes.h"
#include "reading/pdf_reporter.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace tst_pdf_reporter {

namespace {

QList<QTextTable *> tables_of(const QTextDocument *doc)
{
    QList<QTextTable *> out;
    for (QTextFrame *f : doc->rootFrame()->childFrames())
        if (auto *t = qobject_cast<QTextTable *>(f))
            out.append(t);
    return out;
}

QString cell_text(QTextTable *t, int row, int column)
{
    QTextTableCell cell = t->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// Empty paragraphs right before the table's frame.
int empty_blocks_before(QTextTable *t)
{
    int n = 0;
    for (QTextBlock b = t->document()->findBlock(t->firstPosition() - 1); b.isValid() && b.text().isEmpty();
         b = b.previous()) {
        ++n;
        if (b.position() == 0)
            break;
    }
    return n;
}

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
    void initTestCase() { MessageBoxes::set_automatic(true); }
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

        const auto tables = tables_of(r.document());
        QCOMPARE(tables.size(), 1);
        QCOMPARE(tables.at(0)->rows(), 3);
        QCOMPARE(tables.at(0)->columns(), 3);
        QCOMPARE(tables.at(0)->format().headerRowCount(), 1);
        QCOMPARE(cell_text(tables.at(0), 2, 2), QStringLiteral("23.456"));

        r.writeDocToFile(file);
        QVERIFY(QFile::exists(file));
        const QString info = run(QStringLiteral("pdfinfo"), {file});
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        QVERIFY(qAbs(size.captured(1).toDouble() - 1684) < 2);
        QVERIFY(qAbs(size.captured(2).toDouble() - 1191) < 2);
        const QString text = run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        for (const char *expected : {"Archive report", "Meter 1001 daily", "Index", "Energy", "05.03.2024", "23.456"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
        const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY(text.contains(today));
    }

    void short_row_is_padded()
    {
        PDF_Reporter r;
        r.setDataTableHeader({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QTest::ignoreMessage(QtDebugMsg, "Adding element to string list!!!");
        r.addDataTable({QStringLiteral("1"), QStringLiteral("2")});
        QTextTable *t = tables_of(r.document()).at(0);
        QCOMPARE(t->rows(), 2);
        QCOMPARE(cell_text(t, 1, 1), QStringLiteral("2"));
        QCOMPARE(cell_text(t, 1, 2), QString());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void long_row_is_refused_with_a_message()
    {
        PDF_Reporter r;
        r.setDataTableHeader({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        r.addDataTable({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        QCOMPARE(tables_of(r.document()).at(0)->rows(), 1);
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
        QCOMPARE(empty_blocks_before(tables_of(r.document()).at(0)), 1); // the caption's closing paragraph only
        r.addDataTable({QStringLiteral("1"), QStringLiteral("2")});
        r.setDataTableHeader({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        r.addDataTable({QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")});
        const auto tables = tables_of(r.document());
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables.at(0)->rows(), 2);
        QCOMPARE(tables.at(1)->rows(), 2);
        QCOMPARE(cell_text(tables.at(1), 1, 2), QStringLiteral("9"));
        // the paragraph that follows every table, then the two that set the next section apart
        QCOMPARE(empty_blocks_before(tables.at(1)), 3);
    }

    void clear_starts_a_new_report()
    {
        PDF_Reporter r;
        r.setDataTableHeader({QStringLiteral("a")});
        r.addDataTable({QStringLiteral("old")});
        r.clearDoc();
        QVERIFY(tables_of(r.document()).isEmpty());
        QVERIFY(!r.document()->toPlainText().contains(QStringLiteral("old")));
        r.addDataTable({}); // no table: nothing, no message
        QVERIFY(MessageBoxes::shown().isEmpty());
        r.addDataTable({QStringLiteral("x")}); // no table: column count 0, refused
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Too many elements to paste wait 0 got1"));
        r.setDataTableHeader({QStringLiteral("n")});
        // only the document's own first paragraph precedes the table
        QCOMPARE(empty_blocks_before(tables_of(r.document()).at(0)), 1);
    }

    void empty_header_starts_no_table()
    {
        PDF_Reporter r;
        r.setDataTableHeader({});
        r.addDataTable({});
        QVERIFY(tables_of(r.document()).isEmpty());
    }

    void unwritable_file_is_quiet()
    {
        PDF_Reporter r;
        r.setCaptionDoc(u"c");
        r.writeDocToFile(u"/nonexistent-dir/x/report.pdf");
        QVERIFY(!QFile::exists(QStringLiteral("/nonexistent-dir/x/report.pdf")));
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

} // namespace tst_pdf_reporter

KESTOR_TEST_MAIN(tst_pdf_reporter::TestPdfReporter)
#include "tst_pdf_reporter.moc"
