// The LX520 tab over its real TCP link against the simulated adapter on loopback: reading, writing and the firmware
// update with its failures.

#include "connection/tcp_hdlc_connector.h"
#include "core/message_boxes.h"
#include "firmware/lx520_fields_wgt.h"
#include "firmware/lx520_wgt.h"
#include "lx520/lx520_test_boxes.h"
#include "support/device_sims/lx520_tcp_sim.h"
#include "support/timer_steps.h"

#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_lx520_tcp {

// Each test drives the tab as an engineer would and judges it by what reached the simulated
// adapter, by the message boxes recorded and by the form. A fresh simulator, link and tab stand
// behind each test. Connecting by itself starts a read, so open_link() returns only when that read
// is over. Tests therefore take the request count first, or skip the seven requests of a 1.75 or
// later read, before they look at their own commands.
class tst_lx520_tcp : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once, but init() and cleanup() around each test and around each
    // row of a data table. A slot whose name ends in _data fills the table for the slot of the
    // same name.
    void initTestCase();
    void init();
    void cleanup();

    void read_sendsTheRequestsOfTheVersion_data();
    void read_sendsTheRequestsOfTheVersion();
    void read_fillsTheFormFromSplitAnswers();
    void write_sendsTheBlocksAndReportsSuccess();
    void write_withAnAnswerThatIsNotSuccess_isReportedAsFailure();
    void write_below175_isRefused();
    void update_sendsTheImageInParts();
    void update_crcError_isReported();
    void update_unusableFile_isRefusedBeforeTheLink_data();
    void update_unusableFile_isRefusedBeforeTheLink();
    void noAnswer_endsTheExchangeAndGivesTheButtonsBack_data();
    void noAnswer_endsTheExchangeAndGivesTheButtonsBack();
    void update_withoutAnswer_endsWithAnError();
    void simSecrets_neverReachTheExchangeLog();
    void program_onTcp_fillsTheForm();
    void write_takesOnlyItsOwnAnswers_data();
    void write_takesOnlyItsOwnAnswers();
    void update_endsWithTheAdaptersAnswer_data();
    void update_endsWithTheAdaptersAnswer();

private:
    void open_tab(quint16 port);
    void open_link(int major, int minor);
    QString write_image(const QByteArray &image);

    // Members are destroyed from the bottom up, so the tab goes before the link and the link
    // before the simulator, the same order cleanup() follows.
    std::unique_ptr<Lx520TcpSim> sim;
    std::unique_ptr<TCP_LX520_connector> link;
    std::unique_ptr<LX520Wgt> tab;
    // One folder serves the whole run, so an image written by one test stays until the next
    // write_image() replaces it.
    QTemporaryDir dir;
};

void tst_lx520_tcp::initTestCase()
{
    // Nobody is there to press a button, and the tests read the boxes afterwards through
    // MessageBoxes::shown().
    MessageBoxes::set_automatic(true);
}

void tst_lx520_tcp::init()
{
    MessageBoxes::clear();
    sim = std::make_unique<Lx520TcpSim>();
    // The simulator must listen before its port is handed on, because the link takes the port in
    // its constructor. A failure here keeps the test itself from running.
    QVERIFY(sim->listen());
    open_tab(sim->port());
}

// The tab on a TCP link to the adapter on this loopback port, wired as the main window wires them.
void tst_lx520_tcp::open_tab(quint16 port)
{
    // The old tab goes before the link it is connected to. This matters when a test calls
    // open_tab() a second time, on top of the call in init().
    tab.reset();
    link = std::make_unique<TCP_LX520_connector>(QStringLiteral("127.0.0.1"), port);
    tab = std::make_unique<LX520Wgt>();
    tab->set_use_tcp_connection(true);
    connect(link.get(), &DeviceConnector::signal_read_data, tab.get(), &LX520Wgt::data_from_lx520_read);
    // Slots of one signal run in the order they were connected, so the tab learns that it is
    // connected before the next connection makes it start reading.
    connect(link.get(), &TCP_LX520_connector::lx520_connected, tab.get(), &LX520Wgt::lx520_connected);
    connect(link.get(), &TCP_LX520_connector::lx520_connected, tab.get(), &LX520Wgt::read_lx520_info);
    connect(link.get(), &DeviceConnector::signal_disconnect, tab.get(), &LX520Wgt::lx520_disconnected);
    // Requests of the tab leave through this signal, which is why a spy on it can show that the
    // tab asked for nothing.
    connect(tab.get(), &LX520Wgt::request_lx520_data, link.get(), &TCP_LX520_connector::send_data);
    connect(tab.get(), &LX520Wgt::disconnect_from_lx520, link.get(), &TCP_LX520_connector::disconnect_from_device);
}

void tst_lx520_tcp::cleanup()
{
    // Runs after a failed test as well. The order is the reverse of the creation, so no object
    // outlives the one it talks to.
    tab.reset();
    link.reset();
    sim.reset();
    MessageBoxes::clear();
}

void tst_lx520_tcp::open_link(int major, int minor)
{
    // The version has to be in place before the connection, since the read that follows asks for
    // it and chooses its requests by it.
    sim->set_version(major, minor);
    link->connect_to_device();
    // Waiting for the first request proves that the read has begun. Without it the next wait could
    // pass at once, on a queue that had not started yet.
    QTRY_VERIFY(!sim->requests().isEmpty());
    QTRY_VERIFY(!tab->is_queue_running());
}

// Writes the image over any earlier one and returns its path, or an empty string if the file
// cannot be opened. The file object closes on return, so the bytes are on disk before the caller
// uses the path.
QString tst_lx520_tcp::write_image(const QByteArray &image)
{
    QFile file(dir.filePath(QStringLiteral("zep.bin")));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(image);
    return file.fileName();
}

void tst_lx520_tcp::read_sendsTheRequestsOfTheVersion_data()
{
    QTest::addColumn<int>("minor");
    QTest::addColumn<QList<int>>("commands");
    // The two rows stand on either side of the version limit: 1.74 gets five requests, 1.75 also
    // gets 14 and 7. Request 254, the device information, comes first because its answer decides
    // the rest.
    QTest::newRow("1.74") << 74 << QList<int>{254, 11, 10, 9, 12};
    QTest::newRow("1.75") << 75 << QList<int>{254, 11, 10, 9, 12, 14, 7};
}

void tst_lx520_tcp::read_sendsTheRequestsOfTheVersion()
{
    QFETCH(int, minor);
    QFETCH(QList<int>, commands);
    open_link(1, minor);
    // The whole list is compared, so a missing, extra or reordered request fails the test.
    QCOMPARE(sim->commands(), commands);
    for (const auto &r : sim->requests())
        QVERIFY(r.data.isEmpty());
}

void tst_lx520_tcp::read_fillsTheFormFromSplitAnswers()
{
    // Set before connecting, because the device information is the first answer of the read that
    // connecting starts.
    sim->split_next_answer(7); // the device information arrives in two reads
    open_link(1, 80);
    // The literal has 19 characters, and left(18) drops the final tilde, so the expected text ends
    // in v1.80.
    QCOMPARE(tab->version_text(), QStringLiteral("KESTOR ZEP-1 v1.80~").left(18));
    QCOMPARE(tab->get_version().minor, int16_t(80));
    // This test sets none of the expected values below. They are what the simulator holds from the
    // start, so they can reach the form only through the read.
    const Settings_External_Module sim1 = tab->fields()->get_2g_settings();
    QCOMPARE(sim1.apn, QStringLiteral("internet"));
    QCOMPARE(sim1.password, QStringLiteral("secret1"));
    QCOMPARE(sim1.network_type_4g_2g, NETWORK_4G_2G_2G);
    QCOMPARE(sim1.server, QStringLiteral("127.0.0.1"));
    QCOMPARE(sim1.port, uint16_t(4059));
    QCOMPARE(*sim1.heartbeat_interval, uint16_t(10));
    QCOMPARE(tab->fields()->get_settings_sim2().login, QStringLiteral("user2"));
    QCOMPARE(tab->fields()->get_bitrate_code(), 12);
    QCOMPARE(tab->fields()->get_frequency(), 868800000u);
    QCOMPARE(tab->zep_number_text(), QStringLiteral("1234"));
    QCOMPARE(tab->frequency_plan_text(), QStringLiteral("Kz"));
}

void tst_lx520_tcp::write_sendsTheBlocksAndReportsSuccess()
{
    open_link(1, 80);
    // A copy taken before the write, to compare with what the simulator holds after it.
    const QByteArray parameters_read = sim->parameters;
    tab->fields()->set_APN_UpperSIM(QStringLiteral("apn2"));
    tab->btn_write_clicked();
    QTRY_VERIFY(has_box(QStringLiteral("Запись параметров"), QStringLiteral("Запись параметров завершена успешно.")));
    // The read on connecting took seven requests at version 1.80, so mid(7) starts at the first
    // request of the write.
    QCOMPARE(sim->commands().mid(7), (QList<int>{11, 10, 9}));
    // The length is given because the block contains zero bytes: 2 + 5 + 6 + 8 = 21, with the
    // closing zero of each text counted. The literal is split after \x02 because the letter a is a
    // hex digit and would be taken into the escape. Only the APN was changed; login and password
    // go back as read.
    QCOMPARE(sim->sim2_block, QByteArray("\x01\x02" "apn2\0user2\0secret2\0", 21));
    // Nothing else changed, so the parameters go back as they were read.
    QCOMPARE(sim->parameters, parameters_read);
}

void tst_lx520_tcp::write_withAnAnswerThatIsNotSuccess_isReportedAsFailure()
{
    open_link(1, 80);
    sim->next_write_result = 1;
    tab->btn_write_clicked();
    QTRY_VERIFY(!tab->is_queue_running());
    // A result other than success does not cut the write short: all three blocks are still sent,
    // and a single box reports the failure at the end.
    QCOMPARE(sim->commands().mid(7), (QList<int>{11, 10, 9}));
    QVERIFY(!has_box(QStringLiteral("Запись параметров"), QStringLiteral("Запись параметров завершена успешно.")));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Critical);
}

void tst_lx520_tcp::write_below175_isRefused()
{
    open_link(1, 74);
    tab->btn_write_clicked();
    // Checked without waiting, so the refusal has to appear before btn_write_clicked() returns.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).text,
             QStringLiteral("Запись настроек через TCP-соединение возможна только для прошивок начиная с 1.75 и "
                            "позднее."));
    // A read afterwards works as usual, and nothing of the refused write came before it.
    const QList<int> a_read = sim->commands();
    // Five is the length of a read at 1.74. It makes sure the doubled list below compares two
    // complete reads.
    QCOMPARE(a_read.size(), 5);
    tab->read_button()->click();
    QTRY_VERIFY(!tab->is_queue_running());
    QCOMPARE(sim->commands(), a_read + a_read);
}

void tst_lx520_tcp::update_sendsTheImageInParts()
{
    open_link(1, 80);
    // The 130 bytes run down from 0x98 to 0x17 without repeating a value, so a swapped or doubled
    // byte would show in the installed image. The length gives two full parts of 64 bytes and a
    // last one of 2.
    QByteArray image;
    for (int i = 0; i < 130; ++i)
        image.append(char(0x98 - i)); // 0x98 among the data exercises the escapes
    QSignalSpy progress(tab.get(), &LX520Wgt::progress_changed);
    QSignalSpy log(tab.get(), &LX520Wgt::add_text_to_log_update);
    QVERIFY(progress.isValid());
    // Everything counted so far belongs to the read on connecting; the update starts at this
    // index.
    const int before = sim->requests().size();
    tab->update_fw_file_choosed(write_image(image));
    QTRY_VERIFY(has_box(QStringLiteral("Прошивка ЗЕП-1"),
                        QStringLiteral("Прошивка произведена успешно. Переподключите устройство.")));
    const QList<Lx520TcpSim::Request> update = sim->requests().mid(before);
    QList<int> commands;
    QList<QByteArray> parts;
    for (const auto &r : update) {
        commands << r.command;
        if (r.command == 4)
            parts << r.data;
    }
    QCOMPARE(commands, (QList<int>{1, 2, 3, 4, 4, 4, 5, 6}));
    QCOMPARE(parts.size(), 3);
    // A part begins with its offset in the image as three bytes, high byte first: 0, then 0x40 for
    // 64, then 0x80 for 128. The sizes below leave these three bytes out.
    QCOMPARE(parts.at(0).left(3), QByteArray::fromHex("000000"));
    QCOMPARE(parts.at(1).left(3), QByteArray::fromHex("000040"));
    QCOMPARE(parts.at(2).left(3), QByteArray::fromHex("000080"));
    QCOMPARE(parts.at(0).size() - 3, 64);
    QCOMPARE(parts.at(1).size() - 3, 64);
    QCOMPARE(parts.at(2).size() - 3, 2);
    QList<int> values;
    for (const auto &args : progress)
        values << args.at(0).toInt();
    // Progress follows the parts and not the bytes: one, two and three thirds rounded down give
    // 33, 66 and 100, while 64 of 130 bytes would give 49. The 1 comes before them.
    QCOMPARE(values, (QList<int>{1, 33, 66, 100}));
    QCOMPARE(sim->update_area().installed(), image);
    QCOMPARE(log.first().at(0).toString(), QStringLiteral("Запрос информации о памяти."));
    // The link may still be up when the success box appears, hence the wait.
    QTRY_VERIFY(!link->is_connected());
}

void tst_lx520_tcp::update_crcError_isReported()
{
    open_link(1, 80);
    // The parts are accepted and only the final check answers 4. The same number must then turn up
    // in the completion signal and in the box.
    sim->force_check_result(4);
    QSignalSpy log(tab.get(), &LX520Wgt::add_text_to_log_update);
    QSignalSpy complete(tab->tcp_protocol(), &tcp_zep1::LX520_TCP_Protocol::firmwaring_complete);
    QVERIFY(complete.isValid());
    tab->update_fw_file_choosed(write_image(QByteArray(70, 'z')));
    QTRY_COMPARE(complete.count(), 1);
    QCOMPARE(complete.at(0).at(0).toBool(), false);
    QCOMPARE(complete.at(0).at(1).toInt(), 4);
    // The name of the error is the last log line but one, as one more line follows it.
    QCOMPARE(log.at(log.count() - 2).at(0).toString(), QStringLiteral("UPDATE_CRC_ERROR"));
    QCOMPARE(last_box_text(QStringLiteral("Прошивка ЗЕП-1")),
             QStringLiteral("Прошивка не удалась. Код ошибки: 4\nМодем отказал: проверка CRC после прошивки. Код "
                            "ответа: 4"));
    // Request 6 is the reboot. It must not go out after a failed check.
    QVERIFY(!sim->commands().contains(6));
}

void tst_lx520_tcp::update_unusableFile_isRefusedBeforeTheLink_data()
{
    QTest::addColumn<QString>("kind");
    // Three ways a path can be useless: a file without bytes, a file that no test creates, and a
    // folder in place of a file.
    QTest::newRow("empty") << "empty";
    QTest::newRow("missing") << "missing";
    QTest::newRow("folder") << "folder";
}

void tst_lx520_tcp::update_unusableFile_isRefusedBeforeTheLink()
{
    QFETCH(QString, kind);
    open_link(1, 80);
    const QList<int> a_read = sim->commands();
    QString path;
    if (kind == "empty")
        path = write_image(QByteArray());
    else if (kind == "missing")
        path = dir.filePath(QStringLiteral("absent.bin"));
    else
        path = dir.path();
    const int before = sim->requests().size();
    QSignalSpy lock(tab.get(), &LX520Wgt::ZEP_firmwaring_start_stop);
    QSignalSpy drop(tab.get(), &LX520Wgt::disconnect_from_lx520);
    tab->update_fw_file_choosed(path);
    // The box is checked at once, so the file must be refused within the call itself, before an
    // exchange could begin.
    QVERIFY(has_box(QStringLiteral("Прошивка ЗЕП-1"), file_refused_text(path)));
    QVERIFY(!tab->is_updating());
    // The link is still usable; an update begun after all would reach the adapter before this read.
    tab->read_button()->click();
    QTRY_VERIFY(!tab->is_queue_running());
    QCOMPARE(sim->commands().mid(before), a_read);
    QCOMPARE(sim->requests().size(), before + 7);
    // An update that never began must neither lock the other tabs nor ask for the link to be
    // closed.
    QCOMPARE(lock.count(), 0);
    QCOMPARE(drop.count(), 0);
    QVERIFY(link->is_connected());
    QCOMPARE(MessageBoxes::shown().size(), 1);
}

void tst_lx520_tcp::noAnswer_endsTheExchangeAndGivesTheButtonsBack_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
}

void tst_lx520_tcp::noAnswer_endsTheExchangeAndGivesTheButtonsBack()
{
    QFETCH(bool, write);
    open_link(1, 80);
    // The default is checked before it is replaced, otherwise the short time below would hide a
    // change to it.
    QCOMPARE(tab->answer_timeout_ms(), LX520Wgt::DEFAULT_ANSWER_MS);
    // Short enough for the timeout to fall well within the five seconds that QTRY_VERIFY waits by
    // default.
    tab->set_answer_timeout_ms(300);
    sim->set_silent(true);
    const int before = sim->requests().size();
    if (write)
        tab->write_button()->click();
    else
        tab->read_button()->click();
    QVERIFY(tab->is_queue_running());
    QVERIFY(!tab->read_button()->isEnabled());
    QTRY_VERIFY(!tab->is_queue_running());
    QVERIFY(tab->read_button()->isEnabled());
    QVERIFY(tab->write_button()->isEnabled());
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Модем ЗЕП-1"));
    QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Модем не ответил на запрос. Обмен прерван."));
    // Only the first request went out. When it gets no answer, the rest of the queue is dropped
    // and not sent.
    QCOMPARE(sim->requests().size(), before + 1);
    QVERIFY(link->is_connected());
    // The abandoned request is never answered: the next read waits for that answer, in vain, and closes the link
    // rather than take a later answer for its own request.
    sim->set_silent(false);
    tab->read_button()->click();
    QVERIFY(!tab->read_button()->isEnabled());
    QTRY_VERIFY(!link->is_connected());
    // The second read has sent nothing: its requests were held back behind the answer still owed.
    QCOMPARE(sim->requests().size(), before + 1);
    QVERIFY(tab->read_button()->isEnabled());
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().at(1).text,
             QStringLiteral("Модем не ответил на прерванный запрос. Соединение закрыто: подключитесь к модему заново."));
    // On the new link the read runs to its end and fills the form.
    tab->fields()->clear_data();
    link->connect_to_device();
    // The count is the one abandoned request plus the seven of the new read. It is awaited before
    // the queue, which may not be running yet just after connecting.
    QTRY_COMPARE(sim->requests().size(), before + 8);
    QTRY_VERIFY(!tab->is_queue_running());
    QCOMPARE(tab->fields()->get_2g_settings().apn, QStringLiteral("internet"));
    QCOMPARE(MessageBoxes::shown().size(), 2);
}

void tst_lx520_tcp::update_withoutAnswer_endsWithAnError()
{
    open_link(1, 80);
    // The updater keeps its own answer time, separate from the one the tab uses for reading and
    // writing.
    tab->tcp_protocol()->get_updater().set_answer_timeout(300);
    sim->set_silent(true);
    QSignalSpy lock(tab.get(), &LX520Wgt::ZEP_firmwaring_start_stop);
    tab->update_fw_file_choosed(write_image(QByteArray(10, 'a')));
    // The signal comes twice in an update, at its start and at its end, so a count of 2 means the
    // update is over.
    QTRY_COMPARE(lock.count(), 2);
    QCOMPARE(last_box_text(QStringLiteral("Прошивка ЗЕП-1")),
             QStringLiteral("Прошивка не удалась. Код ошибки: -2\nМодем не ответил на запрос 1 (запрос информации о "
                            "памяти)."));
    QVERIFY(!tab->is_updating());
}

void tst_lx520_tcp::simSecrets_neverReachTheExchangeLog()
{
    // The log may be left from an earlier run; removing it makes sure the text searched below
    // comes from this exchange.
    QFile::remove(QStringLiteral("exchange.log"));
    // Switched on before connecting, so that the read which brings the SIM settings is logged as
    // well.
    link->enable_log_exchange(true);
    open_link(1, 80);
    tab->btn_write_clicked();
    QTRY_VERIFY(!MessageBoxes::shown().isEmpty());
    QFile log(QStringLiteral("exchange.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Without this check an empty log would pass the search for secrets. That search uses hex, the
    // form the log is written in: user2 would appear as 7573657232.
    QVERIFY(text.contains("fe")); // the device information request is there
    for (const QByteArray &secret : {QByteArray("secret1"), QByteArray("user2"), QByteArray("internet")})
        QVERIFY2(!text.contains(secret.toHex()), secret.constData());
}

// The adapter simulator as a program (kestor-lx520-sim --tcp): the tab reads the version given to it over the port
// it prints.
void tst_lx520_tcp::program_onTcp_fillsTheForm()
{
#ifndef KESTOR_LX520_SIM_PROGRAM
    QSKIP("the simulator programs are not built");
#else
    // If a check below ends the test early, the destructor of QProcess kills the program, so none
    // is left running.
    QProcess program;
    program.start(QStringLiteral(KESTOR_LX520_SIM_PROGRAM), {"--tcp", "--version", "1.80"});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(program.waitForReadyRead(20000));
    const QString banner = QString::fromLocal8Bit(program.readLine());
    const QRegularExpressionMatch port = QRegularExpression("on 127\\.0\\.0\\.1 port (\\d+)").match(banner);
    QVERIFY2(port.hasMatch(), qPrintable(banner));

    // Replaces the link that init() made to the simulator inside this process. open_link() cannot
    // be used here, as it sets the version and counts the requests on that other simulator.
    open_tab(quint16(port.captured(1).toUInt()));
    link->connect_to_device();
    // The version is known only after the first answer, so this wait also makes sure the read has
    // started before the queue is watched.
    QTRY_COMPARE(tab->get_version().minor, int16_t(80));
    QTRY_VERIFY(!tab->is_queue_running());
    QCOMPARE(tab->get_version().major, int16_t(1));
    QVERIFY(MessageBoxes::shown().isEmpty());

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    // terminate() only asks the program to stop, so the exit code shows that it ends in an orderly
    // way when asked.
    QCOMPARE(program.exitCode(), 0);
#endif
}

// A write whose answers the adapter holds back past the answer time: the engineer writes again. The late answer of
// the first write is never taken for the retry's; the retry starts only once it has come, and the retry's own
// answers decide the result. A refusal in band ends as a failure too.
void tst_lx520_tcp::write_takesOnlyItsOwnAnswers_data()
{
    // A value of 0 in refused means that nothing is refused; otherwise it is the number of the
    // write request that gets the refusal.
    QTest::addColumn<bool>("late_first");
    QTest::addColumn<int>("refused");
    QTest::addColumn<bool>("success");
    QTest::newRow("late, then a retry that is refused") << true << 9 << false;
    QTest::newRow("late, then a retry that is accepted") << true << 0 << true;
    QTest::newRow("refusal in band") << false << 10 << false;
}

void tst_lx520_tcp::write_takesOnlyItsOwnAnswers()
{
    QFETCH(bool, late_first);
    QFETCH(int, refused);
    QFETCH(bool, success);
    open_link(1, 80);
    const QList<int> a_read = sim->commands();
    // Below the five seconds of QTRY_VERIFY, so the timeout of the first write is seen in time.
    tab->set_answer_timeout_ms(2000);
    const int before = sim->requests().size();
    const QString title = QStringLiteral("Запись параметров");
    const QString ok_text = QStringLiteral("Запись параметров завершена успешно.");
    if (late_first) {
        // Request 11 opens a write, so the first write stalls on its very first request. The hold
        // lasts until release_answers() is called below.
        sim->hold_answers_from(11, -1);
        tab->write_button()->click();
        QTRY_VERIFY(has_box(QStringLiteral("Модем ЗЕП-1"), QStringLiteral("Модем не ответил на запрос. Обмен прерван.")));
        QVERIFY(tab->write_button()->isEnabled());
        // Request 9 is the last of a write and the first write never got that far, so this refusal
        // can only meet the retry.
        if (refused)
            sim->refuse_next(refused, 1);
        QSignalSpy requested(tab.get(), &LX520Wgt::request_lx520_data);
        tab->write_button()->click();
        // Nothing leaves while the first write's answer is owed: the tab asked its link for nothing, at once or by
        // anything it queued.
        QVERIFY(run_queued_calls());
        QCOMPARE(requested.count(), 0);
        QCOMPARE(sim->requests().size(), before + 1);
        QVERIFY(!tab->write_button()->isEnabled());
        // The late answer of the first write arrives now, and with it the retry may begin.
        sim->release_answers();
    } else {
        sim->refuse_next(refused, 1);
        tab->write_button()->click();
    }
    QTRY_VERIFY(!tab->is_queue_running());
    QTRY_VERIFY(sim->requests().size() >= before + (late_first ? 4 : 3));
    // A read after the write: whatever the write still sent comes before the read's requests.
    const QList<int> written = late_first ? QList<int>{11, 11, 10, 9} : QList<int>{11, 10, 9};
    tab->read_button()->click();
    QTRY_VERIFY(!tab->is_queue_running());
    QCOMPARE(sim->commands().mid(before), written + a_read);
    QVERIFY(tab->write_button()->isEnabled());
    QVERIFY(link->is_connected());
    QCOMPARE(has_box(title, ok_text), success);
    // The failing rows refuse only 9 or 10, so the two texts below cover them. The box must name
    // the refused block and carry the code 1 given to refuse_next().
    if (!success)
        QCOMPARE(last_box_text(title),
                 QStringLiteral("Запись параметров не выполнена: модем не подтвердил часть параметров.\nМодем "
                                "отказал: %1. Код ответа: 1")
                     .arg(refused == 9 ? QStringLiteral("параметры работы") : QStringLiteral("настройки SIM2")));
}

// The firmware update over TCP ends with what the adapter answered: a refused step is named, success only once the
// adapter restarted on the reboot request, a lost link or a late answer ends the update, and a new update after
// reconnecting installs the image. The tabs come back every time and nothing is sent after the end.
void tst_lx520_tcp::update_endsWithTheAdaptersAnswer_data()
{
    // Each list of commands stops at the step that fails. For "part refused" the second request 4
    // is refused, so the list holds two of them and the box speaks of part 2 of 3.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QList<int>>("commands");
    const QString failed = QStringLiteral("Прошивка не удалась. Код ошибки: ");
    QTest::newRow("header refused") << "refuse 3" << failed + "2\nМодем отказал: запись заголовка. Код ответа: 2"
                                    << QList<int>{1, 2, 3};
    QTest::newRow("part refused") << "refuse 4" << failed + "1\nМодем отказал: запись части 2 из 3. Код ответа: 1"
                                  << QList<int>{1, 2, 3, 4, 4};
    QTest::newRow("check refused") << "check" << failed + "4\nМодем отказал: проверка CRC после прошивки. Код ответа: 4"
                                   << QList<int>{1, 2, 3, 4, 4, 4, 5};
    // The image passed its check here and only the restart is missing, so the box calls the result
    // unconfirmed and gives no error code.
    QTest::newRow("reboot lost")
        << "reboot lost"
        << QStringLiteral("Результат прошивки не подтвержден модемом. Переподключите устройство и проверьте версию "
                          "прошивки.\nМодем не перезагрузился после команды перезагрузки: новая прошивка не "
                          "подтверждена.")
        << QList<int>{1, 2, 3, 4, 4, 4, 5, 6};
    QTest::newRow("link lost")
        << "link lost"
        << QStringLiteral("Связь с модемом потеряна, прошивка прервана (шаг: запись части 2 из 3). Модем продолжает "
                          "работать на прежней прошивке.")
        << QList<int>{1, 2, 3, 4, 4};
    QTest::newRow("late answer, then the update again")
        << "late" << failed + "-2\nМодем не ответил на запрос 4 (запись части 1 из 3)." << QList<int>{1, 2, 3, 4};
}

void tst_lx520_tcp::update_endsWithTheAdaptersAnswer()
{
    QFETCH(QString, mode);
    QFETCH(QString, box);
    QFETCH(QList<int>, commands);
    open_link(1, 80);
    const QList<int> a_read = sim->commands();
    QByteArray image;
    // The values wrap past 255 (i = 86 gives 2), yet 130 steps of 3 never repeat a byte, so
    // misplaced data would show.
    for (int i = 0; i < 130; ++i)
        image.append(char(i * 3));
    const QString path = write_image(image);
    auto &updater = tab->tcp_protocol()->get_updater();
    // Only the late row may run into this timeout: its answers are held for 3000 ms against 1500
    // ms here. The other rows get 20 seconds, so a slow machine cannot turn their result into a
    // timeout.
    updater.set_answer_timeout(mode == "late" ? 1500 : 20000);
    // Likewise, only the row without a restart should reach the end of this wait.
    updater.set_reboot_wait(mode == "reboot lost" ? 1500 : 20000);
    if (mode == "refuse 3")
        sim->refuse_next(3, 2);
    else if (mode == "refuse 4")
        sim->refuse_next(4, 1, 1);
    else if (mode == "check")
        sim->force_check_result(4);
    else if (mode == "reboot lost")
        sim->set_reboot_restarts(false);
    else if (mode == "link lost")
        sim->drop_link_on(4, 1);
    else if (mode == "late")
        sim->hold_answers_from(4, 3000);
    QSignalSpy lock(tab.get(), &LX520Wgt::ZEP_firmwaring_start_stop);
    const int before = sim->requests().size();
    MessageBoxes::clear();
    tab->update_fw_file_choosed(path);
    verify_update_failed(lock, *tab, box);
    // A failed check inside a helper returns from the helper alone, so the test has to stop itself
    // here.
    if (QTest::currentTestFailed())
        return;
    // Holds for the lost reboot too, where all parts were accepted: without the restart nothing
    // counts as installed.
    QVERIFY(sim->update_area().installed().isEmpty());
    QTRY_VERIFY(!link->is_connected());
    QTRY_VERIFY(!sim->is_holding()); // held answers, if any, come and go
    // Reconnected, the tab reads the adapter: nothing of the ended update comes between its end and that read.
    link->connect_to_device();
    QTRY_VERIFY(link->is_connected());
    // More requests than the update sent means that the new read has begun; only then does an idle
    // queue mean it has finished.
    QTRY_VERIFY(sim->commands().mid(before).size() > commands.size());
    QTRY_VERIFY(!tab->is_queue_running());
    QCOMPARE(sim->commands().mid(before), commands + a_read);
    QVERIFY(sim->update_area().installed().isEmpty());
    if (mode != "late")
        return;
    // The update runs again to the adapter's restart.
    MessageBoxes::clear();
    tab->update_fw_file_choosed(path);
    // The spy still holds the two signals of the failed update, and the second update adds its own
    // two.
    QTRY_COMPARE(lock.count(), 4);
    QCOMPARE(last_box_text(QStringLiteral("Прошивка ЗЕП-1")),
             QStringLiteral("Прошивка произведена успешно. Переподключите устройство."));
    QCOMPARE(sim->update_area().installed(), image);
}

} // namespace tst_lx520_tcp

// The class with Q_OBJECT is defined in a source file, so the generated .moc must be included
// after it for the program to link.
KESTOR_TEST_MAIN(tst_lx520_tcp::tst_lx520_tcp)
#include "tst_lx520_tcp.moc"
