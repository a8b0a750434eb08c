// The cloud meter link end to end: the DLMS client on QNBFiConnector, the real broker, the stand-in of the cloud
// service and the meter simulator behind it. A whole association and reads go through downlinks and uplinks.

#include "cloud_meter_sim.h"
#include "cloud_stub.h"
#include "connection/qnbfi.h"
#include "connection/qnbfi_connector.h"
#include "connection/qnbfi_controller.h"
#include "dlms/guruxcontroller.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace tst_cloud_e2e {

namespace {

const quint32 modem = 654321;

} // namespace

class TestCloudE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<uint32_t>("uint32_t");
        qRegisterMetaType<std::string>("std::string");
        QNBFi::timings().reconnect_ms = 200;
        QNBFi::timings().queue_retry_ms = 100;
        QNBFi::timings().handshake_timeout_ms = 2000;
        QNBFI_Controller::queue_creation_pause_ms() = 50;
        QNBFI_Controller::connect_wait_ms() = 10000;
    }

    void association_and_reads_through_the_cloud_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("low, client 32") << 32u << QByteArray("12345678");
        QTest::newRow("high, client 48") << 48u << QByteArray("1234567812345678");
    }

    void association_and_reads_through_the_cloud()
    {
        QFETCH(uint, client);
        QFETCH(QByteArray, password);
        CLOUD_REQUIRE_BROKER();
        const QString key = CloudStub::uniqueApiKey();
        CloudStub stub(key);
        QString error;
        QVERIFY2(stub.start(&error), qPrintable(error));
        metersim::MeterSimConfig config;
        config.physicalAddress = metersim::MeterSimulator::physicalAddressForMeterNumber(modem);
        CloudMeterSim meter(config);
        stub.setMeterUplinks(meter.meter());

        GuruxController dlms;
        dlms.set_tmr_wait_answer_interval(5000);
        dlms.set_physical_address(int(config.physicalAddress));
        QNBFiConnector link(CloudStub::url(CloudStub::brokerPort()), key);
        link.set_client_addr(client);
        link.set_passwords(password, QByteArray());
        link.set_modem_id(modem);
        connect(&link, &DeviceConnector::signal_connect, &dlms, &GuruxController::slot_connect);
        connect(&dlms, &GuruxController::signal_HDLC_to_device, &link, &QNBFiConnector::send_data);
        connect(&link, &DeviceConnector::signal_HDLC_from_device, &dlms, &GuruxController::data_from_meter_ready);
        QSignalSpy states(&dlms, &GuruxController::state_changed);
        QSignalSpy errors(&link, &DeviceConnector::error_occured);

        link.connect_to_device();
        QCOMPARE(errors.count(), 0);
        QVERIFY(link.is_connected());
        QVERIFY(states.wait(15000));
        QCOMPARE(states.at(0).at(0).value<DLMSControllerStates>(), DLMS_STATE_CONNECTED);
        QVERIFY(meter.with([](metersim::MeterSimulator &s) { return s.associated(); }));
        QCOMPARE(meter.with([](metersim::MeterSimulator &s) { return s.associatedClient(); }), uint32_t(client));

        // A read of the meter through the same road.
        QSignalSpy data(&dlms, &GuruxController::signal_data_from_device);
        dlms.request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QVERIFY(data.wait(10000));
        QCOMPARE(QByteArray::fromHex(data.at(0).at(0).toString().toLatin1()), QByteArray("012345678"));

        // A vendor answer long enough for several frames, each one uplink.
        const QByteArray command = QByteArray::fromHex("EF4B01");
        QByteArray answer(300, char(0x5A));
        answer[0] = char(0xEF);
        meter.with([&](metersim::MeterSimulator &s) {
            s.setVendorAnswer(cosem::Bytes(command.begin(), command.end()), cosem::Bytes(answer.begin(), answer.end()));
        });
        data.clear();
        dlms.slot_tervo5_to_device(request_tervo5, command);
        QVERIFY(data.wait(10000));
        QCOMPARE(data.at(0).at(0).toByteArray(), answer);

        // Every downlink was one frame behind 0xD3.
        const QList<QJsonObject> dls = stub.requests(QStringLiteral("dl"));
        QVERIFY(dls.size() >= 3); // SNRM, AARQ, (the HLS reply,) the get
        QCOMPARE(size_t(dls.size()), meter.with([](metersim::MeterSimulator &s) { return s.framesReceived(); }));
        for (const QJsonObject &dl : dls) {
            const QByteArray payload = QByteArray::fromHex(dl.value(QStringLiteral("payload")).toString().toLatin1());
            QCOMPARE(payload.at(0), CloudMeterSim::Tag);
            QCOMPARE(payload.at(1), char(0x7E));
            QCOMPARE(payload.at(payload.size() - 1), char(0x7E));
        }
        // The service reported every downlink as delivered.
        QTRY_COMPARE(link.controller()->pending_downlinks(), 0);
        link.disconnect_from_device();
    }

    // The meter's radio answers only payloads with 0xD3: a bare frame gets nothing back.
    void bare_frame_gets_no_uplink()
    {
        CloudMeterSim meter;
        const QByteArray snrm = QByteArray::fromHex("7ea00a000200234193b1a67e");
        QVERIFY(meter.answer(snrm).isEmpty());
        QVERIFY(meter.answer(QByteArray(1, CloudMeterSim::Tag)).isEmpty());
    }
};

} // namespace tst_cloud_e2e

KESTOR_TEST_MAIN(tst_cloud_e2e::TestCloudE2e)
#include "tst_cloud_e2e.moc"
