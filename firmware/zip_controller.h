#pragma once

#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

// Unpacks the zip archives that carry firmware. Every operation unpacks into <folder>/<archive's complete base
// name>/, opens and closes its archive itself and keeps no state. Errors go into a caller-owned code that the
// caller sets to 0 first; the operations never clear it.
//
// Firmware images are a few megabytes: an entry may unpack to at most entry_limit() bytes and one operation to at
// most total_limit(). An archive whose entries declare more is refused before anything is written; an entry whose
// data run past the limit (its declared size lies) is cut off there, its output dropped and the archive refused.
// Entries are streamed to disk, never held whole in memory.
class ZipController : public QObject
{
    Q_OBJECT
public:
    // Error numbers stored in the caller's code.
    static constexpr int ERROR_OPEN = -1000;     // the archive cannot be opened, or is no zip archive
    static constexpr int ERROR_BAD_ENTRY = -103; // an entry record is damaged
    static constexpr int ERROR_CRC = -105;       // an entry's data fail their CRC
    static constexpr int ERROR_WRITE = -1001;    // an entry's output file cannot be created or written
    static constexpr int ERROR_TOO_LARGE = -1002; // the archive unpacks to more than the limits allow

    static constexpr qint64 default_entry_limit = 32LL * 1024 * 1024;
    static constexpr qint64 default_total_limit = 256LL * 1024 * 1024;

    explicit ZipController(QObject *parent = nullptr) : QObject(parent) {}

    // All entry names in archive order; empty when the archive cannot be opened.
    static QStringList get_files_in_archive(const QFile &archive);
    // Every entry of every "*.zip" and "*.dat" archive of the folder (of the program's folder); failures are only
    // logged.
    static void extract_archives(const QDir &folder);
    static void extract_archives();
    // The first entry named exactly name.
    static bool extract_archive(const QDir &folder, const QString &name, const QFile &archive, int &error);
    // Every entry; true when at least one was extracted.
    static bool extract_all_from_archive(const QDir &folder, const QFile &archive, int &error);
    // The first entry whose name begins with prefix (case-sensitive); its name goes to entry_name.
    static bool extract_archive_by_begin_file_name(const QDir &folder, const QString &prefix, const QFile &archive,
                                                   int &error, QString &entry_name);

    // True for an entry name that stays inside the extraction folder: not empty, not absolute, no drive prefix,
    // no backslash and no ".." component. Other entries are passed over.
    static bool is_safe_entry_name(const QString &name);

    // The unpacking limits of every operation (tests lower them; the defaults above otherwise).
    static void set_limits(qint64 entry_bytes, qint64 total_bytes);
    static qint64 entry_limit();
    static qint64 total_limit();
};
