/*
 * Updates the program and its data files from a server: it fetches a list, streams each listed
 * file into a temporary file, compares MD5 sums, and renames the results into place together or
 * not at all. check_and_update() starts a run, and each later step begins in the network callback
 * of the one before: list, data files side by side, the program's sum, then the program itself if
 * it differs. A shared Run travels through these callbacks and collects the verified files and the
 * first failure. The running flag and the locks per file name refuse a second run until finish()
 * ends the first. Progress and errors go to update.log as well as to the caller's callback.
 */
#include "server/update_http.h"

#include "core/save_file.h"
#include "dlms/uspd_helper.h"
#include "server/server_log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

const QStringList update_http::update_archive_names = {QStringLiteral("updates.dat"),
                                                       QStringLiteral("zep_updates.dat")};

namespace {

// 0 means there is no usable HTTP status, so the log shows an empty place instead of a number.
QString status_text(int status)
{
    return status == 0 ? QString() : QString::number(status);
}

// Used to drop everything outside the alphabet, such as quotation marks or line breaks around the
// data. One such character counted in would shift the groups of four.
bool is_base64_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

// Base64 decoding of a stream: whole groups of four characters are decoded as they come, the rest waits.
struct Base64Stream
{
    // Holds at most three characters between two calls of feed().
    QByteArray pending;

    QByteArray feed(const QByteArray &chunk)
    {
        for (char c : chunk) {
            if (is_base64_char(c))
                pending.append(c);
        }
        // With 2 characters waiting and 7 new ones, pending has 9: whole is 8, which decode to up
        // to 6 bytes, and 1 character waits for the next chunk.
        const int whole = pending.size() - pending.size() % 4;
        const QByteArray out = QByteArray::fromBase64(pending.left(whole));
        pending.remove(0, whole);
        return out;
    }
    // Call once after the last feed(). It decodes a rest that came without padding: "QUI" gives
    // the two bytes "AB".
    QByteArray finish()
    {
        const QByteArray out = QByteArray::fromBase64(pending);
        pending.clear();
        return out;
    }
};

// Unbuffered, each write checked: a buffered rest that a full disk refused would go unnoticed.
class DownloadFile : public QTemporaryFile
{
public:
    using QTemporaryFile::QTemporaryFile;
    // QTemporaryFile's open with a mode is protected, so a subclass is needed to ask for an
    // unbuffered file.
    bool open_unbuffered() { return QTemporaryFile::open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

} // namespace

// A downloaded file waiting in a temporary file beside its target until every file of the run is verified.
struct update_http::Staged
{
    QString name;   // as listed (or the program's ".tmp" name)
    QString target; // where it goes
    // When the last pointer goes, the temporary file is deleted from disk. A file already renamed
    // into place no longer has the temporary name and stays.
    std::shared_ptr<QTemporaryFile> file;
};

// One run: the program file, the callback, the data files still in flight, and what they left waiting.
struct update_http::Run
{
    QString app;
    callback_t callback;
    // Set to the full count before the first download starts and lowered by file_step_done();
    // reaching 0 moves the run on.
    int files_pending = 0;
    // Set by finish(), so the final state is reported once.
    bool ended = false;
    std::vector<Staged> staged; // in list order, the program last
    QString failure;            // the first failed file and why
};

update_http::update_http() : program_dir(QCoreApplication::applicationDirPath())
{
}

// For "app" this removes "app.tmp" and "app.tmp.tmp" from the folder and returns the names really
// removed. Missing files and folders of that name are skipped; a failed removal is only logged.
QStringList update_http::remove_tmp_files(const QDir &dir, const QString &app_file_name)
{
    QStringList removed;
    // Only a plain file name: a name with a path separator or a bare suffix would reach other files.
    if (!is_plain_file_name(app_file_name) || app_file_name.startsWith('.'))
        return removed;
    const QString tmp = app_file_name + QStringLiteral(".tmp");
    for (const QString &name : {tmp, tmp + QStringLiteral(".tmp")}) {
        const QFileInfo info(dir.filePath(name));
        if (!info.exists() || info.isDir())
            continue;
        if (QFile::remove(info.filePath())) {
            removed << name;
            qCInfo(lcServer) << "Removed file left by the self-update:" << info.filePath();
        } else {
            qCWarning(lcServer) << "Could not remove file left by the self-update:" << info.filePath();
        }
    }
    return removed;
}

// Stricter than is_name_in_program_folder(): no subfolder, and ".." is refused anywhere, so even
// "a..b" fails.
bool update_http::is_plain_file_name(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0)) && QFileInfo(name).isRelative();
}

// Subfolders are allowed, but each step between slashes must be a real name: "img/a.png" passes,
// while "../a", "img//a", "img/" and "/a" fail. A name such as "a..b" passes, because only a whole
// step of ".." climbs out.
bool update_http::is_name_in_program_folder(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) || !QFileInfo(name).isRelative())
        return false;
    const QStringList steps = name.split(QLatin1Char('/'));
    return std::none_of(steps.begin(), steps.end(), [](const QString &step) {
        return step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..");
    });
}

void update_http::set_soft_folder(QStringView folder)
{
    // Joined to file names without a separator, so a folder has to bring its own trailing slash:
    // "fw/" and "a.dat" give "fw/a.dat".
    soft_folder = folder.toString();
}

void update_http::set_program_folder(const QString &folder)
{
    program_dir = QDir(folder);
}

bool update_http::check_locks() const
{
    // The flag covers the whole run, including the time when the list is still on its way. Names
    // whose step has ended stay in the map as false and do not block.
    if (running)
        return false;
    for (bool locked : update_lock) {
        if (locked)
            return false;
    }
    return true;
}

void update_http::write_update_log(const QString &message) const
{
    QFile log(program_dir.filePath(QStringLiteral("update.log")));
    // A log that cannot be opened is passed over, so logging does not stop an update.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&log);
    out.setCodec("UTF-8");
    out << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) << ": " << message << '\n';
}

QNetworkReply *update_http::send_get(const QString &path, int timeout, qint64 limit)
{
    QNetworkRequest req = identified_request(QUrl(server_url + path, QUrl::TolerantMode));
    req.setRawHeader("authorization", QByteArrayLiteral("bearer ") + jwt);
    return send(req, "GET", QByteArray(), timeout, limit);
}

// The handler is called for failed replies too and has to check status, deadline and size itself.
// The reply is the context of both connections, so they end with it.
void update_http::get(const QString &path, int timeout, qint64 limit, std::function<void(QNetworkReply *)> handler)
{
    QNetworkReply *reply = send_get(path, timeout, limit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [](qint64 received, qint64 total) {
        qCDebug(lcServer) << "recieved=" << received << "total=" << total;
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, handler = std::move(handler)] {
        // The deletion waits for the event loop, so the handler below can still read the reply.
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            qCDebug(lcServer) << "Get file reply error:" << reply->error();
        handler(reply);
    });
}

void update_http::get_file_list(std::function<void(request, QString)> callback)
{
    const auto handle = [this, callback](QNetworkReply *reply) {
        const int status = http_status(reply);
        // Tested before the status, so that the log names the size as the cause.
        if (too_large(reply)) {
            const QString reason =
                QStringLiteral("longer than ") + QString::number(list_limit_bytes) + QStringLiteral(" bytes");
            write_update_log(QStringLiteral("File list refused: ") + reason);
            callback(error, reason);
            return;
        }
        if (status != 200 || timed_out(reply)) {
            write_update_log(QStringLiteral("File doesn't download. status code: ") + status_text(status));
            callback(error, timed_out(reply) ? QStringLiteral("not complete by its deadline")
                                             : QStringLiteral("status code: ") + status_text(status));
            return;
        }
        const QByteArray body = body_of(reply);
        // The text ends at the first NUL byte; without one the whole body is taken.
        const int nul = body.indexOf('\0');
        const QString text = QString::fromUtf8(nul < 0 ? body : body.left(nul));
        write_update_log(QStringLiteral("file list downloaded. status code: ") + status_text(status));
        callback(ok, text.mid(1, text.size() - 2)); // without the brackets of the JSON array
    };
    get(QStringLiteral("update/ls/") + soft_folder, list_timeout_ms, list_limit_bytes, handle);
}

void update_http::get_md5(const QString &path, std::function<void(request, QString)> callback)
{
    get(QStringLiteral("update/md5/") + path, md5_timeout_ms, reply_limit_bytes,
        [this, callback](QNetworkReply *reply) {
            // A 200 reply that was cut off by its deadline or size limit is treated as status 0,
            // so a partial body is not taken for a sum.
            const int status =
                http_status(reply) == 200 && (timed_out(reply) || too_large(reply)) ? 0 : http_status(reply);
            const QJsonObject obj = to_json(body_of(reply));
            if (status == 200 && obj.contains(QStringLiteral("md5"))) {
                // A value that is not a string gives an empty sum. No computed MD5 text is empty,
                // so the later comparison fails and the file is not used.
                const QString sum = obj.value(QStringLiteral("md5")).toString();
                write_update_log(QStringLiteral("md5 from server recieved: ") + sum);
                callback(ok, sum);
                return;
            }
            write_update_log(QStringLiteral("error on geting md5 from server. status code: ") + status_text(status));
            callback(error, status == 200 ? QStringLiteral("no md5 in answer. check jwt") : QString());
        });
}

// Holds the whole body in memory and decodes it in one go, unlike download_to(), which writes as
// the data arrives. On failure the callback gets an empty array with error.
void update_http::get_file(const QString &path, std::function<void(request, QByteArray)> callback)
{
    get(QStringLiteral("update/") + path, file_timeout_ms, file_limit_bytes, [this, callback](QNetworkReply *reply) {
        const int status = http_status(reply);
        // The reply's own error is checked as well, because a connection can break after the
        // status 200 has arrived.
        if (status != 200 || timed_out(reply) || too_large(reply) || reply->error() != QNetworkReply::NoError) {
            write_update_log(QStringLiteral("File doesn't download. status code: ") + status_text(status));
            callback(error, QByteArray());
            return;
        }
        write_update_log(QStringLiteral("File downloaded. status code: ") + status_text(status));
        callback(ok, QByteArray::fromBase64(body_of(reply)));
    });
}

// Streams the decoded file into the target, which must already be open for writing. The callback
// runs from the finished handler, with ok and the MD5 of the decoded bytes as hex text, or with
// error and the reason. Each early stop below calls abort(), which also ends in finished, so there
// is one place that reports. The target is neither closed nor renamed here.
void update_http::download_to(const QString &path, const std::shared_ptr<QTemporaryFile> &target,
                              std::function<void(request, QString)> callback)
{
    QNetworkReply *reply = send_get(QStringLiteral("update/") + path, file_timeout_ms, file_limit_bytes);
    struct Stream
    {
        Base64Stream base64;
        QCryptographicHash md5{QCryptographicHash::Md5};
        // Counts the body's characters before Base64 decoding, because the announced length it is
        // compared with counts them the same way.
        qint64 received = 0;
        qint64 received_raw = 0; // as counted by the reply's progress
        bool write_failed = false;
        QString write_error; // the system's reason for the failed write
        QElapsedTimer since_start;
        QElapsedTimer since_byte; // since the last byte of the reply (or its start)
        QElapsedTimer window;     // since the start of the current rate window
        qint64 window_bytes = 0;  // bytes of the reply in the current rate window
        QString stopped;          // why the watch ended the download
    };
    // Shared by the handlers below, which run long after this function has returned.
    auto stream = std::make_shared<Stream>();
    stream->since_start.start();
    stream->since_byte.start();
    stream->window.start();
    // A download that stalls or trickles ends early, whatever size the server announced.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [stream](qint64 received, qint64) {
        // Progress can be reported without new bytes; only a growing count restarts the clock for
        // silence.
        const qint64 fresh = received - stream->received_raw;
        if (fresh <= 0)
            return;
        stream->received_raw = received;
        stream->window_bytes += fresh;
        stream->since_byte.restart();
    });
    auto *watch = new QTimer(reply);
    // Looks ten times within the shorter limit, at least 10 ms apart. Limits of 30000 and 60000 ms
    // would give a tick every 3000 ms. A limit of 0 is switched off, so the other one is used in
    // its place.
    watch->setInterval(std::max(10, std::min(stall_timeout_ms > 0 ? stall_timeout_ms : rate_window_ms,
                                             rate_window_ms > 0 ? rate_window_ms : stall_timeout_ms) /
                                        10));
    QObject::connect(watch, &QTimer::timeout, reply, [this, reply, stream, watch] {
        if (reply->isFinished()) {
            watch->stop();
            return;
        }
        if (stall_timeout_ms > 0 && stream->since_byte.elapsed() >= stall_timeout_ms) {
            stream->stopped = QStringLiteral("no data for ") + QString::number(stream->since_byte.elapsed() / 1000) +
                              QStringLiteral(" s");
        } else if (rate_window_ms > 0 && min_download_rate > 0 && stream->window.elapsed() >= rate_window_ms) {
            // The real span is used, since the timer fires somewhat after the window's end. With a
            // minimum of 1000 bytes/s, 45000 bytes in 60000 ms give 45000000 < 60000000, and the
            // download stops. Multiplying avoids the rounding of a division.
            const qint64 span = stream->window.elapsed();
            if (stream->window_bytes * 1000 < min_download_rate * span)
                stream->stopped = QStringLiteral("slower than ") + QString::number(min_download_rate) +
                                  QStringLiteral(" bytes/s (") + QString::number(stream->window_bytes) +
                                  QStringLiteral(" bytes in ") + QString::number(span / 1000) + QStringLiteral(" s)");
            // Each window is judged on its own, so a fast start does not make up for a later
            // trickle.
            stream->window_bytes = 0;
            stream->window.restart();
        }
        // The reason is stored before abort(), because the finished handler reads it.
        if (!stream->stopped.isEmpty()) {
            watch->stop();
            reply->abort();
        }
    });
    if (stall_timeout_ms > 0 || (rate_window_ms > 0 && min_download_rate > 0))
        watch->start();
    const auto take = [reply, target, stream](const QByteArray &decoded) {
        if (decoded.isEmpty() || stream->write_failed)
            return;
        // The sum covers the decoded bytes handed to the file, so it can be compared with the
        // server's sum of the file itself.
        stream->md5.addData(decoded);
        if (!save_file::write_all(*target, decoded.constData(), decoded.size())) {
            // Flag and reason are set before abort(): the finished handler needs them, and take()
            // then ignores any data that still comes.
            stream->write_failed = true;
            stream->write_error = target->errorString();
            reply->abort();
        }
    };
    // The deadline grows with the announced size, counted from the start of the request.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply, stream] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid() || length.toLongLong() <= 0 || min_file_rate <= 0)
            return;
        // With a base of 60000 ms, 5000000 bytes announced and 10000 bytes/s, the total is 60000 +
        // 500000 = 560000 ms. If 2000 ms have passed, 558000 are left.
        const qint64 total = qint64(file_timeout_ms) + length.toLongLong() * 1000 / min_file_rate;
        const qint64 left = total - stream->since_start.elapsed();
        // At least 1 ms, so a deadline already passed still fires, and at most what an int can
        // hold.
        restart_deadline(reply, int(qBound<qint64>(1, left, std::numeric_limits<int>::max())));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stream, take] {
        if (http_status(reply) != 200)
            return; // an error page is not the file
        const QByteArray chunk = reply->readAll();
        stream->received += chunk.size();
        take(stream->base64.feed(chunk));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, stream, take, callback] {
        reply->deleteLater();
        const int status = http_status(reply);
        // Takes what no readyRead has delivered. An aborted reply is closed and can no longer be
        // read.
        if (status == 200 && reply->isOpen()) {
            const QByteArray chunk = reply->readAll();
            stream->received += chunk.size();
            take(stream->base64.feed(chunk));
        }
        // Must follow the last feed(), or the final characters would be missing from both file and
        // sum.
        take(stream->base64.finish());
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        QString reason;
        // The special causes come first: a stopped, oversized, late or unwritable download is
        // aborted and so also carries a reply error, which would hide the real reason.
        if (!stream->stopped.isEmpty())
            reason = stream->stopped;
        else if (too_large(reply))
            reason = QStringLiteral("larger than ") + QString::number(file_limit_bytes) + QStringLiteral(" bytes");
        else if (timed_out(reply))
            reason = QStringLiteral("not complete by its deadline");
        else if (stream->write_failed)
            reason = QStringLiteral("write error: ") + stream->write_error;
        else if (status != 200)
            reason = QStringLiteral("status code: ") + status_text(status);
        else if (reply->error() != QNetworkReply::NoError)
            reason = QStringLiteral("reply error ") + QString::number(int(reply->error()));
        else if (announced.isValid() && announced.toLongLong() != stream->received)
            reason = QStringLiteral("got ") + QString::number(stream->received) +
                     QStringLiteral(" bytes of the announced ") + QString::number(announced.toLongLong());
        if (!reason.isEmpty()) {
            write_update_log(QStringLiteral("File doesn't download. ") + reason);
            callback(error, reason);
            return;
        }
        write_update_log(QStringLiteral("File downloaded. status code: ") + status_text(status));
        // toHex() gives lower-case digits and the callers compare with case, so the server's sum
        // has to be lower case too.
        callback(ok, QString::fromLatin1(stream->md5.result().toHex()));
    });
}

// False means the run was refused and the callback is not called. True means it has started, and
// its outcome arrives through the callback with a final state.
bool update_http::check_and_update(QString app_file_name, callback_t callback)
{
    if (!check_locks()) {
        qCWarning(lcServer) << "Self-update already running; a second run is refused";
        return false;
    }
    if (!is_plain_file_name(app_file_name)) {
        qCWarning(lcServer) << "Self-update refused: the program file name is not a plain name" << app_file_name;
        return false;
    }
    // Each pending handler holds a pointer to the run, which keeps it alive between the network
    // replies.
    auto run = std::make_shared<Run>();
    run->app = app_file_name;
    run->callback = std::move(callback);
    // The run holds its own lock until its final state, whatever names the list holds.
    running = true;
    last_failure.clear();
    update_lock[app_file_name] = true;

    get_file_list([this, run](request result, const QString &text) {
        if (result != ok) {
            write_update_log(QStringLiteral("Can't get file list on server"));
            finish(run, QStringLiteral("Can't get file list") + QStringLiteral(" - FAULT ") + text, failed);
            return;
        }
        const QStringList names = list_names(text, run->app);
        // "[]" lists nothing; an empty name among others is a list the server got wrong, not a file to fetch.
        if (names.contains(QString())) {
            const QString reason = QStringLiteral("File list refused: it holds an empty file name");
            write_update_log(reason);
            finish(run, reason + QStringLiteral(" - FAULT "), failed);
            return;
        }
        // Counted after the program's own name and duplicates are gone.
        if (names.size() > max_list_names) {
            const QString reason = QStringLiteral("File list refused: ") + QString::number(names.size()) +
                                   QStringLiteral(" names, at most ") + QString::number(max_list_names);
            write_update_log(reason);
            finish(run, reason + QStringLiteral(" - FAULT "), failed);
            return;
        }
        // A name that points outside the program folder fails the run before anything is fetched.
        for (const QString &name : qAsConst(names)) {
            if (!is_name_in_program_folder(name)) {
                fail_file(run, name, QStringLiteral("outside the program folder"));
                finish(run, run->failure + QStringLiteral(" - FAULT "), failed);
                return;
            }
        }
        // The full count must stand before the first file_step(), which can fail at once and count
        // down. With three names and a failing first one it goes from 3 to 2, and the run waits
        // for the others.
        run->files_pending = names.size();
        // Without data files no file_step_done() would ever move the run on, so the program is
        // checked directly.
        if (names.isEmpty()) {
            qCDebug(lcServer) << "Call md5() for application file...";
            check_application(run);
            return;
        }
        for (const QString &name : qAsConst(names))
            file_step(run, name);
    });
    return true;
}

// Splits the list text and cuts the first and last character of each part, so names must be
// separated by a bare comma. For the program "app", the text "a.dat","app","a.dat" gives just
// a.dat; the program is left out because check_application() handles it separately.
QStringList update_http::list_names(const QString &text, const QString &app_file_name)
{
    QStringList names;
    if (text.trimmed().isEmpty())
        return names; // an empty list
    // Empty parts are kept so that the caller can see and refuse them.
    for (const QString &part : text.split(QLatin1Char(','), Qt::KeepEmptyParts))
        names << part.mid(1, part.size() - 2); // without the quotation marks
    names.removeAll(app_file_name);
    // A name listed twice would be downloaded twice for one target and share one lock.
    names.removeDuplicates();
    return names;
}

// Returns an open temporary file for the target, or null with the reason in error.
std::shared_ptr<QTemporaryFile> update_http::stage(const QString &target, QString &error) const
{
    const QFileInfo info(target);
    // Beside the target, so that putting it in place is a rename within one file system; the target's missing
    // folders are made only when the run puts its files in place, so a failed run leaves none behind.
    QDir beside = info.absoluteDir();
    // Climbs to the nearest folder that exists. For "prog/a/b/x.dat" with only "prog" there, the
    // file becomes something like "prog/.x.dat.AbC123.download".
    while (!beside.exists() && !beside.isRoot())
        beside.setPath(QFileInfo(beside.absolutePath()).absolutePath());
    auto file = std::make_shared<DownloadFile>(
        beside.filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX.download")));
    if (!file->open_unbuffered()) {
        error = file->errorString();
        return nullptr;
    }
    return file;
}

void update_http::fail_file(const std::shared_ptr<Run> &run, const QString &name, const QString &reason)
{
    write_update_log(QStringLiteral("File ") + name + QStringLiteral(" failed: ") + reason);
    // Later failures go to the log only; the caller is told the first one.
    if (run->failure.isEmpty())
        run->failure = name + QStringLiteral(" - ") + reason;
}

// Downloads one data file, checks its sum and stages it. Each way out has to call file_step_done()
// exactly once: a missed call would leave the run waiting with its locks set, a second one would
// end the wait too early.
void update_http::file_step(const std::shared_ptr<Run> &run, const QString &name)
{
    update_lock[name] = true;
    QString path = program_dir.filePath(name);
    // The update archives go to the folder USPD_Helper names, all others below the program folder.
    if (update_archive_names.contains(name))
        path = QDir(USPD_Helper::get_path_for_updates()).filePath(name);
    QString error;
    const std::shared_ptr<QTemporaryFile> file = stage(path, error);
    if (!file) {
        write_update_log(QStringLiteral("Can't save download file ") + name + QStringLiteral(". Error: ") + error);
        fail_file(run, name, QStringLiteral("cannot be written: ") + error);
        file_step_done(run, name);
        return;
    }
    // The handler holds the file pointer, which keeps the temporary file on disk until its sum is
    // checked.
    download_to(soft_folder + name, file, [this, run, name, path, file](request result, const QString &detail) {
        if (result != ok) {
            write_update_log(QStringLiteral("Download ") + name + QStringLiteral(" failed"));
            fail_file(run, name, QStringLiteral("download failed: ") + detail);
            file_step_done(run, name);
            return;
        }
        // A file is kept only when it is the one the server means.
        get_md5(soft_folder + name, [this, run, name, path, file, detail](request sum_result, const QString &sum) {
            if (sum_result != ok) {
                fail_file(run, name, QStringLiteral("no MD5 sum from the server"));
            } else if (sum != detail) {
                write_update_log(QStringLiteral("Hash of ") + name + QStringLiteral(" does not match; not written"));
                fail_file(run, name, QStringLiteral("MD5 sum does not match"));
            } else {
                // Nothing is placed yet; the file waits here until the whole run is known to be
                // good.
                run->staged.push_back({name, path, file});
            }
            file_step_done(run, name);
        });
    });
}

void update_http::file_step_done(const std::shared_ptr<Run> &run, const QString &name)
{
    update_lock[name] = false;
    // The failure is looked at only after the last file has ended, so no download is still writing
    // when the run finishes.
    if (--run->files_pending > 0)
        return;
    // Every data file has ended: one that failed fails the run, and nothing of it is put in place.
    if (!run->failure.isEmpty()) {
        finish(run, run->failure + QStringLiteral(" - FAULT "), failed);
        return;
    }
    qCDebug(lcServer) << "Call md5() on download all files...";
    check_application(run);
}

// Places the staged files one by one: make folders, set rights, move the old file aside, rename
// the new one in. On the first error it undoes what was placed, fills reason and returns false.
// With nothing staged it succeeds.
bool update_http::put_in_place(const std::shared_ptr<Run> &run, QString &reason)
{
    // Keep the list order of the server, the program's ".tmp" last.
    std::stable_sort(run->staged.begin(), run->staged.end(), [&run](const Staged &a, const Staged &b) {
        const bool a_app = a.name == run->app + QStringLiteral(".tmp");
        const bool b_app = b.name == run->app + QStringLiteral(".tmp");
        // True only for another file against the program's, so the program moves to the end and
        // the rest keep their staged order.
        return !a_app && b_app;
    });
    struct Placed
    {
        QString target;
        QString backup; // the old file moved aside; empty when there was none
    };
    std::vector<Placed> placed;
    QStringList made_folders; // in the order they were made
    // Undoes in reverse order. A target without a backup was new and is removed; otherwise the old
    // file is renamed back over the new one. Folders go deepest first, and rmdir leaves one that
    // is not empty.
    const auto roll_back = [this, &placed, &made_folders] {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            const QByteArray target = QFile::encodeName(it->target);
            const bool back = it->backup.isEmpty()
                                  ? QFile::remove(it->target)
                                  : ::rename(QFile::encodeName(it->backup).constData(), target.constData()) == 0;
            write_update_log((back ? QStringLiteral("Put back: ") : QStringLiteral("Could not put back: ")) +
                             it->target);
        }
        for (auto it = made_folders.crbegin(); it != made_folders.crend(); ++it)
            QDir().rmdir(*it);
    };
    // Makes the folders up to `folder` that do not exist yet, noting each for a roll back.
    const auto make_folders = [&made_folders](const QString &folder, QString &error) {
        // Collected from the inside out but prepended, so the outermost comes first: "prog/a",
        // then "prog/a/b".
        QStringList missing;
        for (QDir dir(folder); !dir.exists() && !dir.isRoot();
             dir.setPath(QFileInfo(dir.absolutePath()).absolutePath()))
            missing.prepend(dir.absolutePath());
        for (const QString &path : qAsConst(missing)) {
            // One level at a time, so that each folder made is noted even if a later one fails.
            if (!QDir().mkdir(path)) {
                error = QStringLiteral("cannot make the folder ") + path;
                return false;
            }
            made_folders << path;
        }
        return true;
    };
    for (const Staged &file : run->staged) {
        // The name of the temporary file stays known after closing and is needed for the rename.
        file.file->close();
        Placed now{file.target, QString()};
        const QByteArray target = QFile::encodeName(file.target);
        const QFileInfo existing(file.target);
        QString error;
        // The returned value is not needed: a text in error makes the steps below skip their work
        // and leads to the roll back.
        make_folders(existing.absolutePath(), error);
        // The temporary file is private; the placed one gets the rights the old one had, or the usual ones.
        QFile::setPermissions(file.file->fileName(), existing.exists()
                                                         ? existing.permissions()
                                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                               QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
        // exists() follows links, so a link to a missing file is found only by isSymLink(). The
        // rename then moves the link itself.
        if (error.isEmpty() && (existing.exists() || existing.isSymLink())) {
            // The old file moves aside under a fresh name of its own, so that it can come back.
            QTemporaryFile aside(existing.absoluteDir().filePath(QLatin1Char('.') + existing.fileName() +
                                                                 QStringLiteral(".XXXXXX.old")));
            // The empty file only reserves a unique name, which the rename below overwrites.
            // Automatic removal is off because the backup must outlive this object.
            aside.setAutoRemove(false);
            if (!aside.open()) {
                error = aside.errorString();
            } else {
                aside.close();
                now.backup = aside.fileName();
                if (::rename(target.constData(), QFile::encodeName(now.backup).constData()) != 0) {
                    // errno is read before the removal, which could change it. The backup name is
                    // then cleared, since no old file lies under it.
                    error = QString::fromLocal8Bit(std::strerror(errno));
                    QFile::remove(now.backup);
                    now.backup.clear();
                }
            }
        }
        if (error.isEmpty() &&
            ::rename(QFile::encodeName(file.file->fileName()).constData(), target.constData()) != 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            // This file is not in placed yet, so roll_back() would not touch it; its old version
            // has to go back here.
            if (!now.backup.isEmpty())
                ::rename(QFile::encodeName(now.backup).constData(), target.constData());
        }
        if (!error.isEmpty()) {
            write_update_log(QStringLiteral("Can't save download file ") + file.name + QStringLiteral(". Error: ") +
                             error);
            reason = file.name + QStringLiteral(" - cannot be written: ") + error;
            // A file that could not go back stays aside under its ".old" name, never lost.
            roll_back();
            return false;
        }
        placed.push_back(now);
    }
    // Backups are deleted only once all files are in place, because until then any failure could
    // need them.
    for (const Placed &p : placed) {
        if (!p.backup.isEmpty())
            QFile::remove(p.backup);
    }
    for (const Staged &file : run->staged)
        write_update_log(QStringLiteral("File written to file: ") + file.name);
    return true;
}

// Compares the local program's MD5 with the server's and chooses the end of the run: nothing
// newer, or a download of the program. The data files are staged by now but not yet placed.
void update_http::check_application(const std::shared_ptr<Run> &run)
{
    get_md5(soft_folder + run->app, [this, run](request result, const QString &server_sum) {
        QString local_sum;
        {
            QFile local(program_dir.filePath(run->app));
            QCryptographicHash hash(QCryptographicHash::Md5);
            // If the program file cannot be opened, the sum is that of no data, which differs from
            // the sum of a real program and so leads to a download.
            if (local.open(QIODevice::ReadOnly))
                hash.addData(&local);
            local_sum = QString::fromLatin1(hash.result().toHex());
        }
        write_update_log(QStringLiteral("Hashes: current: ") + local_sum + QStringLiteral(" from server: ") +
                         server_sum);
        if (result != ok) {
            write_update_log(QStringLiteral("can't check hash on server"));
            finish(run, run->app + QStringLiteral(" - can't check hash") + QStringLiteral(" - FAULT "), failed);
            return;
        }
        if (local_sum == server_sum) {
            write_update_log(QStringLiteral("already up to date"));
            QString reason;
            // Data files can be new even when the program is not, so they are placed here before
            // success is reported.
            if (!put_in_place(run, reason)) {
                finish(run, reason + QStringLiteral(" - FAULT "), failed);
                return;
            }
            run->callback(run->app + QStringLiteral(" - already up to date") + QStringLiteral(" - OK "), step_done);
            finish(run, QStringLiteral("update - all file up to date") + QStringLiteral(" - OK "), nothing_to_update);
            return;
        }
        write_update_log(QStringLiteral("updating: ") + run->app);
        run->callback(run->app + QStringLiteral(" - need update"), download_started);
        download_application(run, server_sum);
    });
}

// Fetches the new program into a temporary file that is later placed as "app.tmp", so the program
// file itself stays untouched. Any failure ends the run, and the staged data files are dropped
// with it.
void update_http::download_application(const std::shared_ptr<Run> &run, const QString &server_sum)
{
    const QString fault = run->app + QStringLiteral(" update") + QStringLiteral(" - FAULT ");
    const QString tmp = run->app + QStringLiteral(".tmp");
    const QString target = program_dir.filePath(tmp);
    QString error;
    const std::shared_ptr<QTemporaryFile> file = stage(target, error);
    if (!file) {
        write_update_log(QStringLiteral("Can't save download file ") + tmp + QStringLiteral(". Error: ") + error);
        finish(run, fault + error, failed);
        return;
    }
    download_to(soft_folder + run->app, file,
                [this, run, server_sum, file, fault, tmp, target](request result, const QString &detail) {
                    if (result != ok) {
                        finish(run, fault + detail, failed);
                        return;
                    }
                    // Compared with the sum check_application() already received; the server is
                    // not asked again.
                    if (detail != server_sum) {
                        write_update_log(QStringLiteral("Hash of ") + tmp +
                                         QStringLiteral(" does not match; not written"));
                        finish(run, fault + QStringLiteral("checksum mismatch"), failed);
                        return;
                    }
                    // The new program and the data files of the run go in place together, or none of them.
                    run->staged.push_back({tmp, target, file});
                    QString reason;
                    if (!put_in_place(run, reason)) {
                        finish(run, fault + reason, failed);
                        return;
                    }
                    // Two reports follow: the program's step is done, then the final state that
                    // asks for a restart.
                    run->callback(run->app + QStringLiteral(" update") + QStringLiteral(" - OK "), step_done);
                    write_update_log(QStringLiteral("need reboot. update_lock[_filename]=false"));
                    finish(run, QStringLiteral("update - try reboot"), all_downloaded);
                });
}

// The one exit of a started run. All state is settled before the callback is called, so the
// callback can read last_failure or start a new run at once.
void update_http::finish(const std::shared_ptr<Run> &run, const QString &message, state final_state)
{
    if (run->ended)
        return;
    run->ended = true;
    // Whatever was not put in place goes with its temporary file.
    run->staged.clear();
    update_lock[run->app] = false;
    running = false;
    if (final_state == failed)
        last_failure = message;
    run->callback(message, final_state);
}
