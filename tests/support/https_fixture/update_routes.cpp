#include "update_routes.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

QString md5_of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

void serve_update_folder(HttpsFixture &server, const UpdateFolder &folder)
{
    const QByteArray token = folder.required_token;
    const auto guarded = [token](HttpsFixture::Handler handler) {
        return [token, handler](const HttpsFixture::Request &r) {
            if (!token.isEmpty() && r.header("authorization") != "bearer " + token)
                return HttpsFixture::Reply::text(401, "no token");
            return handler(r);
        };
    };

    QJsonArray names;
    for (const auto &file : folder.files)
        names.append(file.first);
    for (const QString &name : folder.extra_names)
        names.append(name);
    const bool list_fails = folder.list_fails;
    const QByteArray list_body = folder.list_body;
    server.route("GET", QStringLiteral("/update/ls/") + folder.folder,
                 guarded([names, list_fails, list_body](const HttpsFixture::Request &) {
                     if (list_fails)
                         return HttpsFixture::Reply::text(500, "");
                     return list_body.isEmpty() ? HttpsFixture::Reply::json(200, QJsonDocument(names))
                                                : HttpsFixture::Reply::text(200, list_body);
                 }));

    for (const auto &file : folder.files) {
        const QString name = file.first;
        const QByteArray content = file.second;
        QString sum = folder.wrong_md5.value(name, md5_of(content));
        const bool no_sum = folder.without_md5.contains(name);
        server.route("GET", QStringLiteral("/update/md5/") + folder.folder + name,
                     guarded([sum, no_sum](const HttpsFixture::Request &) {
                         return no_sum ? HttpsFixture::Reply::json(200, QJsonObject{{"error", "unknown"}})
                                       : HttpsFixture::Reply::json(200, QJsonObject{{"md5", sum}});
                     }));
        const bool fails = folder.failing_downloads.contains(name);
        const int delay = folder.download_delay_ms;
        server.route("GET", QStringLiteral("/update/") + folder.folder + name,
                     guarded([content, fails, delay](const HttpsFixture::Request &) {
                         HttpsFixture::Reply reply = fails ? HttpsFixture::Reply::text(500, "")
                                                           : HttpsFixture::Reply::text(200, content.toBase64());
                         reply.delay_ms = delay;
                         return reply;
                     }));
    }
}
