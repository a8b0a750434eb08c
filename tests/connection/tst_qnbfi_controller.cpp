#include <QSignalSpy>
#include <QtTest>

#include "connection/qnbfi.h"
#include "connection/qnbfi_controller.h"
#include "support/timer_steps.h"

namespace tst_qnbfi_controller {

namespace {

ULReceived uplink(quint32 modem, const QByteArray &payload, const QString &dl_mode)
{
    ULReceived ul;
    ul.modem_id = modem;
    ul.payload = payload;
    ul.dl_mode = dl_mode;
    return ul;
}

} // namespace

// The controller's own decisions, without a broker; the broker-backed paths are in tst_cloud_link.
class TestQNBFIController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nothing_before_connect();
    void uplink_filter_data();
    void uplink_filter();
    void failed_connect_keeps_client();
    void reconnection_without_pending_downlinks();
    void reported_disconnection_resends_later();
    void resend_owed_goes_out_at_reconnection();
    void unsent_frame_is_logged_masked_data();
    void unsent_frame_is_logged_masked();
    void cloud_numbers_out_of_range_data();
    void cloud_numbers_out_of_range();
};

void TestQNBFIController::initTestCase()
{
    qRegisterMetaType<ULReceived>("ULReceived");
    qRegisterMetaType<uint32_t>("uint32_t");
}

void TestQNBFIController::nothing_before_connect()
{
    QNBFI_Controller c;
    QVERIFY(!c.is_connected());
    QVERIFY(!c.is_disconnected_manually());
    QVERIFY(c.client() == nullptr);
    c.send_data_to_server(QByteArray("\xd3\x7e", 2)); // no client: nothing happens
    c.disconnect_from_server();
    QCOMPARE(c.pending_downlinks(), 0);
}

void TestQNBFIController::uplink_filter_data()
{
    QTest::addColumn<quint32>("modem");
    QTest::addColumn<QString>("dl_mode");
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("dl_mode_off");

    QTest::newRow("own modem") << 123456u << "" << true << false;
    QTest::newRow("own modem, mode ON") << 123456u << "ON" << true << false;
    QTest::newRow("own modem, mode OFF") << 123456u << "OFF" << false << true;
    QTest::newRow("own modem, mode off in lower case is data") << 123456u << "off" << true << false;
    QTest::newRow("other modem") << 654321u << "" << false << false;
    QTest::newRow("other modem, mode OFF") << 654321u << "OFF" << false << false;
}

void TestQNBFIController::uplink_filter()
{
    QFETCH(quint32, modem);
    QFETCH(QString, dl_mode);

    QNBFI_Controller c;
    // the stored modem id comes from a connect; one to a closed port fails fast and keeps it
    QNBFI_Controller::connect_wait_ms() = 1;
    QNBFI_Controller::queue_creation_pause_ms() = 0;
    QVERIFY(!c.connect_to_server(123456));

    QSignalSpy data(&c, &QNBFI_Controller::recieved_data_from_meter);
    QSignalSpy off(&c, &QNBFI_Controller::recieved_dl_mode_off);
    QVERIFY(QMetaObject::invokeMethod(&c, "uplink_message_recieved",
                                      Q_ARG(ULReceived, uplink(modem, QByteArray("\xd3\x7e\xa0", 3), dl_mode))));
    QTEST(data.count() == 1, "data");
    QTEST(off.count() == 1, "dl_mode_off");
    if (data.count())
        QCOMPARE(data.first().first().toByteArray(), QByteArray("\xd3\x7e\xa0", 3));
    if (off.count())
        QCOMPARE(off.first().first().value<uint32_t>(), 123456u);
}

void TestQNBFIController::failed_connect_keeps_client()
{
    QNBFI_Controller c;
    c.set_conection_path(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"));
    c.set_api_key(QStringLiteral("k1"));
    QNBFI_Controller::connect_wait_ms() = 200;
    // The connect gives up after its own wait, before a timer of 5 s started ahead of it.
    QTimer longer;
    longer.setSingleShot(true);
    longer.setTimerType(Qt::PreciseTimer);
    QSignalSpy longer_ended(&longer, &QTimer::timeout);
    longer.start(5000);
    QVERIFY(!c.connect_to_server(7));
    QCOMPARE(longer_ended.count(), 0);
    QVERIFY(c.client() != nullptr);
    QVERIFY(!c.is_connected());
    QVERIFY(!c.is_disconnected_manually());
    c.disconnect_from_server();
    QVERIFY(c.is_disconnected_manually());
}

void TestQNBFIController::reconnection_without_pending_downlinks()
{
    QNBFI_Controller c;
    QSignalSpy resend(&c, &QNBFI_Controller::resend_packet);
    QVERIFY(QMetaObject::invokeMethod(&c, "qnbfi_connected"));
    QVERIFY(outlast_timer(100)); // the resend a reconnection sends when one is owed
    QCOMPARE(resend.count(), 0);
}

void TestQNBFIController::reported_disconnection_resends_later()
{
    QNBFI_Controller c;
    QSignalSpy resend(&c, &QNBFI_Controller::resend_packet);
    const int wait_ms = QNBFI_Controller::resend_after_disconnection_ms;
    const auto resent = [&resend] { return resend.count() > 0; };
    EndsNotBefore not_before(wait_ms, wait_ms / 10, resent); // a coarse timer may fire 5 % early
    EndsWithin within(wait_ms, 2.0, resent);
    QVERIFY(QMetaObject::invokeMethod(&c, "qnbfi_disconnected"));
    QVERIFY2(not_before.wait(), qPrintable(not_before.report()));
    QVERIFY2(within.wait(), qPrintable(within.report()));
    QCOMPARE(resend.count(), 1);
}

// A reconnection later than the resend after a reported disconnection still sends the last payload again.
void TestQNBFIController::resend_owed_goes_out_at_reconnection()
{
    QNBFI_Controller c;
    QSignalSpy resend(&c, &QNBFI_Controller::resend_packet);
    QVERIFY(QMetaObject::invokeMethod(&c, "qnbfi_disconnected"));
    // At the reconnection's short pause (100 ms), not after the 5 s of the reported disconnection.
    EndsWithin at_reconnection(100, 3.0, [&resend] { return resend.count() > 0; });
    QVERIFY(QMetaObject::invokeMethod(&c, "qnbfi_connected"));
    QVERIFY2(at_reconnection.wait(), qPrintable(at_reconnection.report()));
    QCOMPARE(resend.count(), 1);
    // the resend after the disconnection is not repeated on top of it: its 5 s timer, started before, is over
    QVERIFY(outlast_timer(5000));
    QCOMPARE(resend.count(), 1);
}

namespace {
QStringList &captured_debug()
{
    static QStringList lines;
    return lines;
}
void capture_debug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        captured_debug() << message;
}
} // namespace

// A frame that cannot go out is logged with its secrets hidden, like every line of the exchange log: the cloud
// link's own frame (the cloud byte 0xD3 before the HDLC frame) as well as a bare one.
void TestQNBFIController::unsent_frame_is_logged_masked_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("cloud frame") << QByteArray::fromHex("d3");
    QTest::newRow("bare frame") << QByteArray();
}

void TestQNBFIController::unsent_frame_is_logged_masked()
{
    QFETCH(QByteArray, prefix);
    // An AARQ in a client I-frame, carrying the low-level password "12345678".
    const QByteArray aarq = QByteArray::fromHex(
        "7ea044034110b3e1e6e6006036a1090607608574050801018a0207808b0760857405080201ac0a8008313233343536373"
        "8be10040e01000000065f1f0400001e1dffffdffb7e");
    QNBFI_Controller c;
    c.set_conection_path(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"));
    QNBFI_Controller::connect_wait_ms() = 1;
    QNBFI_Controller::queue_creation_pause_ms() = 0;
    QVERIFY(!c.connect_to_server(7));

    QLoggingCategory::setFilterRules(QStringLiteral("kestor.connection.debug=true"));
    captured_debug().clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture_debug);
    c.send_data_to_server(prefix + aarq);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    const QStringList lines = captured_debug().filter(QStringLiteral("data not sended"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(!lines.first().contains(QStringLiteral("3132333435363738")), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QString::fromLatin1(prefix.toHex()) + QStringLiteral("7ea044")),
             qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QStringLiteral("ac0a********************be10")), qPrintable(lines.first()));
}

// Numbers in the service's messages that no 64-bit integer holds read as 0 instead of overflowing.
void TestQNBFIController::cloud_numbers_out_of_range_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("1e103") << QByteArray("1e103");
    QTest::newRow("-1e30") << QByteArray("-1e30");
    QTest::newRow("2^63") << QByteArray("9223372036854775808");
}

void TestQNBFIController::cloud_numbers_out_of_range()
{
    QFETCH(QByteArray, number);
    QNBFi client(QStringLiteral("amqp://guest:guest@127.0.0.1:1/"), QStringLiteral("k"));
    QSignalSpy uplinks(&client, &QNBFi::receive);
    QVERIFY(uplinks.isValid());
    const QByteArray body = R"({"msg_type":"ul_app","modem_id":)" + number + R"(,"payload":"d37e","station_id":)" +
                            number + R"(,"hw_type":)" + number + "}";
    QVERIFY(QMetaObject::invokeMethod(&client, "handleMessage", Qt::DirectConnection, Q_ARG(QByteArray, body)));
    QCOMPARE(uplinks.size(), 1);
    const ULReceived ul = uplinks.first().first().value<ULReceived>();
    QCOMPARE(ul.modem_id, 0u);
    QCOMPARE(ul.station_id, 0);
    QCOMPARE(ul.hw_type, QStringLiteral("0"));
    QCOMPARE(ul.payload, QByteArray("\xd3\x7e", 2));
}

} // namespace tst_qnbfi_controller

KESTOR_TEST_GUILESS_MAIN(tst_qnbfi_controller::TestQNBFIController)
#include "tst_qnbfi_controller.moc"
