// The remote-display page lists the device-key folder: the key file table counts the meters of every key file and
// the meter list holds every number. One key file of 40,000 rows, then one of 80,000: the second should take about
// twice the time of the first, not more. Prints both times.

#include "server/remotedisplaywidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

namespace {

// A key file of `rows` modem ids, each with a small stand-in document (listing never opens the documents).
bool write_key_file(const QString &path, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db,
                           "CREATE TABLE lics (modem_id INTEGER NOT NULL UNIQUE, lic BLOB NOT NULL, "
                           "PRIMARY KEY(modem_id)); BEGIN;",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt *insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO lics VALUES (?, ?)", -1, &insert, nullptr) == SQLITE_OK;
    const QByteArray document(200, 'd');
    for (int i = 0; ok && i < rows; ++i) {
        sqlite3_bind_int64(insert, 1, 10000000 + qint64(i) * 7);
        sqlite3_bind_blob(insert, 2, document.constData(), document.size(), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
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
