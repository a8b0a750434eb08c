// The association through the real main window on the meter simulator over loopback TCP, on a meter whose UA offers
// short information fields: the AARQ, the AARE and the high-level reply to the challenge all go in segments, and
// every access level ends associated with the identity read. An association that fails is told for what it is: a
// refused password as a wrong password, any other failure otherwise.

#include "connection/connection_meter_params.h"
#include "core/message_boxes.h"
#include "cosem/hdlc.h"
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

// The meter answers the SNRM with a UA whose parameters cannot be read ("UA"), or the AARQ with an AARE cut short
// ("AARE"); everything else as usual.
void garble_answer_to(metersim::MeterSimulator &sim, const QString &request)
{
    sim.setRawHandler([request](const uint8_t *data, size_t size, metersim::Bytes &out) {
        size_t consumed = 0;
        cosem::HdlcFrame frame;
        if (cosem::parseHdlcFrame(data, size, consumed, frame) != cosem::Ok)
            return false;
        if (request == QLatin1String("UA") && frame.type() == cosem::HdlcFrameType::SNRM) {
            cosem::HdlcFrame ua;
            ua.destination = frame.source;
            ua.source = frame.destination;
            ua.control = cosem::hdlc::UA | cosem::hdlc::PollFinal;
            ua.info = {0x81, 0x80, 0x09, 0x05}; // a parameter group longer than the field
            return cosem::encodeHdlcFrame(ua, out) == cosem::Ok;
        }
        if (request == QLatin1String("AARE") && frame.type() == cosem::HdlcFrameType::I && !frame.info.empty() &&
            frame.info.size() > 3 && frame.info[3] == 0x60) {
            cosem::HdlcStation meter(frame.destination, frame.source, true);
            meter.acceptInformation(frame);
            const std::vector<metersim::Bytes> frames = meter.informationFrames({0x61, 0x29, 0xA1, 0x09, 0x06});
            out = frames.front();
            return true;
        }
        return false;
    });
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

    // Only a meter that refuses the password is told "Некорректный пароль": a meter that does not serve the client,
    // or that answers the association with what cannot be read, is told otherwise. One box, and the link is closed.
    void failed_association_is_told_for_what_it_is_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("text");
        const QString wrong_password = QStringLiteral("Внимание! Некорректный пароль!");
        const QString refused = QStringLiteral(
            "Внимание! Счетчик отказал в подключении. Проверьте уровень доступа и параметры подключения.");
        const QString unexpected = QStringLiteral("Внимание! Не удалось подключиться к счетчику: неожиданный ответ "
                                                  "счетчика. Проверьте параметры подключения и повторите попытку.");
        for (uint client : {32u, 48u}) {
            QTest::addRow("client %u, wrong password", client) << client << "wrong password" << wrong_password;
            QTest::addRow("client %u, not served", client) << client << "not served" << refused;
            QTest::addRow("client %u, garbled UA", client) << client << "UA" << unexpected;
            QTest::addRow("client %u, garbled AARE", client) << client << "AARE" << unexpected;
        }
    }
    void failed_association_is_told_for_what_it_is()
    {
        QFETCH(uint, client);
        QFETCH(QString, fault);
        QFETCH(QString, text);
        MainWindowOnSim f;
        f.client = client;
        f.password = client == 48 ? QStringLiteral("1234567812345678") : QStringLiteral("12345678");
        if (fault == QLatin1String("wrong password"))
            f.password = client == 48 ? QStringLiteral("8765432187654321") : QStringLiteral("87654321");
        else if (fault == QLatin1String("not served"))
            f.sim.config().clients.erase(client);
        else
            garble_answer_to(f.sim, fault);
        QVERIFY(f.start_connect());
        QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxes::shown().isEmpty(), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected() && !f.server.hasClient(),
                                 MainWindowOnSim::long_wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), MainWindowOnSim::long_wait_ms);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().text, text);
        QVERIFY(!f.sim.associated());
    }
};

} // namespace tst_association_e2e

KESTOR_TEST_MAIN(tst_association_e2e::TestAssociationE2e)
#include "tst_association_e2e.moc"
