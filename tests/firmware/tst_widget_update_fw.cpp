/*
 * Drives the firmware page against a simulated device held by FirmwareRig, then checks the
 * commands sent, the state the device ends in and what the page shows. An update starts from the
 * file button, which needs service access on a meter page, or from a direct entry point followed
 * by proceed_firmwaring(). Commands gather in rig.sent, while rig.device.target(n) keeps the image
 * and the counts of one controller: 0 is the main one, 1 the metering chip and 3 the NB-Fi module.
 * The exchange runs on the event loop, so a case waits for a condition, or lets run_queued_chain()
 * drain what is pending, before it compares.
 */
#include "firmware_rig.h"
#include "support/timer_steps.h"
#include "support/zip_writer.h"

#include "core/common_definitions.h"
#include "firmware/zip_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

namespace tst_widget_update_fw {

using namespace fw_packets;

namespace {

// Only the wait for a hang: the rig answers every command on the next turn of the event loop.
constexpr int wait_ms = 30000;

// fromHex() skips characters that are not hex digits, so an expected frame may be split by spaces
// for reading, as in "D40010 6003E7 FF".
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Finds the button by its object name, whether it is enabled or not. The result is null if the
// name in the form changes, and the callers use it without a check.
QPushButton *file_button(widget_update_fw &page)
{
    return page.findChild<QPushButton *>("pushButton_file_fw_update");
}

} // namespace

// Qt Test runs each private slot as a case, except initTestCase() and the slots ending in _data,
// which supply rows to the case of the same name. Every case builds its own rig, so no device
// state passes from one to the next.
class TestWidgetUpdateFw : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt must know the type by name before a queued connection can carry it, so it is
        // registered once, before the first case.
        qRegisterMetaType<Info_Requesting_Data>();
        QDir().mkpath(USPD_Helper::get_path_for_updates());
    }

    void kestorfix_whole_image_of_main_controller()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        // click() does nothing on a disabled button, so a closed gate is reported here and not as
        // a timeout later.
        QVERIFY(file_button(rig.page)->isEnabled());
        const QByteArray image = firmware_image(1000);
        FirmwareRig::choose(rig.file("kx3174_new.bin", image));
        file_button(rig.page)->click();
        QCOMPARE(rig.page.get_update_mode(), int(widget_update_fw::mode_kestorfix));
        // The disconnect comes at the end of a successful update, so the device's image and the
        // list of commands are complete once it is counted.
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QCOMPARE(rig.image(0), image);
        QCOMPARE(rig.device.target(0).installs, 1);
        QCOMPARE(rig.device.target(0).restarts, 1);
        QCOMPARE(rig.device.target(0).counterGaps, 0);
        // D6 probe, reset, clear with counter 1, header with 2, block 0 with 3 at address 0, ..., 13 blocks, end
        // byte, check, restart with the guard word.
        QCOMPARE(rig.sent.at(0), hex("D6143C0000"));
        QCOMPARE(rig.sent.at(1), hex("D5"));
        QCOMPARE(rig.sent.at(2), hex("D4000120"));
        QCOMPARE(rig.sent.at(3).left(4), hex("D4000240"));
        // The header follows the four bytes of code, counter and command, and must match one built
        // here from the same image with start address 0x1000.
        QCOMPARE(rig.sent.at(3).mid(4), soft_update_to_bytes(make_soft_update(0x1000, image)));
        QCOMPARE(rig.sent.at(4).left(6), hex("D40003600000"));
        // Address 0x0050 is 80, the size of one block: the second block begins where the first
        // ended, and the counter has gone from 3 to 4.
        QCOMPARE(rig.sent.at(5).left(6), hex("D40004600050"));
        // 1000 bytes in blocks of 80 make 12 full blocks and one of 40. Four commands come before
        // them (probe, reset, clear, header) and three after (end byte, check, restart), 20 in
        // all.
        QCOMPARE(rig.sent.size(), 4 + 13 + 3);
        // The blocks used counters 3 to 15, so the end byte has 16, or 0x10. Its address 0x03E7 is
        // 999, the last offset of the image.
        QCOMPARE(rig.sent.at(17), hex("D40010 6003E7 FF"));
        QCOMPARE(rig.sent.at(18), hex("D40011A0"));
        QCOMPARE(rig.sent.at(19), firmware_command_bytes(FW_CMD_REBOOT));
        QCOMPARE(rig.page.progress(), 100);
        QVERIFY(rig.page.log_text().contains("Заголовок отсутствует"));
        QVERIFY(rig.page.log_text().contains("Применение прошивки, перезапуск устройства"));
        QCOMPARE(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Information);
        QCOMPARE(MessageBoxes::shown().last().title, QStringLiteral("Переподключение"));
    }

    // The block size depends on the link, so the same resume point lies at a different address for
    // each row.
    void kestorfix_resumes_from_the_index_the_device_needs_data()
    {
        QTest::addColumn<int>("controller");
        QTest::addColumn<int>("block");
        QTest::newRow("main controller") << 0 << 80;
        QTest::newRow("NB-Fi module") << 3 << 220;
    }
    void kestorfix_resumes_from_the_index_the_device_needs()
    {
        QFETCH(int, controller);
        QFETCH(int, block);
        // The device type given to the rig decides which controller the page updates, so it must
        // agree with the target prepared below.
        FirmwareRig rig(controller == 3 ? DEVICE_NBFI_MODULE : DEVICE_METER);
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        const QByteArray image = firmware_image(3000, 2);
        // The device took the header and blocks 0 to 6 (counters 2 to 9) before the link broke.
        metersim::FirmwareTarget &t = rig.device.target(controller);
        const QByteArray header = soft_update_to_bytes(make_soft_update(0x1000, image));
        t.header = sbytes(header);
        // The header is stored at the address the first probe asks for, 0x3C0000, so the page
        // finds the header of this same image and asks for the index instead of starting over.
        t.storedHeaders[0x3C0000] = sbytes(header);
        t.staged = sbytes(image.left(7 * block));
        // Clear took counter 1, the header 2 and blocks 0 to 6 the counters 3 to 9. The next frame
        // the device accepts must therefore have counter 10 and carry block 7.
        t.lastIndex = 9;
        // The NB-Fi module restarts before the page lets the link go: the link is let go after the restart wait,
        // not before it, and not ten times later.
        std::unique_ptr<EndsWithin> restart_wait;
        // Both timers look into the rig through let_go, so they are declared after it and are
        // destroyed before it.
        std::unique_ptr<EndsNotBefore> not_before_restart;
        if (controller == 3) {
            connect(&rig.page, &widget_update_fw::signal_write_data_to_tervo5_pseudo_hdlc, this,
                    [&](const QByteArray &command) {
                        // The clocks start at the first restart command; the test on restart_wait
                        // keeps a repeated one from starting them again.
                        if (command != firmware_command_bytes(FW_CMD_REBOOT) || restart_wait)
                            return;
                        const auto let_go = [&rig] { return rig.disconnects > 0; };
                        const int restart_ms = widget_update_fw::nbfi_reboot_wait_ms;
                        restart_wait = std::make_unique<EndsWithin>(restart_ms, 2.0, let_go);
                        // The page's wait is a coarse timer, which may fire up to 5 % early.
                        not_before_restart = std::make_unique<EndsNotBefore>(restart_ms, restart_ms / 10, let_go);
                    });
        }
        FirmwareRig::choose(rig.file("fw.bin", image));
        file_button(rig.page)->click();
        // Past block 7 the first resumed write has surely been sent, so sent.at(2) can be read
        // while the update is still running.
        QTRY_VERIFY_WITH_TIMEOUT(rig.page.get_block_index() >= 8, wait_ms);
        QCOMPARE(rig.sent.at(0), hex("D6143C0000"));
        // Asks the device which index it needs; the answer decides between resuming and starting
        // again.
        QCOMPARE(rig.sent.at(1), hex("D4FFFF80"));
        QByteArray write = hex("D4000A60");
        // The offset goes high byte first: 7 * 80 = 560 gives 02 30 for the meter, and 7 * 220 =
        // 1540 gives 06 04 for the module.
        write.append(char((7 * block) >> 8)).append(char((7 * block) & 0xFF));
        QCOMPARE(rig.sent.at(2).left(6), write);
        QVERIFY(rig.page.log_text().contains("Продолжение прошивки с нужного индекса"));
        if (controller == 3) {
            // The pointer stays null until the restart command is seen, so this wait must come
            // before the two lines that use it.
            QTRY_VERIFY_WITH_TIMEOUT(restart_wait, wait_ms); // the restart command went out
            QVERIFY2(restart_wait->wait(), qPrintable(restart_wait->report()));
            QVERIFY2(not_before_restart->wait(), qPrintable(not_before_restart->report()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QCOMPARE(rig.image(controller), image);
        QCOMPARE(rig.device.target(controller).counterGaps, 0);
    }

    // The device knows the header but has no block: its last counter is 2, the header's own. There
    // is nothing to continue from, so the page has to go back to the full sequence.
    void kestorfix_starts_again_when_the_device_has_no_data()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        const QByteArray image = firmware_image(400, 3);
        const QByteArray header = soft_update_to_bytes(make_soft_update(0x1000, image));
        rig.device.target(0).storedHeaders[0x3C0000] = sbytes(header);
        rig.device.target(0).lastIndex = 2;
        FirmwareRig::choose(rig.file("fw.bin", image));
        file_button(rig.page)->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QVERIFY(rig.page.log_text().contains("Прошивка с начального индекса"));
        // Commands 0 and 1 were the probe and the index query. The page then probes a second time
        // and sends the reset, as in a fresh update.
        QCOMPARE(rig.sent.at(2), hex("D6143C0000"));
        QCOMPARE(rig.sent.at(3), hex("D5"));
        QCOMPARE(rig.image(0), image);
    }

    void block_mode_writes_header_and_image()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        // With the box unchecked the page takes block mode, whose commands begin with EF and carry
        // no D4 counter.
        rig.page.findChild<QCheckBox *>("chkUseKestorfix")->setChecked(false);
        const QByteArray image = firmware_image(250, 4);
        FirmwareRig::choose(rig.file("fw.bin", image));
        file_button(rig.page)->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QCOMPARE(rig.sent.first(), hex("EF30"));
        QCOMPARE(rig.sent.at(1).left(5), hex("EF31FF0000"));
        QCOMPARE(rig.sent.at(1).mid(7, 4), hex("01000100"));
        // EF32 is the last command but one, so it comes after all the image data.
        QCOMPARE(rig.sent.at(rig.sent.size() - 2), hex("EF32"));
        QCOMPARE(rig.image(0), image);
        QVERIFY(!rig.tabs_locked);
    }

    void metering_chip_goes_by_pseudo_hdlc_with_its_family()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw_metering_chip(true);
        auto *chooser = rig.page.findChild<QComboBox *>("cmbChooseFwType");
        // The entry is looked up by its data and not by position, so a change in the order of the
        // list does not select another controller.
        chooser->setCurrentIndex(chooser->findData(int(MC_METERING_CHIP)));
        const QByteArray image = firmware_image(500, 5);
        FirmwareRig::choose(rig.file("chip.bin", image));
        file_button(rig.page)->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        // The chip has its own command family: DC probes where the main controller has D6, and DB
        // resets where it has D5.
        QCOMPARE(rig.sent.at(0), hex("DC14040000"));
        QCOMPARE(rig.sent.at(1), hex("DB"));
        QCOMPARE(rig.sent.last(), firmware_command_bytes(FW_CMD_CHIP_REBOOT));
        QCOMPARE(rig.image(1), image);
        // The chip's image starts at 0x2000, while the main controller's header is built with
        // 0x1000.
        QCOMPARE(rig.device.target(1).startAddress, 0x2000u);
    }

    // Sends the changes between two images to a device that already runs the old one. Preparing
    // and sending are separate steps here: nothing goes out until proceed_firmwaring() is called.
    void differential_update_from_two_files()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.3.0.12");
        rig.page.set_using_service_password_update_fw(true);
        const QByteArray old_image = firmware_image(2000, 6);
        // Three kinds of change are covered: 30 bytes added at the end, a run of 120 inverted
        // bytes from 300 to 419, and a single byte at 1500. Inverting guarantees that a byte
        // really differs.
        QByteArray new_image = old_image + QByteArray(30, char(0x5A));
        for (int i = 300; i < 420; ++i)
            new_image[i] = char(~new_image.at(i));
        new_image[1500] = char(~new_image.at(1500));
        rig.device.target(0).image = sbytes(old_image);
        const QString folder = USPD_Helper::get_path_for_updates() + firmware_folder;
        QDir().mkpath(folder);
        const QString old_path = folder + "/kx73012_old.bin";
        const QString new_path = folder + "/kx7401_new.bin";
        for (const auto &f : {qMakePair(old_path, old_image), qMakePair(new_path, new_image)}) {
            // The file object ends with each turn of the loop, which closes it and writes the
            // contents out before the page reads them.
            QFile file(f.first);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(f.second);
        }
        rig.page.update_fw_differencial(old_path, new_path, false);
        QVERIFY(rig.page.transmitt());
        // Both files and their folder are gone before the first command, so the rest of the update
        // must work from what the page has already read.
        QVERIFY(!QFile::exists(old_path));
        QVERIFY(!QDir(folder).exists());
        // A stray answer before the update has sent anything is not the page's.
        rig.page.data_from_meter_recieved(QVariant(hex("D40001800000")));
        rig.page.slot_read_empty_data_tervo5();
        QVERIFY(rig.sent.isEmpty());
        rig.page.proceed_firmwaring();
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QCOMPARE(rig.sent.first(), hex("D5"));
        QCOMPARE(rig.image(0), new_image);
        QCOMPARE(rig.device.target(0).counterGaps, 0);
        // The whole 2030-byte image would need 26 blocks of 80 bytes, so fewer than 20 commands
        // shows that unchanged parts were not sent.
        QVERIFY(rig.sent.size() < 20);
    }

    void differential_stops_when_the_meter_runs_another_image()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.3.0.12");
        const QByteArray old_image = firmware_image(600, 7);
        QByteArray new_image = old_image;
        new_image[10] = 'x';
        // The device gets an image built with another argument than the old file, so the changes
        // would be applied to the wrong base. The page must notice this before anything is
        // installed.
        rig.device.target(0).image = sbytes(firmware_image(600, 8));
        // Service access is not set here: this entry point starts without the file button and its
        // gate.
        rig.page.update_fw_differencial(rig.file("o.bin", old_image), rig.file("n.bin", new_image), false);
        rig.page.proceed_firmwaring();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page.transmitt(), wait_ms);
        // The update ends after two commands, and nothing follows once the mismatch is known.
        QCOMPARE(rig.sent.size(), 2);
        QVERIFY(rig.page.log_text().contains("не совпадает"));
        QCOMPARE(rig.device.target(0).installs, 0);
    }

    void differential_archive_unpacks_into_a_temporary_folder()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.3.0.12");
        rig.page.set_using_service_password_update_fw(true);
        const QByteArray old_image = firmware_image(900, 9);
        QByteArray new_image = old_image;
        new_image[500] = char(~new_image.at(500));
        rig.device.target(0).image = sbytes(old_image);
        const QString archive = rig.dir.filePath("kx7401.2bin");
        // The new image is put first in the archive, so taking the first entry for the old one
        // would fail the comparison with the device. The page has to tell the two apart by
        // something other than their order.
        QVERIFY(write_zip(archive, {{"kx3174_a.bin", new_image}, {"kx3173_a.bin", old_image}}));
        FirmwareRig::choose(archive);
        file_button(rig.page)->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QCOMPARE(rig.image(0), new_image);
        // No folder named after the archive may remain, neither beside it nor next to the program.
        QVERIFY(!QDir(rig.dir.filePath("kx7401")).exists());
        QVERIFY(!QDir(QCoreApplication::applicationDirPath() + "/kx7401").exists());
    }

    void refused_files_send_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("log");
        QTest::newRow("empty image") << "empty.bin" << QByteArray() << "не читается или пуст";
        QTest::newRow("not an archive") << "bad.2bin" << QByteArray("no zip") << "Ошибка при распаковке *.2bin файла";
        // The content is a plain image, yet the upper-case suffix sends it to the unpacking step,
        // which fails on it.
        QTest::newRow("capital suffix is an archive")
            << "FW.BIN" << firmware_image(100) << "Ошибка при распаковке *.2bin файла";
    }
    void refused_files_send_nothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, log);
        FirmwareRig rig;
        rig.page.set_using_service_password_update_fw(true);
        FirmwareRig::choose(rig.file(name, content));
        file_button(rig.page)->click();
        // There is no final event to wait for when nothing should happen, so the pending queue is
        // run dry before the list of commands is checked for being empty.
        QVERIFY(run_queued_chain()); // what is on its way has come
        QVERIFY(rig.sent.isEmpty());
        QVERIFY2(rig.page.log_text().contains(log), qPrintable(rig.page.log_text()));
        QVERIFY(!rig.page.transmitt());
        QVERIFY(!rig.tabs_locked);
        QVERIFY(file_button(rig.page)->isEnabled());
    }

    // The device's check refuses the image: the update ends with the failure box, the device is not restarted, no
    // finished progress is shown and the tabs come back.
    void refused_image_ends_without_restart_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("log");
        QTest::newRow("Kestorfix check") << int(widget_update_fw::mode_kestorfix)
                                         << "Ошибка обновления. Код результата обновления: 133";
        QTest::newRow("block mode verify") << int(widget_update_fw::mode_block) << "Ошибка обновления. код: 0x85";
        // The differential update is not chosen by the check box; -1 is this test's own mark for
        // it.
        QTest::newRow("differential check") << -1 << "Ошибка обновления. Код результата обновления: 133";
    }
    void refused_image_ends_without_restart()
    {
        QFETCH(int, mode);
        QFETCH(QString, log);
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        // The device answers its next check with 0x85, which is 133 in decimal: two of the logs
        // show it in decimal and the block mode log in hex.
        rig.device.failNextCheck(0x85);
        // The old file is taken from the device itself, so the comparison of the running image
        // passes and the refusal comes from the final check.
        const QByteArray old_image = rig.image(0);
        if (mode < 0) {
            QByteArray new_image = old_image;
            new_image[100] = char(~new_image.at(100));
            rig.page.update_fw_differencial(rig.file("o.bin", old_image), rig.file("n.bin", new_image), true);
            rig.page.proceed_firmwaring();
        } else {
            rig.page.findChild<QCheckBox *>("chkUseKestorfix")->setChecked(mode == widget_update_fw::mode_kestorfix);
            FirmwareRig::choose(rig.file("fw.bin", firmware_image(200)));
            file_button(rig.page)->click();
        }
        // Either outcome ends the wait, so an update that wrongly succeeds fails quickly on the
        // checks below and not by timeout.
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects > 0 || !rig.page.transmitt(), wait_ms);
        QVERIFY(run_queued_chain()); // what is on its way has come
        QVERIFY2(rig.page.log_text().contains(log), qPrintable(rig.page.log_text()));
        QCOMPARE(rig.disconnects, 0);
        QCOMPARE(rig.device.target(0).installs, 0);
        QCOMPARE(rig.device.target(0).restarts, 0);
        QCOMPARE(rig.image(0), old_image);
        QVERIFY(!rig.sent.contains(firmware_command_bytes(FW_CMD_REBOOT)));
        QVERIFY(!rig.sent.last().endsWith(char(0xC0)));
        QCOMPARE(rig.page.progress(), 0);
        QVERIFY(!rig.page.transmitt());
        QVERIFY(!rig.tabs_locked);
        QVERIFY(file_button(rig.page)->isEnabled());
        QVERIFY(!MessageBoxes::shown().isEmpty());
        QCOMPARE(MessageBoxes::shown().last().kind, MessageBoxes::Kind::Critical);
        // The box must begin with the same text as the log, including the code.
        QVERIFY(MessageBoxes::shown().last().text.startsWith(log));
    }

    // An image shorter than one block or longer than the update area is refused before anything is sent, by
    // every start, and the tabs and the buttons come back; one block is enough.
    void image_size_out_of_range_is_refused_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("module");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        const int kx = widget_update_fw::mode_kestorfix;
        const int block = widget_update_fw::mode_block;
        // One byte over the limit, so the upper bound itself is tested and not just some large
        // size.
        const int too_long = int(MAX_IMAGE_SIZE) + 1;
        QTest::newRow("1 byte, Kestorfix") << kx << false << false << 1 << false;
        QTest::newRow("2 bytes, block mode") << block << false << false << 2 << false;
        QTest::newRow("59 bytes, block mode") << block << false << false << 59 << false;
        QTest::newRow("79 bytes, Kestorfix") << kx << false << false << 79 << false;
        // 219 is one byte short of the module's 220-byte block, as 79 is for the 80-byte block of
        // the main controller.
        QTest::newRow("219 bytes, NB-Fi module") << kx << true << false << 219 << false;
        QTest::newRow("2 bytes, automatic start") << kx << false << true << 2 << false;
        QTest::newRow("past 2 MiB, Kestorfix") << kx << false << false << too_long << false;
        QTest::newRow("past 2 MiB, block mode") << block << false << false << too_long << false;
        QTest::newRow("80 bytes, Kestorfix") << kx << false << false << 80 << true;
        QTest::newRow("80 bytes, block mode") << block << false << false << 80 << true;
    }
    void image_size_out_of_range_is_refused()
    {
        QFETCH(int, mode);
        QFETCH(bool, module);
        QFETCH(bool, automatic);
        QFETCH(int, size);
        QFETCH(bool, accepted);
        FirmwareRig rig(module ? DEVICE_NBFI_MODULE : DEVICE_METER);
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        rig.page.findChild<QCheckBox *>("chkUseKestorfix")->setChecked(mode == widget_update_fw::mode_kestorfix);
        const QByteArray image = firmware_image(size, 11);
        const QString path = rig.file("fw.bin", image);
        if (automatic) {
            // The automatic start goes round the file button, so the size check has to hold on
            // this path too.
            rig.page.update_fw_emmidiatley(path, true);
            rig.page.proceed_firmwaring();
        } else {
            FirmwareRig::choose(path);
            file_button(rig.page)->click();
        }
        const int target = module ? 3 : 0;
        if (accepted) {
            QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
            QCOMPARE(rig.image(target), image);
            return;
        }
        QVERIFY(run_queued_chain()); // what is on its way has come
        // The message argument can be evaluated even when the check passes, and first() must not
        // be called on an empty list, hence the second test.
        QVERIFY2(rig.sent.isEmpty(), rig.sent.isEmpty() ? "" : rig.sent.first().toHex().constData());
        QVERIFY2(rig.page.log_text().contains("Недопустимый размер файла прошивки: " + QString::number(size)),
                 qPrintable(rig.page.log_text()));
        QVERIFY(!rig.page.transmitt());
        QVERIFY(!rig.tabs_locked);
        QVERIFY(file_button(rig.page)->isEnabled());
        QCOMPARE(rig.device.target(target).installs, 0);
    }

    // One missing answer leads to a reconnect and a repeat of the last command; a second one in a
    // row ends the update.
    void two_missing_answers_stop_the_update()
    {
        FirmwareRig rig;
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_using_service_password_update_fw(true);
        rig.drop_answers = 1;
        FirmwareRig::choose(rig.file("fw.bin", firmware_image(200)));
        file_button(rig.page)->click();
        // The timeout is reported by hand, standing in for the link, so the case does not have to
        // wait for a real one.
        rig.page.no_answer_from_meter();
        QCOMPARE(rig.reconnects, 1);
        // The reconnect confirms the meter and the page sends its last command again; no answer again.
        rig.drop_answers = 1;
        rig.page.proceed_firmwaring();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent.size(), 2, wait_ms);
        // The repeat must be byte for byte the command that got no answer, and the update still
        // counts as running after it.
        QCOMPARE(rig.sent.at(1), rig.sent.at(0));
        QVERIFY(rig.page.transmitt());
        rig.page.no_answer_from_meter();
        QVERIFY(rig.page.log_text().contains("Таймаут. Проверьте связь"));
        // The page asks for the disconnect after 100 ms, and by then it has already left the
        // transmitting state and released the tabs.
        QCOMPARE(rig.disconnect_timer_ms, 100);
        QVERIFY(!rig.page.transmitt());
        QVERIFY(!rig.tabs_locked);
    }

    void file_button_keeps_the_service_access_gate()
    {
        FirmwareRig rig;
        QVERIFY(!file_button(rig.page)->isEnabled());
        rig.page.set_version_communication_soft_raw("7.4.0.1");
        rig.page.set_crc_bootloader(hex("1234"));
        QVERIFY(!file_button(rig.page)->isEnabled());
        rig.page.set_using_service_password_update_fw(true);
        QVERIFY(file_button(rig.page)->isEnabled());
        rig.page.set_version_communication_soft_raw("3.9.6.2");
        rig.page.set_crc_bootloader(hex("34E0"));
        QVERIFY(!file_button(rig.page)->isEnabled());
        // isHidden() asks whether the button itself was hidden, so it gives the right answer even
        // when the page is not on screen, where isVisible() would be false.
        QVERIFY(!rig.page.findChild<QPushButton *>("btnBootloader")->isHidden());
        // The NB-Fi module page needs no service access.
        FirmwareRig module(DEVICE_NBFI_MODULE);
        QVERIFY(file_button(module.page)->isEnabled());
    }

    void disconnect_resets_the_page()
    {
        FirmwareRig rig;
        rig.page.set_using_service_password_update_fw_metering_chip(true);
        auto *chooser = rig.page.findChild<QComboBox *>("cmbChooseFwType");
        // Moves the chooser off its first entry, or the reset to index 0 would prove nothing.
        chooser->setCurrentIndex(2);
        rig.page.slot_disconnect();
        QCOMPARE(chooser->currentIndex(), 0);
        QCOMPARE(rig.page.get_index_bootloader(), uint16_t(1));
        QVERIFY(rig.page.log_text().isEmpty());
        FirmwareRig module(DEVICE_NBFI_MODULE);
        module.page.slot_disconnect();
        // The reset returns a meter page to the first entry of the chooser, but a module page must
        // keep its own controller.
        QCOMPARE(module.page.get_controller(), MC_NBFI_MODULE);
    }
};

} // namespace tst_widget_update_fw

KESTOR_TEST_MAIN(tst_widget_update_fw::TestWidgetUpdateFw)
#include "tst_widget_update_fw.moc"
