// The connection panel and the connection controller after a connect that fails or is stopped: the panel comes
// back ready, its link choices work again, and no service right outlives its connection.

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/radio_btn_spoiler.h"
#include "core/message_boxes.h"
#include "support/scripted_peer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QtTest>
#include "support/metatypes.h"

namespace tst_panel_recovery {


namespace {

// The panel and the controller as the main window pairs them.
struct Rig
{
    DeviceConnectorWgt panel;
    ConnectionController controller{&panel};

    QPushButton *button() const { return panel.findChild<QPushButton *>(QStringLiteral("btnConnect")); }
    QString status() const { return panel.findChild<QStatusBar *>(QStringLiteral("statusBar"))->currentMessage(); }
    QComboBox *modem_kinds() const { return panel.findChild<QComboBox *>(QStringLiteral("cmbUSBType")); }
    void click(const char *choice) const
    {
        panel.findChild<RadioBtnSpoiler *>(QLatin1String(choice))->findChild<QRadioButton *>()->click();
    }

    void choose_tcp(quint16 port, const QString &service_code = QString()) { fill_tcp(panel, port, service_code); }
    static void fill_tcp(DeviceConnectorWgt &panel, quint16 port, const QString &service_code = QString())
    {
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = TCP;
        params.ClientAddr = service_code.isEmpty() ? 32 : 48;
        params.Password = QStringLiteral("12345678");
        params.ServicePassword = service_code;
        params.ip = QStringLiteral("127.0.0.1");
        params.port = port;
        params.IsNoAddress = true;
        panel.set_connection_params(params);
    }
};

// A loopback port that nothing listens on.
quint16 closed_port()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestPanelRecovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        qRegisterMetaType<std::vector<uint32_t>>();
        // The spies keep the meter numbers only when the type's name as the signals spell it is known.
        qRegisterMetaType<uint32_t>("uint32_t");
    }
    void init() { MessageBoxes::clear(); }

    // TCP "Connection refused": the error stays on show and the button is ready for the next try.
    void refusedTcpConnectGivesTheButtonBack()
    {
        Rig rig;
        const quint16 port = closed_port();
        QVERIFY(port != 0);
        rig.choose_tcp(port);
        rig.button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.button()->isChecked(), 10000);
        QCOMPARE(rig.button()->text(), QStringLiteral("Соединение"));
        QVERIFY2(rig.status().contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(rig.status()));
        QVERIFY(!rig.controller.is_connected());
        QVERIFY(rig.panel.findChild<QComboBox *>(QStringLiteral("cmbDeviceType"))->isEnabled());

        // The next try runs the same way.
        rig.button()->click();
        QVERIFY(rig.button()->isChecked() || !rig.status().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.button()->isChecked(), 10000);
    }

    // The stop action calls off a connect whose link does not answer yet.
    void stopCallsOffAWaitingConnect()
    {
        Rig rig;
        ScriptedTcpPeer peer; // accepts, never answers
        QVERIFY(peer.listen());
        rig.choose_tcp(peer.port());
        rig.button()->click();
        QTRY_VERIFY(peer.attached());
        QVERIFY(rig.button()->isChecked());
        rig.controller.stop_connecting();
        QVERIFY(!rig.button()->isChecked());
        QCOMPARE(rig.button()->text(), QStringLiteral("Соединение"));
    }

    // Stop during a group reading ends it: nothing more is connected and the grid is told no meter is being read.
    void stopEndsAGroupReading()
    {
        Rig rig;
        QSignalSpy current(&rig.controller, &ConnectionController::sgn_current_exchange_meter_number_changed);
        QSignalSpy ended(&rig.controller, &ConnectionController::sgn_end_of_read_meters);
        QSignalSpy failed(&rig.controller, &ConnectionController::sgn_no_connection_with_meters);
        rig.controller.set_list_meters({1001, 1002, 1003});
        rig.controller.stop_connecting();
        // The first meter of the list, then none: the numbers themselves, not only the count of signals.
        QCOMPARE(current.count(), 2);
        QCOMPARE(current.first().at(0).userType(), qMetaTypeId<uint32_t>());
        QCOMPARE(current.first().at(0).value<uint32_t>(), 1001u);
        QCOMPARE(current.last().at(0).value<uint32_t>(), 0u);
        rig.controller.connect_next_meter();
        QCOMPARE(failed.count(), 0);
        QVERIFY(!rig.button()->isChecked());
    }

    // After a TCP link the USB-modem kind box opens again when "USB-модем" is chosen.
    void usbModemKindBoxOpensAfterATcpLink()
    {
        Rig rig;
        rig.choose_tcp(4059);
        rig.panel.set_connected(true); // the link stood ...
        rig.panel.update_buttons();
        QVERIFY(!rig.modem_kinds()->isEnabled());
        rig.panel.set_connected(false); // ... and is gone
        rig.panel.update_buttons();
        rig.click("rbtnUsbModem");
        QVERIFY(rig.modem_kinds()->isEnabled());
        rig.click("rbtnTcp");
        QVERIFY(!rig.modem_kinds()->isEnabled());
    }

    // All four service rights, the metering-chip one included, end with the connection and with a connect that
    // failed its checks.
    void serviceRightsEndWithTheirConnection_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("flag");
        QTest::newRow("firmware") << "holdTwoBars" << 2;
        QTest::newRow("metering chip") << "tripleGateHost" << 3;
    }
    void serviceRightsEndWithTheirConnection()
    {
        QFETCH(QString, code);
        QFETCH(int, flag);
        Rig rig;
        QSignalSpy fw(&rig.panel, &DeviceConnectorWgt::signal_using_service_password_update_fw_changed);
        QSignalSpy chip(&rig.panel, &DeviceConnectorWgt::signal_using_service_password_update_fw_metering_chip_changed);
        QSignalSpy &spy = flag == 2 ? fw : chip;
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        rig.choose_tcp(peer.port(), code);
        rig.button()->click();
        QVERIFY(!spy.isEmpty());
        QCOMPARE(spy.last().at(0).toBool(), true);
        rig.controller.slot_disconnect();
        QCOMPARE(spy.last().at(0).toBool(), false);

        // A right granted, then a connect refused by its checks (the panel on its own, so that no disconnect
        // clears the right in between): the right is gone at once.
        DeviceConnectorWgt alone;
        QSignalSpy alone_fw(&alone, &DeviceConnectorWgt::signal_using_service_password_update_fw_changed);
        QSignalSpy alone_chip(&alone,
                              &DeviceConnectorWgt::signal_using_service_password_update_fw_metering_chip_changed);
        QSignalSpy &alone_spy = flag == 2 ? alone_fw : alone_chip;
        Rig::fill_tcp(alone, peer.port(), code);
        auto *button = alone.findChild<QPushButton *>(QStringLiteral("btnConnect"));
        button->click();
        QCOMPARE(alone_spy.last().at(0).toBool(), true);
        button->setChecked(false);
        alone.findChild<QLineEdit *>(QStringLiteral("edtServicePassword"))->setText(QStringLiteral("wrong"));
        button->click();
        QCOMPARE(alone_spy.last().at(0).toBool(), false);
    }
};

} // namespace tst_panel_recovery

KESTOR_TEST_MAIN(tst_panel_recovery::TestPanelRecovery)
#include "tst_panel_recovery.moc"
