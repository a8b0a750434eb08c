// The key file table of the remote-display page lists the device-key folder: 1,000 and then 10,000 key files, a
// hundredth of them junk, empty or unreadable. The time should grow in proportion to the files (about ten times
// for ten times the files), and 10,000 files should take well under a second. Prints both times.
// Arguments (optional): the folder sizes to list, e.g. "500 1000 2000".

#include "server/license_file_table_wgt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>

#include <sqlite3.h>

namespace {

// A small key file of `rows` modem ids (listing never opens the documents).
QByteArray key_file_bytes(const QString &scratch, int rows)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(scratch).constData(), &db) != SQLITE_OK)
        return {};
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
    QFile f(scratch);
    return ok && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false"));
    QList<int> sizes;
    bool smoke = false; // the short run of the test command, which passes google benchmark's options
    for (int i = 1; i < argc; ++i) {
        smoke = smoke || QByteArray(argv[i]).startsWith("--benchmark");
        bool ok = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (ok && n > 0)
            sizes << n;
    }
    if (sizes.isEmpty() && smoke)
        sizes = {100, 1000};
    if (sizes.isEmpty())
        sizes = {1000, 10000};
    QTextStream out(stdout);
    QTemporaryDir scratch;
    const QByteArray key_file = key_file_bytes(QDir(scratch.path()).filePath(QStringLiteral("model.db")), 20);
    if (key_file.isEmpty()) {
        out << "cannot make a key file\n";
        return 1;
    }
    qint64 first_ms = -1;
    for (const int files : qAsConst(sizes)) {
        QTemporaryDir folder;
        if (!folder.isValid() || !fill_folder(QDir(folder.path()), files, key_file)) {
            out << "cannot make a folder of " << files << " files\n";
            return 1;
        }
        LicenseFileTableWgt table;
        table.show();
        QElapsedTimer timer;
        timer.start();
        table.set_license_folder(QDir(folder.path()));
        QCoreApplication::processEvents(); // the table drawn once with its rows
        const qint64 ms = timer.elapsed();
        if (first_ms < 0)
            first_ms = ms;
        out << files << " key files: " << table.table()->rowCount() << " rows in " << ms << " ms";
        if (first_ms > 0 && files != sizes.first())
            out << " (" << double(ms) / double(first_ms) << " times the first)";
        out << "\n";
        out.flush();
    }
    return 0;
}
