#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "dlms/uspd_helper.h"
#include "https_fixture/https_fixture.h"
#include "https_fixture/update_routes.h"
#include "server/update_http.h"
#include "support/file_size_limit.h"
#include "support/timer_steps.h"

#include <memory>

namespace tst_update_http {

namespace {

const QString app = QStringLiteral("kestor_app");
const QByteArray old_program = "old program";
const QByteArray new_program = "new program \x01\x02 with binary bytes";
const QByteArray library = "library bytes";
const QByteArray archive = "firmware archive";

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every file under dir (hidden ones too) with its bytes, by relative path; a folder as "<name>/". The log is left out.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(dir).relativeFilePath(path);
        if (name == QLatin1String("update.log"))
            continue;
        if (it.fileInfo().isDir())
            files.insert(name + '/', QByteArray());
        else
            files.insert(name, read(path));
    }
    return files;
}

bool is_final(int state)
{
    return state == update_http::nothing_to_update || state == update_http::all_downloaded ||
           state == update_http::failed;
}

} // namespace

class TestUpdateHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void runs_data();
    void runs();
    void all_or_nothing_data();
    void all_or_nothing();
    void names_in_sub_folders_data();
    void names_in_sub_folders();
    void second_run_refused_while_one_runs();
    void failed_tmp_write_is_a_failure();
    void full_disk_keeps_the_old_files_data();
    void full_disk_keeps_the_old_files();
    void program_listed_twice_keeps_the_run_locked();
    void overlong_list_refused_before_any_download();
    void lists_without_files_data();
    void lists_without_files();
    void program_file_is_streamed_within_its_limits_data();
    void program_file_is_streamed_within_its_limits();
    void stalled_or_trickling_download_ends_data();
    void stalled_or_trickling_download_ends();
    void plain_file_names_data();
    void plain_file_names();

private:
    // Runs the updater to its final state, and on until every reply of the run is gone, so that a late report would
    // have come; returns the states in order ({-1}: the run did not start; -2 last: a reply of the run never ended).
    // `messages`, when given, gets the messages of the states.
    QList<int> run_update(update_http &updater, QStringList *messages = nullptr);

    HttpsFixture server;
    std::unique_ptr<QTemporaryDir> program_dir;
};

void TestUpdateHttp::initTestCase()
{
    QVERIFY(server.start());
    HttpsFixture::trust_in_default_configuration();
}

void TestUpdateHttp::init()
{
    program_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(program_dir->isValid());
    QVERIFY(write(program_dir->filePath(app), old_program));
    QVERIFY(write(program_dir->filePath("libfoo.so"), "old library"));
    QFile::remove(QDir(USPD_Helper::get_path_for_updates()).filePath("updates.dat"));
    server.clear_requests();
}

QList<int> TestUpdateHttp::run_update(update_http &updater, QStringList *messages)
{
    QList<int> states;
    updater.server_url = server.url("/");
    updater.set_soft_folder(u"kestor_didazadurare4/");
    updater.set_program_folder(program_dir->path());
    const NetworkReplies replies;
    const bool started = updater.check_and_update(app, [&states, messages](QString message, update_http::state s) {
        if (messages)
            *messages << message;
        states << s;
    });
    if (!started)
        return {-1};
    if (!QTest::qWaitFor([&] { return std::any_of(states.begin(), states.end(), is_final); }, 60000))
        return states;
    if (!replies.all_gone())
        states << -2;
    return states;
}

void TestUpdateHttp::runs_data()
{
    QTest::addColumn<UpdateFolder>("folder");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QByteArray>("library_after");
    QTest::addColumn<bool>("tmp_written");
    QTest::addColumn<bool>("archive_written");

    UpdateFolder all;
    all.files = {{app, new_program}, {"libfoo.so", library}, {"updates.dat", archive}};
    all.required_token = "tok";
    QTest::newRow("program differs, one library, updates.dat") << all << QList<int>{1, 4, 2} << library << true << true;

    UpdateFolder lib_fails = all;
    lib_fails.failing_downloads = {"libfoo.so"};
    QTest::newRow("library download fails")
        << lib_fails << QList<int>{3} << QByteArray("old library") << false << false;

    UpdateFolder lib_wrong_sum = all;
    lib_wrong_sum.wrong_md5 = {{"libfoo.so", md5_of("something else")}};
    QTest::newRow("library sum differs: not written")
        << lib_wrong_sum << QList<int>{3} << QByteArray("old library") << false << false;

    UpdateFolder current = all;
    current.files[0].second = old_program;
    QTest::newRow("program up to date") << current << QList<int>{4, 0} << library << false << true;

    UpdateFolder only_app;
    only_app.files = {{app, old_program}};
    QTest::newRow("list holds only the program")
        << only_app << QList<int>{4, 0} << QByteArray("old library") << false << false;

    UpdateFolder list_fails = all;
    list_fails.list_fails = true;
    QTest::newRow("list fails") << list_fails << QList<int>{3} << QByteArray("old library") << false << false;

    UpdateFolder no_sum = all;
    no_sum.without_md5 = {app};
    QTest::newRow("no md5 for the program") << no_sum << QList<int>{3} << QByteArray("old library") << false << false;

    UpdateFolder app_fails = all;
    app_fails.failing_downloads = {app};
    QTest::newRow("program download fails")
        << app_fails << QList<int>{1, 3} << QByteArray("old library") << false << false;

    UpdateFolder app_bad_bytes = all;
    app_bad_bytes.wrong_md5 = {{app, md5_of("another program")}};
    QTest::newRow("program bytes do not match")
        << app_bad_bytes << QList<int>{1, 3} << QByteArray("old library") << false << false;

    UpdateFolder upper = all;
    upper.wrong_md5 = {{app, md5_of(old_program).toUpper()}};
    QTest::newRow("upper-case sum never matches")
        << upper << QList<int>{1, 3} << QByteArray("old library") << false << false;

    UpdateFolder unsafe = all;
    unsafe.extra_names = QStringList{"../escape", "/etc/abs", "a\\b", QString()};
    QTest::newRow("names outside the folder fail the run")
        << unsafe << QList<int>{3} << QByteArray("old library") << false << false;

    UpdateFolder wrong_token = all;
    wrong_token.required_token = "other";
    QTest::newRow("token refused") << wrong_token << QList<int>{3} << QByteArray("old library") << false << false;
}

void TestUpdateHttp::runs()
{
    QFETCH(UpdateFolder, folder);
    QFETCH(QList<int>, states);
    QFETCH(QByteArray, library_after);
    QFETCH(bool, tmp_written);
    QFETCH(bool, archive_written);

    serve_update_folder(server, folder);
    update_http updater;
    updater.set_token("tok");
    const QList<int> got = run_update(updater);
    QCOMPARE(got, states);
    QCOMPARE(std::count_if(got.begin(), got.end(), is_final), qsizetype(1));
    QVERIFY(updater.check_locks());

    QCOMPARE(read(program_dir->filePath(app)), old_program); // swapped only by the main window
    QCOMPARE(read(program_dir->filePath("libfoo.so")), library_after);
    QCOMPARE(QFile::exists(program_dir->filePath(app + ".tmp")), tmp_written);
    if (tmp_written)
        QCOMPARE(read(program_dir->filePath(app + ".tmp")), new_program);
    const QString archive_path = QDir(USPD_Helper::get_path_for_updates()).filePath("updates.dat");
    QCOMPARE(QFile::exists(archive_path), archive_written);
    if (archive_written)
        QCOMPARE(read(archive_path), archive);
    QVERIFY(!QFile::exists(program_dir->filePath("updates.dat")));
    QVERIFY(!QFile::exists(QDir(program_dir->path()).filePath("../escape")));

    // Every request carries the identification and the token; names outside the folder are never asked for.
    for (const HttpsFixture::Request &r : server.requests()) {
        QCOMPARE(r.header("User-Agent"), QByteArray("Kestor didazadurare"));
        QCOMPARE(r.header("X-Custom-User-Agent"), QByteArray("Kestor didazadurare"));
        QCOMPARE(r.header("authorization"), QByteArray("bearer tok"));
        QVERIFY2(!r.path.contains("escape") && !r.path.contains("etc/abs") && !r.path.endsWith("/x"), r.target);
    }
    QVERIFY(!read(program_dir->filePath("update.log")).isEmpty());
}

void TestUpdateHttp::all_or_nothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("new_program_on_server");
    for (const bool fresh : {false, true}) {
        const char *program = fresh ? "new program" : "program current";
        for (const char *failure : {"none", "MD5 sum does not match", "cannot be written", "download cut"})
            QTest::addRow("%s, %s", program, failure) << QString::fromLatin1(failure) << fresh;
    }
}

// Three companion files, the last of which fails in one way or another: the run fails, names the file and the
// reason, and the program folder and the update folder are byte for byte what they were. Without a failure they
// are byte for byte the server's set (the new program as its ".tmp" file, for the main window to swap).
void TestUpdateHttp::all_or_nothing()
{
    QFETCH(QString, failure);
    QFETCH(bool, new_program_on_server);
    const QString updates = USPD_Helper::get_path_for_updates();
    QDir(updates).removeRecursively();
    QVERIFY(write(program_dir->filePath("liba.so"), "old a"));
    const QFileDevice::Permissions rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(program_dir->filePath("liba.so"), rights));
    if (failure == "cannot be written") {
        // A folder where the file should go: it cannot be put in place after the others were.
        QVERIFY(QDir(program_dir->path()).mkpath("libz.so"));
        QVERIFY(write(program_dir->filePath("libz.so/inside"), "kept"));
    } else {
        QVERIFY(write(program_dir->filePath("libz.so"), "old z"));
    }
    const QMap<QString, QByteArray> old_program_folder = snapshot(program_dir->path());
    const QMap<QString, QByteArray> old_update_folder = snapshot(updates);

    UpdateFolder folder;
    const QByteArray z = "new z " + QByteArray(20000, 'z');
    folder.files = {{"liba.so", "new a"},
                    {"updates.dat", archive},
                    {app, new_program_on_server ? new_program : old_program},
                    {"libz.so", z}};
    if (failure == "MD5 sum does not match")
        folder.wrong_md5 = {{"libz.so", md5_of("another z")}};
    serve_update_folder(server, folder);
    if (failure == "download cut") {
        // The connection closes halfway through the announced body.
        const QByteArray body = z.toBase64();
        HttpsFixture::Reply cut = HttpsFixture::Reply::text(200, body.left(body.size() / 2));
        cut.announce_length = false;
        cut.headers << qMakePair(QByteArray("Content-Length"), QByteArray::number(body.size()));
        server.route("GET", "/update/kestor_didazadurare4/libz.so", cut);
    }

    update_http updater;
    QStringList messages;
    const QList<int> states = run_update(updater, &messages);
    QVERIFY(!states.isEmpty() && states.first() != -1 && states.last() != -2);
    QCOMPARE(std::count_if(states.begin(), states.end(), is_final), qsizetype(1));
    QVERIFY(updater.check_locks());

    if (failure == "none") {
        QMap<QString, QByteArray> new_program_folder = old_program_folder;
        new_program_folder["liba.so"] = "new a";
        new_program_folder["libz.so"] = z;
        if (new_program_on_server)
            new_program_folder[app + ".tmp"] = new_program;
        QCOMPARE(snapshot(program_dir->path()), new_program_folder);
        // A replaced file keeps its rights.
        QCOMPARE(QFile::permissions(program_dir->filePath("liba.so")) & 0x7077, rights & 0x7077);
        QMap<QString, QByteArray> new_update_folder = old_update_folder;
        new_update_folder["updates.dat"] = archive;
        QCOMPARE(snapshot(updates), new_update_folder);
        QCOMPARE(states.last(),
                 int(new_program_on_server ? update_http::all_downloaded : update_http::nothing_to_update));
        return;
    }
    // A failed run: told as such, with the file and the reason; nothing to restart into. (A file that cannot be put
    // in place is found only when the new program is there too.)
    QCOMPARE(states.last(), int(update_http::failed));
    QVERIFY(!states.contains(update_http::step_done) && !states.contains(update_http::all_downloaded));
    QVERIFY2(messages.last().contains("libz.so") &&
                 messages.last().contains(failure == "download cut" ? QStringLiteral("download failed") : failure),
             qPrintable(messages.last()));
    QCOMPARE(updater.failure_reason(), messages.last());
    QCOMPARE(snapshot(program_dir->path()), old_program_folder);
    QCOMPARE(snapshot(updates), old_update_folder);
}

void TestUpdateHttp::names_in_sub_folders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ends");
    for (const char *ends : {"placed", "a later file fails", "a later file cannot be put in place"}) {
        QTest::addRow("sub-folder, %s", ends) << "plugins/libc.so" << ends;
        QTest::addRow("nested sub-folders, %s", ends) << "plugins/x/y/libc.so" << ends;
        QTest::addRow("existing sub-folder, %s", ends) << "old/libc.so" << ends;
    }
    QTest::newRow("parent folder") << "../x" << "outside";
    QTest::newRow("parent step inside a path") << "plugins/../../x" << "outside";
    QTest::newRow("absolute path") << QDir::temp().filePath("kestor_update_absolute_x") << "outside";
}

// The list names liba.so, a file at `name`, libd.so and the program. A name inside the program folder is placed
// there, its folders made, all or nothing with the other files; a name outside it fails the run, naming the file,
// before anything is fetched. The program folder is compared byte for byte afterwards.
void TestUpdateHttp::names_in_sub_folders()
{
    QFETCH(QString, name);
    QFETCH(QString, ends);
    QVERIFY(QDir(program_dir->path()).mkpath("old"));
    QVERIFY(write(program_dir->filePath("old/libc.so"), "old c"));
    QVERIFY(write(program_dir->filePath("liba.so"), "old a"));
    if (ends == "a later file cannot be put in place") {
        // A folder where libd.so should go: it fails after the sub-folder file was put in place.
        QVERIFY(QDir(program_dir->path()).mkpath("libd.so"));
        QVERIFY(write(program_dir->filePath("libd.so/inside"), "kept"));
    }
    if (QFileInfo(name).isAbsolute())
        QFile::remove(name);
    const QMap<QString, QByteArray> before = snapshot(program_dir->path());

    UpdateFolder folder;
    folder.files = {{"liba.so", "new a"}, {name, "new c"}, {"libd.so", "new d"}, {app, new_program}};
    if (ends == "a later file fails")
        folder.failing_downloads = {"libd.so"};
    serve_update_folder(server, folder);
    update_http updater;
    QStringList messages;
    const QList<int> states = run_update(updater, &messages);
    QVERIFY(std::any_of(states.begin(), states.end(), is_final) && states.last() != -2);
    QVERIFY(updater.check_locks());

    if (ends == "placed") {
        QCOMPARE(states, (QList<int>{update_http::download_started, update_http::step_done,
                                     update_http::all_downloaded}));
        QMap<QString, QByteArray> after = before;
        after["liba.so"] = "new a";
        after["libd.so"] = "new d";
        after[name] = "new c";
        for (QString dir = QFileInfo(name).path(); dir != QLatin1String("."); dir = QFileInfo(dir).path())
            after[dir + '/'] = QByteArray();
        after[app + ".tmp"] = new_program;
        QCOMPARE(snapshot(program_dir->path()), after);
        return;
    }
    // A file that cannot be put in place is found only once the new program is there too.
    QCOMPARE(states.last(), int(update_http::failed));
    QCOMPARE(states.size(), ends == "a later file cannot be put in place" ? 2 : 1);
    const QString named = ends == "outside" ? name : QStringLiteral("libd.so");
    QVERIFY2(messages.last().contains(named), qPrintable(messages.last()));
    QCOMPARE(snapshot(program_dir->path()), before);
    QVERIFY(!QFile::exists(QDir(program_dir->path()).filePath("../x")));
    QVERIFY(!QFile::exists(QDir::temp().filePath("kestor_update_absolute_x")));
    if (ends == "outside") {
        for (const HttpsFixture::Request &r : server.requests())
            QVERIFY2(!r.path.contains("lib"), r.target);
    }
}

void TestUpdateHttp::second_run_refused_while_one_runs()
{
    UpdateFolder folder;
    folder.files = {{app, new_program}, {"libfoo.so", library}};
    folder.download_delay_ms = 300;
    serve_update_folder(server, folder);
    update_http updater;
    updater.server_url = server.url("/");
    updater.set_soft_folder(u"kestor_didazadurare4/");
    updater.set_program_folder(program_dir->path());
    QList<int> first;
    QList<int> second;
    QVERIFY(updater.check_and_update(app, [&](QString, update_http::state s) { first << s; }));
    QVERIFY(!updater.check_locks());
    QVERIFY(!updater.check_and_update(app, [&](QString, update_http::state s) { second << s; }));
    QTRY_VERIFY(std::any_of(first.begin(), first.end(), is_final));
    QCOMPARE(first, (QList<int>{1, 4, 2}));
    QVERIFY(second.isEmpty());
    // Once ended, a new run may start.
    QVERIFY(updater.check_and_update(app, [&](QString, update_http::state s) { second << s; }));
    QTRY_VERIFY(std::any_of(second.begin(), second.end(), is_final));
}

void TestUpdateHttp::failed_tmp_write_is_a_failure()
{
    UpdateFolder folder;
    folder.files = {{app, new_program}};
    serve_update_folder(server, folder);
    // A folder where the new program file would go: the file cannot be written.
    QVERIFY(QDir(program_dir->path()).mkdir(app + ".tmp"));
    update_http updater;
    QCOMPARE(run_update(updater), (QList<int>{1, 3}));
    QCOMPARE(read(program_dir->filePath(app)), old_program);
    QVERIFY(read(program_dir->filePath("update.log")).contains("Can't save download file " + app.toUtf8() + ".tmp"));
}

void TestUpdateHttp::full_disk_keeps_the_old_files_data()
{
    QTest::addColumn<UpdateFolder>("folder");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("name");
    // Smaller than a write buffer: the whole file reaches the disk only when it is saved.
    const QByteArray big(12000, 'b');
    UpdateFolder library_only;
    library_only.files = {{app, old_program}, {"libfoo.so", big}};
    QTest::newRow("library") << library_only << QList<int>{3} << "libfoo.so";
    UpdateFolder program;
    program.files = {{app, big}};
    QTest::newRow("program") << program << QList<int>{1, 3} << app + ".tmp";
}

// A full disk while a file is downloaded: the file of that name stays as it was and the download fails with the
// system's reason.
void TestUpdateHttp::full_disk_keeps_the_old_files()
{
    QFETCH(UpdateFolder, folder);
    QFETCH(QList<int>, states);
    QFETCH(QString, name);
    serve_update_folder(server, folder);
    const QString path = program_dir->filePath(name);
    QVERIFY(write(path, "old bytes"));
    update_http updater;
    QList<int> got;
    {
        FileSizeLimit full(4096);
        if (!full.active())
            QSKIP("the file size limit cannot be set here");
        got = run_update(updater);
    }
    QCOMPARE(got, states);
    QCOMPARE(read(path), QByteArray("old bytes"));
    QCOMPARE(QDir(program_dir->path()).entryList({name + '*'}, QDir::Files | QDir::Hidden), QStringList{name});
    QVERIFY(read(program_dir->filePath("update.log")).contains("write error: File too large"));
    if (states.contains(update_http::failed))
        QVERIFY2(updater.failure_reason().contains("File too large"), qPrintable(updater.failure_reason()));
}

void TestUpdateHttp::program_listed_twice_keeps_the_run_locked()
{
    UpdateFolder folder;
    folder.files = {{app, new_program}, {"libfoo.so", library}};
    folder.extra_names = QStringList{app, QStringLiteral("libfoo.so"), app};
    folder.download_delay_ms = 100;
    serve_update_folder(server, folder);
    update_http updater;
    updater.server_url = server.url("/");
    updater.set_soft_folder(u"kestor_didazadurare4/");
    updater.set_program_folder(program_dir->path());
    QList<int> states;
    QVERIFY(updater.check_and_update(app, [&](QString, update_http::state s) { states << s; }));
    // Until the final state no second run may start, whatever the list holds.
    bool unlocked_early = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const bool final = std::any_of(states.begin(), states.end(), is_final);
            unlocked_early = unlocked_early || (!final && updater.check_locks());
            return final;
        },
        20000));
    QVERIFY(!unlocked_early);
    QCOMPARE(states, (QList<int>{1, 4, 2}));
    QVERIFY(updater.check_locks());
    // Each file once, the program file only as the new program.
    QCOMPARE(server.requests_to("GET", "/update/kestor_didazadurare4/libfoo.so").size(), 1);
    QCOMPARE(server.requests_to("GET", "/update/kestor_didazadurare4/" + app).size(), 1);
    QCOMPARE(read(program_dir->filePath(app)), old_program);
}

void TestUpdateHttp::overlong_list_refused_before_any_download()
{
    UpdateFolder folder;
    folder.files = {{app, new_program}, {"libfoo.so", library}};
    for (int i = 0; i < 150; ++i)
        folder.extra_names << QStringLiteral("lib%1.so").arg(i);
    serve_update_folder(server, folder);
    update_http updater;
    QCOMPARE(run_update(updater), (QList<int>{3}));
    QVERIFY(updater.check_locks());
    QCOMPARE(server.requests().size(), 1); // the list, and nothing after it
    QVERIFY(updater.failure_reason().contains("151 names"));
    QVERIFY(read(program_dir->filePath("update.log")).contains("File list refused"));
    QCOMPARE(read(program_dir->filePath("libfoo.so")), QByteArray("old library"));
}

void TestUpdateHttp::lists_without_files_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("program_on_server");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QString>("message"); // a part of the final message

    QTest::newRow("empty list, program up to date")
        << QByteArray("[]") << old_program << QList<int>{4, 0} << "all file up to date";
    QTest::newRow("empty list, program differs")
        << QByteArray("[]") << new_program << QList<int>{1, 4, 2} << "try reboot";
    QTest::newRow("only the program") << QByteArray("[\"" + app.toUtf8() + "\"]") << old_program << QList<int>{4, 0}
                                      << "all file up to date";
    QTest::newRow("an empty name among real ones") << QByteArray("[\"libfoo.so\",\"\",\"" + app.toUtf8() + "\"]")
                                                   << new_program << QList<int>{3} << "empty file name";
}

// A list that names no file but the program, or none at all, leaves only the program to check; an empty name among
// real ones is a list the server got wrong: refused, naming the fault, before anything is fetched.
void TestUpdateHttp::lists_without_files()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, program_on_server);
    QFETCH(QList<int>, states);
    QFETCH(QString, message);

    UpdateFolder folder;
    folder.files = {{app, program_on_server}, {"libfoo.so", library}};
    folder.list_body = list;
    serve_update_folder(server, folder);
    const QMap<QString, QByteArray> before = snapshot(program_dir->path());
    update_http updater;
    QStringList messages;
    QCOMPARE(run_update(updater, &messages), states);
    QVERIFY(updater.check_locks());
    QVERIFY2(messages.last().contains(message), qPrintable(messages.last()));
    QVERIFY2(!messages.last().contains("outside the program folder"), qPrintable(messages.last()));

    QMap<QString, QByteArray> after = before;
    if (states.last() == update_http::all_downloaded)
        after[app + ".tmp"] = new_program;
    QCOMPARE(snapshot(program_dir->path()), after);
    QVERIFY(server.requests_to("GET", "/update/kestor_didazadurare4/libfoo.so").isEmpty());
    QVERIFY(server.requests_to("GET", "/update/kestor_didazadurare4/").isEmpty());
    if (states == QList<int>{3})
        QCOMPARE(server.requests().size(), 1); // the list, and nothing after it
}

void TestUpdateHttp::program_file_is_streamed_within_its_limits_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<HttpsFixture::Reply>("reply"); // instead of the true file, when set
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("deadline_ms");
    QByteArray large(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (int i = 0; i < large.size(); ++i)
        large[i] = char((qint64(i) * 7919) >> 3);
    QTest::newRow("3 MB program, Base64 decoded as it comes") << large << HttpsFixture::Reply() << QList<int>{1, 4, 2}
                                                               << 30000;
    HttpsFixture::Reply huge = HttpsFixture::Reply::huge(200, 24 * 1024 * 1024);
    QTest::newRow("24 MB over the limit, announced") << new_program << huge << QList<int>{1, 3} << 30000;
    huge.announce_length = false;
    QTest::newRow("24 MB over the limit, not announced") << new_program << huge << QList<int>{1, 3} << 30000;
    QTest::newRow("headers, then silence")
        << new_program << HttpsFixture::Reply::headers_then_silence(200, new_program.toBase64()) << QList<int>{1, 3}
        << 1000;
}

void TestUpdateHttp::program_file_is_streamed_within_its_limits()
{
    QFETCH(QByteArray, content);
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(QList<int>, states);
    QFETCH(int, deadline_ms);
    UpdateFolder folder;
    folder.files = {{app, content}};
    serve_update_folder(server, folder);
    const bool replaced = reply.stream_bytes >= 0 || reply.headers_only;
    if (replaced)
        server.route("GET", "/update/kestor_didazadurare4/" + app, reply);
    update_http updater;
    updater.file_limit_bytes = 8 * 1024 * 1024;
    updater.file_timeout_ms = deadline_ms;
    updater.min_file_rate = 1024 * 1024 * 1024; // the deadline hardly grows with the size here
    // The run ends by the file's data, its size or a deadline of 1 s, not by a deadline of 30 s: before a bound due
    // ahead of that deadline, which starts only when the file is asked for.
    bool ended_within_bound = true;
    const TimeBound bound(25000, [&] { ended_within_bound = updater.check_locks(); });
    // Where the deadline of 1 s ends the run, before a timer of twice that deadline, started as the server takes
    // the file's request (a little after the file's own timer started).
    std::unique_ptr<EndsWithin> deadline;
    QObject context;
    if (deadline_ms < 25000)
        connect(&server, &HttpsFixture::request_received, &context,
                [&deadline, &updater, deadline_ms](const HttpsFixture::Request &request) {
                    if (!deadline && request.path.endsWith(QLatin1String("/") + app))
                        deadline = std::make_unique<EndsWithin>(deadline_ms, 2.0,
                                                                [&updater] { return updater.check_locks(); });
                });
    QCOMPARE(run_update(updater), states);
    QVERIFY(ended_within_bound);
    if (deadline_ms < 25000) {
        QVERIFY(deadline);
        QVERIFY2(deadline->wait(), qPrintable(deadline->report()));
    }
    QVERIFY(updater.check_locks());
    const QString tmp = program_dir->filePath(app + ".tmp");
    if (states.last() == update_http::all_downloaded) {
        QCOMPARE(read(tmp), content);
    } else {
        QVERIFY(!QFile::exists(tmp));
        QVERIFY(!updater.failure_reason().isEmpty());
    }
    QCOMPARE(read(program_dir->filePath(app)), old_program);
}

void TestUpdateHttp::stalled_or_trickling_download_ends_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("set_ms"); // the time that ends the download: no byte for it, or a window of it too slow
    // A large file announced: its deadline by size would be hours away.
    const QByteArray announced(6 * 1024 * 1024, 'A');
    QTest::newRow("headers, then no byte") << HttpsFixture::Reply::headers_then_silence(200, announced)
                                           << QStringLiteral("no data for") << 1000;
    QTest::newRow("one byte every 50 ms") << HttpsFixture::Reply::trickle(200, announced, 50)
                                          << QStringLiteral("slower than") << 1500;
}

void TestUpdateHttp::stalled_or_trickling_download_ends()
{
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(QString, reason);
    UpdateFolder folder;
    folder.files = {{app, new_program}};
    serve_update_folder(server, folder);
    server.route("GET", "/update/kestor_didazadurare4/" + app, reply);
    update_http updater;
    updater.file_limit_bytes = 64 * 1024 * 1024;
    updater.file_timeout_ms = 600000;
    updater.min_file_rate = 1; // the deadline by size is far beyond the test
    updater.stall_timeout_ms = 1000;
    updater.rate_window_ms = 1500;
    updater.min_download_rate = 200;
    // The stall or the slow window ends the download: before a timer of twice that time (and the watch's tenth of
    // it), started as the server takes the file's request (a little after the download's own clock started).
    QFETCH(int, set_ms);
    std::unique_ptr<EndsWithin> ended;
    QObject context;
    connect(&server, &HttpsFixture::request_received, &context,
            [&ended, &updater, set_ms](const HttpsFixture::Request &request) {
                if (!ended && request.path.endsWith(QLatin1String("/") + app))
                    ended = std::make_unique<EndsWithin>(set_ms, 2.0, [&updater] { return updater.check_locks(); });
            });
    QCOMPARE(run_update(updater), (QList<int>{1, 3}));
    QVERIFY(ended);
    QVERIFY2(ended->wait(), qPrintable(ended->report()));
    QVERIFY(updater.check_locks());
    QVERIFY2(updater.failure_reason().contains(reason), qPrintable(updater.failure_reason()));
    QVERIFY(!QFile::exists(program_dir->filePath(app + ".tmp")));
    QCOMPARE(read(program_dir->filePath(app)), old_program);
}

void TestUpdateHttp::plain_file_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("library") << "libQt5Core.so.5" << true;
    QTest::newRow("archive") << "updates.dat" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent path") << "../x" << false;
    QTest::newRow("absolute") << "/usr/bin/x" << false;
    QTest::newRow("sub folder") << "lib/x.so" << false;
    QTest::newRow("backslash") << "..\\x" << false;
}

void TestUpdateHttp::plain_file_names()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(update_http::is_plain_file_name(name), plain);
}

} // namespace tst_update_http

KESTOR_TEST_MAIN(tst_update_http::TestUpdateHttp)
#include "tst_update_http.moc"
