/*
 * Checks a login token step by step (segments, base64url, JSON, claims), stops at the first
 * failure, and then adapts the broker URL to the login server. Each refusal returns a fresh result
 * holding only the error, so fields filled before the failure do not reach the caller.
 */
#include "server/jwt_parser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>

namespace {

const char url_claim[] = "rabbit_guest_api_connection";

// The broker runs on the login server's host when the token names it "localhost".
QString rewriteHost(const QString &url, const QString &server)
{
    const int at = url.indexOf(QLatin1Char('@'));
    const int after = at + 1; // 0 when there is no "@"
    // Only a URL whose part after the first "@" is exactly "localhost//" is rewritten; others,
    // such as one ending in "localhost:5672//", pass through unchanged.
    if (url.mid(after) != QLatin1String("localhost//"))
        return url;

    QString host = server;
    if (host.startsWith(QLatin1String("http"))) {
        const int scheme_end = host.indexOf(QLatin1String("://"));
        if (scheme_end >= 0)
            host = host.mid(scheme_end + 3);
    }
    QString result = url.left(after) + host + QStringLiteral("//");
    // Cuts the port of the login server: "u:p@localhost//" with the server "host:8080" has become
    // "u:p@host:8080//" here, and the 7 characters from the last colon on are replaced by "//". A
    // colon before the host belongs to the scheme or the credentials and stays.
    const int colon = result.lastIndexOf(QLatin1Char(':'));
    if (colon >= after)
        result.replace(colon, 15, QStringLiteral("//"));
    return result;
}

} // namespace

rabbit_connection_params JWT_Parser::parse_jwt_token(const QByteArray &token, const QString &server)
{
    rabbit_connection_params result;
    const auto refuse = [](const char *why) {
        rabbit_connection_params refused;
        refused.error = QString::fromLatin1(why);
        return refused;
    };

    const QList<QByteArray> segments = token.split('.');
    if (segments.size() != 3)
        return refuse("the login token is not three segments");
    // Without the abort flag Qt skips illegal characters and decodes the rest.
    const QByteArray::FromBase64Result payload = QByteArray::fromBase64Encoding(
        segments.at(1), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload || payload.decoded.isEmpty())
        return refuse("the payload of the login token is not base64url");

    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload.decoded, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !doc.isObject())
        return refuse("the payload of the login token is not a JSON object");
    const QJsonObject o = doc.object();

    const QJsonValue url = o.value(QLatin1String(url_claim));
    if (!url.isString())
        return refuse("the login token names no connection of the cloud service");
    result.url = url.toString();

    const QJsonValue keys = o.value(QLatin1String("apiKeys"));
    // A missing list is accepted and leaves both key fields empty; a JSON null is present but no
    // array, so it is refused.
    if (!keys.isUndefined()) {
        if (!keys.isArray())
            return refuse("the API keys of the login token are not a list");
        for (const QJsonValue &k : keys.toArray()) {
            if (!k.isString())
                return refuse("an API key of the login token is not text");
            result.api_keys.append(k.toString());
        }
    }

    for (const QString &k : qAsConst(result.api_keys))
        result.api_keys_joined += k + QLatin1Char(',');
    // The loop leaves "a,b,", which becomes "a,b"; on an empty string chop does nothing.
    result.api_keys_joined.chop(1);

    result.url = rewriteHost(result.url, server);
    return result;
}
