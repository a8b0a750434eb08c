/*
 * Unpacks zip archives, each into a subfolder named after the archive, and lists their entries.
 * The public extracting functions differ in which names they accept and whether they stop at the
 * first extracted entry; extract() does the work for them. It first collects the wanted entries
 * with their declared sizes, then streams them to disk one by one, counting the real bytes against
 * the same limits, since a declared size need not be true.
 */
#include "firmware/zip_controller.h"

#include "core/save_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTextCodec>

#include <zip.h>

#include <atomic>
#include <functional>
#include <vector>

Q_LOGGING_CATEGORY(lcZip, "kestor.firmware.zip")

namespace {

// Shared by every walk in the process and atomic, so another thread may change them during a walk;
// extract() reads each once at its start and keeps that value.
std::atomic<qint64> entry_limit_bytes{ZipController::default_entry_limit};
std::atomic<qint64> total_limit_bytes{ZipController::default_total_limit};

enum class Walk
{
    // Stops after the first entry written successfully; a match that fails is passed over for the
    // next one.
    FirstOnly,
    All
};

// An entry name: stored UTF-8 when the archive flags it so, IBM866 otherwise.
QString entry_name(zip_t *za, zip_uint64_t index, bool ibm866)
{
    // A name that cannot be read becomes an empty string, which is_safe_entry_name() rejects, so
    // extract() skips that entry.
    const char *raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (!raw)
        return QString();
    const QByteArray bytes(raw);
    // Pure ASCII reads the same in UTF-8 and IBM866, so no encoding has to be chosen for it.
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii)
        return QString::fromLatin1(bytes);
    // For an unflagged name libzip converts from CP437: the byte 0x80 comes back as the two bytes
    // of a UTF-8 letter, differs from the raw name, and so is decoded as IBM866.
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

// An entry the walk would extract.
struct Chosen
{
    zip_uint64_t index;
    QString name;
    qint64 declared; // -1 when the archive does not say
};

void refuse_too_large(int *error, const QString &archive, const QString &why)
{
    if (error)
        *error = ZipController::ERROR_TOO_LARGE;
    qCWarning(lcZip, "Archive %s refused: %s", qPrintable(archive), qPrintable(why));
}

// One archive's walk. select decides per entry name; the result is whether any entry was extracted.
bool extract(const QDir &folder, const QFile &archive, int *error, Walk walk,
             const std::function<bool(const QString &)> &select, QString *first_name)
{
    // Only the last suffix is dropped: "fw.1.2.zip" unpacks into "fw.1.2". An existing folder is
    // reused, and files of the same name in it are replaced.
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
    const qint64 entry_limit = ZipController::entry_limit();
    const qint64 total_limit = ZipController::total_limit();

    // First the entries to extract and their declared sizes: an archive that says it is too large is refused
    // before anything is written.
    std::vector<Chosen> chosen;
    qint64 declared_total = 0;
    qint64 declared_largest = 0;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            // A bad entry does not end the walk, so error can hold a code even when the function
            // returns true for the other entries.
            if (error)
                *error = ZipController::ERROR_BAD_ENTRY;
            qCWarning(lcZip, "Error: getCurrentFileInfo(): %d\n", ZipController::ERROR_BAD_ENTRY);
            continue;
        }
        const QString name = entry_name(za, zip_uint64_t(i), true);
        // Directory entries need no extraction, because mkpath() below creates the parents of each
        // file. Names rejected here leave error untouched.
        if (name.endsWith(QLatin1Char('/')) || !ZipController::is_safe_entry_name(name) || !select(name))
            continue;
        // The archive's size is an unsigned 64-bit number; capping it at 2^40 keeps the signed
        // value positive and the running sum far from overflow.
        const qint64 declared =
            (st.valid & ZIP_STAT_SIZE) ? qint64(qMin<zip_uint64_t>(st.size, zip_uint64_t(1) << 40)) : -1;
        chosen.push_back({zip_uint64_t(i), name, declared});
        // With FirstOnly the matches after the first success are not unpacked, so their sizes must
        // not count against the archive; the loop below checks each entry as it is reached.
        if (walk == Walk::All && declared > 0) {
            declared_total = qMin<qint64>(declared_total + declared, qint64(1) << 40);
            declared_largest = qMax(declared_largest, declared);
        }
    }
    // With limits of 100 per entry and 250 in total, three entries of 90 pass the first test but
    // add up to 270, and the archive is refused.
    if (declared_largest > entry_limit || declared_total > total_limit) {
        refuse_too_large(error, archive.fileName(),
                         QStringLiteral("its entries declare %1 bytes, an entry %2; the limits are %3 and %4")
                             .arg(declared_total)
                             .arg(declared_largest)
                             .arg(total_limit)
                             .arg(entry_limit));
        zip_discard(za);
        return false;
    }

    const QString out_dir = folder.absolutePath() + QLatin1Char('/') + base + QLatin1Char('/');
    bool extracted = false;
    bool refused = false;
    qint64 total = 0;
    for (const Chosen &entry : chosen) {
        const QString &name = entry.name;
        // Here total is what was really unpacked so far. An undeclared size of -1 passes this test
        // and is limited only by the count during streaming.
        if (entry.declared > entry_limit || total + entry.declared > total_limit) {
            refused = true;
            refuse_too_large(error, archive.fileName(),
                             QStringLiteral("entry %1 declares %2 bytes, more than allowed")
                                 .arg(name)
                                 .arg(entry.declared));
            break;
        }
        zip_file_t *zf = zip_fopen_index(za, entry.index, 0);
        if (!zf) {
            const int code = zip_error_number(za);
            if (error)
                *error = code;
            qCWarning(lcZip, "Error: file.open(): %d", code);
            continue;
        }
        // Streamed to a temporary file that replaces the old one only when the entry is whole and within limits.
        const QString path = out_dir + name;
        // Without commit() the temporary file is discarded and an older file at this path stays as
        // it was.
        QSaveFile out(path);
        // Unbuffered, each write checked: commit() would not notice a buffered rest that a full disk refused.
        bool write_ok =
            QDir().mkpath(QFileInfo(path).absolutePath()) && out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        char buffer[65536];
        zip_int64_t n = 0;
        qint64 size = 0;
        bool read_ok = true;
        // The entry is read to its end even after a failed write, since libzip can report a CRC
        // mismatch only once all the data has gone through.
        while ((n = zip_fread(zf, buffer, sizeof buffer)) > 0) {
            // The size is counted before the write, so the chunk that crosses a limit never
            // reaches the disk.
            size += n;
            if (size > entry_limit || total + size > total_limit) {
                refused = true;
                break;
            }
            write_ok = write_ok && save_file::write_all(out, buffer, n);
        }
        if (!refused && n < 0) {
            read_ok = false;
            // Read errors are kept in the entry's handle, not in the archive, so the code must be
            // taken before zip_fclose().
            const int ze = zip_error_code_zip(zip_file_get_error(zf));
            const int code = ze == ZIP_ER_CRC ? ZipController::ERROR_CRC : ZipController::ERROR_BAD_ENTRY;
            if (error)
                *error = code;
            qCWarning(lcZip, "Error: file.read(): %d", code);
        }
        zip_fclose(zf);
        if (refused) {
            out.cancelWriting();
            refuse_too_large(error, archive.fileName(),
                             QStringLiteral("entry %1 unpacks to more than its limit").arg(name));
            break;
        }
        if (!read_ok) {
            out.cancelWriting();
            continue;
        }
        // Counted before the commit: an entry that was unpacked but could not be saved still uses
        // up the total limit.
        total += size;
        // After a failed write commit() is not called, so an incomplete file cannot replace the
        // old one.
        if (!write_ok || !out.commit()) {
            if (error)
                *error = ZipController::ERROR_WRITE;
            qCWarning(lcZip, "Error: can't write %s: %s", qPrintable(out_dir + name), qPrintable(out.errorString()));
            out.cancelWriting();
            continue;
        }
        extracted = true;
        if (first_name && first_name->isEmpty())
            *first_name = name;
        if (walk == Walk::FirstOnly)
            break;
    }
    zip_discard(za);
    // A refusal gives false even if earlier entries were already written; those files stay in the
    // folder.
    return extracted && !refused;
}

} // namespace

bool ZipController::is_safe_entry_name(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    // Catches drive prefixes such as "C:image.bin", which contain no slash.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // Only a whole part counts: "a/../b" is rejected, while "a..b/c" is accepted.
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

void ZipController::set_limits(qint64 entry_bytes, qint64 total_bytes)
{
    entry_limit_bytes = entry_bytes;
    total_limit_bytes = total_bytes;
}

qint64 ZipController::entry_limit()
{
    return entry_limit_bytes;
}

qint64 ZipController::total_limit()
{
    return total_limit_bytes;
}

// An archive that cannot be opened gives an empty list, the same as one without entries.
// Directories and names that extract() would skip are listed too.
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
    // Sorted by name, so "fw.dat" comes before "fw.zip"; both unpack into "fw", and the later one
    // replaces files of the same name.
    const QStringList archives =
        folder.entryList({QStringLiteral("*.zip"), QStringLiteral("*.dat")}, QDir::Files, QDir::Name);
    for (const QString &name : archives) {
        const QFile archive(folder.filePath(name));
        // No error is collected: a failure is only logged, and the next archive is still tried.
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
    // The name must equal the full path inside the archive, including its folders. When nothing
    // matches, the result is false and error may be unchanged, so the caller should set it
    // beforehand.
    return extract(
        folder, archive, &error, Walk::FirstOnly, [&](const QString &n) { return n == name; }, nullptr);
}

bool ZipController::extract_all_from_archive(const QDir &folder, const QFile &archive, int &error)
{
    if (!folder.exists() || !archive.exists())
        return false;
    // A true result means at least one entry was written, not that all were; error then tells
    // whether some entry failed.
    return extract(
        folder, archive, &error, Walk::All, [](const QString &) { return true; }, nullptr);
}

bool ZipController::extract_archive_by_begin_file_name(const QDir &folder, const QString &prefix, const QFile &archive,
                                                       int &error, QString &entry_name)
{
    if (!folder.exists() || !archive.exists() || prefix.isEmpty())
        return false;
    // Cleared only after the checks above, so a call rejected there leaves the caller's old text
    // in place.
    entry_name.clear();
    // Entries are tried in archive order: for the prefix "fw_" and the entries "readme.txt",
    // "fw_1.bin" and "fw_2.bin", the second is extracted and its name returned; the third is tried
    // only if the second fails.
    return extract(
        folder, archive, &error, Walk::FirstOnly, [&](const QString &n) { return n.startsWith(prefix); }, &entry_name);
}
