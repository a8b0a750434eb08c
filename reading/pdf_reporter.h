#pragma once
// Printable report: a caption, a title, the date and time and tables of texts composed as a rich-text document and
// printed into an A2 landscape PDF file.

#include <QFont>
#include <QObject>
#include <QStringList>
#include <QStringView>
#include <QTextBlockFormat>

class QPrinter;
class QTextCursor;
class QTextDocument;
class QTextTable;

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
    // False when the file could not be written.
    bool writeDocToFile(QStringView file_name);
    void printDoc(QPrinter *printer);

    const QTextDocument *document() const { return doc; }

private:
    void section_start();

    int table_count = 0;
    int column_count = 0;
    QTextDocument *doc = nullptr;
    QTextCursor *cursor = nullptr;
    QFont default_font;
    QTextBlockFormat default_block_format;
    QTextTable *last_table = nullptr; // the table that new rows go to; none after clearDoc
};
