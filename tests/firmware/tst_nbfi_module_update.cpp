// The NB-Fi module's firmware page over the real cloud link: the connection controller's module transport on a
// test broker, the cloud stand-in and the module's firmware side behind it.

#include "firmware_rig.h"
#include "nbfi_module_firmware.h"

#include "connection/connection_controller.h"
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "firmware/widget_update_fw.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace tst_nbfi_module_update {

class TestNbfiModuleUpdate : public QObject
{
    Q_OBJECT
private slots:
    void module_firmware_over_the_cloud_link()
    {
        CLOUD_REQUIRE_BROKER();
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
        const quint32 modem = 0x12345;
        const QString key = CloudStub::uniqueApiKey();
        CloudStub stub(key);
        QString error;
        QVERIFY2(stub.start(&error), qPrintable(error));
        NbfiModuleFirmware module;
        stub.setMeter(module.meter());

        DeviceConnectorWgt panel;
        ConnectionMeterParams params;
        params.device_type = DEVICE_NBFI_MODULE;
        params.connection_type = NBFI_MODULE;
        params.ModemID = modem;
        panel.set_connection_params(params);
        ConnectionController controller(&panel);
        controller.set_rabbit_connection_params(CloudStub::url(CloudStub::brokerPort()), key);

        // The page wired as the main window wires the module's update tab.
        widget_update_fw page(DEVICE_NBFI_MODULE);
        QObject::connect(&page, &widget_update_fw::signal_write_data_to_tervo5_pseudo_hdlc, &controller,
                         &ConnectionController::request_nbfi_module_data);
        // Queued, so the page handles an answer from the event loop and not inside the
        // controller's own emit; the QTRY waits below keep that loop turning.
        QObject::connect(&controller, &ConnectionController::data_from_display_recieved, &page,
                         &widget_update_fw::data_from_meter_recieved_byte_array, Qt::QueuedConnection);
        QObject::connect(&controller, &ConnectionController::packet_delivered_to_device_via_nbfi, &page,
                         &widget_update_fw::packet_delivered_to_device_via_nbfi, Qt::QueuedConnection);
        QSignalSpy disconnects(&page, &widget_update_fw::signal_disconnect);
        QVERIFY(disconnects.isValid());
        // The spy must exist before the connect click, or a signal emitted during the click would
        // go uncounted.
        QSignalSpy connected(&controller, &ConnectionController::nbfi_module_connected);
        QVERIFY(connected.isValid());
        controller.btnConnectToDeviceClicked(true);
        QTRY_VERIFY_WITH_TIMEOUT(connected.count() > 0, 30000);

        QTemporaryDir dir;
        const QByteArray image = firmware_image(1000, 21);
        QFile file(dir.filePath("nbfi.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
        // Closing flushes the image to disk before the page opens the file.
        file.close();
        FirmwareRig::choose(file.fileName());
        page.findChild<QPushButton *>("pushButton_file_fw_update")->click();
        // The start shows at once, so a refused file fails here and not after the two-minute wait
        // below.
        QVERIFY(page.transmitt());

        QTRY_VERIFY_WITH_TIMEOUT(disconnects.count() == 1, 120000);
        // The install count and the image are copied out in one call, so both describe the same
        // state of the module.
        const auto installed = module.with([](metersim::FirmwareResponder &d) {
            return std::make_pair(d.target(3).installs, qbytes(d.target(3).image));
        });
        QCOMPARE(installed.first, 1);
        QCOMPARE(installed.second, image);
        QCOMPARE(module.with([](metersim::FirmwareResponder &d) { return d.target(3).counterGaps; }), 0);
        // 220-byte data frames: five for 1000 bytes.
        const QList<QJsonObject> dls = stub.requests(QStringLiteral("dl"));
        int writes = 0;
        for (const QJsonObject &dl : dls) {
            const QByteArray p = QByteArray::fromHex(dl.value(QStringLiteral("payload")).toString().toLatin1());
            // Byte 0 is the frame code, bytes 1 and 2 the counter, and the top three bits of byte
            // 3 the command, where 0x60 is a write. The size test keeps at(3) within the payload.
            if (p.size() > 4 && uint8_t(p.at(0)) == 0xD4 && (uint8_t(p.at(3)) & 0xE0) == 0x60)
                ++writes;
        }
        // Four full frames carry 880 bytes and the fifth the last 120; the extra write is the
        // separate end byte.
        QCOMPARE(writes, 5 + 1);
        QVERIFY(page.log_text().contains("Применение прошивки, перезапуск устройства"));
    }
};

} // namespace tst_nbfi_module_update

KESTOR_TEST_MAIN(tst_nbfi_module_update::TestNbfiModuleUpdate)
#include "tst_nbfi_module_update.moc"
