#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QString>
#include <QVBoxLayout>

// The login form of the maker's authorization server.
class Login_Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Login_Dialog(QWidget *parent = nullptr) : QDialog(parent)
    {
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(buttons);
    }

    bool is_tandor_cloud() const { return false; }
    bool is_auto_login() const { return auto_login; }
    bool is_use_https() const { return true; }
    QString server_name() const { return QString(); }
    QString login() const { return login_text; }
    QString password() const { return password_text; }

public slots:
    void set_login_params(const QString &login, const QString &password)
    {
        login_text = login;
        password_text = password;
    }
    // Sets the auto-login box without reporting the change.
    void set_is_auto_login_checkbox(bool checked) { auto_login = checked; }

signals:
    void is_autologin_param_changed(bool);
    void request_saved_params_to_login();

private:
    bool auto_login = false;
    QString login_text;
    QString password_text;
};
