// The "Дисплей" page against the simulated remote display over a pseudo-terminal pair, with key folders made of
// documents signed by the test's own RSA pair.

#include "connection/display_serial_connector.h"
#include "core/message_boxes.h"
#include "key_folder.h"
#include "server/license_analyse_progress_bar.h"
#include "server/license_file_table_wgt.h"
#include "server/remotedisplaywidget.h"
#include "support/device_sims/display_sim.h"
#include "support/file_size_limit.h"
#include "support/shown_boxes.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace tst_remote_display {

namespace {
const quint32 kMeter = 8018622;
const QByteArray kKey = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

QStringList captured_log;
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    captured_log << text;
}

// The page wired to a display played by the test: each command is answered as the display's rows answer it (or
// with an error line, or not at all), handed back through the event loop without the final "OK" as the link does.
struct ScriptedDisplay
{
    DisplayRows rows;
    bool silent = false;
    // Commands beginning with this text are answered with their echo and "ERROR".
    QByteArray refuse;
    // Commands beginning with this text get no answer until the test hands it over.
    QByteArray hold;
    QByteArray held;
    QList<QByteArray> lines;

    explicit ScriptedDisplay(RemoteDisplayWidget *page)
    {
        QObject::connect(page, &RemoteDisplayWidget::request_display_data, page, [this, page](const QByteArray &cmd) {
            const QByteArray line = cmd.trimmed();
            lines << line;
            QByteArray whole;
            if (!refuse.isEmpty() && line.startsWith(refuse))
                whole = cmd + "ERROR\r\n";
            else
                whole = rows.answer(line, cmd).value_or(cmd + "OK\r\n");
            if (silent || line == "AT+RESET")
                return;
            if (whole.endsWith("OK\r\n"))
                whole.chop(4);
            if (!hold.isEmpty() && line.startsWith(hold)) {
                held = whole;
                return;
            }
            QMetaObject::invokeMethod(
                page, [page, whole] { page->data_from_display_read(whole); }, Qt::QueuedConnection);
        });
    }
};

QStringList list_texts(QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QList<MessageBoxes::Record> critical_boxes()
{
    QList<MessageBoxes::Record> boxes;
    for (const MessageBoxes::Record &r : MessageBoxes::shown()) {
        if (r.kind == MessageBoxes::Kind::Critical)
            boxes << r;
    }
    return boxes;
}
} // namespace

class tst_remote_display : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void link_readsTheThreeValues();
    void bindFromList_writesThreeCommandsEachAfterTheLastAnswer();
    void link_refusalEndsWithABoxNamingTheCommand_data();
    void link_refusalEndsWithABoxNamingTheCommand();
    void bindFromList_withoutKeyOrWithRejectedDocument_sendsNothing_data();
    void bindFromList_withoutKeyOrWithRejectedDocument_sendsNothing();
    void bindFromList_skipsAFileThatDoesNotVerify_data();
    void bindFromList_skipsAFileThatDoesNotVerify();
    void onlineKey_bindsTheEnteredNumberAfterEmptyingTheWriteQueue();
    void onlineKey_bindsOnlyTheMeterAskedFor_data();
    void onlineKey_bindsOnlyTheMeterAskedFor();
    void readId_withoutNumber_isAskedAgainAfterTheOtherReads();
    void answers_areParsedWithinTheirLines_data();
    void answers_areParsedWithinTheirLines();
    void answerWithoutRequest_changesNothing();
    void binding_endsOnlyOnItsOwnAnswers_data();
    void binding_endsOnlyOnItsOwnAnswers();
    void binding_waitsForTheReadInFlight();
    void read_withoutAnswer_endsWithAMessage();
    void link_linesBeforeTheAnswerAreDropped_data();
    void link_linesBeforeTheAnswerAreDropped();

    void scan_marksConflictingKeysRedAndDisabled();
    void scan_ordersAsTextAndRunsTheProgressWindow();
    void scan_partsKeepOneNumberTogether();
    void numberField_selectsFirstEnabledMatch();
    void onlineButton_followsLoginAndField();

    void fileTable_listsSortsAndRemoves();
    void fileTable_largeFolderIsSortedOnceAfterItsRows();
    void fileTable_listingStoppedMidway();
    void fileTable_addCopiesSafely();
    void fileTable_fullDiskKeepsTheOldFile();

private:
    RemoteDisplayWidget *make_page(const QString &folder);
    // A downloader for the page whose requests are never answered; the page is logged in.
    std::shared_ptr<MeterLicenseDownloader> silent_downloader();
    // Types the meter number and presses "Привязать онлайн".
    void ask_online(quint32 meter);
    void connect_link();
    // Reads the display again from the page, to the read's end: what the page still sent before reaches the display
    // ahead of the read's lines (kReadLines).
    void read_again()
    {
        button("btnReadDisplay")->click();
        QVERIFY(!button("btnReadDisplay")->isEnabled());
        QTRY_VERIFY(button("btnReadDisplay")->isEnabled());
    }
    const QList<QByteArray> kReadLines{"AT+ID=?", "AT+SR_SERVER_ID=?", "AT+SR_SERVER_KEY=?"};
    QPushButton *button(const char *name) { return page->findChild<QPushButton *>(name); }
    QLineEdit *edit(const char *name) { return page->findChild<QLineEdit *>(name); }
    QListWidget *list() { return page->findChild<QListWidget *>(); }

    std::unique_ptr<KeyDocuments> docs;
    std::unique_ptr<KeyDocuments> stranger;
    std::unique_ptr<SocatPtyPair> pty;
    std::unique_ptr<DisplaySim> sim;
    QPointer<DisplaySerialConnector> link;
    QPointer<RemoteDisplayWidget> page;
    std::unique_ptr<QTcpServer> silent_server;
};

void tst_remote_display::initTestCase()
{
    docs = std::make_unique<KeyDocuments>();
    stranger = std::make_unique<KeyDocuments>();
    docs->install_verification_key();
    MessageBoxes::set_automatic(true);
}

void tst_remote_display::init()
{
    MessageBoxes::clear();
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<DisplaySim>();
    sim->rows.id = 12345678;
    QVERIFY(sim->open(pty->end_b()));
}

void tst_remote_display::cleanup()
{
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    delete page.data();
    delete link.data();
    silent_server.reset();
    sim.reset();
    pty.reset();
}

RemoteDisplayWidget *tst_remote_display::make_page(const QString &folder)
{
    page = new RemoteDisplayWidget;
    page->set_license_folder(folder);
    return page;
}

void tst_remote_display::connect_link()
{
    link = new DisplaySerialConnector(pty->end_a());
    link->enable_log_exchange(true);
    connect(page, &RemoteDisplayWidget::request_display_data, link, &DeviceConnector::send_data);
    connect(link, &DisplaySerialConnector::data_from_display_recieved, page,
            &RemoteDisplayWidget::data_from_display_read);
    connect(link, &DisplaySerialConnector::display_connected, page, &RemoteDisplayWidget::read_display_info);
    link->connect_to_device();
}

void tst_remote_display::link_readsTheThreeValues()
{
    sim->rows.server_id = 4242;
    sim->rows.server_key = "00aa";
    make_page(QString());
    QVERIFY(!edit("editDisplaySerial")->isEnabled());
    connect_link();
    QTRY_COMPARE(edit("editBoundMeter")->text(), QString("4242"));
    QCOMPARE(edit("editDisplaySerial")->text(), QString("12345678"));
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QCOMPARE(sim->command_lines(), (QList<QByteArray>{"AT", "AT+ID=?", "AT+SR_SERVER_ID=?", "AT+SR_SERVER_KEY=?"}));
    QVERIFY(edit("editDisplaySerial")->isEnabled());

    page->display_disconnected();
    QVERIFY(edit("editDisplaySerial")->text().isEmpty());
    QVERIFY(!edit("editBoundMeter")->isEnabled());
}

void tst_remote_display::bindFromList_writesThreeCommandsEachAfterTheLastAnswer()
{
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{kMeter, kKey}, {1234, QByteArray::fromHex("01")}}));
    make_page(folder.path());
    QCOMPARE(list_texts(list()), (QStringList{"1234", "8018622"}));

    captured_log.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=true"));
    qInstallMessageHandler(capture);
    connect_link();
    QTRY_COMPARE(edit("editDisplaySerial")->text(), QString("12345678"));
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled()); // the read is over
    sim->clear_records();
    sim->set_answer_delay(40);
    const int before = sim->command_lines().size();

    list()->setCurrentRow(1);
    button("btnBindMeter")->click();
    const QList<QByteArray> bind{"AT+SR_SERVER_ID=8018622", "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"};
    QTRY_VERIFY(sim->command_lines().size() >= before + 3);
    QCOMPARE(sim->command_lines().mid(before, 3), bind);
    QCOMPARE(sim->received().left(sim->received().indexOf("AT+RESET\r\n") + 10),
             QByteArray("AT+SR_SERVER_ID=8018622\r\nAT+SR_SERVER_KEY=") + kKey.toHex() + "\r\nAT+RESET\r\n");
    QTRY_COMPARE(edit("editBoundMeter")->text(), QString("8018622"));
    QCOMPARE(sim->commands_before_answer(), 0);
    QCOMPARE(sim->rows.server_key, kKey.toHex());
    QCOMPARE(sim->rows.resets, 1);
    bool bound_box = false;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        bound_box = bound_box || (r.title == "Информация" && r.text == "Счетчик привязан");
    QVERIFY(bound_box);
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    // The link's own check after the reset: it leaves after the link logged the reset.
    QTRY_VERIFY(sim->command_lines().mid(sim->command_lines().indexOf("AT+RESET") + 1).contains("AT"));
    const QString hex = QString::fromLatin1(kKey.toHex());
    for (const QString &line : captured_log)
        QVERIFY2(!line.contains(hex, Qt::CaseInsensitive), qPrintable(line));
    QVERIFY(captured_log.join('\n').contains("AT+SR_SERVER_ID=8018622"));
    QFile exchange("exchange.log");
    QVERIFY(exchange.open(QIODevice::ReadOnly));
    const QByteArray logged = exchange.readAll();
    QVERIFY(!logged.isEmpty());
    QVERIFY(!logged.toLower().contains(kKey.toHex()));
    QVERIFY(!logged.contains(kKey.toHex().toHex()));
}

void tst_remote_display::link_refusalEndsWithABoxNamingTheCommand_data()
{
    QTest::addColumn<QByteArray>("refuse");
    QTest::addColumn<bool>("bind");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QByteArray number = "AT+SR_SERVER_ID=8018622";
    const QByteArray key = "AT+SR_SERVER_KEY=" + kKey.toHex();
    QTest::newRow("meter number refused")
        << QByteArray("AT+SR_SERVER_ID=") << true << QList<QByteArray>{number} << "Ошибка привязки"
        << "Дисплей отклонил команду (запись номера счетчика). Дисплей не привязан.";
    QTest::newRow("key refused") << QByteArray("AT+SR_SERVER_KEY=") << true << QList<QByteArray>{number, key}
                                 << "Ошибка привязки"
                                 << "Дисплей отклонил команду (запись ключа счетчика). Дисплей не привязан.";
    QTest::newRow("serial number read refused")
        << QByteArray("AT+ID=?") << false << QList<QByteArray>{"AT+ID=?"} << "Ошибка"
        << "Дисплей отклонил команду (чтение серийного номера дисплея). Чтение прервано.";
}

// Through the real link, the display refuses a command with its error line alone ("AT_PARAM_ERROR", no echo, no
// "OK"): the page names the refused command at once, sends nothing more, never says "Счетчик привязан", and the
// buttons come back.
void tst_remote_display::link_refusalEndsWithABoxNamingTheCommand()
{
    QFETCH(QByteArray, refuse);
    QFETCH(bool, bind);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, title);
    QFETCH(QString, text);
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{kMeter, kKey}}));
    make_page(folder.path());
    // Only the refusal can end the exchange within the test.
    page->set_answer_timeout_ms(60000);
    connect_link();
    QTRY_COMPARE(edit("editDisplaySerial")->text(), QString("12345678"));
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled()); // the read is over
    sim->clear_records();
    sim->rows.refuse = refuse;

    list()->setCurrentRow(0);
    button(bind ? "btnBindMeter" : "btnReadDisplay")->click();
    QVERIFY(!button("btnReadDisplay")->isEnabled());
    QTRY_COMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Critical);
    QCOMPARE(MessageBoxes::shown().at(0).title, title);
    QCOMPARE(MessageBoxes::shown().at(0).text, text);
    QVERIFY(button("btnReadDisplay")->isEnabled());
    QVERIFY(button("btnBindMeter")->isEnabled());
    sim->rows.refuse.clear();
    read_again();
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(sim->command_lines(), sent + kReadLines);
    QCOMPARE(sim->rows.resets, 0);
}

void tst_remote_display::bindFromList_withoutKeyOrWithRejectedDocument_sendsNothing_data()
{
    QTest::addColumn<bool>("rejected");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("no key") << false << "Ошибка записи лицензии"
                            << "Не найден ключ для счетчика 555";
    QTest::newRow("rejected document") << true << "Ошибка"
                                       << "licence read err";
}

void tst_remote_display::bindFromList_withoutKeyOrWithRejectedDocument_sendsNothing()
{
    QFETCH(bool, rejected);
    QFETCH(QString, title);
    QFETCH(QString, text);
    KeyFolder folder;
    if (rejected) {
        QVERIFY(folder.add(*stranger, "a.db", {{555, kKey}}));
    } else {
        // Listed, but its document holds a key for another meter only.
        QVERIFY(KeyDocuments::write_key_file(folder.file("a.db"), {{555, docs->v3_document({{556, kKey}})}}));
    }
    make_page(folder.path());
    connect_link();
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled()); // the read is over
    sim->clear_records();
    list()->setCurrentRow(0);
    button("btnBindMeter")->click();
    read_again();
    QCOMPARE(sim->command_lines(), kReadLines); // nothing of the binding went out
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).title, title);
    QCOMPARE(MessageBoxes::shown().at(0).text, text);
}

void tst_remote_display::bindFromList_skipsAFileThatDoesNotVerify_data()
{
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<bool>("cut");
    for (const char *name : {"a.db", "b.db"}) {
        QTest::addRow("%s signed with another key", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s cut in half", name) << QString::fromLatin1(name) << true;
    }
}

// Two key files hold a document for the same meter, one of them damaged: whichever comes first, the good one binds
// the display, without an error box, and a damaged one read before it is named in the log.
void tst_remote_display::bindFromList_skipsAFileThatDoesNotVerify()
{
    QFETCH(QString, damaged);
    QFETCH(bool, cut);
    KeyFolder folder;
    const QString good = damaged == "a.db" ? "b.db" : "a.db";
    QVERIFY(folder.add(*docs, good, {{kMeter, kKey}}));
    if (cut) {
        const QByteArray document = docs->v3_document({{kMeter, kKey}});
        QVERIFY(KeyDocuments::write_key_file(folder.file(damaged), {{kMeter, document.left(document.size() / 2)}}));
    } else {
        QVERIFY(folder.add(*stranger, damaged, {{kMeter, QByteArray::fromHex("aabbccdd")}}));
    }
    make_page(folder.path());
    connect_link();
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled()); // the read is over
    sim->clear_records();
    captured_log.clear();
    qInstallMessageHandler(capture);
    list()->setCurrentRow(0);
    QCOMPARE(list()->currentItem()->text(), QString::number(kMeter));
    button("btnBindMeter")->click();
    QTRY_VERIFY(sim->command_lines().contains("AT+RESET"));
    QCOMPARE(sim->command_lines().mid(0, 3),
             (QList<QByteArray>{"AT+SR_SERVER_ID=8018622", "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"}));
    QVERIFY(critical_boxes().isEmpty());
    qInstallMessageHandler(nullptr);
    // Only a file read before the good one is skipped; one after it is never opened.
    const int skipped = damaged == "a.db" ? 1 : 0;
    QVERIFY2(captured_log.filter("Key file skipped").filter(damaged).size() == skipped,
             qPrintable(captured_log.join('\n')));
}

std::shared_ptr<MeterLicenseDownloader> tst_remote_display::silent_downloader()
{
    // The key server is a loopback port that takes the connection and never answers: the page's request stays
    // open, and the test hands the page the downloader's outcome itself.
    silent_server = std::make_unique<QTcpServer>();
    if (!silent_server->listen(QHostAddress::LocalHost, 0))
        return nullptr;
    auto downloader = std::make_shared<MeterLicenseDownloader>();
    downloader->set_server(QStringLiteral("https://127.0.0.1:%1/").arg(silent_server->serverPort()));
    page->set_license_downloader(downloader);
    page->set_authorized(true);
    return downloader;
}

void tst_remote_display::ask_online(quint32 meter)
{
    edit("editFindMeter")->setText(QString::number(meter));
    QVERIFY(button("btnBindOnline")->isEnabled());
    button("btnBindOnline")->click();
}

void tst_remote_display::onlineKey_bindsTheEnteredNumberAfterEmptyingTheWriteQueue()
{
    make_page(QString());
    auto downloader = silent_downloader();
    QVERIFY(downloader);
    connect_link();
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled()); // the read is over
    // A binding that stopped half-way: the display stays silent after the meter number, and the binding ends
    // after the answer time.
    page->set_answer_timeout_ms(300);
    sim->set_silent(true);
    ask_online(777);
    // The meter number leaves as the key comes, and its answer time starts then.
    EndsWithin answer_time(300, 3.0, [] { return !MessageBoxes::shown().isEmpty(); });
    emit downloader->license_recieved("309", "aa");
    QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
    QVERIFY(sim->command_lines().contains("AT+SR_SERVER_ID=777"));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).text,
             QString("Дисплей не ответил на команду (запись номера счетчика). Дисплей не привязан."));
    sim->set_silent(false);
    const int before = sim->command_lines().size();

    ask_online(kMeter);
    emit downloader->license_recieved("7a5abe", QString::fromLatin1(kKey.toHex()));
    QTRY_COMPARE(sim->command_lines().size(), before + 3);
    QCOMPARE(sim->command_lines().mid(before),
             (QList<QByteArray>{"AT+SR_SERVER_ID=8018622", "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"}));

    MessageBoxes::clear();
    emit downloader->error_on_request_license_occured("Ошибка при привязке онлайн ПУ. Нет.", 400);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).title, QString("Ошибка"));
    QCOMPARE(MessageBoxes::shown().at(0).text, QString("Ошибка при привязке онлайн ПУ. Нет."));
}

void tst_remote_display::onlineKey_bindsOnlyTheMeterAskedFor_data()
{
    QTest::addColumn<bool>("ask");
    QTest::addColumn<bool>("clear_field");
    QTest::addColumn<QString>("modem_id");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QString>("box");
    const QList<QByteArray> bound{"AT+SR_SERVER_ID=8018622", "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"};
    QTest::newRow("field cleared by the folder watcher while the key was on its way")
        << true << true << "7a5abe" << bound << "Счетчик привязан";
    QTest::newRow("key of another modem") << true << false << "7a5abf" << QList<QByteArray>{}
                                          << "Ошибка при привязке онлайн ПУ. Сервер прислал ключ другого ПУ "
                                             "(8018623) вместо ключа ПУ 8018622. Дисплей не привязан.";
    QTest::newRow("key nobody asked for") << false << false << "7a5abe" << QList<QByteArray>{} << QString();
}

void tst_remote_display::onlineKey_bindsOnlyTheMeterAskedFor()
{
    QFETCH(bool, ask);
    QFETCH(bool, clear_field);
    QFETCH(QString, modem_id);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QString, box);
    make_page(QString());
    auto downloader = silent_downloader();
    QVERIFY(downloader);
    connect_link();
    QTRY_VERIFY(sim->command_lines().contains("AT+SR_SERVER_KEY=?"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled()); // the read is over
    sim->clear_records();
    MessageBoxes::clear();
    if (ask)
        ask_online(kMeter);
    else
        edit("editFindMeter")->setText(QString::number(kMeter));
    if (clear_field)
        page->content_license_folder_changed(QString());
    QVERIFY(!clear_field || edit("editFindMeter")->text().isEmpty());
    emit downloader->license_recieved(modem_id, QString::fromLatin1(kKey.toHex()));
    if (sent.isEmpty()) {
        read_again();
        QCOMPARE(sim->command_lines(), kReadLines); // nothing of a binding went out
    } else {
        QTRY_VERIFY(sim->command_lines().size() >= sent.size());
        QCOMPARE(sim->command_lines().mid(0, sent.size()), sent);
    }
    QStringList texts;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        texts << r.text;
    QCOMPARE(texts, box.isEmpty() ? QStringList() : QStringList{box});
}

void tst_remote_display::readId_withoutNumber_isAskedAgainAfterTheOtherReads()
{
    sim->set_answer("AT+ID=?", "AT+ID=?\r\nbusy\r\nOK\r\n");
    make_page(QString());
    connect_link();
    QTRY_VERIFY(sim->command_lines().size() >= 5);
    QCOMPARE(sim->command_lines().mid(0, 5),
             (QList<QByteArray>{"AT", "AT+ID=?", "AT+SR_SERVER_ID=?", "AT+SR_SERVER_KEY=?", "AT+ID=?"}));
    QVERIFY(edit("editDisplaySerial")->text().isEmpty());
    // Asked until the display gives its number.
    sim->set_answer("AT+ID=?", "AT+ID=?\r\n42\r\nOK\r\n");
    QTRY_COMPARE(edit("editDisplaySerial")->text(), QString("42"));
    const int asked = sim->command_lines().size();
    // A read after it: what the page still sent comes before the read's lines, and that is three lines at most.
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled());
    read_again();
    const QList<QByteArray> after = sim->command_lines().mid(asked);
    QVERIFY2(after.size() <= 3 + kReadLines.size(), qPrintable(QString::number(after.size())));
    QCOMPARE(after.mid(after.size() - kReadLines.size()), kReadLines);
}

void tst_remote_display::answers_areParsedWithinTheirLines_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number with CR") << QByteArray("AT+SR_SERVER_ID=?\r\n123456\r\n") << "123456";
    QTest::newRow("not a number") << QByteArray("AT+SR_SERVER_ID=?\r\nxyz\r\n") << "0";
    QTest::newRow("no second line") << QByteArray("AT+SR_SERVER_ID=?") << "99";
}

void tst_remote_display::answers_areParsedWithinTheirLines()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, shown);
    make_page(QString());
    QSignalSpy sent(page, &RemoteDisplayWidget::request_display_data);
    QVERIFY(sent.isValid());
    page->read_display_info();
    page->data_from_display_read("AT+ID=?\r\n5\r\n");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1).at(0).toByteArray(), QByteArray("AT+SR_SERVER_ID=?\r\n"));
    page->data_from_display_read("AT+SR_SERVER_ID=?\r\n99\r\n");
    page->data_from_display_read("AT+SR_SERVER_KEY=?\r\nabcd\r\n");
    QCOMPARE(edit("editBoundMeter")->text(), QString("99"));
    button("btnReadDisplay")->click();
    page->data_from_display_read("AT+ID=?\r\n5\r\n");
    page->data_from_display_read(answer);
    QCOMPARE(edit("editBoundMeter")->text(), shown);
    QCOMPARE(sent.last().at(0).toByteArray(), QByteArray("AT+SR_SERVER_KEY=?\r\n"));
}

void tst_remote_display::answerWithoutRequest_changesNothing()
{
    make_page(QString());
    QSignalSpy sent(page, &RemoteDisplayWidget::request_display_data);
    QVERIFY(sent.isValid());
    page->data_from_display_read("AT+ID=?\r\n5\r\n");
    QCOMPARE(sent.size(), 0);
    QVERIFY(edit("editDisplaySerial")->text().isEmpty());
}

// How a binding from the list ends. The first binding may go unanswered after the meter number (the answer time
// passes); the engineer binds again and the first number's late answer arrives before the retry's own. Success
// only after the display acknowledged the number and the key of this binding; an error line or no answer ends
// with a box naming the command, and the buttons come back.
void tst_remote_display::binding_endsOnlyOnItsOwnAnswers_data()
{
    QTest::addColumn<bool>("firstUnanswered");
    QTest::addColumn<QByteArray>("refuse");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("failed");
    const QByteArray number = "AT+SR_SERVER_ID=8018622";
    const QByteArray key = "AT+SR_SERVER_KEY=" + kKey.toHex();
    const QString no_answer = "Нет ответа от дисплея";
    QTest::newRow("late answer, then a refused retry")
        << true << QByteArray("AT+SR_SERVER_ID=") << false << QList<QByteArray>{number, number}
        << QStringList{no_answer, "Ошибка привязки"} << "запись номера счетчика";
    QTest::newRow("late answer, then an acknowledged retry")
        << true << QByteArray() << false << QList<QByteArray>{number, number, key, "AT+RESET"}
        << QStringList{no_answer, "Информация"} << QString();
    QTest::newRow("meter number refused in band")
        << false << QByteArray("AT+SR_SERVER_ID=") << false << QList<QByteArray>{number}
        << QStringList{"Ошибка привязки"} << "запись номера счетчика";
    QTest::newRow("key refused in band")
        << false << QByteArray("AT+SR_SERVER_KEY=") << false << QList<QByteArray>{number, key}
        << QStringList{"Ошибка привязки"} << "запись ключа счетчика";
    QTest::newRow("no answer at all") << false << QByteArray() << true << QList<QByteArray>{number}
                                      << QStringList{no_answer} << "запись номера счетчика";
}

void tst_remote_display::binding_endsOnlyOnItsOwnAnswers()
{
    QFETCH(bool, firstUnanswered);
    QFETCH(QByteArray, refuse);
    QFETCH(bool, silent);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QStringList, boxes);
    QFETCH(QString, failed);
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{kMeter, kKey}}));
    make_page(folder.path());
    ScriptedDisplay display(page);
    display.rows.id = 5;
    list()->setCurrentRow(0);
    page->set_answer_timeout_ms(200);
    if (firstUnanswered) {
        display.silent = true;
        EndsWithin answer_time(200, 3.0, [] { return !MessageBoxes::shown().isEmpty(); });
        button("btnBindMeter")->click();
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(button("btnBindMeter")->isEnabled());
        display.silent = false;
        // The retry waits for the late answer as long as the display may take.
        page->set_answer_timeout_ms(60000);
    }
    display.refuse = refuse;
    display.silent = silent;
    button("btnBindMeter")->click();
    QVERIFY(!button("btnBindMeter")->isEnabled());
    QVERIFY(!button("btnReadDisplay")->isEnabled());
    if (firstUnanswered)
        page->data_from_display_read("AT+SR_SERVER_ID=8018622\r\n\r\n"); // the first number's late answer
    QTRY_COMPARE(MessageBoxes::shown().size(), boxes.size());
    // The binding's end comes after its boxes: after a success the re-read shows the meter just bound, then the
    // buttons come back; the display's answers still queued are in.
    if (failed.isEmpty())
        QTRY_COMPARE(edit("editBoundMeter")->text(), QString::number(kMeter));
    QTRY_VERIFY(button("btnBindMeter")->isEnabled());
    QVERIFY(button("btnReadDisplay")->isEnabled());
    QVERIFY(run_queued_calls());
    const QStringList misnamed = shown_boxes::criticals_without("Дисплей не привязан.");
    QVERIFY2(misnamed.isEmpty(), qPrintable(misnamed.join('\n')));
    QCOMPARE(shown_boxes::titles(), boxes);
    if (!failed.isEmpty())
        QVERIFY2(MessageBoxes::shown().last().text.contains("(" + failed + ")"),
                 qPrintable(MessageBoxes::shown().last().text));
    else
        QCOMPARE(MessageBoxes::shown().last().text, QString("Счетчик привязан"));
    QCOMPARE(display.lines.mid(0, sent.size()), sent);
    if (!failed.isEmpty()) {
        QCOMPARE(display.lines.size(), sent.size());
        QVERIFY(display.rows.resets == 0);
    }
}

// An online key arrives while the page still reads the display: the meter number leaves only after the read's
// answer, which is not taken for the number's acknowledgement, and the reads still queued are dropped.
void tst_remote_display::binding_waitsForTheReadInFlight()
{
    make_page(QString());
    auto downloader = silent_downloader();
    QVERIFY(downloader);
    ScriptedDisplay display(page);
    display.rows.id = 5;
    display.hold = "AT+SR_SERVER_ID=?";
    page->set_answer_timeout_ms(60000);
    ask_online(kMeter);
    page->read_display_info();
    QTRY_VERIFY(display.lines.contains("AT+SR_SERVER_ID=?"));
    QVERIFY(!button("btnReadDisplay")->isEnabled());
    emit downloader->license_recieved("7a5abe", QString::fromLatin1(kKey.toHex()));
    QVERIFY(run_queued_calls()); // what the key set going, queued or at once, has run
    QCOMPARE(display.lines, (QList<QByteArray>{"AT+ID=?", "AT+SR_SERVER_ID=?"}));
    page->data_from_display_read(display.held);
    QTRY_COMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).text, QString("Счетчик привязан"));
    QCOMPARE(display.lines.mid(0, 5),
             (QList<QByteArray>{"AT+ID=?", "AT+SR_SERVER_ID=?", "AT+SR_SERVER_ID=8018622",
                                "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"}));
    QCOMPARE(display.rows.server_id, kMeter);
    QCOMPARE(display.rows.server_key, kKey.toHex());
}

void tst_remote_display::read_withoutAnswer_endsWithAMessage()
{
    make_page(QString());
    ScriptedDisplay display(page);
    display.silent = true;
    page->set_answer_timeout_ms(200);
    EndsWithin answer_time(200, 2.0, [] { return !MessageBoxes::shown().isEmpty(); });
    page->read_display_info();
    QVERIFY(!button("btnReadDisplay")->isEnabled());
    QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).title, QString("Нет ответа от дисплея"));
    QCOMPARE(MessageBoxes::shown().at(0).text,
             QString("Дисплей не ответил на команду (чтение серийного номера дисплея). Чтение прервано."));
    QCOMPARE(display.lines, QList<QByteArray>{"AT+ID=?"});
    QVERIFY(button("btnReadDisplay")->isEnabled());
    QVERIFY(button("btnBindMeter")->isEnabled());
    // Asked again: the new read waits out the answer still owed, then goes.
    display.silent = false;
    display.rows.id = 7;
    button("btnReadDisplay")->click();
    QTRY_COMPARE(edit("editDisplaySerial")->text(), QString("7"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled());
}

// On the serial link a line the modem adapter sends on its own ("+CREG: 1") comes before the answer, in the same
// read or in a read of its own, or the late answer of the command a read gave up comes glued in front of the next
// read's answer: the page shows the display's values, and asks each only once.
void tst_remote_display::link_linesBeforeTheAnswerAreDropped_data()
{
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<bool>("ownRead");
    QTest::addColumn<bool>("givenUpBefore");
    QTest::newRow("+CREG in the same read") << QByteArray("+CREG: 1\r\n") << false << false;
    QTest::newRow("+CREG in its own read") << QByteArray("+CREG: 1\r\n") << true << false;
    QTest::newRow("late answer glued in front") << QByteArray("AT+ID=?\r\n99\r\nOK\r\n") << false << true;
    QTest::newRow("late answer and +CREG in front")
        << QByteArray("+CREG: 1\r\nAT+ID=?\r\n99\r\nOK\r\n+CREG: 1\r\n") << false << true;
}

void tst_remote_display::link_linesBeforeTheAnswerAreDropped()
{
    QFETCH(QByteArray, lead);
    QFETCH(bool, ownRead);
    QFETCH(bool, givenUpBefore);
    sim->rows.server_id = 4242;
    make_page(QString());
    page->set_answer_timeout_ms(givenUpBefore ? 300 : 20000);
    connect_link();
    QTRY_COMPARE(edit("editBoundMeter")->text(), QString("4242"));
    QTRY_VERIFY(button("btnReadDisplay")->isEnabled());
    if (givenUpBefore) {
        sim->set_silent(true);
        EndsWithin answer_time(300, 3.0, [] { return !MessageBoxes::shown().isEmpty(); });
        button("btnReadDisplay")->click();
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        sim->set_silent(false);
    }
    sim->clear_records();
    sim->rows.id = 7654321;
    sim->rows.server_id = 5151;
    sim->lead_next_answer(lead, ownRead);
    QTRY_VERIFY_WITH_TIMEOUT(button("btnReadDisplay")->isEnabled(), 20000);
    button("btnReadDisplay")->click();
    QTRY_COMPARE_WITH_TIMEOUT(edit("editBoundMeter")->text(), QString("5151"), 20000);
    QCOMPARE(edit("editDisplaySerial")->text(), QString("7654321"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->command_lines().contains("AT+SR_SERVER_KEY=?"), 20000);
    QCOMPARE(sim->command_lines(), (QList<QByteArray>{"AT+ID=?", "AT+SR_SERVER_ID=?", "AT+SR_SERVER_KEY=?"}));
    QTRY_VERIFY_WITH_TIMEOUT(button("btnReadDisplay")->isEnabled(), 20000);
    QCOMPARE(MessageBoxes::shown().size(), givenUpBefore ? 1 : 0);
}

void tst_remote_display::scan_marksConflictingKeysRedAndDisabled()
{
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{kMeter, kKey}, {10, "\x01"}, {20, "\x02"}}));
    QVERIFY(folder.add(*docs, "B.db", {{kMeter, "\x99"}, {10, "\x01"}}));
    QVERIFY(folder.add(*docs, "c.db", {{10, "\x01"}}));
    make_page(folder.path());
    QCOMPARE(list_texts(list()), (QStringList{"10", "20", "8018622"}));
    QListWidgetItem *conflict = list()->item(2);
    QVERIFY(!(conflict->flags() & Qt::ItemIsEnabled));
    QCOMPARE(conflict->foreground().color(), QColor(Qt::red));
    QCOMPARE(conflict->toolTip(), QString("Номера, помеченные красным цветом, имеют дубликаты лицензий с разными "
                                          "ключами. Привязка ПУ с данным номером невозможна."));
    QVERIFY(list()->item(0)->flags() & Qt::ItemIsEnabled); // same key in three files
    QVERIFY(list()->item(0)->toolTip().isEmpty());

    // Typing the red number selects nothing and disables the binding.
    edit("editFindMeter")->setText("8018");
    QVERIFY(list()->selectedItems().isEmpty());
    QVERIFY(!button("btnBindMeter")->isEnabled());
}

void tst_remote_display::scan_ordersAsTextAndRunsTheProgressWindow()
{
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{99, "\x01"}, {100, "\x02"}}));
    {
        QFile text(folder.file("notes.txt")); // not a key file: opened, read-only, lists nothing
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
    }
    make_page(folder.path());
    QCOMPARE(list_texts(list()), (QStringList{"100", "99"}));
    auto *progress = qobject_cast<LicenseAnalyseProgressBar *>([] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<LicenseAnalyseProgressBar *>(w))
                return w;
        return static_cast<QWidget *>(nullptr);
    }());
    QVERIFY(progress);
    QCOMPARE(progress->get_progress(), 100);
    QVERIFY(!progress->isVisible());
    QCOMPARE(progress->size(), QSize(200, 90));

    page->set_license_folder(folder.file("missing"));
    QCOMPARE(list()->count(), 0);
    QCOMPARE(progress->get_progress(), 100);
}

void tst_remote_display::scan_partsKeepOneNumberTogether()
{
    // Seven entries where 5 straddles the first quarter boundary: its two files still get compared.
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{1, "\x01"}, {5, "\x05"}, {6, "\x06"}, {7, "\x07"}, {8, "\x08"}}));
    QVERIFY(folder.add(*docs, "b.db", {{5, "\x55"}, {8, "\x08"}}));
    std::multimap<QString, QFileInfo> entries;
    for (const char *name : {"a.db", "b.db"})
        for (const QString &n : LIC_Worker().get_meter_numbers_list(QFile(folder.file(name))))
            entries.emplace(n, QFileInfo(folder.file(name)));
    QCOMPARE(int(entries.size()), 7);
    make_page(folder.path());
    QCOMPARE(list_texts(list()), (QStringList{"1", "5", "6", "7", "8"}));
    QVERIFY(!(list()->item(1)->flags() & Qt::ItemIsEnabled));
    QVERIFY(list()->item(4)->flags() & Qt::ItemIsEnabled);

    // A damaged document holds no key for the comparison.
    QVERIFY(folder.add(*stranger, "c.db", {{6, "\x66"}}));
    const auto pairs = RemoteDisplayWidget::get_meters_for_add_to_list_widget(
        {{"6", QFileInfo(folder.file("a.db"))}, {"6", QFileInfo(folder.file("c.db"))}});
    QCOMPARE(int(pairs.size()), 1);
    QCOMPARE(pairs.at(0), std::make_pair(QString("6"), true));
}

void tst_remote_display::numberField_selectsFirstEnabledMatch()
{
    KeyFolder folder;
    QVERIFY(folder.add(*docs, "a.db", {{1234, "\x01"}, {1299, "\x02"}}));
    make_page(folder.path());
    edit("editFindMeter")->setText("12");
    QCOMPARE(list()->currentItem()->text(), QString("1234"));
    QVERIFY(button("btnBindMeter")->isEnabled());
    edit("editFindMeter")->setText("5");
    QVERIFY(list()->selectedItems().isEmpty());
    QVERIFY(!button("btnBindMeter")->isEnabled());
    button("btnClearFindMeter")->click();
    QVERIFY(edit("editFindMeter")->text().isEmpty());
    QCOMPARE(list()->currentRow(), 0);
    QVERIFY(button("btnBindMeter")->isEnabled());
}

void tst_remote_display::onlineButton_followsLoginAndField()
{
    make_page(QString());
    QPushButton *online = button("btnBindOnline");
    QVERIFY(!online->isEnabled());
    edit("editFindMeter")->setText("77");
    QVERIFY(!online->isEnabled());
    page->set_authorized(true);
    QVERIFY(online->isEnabled());
    edit("editFindMeter")->clear();
    QVERIFY(!online->isEnabled());
    edit("editFindMeter")->setText("78");
    QVERIFY(online->isEnabled());
    page->set_authorized(false);
    QVERIFY(!online->isEnabled());
}

void tst_remote_display::fileTable_listsSortsAndRemoves()
{
    KeyFolder folder;
    QMap<quint32, QByteArray> nine;
    QMap<quint32, QByteArray> ten;
    for (quint32 i = 1; i <= 10; ++i) {
        if (i <= 9)
            nine.insert(i, "doc");
        ten.insert(100 + i, "doc");
    }
    QVERIFY(KeyDocuments::write_key_file(folder.file("nine.db"), nine));
    QVERIFY(KeyDocuments::write_key_file(folder.file("ten.db"), ten));
    QVERIFY(KeyDocuments::write_key_file(folder.file("other.sqlite"), nine));
    LicenseFileTableWgt table;
    QSignalSpy ready(&table, &LicenseFileTableWgt::counts_ready);
    table.set_license_folder(QDir(folder.path()));
    QTableWidget *t = table.table();
    QCOMPARE(t->rowCount(), 2);
    QVERIFY(ready.wait(10000));
    t->sortItems(1, Qt::AscendingOrder);
    QCOMPARE(t->item(0, 1)->text(), QString("9"));
    QCOMPARE(t->item(1, 1)->text(), QString("10"));
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QString("Дата"));

    FileDateTableWidgetItem late("01.01.2024 00:00:00");
    FileDateTableWidgetItem early("31.12.2023 23:59:59");
    QVERIFY(early < late);
    QVERIFY(!(late < early));

    // Context menu below the rows: its entry is disabled.
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const int below = t->rowViewportPosition(1) + t->rowHeight(1) + 5;
    QVERIFY(below < t->viewport()->height());
    QVERIFY(!t->itemAt(QPoint(1, below)));
    emit t->customContextMenuRequested(QPoint(1, below));
    auto *menu = table.findChild<QMenu *>("menuLicenseFile");
    QVERIFY(menu);
    QVERIFY(!menu->actions().at(0)->isEnabled());
    menu->close();

    t->setCurrentCell(0, 0);
    const QString name = t->item(0, 0)->text();
    table.findChild<QPushButton *>("btnRemoveLicenseFile")->click();
    QVERIFY(!QFile::exists(folder.file(name)));
}

// A folder of many key files with junk among them: every ".db" file gets its row at once, junk with no meters, and
// the table is sorted once, by the column the user chose, after the last meter count is in (not after each row).
void tst_remote_display::fileTable_largeFolderIsSortedOnceAfterItsRows()
{
    KeyFolder folder;
    const int files = 300;
    QVERIFY(KeyDocuments::write_key_file(folder.file("k0000.db"), {{1, "doc"}, {2, "doc"}, {3, "doc"}}));
    QFile model(folder.file("k0000.db"));
    QVERIFY(model.open(QIODevice::ReadOnly));
    const QByteArray key_file = model.readAll();
    model.close();
    for (int i = 1; i < files; ++i) {
        QFile f(folder.file(QStringLiteral("k%1.db").arg(i, 4, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Every tenth is junk, empty or unreadable; the rest are copies of one key file.
        const QByteArray bytes = i % 30 == 10 ? QByteArray("not a key file") : i % 30 == 20 ? QByteArray() : key_file;
        QVERIFY(f.write(bytes) == bytes.size());
        f.close();
        if (i % 30 == 0)
            QVERIFY(f.setPermissions(QFileDevice::Permissions()));
    }
    LicenseFileTableWgt table;
    QTableWidget *t = table.table();
    QSignalSpy ready(&table, &LicenseFileTableWgt::counts_ready);
    table.set_license_folder(QDir(folder.path()));
    QCOMPARE(t->rowCount(), files);
    QVERIFY(ready.wait(20000));
    t->sortItems(1, Qt::AscendingOrder);
    QSignalSpy sorted(t->model(), &QAbstractItemModel::layoutChanged);
    table.load_files_to_table();
    // The rows by name at once, the counts still to come: nothing sorted yet.
    QCOMPARE(t->rowCount(), files);
    QVERIFY(table.counting());
    QCOMPARE(t->item(files - 1, 0)->text(), QString("k0299.db"));
    QCOMPARE(sorted.count(), 0);
    QVERIFY(ready.wait(20000));
    QCOMPARE(ready.count(), 2);
    QVERIFY(!table.counting());
    QCOMPARE(sorted.count(), 1);
    QCOMPARE(t->item(0, 1)->text(), QString("0"));
    QCOMPARE(t->item(files - 1, 1)->text(), QString("3"));
    QCOMPARE(t->findItems(QStringLiteral("k0010.db"), Qt::MatchExactly).size(), 1);
    const int junk = t->findItems(QStringLiteral("k0010.db"), Qt::MatchExactly).at(0)->row();
    QCOMPARE(t->item(junk, 1)->text(), QString("0"));
}

// A listing stopped midway, by a listing of another folder or by the table going: the old listing's counts never
// land in the new rows, the new listing ends once, and a table gone while counting leaves nothing running.
void tst_remote_display::fileTable_listingStoppedMidway()
{
    KeyFolder small;
    KeyFolder large;
    QVERIFY(KeyDocuments::write_key_file(small.file("keys.db"), {{1, "doc"}}));
    QVERIFY(KeyDocuments::write_key_file(large.file("keys.db"), {{1, "doc"}, {2, "doc"}, {3, "doc"}}));
    QFile model(large.file("keys.db"));
    QVERIFY(model.open(QIODevice::ReadOnly));
    const QByteArray key_file = model.readAll();
    model.close();
    for (int i = 0; i < 400; ++i) {
        QFile f(large.file(QStringLiteral("more%1.db").arg(i, 3, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(key_file) == key_file.size());
    }

    LicenseFileTableWgt table;
    QSignalSpy ready(&table, &LicenseFileTableWgt::counts_ready);
    table.set_license_folder(QDir(large.path()));
    QCOMPARE(table.table()->rowCount(), 401);
    table.set_license_folder(QDir(small.path()));
    QCOMPARE(table.table()->rowCount(), 1);
    QVERIFY(ready.wait(20000));
    // The stopped listing had ended before the new one began; whatever either still had queued has run.
    QVERIFY(run_queued_calls());
    QCOMPARE(ready.count(), 1);
    QCOMPARE(table.table()->item(0, 1)->text(), QString("1"));

    for (int round = 0; round < 3; ++round) {
        auto gone = std::make_unique<LicenseFileTableWgt>();
        gone->set_license_folder(QDir(large.path()));
        QVERIFY(gone->counting());
        gone.reset();
    }
    QTest::qWait(50);
}

void tst_remote_display::fileTable_addCopiesSafely()
{
    KeyFolder folder;
    QTemporaryDir outside;
    QVERIFY(KeyDocuments::write_key_file(folder.file("keys.db"), {{1, "old"}}));
    QVERIFY(KeyDocuments::write_key_file(outside.filePath("keys.db"), {{1, "new"}, {2, "new"}}));
    LicenseFileTableWgt table;
    table.set_license_folder(QDir(folder.path()));
    QPushButton *add = table.findChild<QPushButton *>("btnAddLicenseFile");
    QString answer;
    MessageBoxes::set_file_name_provider([&answer](const MessageBoxes::FileQuestion &q) {
        return q.caption == "Выберите файл лицензии" && q.filter == "*.db" ? answer : QString();
    });

    // From the folder itself, also by another way there: nothing is copied.
    const QByteArray before = [&] {
        QFile f(folder.file("keys.db"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    answer = folder.path() + "/../" + QFileInfo(folder.path()).fileName() + "/keys.db";
    add->click();
    QFile same(folder.file("keys.db"));
    QVERIFY(same.open(QIODevice::ReadOnly));
    QCOMPARE(same.readAll(), before);

    // A source that cannot be read leaves the existing file whole.
    answer = outside.filePath("missing.db");
    add->click();
    QCOMPARE(LIC_Worker().get_meter_numbers_list(QFile(folder.file("keys.db"))), QStringList{"1"});
    QVERIFY(!QFile::exists(folder.file("missing.db")));
    QCOMPARE(critical_boxes().size(), 1);
    QVERIFY(critical_boxes().at(0).text.contains(folder.file("missing.db")));

    // A file of the same name from elsewhere replaces it.
    answer = outside.filePath("keys.db");
    add->click();
    QCOMPARE(LIC_Worker().get_meter_numbers_list(QFile(folder.file("keys.db"))), (QStringList{"1", "2"}));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"keys.db"});
    QCOMPARE(critical_boxes().size(), 1);
    MessageBoxes::set_file_name_provider(nullptr);
}

void tst_remote_display::fileTable_fullDiskKeepsTheOldFile()
{
    KeyFolder folder;
    QTemporaryDir outside;
    QVERIFY(KeyDocuments::write_key_file(folder.file("keys.db"), {{1, "old"}}));
    QVERIFY(KeyDocuments::write_key_file(outside.filePath("keys.db"), {{1, "new"}, {2, "new"}}));
    const auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = read(folder.file("keys.db"));
    QVERIFY(read(outside.filePath("keys.db")).size() > 1024);
    LicenseFileTableWgt table;
    table.set_license_folder(QDir(folder.path()));
    MessageBoxes::set_file_name_provider(
        [&outside](const MessageBoxes::FileQuestion &) { return outside.filePath("keys.db"); });
    {
        FileSizeLimit full(1024);
        if (!full.active())
            QSKIP("the file size limit cannot be set here");
        table.findChild<QPushButton *>("btnAddLicenseFile")->click();
    }
    MessageBoxes::set_file_name_provider(nullptr);
    QCOMPARE(read(folder.file("keys.db")), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keys.db"});
    const QList<MessageBoxes::Record> boxes = critical_boxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).title, QStringLiteral("Ошибка"));
    QVERIFY2(boxes.at(0).text.contains(folder.file("keys.db")), qPrintable(boxes.at(0).text));
    QVERIFY2(boxes.at(0).text.contains(QStringLiteral("File too large")), qPrintable(boxes.at(0).text));
}

} // namespace tst_remote_display

KESTOR_TEST_MAIN(tst_remote_display::tst_remote_display)
#include "tst_remote_display.moc"
