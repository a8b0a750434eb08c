#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "server/jwt_parser.h"

namespace tst_jwt_parser {

namespace {

QByteArray b64url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray token(const QByteArray &payload)
{
    return b64url(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64url(payload) + '.' + b64url("signature-bytes");
}

QByteArray claims(const QString &url, const QJsonValue &keys = QJsonValue::Undefined)
{
    QJsonObject o;
    o.insert(QStringLiteral("sub"), QStringLiteral("engineer"));
    o.insert(QStringLiteral("rabbit_guest_api_connection"), url);
    if (!keys.isUndefined())
        o.insert(QStringLiteral("apiKeys"), keys);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class TestJwtParser : public QObject
{
    Q_OBJECT

private slots:
    void host_rewrite_data();
    void host_rewrite();
    void api_keys_data();
    void api_keys();
    void unreadable_tokens_data();
    void unreadable_tokens();
    void url_safe_alphabet();
};

void TestJwtParser::host_rewrite_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");

    const QString local = QStringLiteral("amqp://user:secret@localhost//");
    QTest::newRow("bare host") << local << "127.0.0.1"
                               << "amqp://user:secret@127.0.0.1//";
    QTest::newRow("scheme and port dropped") << local << "https://127.0.0.1:8443"
                                             << "amqp://user:secret@127.0.0.1//";
    QTest::newRow("http scheme and port") << local << "http://localhost:8080"
                                          << "amqp://user:secret@localhost//";
    QTest::newRow("host and port") << local << "127.0.0.1:8443"
                                   << "amqp://user:secret@127.0.0.1//";
    QTest::newRow("path stays before the slashes") << local << "localhost/auth"
                                                   << "amqp://user:secret@localhost/auth//";
    QTest::newRow("other host unchanged") << "amqp://user:secret@127.0.0.1//"
                                          << "localhost"
                                          << "amqp://user:secret@127.0.0.1//";
    QTest::newRow("text after localhost// unchanged") << "amqp://user:secret@localhost//api"
                                                      << "127.0.0.1"
                                                      << "amqp://user:secret@localhost//api";
    QTest::newRow("no at sign, exactly localhost//") << "localhost//"
                                                     << "127.0.0.1"
                                                     << "127.0.0.1//";
    QTest::newRow("no at sign, anything else") << "amqp://localhost//"
                                               << "127.0.0.1"
                                               << "amqp://localhost//";
    QTest::newRow("empty url") << ""
                               << "127.0.0.1"
                               << "";
}

void TestJwtParser::host_rewrite()
{
    QFETCH(QString, url);
    QFETCH(QString, server);
    QFETCH(QString, expected);
    const rabbit_connection_params p = JWT_Parser::parse_jwt_token(token(claims(url)), server);
    QCOMPARE(p.url, expected);
}

void TestJwtParser::api_keys_data()
{
    QTest::addColumn<QJsonValue>("keys");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("joined");

    QTest::newRow("three") << QJsonValue(QJsonArray{"k1", "k2", "k3"}) << QStringList{"k1", "k2", "k3"} << "k1,k2,k3";
    QTest::newRow("one") << QJsonValue(QJsonArray{"only"}) << QStringList{"only"} << "only";
    QTest::newRow("empty array") << QJsonValue(QJsonArray{}) << QStringList{} << "";
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringList{} << "";
}

void TestJwtParser::api_keys()
{
    QFETCH(QJsonValue, keys);
    QFETCH(QStringList, expected);
    QFETCH(QString, joined);
    const rabbit_connection_params p =
        JWT_Parser::parse_jwt_token(token(claims(QStringLiteral("amqp://u:p@127.0.0.1//"), keys)), "127.0.0.1");
    QCOMPARE(QStringList(p.api_keys.begin(), p.api_keys.end()), expected);
    QCOMPARE(p.api_keys_joined, joined);
    QCOMPARE(p.url, QStringLiteral("amqp://u:p@127.0.0.1//"));
    QVERIFY2(p.ok(), qPrintable(p.error));
}

void TestJwtParser::unreadable_tokens_data()
{
    QTest::addColumn<QByteArray>("token");

    const QByteArray good = claims(QStringLiteral("amqp://u:p@localhost//"), QJsonArray{"k1"});
    const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not base64url") << QByteArray("%%%.&&&.***");
    QTest::newRow("no url claim") << token(R"({"sub":"engineer","apiKeys":["k1"]})");
    QTest::newRow("claim text but not json")
        << token(R"({"rabbit_guest_api_connection":"amqp://u:p@localhost//","apiKeys":["k1")");
    QTest::newRow("json array") << token(R"(["rabbit_guest_api_connection"])");
    QTest::newRow("random bytes") << QByteArray("\x01\x02\x7e.\xff\xfe", 6);
    // Claims are read from the payload only, never from the header or the signature.
    QTest::newRow("claims in the header") << b64url(good) + '.' + b64url("{}") + '.' + b64url("sig");
    QTest::newRow("claims in the signature") << header + '.' + b64url("{}") + '.' + b64url(good);
    QTest::newRow("one segment") << b64url(good);
    QTest::newRow("two segments") << header + '.' + b64url(good);
    QTest::newRow("four segments") << header + '.' + b64url(good) + ".e30.e30";
    QTest::newRow("payload with a character outside base64url") << header + '.' + b64url(good) + "!." + b64url("s");
    QTest::newRow("url is a number") << token(R"({"rabbit_guest_api_connection":42,"apiKeys":["k1"]})");
    QTest::newRow("url is null") << token(R"({"rabbit_guest_api_connection":null})");
    QTest::newRow("keys not a list") << token(claims(QStringLiteral("amqp://u:p@127.0.0.1//"), QJsonValue("k1,k2")));
    for (const QJsonValue &odd : {QJsonValue(42), QJsonValue(true), QJsonValue(QJsonObject{{"a", 1}}),
                                  QJsonValue(QJsonValue::Null), QJsonValue(QJsonArray{"x"})}) {
        QTest::addRow("key of JSON type %d", int(odd.type()))
            << token(claims(QStringLiteral("amqp://u:p@127.0.0.1//"), QJsonArray{"k1", odd}));
    }
}

// A token that cannot be read is an error with three empty fields, and no crash.
void TestJwtParser::unreadable_tokens()
{
    QFETCH(QByteArray, token);
    const rabbit_connection_params p = JWT_Parser::parse_jwt_token(token, QStringLiteral("127.0.0.1"));
    QVERIFY(!p.ok());
    QVERIFY(!p.error.isEmpty());
    QVERIFY(p.url.isEmpty());
    QVERIFY(p.api_keys.isEmpty());
    QVERIFY(p.api_keys_joined.isEmpty());
}

void TestJwtParser::url_safe_alphabet()
{
    // "???" and ">>>" encode to "Pz8_" and "Pj4-" when they sit on a three-byte boundary
    QByteArray payload;
    QByteArray segment;
    for (int pad = 0; pad < 3 && !(segment.contains('-') && segment.contains('_')); ++pad) {
        payload = claims(QStringLiteral("amqp://u:p@127.0.0.1//"),
                         QJsonArray{QString(pad, QLatin1Char('x')) + QStringLiteral("?\?\?>>>?\?\?>>>")});
        segment = b64url(payload);
    }
    QVERIFY(segment.contains('-') && segment.contains('_'));
    const rabbit_connection_params p = JWT_Parser::parse_jwt_token(token(payload), QStringLiteral("127.0.0.1"));
    QCOMPARE(p.api_keys.size(), 1);
    QVERIFY(p.api_keys.first().endsWith(QStringLiteral("?\?\?>>>?\?\?>>>")));
}

} // namespace tst_jwt_parser

KESTOR_TEST_GUILESS_MAIN(tst_jwt_parser::TestJwtParser)
#include "tst_jwt_parser.moc"
