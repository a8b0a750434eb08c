/*
 * Packs the modem ids into a compact JSON body, posts it through http_api and turns the outcome
 * into one of two signals.
 */
#include "server/license_requester.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

LicenseRequester::LicenseRequester() = default;

void LicenseRequester::get_licenses(const QStringList &modem_ids)
{
    QJsonObject body;
    body.insert(QStringLiteral("modem_ids"), QJsonArray::fromStringList(modem_ids));
    const QUrl url(server_url + QStringLiteral("api/") + QStringLiteral("get_license"), QUrl::TolerantMode);
    // The reply may arrive after this object is gone; the QPointer is then null and the callback
    // ends without emitting.
    QPointer<LicenseRequester> self(this);
    post_template(url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                  [self](request outcome, const QByteArray &reply) {
                      if (!self)
                          return;
                      if (outcome == request::ok)
                          emit self->license_recieved(reply);
                      else
                          emit self->error_on_request_license(to_json(reply));
                  });
}
