#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "cloud_stub.h"
#include "connection/qnbfi.h"
#include "support/timer_steps.h"

namespace tst_qnbfi {

namespace {

const quint32 modem = 123456;

QDateTime g_now;
QDateTime fakeNow()
{
    return g_now;
}

// Notes whether a diagnostic line tells that the client lost its broker connection, while it lives.
class LossWatch
{
public:
    LossWatch()
    {
        seen() = false;
        QLoggingCategory::setFilterRules(QStringLiteral("kestor.connection.debug=true"));
        previous() = qInstallMessageHandler(handler);
    }
    ~LossWatch()
    {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
    }
    bool lost() const { return seen(); }

private:
    static bool &seen()
    {
        static bool s = false;
        return s;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler p = nullptr;
        return p;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (text.contains(QStringLiteral("QNBFi. connection lost")))
            seen() = true;
        if (previous())
            previous()(type, context, text);
    }
};

} // namespace

// The AMQP client against a real broker and the stand-in of the cloud service.
class TestQNBFi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void create_queue_request_data();
    void create_queue_request();
    void nothing_published_while_disconnected();
    void unreachable_broker();
    void disconnect_ends_the_wait();
    void queue_created_late_is_found();
    void missing_queue_times_out();
    void downlink_request();
    void messages_data();
    void messages();
    void uplink_record();
    void lost_downlinks();
    void short_broker_outage_is_not_reported();
    void long_broker_outage_is_reported_and_recovered();

private:
    // A client connected and consuming the modem's uplink queue; the stub answers with its defaults.
    bool connectClient(QNBFi &client, QString *queue = nullptr);

    QString m_key;
    std::unique_ptr<CloudStub> m_stub;
};

void TestQNBFi::initTestCase()
{
    qRegisterMetaType<ULReceived>("ULReceived");
    QNBFi::timings().reconnect_ms = 200;
    QNBFi::timings().queue_retry_ms = 100;
    QNBFi::timings().handshake_timeout_ms = 2000;
}

void TestQNBFi::init()
{
    CLOUD_REQUIRE_BROKER();
    QNBFi::reset_last_message();
    QNBFi::timings().grace_ms = 5000;
    m_key = CloudStub::uniqueApiKey();
    m_stub.reset(new CloudStub(m_key));
    QString error;
    QVERIFY2(m_stub->start(&error), qPrintable(error));
}

void TestQNBFi::cleanup()
{
    m_stub.reset();
    DLSend::setClock(nullptr);
}

bool TestQNBFi::connectClient(QNBFi &client, QString *queue)
{
    if (!client.connect(true, 10000))
        return false;
    const QString name = client.createULqueue(QString::number(modem), 1000, 60);
    if (queue)
        *queue = name;
    return client.connectULqueue(name, true, 10000);
}

void TestQNBFi::create_queue_request_data()
{
    QTest::addColumn<QString>("extra_keys");
    QTest::newRow("one key") << "";
    QTest::newRow("two keys, the queue carries the first") << ",second-key";
}

void TestQNBFi::create_queue_request()
{
    QFETCH(QString, extra_keys);
    // the stub answers requests of its own key: a second key behind a comma still reaches it by the first
    m_stub.reset(new CloudStub(m_key + extra_keys));
    QVERIFY(m_stub->start());

    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key + extra_keys);
    QSignalSpy connected(&client, &QNBFi::connected);
    QVERIFY(client.connect(true, 10000));
    QVERIFY(client.isConnected());
    QCOMPARE(connected.count(), 1);

    const QString name = client.createULqueue(QString::number(modem), 1000, 60);
    QVERIFY(QRegularExpression(QStringLiteral("^guest\\.") + QRegularExpression::escape(m_key) +
                               QStringLiteral("\\.[0-9a-f]{12}$"))
                .match(name)
                .hasMatch());
    QTRY_COMPARE(m_stub->requests(QStringLiteral("create_queue")).size(), 1);
    const QJsonObject r = m_stub->requests(QStringLiteral("create_queue")).first();
    QCOMPARE(r.size(), 6);
    QCOMPARE(r.value("msg_type").toString(), QStringLiteral("create_queue"));
    QCOMPARE(r.value("bind").toString(), QStringLiteral("#.123456"));
    QCOMPARE(r.value("api_key").toString(), m_key + extra_keys);
    QCOMPARE(r.value("max_length").toInt(), 1000);
    QCOMPARE(r.value("expires").toInt(), 60);
    QVERIFY(r.value("max_length").isDouble() && r.value("expires").isDouble());
    QCOMPARE(QStringLiteral("guest.") + m_key + QLatin1Char('.') + r.value("name").toString(), name);

    QSignalSpy declared(&client, &QNBFi::queueDeclared);
    QVERIFY(client.connectULqueue(name, true, 10000));
    QVERIFY(client.isQueueDeclared());
    QCOMPARE(declared.count(), 1);
    int messages = 0;
    int consumers = 0;
    QTRY_VERIFY(m_stub->queueState(name, &messages, &consumers) && consumers == 1);
}

void TestQNBFi::nothing_published_while_disconnected()
{
    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QVERIFY(client.createULqueue(QStringLiteral("1"), 1000, 60).isEmpty());
    QVERIFY(client.send(QByteArray("\xd3", 1), 1) == nullptr);
    QVERIFY(!client.connectULqueue(QStringLiteral("guest.x.y"), true, 100));
    // Connected now, the client's next downlink is the first request the service gets.
    QVERIFY(client.connect(true, 10000));
    QVERIFY(client.send(QByteArray("\xd3\x01", 2), modem) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!m_stub->requests().isEmpty(), 60000);
    QCOMPARE(m_stub->requests().size(), 1);
    QCOMPARE(m_stub->requests().first().value("msg_type").toString(), QStringLiteral("dl"));
    QCOMPARE(m_stub->requests().first().value("payload").toString(), QStringLiteral("D301"));
}

void TestQNBFi::unreachable_broker()
{
    QNBFi client(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"), m_key);
    QElapsedTimer t;
    t.start();
    QVERIFY(!client.connect(true, 500));
    QVERIFY(t.elapsed() >= 450);
    QVERIFY(!client.isConnected());
    QVERIFY(!client.is_disconnected_manually());

    QNBFi wrong_login(QStringLiteral("amqp://guest:wrong@127.0.0.1:%1/").arg(CloudStub::brokerPort()), m_key);
    QVERIFY(!wrong_login.connect(true, 1500));

    QNBFi not_amqp(QStringLiteral("http://127.0.0.1:%1/").arg(CloudStub::brokerPort()), m_key);
    QVERIFY(!not_amqp.connect(true, 300));

    // TLS to a peer that cannot prove itself is refused
    QNBFi tls(QStringLiteral("amqps://guest:guest@127.0.0.1:%1/").arg(CloudStub::brokerPort()), m_key);
    QVERIFY(!tls.connect(true, 1500));
}

void TestQNBFi::disconnect_ends_the_wait()
{
    QNBFi client(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"), m_key);
    QTimer::singleShot(100, &client, &QNBFi::disconnect_from_host);
    // The disconnect ends the wait: a timer of half the wait, started before it, is still running.
    QTimer half_wait;
    half_wait.setSingleShot(true);
    half_wait.setTimerType(Qt::PreciseTimer);
    QSignalSpy half_wait_ended(&half_wait, &QTimer::timeout);
    half_wait.start(30000);
    QVERIFY(!client.connect(true, 60000));
    QCOMPARE(half_wait_ended.count(), 0);
    QVERIFY(client.is_disconnected_manually());
}

void TestQNBFi::queue_created_late_is_found()
{
    m_stub->setCreateDelayMs(1500);
    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QVERIFY(client.connect(true, 10000));
    const QString name = client.createULqueue(QString::number(modem), 1000, 60);
    QVERIFY(client.connectULqueue(name, true, 10000));
}

void TestQNBFi::missing_queue_times_out()
{
    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QVERIFY(client.connect(true, 10000));
    QElapsedTimer t;
    t.start();
    QVERIFY(!client.connectULqueue(QStringLiteral("guest.") + m_key + QStringLiteral(".000000000000"), true, 800));
    QVERIFY(t.elapsed() >= 750);
    QVERIFY(!client.isQueueDeclared());
    QVERIFY(client.isConnected()); // the connection itself survives the closed channels
    QVERIFY(client.send(QByteArray("\xd3", 1), modem) != nullptr);
    QTRY_COMPARE(m_stub->requests(QStringLiteral("dl")).size(), 1);
}

void TestQNBFi::downlink_request()
{
    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QVERIFY(connectClient(client));
    const QByteArray payload = QByteArray::fromHex("d37ea00a0302ab");
    DLSend *dl = client.send(payload, modem);
    QVERIFY(dl);
    QCOMPARE(dl->parent(), &client);
    QCOMPARE(int(dl->priority()), 2);
    DLSend *urgent = client.send(payload, modem, DLSend::Priority0);
    QVERIFY(urgent);
    QCOMPARE(int(urgent->priority()), 0);

    QVERIFY(client.send(payload, 3000000000u));

    QTRY_COMPARE(m_stub->requests(QStringLiteral("dl")).size(), 3);
    const QJsonObject r = m_stub->requests(QStringLiteral("dl")).first();
    QCOMPARE(r.size(), 6);
    QCOMPARE(r.value("msg_type").toString(), QStringLiteral("dl"));
    QCOMPARE(r.value("api_key").toString(), m_key);
    QCOMPARE(r.value("modem_id").toDouble(), double(modem));
    // a modem id above the signed range travels as a signed 32-bit number
    QCOMPARE(m_stub->requests(QStringLiteral("dl")).at(2).value("modem_id").toDouble(), double(qint32(3000000000u)));
    QCOMPARE(r.value("status_id").toString(), dl->dl_tag());
    QCOMPARE(r.value("payload").toString(), QStringLiteral("D37EA00A0302AB"));
    QCOMPARE(r.value("priority").toInt(), 2);
    QCOMPARE(m_stub->requests(QStringLiteral("dl")).at(1).value("priority").toInt(), 0);

    // the stub's statuses come back and move the downlinks on
    QTRY_COMPARE(dl->status(), 3u);
    QTRY_COMPARE(urgent->status(), 3u);
    QCOMPARE(dl->bs_id(), 7701);
}

void TestQNBFi::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<QStringList>("routes");
    QTest::addColumn<int>("receives");
    QTest::addColumn<QStringList>("errors");

    const QByteArray ul = R"({"msg_type":"ul_app","modem_id":123456,"payload":"d37e","station_id":9})";
    QTest::newRow("duplicate under another routing key dropped")
        << QList<QByteArray>{ul, ul} << QStringList{"ul", "ul2"} << 1 << QStringList{};
    QTest::newRow("same routing key twice processed")
        << QList<QByteArray>{ul, ul} << QStringList{"ul", "ul"} << 2 << QStringList{};
    const QByteArray queued = R"({"msg_type":"dl_queued","status_id":"next","modem_id":123456})";
    const QByteArray success = R"({"msg_type":"dl_success","status_id":"next","modem_id":123456})";
    QTest::newRow("copy after the next downlink's statuses dropped")
        << QList<QByteArray>{ul, queued, success, ul} << QStringList{"ul", "st", "st", "ul2"} << 1 << QStringList{};
    const QByteArray again = R"({"msg_type":"ul_app","modem_id":123456,"payload":"d37e","station_id":9,"iterator":1})";
    QTest::newRow("equal answers to two commands both delivered")
        << QList<QByteArray>{ul, queued, success, again, ul, again} << QStringList{"ul", "st", "st", "ul", "ul2", "ul2"}
        << 2 << QStringList{};
    QTest::newRow("parse error acknowledged") << QList<QByteArray>{"{"} << QStringList{"ul"} << 0 << QStringList{};
    QTest::newRow("error with text") << QList<QByteArray>{R"({"msg_type":"error","error":"bad key","data":"x"})"}
                                     << QStringList{"err"} << 0 << QStringList{"bad key"};
    QTest::newRow("error with data only") << QList<QByteArray>{R"({"msg_type":"error","data":"no such modem"})"}
                                          << QStringList{"err"} << 0 << QStringList{"no such modem"};
    QTest::newRow("error with neither") << QList<QByteArray>{R"({"msg_type":"error"})"} << QStringList{"err"} << 0
                                        << QStringList{""};
    QTest::newRow("status of an unknown tag")
        << QList<QByteArray>{R"({"msg_type":"dl_success","status_id":"nope","modem_id":123456})"} << QStringList{"st"}
        << 0 << QStringList{};
}

// Each case is followed by a marker message of an unknown type: the messages are handled in order, so once the
// marker is seen every message before it has been handled and acknowledged.
void TestQNBFi::messages()
{
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(QStringList, routes);
    QFETCH(int, receives);
    QFETCH(QStringList, errors);

    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QString queue;
    QVERIFY(connectClient(client, &queue));
    QSignalSpy receive(&client, &QNBFi::receive);
    QSignalSpy error(&client, &QNBFi::error);
    QSignalSpy unknown(&client, &QNBFi::unknownTypeReceived);
    for (int i = 0; i < bodies.size(); ++i)
        m_stub->publishToModem(modem, routes.at(i), bodies.at(i));
    m_stub->publishToModem(modem, QStringLiteral("marker"), R"({"msg_type":"marker"})");
    QTRY_COMPARE(unknown.count(), 1);
    QCOMPARE(unknown.first().first().value<QJsonObject>().value("msg_type").toString(), QStringLiteral("marker"));
    QCOMPARE(receive.count(), receives);
    QStringList texts;
    for (const auto &args : error)
        texts << args.first().toString();
    QCOMPARE(texts, errors);

    int messages = -1;
    int consumers = -1;
    client.disconnect_from_host(); // unacknowledged messages would return to the queue now
    QTRY_VERIFY(m_stub->queueState(queue, &messages, &consumers) && consumers == 0);
    QCOMPARE(messages, 0);
}

void TestQNBFi::uplink_record()
{
    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QVERIFY(connectClient(client));
    QSignalSpy receive(&client, &QNBFi::receive);
    m_stub->publishToModem(modem, QStringLiteral("ul"), R"({"msg_type":"ul_app","modem_id":4000000000,
        "payload":"D37EA0","iterator":17,"station_id":7701,"snr":-3,"time_detected":1767225600,"time_saved":1767225601,
        "last_success_dl_ts":1767225500,"hw_type":"KESTOR-3","protocol":"nbfi","phy":"UL_PSK_200",
        "dl_phy":"DL_PSK_500","last_dl_bs":8800,"dl_mode":"ON"})");
    m_stub->publishToModem(modem, QStringLiteral("ul"), R"({"msg_type":"ul_app","modem_id":123456,"station_id":9})");
    QTRY_COMPARE(receive.count(), 2);

    const ULReceived full = receive.at(0).first().value<ULReceived>();
    QCOMPARE(full.modem_id, 4000000000u);
    QCOMPARE(full.payload, QByteArray::fromHex("d37ea0"));
    QCOMPARE(full.iterator, 17);
    QCOMPARE(full.station_id, 7701);
    QCOMPARE(full.snr, -3.0);
    QCOMPARE(full.time_detected, QDateTime::fromSecsSinceEpoch(1767225600));
    QCOMPARE(full.time_detected.timeSpec(), Qt::LocalTime);
    QCOMPARE(full.time_saved, QDateTime::fromSecsSinceEpoch(1767225601));
    QCOMPARE(full.last_success_dl_ts, QDateTime::fromSecsSinceEpoch(1767225500));
    QCOMPARE(full.hw_type, QStringLiteral("KESTOR-3"));
    QCOMPARE(full.protocol, QStringLiteral("nbfi"));
    QCOMPARE(full.phy, QStringLiteral("UL_PSK_200"));
    QCOMPARE(full.dl_phy, QStringLiteral("DL_PSK_500"));
    QCOMPARE(full.last_dl_bs, 8800);
    QCOMPARE(full.dl_mode, QStringLiteral("ON"));

    const ULReceived sparse = receive.at(1).first().value<ULReceived>();
    QCOMPARE(sparse.last_dl_bs, 9); // the station id stands in
    QVERIFY(sparse.dl_mode.isEmpty());
    QVERIFY(sparse.payload.isEmpty());
    QCOMPARE(sparse.iterator, 0);
    QVERIFY(sparse.hw_type.isEmpty());
}

void TestQNBFi::lost_downlinks()
{
    const QDateTime start = QDateTime::currentDateTime();
    g_now = start;
    DLSend::setClock(fakeNow);
    m_stub->setStatuses({});
    QNBFi client(CloudStub::url(CloudStub::brokerPort()), m_key);
    QVERIFY(connectClient(client));

    DLSend *silent = client.send(QByteArray("\xd3\x01", 2), modem);
    QVERIFY(silent);
    QSignalSpy silent_lost(silent, &DLSend::lost);
    QTRY_COMPARE(m_stub->requests(QStringLiteral("dl")).size(), 1);
    m_stub->setStatuses({QStringLiteral("dl_queued")});
    DLSend *queued = client.send(QByteArray("\xd3\x02", 2), modem);
    QVERIFY(queued);
    QSignalSpy queued_lost(queued, &DLSend::lost);
    QTRY_COMPARE(queued->status(), 1u);
    QCOMPARE(client.tracked_downlinks().size(), 2);

    g_now = g_now.addSecs(30);
    client.check_all_dls();
    QCOMPARE(silent->status(), 0u); // not above 30 s yet
    g_now = g_now.addMSecs(1);
    client.check_all_dls();
    QCOMPARE(silent->status(), 5u);
    QCOMPARE(silent_lost.count(), 1);
    QCOMPARE(silent_lost.first().first().toUInt(), modem);
    QCOMPARE(queued->status(), 1u);
    QCOMPARE(client.tracked_downlinks(), QList<DLSend *>{queued});

    g_now = start.addMSecs(300000); // the queued status came at the start
    client.check_all_dls();
    QCOMPARE(queued_lost.count(), 0);
    g_now = g_now.addMSecs(1);
    client.check_all_dls();
    QCOMPARE(queued->status(), 5u);
    QCOMPARE(queued_lost.count(), 1);
    QVERIFY(client.tracked_downlinks().isEmpty());
    // the objects live on with the client
    QCOMPARE(silent->parent(), &client);
}

void TestQNBFi::short_broker_outage_is_not_reported()
{
    CloudStubProxy proxy(CloudStub::brokerPort());
    QVERIFY(proxy.start());
    QNBFi::timings().grace_ms = 3000;
    QNBFi client(CloudStub::url(proxy.port()), m_key);
    QVERIFY(connectClient(client));
    QSignalSpy connected(&client, &QNBFi::connected);
    QSignalSpy disconnected(&client, &QNBFi::disconnected);
    QSignalSpy declared(&client, &QNBFi::queueDeclared);
    QSignalSpy receive(&client, &QNBFi::receive);

    {
        // The client noticed the outage: the grace runs from there.
        LossWatch watch;
        proxy.cut();
        QTRY_VERIFY_WITH_TIMEOUT(watch.lost(), 60000);
    }
    QVERIFY(client.isConnected()); // within the grace
    proxy.resume();
    QTRY_COMPARE(connected.count(), 1);
    QTRY_COMPARE(declared.count(), 1); // consuming again
    QCOMPARE(disconnected.count(), 0);
    m_stub->sendUplink(modem, QByteArray("\xd3\x7e", 2));
    QTRY_COMPARE(receive.count(), 1);
    QVERIFY(outlast_timer(QNBFi::timings().grace_ms)); // the grace started at the outage
    QCOMPARE(disconnected.count(), 0);
}

void TestQNBFi::long_broker_outage_is_reported_and_recovered()
{
    CloudStubProxy proxy(CloudStub::brokerPort());
    QVERIFY(proxy.start());
    QNBFi::timings().grace_ms = 300;
    QNBFi client(CloudStub::url(proxy.port()), m_key);
    QVERIFY(connectClient(client));
    QSignalSpy connected(&client, &QNBFi::connected);
    QSignalSpy disconnected(&client, &QNBFi::disconnected);
    QSignalSpy receive(&client, &QNBFi::receive);

    {
        // The client notices the outage through its socket; the grace runs from there, and the outage is reported
        // by its end.
        LossWatch watch;
        proxy.cut();
        QTRY_VERIFY_WITH_TIMEOUT(watch.lost(), 60000);
    }
    EndsWithin grace(300, 3.0, [&disconnected] { return disconnected.count() > 0; });
    QVERIFY2(grace.wait(), qPrintable(grace.report()));
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!client.isConnected());
    QVERIFY(client.send(QByteArray("\xd3", 1), modem) == nullptr);
    QVERIFY(!client.is_disconnected_manually());
    proxy.resume();
    QTRY_COMPARE(connected.count(), 1);
    QVERIFY(client.isConnected());
    m_stub->sendUplink(modem, QByteArray("\xd3\x7e", 2));
    QTRY_COMPARE(receive.count(), 1);
    QCOMPARE(receive.first().first().value<ULReceived>().payload, QByteArray("\xd3\x7e", 2));
}

} // namespace tst_qnbfi

KESTOR_TEST_GUILESS_MAIN(tst_qnbfi::TestQNBFi)
#include "tst_qnbfi.moc"
