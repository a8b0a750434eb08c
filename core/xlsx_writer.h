#pragma once
// Small writer of XLSX workbooks: named sheets, column widths, row heights, text and number cells.

#include <QString>
#include <QStringList>

#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

class XlsxWriter
{
public:
    explicit XlsxWriter(const QString &file_name);
    ~XlsxWriter(); // a workbook never saved is discarded, no file is written
    XlsxWriter(const XlsxWriter &) = delete;
    XlsxWriter &operator=(const XlsxWriter &) = delete;

    // Adds a sheet and returns its index, or -1. Names are made acceptable to spreadsheet programs: the characters
    // []:*?/\ become '_', the name is cut to 31 characters and a repeated name gets a number.
    int add_sheet(const QString &name);
    QString sheet_name(int sheet) const;
    int sheet_count() const { return static_cast<int>(sheets.size()); }

    bool set_column_width(int sheet, int first_column, int last_column, double width);
    bool set_row_height(int sheet, int row, double height);
    bool write_text(int sheet, int row, int column, const QString &text, bool bold = false, bool centred = false);
    // Numbers that a spreadsheet cannot hold (NaN, infinities) are written as text.
    bool write_number(int sheet, int row, int column, double value);

    // Writes the file and closes the workbook; false when it could not be written (see error_text).
    bool save();
    QString error_text() const { return error; }

private:
    lxw_worksheet *sheet_at(int sheet) const;
    bool check(int result);

    QString file;
    lxw_workbook *workbook = nullptr;
    lxw_format *formats[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}}; // [bold][centred]
    std::vector<lxw_worksheet *> sheets;
    QStringList names;
    QString error;
};
