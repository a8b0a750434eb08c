/*
 * Drives Login_Dialog the way a user would, through its child widgets, and checks its getters, its
 * signals and the message boxes it raises. Each test function or data row gets a new dialog and an
 * empty message box record, so no state carries over between them. The default server is written
 * to the settings once, before the first dialog is built, because the dialog shows it in cloud
 * mode. The dialog has two modes, cloud and local server, and the cloud check box switches between
 * them, changing which fields are enabled and what they hold.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "core/common_definitions.h"
#include "core/message_boxes.h"
#include "server/login_dialog.h"

namespace tst_login_dialog {

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void initial_form();
    void button_checks_login_and_password_data();
    void button_checks_login_and_password();
    void local_server_mode_and_back();
    void plain_http_to_another_computer_is_refused_with_its_reason_data();
    void plain_http_to_another_computer_is_refused_with_its_reason();
    void auto_login_box_reports_only_user_changes();
    void closing_rejects();

private:
    // Finds a widget by its object name and type, so renaming one in the dialog ends the whole run
    // here with the name printed, instead of a null pointer being used later. The dialog owns the
    // widget; the pointer is good until init() replaces the dialog.
    template <typename T> T *child(const char *name) const
    {
        T *w = dialog->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("login dialog has no %s", name);
        return w;
    }
    std::unique_ptr<Login_Dialog> dialog;
};

void TestLoginDialog::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor login dialog test"));
    // Must be set before any dialog is used: several tests click a button that raises a message
    // box, and nobody is there to close it.
    MessageBoxes::set_automatic(true);
    QSettings s;
    s.setValue(kestor_settings_keys::servers_group + '/' + kestor_settings_keys::auth_server_key,
               QStringLiteral("localhost:4443"));
}

// The record is cleared before the dialog is built, so a box raised during construction would
// count against the test.
void TestLoginDialog::init()
{
    MessageBoxes::clear();
    dialog = std::make_unique<Login_Dialog>();
}

void TestLoginDialog::initial_form()
{
    QCOMPARE(dialog->objectName(), QStringLiteral("Server_Login_Dialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Авторизация"));
    QVERIFY(dialog->isModal());
    // The width is fixed at 369, while the height may grow from 185 to 195.
    QCOMPARE(dialog->minimumSize(), QSize(369, 185));
    QCOMPARE(dialog->maximumSize(), QSize(369, 195));
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));

    QCOMPARE(child<QLabel>("label")->text(), QStringLiteral("Сервер NB-Fi"));
    QCOMPARE(child<QLabel>("label_2")->text(), QStringLiteral("Логин"));
    QCOMPARE(child<QLabel>("label_3")->text(), QStringLiteral("Пароль"));
    QCOMPARE(child<QLineEdit>("lineEdit_server")->text(), QStringLiteral("localhost:4443"));
    // In cloud mode the server is shown but cannot be edited.
    QVERIFY(!child<QLineEdit>("lineEdit_server")->isEnabled());
    QCOMPARE(child<QLineEdit>("lineEdit_pass")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QCheckBox>("chkCloudTandor")->text(), QStringLiteral("Облако Тандор"));
    QVERIFY(dialog->is_tandor_cloud());
    QCOMPARE(child<QCheckBox>("chk_use_https")->text(), QStringLiteral("Использовать https"));
    // Off and locked in cloud mode. This does not mean plain http: the address rules for logins
    // give the default host https whatever this box says.
    QVERIFY(!dialog->is_use_https());
    QVERIFY(!child<QCheckBox>("chk_use_https")->isEnabled());
    QCOMPARE(child<QPushButton>("pushButton_auth")->text(), QStringLiteral("Авторизоваться"));
    QCOMPARE(child<QCheckBox>("chk_auto_login")->text(), QStringLiteral("Авторизовываться автоматически"));
    QVERIFY(!dialog->is_auto_login());
    QVERIFY(child<QCheckBox>("chk_auto_login")->isEnabled());
    QCOMPARE(dialog->server_name(), QStringLiteral("localhost:4443"));
}

void TestLoginDialog::button_checks_login_and_password_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("both filled") << "user1"
                                 << "pw" << true;
    // The texts are not trimmed, so a single space is enough to pass the check.
    QTest::newRow("spaces count as filled") << " "
                                            << " " << true;
    QTest::newRow("empty login") << ""
                                 << "pw" << false;
    QTest::newRow("empty password") << "user1"
                                    << "" << false;
}

void TestLoginDialog::button_checks_login_and_password()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, accepted);

    QSignalSpy accepted_spy(dialog.get(), &QDialog::accepted);
    QVERIFY(accepted_spy.isValid());
    dialog->set_login_params(login, password);
    // QDialog itself uses 0 for rejected and 1 for accepted, so a result still at -1 after the
    // click proves that the dialog was neither accepted nor rejected.
    dialog->setResult(-1);
    QTest::mouseClick(child<QPushButton>("pushButton_auth"), Qt::LeftButton);
    QCOMPARE(accepted_spy.count(), accepted ? 1 : 0);
    // The fields keep their text even after a refusal, so the user can correct them.
    QCOMPARE(dialog->login(), login);
    QCOMPARE(dialog->password(), password);
    if (accepted) {
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(MessageBoxes::shown().isEmpty());
    } else {
        QCOMPARE(dialog->result(), -1);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Critical);
        QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
        QCOMPARE(MessageBoxes::shown().first().text, QStringLiteral("Поля логина и пароля не могут быть пустыми"));
    }
}

void TestLoginDialog::plain_http_to_another_computer_is_refused_with_its_reason_data()
{
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("local network, http") << false << "192.168.1.10:8080" << false << false;
    QTest::newRow("local network, scheme typed, http") << false << "http://nbfi.lan/" << false << false;
    QTest::newRow("local network, https") << false << "192.168.1.10:8080" << true << true;
    QTest::newRow("this computer, http") << false << "127.0.0.1:8080" << false << true;
    QTest::newRow("localhost, http") << false << "localhost:8080" << false << true;
    QTest::newRow("maker's cloud") << true << QString() << false << true;
}

void TestLoginDialog::plain_http_to_another_computer_is_refused_with_its_reason()
{
    QFETCH(bool, cloud);
    QFETCH(QString, server);
    QFETCH(bool, https);
    QFETCH(bool, accepted);
    // Unchecking the cloud box comes first, because that switch empties the server field and
    // unlocks the https box; text set earlier would be lost. Cloud rows use the dialog as it was
    // built.
    if (!cloud) {
        child<QCheckBox>("chkCloudTandor")->setChecked(false);
        child<QLineEdit>("lineEdit_server")->setText(server);
        child<QCheckBox>("chk_use_https")->setChecked(https);
    }
    // Login and password are filled after the mode switch, which clears them, so the check for
    // empty fields cannot be what refuses the login.
    dialog->set_login_params("user1", "pw");
    QSignalSpy accepted_spy(dialog.get(), &QDialog::accepted);
    QVERIFY(accepted_spy.isValid());
    QTest::mouseClick(child<QPushButton>("pushButton_auth"), Qt::LeftButton);
    QCOMPARE(accepted_spy.count(), accepted ? 1 : 0);
    if (accepted) {
        QVERIFY(MessageBoxes::shown().isEmpty());
        return;
    }
    // The user learns why, instead of a later "server not available".
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка авторизации"));
    QVERIFY(MessageBoxes::shown().first().text.contains(QStringLiteral("только по HTTPS")));
    QCOMPARE(MessageBoxes::shown().first().text, Login_Dialog::plain_http_refused_text());
    // The refused address stays in the field exactly as it was typed.
    QCOMPARE(dialog->server_name(), server);
}

// Follows one dialog from cloud to local server and back, with the login data filled in first so
// that the clearing can be seen.
void TestLoginDialog::local_server_mode_and_back()
{
    QSignalSpy saved(dialog.get(), &Login_Dialog::request_saved_params_to_login);
    QSignalSpy auto_changed(dialog.get(), &Login_Dialog::is_autologin_param_changed);
    QVERIFY(saved.isValid() && auto_changed.isValid());
    dialog->set_login_params("user1", "pw");
    dialog->set_is_auto_login_checkbox(true);

    // Leaving cloud mode empties server, login and password and switches automatic login off and
    // locks it. The box changes here through code, so no change is reported.
    child<QCheckBox>("chkCloudTandor")->setChecked(false);
    QCOMPARE(dialog->server_name(), QString());
    QVERIFY(child<QLineEdit>("lineEdit_server")->isEnabled());
    QCOMPARE(dialog->login(), QString());
    QCOMPARE(dialog->password(), QString());
    QVERIFY(!dialog->is_auto_login());
    QVERIFY(!child<QCheckBox>("chk_auto_login")->isEnabled());
    QVERIFY(child<QCheckBox>("chk_use_https")->isEnabled());
    QCOMPARE(auto_changed.count(), 0); // the settings are not told
    QCOMPARE(saved.count(), 0);

    child<QCheckBox>("chk_use_https")->setChecked(true);
    // Real key events are used, so this also shows that the field accepts typing in local mode.
    QTest::keyClicks(child<QLineEdit>("lineEdit_server"), "127.0.0.1:8443");
    QCOMPARE(dialog->server_name(), QStringLiteral("127.0.0.1:8443"));
    QVERIFY(dialog->is_use_https());

    // Going back restores the default server and drops the local https choice. The dialog does not
    // fill in the saved login itself: it asks for it with one request_saved_params_to_login
    // signal.
    child<QCheckBox>("chkCloudTandor")->setChecked(true);
    QCOMPARE(dialog->server_name(), QStringLiteral("localhost:4443"));
    QVERIFY(!child<QLineEdit>("lineEdit_server")->isEnabled());
    QVERIFY(!dialog->is_use_https());
    QVERIFY(!child<QCheckBox>("chk_use_https")->isEnabled());
    QVERIFY(child<QCheckBox>("chk_auto_login")->isEnabled());
    QCOMPARE(saved.count(), 1);
}

// Setting the box from code is silent, so loading a stored value is not reported back as a change.
// A click does report, with the new state: the box was on, so the signal carries false.
void TestLoginDialog::auto_login_box_reports_only_user_changes()
{
    QSignalSpy changed(dialog.get(), &Login_Dialog::is_autologin_param_changed);
    QVERIFY(changed.isValid());
    dialog->set_is_auto_login_checkbox(true);
    QVERIFY(dialog->is_auto_login());
    QCOMPARE(changed.count(), 0);
    QTest::mouseClick(child<QCheckBox>("chk_auto_login"), Qt::LeftButton,
                      {}, child<QCheckBox>("chk_auto_login")->rect().center());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
}

// The fields are filled so that the dialog could have been accepted; closing the window must still
// count as a rejection.
void TestLoginDialog::closing_rejects()
{
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    QVERIFY(accepted.isValid() && rejected.isValid());
    dialog->set_login_params("user1", "pw");
    // QDialog rejects on close only while it is visible, so without show() no rejected signal
    // would come.
    dialog->show();
    QVERIFY(dialog->close());
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(rejected.count(), 1);
}

} // namespace tst_login_dialog

// The moc output is included after the class, which is defined in this .cpp file and in no header.
KESTOR_TEST_MAIN(tst_login_dialog::TestLoginDialog)
#include "tst_login_dialog.moc"
