// Firmware updates end to end: the real main window on the meter simulator over loopback TCP, whose controllers
// take the images through the firmware commands of the vendor object.

#include "firmware_db.h"
#include "firmware_rig.h"

#include "core/message_boxes.h"
#include "firmware/widget_update_fw.h"
#include "meter_sim/firmware_objects.h"
#include "support/pages/mainwindow_fixture.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

#include <algorithm>

namespace tst_firmware_e2e {

namespace {

bool reboot_sent(const metersim::FirmwareResponder &device)
{
    const metersim::Bytes reboot = sbytes(firmware_command_bytes(FW_CMD_REBOOT));
    for (const metersim::Bytes &c : device.commands())
        if (c == reboot)
            return true;
    return false;
}

// A block of the image: a write of the indexed protocol or a block of the block protocol.
bool is_block(const metersim::Bytes &command)
{
    static const metersim::FirmwareResponder::CommandMatch indexed = metersim::FirmwareResponder::matchOperation(0x60);
    static const metersim::FirmwareResponder::CommandMatch block =
        metersim::FirmwareResponder::matchPrefix({0xEF, 0x31});
    return indexed(command) || block(command);
}

// The blocks of the image the device has received.
long blocks_received(const metersim::FirmwareResponder &device)
{
    return std::count_if(device.commands().begin(), device.commands().end(), is_block);
}

// The meter's firmware page (the NB-Fi module has one of its own).
widget_update_fw *meter_page(MainWindowOnSim &f)
{
    for (widget_update_fw *page : f.window->findChildren<widget_update_fw *>())
        if (page->get_device_type() == DEVICE_METER)
            return page;
    return nullptr;
}

// Writes an image file, chooses it on the page and starts its update; true once the update runs.
bool start_file_update(widget_update_fw *page, const QTemporaryDir &dir, const QString &name, const QByteArray &image)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(image);
    file.close();
    FirmwareRig::choose(file.fileName());
    auto *button = page->findChild<QPushButton *>("pushButton_file_fw_update");
    if (!button->isEnabled())
        return false;
    button->click();
    return page->transmitt();
}

// The firmware tab opens with the service access for updates; true once it is shown and the link is ready.
bool open_firmware_tab(MainWindowOnSim &f)
{
    MainWindowOnSim::panel()->set_using_service_password_update_firmware(true);
    if (!QTest::qWaitFor([&] { return f.meter_tabs()->isTabEnabled(MainWindow::TAB_METER_FIRMWARE); },
                         MainWindowOnSim::long_wait_ms))
        return false;
    f.meter_tabs()->setCurrentIndex(MainWindow::TAB_METER_FIRMWARE);
    // The window gives the page back once its start has run.
    return QTest::qWaitFor(
        [&] { return f.status() == QStringLiteral("Готов") && f.meter_tabs()->currentWidget()->isEnabled(); },
        MainWindowOnSim::long_wait_ms);
}

// A meter with firmware 7.4 on the window, its firmware side answering. The test shapes the device, then opens
// the firmware tab.
struct MeterUpdate
{
    MeterUpdate() : f(config()) { device->install(f.sim); }

    // True once the link is ready and the firmware tab is open with the meter's page.
    bool open()
    {
        if (!f.connect_and_wait_ready() || !open_firmware_tab(f))
            return false;
        page = meter_page(f);
        return page != nullptr;
    }

    static metersim::MeterSimConfig config()
    {
        metersim::MeterSimConfig c;
        c.identity.communicationVersion = "7.4.0.1";
        return c;
    }

    MainWindowOnSim f;
    std::unique_ptr<metersim::FirmwareResponder> device = std::make_unique<metersim::FirmwareResponder>();
    widget_update_fw *page = nullptr;
    QTemporaryDir dir;
};

} // namespace

class TestFirmwareE2e : public QObject
{
    Q_OBJECT
private slots:
    void init() { QDir(USPD_Helper::get_path_for_updates()).removeRecursively(); }

    void file_update_of_the_main_controller()
    {
        MeterUpdate u;
        QVERIFY(u.open());
        const QByteArray image = firmware_image(1500, 11);
        QVERIFY(start_file_update(u.page, u.dir, "kx3174_new.bin", image));
        QTRY_VERIFY(!u.f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));

        QTRY_VERIFY_WITH_TIMEOUT(u.device->target(0).installs == 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(qbytes(u.device->target(0).image), image);
        QCOMPARE(u.device->target(0).counterGaps, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!u.page->transmitt(), MainWindowOnSim::long_wait_ms);
        bool box = false;
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            box = box || r.title == QStringLiteral("Переподключение");
        QVERIFY(box);
    }

    void decision_runs_the_differential_update_from_the_database()
    {
        metersim::MeterSimConfig config;
        // The reader takes the version from the last two numbers, the database from the first two: 8.2 both ways.
        config.identity.communicationVersion = "8.2.8.2";
        MainWindowOnSim f(config);
        metersim::FirmwareResponder device;
        const QByteArray old_image = firmware_image(4000, 12);
        QByteArray new_image = old_image + QByteArray(40, char(0x33));
        for (int i = 1000; i < 1100; ++i)
            new_image[i] = char(new_image.at(i) ^ 0x5A);
        device.target(0).image = sbytes(old_image);
        device.install(f.sim);
        QVERIFY(write_firmware_db({{"8.2.8.2", "8.3.0.1", old_image, new_image}}));
        // The high-level client with firmware 8.2: the update starts without asking.
        f.client = 48;
        f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());

        QTRY_VERIFY_WITH_TIMEOUT(device.target(0).installs == 1, MainWindowOnSim::long_wait_ms);
        QCOMPARE(qbytes(device.target(0).image), new_image);
        QCOMPARE(device.target(0).counterGaps, 0);
        // Only the changed regions went down: far fewer commands than a whole image needs.
        QVERIFY(device.commands().size() < 12);
        QCOMPARE(device.commands().front(), metersim::Bytes{0xD5});
        // The image files of the database were used up.
        QVERIFY(!QDir(USPD_Helper::get_path_for_updates() + firmware_folder).exists());
        // No decision log line for 8.2.
        QVERIFY(!QFile::exists("log_check_update.txt"));
    }

    // The meter refuses a firmware command (the set of the vendor object): the update ends at that command with
    // the failure box naming it, nothing more is sent, nothing is restarted, and the tabs come back.
    void refused_command_ends_the_update_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("named");
        QTest::newRow("access denied at the header")
            << 0x40 << -1 << 3 << QStringLiteral("Шаг: запись заголовка. Ошибка: доступ запрещен (код 3)");
        QTest::newRow("temporary failure at a block")
            << 0x60 << 160 << 2
            << QStringLiteral("Шаг: запись блока данных (индекс 5, адрес 0xa0). Ошибка: временный сбой (код 2)");
    }
    void refused_command_ends_the_update()
    {
        QFETCH(int, operation);
        QFETCH(int, offset);
        QFETCH(int, result);
        QFETCH(QString, named);
        MeterUpdate u;
        u.device->refuseOverDlms(metersim::FirmwareResponder::matchOperation(uint8_t(operation), offset),
                                 uint8_t(result));
        QVERIFY(u.open());
        MessageBoxes::clear();
        QVERIFY(start_file_update(u.page, u.dir, "fw.bin", firmware_image(600, 13)));
        QTRY_VERIFY(!u.f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));

        QTRY_VERIFY_WITH_TIMEOUT(!u.page->transmitt(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(u.device->refusals(), 1);
        QTRY_VERIFY(u.f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));
        QVERIFY(!MessageBoxes::shown().isEmpty());
        QCOMPARE(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Critical);
        QVERIFY2(MessageBoxes::shown().last().text.contains(named), qPrintable(MessageBoxes::shown().last().text));
        const size_t commands = u.device->commands().size();
        // The info tab reads the meter over the same link: a command sent after the end would reach it first.
        QSignalSpy info_read(u.f.reader(), &DataInfoController::signal_end_of_read);
        u.f.meter_tabs()->setCurrentIndex(MainWindow::TAB_INFO);
        QTRY_VERIFY_WITH_TIMEOUT(info_read.count() > 0, MainWindowOnSim::long_wait_ms);
        QCOMPARE(u.device->commands().size(), commands);
        QCOMPARE(u.device->target(0).installs, 0);
        QVERIFY(!reboot_sent(*u.device));
        QVERIFY(u.f.controller()->is_connected());
    }

    // An update under way ends by "Стоп", by the engineer's own disconnect, by closing the window or by a lost link:
    // each end is told as what it was, with the step reached, and nothing is installed.
    void every_end_of_an_update_is_told_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("kind"); // of the box; -1 none
        QTest::addColumn<QString>("text");
        QTest::newRow("stop") << "stop" << -1 << "Прошивка остановлена на шаге: запись блока ";
        QTest::newRow("own disconnect") << "disconnect" << int(MessageBoxes::Kind::Information)
                                        << "Соединение с устройством закрыто. Прошивка прервана на шаге: запись блока ";
        QTest::newRow("window closed") << "close" << int(MessageBoxes::Kind::Information)
                                       << "Соединение с устройством закрыто. Прошивка прервана на шаге: запись блока ";
        QTest::newRow("link lost") << "lost" << int(MessageBoxes::Kind::Critical)
                                   << "Связь с устройством потеряна. Прошивка прервана на шаге: запись блока ";
    }
    void every_end_of_an_update_is_told()
    {
        QFETCH(QString, end);
        QFETCH(int, kind);
        QFETCH(QString, text);
        MeterUpdate u;
        QVERIFY(u.open());
        MessageBoxes::clear();
        QVERIFY(start_file_update(u.page, u.dir, "fw.bin", firmware_image(200000, 12)));
        // A block has reached the device: the page is writing blocks, whenever its answer comes.
        QTRY_VERIFY_WITH_TIMEOUT(blocks_received(*u.device) > 0, MainWindowOnSim::long_wait_ms);
        QVERIFY(u.page->transmitt());

        if (end == "stop")
            u.f.child<QAction>("action_stop")->trigger();
        else if (end == "disconnect")
            u.f.controller()->btnConnectToDeviceClicked(false); // "Отключить"
        else if (end == "close")
            QVERIFY(u.f.window->close());
        else
            u.f.server.close();

        widget_update_fw *page = u.page;
        const auto told = [page, &text] { return page->log_text().contains(text); };
        QTRY_VERIFY2_WITH_TIMEOUT(told(), qPrintable(page->log_text()), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!page->transmitt(), MainWindowOnSim::long_wait_ms);
        QStringList boxes;
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            if (r.kind == MessageBoxes::Kind::Information || r.kind == MessageBoxes::Kind::Warning ||
                r.kind == MessageBoxes::Kind::Critical)
                boxes << r.text;
        if (kind < 0) {
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(int(MessageBoxes::shown().last().kind), kind);
            QVERIFY2(boxes.first().startsWith(text), qPrintable(boxes.first()));
        }
        QCOMPARE(u.device->target(0).installs, 0);
        QVERIFY(!reboot_sent(*u.device));
    }

    // "Стоп" may come while the last frame of a command is on its way to the meter, and a test ends at once after
    // it, letting the meter's firmware side go before the window: the meter reads the command later and takes it
    // without that side.
    void a_command_read_after_the_firmware_side_is_gone()
    {
        MeterUpdate u;
        QVERIFY(u.open());

        // The meter stops reading just before the last frame of the second block: a block takes the frames the
        // first one took (the first block's frames are those the client sends until the page sends the second).
        int frames = 0;
        QList<int> frames_before_block;
        QByteArray second;
        QObject::connect(u.f.gurux(), &GuruxController::signal_HDLC_to_device, u.page, [&] {
            ++frames;
            if (frames_before_block.size() == 2 &&
                frames == frames_before_block[1] + (frames_before_block[1] - frames_before_block[0]))
                u.f.server.setFrozen(true);
        });
        QObject::connect(u.page, &widget_update_fw::signal_write_data_via_tervo5, u.page,
                         [&](Info_Requesting_Data, const QVariant &command) {
                             if (!is_block(sbytes(command.toByteArray())) || frames_before_block.size() == 2)
                                 return;
                             frames_before_block << frames;
                             second = command.toByteArray();
                         });
        QVERIFY(start_file_update(u.page, u.dir, "fw.bin", firmware_image(200000, 12)));
        QTRY_VERIFY_WITH_TIMEOUT(u.f.server.frozen(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(blocks_received(*u.device), 1L);

        u.f.child<QAction>("action_stop")->trigger();
        QVERIFY(!u.page->transmitt());
        const size_t requests = u.f.sim.requests().size();
        u.device.reset();
        u.f.server.setFrozen(false);
        // The client sends its next request after the answer owed to the stopped command: once it is answered,
        // the meter has read that command.
        QVERIFY(u.f.exchange_once());
        bool read = false;
        for (size_t i = requests; i < u.f.sim.requests().size(); ++i)
            read = read || u.f.sim.requests()[i].command == sbytes(second);
        QVERIFY(read);
    }

    void two_missing_answers_stop_the_update_and_drop_the_link()
    {
        MeterUpdate u;
        // From the first firmware command on, the meter answers nothing, the client's resends included; the client
        // waits a short time for those answers only, so that the answers before them may come as slowly as they do.
        u.device->onCommand = [&u](const metersim::Bytes &) {
            u.f.gurux()->set_tmr_wait_answer_interval(300);
            for (int n = 1; n <= 3; ++n)
                u.f.sim.injectFault(metersim::FaultKind::DropAnswer, n);
        };
        QVERIFY(u.open());
        QVERIFY(start_file_update(u.page, u.dir, "fw.bin", firmware_image(600)));

        QTRY_VERIFY_WITH_TIMEOUT(u.page->log_text().contains("Повторная отправка блока данных"),
                                 MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(u.page->log_text().contains("Таймаут. Проверьте связь"),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(!u.page->transmitt());
        QTRY_VERIFY_WITH_TIMEOUT(!u.f.controller()->is_connected(), MainWindowOnSim::long_wait_ms);
        QCOMPARE(u.device->target(0).installs, 0);
        QVERIFY(!reboot_sent(*u.device));
    }
};

} // namespace tst_firmware_e2e

KESTOR_TEST_MAIN(tst_firmware_e2e::TestFirmwareE2e)
#include "tst_firmware_e2e.moc"
