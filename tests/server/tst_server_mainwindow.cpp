// Login, logout and self-update through the real main window against the local HTTPS server.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "core/common_definitions.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "dlms/uspd_helper.h"
#include "https_fixture/https_fixture.h"
#include "https_fixture/login_token.h"
#include "https_fixture/update_routes.h"
#include "server/login_dialog.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/timer_steps.h"

namespace tst_server_mainwindow {

using namespace test_login;

namespace {

// Drives the real main window through login, logout and self-update against a local HTTPS server
// and checks labels, message boxes, received requests and files on disk. A test sets the server's
// replies first, then opens a window on settings that point at that server, installs a dialog
// handler and triggers a menu action. Results that come over the network are awaited by polling,
// while effects due before the action returns are compared at once. One server serves the whole
// class, but the window fixture, the request log and the dialog count start anew for each test
// row.
const QString program_name = QStringLiteral("didazadurare_kestor");

// Truncates an existing file and counts a short write as failure. With executable set, the rights
// become exactly read, write and execute for the owner, so a shell script written here can be
// started; otherwise they are left alone.
bool write_file(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes to the file before its rights are changed.
    f.close();
    return !executable ||
           f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A missing or unreadable file reads as empty, so comparing the result with non-empty bytes also
// proves that the file exists.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Filters the recorded boxes by kind and keeps their order. It sees just what was recorded since
// the last MessageBoxes::clear(), which is why tests clear before the action whose boxes they
// count.
QList<MessageBoxes::Record> boxes_of(MessageBoxes::Kind kind)
{
    QList<MessageBoxes::Record> found;
    for (const MessageBoxes::Record &r : MessageBoxes::shown()) {
        if (r.kind == kind)
            found << r;
    }
    return found;
}

// The box of a run whose list the server refused for want of a login: the user is told to log in, and why it failed.
QString not_logged_in_refused_list()
{
    // These are the first two lines of the text. Callers compare with startsWith, so further
    // detail from the server's refusal may follow.
    return QStringLiteral("Пользователь не авторизован. Авторизируйтесь для возможности обновления\n"
                          "Can't get file list - FAULT");
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data supplies the rows for the slot of
// the same name, and init() and cleanup() run around every row, so rows share no window.
class TestServerMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void dialog_login_outcomes_data();
    void dialog_login_outcomes();
    void wrong_password_logs_out_and_reopens_the_dialog();
    void local_server_over_plain_http_gives_no_cloud_link();
    void start_up_login_data();
    void start_up_login();
    void check_updates_before_login();
    void failed_update_tells_why_data();
    void failed_update_tells_why();
    void self_update_swaps_and_restarts();

private:
    // A fresh window on settings that point at the local server.
    void open_window(const std::function<void(QSettings &)> &extra = nullptr);
    QLabel *login_label() const { return f->child<QLabel>("loginLabel"); }
    // The link counts as offered when the panel's rbtnServer widget is enabled.
    bool cloud_link_offered() const { return f->panel()->findChild<QWidget *>("rbtnServer")->isEnabled(); }
    QAction *menu_action(const QString &menu, const QString &text) const;
    // The dialog handler: the first showing is filled in and confirmed, later ones are left open.
    void answer_login_dialog(const QString &login, const QString &password);
    // Opens the window and logs in as user1 through the menu; true once the window says so.
    bool open_window_and_log_in();

    HttpsFixture server;
    // Owns both the window and the program folder (app_dir). The folder exists before
    // open_window() is called, so a test can place program files in it first.
    std::unique_ptr<MainWindowOnSim> f;
    // Counts showings for the dialog handlers and decides which one gets filled in. A test that
    // logs in twice must set it back to 0 in between.
    int dialogs_shown = 0;
};

// The caller must have routed the login request beforehand. Success is read from the label, with
// up to 30 seconds for the reply to arrive; a refused login ends as false after that wait.
bool TestServerMainWindow::open_window_and_log_in()
{
    open_window();
    answer_login_dialog("user1", "pw");
    f->window->findChild<QAction *>("action_authorize")->trigger();
    return QTest::qWaitFor(
        [this] { return login_label()->text() == QStringLiteral("Пользователь user1 авторизован"); }, 30000);
}

void TestServerMainWindow::initTestCase()
{
    QVERIFY(server.start());
    // Has to precede the first request: it makes the default TLS configuration accept the local
    // server's certificate.
    HttpsFixture::trust_in_default_configuration();
}

void TestServerMainWindow::init()
{
    server.clear_requests();
    // Logout is answered in every test by default, so only the tests about login or updates need
    // routes of their own.
    server.route("GET", logout_path, HttpsFixture::Reply::text(200, ""));
    dialogs_shown = 0;
    f = std::make_unique<MainWindowOnSim>();
}

void TestServerMainWindow::cleanup()
{
    // The window goes first, so a box raised while it is torn down is still wiped by the clear
    // that follows and cannot be counted by the next test.
    f.reset();
    MessageBoxes::clear();
}

void TestServerMainWindow::open_window(const std::function<void(QSettings &)> &extra)
{
    // The previous window is destroyed before the settings are written, so it cannot change them
    // afterwards and two windows never exist together.
    f->window.reset();
    {
        QSettings s;
        s.beginGroup(kestor_settings_keys::servers_group);
        s.setValue(kestor_settings_keys::auth_server_key, server.host_port());
        s.setValue(kestor_settings_keys::update_server_key, server.url("/"));
        // The group must end here, or the next key and those set by extra would land inside the
        // servers group.
        s.endGroup();
        // Automatic updates stay off, so an update runs in these tests when the menu asks for it.
        s.setValue("settings_update_soft/EnableAutoUpdate", false);
        if (extra)
            extra(s);
        // Written out, and the QSettings object closed, before the window is built on these
        // values.
        s.sync();
    }
    f->window = std::make_unique<MainWindow>(program_name);
    // Short waits keep each test fast; they are set before the event loop gets its turn in
    // settle().
    f->window->set_near_connection_wait_ms(5);
    f->window->set_close_waits_ms(0, 50);
    MainWindowOnSim::settle();
    // Boxes raised while the window opened are dropped, so a test counts from zero.
    MessageBoxes::clear();
}

// Matches the visible texts exactly, menu title first, then entry. Returns null when no entry
// matches, so a renamed menu text breaks the callers.
QAction *TestServerMainWindow::menu_action(const QString &menu, const QString &text) const
{
    for (QAction *top : f->window->menuBar()->actions()) {
        if (top->text() != menu || !top->menu())
            continue;
        for (QAction *a : top->menu()->actions()) {
            if (a->text() == text)
                return a;
        }
    }
    return nullptr;
}

// Must be installed before the action that opens the dialog. The handler keeps its own copies of
// the login and password and stays in force for later dialogs.
void TestServerMainWindow::answer_login_dialog(const QString &login, const QString &password)
{
    MessageBoxes::set_dialog_handler([this, login, password](QDialog *d) {
        auto *dialog = qobject_cast<Login_Dialog *>(d);
        // A dialog of another type is not counted, because the test for null comes first. For
        // login dialogs the count is compared before it grows: the first sees 0 and is filled in,
        // the second sees 1 and is left alone, leaving the count at 2.
        if (!dialog || dialogs_shown++ > 0)
            return;
        dialog->findChild<QLineEdit *>("lineEdit_login")->setText(login);
        dialog->findChild<QLineEdit *>("lineEdit_pass")->setText(password);
        dialog->findChild<QPushButton *>("pushButton_auth")->click();
    });
}

void TestServerMainWindow::dialog_login_outcomes_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::addColumn<QString>("label");
    // An empty warning marks the row in which the login succeeds.
    QTest::addColumn<QString>("warning");

    QTest::newRow("200 with token") << HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}})
                                    << "Пользователь user1 авторизован"
                                    << "";
    QTest::newRow("200 without token") << HttpsFixture::Reply::json(200, QJsonObject{})
                                       << "Пользователь не авторизован"
                                       << "Ответ сервера не содержит JWT токен";
    // The key is present but its value is no string, which must be treated like a missing token.
    QTest::newRow("200 with a number for the token")
        << HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", 42}}) << "Пользователь не авторизован"
        << "Ответ сервера не содержит JWT токен";
    // The body is well-formed JSON with a valid token at its start, padded with 4 MB of filler.
    // Only its size can be the reason for refusing it.
    QTest::newRow("200 over the size limit")
        << HttpsFixture::Reply::huge_between(200, R"({"TANDOR_JWT":")" + login_token() + R"(","pad":")",
                                             4 * 1024 * 1024, 'x', "\"}", false)
        << "Пользователь не авторизован"
        << "Ответ сервера авторизации слишком большой и был отклонён";
    QTest::newRow("500") << HttpsFixture::Reply::text(500, "") << "Пользователь не авторизован"
                         << "Неизвестная ошибка. Код: 500";
    QTest::newRow("dropped") << HttpsFixture::Reply::dropped() << "Пользователь не авторизован"
                             << "Сервер авторизации недоступен";
}

void TestServerMainWindow::dialog_login_outcomes()
{
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(QString, label);
    QFETCH(QString, warning);

    server.route("POST", login_path, reply);
    open_window();
    QVERIFY(!cloud_link_offered());
    answer_login_dialog("user1", "pw");
    QAction *login = f->window->findChild<QAction *>("action_authorize");
    QVERIFY(login);
    login->trigger();
    // Compared without waiting: the handler has already run by the time trigger() returns.
    QCOMPARE(dialogs_shown, 1);
    // A dropped connection is tried again by the network layer, so a dropped login may arrive more than once.
    QTRY_VERIFY(!server.requests_to("POST", login_path).isEmpty());
    if (warning.isEmpty()) {
        QTRY_COMPARE(login_label()->text(), label);
        // The link was off before the login, so this shows that the token turned it on.
        QVERIFY(cloud_link_offered());
        QVERIFY(boxes_of(MessageBoxes::Kind::Warning).isEmpty());
    } else {
        QTRY_COMPARE(boxes_of(MessageBoxes::Kind::Warning).size(), 1);
        QCOMPARE(boxes_of(MessageBoxes::Kind::Warning).first().title, QStringLiteral("Ошибка авторизации"));
        QCOMPARE(boxes_of(MessageBoxes::Kind::Warning).first().text, warning);
        QCOMPARE(login_label()->text(), label);
        QVERIFY(!cloud_link_offered());
        // These failures do not bring the dialog back; a 401 does, as the wrong-password test
        // shows.
        QCOMPARE(dialogs_shown, 1);
    }
}

void TestServerMainWindow::wrong_password_logs_out_and_reopens_the_dialog()
{
    server.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}}));
    QVERIFY(open_window_and_log_in());
    QVERIFY(cloud_link_offered());

    // A second login from the dialog first logs out, then the server refuses it.
    server.route("POST", login_path, HttpsFixture::Reply::text(401, ""));
    // The first login left the count at 1. Without this reset the handler would take the next
    // dialog for a later showing and never fill it in.
    dialogs_shown = 0;
    MessageBoxes::clear();
    answer_login_dialog("user1", "bad");
    f->window->findChild<QAction *>("action_authorize")->trigger();
    // No waiting here or in the next two checks: the logout has reached the server and the window
    // shows it before trigger() returns, ahead of the reply to the second login.
    QCOMPARE(server.requests_to("GET", logout_path).size(), 1);
    QCOMPARE(login_label()->text(), QStringLiteral("Пользователь не авторизован"));
    QVERIFY(!cloud_link_offered());
    QTRY_COMPARE(boxes_of(MessageBoxes::Kind::Warning).size(), 1);
    QCOMPARE(boxes_of(MessageBoxes::Kind::Warning).first().text, QStringLiteral("Неверный пароль и/или логин"));
    QCOMPARE(dialogs_shown, 2); // the dialog came back
    QCOMPARE(login_label()->text(), QStringLiteral("Пользователь не авторизован"));

    // The token went with the logout: an update check now lacks it and fails as not logged in.
    UpdateFolder folder;
    folder.files = {{program_name, "x"}};
    // The server wants the token that the first login delivered, so the list would be granted if
    // the window still held it.
    folder.required_token = login_token();
    serve_update_folder(server, folder);
    MessageBoxes::clear();
    menu_action("Справка", "Проверить обновления")->trigger();
    QTRY_COMPARE(boxes_of(MessageBoxes::Kind::Critical).size(), 1);
    const QString text = boxes_of(MessageBoxes::Kind::Critical).first().text;
    QVERIFY2(text.startsWith(not_logged_in_refused_list()), qPrintable(text));
}

void TestServerMainWindow::local_server_over_plain_http_gives_no_cloud_link()
{
    HttpsFixture plain(HttpsFixture::Mode::PlainHttp);
    QVERIFY(plain.start());
    plain.route("POST", "/auth", HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}}));
    open_window();
    MessageBoxes::set_dialog_handler([this, &plain](QDialog *d) {
        if (dialogs_shown++ > 0)
            return;
        // With the cloud box unticked, the login goes to the server typed in below and to the path
        // /auth instead of login_path.
        d->findChild<QCheckBox *>("chkCloudTandor")->setChecked(false);
        d->findChild<QLineEdit *>("lineEdit_server")->setText(plain.host_port("127.0.0.1"));
        d->findChild<QLineEdit *>("lineEdit_login")->setText("user1");
        d->findChild<QLineEdit *>("lineEdit_pass")->setText("pw");
        d->findChild<QPushButton *>("pushButton_auth")->click();
    });
    // The token's claims steer the cloud link: taken only from a login over https.
    QTest::ignoreMessage(QtWarningMsg, "Login over plain http: the cloud link is not set up from its token");
    f->window->findChild<QAction *>("action_authorize")->trigger();
    QTRY_COMPARE(login_label()->text(), QStringLiteral("Пользователь user1 авторизован"));
    QCOMPARE(plain.requests_to("POST", "/auth").size(), 1);
}

// A login is expected only when automatic login is on, a password is stored and the host answers
// the ping. The dialog follows its own setting alone, so the second row both shows it and logs in.
void TestServerMainWindow::start_up_login_data()
{
    QTest::addColumn<bool>("auto_login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ping_answers");
    QTest::addColumn<bool>("show_dialog");
    QTest::addColumn<bool>("logs_in");

    QTest::newRow("automatic, host answers") << true << "pw" << true << false << true;
    QTest::newRow("automatic, host answers, dialog on") << true << "pw" << true << true << true;
    QTest::newRow("automatic, host silent") << true << "pw" << false << true << false;
    QTest::newRow("automatic, no stored password") << true << "" << true << true << false;
    QTest::newRow("manual, dialog on") << false << "pw" << true << true << false;
    QTest::newRow("manual, dialog off") << false << "pw" << true << false << false;
}

void TestServerMainWindow::start_up_login()
{
    QFETCH(bool, auto_login);
    QFETCH(QString, password);
    QFETCH(bool, ping_answers);
    QFETCH(bool, show_dialog);
    QFETCH(bool, logs_in);

    server.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}}));
    {
        SettingsWgt stored;
        // Automatic login is on while the credentials are stored and gets the row's value last, so
        // manual and automatic rows store them in the same way and differ in the flag alone.
        stored.set_auto_login(true);
        stored.set_authorization_params("user1", password);
        stored.set_auto_login(auto_login);
    }
    open_window([show_dialog](QSettings &s) { s.setValue("settings_auth/ShowAuthorzationWindow", show_dialog); });

    // A host that does not answer: a ping that fails, found first on the search path.
    QTemporaryDir fake_dir;
    // Kept for restoring after the call. Nothing between the change and the restore can leave the
    // function early, so later tests do not inherit the fake ping.
    const QByteArray path = qgetenv("PATH");
    if (!ping_answers) {
        QVERIFY(write_file(fake_dir.filePath("ping"), "#!/bin/sh\nexit 1\n", true));
        qputenv("PATH", fake_dir.path().toLocal8Bit() + ':' + path);
    } else if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) {
        // Rows with an answering host rely on the machine's own ping, so they are skipped where
        // there is none.
        QSKIP("no ping program on this machine");
    }
    // Dialogs are only counted, never filled in, so a login that reaches the server can come only
    // from the stored credentials.
    MessageBoxes::set_dialog_handler([this](QDialog *) { ++dialogs_shown; });
    // Created before Authorize(), so that it is watching when the first reply could appear.
    NetworkReplies replies;
    f->window->Authorize();
    qputenv("PATH", path);

    QCOMPARE(dialogs_shown, show_dialog ? 1 : 0);
    if (logs_in) {
        QTRY_COMPARE(login_label()->text(), QStringLiteral("Пользователь user1 авторизован"));
        const HttpsFixture::Request r = server.requests_to("POST", login_path).value(0);
        // Compared byte for byte, so key order and the absence of spaces matter too.
        QCOMPARE(r.body, QByteArray(R"({"login":"user1","password":"pw"})"));
    } else {
        // A login sent, now or on a later turn, would have been answered, and its reply gone, by now.
        QVERIFY(run_queued_calls());
        QVERIFY(replies.all_gone());
        QVERIFY(server.requests_to("POST", login_path).isEmpty());
        QCOMPARE(login_label()->text(), QStringLiteral("Пользователь не авторизован"));
    }
}

void TestServerMainWindow::check_updates_before_login()
{
    UpdateFolder folder;
    folder.files = {{program_name, "new"}};
    // Nobody logs in during this test, so the server refuses the list.
    folder.required_token = "tok";
    serve_update_folder(server, folder);
    open_window();

    QAction *check = menu_action("Справка", "Проверить обновления");
    QVERIFY(check);
    check->trigger();
    // Looked up right after the trigger: the box is up before any reply can be handled.
    auto *progress = f->window->findChild<QMessageBox *>("update_progress_box");
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->windowTitle(), QStringLiteral("Обновление"));
    QCOMPARE(progress->text(), QStringLiteral("Идёт проверка обновлений"));
    // Without buttons the user has nothing to press; the window has to take the box away when the
    // run ends.
    QVERIFY(progress->buttons().isEmpty());

    QTRY_COMPARE(boxes_of(MessageBoxes::Kind::Critical).size(), 1);
    QCOMPARE(boxes_of(MessageBoxes::Kind::Critical).first().title, QStringLiteral("Ошибка обновления"));
    const QString text = boxes_of(MessageBoxes::Kind::Critical).first().text;
    QVERIFY2(text.startsWith(not_logged_in_refused_list()), qPrintable(text));
    QTRY_VERIFY(!f->window->findChild<QMessageBox *>("update_progress_box"));
}

void TestServerMainWindow::failed_update_tells_why_data()
{
    QTest::addColumn<UpdateFolder>("folder");
    QTest::addColumn<HttpsFixture::Reply>("list"); // instead of the true list, when set
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("log_in");

    UpdateFolder folder;
    folder.files = {{program_name, "new"}};
    folder.required_token = login_token();
    QTest::newRow("list over its size limit")
        << folder << HttpsFixture::Reply::huge(200, 1024 * 1024, 'A', false)
        << "Невозможно выполнить обновление\nCan't get file list - FAULT longer than 65536 bytes" << true;
    UpdateFolder many = folder;
    // The folder holds the program plus these 150 names, yet the expected text says 150: the
    // program itself is not counted against the limit of 100.
    for (int i = 0; i < 150; ++i)
        many.extra_names << QStringLiteral("lib%1.so").arg(i);
    QTest::newRow("list of too many names")
        << many << HttpsFixture::Reply()
        << "Невозможно выполнить обновление\nFile list refused: 150 names, at most 100 - FAULT" << true;
    UpdateFolder wrong_sum = folder;
    // The announced sum belongs to other bytes, so the download succeeds and the check afterwards
    // must fail.
    wrong_sum.wrong_md5 = {{program_name, md5_of("another program")}};
    QTest::newRow("program file with another sum")
        << wrong_sum << HttpsFixture::Reply()
        << "Невозможно выполнить обновление\n" + program_name + " update - FAULT checksum mismatch" << true;
    // A companion file that is not the server's fails the run, whether the program is new or current: the box names
    // the file and the reason, and nothing restarts. Without a login (a server that lets anyone list and download),
    // the box says so and still names the file and the reason.
    for (const bool current : {false, true}) {
        UpdateFolder companion = folder;
        // The same bytes that the test installs as the old program, so the sums agree and the
        // program needs no update.
        if (current)
            companion.files[0].second = "#!/bin/sh\nexit 0\n";
        companion.files << qMakePair(QStringLiteral("libextra.so.1"), QByteArray("library"));
        companion.wrong_md5 = {{QStringLiteral("libextra.so.1"), md5_of("another library")}};
        QTest::addRow("companion file with another sum, program %s", current ? "current" : "new")
            << companion << HttpsFixture::Reply()
            << "Невозможно выполнить обновление\nlibextra.so.1 - MD5 sum does not match - FAULT" << true;
        // With no token required, the list and files are served without a login, and the run gets
        // as far as the bad checksum.
        companion.required_token.clear();
        QTest::addRow("companion file with another sum, program %s, not logged in", current ? "current" : "new")
            << companion << HttpsFixture::Reply()
            << "Пользователь не авторизован. Авторизируйтесь для возможности обновления\n"
               "libextra.so.1 - MD5 sum does not match - FAULT"
            << false;
    }
}

void TestServerMainWindow::failed_update_tells_why()
{
    QFETCH(UpdateFolder, folder);
    QFETCH(HttpsFixture::Reply, list);
    QFETCH(QString, text);
    QFETCH(bool, log_in);

    // The installed program must be in place before the check, since its sum decides whether the
    // program counts as current.
    QVERIFY(write_file(QDir(f->app_dir.path()).filePath(program_name), "#!/bin/sh\nexit 0\n", true));
    server.route("POST", login_path,
                 HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}}));
    serve_update_folder(server, folder);
    // Set after serve_update_folder(), so that it replaces the list route made there. Rows holding
    // a default Reply keep the true list.
    if (list.stream_bytes >= 0)
        server.route("GET", "/update/ls/" + folder.folder, list);
    if (log_in)
        QVERIFY(open_window_and_log_in());
    else
        open_window();
    // Drops whatever the login left behind, so the single critical box counted below belongs to
    // the update.
    MessageBoxes::clear();

    menu_action("Справка", "Проверить обновления")->trigger();
    QTRY_COMPARE(boxes_of(MessageBoxes::Kind::Critical).size(), 1);
    QCOMPARE(boxes_of(MessageBoxes::Kind::Critical).first().title, QStringLiteral("Ошибка обновления"));
    QCOMPARE(boxes_of(MessageBoxes::Kind::Critical).first().text, text);
    QTRY_VERIFY(!f->window->findChild<QMessageBox *>("update_progress_box"));
    // A failed run leaves nothing behind: no new program waiting to be swapped in, no companion
    // file and no offer to restart.
    QVERIFY(!QFile::exists(QDir(f->app_dir.path()).filePath(program_name + ".tmp")));
    QVERIFY(!QFile::exists(QDir(f->app_dir.path()).filePath("libextra.so.1")));
    QVERIFY(!f->window->findChild<QMessageBox *>("update_done_box"));
}

void TestServerMainWindow::self_update_swaps_and_restarts()
{
    const QString dir = f->app_dir.path();
    const QString program = QDir(dir).filePath(program_name);
    const QString marker = QDir(dir).filePath("started.txt");
    QVERIFY(write_file(program, "#!/bin/sh\nexit 0\n", true));
    // The new program writes how it was started.
    const QByteArray fresh = "#!/bin/sh\nprintf '%s' \"$0\" > \"$(dirname \"$0\")/started.txt\"\n";

    server.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", QString(login_token())}}));
    UpdateFolder folder;
    // Each file has its own destination: the library goes into the program folder, updates.dat
    // into the updates folder, and the program beside the old one as a .tmp file.
    folder.files = {{"libextra.so.1", "library"}, {program_name, fresh}, {"updates.dat", "archive"}};
    folder.required_token = login_token();
    folder.download_delay_ms = 2000; // long enough to see the progress box between its two texts
    serve_update_folder(server, folder);
    QVERIFY(open_window_and_log_in());
    MessageBoxes::clear();

    menu_action("Справка", "Проверить обновления")->trigger();
    // A guarded pointer, because the window may delete the box while the test waits. It then turns
    // null, which ends the wait below and fails the check after it instead of reading freed
    // memory.
    const QPointer<QMessageBox> progress = f->window->findChild<QMessageBox *>("update_progress_box");
    QVERIFY(progress);
    QCOMPARE(progress->text(), QStringLiteral("Идёт проверка обновлений"));
    QTRY_VERIFY(!progress || progress->text() == QStringLiteral("Идёт загрузка обновлений"));
    QVERIFY(progress);
    QMessageBox *done = nullptr;
    // The lookup is repeated at every poll, and the box found last stays in done for the steps
    // below.
    QTRY_VERIFY((done = f->window->findChild<QMessageBox *>("update_done_box")) != nullptr);
    QTRY_VERIFY(done->isVisible());
    QCOMPARE(done->text(), QStringLiteral("Обновление выполнено.\nПриложение будет перезапущено."));
    QVERIFY(!f->window->findChild<QMessageBox *>("update_progress_box") ||
            !f->window->findChild<QMessageBox *>("update_progress_box")->isVisible());
    QVERIFY(boxes_of(MessageBoxes::Kind::Critical).isEmpty());
    QCOMPARE(read_file(QDir(dir).filePath("libextra.so.1")), QByteArray("library"));
    QCOMPARE(read_file(QDir(USPD_Helper::get_path_for_updates()).filePath("updates.dat")), QByteArray("archive"));
    // Until the box is acknowledged the new program only waits as .tmp, and the missing marker
    // shows that it has not been started.
    QCOMPARE(read_file(program + ".tmp"), fresh);
    QVERIFY(!QFile::exists(marker));

    // Acknowledged: the new program is swapped in, started by its absolute path, and the window closes.
    f->window->show();
    QVERIFY(!done->buttons().isEmpty());
    done->buttons().first()->click();
    QTRY_VERIFY(QFile::exists(marker));
    // Polled again, because the shell creates the marker before printf fills it, so an existing
    // file may still be empty for a moment.
    QTRY_COMPARE(read_file(marker), program.toUtf8());
    QCOMPARE(read_file(program), fresh);
    // The swap keeps the old program under .tmp.tmp instead of deleting it.
    QCOMPARE(read_file(program + ".tmp.tmp"), QByteArray("#!/bin/sh\nexit 0\n"));
    QVERIFY(!f->window->isVisible());
}

} // namespace tst_server_mainwindow

// The test class with Q_OBJECT is defined in this .cpp, so the .moc include below is needed for
// its slots to be known to QtTest.
KESTOR_TEST_MAIN(tst_server_mainwindow::TestServerMainWindow)
#include "tst_server_mainwindow.moc"
