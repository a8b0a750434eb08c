#pragma once

// Read access to one key file: an SQLite database with the table "lics" (modem_id INTEGER primary key, lic BLOB),
// one device-key document per modem id. Key files come from outside: they are opened read-only, never created and
// never changed.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class database
{
public:
    explicit database(const QByteArray &path_utf8);
    virtual ~database();
    database(const database &) = delete;
    database &operator=(const database &) = delete;

    bool is_open() const { return handle != nullptr; }
    sqlite3 *get() const { return handle; }

    // Key files are read on several threads at once. SQLite's memory statistics take one process-wide lock on every
    // allocation, which makes such threads queue behind each other; nothing here reads those statistics, so they
    // are turned off. That can only be done before SQLite is first used in the process: the first key file opened
    // does it. True when the allocations run without that lock.
    static bool prepare_for_threads();

    // Busy waits: 10 ms sleeps, at most 501 of them for one wait.
    static int busy_handler(void *context, int count);

    // One prepared statement, finalized when it goes.
    class query
    {
    public:
        query(const database &db, const char *sql);
        ~query();
        query(const query &) = delete;
        query &operator=(const query &) = delete;
        sqlite3_stmt *get() const { return statement; }

    private:
        sqlite3_stmt *statement = nullptr;
    };

private:
    QByteArray path;
    sqlite3 *handle = nullptr;
};

class sqlite_helper
{
public:
    explicit sqlite_helper(const QString &path);

    // Appends the decimal text of every stored modem id not yet in the list; false (list unchanged) on failure.
    bool get_lic_list(QStringList &ids);
    // Puts the document of every stored id among the given ones (all when the list is empty) into the map under
    // its decimal text; false (map unchanged) on failure.
    bool get_lic(const QStringList &ids, QMap<QString, QByteArray> &documents);

private:
    std::shared_ptr<database> db;
};
