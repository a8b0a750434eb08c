#pragma once
// Self-updater: keeps the program file and its companion files equal to the set that the maker's update server holds
// in this application's folder. A run fetches the server's file list, fetches every listed file but the program and
// checks it against the server's MD5 sum, then compares the local program file's MD5 sum with the server's and, when
// they differ, fetches the new program, to be stored beside the old one as "<program>.tmp". The main window swaps
// the two files and restarts. Every step appends a line to "update.log" in the program folder.
//
// A run is all or nothing: every file is streamed into a temporary file beside its target (decoded from Base64 and
// summed as it arrives) and kept only when its length matches the announced one and its MD5 sum the server's. Only
// when every file of the run is there and verified are they put in place together, each old file moved aside first;
// when one cannot be put in place, the ones already replaced go back. A file that fails in any way fails the run,
// with its name and the reason, and leaves the folders as they were.
//
// File names from the server are plain names inside the program folder (no "/", "\" or ".."). Every request has a
// size limit and a deadline (a file's grows with its announced size); a list longer than max_list_names is refused
// before anything is fetched. One run at a time, whatever the list holds; a run reports exactly one final state.

#include "server/http_api.h"

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

class QTemporaryFile;

class update_http : public http_api
{
public:
    enum state : int
    {
        nothing_to_update = 0, // final: every file is up to date
        download_started = 1,  // a new program file is being fetched
        all_downloaded = 2,    // final: the new program file is stored, restart to use it
        failed = 3,            // final: the run failed
        step_done = 4,         // a step of the program file ended well
    };
    // Receives the progress of a run: a message and a state.
    using callback_t = std::function<void(QString, update_http::state)>;

    // Deadlines of the three requests; a file's grows by one second for every min_file_rate bytes announced.
    static constexpr int default_list_timeout_ms = 30000;
    static constexpr int default_md5_timeout_ms = 30000;
    static constexpr int default_file_timeout_ms = 60000;
    static constexpr qint64 default_min_file_rate = 16 * 1024;
    // Whatever its deadline, a file's download ends when no byte came for stall_timeout_ms, or when fewer than
    // min_download_rate bytes a second came over a window of rate_window_ms.
    static constexpr int default_stall_timeout_ms = 30000;
    static constexpr int default_rate_window_ms = 60000;
    static constexpr qint64 default_min_download_rate = 1024;
    // Size limits: the list of a program's files (it ships tens of them), and one file as sent (Base64 text).
    static constexpr int default_max_list_names = 100;
    static constexpr qint64 default_list_limit_bytes = 64 * 1024;
    static constexpr qint64 default_file_limit_bytes = 512LL * 1024 * 1024;
    // Names that go to the update folder of the firmware archives instead of the program folder.
    static const QStringList update_archive_names;

    update_http();

    // Deletes what an earlier self-update of the program named app_file_name left in dir: the downloaded program
    // that was never installed (app_file_name + ".tmp") and the replaced old program (app_file_name + ".tmp.tmp").
    // Nothing else is touched. Returns the names of the files deleted.
    static QStringList remove_tmp_files(const QDir &dir, const QString &app_file_name);

    // The server folder of this application ("kestor_didazadurare4/").
    void set_soft_folder(QStringView folder);
    // The folder of the program file and its companions (the application's directory by default).
    void set_program_folder(const QString &folder);
    QString program_folder() const { return program_dir.absolutePath(); }

    // Starts one run for the program file app_file_name (a plain name in the program folder) and returns at once.
    // The callback gets a message and a state as the run proceeds: 1 and 4 along the way, then exactly one of 0, 2
    // and 3. Returns false, and calls nothing, while another run is going on.
    bool check_and_update(QString app_file_name, callback_t callback);
    // True while no run is going on.
    bool check_locks() const;
    // Why the latest run failed (empty when it did not).
    QString failure_reason() const { return last_failure; }

    // The three requests of the update API (paths relative to the server folder's base address). The list's
    // callback gets ok and the list's text, or error and why the list was not taken.
    void get_file_list(std::function<void(request, QString)> callback);
    void get_md5(const QString &path, std::function<void(request, QString)> callback);
    void get_file(const QString &path, std::function<void(request, QByteArray)> callback);

    // Appends one dated line to "update.log" in the program folder.
    void write_update_log(const QString &message) const;

    // True for a plain file name that stays in its folder.
    static bool is_plain_file_name(const QString &name);
    // True for a listed name that lies inside the program folder: a relative path, maybe through sub-folders, with
    // no "." or ".." step, no empty step and no backslash.
    static bool is_name_in_program_folder(const QString &name);
    // The names of the server's file list ("a","b",...), each once, without the program file itself (it is checked
    // on its own at the end of a run). An empty list gives no name; an empty name in a list is kept as "".
    static QStringList list_names(const QString &text, const QString &app_file_name);

    int list_timeout_ms = default_list_timeout_ms;
    int md5_timeout_ms = default_md5_timeout_ms;
    int file_timeout_ms = default_file_timeout_ms;
    qint64 min_file_rate = default_min_file_rate;
    int stall_timeout_ms = default_stall_timeout_ms;
    int rate_window_ms = default_rate_window_ms;
    qint64 min_download_rate = default_min_download_rate;
    int max_list_names = default_max_list_names;
    qint64 list_limit_bytes = default_list_limit_bytes;
    qint64 file_limit_bytes = default_file_limit_bytes;

private:
    // Streams the file of the update API at path into target (open, not committed). The callback gets ok and the
    // MD5 sum of the decoded bytes, or error and the reason.
    void download_to(const QString &path, const std::shared_ptr<QTemporaryFile> &target,
                     std::function<void(request, QString)> callback);
    struct Staged;
    struct Run;
    // A temporary file beside target for its download; none, with the reason, when it cannot be made.
    std::shared_ptr<QTemporaryFile> stage(const QString &target, QString &error) const;
    // Notes the first failed file of the run and why; the run goes on until every file has ended, then fails.
    void fail_file(const std::shared_ptr<Run> &run, const QString &name, const QString &reason);
    void file_step(const std::shared_ptr<Run> &run, const QString &name);
    void file_step_done(const std::shared_ptr<Run> &run, const QString &name);
    void check_application(const std::shared_ptr<Run> &run);
    void download_application(const std::shared_ptr<Run> &run, const QString &server_sum);
    void finish(const std::shared_ptr<Run> &run, const QString &message, state final_state);
    // Puts every downloaded file of the run in place, each old one moved aside first; when one cannot be put in
    // place, those already replaced go back and the reason is given.
    bool put_in_place(const std::shared_ptr<Run> &run, QString &reason);
    // Sends one GET of the update API and hands the finished reply to the handler.
    void get(const QString &path, int timeout, qint64 limit, std::function<void(QNetworkReply *)> handler);
    QNetworkReply *send_get(const QString &path, int timeout, qint64 limit);

    QMap<QString, bool> update_lock;
    // A run is going on (from check_and_update to its final state).
    bool running = false;
    QString last_failure;
    QString soft_folder;
    QDir program_dir;
};
