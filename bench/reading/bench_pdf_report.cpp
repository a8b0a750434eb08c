// The PDF report of a long archive: 10,000 and then 100,000 rows of 10 columns written by PDF_Reporter. The time
// should grow in proportion to the rows (about ten times for ten times the rows) and 100,000 rows should take well
// under a minute. Prints the times, their ratio, the peak memory of the process, and whether pdftotext finds every
// row in the file. Arguments (optional): the row counts, e.g. "2000 8000".

#include "bench/common/bench_run.h"
#include "reading/pdf_reporter.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The peak resident memory of the process so far, in MB (Linux).
long peak_mb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    }
    return -1;
}

int rows_in_file(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    if (!p.waitForStarted() || !p.waitForFinished(600000))
        return -1;
    return p.readAllStandardOutput().count("row-");
}

} // namespace

int main(int argc, char **argv)
{
    bench::use_offscreen_by_default();
    QApplication app(argc, argv);
    const QList<int> sizes = bench::sizes_from_args(argc, argv, {500, 2000}, {10000, 100000});
    QTextStream out(stdout);
    QTemporaryDir dir;
    bench::Ratios ratios;
    for (const int rows : qAsConst(sizes)) {
        const QString file = dir.filePath(QStringLiteral("report_%1.pdf").arg(rows));
        QElapsedTimer timer;
        timer.start();
        {
            PDF_Reporter report;
            report.clearDoc();
            report.setCaptionDoc(u"Отчет");
            report.setTitleDoc(u"Профили");
            report.setDateDoc();
            QStringList titles;
            for (int c = 0; c < 10; ++c)
                titles << QStringLiteral("1.0.%1.8.0.255,\nАктивная энергия").arg(c + 1);
            report.setDataTableHeader(titles);
            const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
            for (int r = 0; r < rows; ++r) {
                QStringList cells{QStringLiteral("row-%1").arg(r, 6, 10, QLatin1Char('0')),
                                  start.addSecs(qint64(r) * 1800).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))};
                for (int c = 2; c < 10; ++c)
                    cells << QString::number(12345.678 + r * 0.001 + c, 'f', 3);
                report.addDataTable(cells);
            }
            if (!report.writeDocToFile(file)) {
                out << "the PDF of " << rows << " rows was not written\n";
                return 1;
            }
        }
        const qint64 ms = timer.elapsed();
        out << rows << " rows x 10 columns: " << ms << " ms";
        ratios.tell(out, ms);
        out << ", peak memory " << peak_mb() << " MB, " << QFile(file).size() / 1024 << " KB";
        out.flush();
        out << ", rows found by pdftotext: " << rows_in_file(file) << "\n";
        out.flush();
        QFile::remove(file);
    }
    return 0;
}
