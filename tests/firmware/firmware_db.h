/*
 * Builds an SQLite file with one table, firmwares, and fills it from a list of old and new
 * versions with their images. An earlier file at that path is removed first, so CREATE TABLE does
 * not meet the old table. A failed open or statement turns the result false, and the && chain then
 * runs no further statement.
 */
#pragma once
// Writes a firmware database "updates.db3" into the update folder, as the maker's update server delivers it.

#include "core/common_definitions.h"
#include "dlms/uspd_helper.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>

struct FirmwareDbRow
{
    QByteArray old_version;
    QByteArray new_version;
    QByteArray old_image;
    QByteArray new_image;
};

inline bool write_firmware_db(const QList<FirmwareDbRow> &rows)
{
    QDir().mkpath(USPD_Helper::get_path_for_updates());
    const QString path = USPD_Helper::get_path_for_updates() + FNAME_DB_FW;
    QFile::remove(path);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "firmware_db_writer");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        ok = ok && q.exec("CREATE TABLE firmwares (sw_ver_old TEXT, sw_ver_new TEXT, fw_old BLOB, fw_new BLOB, "
                          "desc TEXT, active INTEGER)");
        for (const FirmwareDbRow &r : rows) {
            q.prepare("INSERT INTO firmwares VALUES (?, ?, ?, ?, 'row', 1)");
            q.addBindValue(QString::fromLatin1(r.old_version));
            q.addBindValue(QString::fromLatin1(r.new_version));
            q.addBindValue(r.old_image);
            q.addBindValue(r.new_image);
            ok = ok && q.exec();
        }
        db.close();
    }
    // The inner block destroys db and q first, because removeDatabase() must not run while a
    // connection object or a query still uses the name.
    QSqlDatabase::removeDatabase("firmware_db_writer");
    return ok;
}
