#include "firmware/zip_controller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextCodec>

#include <zip.h>

#include <functional>

Q_LOGGING_CATEGORY(lcZip, "kestor.firmware.zip")

namespace {

enum class Walk
{
    FirstOnly,
    All
};

// An entry name: stored UTF-8 when the archive flags it so, IBM866 otherwise.
QString entry_name(zip_t *za, zip_uint64_t index, bool ibm866)
{
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString();
    const QByteArray bytes(raw);
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes);
    const char *strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
    // A name flagged UTF-8 comes back unchanged from the strict reading; an unflagged one is converted.
    if (!ibm866 || (strict && QByteArray(strict) == bytes))
        return QString::fromUtf8(bytes);
    QTextCodec *codec = QTextCodec::codecForName("IBM866");
    return codec ? codec->toUnicode(bytes) : QString::fromLocal8Bit(bytes);
}

int zip_error_number(zip_t *za)
{
    const int ze = zip_error_code_zip(zip_get_error(za));
    return ze == ZIP_ER_CRC ? ZipController::ERROR_CRC : ZipController::ERROR_BAD_ENTRY;
}

// One archive's walk. select decides per entry name; the result is whether any entry was extracted.
bool extract(const QDir &folder, const QFile &archive, int *error, Walk walk,
             const std::function<bool(const QString &)> &select, QString *first_name)
{
    const QString base = QFileInfo(archive.fileName()).completeBaseName();
    if (!folder.exists(base) && !folder.mkdir(base)) {
        qCWarning(lcZip, "Error: can't create folder %s", qPrintable(folder.filePath(base)));
        if (error)
            *error = ZipController::ERROR_WRITE;
        return false;
    }
    int zerr = 0;
    zip_t *za = zip_open(QFile::encodeName(archive.fileName()).constData(), ZIP_RDONLY, &zerr);
    if (!za) {
        qCWarning(lcZip, "Error: zip.open(): %d", ZipController::ERROR_OPEN);
        if (error)
            *error = ZipController::ERROR_OPEN;
        return false;
    }
    const QString out_dir = folder.absolutePath() + QLatin1Char('/') + base + QLatin1Char('/');
    bool extracted = false;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            if (error)
                *error = ZipController::ERROR_BAD_ENTRY;
            qCWarning(lcZip, "Error: getCurrentFileInfo(): %d\n", ZipController::ERROR_BAD_ENTRY);
            continue;
        }
        const QString name = entry_name(za, zip_uint64_t(i), true);
        if (name.endsWith(QLatin1Char('/')) || !ZipController::is_safe_entry_name(name) || !select(name))
            continue;
        zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (!zf) {
            const int code = zip_error_number(za);
            if (error)
                *error = code;
            qCWarning(lcZip, "Error: file.open(): %d", code);
            continue;
        }
        QByteArray data;
        char buffer[65536];
        zip_int64_t n = 0;
        bool read_ok = true;
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0)
            data.append(buffer, int(n));
        if (n < 0) {
            read_ok = false;
            const int ze = zip_error_code_zip(zip_file_get_error(zf));
            const int code = ze == ZIP_ER_CRC ? ZipController::ERROR_CRC : ZipController::ERROR_BAD_ENTRY;
            if (error)
                *error = code;
            qCWarning(lcZip, "Error: file.read(): %d", code);
        }
        zip_fclose(zf);
        if (!read_ok)
            continue;
        const QString path = out_dir + name;
        QSaveFile out(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !out.open(QIODevice::WriteOnly) ||
            out.write(data) != data.size() || !out.commit()) {
            if (error)
                *error = ZipController::ERROR_WRITE;
            qCWarning(lcZip, "Error: can't write %s", qPrintable(out_dir + name));
            continue;
        }
        extracted = true;
        if (first_name && first_name->isEmpty())
            *first_name = name;
        if (walk == Walk::FirstOnly)
            break;
    }
    zip_discard(za);
    return extracted;
}

} // namespace

bool ZipController::is_safe_entry_name(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

QStringList ZipController::get_files_in_archive(const QFile &archive)
{
    QStringList names;
    int zerr = 0;
    zip_t *za = zip_open(QFile::encodeName(archive.fileName()).constData(), ZIP_RDONLY, &zerr);
    if (!za) {
        qCWarning(lcZip, "Error: zip.open(): %d", ERROR_OPEN);
        return names;
    }
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.append(entry_name(za, zip_uint64_t(i), false));
    zip_discard(za);
    return names;
}

void ZipController::extract_archives(const QDir &folder)
{
    if (!folder.exists())
        return;
    const QStringList archives =
        folder.entryList({QStringLiteral("*.zip"), QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
    for (const QString &name : archives) {
        const QFile archive(folder.filePath(name));
        extract(
            folder, archive, nullptr, Walk::All, [](const QString &) { return true; }, nullptr);
    }
}

void ZipController::extract_archives()
{
    extract_archives(QDir(QCoreApplication::applicationDirPath()));
}

bool ZipController::extract_archive(const QDir &folder, const QString &name, const QFile &archive, int &error)
{
    if (!folder.exists() || !archive.exists() || name.isEmpty())
        return false;
    return extract(
        folder, archive, &error, Walk::FirstOnly, [&](const QString &n) { return n == name; }, nullptr);
}

bool ZipController::extract_all_from_archive(const QDir &folder, const QFile &archive, int &error)
{
    if (!folder.exists() || !archive.exists())
        return false;
    return extract(
        folder, archive, &error, Walk::All, [](const QString &) { return true; }, nullptr);
}

bool ZipController::extract_archive_by_begin_file_name(const QDir &folder, const QString &prefix, const QFile &archive,
                                                       int &error, QString &entry_name)
{
    if (!folder.exists() || !archive.exists() || prefix.isEmpty())
        return false;
    entry_name.clear();
    return extract(
        folder, archive, &error, Walk::FirstOnly, [&](const QString &n) { return n.startsWith(prefix); }, &entry_name);
}
