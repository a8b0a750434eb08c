/*
 * Turns a URL, an optional body and a callback into one HTTP exchange and hands the callback a
 * verdict with the decoded answer. The get and post operations go through send_json, which adds
 * the headers, and then send, which checks the address and attaches the size and deadline
 * watchers. A watcher marks the reply with a dynamic property before aborting it, and the handler
 * of finished reads these marks, the HTTP status and the Qt error to tell the outcomes apart. The
 * bearer header is built from the stored token when a request is made, so set_token has to come
 * first.
 */
#include "server/http_api.h"

#include "core/common_definitions.h"
#include "server/server_log.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

const QByteArray http_api::token_cookie_name = QByteArrayLiteral("TANDOR_JWT");
const QByteArray http_api::user_agent = QByteArrayLiteral("Kestor didazadurare");
const QString http_api::timeout_text = QStringLiteral("http request timeout");
const QString http_api::too_large_text = QStringLiteral("http reply too large");
const QString http_api::broken_text = QStringLiteral("http transfer broken");

namespace {

// Both aborts end in the same Qt error, so these properties on the reply are what tells a deadline
// from a size limit. A property that was never set reads as false.
const char timed_out_property[] = "kestor_timed_out";
const char too_large_property[] = "kestor_too_large";
const char deadline_name[] = "kestor_deadline";

// Both size watchers in send may call this for one reply; the mark left by the first call turns
// later ones into no-ops, so the warning is logged once.
void abort_too_large(QNetworkReply *reply, qint64 size, qint64 limit)
{
    if (reply->property(too_large_property).toBool())
        return;
    qCWarning(lcServer) << "Reply from" << reply->url().host() << "aborted: its body of at least" << size
                        << "bytes is over the limit of" << limit << "bytes";
    // The mark has to be set before the abort: abort() emits finished at once, and the handlers
    // run inside that call and read it.
    reply->setProperty(too_large_property, true);
    reply->abort();
}

// The body as text up to its first NUL byte.
QString text_up_to_nul(const QByteArray &body)
{
    const int nul = body.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? body : body.left(nul));
}

// An address that makes the manager fail at once, without touching the network.
const QUrl refused_url(QStringLiteral("kestor-refused:unsafe"));

} // namespace

QByteArray http_api::body_of(QNetworkReply *reply)
{
    // An aborted reply is closed and holds nothing to read.
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

http_api::http_api() = default;

http_api::~http_api() = default;

QNetworkAccessManager &http_api::manager()
{
    if (!network)
        network = std::make_unique<QNetworkAccessManager>();
    return *network;
}

void http_api::set_use_https(bool on)
{
    use_https = on;
}

void http_api::set_token(const QByteArray &token)
{
    // The old token and cookie go first, even when the new token is empty, so no cookie of an
    // earlier login remains beside the new one.
    clear_token();
    if (token.isEmpty())
        return;
    jwt = token;
    QNetworkCookie cookie(token_cookie_name, token);
    cookie.setDomain(cookie_domain());
    cookie.setPath(QStringLiteral("/"));
    // Qt's cookie jar sends a Secure cookie only with https requests, so plain http to a loopback
    // host goes without it.
    cookie.setSecure(true);
    cookie.setHttpOnly(true);
    manager().cookieJar()->insertCookie(cookie);
}

void http_api::clear_token()
{
    jwt.clear();
    // A fresh jar holds no cookie; the manager deletes the old one. A manager not made yet has a fresh jar anyway.
    if (network)
        network->setCookieJar(new QNetworkCookieJar);
}

QJsonObject http_api::to_json(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonObject{{QStringLiteral("string"), text_up_to_nul(body)}};
    return doc.object();
}

QJsonArray http_api::to_jsonArr(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonArray{text_up_to_nul(body)};
    if (doc.isArray())
        return doc.array();
    return QJsonArray{doc.object()};
}

bool http_api::is_loopback_host(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses only literal addresses and does no name lookup, so any other name gives
    // a null address and counts as not loopback, whatever it resolves to.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool http_api::is_safe_url(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && is_loopback_host(url.host());
}

QNetworkRequest http_api::identified_request(const QUrl &url)
{
    QNetworkRequest req(url);
    req.setRawHeader("User-Agent", user_agent);
    req.setRawHeader("X-Custom-User-Agent", user_agent);
    // A redirect comes back as its own 3xx reply, which the handlers report as an error. Following
    // it inside Qt would reach an address that the check in send has not seen.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return req;
}

QNetworkReply *http_api::send(const QNetworkRequest &req, const QByteArray &verb, const QByteArray &body, int abort_ms,
                              qint64 limit_bytes)
{
    QNetworkRequest checked(req);
    if (!is_safe_url(req.url())) {
        qCWarning(lcServer) << "Request refused: plain http is used only on this computer, host"
                            << req.url().host();
        // The caller still gets a reply whose finished signal fires, so a refusal takes the
        // ordinary error path: no status came, and the JSON handlers report the http code as
        // invalid.
        checked.setUrl(refused_url);
    }
    QNetworkReply *reply = manager().sendCustomRequest(checked, verb, body);
    // A limit of 0 allows no body byte, and only a negative one switches the watchers off. With
    // 262144 a body of exactly that size passes and one of 262145 is aborted.
    if (limit_bytes >= 0) {
        // The announced length is checked as soon as the headers are in, the bytes as they come.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit_bytes] {
            // A reply without Content-Length, such as a chunked one, gets past this test and is
            // stopped by the byte count below.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > limit_bytes)
                abort_too_large(reply, length.toLongLong(), limit_bytes);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit_bytes](qint64 received, qint64) {
            if (received > limit_bytes)
                abort_too_large(reply, received, limit_bytes);
        });
    }
    if (abort_ms > 0) {
        auto *timer = new QTimer(reply);
        timer->setObjectName(QLatin1String(deadline_name));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply] {
            qCWarning(lcServer) << "Request to" << reply->url().host() << "ended by its deadline";
            reply->setProperty(timed_out_property, true);
            reply->abort();
        });
        // A finished reply lives on until its deferred deletion; a timer still running then could
        // mark a completed answer as timed out.
        QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
        timer->start(abort_ms);
    }
    return reply;
}

void http_api::restart_deadline(QNetworkReply *reply, int abort_ms)
{
    // A reply sent with an abort_ms of 0 has no such timer and is left alone. start() discards the
    // time left: with 5 s of 30 s remaining, a call with 30000 gives 30 s from now, not 35.
    auto *timer = reply->findChild<QTimer *>(QLatin1String(deadline_name), Qt::FindDirectChildrenOnly);
    if (timer && !reply->isFinished())
        timer->start(abort_ms);
}

bool http_api::too_large(const QNetworkReply *reply)
{
    return reply->property(too_large_property).toBool();
}

bool http_api::timed_out(const QNetworkReply *reply)
{
    return reply->property(timed_out_property).toBool();
}

bool http_api::transfer_broken(const QNetworkReply *reply)
{
    // Aborts by the deadline or the size limit raise OperationCanceledError (5), which would pass
    // the test below 200, so they are ruled out here. RemoteHostClosedError (2) after a status of
    // 200 counts as broken, ContentNotFoundError (203) with a 404 does not.
    if (reply->error() == QNetworkReply::NoError || timed_out(reply) || too_large(reply) || http_status(reply) == 0)
        return false;
    // Only a failure of the connection (below 200) or of the transfer's own framing counts. Qt reports the HTTP
    // statuses 4xx and 5xx as errors too (content, protocol and server errors): such an answer came whole.
    return int(reply->error()) < 200 || reply->error() == QNetworkReply::ProtocolFailure;
}

int http_api::http_status(const QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

QNetworkReply *http_api::send_json(const QUrl &url, const QByteArray &verb, const QByteArray &body, Auth auth,
                                   const QByteArray &content_type)
{
    QNetworkRequest req = identified_request(url);
    if (auth == Auth::Bearer)
        req.setRawHeader("authorization", QByteArrayLiteral("bearer ") + jwt);
    if (verb == "POST") {
        req.setRawHeader("Content-Type", content_type);
        req.setRawHeader("Content-Length", QByteArray::number(body.size()));
    }
    return send(req, verb, body, timeout_ms, reply_limit_bytes);
}

void http_api::deliver_object(QNetworkReply *reply, std::function<void(request, QJsonObject)> callback)
{
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, callback = std::move(callback)] {
        const int status = http_status(reply);
        reply->deleteLater();
        if (too_large(reply)) {
            // Whatever came of the body is cut off: nothing of it is handed on.
            QJsonObject obj{{QStringLiteral("string"), too_large_text}};
            if (status == 0)
                obj[QStringLiteral("http code")] = QStringLiteral("invalid");
            else
                obj[QStringLiteral("http code")] = status;
            callback(error, obj);
            return;
        }
        if (transfer_broken(reply)) {
            callback(error,
                     QJsonObject{{QStringLiteral("string"), broken_text}, {QStringLiteral("http code"), status}});
            return;
        }
        QJsonObject obj = to_json(body_of(reply));
        if (timed_out(reply))
            obj[QStringLiteral("string")] = timeout_text;
        if (status == 0) {
            obj[QStringLiteral("http code")] = QStringLiteral("invalid");
            callback(error, obj);
        } else if (status == 200) {
            callback(ok, obj);
        } else {
            // The key is added to the server's own object: a 404 with {"code": 7} arrives as error
            // with {"code": 7, "http code": 404}. A key of that name in the body is overwritten.
            obj[QStringLiteral("http code")] = status;
            callback(error, obj);
        }
    });
}

void http_api::get_template(const QUrl &url, std::function<void(request, QJsonObject)> callback)
{
    deliver_object(send_json(url, "GET", QByteArray(), Auth::Bearer, QByteArray()), std::move(callback));
}

// An array has no keys, so the status follows as two trailing elements: a 404 with [7] arrives as
// [7, "http code", 404]. With status 200 nothing about the status is appended.
void http_api::get_template(const QUrl &url, std::function<void(request, QJsonArray)> callback)
{
    QNetworkReply *reply = send_json(url, "GET", QByteArray(), Auth::Bearer, QByteArray());
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, callback = std::move(callback)] {
        const int status = http_status(reply);
        reply->deleteLater();
        if (too_large(reply)) {
            QJsonArray arr{too_large_text, QStringLiteral("http code")};
            if (status == 0)
                arr.append(QStringLiteral("invalid"));
            else
                arr.append(status);
            callback(error, arr);
            return;
        }
        if (transfer_broken(reply)) {
            callback(error, QJsonArray{broken_text, QStringLiteral("http code"), status});
            return;
        }
        QJsonArray arr = to_jsonArr(body_of(reply));
        if (timed_out(reply))
            arr.append(timeout_text);
        if (status == 0) {
            arr.append(QStringLiteral("http code"));
            arr.append(QStringLiteral("invalid"));
            callback(error, arr);
        } else if (status == 200) {
            callback(ok, arr);
        } else {
            arr.append(QStringLiteral("http code"));
            arr.append(status);
            callback(error, arr);
        }
    });
}

// The answer is passed on as raw bytes. A status other than 200 is appended as text: "denied" with
// a 403 becomes "denied http code: 403".
void http_api::post_template(const QUrl &url, const QByteArray &body,
                             std::function<void(request, const QByteArray &)> callback)
{
    QNetworkReply *reply = send_json(url, "POST", body, Auth::None, QByteArrayLiteral("application/json"));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, callback = std::move(callback)] {
        reply->deleteLater();
        if (too_large(reply)) {
            callback(error, too_large_text.toUtf8());
            return;
        }
        // The marks are tested before the status because the headers may have brought a 200 before
        // the abort, while the body is then empty.
        if (timed_out(reply)) {
            callback(error, timeout_text.toUtf8());
            return;
        }
        if (transfer_broken(reply)) {
            callback(error, broken_text.toUtf8());
            return;
        }
        const QByteArray answer = body_of(reply);
        const int status = http_status(reply);
        if (status == 0)
            callback(error, answer + " http code: invalid");
        else if (status == 200)
            callback(ok, answer);
        else
            callback(error, answer + " http code: " + QByteArray::number(status));
    });
}

// Sends raw bytes but expects JSON back, so the answer goes through deliver_object and gets the
// same error keys as a JSON GET.
void http_api::post_template(const QUrl &url, const QByteArray &body, std::function<void(request, QJsonObject)> callback)
{
    deliver_object(send_json(url, "POST", body, Auth::Bearer, QByteArrayLiteral("application/octet-stream")),
                   std::move(callback));
}
