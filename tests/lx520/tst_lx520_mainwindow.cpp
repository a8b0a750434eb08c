// The LX520 page through the real main window: the connection panel opens the serial link to the simulated adapter,
// the modem page appears with the adapter's values, and a newer image in the update archive is offered and, once
// accepted, written to the adapter.

#include "connection/connection_controller.h"
#include "connection/device_connector.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "dlms/uspd_helper.h"
#include "firmware/lx520_fields_wgt.h"
#include "firmware/lx520_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "support/device_sims/lx520_sim.h"
#include "support/device_sims/lx520_tcp_sim.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"
#include "support/zip_writer.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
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

// The connection panel set to an LX520 link (serial or TCP) with the rest of the parameters as given.
DeviceConnectorWgt *choose_adapter_link(ConnectionMeterParams params)
{
    DeviceConnectorWgt *panel = MainWindowOnSim::panel();
    if (!panel)
        return nullptr;
    params.device_type = DEVICE_LX520;
    params.ClientAddr = 32;
    panel->set_connection_params(params);
    return panel->get_connection_type() == params.connection_type ? panel : nullptr;
}

// The connection panel set to the LX520 serial link on the pseudo-terminal's end.
bool choose_adapter_port(const SocatPtyPair &pty)
{
    ConnectionMeterParams params;
    params.connection_type = LX520_SERIAL;
    params.stop_bits = 1;
    params.rs485_baudrate = 9600;
    DeviceConnectorWgt *panel = choose_adapter_link(params);
    if (!panel)
        return false;
    for (ComPortViewerWgt *viewer : panel->findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(pty.end_a(), pty.end_a());
        box->setCurrentIndex(box->count() - 1);
    }
    return panel->get_current_port_name() == pty.end_a();
}

// The connection panel set to the LX520 TCP link to this loopback port.
bool choose_adapter_tcp(quint16 port)
{
    ConnectionMeterParams params;
    params.connection_type = LX520_TCP;
    params.ip = QStringLiteral("127.0.0.1");
    params.port = port;
    DeviceConnectorWgt *panel = choose_adapter_link(params);
    return panel && panel->get_port() == port;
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
    void stop_endsTheJobAndKeepsTheLink_data();
    void stop_endsTheJobAndKeepsTheLink();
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

void tst_lx520_mainwindow::stop_endsTheJobAndKeepsTheLink_data()
{
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("status");
    for (const bool tcp : {false, true}) {
        const char *link = tcp ? "TCP" : "serial";
        QTest::addRow("%s, read", link) << tcp << "read"
                                        << "Чтение остановлено";
        QTest::addRow("%s, write", link) << tcp << "write"
                                         << "Запись остановлена";
        QTest::addRow("%s, update", link) << tcp << "update"
                                          << "Прошивка остановлена";
    }
}

// "Стоп" while the adapter's read, write or update waits for an answer, over either link: the job ends and is told
// as stopped, the link stays with the page as it was, the late answer of the stopped request is dropped, and the
// next read runs to its end on the same link.
void tst_lx520_mainwindow::stop_endsTheJobAndKeepsTheLink()
{
    QFETCH(bool, tcp);
    QFETCH(QString, job);
    QFETCH(QString, status);
    MainWindowOnSim f;
    SocatPtyPair pty;
    Lx520Sim serial_adapter;
    Lx520TcpSim tcp_adapter;
    if (tcp) {
        tcp_adapter.set_version(1, 80);
        QVERIFY(tcp_adapter.listen());
        QVERIFY(choose_adapter_tcp(tcp_adapter.port()));
    } else {
        QVERIFY(pty.start());
        serial_adapter.set_version(1, 80);
        QVERIFY(serial_adapter.open(pty.end_b()));
        QVERIFY(choose_adapter_port(pty));
    }
    QTemporaryDir dir;
    const QString image_path = dir.filePath(QStringLiteral("zep_1_81_x_y.bin"));
    {
        QFile image(image_path);
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(150, 'm') + char(0xFF));
    }
    auto *tab = f.child<LX520Wgt>();
    auto *pages = f.child<QStackedWidget>("stackedWidget");
    const QString version = QStringLiteral("KESTOR ZEP-1 v1.80");
    const auto link_open = [&f, tcp] {
        DeviceConnector *c =
            tcp ? f.controller()->get_lx520_tcp_connector() : f.controller()->get_lx520_serial_connector();
        return c && c->is_connected();
    };
    MainWindowOnSim::panel()->findChild<QPushButton *>("btnConnect")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->is_queue_running() && tab->version_text() == version, MainWindowOnSim::long_wait_ms);
    QCOMPARE(pages->currentIndex(), int(MainWindow::PAGE_LX520));
    MessageBoxes::clear();

    // The job's request goes out and its answer is kept back.
    QByteArray late_answer; // over the serial link, the answer the adapter gives after the stop
    if (tcp) {
        tcp_adapter.hold_answers_from(job == "read" ? 254 : job == "write" ? 11 : 4, -1);
    } else if (job == "update") {
        serial_adapter.delay_next(0x60, -1);
    } else {
        serial_adapter.set_silent(true);
    }
    const int lines_before = serial_adapter.command_lines().size();
    if (job == "read")
        tab->read_button()->click();
    else if (job == "write")
        tab->write_button()->click();
    else
        emit f.child<UpdateZEPWgt>()->fw_file_choosed(image_path);
    if (tcp)
        QTRY_VERIFY_WITH_TIMEOUT(tcp_adapter.is_holding(), MainWindowOnSim::long_wait_ms);
    else if (job == "update")
        QTRY_VERIFY_WITH_TIMEOUT(image_write_sent(serial_adapter), MainWindowOnSim::long_wait_ms);
    else
        QTRY_VERIFY_WITH_TIMEOUT(serial_adapter.command_lines().size() > lines_before, MainWindowOnSim::long_wait_ms);
    if (!tcp && job != "update") {
        const QByteArray line = serial_adapter.command_lines().at(lines_before);
        late_answer = line == "AT" ? QByteArray("\r\nAT\r\n\r\nOK\r\n") : line + "\r\nOK\r\n";
    }
    QVERIFY(job == "update" ? tab->is_updating() : tab->is_queue_running());

    f.child<QAction>("action_stop")->trigger();
    QVERIFY(run_queued_calls());
    QCOMPARE(f.status(), status);
    QVERIFY(!tab->is_queue_running());
    QVERIFY(!tab->is_updating());
    QVERIFY(link_open());
    QCOMPARE(pages->currentIndex(), int(MainWindow::PAGE_LX520));
    QCOMPARE(tab->version_text(), version);
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("internet"));
    QVERIFY(tab->read_button()->isEnabled());
    QVERIFY(tab->isEnabled());
    for (const MessageBoxes::Record &r : MessageBoxes::shown()) {
        const bool update_told = job == "update" && r.title == QStringLiteral("Прошивка ЗЕП-1") &&
                                 r.text.startsWith(QStringLiteral("Прошивка остановлена (шаг: запись"));
        QVERIFY2(update_told, qPrintable(r.title + QLatin1Char('|') + r.text));
    }
    QCOMPARE(MessageBoxes::shown().size(), job == "update" ? 1 : 0);

    // The stopped request's answer comes late and is dropped; the next read runs on the same link to its end.
    if (tcp) {
        tcp_adapter.release_answers();
    } else if (job == "update") {
        serial_adapter.release_delayed();
    } else {
        serial_adapter.set_silent(false);
        serial_adapter.answer(late_answer);
    }
    MessageBoxes::clear();
    tab->read_button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->is_queue_running(), MainWindowOnSim::long_wait_ms);
    QVERIFY(link_open());
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    QCOMPARE(tab->version_text(), version);
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("internet"));
    QCOMPARE(pages->currentIndex(), int(MainWindow::PAGE_LX520));
    if (tcp)
        QVERIFY(tcp_adapter.update_area().installed().isEmpty());
    else
        QVERIFY(serial_adapter.update_area().installed().isEmpty());
}

} // namespace tst_lx520_mainwindow

KESTOR_TEST_MAIN(tst_lx520_mainwindow::tst_lx520_mainwindow)
#include "tst_lx520_mainwindow.moc"
