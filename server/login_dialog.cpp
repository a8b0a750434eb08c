/*
 * Collects the server, login and password for signing in; it sends nothing itself. The button
 * checks the fields and accepts the dialog, after which the caller can read them through the
 * getters. The cloud checkbox switches between two states: a fixed host with automatic login on
 * offer, or a host typed by the user with a choice of https. Changing it resets the dependent
 * fields, and returning to the cloud asks for the saved credentials by a signal.
 */
#include "server/login_dialog.h"

#include "core/common_definitions.h"
#include "core/message_boxes.h"
#include "server/login_http.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
} // namespace

Login_Dialog::Login_Dialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Server_Login_Dialog"));
    setWindowTitle(tr("Авторизация"));
    setWindowModality(Qt::ApplicationModal);
    resize(369, 185);
    // The width is fixed at 369, while the height may grow by 10 pixels.
    setMinimumSize(369, 185);
    setMaximumSize(369, 195);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto make_label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto make_edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto make_check = [this](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, this);
        c->setObjectName(QLatin1String(name));
        return c;
    };

    label = make_label("label", tr("Сервер NB-Fi"));
    lineEdit_server = make_edit("lineEdit_server");
    chkCloudTandor = make_check("chkCloudTandor", tr("Облако Тандор"));
    label_2 = make_label("label_2", tr("Логин"));
    lineEdit_login = make_edit("lineEdit_login");
    label_3 = make_label("label_3", tr("Пароль"));
    lineEdit_pass = make_edit("lineEdit_pass");
    chk_use_https = make_check("chk_use_https", tr("Использовать https"));
    pushButton_auth = new QPushButton(tr("Авторизоваться"), this);
    pushButton_auth->setObjectName(QStringLiteral("pushButton_auth"));
    chk_auto_login = make_check("chk_auto_login", tr("Авторизовываться автоматически"));

    auto *gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(lineEdit_server, 0, 1);
    gridLayout->addWidget(chkCloudTandor, 0, 3);
    gridLayout->addWidget(label_2, 1, 0);
    gridLayout->addWidget(lineEdit_login, 1, 1);
    gridLayout->addWidget(label_3, 2, 0);
    gridLayout->addWidget(lineEdit_pass, 2, 1);
    auto *verticalLayout = new QVBoxLayout;
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->addLayout(gridLayout);
    verticalLayout->addWidget(chk_use_https);
    verticalLayout->addWidget(pushButton_auth);
    verticalLayout->addWidget(chk_auto_login);
    // Only this outermost layout is given the dialog as parent; addLayout takes ownership of the
    // inner ones.
    auto *verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->addLayout(verticalLayout);

    // Each call places its second widget right after its first, so the pairs must run in chain
    // order. The cloud checkbox is reached last although it sits in the top row.
    setTabOrder(lineEdit_server, lineEdit_login);
    setTabOrder(lineEdit_login, lineEdit_pass);
    setTabOrder(lineEdit_pass, chk_use_https);
    setTabOrder(chk_use_https, pushButton_auth);
    setTabOrder(pushButton_auth, chk_auto_login);
    setTabOrder(chk_auto_login, chkCloudTandor);

    // Initial state: the maker's cloud, its fixed host, https chosen by the login URL itself.
    chkCloudTandor->setChecked(true);
    // The cloud state is set by hand because checkCloudTandor_checked is connected only further
    // down. Connecting it before setChecked would emit request_saved_params_to_login from the
    // constructor, before a caller could be listening.
    lineEdit_server->setEnabled(false);
    chk_use_https->setChecked(false);
    chk_use_https->setEnabled(false);
    lineEdit_pass->setEchoMode(QLineEdit::Password);
    connect(chk_auto_login, &QCheckBox::toggled, this, &Login_Dialog::is_autologin_param_changed);
    lineEdit_server->setText(QString::fromStdString(auth_server()));
    connect(pushButton_auth, &QPushButton::clicked, this, &Login_Dialog::btn_auth_clicked);
    connect(chkCloudTandor, &QCheckBox::stateChanged, this, &Login_Dialog::checkCloudTandor_checked);
    setModal(true);
}

QString Login_Dialog::login() const
{
    return lineEdit_login->text();
}

QString Login_Dialog::password() const
{
    return lineEdit_pass->text();
}

// The text exactly as it stands in the field: the auth_server() host in the cloud state, otherwise
// whatever was typed, without trimming.
QString Login_Dialog::server_name() const
{
    return lineEdit_server->text();
}

bool Login_Dialog::is_auto_login() const
{
    return chk_auto_login->isChecked();
}

bool Login_Dialog::is_tandor_cloud() const
{
    return chkCloudTandor->isChecked();
}

bool Login_Dialog::is_use_https() const
{
    return chk_use_https->isChecked();
}

void Login_Dialog::set_login_params(const QString &login, const QString &password)
{
    lineEdit_login->setText(login);
    lineEdit_pass->setText(password);
}

void Login_Dialog::set_is_auto_login_checkbox(bool checked)
{
    // Blocks the toggled signal, so a change made by the program does not reach
    // is_autologin_param_changed as if the user had clicked. The blocker lifts when the method
    // returns.
    const QSignalBlocker quiet(chk_auto_login);
    chk_auto_login->setChecked(checked);
}

// Lasts only until the cloud checkbox changes, which sets the field's enabled state again.
void Login_Dialog::setEnabled_server(bool enabled)
{
    lineEdit_server->setEnabled(enabled);
}

// Accepts the dialog only when both fields hold text and the login would not go unencrypted to
// another computer. In the other cases a message appears and the dialog stays open with its input
// kept. Text is not trimmed, so a single space counts as filled.
void Login_Dialog::btn_auth_clicked()
{
    if (!lineEdit_login->text().isEmpty() && !lineEdit_pass->text().isEmpty()) {
        // The login client sends a password over plain http only on this computer; say so instead of letting
        // the refused login look like a server that does not answer.
        if (login_http::is_plain_http_to_remote(server_name(), is_use_https())) {
            MessageBoxes::warning(nullptr, tr("Ошибка авторизации"), plain_http_refused_text());
            return;
        }
        accept();
        return;
    }
    MessageBoxes::critical(nullptr, tr("Ошибка"), QStringLiteral("Поля логина и пароля не могут быть пустыми"));
}

QString Login_Dialog::plain_http_refused_text()
{
    // The quoted caption repeats the label that the constructor gives to chk_use_https; a change
    // to one needs the other changed too.
    return tr("Удалённый сервер авторизации принимает вход только по HTTPS: без шифрования логин и пароль "
              "передавались бы открыто. Отметьте «Использовать https» (без HTTPS вход возможен только на сервер "
              "этого компьютера).");
}

// Unchecking clears the credentials along with the host, so those for the cloud are not offered to
// another server. It also switches automatic login off without a signal and disables it.
void Login_Dialog::checkCloudTandor_checked(int state)
{
    if (state == Qt::Unchecked) {
        lineEdit_server->clear();
        lineEdit_server->setEnabled(true);
        lineEdit_login->clear();
        lineEdit_pass->clear();
        set_is_auto_login_checkbox(false);
        chk_auto_login->setEnabled(false);
        chk_use_https->setEnabled(true);
    } else if (state == Qt::Checked) {
        lineEdit_server->setText(QString::fromStdString(auth_server()));
        chk_auto_login->setEnabled(true);
        chk_use_https->setChecked(false);
        chk_use_https->setEnabled(false);
        lineEdit_server->setEnabled(false);
        // Emitted last, so a receiver that answers with set_login_params finds the dialog already
        // in its cloud state. Without an answer, the login and password typed so far remain, and
        // automatic login stays unchecked.
        emit request_saved_params_to_login();
    }
}

// Closing the window counts as cancelling: reject() sets the Rejected result and hides the dialog
// before the event is accepted.
void Login_Dialog::closeEvent(QCloseEvent *event)
{
    reject();
    event->accept();
}
