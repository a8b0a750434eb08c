// The association through the real main window on the meter simulator over loopback TCP, on a meter whose UA offers
// short information fields: the AARQ, the AARE and the high-level reply to the challenge all go in segments, and
// every access level ends associated with the identity read.

#include "connection/connection_meter_params.h"
#include "support/pages/mainwindow_fixture.h"

#include <QComboBox>
#include <QtTest>

namespace tst_association_e2e {

namespace {

// MainWindowOnSim::connect_and_wait_ready for any client SAP: the panel lists only the low and the high access
// level, so the public client 16 is added to its list the way a further level would be.
bool connect_as(MainWindowOnSim &f, uint32_t client, const QString &password)
{
    if (!f.server.listen() || !f.panel())
        return false;
    ConnectionMeterParams params;
    params.device_type = DEVICE_METER;
    params.connection_type = TCP;
    params.ClientAddr = client == 48 ? 48 : 32;
    params.Password = password;
    params.ip = QStringLiteral("127.0.0.1");
    params.port = f.server.port();
    params.IsNoAddress = true;
    f.panel()->set_connection_params(params);
    auto *levels = f.panel()->findChild<QComboBox *>(QStringLiteral("cmbAccessLevel"));
    if (!levels)
        return false;
    if (levels->findData(client) < 0)
        levels->addItem(QStringLiteral("public"), client);
    levels->setCurrentIndex(levels->findData(client));
    emit f.panel()->change_main_window(0);
    QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
    f.controller()->btnConnectToDeviceClicked(true);
    return QTest::qWaitFor(
        [&] {
            return f.gurux()->state() == DLMS_STATE_CONNECTED && f.sim.associated() && end_of_read.count() > 0 &&
                   f.status() == QStringLiteral("Готов");
        },
        MainWindowOnSim::long_wait_ms);
}

} // namespace

class TestAssociationE2e : public QObject
{
    Q_OBJECT

private slots:
    void short_information_fields_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QString>("password");
        QTest::addColumn<uint>("transmit");
        QTest::addColumn<uint>("receive");
        for (const auto &[transmit, receive] : {std::pair<uint, uint>{64, 64}, std::pair<uint, uint>{128, 64}}) {
            const QString lengths = QStringLiteral(" %1,%2").arg(transmit).arg(receive);
            QTest::newRow(qPrintable("public 16" + lengths)) << 16u << QString() << transmit << receive;
            QTest::newRow(qPrintable("low 32" + lengths)) << 32u << QStringLiteral("12345678") << transmit << receive;
            QTest::newRow(qPrintable("high 48" + lengths))
                << 48u << QStringLiteral("1234567812345678") << transmit << receive;
        }
    }

    void short_information_fields()
    {
        QFETCH(uint, client);
        QFETCH(QString, password);
        QFETCH(uint, transmit);
        QFETCH(uint, receive);
        metersim::MeterSimConfig config;
        config.maxInfoField = transmit;
        config.maxInfoReceive = receive;
        MainWindowOnSim f(config);
        QVERIFY(connect_as(f, client, password));
        QCOMPARE(int(f.gurux()->state()), int(DLMS_STATE_CONNECTED));
        QCOMPARE(f.sim.associatedClient(), client);
        // The client kept to what the meter receives, and acknowledged the meter's segments.
        size_t acknowledgements = 0;
        for (const metersim::FrameRecord &frame : f.sim.receivedFrames()) {
            QVERIFY2(frame.infoLength <= receive, qPrintable(QString::number(frame.infoLength)));
            acknowledgements += frame.type == cosem::HdlcFrameType::RR;
        }
        if (transmit == 64 && client == 48)
            QVERIFY(acknowledgements > 0);
    }
};

} // namespace tst_association_e2e

KESTOR_TEST_MAIN(tst_association_e2e::TestAssociationE2e)
#include "tst_association_e2e.moc"
