#pragma once
// The client of the authorization server's login API: the login URL made from the server text the user chose, one
// login request reported through a callback, and the logout request, waited for a bounded time.

#include "server/http_api.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class login_http : public http_api
{
public:
    // Result of a login or a logout.
    enum connect : int
    {
        logged_in = 0,       // HTTP 200 with the token
        no_reply = 1,        // no HTTP reply at all
        refused = 2,         // HTTP 302 or 401
        logged_out = 3,      // the logout answered 200 or 401
        no_token = 4,        // HTTP 200 without the token
        ssl_errors = 5,      // the server's certificate was not accepted
        other_status = 6,    // any other HTTP status
        reply_too_large = 7, // the answer was over the size limit and was refused, whatever its status
        reply_broken = 8,    // the connection failed before the answer was whole, whatever its status
    };

    // Time the logout waits for its answer.
    static constexpr int default_logout_wait_ms = 5000;

    // use_default_proxy false makes both requests bypass every proxy.
    explicit login_http(bool use_default_proxy);

    // Builds the login URL from the server text: the maker's fixed https URL when the text names the default
    // authorization host, otherwise the text with the scheme chosen by use_https.
    void set_server(const QString &server);
    // The login URL that set_server makes of the server text with the given https choice.
    static QString login_url_for(const QString &server, bool https);
    // True when that URL is plain http to another computer: such a login is never sent (the password would cross
    // the network in the clear), so the caller tells the user to choose https.
    static bool is_plain_http_to_remote(const QString &server, bool https);
    QString login_url() const { return server_url; }
    // The logout URL derived from the login URL; empty before the first set_server.
    QString logout_url() const;

    // Sends the object as the login request; the callback gets the result, the token (result 0) and the HTTP
    // status (the last SSL error's code for result 5, 0 for result 1). The request ends by timeout_ms (then
    // result 1); an answer over reply_limit_bytes is cut off (result 7).
    void login(const QJsonObject &credentials, std::function<void(connect, QByteArray, int)> callback);
    // Sends the logout request and returns when it has finished or logout_wait_ms have passed, running pending
    // events meanwhile. The callback gets result 3, before the return, only when the server answered 200 or 401.
    void logout(std::function<void(connect)> callback);

    int logout_wait_ms = default_logout_wait_ms;

private:
    // The headers of both requests.
    QNetworkRequest api_request(const QUrl &url) const;
};
