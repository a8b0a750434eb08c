#pragma once

// Asks the device-key server for the key documents of a list of modems (POST api/get_license with
// {"modem_ids": [...]}), authenticated by the login cookie of its network manager.

#include "server/http_api.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

class LicenseRequester : public QObject, public http_api
{
    Q_OBJECT
public:
    LicenseRequester();

    // One request for the listed modem ids (decimal texts), in the given order.
    void get_licenses(const QStringList &modem_ids);

signals:
    // The whole body of a reply with status 200.
    void license_recieved(const QByteArray &document);
    // Any other outcome: {"string": failure text of the raw-bytes POST}.
    void error_on_request_license(const QJsonObject &error);
};
