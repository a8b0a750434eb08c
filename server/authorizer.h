#pragma once

#include "server/login_http.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

// Login parameters handed over with a successful login.
struct auth_conf
{
    QString login;
    QString password;
    QString server;
};
Q_DECLARE_METATYPE(auth_conf)

// Login to and logout from the maker's authorization server; each login result becomes one signal.
class Authorizer : public QObject
{
    Q_OBJECT
public:
    // false makes its HTTP client use no proxy; true keeps the application's default proxy.
    explicit Authorizer(bool use_default_proxy, QObject *parent = nullptr);

    bool is_authorized() const { return authorized_flag; }
    // True when the default authorization host answers one ping (the system "ping", 3 s deadline). Blocks.
    bool ping_server();
    // The URL of the latest login request (its scheme tells whether the login went over https).
    QUrl login_url() const { return QUrl(client.login_url()); }

    // The program that ping_server runs ("ping" from the search path by default).
    void set_ping_program(const QString &program) { ping_program = program; }
    // The wait of a logout for its answer.
    void set_logout_wait_ms(int ms) { client.logout_wait_ms = ms; }
    // The deadline of a login and the size limit of its answer.
    void set_login_deadline_ms(int ms) { client.timeout_ms = ms; }
    void set_reply_limit(qint64 bytes) { client.reply_limit_bytes = bytes; }
    int login_deadline_ms() const { return client.timeout_ms; }
    // The host of the default authorization server without a port.
    static QString default_host_for_ping();

public slots:
    // Starts a login and returns at once; the outcome comes as exactly one of the signals below.
    void Authorize(const QString &login, const QString &password, const QString &server);
    void set_use_https(bool on);
    // Sends the logout request (waiting at most about 5 s), forgets the login here whatever the server answered,
    // then emits logout_successfully().
    void logout();

signals:
    void authorized(auth_conf conf, const QByteArray &jwt);
    void logout_successfully();
    void wrong_password();
    void server_not_available();
    void no_jwt_token_from_server();
    // The server's answer was over its size limit and was refused unread.
    void server_reply_too_large();
    // The connection failed before the server's answer was whole.
    void server_reply_broken();
    void unknown_error(int http_status);
    void ssl_error(int code);

private:
    void forget_login();

    login_http client;
    QString last_login;
    QString last_password;
    QString last_server;
    bool authorized_flag = false;
    QString ping_program = QStringLiteral("ping");
};
