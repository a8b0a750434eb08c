#pragma once

// The device-key API on the local HTTPS test server: POST /api/get_license with {"modem_ids": ["<decimal>", ...]}
// and the login cookie TANDOR_JWT. Answers 200 with the stored document of the first id, 400 {"message": ...}
// naming the id when none is stored or the request is malformed, and 403 {"message": ...} without the right cookie.
//
//   KeyServer keys(server, "token");
//   keys.set_document(8018622, docs.v3_document({{8018622, key}}));

#include "https_fixture.h"

#include <QByteArray>
#include <QHash>

class KeyServer
{
public:
    static const QString path; // "/api/get_license"

    KeyServer(HttpsFixture &server, const QByteArray &token);

    void set_document(quint32 modem_id, const QByteArray &document) { documents.insert(modem_id, document); }
    // Every request from now on is answered 403, or not at all.
    void set_forbidden(bool on) { forbidden = on; }
    void set_no_answer(bool on) { no_answer = on; }
    // Modem ids asked for, one list per request.
    const QList<QStringList> &asked() const { return asked_ids; }

private:
    HttpsFixture::Reply answer(const HttpsFixture::Request &request);

    QByteArray token;
    QHash<quint32, QByteArray> documents;
    QList<QStringList> asked_ids;
    bool forbidden = false;
    bool no_answer = false;
};
