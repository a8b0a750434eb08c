// The NB-Fi module tab over the cloud link: the tab, the module link of the connection panel, the real broker, the
// stand-in of the cloud service and the NB-Fi module simulator behind it.

#include "cloud_stub.h"
#include "connection/nbfi_module_connector.h"
#include "connection/qnbfi.h"
#include "connection/qnbfi_controller.h"
#include "core/message_boxes.h"
#include "modules/nbfi_module_commands.h"
#include "modules/widget_nbfi_module.h"
#include "support/cloud_stub/nbfi_module_sim.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace tst_nbfi_module_cloud {

namespace {

// The id given to the link. It differs from the 123456 expected in lblNumber, so that check cannot
// pass by the tab showing the link's own id.
const quint32 modem = 765432;

} // namespace

class tst_NBFiModuleCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Queued connections and signal spies look argument types up by their written name, so the
        // alias has to be registered before any signal carrying it is used.
        qRegisterMetaType<uint32_t>("uint32_t");
        // These accessors return references, so the assignments change shared values and have to
        // come before a link is started.
        QNBFi::timings().reconnect_ms = 200;
        QNBFi::timings().queue_retry_ms = 100;
        QNBFi::timings().handshake_timeout_ms = 2000;
        QNBFI_Controller::queue_creation_pause_ms() = 50;
        QNBFI_Controller::connect_wait_ms() = 10000;
        // Nobody is there to press a button: the boxes are read back through
        // MessageBoxes::shown().
        MessageBoxes::set_automatic(true);
    }

    void readThenWriteRetriesAndRestart()
    {
        CLOUD_REQUIRE_BROKER();
        // The stub and the link must be given the same key.
        const QString key = CloudStub::uniqueApiKey();
        CloudStub stub(key);
        QString error;
        QVERIFY2(stub.start(&error), qPrintable(error));
        NBFiModuleSim module;
        stub.setMeter(module.meter());

        NBFiModuleWgt tab;
        NBFiModuleConnector link(CloudStub::url(CloudStub::brokerPort()), key);
        link.set_modem_id(modem);
        link.enable_log_exchange(true);
        // A log left by an earlier run could satisfy or break the content checks at the end.
        QFile::remove(QStringLiteral("exchange.log"));
        // As the connection controller wires the module link and the main window wires the tab.
        connect(&tab, &NBFiModuleWgt::send_data, &link, &NBFiModuleConnector::send_data);
        connect(&link, &DeviceConnector::signal_HDLC_from_device, &tab, &NBFiModuleWgt::data_recieved);
        // The connection itself starts the first read, so the signals are wired before
        // connect_to_device().
        connect(&link, &NBFiModuleConnector::module_connected, &tab, &NBFiModuleWgt::read_all);
        connect(&link, &DeviceConnector::signal_disconnect, &tab, &NBFiModuleWgt::module_disconnected);
        QSignalSpy texts(&tab, &NBFiModuleWgt::set_text_info);
        QVERIFY(texts.isValid());

        link.connect_to_device();
        QVERIFY(link.is_connected());
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty() && texts.last().at(0).toString() == "Готов", 60000);
        QCOMPARE(tab.findChild<QLabel *>("lblFirmware")->text(), QString("2.3"));
        QCOMPARE(tab.findChild<QLabel *>("lblNumber")->text(), QString("123456"));
        QCOMPARE(tab.findChild<QSpinBox *>("spnRetries")->value(), 3);
        // The full read takes seven commands, so what write_all() sends starts at index 7.
        QCOMPARE(module.received().size(), 7);

        tab.findChild<QSpinBox *>("spnRetries")->setValue(4);
        // Drops earlier boxes, so that the count of one below covers the write alone.
        MessageBoxes::clear();
        tab.write_all();
        // The reboot is the last command of the write, so once it is counted the new setting has
        // already reached the module.
        QTRY_COMPARE_WITH_TIMEOUT(module.reboots(), 1, 60000);
        QCOMPARE(module.state().retries, quint8(4));
        const QList<QByteArray> received = module.received();
        QCOMPARE(received.size(), 9);
        // The last byte, 04, is the value set in spnRetries.
        QCOMPARE(received.at(7).toHex(' '), QByteArray("ed 40 60 50 11 02 11 04"));
        QCOMPARE(received.at(8), nbfi_module::command(NBFI_MODULE_REBOOT));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Information);
        QCOMPARE(MessageBoxes::shown().at(0).text, QString("Запись настроек произведена успешно."));
        // Every command went down as one downlink addressed to the module.
        const QList<QJsonObject> dls = stub.requests(QStringLiteral("dl"));
        // Seven for the read, one for the setting and one for the reboot: a repeated or split
        // command would raise the count.
        QCOMPARE(dls.size(), 9);
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty() && texts.last().at(0).toString() == "Готов", 60000);
        link.disconnect_from_device();

        // The meter password the module answered with never reaches the exchange log.
        QFile log(QStringLiteral("exchange.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        // Shows that the log holds exchange bytes as lowercase hex; with an empty log the next
        // check would pass without proving anything.
        QVERIFY(logged.contains("ef23"));
        // The password is searched for in the log's hex form, where "12" appears as 3132.
        QVERIFY(!logged.contains(QByteArray("1234567812345678").toHex()));
    }
};

} // namespace tst_nbfi_module_cloud

KESTOR_TEST_MAIN(tst_nbfi_module_cloud::tst_NBFiModuleCloud)
#include "tst_nbfi_module_cloud.moc"
