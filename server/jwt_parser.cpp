#include "server/jwt_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>

namespace {

const char url_claim[] = "rabbit_guest_api_connection";

QString keyText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return v.toVariant().toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// The broker runs on the login server's host when the token names it "localhost".
QString rewriteHost(const QString &url, const QString &server)
{
    const int at = url.indexOf(QLatin1Char('@'));
    const int after = at + 1; // 0 when there is no "@"
    if (url.mid(after) != QLatin1String("localhost//"))
        return url;

    QString host = server;
    if (host.startsWith(QLatin1String("http"))) {
        const int scheme_end = host.indexOf(QLatin1String("://"));
        if (scheme_end >= 0)
            host = host.mid(scheme_end + 3);
    }
    QString result = url.left(after) + host + QStringLiteral("//");
    const int colon = result.lastIndexOf(QLatin1Char(':'));
    if (colon >= after)
        result.replace(colon, 15, QStringLiteral("//"));
    return result;
}

} // namespace

rabbit_connection_params JWT_Parser::parse_jwt_token(const QByteArray &token, const QString &server)
{
    rabbit_connection_params result;

    const QList<QByteArray> segments = token.split('.');
    QByteArray claims;
    for (const QByteArray &segment : segments) {
        const QByteArray decoded =
            QByteArray::fromBase64(segment, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (decoded.contains(url_claim)) {
            claims = decoded;
            break;
        }
    }

    if (!claims.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(claims, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonObject o = doc.object();
            const QJsonValue url = o.value(QLatin1String(url_claim));
            if (url.isString())
                result.url = url.toString();
            const QJsonValue keys = o.value(QLatin1String("apiKeys"));
            if (keys.isArray()) {
                for (const QJsonValue &k : keys.toArray())
                    result.api_keys.append(keyText(k));
            }
        }
    }

    for (const QString &k : qAsConst(result.api_keys))
        result.api_keys_joined += k + QLatin1Char(',');
    result.api_keys_joined.chop(1);

    result.url = rewriteHost(result.url, server);
    return result;
}
