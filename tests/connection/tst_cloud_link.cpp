#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include "cloud_stub.h"
#include "connection/nbfi_module_connector.h"
#include "connection/qnbfi_connector.h"
#include "connection/qnbfi_controller.h"
#include "support/timer_steps.h"

namespace tst_cloud_link {

namespace {

const quint32 modem = 123456;
// SNRM to the meter and its UA answer, as whole HDLC frames.
const QByteArray snrm = QByteArray::fromHex("7ea00a000200234193b1a67e");
const QByteArray ua = QByteArray::fromHex("7ea01e4100020023735c6f818012050180060180070400000001080400000001a8147e");
// DISC and its DM answer.
const QByteArray disc = QByteArray::fromHex("7ea00a00020023415366177e");
const QByteArray dm = QByteArray::fromHex("7ea00a410002002353f7c17e");

QByteArray d3(const QByteArray &frame)
{
    return QByteArray(1, char(0xD3)) + frame;
}

// The scripted meter: answers the SNRM frame with UA; any other frame gets no answer.
QByteArray scriptedMeter(quint32, const QByteArray &payload)
{
    if (payload == d3(snrm))
        return d3(ua);
    return QByteArray();
}

QStringList g_log_lines;
QtMessageHandler g_previous_handler = nullptr;
void collectLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_log_lines << text;
    if (g_previous_handler)
        g_previous_handler(type, context, text);
}

// The frames a spy on signal_HDLC_from_device recorded, in order.
QList<QByteArray> received_frames(const QSignalSpy &frames)
{
    QList<QByteArray> got;
    for (const QList<QVariant> &args : frames)
        got << args.first().toByteArray();
    return got;
}

// Whether the diagnostics so far tell that the link lost its broker connection.
bool loss_logged()
{
    for (const QString &line : qAsConst(g_log_lines)) {
        if (line.contains(QStringLiteral("QNBFi. connection lost")))
            return true;
    }
    return false;
}

QByteArray exchangeLog()
{
    QFile f(QStringLiteral("exchange.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The cloud transports over the real broker and the stand-in of the service, as the connection controller uses them.
class TestCloudLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connect_asks_for_the_queue_and_consumes_it();
    void frame_round_trip();
    void duplicate_uplink_dropped();
    void late_copy_of_an_uplink_dropped();
    void uplinks_without_d3();
    void dl_mode_off_ends_the_connection();
    void failed_connect_data();
    void failed_connect();
    void broker_outage_resends_pending_downlink_data();
    void broker_outage_resends_pending_downlink();
    void repeat_after_disconnect_sends_nothing();
    void module_link_passes_bytes_unchanged();
    void password_hidden_in_the_exchange_log();

private:
    std::unique_ptr<QNBFiConnector> connector(const QString &url);

    QString m_key;
    std::unique_ptr<CloudStub> m_stub;
};

void TestCloudLink::initTestCase()
{
    qRegisterMetaType<uint32_t>("uint32_t");
    QNBFi::timings().reconnect_ms = 200;
    QNBFi::timings().queue_retry_ms = 100;
    QNBFi::timings().handshake_timeout_ms = 2000;
    QNBFI_Controller::queue_creation_pause_ms() = 50;
}

void TestCloudLink::init()
{
    QFile::remove(QStringLiteral("exchange.log"));
    QNBFI_Controller::connect_wait_ms() = 10000;
    QNBFi::timings().grace_ms = 5000;
    QNBFi::reset_last_message();
    const QByteArray name(QTest::currentTestFunction());
    if (name == "failed_connect" || name == "password_hidden_in_the_exchange_log")
        return; // needs no broker
    CLOUD_REQUIRE_BROKER();
    m_key = CloudStub::uniqueApiKey();
    m_stub.reset(new CloudStub(m_key + QStringLiteral(",second-key")));
    QString error;
    QVERIFY2(m_stub->start(&error), qPrintable(error));
    m_stub->setMeter(scriptedMeter);
}

void TestCloudLink::cleanup()
{
    m_stub.reset();
}

std::unique_ptr<QNBFiConnector> TestCloudLink::connector(const QString &url)
{
    std::unique_ptr<QNBFiConnector> c(new QNBFiConnector(url, m_key + QStringLiteral(",second-key")));
    c->enable_log_exchange(true);
    c->set_client_addr(32);
    c->set_passwords(QByteArray("12345678"), QByteArray());
    c->set_modem_id(modem);
    return c;
}

void TestCloudLink::connect_asks_for_the_queue_and_consumes_it()
{
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    QSignalSpy watchdog(link.get(), &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy associate(link.get(), &DeviceConnector::signal_connect);
    QSignalSpy error(link.get(), &DeviceConnector::error_occured);
    link->connect_to_device();
    QCOMPARE(error.count(), 0);
    QVERIFY(link->is_connected());
    QCOMPARE(watchdog.count(), 1);
    QCOMPARE(watchdog.first().first().toInt(), 540000);
    QCOMPARE(associate.count(), 1);
    QCOMPARE(associate.first().at(0).value<uint32_t>(), 32u);
    QCOMPARE(associate.first().at(1).toByteArray(), QByteArray("12345678"));

    const QList<QJsonObject> created = m_stub->requests(QStringLiteral("create_queue"));
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.first().value("bind").toString(), QStringLiteral("#.123456"));
    QCOMPARE(created.first().value("api_key").toString(), m_key + QStringLiteral(",second-key"));
    QCOMPARE(created.first().value("max_length").toInt(), 1000);
    QCOMPARE(created.first().value("expires").toInt(), 60);
    const QString queue =
        QStringLiteral("guest.") + m_key + QLatin1Char('.') + created.first().value("name").toString();
    int messages = -1;
    int consumers = -1;
    QVERIFY(m_stub->queueState(queue, &messages, &consumers));
    QCOMPARE(consumers, 1);
}

void TestCloudLink::frame_round_trip()
{
    g_log_lines.clear();
    g_previous_handler = qInstallMessageHandler(collectLog);
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    link->connect_to_device();
    QVERIFY(link->is_connected());
    QSignalSpy frames(link.get(), &DeviceConnector::signal_HDLC_from_device);
    QSignalSpy delivered(link.get(), &DeviceConnector::packet_delivered_to_device);

    link->send_data(snrm);
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.first().first().toByteArray(), ua);

    const QList<QJsonObject> dls = m_stub->requests(QStringLiteral("dl"));
    QCOMPARE(dls.size(), 1);
    QCOMPARE(dls.first().value("payload").toString(), QString::fromLatin1(d3(snrm).toHex().toUpper()));
    QCOMPARE(dls.first().value("modem_id").toInt(), int(modem));
    QCOMPARE(dls.first().value("priority").toInt(), 2);
    QTRY_COMPARE(delivered.count(), 1);
    QCOMPARE(delivered.first().at(0).toUInt(), modem);
    QCOMPARE(delivered.first().at(1).toByteArray(), d3(snrm));
    QCOMPARE(delivered.first().at(2).toString(), dls.first().value("status_id").toString());
    QCOMPARE(link->controller()->pending_downlinks(), 0);

    const QByteArray log = exchangeLog();
    QVERIFY(log.contains("send to server NB-Fi: |d3" + snrm.toHex()));
    QVERIFY(log.contains("recieved from server NB-Fi: |d3" + ua.toHex()));

    // the diagnostics name the queue and the broker, never the API key or the broker password
    link->disconnect_from_device();
    qInstallMessageHandler(g_previous_handler);
    QVERIFY(!g_log_lines.isEmpty());
    for (const QString &line : qAsConst(g_log_lines)) {
        QVERIFY2(!line.contains(m_key), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("guest:guest")), qPrintable(line));
    }
    QVERIFY(g_log_lines.join('\n').contains(QStringLiteral("guest.***.")));
}

void TestCloudLink::duplicate_uplink_dropped()
{
    m_stub->setDuplicateUplinks(true);
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    link->connect_to_device();
    QSignalSpy frames(link.get(), &DeviceConnector::signal_HDLC_from_device);
    link->send_data(snrm);
    QTRY_COMPARE(frames.count(), 1);
    // The service's messages are handled in order: an uplink published after both copies comes out right after the
    // first, so the second was dropped.
    m_stub->sendUplink(modem, d3(dm));
    QTRY_VERIFY_WITH_TIMEOUT(frames.last().first().toByteArray() == dm, 60000);
    QCOMPARE(received_frames(frames), (QList<QByteArray>{ua, dm}));

    // both copies were acknowledged: none returns to the queue when the consumer goes
    const QString queue = QStringLiteral("guest.") + m_key + QLatin1Char('.') +
                          m_stub->requests(QStringLiteral("create_queue")).first().value("name").toString();
    link->disconnect_from_device();
    int messages = -1;
    int consumers = -1;
    QTRY_VERIFY(m_stub->queueState(queue, &messages, &consumers) && consumers == 0);
    QCOMPARE(messages, 0);
}

void TestCloudLink::late_copy_of_an_uplink_dropped()
{
    // Two commands with equal answers, then one with another.
    m_stub->setMeter([](quint32, const QByteArray &payload) {
        if (payload == d3(snrm))
            return d3(ua);
        return payload == d3(disc) ? d3(dm) : QByteArray();
    });
    // The copy of each answer comes after the statuses of the next downlink.
    m_stub->setLateDuplicateUplinks(true);
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    link->connect_to_device();
    QVERIFY(link->is_connected());
    QSignalSpy frames(link.get(), &DeviceConnector::signal_HDLC_from_device);
    link->send_data(snrm);
    QTRY_VERIFY(frames.count() >= 1);
    link->send_data(snrm);
    QTRY_VERIFY(frames.count() >= 2);
    link->send_data(disc);
    // The service's messages are handled in order: with the DISC's answer in, every copy before it was handled.
    QTRY_VERIFY(frames.last().first().toByteArray() == dm);
    QList<QByteArray> got;
    for (const QList<QVariant> &args : qAsConst(frames))
        got << args.first().toByteArray();
    QCOMPARE(got, (QList<QByteArray>{ua, ua, dm}));
}

void TestCloudLink::uplinks_without_d3()
{
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    link->connect_to_device();
    QSignalSpy frames(link.get(), &DeviceConnector::signal_HDLC_from_device);
    m_stub->sendUplink(modem, ua);                        // a bare frame: dropped
    m_stub->sendUplink(modem, QByteArray());              // empty: dropped
    m_stub->sendUplink(modem, QByteArray(1, char(0xD3))); // 0xD3 alone: an empty frame
    m_stub->sendUplink(modem + 1, d3(ua));                // another modem's: not bound to this queue
    // Handled in order: with the uplink published last in, every one before it was handled.
    m_stub->sendUplink(modem, d3(dm));
    QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty() && frames.last().first().toByteArray() == dm, 60000);
    QCOMPARE(received_frames(frames), (QList<QByteArray>{QByteArray(), dm}));
}

void TestCloudLink::dl_mode_off_ends_the_connection()
{
    m_stub->setDlMode(QStringLiteral("OFF"));
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    // the connection controller's watchdog, as it answers the transport
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(link.get(), &DeviceConnector::signal_timeout_disconnect_start, &watchdog,
            [&watchdog](int ms) { watchdog.start(ms); });
    connect(&watchdog, &QTimer::timeout, link.get(), &QNBFiConnector::disconnect_from_device);
    QSignalSpy dropped(link.get(), &DeviceConnector::signal_disconnect);
    QSignalSpy frames(link.get(), &DeviceConnector::signal_HDLC_from_device);
    link->connect_to_device();
    QCOMPARE(watchdog.interval(), 540000);

    // The drop comes with the shortened watchdog's firing: after it fell due, before its firing was over.
    // The time to the drop is taken from the moment the shortened watchdog starts.
    bool watchdog_fired_before_drop = false;
    int dropped_at_watchdog_end = -1;
    QElapsedTimer since_shortened;
    qint64 drop_after_ms = -1;
    connect(link.get(), &DeviceConnector::signal_timeout_disconnect_start, this, [&](int ms) {
        if (ms == 500)
            since_shortened.start();
    });
    connect(link.get(), &DeviceConnector::signal_disconnect, this, [&] {
        watchdog_fired_before_drop = !watchdog.isActive() && watchdog.interval() == 500;
        drop_after_ms = since_shortened.isValid() ? since_shortened.elapsed() : -1;
    });
    connect(&watchdog, &QTimer::timeout, this, [&] { dropped_at_watchdog_end = dropped.count(); });
    link->send_data(snrm);
    QTRY_COMPARE_WITH_TIMEOUT(watchdog.interval(), 500, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), 1, 60000);
    QVERIFY2(drop_after_ms >= 400, qPrintable(QString::number(drop_after_ms)));
    QVERIFY(watchdog_fired_before_drop);
    QCOMPARE(dropped_at_watchdog_end, 1);
    QCOMPARE(frames.count(), 0); // the uplink that reports the mode carries no data for the meter
    QVERIFY(!link->is_connected());
}

void TestCloudLink::failed_connect_data()
{
    QTest::addColumn<bool>("by_hand");
    QTest::newRow("broker unreachable") << false;
    QTest::newRow("disconnected by hand while waiting") << true;
}

void TestCloudLink::failed_connect()
{
    QFETCH(bool, by_hand);
    QNBFI_Controller::connect_wait_ms() = by_hand ? 60000 : 300;
    QNBFiConnector link(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"), QStringLiteral("k1"));
    link.set_modem_id(modem);
    QSignalSpy error(&link, &DeviceConnector::error_occured);
    QSignalSpy associate(&link, &DeviceConnector::signal_connect);
    QSignalSpy watchdog(&link, &DeviceConnector::signal_timeout_disconnect_start);
    if (by_hand)
        QTimer::singleShot(100, &link, &QNBFiConnector::disconnect_from_device);
    // The connect ends with its own wait or with the disconnect, before a timer of three times the one that ends it.
    bool returned = false;
    EndsWithin ended(by_hand ? 100 : QNBFI_Controller::connect_wait_ms(), 3.0, [&returned] { return returned; });
    link.connect_to_device();
    returned = true;
    QVERIFY2(ended.wait(), qPrintable(ended.report()));
    QCOMPARE(error.count(), by_hand ? 0 : 1);
    if (!by_hand)
        QCOMPARE(error.first().first().toString(), QStringLiteral("Can't connect to server NB-Fi"));
    QCOMPARE(associate.count(), 0);
    QCOMPARE(watchdog.count(), 0);
}

void TestCloudLink::broker_outage_resends_pending_downlink_data()
{
    QTest::addColumn<int>("grace_ms");
    QTest::addColumn<int>("outage_ms");
    QTest::newRow("back within the grace") << 3000 << 300;
    QTest::newRow("back after the grace") << 300 << 1000;
}

// The broker goes away while a downlink waits for its status; when it is back the last frame goes down again as a
// new downlink and its answer comes back.
void TestCloudLink::broker_outage_resends_pending_downlink()
{
    QFETCH(int, grace_ms);
    QFETCH(int, outage_ms);
    QNBFi::timings().grace_ms = grace_ms;
    CloudStubProxy proxy(CloudStub::brokerPort());
    QVERIFY(proxy.start());
    auto link = connector(CloudStub::url(proxy.port()));
    link->connect_to_device();
    QVERIFY(link->is_connected());
    QSignalSpy frames(link.get(), &DeviceConnector::signal_HDLC_from_device);

    m_stub->setStatuses({QStringLiteral("dl_queued")});
    m_stub->setMeter(nullptr); // the meter does not answer this time
    link->send_data(snrm);
    QTRY_COMPARE(m_stub->requests(QStringLiteral("dl")).size(), 1);
    QCOMPARE(link->controller()->pending_downlinks(), 1);

    m_stub->setStatuses({QStringLiteral("dl_queued"), QStringLiteral("dl_success")});
    m_stub->setMeter(scriptedMeter);
    // The broker stays away until the link noticed; past the grace, until the link reported the disconnection.
    QSignalSpy reported(link->controller()->client(), &QNBFi::disconnected);
    g_log_lines.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.connection.debug=true"));
    g_previous_handler = qInstallMessageHandler(collectLog);
    proxy.cut();
    const bool noticed = QTest::qWaitFor(loss_logged, 60000);
    // The grace starts as the loss is noticed; past it, the disconnection is reported by its end.
    bool past_grace = false;
    QString grace_report;
    if (noticed && outage_ms > grace_ms) {
        EndsWithin grace(grace_ms, 3.0, [&reported] { return reported.count() == 1; });
        past_grace = grace.wait();
        grace_report = grace.report();
    }
    qInstallMessageHandler(g_previous_handler);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(noticed);
    QVERIFY2(past_grace || outage_ms <= grace_ms, qPrintable(grace_report));
    proxy.resume();
    QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests(QStringLiteral("dl")).size(), 2, 10000);
    const QList<QJsonObject> dls = m_stub->requests(QStringLiteral("dl"));
    QCOMPARE(dls.at(1).value("payload").toString(), dls.at(0).value("payload").toString());
    QVERIFY(dls.at(1).value("status_id").toString() != dls.at(0).value("status_id").toString());
    QTRY_COMPARE(frames.count(), 1);
    QCOMPARE(frames.first().first().toByteArray(), ua);
    QVERIFY(exchangeLog().contains("repeat send to server NB-Fi: |d3" + snrm.toHex()));
    // Sent again once, not twice: the resend goes out on a timer of 100 ms after the reconnection, and the next
    // frame's downlink, published after any such resend, is the third.
    QVERIFY(outlast_timer(100));
    link->send_data(disc);
    QTRY_VERIFY_WITH_TIMEOUT(m_stub->requests(QStringLiteral("dl")).size() >= 3, 60000);
    const QList<QJsonObject> all = m_stub->requests(QStringLiteral("dl"));
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.at(2).value("payload").toString(), QString::fromLatin1(d3(disc).toHex().toUpper()));
}

void TestCloudLink::repeat_after_disconnect_sends_nothing()
{
    auto link = connector(CloudStub::url(CloudStub::brokerPort()));
    link->connect_to_device();
    link->send_data(snrm);
    QTRY_COMPARE(m_stub->requests(QStringLiteral("dl")).size(), 1);
    QSignalSpy dropped(link.get(), &DeviceConnector::signal_disconnect);
    link->disconnect_from_device();
    QCOMPARE(dropped.count(), 1);
    QVERIFY(!link->is_connected());
    link->repeat_sending();
    // Connected again, the link's next frame is the second downlink: the repeat published nothing.
    link->connect_to_device();
    QVERIFY(link->is_connected());
    link->send_data(disc);
    QTRY_VERIFY_WITH_TIMEOUT(m_stub->requests(QStringLiteral("dl")).size() >= 2, 60000);
    const QList<QJsonObject> dls = m_stub->requests(QStringLiteral("dl"));
    QCOMPARE(dls.size(), 2);
    QCOMPARE(dls.at(1).value("payload").toString(), QString::fromLatin1(d3(disc).toHex().toUpper()));
    const QByteArray log = exchangeLog();
    QVERIFY(log.contains("No data to repeat send to server NB-Fi!: |\n"));
    QVERIFY(log.contains(":"
                         " |" +
                         QByteArray("Rabbit not connected!").toHex() + "\n"));
}

void TestCloudLink::module_link_passes_bytes_unchanged()
{
    const QByteArray command = QByteArray::fromHex("ef0102");
    const QByteArray answer = QByteArray::fromHex("ef01020304");
    m_stub->setMeter(
        [command, answer](quint32, const QByteArray &payload) { return payload == command ? answer : QByteArray(); });
    NBFiModuleConnector link(CloudStub::url(CloudStub::brokerPort()), m_key + QStringLiteral(",second-key"));
    link.set_modem_id(modem);
    link.enable_log_exchange(true);
    QSignalSpy connected(&link, &NBFiModuleConnector::module_connected);
    QSignalSpy watchdog(&link, &DeviceConnector::signal_timeout_disconnect_start);
    QSignalSpy associate(&link, &DeviceConnector::signal_connect);
    QSignalSpy data(&link, &DeviceConnector::signal_HDLC_from_device);
    link.connect_to_device();
    QCOMPARE(connected.count(), 1);
    QCOMPARE(watchdog.count(), 0);
    QCOMPARE(associate.count(), 0);

    link.send_data(command);
    QTRY_COMPARE(data.count(), 1);
    QCOMPARE(data.first().first().toByteArray(), answer);
    QCOMPARE(m_stub->requests(QStringLiteral("dl")).first().value("payload").toString(), QStringLiteral("EF0102"));
    m_stub->sendUplink(modem, ua);           // a bare HDLC frame passes whole
    m_stub->sendUplink(modem, QByteArray()); // so does an empty one
    QTRY_COMPARE(data.count(), 3);
    QCOMPARE(data.at(1).first().toByteArray(), ua);
    QCOMPARE(data.at(2).first().toByteArray(), QByteArray());
    const QByteArray log = exchangeLog();
    QVERIFY(log.contains("Send to NBFi-module: |ef0102\n"));
    QVERIFY(log.contains("Recieved from server NB-Fi: |ef01020304\n"));
}

// The AARQ behind 0xD3 gets the same masking of its password as a bare frame on the other links.
void TestCloudLink::password_hidden_in_the_exchange_log()
{
    // low-level authentication with the password "Gurux"
    const QByteArray aarq =
        QByteArray::fromHex("7E A0 41 03 23 10 01 D9 E6 E6 00 60 33 A1 09 06 07 60 85 74 05 08 01 01 8A 02 "
                            "07 80 8B 07 60 85 74 05 08 02 01 AC 07 80 05 47 75 72 75 78 BE 10 04 0E "
                            "01 00 00 00 06 5F 1F 04 00 40 1E 1D FF FF CF ED 7E");
    QNBFiConnector link(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"), QStringLiteral("k1"));
    link.enable_log_exchange(true);
    link.send_data(aarq); // not connected: logged, then dropped by the controller
    const QByteArray log = exchangeLog();
    QVERIFY(log.contains("send to server NB-Fi: |d37ea041"));
    QVERIFY(!log.contains(QByteArray("Gurux").toHex()));
    QVERIFY(log.contains("**"));
}

} // namespace tst_cloud_link

KESTOR_TEST_GUILESS_MAIN(tst_cloud_link::TestCloudLink)
#include "tst_cloud_link.moc"
