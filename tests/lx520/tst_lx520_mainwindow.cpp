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

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace tst_lx520_mainwindow {

namespace {

// The update archive offers a newer image (1.81) than the adapter's, and the offer is accepted; returns the image.
QByteArray offer_newer_image()
{
    const QString updates = USPD_Helper::get_path_for_updates();
    QDir().mkpath(updates);
    QByteArray image(150, 'm');
    image.append(char(0xFF));
    if (!write_zip(updates + QStringLiteral("zep_updates.dat"), {{"zep_1_81_x_y.bin", image}}))
        return QByteArray();
    MessageBoxes::set_answer(QMessageBox::Yes);
    return image;
}

// The connection panel set to the LX520 serial link on the pseudo-terminal's end.
bool choose_adapter_port(const SocatPtyPair &pty)
{
    DeviceConnectorWgt *panel = MainWindowOnSim::panel();
    if (!panel)
        return false;
    ConnectionMeterParams params;
    params.device_type = DEVICE_LX520;
    params.connection_type = LX520_SERIAL;
    params.ClientAddr = 32;
    params.stop_bits = 1;
    params.rs485_baudrate = 9600;
    panel->set_connection_params(params);
    for (ComPortViewerWgt *viewer : panel->findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(pty.end_a(), pty.end_a());
        box->setCurrentIndex(box->count() - 1);
    }
    return panel->get_connection_type() == LX520_SERIAL && panel->get_current_port_name() == pty.end_a();
}

// An image write (an indexed operation 0x60 to 0x7F, the third byte after "D4") has gone to the adapter.
bool image_write_sent(const Lx520Sim &adapter)
{
    for (const QByteArray &line : adapter.command_lines()) {
        const QByteArray bytes = QByteArray::fromHex(line.mid(int(qstrlen("AT+USER.10=D4"))));
        if (line.startsWith("AT+USER.10=D4") && bytes.size() >= 3 && (uint8_t(bytes.at(2)) & 0xE0) == 0x60)
            return true;
    }
    return false;
}

} // namespace

class tst_lx520_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void serialLink_showsTheModemPageAndRunsTheOfferedUpdate();
    void updateEnds_areToldAndGiveTheButtonBack_data();
    void updateEnds_areToldAndGiveTheButtonBack();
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
    const QByteArray image = offer_newer_image();
    QVERIFY(!image.isEmpty());
    QVERIFY(choose_adapter_port(pty));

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

void tst_lx520_mainwindow::updateEnds_areToldAndGiveTheButtonBack_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const int information = int(MessageBoxes::Kind::Information);
    QTest::newRow("stop") << "stop" << information << "Прошивка остановлена (шаг: запись блока";
    QTest::newRow("own disconnect") << "disconnect" << information
                                    << "Соединение с модемом закрыто, прошивка прервана (шаг: запись блока";
    QTest::newRow("window closed") << "close" << information
                                   << "Соединение с модемом закрыто, прошивка прервана (шаг: запись блока";
    QTest::newRow("link lost") << "lost" << int(MessageBoxes::Kind::Critical)
                               << "Связь с модемом потеряна, прошивка прервана (шаг: запись блока";
}

// The adapter's update under way ends by "Стоп", by the engineer's own disconnect, by closing the window or by a
// lost link: one box says which end it was and the step reached, the log says it too, the adapter keeps its old
// image, and the modem page's update button is given back.
void tst_lx520_mainwindow::updateEnds_areToldAndGiveTheButtonBack()
{
    QFETCH(QString, end);
    QFETCH(int, kind);
    QFETCH(QString, text);
    MainWindowOnSim f;
    SocatPtyPair pty;
    QVERIFY(pty.start());
    Lx520Sim adapter;
    adapter.set_version(1, 70);
    adapter.delay_next(0x60, -1); // the first image write stays unanswered
    QVERIFY(adapter.open(pty.end_b()));
    const QString updates = USPD_Helper::get_path_for_updates();
    QVERIFY(!offer_newer_image().isEmpty());
    QVERIFY(choose_adapter_port(pty));
    auto *tab = f.child<LX520Wgt>();
    QSignalSpy log(tab, &LX520Wgt::add_text_to_log_update);
    MessageBoxes::clear();
    MainWindowOnSim::panel()->findChild<QPushButton *>("btnConnect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(image_write_sent(adapter), MainWindowOnSim::long_wait_ms);
    QVERIFY(tab->is_updating());
    QVERIFY(!f.child<UpdateZEPWgt>()->is_update_fw_button_enabled());

    if (end == "stop")
        f.child<QAction>("action_stop")->trigger();
    else if (end == "disconnect")
        MainWindowOnSim::panel()->findChild<QPushButton *>("btnConnect")->click(); // "Отключить"
    else if (end == "close")
        QVERIFY(f.window->close());
    else
        pty.kill();

    const auto boxes = [] {
        QList<MessageBoxes::Record> told;
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            if (r.title == QStringLiteral("Прошивка ЗЕП-1"))
                told << r;
        return told;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!boxes().isEmpty(), MainWindowOnSim::long_wait_ms);
    QTRY_VERIFY_WITH_TIMEOUT(!tab->is_updating(), MainWindowOnSim::long_wait_ms);
    QTRY_VERIFY_WITH_TIMEOUT(f.child<UpdateZEPWgt>()->is_update_fw_button_enabled(), MainWindowOnSim::long_wait_ms);
    QCOMPARE(boxes().size(), 1);
    QCOMPARE(int(boxes().first().kind), kind);
    QVERIFY2(boxes().first().text.startsWith(text), qPrintable(boxes().first().text));
    bool logged = false;
    for (const QList<QVariant> &line : log)
        logged = logged || line.at(0).toString().startsWith(text);
    QVERIFY(logged);
    QVERIFY(adapter.update_area().installed().isEmpty());
    QFile::remove(updates + QStringLiteral("zep_updates.dat"));
}

} // namespace tst_lx520_mainwindow

KESTOR_TEST_MAIN(tst_lx520_mainwindow::tst_lx520_mainwindow)
#include "tst_lx520_mainwindow.moc"
