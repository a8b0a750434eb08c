#pragma once
// A small HTTPS server on loopback for the tests of the program's HTTP clients (login, self-update, device keys).
// It speaks HTTP/1.1 over TLS with a certificate for "localhost" and 127.0.0.1 made at run time with libcrypto;
// a test trusts it with trust_in_default_configuration(). Routes are keyed by method and path; each handler returns
// the reply, which may be delayed, dropped (the connection closes without an answer) or never sent, and whose body
// may be streamed without end in sight (a huge body made on the fly, never held whole), trickled a few bytes at a
// time, or announced in the headers and never sent. Every request is logged for the test to look at. Unknown routes
// get 404.
//
//   HttpsFixture server;
//   QVERIFY(server.start());
//   HttpsFixture::trust_in_default_configuration();
//   server.route("POST", "/", [](const HttpsFixture::Request &r) {
//       return HttpsFixture::Reply::json(200, QJsonObject{{"TANDOR_JWT", "token"}});
//   });
//   ... request server.url("/?action=user-login") ...
//   QCOMPARE(server.requests().size(), 1);

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

class HttpsFixture : public QTcpServer
{
    Q_OBJECT
public:
    enum class Mode
    {
        Trusted,   // TLS with the certificate that trust_in_default_configuration() makes trusted
        Untrusted, // TLS with another self-signed certificate that nobody trusts
        PlainHttp  // no TLS
    };

    struct Request
    {
        QByteArray method;
        QByteArray target; // as sent: path and query
        QString path;      // decoded path without the query
        QString query;     // the query without "?"
        QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
        QByteArray body;

        // The value of a header (name compared without case); empty when missing.
        QByteArray header(const QByteArray &name) const;
        // How often a header (name compared without case) was sent.
        int header_count(const QByteArray &name) const;
        // The value of a cookie of the "Cookie" header; empty when missing.
        QByteArray cookie(const QByteArray &name) const;
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delay_ms = 0;   // the answer goes out this much later
        bool drop = false;  // the connection is closed without an answer
        bool never = false; // no answer at all; the connection stays open
        // A body of stream_bytes in all, made and written piece by piece: body, then copies of stream_filler, then
        // stream_suffix (so a huge body can still be well-formed JSON).
        qint64 stream_bytes = -1;
        char stream_filler = 'A';
        QByteArray stream_suffix;
        // Without it the body's end is the connection's close (no Content-Length header).
        bool announce_length = true;
        // The body goes out trickle_bytes at a time, one piece every trickle_ms.
        int trickle_ms = 0;
        int trickle_bytes = 1;
        // Status and headers only (Content-Length announces the body), then silence; the connection stays open.
        bool headers_only = false;
        // The whole body is announced, only this many bytes of it are sent, then the connection closes.
        int cut_after = -1;

        static Reply json(int status, const QJsonDocument &doc);
        static Reply json(int status, const QJsonObject &obj);
        static Reply text(int status, const QByteArray &body);
        static Reply dropped();
        static Reply no_answer();
        // size bytes of filler, streamed.
        static Reply huge(int status, qint64 size, char filler = 'A', bool announce_length = true);
        // A huge well-formed body: prefix, filler, suffix, size bytes in all.
        static Reply huge_between(int status, const QByteArray &prefix, qint64 size, char filler,
                                  const QByteArray &suffix, bool announce_length = true);
        // The body one piece of `bytes` every interval_ms.
        static Reply trickle(int status, const QByteArray &body, int interval_ms, int bytes = 1);
        // Headers announcing the body's length, and nothing after them.
        static Reply headers_then_silence(int status, const QByteArray &body);
        // Headers announcing the body's length, the first `sent` bytes of it, and the connection closed.
        static Reply cut_off(int status, const QByteArray &body, int sent);
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit HttpsFixture(Mode mode = Mode::Trusted, QObject *parent = nullptr);
    ~HttpsFixture() override;

    // Listens on 127.0.0.1 on a free port.
    bool start();
    quint16 port() const { return serverPort(); }
    // "localhost:<port>"
    QString host_port(const QString &host = QStringLiteral("localhost")) const;
    // "https://localhost:<port>" (or "http://" in plain mode) followed by the path.
    QString url(const QString &path = QStringLiteral("/"), const QString &host = QStringLiteral("localhost")) const;

    // Answers requests of this method whose target equals path (with its query) or, failing that, whose path
    // without the query equals it. A later route for the same key replaces the earlier one.
    void route(const QByteArray &method, const QString &path, Handler handler);
    void route(const QByteArray &method, const QString &path, const Reply &reply);
    void remove_route(const QByteArray &method, const QString &path);

    QList<Request> requests() const { return log; }
    // Requests whose target or path equals path.
    QList<Request> requests_to(const QByteArray &method, const QString &path) const;
    void clear_requests() { log.clear(); }

    // The certificate of Mode::Trusted and the one of Mode::Untrusted.
    static QSslCertificate trusted_certificate();
    static QSslCertificate untrusted_certificate();
    // Adds the certificate of Mode::Trusted to the CA certificates of the default TLS configuration, which every
    // network manager of the process uses.
    static void trust_in_default_configuration();
    // A loopback port where nothing listens (while the caller does not open it).
    static quint16 closed_port();

signals:
    void request_received(const HttpsFixture::Request &request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void read_from(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);
    static void write_reply(QTcpSocket *socket, const Reply &reply);

    Mode mode;
    QHash<QByteArray, Handler> routes;
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<Request> log;
};

Q_DECLARE_METATYPE(HttpsFixture::Request)
Q_DECLARE_METATYPE(HttpsFixture::Reply)
