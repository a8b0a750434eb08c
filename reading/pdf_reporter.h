#pragma once
// Printable report: a caption, a title, the date and time and tables of texts, printed into an A2 landscape PDF file.
//
// The report is kept as its sections and the rows of its tables (each row one text) and painted page by page when
// the file is written, so the time grows in proportion to the rows and the memory stays that of the texts. Every
// cell value stays on one line: the columns are as wide as their longest value (a title may wrap), and a table too
// wide for the page is set in a smaller font. A row never straddles a page break; the header row of a table is
// repeated at the top of every page it spans. Writing may run on a worker thread; progress() tells how far it is.

#include <QFont>
#include <QObject>
#include <QStringList>
#include <QStringView>
#include <QVector>

#include <atomic>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

class PDF_Reporter : public QObject
{
    Q_OBJECT
public:
    explicit PDF_Reporter(QObject *parent = nullptr);
    ~PDF_Reporter() override;

    void clearDoc();
    void setCaptionDoc(QStringView text);
    void setTitleDoc(QStringView text);
    void setDateDoc();
    void setDataTableHeader(const QStringList &titles);
    void addDataTable(QStringList cells);
    // False when the file could not be written, or when the write was stopped.
    bool writeDocToFile(QStringView file_name);
    // Asks a write under way, from any thread, to stop at the next row: writeDocToFile() then returns false.
    void cancel() { cancel_requested.store(true); }
    bool cancelled() const { return cancel_requested.load(); }
    void printDoc(QPrinter *printer);

    // The tables as they stand: their count, and the titles and the rows of one.
    int tableCount() const;
    QStringList tableTitles(int table) const;
    int tableRows(int table) const;
    QStringList tableRow(int table, int row) const;
    // Rows of all tables together.
    int rowCount() const;

signals:
    // While the document is painted: rows done of all rows. Emitted on the thread that writes.
    void progress(int done, int total);

private:
    struct Section
    {
        enum Kind
        {
            Caption,
            Title,
            Date,
            Table,
            Gap // the two empty paragraphs that set a section apart from the table before it
        } kind;
        QString text;          // caption, title or date text
        QStringList titles;    // of a table
        QVector<QString> rows; // of a table: the texts of a row joined by the unit separator
    };
    void section_start();
    bool paint(QPagedPaintDevice *device, QPainter &painter);

    int table_count = 0;
    int column_count = 0;
    std::vector<Section> sections;
    QFont default_font;
    std::atomic<bool> cancel_requested{false};
};
