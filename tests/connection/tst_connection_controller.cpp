/*
 * Drives a ConnectionController the way its panel would and checks the result from both ends. Each
 * test fills a DeviceConnectorWgt with parameters or leaves it as built, hands it to a controller,
 * and where a link is needed calls btnConnectToDeviceClicked(true) or (false). Scripted TCP peers
 * on localhost play the meter and the LX520, while signal spies record what the controller
 * reports. The central rule is which transport survives a disconnect: a meter TCP connector is
 * kept and reused, serial and LX520 connectors are released.
 */
#include <QtTest>

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/device_connector.h"
#include "connection/tcp_hdlc_connector.h"
#include "core/message_boxes.h"
#include "support/scripted_peer.h"
#include "support/timer_steps.h"

namespace tst_connection_controller {

namespace {

// fromHex skips characters that are not hex digits, so a typo in a literal yields different bytes
// and no error. hex("EF01") gives the two bytes EF 01.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Both frames are compared as whole byte strings: kSnrm must reach the peer and kUa must come out
// of the controller without a byte changed.
const QByteArray kSnrm = hex("7EA0070321930F017E");
const QByteArray kUa = hex("7EA0120321733A5D8180090705000000017F047E");

// The address 32 and the password reappear in the expected texts of the tests ("client 32",
// "connect 32 12345678"), so a change here has to be made there too. Serial kinds leave ip empty
// and port 0.
ConnectionMeterParams meter_params(CONNECTION_TYPE kind, const QString &ip = QString(), uint16_t port = 0)
{
    ConnectionMeterParams params;
    params.device_type = DEVICE_METER;
    params.connection_type = kind;
    params.ClientAddr = 32;
    params.Password = QStringLiteral("12345678");
    params.ip = ip;
    params.port = port;
    params.IsNoAddress = true;
    return params;
}

} // namespace

class TestConnectionController : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test. The metatype registration lets QSignalSpy store a
    // ConnectionMeterParams argument as a QVariant, which savedRecordOfAnOpticalConnect reads back
    // with value<>().
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        qRegisterMetaType<ConnectionMeterParams>();
    }
    // Qt Test calls this before each test function, so MessageBoxes is cleared between tests.
    void init() { MessageBoxes::clear(); }

    void tcpConnectRelayAndReuse()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        DeviceConnectorWgt panel;
        panel.set_connection_params(meter_params(TCP, QStringLiteral("127.0.0.1"), peer.port()));
        QCOMPARE(panel.get_connection_type(), TCP);
        // The controller gets a bare pointer to the panel. The panel is declared first and so is
        // destroyed after the controller; keep that order in new tests.
        ConnectionController controller(&panel);

        // One list shared by four lambdas checks the order across signals, which separate spies
        // would not show. It is compared right after the click with no event loop turn, so the
        // signals have to be emitted inside the click itself.
        QStringList order;
        connect(&controller, &ConnectionController::signal_current_client_addr_changed, this,
                [&order](uint32_t a) { order << QStringLiteral("client %1").arg(a); });
        connect(&controller, &ConnectionController::signal_physical_server_address_changed, this,
                [&order](int) { order << QStringLiteral("physical"); });
        connect(&controller, &ConnectionController::signal_save_connection_parameters, this,
                [&order](const ConnectionMeterParams &p) { order << QStringLiteral("save %1").arg(p.port); });
        connect(&controller, &ConnectionController::signal_connect, this,
                [&order](uint32_t client, const QByteArray &pass) {
                    order << QStringLiteral("connect %1 %2").arg(client).arg(QString::fromLatin1(pass));
                });
        controller.btnConnectToDeviceClicked(true);
        QCOMPARE(order, QStringList({"client 32", "physical", QStringLiteral("save %1").arg(peer.port()),
                                     "connect 32 12345678"}));
        QVERIFY(controller.get_disconnect_timer()->isActive());
        QCOMPARE(controller.get_disconnect_timer()->interval(), 60000);
        // The controller's is_connected() differs from the transport's. The connector already
        // reports connected right after a click, as disconnectFollowsTheBuiltLink checks, but the
        // controller stays false until kUa has come in.
        QVERIFY(!controller.is_connected()); // nothing received yet

        // Frames both ways.
        QSignalSpy frames(&controller, &ConnectionController::signal_HDLC_from_device);
        // The reply is queued before the request goes out, so the peer has it ready when kSnrm
        // arrives.
        peer.push_reply({kUa});
        controller.slot_HDLC_to_device(kSnrm);
        QTRY_COMPARE(frames.size(), 1);
        QCOMPARE(peer.frames(), QList<QByteArray>({kSnrm}));
        QCOMPARE(frames.first().first().toByteArray(), kUa);
        QVERIFY(controller.is_connected());

        // A Tervo5 command leaves in its pseudo-HDLC frame.
        controller.send_TERVO5_pseudo_HDLC_to_device(hex("EF01"));
        // EF01 leaves with 7EC006 in front and 066A7E behind. The peer's received bytes accumulate
        // and kSnrm is already among them, hence endsWith.
        QTRY_VERIFY(peer.received().endsWith(hex("7EC006EF01066A7E")));
        QVERIFY(controller.get_active_connector()->is_tervo5_pseudo_hdlc_armed());

        // Disconnect keeps the TCP transport; the next connect reuses it with the panel's new port.
        DeviceConnector *kept = controller.get_active_connector();
        QSignalSpy disconnected(&controller, &ConnectionController::signal_disconnect);
        controller.btnConnectToDeviceClicked(false);
        QCOMPARE(disconnected.size(), 1);
        QVERIFY(!controller.is_connected());
        QVERIFY(!controller.get_disconnect_timer()->isActive());
        QCOMPARE(controller.get_active_connector(), kept);

        ScriptedTcpPeer second;
        QVERIFY(second.listen());
        panel.set_connection_params(meter_params(TCP, QStringLiteral("127.0.0.1"), second.port()));
        QSignalSpy connected(&controller, &ConnectionController::signal_connect);
        controller.btnConnectToDeviceClicked(true);
        QCOMPARE(connected.size(), 1);
        QCOMPARE(controller.get_active_connector(), kept);
        QTRY_COMPARE(second.connections(), 1);

        // The meter side closes the connection: the main window hears of it.
        QTRY_VERIFY(second.attached());
        // The client must have been accepted before it can be closed, which is why attached() is
        // awaited first.
        second.close_client();
        // The spy has lived since before the button disconnect: that gave 1, and the peer's close
        // makes it 2.
        QTRY_COMPARE(disconnected.size(), 2);
    }

    // A disconnect follows the link that was built, not what the panel shows by then.
    void disconnectFollowsTheBuiltLink()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        DeviceConnectorWgt panel;
        panel.set_connection_params(meter_params(TCP, QStringLiteral("127.0.0.1"), peer.port()));
        ConnectionController controller(&panel);
        controller.btnConnectToDeviceClicked(true);
        DeviceConnector *tcp = controller.get_active_connector();
        QVERIFY(tcp && tcp->is_connected());

        // The panel now shows the optical probe: the TCP transport is still kept, as TCP transports are.
        panel.set_connection_params(meter_params(OPTICAL_PORT));
        controller.btnConnectToDeviceClicked(false);
        QCOMPARE(controller.get_active_connector(), tcp);
        // Dereferencing tcp is valid here because the line above has just found it to be the
        // active connector. Further down it serves only as an address to compare.
        QVERIFY(!tcp->is_connected());

        // A serial transport is released even when the panel shows TCP at the disconnect.
        controller.btnConnectToDeviceClicked(true); // optical probe on a port that does not open
        // A connector exists even though its port did not open. Without this check the null result
        // at the end would not prove a release.
        QVERIFY(controller.get_active_connector() != nullptr);
        QVERIFY(controller.get_active_connector() != tcp);
        panel.set_connection_params(meter_params(TCP, QStringLiteral("127.0.0.1"), peer.port()));
        controller.btnConnectToDeviceClicked(false);
        QVERIFY(!controller.get_active_connector());
    }

    void savedRecordOfAnOpticalConnect()
    {
        DeviceConnectorWgt panel;
        panel.set_connection_params(meter_params(OPTICAL_PORT));
        ConnectionController controller(&panel);
        // The saved record is a merge: the 3 attempts come from this object, while the type and
        // client address match what the panel was given.
        ConnectionMeterParams attempts;
        attempts.connect_attempts_number = 3;
        controller.set_connection_params(attempts);
        QSignalSpy saved(&controller, &ConnectionController::signal_save_connection_parameters);
        controller.btnConnectToDeviceClicked(true);
        QCOMPARE(saved.size(), 1);
        const auto params = saved.first().first().value<ConnectionMeterParams>();
        QCOMPARE(params.connection_type, OPTICAL_PORT);
        QCOMPARE(params.rs485_baudrate, 9600u);
        QCOMPARE(params.connect_attempts_number, uint16_t(3));
        QCOMPARE(params.ClientAddr, 32u);
    }

    void watchdogOutsideGroupReading()
    {
        DeviceConnectorWgt panel;
        ConnectionController controller(&panel);
        QSignalSpy timeout(&controller, &ConnectionController::sgn_timer_disconnect_timeout);
        // The 20 ms period keeps the test short; a button connect arms the same timer with 60000
        // ms.
        controller.timer_disconnect_start(20);
        EndsWithin watchdog(20, 3.0, [&timeout] { return timeout.count() > 0; });
        QVERIFY2(watchdog.wait(), qPrintable(watchdog.report()));
        QCOMPARE(timeout.size(), 1);
        // Expiry has to leave the timer stopped, otherwise the timeout would be signalled again
        // each period.
        QVERIFY(!controller.get_disconnect_timer()->isActive());
    }

    void nothingHappensWithoutATransport()
    {
        DeviceConnectorWgt panel;
        ConnectionController controller(&panel);
        // No connect has been made, so each call below meets a null connector and must return
        // without crashing. The last check also shows that slot_connect_socket_tcp() does not
        // create one.
        controller.slot_HDLC_to_device(kSnrm);
        controller.send_TERVO5_pseudo_HDLC_to_device(hex("EF01"));
        controller.request_display_data(kSnrm);
        controller.request_lx520_data(kSnrm);
        controller.request_nbfi_module_data(kSnrm);
        controller.slot_disconnect_socket();
        controller.slot_connect_socket_tcp();
        QVERIFY(!controller.get_active_connector());
    }

    void lx520OverTcp()
    {
        ScriptedTcpPeer meter;
        ScriptedTcpPeer lx520;
        QVERIFY(meter.listen());
        QVERIFY(lx520.listen());
        DeviceConnectorWgt panel;
        panel.set_connection_params(meter_params(TCP, QStringLiteral("127.0.0.1"), meter.port()));
        ConnectionController controller(&panel);
        controller.btnConnectToDeviceClicked(true);
        // Connecting and disconnecting leaves a closed but kept meter transport. This is the
        // precondition of the test: with no kept transport, nothing could be reopened by mistake.
        controller.btnConnectToDeviceClicked(false);
        QTRY_COMPARE(meter.connections(), 1);

        ConnectionMeterParams params = meter_params(LX520_TCP, QStringLiteral("127.0.0.1"), lx520.port());
        params.device_type = DEVICE_LX520;
        panel.set_connection_params(params);
        QCOMPARE(panel.get_connection_type(), LX520_TCP);
        QSignalSpy opened(&controller, &ConnectionController::lx520_connected);
        QSignalSpy closed(&controller, &ConnectionController::lx520_disconnected);
        QSignalSpy data(&controller, &ConnectionController::data_from_display_recieved);
        QSignalSpy meter_link(&controller, &ConnectionController::signal_connect);
        controller.btnConnectToDeviceClicked(true);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(meter_link.size(), 0); // the kept meter transport is not reopened behind the side link
        // A connection of the test's own to the meter's end is taken after any the transport opened before it.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, meter.port());
        // The socket buffers this write until its connection is up, so no wait is needed in
        // between.
        probe.write("probe");
        QTRY_VERIFY_WITH_TIMEOUT(meter.received().endsWith("probe"), 60000);
        // Had the kept transport been reopened, its connection would have been counted before the
        // probe and the total would be 3.
        QCOMPARE(meter.connections(), 2); // the first link and the probe

        QTRY_VERIFY(lx520.attached());
        controller.request_lx520_data(QByteArray("AT\r\n"));
        QTRY_COMPARE(lx520.received(), QByteArray("AT\r\n"));
        lx520.send(QByteArray("AT\r\n\r\nOK\r\n"));
        QTRY_COMPARE(data.size(), 1);
        // The LX520 answer is passed on with its AT echo and OK still in place, through the same
        // signal that carries display data.
        QCOMPARE(data.first().first().toByteArray(), QByteArray("AT\r\n\r\nOK\r\n"));

        controller.btnConnectToDeviceClicked(false);
        QCOMPARE(closed.size(), 1);
        // Unlike the meter's TCP connector, the LX520 one is gone after a disconnect, so a pointer
        // to it must not be held across the click.
        QVERIFY(!controller.get_lx520_tcp_connector());
    }
};

} // namespace tst_connection_controller

// The Q_OBJECT class is defined in a .cpp file, so the .moc include has to stay in this file,
// after the class.
KESTOR_TEST_MAIN(tst_connection_controller::TestConnectionController)
#include "tst_connection_controller.moc"
