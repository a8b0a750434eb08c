// The LX520 page through the real main window: the connection panel opens the serial link to the simulated adapter,
// the modem page appears with the adapter's values, and a newer image in the update archive is offered and, once
// accepted, written to the adapter.

#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "dlms/uspd_helper.h"
#include "firmware/lx520_fields_wgt.h"
#include "firmware/lx520_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "support/device_sims/lx520_sim.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/socat_pty_pair.h"
#include "support/zip_writer.h"

#include <QComboBox>
#include <QDir>
#include <QStackedWidget>
#include <QtTest>

namespace tst_lx520_mainwindow {

class tst_lx520_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void serialLink_showsTheModemPageAndRunsTheOfferedUpdate();
};

void tst_lx520_mainwindow::serialLink_showsTheModemPageAndRunsTheOfferedUpdate()
{
    MainWindowOnSim f;
    SocatPtyPair pty;
    QVERIFY(pty.start());
    Lx520Sim adapter;
    adapter.set_version(1, 70);
    QVERIFY(adapter.open(pty.end_b()));

    const QString updates = USPD_Helper::get_path_for_updates();
    QVERIFY(QDir().mkpath(updates));
    QByteArray image(150, 'm');
    image.append(char(0xFF));
    QVERIFY(write_zip(updates + QStringLiteral("zep_updates.dat"), {{"zep_1_81_x_y.bin", image}}));
    MessageBoxes::set_answer(QMessageBox::Yes);

    DeviceConnectorWgt *panel = MainWindowOnSim::panel();
    QVERIFY(panel);
    ConnectionMeterParams params;
    params.device_type = DEVICE_LX520;
    params.connection_type = LX520_SERIAL;
    params.ClientAddr = 32;
    params.stop_bits = 1;
    params.rs485_baudrate = 9600;
    panel->set_connection_params(params);
    QCOMPARE(panel->get_connection_type(), LX520_SERIAL);
    for (ComPortViewerWgt *viewer : panel->findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(pty.end_a(), pty.end_a());
        box->setCurrentIndex(box->count() - 1);
    }
    QCOMPARE(panel->get_current_port_name(), pty.end_a());

    auto *tab = f.child<LX520Wgt>();
    auto *pages = f.child<QStackedWidget>("stackedWidget");
    QSignalSpy log(tab, &LX520Wgt::add_text_to_log_update);
    QVERIFY(log.isValid());
    // The read, the accepted update and the drop of the link follow each other within moments, and the drop clears
    // the page: what the page shows is taken when the update starts, right after the read.
    struct Shown
    {
        bool taken = false;
        int page = -1;
        QString version;
        QString apn;
        uint16_t tcp_port = 0;
    } shown;
    QObject taking; // ends the watch before `shown` goes
    connect(tab, &LX520Wgt::add_text_to_log_update, &taking, [&shown, tab, pages] {
        if (shown.taken)
            return;
        shown.taken = true;
        shown.page = pages->currentIndex();
        shown.version = tab->version_text();
        shown.apn = tab->fields()->get_2g_settings().apn;
        shown.tcp_port = tab->fields()->get_local_port_tcp_server();
    });
    f.controller()->btnConnectToDeviceClicked(true);

    // The offer comes at the end of the read; answered Yes, the update runs to its end and drops the link.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            for (const MessageBoxes::Record &r : MessageBoxes::shown())
                if (r.title == QStringLiteral("Прошивка ЗЕП-1"))
                    return true;
            return false;
        }(),
        MainWindowOnSim::long_wait_ms);
    bool asked = false;
    bool succeeded = false;
    for (const MessageBoxes::Record &r : MessageBoxes::shown()) {
        asked |= r.title == QStringLiteral("Обновление прошивки ЗЕП") &&
                 r.text == QStringLiteral("Доступна новая прошивка ЗЕП версии 1.81. Текущая версия: 1.70. Обновить?");
        succeeded |= r.text == QStringLiteral("Прошивка произведена успешно. Переподключите устройство.");
    }
    QVERIFY(asked);
    QVERIFY(succeeded);
    QVERIFY(shown.taken);
    QCOMPARE(shown.page, int(MainWindow::PAGE_LX520));
    QCOMPARE(shown.version, QStringLiteral("KESTOR ZEP-1 v1.70"));
    QCOMPARE(shown.apn, QStringLiteral("internet"));
    QCOMPARE(shown.tcp_port, uint16_t(10022));
    QCOMPARE(adapter.update_area().installed(), image);
    QTRY_COMPARE(pages->currentIndex(), int(MainWindow::PAGE_EMPTY));
    QVERIFY(f.child<UpdateZEPWgt>()->is_update_fw_button_enabled());
    QVERIFY(log.count() > 5);
    QCOMPARE(log.first().at(0).toString(), QStringLiteral("Запрос информации о памяти."));
    QFile::remove(updates + QStringLiteral("zep_updates.dat"));
}

} // namespace tst_lx520_mainwindow

KESTOR_TEST_MAIN(tst_lx520_mainwindow::tst_lx520_mainwindow)
#include "tst_lx520_mainwindow.moc"
