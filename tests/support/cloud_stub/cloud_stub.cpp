#include "cloud_stub.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QUuid>

#include <amqp.h>
#include <amqp_tcp_socket.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const char exchange[] = "vemol.api";

amqp_bytes_t bytes(const QByteArray &b)
{
    amqp_bytes_t r;
    r.len = size_t(b.size());
    r.bytes = const_cast<char *>(b.constData());
    return r;
}

amqp_connection_state_t login(int port, QString *error)
{
    amqp_connection_state_t conn = amqp_new_connection();
    amqp_socket_t *socket = amqp_tcp_socket_new(conn);
    struct timeval tv = {5, 0};
    if (!socket || amqp_socket_open_noblock(socket, "127.0.0.1", port, &tv) != AMQP_STATUS_OK) {
        if (error)
            *error = QStringLiteral("cannot connect to 127.0.0.1:%1").arg(port);
        amqp_destroy_connection(conn);
        return nullptr;
    }
    const amqp_rpc_reply_t r = amqp_login(conn, "/api", 0, 131072, 0, AMQP_SASL_METHOD_PLAIN, "guest", "guest");
    if (r.reply_type != AMQP_RESPONSE_NORMAL) {
        if (error)
            *error = QStringLiteral("AMQP login to virtual host /api refused");
        amqp_destroy_connection(conn);
        return nullptr;
    }
    return conn;
}

bool ok(amqp_connection_state_t conn)
{
    return amqp_get_rpc_reply(conn).reply_type == AMQP_RESPONSE_NORMAL;
}

// The route prefix of a stub: the API key's first key without characters that topic routing treats specially.
QByteArray routePrefix(const QString &api_key)
{
    QByteArray p = api_key.section(QLatin1Char(','), 0, 0).toUtf8();
    for (char &c : p) {
        if (c == '.' || c == '#' || c == '*')
            c = '_';
    }
    return "stub_" + p;
}

} // namespace

int CloudStub::brokerPort()
{
    return qEnvironmentVariableIntValue("KESTOR_AMQP_PORT");
}

bool CloudStub::brokerReachable(int port, QString *error)
{
    if (port <= 0) {
        if (error)
            *error = QStringLiteral("KESTOR_AMQP_PORT is not set");
        return false;
    }
    amqp_connection_state_t conn = login(port, error);
    if (!conn)
        return false;
    amqp_connection_close(conn, AMQP_REPLY_SUCCESS);
    amqp_destroy_connection(conn);
    return true;
}

QString CloudStub::uniqueApiKey()
{
    return QStringLiteral("k") + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

QString CloudStub::url(int port)
{
    return QStringLiteral("amqp://guest:guest@127.0.0.1:%1/").arg(port);
}

CloudStub::CloudStub(const QString &api_key, int port) : m_api_key(api_key), m_port(port)
{
    m_statuses = QStringList{QStringLiteral("dl_queued"), QStringLiteral("dl_inprocess"), QStringLiteral("dl_success")};
}

CloudStub::~CloudStub()
{
    stop();
}

bool CloudStub::start(QString *error)
{
    m_thread = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_ready || m_failed; });
    if (m_failed && error)
        *error = m_error;
    return m_ready;
}

void CloudStub::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CloudStub::setMeter(Meter meter)
{
    if (!meter) {
        setMeterUplinks(MeterUplinks());
        return;
    }
    setMeterUplinks(MeterUplinks([meter](quint32 modem_id, const QByteArray &payload) {
        const QByteArray answer = meter(modem_id, payload);
        return answer.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{answer};
    }));
}

void CloudStub::setMeterUplinks(MeterUplinks meter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meter = std::move(meter);
}

void CloudStub::setStatuses(const QStringList &statuses)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statuses = statuses;
}

void CloudStub::setDlMode(const QString &dl_mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dl_mode = dl_mode;
}

void CloudStub::setDuplicateUplinks(bool duplicate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_duplicate = duplicate;
}

void CloudStub::setLateDuplicateUplinks(bool late)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_late_duplicate = late;
}

void CloudStub::setCreateDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_create_delay_ms = ms;
}

QList<QJsonObject> CloudStub::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

QList<QJsonObject> CloudStub::requests(const QString &msg_type) const
{
    QList<QJsonObject> result;
    for (const QJsonObject &o : requests()) {
        if (o.value(QStringLiteral("msg_type")).toString() == msg_type)
            result.append(o);
    }
    return result;
}

void CloudStub::post(Task task)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

bool CloudStub::call(Task task)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> f = done->get_future();
    post([task, done](amqp_connection_state_t conn) {
        task(conn);
        done->set_value();
    });
    return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

void CloudStub::publish(amqp_connection_state_t conn, const QByteArray &routing_key, const QByteArray &body)
{
    amqp_basic_publish(conn, 1, amqp_cstring_bytes(exchange), bytes(routing_key), 0, 0, nullptr, bytes(body));
}

void CloudStub::publishToModem(quint32 modem_id, const QString &suffix, const QByteArray &body)
{
    const QByteArray key = routePrefix(m_api_key) + '.' + suffix.toUtf8() + '.' + QByteArray::number(modem_id);
    call([this, key, body](amqp_connection_state_t conn) { publish(conn, key, body); });
}

void CloudStub::sendUplink(quint32 modem_id, const QByteArray &payload)
{
    publishToModem(modem_id, QStringLiteral("ul"), uplinkBody(modem_id, payload));
}

bool CloudStub::queueState(const QString &name, int *messages, int *consumers)
{
    *messages = -1;
    *consumers = -1;
    const QByteArray n = name.toUtf8();
    call([this, n, messages, consumers](amqp_connection_state_t conn) {
        const amqp_channel_t ch = m_next_channel++;
        amqp_channel_open(conn, ch);
        if (!ok(conn))
            return;
        amqp_queue_declare_ok_t *r = amqp_queue_declare(conn, ch, bytes(n), 1, 0, 0, 0, amqp_empty_table);
        if (r && ok(conn)) {
            *messages = int(r->message_count);
            *consumers = int(r->consumer_count);
            amqp_channel_close(conn, ch, AMQP_REPLY_SUCCESS);
        } else {
            // the broker closed the channel: answer its close
            amqp_channel_close_ok_t close_ok = {};
            amqp_send_method(conn, ch, AMQP_CHANNEL_CLOSE_OK_METHOD, &close_ok);
        }
    });
    return *messages >= 0;
}

QByteArray CloudStub::uplinkBody(quint32 modem_id, const QByteArray &payload) const
{
    QString dl_mode;
    int iterator = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dl_mode = m_dl_mode;
        iterator = m_iterator++;
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject ul;
    ul.insert(QStringLiteral("msg_type"), QStringLiteral("ul_app"));
    ul.insert(QStringLiteral("modem_id"), qint64(modem_id));
    ul.insert(QStringLiteral("payload"), QString::fromLatin1(payload.toHex().toUpper()));
    ul.insert(QStringLiteral("iterator"), iterator);
    ul.insert(QStringLiteral("station_id"), 7701);
    ul.insert(QStringLiteral("snr"), 14);
    ul.insert(QStringLiteral("time_detected"), now);
    ul.insert(QStringLiteral("time_saved"), now);
    ul.insert(QStringLiteral("last_success_dl_ts"), now);
    ul.insert(QStringLiteral("hw_type"), QStringLiteral("KESTOR"));
    ul.insert(QStringLiteral("protocol"), QStringLiteral("nbfi"));
    ul.insert(QStringLiteral("phy"), QStringLiteral("UL_PSK_200"));
    ul.insert(QStringLiteral("dl_phy"), QStringLiteral("DL_PSK_200"));
    ul.insert(QStringLiteral("last_dl_bs"), 0);
    if (!dl_mode.isEmpty())
        ul.insert(QStringLiteral("dl_mode"), dl_mode);
    return QJsonDocument(ul).toJson(QJsonDocument::Compact);
}

void CloudStub::run()
{
    QString error;
    amqp_connection_state_t conn = login(m_port, &error);
    bool good = conn != nullptr;
    amqp_bytes_t own_queue = amqp_empty_bytes;
    if (good) {
        amqp_channel_open(conn, 1);
        amqp_exchange_declare(conn, 1, amqp_cstring_bytes(exchange), amqp_cstring_bytes("topic"), 0, 1, 0, 0,
                              amqp_empty_table);
        good = ok(conn);
        if (!good)
            error = QStringLiteral("cannot declare the exchange vemol.api");
    }
    if (good) {
        amqp_queue_declare_ok_t *q = amqp_queue_declare(conn, 1, amqp_empty_bytes, 0, 0, 1, 1, amqp_empty_table);
        good = q && ok(conn);
        if (good) {
            own_queue = amqp_bytes_malloc_dup(q->queue);
            amqp_queue_bind(conn, 1, own_queue, amqp_cstring_bytes(exchange), amqp_cstring_bytes("cmd.in.serversoft"),
                            amqp_empty_table);
            amqp_basic_consume(conn, 1, own_queue, amqp_empty_bytes, 0, 1, 0, amqp_empty_table);
            good = ok(conn);
        }
        if (!good)
            error = QStringLiteral("cannot consume cmd.in.serversoft");
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ready = good;
        m_failed = !good;
        m_error = error;
    }
    m_cv.notify_all();
    if (!good) {
        if (conn)
            amqp_destroy_connection(conn);
        return;
    }

    while (!m_stop) {
        std::deque<Task> tasks;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            tasks.swap(m_tasks);
        }
        for (Task &t : tasks)
            t(conn);

        amqp_maybe_release_buffers(conn);
        amqp_envelope_t envelope;
        struct timeval tv = {0, 20000};
        const amqp_rpc_reply_t r = amqp_consume_message(conn, &envelope, &tv, 0);
        if (r.reply_type == AMQP_RESPONSE_NORMAL) {
            const QByteArray body(static_cast<const char *>(envelope.message.body.bytes),
                                  int(envelope.message.body.len));
            amqp_destroy_envelope(&envelope);
            handle(conn, body);
        } else if (r.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && r.library_error == AMQP_STATUS_TIMEOUT) {
            continue;
        } else if (r.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && r.library_error == AMQP_STATUS_UNEXPECTED_STATE) {
            amqp_frame_t frame;
            struct timeval zero = {0, 0};
            amqp_simple_wait_frame_noblock(conn, &frame, &zero);
        } else {
            break;
        }
    }
    amqp_bytes_free(own_queue);
    amqp_connection_close(conn, AMQP_REPLY_SUCCESS);
    amqp_destroy_connection(conn);
}

void CloudStub::handle(amqp_connection_state_t conn, const QByteArray &body)
{
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    if (o.value(QStringLiteral("api_key")).toString() != m_api_key)
        return; // another test's request
    MeterUplinks meter;
    QStringList statuses;
    bool duplicate = false;
    bool late_duplicate = false;
    int create_delay = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.append(o);
        meter = m_meter;
        statuses = m_statuses;
        duplicate = m_duplicate;
        late_duplicate = m_late_duplicate;
        create_delay = m_create_delay_ms;
    }
    const QByteArray prefix = routePrefix(m_api_key);
    const QString type = o.value(QStringLiteral("msg_type")).toString();
    if (type == QLatin1String("create_queue")) {
        if (create_delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(create_delay));
        const QByteArray name = "guest." + m_api_key.section(QLatin1Char(','), 0, 0).toUtf8() + '.' +
                                o.value(QStringLiteral("name")).toString().toUtf8();
        amqp_table_entry_t entries[2];
        entries[0].key = amqp_cstring_bytes("x-max-length");
        entries[0].value.kind = AMQP_FIELD_KIND_I64;
        entries[0].value.value.i64 = o.value(QStringLiteral("max_length")).toInt();
        entries[1].key = amqp_cstring_bytes("x-expires");
        entries[1].value.kind = AMQP_FIELD_KIND_I64;
        entries[1].value.value.i64 = qint64(o.value(QStringLiteral("expires")).toInt()) * 1000;
        amqp_table_t args;
        args.num_entries = 2;
        args.entries = entries;
        amqp_queue_declare(conn, 1, bytes(name), 0, 0, 0, 0, args);
        const QByteArray bind = prefix + '.' + o.value(QStringLiteral("bind")).toString().toUtf8();
        amqp_queue_bind(conn, 1, bytes(name), amqp_cstring_bytes(exchange), bytes(bind), amqp_empty_table);
        return;
    }
    if (type != QLatin1String("dl"))
        return;
    const quint32 modem = quint32(o.value(QStringLiteral("modem_id")).toVariant().toLongLong());
    const QByteArray modem_text = QByteArray::number(modem);
    const QString tag = o.value(QStringLiteral("status_id")).toString();
    for (const QString &status : qAsConst(statuses)) {
        QJsonObject st;
        st.insert(QStringLiteral("msg_type"), status);
        st.insert(QStringLiteral("status_id"), tag);
        st.insert(QStringLiteral("modem_id"), qint64(modem));
        st.insert(QStringLiteral("dl_phy"), QStringLiteral("DL_PSK_200"));
        st.insert(QStringLiteral("phy"), QStringLiteral("DL_PSK_200"));
        st.insert(QStringLiteral("bs_id"), 7701);
        st.insert(QStringLiteral("snr"), 21);
        st.insert(QStringLiteral("noise"), -130);
        publish(conn, prefix + ".st." + modem_text, QJsonDocument(st).toJson(QJsonDocument::Compact));
    }
    for (const auto &copy : qAsConst(m_held_copies))
        publish(conn, copy.first, copy.second);
    m_held_copies.clear();
    if (!meter)
        return;
    const QList<QByteArray> answers =
        meter(modem, QByteArray::fromHex(o.value(QStringLiteral("payload")).toString().toLatin1()));
    for (const QByteArray &answer : answers) {
        if (answer.isEmpty())
            continue;
        const QByteArray ul = uplinkBody(modem, answer);
        publish(conn, prefix + ".ul." + modem_text, ul);
        if (late_duplicate)
            m_held_copies.append(qMakePair(prefix + ".ul2." + modem_text, ul));
        else if (duplicate)
            publish(conn, prefix + ".ul2." + modem_text, ul);
    }
}

CloudStubProxy::CloudStubProxy(int target_port) : m_target(target_port) {}

CloudStubProxy::~CloudStubProxy()
{
    m_stop = true;
    if (m_wake[1] >= 0) {
        const char c = 'q';
        (void)::write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_wake[0] >= 0) {
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
}

bool CloudStubProxy::listenSocket()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(m_port));
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 8) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    return true;
}

bool CloudStubProxy::start()
{
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0 || !listenSocket())
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void CloudStubProxy::cut()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cut = true;
    }
    const char c = 'c';
    (void)::write(m_wake[1], &c, 1);
    // wait until the relay has dropped everything
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_cut)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CloudStubProxy::resume()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_resume = true;
    }
    const char c = 'r';
    (void)::write(m_wake[1], &c, 1);
}

void CloudStubProxy::run()
{
    std::map<int, int> peer; // both directions
    auto drop = [&peer](int fd) {
        auto it = peer.find(fd);
        if (it == peer.end())
            return;
        const int other = it->second;
        peer.erase(fd);
        peer.erase(other);
        ::close(fd);
        ::close(other);
    };
    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({m_wake[0], POLLIN, 0});
        if (m_listen >= 0)
            fds.push_back({m_listen, POLLIN, 0});
        for (const auto &p : peer)
            fds.push_back({p.first, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), 200) < 0 && errno != EINTR)
            break;
        char buf[65536];
        while (::read(m_wake[0], buf, sizeof buf) > 0) {
        }
        bool cut = false;
        bool resume = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            cut = m_cut;
            resume = m_resume;
        }
        if (cut) {
            while (!peer.empty())
                drop(peer.begin()->first);
            if (m_listen >= 0) {
                ::close(m_listen);
                m_listen = -1;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cut = false;
            continue;
        }
        if (resume) {
            if (m_listen < 0)
                listenSocket();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_resume = false;
            continue;
        }
        for (const pollfd &p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)) || p.fd == m_wake[0])
                continue;
            if (p.fd == m_listen) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = {};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(m_target));
                if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                    ::close(client);
                    if (upstream >= 0)
                        ::close(upstream);
                    continue;
                }
                peer[client] = upstream;
                peer[upstream] = client;
                continue;
            }
            if (peer.find(p.fd) == peer.end())
                continue;
            const ssize_t n = ::read(p.fd, buf, sizeof buf);
            if (n <= 0) {
                drop(p.fd);
                continue;
            }
            const int out = peer[p.fd];
            ssize_t done = 0;
            while (done < n) {
                const ssize_t w = ::write(out, buf + done, size_t(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
        }
    }
    while (!peer.empty())
        drop(peer.begin()->first);
}
