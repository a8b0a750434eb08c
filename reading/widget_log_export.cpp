// Export of the archive table: an XLSX workbook or a PDF report, chosen by the suffix of the file name.

#include "reading/widget_log.h"

#include "core/commontablemodel.h"
#include "core/message_boxes.h"
#include "core/xlsx_writer.h"
#include "reading/export_file.h"
#include "reading/pdf_reporter.h"
#include "reading/reading_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QTableView>
#include <QThread>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

QString widget_tr(const char *text)
{
    return QCoreApplication::translate("QWidget", text);
}

// Text of a cell in the PDF report: what the table shows, a time as "dd.MM.yyyy hh:mm:ss".
QString pdf_cell(const QVariant &shown)
{
    if (shown.isNull())
        return QString();
    if (shown.userType() == QMetaType::QDateTime)
        return shown.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    if (shown.userType() == QMetaType::QByteArray)
        return QString::fromLatin1(shown.toByteArray());
    return shown.toString();
}

// A serial number that reads back as the same number: decimal digits without a leading zero, within 32 bits.
bool plain_decimal_serial(const QString &text)
{
    if (text.isEmpty() || text.size() > 10 || (text.size() > 1 && text.at(0) == QLatin1Char('0')))
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return text.toLongLong() <= std::numeric_limits<int32_t>::max();
}

} // namespace

CommonTableModel *widget_log::shown_model() const
{
    // The table on screen is what the user saves.
    return qobject_cast<CommonTableModel *>(table_view->model());
}

void widget_log::slot_click_bn_save_xls()
{
    const QString name = MessageBoxes::save_file_name(this, QStringLiteral("Save file"), QDir::homePath(),
                                                      widget_tr("MS Excel (*.xlsx)") + QStringLiteral(";;") +
                                                          widget_tr("PDF files (*.pdf)"));
    if (name.isEmpty())
        return;
    const QString suffix = QFileInfo(name).suffix();
    if (suffix.isEmpty()) {
        MessageBoxes::information(nullptr, widget_tr("Отсутствие расширения файла"),
                                  widget_tr("Отсутствует расширение файла. Укажите расширение файла."));
        return;
    }
    CommonTableModel *model = shown_model();
    if (suffix == QLatin1String("pdf"))
        save_to_pdf(model, name);
    else
        save_to_excel_(model, name);
}

void widget_log::save_to_excel_(CommonTableModel *model, QStringView fileName)
{
    if (!model)
        return;
    export_file::save_or_tell(this, fileName.toString(),
                              [&](const QString &path, QString &reason) { return write_excel(model, path, reason); });
}

bool widget_log::write_excel(CommonTableModel *model, const QString &path, QString &reason)
{
    const int n = uint16_t(model->columnCount());
    const QList<QHash<int, QVariant>> rows = model->return_m_data();

    XlsxWriter book(path);
    const int sheet = book.add_sheet(QStringLiteral("Sheet1"));
    book.set_row_height(sheet, 0, 80);
    for (int i = 0; i < n; ++i)
        book.write_text(sheet, 0, i, model->get_column_name(uint16_t(i)));
    if (n > 3)
        book.set_column_width(sheet, 3, n - 1, 25);

    for (int r = 0; r < rows.size(); ++r) {
        const QHash<int, QVariant> &row = rows.at(r);
        const int line = r + 1;
        for (int c = 0; c < n; ++c) {
            const auto it = row.constFind(c);
            const bool present = it != row.constEnd() && !it.value().isNull();
            if (c == 0) {
                // The serial number as a number when it is a plain decimal one (no sign, no leading zero) within 32
                // bits, as earlier files hold it; any other serial as text exactly as the meter gave it, so that the
                // file names that meter and no other. A missing one is 0.
                const QString text = present ? (it.value().userType() == QMetaType::QByteArray
                                                    ? QString::fromLatin1(it.value().toByteArray())
                                                    : it.value().toString())
                                             : QString();
                if (!present)
                    book.write_number(sheet, line, c, 0.0);
                else if (plain_decimal_serial(text))
                    book.write_number(sheet, line, c, double(text.toLongLong()));
                else
                    book.write_text(sheet, line, c, text);
            } else if (c == 1) {
                if (!present)
                    continue;
                const int type = it.value().userType();
                if (type == QMetaType::QString || type == QMetaType::QByteArray)
                    book.write_text(sheet, line, c, it.value().toString());
                else
                    book.write_number(sheet, line, c, it.value().toDouble());
            } else if (c == 2) {
                if (present)
                    book.write_number(sheet, line, c, double(it.value().toLongLong()));
            } else if (c == 3) {
                const QDateTime t = present ? it.value().toDateTime() : QDateTime();
                if (t.isValid())
                    book.write_text(sheet, line, c, t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
            } else if (present) {
                book.write_number(sheet, line, c, it.value().toDouble());
            }
        }
    }
    if (!book.save()) {
        reason = book.error_text();
        return false;
    }
    return true;
}

void widget_log::save_to_pdf(CommonTableModel *model, QStringView fileName)
{
    if (!model)
        return;
    if (export_running()) {
        MessageBoxes::information(this, widget_tr("Сохранение"),
                                  widget_tr("Идет сохранение PDF-файла %1. Дождитесь его окончания.")
                                      .arg(QDir::toNativeSeparators(pdf_target)));
        return;
    }
    const int n = uint16_t(model->columnCount());

    // The report holds copies of the texts: the table may change while the file is written.
    pdf_report = std::make_unique<PDF_Reporter>();
    PDF_Reporter *report = pdf_report.get();
    report->clearDoc();
    report->setCaptionDoc(widget_tr("Отчет"));
    report->setTitleDoc(widget_tr("Профили"));
    report->setDateDoc();
    QStringList names;
    for (int i = 0; i < n; ++i)
        names.append(model->get_column_name(uint16_t(i)));
    report->setDataTableHeader(names);
    // The rows as the table shows them, in its order.
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < n; ++c)
            cells.append(pdf_cell(model->index(r, c).data(Qt::DisplayRole)));
        report->addDataTable(cells);
    }

    // A long archive takes a while to paint: the file is written on a thread of its own while the window goes on,
    // with the rows done shown.
    auto *progress =
        new QProgressDialog(widget_tr("Сохранение PDF-файла..."), QString(), 0, std::max(1, report->rowCount()), this);
    progress->setObjectName(QStringLiteral("pdf_progress"));
    progress->setWindowTitle(widget_tr("Сохранение"));
    progress->setMinimumDuration(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setValue(0);
    progress->show();
    pdf_progress = progress;
    connect(report, &PDF_Reporter::progress, progress, [progress](int done, int) { progress->setValue(done); });

    pdf_target = fileName.toString();
    pdf_written.clear();
    pdf_failure.clear();
    // The writer thread only uses the report, which stays the page's: it is destroyed on this thread once the
    // writer has ended. A stopped write leaves no file, its temporary one included.
    const QString target = pdf_target;
    QString *failure = &pdf_failure;
    QThread *writer = QThread::create([report, target, failure] {
        QString reason;
        const bool saved = export_file::save(
            target,
            [report](const QString &path, QString &why) {
                if (report->writeDocToFile(path))
                    return true;
                why = QCoreApplication::translate("QWidget", "PDF-файл не записан");
                return false;
            },
            reason);
        if (!saved)
            *failure = reason;
    });
    writer->setObjectName(QStringLiteral("pdf_writer"));
    pdf_writer = writer;
    connect(writer, &QThread::finished, this, [this, writer] {
        if (pdf_writer == writer)
            end_pdf_export();
    });
    connect(writer, &QThread::finished, writer, &QObject::deleteLater);
    emit signal_export_started(report);
    writer->start();
}

bool widget_log::export_running() const
{
    return pdf_writer && pdf_report && !pdf_writer->isFinished();
}

bool widget_log::stop_export()
{
    if (!pdf_writer || !pdf_report)
        return false;
    qCDebug(lcReading) << "PDF export stopped:" << pdf_target;
    pdf_report->cancel();
    pdf_writer->wait();
    end_pdf_export();
    return true;
}

void widget_log::end_pdf_export()
{
    const QString target = pdf_target;
    const QString failure = pdf_failure;
    // A stop that came after the last row leaves the file written.
    const bool cancelled = pdf_report && pdf_report->cancelled() && !failure.isEmpty();
    pdf_writer = nullptr;
    pdf_report.reset();
    pdf_target.clear();
    pdf_failure.clear();
    if (pdf_progress)
        pdf_progress->deleteLater();
    pdf_progress = nullptr;
    if (!cancelled && failure.isEmpty())
        pdf_written = target;
    if (cancelled)
        MessageBoxes::information(
            this, widget_tr("Сохранение"),
            widget_tr("Сохранение PDF-файла остановлено. Файл %1 не записан.").arg(QDir::toNativeSeparators(target)));
    else if (!failure.isEmpty())
        export_file::tell(this, target, failure);
    emit signal_export_finished();
}

widget_log::~widget_log()
{
    // The window goes away with a file being written: the writer is stopped before the report it paints goes.
    if (pdf_writer && pdf_report) {
        pdf_report->cancel();
        pdf_writer->wait();
    }
}
