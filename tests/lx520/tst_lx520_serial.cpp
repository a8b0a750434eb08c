// The LX520 tab over its real serial link (socat pseudo-terminals) against the simulated adapter: the read and
// write queues, the refusals, the reset and a firmware update.

#include "connection/lx520_serial_connector.h"
#include "core/message_boxes.h"
#include "firmware/lx520_fields_wgt.h"
#include "firmware/lx520_wgt.h"
#include "lx520/lx520_test_boxes.h"
#include "firmware/zep_sim_settings.h"
#include "firmware/zip_controller.h"
#include "support/device_sims/lx520_sim.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"
#include "support/zip_writer.h"
#include "dlms/uspd_helper.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace tst_lx520_serial {

namespace {
using Order = QList<int>;

// A line of a read: the link check or a register's query.
bool is_query(const QByteArray &line)
{
    // Lines are compared without their line end. "AT+USER.9=?" counts as a query, while
    // "AT+USER.6=1" or an update packet such as "AT+USER.10=D8" doesn't.
    return line == "AT" || line.endsWith("=?");
}

bool all_queries(const QList<QByteArray> &lines)
{
    // An empty list also gives true, so a test that needs proof of traffic must check for lines
    // separately or run a read first.
    return std::all_of(lines.begin(), lines.end(), is_query);
}

} // namespace

// Joins a real serial connector to the tab through signals, with the simulated adapter at the far
// end of a pseudo-terminal pair. A test acts on the tab or the simulator, waits for the tab's
// queue to go idle, and then compares three records: the lines the adapter received, the values in
// the form and the message boxes. Absence is proved by order, not by a pause: a later read is run,
// and any unwanted line would stand ahead of its lines.
class tst_lx520_serial : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function and
    // each of its data rows, so no row inherits a link, form or box from the one before.
    void initTestCase();
    void init();
    void cleanup();

    void read_sendsTheRowsOfTheVersion_data();
    void read_sendsTheRowsOfTheVersion();
    void read_fillsTheForm();
    void read_codesOutsideTheirList();
    void write_sendsTheRowsAndReportsSuccess_data();
    void write_sendsTheRowsAndReportsSuccess();
    void write_refusesValuesThatBreakACommand_data();
    void write_refusesValuesThatBreakACommand();
    void write_withoutHeartbeat_isRefused();
    void reset_readsAgain();
    void secrets_neverReachTheExchangeLog();
    void update_writesTheImage();
    void update_failedCheck_reportsTheCode();
    void offer_data();
    void offer();
    void offer_damagedArchive_isReported_data();
    void offer_damagedArchive_isReported();
    void noAnswer_endsTheExchangeAndGivesTheButtonsBack_data();
    void noAnswer_endsTheExchangeAndGivesTheButtonsBack();
    void update_emptyFile_isRefusedBeforeTheLink();
    void read_linesBeforeTheAnswerAreDropped_data();
    void read_linesBeforeTheAnswerAreDropped();
    void update_endsWithTheAdaptersAnswer_data();
    void update_endsWithTheAdaptersAnswer();
    void read_refusedRegister_fillsNothingAndGoesOn_data();
    void read_refusedRegister_fillsNothingAndGoesOn();

private:
    void open_link(int major, int minor);
    void wait_idle();
    void read_again();

    // Created in this order by init() and released in the reverse order by cleanup(): the
    // simulator and the connector each use one end of the pair, so the pair has to outlive both.
    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<Lx520Sim> sim;
    std::unique_ptr<LX520SerialConnector> link;
    std::unique_ptr<LX520Wgt> tab;
};

void tst_lx520_serial::initTestCase()
{
    // Tests can't wait for a person to close a box. Boxes are read back through shown(), and
    // questions are answered with the value given to set_answer().
    MessageBoxes::set_automatic(true);
}

void tst_lx520_serial::init()
{
    MessageBoxes::clear();
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<Lx520Sim>();
    QVERIFY(sim->open(pty->end_b()));
    link = std::make_unique<LX520SerialConnector>(pty->end_a());
    link->set_periods(5000, 100);
    tab = std::make_unique<LX520Wgt>();
    // The wiring is a loop: the tab's requests go to the link, and what the link receives comes
    // back to the tab, which then sends its next request.
    connect(link.get(), &LX520SerialConnector::data_from_lx520_recieved, tab.get(), &LX520Wgt::data_from_lx520_read);
    // Qt calls direct slots in the order they were connected, so the tab learns that it is
    // connected before the read starts. Keep these two lines in this order.
    connect(link.get(), &LX520SerialConnector::display_connected, tab.get(), &LX520Wgt::lx520_connected);
    connect(link.get(), &LX520SerialConnector::display_connected, tab.get(), &LX520Wgt::read_lx520_info);
    connect(link.get(), &DeviceConnector::signal_disconnect, tab.get(), &LX520Wgt::lx520_disconnected);
    connect(tab.get(), &LX520Wgt::request_lx520_data, link.get(), &LX520SerialConnector::send_data);
    // Lets the tab close the link itself, as it does at the end of an update. Without this
    // connection the checks that the link has dropped would time out.
    connect(tab.get(), &LX520Wgt::disconnect_from_lx520, link.get(), &LX520SerialConnector::disconnect_from_device);
}

void tst_lx520_serial::cleanup()
{
    // The tab goes first. Qt removes its connections with it, so anything the link signals while
    // closing no longer reaches a form.
    tab.reset();
    link.reset();
    sim.reset();
    pty.reset();
    MessageBoxes::clear();
}

void tst_lx520_serial::open_link(int major, int minor)
{
    // The version has to be set before connecting, because the read that starts on connection
    // picks its registers by the version the adapter reports.
    sim->set_version(major, minor);
    link->connect_to_device();
    // Connecting has already started the queue, so this waits for the end of that first read, and
    // tests begin with a filled form.
    wait_idle();
}

void tst_lx520_serial::wait_idle()
{
    // Passes at once when the queue is idle, so the job must already be running when this is
    // called. The macro waits up to five seconds, and on failure it returns from this helper only,
    // not from the calling test.
    QTRY_VERIFY(!tab->is_queue_running());
}

// A read from the tab, to its end: whatever the tab sent before it reached the adapter ahead of the read's lines, so
// a check that the tab sent nothing waits for this rather than for a time.
void tst_lx520_serial::read_again()
{
    tab->read_button()->click();
    // Without this check a click that started nothing would leave the queue idle, and wait_idle()
    // would pass without any read.
    QVERIFY(tab->is_queue_running());
    wait_idle();
}

void tst_lx520_serial::read_sendsTheRowsOfTheVersion_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<Order>("registers");
    // AT (-1), then the registers of the rows 14, 1, 3, 5, 6, 10, 8, 11 [17, 16, 19, 18] [2, 4, 7, 9, 20, 21, 22].
    const Order base{-1, 9, 0, 1, 2, 3, 7, 4, 5};
    // Table row 17 is parameter 16 and row 16 is parameter 17, so the rows 17, 16, 19, 18 come out
    // as the registers 16, 17, 13, 12.
    const Order since165{16, 17, 13, 12};
    const Order since175{20, 21, 23, 24, 14, 11, 18};
    QTest::newRow("1.64") << 1 << 64 << base;
    QTest::newRow("1.70") << 1 << 70 << base + since165;
    QTest::newRow("1.75") << 1 << 75 << base + since165 + since175;
    // Minor 0 is below 65 and 75, yet the full list of 20 entries is expected. The case fails if
    // the minor number is compared without looking at the major one first.
    QTest::newRow("2.0") << 2 << 0 << base + since165 + since175;
}

void tst_lx520_serial::read_sendsTheRowsOfTheVersion()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(Order, registers);
    // The spy has to exist before the link opens, since the signal comes during the first read.
    // Exactly one emission is expected, and it enables the button.
    QSignalSpy gate(tab.get(), &LX520Wgt::sgn_enable_update_fw_button);
    QVERIFY(gate.isValid());
    open_link(major, minor);
    QCOMPARE(sim->register_order(), registers);
    QCOMPARE(gate.count(), 1);
    QCOMPARE(gate.at(0).at(0).toBool(), true);
    QCOMPARE(tab->get_version().major, int16_t(major));
    QCOMPARE(tab->get_version().minor, int16_t(minor));
}

void tst_lx520_serial::read_fillsTheForm()
{
    // One answer arrives in two pieces; the link puts it together.
    sim->split_next_answer(3, 40);
    open_link(1, 80);
    QVERIFY(tab->read_button()->isEnabled());
    LX520FieldsWgt *form = tab->fields();
    const Settings_External_Module sim1 = form->get_2g_settings();
    QCOMPARE(sim1.apn, QStringLiteral("internet"));
    QCOMPARE(sim1.login, QStringLiteral("user1"));
    QCOMPARE(sim1.password, QStringLiteral("secret1"));
    QCOMPARE(sim1.server, QStringLiteral("127.0.0.1"));
    QCOMPARE(sim1.port, uint16_t(4059));
    // The interval is an optional value that is empty when the field holds no valid number, so it
    // may be dereferenced only where a valid one is known to have been read.
    QCOMPARE(*sim1.heartbeat_interval, uint16_t(10));
    const Settings_External_Module sim2 = form->get_settings_sim2();
    QCOMPARE(sim2.apn, QStringLiteral("internet2"));
    QCOMPARE(sim2.password, QStringLiteral("secret2"));
    QCOMPARE(sim2.auth_type, AUTH_CHAP);
    QCOMPARE(sim2.network_type_4g_2g, NETWORK_4G_2G_4G);
    QCOMPARE(form->get_local_port_tcp_server(), uint16_t(10022));
    QCOMPARE(form->get_rs485_baudrate(), 4);
    QCOMPARE(form->get_zep_work_mode(), int(ZEP_CLIENT_OFF));
    // Code 12 is the rate 3200, which the form shows.
    QCOMPARE(form->get_bitrate(), DBPSK_3200_PROT_D);
    // The form gives the rate both as its enum item and as the adapter's own code. The code is
    // what a write sends back in register 18.
    QCOMPARE(form->get_bitrate_code(), 12);
    QCOMPARE(form->get_frequency(), 868800000u);
    QCOMPARE(tab->version_text(), QStringLiteral("KESTOR ZEP-1 v1.80"));
    QCOMPARE(tab->frequency_plan_text(), QStringLiteral("Kz"));
    QCOMPARE(tab->zep_number_text(), QStringLiteral("123456"));
    QVERIFY(sim->answers().size() >= 2);
}

void tst_lx520_serial::read_codesOutsideTheirList()
{
    // Both values are moved away from what the bad codes could fall back to, so that a kept
    // selection can be told from a reset one later in the test.
    sim->set_value(3, "1"); // SIM 1 authentication CHAP
    sim->set_value(7, "1"); // SIM 2 in use
    open_link(1, 70);
    QCOMPARE(tab->fields()->get_2g_settings().auth_type, AUTH_CHAP);
    QCOMPARE(tab->fields()->get_2g_settings().active_sim, SIM_2);
    // Numbers that name no item, also once cut to a byte (258 would be NONE, 257 SIM 2): the authentication type
    // keeps its selection and the SIM list is left without a current item.
    sim->set_value(3, "258");
    sim->set_value(7, "257");
    // The read is repeated on the same link and form, without a reconnect, so CHAP and SIM 2 are
    // still selected when the bad numbers arrive.
    tab->read_button()->click();
    wait_idle();
    QCOMPARE(tab->fields()->get_2g_settings().auth_type, AUTH_CHAP);
    // With no current item in the list the getter gives SIM_1, so this value shows that SIM 2 was
    // not selected again by the 257.
    QCOMPARE(tab->fields()->get_2g_settings().active_sim, SIM_1);
}

void tst_lx520_serial::write_sendsTheRowsAndReportsSuccess_data()
{
    QTest::addColumn<int>("minor");
    QTest::addColumn<Order>("registers");
    // Rows 1, 3, 5, 6, 10, 8, 11 [17, 16, 19], 13 [2, 4, 7, 9, 22].
    QTest::newRow("1.60") << 60 << Order{0, 1, 2, 3, 7, 4, 5, 6};
    // A write has no link check and leaves out the registers 9, 12, 14 and 11, which are only
    // queried. Register 6 comes after 16, 17 and 13 here, and in 1.80 it still precedes the newer
    // registers 20 to 24 and 18, so it is not simply the last line.
    QTest::newRow("1.70") << 70 << Order{0, 1, 2, 3, 7, 4, 5, 16, 17, 13, 6};
    QTest::newRow("1.80") << 80 << Order{0, 1, 2, 3, 7, 4, 5, 16, 17, 13, 6, 20, 21, 23, 24, 18};
}

void tst_lx520_serial::write_sendsTheRowsAndReportsSuccess()
{
    QFETCH(int, minor);
    QFETCH(Order, registers);
    open_link(1, minor);
    tab->fields()->set_APN_SideSIM(QStringLiteral("apn.new"));
    tab->fields()->set_password_SideSIM(QStringLiteral("p@ss word"));
    tab->fields()->set_heartbeat_interval(25);
    // Drops the lines and boxes of the opening read, so that the order compared below is that of
    // the write alone.
    sim->clear_records();
    MessageBoxes::clear();
    tab->write_button()->click();
    // The buttons have to be locked as soon as the click returns, before any answer, or a second
    // job could be started into the running queue.
    QVERIFY(!tab->write_button()->isEnabled());
    QVERIFY(!tab->reset_button()->isEnabled());
    wait_idle();
    QCOMPARE(sim->register_order(), registers);
    QVERIFY(has_box(QStringLiteral("Запись параметров"), QStringLiteral("Запись параметров завершена успешно.")));
    QCOMPARE(sim->value(0), QByteArray("\"apn.new\""));
    // Login and password share register 1 as two quoted strings with a comma between them. A space
    // or "@" inside the quotes goes through unchanged, and the login that wasn't edited is sent
    // again as it was read.
    QCOMPARE(sim->value(1), QByteArray("\"user1\",\"p@ss word\""));
    QCOMPARE(sim->value(5), QByteArray("25"));
    // One whole write makes the adapter save once, however many registers were sent.
    QCOMPARE(sim->saves(), 1);
    // The echo fills the form again with what was written.
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("apn.new"));
    // Register 18 carries the rate code and the frequency together. Of the three versions tested
    // here only 1.80 is sent it.
    if (minor >= 75)
        QCOMPARE(sim->value(18), QByteArray("12,868800000")); // the rate read is written back unchanged
}

void tst_lx520_serial::write_refusesValuesThatBreakACommand_data()
{
    QTest::addColumn<QString>("login");
    // Each of these characters has a meaning in a command: the quote ends a string, the comma
    // parts login from password, "=" parts the register from its value, and a line feed ends the
    // line.
    QTest::newRow("quote") << QStringLiteral("us\"er");
    QTest::newRow("comma") << QStringLiteral("us,er");
    QTest::newRow("equals") << QStringLiteral("us=er");
    QTest::newRow("line feed") << QStringLiteral("us\ner");
}

void tst_lx520_serial::write_refusesValuesThatBreakACommand()
{
    QFETCH(QString, login);
    open_link(1, 70);
    tab->fields()->set_login_SideSIM(login);
    sim->clear_records();
    MessageBoxes::clear();
    tab->btn_write_clicked();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Critical);
    // The box has to name the field at fault, here the login, and not just say that the write was
    // refused.
    QVERIFY(MessageBoxes::shown().at(0).text.contains(QStringLiteral("Логин")));
    QVERIFY(tab->write_button()->isEnabled());
    read_again(); // nothing of the refused write comes before the read's lines
    QVERIFY(!sim->command_lines().isEmpty());
    QVERIFY(all_queries(sim->command_lines()));
}

void tst_lx520_serial::write_withoutHeartbeat_isRefused()
{
    open_link(1, 70);
    // The field is found by its text, so it is first given a value that can be searched for. The
    // last match wins, and the check of the empty interval after the edit confirms that the right
    // field was changed.
    tab->fields()->set_heartbeat_interval(5);
    QLineEdit *field = nullptr;
    for (QLineEdit *e : tab->fields()->findChildren<QLineEdit *>())
        if (e->text() == QLatin1String("5"))
            field = e;
    QVERIFY(field);
    field->setText(QStringLiteral("0"));
    // Zero is no valid interval: the form gives an empty optional for it, and that is what makes
    // the write refuse.
    QVERIFY(!tab->fields()->get_2g_settings().heartbeat_interval);
    sim->clear_records();
    MessageBoxes::clear();
    tab->btn_write_clicked();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(MessageBoxes::shown().at(0).text.contains(QStringLiteral("хартбита")));
    QVERIFY(!tab->is_queue_running());
    read_again(); // nothing of the refused write comes before the read's lines
    QVERIFY(!sim->command_lines().isEmpty());
    QVERIFY(all_queries(sim->command_lines()));
}

void tst_lx520_serial::reset_readsAgain()
{
    open_link(1, 70);
    // The adapter and the form are both moved away from "internet". Only a reset that restored the
    // adapter, followed by a new read, can bring that value back to the form.
    sim->set_value(0, "\"changed\"");
    tab->fields()->set_APN_SideSIM(QStringLiteral("typed"));
    sim->clear_records();
    tab->reset_button()->click();
    QTRY_COMPARE(sim->resets(), 1);
    // The reset is counted before the read that follows it has run, and the queue could look idle
    // in between. Waiting for more than 10 entries makes sure the new read is under way.
    QTRY_VERIFY(sim->register_order().size() > 10);
    wait_idle();
    // Register 6 is the reset command, -1 the link check that opens the new read, and 9 the first
    // register it asks for.
    QCOMPARE(sim->register_order().mid(0, 3), (Order{6, -1, 9}));
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("internet"));
}

void tst_lx520_serial::secrets_neverReachTheExchangeLog()
{
    // Starts from an empty log, so text left by an earlier run can neither satisfy nor fail the
    // searches below.
    QFile::remove(QStringLiteral("exchange.log"));
    // Logging is turned on before connecting, so the passwords in the answers of the first read
    // are covered as well as those in the commands of the write.
    link->enable_log_exchange(true);
    open_link(1, 80);
    tab->btn_write_clicked();
    wait_idle();
    QFile log(QStringLiteral("exchange.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Proves that the log was written, and in a form that the searches below can find, plain or as
    // unbroken lower-case hex. With an empty log the missing secrets would prove nothing.
    QVERIFY(text.contains(QByteArray("internet").toHex()) || text.contains("internet"));
    for (const QByteArray &secret : {QByteArray("secret1"), QByteArray("secret2"), QByteArray("user2")}) {
        QVERIFY2(!text.contains(secret), secret.constData());
        QVERIFY2(!text.contains(secret.toHex()), secret.constData());
    }
    // The register's name, the line ends and the OK stay readable. The "?" becomes one star and
    // the seven characters of "a","b", quotes and comma included, become seven.
    QCOMPARE(LX520SerialConnector::masked_secrets("AT+USER.1=?\r\n\"a\",\"b\"\r\nOK\r\n"),
             QByteArray("AT+USER.1=*\r\n*******\r\nOK\r\n"));
    // The masking is tied to certain registers: an update packet in register 10 stays as it is.
    QCOMPARE(LX520SerialConnector::masked_secrets("AT+USER.10=D5\r\n"), QByteArray("AT+USER.10=D5\r\n"));
}

void tst_lx520_serial::update_writesTheImage()
{
    open_link(1, 70);
    QTemporaryDir dir;
    QByteArray image;
    // The factor 7 is odd, so these 130 bytes all differ even after wrapping at 256. A block that
    // is lost, repeated or written to the wrong address therefore changes the image that is
    // compared.
    for (int i = 0; i < 130; ++i)
        image.append(char(i * 7 + 1));
    image.append(char(0xFF)); // the adapter's images end with the erased byte the end-byte write puts there
    QFile file(dir.filePath(QStringLiteral("zep_1_80_a_b.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    // Closing flushes the buffered bytes to disk. The tab opens the file again by its name, so it
    // would otherwise find it short.
    file.close();
    QSignalSpy progress(tab.get(), &LX520Wgt::progress_changed);
    QSignalSpy lock(tab.get(), &LX520Wgt::ZEP_firmwaring_start_stop);
    QVERIFY(progress.isValid());
    sim->clear_records();
    MessageBoxes::clear();
    tab->update_fw_file_choosed(file.fileName());
    QTRY_VERIFY(has_box(QStringLiteral("Прошивка ЗЕП-1"),
                        QStringLiteral("Прошивка произведена успешно. Переподключите устройство.")));
    QCOMPARE(sim->update_area().installed(), image);
    QCOMPARE(progress.last().at(0).toInt(), 100);
    // One signal locks the other pages when the update starts and the second, with false, gives
    // them back at its end.
    QCOMPARE(lock.count(), 2);
    QCOMPARE(lock.at(1).at(0).toBool(), false);
    // Every packet went alone as "AT+USER.10=" + packet.
    const QList<QByteArray> lines = sim->command_lines();
    QVERIFY(lines.size() >= 8);
    for (const QByteArray &line : lines)
        QVERIFY2(line.startsWith("AT+USER.10="), line.constData());
    QCOMPARE(lines.first(), QByteArray("AT+USER.10=DA"));
    // After D4 come two bytes that count these packets up from 0001, then the operation byte, here
    // 20. The header write that follows is 0002 with operation 40, and the image blocks start at
    // 0003 with operation 60.
    QCOMPARE(lines.at(2), QByteArray("AT+USER.10=D4000120"));
    QCOMPARE(lines.last(), QByteArray("AT+USER.10=D8"));
    // Success ends with the tab asking for a disconnect, since the adapter has to be connected
    // anew after the update.
    QTRY_VERIFY(!link->is_connected());
}

void tst_lx520_serial::update_failedCheck_reportsTheCode()
{
    open_link(1, 70);
    QTemporaryDir dir;
    // This name carries no version: a file the user picks is taken as it is, unlike the entries of
    // the update archive.
    QFile file(dir.filePath(QStringLiteral("fw.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    sim->force_check_result(4);
    MessageBoxes::clear();
    tab->update_fw_file_choosed(file.fileName());
    QTRY_COMPARE(last_box_text(QStringLiteral("Прошивка ЗЕП-1")),
                 QStringLiteral("Прошивка не удалась. Код ошибки: 4\nМодем отказал: проверка CRC после прошивки. Код "
                                "ответа: 4"));
    QVERIFY(sim->update_area().installed().isEmpty());
    // D8 applies the new image. After a failed check it must not be sent, and the adapter stays on
    // its old firmware.
    QVERIFY(!sim->command_lines().contains("AT+USER.10=D8"));
}

void tst_lx520_serial::offer_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("suggest");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("updated");
    // Tells whether the extracted files are still there after the read. It is compared only where
    // no update ran, because an update ends in a disconnect, which removes the folder.
    QTest::addColumn<bool>("folder_left");
    const QString offer = QStringLiteral("Доступна новая прошивка ЗЕП версии 1.80. Текущая версия: 1.70. Обновить?");
    QTest::newRow("newer, accepted") << QByteArray("zep_1_80_a_b.bin") << true << int(QMessageBox::Yes) << offer
                                     << true << true;
    QTest::newRow("newer, declined") << QByteArray("zep_1_80_a_b.bin") << true << int(QMessageBox::No) << offer
                                     << false << false;
    // An equal version is not offered: 1.70 in the archive against 1.70 in the adapter.
    QTest::newRow("not newer") << QByteArray("zep_1_70_a_b.bin") << true << int(QMessageBox::Yes) << QString()
                               << false << false;
    // The major number has to match the adapter's. 2.80 is higher than 1.70 but belongs to another
    // variant, so no question is asked.
    QTest::newRow("other variant") << QByteArray("zep_2_80_a_b.bin") << true << int(QMessageBox::Yes) << QString()
                                   << false << true;
    // Split at "_", the name has to give five pieces. "zep_1_80_a.bin" gives four and is passed
    // over, though its version would be newer.
    QTest::newRow("four pieces") << QByteArray("zep_1_80_a.bin") << true << int(QMessageBox::Yes) << QString()
                                 << false << true;
    QTest::newRow("offers off") << QByteArray("zep_1_80_a_b.bin") << false << int(QMessageBox::Yes) << QString()
                                << false << false;
}

void tst_lx520_serial::offer()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, suggest);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(bool, updated);
    QFETCH(bool, folder_left);
    const QString updates = USPD_Helper::get_path_for_updates();
    QVERIFY(QDir().mkpath(updates));
    QByteArray image(90, 'i');
    image.append(char(0xFF));
    QVERIFY(write_zip(updates + QStringLiteral("zep_updates.dat"), {{entry, image}}));
    // The archive, the setting and the prepared answer all have to be in place before the link
    // opens, because the offer is made during the first read.
    tab->set_suggest_firmware_if_exist(suggest);
    MessageBoxes::set_answer(QMessageBox::StandardButton(answer));
    QSignalSpy accepted(tab.get(), &LX520Wgt::start_zep_fw_update_on_user_answer);
    open_link(1, 70);
    if (updated) {
        QTRY_VERIFY(has_box(QStringLiteral("Прошивка ЗЕП-1"),
                            QStringLiteral("Прошивка произведена успешно. Переподключите устройство.")));
        QCOMPARE(sim->update_area().installed(), image);
        QCOMPARE(accepted.count(), 1);
        // The signal carries the path of the extracted file, which keeps the name of the archive's
        // entry.
        QVERIFY(accepted.at(0).at(0).toString().endsWith(QString::fromLatin1(entry)));
    } else {
        // An update started by the offer would reach the adapter before a read asked after it.
        sim->clear_records();
        read_again();
        QCOMPARE(accepted.count(), 0);
        QVERIFY(all_queries(sim->command_lines()));
        QVERIFY(sim->update_area().installed().isEmpty());
    }
    QCOMPARE(has_box(QStringLiteral("Обновление прошивки ЗЕП"), question), !question.isEmpty());
    // With an empty question the comparison above only rules out a box without text. This loop
    // rules out a box with that title whatever it says.
    if (question.isEmpty()) {
        for (const MessageBoxes::Record &r : MessageBoxes::shown())
            QVERIFY(r.title != QStringLiteral("Обновление прошивки ЗЕП"));
    }
    if (!updated)
        QCOMPARE(QDir(LX520Wgt::zep_updates_folder_path()).exists(), folder_left);
    // A disconnect removes what was extracted.
    tab->lx520_disconnected();
    QVERIFY(!QDir(LX520Wgt::zep_updates_folder_path()).exists());
    // The archive lies outside the objects that cleanup() releases. Left behind, it would be
    // offered during the first read of a later test.
    QFile::remove(updates + QStringLiteral("zep_updates.dat"));
}

void tst_lx520_serial::offer_damagedArchive_isReported_data()
{
    QTest::addColumn<bool>("zip");
    QTest::addColumn<QString>("text");
    QTest::newRow("no zip archive") << false << QStringLiteral("Файл с прошивкой поврежден. Код ошибки: -1000");
    // A newer image that unpacks to more than the unpacking limits allow.
    QTest::newRow("over the unpacking limits")
        << true << QStringLiteral("Файл с прошивкой поврежден. Код ошибки: -1002");
}

void tst_lx520_serial::offer_damagedArchive_isReported()
{
    QFETCH(bool, zip);
    QFETCH(QString, text);
    const QString updates = USPD_Helper::get_path_for_updates();
    QVERIFY(QDir().mkpath(updates));
    QFile archive(updates + QStringLiteral("zep_updates.dat"));
    if (zip) {
        // The entry unpacks to 2 MiB while the limits set next allow 1 MiB. Zeros compress well,
        // so it is the unpacked size that counts here and not that of the archive.
        QVERIFY(write_zip(archive.fileName(), {{"zep_1_80_a_b.bin", QByteArray(2 * 1024 * 1024, '\0')}}));
        ZipController::set_limits(1024 * 1024, 1024 * 1024);
    } else {
        QVERIFY(archive.open(QIODevice::WriteOnly));
        archive.write("this is no zip archive");
        archive.close();
    }
    tab->set_suggest_firmware_if_exist(true);
    open_link(1, 70);
    // The limits are static and outlive this test. They are restored before the first comparison,
    // because a failing one returns at once and would leave the small limits to later tests.
    ZipController::set_limits(ZipController::default_entry_limit, ZipController::default_total_limit);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Ошибка файла прошивок"));
    QCOMPARE(MessageBoxes::shown().at(0).text, text);
    QVERIFY(sim->update_area().installed().isEmpty());
    archive.remove();
}

void tst_lx520_serial::noAnswer_endsTheExchangeAndGivesTheButtonsBack_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("read") << "Считать";
    QTest::newRow("write") << "Записать";
    QTest::newRow("reset") << "Сброс настроек";
}

void tst_lx520_serial::noAnswer_endsTheExchangeAndGivesTheButtonsBack()
{
    QFETCH(QString, button);
    open_link(1, 80);
    // Shortened only after the opening read, which keeps the normal answer time and so can't be
    // cut off on a slow machine.
    tab->set_answer_timeout_ms(300);
    sim->set_silent(true);
    sim->clear_records();
    QPushButton *pressed = nullptr;
    for (QPushButton *b : {tab->read_button(), tab->write_button(), tab->reset_button()})
        if (b->text() == button)
            pressed = b;
    QVERIFY(pressed);
    pressed->click();
    QVERIFY(tab->is_queue_running());
    QTRY_VERIFY(!tab->is_queue_running());
    for (QPushButton *b : {tab->read_button(), tab->write_button(), tab->reset_button()})
        QVERIFY2(b->isEnabled(), qPrintable(b->text()));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Модем не ответил на запрос. Обмен прерван."));
    // The job gives up at its first unanswered request. Sending the remaining rows would cost one
    // full answer time for each.
    QCOMPARE(sim->command_lines().size(), 1);
    // No success box and no read after a reset that was not answered; the adapter answers again afterwards. Whatever
    // the tab sent after giving up would come before the lines of the read asked now: they are those of a read alone.
    sim->set_silent(false);
    read_again();
    const QList<QByteArray> after_give_up = sim->command_lines();
    // A full read of 1.80 has 20 lines, so this shows that the tab really works again after giving
    // up.
    QVERIFY(after_give_up.size() > 10);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    sim->clear_records();
    read_again();
    // The first record is the request that got no answer, sent before the read. Without it the
    // list has to equal that of an undisturbed read, so nothing was sent in between.
    QCOMPARE(after_give_up.mid(1), sim->command_lines());
    QCOMPARE(MessageBoxes::shown().size(), 1);
}

// A line the adapter sends on its own ("+CREG: 1") comes before an answer, in the same read or in a read of its
// own, or the late answer of the request a read gave up comes glued in front of the same request's answer in the
// next read: the tab shows the adapter's values and asks each register once.
void tst_lx520_serial::read_linesBeforeTheAnswerAreDropped_data()
{
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<bool>("ownRead");
    QTest::addColumn<bool>("givenUpBefore");
    QTest::newRow("+CREG in the same read") << QByteArray("+CREG: 1\r\n") << false << false;
    QTest::newRow("+CREG in its own read") << QByteArray("+CREG: 1\r\n") << true << false;
    // The late answer is complete and names the same register as the fresh one behind it, so the
    // echo alone can't tell them apart. The later of the two has to win, or the form would show
    // "old".
    QTest::newRow("late answer glued in front") << QByteArray("AT+USER.0=?\r\n\"old\"\r\nOK\r\n") << false << true;
    QTest::newRow("+CREG and a late answer in front")
        << QByteArray("+CREG: 1\r\nAT+USER.0=?\r\n\"old\"\r\nOK\r\n+CREG: 1\r\n") << false << true;
}

void tst_lx520_serial::read_linesBeforeTheAnswerAreDropped()
{
    QFETCH(QByteArray, lead);
    QFETCH(bool, ownRead);
    QFETCH(bool, givenUpBefore);
    open_link(1, 80);
    // Long enough that a slow machine doesn't end the read by itself. Only the case that gives up
    // on purpose shortens it.
    tab->set_answer_timeout_ms(20000);
    const QByteArray apn_read = "AT+USER.0=?";
    if (givenUpBefore) {
        sim->set_answer(apn_read, QByteArray()); // left unanswered
        tab->read_button()->click();
        // The answers before it come however slowly; only the unanswered request's wait is cut short.
        QTRY_VERIFY(sim->command_lines().contains(apn_read));
        tab->set_answer_timeout_ms(300); // the answer timer starts again with the shorter time
        EndsWithin answer_time(300, 2.0, [] { return !MessageBoxes::shown().isEmpty(); });
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Модем не ответил на запрос. Обмен прерван."));
        // The register answers normally again, so the next read meets the late answer only as the
        // lead put in front of the fresh one.
        sim->remove_answer(apn_read);
    }
    // The value differs both from "internet", which the form already shows, and from the "old" of
    // the late answer, so only the fresh answer can produce it.
    sim->set_value(0, "\"apn2\"");
    sim->clear_records();
    sim->lead_next_answer(lead, ownRead, apn_read);
    tab->read_button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tab->is_queue_running(), 20000);
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("apn2"));
    QCOMPARE(tab->fields()->get_2g_settings().login, QStringLiteral("user1"));
    QCOMPARE(tab->version_text(), QStringLiteral("KESTOR ZEP-1 v1.80"));
    // A dropped line must not count as an answer, and it must not make the tab ask the register
    // again.
    QCOMPARE(sim->command_lines().count(apn_read), 1);
    // The single box is the one from the read that was given up. The second read adds none.
    QCOMPARE(MessageBoxes::shown().size(), givenUpBefore ? 1 : 0);
}

void tst_lx520_serial::update_emptyFile_isRefusedBeforeTheLink()
{
    open_link(1, 80);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Opening for writing and closing at once leaves a file of zero bytes.
    file.close();
    sim->clear_records();
    QSignalSpy lock(tab.get(), &LX520Wgt::ZEP_firmwaring_start_stop);
    QSignalSpy drop(tab.get(), &LX520Wgt::disconnect_from_lx520);
    tab->update_fw_file_choosed(path);
    read_again(); // an update begun after all would reach the adapter before the read's lines
    // Neither a lock nor a disconnect may be signalled: the file is refused before the update
    // takes hold of the tab or the link.
    QCOMPARE(lock.count(), 0);
    QCOMPARE(drop.count(), 0);
    QVERIFY(all_queries(sim->command_lines()));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).text, file_refused_text(path));
}

// The firmware update over the serial link ends with what the adapter answered: a refused step is named, success
// only on the adapter's acknowledgement of the apply, a lost link or a late answer ends the update, and an answer
// left over from the ended update is never taken for the next one. The tabs come back and nothing is sent after the
// end.
void tst_lx520_serial::update_endsWithTheAdaptersAnswer_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("box");
    // Only the start of the last update line is compared, because a header or block packet goes on
    // with its data.
    QTest::addColumn<QByteArray>("last_command");
    const QString failed = QStringLiteral("Прошивка не удалась. Код ошибки: ");
    QTest::newRow("header refused") << "header" << failed + "2\nМодем отказал: запись заголовка. Код ответа: 2"
                                    << QByteArray("AT+USER.10=D400024001");
    // Here the adapter rejects the command itself and gives no result code. The update reports
    // that as -4, while a code from the adapter, such as the 2 above, is shown as it came.
    QTest::newRow("header refused as a command")
        << "header error" << failed + "-4\nМодем отказал: запись заголовка. Код ответа: -4"
        << QByteArray("AT+USER.10=D400024001");
    // Block 1 starts at address 0 and block 2 at 56, so a block carries 56 bytes. The refused
    // packet is number 0004, the second with operation 60.
    QTest::newRow("block refused") << "block"
                                   << failed + "1\nМодем отказал: запись блока 2 по адресу 56. Код ответа: 1"
                                   << QByteArray("AT+USER.10=D4000460");
    // 133 is the 0x85 that the simulator is told to answer to D8.
    QTest::newRow("apply refused") << "apply" << failed + "133\nМодем отказал: применение прошивки. Код ответа: 133"
                                   << QByteArray("AT+USER.10=D8");
    // Without an answer to D8 nobody knows whether the image was applied, so the box tells of an
    // unconfirmed result and asks the user to check the version, and doesn't call it a failure.
    QTest::newRow("apply lost")
        << "apply lost"
        << QStringLiteral("Результат прошивки не подтвержден модемом. Переподключите устройство и проверьте версию "
                          "прошивки.\nМодем не ответил на команду применения прошивки: модем не подтвердил, что "
                          "прошивка применена.")
        << QByteArray("AT+USER.10=D8");
    QTest::newRow("link lost")
        << "link lost"
        << QStringLiteral("Связь с модемом потеряна, прошивка прервана (шаг: запись блока 1 по адресу 0). Модем "
                          "продолжает работать на прежней прошивке.")
        << QByteArray("AT+USER.10=D4000360");
    QTest::newRow("late answer, then the update again")
        << "late" << failed + "-2\nМодем не ответил на команду обновления (запись заголовка)."
        << QByteArray("AT+USER.10=D400024001");
}

void tst_lx520_serial::update_endsWithTheAdaptersAnswer()
{
    QFETCH(QString, mode);
    QFETCH(QString, box);
    QFETCH(QByteArray, last_command);
    open_link(1, 70);
    QTemporaryDir dir;
    QByteArray image;
    for (int i = 0; i < 130; ++i)
        image.append(char(i * 5 + 3));
    image.append(char(0xFF));
    QFile file(dir.filePath(QStringLiteral("fw.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();
    // The helper waits five seconds for the end. The two cases that end by a missing answer need a
    // time below that, 3000 ms. The others get 20000 ms, so they pass only if the refusal or the
    // lost link ends the update, not the timer.
    tab->serial_updater().set_answer_timeout(mode == "late" || mode == "apply lost" ? 3000 : 20000);
    // The first argument picks the operation byte and the second the code to answer. The block
    // case has a third, 1, which lets one block write pass so that the second is refused.
    if (mode == "header")
        sim->refuse_next(0x40, 2);
    else if (mode == "header error")
        sim->refuse_next(0x40, -1);
    else if (mode == "block")
        sim->refuse_next(0x60, 1, 1);
    else if (mode == "apply")
        sim->refuse_next(0xD8, 0x85);
    else if (mode == "apply lost")
        sim->set_answer("AT+USER.10=D8", QByteArray()); // the apply never reaches the adapter
    else if (mode == "link lost")
        sim->delay_next(0x60, -1);
    else if (mode == "late")
        sim->delay_next(0x40, -1);
    QSignalSpy lock(tab.get(), &LX520Wgt::ZEP_firmwaring_start_stop);
    sim->clear_records();
    MessageBoxes::clear();
    tab->update_fw_file_choosed(file.fileName());
    if (mode == "link lost") {
        // The fifth line is the first block write, whose answer is held back, so the link is cut
        // while the update waits in that step.
        QTRY_VERIFY(sim->command_lines().size() >= 5);
        link->disconnect_from_device();
    }
    verify_update_failed(lock, *tab, box);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY(!link->is_connected());
    // Reconnected, the link reads the adapter: what the update sent after its end would come before that read.
    link->connect_to_device();
    QVERIFY(tab->is_queue_running());
    wait_idle();
    const QList<QByteArray> lines = sim->command_lines();
    // Walks back over the queries of the new read to the last line the update sent. If the lines
    // end in D8, AT, AT+USER.9=? and so on, it stops at D8.
    int end = int(lines.size()) - 1;
    while (end >= 0 && is_query(lines.at(end)))
        --end;
    // Guards the access below: -1 would mean that the adapter saw queries and not one update line.
    QVERIFY(end >= 0);
    QVERIFY2(lines.at(end).startsWith(last_command), lines.at(end).constData());
    // A read of 1.70 has 13 lines, so the list is longer than the update's last index plus 10 once
    // the read is complete.
    QVERIFY(lines.size() > end + 10); // the read after the reconnect
    QVERIFY(sim->update_area().installed().isEmpty());
    if (mode != "late")
        return;
    // The update runs again; the first update's header answer, coming now, is not taken for it.
    MessageBoxes::clear();
    // The first update's lines have to go, or the wait for D5 below would find its old D5 and
    // release the late answer too early.
    sim->clear_records();
    tab->update_fw_file_choosed(file.fileName());
    QTRY_VERIFY(sim->command_lines().contains("AT+USER.10=D5"));
    sim->release_delayed();
    // The spy has counted since before the first update: two signals for each of the two runs.
    QTRY_COMPARE(lock.count(), 4);
    QCOMPARE(last_box_text(QStringLiteral("Прошивка ЗЕП-1")),
             QStringLiteral("Прошивка произведена успешно. Переподключите устройство."));
    QCOMPARE(sim->update_area().installed(), image);
}

void tst_lx520_serial::read_refusedRegister_fillsNothingAndGoesOn_data()
{
    QTest::addColumn<QByteArray>("refusal");
    // A refusal may come with or without the echo of the command, and both have to count as the
    // answer to the request in hand.
    QTest::newRow("ERROR alone") << QByteArray("ERROR\r\n");
    QTest::newRow("echo and ERROR") << QByteArray("AT+USER.0=?\r\nERROR\r\n");
}

// The adapter refuses the read of one register: that answer fills nothing, and the read goes on with the next
// register at once, without waiting for an answer time.
void tst_lx520_serial::read_refusedRegister_fillsNothingAndGoesOn()
{
    QFETCH(QByteArray, refusal);
    open_link(1, 80);
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("internet"));
    sim->set_answer("AT+USER.0=?", refusal);
    // The register after the refused one gets a new value, so the login shows that it was read in
    // this pass and that the refusal didn't shift the answers by one register.
    sim->set_value(1, "\"user9\",\"secret9\"");
    // A minute is far beyond the five seconds that wait_idle() allows, so the test fails if the
    // read waits out the answer time after the refusal.
    tab->set_answer_timeout_ms(60000);
    MessageBoxes::clear();
    sim->clear_records();
    read_again();
    QVERIFY2(MessageBoxes::shown().isEmpty(), qPrintable(MessageBoxes::shown().value(0).text));
    // The form still shows the value of the first read: a refused register neither clears its
    // field nor puts "ERROR" into it.
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("internet"));
    QCOMPARE(tab->fields()->get_2g_settings().login, QStringLiteral("user9"));
    QVERIFY(sim->register_order().contains(18)); // the read went on to its last register
}

} // namespace tst_lx520_serial

KESTOR_TEST_MAIN(tst_lx520_serial::tst_lx520_serial)
#include "tst_lx520_serial.moc"
