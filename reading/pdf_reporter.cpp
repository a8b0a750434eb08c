/*
 * Collects a report as a list of sections and paints it later onto a PDF file or a printer through
 * one routine, paint(). Captions, titles, dates and table headers each append a section, and data
 * rows go to the latest table. A row is stored as one string with a control character between its
 * cells, and is split again for measuring and drawing. Painting runs down the page with a single
 * position y, and opens a new page when the next piece does not fit. It stops with false when a
 * page cannot be opened or cancel_requested is set.
 */
#include "reading/pdf_reporter.h"

#include "core/message_boxes.h"
#include "reading/reading_log.h"

#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// joined() replaces this character inside a cell, so a stored row always splits back into the
// cells it was made from.
const QChar separator(0x1f); // between the texts of a stored row
const qreal cell_padding = 5;
const qreal smallest_point_size = 4;
const int progress_step = 500; // rows between two progress reports

QFont report_font(int point_size)
{
    return QFont(QStringLiteral("Arial"), point_size, QFont::Bold, false);
}

// Packs the cells into one string, reserving the full length first so that it grows without
// reallocation. The cells "a", "" and "c" become a, separator, separator, c, and the empty cell
// survives the split.
QString joined(const QStringList &cells)
{
    QString row;
    int size = 0;
    for (const QString &cell : cells)
        size += cell.size() + 1;
    row.reserve(size);
    for (int k = 0; k < cells.size(); ++k) {
        if (k)
            row += separator;
        QString cell = cells.at(k);
        row += cell.replace(separator, QLatin1Char(' '));
    }
    return row;
}

// The texts of a stored row, each as a view into it.
QVector<QStringRef> cells_of(const QString &row)
{
    // The views point into the row's text and are valid only while that row exists unchanged.
    return row.splitRef(separator);
}

// Widths of the columns of one table: the widest value of each (on one line) and the longest word of its title.
struct Columns
{
    QVector<qreal> values;
    QVector<qreal> words;
};

// Titles are measured by word because the header wraps, while values are measured whole because a
// row is drawn on one line. Cells beyond the number of titles are ignored.
Columns measure(const QStringList &titles, const QVector<QString> &rows, const QFontMetricsF &metrics)
{
    Columns c;
    c.values.fill(0, titles.size());
    c.words.fill(0, titles.size());
    for (int k = 0; k < titles.size(); ++k) {
        for (const QStringRef &word : titles.at(k).splitRef(QRegExp(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            c.words[k] = std::max(c.words[k], metrics.horizontalAdvance(word.toString()));
    }
    for (const QString &row : rows) {
        const QVector<QStringRef> cells = cells_of(row);
        for (int k = 0; k < cells.size() && k < titles.size(); ++k)
            c.values[k] = std::max(c.values[k], metrics.horizontalAdvance(cells.at(k).toString()));
    }
    return c;
}

} // namespace

// The application's font is used for the tables; captions, titles and dates use report_font().
PDF_Reporter::PDF_Reporter(QObject *parent) : QObject(parent), default_font(QGuiApplication::font()) {}

PDF_Reporter::~PDF_Reporter() = default;

// The counters go back to zero with the sections: otherwise later rows would be checked against a
// table that is gone.
void PDF_Reporter::clearDoc()
{
    sections.clear();
    table_count = 0;
    column_count = 0;
}

// Puts a gap before a new section, but only once a table exists, so the opening caption, title and
// date stay close together.
void PDF_Reporter::section_start()
{
    if (table_count > 0)
        sections.push_back({Section::Gap, QString(), {}, {}});
}

void PDF_Reporter::setCaptionDoc(QStringView text)
{
    section_start();
    sections.push_back({Section::Caption, text.toString(), {}, {}});
}

void PDF_Reporter::setTitleDoc(QStringView text)
{
    section_start();
    sections.push_back({Section::Title, text.toString(), {}, {}});
}

// The time is taken when this is called, not when the document is painted.
void PDF_Reporter::setDateDoc()
{
    section_start();
    sections.push_back(
        {Section::Date, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm")), {}, {}});
}

void PDF_Reporter::setDataTableHeader(const QStringList &titles)
{
    if (titles.isEmpty()) {
        // A table needs a column; without titles there is nothing to start.
        qCWarning(lcReading) << "Report table without column titles ignored";
        return;
    }
    section_start();
    sections.push_back({Section::Table, QString(), titles, {}});
    ++table_count;
    // From here on addDataTable() checks its rows against this number of columns.
    column_count = titles.size();
}

// Makes every stored row exactly as wide as the table: with three columns, a row of just "a" gets
// two empty cells. A row that is too long is reported in a box and not stored, since cutting it
// would lose data unseen.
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
    if (table_count == 0)
        return;
    // The search runs backwards, so a row reaches the latest table even when a caption or title
    // was added after it.
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        if (it->kind == Section::Table) {
            it->rows.append(joined(cells));
            return;
        }
    }
}

int PDF_Reporter::tableCount() const
{
    return table_count;
}

QStringList PDF_Reporter::tableTitles(int table) const
{
    // The index counts down over the tables only, because the kind is tested first: for table 1
    // the first table lowers it to 0 and the second one matches. An index past the last table
    // gives an empty result, here and in the two methods below.
    for (const Section &s : sections) {
        if (s.kind == Section::Table && table-- == 0)
            return s.titles;
    }
    return {};
}

int PDF_Reporter::tableRows(int table) const
{
    for (const Section &s : sections) {
        if (s.kind == Section::Table && table-- == 0)
            return s.rows.size();
    }
    return 0;
}

QStringList PDF_Reporter::tableRow(int table, int row) const
{
    for (const Section &s : sections) {
        if (s.kind == Section::Table && table-- == 0)
            return row >= 0 && row < s.rows.size() ? s.rows.at(row).split(separator) : QStringList();
    }
    return {};
}

// Only tables hold rows, so this is the number of data rows and the total that paint() reports
// progress against.
int PDF_Reporter::rowCount() const
{
    int rows = 0;
    for (const Section &s : sections)
        rows += s.rows.size();
    return rows;
}

// Paints into the file, then reads its end back to learn whether the whole document arrived. False
// covers a file that cannot be opened, a painting that was cancelled or failed, and a file cut
// short.
bool PDF_Reporter::writeDocToFile(QStringView file_name)
{
    const QString name = file_name.toString();
    bool painted = false;
    {
        // The writer lives in its own block so that it is destroyed, and its file closed, before
        // the check below opens the same file.
        QPdfWriter writer(name);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A2));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Point);
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        painted = paint(&writer, painter);
        painter.end();
    }
    if (!painted)
        return false;
    // The writer reports no failed write: a full disk leaves the file short of the end of the document.
    QFile written(name);
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = written.size();
    // A complete PDF ends with the %%EOF marker, so the last 16 bytes are enough to look at.
    if (size < 16 || !written.seek(size - 16))
        return false;
    return written.read(16).contains("%%EOF");
}

// Page size and margins are those already set on the printer; a null printer does nothing.
void PDF_Reporter::printDoc(QPrinter *printer)
{
    if (!printer)
        return;
    QPainter painter;
    if (painter.begin(printer))
        paint(printer, painter);
}

bool PDF_Reporter::paint(QPagedPaintDevice *device, QPainter &painter)
{
    const QRectF area(QPointF(0, 0), QSizeF(device->width(), device->height()));
    const int total = rowCount();
    int done = 0;
    emit progress(0, total);
    qreal y = 0;
    const QFont body = default_font;
    // Metrics are made for the device, not the screen, so that text widths match its resolution.
    const QFontMetricsF body_metrics(body, device);
    const qreal body_line = body_metrics.lineSpacing();

    // The position returns to the top only if the page was really opened; callers pass a failure
    // on by returning false.
    const auto new_page = [&]() -> bool {
        if (!device->newPage())
            return false;
        y = 0;
        return true;
    };
    // Draws one block of wrapped text across the page and moves y below it. The height is found by
    // wrapping into a rectangle that is practically endless, and is at least one line, so empty
    // text still takes a line.
    const auto band = [&](const QString &text, const QFont &font, qreal margin, Qt::Alignment align,
                          bool grey) -> bool {
        const QFontMetricsF m(font, device);
        const QRectF text_rect(area.left(), 0, area.width(), 1e9);
        const qreal height =
            std::max(m.lineSpacing(), m.boundingRect(text_rect, int(align) | Qt::TextWordWrap, text).height());
        // At the top of a page no new one is opened, since a block too tall for a whole page would
        // not fit on the next one either.
        if (y + height + 2 * margin > area.height() && y > 0 && !new_page())
            return false;
        y += margin;
        const QRectF r(area.left(), y, area.width(), height);
        if (grey)
            painter.fillRect(r, QColor(QStringLiteral("lightGray")));
        painter.setFont(font);
        painter.drawText(r, int(align) | Qt::TextWordWrap, text);
        y += height + margin;
        return true;
    };

    for (const Section &s : sections) {
        // The flag is read between sections and after each table row, so even a long table stops
        // soon. Relaxed order is enough because no other data is handed over with it.
        if (cancel_requested.load(std::memory_order_relaxed))
            return false;
        switch (s.kind) {
        case Section::Gap:
            y += 2 * body_line;
            break;
        case Section::Caption:
            if (!band(s.text, report_font(24), 5, Qt::AlignHCenter | Qt::AlignVCenter, false))
                return false;
            y += body_line;
            break;
        case Section::Title: {
            const QFontMetricsF m(report_font(12), device);
            if (!band(s.text, report_font(12), 5, Qt::AlignLeft | Qt::AlignVCenter, true))
                return false;
            // A second grey strip, one line high, extends the title's background downwards.
            painter.fillRect(QRectF(area.left(), y, area.width(), m.lineSpacing()),
                             QColor(QStringLiteral("lightGray")));
            y += m.lineSpacing();
            break;
        }
        case Section::Date:
            if (!band(s.text, report_font(12), 0, Qt::AlignLeft | Qt::AlignVCenter, true))
                return false;
            y += body_line;
            break;
        case Section::Table: {
            const int columns = s.titles.size();
            // Column widths from the content; a table wider than the page gets a smaller font.
            QFont font = body;
            Columns widths = measure(s.titles, s.rows, QFontMetricsF(font, device));
            // Space that does not depend on the font: each column has 5 of padding on both sides
            // and 1 for a line, plus 1 for the closing line. Four columns need 4 * 11 + 1 = 45.
            const qreal fixed = columns * (2 * cell_padding + 1) + 1;
            const auto needed = [&](const Columns &c) {
                qreal sum = 0;
                for (int k = 0; k < columns; ++k)
                    sum += std::max(c.values[k], c.words[k]);
                return sum;
            };
            qreal content = needed(widths);
            if (content + fixed > area.width() && content > 0) {
                // A font whose size is set in pixels reports no point size, so 10 stands in for
                // it.
                const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
                // Scales the font by the ratio of available to needed width, with 3 percent kept
                // back because text does not shrink exactly in proportion. With a page of 1000, 45
                // fixed, a content of 1910 and size 10, this gives 10 * 955 / 1910 * 0.97 = 4.85,
                // cut to 4.8. The size never drops below 4, and the widths are measured again with
                // the new font.
                const qreal scaled = size * (area.width() - fixed) / content * 0.97;
                font.setPointSizeF(std::max(smallest_point_size, std::floor(scaled * 10) / 10));
                widths = measure(s.titles, s.rows, QFontMetricsF(font, device));
                content = needed(widths);
            }
            const QFontMetricsF metrics(font, device);
            // What is left of the page's width goes to the columns in proportion, so the table fills it.
            const qreal spare = std::max<qreal>(0, area.width() - fixed - content);
            QVector<qreal> x(columns + 1);
            x[0] = area.left();
            for (int k = 0; k < columns; ++k) {
                const qreal w = std::max(widths.values[k], widths.words[k]);
                // A column gets its share of the spare width by its own width: 200 of a content of
                // 400 takes 50 of a spare 100. When all texts are empty the spare is split evenly,
                // which also avoids a division by zero.
                x[k + 1] = x[k] + w + (content > 0 ? spare * w / content : spare / columns) + 2 * cell_padding + 1;
            }
            // At the smallest font the table may still be wider than the page, so its lines are
            // held to the page's edge.
            const qreal right = std::min(x[columns], area.right());
            qreal header_height = metrics.lineSpacing();
            // The header is as tall as its tallest wrapped title, measured at the same width it is
            // drawn in later.
            for (int k = 0; k < columns; ++k) {
                const QRectF r(0, 0, x[k + 1] - x[k] - 2 * cell_padding - 1, 1e9);
                header_height =
                    std::max(header_height, metrics.boundingRect(r, Qt::TextWordWrap, s.titles.at(k)).height());
            }
            header_height += 2 * cell_padding;
            const qreal row_height = metrics.lineSpacing() + 2 * cell_padding;
            painter.setFont(font);
            painter.setPen(QPen(Qt::black, 1));
            qreal top = 0; // of the table's part on this page
            // Draws the vertical lines from the top of this part down to y. It must run before
            // new_page() resets y and header() moves top.
            const auto close_part = [&] {
                for (int k = 0; k <= columns; ++k)
                    painter.drawLine(QPointF(std::min(x[k], right), top), QPointF(std::min(x[k], right), y));
            };
            const auto header = [&] {
                top = y;
                painter.drawLine(QPointF(x[0], y), QPointF(right, y));
                for (int k = 0; k < columns; ++k) {
                    const QRectF r(x[k] + cell_padding, y + cell_padding, x[k + 1] - x[k] - 2 * cell_padding - 1,
                                   header_height - 2 * cell_padding);
                    painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s.titles.at(k));
                }
                y += header_height;
                painter.drawLine(QPointF(x[0], y), QPointF(right, y));
            };
            // The header moves to the next page unless at least one row fits below it, so it is
            // not left alone at the bottom.
            if (y > 0 && y + header_height + row_height > area.height() && !new_page())
                return false;
            header();
            for (const QString &row : s.rows) {
                // A row never straddles a page break: it opens the next page, under the header repeated.
                if (y + row_height > area.height()) {
                    // The order is fixed: finish the lines on the old page, open the new one, then
                    // repeat the header there.
                    close_part();
                    if (!new_page())
                        return false;
                    header();
                }
                const QVector<QStringRef> cells = cells_of(row);
                for (int k = 0; k < columns && k < cells.size(); ++k) {
                    if (cells.at(k).isEmpty())
                        continue;
                    const QRectF r(x[k] + cell_padding, y, x[k + 1] - x[k] - 2 * cell_padding - 1, row_height);
                    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cells.at(k).toString());
                }
                y += row_height;
                painter.drawLine(QPointF(x[0], y), QPointF(right, y));
                if (cancel_requested.load(std::memory_order_relaxed))
                    return false;
                // Counts rows over all tables: 1250 rows report 500 and 1000 here, and the final
                // call after the loop reports 1250.
                if (++done % progress_step == 0)
                    emit progress(done, total);
            }
            close_part();
            y += body_line; // the paragraph after the table
            // The table may have used a smaller font, so the body font is restored for what
            // follows.
            painter.setFont(body);
            break;
        }
        }
    }
    emit progress(total, total);
    return true;
}
