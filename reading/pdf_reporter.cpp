#include "reading/pdf_reporter.h"

#include "core/message_boxes.h"
#include "reading/reading_log.h"

#include <QBrush>
#include <QDateTime>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

QFont report_font(int point_size)
{
    QFont f(QStringLiteral("Arial"), point_size, QFont::Bold, false);
    return f;
}

QTextCharFormat char_format(const QFont &font)
{
    QTextCharFormat f;
    f.setFont(font);
    return f;
}

QTextBlockFormat caption_block()
{
    QTextBlockFormat f;
    f.setTopMargin(5);
    f.setBottomMargin(5);
    f.setAlignment(Qt::AlignCenter);
    return f;
}

QTextBlockFormat title_block()
{
    QTextBlockFormat f;
    f.setTopMargin(5);
    f.setBottomMargin(5);
    f.setAlignment(Qt::AlignLeft);
    f.setBackground(QBrush(QColor(QStringLiteral("lightGray")), Qt::SolidPattern));
    return f;
}

QTextBlockFormat date_block()
{
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignLeft);
    f.setBackground(QBrush(QColor(QStringLiteral("lightGray")), Qt::SolidPattern));
    f.setTopMargin(0);
    f.setBottomMargin(0);
    f.setLeftMargin(0);
    f.setRightMargin(0);
    return f;
}

QTextTableFormat table_format()
{
    QTextTableFormat f;
    f.setCellPadding(5);
    f.setCellSpacing(0);
    f.setHeaderRowCount(1);
    f.setBorder(1);
    f.setBorderStyle(QTextFrameFormat::BorderStyle_Ridge);
    f.setBorderBrush(QBrush(Qt::black, Qt::SolidPattern));
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    return f;
}

} // namespace

PDF_Reporter::PDF_Reporter(QObject *parent) : QObject(parent), doc(new QTextDocument(this))
{
    cursor = new QTextCursor(doc);
    default_font = cursor->blockCharFormat().font();
    default_block_format = cursor->blockFormat();
}

PDF_Reporter::~PDF_Reporter()
{
    delete cursor;
}

void PDF_Reporter::clearDoc()
{
    doc->clear();
    cursor->movePosition(QTextCursor::End);
    table_count = 0;
    column_count = 0;
    last_table = nullptr;
}

void PDF_Reporter::section_start()
{
    cursor->movePosition(QTextCursor::End);
    if (table_count > 0) {
        cursor->insertBlock();
        cursor->insertBlock();
        cursor->movePosition(QTextCursor::End);
    }
}

void PDF_Reporter::setCaptionDoc(QStringView text)
{
    section_start();
    const QTextCharFormat caption_chars = char_format(report_font(24));
    cursor->setBlockCharFormat(caption_chars);
    cursor->insertBlock(caption_block(), caption_chars);
    cursor->insertText(text.toString(), caption_chars);
    cursor->setBlockCharFormat(char_format(default_font));
    cursor->insertBlock();
}

void PDF_Reporter::setTitleDoc(QStringView text)
{
    section_start();
    const QTextCharFormat title_chars = char_format(report_font(12));
    cursor->setBlockCharFormat(title_chars);
    cursor->insertBlock(title_block(), title_chars);
    cursor->insertText(text.toString(), title_chars);
    cursor->setBlockCharFormat(char_format(default_font));
    cursor->insertBlock(title_block());
}

void PDF_Reporter::setDateDoc()
{
    section_start();
    const QTextCharFormat date_chars = char_format(report_font(12));
    cursor->setBlockCharFormat(date_chars);
    cursor->setBlockFormat(date_block());
    cursor->insertText(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")), date_chars);
    cursor->insertBlock(default_block_format);
}

void PDF_Reporter::setDataTableHeader(const QStringList &titles)
{
    section_start();
    const int columns = titles.size();
    if (columns == 0) {
        // A table needs a column; without titles there is nothing to start.
        qCWarning(lcReading) << "Report table without column titles ignored";
        return;
    }
    last_table = cursor->insertTable(1, columns, table_format());
    for (int i = 0; i < columns; ++i)
        last_table->cellAt(0, i).firstCursorPosition().insertText(titles.at(i));
    ++table_count;
    column_count = columns;
}

void PDF_Reporter::addDataTable(QStringList cells)
{
    while (cells.size() < column_count) {
        cells.append(QString());
        qCDebug(lcReading) << "Adding element to string list!!!";
    }
    if (cells.size() > column_count) {
        MessageBoxes::critical(nullptr, tr("AddData"),
                               tr("Too many elements to paste wait %1 got%2").arg(column_count).arg(cells.size()),
                               QMessageBox::Ok);
        return;
    }
    if (!last_table)
        return;
    last_table->appendRows(1);
    const int row = last_table->rows() - 1;
    for (int k = 0; k < cells.size(); ++k)
        last_table->cellAt(row, k).firstCursorPosition().insertText(cells.at(k));
}

bool PDF_Reporter::writeDocToFile(QStringView file_name)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A2));
    printer.setOutputFileName(file_name.toString());
    printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Point);
    printer.setPageOrientation(QPageLayout::Landscape);
    doc->setPageSize(printer.pageLayout().paintRectPixels(printer.resolution()).size());
    printDoc(&printer);
    // The printer opens the file only when the painting begins and reports no failed write: an unwritable file
    // leaves it in its error state, and a full disk leaves the file short of the end of the document.
    if (printer.printerState() == QPrinter::Error)
        return false;
    QFile written(file_name.toString());
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = written.size();
    if (size < 16 || !written.seek(size - 16))
        return false;
    return written.read(16).contains("%%EOF");
}

void PDF_Reporter::printDoc(QPrinter *printer)
{
    if (!printer)
        return;
    doc->print(printer);
}
