/*
 * Answers device-key requests from a table in memory. The constructor hooks one POST route onto
 * the HTTPS fixture, and each request is then logged, checked and answered in a fixed order. The
 * handler captures `this`, so the object must stay alive while the fixture can still call the
 * route. The two switches are read at request time, so a test can flip them between requests.
 */
#include "key_server.h"

#include <QJsonArray>
#include <QJsonObject>

const QString KeyServer::path = QStringLiteral("/api/get_license");

KeyServer::KeyServer(HttpsFixture &server, const QByteArray &token_) : token(token_)
{
    server.route("POST", path, [this](const HttpsFixture::Request &request) { return answer(request); });
}

HttpsFixture::Reply KeyServer::answer(const HttpsFixture::Request &request)
{
    const auto message = [](int status, const QString &text) {
        return HttpsFixture::Reply::json(status, QJsonObject{{QStringLiteral("message"), text}});
    };
    QStringList ids;
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    const QJsonValue list = body.object().value(QStringLiteral("modem_ids"));
    bool well_formed = body.isObject() && list.isArray() && request.header("Content-Type") == "application/json" &&
                       request.header("Content-Length") == QByteArray::number(request.body.size());
    for (const QJsonValue &id : list.toArray()) {
        well_formed = well_formed && id.isString();
        ids << id.toString();
    }
    // Logged before the checks, so unanswered, refused and malformed requests count too.
    asked_ids << ids;
    if (no_answer)
        return HttpsFixture::Reply::no_answer();
    // An empty stored token refuses the request whatever cookie it carries.
    if (forbidden || token.isEmpty() || request.cookie("TANDOR_JWT") != token)
        return message(403, QStringLiteral("Access denied"));
    if (!well_formed || ids.isEmpty())
        return message(400, QStringLiteral("Bad request"));
    bool ok = false;
    const quint32 id = ids.first().toUInt(&ok);
    if (!ok || !documents.contains(id))
        return message(400, QStringLiteral("License not found for modem_ids:\n") + ids.first());
    return HttpsFixture::Reply::text(200, documents.value(id));
}
