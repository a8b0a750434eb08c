#pragma once
// The common base of the program's HTTP clients (key documents, login, self-update): the network manager, the
// server's base address, the bearer token, the https flag, four request operations with the program's identification
// headers, an overall deadline and a size limit, and the JSON decoding of reply bodies.
//
// Every request ends by its deadline (timeout_ms for the whole exchange, headers and body together), and a reply
// larger than reply_limit_bytes (announced in Content-Length or counted as it arrives) is aborted at once: a
// server that trickles, stalls after its headers or sends without end cannot hold a request or fill the memory.
//
// The token, its cookie and passwords travel only over HTTPS with the certificate and host checks of the system's
// TLS configuration; plain http is accepted only for a loopback host (`http_api::is_safe_url`). A request to any
// other address is not sent: it fails like a connection that could not be made.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;
class QNetworkRequest;

class http_api
{
public:
    // Outcome of a request: success means HTTP status 200.
    enum request : int
    {
        ok = 0,
        error = 1,
    };

    // Overall deadline of a request.
    static constexpr int default_timeout_ms = 30000;
    // Largest reply body of the JSON and raw-bytes operations (logins and key documents take a few kilobytes).
    static constexpr qint64 default_reply_limit_bytes = 256 * 1024;
    // Name of the cookie that carries the login token to the maker's servers.
    static const QByteArray token_cookie_name;
    // Value of "User-Agent" and "X-Custom-User-Agent" in every request of the program.
    static const QByteArray user_agent;
    // Text of the JSON key or reply that marks a request aborted by its timer.
    static const QString timeout_text;
    // Text of the JSON key or reply that marks a reply aborted for its size.
    static const QString too_large_text;
    // Text of the JSON key or reply that marks a reply whose connection failed before its body was whole.
    static const QString broken_text;

    http_api();
    ~http_api();
    http_api(const http_api &) = delete;
    http_api &operator=(const http_api &) = delete;

    void set_use_https(bool on);

    // Keeps the login token: sent as "authorization: bearer <token>" and as the Secure cookie "TANDOR_JWT" for the
    // domain of the maker's servers (setting "servers/cookie_domain"). An empty token clears both.
    void set_token(const QByteArray &token);
    // Forgets the token and every cookie of the manager.
    void clear_token();

    // Body as a JSON object: on a parse error {"string": body up to its first NUL}; a top-level array gives {}.
    static QJsonObject to_json(const QByteArray &body);
    // Body as a JSON array: on a parse error [body up to its first NUL]; a top-level object gives [object].
    static QJsonArray to_jsonArr(const QByteArray &body);

    // True for https, and for plain http to a loopback host (localhost, 127.0.0.0/8, ::1).
    static bool is_safe_url(const QUrl &url);
    static bool is_loopback_host(const QString &host);

    // The request operations. The URL is used as given; the callback is called exactly once, later, from the event
    // loop. The raw-bytes POST sends no "authorization" header (it authenticates by the manager's cookies).
    void get_template(const QUrl &url, std::function<void(request, QJsonObject)> callback);
    void get_template(const QUrl &url, std::function<void(request, QJsonArray)> callback);
    void post_template(const QUrl &url, const QByteArray &body, std::function<void(request, const QByteArray &)> callback);
    void post_template(const QUrl &url, const QByteArray &body, std::function<void(request, QJsonObject)> callback);

    QString server_url;
    QByteArray jwt;
    // The network manager, made at its first use: the first manager of a process starts Qt's network configuration
    // machinery (its plug-ins and a thread), which the program's start-up need not wait for.
    QNetworkAccessManager &manager();
    bool use_https = false;
    // Overall deadline of the request operations (tests shorten it).
    int timeout_ms = default_timeout_ms;
    // Size limit of a reply body of the request operations (tests lower it).
    qint64 reply_limit_bytes = default_reply_limit_bytes;

protected:
    // A request with "User-Agent" and "X-Custom-User-Agent" set, redirects not followed.
    static QNetworkRequest identified_request(const QUrl &url);
    // Sends the request through manager; an unsafe address is refused with a reply that fails at once, without
    // network access. A timer of abort_ms (none when 0) aborts the reply and marks it timed out; a body larger than
    // limit_bytes (no limit when negative) aborts it and marks it too large.
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &verb, const QByteArray &body, int abort_ms,
                        qint64 limit_bytes);
    // True when the reply was aborted by the timer of send().
    static bool timed_out(const QNetworkReply *reply);
    // True when the reply was aborted for its size.
    static bool too_large(const QNetworkReply *reply);
    // True when the answer had begun (a status came) but its connection failed before the body was whole: closed
    // or reset by the server, a TLS failure mid-way. What came of the body is not the answer, whatever the status
    // said. A reply ended by its own deadline or size limit, or failing before any answer, is not counted here.
    static bool transfer_broken(const QNetworkReply *reply);
    // Moves the deadline of a reply sent with a timer: abort_ms from now.
    static void restart_deadline(QNetworkReply *reply, int abort_ms);
    // The whole body of a finished reply (empty for an aborted one).
    static QByteArray body_of(QNetworkReply *reply);
    // The HTTP status of a finished reply; 0 when no HTTP reply came.
    static int http_status(const QNetworkReply *reply);

private:
    enum class Auth
    {
        Bearer,
        None
    };
    // Calls back with the reply body as a JSON object, marked with the timeout and a status other than 200.
    static void deliver_object(QNetworkReply *reply, std::function<void(request, QJsonObject)> callback);
    QNetworkReply *send_json(const QUrl &url, const QByteArray &verb, const QByteArray &body, Auth auth,
                             const QByteArray &content_type);

    std::unique_ptr<QNetworkAccessManager> network;
};
