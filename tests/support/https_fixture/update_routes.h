#pragma once
// The self-update API of the update server on an HttpsFixture: the file list of one server folder, the MD5 sum of
// each file and each file in Base64, with switches for the failures a test needs.

#include "https_fixture.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

struct UpdateFolder
{
    QString folder = QStringLiteral("kestor_didazadurare4/");
    // Name and content of each file, in list order.
    QList<QPair<QString, QByteArray>> files;
    // Names listed in addition to the files (names nobody can fetch).
    QStringList extra_names;
    // Files whose download answers 500.
    QSet<QString> failing_downloads;
    // Files whose MD5 request answers 200 without "md5".
    QSet<QString> without_md5;
    // Files whose MD5 sum is given instead of the true one.
    QMap<QString, QString> wrong_md5;
    // When set, every request must carry "authorization: bearer <token>", or it gets 401.
    QByteArray required_token;
    // Answer to the list request instead of the list (e.g. a 500).
    bool list_fails = false;
    // When not empty, the body of the list reply instead of the names above (the files are served all the same).
    QByteArray list_body;
    // Delay of every file download.
    int download_delay_ms = 0;
};

// Installs the routes of the folder on the server (replacing earlier ones of the same paths).
Q_DECLARE_METATYPE(UpdateFolder)

// Installs the routes of the folder on the server (replacing earlier ones of the same paths).
void serve_update_folder(HttpsFixture &server, const UpdateFolder &folder);
// The lower-case hex MD5 sum of the bytes.
QString md5_of(const QByteArray &bytes);
