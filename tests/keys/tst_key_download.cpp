// Online key download: the key-document request and the downloader against the local HTTPS server's key API.

#include "https_fixture.h"
#include "server/license_requester.h"
#include "server/meter_license_downloader.h"
#include "support/key_documents/key_documents.h"
#include "support/key_documents/key_server.h"
#include "support/timer_steps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace tst_key_download {

namespace {
const quint32 kMeter = 8018622;
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray kToken = "token-of-the-test";

// The outcomes of the key server's replies as they reach the downloader (its slots run before these spies see them).
struct ReplyOutcomes
{
    explicit ReplyOutcomes(MeterLicenseDownloader &downloader)
        : documents(downloader.get_requester(), &LicenseRequester::license_recieved),
          failures(downloader.get_requester(), &LicenseRequester::error_on_request_license)
    {
    }
    int count() const { return documents.count() + failures.count(); }
    QSignalSpy documents;
    QSignalSpy failures;
};
} // namespace

class tst_key_download : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setServer_data();
    void setServer();
    void request_isOneCompactPostWithTheCookie();
    void download_emitsTheKeyOfTheRequestedMeter();
    void failures_endInExactlyOneErrorSignal_data();
    void failures_endInExactlyOneErrorSignal();
    void errorTexts_data();
    void errorTexts();
    void secondRequestBeforeTheAnswer_onlyTheLatestCounts();
    void oversizedStalledOrBrokenAnswer_endsWithItsMessage_data();
    void oversizedStalledOrBrokenAnswer_endsWithItsMessage();

private:
    std::unique_ptr<KeyDocuments> docs;
    std::unique_ptr<KeyDocuments> stranger;
    std::unique_ptr<HttpsFixture> server;
    std::unique_ptr<KeyServer> keys;
    std::unique_ptr<MeterLicenseDownloader> downloader;
};

void tst_key_download::initTestCase()
{
    qRegisterMetaType<QJsonObject>();
    docs = std::make_unique<KeyDocuments>();
    stranger = std::make_unique<KeyDocuments>();
    docs->install_verification_key();
    HttpsFixture::trust_in_default_configuration();
}

void tst_key_download::init()
{
    server = std::make_unique<HttpsFixture>();
    QVERIFY(server->start());
    keys = std::make_unique<KeyServer>(*server, kToken);
    downloader = std::make_unique<MeterLicenseDownloader>();
    downloader->set_server(server->url("/"));
    downloader->set_jwt(kToken);
}

void tst_key_download::cleanup()
{
    downloader.reset();
    keys.reset();
    server.reset();
}

void tst_key_download::setServer_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("used");
    QTest::newRow("bare host") << "keys.example"
                               << "https://keys.example/";
    QTest::newRow("complete") << "http://localhost:8080/"
                              << "http://localhost:8080/";
    QTest::newRow("no slash") << "https://localhost/base"
                              << "https://localhost/base/";
}

void tst_key_download::setServer()
{
    QFETCH(QString, given);
    QFETCH(QString, used);
    MeterLicenseDownloader d;
    d.set_server(given);
    QCOMPARE(d.get_server(), used);
}

void tst_key_download::request_isOneCompactPostWithTheCookie()
{
    LicenseRequester requester;
    requester.server_url = server->url("/");
    requester.set_token(kToken);
    QSignalSpy errors(&requester, &LicenseRequester::error_on_request_license);
    QVERIFY(errors.isValid());
    requester.get_licenses({});
    QTRY_COMPARE(errors.size(), 1); // the key server wants at least one id
    requester.get_licenses({"255", "8018622"});
    QTRY_COMPARE(errors.size(), 2);
    const QList<HttpsFixture::Request> sent = server->requests_to("POST", KeyServer::path);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).body, QByteArray(R"({"modem_ids":[]})"));
    QCOMPARE(sent.at(1).body, QByteArray(R"({"modem_ids":["255","8018622"]})"));
    QCOMPARE(sent.at(1).header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(sent.at(1).header("User-Agent"), QByteArray("Kestor didazadurare"));
    QCOMPARE(sent.at(1).header_count("authorization"), 0);
    QCOMPARE(sent.at(1).cookie("TANDOR_JWT"), kToken);
    // The failure text carries the body and the status, not the body's own keys.
    const QString text = errors.at(1).at(0).toJsonObject().value("string").toString();
    QVERIFY2(text.endsWith(" http code: 400"), qPrintable(text));
    QVERIFY(text.contains("License not found for modem_ids:\\n255"));
}

void tst_key_download::download_emitsTheKeyOfTheRequestedMeter()
{
    // The key of the meter in the first device counts; the same id in a second device does not.
    QJsonObject body = docs->v3_body({{kMeter, kKey}});
    QJsonArray devices = body.value("devices").toArray();
    devices.append(QJsonObject{{"modem_id", QJsonObject{{QString::number(kMeter), docs->encrypted_key("\x01")}}}});
    body.insert("devices", devices);
    keys->set_document(kMeter, docs->signed_document(body));
    QSignalSpy got(downloader.get(), &MeterLicenseDownloader::license_recieved);
    QSignalSpy failed(downloader.get(), &MeterLicenseDownloader::error_on_request_license_occured);
    QVERIFY(got.isValid() && failed.isValid());
    ReplyOutcomes outcomes(*downloader);
    downloader->get_license_for_meter(kMeter);
    QTRY_COMPARE(got.size(), 1);
    QCOMPARE(got.at(0).at(0).toString(), QString("7a5abe"));
    QCOMPARE(got.at(0).at(1).toString(), QString::fromLatin1(kKey.toHex()));
    QCOMPARE(keys->asked(), QList<QStringList>{QStringList{"8018622"}});
    // The one reply is in, and whatever it still had queued has run.
    QCOMPARE(outcomes.count(), 1);
    QVERIFY(run_queued_calls());
    QCOMPARE(failed.size(), 0);
}

void tst_key_download::failures_endInExactlyOneErrorSignal_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    const QString head = "Ошибка при привязке онлайн ПУ.";
    QTest::newRow("400 names the meter") << 0 << head + " License not found for modem_ids:\n8018622." << 400;
    QTest::newRow("403") << 1 << head + " Access denied." << 403;
    QTest::newRow("time-out") << 2 << head + " Сервер лицензий не ответил." << 0;
    QTest::newRow("signed by another key") << 3 << head + " Документ лицензии не прошел проверку." << 200;
    QTest::newRow("no key for the meter") << 4 << head + " Сервер не прислал ключ для ПУ 8018622." << 200;
    QTest::newRow("no server") << 5 << head + " Сервер лицензий недоступен." << 0;
}

void tst_key_download::failures_endInExactlyOneErrorSignal()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, code);
    switch (kind) {
    case 1:
        keys->set_forbidden(true);
        break;
    case 2:
        keys->set_no_answer(true);
        downloader->set_answer_timeout(400);
        break;
    case 3:
        keys->set_document(kMeter, stranger->v3_document({{kMeter, kKey}}));
        break;
    case 4:
        keys->set_document(kMeter, docs->v3_document({{kMeter + 1, kKey}}));
        break;
    case 5:
        downloader->set_server(QString("https://localhost:%1/").arg(HttpsFixture::closed_port()));
        break;
    default:
        break;
    }
    QSignalSpy got(downloader.get(), &MeterLicenseDownloader::license_recieved);
    QSignalSpy failed(downloader.get(), &MeterLicenseDownloader::error_on_request_license_occured);
    QVERIFY(got.isValid() && failed.isValid());
    ReplyOutcomes outcomes(*downloader);
    downloader->get_license_for_meter(kMeter);
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), text);
    QCOMPARE(failed.at(0).at(1).toInt(), code);
    // The aborted request reports nothing more: its reply's outcome is in (a time-out ends the request too), and
    // whatever it still had queued has run.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 60000);
    QVERIFY(run_queued_calls());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(got.size(), 0);
}

void tst_key_download::errorTexts_data()
{
    QTest::addColumn<QJsonObject>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    const QString head = "Ошибка при привязке онлайн ПУ.";
    QTest::newRow("404 with message") << QJsonObject{{"string", R"({"message":"T"} http code: 404)"}} << head + " T."
                                      << 404;
    QTest::newRow("no HTTP status") << QJsonObject{{"string", R"({"message":"M"} http code: invalid)"}} << head + " M."
                                    << 0;
    QTest::newRow("without string") << QJsonObject{{"other", 1}} << head + "Неизвестная ошибка" << -1;
}

void tst_key_download::errorTexts()
{
    QFETCH(QJsonObject, error);
    QFETCH(QString, text);
    QFETCH(int, code);
    keys->set_no_answer(true);
    QSignalSpy failed(downloader.get(), &MeterLicenseDownloader::error_on_request_license_occured);
    QVERIFY(failed.isValid());
    downloader->get_license_for_meter(kMeter);
    downloader->error_on_request_license(error);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), text);
    QCOMPARE(failed.at(0).at(1).toInt(), code);
}

void tst_key_download::secondRequestBeforeTheAnswer_onlyTheLatestCounts()
{
    keys->set_document(255, docs->v3_document({{255, "\xff"}}));
    keys->set_document(kMeter, docs->v3_document({{kMeter, kKey}}));
    QSignalSpy got(downloader.get(), &MeterLicenseDownloader::license_recieved);
    QSignalSpy failed(downloader.get(), &MeterLicenseDownloader::error_on_request_license_occured);
    ReplyOutcomes outcomes(*downloader);
    downloader->get_license_for_meter(255);
    downloader->get_license_for_meter(kMeter);
    QTRY_COMPARE(got.size() + failed.size(), 1);
    QTRY_COMPARE(keys->asked().size(), 2);
    // Both replies are in, and whatever they still had queued has run.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 2, 60000);
    QVERIFY(run_queued_calls());
    QCOMPARE(got.size() + failed.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(got.at(0).at(0).toString(), QString("7a5abe"));
}

void tst_key_download::oversizedStalledOrBrokenAnswer_endsWithItsMessage_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::addColumn<QString>("text");
    // The answer time: short where it is what ends the request; long where the size limit must end it first, however
    // slowly a loaded machine moves the bytes.
    QTest::addColumn<int>("answer_ms");
    const QString head = "Ошибка при привязке онлайн ПУ.";
    // A document of the right meter in front: only the size limit keeps the padded answer from being read.
    const QByteArray document = docs->v3_document({{kMeter, kKey}});
    QTest::newRow("huge answer, length announced")
        << HttpsFixture::Reply::huge_between(200, document, 20 * 1024 * 1024, ' ', QByteArray())
        << head + " Ответ сервера лицензий слишком велик." << 20000;
    QTest::newRow("huge answer, length not announced")
        << HttpsFixture::Reply::huge_between(200, document, 20 * 1024 * 1024, ' ', QByteArray(), false)
        << head + " Ответ сервера лицензий слишком велик." << 20000;
    QTest::newRow("headers, then silence") << HttpsFixture::Reply::headers_then_silence(200, document)
                                           << head + " Сервер лицензий не ответил." << 1500;
    QTest::newRow("trickled answer") << HttpsFixture::Reply::trickle(200, document, 50, 4)
                                     << head + " Сервер лицензий не ответил." << 1500;
    // The whole document announced, its first 100 bytes sent, then the connection closed: a broken transfer, told
    // as one before the answer time could end it.
    QTest::newRow("closed mid-body") << HttpsFixture::Reply::cut_off(200, document, 100)
                                     << head + " Связь с сервером лицензий оборвалась до конца ответа." << 20000;
    QTest::newRow("error page closed mid-body")
        << HttpsFixture::Reply::cut_off(500, R"({"message":"Internal error"})" + QByteArray(1000, ' '), 100)
        << head + " Связь с сервером лицензий оборвалась до конца ответа." << 20000;
}

void tst_key_download::oversizedStalledOrBrokenAnswer_endsWithItsMessage()
{
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(QString, text);
    QFETCH(int, answer_ms);
    server->route("POST", KeyServer::path, reply);
    downloader->set_answer_timeout(answer_ms);
    downloader->set_reply_limit(64 * 1024);
    QSignalSpy got(downloader.get(), &MeterLicenseDownloader::license_recieved);
    QSignalSpy failed(downloader.get(), &MeterLicenseDownloader::error_on_request_license_occured);
    QVERIFY(got.isValid() && failed.isValid());
    ReplyOutcomes outcomes(*downloader);
    // Where the answer time ends the request, it ends it in time; the size limit and the broken transfer end theirs
    // before it, and the long wait only catches a hang.
    std::unique_ptr<EndsWithin> answer_time;
    if (text.endsWith(QStringLiteral("не ответил.")))
        answer_time = std::make_unique<EndsWithin>(answer_ms, 2.0, [&] { return failed.size() + got.size() > 0; });
    downloader->get_license_for_meter(kMeter);
    if (answer_time)
        QVERIFY2(answer_time->wait(), qPrintable(answer_time->report()));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size() + got.size(), 1, 60000);
    QCOMPARE(got.size(), 0);
    QCOMPARE(failed.at(0).at(0).toString(), text);
    // The reply's own outcome is in (it ends at the size limit or its deadline), and whatever it still had queued
    // has run.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.count(), 1, 60000);
    QVERIFY(run_queued_calls());
    QCOMPARE(failed.size() + got.size(), 1);
}

} // namespace tst_key_download

KESTOR_TEST_MAIN(tst_key_download::tst_key_download)
#include "tst_key_download.moc"
