/*
 * Serves scripted answers over HTTP or TLS on the loopback interface, with certificates generated
 * in the process. Each connection collects bytes in its own buffer; read_from() cuts complete
 * requests out of it, logs and announces them, and answer() picks a route whose handler returns a
 * Reply. write_reply() then sends that reply whole, piece by piece, cut short or not at all,
 * depending on the fields its factory function set. Everything runs on the event loop, so a test
 * must keep it running for the fixture to respond.
 */
#include "https_fixture.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace {

// The certificate and its matching private key in Qt's form, ready to be given to a server socket.
struct Identity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Makes the OpenSSL free function part of the pointer's type, so objects are released on every
// normal way out of a function.
template <typename T, void (*Free)(T *)> struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using PKeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

QByteArray bio_bytes(BIO *bio)
{
    char *data = nullptr;
    // The data still belongs to the BIO, so it is copied into the result before the BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<int>(size));
}

bool add_extension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is given as both issuer and subject, as it signs itself. The "hash" value of
    // the subject key identifier is computed from its public key, so that key must be set before
    // this is called.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        return false;
    // X509_add_ext stores a copy, so the extension made here must be freed whether or not it was
    // added.
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// A self-signed certificate for localhost and 127.0.0.1, valid from an hour ago for a year.
Identity make_identity(const char *organisation, long serial)
{
    PKeyPtr key(EVP_EC_gen("P-256"));
    X509Ptr cert(X509_new());
    if (!key || !cert)
        qFatal("https fixture: cannot make a key");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour back keeps the certificate valid for a peer whose clock is a little behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    // This name belongs to the certificate, so the entries below change the certificate directly
    // and the name must not be freed.
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(organisation), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1,
                               0);
    // The issuer is copied from the finished subject, so this has to follow both entries.
    X509_set_issuer_name(cert.get(), name);
    if (!add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !add_extension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        !add_extension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") ||
        !add_extension(cert.get(), NID_subject_key_identifier, "hash"))
        qFatal("https fixture: cannot add certificate extensions");
    // The signature covers all the fields above, so signing comes last. Success returns the
    // signature's size, hence the test for a value above zero.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        qFatal("https fixture: cannot sign the certificate");

    BioPtr cert_bio(BIO_new(BIO_s_mem()));
    BioPtr key_bio(BIO_new(BIO_s_mem()));
    // PEM text in memory carries both objects from OpenSSL to Qt, with the key left unencrypted so
    // that no passphrase is needed.
    PEM_write_bio_X509(cert_bio.get(), cert.get());
    PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    Identity identity{QSslCertificate(bio_bytes(cert_bio.get()), QSsl::Pem),
                      QSslKey(bio_bytes(key_bio.get()), QSsl::Ec, QSsl::Pem)};
    if (identity.certificate.isNull() || identity.key.isNull())
        qFatal("https fixture: Qt cannot read the generated certificate or key");
    return identity;
}

const Identity &trusted_identity()
{
    // Made on the first call and kept for the life of the process, so every fixture presents the
    // same certificate that trusted_certificate() returns.
    static const Identity identity = make_identity("Kestor test server", 1);
    return identity;
}

const Identity &untrusted_identity()
{
    // Has its own key, name and serial number, so trusting the other certificate does not make
    // this one acceptable.
    static const Identity identity = make_identity("Unknown server", 2);
    return identity;
}

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Builds the one lookup key used for adding, removing and finding routes, such as "GET /status".
// Method and path are compared with case.
QByteArray route_key(const QByteArray &method, const QString &path)
{
    return method + ' ' + path.toUtf8();
}

} // namespace

QByteArray HttpsFixture::Request::header(const QByteArray &name) const
{
    // The first match wins. A missing header and one with an empty value both give an empty
    // result; header_count() tells them apart.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

int HttpsFixture::Request::header_count(const QByteArray &name) const
{
    int count = 0;
    for (const auto &h : headers)
        count += h.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

QByteArray HttpsFixture::Request::cookie(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &part : h.second.split(';')) {
            const QByteArray item = part.trimmed();
            const int eq = item.indexOf('=');
            // Only the first equals sign separates name from value, so "b=x=y" gives "x=y" for b.
            // Unlike header names, cookie names are compared with case.
            if (eq > 0 && item.left(eq) == name)
                return item.mid(eq + 1);
        }
    }
    return QByteArray();
}

HttpsFixture::Reply HttpsFixture::Reply::json(int status, const QJsonDocument &doc)
{
    Reply reply;
    reply.status = status;
    reply.body = doc.toJson(QJsonDocument::Compact);
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return reply;
}

HttpsFixture::Reply HttpsFixture::Reply::json(int status, const QJsonObject &obj)
{
    return json(status, QJsonDocument(obj));
}

HttpsFixture::Reply HttpsFixture::Reply::text(int status, const QByteArray &body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The handler still runs and the request is logged, but the connection is aborted without a single
// byte of response.
HttpsFixture::Reply HttpsFixture::Reply::dropped()
{
    Reply reply;
    reply.drop = true;
    return reply;
}

// Leaves the connection open with nothing written, so the client has to run into its own timeout.
HttpsFixture::Reply HttpsFixture::Reply::no_answer()
{
    Reply reply;
    reply.never = true;
    return reply;
}

// Stores only the size and the filler byte; write_reply() makes the body while sending, so a very
// large size costs little memory.
HttpsFixture::Reply HttpsFixture::Reply::huge(int status, qint64 size, char filler, bool announce_length)
{
    Reply reply;
    reply.status = status;
    reply.stream_bytes = size;
    reply.stream_filler = filler;
    reply.announce_length = announce_length;
    return reply;
}

// The size is the total length including both ends: size 100 with a prefix of 10 and a suffix of 5
// leaves 85 filler bytes.
HttpsFixture::Reply HttpsFixture::Reply::huge_between(int status, const QByteArray &prefix, qint64 size, char filler,
                                                      const QByteArray &suffix, bool announce_length)
{
    Reply reply = huge(status, size, filler, announce_length);
    reply.body = prefix;
    reply.stream_suffix = suffix;
    return reply;
}

HttpsFixture::Reply HttpsFixture::Reply::trickle(int status, const QByteArray &body, int interval_ms, int bytes)
{
    Reply reply = text(status, body);
    reply.trickle_ms = interval_ms;
    // At least one byte per step, since a step of zero would never reach the end of the body.
    reply.trickle_bytes = qMax(1, bytes);
    return reply;
}

HttpsFixture::Reply HttpsFixture::Reply::headers_then_silence(int status, const QByteArray &body)
{
    Reply reply = text(status, body);
    // The body is used only for the announced length; none of it is sent and the connection stays
    // open.
    reply.headers_only = true;
    return reply;
}

HttpsFixture::Reply HttpsFixture::Reply::cut_off(int status, const QByteArray &body, int sent)
{
    Reply reply = text(status, body);
    // A value of 0 or more turns the cut on. An announced length still counts the whole body, so
    // the client can tell that bytes are missing.
    reply.cut_after = sent;
    return reply;
}

HttpsFixture::HttpsFixture(Mode mode, QObject *parent) : QTcpServer(parent), mode(mode)
{
    // Lets the request type travel in queued signals and be recorded by signal spies.
    qRegisterMetaType<HttpsFixture::Request>("HttpsFixture::Request");
    // Make the certificates now, so the first connection does not wait for them.
    if (mode == Mode::Trusted)
        trusted_identity();
    else if (mode == Mode::Untrusted)
        untrusted_identity();
}

HttpsFixture::~HttpsFixture()
{
    close();
}

bool HttpsFixture::start()
{
    // Port 0 lets the system choose a free port, so fixtures can run side by side; port() is
    // meaningful only after this succeeds.
    return listen(QHostAddress::LocalHost, 0);
}

QString HttpsFixture::host_port(const QString &host) const
{
    return host + QLatin1Char(':') + QString::number(port());
}

QString HttpsFixture::url(const QString &path, const QString &host) const
{
    const QString scheme = mode == Mode::PlainHttp ? QStringLiteral("http://") : QStringLiteral("https://");
    return scheme + host_port(host) + path;
}

void HttpsFixture::route(const QByteArray &method, const QString &path, Handler handler)
{
    // A second handler for the same method and path replaces the first.
    routes.insert(route_key(method, path), std::move(handler));
}

void HttpsFixture::route(const QByteArray &method, const QString &path, const Reply &reply)
{
    // The reply is captured by value and handed out again for every matching request.
    route(method, path, [reply](const Request &) { return reply; });
}

void HttpsFixture::remove_route(const QByteArray &method, const QString &path)
{
    routes.remove(route_key(method, path));
}

QList<HttpsFixture::Request> HttpsFixture::requests_to(const QByteArray &method, const QString &path) const
{
    QList<Request> found;
    for (const Request &r : log) {
        // A path given with its query matches only that exact target, while a bare path matches
        // requests with any query.
        if (r.method == method && (QString::fromUtf8(r.target) == path || r.path == path))
            found.append(r);
    }
    return found;
}

QSslCertificate HttpsFixture::trusted_certificate()
{
    return trusted_identity().certificate;
}

QSslCertificate HttpsFixture::untrusted_certificate()
{
    return untrusted_identity().certificate;
}

void HttpsFixture::trust_in_default_configuration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    // The default configuration is shared by the process, so the check keeps repeated calls from
    // adding the certificate again. Sockets that already exist keep their own configuration.
    if (!conf.caCertificates().contains(trusted_certificate())) {
        conf.addCaCertificate(trusted_certificate());
        QSslConfiguration::setDefaultConfiguration(conf);
    }
}

quint16 HttpsFixture::closed_port()
{
    QTcpServer probe;
    // The system picks a number that is free at this moment; closing the probe leaves that port
    // without this listener.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void HttpsFixture::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (mode == Mode::PlainHttp) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    } else {
        auto *tls = new QSslSocket(this);
        tls->setSocketDescriptor(descriptor);
        const Identity &identity = mode == Mode::Trusted ? trusted_identity() : untrusted_identity();
        // Certificate and key must be in place before startServerEncryption(), which begins the
        // handshake with them.
        tls->setLocalCertificate(identity.certificate);
        tls->setPrivateKey(identity.key);
        // Concerns the client's certificate only: the server does not ask for one.
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        tls->startServerEncryption();
        socket = tls;
    }
    // An entry in buffers marks the socket as live; read_from() stops as soon as it is gone.
    buffers.insert(socket, QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_from(socket); });
    // Deletion is deferred because this signal can arrive while read_from() or write_reply() is
    // still using the socket.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        buffers.remove(socket);
        socket->deleteLater();
    });
}

// Adds the new bytes to the connection's buffer and handles every complete request in it. An
// incomplete one stays there and is parsed again from its start on the next read.
void HttpsFixture::read_from(QTcpSocket *socket)
{
    if (!buffers.contains(socket))
        return;
    buffers[socket] += socket->readAll();
    // An answer may close the socket and so drop its buffer: look it up again for every request.
    while (buffers.contains(socket)) {
        QByteArray &buffer = buffers[socket];
        const int head_end = buffer.indexOf("\r\n\r\n");
        if (head_end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes below.
        const QList<QByteArray> lines = buffer.left(head_end).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = request_line.value(0);
        request.target = request_line.value(1);
        int length = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const int colon = line.indexOf(':');
            // Skips lines with no colon or with nothing before it.
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append(qMakePair(name, value));
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toInt();
        }
        // With the head ending at 50 and a body of 10, 64 bytes are needed: 50, the 4 of the blank
        // line and 10.
        if (buffer.size() < head_end + 4 + length)
            return;
        request.body = buffer.mid(head_end + 4, length);
        // Taken out before answering, because the answer may remove the buffer and make this
        // reference invalid.
        buffer.remove(0, head_end + 4 + length);
        // For "/a?x=1" the path is "/a" and the query "x=1"; the raw target is kept as well for
        // exact matching.
        const QUrl target(QString::fromUtf8(request.target));
        request.path = target.path();
        request.query = target.query(QUrl::FullyEncoded);
        log.append(request);
        // Emitted before the route is looked up, so a directly connected listener can still change
        // the answer to this request.
        emit request_received(request);
        answer(socket, request);
    }
}

void HttpsFixture::answer(QTcpSocket *socket, const Request &request)
{
    // The full target goes first, so a route for "/a?x=1" takes precedence over one for "/a". With
    // neither, the answer is an empty 404.
    auto handler = routes.constFind(route_key(request.method, QString::fromUtf8(request.target)));
    if (handler == routes.constEnd())
        handler = routes.constFind(route_key(request.method, request.path));
    const Reply reply = handler == routes.constEnd() ? Reply::text(404, QByteArray()) : (*handler)(request);
    if (reply.never)
        return;
    // The socket is the timer's context, so a delayed reply is discarded if the connection has
    // been deleted by then.
    if (reply.delay_ms > 0)
        QTimer::singleShot(reply.delay_ms, socket, [socket, reply] { write_reply(socket, reply); });
    else
        write_reply(socket, reply);
}

// The special cases are tried in order: abort, headers only, cut body, plain body. What is left, a
// generated or trickled body, is sent by a timer.
void HttpsFixture::write_reply(QTcpSocket *socket, const Reply &reply)
{
    if (reply.drop) {
        socket->abort();
        return;
    }
    // A generated body counts by its requested size; otherwise the stored body gives the length.
    const qint64 length = reply.stream_bytes >= 0 ? reply.stream_bytes : reply.body.size();
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason_phrase(reply.status) + "\r\n";
    for (const auto &h : reply.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (reply.announce_length)
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // Closing is announced because it also marks the end of the body when no length is given.
    out += "Connection: close\r\n\r\n";
    if (reply.headers_only) {
        socket->write(out);
        return;
    }
    if (reply.cut_after >= 0) {
        out += reply.body.left(reply.cut_after);
        socket->write(out);
        // disconnectFromHost() closes only after the queued bytes are written, so the part meant
        // to arrive is not lost.
        socket->disconnectFromHost();
        return;
    }
    if (reply.stream_bytes < 0 && reply.trickle_ms <= 0) {
        out += reply.body;
        socket->write(out);
        socket->disconnectFromHost();
        return;
    }
    socket->write(out);
    // The body is made and written piece by piece while the peer takes it; the timer goes with the socket.
    auto *pump = new QTimer(socket);
    // Shared so that the count of sent bytes survives from one timer tick to the next.
    auto sent = std::make_shared<qint64>(0);
    const int piece = reply.trickle_ms > 0 ? reply.trickle_bytes : 64 * 1024;
    const QByteArray filler(piece, reply.stream_filler);
    pump->setInterval(reply.trickle_ms > 0 ? reply.trickle_ms : 1);
    connect(pump, &QTimer::timeout, socket, [socket, pump, sent, length, piece, filler, reply] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            pump->stop();
            return;
        }
        // Keep at most a few pieces queued: the body is never held whole.
        while (*sent < length && socket->bytesToWrite() < 4 * 64 * 1024) {
            // The last piece is shortened to what remains.
            const qint64 n = qMin<qint64>(piece, length - *sent);
            if (reply.stream_bytes >= 0) {
                const qint64 head = reply.body.size();
                const qint64 tail_from = length - reply.stream_suffix.size();
                // A piece wholly between prefix and suffix is sent from the ready-made filler.
                // With size 200000, prefix 10 and suffix 5, the pieces from 65536 and 131072 go
                // this way, while those from 0 and 196608 are built byte by byte.
                if (*sent >= head && *sent + n <= tail_from) {
                    socket->write(filler.constData(), n);
                } else {
                    QByteArray bytes(int(n), reply.stream_filler);
                    for (qint64 i = 0; i < n; ++i) {
                        // The position within the whole body decides whether a byte comes from the
                        // prefix, the suffix or the filler.
                        const qint64 at = *sent + i;
                        if (at < head)
                            bytes[int(i)] = reply.body.at(int(at));
                        else if (at >= tail_from)
                            bytes[int(i)] = reply.stream_suffix.at(int(at - tail_from));
                    }
                    socket->write(bytes);
                }
            } else
                socket->write(reply.body.mid(int(*sent), int(n)));
            *sent += n;
            // A trickled body advances by one piece per tick, whatever room the queue has.
            if (reply.trickle_ms > 0)
                break;
        }
        // An empty body also ends here, on the first tick.
        if (*sent >= length) {
            pump->stop();
            socket->disconnectFromHost();
        }
    });
    pump->start();
}
