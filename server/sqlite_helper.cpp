/*
 * Reads meter ids and licence documents out of an SQLite key file. The helper holds one shared
 * connection, and both getters run a statement whose wrapper finalizes it on every return path.
 * Rows are gathered locally first and reach the caller's container only after SQLite reports the
 * end of the result, so a false return leaves that container unchanged.
 */
#include "server/sqlite_helper.h"

#include "server/keys_log.h"

#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <ctime>
#include <vector>

bool database::prepare_for_threads()
{
    // A static initializer runs once, even when several threads open files together; later calls
    // return the stored result.
    static const bool unlocked = [] {
        // SQLite accepts this setting only before it is initialized, so the order matters. If the
        // library is already running, the call is refused and the function returns false.
        const bool taken = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
        return sqlite3_initialize() == SQLITE_OK && taken;
    }();
    return unlocked;
}

database::database(const QByteArray &path_utf8) : path(path_utf8)
{
    prepare_for_threads();
    // Read-only: a missing file stays missing and a file of another program is never changed.
    sqlite3 *opened = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        qCDebug(lcKeys) << "Can't open key file" << QString::fromUtf8(path) << sqlite3_errstr(rc);
        // A failed open can still hand back a connection object, which has to be released; closing
        // null does nothing.
        sqlite3_close(opened);
        return;
    }
    handle = opened;
    sqlite3_busy_timeout(handle, 10);
    // One busy handler per connection: this one replaces the time-out and is the policy in force.
    sqlite3_busy_handler(handle, &database::busy_handler, this);
}

database::~database()
{
    sqlite3_close(handle);
}

int database::busy_handler(void *, int count)
{
    // SQLite passes the number of earlier calls for the same lock. Counts 0 to 500 each wait 10
    // ms, about 5 s altogether; at 501 the blocked call gives up with a busy error.
    if (count > 500)
        return 0;
    timespec wait{0, 10000000};
    // A signal can cut the sleep short; nanosleep then stores the remaining time in wait, so the
    // loop sleeps only for the rest.
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
    return 1;
}

database::query::query(const database &db, const char *sql)
{
    if (db.is_open() && sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
    }
}

database::query::~query()
{
    sqlite3_finalize(statement);
}

sqlite_helper::sqlite_helper(const QString &path) : db(std::make_shared<database>(path.toUtf8())) {}

namespace {
QString id_text(sqlite3_stmt *statement)
{
    // An id not stored as an integer, NULL and text included, becomes "0".
    const qint64 id = sqlite3_column_type(statement, 0) == SQLITE_INTEGER ? sqlite3_column_int64(statement, 0) : 0;
    return QString::number(id);
}
} // namespace

bool sqlite_helper::get_lic_list(QStringList &ids)
{
    database::query q(*db, "SELECT modem_id FROM lics");
    if (!q.get())
        return false;
    QStringList rows;
    for (;;) {
        const int rc = sqlite3_step(q.get());
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_count(q.get()) != 1)
                return false;
            rows.append(id_text(q.get()));
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            return false;
        }
    }
    // One pass with a set of the texts already there: listing stays linear in the number of rows.
    QSet<QString> present(ids.cbegin(), ids.cend());
    present.reserve(present.size() + rows.size());
    ids.reserve(ids.size() + rows.size());
    for (const QString &id : qAsConst(rows)) {
        if (!present.contains(id)) {
            // Recording each new id also drops repeats within the file itself.
            present.insert(id);
            ids.append(id);
        }
    }
    return true;
}

bool sqlite_helper::get_lic(const QStringList &ids, QMap<QString, QByteArray> &documents)
{
    // The ids are bound as parameters; they never become part of the statement's text.
    QByteArray sql = "SELECT modem_id, lic FROM lics";
    if (!ids.isEmpty()) {
        // Three ids give "IN (?,?,?)"; an empty list leaves the filter out and selects every row.
        sql += " WHERE modem_id IN (";
        for (int i = 0; i < ids.size(); ++i)
            sql += i ? ",?" : "?";
        sql += ")";
    }
    database::query q(*db, sql.constData());
    if (!q.get())
        return false;
    std::vector<QByteArray> id_bytes;
    id_bytes.reserve(size_t(ids.size()));
    for (int i = 0; i < ids.size(); ++i) {
        id_bytes.push_back(ids.at(i).toUtf8());
        // SQLite numbers parameters from 1, hence i + 1.
        if (sqlite3_bind_text(q.get(), i + 1, id_bytes.back().constData(), id_bytes.back().size(), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            return false;
    }
    QList<QPair<QString, QByteArray>> rows;
    for (;;) {
        const int rc = sqlite3_step(q.get());
        if (rc == SQLITE_ROW) {
            if (sqlite3_column_count(q.get()) != 2)
                return false;
            QByteArray document;
            const int type = sqlite3_column_type(q.get(), 1);
            if (type == SQLITE_BLOB || type == SQLITE_TEXT) {
                const void *data = type == SQLITE_BLOB ? sqlite3_column_blob(q.get(), 1)
                                                       : static_cast<const void *>(sqlite3_column_text(q.get(), 1));
                // The size is asked for after the data pointer, because fetching text may convert
                // the value and change its byte count.
                const int size = sqlite3_column_bytes(q.get(), 1);
                if (data && size > 0)
                    document = QByteArray(static_cast<const char *>(data), size);
            }
            rows.append({id_text(q.get()), document});
        } else if (rc == SQLITE_DONE) {
            break;
        } else {
            return false;
        }
    }
    // For a repeated id, the last row read replaces earlier ones. A NULL or empty document is
    // still entered, as an empty array.
    for (const auto &row : rows)
        documents.insert(row.first, row.second);
    return true;
}
