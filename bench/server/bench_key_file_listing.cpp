// The remote-display page lists the device-key folder: the key file table counts the meters of every key file and
// the meter list holds every number. One key file of 40,000 rows, then one of 80,000: the second should take about
// twice the time of the first, not more. Prints both times.

#include "bench/common/bench_run.h"
#include "bench/server/key_file_bench.h"
#include "server/remotedisplaywidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    bench::use_offscreen_by_default();
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false"));
    QTextStream out(stdout);
    for (const int rows : {40000, 80000}) {
        QTemporaryDir folder;
        if (!folder.isValid() || !write_key_file(QDir(folder.path()).filePath(QStringLiteral("keys.db")), rows)) {
            out << "cannot make a key file of " << rows << " rows\n";
            return 1;
        }
        RemoteDisplayWidget page;
        QElapsedTimer timer;
        timer.start();
        page.set_license_folder(folder.path());
        const qint64 ms = timer.elapsed();
        const auto *list = page.findChild<QListWidget *>(QStringLiteral("lstLicenseMeters"));
        out << "key file of " << rows << " rows: listed " << (list ? list->count() : -1) << " meters in " << ms
            << " ms\n";
        out.flush();
    }
    return 0;
}
