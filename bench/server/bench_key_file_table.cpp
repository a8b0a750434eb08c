// The key file table of the remote-display page lists the device-key folder: 1,000 and then 10,000 key files, a
// hundredth of them junk, empty or unreadable. Two times for each: until the rows are drawn (the window is free
// again), and until every row has its meter count and the table is sorted and sized. Both should grow in proportion
// to the files (about ten times for ten times the files), and 10,000 files should take well under a second.
// Arguments (optional): the folder sizes to list, e.g. "500 1000 2000".

#include "bench/common/bench_run.h"
#include "bench/server/key_file_bench.h"
#include "server/license_file_table_wgt.h"
#include "server/sqlite_helper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// A small key file of `rows` modem ids, read back to be copied into the folder.
QByteArray key_file_bytes(const QString &scratch, int rows)
{
    QFile f(scratch);
    return write_key_file(scratch, rows) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool fill_folder(const QDir &dir, int files, const QByteArray &key_file)
{
    for (int i = 0; i < files; ++i) {
        QFile f(dir.filePath(QStringLiteral("keys_%1.db").arg(i, 6, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        // One in a hundred is junk, empty or unreadable.
        const int kind = i % 100 == 50 ? i / 100 % 3 : -1;
        const QByteArray bytes = kind == 0 ? QByteArray(3000, 'j') : kind == 1 ? QByteArray() : key_file;
        if (f.write(bytes) != bytes.size())
            return false;
        f.close();
        if (kind == 2)
            f.setPermissions(QFileDevice::Permissions());
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // As in the program, where the key folder is SQLite's first use.
    database::prepare_for_threads();
    bench::use_offscreen_by_default();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false"));
    const QList<int> sizes = bench::sizes_from_args(argc, argv, {100, 1000}, {1000, 10000});
    QTextStream out(stdout);
    QTemporaryDir scratch;
    const QByteArray key_file = key_file_bytes(QDir(scratch.path()).filePath(QStringLiteral("model.db")), 20);
    if (key_file.isEmpty()) {
        out << "cannot make a key file\n";
        return 1;
    }
    bench::Ratios ratios;
    for (const int files : qAsConst(sizes)) {
        QTemporaryDir folder;
        if (!folder.isValid() || !fill_folder(QDir(folder.path()), files, key_file)) {
            out << "cannot make a folder of " << files << " files\n";
            return 1;
        }
        LicenseFileTableWgt table;
        table.show();
        QSignalSpy ready(&table, &LicenseFileTableWgt::counts_ready);
        QElapsedTimer timer;
        timer.start();
        table.set_license_folder(QDir(folder.path()));
        QCoreApplication::processEvents(); // the table drawn once with its rows
        const qint64 shown = timer.elapsed();
        while (ready.isEmpty())
            ready.wait(100);
        const qint64 ms = timer.elapsed();
        out << files << " key files: " << table.table()->rowCount() << " rows drawn in " << shown
            << " ms, every meter count in and sorted in " << ms << " ms";
        ratios.tell(out, ms);
        out << "\n";
        out.flush();
    }
    return 0;
}
