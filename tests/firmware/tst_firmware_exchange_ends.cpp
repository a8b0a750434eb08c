// How every firmware update ends, for each way of writing an image: a refusal in band (at the header, at a block,
// at the apply), a refusal of the DLMS set, an answer that comes after the answer time, "Стоп" and a new start
// before the stopped command's answer came, and a lost link. Success is shown only after the device confirmed the
// image; every other end names the step that failed, gives the tabs back and sends nothing more.

#include "firmware_rig.h"
#include "support/timer_steps.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace tst_firmware_exchange_ends {

using namespace fw_packets;
using metersim::FirmwareResponder;

namespace {

constexpr int wait_ms = 30000;
// Short enough for a quick test, long enough for the simulated device on a loaded machine.
constexpr int answer_time_ms = 1000;

enum Mode
{
    Block,
    Kestorfix,
    Differential,
    Bootloader,
    Module,
};

enum Case
{
    RefuseHeader,
    RefuseBlock,
    RefuseApply,
    RefuseDlms,
    LateThenResend,
    StopStartLate,
    LinkLost,
};

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

struct Run
{
    explicit Run(Mode m) : mode(m), rig(std::make_unique<FirmwareRig>(m == Module ? DEVICE_NBFI_MODULE : DEVICE_METER))
    {
        widget_update_fw &page = rig->page;
        page.set_answer_time_ms(answer_time_ms);
        page.set_version_communication_soft_raw(m == Bootloader ? "3.9.6.2" : "7.4.0.1");
        page.set_using_service_password_update_fw(true);
        page.findChild<QCheckBox *>("chkUseKestorfix")->setChecked(m != Block);
        target = m == Module ? 3 : 0;
        switch (m) {
        case Block:
            image = firmware_image(250, 21);
            break;
        case Differential:
            old_image = firmware_image(2000, 22);
            image = old_image;
            for (int i = 300; i < 420; ++i)
                image[i] = char(~image.at(i));
            image[1500] = char(~image.at(1500));
            rig->device.target(0).image = sbytes(old_image);
            break;
        case Bootloader:
            image = firmware_image(400, 23);
            page.set_crc_bootloader(hex("34E0"));
            break;
        default:
            image = firmware_image(1000, 24);
            break;
        }
        path = rig->file(m == Bootloader ? "boot.btr" : "fw.bin", image);
    }

    void start()
    {
        widget_update_fw &page = rig->page;
        switch (mode) {
        case Differential:
            page.update_fw_differencial(rig->file("kx8201_old.bin", old_image), rig->file("kx8301_new.bin", image),
                                        true);
            page.proceed_firmwaring();
            break;
        case Bootloader:
            FirmwareRig::choose(path);
            page.findChild<QPushButton *>("btnBootloader")->click();
            break;
        default:
            FirmwareRig::choose(path);
            page.findChild<QPushButton *>("pushButton_file_fw_update")->click();
            break;
        }
    }

    QByteArray installed() const
    {
        return mode == Bootloader ? qbytes(rig->device.target(0).bootloader) : rig->image(target);
    }
    int installs() const { return rig->device.target(target).installs; }

    // A command in the middle of the transfer, whose answer a case holds back.
    FirmwareResponder::CommandMatch mid_command() const
    {
        switch (mode) {
        case Block:
            return FirmwareResponder::matchPrefix({0xEF, 0x31, 0xFF, 0x01, 0x00});
        case Differential:
            return FirmwareResponder::matchPrefix({0xD5});
        case Module:
            return FirmwareResponder::matchOperation(0x60, 220);
        default:
            return FirmwareResponder::matchOperation(0x60, 80);
        }
    }

    // The command held back after a start again. The indexed updates of the meter (Kestorfix) and of the NB-Fi
    // module resume after the last block the device took: the block held before does not go out again, the next
    // block written does.
    FirmwareResponder::CommandMatch mid_command_again() const
    {
        if (mode == Kestorfix || mode == Module)
            return FirmwareResponder::matchOperation(0x60);
        return mid_command();
    }

    Mode mode;
    std::unique_ptr<FirmwareRig> rig;
    QByteArray image;
    QByteArray old_image;
    QString path;
    int target = 0;
};

// One block in flight at a time: after the last start, the blocks go out in order, each one again or the next.
bool blocks_in_order(const QList<QByteArray> &sent)
{
    int last = -1;
    for (const QByteArray &c : sent) {
        if (c == hex("EF30"))
            last = -1;
        if (c.size() < 5 || !c.startsWith(hex("EF31FF")))
            continue;
        const int index = uint8_t(c.at(3)) | (uint8_t(c.at(4)) << 8);
        if (index != last && index != last + 1)
            return false;
        last = index;
    }
    return true;
}

bool reboot_sent(const FirmwareRig &rig)
{
    return rig.sent.contains(firmware_command_bytes(FW_CMD_REBOOT)) ||
           rig.sent.contains(firmware_command_bytes(FW_CMD_CHIP_REBOOT));
}

// The DLMS client's part when the page gives a command up: its answer is dropped, and the page told so; `abandoned`
// counts the commands given up.
void drop_abandoned_answers(FirmwareRig &rig, int &abandoned)
{
    QObject::connect(&rig.page, &widget_update_fw::signal_abandon_request, &rig.page, [&rig, &abandoned] {
        ++abandoned;
        rig.lose_held();
        rig.post([&rig] { rig.page.abandoned_request_ended(); });
    });
}

} // namespace

class TestFirmwareExchangeEnds : public QObject
{
    Q_OBJECT

    // The device confirmed the image: it is installed, the reconnect box is shown, the tabs are back.
    static void verify_success(Run &run)
    {
        FirmwareRig &rig = *run.rig;
        QTRY_VERIFY_WITH_TIMEOUT(rig.disconnects == 1, wait_ms);
        QCOMPARE(run.installed(), run.image);
        QCOMPARE(run.installs(), 1);
        QCOMPARE(rig.device.target(run.target).counterGaps, 0);
        QVERIFY(blocks_in_order(rig.sent));
        QVERIFY(!rig.page.transmitt());
        QVERIFY(!rig.tabs_locked);
        QCOMPARE(MessageBoxes::shown().last().title, QStringLiteral("Переподключение"));
    }

    // The update ended without success: the box names what failed, nothing is installed or restarted, nothing is
    // sent afterwards and the tabs are back.
    static void verify_failure(Run &run, const QString &named)
    {
        FirmwareRig &rig = *run.rig;
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page.transmitt(), wait_ms);
        const int sent = rig.sent.size();
        QVERIFY(run_queued_chain()); // what is on its way has come
        QCOMPARE(rig.sent.size(), sent);
        QCOMPARE(rig.disconnects, 0);
        QCOMPARE(run.installs(), 0);
        QVERIFY(!reboot_sent(rig));
        QVERIFY(!rig.tabs_locked);
        QVERIFY(!MessageBoxes::shown().isEmpty());
        const MessageBoxes::Record box = MessageBoxes::shown().last();
        QCOMPARE(box.kind, MessageBoxes::Kind::Critical);
        QVERIFY2(box.text.contains(named), qPrintable(box.text));
        QVERIFY2(rig.page.log_text().contains(named.section(QLatin1Char('\n'), 0, 0)), qPrintable(rig.page.log_text()));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Info_Requesting_Data>();
        QDir().mkpath(USPD_Helper::get_path_for_updates());
    }

    // A stale answer comes first ("Стоп" at the reset, a new start, then the stopped reset's answer): the answers
    // stay matched to their packets, so the check of the running image still runs, and on a meter that runs
    // another image than the update's old one the update stops before anything is written.
    void differential_check_survives_a_stale_answer()
    {
        MessageBoxes::clear();
        Run run{Differential};
        FirmwareRig &rig = *run.rig;
        rig.device.target(0).image = sbytes(firmware_image(2000, 99));
        rig.hold_answer = [](const QByteArray &c) { return c == hex("D5"); };
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.held.isEmpty(), wait_ms);
        rig.page.slot_stop_reading();
        run.start();
        QTRY_COMPARE_WITH_TIMEOUT(rig.sent.size(), 2, wait_ms);
        rig.release();
        verify_failure(run, QStringLiteral("Прошивка счетчика не совпадает с исходной прошивкой обновления"));
        // Reset, reset again, the range query: nothing written, no check and restart.
        QCOMPARE(rig.sent.size(), 3);
        QVERIFY(!rig.page.log_text().contains("Применение прошивки"));
    }

    // "Стоп" while a command's answer is still due on the meter's link: the page tells the DLMS client, which drops
    // that answer and says so; the update started again then takes its own first answer instead of dropping it as
    // the stopped command's, and runs to the end. The NB-Fi module's update does not go through the DLMS client
    // and tells it nothing.
    void a_stopped_command_dropped_by_the_client_is_not_owed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("block") << int(Block);
        QTest::newRow("Kestorfix") << int(Kestorfix);
        QTest::newRow("bootloader") << int(Bootloader);
        QTest::newRow("NB-Fi module") << int(Module);
    }
    void a_stopped_command_dropped_by_the_client_is_not_owed()
    {
        QFETCH(int, mode);
        MessageBoxes::clear();
        Run run{Mode(mode)};
        FirmwareRig &rig = *run.rig;
        const bool module = mode == Module;
        int abandoned = 0;
        drop_abandoned_answers(rig, abandoned);
        const FirmwareResponder::CommandMatch mid = run.mid_command();
        rig.hold_answer = [mid](const QByteArray &c) { return mid(sbytes(c)); };
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.held.isEmpty(), wait_ms);
        QCOMPARE(abandoned, 0);
        rig.page.slot_stop_reading();
        QCOMPARE(abandoned, module ? 0 : 1);
        const int sent = rig.sent.size();
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(rig.sent.size() > sent, wait_ms);
        if (module)
            rig.release();
        verify_success(run);
        QCOMPARE(rig.reconnects, 0);
        QCOMPARE(abandoned, module ? 0 : 1);
    }

    // "Стоп" and a new start, two or three times in a row, each before the stopped command's answer came. On the
    // meter's link the late answers come, in order, ahead of the new start's own: each is dropped, no command
    // leaves before the answer of the one before it came, and the update ends with the image the device confirmed.
    // Or the DLMS client drops each late answer and says so: none ever comes, and the new start goes on at once.
    // The NB-Fi module's answers come over the cloud link, which keeps no order: a late one comes after the new
    // start's own answers, or is lost; the client is told nothing.
    void several_stopped_commands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("stops");
        QTest::addColumn<bool>("dropped");
        const char *names[] = {"block", "Kestorfix", "differential", "bootloader", "NB-Fi module"};
        // The differential update goes on (proceed_firmwaring) only once the window has checked the meter's
        // serial number, on the same link or a new one: on the meter's link that answer comes after every late
        // one, so no late answer is still due when a start again sends its first command. The rig goes on at once;
        // late answers after that would be a sequence the page never meets: no such rows.
        for (Mode m : {Block, Kestorfix, Differential, Bootloader, Module})
            for (int stops : {2, 3}) {
                if (m != Differential)
                    QTest::addRow("%s, %d owed, late answers first", names[m], stops) << int(m) << stops << false;
                QTest::addRow("%s, %d owed, never come", names[m], stops) << int(m) << stops << true;
            }
    }
    void several_stopped_commands()
    {
        QFETCH(int, mode);
        QFETCH(int, stops);
        QFETCH(bool, dropped);
        MessageBoxes::clear();
        Run run{Mode(mode)};
        FirmwareRig &rig = *run.rig;
        const bool module = mode == Module;
        int abandoned = 0;
        if (dropped)
            drop_abandoned_answers(rig, abandoned);
        int holds = 0;
        auto hold = [&rig, &holds](const FirmwareResponder::CommandMatch &match) {
            rig.hold_answer = [match, &holds](const QByteArray &c) {
                const bool hold = match(sbytes(c));
                holds += hold ? 1 : 0;
                return hold;
            };
        };
        hold(run.mid_command());
        run.start();
        QTRY_VERIFY_WITH_TIMEOUT(holds == 1, wait_ms);
        for (int i = 0; i < stops; ++i) {
            rig.page.slot_stop_reading();
            QVERIFY(!rig.page.transmitt());
            QVERIFY(!rig.tabs_locked);
            if (dropped && module)
                rig.lose_held();
            rig.given_up();
            const int sent = rig.sent.size();
            const bool hold_again = i + 1 < stops && dropped;
            if (hold_again)
                hold(run.mid_command_again());
            run.start();
            QTRY_VERIFY_WITH_TIMEOUT(rig.sent.size() > sent, wait_ms);
            if (hold_again)
                QTRY_VERIFY_WITH_TIMEOUT(holds == i + 2, wait_ms);
        }
        if (!dropped)
            rig.release();
        verify_success(run);
        QCOMPARE(rig.reconnects, 0);
        QCOMPARE(abandoned, dropped && !module ? stops : 0);
        QVERIFY(rig.held.isEmpty());
        QCOMPARE(rig.overlaps, 0);
    }

    void every_end_is_told_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kase");
        QTest::addColumn<QString>("named");
        const char *names[] = {"block", "Kestorfix", "differential", "bootloader", "NB-Fi module"};
        struct Row
        {
            Mode mode;
            Case kase;
            const char *row;
            QString named;
        };
        const QList<Row> rows = {
            {Block, RefuseHeader, "refused start", "Шаг: начало загрузки прошивки. Код результата: 1"},
            {Block, RefuseBlock, "block refused again and again", "Шаг: запись блока 2. Код результата: 6"},
            {Block, RefuseApply, "refused verify", "Ошибка обновления. код: 0x85"},
            {Block, RefuseDlms, "set refused", "Шаг: запись блока 1. Ошибка: доступ запрещен (код 3)"},
            {Kestorfix, RefuseHeader, "refused header", "Шаг: запись заголовка. Код результата: 2"},
            {Kestorfix, RefuseBlock, "refused block",
             "Шаг: запись блока данных (индекс 4, адрес 0x50). Код результата: 1"},
            {Kestorfix, RefuseApply, "refused check", "Ошибка обновления. Код результата обновления: 133"},
            {Kestorfix, RefuseDlms, "set refused", "Шаг: запись заголовка. Ошибка: временный сбой (код 2)"},
            {Differential, RefuseHeader, "refused header", "Шаг: запись заголовка. Код результата: 1"},
            {Differential, RefuseBlock, "refused write",
             "Шаг: запись блока данных (индекс 4, адрес 0x12c). Код результата: 1"},
            {Differential, RefuseApply, "refused check", "Ошибка обновления. Код результата обновления: 133"},
            {Differential, RefuseDlms, "set refused", "Шаг: сброс индекса обновлений. Ошибка: доступ запрещен (код 3)"},
            {Bootloader, RefuseHeader, "refused header", "Шаг: запись заголовка. Код результата: 2"},
            {Bootloader, RefuseBlock, "refused counter",
             "Шаг: запись блока данных (индекс 4, адрес 0x50). Код результата: 128"},
            {Bootloader, RefuseApply, "refused apply", "Ошибка применения обновления бутлоадера. Код результата: 133"},
            {Bootloader, RefuseDlms, "set refused",
             "Шаг: запись блока данных (индекс 4, адрес 0x50). Ошибка: временный сбой (код 2)"},
            {Module, RefuseHeader, "refused header", "Шаг: запись заголовка. Код результата: 2"},
            {Module, RefuseBlock, "refused block",
             "Шаг: запись блока данных (индекс 4, адрес 0xdc). Код результата: 1"},
            {Module, RefuseApply, "refused check", "Ошибка обновления. Код результата обновления: 133"},
        };
        for (const Row &r : rows)
            QTest::addRow("%s, %s", names[r.mode], r.row) << int(r.mode) << int(r.kase) << r.named;
        for (Mode m : {Block, Kestorfix, Differential, Bootloader, Module}) {
            QTest::addRow("%s, late answer, then the resend", names[m]) << int(m) << int(LateThenResend) << QString();
            QTest::addRow("%s, stop, start again, late answer", names[m]) << int(m) << int(StopStartLate) << QString();
            QTest::addRow("%s, link lost", names[m])
                << int(m) << int(LinkLost)
                << QStringLiteral("Связь с устройством потеряна. Прошивка прервана на шаге: ");
        }
    }
    void every_end_is_told()
    {
        QFETCH(int, mode);
        QFETCH(int, kase);
        QFETCH(QString, named);
        MessageBoxes::clear();
        Run run{Mode(mode)};
        FirmwareRig &rig = *run.rig;
        const bool module = mode == Module;
        const uint8_t apply_status = 0x85;
        std::unique_ptr<EndsWithin> given_up;
        switch (Case(kase)) {
        case RefuseHeader:
            if (mode == Block)
                rig.device.refuseInBand(FirmwareResponder::matchPrefix({0xEF, 0x30}), 0x01);
            else
                rig.device.refuseInBand(FirmwareResponder::matchOperation(0x40), mode == Differential ? 0x01 : 0x02);
            break;
        case RefuseBlock:
            if (mode == Block)
                rig.device.refuseInBand(FirmwareResponder::matchPrefix({0xEF, 0x31, 0xFF, 0x02, 0x00}), 0x06, -1);
            else if (mode == Differential)
                rig.device.refuseInBand(FirmwareResponder::matchOperation(0x60), 0x01);
            else
                rig.device.refuseInBand(FirmwareResponder::matchOperation(0x60, module ? 220 : 80),
                                        mode == Bootloader ? 0x80 : 0x01);
            break;
        case RefuseApply:
            if (mode == Block)
                rig.device.refuseInBand(FirmwareResponder::matchPrefix({0xEF, 0x32}), apply_status);
            else if (mode == Bootloader)
                rig.device.refuseInBand(FirmwareResponder::matchPrefix({0xD8}), apply_status);
            else
                rig.device.refuseInBand(FirmwareResponder::matchOperation(0xA0), apply_status);
            break;
        case RefuseDlms:
            if (mode == Block)
                rig.device.refuseOverDlms(FirmwareResponder::matchPrefix({0xEF, 0x31, 0xFF, 0x01, 0x00}), 3);
            else if (mode == Kestorfix)
                rig.device.refuseOverDlms(FirmwareResponder::matchOperation(0x40), 2);
            else if (mode == Differential)
                rig.device.refuseOverDlms(FirmwareResponder::matchPrefix({0xD5}), 3);
            else
                rig.device.refuseOverDlms(FirmwareResponder::matchOperation(0x60, 80), 2);
            break;
        default: {
            // The page's answer time starts as the held command leaves, and so does the test's bound on it: the
            // page gives the command up (a reconnect; the module's update ends) before twice that time.
            const FirmwareResponder::CommandMatch mid = run.mid_command();
            rig.hold_answer = [mid, &given_up, &rig, module](const QByteArray &c) {
                if (!mid(sbytes(c)))
                    return false;
                given_up = std::make_unique<EndsWithin>(answer_time_ms, 2.0, [&rig, module] {
                    return module ? !rig.page.transmitt() : rig.reconnects > 0;
                });
                return true;
            };
            break;
        }
        }

        run.start();

        switch (Case(kase)) {
        case RefuseHeader:
        case RefuseBlock:
        case RefuseApply:
        case RefuseDlms:
            verify_failure(run, named);
            QCOMPARE(rig.device.refusals(), Case(kase) == RefuseBlock && mode == Block ? 3 : 1);
            return;
        case LateThenResend: {
            QTRY_VERIFY_WITH_TIMEOUT(!rig.held.isEmpty(), wait_ms);
            QVERIFY(given_up);
            QVERIFY2(given_up->wait(), qPrintable(given_up->report()));
            const int sent = rig.sent.size();
            if (module) {
                // The module's answer time passes: the update ends; the engineer starts it again, and the late
                // answer comes in the middle of the new exchange.
                verify_failure(run, QStringLiteral("Нет ответа от модуля NB-Fi. Шаг: запись блока данных"));
                run.start();
                QTRY_VERIFY_WITH_TIMEOUT(rig.sent.size() > sent + 2, wait_ms);
                rig.release();
                verify_success(run);
                return;
            }
            // The answer time passes: the page makes the link again; the late answer comes meanwhile, and the
            // meter, back on line, gets the command again.
            QTRY_COMPARE_WITH_TIMEOUT(rig.reconnects, 1, wait_ms);
            QCOMPARE(rig.sent.size(), sent);
            QVERIFY(rig.page.transmitt());
            QVERIFY(rig.tabs_locked || mode == Differential);
            rig.release();
            rig.page.proceed_firmwaring();
            QTRY_VERIFY_WITH_TIMEOUT(rig.sent.size() > sent, wait_ms);
            QCOMPARE(rig.sent.at(sent), rig.sent.at(sent - 1));
            verify_success(run);
            return;
        }
        case StopStartLate: {
            QTRY_VERIFY_WITH_TIMEOUT(!rig.held.isEmpty(), wait_ms);
            rig.page.slot_stop_reading();
            QVERIFY(!rig.page.transmitt());
            QVERIFY(!rig.tabs_locked);
            const int sent = rig.sent.size();
            QVERIFY(run_queued_chain()); // what is on its way has come
            QCOMPARE(rig.sent.size(), sent);
            run.start();
            QTRY_VERIFY_WITH_TIMEOUT(rig.sent.size() > sent, wait_ms);
            rig.release();
            verify_success(run);
            return;
        }
        case LinkLost: {
            QTRY_VERIFY_WITH_TIMEOUT(!rig.held.isEmpty(), wait_ms);
            rig.page.slot_disconnect();
            verify_failure(run, named);
            const int sent = rig.sent.size();
            rig.release();
            QVERIFY(run_queued_chain()); // the late answers have come, and what the page did on them
            QCOMPARE(rig.sent.size(), sent);
            return;
        }
        }
    }
};

} // namespace tst_firmware_exchange_ends

KESTOR_TEST_MAIN(tst_firmware_exchange_ends::TestFirmwareExchangeEnds)
#include "tst_firmware_exchange_ends.moc"
