#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

// Login parameters handed over with a successful login.
struct auth_conf
{
    QString login;
    QString password;
    QString server;
};
Q_DECLARE_METATYPE(auth_conf)

// Login to and logout from the maker's authorization server.
class Authorizer : public QObject
{
    Q_OBJECT
public:
    // false makes its HTTP client use no proxy; true keeps the application's default proxy.
    explicit Authorizer(bool use_default_proxy, QObject *parent = nullptr)
        : QObject(parent), use_default_proxy(use_default_proxy)
    {
    }

    bool is_authorized() const { return false; }
    bool ping_server() { return false; }

public slots:
    void Authorize(const QString &, const QString &, const QString &) {}
    void set_use_https(bool) {}
    // Sends the logout request and reports the logout at once, without waiting for the answer.
    void logout() { emit logout_successfully(); }

signals:
    void authorized(auth_conf conf, const QByteArray &jwt);
    void logout_successfully();
    void wrong_password();
    void server_not_available();
    void no_jwt_token_from_server();
    void unknown_error(int http_status);
    void ssl_error(int code);

private:
    bool use_default_proxy;
};
