#pragma once

// Fetches the device key of one meter from the maker's key server: asks for the meter's key document, reads it
// with the key store and reports the key, or an error text, by one signal per request.

#include "server/lic_worker.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

class LicenseRequester;
class QTimer;

class MeterLicenseDownloader : public QObject
{
    Q_OBJECT
public:
    explicit MeterLicenseDownloader(QObject *parent = nullptr);
    ~MeterLicenseDownloader() override;

    // Base address of the key server: "https://" is put in front of a bare host and one "/" appended.
    void set_server(QStringView server);
    QString get_server() const;
    // Longest wait for the server's answer; the HTTP request is aborted then too.
    void set_answer_timeout(int msec);
    // Largest answer taken; a larger one ends the request with its own message.
    void set_reply_limit(qint64 bytes);
    LicenseRequester *get_requester() const { return requester.get(); }

    // Puts `downloader` in the receiver's `held` pointer and connects its two outcomes to the receiver's slots,
    // dropping the connections of the one held before.
    template <typename Receiver>
    static void attach(std::shared_ptr<MeterLicenseDownloader> &held,
                       std::shared_ptr<MeterLicenseDownloader> downloader, Receiver *receiver,
                       void (Receiver::*on_key)(const QString &, const QString &),
                       void (Receiver::*on_error)(const QString &, int))
    {
        if (held)
            held->disconnect(receiver);
        held = std::move(downloader);
        if (!held)
            return;
        connect(held.get(), &MeterLicenseDownloader::license_recieved, receiver, on_key);
        connect(held.get(), &MeterLicenseDownloader::error_on_request_license_occured, receiver, on_error);
    }

signals:
    // modem_id: the requested modem in lower-case hex; key: lower-case hex.
    void license_recieved(const QString &modem_id, const QString &key);
    // code: the HTTP status, 0 when there was none, -1 for an error object without its text.
    void error_on_request_license_occured(const QString &text, int code);

public slots:
    void get_license_for_meter(unsigned int modem_id);
    void license_downloaded(const QByteArray &document);
    void error_on_request_license(const QJsonObject &error);
    void set_use_https(bool use);
    void set_jwt(const QByteArray &token);

private:
    // Counts an answer in; true while the latest request still awaits its outcome.
    bool take_answer();
    // Reports a failure once no request is left in flight that could still bring the key.
    void fail_when_last(const QString &text, int code);
    static QString error_text(const QString &reason);
    void answer_timeout();

    std::unique_ptr<LicenseRequester> requester;
    LIC_Worker worker;
    uint32_t requested_modem = 0;
    // Requests sent and not answered yet; the latest request's meter is the one whose key is awaited.
    int in_flight = 0;
    QString pending_failure_text;
    int pending_failure_code = 0;
    // The latest request has had no outcome yet.
    bool waiting = false;
    QTimer *answer_timer = nullptr;
};
