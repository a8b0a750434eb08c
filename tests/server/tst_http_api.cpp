#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "https_fixture/https_fixture.h"
#include "server/http_api.h"
#include "support/timer_steps.h"

#include <functional>

namespace tst_http_api {

namespace {

// The outcomes a callback received, so a test can check there was exactly one.
template <typename T> struct Outcomes
{
    QList<http_api::request> results;
    QList<T> values;
    std::function<void(http_api::request, T)> callback()
    {
        return [this](http_api::request r, T v) {
            results.append(r);
            values.append(v);
        };
    }
};

struct ByteOutcomes
{
    QList<http_api::request> results;
    QList<QByteArray> values;
    std::function<void(http_api::request, const QByteArray &)> callback()
    {
        return [this](http_api::request r, const QByteArray &v) {
            results.append(r);
            values.append(v);
        };
    }
};

} // namespace

class TestHttpApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void to_json_data();
    void to_json();
    void safe_urls_data();
    void safe_urls();
    void json_object_outcomes_data();
    void json_object_outcomes();
    void json_array_outcomes();
    void json_object_post_sends_bearer_and_octet_stream();
    void raw_post_outcomes_data();
    void raw_post_outcomes();
    void raw_post_times_out();
    void json_get_timeout_keeps_status();
    void token_cookie_only_over_https();
    void clear_token_forgets_token_and_cookie();
    void wrong_certificate_is_a_connection_failure();
    void unsafe_address_is_not_contacted();

private:
    HttpsFixture server;
};

void TestHttpApi::initTestCase()
{
    QVERIFY(server.start());
    HttpsFixture::trust_in_default_configuration();
}

void TestHttpApi::to_json_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QJsonArray>("array");

    const QJsonObject one{{"a", 1}};
    QTest::newRow("object") << QByteArray(R"({"a":1})") << one << QJsonArray{one};
    QTest::newRow("array") << QByteArray(R"(["x",2])") << QJsonObject() << QJsonArray{"x", 2};
    QTest::newRow("not json") << QByteArray("abc") << QJsonObject{{"string", "abc"}} << QJsonArray{"abc"};
    QTest::newRow("empty") << QByteArray() << QJsonObject{{"string", ""}} << QJsonArray{""};
    QTest::newRow("nul cuts the text") << QByteArray("ab\0cd", 5) << QJsonObject{{"string", "ab"}}
                                       << QJsonArray{"ab"};
    QTest::newRow("utf-8 text") << QByteArray("нет") << QJsonObject{{"string", QStringLiteral("нет")}}
                                << QJsonArray{QStringLiteral("нет")};
}

void TestHttpApi::to_json()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, object);
    QFETCH(QJsonArray, array);
    QCOMPARE(http_api::to_json(body), object);
    QCOMPARE(http_api::to_jsonArr(body), array);
}

void TestHttpApi::safe_urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");
    QTest::newRow("https name") << "https://server.invalid/api" << true;
    QTest::newRow("http localhost") << "http://localhost:8080/auth" << true;
    QTest::newRow("http LOCALHOST") << "http://LOCALHOST/" << true;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1/" << true;
    QTest::newRow("http 127.1.2.3") << "http://127.1.2.3/" << true;
    QTest::newRow("http ::1") << "http://[::1]:80/" << true;
    QTest::newRow("http name") << "http://server.invalid/auth" << false;
    QTest::newRow("http localhost as label") << "http://localhost.server.invalid/" << false;
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("ftp") << "ftp://localhost/" << false;
}

void TestHttpApi::safe_urls()
{
    QFETCH(QString, url);
    QFETCH(bool, safe);
    QCOMPARE(http_api::is_safe_url(QUrl(url)), safe);
}

void TestHttpApi::json_object_outcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QJsonObject>("object");

    QTest::newRow("200 object") << 200 << QByteArray(R"({"md5":"ab"})") << 0 << QJsonObject{{"md5", "ab"}};
    QTest::newRow("200 empty") << 200 << QByteArray() << 0 << QJsonObject{{"string", ""}};
    QTest::newRow("200 not json") << 200 << QByteArray("hello") << 0 << QJsonObject{{"string", "hello"}};
    QTest::newRow("500 message") << 500 << QByteArray(R"({"message":"down"})") << 1
                                 << QJsonObject{{"message", "down"}, {"http code", 500}};
    QTest::newRow("302") << 302 << QByteArray() << 1 << QJsonObject{{"string", ""}, {"http code", 302}};
    QTest::newRow("201") << 201 << QByteArray("{}") << 1 << QJsonObject{{"http code", 201}};
}

void TestHttpApi::json_object_outcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(QJsonObject, object);

    server.clear_requests();
    server.route("GET", "/obj", HttpsFixture::Reply::text(status, body));
    http_api api;
    api.jwt = "tok";
    Outcomes<QJsonObject> got;
    NetworkReplies replies;
    api.get_template(QUrl(server.url("/obj")), got.callback());
    QTRY_COMPARE_WITH_TIMEOUT(got.results.size(), 1, 60000);
    QVERIFY(replies.all_gone()); // a second callback would have come by now
    QCOMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), result);
    QCOMPARE(got.values.first(), object);

    const auto sent = server.requests_to("GET", "/obj");
    QCOMPARE(sent.size(), 1);
    const HttpsFixture::Request &r = sent.first();
    QCOMPARE(r.header("User-Agent"), QByteArray("Kestor didazadurare"));
    QCOMPARE(r.header("X-Custom-User-Agent"), QByteArray("Kestor didazadurare"));
    QCOMPARE(r.header("authorization"), QByteArray("bearer tok"));
    QCOMPARE(r.header_count("User-Agent"), 1);
}

void TestHttpApi::json_array_outcomes()
{
    server.route("GET", "/arr", HttpsFixture::Reply::text(200, R"(["a","b"])"));
    server.route("GET", "/arr404", HttpsFixture::Reply::text(404, R"({"e":1})"));
    http_api api;
    Outcomes<QJsonArray> got;
    api.get_template(QUrl(server.url("/arr")), got.callback());
    api.get_template(QUrl(server.url("/arr404")), got.callback());
    api.get_template(QUrl(server.url("/", "127.0.0.1").replace(QString::number(server.port()),
                                                                 QString::number(HttpsFixture::closed_port()))),
                     got.callback());
    QTRY_COMPARE(got.results.size(), 3);
    QMap<QString, QJsonArray> by_first;
    for (int i = 0; i < 3; ++i)
        by_first.insert(got.values.at(i).first().toVariant().toString(), got.values.at(i));
    QCOMPARE(by_first.value("a"), (QJsonArray{"a", "b"}));
    const QJsonArray not_found = QJsonArray{QJsonObject{{"e", 1}}, "http code", 404};
    QVERIFY(got.values.contains(not_found));
    QVERIFY(got.values.contains(QJsonArray{"", "http code", "invalid"}));
}

void TestHttpApi::json_object_post_sends_bearer_and_octet_stream()
{
    server.clear_requests();
    server.route("POST", "/post-obj", HttpsFixture::Reply::text(200, R"({"ok":true})"));
    http_api api;
    api.jwt = "abc.def";
    Outcomes<QJsonObject> got;
    api.post_template(QUrl(server.url("/post-obj")), QByteArray("12345"), got.callback());
    QTRY_COMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), 0);
    QCOMPARE(got.values.first(), (QJsonObject{{"ok", true}}));
    const HttpsFixture::Request r = server.requests_to("POST", "/post-obj").value(0);
    QCOMPARE(r.header("authorization"), QByteArray("bearer abc.def"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(r.header("Content-Length"), QByteArray("5"));
    QCOMPARE(r.header_count("Content-Length"), 1);
    QCOMPARE(r.body, QByteArray("12345"));
}

void TestHttpApi::raw_post_outcomes_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("200") << HttpsFixture::Reply::text(200, "keys") << 0 << QByteArray("keys");
    QTest::newRow("200 empty") << HttpsFixture::Reply::text(200, "") << 0 << QByteArray();
    QTest::newRow("403") << HttpsFixture::Reply::text(403, "denied") << 1 << QByteArray("denied http code: 403");
    QTest::newRow("404 empty") << HttpsFixture::Reply::text(404, "") << 1 << QByteArray(" http code: 404");
    QTest::newRow("dropped") << HttpsFixture::Reply::dropped() << 1 << QByteArray(" http code: invalid");
}

void TestHttpApi::raw_post_outcomes()
{
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(int, result);
    QFETCH(QByteArray, value);

    server.clear_requests();
    server.route("POST", "/api/get_license", reply);
    http_api api;
    api.jwt = "secret";
    ByteOutcomes got;
    NetworkReplies replies;
    api.post_template(QUrl(server.url("/api/get_license")), QByteArray(R"({"modem_ids":["1"]})"), got.callback());
    QTRY_COMPARE_WITH_TIMEOUT(got.results.size(), 1, 60000);
    QVERIFY(replies.all_gone()); // a second callback would have come by now
    QCOMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), result);
    QCOMPARE(got.values.first(), value);
    const HttpsFixture::Request r = server.requests_to("POST", "/api/get_license").value(0);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.header_count("authorization"), 0);
    QCOMPARE(r.body, QByteArray(R"({"modem_ids":["1"]})"));
}

void TestHttpApi::raw_post_times_out()
{
    server.route("POST", "/slow", HttpsFixture::Reply::no_answer());
    http_api api;
    api.timeout_ms = 300;
    ByteOutcomes got;
    NetworkReplies replies;
    // The deadline ends the request: before a timer of twice the deadline, started with the request.
    EndsWithin deadline(300, 2.0, [&got] { return !got.results.isEmpty(); });
    api.post_template(QUrl(server.url("/slow")), QByteArray("x"), got.callback());
    QVERIFY2(deadline.wait(), qPrintable(deadline.report()));
    QVERIFY(replies.all_gone()); // a second callback would have come by now
    QCOMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), 1);
    QCOMPARE(got.values.first(), QByteArray("http request timeout"));
}

void TestHttpApi::json_get_timeout_keeps_status()
{
    // No answer: the timeout text and no status.
    server.route("GET", "/never", HttpsFixture::Reply::no_answer());
    http_api api;
    api.timeout_ms = 300;
    Outcomes<QJsonObject> got;
    // The deadline ends the request: before a timer of twice the deadline, started with the request.
    EndsWithin deadline(300, 2.0, [&got] { return !got.results.isEmpty(); });
    api.get_template(QUrl(server.url("/never")), got.callback());
    QVERIFY2(deadline.wait(), qPrintable(deadline.report()));
    QCOMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), 1);
    QCOMPARE(got.values.first(), (QJsonObject{{"string", "http request timeout"}, {"http code", "invalid"}}));
}

void TestHttpApi::token_cookie_only_over_https()
{
    HttpsFixture plain(HttpsFixture::Mode::PlainHttp);
    QVERIFY(plain.start());
    plain.route("GET", "/c", HttpsFixture::Reply::text(200, "{}"));
    server.route("GET", "/c", HttpsFixture::Reply::text(200, "{}"));
    server.clear_requests();

    http_api api;
    api.set_token("tok-1");
    QCOMPARE(api.jwt, QByteArray("tok-1"));
    Outcomes<QJsonObject> got;
    api.get_template(QUrl(server.url("/c")), got.callback());
    api.get_template(QUrl(plain.url("/c")), got.callback());
    QTRY_COMPARE(got.results.size(), 2);
    QCOMPARE(got.results, (QList<http_api::request>{http_api::ok, http_api::ok}));
    QCOMPARE(server.requests_to("GET", "/c").value(0).cookie("TANDOR_JWT"), QByteArray("tok-1"));
    // The cookie is Secure: plain http (allowed on loopback) does not carry it.
    QCOMPARE(plain.requests_to("GET", "/c").value(0).cookie("TANDOR_JWT"), QByteArray());
}

void TestHttpApi::clear_token_forgets_token_and_cookie()
{
    server.route("GET", "/c", HttpsFixture::Reply::text(200, "{}"));
    server.clear_requests();
    http_api api;
    api.set_token("tok-2");
    api.clear_token();
    QVERIFY(api.jwt.isEmpty());
    Outcomes<QJsonObject> got;
    api.get_template(QUrl(server.url("/c")), got.callback());
    QTRY_COMPARE(got.results.size(), 1);
    const HttpsFixture::Request r = server.requests_to("GET", "/c").value(0);
    QCOMPARE(r.cookie("TANDOR_JWT"), QByteArray());
    QCOMPARE(r.header("authorization"), QByteArray("bearer")); // the fixture trims the value
}

void TestHttpApi::wrong_certificate_is_a_connection_failure()
{
    HttpsFixture stranger(HttpsFixture::Mode::Untrusted);
    QVERIFY(stranger.start());
    stranger.route("POST", "/k", HttpsFixture::Reply::text(200, "keys"));
    http_api api;
    api.set_token("tok-3");
    ByteOutcomes got;
    api.post_template(QUrl(stranger.url("/k")), QByteArray("x"), got.callback());
    QTRY_COMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), 1);
    QCOMPARE(got.values.first(), QByteArray(" http code: invalid"));
    // The handshake failed before any request, so the token never reached the stranger.
    QVERIFY(stranger.requests().isEmpty());
}

void TestHttpApi::unsafe_address_is_not_contacted()
{
    http_api api;
    api.set_token("tok-4");
    Outcomes<QJsonObject> got;
    bool returned = false;
    api.get_template(QUrl(QStringLiteral("http://server.invalid/x")), [&](http_api::request r, QJsonObject o) {
        QVERIFY(returned); // later, from the event loop
        got.results.append(r);
        got.values.append(o);
    });
    returned = true;
    QTRY_COMPARE(got.results.size(), 1);
    QCOMPARE(int(got.results.first()), 1);
    QCOMPARE(got.values.first().value("http code").toString(), QStringLiteral("invalid"));
}

} // namespace tst_http_api

KESTOR_TEST_MAIN(tst_http_api::TestHttpApi)
#include "tst_http_api.moc"
