/*
 * Runs logins, logouts and pings of Authorizer against a local test server, and the address rules
 * of login_http on their own, and checks which signal each situation ends in. One server is
 * started before the first test; before every test function and data row the default-host setting
 * is pointed at it and its request log is emptied. A typical login test routes an answer, builds
 * an Authorizer, attaches spies, calls Authorize() and lets the event loop run until a result is
 * counted. Only then does it look at the signal's arguments, the authorized flag and what the
 * server received. Tests that change the default-host setting need no cleanup, since the next
 * init() writes it again.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/common_definitions.h"
#include "https_fixture/https_fixture.h"
#include "server/authorizer.h"
#include "server/login_http.h"
#include "support/timer_steps.h"

namespace tst_login {

namespace {

// QSettings finds its storage by the organization and application names, so this works only after
// initTestCase() has set them. The sync() writes the value out at once instead of leaving that to
// the event loop.
void set_default_host(const QString &host)
{
    QSettings s;
    s.setValue(kestor_settings_keys::servers_group + '/' + kestor_settings_keys::auth_server_key, host);
    s.sync();
}

// The query belongs to the route: login and logout share the path "/" and differ only in the
// action.
const QString login_path = QStringLiteral("/?action=user-login");
const QString logout_path = QStringLiteral("/?action=user-logout");

// Every signal of an authorizer, so a test can check that a login gave exactly one.
struct AuthorizerSpies
{
    // A spy records from the moment it is connected, so this must be built before Authorize() or
    // logout() is called; a signal sent earlier would not be counted.
    explicit AuthorizerSpies(Authorizer &a)
        : authorized(&a, &Authorizer::authorized), wrong_password(&a, &Authorizer::wrong_password),
          not_available(&a, &Authorizer::server_not_available), no_token(&a, &Authorizer::no_jwt_token_from_server),
          too_large(&a, &Authorizer::server_reply_too_large), broken(&a, &Authorizer::server_reply_broken),
          unknown(&a, &Authorizer::unknown_error), ssl(&a, &Authorizer::ssl_error),
          logout(&a, &Authorizer::logout_successfully)
    {
    }
    // A spy that failed to connect would stay at 0 for ever: an expected signal would look missing
    // and an unexpected second one would pass unseen. Tests check this before they start a login.
    bool valid() const
    {
        return authorized.isValid() && wrong_password.isValid() && not_available.isValid() && no_token.isValid() &&
               too_large.isValid() && broken.isValid() && unknown.isValid() && ssl.isValid() && logout.isValid();
    }
    // Adds up the eight signals that can end a login; logout is left out because it ends none.
    // Comparing the sum with 1 catches mixed reports too: one authorized and one unknown give 2.
    int results() const
    {
        return authorized.count() + wrong_password.count() + not_available.count() + no_token.count() +
               too_large.count() + broken.count() + unknown.count() + ssl.count();
    }
    // The constructor's initializer list has this same order. Keep the two in step, since members
    // are initialized in the order of declaration.
    QSignalSpy authorized, wrong_password, not_available, no_token, too_large, broken, unknown, ssl, logout;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once for each row, with init() before
// each run.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void login_url_rules_data();
    void login_url_rules();
    void login_outcomes_data();
    void login_outcomes();
    void login_request_form();
    void slow_or_endless_answer_ends_the_login_data();
    void slow_or_endless_answer_ends_the_login();
    void every_request_has_a_bounded_deadline_by_default();
    void authorized_flag_set_after_the_signal();
    void closed_port_is_server_not_available();
    void wrong_certificate_is_ssl_error();
    void plain_http_on_loopback();
    void logout_before_login_sends_nothing();
    void logout_forgets_login_whatever_the_server_says_data();
    void logout_forgets_login_whatever_the_server_says();
    void ping_arguments_and_outcomes();
    void ping_real_loopback();

private:
    // Shared by all tests. init() clears the recorded requests but sets no routes, so a test that
    // needs an answer routes it before the login.
    HttpsFixture server;
    // Holds the ping script and its record; the directory is removed with this object.
    QTemporaryDir scratch;
};

// The names come first because init() writes QSettings before every test. The separate application
// name keeps these settings apart from those of other programs.
void TestLogin::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor login test"));
    // QSignalSpy stores arguments as QVariant, which needs the type registered; login_outcomes()
    // later reads the auth_conf back out of the authorized spy.
    qRegisterMetaType<auth_conf>("auth_conf");
    QVERIFY(server.start());
    QVERIFY(scratch.isValid());
    HttpsFixture::trust_in_default_configuration();
}

// Making the fixture the default host also decides the scheme: a default host is reached over
// https even when https is switched off (first row of login_url_rules). Several tests rely on this
// and log in without calling set_use_https().
void TestLogin::init()
{
    set_default_host(server.host_port());
    server.clear_requests();
}

// An empty logout column means that the logout address is not checked for that row. For a host
// name with a dot, logout replaces the first label with "auth" and keeps port and path:
// nbfi.site.localhost:8080 becomes auth.site.localhost:8080. A plain http login goes to /auth,
// while logout keeps its query under both schemes.
void TestLogin::login_url_rules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("logout");

    QTest::newRow("default host, https off") << "localhost:4443" << false
                                             << "https://localhost:4443/?action=user-login"
                                             << "https://localhost:4443/?action=user-logout";
    QTest::newRow("default host inside a text") << "http://localhost:4443/x" << true
                                                << "https://localhost:4443/?action=user-login"
                                                << "https://localhost:4443/?action=user-logout";
    QTest::newRow("bare name, https") << "nbfi.site.localhost" << true
                                      << "https://nbfi.site.localhost/?action=user-login"
                                      << "https://auth.site.localhost/?action=user-logout";
    QTest::newRow("bare name, http") << "nbfi.site.localhost" << false << "http://nbfi.site.localhost/auth"
                                     << "http://auth.site.localhost/?action=user-logout";
    // The https choice wins over a scheme typed in the text, here and in the opposite direction in
    // the next row.
    QTest::newRow("http text, https chosen") << "http://nbfi.site.localhost:8080" << true
                                             << "https://nbfi.site.localhost:8080/?action=user-login"
                                             << "https://auth.site.localhost:8080/?action=user-logout";
    QTest::newRow("https text, http chosen") << "https://nbfi.site.localhost/" << false
                                             << "http://nbfi.site.localhost/auth"
                                             << "http://auth.site.localhost/?action=user-logout";
    // The path is kept, and its closing slash is not doubled before the query: /api/ gives
    // /api/?action=user-login.
    QTest::newRow("text with a path") << "https://nbfi.site.localhost/api/" << true
                                      << "https://nbfi.site.localhost/api/?action=user-login"
                                      << "https://auth.site.localhost/api/?action=user-logout";
    QTest::newRow("capital scheme is not a scheme") << "HTTP://x.localhost" << true
                                                    << "https://HTTP://x.localhost/?action=user-login" << "";
    // An empty text does not fall back to the default host; the address is built with nothing in
    // the host's place.
    QTest::newRow("empty, https") << "" << true << "https://?action=user-login" << "";
    QTest::newRow("empty, http") << "" << false << "http://auth" << "";
    QTest::newRow("IP host keeps its host on logout") << "127.0.0.1:8443" << true
                                                      << "https://127.0.0.1:8443/?action=user-login"
                                                      << "https://127.0.0.1:8443/?action=user-logout";
    QTest::newRow("http IP host") << "http://127.0.0.1:8080" << false << "http://127.0.0.1:8080/auth"
                                  << "http://127.0.0.1:8080/?action=user-logout";
    // With no dot there is no domain to put "auth" in front of, so logout goes to nbfi itself.
    QTest::newRow("name without domain keeps its host") << "nbfi:8080" << false << "http://nbfi:8080/auth"
                                                        << "http://nbfi:8080/?action=user-logout";
}

// Uses login_http alone, and no request is sent. The fixed default host replaces the one from
// init(), because the rows spell out localhost:4443.
void TestLogin::login_url_rules()
{
    QFETCH(QString, text);
    QFETCH(bool, https);
    QFETCH(QString, login);
    QFETCH(QString, logout);

    set_default_host(QStringLiteral("localhost:4443"));
    login_http client(false);
    // There is no logout address until a server has been set.
    QVERIFY(client.logout_url().isEmpty());
    client.set_use_https(https);
    client.set_server(text);
    QCOMPARE(client.login_url(), login);
    if (!logout.isEmpty())
        QCOMPARE(client.logout_url(), logout);
}

// The argument column holds what the signal should carry: the token for authorized, the HTTP
// status for unknown, and an invalid QVariant for signals whose arguments are not compared.
void TestLogin::login_outcomes_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariant>("argument");

    const auto token_reply = [](const QJsonValue &v) {
        return HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", v}, {"user", "user1"}});
    };
    QTest::newRow("200 with token") << token_reply("aaa.bbb.ccc") << "authorized" << QVariant(QByteArray("aaa.bbb.ccc"));
    // A token counts only as a non-empty JSON string. A number, an empty text and null all end
    // like an answer that has no token at all.
    QTest::newRow("token a number") << token_reply(42) << "no_token" << QVariant();
    QTest::newRow("token empty text") << token_reply("") << "no_token" << QVariant();
    QTest::newRow("token null") << token_reply(QJsonValue::Null) << "no_token" << QVariant();
    QTest::newRow("200 without token") << HttpsFixture::Reply::json(200, QJsonObject{{"x", 1}}) << "no_token"
                                       << QVariant();
    QTest::newRow("200 not json") << HttpsFixture::Reply::text(200, "<html>") << "no_token" << QVariant();
    QTest::newRow("401") << HttpsFixture::Reply::text(401, "") << "wrong_password" << QVariant();
    // A 302 is reported like a 401, as a wrong password. The neighbouring 301 is not: it goes to
    // unknown_error with its status.
    QTest::newRow("302") << HttpsFixture::Reply::text(302, "") << "wrong_password" << QVariant();
    QTest::newRow("301") << HttpsFixture::Reply::text(301, "") << "unknown" << QVariant(301);
    QTest::newRow("500") << HttpsFixture::Reply::text(500, "oops") << "unknown" << QVariant(500);
    QTest::newRow("dropped") << HttpsFixture::Reply::dropped() << "not_available" << QVariant();
    // 1000 bytes announced, 100 sent, then the server closes: the token in front is not taken from a broken answer.
    const QByteArray head = R"({"TANDOR_JWT":"aaa.bbb.ccc","pad":")";
    // The head is 35 bytes and the closing quote and brace are 2, so 963 bytes of padding bring
    // the whole to 1000. The 100 bytes that are sent already hold the complete token, so taking it
    // from a partial body would show up as authorized.
    const QByteArray whole = head + QByteArray(1000 - head.size() - 2, 'x') + "\"}";
    QTest::newRow("closed mid-body") << HttpsFixture::Reply::cut_off(200, whole, 100) << "broken" << QVariant();
    // An interrupted body outranks the status: a complete 500 gives unknown, as above, but one
    // that is cut off gives broken.
    QTest::newRow("error page closed mid-body")
        << HttpsFixture::Reply::cut_off(500, QByteArray(1000, 'e'), 100) << "broken" << QVariant();
}

// Runs one login per row, waits for the first result, then waits until the network replies are
// gone and counts again, so a late second signal fails the row.
void TestLogin::login_outcomes()
{
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(QString, signal);
    QFETCH(QVariant, argument);

    server.route("POST", login_path, reply);
    Authorizer authorizer(false);
    AuthorizerSpies spies(authorizer);
    QVERIFY(spies.valid());
    authorizer.set_use_https(true);
    // Created before Authorize() so that the login's own replies are among those it follows.
    NetworkReplies replies;
    authorizer.Authorize("user1", "pw", server.host_port());
    QTRY_COMPARE_WITH_TIMEOUT(spies.results(), 1, 60000);
    QVERIFY(replies.all_gone()); // a second report would have come by now
    // If no reply had been counted, all_gone() would have proved nothing.
    QVERIFY(replies.made() > 0);
    QCOMPARE(spies.results(), 1);

    if (signal == "authorized") {
        // The configuration handed out repeats what was passed to Authorize(), with the server
        // text unchanged; the token is the second argument.
        const auth_conf conf = spies.authorized.at(0).at(0).value<auth_conf>();
        QCOMPARE(conf.login, QStringLiteral("user1"));
        QCOMPARE(conf.password, QStringLiteral("pw"));
        QCOMPARE(conf.server, server.host_port());
        QCOMPARE(spies.authorized.at(0).at(1).toByteArray(), argument.toByteArray());
        QVERIFY(authorizer.is_authorized());
    } else {
        // Exactly one result has been counted, so finding it in the expected spy proves that the
        // others stayed silent. A row with a signal name not listed below fails and prints that
        // name.
        QVERIFY(!authorizer.is_authorized());
        if (signal == "no_token")
            QCOMPARE(spies.no_token.count(), 1);
        else if (signal == "wrong_password")
            QCOMPARE(spies.wrong_password.count(), 1);
        else if (signal == "not_available")
            QCOMPARE(spies.not_available.count(), 1);
        else if (signal == "unknown")
            QCOMPARE(spies.unknown.at(0).at(0).toInt(), argument.toInt());
        else if (signal == "broken")
            QCOMPARE(spies.broken.count(), 1);
        else
            QFAIL(qPrintable(signal));
    }
}

// The rows fall into two groups, told apart by the signal: not_available where time runs out,
// too_large where the size limit is reached. The test picks its way of waiting by that name.
void TestLogin::slow_or_endless_answer_ends_the_login_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::addColumn<QString>("signal");
    // The login's deadline: short where the deadline is what ends it; long where the size limit must end it first,
    // however slowly a loaded machine moves the bytes.
    QTest::addColumn<int>("deadline_ms");
    const QByteArray token = R"({"TANDOR_JWT":"aaa.bbb.ccc"})";
    // Bytes that keep arriving do not extend the deadline: it covers the login as a whole, not the
    // gap between two bytes.
    QTest::newRow("trickled answer") << HttpsFixture::Reply::trickle(200, token, 150) << "not_available" << 1000;
    QTest::newRow("headers, then silence") << HttpsFixture::Reply::headers_then_silence(200, token)
                                           << "not_available" << 1000;
    QTest::newRow("no answer") << HttpsFixture::Reply::no_answer() << "not_available" << 1000;
    // Well-formed, with the token in front: only the size limit keeps it from being taken, and the login ends with
    // its own failure, not the one of an answer without a token.
    const QByteArray head = R"({"TANDOR_JWT":"aaa.bbb.ccc","pad":")";
    // The body has over 25 million bytes against a limit of 65536 set by the test, so the limit is
    // passed long before the end.
    QTest::newRow("huge answer, length announced")
        << HttpsFixture::Reply::huge_between(200, head, 24 * 1024 * 1024, 'x', "\"}") << "too_large" << 20000;
    // The last argument false leaves the length unannounced, so the limit has to work on the bytes
    // received and not only on a Content-Length header.
    QTest::newRow("huge answer, length not announced")
        << HttpsFixture::Reply::huge_between(200, head, 24 * 1024 * 1024, 'x', "\"}", false) << "too_large" << 20000;
    // The limit also covers error answers: this ends as too_large, where a short 500 would end as
    // unknown.
    QTest::newRow("huge error page, length not announced")
        << HttpsFixture::Reply::huge(500, 24 * 1024 * 1024, 'A', false) << "too_large" << 20000;
}

// The deadline and the reply limit are set before Authorize(), so they apply to the login under
// test.
void TestLogin::slow_or_endless_answer_ends_the_login()
{
    QFETCH(HttpsFixture::Reply, reply);
    QFETCH(QString, signal);
    QFETCH(int, deadline_ms);
    server.route("POST", login_path, reply);
    Authorizer authorizer(false);
    authorizer.set_login_deadline_ms(deadline_ms);
    authorizer.set_reply_limit(64 * 1024);
    AuthorizerSpies spies(authorizer);
    QVERIFY(spies.valid());
    authorizer.set_use_https(true);
    NetworkReplies replies;
    if (signal == "not_available") {
        // The deadline ends the login, not the server's pace: before a timer of twice the deadline, started with
        // the login.
        EndsWithin deadline(deadline_ms, 2.0, [&spies] { return spies.results() > 0; });
        authorizer.Authorize("user1", "pw", server.host_port());
        QVERIFY2(deadline.wait(), qPrintable(deadline.report()));
    } else {
        // The size limit ends the login, whatever the pace of the bytes: the long deadline only catches a hang.
        authorizer.Authorize("user1", "pw", server.host_port());
        bool ended_within_bound = true;
        // With a deadline of 20000 ms this bound is 120000 ms, while the wait below goes on up to
        // 180000 ms. A login that ends between the two still stops the wait, but the flag is false
        // by then and the test fails.
        const TimeBound bound(6 * deadline_ms, [&] { ended_within_bound = spies.results() > 0; });
        QTRY_COMPARE_WITH_TIMEOUT(spies.results(), 1, 180000);
        QVERIFY(ended_within_bound);
    }
    QVERIFY(replies.all_gone()); // a second report would have come by now
    QVERIFY(replies.made() > 0);
    QCOMPARE(spies.results(), 1);
    QVERIFY(!authorizer.is_authorized());
    if (signal == "not_available")
        QCOMPARE(spies.not_available.count(), 1);
    else
        QCOMPARE(spies.too_large.count(), 1);
}

// Reads the values no test has changed, since the other tests shorten the login deadline for
// themselves. Zero is refused as well as anything above 30 seconds.
void TestLogin::every_request_has_a_bounded_deadline_by_default()
{
    // The product's deadlines: no request of the login, the key download or the self-update may wait for ever.
    Authorizer authorizer(false);
    QVERIFY(authorizer.login_deadline_ms() > 0 && authorizer.login_deadline_ms() <= 30000);
    QVERIFY(http_api().timeout_ms > 0 && http_api().timeout_ms <= 30000);
}

// Compares the request byte for byte, so the order of the JSON keys and the lack of spaces count
// too.
void TestLogin::login_request_form()
{
    server.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", "t"}}));
    Authorizer authorizer(false);
    QSignalSpy done(&authorizer, &Authorizer::authorized);
    QVERIFY(done.isValid());
    // The quote in the password checks the escaping: pa"ss must arrive as pa\"ss inside the JSON
    // text.
    authorizer.Authorize("user1", "pa\"ss", server.host_port());
    QTRY_COMPARE(done.count(), 1);
    // value(0) gives an empty Request if none arrived, so the comparisons below fail instead of
    // reading past the end of the list.
    const HttpsFixture::Request r = server.requests_to("POST", login_path).value(0);
    QCOMPARE(r.body, QByteArray(R"({"login":"user1","password":"pa\"ss"})"));
    QCOMPARE(r.header("User-Agent"), QByteArray("Kestor didazadurare"));
    QCOMPARE(r.header("X-Custom-User-Agent"), QByteArray("Kestor didazadurare"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(r.header("x-requested-with"), QByteArray("XMLHttpRequest"));
    QCOMPARE(r.header("Content-Length"), QByteArray::number(r.body.size()));
    // No authorization header goes out with a login; the name and password travel in the body.
    QCOMPARE(r.header_count("authorization"), 0);
}

// Fixes the order inside Authorizer: the signal goes out first and the flag is set afterwards. A
// slot connected to authorized must therefore not rely on is_authorized().
void TestLogin::authorized_flag_set_after_the_signal()
{
    server.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", "t"}}));
    Authorizer authorizer(false);
    QList<bool> during;
    // Sender and receiver live in the same thread, so the lambda runs directly inside the emission
    // and sees the flag as it is at that moment.
    connect(&authorizer, &Authorizer::authorized, this, [&] { during << authorizer.is_authorized(); });
    authorizer.Authorize("user1", "pw", server.host_port());
    QTRY_COMPARE(during.size(), 1);
    QCOMPARE(during.first(), false);
    // The wait above looks at the list between turns of the event loop, so the emission has
    // returned by now and the flag is set.
    QVERIFY(authorizer.is_authorized());
}

// A refused connection must be told apart from an HTTP failure: it gives server_not_available, not
// unknown_error.
void TestLogin::closed_port_is_server_not_available()
{
    const QString closed = QStringLiteral("localhost:") + QString::number(HttpsFixture::closed_port());
    set_default_host(closed);
    Authorizer authorizer(false);
    AuthorizerSpies spies(authorizer);
    QVERIFY(spies.valid());
    authorizer.Authorize("user1", "pw", closed);
    QTRY_COMPARE(spies.results(), 1);
    QCOMPARE(spies.not_available.count(), 1);
}

// The stranger is made the default host so that it is contacted over https. The certificate is
// checked in the TLS handshake, before any HTTP data is sent, so refusing it there keeps the
// request from leaving.
void TestLogin::wrong_certificate_is_ssl_error()
{
    HttpsFixture stranger(HttpsFixture::Mode::Untrusted);
    QVERIFY(stranger.start());
    stranger.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", "t"}}));
    set_default_host(stranger.host_port());
    Authorizer authorizer(false);
    AuthorizerSpies spies(authorizer);
    QVERIFY(spies.valid());
    NetworkReplies replies;
    authorizer.Authorize("user1", "secret", stranger.host_port());
    QTRY_COMPARE_WITH_TIMEOUT(spies.results(), 1, 60000);
    QVERIFY(replies.all_gone()); // the failed reply's end says nothing more
    QCOMPARE(spies.results(), 1);
    QCOMPARE(spies.ssl.count(), 1);
    // The signal carries an error code, and zero would say nothing about the cause.
    QVERIFY(spies.ssl.at(0).at(0).toInt() != 0);
    QVERIFY(!authorizer.is_authorized());
    // The password never reached the stranger.
    QVERIFY(stranger.requests().isEmpty());
}

// This server is not the default host set by init(), so switching https off takes effect and the
// login goes to /auth instead of the action query.
void TestLogin::plain_http_on_loopback()
{
    HttpsFixture plain(HttpsFixture::Mode::PlainHttp);
    QVERIFY(plain.start());
    plain.route("POST", "/auth", HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", "t"}}));
    Authorizer authorizer(false);
    QSignalSpy done(&authorizer, &Authorizer::authorized);
    QVERIFY(done.isValid());
    authorizer.set_use_https(false);
    authorizer.Authorize("user1", "pw", plain.host_port("127.0.0.1"));
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(authorizer.login_url().scheme(), QStringLiteral("http"));
}

// The signal is checked without waiting, so it must be sent inside logout() itself. The empty
// request list depends on init() having cleared what earlier tests left.
void TestLogin::logout_before_login_sends_nothing()
{
    Authorizer authorizer(false);
    QSignalSpy out(&authorizer, &Authorizer::logout_successfully);
    QVERIFY(out.isValid());
    authorizer.logout();
    QCOMPARE(out.count(), 1);
    QVERIFY(server.requests().isEmpty());
}

// A refusal, a server error and silence must all leave the user logged out, just as a 200 does.
void TestLogin::logout_forgets_login_whatever_the_server_says_data()
{
    QTest::addColumn<HttpsFixture::Reply>("reply");
    QTest::newRow("200") << HttpsFixture::Reply::text(200, "");
    QTest::newRow("401") << HttpsFixture::Reply::text(401, "");
    QTest::newRow("500") << HttpsFixture::Reply::text(500, "");
    QTest::newRow("no answer") << HttpsFixture::Reply::no_answer();
}

// Logs in first, because a logout without a login sends no request and would leave nothing to
// check at the server.
void TestLogin::logout_forgets_login_whatever_the_server_says()
{
    QFETCH(HttpsFixture::Reply, reply);
    server.route("POST", login_path, HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", "t"}}));
    server.route("GET", logout_path, reply);
    Authorizer authorizer(false);
    authorizer.set_logout_wait_ms(500);
    QSignalSpy in(&authorizer, &Authorizer::authorized);
    QSignalSpy out(&authorizer, &Authorizer::logout_successfully);
    QVERIFY(in.isValid() && out.isValid());
    authorizer.Authorize("user1", "pw", server.host_port());
    QTRY_COMPARE(in.count(), 1);
    QVERIFY(authorizer.is_authorized());

    // The logout waits for its answer no longer than its own wait: it returns before a timer of twice that wait,
    // started with the logout (the timer may fire inside the logout's wait; it looks only after further turns).
    bool in_logout = true;
    // The bound is 500 ms times 2.0, that is 1000 ms. It is created before logout() so that its
    // time includes the whole call.
    EndsWithin wait(500, 2.0, [&in_logout] { return !in_logout; });
    authorizer.logout();
    in_logout = false;
    QCOMPARE(out.count(), 1); // before logout() returns
    QVERIFY(!authorizer.is_authorized());
    QVERIFY2(wait.wait(), qPrintable(wait.report()));
    const auto sent = server.requests_to("GET", logout_path);
    // Even the row without an answer must show one request received. The size check also guards
    // first(), because a failed QCOMPARE leaves the function.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().header("x-requested-with"), QByteArray("XMLHttpRequest"));
}

// One Authorizer serves all steps while the setting changes between them, so ping_server() has to
// read the default host anew on each call.
void TestLogin::ping_arguments_and_outcomes()
{
    // A stand-in for ping that records its arguments and exits with the code it is told.
    const QString record = scratch.filePath("ping-args");
    const QString script = scratch.filePath("fake-ping");
    const auto write_script = [&](int code) {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The shell's printf repeats its format for each argument, so -w 3 is recorded as "-w|3|"
        // and the borders between arguments stay visible. Each run overwrites the record.
        f.write("#!/bin/sh\nprintf '%s|' \"$@\" > '" + record.toUtf8() + "'\nexit " + QByteArray::number(code) + "\n");
        // Closed before it is run, because Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    };
    const auto recorded = [&] {
        QFile f(record);
        // A missing record reads as empty, which no expected argument list equals.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    Authorizer authorizer(false);
    authorizer.set_ping_program(script);

    set_default_host(QStringLiteral("localhost:4443"));
    write_script(0);
    QVERIFY(authorizer.ping_server());
    QCOMPARE(recorded(), QByteArray("-w|3|-c|1|localhost|")); // the host without its port

    // Any answer from ping is judged by its exit code: 0 above meant reachable, 1 means not.
    write_script(1);
    QVERIFY(!authorizer.ping_server());

    // For an IPv6 address both the brackets and the port are taken off: [::1]:4443 is passed as
    // ::1.
    set_default_host(QStringLiteral("[::1]:4443"));
    write_script(0);
    QVERIFY(authorizer.ping_server());
    QCOMPARE(recorded(), QByteArray("-w|3|-c|1|::1|"));

    // A host that would read as an option never reaches ping.
    QFile::remove(record);
    set_default_host(QStringLiteral("-f"));
    QVERIFY(!authorizer.ping_server());
    QVERIFY(!QFile::exists(record));

    // Back to a usable host, so that the missing program is the only reason left for false.
    set_default_host(QStringLiteral("localhost"));
    authorizer.set_ping_program(scratch.filePath("no-such-ping"));
    QVERIFY(!authorizer.ping_server());
}

// Uses the default ping program and its real options, which the script above only records.
void TestLogin::ping_real_loopback()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        QSKIP("no ping program on this machine");
    set_default_host(server.host_port());
    Authorizer authorizer(false);
    QVERIFY(authorizer.ping_server());
}

} // namespace tst_login

// The class is defined in a .cpp file, so its moc output has to be included here, after the class.
KESTOR_TEST_MAIN(tst_login::TestLogin)
#include "tst_login.moc"
