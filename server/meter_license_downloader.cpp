/*
 * Turns a request for one meter's key into a found key or an error text, each reported by a
 * signal. get_license_for_meter arms the wait timer and hands the request to the requester, whose
 * two signals lead back into license_downloaded and error_on_request_license. Both first pass
 * take_answer, which counts the answer off and drops it when nothing is awaited. The timer is the
 * third way a request can end. The waiting flag, shared by all three, keeps an outcome from being
 * reported twice.
 */
#include "server/meter_license_downloader.h"

#include "core/common_definitions.h"
#include "server/keys_log.h"
#include "server/license_requester.h"

#include <QJsonDocument>
#include <QTimer>

namespace {
const int default_answer_timeout_ms = http_api::default_timeout_ms;

QString online_error_head()
{
    return QObject::tr("Ошибка при привязке онлайн ПУ.");
}
} // namespace

MeterLicenseDownloader::MeterLicenseDownloader(QObject *parent)
    : QObject(parent), requester(std::make_unique<LicenseRequester>()), answer_timer(new QTimer(this))
{
    connect(requester.get(), &LicenseRequester::license_recieved, this, &MeterLicenseDownloader::license_downloaded);
    connect(requester.get(), &LicenseRequester::error_on_request_license, this,
            &MeterLicenseDownloader::error_on_request_license);
    answer_timer->setSingleShot(true);
    answer_timer->setInterval(default_answer_timeout_ms);
    connect(answer_timer, &QTimer::timeout, this, &MeterLicenseDownloader::answer_timeout);
    set_server(license_server());
}

// Defined here, where LicenseRequester is a complete type; the unique_ptr could not delete it from
// the header's forward declaration.
MeterLicenseDownloader::~MeterLicenseDownloader() = default;

void MeterLicenseDownloader::set_server(QStringView server)
{
    QString url = server.toString();
    if (!url.startsWith(QLatin1String("http")))
        url.prepend(QLatin1String("https://"));
    if (!url.endsWith(QLatin1Char('/')))
        url.append(QLatin1Char('/'));
    requester->server_url = url;
}

QString MeterLicenseDownloader::get_server() const
{
    return requester->server_url;
}

void MeterLicenseDownloader::set_answer_timeout(int msec)
{
    // Both waits get the same length. Whichever ends first settles the request: a failure from the
    // requester stops the timer, and after the timer has fired take_answer drops the requester's
    // failure.
    answer_timer->setInterval(msec);
    requester->timeout_ms = msec;
}

void MeterLicenseDownloader::set_reply_limit(qint64 bytes)
{
    requester->reply_limit_bytes = bytes;
}

void MeterLicenseDownloader::set_use_https(bool use)
{
    requester->set_use_https(use);
}

void MeterLicenseDownloader::set_jwt(const QByteArray &token)
{
    // The key server takes the login token as the cookie TANDOR_JWT.
    requester->set_token(token);
}

void MeterLicenseDownloader::get_license_for_meter(unsigned int modem_id)
{
    requested_modem = modem_id;
    // Counted before the request is handed over, so an answer can never arrive uncounted. With two
    // requests out the count is 2: a failure lowers it to 1 and is held back, a second one lowers
    // it to 0 and is reported.
    ++in_flight;
    waiting = true;
    // Starting a running timer restarts it, so a newer request gets the full wait.
    answer_timer->start();
    requester->get_licenses({QString::number(modem_id)});
}

bool MeterLicenseDownloader::take_answer()
{
    // The answer slots are public, so the count is kept from going below zero.
    if (in_flight > 0)
        --in_flight;
    // An answer that came after its request had timed out or was already answered.
    return waiting;
}

void MeterLicenseDownloader::fail_when_last(const QString &text, int code)
{
    // Replies of several requests may come in any order: a failure counts only when no request is left that could
    // still bring the key.
    pending_failure_text = text;
    pending_failure_code = code;
    if (in_flight > 0)
        return;
    waiting = false;
    answer_timer->stop();
    emit error_on_request_license_occured(pending_failure_text, pending_failure_code);
}

void MeterLicenseDownloader::license_downloaded(const QByteArray &document)
{
    if (!take_answer())
        return;
    // The document lists modems in hex although the request names them in decimal: modem 255 is
    // asked for as "255" and looked up as "ff".
    const QString id = QString::number(requested_modem, 16);
    try {
        const QVariantMap map = worker.get_data_from_byte_array(document);
        const QVariantList devices = map.value(QStringLiteral("devices")).toList();
        if (!devices.isEmpty()) {
            const QVariantMap ids = devices.first().toMap().value(QStringLiteral("modem_id")).toMap();
            const auto key = ids.constFind(id);
            if (key != ids.cend() && !key.value().toString().isEmpty()) {
                // Settled before the signal, so a receiver that asks for the next meter from its
                // slot does not have its new wait cancelled here.
                waiting = false;
                answer_timer->stop();
                emit license_recieved(id, key.value().toString());
                return;
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcKeys) << "Error on license download:" << e.what();
        fail_when_last(error_text(tr("Документ лицензии не прошел проверку")), 200);
        return;
    }
    fail_when_last(error_text(tr("Сервер не прислал ключ для ПУ %1").arg(requested_modem)), 200);
}

void MeterLicenseDownloader::error_on_request_license(const QJsonObject &error)
{
    if (!take_answer())
        return;
    QString text = online_error_head();
    if (!error.contains(QStringLiteral("string"))) {
        qCDebug(lcKeys) << "Unknown error:" << error;
        fail_when_last(text + tr("Неизвестная ошибка"), -1);
        return;
    }
    const QString s = error.value(QStringLiteral("string")).toString();
    if (s == http_api::too_large_text) {
        fail_when_last(error_text(tr("Ответ сервера лицензий слишком велик")), 0);
        return;
    }
    if (s == http_api::broken_text) {
        fail_when_last(error_text(tr("Связь с сервером лицензий оборвалась до конца ответа")), 0);
        return;
    }
    if (s == http_api::timeout_text) {
        fail_when_last(error_text(tr("Сервер лицензий не ответил")), 0);
        return;
    }
    const int p = s.indexOf(QLatin1String("http code"));
    const QString reply = p < 0 ? s : s.left(p);
    // Skips the nine characters of "http code" and two more before the number; text that is not a
    // number gives 0.
    const int code = p < 0 ? 0 : s.mid(p + 11).toInt();
    const QJsonObject object = QJsonDocument::fromJson(reply.toUtf8()).object();
    if (object.contains(QStringLiteral("message"))) {
        fail_when_last(text + QLatin1Char(' ') + object.value(QStringLiteral("message")).toString() + QLatin1Char('.'),
                       code);
        return;
    }
    // No readable answer (time-out, network failure, a body that is no JSON object): still one outcome.
    fail_when_last(error_text(tr("Сервер лицензий недоступен")), code);
}

void MeterLicenseDownloader::answer_timeout()
{
    if (!waiting)
        return;
    // in_flight stays as it is, because the late answer will still be counted off by take_answer.
    // For the same reason the error is emitted directly: fail_when_last would hold it back while
    // the request is counted.
    waiting = false;
    qCDebug(lcKeys) << "License request timed out, modem" << requested_modem;
    emit error_on_request_license_occured(error_text(tr("Сервер лицензий не ответил")), 0);
}

QString MeterLicenseDownloader::error_text(const QString &reason)
{
    return online_error_head() + QLatin1Char(' ') + reason + QLatin1Char('.');
}
