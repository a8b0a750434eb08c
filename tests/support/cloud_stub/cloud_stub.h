#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct amqp_connection_state_t_;

// Stand-in for the cloud NB-Fi service on a real broker: consumes the requests published with the routing key
// "cmd.in.serversoft", creates and binds the uplink queues asked for, answers every downlink with its statuses and
// hands its payload to a scripted meter, whose answer goes back as an uplink. Runs on its own thread with a
// connection of its own. Requests of other API keys (other tests on the same broker) are ignored.
class CloudStub
{
public:
    // Gets the payload of one downlink; returns the payload of the uplink that answers it (empty: no answer).
    using Meter = std::function<QByteArray(quint32 modem_id, const QByteArray &payload)>;
    // Gets the payload of one downlink; returns the payloads of the uplinks that answer it, in order.
    using MeterUplinks = std::function<QList<QByteArray>(quint32 modem_id, const QByteArray &payload)>;

    // Port of the test broker (KESTOR_AMQP_PORT), 0 when none is configured.
    static int brokerPort();
    // True when the broker answers an AMQP login.
    static bool brokerReachable(int port, QString *error = nullptr);
    // A fresh API key, so that stubs of parallel tests never answer each other.
    static QString uniqueApiKey();
    // "amqp://guest:guest@127.0.0.1:<port>/"
    static QString url(int port);

    explicit CloudStub(const QString &api_key, int port = brokerPort());
    ~CloudStub();

    bool start(QString *error = nullptr);
    void stop();

    void setMeter(Meter meter);
    void setMeterUplinks(MeterUplinks meter);
    // Statuses answered to each downlink; an empty list answers none.
    void setStatuses(const QStringList &statuses);
    // The "dl_mode" key of the uplinks; empty leaves the key out.
    void setDlMode(const QString &dl_mode);
    // Each uplink is published twice under two routing keys, as the service does when two stations hear it.
    void setDuplicateUplinks(bool duplicate);
    // The second copy of each uplink is held back and published after the statuses of the next downlink.
    void setLateDuplicateUplinks(bool late);
    // The uplink queue is created only after this delay.
    void setCreateDelayMs(int ms);

    // Requests received so far (create_queue and dl), oldest first.
    QList<QJsonObject> requests() const;
    QList<QJsonObject> requests(const QString &msg_type) const;

    // Publishes a raw message on "vemol.api" with the routing key "<api key>.<suffix>.<modem>", which reaches the
    // uplink queues of the modem.
    void publishToModem(quint32 modem_id, const QString &suffix, const QByteArray &body);
    // Ready messages and consumers of a queue; -1 when it does not exist.
    bool queueState(const QString &name, int *messages, int *consumers);
    // Publishes an uplink of the modem with the given payload (and the stub's downlink mode).
    void sendUplink(quint32 modem_id, const QByteArray &payload);

private:
    using Task = std::function<void(amqp_connection_state_t_ *)>;
    void run();
    void post(Task task);
    bool call(Task task);
    void handle(amqp_connection_state_t_ *conn, const QByteArray &body);
    void publish(amqp_connection_state_t_ *conn, const QByteArray &routing_key, const QByteArray &body);
    QByteArray uplinkBody(quint32 modem_id, const QByteArray &payload) const;

    QString m_api_key;
    int m_port;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    bool m_ready = false;
    bool m_failed = false;
    QString m_error;
    MeterUplinks m_meter;
    QStringList m_statuses;
    QString m_dl_mode;
    bool m_duplicate = false;
    bool m_late_duplicate = false;
    QList<QPair<QByteArray, QByteArray>> m_held_copies; // routing key and body; touched by the stub's thread only
    int m_create_delay_ms = 0;
    QList<QJsonObject> m_requests;
    quint16 m_next_channel = 2;
    mutable int m_iterator = 0;
};

// Cuttable TCP relay between a client and the broker: cut() drops every relayed connection and refuses new ones
// until resume(), as a broker that goes away and comes back.
class CloudStubProxy
{
public:
    explicit CloudStubProxy(int target_port);
    ~CloudStubProxy();

    bool start();
    int port() const { return m_port; }
    void cut();
    void resume();

private:
    void run();
    bool listenSocket();

    int m_target;
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    bool m_cut = false;
    bool m_resume = false;
    std::atomic<bool> m_stop{false};
};

// Skips the test when no broker is reachable, or fails it in CI (CI=true) and under scripts/test.sh, which starts
// the broker (KESTOR_REQUIRE_BROKER=1).
#define CLOUD_REQUIRE_BROKER()                                                                                         \
    do {                                                                                                               \
        QString broker_error_;                                                                                         \
        if (!CloudStub::brokerReachable(CloudStub::brokerPort(), &broker_error_)) {                                    \
            if (qgetenv("CI") == "true" || qgetenv("KESTOR_REQUIRE_BROKER") == "1")                                    \
                QFAIL(qPrintable(QStringLiteral("no AMQP test broker: ") + broker_error_));                            \
            QSKIP(qPrintable(QStringLiteral("no AMQP test broker (start it with scripts/services.sh, "                 \
                                            "KESTOR_AMQP_PORT): ") +                                                   \
                             broker_error_));                                                                          \
        }                                                                                                              \
    } while (false)
