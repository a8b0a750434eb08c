/*
 * Builds an XLSX workbook with libxlsxwriter and writes it to disk when save() closes it. Sheets
 * are addressed by the index add_sheet() returns; sheet_at() turns it into the library's pointer,
 * or null once the workbook is gone. Library result codes of cell, row and column calls pass
 * through check(), which turns a failure into the stored error text. save() ends the object's
 * working life: after it, adding sheets, writing and saving again are refused.
 */
#include "core/xlsx_writer.h"

#include "core/core_log.h"

#include <QFile>

#include <cmath>

#include <xlsxwriter.h>

namespace {
const int max_sheet_name = 31;
}

XlsxWriter::XlsxWriter(const QString &file_name) : file(file_name)
{
    workbook = workbook_new(QFile::encodeName(file_name).constData());
    if (!workbook)
        error = QStringLiteral("cannot create workbook");
}

XlsxWriter::~XlsxWriter()
{
    // Only a workbook that save() has not closed is still owned here; save() sets the pointer to
    // null.
    if (workbook)
        lxw_workbook_free(workbook);
}

// Success leaves an earlier error text in place, so the return value tells whether a call worked,
// not the text.
bool XlsxWriter::check(int result)
{
    if (result == LXW_NO_ERROR)
        return true;
    error = QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(result)));
    return false;
}

int XlsxWriter::add_sheet(const QString &name)
{
    if (!workbook)
        return -1;
    QString base = name;
    for (QChar &c : base) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    }
    base = base.trimmed();
    // Tested after trimming, so an apostrophe that stood behind leading spaces is caught too.
    if (base.startsWith(QLatin1Char('\'')))
        base[0] = QLatin1Char('_');
    if (base.isEmpty())
        base = QStringLiteral("Sheet%1").arg(sheets.size() + 1);
    QString candidate = base.left(max_sheet_name);
    // Excel compares sheet names without regard to case. Each try shortens base, not the last
    // candidate, so suffixes never pile up: a repeated 31-character name keeps 27 characters and
    // gets " (2)".
    for (int n = 2; names.contains(candidate, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        candidate = base.left(max_sheet_name - suffix.size()) + suffix;
    }
    lxw_worksheet *ws = workbook_add_worksheet(workbook, candidate.toUtf8().constData());
    if (!ws) {
        error = QStringLiteral("cannot add sheet");
        return -1;
    }
    // sheets and names grow together, so one index serves both.
    sheets.push_back(ws);
    names << candidate;
    return static_cast<int>(sheets.size()) - 1;
}

QString XlsxWriter::sheet_name(int sheet) const
{
    return sheet >= 0 && sheet < names.size() ? names.at(sheet) : QString();
}

lxw_worksheet *XlsxWriter::sheet_at(int sheet) const
{
    if (!workbook || sheet < 0 || sheet >= static_cast<int>(sheets.size()))
        return nullptr;
    return sheets[static_cast<size_t>(sheet)];
}

bool XlsxWriter::set_column_width(int sheet, int first_column, int last_column, double width)
{
    lxw_worksheet *ws = sheet_at(sheet);
    // Columns count from 0. The range is tested before the cast, because lxw_col_t is narrower
    // than int and a large column would wrap to a wrong one.
    if (!ws || first_column < 0 || last_column < first_column || last_column > LXW_COL_MAX - 1)
        return false;
    return check(worksheet_set_column(ws, static_cast<lxw_col_t>(first_column), static_cast<lxw_col_t>(last_column),
                                      width, nullptr));
}

bool XlsxWriter::set_row_height(int sheet, int row, double height)
{
    lxw_worksheet *ws = sheet_at(sheet);
    if (!ws || row < 0)
        return false;
    return check(worksheet_set_row(ws, static_cast<lxw_row_t>(row), height, nullptr));
}

bool XlsxWriter::write_text(int sheet, int row, int column, const QString &text, bool bold, bool centred)
{
    lxw_worksheet *ws = sheet_at(sheet);
    if (!ws || row < 0 || column < 0 || column > LXW_COL_MAX - 1)
        return false;
    lxw_format *format = nullptr;
    if (bold || centred) {
        // A reference into the cache, so each bold/centred combination creates one format per
        // workbook, however many cells use it.
        lxw_format *&cached = formats[bold][centred];
        if (!cached) {
            cached = workbook_add_format(workbook);
            if (bold)
                format_set_bold(cached);
            if (centred)
                format_set_align(cached, LXW_ALIGN_CENTER);
        }
        format = cached;
    }
    return check(worksheet_write_string(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                        text.toUtf8().constData(), format));
}

bool XlsxWriter::write_number(int sheet, int row, int column, double value)
{
    if (!std::isfinite(value))
        return write_text(sheet, row, column, QString::number(value));
    lxw_worksheet *ws = sheet_at(sheet);
    if (!ws || row < 0 || column < 0 || column > LXW_COL_MAX - 1)
        return false;
    return check(
        worksheet_write_number(ws, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value, nullptr));
}

bool XlsxWriter::save()
{
    if (!workbook)
        return false;
    if (sheets.empty())
        add_sheet(QString()); // a workbook needs one sheet
    // workbook_close() frees the workbook even when writing fails, so the pointer is dropped
    // before the result is looked at; otherwise the destructor would free it again.
    const lxw_error result = workbook_close(workbook);
    workbook = nullptr;
    sheets.clear();
    if (result != LXW_NO_ERROR) {
        error = QString::fromUtf8(lxw_strerror(result));
        qCWarning(lcCore) << "XLSX file not written:" << file << error;
        return false;
    }
    return true;
}
