/*
 * Exchanges JSON messages with a cloud service over AMQP inside the Qt event loop. The blocking
 * handshake runs on a helper thread that hands the finished connection to attemptFinished; from
 * there a socket notifier and a heartbeat timer drive pump, which turns frames into queued
 * messages that messageReceived filters, handles and acknowledges. Downlinks are registered in
 * m_dls under their tag, published, and later matched with status messages or marked lost. Connect
 * first, then create or attach the uplink queue; after a lost link the client reconnects and
 * attaches to the remembered queue again. The duplicate filter's state is shared by the whole
 * process.
 */
#include "connection/qnbfi.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSocketNotifier>
#include <QUrl>
#include <QUuid>

#include <amqp.h>
#include <amqp_ssl_socket.h>
#include <amqp_tcp_socket.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>
#include <thread>

const char *const QNBFi::virtual_host = "/api";
const char *const QNBFi::exchange_name = "vemol.api";
const char *const QNBFi::routing_key = "cmd.in.serversoft";

namespace {

// The last accepted message of the process, for the duplicate filter.
QByteArray g_last_routing_key;
// Holds whichever message type was accepted last, a status as well as an uplink. Unlike the uplink
// list it has no time limit, so a copy that directly follows its first delivery is dropped however
// late it comes.
QByteArray g_last_body;

// The uplinks delivered lately. The service publishes an uplink once for every station that heard it, and a copy
// may come after other messages (the statuses of the next downlink among them), so a copy is looked for among the
// last few uplinks, for as long as the service may still deliver one.
struct DeliveredUplink
{
    QByteArray routing_key;
    QByteArray body;
    // Taken from monotonicMs, so it can be compared only with other values of that clock and not
    // with wall time.
    qint64 delivered_ms = 0;
};
constexpr int delivered_uplinks_kept = 16;
constexpr qint64 uplink_copy_window_ms = 60000; // the uplink queue's expiry
// Kept in order of delivery, oldest first; both the expiry and the size limit rely on this and
// remove from the front.
QList<DeliveredUplink> g_delivered_uplinks;

// Milliseconds since the first call in this process. A change of the system time does not move it,
// so the copy window neither stretches nor collapses.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// True when the message is the copy of an uplink delivered lately: the same body under another routing key.
bool isCopyOfDeliveredUplink(const QByteArray &routing_key, const QByteArray &body)
{
    const qint64 now = monotonicMs();
    // With a window of 60000 ms, an uplink delivered at 1000 still catches copies at 61000 and is
    // forgotten at 61001.
    while (!g_delivered_uplinks.isEmpty() && now - g_delivered_uplinks.first().delivered_ms > uplink_copy_window_ms)
        g_delivered_uplinks.removeFirst();
    for (const DeliveredUplink &ul : qAsConst(g_delivered_uplinks)) {
        // The same body under the same routing key is not taken for a copy and goes on to be
        // handled again.
        if (ul.body == body && ul.routing_key != routing_key)
            return true;
    }
    return false;
}

// Called just before an uplink is handed to the receivers. A seventeenth entry pushes out the
// oldest one, even if its window is still open.
void rememberDeliveredUplink(const QByteArray &routing_key, const QByteArray &body)
{
    g_delivered_uplinks.append(DeliveredUplink{routing_key, body, monotonicMs()});
    while (g_delivered_uplinks.size() > delivered_uplinks_kept)
        g_delivered_uplinks.removeFirst();
}

// Makes a deep copy, so the result stays valid after the library reuses or releases the memory of
// the frame.
QByteArray toBytes(amqp_bytes_t b)
{
    return QByteArray(static_cast<const char *>(b.bytes), int(b.len));
}

// Borrows the array's memory without copying. The array must stay alive and unchanged until the
// library call that uses the result has returned, which is why callers keep the name in a local
// variable.
amqp_bytes_t toAmqp(const QByteArray &b)
{
    amqp_bytes_t r;
    r.len = size_t(b.size());
    r.bytes = const_cast<char *>(b.constData());
    return r;
}

QString statusText(int status)
{
    return QString::fromLatin1(amqp_error_string2(status));
}

QString replyText(const amqp_rpc_reply_t &reply)
{
    switch (reply.reply_type) {
    case AMQP_RESPONSE_NORMAL:
        return QStringLiteral("ok");
    case AMQP_RESPONSE_NONE:
        return QStringLiteral("missing reply");
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
        return statusText(reply.library_error);
    case AMQP_RESPONSE_SERVER_EXCEPTION:
        // The decoded pointer may be cast to the close structure only after the method id has been
        // checked, since its type depends on that id.
        if (reply.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
            auto *m = static_cast<amqp_connection_close_t *>(reply.reply.decoded);
            return QStringLiteral("server closed the connection: %1 %2")
                .arg(m->reply_code)
                .arg(QString::fromUtf8(toBytes(m->reply_text)));
        }
        return QStringLiteral("server error");
    }
    return QString();
}

// A JSON number as a whole number; one that is not finite or lies outside the 64-bit range reads as 0.
qint64 wholeNumber(double d)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // up as 0. The upper bound, 2 to the power 63, is excluded because it does not fit into qint64
    // and the conversion would be undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return 0;
    return qint64(d);
}

// Accepts a number, a decimal string or a boolean, and gives 0 for a missing field or unreadable
// text. The number 12.7 becomes 12, while the string "12.7" becomes 0.
qint64 readInteger(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble())
        return wholeNumber(v.toDouble());
    if (v.isString())
        return v.toString().toLongLong();
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return 0;
}

// Lets identifiers arrive as strings or as numbers: both "15" and 15 give the text 15. Other kinds
// and missing fields give a null string.
QString readText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(wholeNumber(v.toDouble()));
    return QString();
}

// A self-contained copy of the connection settings. The helper thread captures it by value and so
// never reads the client's members, which may be gone by then.
struct ConnectParams
{
    std::string host;
    int port = 0;
    bool tls = false;
    std::string user;
    std::string password;
    int timeout_ms = 10000;
};

// Opens a socket and runs the AMQP handshake; blocking, so it runs on a helper thread.
amqp_connection_state_t openConnection(const ConnectParams &p, QString *error)
{
    amqp_connection_state_t conn = amqp_new_connection();
    if (!conn) {
        *error = QStringLiteral("out of memory");
        return nullptr;
    }
    amqp_socket_t *socket = nullptr;
    if (p.tls) {
        socket = amqp_ssl_socket_new(conn);
        if (socket) {
            // The broker must present a certificate that leads to a known authority and matches
            // the host name; otherwise opening the socket fails.
            amqp_ssl_socket_set_verify_peer(socket, 1);
            amqp_ssl_socket_set_verify_hostname(socket, 1);
            const char *ca = X509_get_default_cert_file();
            if (ca && QFile::exists(QString::fromLocal8Bit(ca)))
                amqp_ssl_socket_set_cacert(socket, ca);
        }
    } else {
        socket = amqp_tcp_socket_new(conn);
    }
    if (!socket) {
        *error = QStringLiteral("cannot create the socket");
        // The socket belongs to the connection object, so destroying the connection also releases
        // the socket. The failure paths below rely on the same rule.
        amqp_destroy_connection(conn);
        return nullptr;
    }
    // Splits milliseconds into seconds and microseconds: 1500 ms gives 1 s and 500000 us.
    struct timeval tv;
    tv.tv_sec = p.timeout_ms / 1000;
    tv.tv_usec = (p.timeout_ms % 1000) * 1000;
    amqp_set_handshake_timeout(conn, &tv);
    amqp_set_rpc_timeout(conn, &tv);
    const int rc = amqp_socket_open_noblock(socket, p.host.c_str(), p.port, &tv);
    if (rc != AMQP_STATUS_OK) {
        *error = statusText(rc);
        amqp_destroy_connection(conn);
        return nullptr;
    }
    // Channel maximum 0 sets no limit from this side, and 131072 is the largest frame in bytes
    // that the client proposes. The heartbeat is negotiated here too, so attemptFinished reads the
    // agreed value back from the connection.
    const amqp_rpc_reply_t reply = amqp_login(conn, QNBFi::virtual_host, 0, 131072, QNBFi::heartbeat_s,
                                              AMQP_SASL_METHOD_PLAIN, p.user.c_str(), p.password.c_str());
    if (reply.reply_type != AMQP_RESPONSE_NORMAL) {
        *error = replyText(reply);
        amqp_destroy_connection(conn);
        return nullptr;
    }
    return conn;
}

} // namespace

// A connection attempt on its helper thread. The owner may go away while the thread still runs; the mutex and the
// abandoned flag decide who closes the new connection.
struct QNBFi::Attempt
{
    // Guards the other fields, which the helper thread writes and the owner's thread reads.
    std::mutex mutex;
    QNBFi *owner = nullptr;
    bool abandoned = false;
    bool finished = false;
    amqp_connection_state_t conn = nullptr;
    QString error;

    // Closes a connection that nobody took over. The client and the thread share the attempt, so
    // this runs when the later of the two lets go of it.
    ~Attempt()
    {
        if (conn)
            amqp_destroy_connection(conn);
    }
};

// One set of periods for the process. A changed lost_check_ms affects only clients constructed
// afterwards, whereas the reconnect, grace and handshake periods are read again at each use.
QNBFi::Timings &QNBFi::timings()
{
    static Timings t;
    return t;
}

QNBFi::QNBFi(const QString &url, const QString &api_key, QObject *parent)
    : QObject(parent), m_url(url), m_api_key(api_key)
{
    qRegisterMetaType<ULReceived>("ULReceived");
    m_write_timeout_ms = 1000;

    m_lost_check.setInterval(timings().lost_check_ms);
    QObject::connect(&m_lost_check, &QTimer::timeout, this, &QNBFi::check_all_dls);
    m_lost_check.start();

    m_grace.setSingleShot(true);
    m_grace.setInterval(timings().grace_ms);
    QObject::connect(&m_grace, &QTimer::timeout, this, &QNBFi::disconnect_takes_a_long_time);

    m_reconnect.setSingleShot(true);
    QObject::connect(&m_reconnect, &QTimer::timeout, this, &QNBFi::startAttempt);

    QObject::connect(&m_heartbeat, &QTimer::timeout, this, &QNBFi::pump);

    // Single shot, because a failed declare arms it again from dispatchMethod while the deadline
    // has not passed.
    m_queue_retry.setSingleShot(true);
    QObject::connect(&m_queue_retry, &QTimer::timeout, this, &QNBFi::declareQueue);
}

QNBFi::~QNBFi()
{
    // Nobody listens to a client that is going away.
    blockSignals(true);
    disconnect_from_host();
    if (m_attempt) {
        // Taking the lock makes the order definite: either the thread has already posted its call,
        // which Qt discards together with this object, or it sees the flag and does not touch the
        // owner.
        std::lock_guard<std::mutex> lock(m_attempt->mutex);
        m_attempt->abandoned = true;
    }
}

// Takes effect with the next connection: the value is handed to the library when an attempt
// finishes, and an open connection keeps its earlier limit.
void QNBFi::setWriteTimeout(int timeout_msec)
{
    m_write_timeout_ms = timeout_msec;
}

void QNBFi::reset_last_message()
{
    g_last_routing_key.clear();
    g_last_body.clear();
    g_delivered_uplinks.clear();
}

// Hides the middle of a queue name for the log, because createULqueue puts part of the API key
// there. "guest.abc.0123" becomes "guest.***.0123"; a name with fewer than two dots is returned
// unchanged.
QString QNBFi::mask_queue_name(const QString &name)
{
    const int first = name.indexOf(QLatin1Char('.'));
    const int last = name.lastIndexOf(QLatin1Char('.'));
    if (first < 0 || last <= first)
        return name;
    return name.left(first + 1) + QStringLiteral("***") + name.mid(last);
}

// Without wait, true means only that connecting is under way. With wait, a nested event loop runs
// until amqp_connected or a manual disconnection ends it, or the time is up; a failed attempt does
// not end it, so a retry can still succeed within the timeout.
bool QNBFi::connect(bool wait, int timeout_msec)
{
    // Must be set before startAttempt, which does nothing while reconnecting is off.
    m_auto_reconnect = true;
    if (!m_conn)
        startAttempt();
    m_disconnected_manually = false;
    if (!wait)
        return true;
    if (m_connected)
        return true;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout_msec);
    m_wait_loop = &loop;
    // The nested loop delivers events that may delete this client, so members may be touched
    // afterwards only if the guard still holds.
    QPointer<QNBFi> self(this);
    loop.exec();
    if (!self)
        return false;
    m_wait_loop = nullptr;
    return m_connected;
}

void QNBFi::endWait()
{
    if (m_wait_loop)
        m_wait_loop->quit();
}

// Reached from connect and from the reconnect timer. It returns at once when a connection exists,
// reconnecting is off or a thread is still running, so repeated calls are harmless.
void QNBFi::startAttempt()
{
    if (m_conn || !m_auto_reconnect)
        return;
    if (m_attempt) {
        std::lock_guard<std::mutex> lock(m_attempt->mutex);
        if (!m_attempt->finished)
            return; // one attempt at a time
    }

    const QUrl url(m_url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("amqp") && scheme != QLatin1String("amqps"))) {
        qCWarning(lcConnection) << "QNBFi. the cloud service address is not a valid AMQP URL";
        m_reconnect.start(timings().reconnect_ms);
        return;
    }
    ConnectParams p;
    p.tls = scheme == QLatin1String("amqps");
    p.host = url.host().toStdString();
    // A port in the address wins; otherwise 5671 is used for amqps and 5672 for amqp.
    p.port = url.port(p.tls ? 5671 : 5672);
    // Percent-encoded characters are decoded before login, so a%40b in the address logs in as a@b.
    p.user = url.userName(QUrl::FullyDecoded).toStdString();
    p.password = url.password(QUrl::FullyDecoded).toStdString();
    p.timeout_ms = timings().handshake_timeout_ms;
    qCDebug(lcConnection).nospace() << "QNBFi. connecting to " << url.host() << ":" << p.port
                                    << (p.tls ? " (TLS)" : "");

    auto attempt = std::make_shared<Attempt>();
    attempt->owner = this;
    m_attempt = attempt;
    std::thread([attempt, p]() {
        QString error;
        amqp_connection_state_t conn = openConnection(p, &error);
        // The owner is used only under this lock. The destructor needs the same lock to abandon
        // the attempt, so the client cannot disappear between the check and the queued call.
        std::lock_guard<std::mutex> lock(attempt->mutex);
        attempt->conn = conn;
        attempt->error = error;
        attempt->finished = true;
        if (!attempt->abandoned)
            QMetaObject::invokeMethod(attempt->owner, "attemptFinished", Qt::QueuedConnection);
    }).detach();
}

// Runs in the client's thread and takes over what the helper thread left behind: it either adopts
// the new connection, closes it when it is no longer wanted, or schedules another attempt.
void QNBFi::attemptFinished()
{
    if (!m_attempt)
        return;
    amqp_connection_state_t conn = nullptr;
    QString error;
    {
        // A queued call may belong to an earlier attempt that has been replaced. It then finds the
        // newer one unfinished and leaves it alone.
        std::lock_guard<std::mutex> lock(m_attempt->mutex);
        if (!m_attempt->finished)
            return;
        conn = m_attempt->conn;
        // Ownership moves to this method; without clearing the pointer the attempt's destructor
        // would destroy the connection a second time.
        m_attempt->conn = nullptr;
        error = m_attempt->error;
    }
    m_attempt.reset();

    if (!conn) {
        if (error.contains(QLatin1String("SSL"), Qt::CaseInsensitive))
            sslErrors(error);
        qCDebug(lcConnection) << "QNBFi. connection attempt failed:" << error;
        if (m_auto_reconnect)
            m_reconnect.start(timings().reconnect_ms);
        return;
    }
    if (!m_auto_reconnect) {
        // disconnected by hand while the attempt ran
        struct timeval tv;
        tv.tv_sec = m_write_timeout_ms / 1000;
        tv.tv_usec = (m_write_timeout_ms % 1000) * 1000;
        amqp_set_rpc_timeout(conn, &tv);
        amqp_connection_close(conn, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(conn);
        return;
    }

    m_conn = conn;
    // Channel numbers belong to one connection and start at 1, since channel 0 carries the
    // connection's own methods. The other channel state is cleared for the same reason.
    m_next_channel = 1;
    m_publish_channel = 0;
    m_confirms_on = false;
    m_queue_channel = 0;
    m_in_delivery = false;
    m_messages.clear();
    struct timeval tv;
    tv.tv_sec = m_write_timeout_ms / 1000;
    tv.tv_usec = (m_write_timeout_ms % 1000) * 1000;
    amqp_set_rpc_timeout(m_conn, &tv);

    m_notifier = new QSocketNotifier(amqp_get_sockfd(m_conn), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &QNBFi::pump);
    const int hb = amqp_get_heartbeat(m_conn);
    // Calling pump on a timer lets the library send heartbeats and notice a silent broker even
    // when no data arrives. An agreed 60 s gives 15000 ms, 2 s would give 500 and is raised to
    // 1000, and with heartbeats off the period is 30000 ms.
    m_heartbeat.start(hb > 0 ? qMax(1000, hb * 1000 / 4) : 30000);
    amqp_connected();
    // frames that arrived with the handshake
    QTimer::singleShot(0, this, &QNBFi::pump);
}

void QNBFi::amqp_connected()
{
    m_connected = true;
    // If the link returned within the grace period, m_connected never became false and the
    // receivers hear of no disconnection.
    m_grace.stop();
    qCDebug(lcConnection) << "QNBFi. client amqp connected";
    QPointer<QNBFi> self(this);
    emit connected();
    // A slot connected to the signal may have deleted the client or disconnected it.
    if (!self || !m_conn)
        return;
    ensurePublishChannel();
    if (!m_queue_name.isEmpty()) {
        // a reconnection: declare and consume the uplink queue again
        m_queue_wanted = true;
        m_queue_deadline = QDateTime::currentMSecsSinceEpoch() + 10000;
        declareQueue();
    }
    endWait();
}

// Only starts the grace period. m_connected stays true until it expires, so it can be true while
// m_conn is null, and code that sends must check m_conn as well.
void QNBFi::amqp_disconnected()
{
    qCDebug(lcConnection) << "QNBFi. client amqp disconnected";
    m_grace.start(timings().grace_ms);
}

void QNBFi::disconnect_takes_a_long_time()
{
    qCDebug(lcConnection) << "QNBFi. disconnected after client amqp disconnect";
    m_connected = false;
    emit disconnected();
}

void QNBFi::sslErrors(const QString &error)
{
    qCWarning(lcConnection) << "QNBFi. TLS error, the broker is not trusted:" << error;
}

// Opens the publishing channel on first use and again after the broker closed it. It does not wait
// for the answer: the broker handles methods in order, so what is sent next on the channel is read
// after the open.
bool QNBFi::ensurePublishChannel()
{
    if (!m_conn)
        return false;
    if (m_publish_channel)
        return true;
    const quint16 ch = m_next_channel++;
    amqp_channel_open_t open = {};
    if (amqp_send_method(m_conn, ch, AMQP_CHANNEL_OPEN_METHOD, &open) != AMQP_STATUS_OK) {
        connectionLost(QStringLiteral("write failed"));
        return false;
    }
    m_publish_channel = ch;
    // Confirm mode is a property of a channel, so a new channel has to ask for it again.
    m_confirms_on = false;
    return true;
}

// Asks the service by message to create the queue and returns the name it will have. The queue may
// not exist yet on return, which is why connectULqueue keeps trying until its deadline.
QString QNBFi::createULqueue(const QString &modem_id, int max_length, int expires)
{
    if (!m_connected || !m_conn)
        return QString();
    // Takes the last group of a random UUID, 12 hexadecimal digits, so that queues made with the
    // same key do not collide.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).section(QLatin1Char('-'), -1);
    QJsonObject request;
    request.insert(QStringLiteral("msg_type"), QStringLiteral("create_queue"));
    // In a topic binding # matches any number of words, so an empty modem id receives everything,
    // while 123 gives #.123 and matches keys that end in that word.
    request.insert(QStringLiteral("bind"), modem_id.isEmpty() ? QStringLiteral("#") : QStringLiteral("#.") + modem_id);
    request.insert(QStringLiteral("api_key"), m_api_key);
    request.insert(QStringLiteral("max_length"), max_length);
    request.insert(QStringLiteral("expires"), expires);
    request.insert(QStringLiteral("name"), name);

    if (ensurePublishChannel() && !m_confirms_on) {
        amqp_confirm_select_t select = {};
        if (amqp_send_method(m_conn, m_publish_channel, AMQP_CONFIRM_SELECT_METHOD, &select) == AMQP_STATUS_OK)
            m_confirms_on = true;
    }
    publish(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return QStringLiteral("guest.") + m_api_key.section(QLatin1Char(','), 0, 0) + QLatin1Char('.') + name;
}

// The name is remembered even when the queue is not found in time, and amqp_connected uses it
// after a reconnection. The timeout limits both the repeated declares and, with wait, the nested
// loop.
bool QNBFi::connectULqueue(const QString &name, bool wait, int timeout_msec)
{
    if (!m_connected || !m_conn)
        return false;
    m_queue_name = name;
    m_queue_wanted = true;
    m_queue_deadline = QDateTime::currentMSecsSinceEpoch() + timeout_msec;
    declareQueue();
    if (!wait)
        return true;
    if (m_queue_declared)
        return true;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(this, &QNBFi::queueDeclared, &loop, &QEventLoop::quit);
    timer.start(timeout_msec);
    m_wait_loop = &loop;
    QPointer<QNBFi> self(this);
    loop.exec();
    if (!self)
        return false;
    m_wait_loop = nullptr;
    return m_queue_declared;
}

// A passive declare of a missing queue closes its channel, so every attempt takes a fresh one.
void QNBFi::declareQueue()
{
    if (!m_conn || !m_queue_wanted || m_queue_name.isEmpty())
        return;
    const quint16 ch = m_next_channel++;
    amqp_channel_open_t open = {};
    const QByteArray name = m_queue_name.toUtf8();
    amqp_queue_declare_t declare = {};
    declare.queue = toAmqp(name);
    // A passive declare only asks whether the queue exists and never creates it.
    declare.passive = 1;
    declare.arguments = amqp_empty_table;
    if (amqp_send_method(m_conn, ch, AMQP_CHANNEL_OPEN_METHOD, &open) != AMQP_STATUS_OK ||
        amqp_send_method(m_conn, ch, AMQP_QUEUE_DECLARE_METHOD, &declare) != AMQP_STATUS_OK) {
        connectionLost(QStringLiteral("write failed"));
        return;
    }
    // Answers are read later by pump, so the number is in place before one is dispatched. Answers
    // to an earlier attempt carry another channel number and are ignored.
    m_queue_channel = ch;
}

void QNBFi::amqp_declared()
{
    m_queue_declared = true;
    // The search is over; if the broker closes this channel later, dispatchMethod does not start
    // the retry timer.
    m_queue_wanted = false;
    QPointer<QNBFi> self(this);
    emit queueDeclared();
    if (!self || !m_conn)
        return;
    amqp_basic_qos_t qos = {};
    // Sent before the consume so that it applies to the new consumer. The broker keeps at most 10
    // unacknowledged messages in flight, so deliveries stop if messageReceived fails to
    // acknowledge.
    qos.prefetch_count = 10;
    const QByteArray name = m_queue_name.toUtf8();
    amqp_basic_consume_t consume = {};
    consume.queue = toAmqp(name);
    consume.no_local = 1;
    consume.no_ack = 0;
    consume.arguments = amqp_empty_table;
    if (amqp_send_method(m_conn, m_queue_channel, AMQP_BASIC_QOS_METHOD, &qos) != AMQP_STATUS_OK ||
        amqp_send_method(m_conn, m_queue_channel, AMQP_BASIC_CONSUME_METHOD, &consume) != AMQP_STATUS_OK)
        connectionLost(QStringLiteral("write failed"));
    qCDebug(lcConnection) << "QNBFi. consuming" << mask_queue_name(m_queue_name);
}

// True means that the message was written to the connection, not that the broker accepted it. A
// failed write drops the connection and starts the reconnection.
bool QNBFi::publish(const QByteArray &body)
{
    if (!ensurePublishChannel())
        return false;
    const int rc = amqp_basic_publish(m_conn, m_publish_channel, amqp_cstring_bytes(exchange_name),
                                      amqp_cstring_bytes(routing_key), 0, 0, nullptr, toAmqp(body));
    if (rc != AMQP_STATUS_OK) {
        connectionLost(QStringLiteral("publish failed: ") + statusText(rc));
        return false;
    }
    return true;
}

DLSend *QNBFi::send(QByteArray payload, uint modem_id)
{
    return send(payload, modem_id, DLSend::DefaultPriority);
}

// Returns null when disconnected. Otherwise the downlink is tracked from here on; during the grace
// period it is registered without being published, and check_all_dls settles it if no status
// comes.
DLSend *QNBFi::send(QByteArray payload, uint modem_id, DLSend::DLPriority priority)
{
    if (!m_connected)
        return nullptr;
    auto *dl = new DLSend(payload, modem_id, this);
    dl->setPriority(priority == DLSend::DefaultPriority ? DLSend::DLPriority(m_default_priority) : priority);

    QJsonObject request;
    request.insert(QStringLiteral("msg_type"), QStringLiteral("dl"));
    request.insert(QStringLiteral("api_key"), m_api_key);
    // Ids above 2147483647 travel as negative numbers: 4000000000 is sent as -294967296, and the
    // cast to quint32 in handleMessage turns such a value back.
    request.insert(QStringLiteral("modem_id"), qint32(modem_id));
    request.insert(QStringLiteral("status_id"), dl->dl_tag());
    request.insert(QStringLiteral("payload"), QString::fromLatin1(payload.toHex().toUpper()));
    request.insert(QStringLiteral("priority"), int(dl->priority()));
    m_dls.insert(dl->dl_tag(), dl);
    if (m_connected && m_conn)
        publish(QJsonDocument(request).toJson(QJsonDocument::Compact));
    return dl;
}

// Applies two limits to the silence of a downlink: one while it is still in StatusSent, and a
// general one whatever its status.
void QNBFi::check_all_dls()
{
    const Timings &t = timings();
    for (auto it = m_dls.begin(); it != m_dls.end();) {
        DLSend *dl = it.value();
        const quint32 idle = dl->msecsOfInactivity();
        if ((dl->status() == DLSend::StatusSent && idle > t.no_status_limit_ms) || idle > t.inactivity_limit_ms) {
            // The entry leaves the table before the downlink is told, so a status that arrives
            // later finds nothing to update.
            it = m_dls.erase(it);
            dl->markLost();
        } else {
            ++it;
        }
    }
}

// Reconnecting is switched off first, so an attempt that is still running is closed by
// attemptFinished instead of being adopted.
void QNBFi::disconnect_from_host()
{
    m_disconnected_manually = true;
    m_auto_reconnect = false;
    m_reconnect.stop();
    m_queue_retry.stop();
    m_queue_wanted = false;
    // Saved because the flag is cleared before the signal. It is also true during the grace
    // period, when receivers have not yet been told of the loss. The signal comes last, as a slot
    // may delete the client.
    const bool was_connected = m_connected;
    if (m_conn)
        closeConnection(true);
    // A disconnection by hand is final at once: no grace, and the link reports itself closed.
    m_grace.stop();
    m_connected = false;
    endWait();
    if (was_connected)
        emit disconnected();
}

void QNBFi::closeConnection(bool graceful)
{
    // The notifier watches the connection's socket and must go before that socket is closed.
    delete m_notifier;
    m_notifier = nullptr;
    m_heartbeat.stop();
    m_queue_retry.stop();
    amqp_connection_state_t conn = m_conn;
    m_conn = nullptr;
    m_publish_channel = 0;
    m_queue_channel = 0;
    m_in_delivery = false;
    // Queued messages are dropped because their delivery tags mean nothing on another connection;
    // the broker puts unacknowledged messages back into the queue.
    m_messages.clear();
    if (conn) {
        // The close handshake waits for the broker's answer, up to the write timeout, so it is
        // left out when the link has already failed.
        if (graceful)
            amqp_connection_close(conn, AMQP_REPLY_SUCCESS);
        amqp_destroy_connection(conn);
    }
}

// Common path for failures of an open link. The check makes a second report of the same loss
// harmless, so nested callers may both call it.
void QNBFi::connectionLost(const QString &reason)
{
    if (!m_conn)
        return;
    qCDebug(lcConnection) << "QNBFi. connection lost:" << reason;
    closeConnection(false);
    amqp_disconnected();
    if (m_auto_reconnect)
        m_reconnect.start(timings().reconnect_ms);
}

// Reads frames until none is left, without waiting. The socket notifier, the heartbeat timer and
// the first call after the handshake all lead here.
void QNBFi::pump()
{
    if (m_pumping || !m_conn)
        return;
    // Slots called while a frame is handled may run an event loop; the flag and the disabled
    // notifier keep a second reader off the same connection.
    m_pumping = true;
    if (m_notifier)
        m_notifier->setEnabled(false);
    QPointer<QNBFi> self(this);
    while (self && m_conn) {
        amqp_frame_t frame;
        struct timeval zero = {0, 0};
        const int rc = amqp_simple_wait_frame_noblock(m_conn, &frame, &zero);
        if (rc == AMQP_STATUS_TIMEOUT)
            break;
        if (rc != AMQP_STATUS_OK) {
            connectionLost(statusText(rc));
            break;
        }
        if (!handleFrame(&frame))
            break;
        // Decoded frames point into these buffers, so they may be released only when no frame or
        // unread data is left. What must last longer was already copied by toBytes.
        if (self && m_conn && !amqp_frames_enqueued(m_conn) && !amqp_data_in_buffer(m_conn))
            amqp_maybe_release_buffers(m_conn);
    }
    if (!self)
        return;
    m_pumping = false;
    if (m_notifier)
        m_notifier->setEnabled(true);
    // Messages are handled after pump has finished. A receiver may then wait in a nested loop, as
    // connectULqueue does, while frames are still being read.
    if (!m_messages.isEmpty())
        QTimer::singleShot(0, this, &QNBFi::messageReceived);
}

// Returns false when the connection went away while the frame was handled.
bool QNBFi::handleFrame(const void *f)
{
    const auto *frame = static_cast<const amqp_frame_t *>(f);
    if (frame->frame_type == AMQP_FRAME_METHOD) {
        dispatchMethod(frame->channel, frame->payload.method.id, frame->payload.method.decoded);
        return m_conn != nullptr;
    }
    // A delivery consists of a method, a header and body frames on one channel; content frames
    // outside the current delivery are skipped.
    if (!m_in_delivery || frame->channel != m_partial.channel)
        return true;
    if (frame->frame_type == AMQP_FRAME_HEADER) {
        m_have_header = true;
        m_body_size = frame->payload.properties.body_size;
    } else if (frame->frame_type == AMQP_FRAME_BODY && m_have_header) {
        m_partial.body.append(toBytes(frame->payload.body_fragment));
    } else {
        return true;
    }
    // A body may be split: with frames of 131072 bytes, 8 of them overhead, 200000 bytes arrive as
    // 131064 and 68936. An empty body is complete with the header alone.
    if (m_have_header && quint64(m_partial.body.size()) >= m_body_size) {
        m_in_delivery = false;
        m_messages.enqueue(m_partial);
        m_partial = Message();
    }
    return true;
}

void QNBFi::dispatchMethod(quint16 channel, quint32 method_id, void *decoded)
{
    switch (method_id) {
    case AMQP_CONNECTION_CLOSE_METHOD: {
        auto *m = static_cast<amqp_connection_close_t *>(decoded);
        // The text is built before connectionLost, which destroys the connection and with it the
        // memory that m points to.
        const QString reason = QStringLiteral("broker closed the connection: %1 %2")
                                   .arg(m->reply_code)
                                   .arg(QString::fromUtf8(toBytes(m->reply_text)));
        amqp_connection_close_ok_t ok = {};
        amqp_send_method(m_conn, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
        connectionLost(reason);
        return;
    }
    case AMQP_CHANNEL_CLOSE_METHOD: {
        auto *m = static_cast<amqp_channel_close_t *>(decoded);
        amqp_channel_close_ok_t ok = {};
        if (amqp_send_method(m_conn, channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok) != AMQP_STATUS_OK) {
            connectionLost(QStringLiteral("write failed"));
            return;
        }
        if (channel == m_publish_channel) {
            qCWarning(lcConnection) << "QNBFi. publishing channel closed by the broker:" << m->reply_code
                                    << QString::fromUtf8(toBytes(m->reply_text));
            // Zero makes the next publish open a channel under a new number; the connection itself
            // stays up.
            m_publish_channel = 0;
        } else if (channel == m_queue_channel) {
            m_queue_channel = 0;
            m_in_delivery = false;
            // This is how a missing queue shows itself: the broker refuses the passive declare by
            // closing the channel, and a new declare follows until the deadline.
            if (m_queue_wanted && QDateTime::currentMSecsSinceEpoch() < m_queue_deadline)
                m_queue_retry.start(timings().queue_retry_ms);
            else if (m_queue_wanted)
                qCDebug(lcConnection) << "QNBFi. uplink queue not found:" << mask_queue_name(m_queue_name);
        }
        return;
    }
    case AMQP_QUEUE_DECLARE_OK_METHOD:
        if (channel == m_queue_channel)
            amqp_declared();
        return;
    case AMQP_BASIC_DELIVER_METHOD: {
        auto *m = static_cast<amqp_basic_deliver_t *>(decoded);
        m_in_delivery = true;
        m_have_header = false;
        m_body_size = 0;
        m_partial = Message();
        m_partial.channel = channel;
        m_partial.delivery_tag = m->delivery_tag;
        m_partial.routing_key = toBytes(m->routing_key);
        return;
    }
    default:
        // open-ok, qos-ok, consume-ok, select-ok and the publisher confirms need no answer
        return;
    }
}

// Handles one message per pass of the event loop. The next pass is scheduled before the handling,
// so messages keep flowing even if a receiver runs a nested loop.
void QNBFi::messageReceived()
{
    if (m_messages.isEmpty())
        return;
    const Message msg = m_messages.dequeue();
    if (!m_messages.isEmpty())
        QTimer::singleShot(0, this, &QNBFi::messageReceived);

    // A delivery tag is valid only on the channel that delivered it, so nothing is sent if the
    // handler lost the connection or the queue moved to another channel.
    auto ack = [this, &msg]() {
        if (m_conn && msg.channel == m_queue_channel) {
            if (amqp_basic_ack(m_conn, msg.channel, msg.delivery_tag, 0) != AMQP_STATUS_OK)
                connectionLost(QStringLiteral("write failed"));
        }
    };

    if ((msg.routing_key != g_last_routing_key && msg.body == g_last_body) ||
        isCopyOfDeliveredUplink(msg.routing_key, msg.body)) {
        qCDebug(lcConnection) << "QNBFi. duplicate message dropped, routing key" << msg.routing_key;
        // A dropped copy is acknowledged too; otherwise it would keep occupying one of the 10
        // prefetch places.
        ack();
        return;
    }
    // Stored before the handling, because a nested loop in a receiver may already take the next
    // message and compare it with these.
    g_last_routing_key = msg.routing_key;
    g_last_body = msg.body;

    QPointer<QNBFi> self(this);
    m_handled_routing_key = msg.routing_key;
    handleMessage(msg.body);
    if (self)
        ack();
}

// Sorts a message by its msg_type. Text that is not JSON is logged and dropped, and the caller
// still acknowledges it; JSON that is not an object has an empty type and goes out as unknown.
void QNBFi::handleMessage(const QByteArray &body)
{
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        qCDebug(lcConnection).noquote() << "JSON parse error: " + parse_error.errorString();
        return;
    }
    const QJsonObject o = doc.object();
    const QString type = o.value(QStringLiteral("msg_type")).toString();
    QPointer<QNBFi> self(this);
    if (type == QLatin1String("ul_app")) {
        ULReceived ul;
        ul.modem_id = quint32(readInteger(o, "modem_id"));
        ul.payload = QByteArray::fromHex(o.value(QStringLiteral("payload")).toString().toLatin1());
        ul.iterator = qint32(readInteger(o, "iterator"));
        ul.station_id = qint32(readInteger(o, "station_id"));
        ul.snr = double(readInteger(o, "snr"));
        ul.time_detected = QDateTime::fromSecsSinceEpoch(readInteger(o, "time_detected"));
        ul.time_saved = QDateTime::fromSecsSinceEpoch(readInteger(o, "time_saved"));
        ul.last_success_dl_ts = QDateTime::fromSecsSinceEpoch(readInteger(o, "last_success_dl_ts"));
        ul.hw_type = readText(o, "hw_type");
        ul.protocol = readText(o, "protocol");
        ul.phy = readText(o, "phy");
        ul.dl_phy = readText(o, "dl_phy");
        ul.last_dl_bs = qint32(readInteger(o, "last_dl_bs"));
        // Without a base station for the last downlink, the station that heard this uplink takes
        // its place.
        if (ul.last_dl_bs == 0)
            ul.last_dl_bs = ul.station_id;
        if (o.contains(QStringLiteral("dl_mode")))
            ul.dl_mode = readText(o, "dl_mode");
        // Recorded before the signal, so a copy that arrives while a receiver runs a nested loop
        // is already recognised.
        rememberDeliveredUplink(m_handled_routing_key, body);
        emit receive(ul);
    } else if (type == QLatin1String("dl_queued") || type == QLatin1String("dl_inprocess") ||
               type == QLatin1String("dl_success") || type == QLatin1String("dl_fault")) {
        // A status for a downlink that is not in the table, for instance one already marked lost,
        // is ignored.
        DLSend *dl = m_dls.value(readText(o, "status_id"));
        if (dl)
            dl->parseStatusUL(o);
    } else if (type == QLatin1String("error")) {
        DLSend *dl = m_dls.value(readText(o, "tag"));
        if (dl)
            dl->parseError(o);
        // parseError may lead to the deletion of the client, hence the check. The signal goes out
        // even when no downlink matches the tag, with the data field as text if there is no error
        // field.
        if (self)
            emit error(o.contains(QStringLiteral("error")) ? readText(o, "error") : readText(o, "data"));
    } else {
        emit unknownTypeReceived(o);
    }
}
