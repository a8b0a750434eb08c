#include "server/login_http.h"

#include "core/common_definitions.h"
#include "server/server_log.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>

#include <memory>

namespace {

bool names_default_host(const QString &text)
{
    const QString host = QString::fromStdString(auth_server());
    return !host.isEmpty() && text.contains(host);
}

} // namespace

login_http::login_http(bool use_default_proxy)
{
    if (!use_default_proxy)
        manager().setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

QString login_http::login_url_for(const QString &server, bool https)
{
    if (names_default_host(server))
        return QStringLiteral("https://") + QString::fromStdString(auth_server()) +
               QStringLiteral("/?action=user-login");
    const QString scheme = https ? QStringLiteral("https:") : QStringLiteral("http:");
    QString url = server;
    const int slashes = url.indexOf(QLatin1String("//"));
    if (url.startsWith(QLatin1String("http")) && slashes >= 0)
        url = scheme + url.mid(slashes); // a scheme typed by the user gives way to the chosen one
    else
        url = scheme + QStringLiteral("//") + url;
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    url += https ? QStringLiteral("?action=user-login") : QStringLiteral("auth");
    return url;
}

bool login_http::is_plain_http_to_remote(const QString &server, bool https)
{
    const QUrl url(login_url_for(server, https), QUrl::TolerantMode);
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty() &&
           !is_loopback_host(url.host());
}

void login_http::set_server(const QString &server)
{
    server_url = login_url_for(server, use_https);
}

QString login_http::logout_url() const
{
    if (server_url.isEmpty())
        return QString();
    QString base;
    if (names_default_host(server_url)) {
        base = server_url.left(server_url.lastIndexOf(QLatin1Char('/')) + 1);
    } else {
        // The logout host is the login host with its first label replaced by "auth". An address or a name without
        // a domain has no such label and stays as it is.
        const QUrl url(server_url);
        QString host = url.host();
        const bool is_address = !QHostAddress(host).isNull();
        const int dot = host.indexOf(QLatin1Char('.'));
        if (!is_address && dot > 0)
            host = QStringLiteral("auth") + host.mid(dot);
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']');
        const QString path = url.path();
        base = url.scheme() + QStringLiteral("://") + host +
               (url.port() >= 0 ? QLatin1Char(':') + QString::number(url.port()) : QString()) +
               path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (!base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
    }
    return base + QStringLiteral("?action=user-logout");
}

QNetworkRequest login_http::api_request(const QUrl &url) const
{
    QNetworkRequest req = identified_request(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("x-requested-with", "XMLHttpRequest");
    return req;
}

void login_http::login(const QJsonObject &credentials, std::function<void(connect, QByteArray, int)> callback)
{
    const QByteArray body = QJsonDocument(credentials).toJson(QJsonDocument::Compact);
    QNetworkRequest req = api_request(QUrl(server_url, QUrl::TolerantMode));
    req.setRawHeader("Content-Length", QByteArray::number(body.size()));
    // The whole login has one deadline, and its answer a size limit: a server that trickles its answer is cut off
    // and reported like one that does not answer, one that sends more than the limit is cut off and reported so.
    QNetworkReply *reply = send(req, "POST", body, timeout_ms, reply_limit_bytes);

    // One report per login: an SSL failure is reported by its own handler and the failed reply says nothing more.
    auto reported = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, callback, reported] {
        reply->deleteLater();
        if (*reported)
            return;
        *reported = true;
        const int status = http_status(reply);
        // An answer cut off for its size is refused whatever its status said: it was never read whole.
        if (too_large(reply)) {
            callback(reply_too_large, QByteArray(), status);
            return;
        }
        // A body cut off by a failed connection is not the server's answer, whatever its status said.
        if (transfer_broken(reply)) {
            qCDebug(lcServer) << "login reply broken off:" << reply->error() << "HTTP Status Code =" << status;
            callback(reply_broken, QByteArray(), status);
            return;
        }
        if (status == 0 || timed_out(reply)) {
            callback(no_reply, QByteArray(), 0);
            return;
        }
        qCDebug(lcServer) << "login reply" << "HTTP Status Code =" << status;
        if (status == 200) {
            const QJsonObject obj = QJsonDocument::fromJson(body_of(reply)).object();
            // Only a non-empty text is a token: a number, null or "" would leave every later call unauthorized
            // while the login looked successful.
            const QJsonValue token = obj.value(QStringLiteral("TANDOR_JWT"));
            if (token.isString() && !token.toString().isEmpty())
                callback(logged_in, token.toString().toLatin1(), status);
            else
                callback(no_token, QByteArray(), status);
        } else if (status == 302 || status == 401) {
            callback(refused, QByteArray(), status);
        } else {
            callback(other_status, QByteArray(), status);
        }
    });
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply, callback, reported](const QList<QSslError> &errors) {
        qCDebug(lcServer) << "SSL ERRORS:";
        for (const QSslError &e : errors) {
            qCDebug(lcServer) << "Error:" << e.errorString();
            qCDebug(lcServer) << "Error certificate:" << e.certificate().subjectDisplayName();
            qCDebug(lcServer) << "Sert num:" << e.certificate().serialNumber();
            qCDebug(lcServer) << "Sert Expiry date:" << e.certificate().expiryDate();
            qCDebug(lcServer) << "Sert version:" << e.certificate().version();
            qCDebug(lcServer) << "=================";
        }
        // The errors are not ignored: the handshake fails.
        if (*reported)
            return;
        *reported = true;
        reply->deleteLater();
        callback(ssl_errors, QByteArray(), errors.isEmpty() ? 0 : static_cast<int>(errors.last().error()));
    });
}

void login_http::logout(std::function<void(connect)> callback)
{
    if (server_url.isEmpty())
        return;
    QNetworkReply *reply =
        send(api_request(QUrl(logout_url(), QUrl::TolerantMode)), "GET", QByteArray(), 0, reply_limit_bytes);
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [](QNetworkReply::NetworkError code) {
        qCDebug(lcServer) << "Reply Error on logout:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    });

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(logout_wait_ms, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    if (reply->isFinished()) {
        const int status = http_status(reply);
        if (status == 200 || status == 401) {
            qCDebug(lcServer) << "Logout ok";
            callback(logged_out);
        } else {
            qCDebug(lcServer) << "Logout error. HTTP Status code:" << status;
        }
    } else {
        qCDebug(lcServer) << "Logout not answered in time";
    }
    // A logout still running is abandoned and reports nothing.
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}
