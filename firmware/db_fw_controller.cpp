/*
 * Checks a local SQLite database for a newer communication firmware and writes the matching images
 * to disk. The meter's version has to be set before check_for_new_fw, which opens the database,
 * lets find_firmware_in_db choose a row and decide between a differential update, a full one and
 * none, and closes the database again. The paths of the written files are then held in saved_old
 * and saved_new until the next check. The functions share one named connection, so each that needs
 * it opens it first and removes it at the end.
 */
#include "firmware/db_fw_controller.h"

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/save_file.h"
#include "dlms/uspd_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

Q_LOGGING_CATEGORY(lcFwDb, "kestor.firmware.db")

const QString DB_FW_Controller::connection_name = QStringLiteral("kestor_firmware_db");

namespace {

const QString FW_TABLE_NAME = QStringLiteral("firmwares");

// The four numbers of a version text "a.b.c.d"; empty when it is not four runs of digits.
QList<QByteArray> version_parts(const QByteArray &version)
{
    // Empty pieces are kept by split: "1..2.3" gives four parts, one of them empty, and is refused
    // by the length test below.
    const QList<QByteArray> parts = version.split('.');
    if (parts.size() != 4)
        return {};
    for (const QByteArray &p : parts) {
        // Five digits are at most 99999, so the toInt calls in compare_full cannot overflow.
        if (p.isEmpty() || p.size() > 5)
            return {};
        // Each character is tested because toInt would also take a sign. The parts also become a
        // piece of a file name in image_path, so nothing but digits may get through.
        for (char c : p) {
            if (c < '0' || c > '9')
                return {};
        }
    }
    return parts;
}

// Four-number order of two version texts; both must be well formed.
int compare_full(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> pa = version_parts(a);
    const QList<QByteArray> pb = version_parts(b);
    for (int i = 0; i < 4; ++i) {
        const int x = pa.value(i).toInt();
        const int y = pb.value(i).toInt();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace

DB_FW_Controller::DB_FW_Controller(QObject *parent) : QObject(parent) {}

DB_FW_Controller::~DB_FW_Controller()
{
    close_db();
}

void DB_FW_Controller::set_version_communication_soft_raw(const QByteArray &version)
{
    version_raw = version;
}

bool DB_FW_Controller::open_db()
{
    // A connection still registered under this name is removed first, so that addDatabase does not
    // replace one in use.
    close_db();
    const QString path = USPD_Helper::get_path_for_updates() + FNAME_DB_FW;
    if (!QFileInfo(path).isFile()) {
        qCDebug(lcFwDb) << "Can't connect to database: no file" << path;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name);
    db.setDatabaseName(path);
    // Connect options take effect only when they are set before open().
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    // After a failed open the connection stays registered; the callers run close_db on this path
    // too, and that removes it.
    if (!db.open()) {
        qCDebug(lcFwDb) << "Can't connect to database:" << db.lastError().text();
        return false;
    }
    return true;
}

void DB_FW_Controller::close_db()
{
    // This makes closing repeatable: the destructor and open_db may call it with no connection
    // registered.
    if (!QSqlDatabase::contains(connection_name))
        return;
    {
        // The handle lives in a block of its own because removeDatabase needs every QSqlDatabase
        // and QSqlQuery of the connection to be gone. The argument false fetches the connection
        // without opening it.
        QSqlDatabase db = QSqlDatabase::database(connection_name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_name);
}

int DB_FW_Controller::check_for_new_fw()
{
    // Paths from an earlier check must not be taken for results of this one, which may write no
    // file.
    saved_old.clear();
    saved_new.clear();
    int result = 2;
    if (!open_db())
        qCDebug(lcFwDb) << "Error on check firmware update from data base";
    else
        result = find_firmware_in_db();
    close_db();
    return result;
}

unsigned DB_FW_Controller::get_fw_count()
{
    unsigned count = 0;
    if (open_db()) {
        // The query ends with this block, before close_db removes its connection.
        QSqlQuery query(QSqlDatabase::database(connection_name, false));
        if (query.exec(QStringLiteral("SELECT COUNT (*) FROM ") + FW_TABLE_NAME) && query.next())
            count = query.value(0).toUInt();
    }
    close_db();
    return count;
}

// Expects an open connection. An empty result alone does not tell a failed query from one without
// matches; *ok does.
std::vector<DB_FW_Data> DB_FW_Controller::query_rows(const QByteArray &pattern, bool *ok)
{
    std::vector<DB_FW_Data> rows;
    QSqlQuery query(QSqlDatabase::database(connection_name, false));
    query.prepare(QStringLiteral("SELECT * FROM ") + FW_TABLE_NAME + QStringLiteral(" WHERE sw_ver_old LIKE :ver"));
    query.bindValue(QStringLiteral(":ver"), QString::fromLatin1(pattern));
    *ok = query.exec();
    if (!*ok) {
        qCDebug(lcFwDb) << "Error on execute SQL query:" << query.lastError().text() << ". Last Query:"
                        << query.lastQuery();
        return rows;
    }
    while (query.next()) {
        // Fields are fetched by column name, so the column order in the table does not matter.
        const QSqlRecord r = query.record();
        DB_FW_Data row;
        row.sw_ver_old = r.value(QStringLiteral("sw_ver_old")).toByteArray();
        row.sw_ver_new = r.value(QStringLiteral("sw_ver_new")).toByteArray();
        row.fw_old = r.value(QStringLiteral("fw_old")).toByteArray();
        row.fw_new = r.value(QStringLiteral("fw_new")).toByteArray();
        row.desc = r.value(QStringLiteral("desc")).toString();
        row.active = r.value(QStringLiteral("active")).toInt();
        rows.push_back(row);
    }
    return rows;
}

int DB_FW_Controller::find_firmware_in_db()
{
    bool ok = false;
    const std::vector<DB_FW_Data> rows = query_rows(version_raw.left(5) + '%', &ok);
    DB_FW_Data chosen;
    // A single candidate is taken even if its old version differs from the meter's, which can lead
    // to a full update. Among several, only an exact match counts; without one, chosen keeps its
    // empty fields.
    if (rows.size() == 1) {
        chosen = rows.front();
    } else {
        for (const DB_FW_Data &row : rows) {
            if (row.sw_ver_old == version_raw) {
                chosen = row;
                break;
            }
        }
    }

    const Version_Communication_Soft m = struct_version_soft_from_byte_array(version_raw);
    const Version_Communication_Soft n = struct_version_soft_from_byte_array(chosen.sw_ver_new);
    const Version_Communication_Soft o = struct_version_soft_from_byte_array(chosen.sw_ver_old);
    if (!(m < n))
        return 2;
    // A differential update patches the image the meter runs: only for exactly the row's old version.
    if (!version_raw.isEmpty() && version_raw == chosen.sw_ver_old && !version_parts(version_raw).isEmpty()) {
        // The result names only the kind of update. A path stays empty when its image could not be
        // written.
        save_old_fw_file_from_db(chosen.fw_old, chosen.sw_ver_old);
        save_new_fw_file_from_db(chosen.fw_new, chosen.sw_ver_new);
        return 0;
    }
    const bool newer_than_old = version_parts(chosen.sw_ver_old).isEmpty() || version_parts(version_raw).isEmpty()
                                    ? o < m
                                    : compare_full(version_raw, chosen.sw_ver_old) > 0;
    if (newer_than_old) {
        save_new_fw_file_from_db(chosen.fw_new, chosen.sw_ver_new);
        return 1;
    }
    return 2;
}

QString DB_FW_Controller::image_path(const QByteArray &version, const QString &suffix) const
{
    const QList<QByteArray> parts = version_parts(version);
    if (parts.isEmpty())
        return QString();
    const QString folder = USPD_Helper::get_path_for_updates() + firmware_folder;
    // mkpath also creates missing parent folders and succeeds when the folder is already there.
    QDir().mkpath(folder);
    return QDir(folder).absolutePath() + QDir::separator() + QStringLiteral("kx") +
           QString::fromLatin1(parts.join(QByteArray())) + suffix;
}

bool DB_FW_Controller::save_fw_to_file(const QByteArray &image, const QString &path)
{
    QString reason;
    if (!save_file::write(path, image, &reason)) {
        qCWarning(lcFwDb) << "Can't save firmware!" << path << reason;
        return false;
    }
    return true;
}

// The path is recorded only after the write has succeeded, so a nonempty saved_old refers to an
// image that was written.
void DB_FW_Controller::save_old_fw_file_from_db(const QByteArray &image, const QByteArray &version)
{
    const QString path = image_path(version, QStringLiteral("_old.bin"));
    if (!path.isEmpty() && save_fw_to_file(image, path))
        saved_old = path;
}

void DB_FW_Controller::save_new_fw_file_from_db(const QByteArray &image, const QByteArray &version)
{
    const QString path = image_path(version, QStringLiteral("_new.bin"));
    if (!path.isEmpty() && save_fw_to_file(image, path))
        saved_new = path;
}
