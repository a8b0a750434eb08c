#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login form of the authorization server: the maker's cloud with its fixed host, or a local NB-Fi server the
// user names. It checks that login and password are filled in and is accepted; the main window does the login.
class Login_Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Login_Dialog(QWidget *parent = nullptr);

    QString login() const;
    QString password() const;
    QString server_name() const;
    bool is_auto_login() const;
    bool is_tandor_cloud() const;
    bool is_use_https() const;
    // The text shown when a login over plain http to another computer is asked for.
    static QString plain_http_refused_text();

public slots:
    void set_login_params(const QString &login, const QString &password);
    // Sets the auto-login box without reporting the change.
    void set_is_auto_login_checkbox(bool checked);
    void setEnabled_server(bool enabled);
    void btn_auth_clicked();
    void checkCloudTandor_checked(int state);

signals:
    void is_autologin_param_changed(bool);
    void request_saved_params_to_login();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *label = nullptr;
    QLineEdit *lineEdit_server = nullptr;
    QCheckBox *chkCloudTandor = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *lineEdit_login = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *lineEdit_pass = nullptr;
    QCheckBox *chk_use_https = nullptr;
    QPushButton *pushButton_auth = nullptr;
    QCheckBox *chk_auto_login = nullptr;
};
