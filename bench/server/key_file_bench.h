// A device-key file for the listing benchmarks: `rows` modem ids, each with a small stand-in document (listing never
// opens the documents).
#pragma once

#include <QFile>
#include <QString>

#include <sqlite3.h>

// Fills a new SQLite file inside one transaction, so rows are not committed singly; after opening,
// `ok` carries a failure past the remaining steps to the cleanup.
inline bool write_key_file(const QString &path, int rows)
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
        // Steps of 7 keep the ids unique, as the table demands: 10000000, 10000007, 10000014.
        sqlite3_bind_int64(insert, 1, 10000000 + qint64(i) * 7);
        // SQLITE_STATIC makes no copy, so `document` must outlive the statement's use.
        sqlite3_bind_blob(insert, 2, document.constData(), document.size(), SQLITE_STATIC);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // Comes before the close, which fails while a statement is live; null is a no-op.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}
