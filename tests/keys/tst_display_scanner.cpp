// The display scanner, its found-meters table and its window, opened from the connection panel, against the
// simulated display in its scanner role over a pseudo-terminal pair and the key API of the local HTTPS server.

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "key_folder.h"
#include "server/display_scanner.h"
#include "server/tmodel_found_meters.h"
#include "server/widget_display_scanner.h"
#include "support/device_sims/scanner_sim.h"
#include "support/key_documents/key_server.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

namespace tst_display_scanner {

namespace {
// Equals 0x7A5ABE, so a beacon carries it low byte first as BE 5A 7A 00, the start of the
// hand-written packet in beacon_fields() and in the first window test.
const quint32 kMeter = 8018622;
// Sixteen bytes. The display is sent them as 32 lower-case hex digits, so the tests compare
// against kKey.toHex() and not against the raw bytes.
const QByteArray kKey = QByteArray::fromHex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
// Shared by the server and the downloader in the fetching test. The 403 test gives the server a
// different token on purpose.
const QByteArray kToken = "scanner-token";
const int kScanMs = 40;
// Long enough never to run out under load: a display that answers is never taken for a silent one.
const int kAnswerMs = 10000;
// Short, for the cases where no answer comes.
const int kNoAnswerMs = 1000;
// Waits on the simulated display through the line, on a loaded machine.
const int kLinkWaitMs = 60000;

// Filled by capture() while it is installed as the Qt message handler. It lives outside the
// fixture, so a test that reads it has to clear it first.
QStringList captured_log;
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    captured_log << text;
}

// Makes the panel use the pseudo-terminal without relying on the box to list it: the path is
// appended as both text and data, and the new last item, at count() - 1, becomes the current one.
// This is done in each port viewer found in the panel.
void choose_port(DeviceConnectorWgt &panel, const QString &path)
{
    for (ComPortViewerWgt *viewer : panel.findChildren<ComPortViewerWgt *>()) {
        auto *box = viewer->findChild<QComboBox *>();
        box->addItem(path, path);
        box->setCurrentIndex(box->count() - 1);
    }
}

// Finds a button by its exact visible text and returns the first match, or nullptr if there is
// none. The tests depend on the Russian captions through this, so a changed caption has to be
// changed here too. Most callers use the result without a check.
QPushButton *button_with_text(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}
} // namespace

// Drives the scanner window as a user would and checks the result at both ends: the table, status
// bar and message boxes on one side, the commands recorded by the simulated display on the other.
// QtTest calls initTestCase() once, then init() and cleanup() around each test and each row of its
// _data slot, so a test starts with a new line, display, panel and controller. A usual test opens
// the window, starts the search, reports meters by packet or by found(), stops, selects a row and
// binds. Helpers stay outside the private slots, or QtTest would run them as tests.
class tst_display_scanner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void beacon_fields();
    void model_rowsFlagsAndTooltips();
    void model_statusAndClearing();

    void window_fromPanelButton_scansAndBinds();
    void window_heldPacketAndDuplicates_data();
    void window_heldPacketAndDuplicates();
    void search_endsAsTheDisplayDoes_data();
    void search_endsAsTheDisplayDoes();
    void onlineKeys_fetchedOneAfterAnother();
    void onlineKeys_403StopsFetchingForTheRun();
    void bind_withoutOneCellOrKey_isRefused();
    void bind_endsWithABoxNamingTheStep_data();
    void bind_endsWithABoxNamingTheStep();
    void bind_atOnceAfterStop_waitsForTheNumbersEcho();
    void bind_meterSelectedWithTheKeyboard();

private:
    WidgetDisplayScanner *open_window();
    void start_and_wait_scanning();
    void found(uint32_t number, KestorTypes type = KESTOR_TYPE_3);
    void stop_and_wait_stopped();
    // Clicks the number cell of the row as a user does.
    void click_row(int row);
    // The display goes away (the line vanishes) and, with back, comes again on a new line at the same path.
    bool pull_display(bool back);
    QList<QByteArray> bind_commands() const;

    // Made once for the whole run, since the verification key installed in initTestCase() has to
    // match the documents written later by the tests. The other owned objects are rebuilt by
    // init().
    std::unique_ptr<KeyDocuments> docs;
    std::unique_ptr<SocatPtyPair> pty;
    // Opened on end_b() of the pair, while the panel is given end_a(). pull_display() may replace
    // it in the middle of a test, so don't keep a pointer to it across that call.
    std::unique_ptr<ScannerSim> sim;
    std::unique_ptr<DeviceConnectorWgt> panel;
    std::unique_ptr<ConnectionController> controller;
    std::unique_ptr<KeyFolder> folder;
    // Borrowed from the controller and fetched anew by init(). It must not be used once cleanup()
    // has destroyed the controller.
    WidgetDisplayScanner *window = nullptr;
};

void tst_display_scanner::initTestCase()
{
    // The scanner's signals carry these types. Queued connections and QSignalSpy look them up by
    // the name written in the signal, so the alias uint32_t is registered under its own spelling.
    qRegisterMetaType<KestorTypes>("KestorTypes");
    qRegisterMetaType<uint32_t>("uint32_t");
    docs = std::make_unique<KeyDocuments>();
    docs->install_verification_key();
    HttpsFixture::trust_in_default_configuration();
    // Boxes are recorded in MessageBoxes::shown() without waiting for a user. Otherwise a click()
    // that raises one would block the test.
    MessageBoxes::set_automatic(true);
    DeviceConnector::set_critical_message_hook([](const QString &, const QString &) {});
}

// Builds the chain from the line upwards, and the order matters: the pair has to run before its
// ends have paths to open, the panel has to exist before the controller that takes its pointer,
// and the port and key folder are set before any test opens the window.
void tst_display_scanner::init()
{
    // The list of shown boxes is shared by the whole process, so boxes of the previous test would
    // spoil the counts of this one.
    MessageBoxes::clear();
    pty = std::make_unique<SocatPtyPair>();
    QVERIFY(pty->start());
    sim = std::make_unique<ScannerSim>();
    QVERIFY(sim->open(pty->end_b()));
    folder = std::make_unique<KeyFolder>();
    panel = std::make_unique<DeviceConnectorWgt>();
    controller = std::make_unique<ConnectionController>(panel.get());
    // As the main window wires them.
    connect(panel.get(), &DeviceConnectorWgt::show_scan_meter, controller.get(),
            &ConnectionController::show_scan_meter);
    choose_port(*panel, pty->end_a());
    controller->set_license_folder(folder->path());
    window = controller->scanner_window();
    // The long answer time is the default for the tests. Those that need a silent display to be
    // noticed set kNoAnswerMs themselves.
    window->set_link_periods(kScanMs, kAnswerMs);
}

// QtTest runs this even when a check has ended the test early, so the message handler and the
// logging rules are put back here and not at the end of the test that changes them. Objects go in
// reverse order of use: the controller before the panel it points to, the display before its line.
void tst_display_scanner::cleanup()
{
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    controller.reset();
    panel.reset();
    sim.reset();
    pty.reset();
    folder.reset();
}

// Opens the window by the panel's button, which also checks the wiring from the panel's signal to
// the controller. Returns nullptr if the button is absent or the window is not visible right after
// the click, so callers can wrap the call in QVERIFY.
WidgetDisplayScanner *tst_display_scanner::open_window()
{
    QPushButton *scan = button_with_text(panel.get(), "Поиск счетчиков");
    if (!scan)
        return nullptr;
    scan->click();
    return window->isVisible() ? window : nullptr;
}

// The click only asks for the search; the state turns to SCANNING after an exchange with the
// display over the line. Packets and reports that a test counts should come after this wait.
void tst_display_scanner::start_and_wait_scanning()
{
    button_with_text(window, "Начать поиск")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->get_scanner()->get_state(), MeterScanner_Connector::SCANNING, kLinkWaitMs);
}

// Reports a meter by emitting the scanner's own signal, bypassing the line and the beacon parser.
// This lets a test list meters in a fixed order without depending on when polls happen.
void tst_display_scanner::found(uint32_t number, KestorTypes type)
{
    emit window->get_scanner()->sgn_meter_found(number, type);
}

// Waits until the scanner has really stopped. Tests that click the stop button directly either
// don't depend on this state or, as in bind_atOnceAfterStop_waitsForTheNumbersEcho(), want the
// exchange still under way.
void tst_display_scanner::stop_and_wait_stopped()
{
    button_with_text(window, "Остановить поиск")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->get_scanner()->get_state(), MeterScanner_Connector::STOPPED, kLinkWaitMs);
}

void tst_display_scanner::click_row(int row)
{
    auto *table = window->findChild<QTableView *>();
    // visualRect() gives viewport coordinates, so the click below goes to the viewport and not to
    // the table itself.
    const QRect cell = table->visualRect(window->get_model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Returns false if the new line or display can't be opened. With back, the display is a new
// ScannerSim, so records and settings such as rows.refuse start afresh and have to be set after
// this call, not before it.
bool tst_display_scanner::pull_display(bool back)
{
    sim->close();
    pty->kill();
    if (!back)
        return true;
    sim = std::make_unique<ScannerSim>();
    return pty->start() && sim->open(pty->end_b());
}

// Picks the commands of a bind out of everything the display received. Polls and the plain AT
// check are left out because their number depends on timing, while the order of the bind commands
// is fixed.
QList<QByteArray> tst_display_scanner::bind_commands() const
{
    QList<QByteArray> commands;
    for (const QByteArray &line : sim->command_lines())
        if (line.startsWith("AT+SR_SERVER") || line == "AT+RESET")
            commands << line;
    return commands;
}

void tst_display_scanner::beacon_fields()
{
    // Bytes 0 to 3 are the number, low byte first; byte 4 is the type, 0x33 = 51; bytes 5 and 6
    // are the iteration, high byte first, so 01 02 gives 1 * 256 + 2 = 258. Read the other way
    // round it would be 513.
    const QByteArray packet = QByteArray::fromHex("BE5A7A00330102");
    QCOMPARE(DisplayScanner::parse_meter_number(packet), uint32_t(8018622));
    QCOMPARE(int(DisplayScanner::parse_meter_type(packet)), 51);
    QCOMPARE(DisplayScanner::parse_iter_beacon_packet(packet), uint16_t(258));
    // An empty packet has to give zeros instead of being read past its end.
    QCOMPARE(DisplayScanner::parse_meter_number(QByteArray()), uint32_t(0));
    QCOMPARE(DisplayScanner::parse_iter_beacon_packet(QByteArray()), uint16_t(0));
    QCOMPARE(int(DisplayScanner::parse_meter_type(QByteArray::fromHex("00000000F0"))), -16); // a signed byte
}

void tst_display_scanner::model_rowsFlagsAndTooltips()
{
    TModelFoundMeters model;
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Номер ПУ"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Лицензия"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QString("   "));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(inserted.isValid());
    // The last two arguments are whether a key is present and whether keys conflict. The three
    // rows cover a usable key, a conflict and no key.
    model.insert_row(5, "Кестор 3", true, false);
    model.insert_row(6, "Кестор 3", true, true);
    model.insert_row(7, "Кестор 3", false, false);
    QCOMPARE(inserted.size(), 3);
    QCOMPARE(model.index(0, 2).data().toString(), QString("Присутсвует"));
    QCOMPARE(model.index(2, 2).data().toString(), QString("Отсутствует"));
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Just the number cell of a row can be selected, so that a selection of one cell stands for
    // one meter.
    QCOMPARE(model.flags(model.index(0, 1)), Qt::NoItemFlags);
    for (int column = 0; column < 3; ++column) {
        // A conflict disables the whole row, the number cell included, even though a key is
        // present. The tooltip explains the red mark in each column, while the red colour itself
        // is in the key column.
        QCOMPARE(model.flags(model.index(1, column)), Qt::NoItemFlags);
        QVERIFY(model.index(1, column).data(Qt::ToolTipRole).toString().startsWith("Номера, помеченные красным"));
        QVERIFY(!model.index(0, column).data(Qt::ToolTipRole).isValid());
    }
    QCOMPARE(model.index(1, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
    // 132 is Qt::AlignCenter: 0x80 for the vertical part plus 0x04 for the horizontal one.
    QCOMPARE(model.index(1, 1).data(Qt::TextAlignmentRole).toInt(), 132);
}

void tst_display_scanner::model_statusAndClearing()
{
    TModelFoundMeters model;
    QVERIFY(!model.is_meter_in_model(5));
    model.insert_row(5, "x", false, true);
    model.insert_row(9, "x", false, false);
    QVERIFY(model.is_meter_in_model(5));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(changed.isValid());
    // The row is looked up by meter number, not by position: meter 9 is in row 1, and the change
    // signal has to name the key cell of that row.
    model.change_license_status(9, u"Скачана");
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 2));
    QCOMPARE(model.index(1, 2).data().toString(), QString("Скачана"));
    // A number that is not in the table must change nothing and emit nothing, so the signal count
    // stays at 1. A key may arrive after its row has been cleared.
    model.change_license_status(12345, u"Скачана");
    QCOMPARE(changed.size(), 1);
    QVERIFY(!model.setData(model.index(1, 2), "y", Qt::DisplayRole));
    QVERIFY(!model.setData(QModelIndex(), "y", Qt::EditRole));

    model.removeTable();
    QVERIFY(!model.is_meter_in_model(5));
    // Meter 5 was conflicting before removeTable(). Added again without a conflict it must be
    // selectable, which shows that the conflict mark was removed along with the row.
    model.insert_row(5, "x", false, false);
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsSelectable | Qt::ItemIsEnabled); // no longer conflicting
    model.insert_row(6, "x", false, true);
    model.clear_m_data();
    model.insert_row(6, "x", false, false);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsEnabled);
}

void tst_display_scanner::window_fromPanelButton_scansAndBinds()
{
    QVERIFY(folder->add(*docs, "keys.db", {{kMeter, kKey}}));
    QVERIFY(open_window());
    QCOMPARE(window->windowTitle(), QString("Поиск ПУ"));
    captured_log.clear();
    // Debug output is switched on so that the search for the key below also covers messages that
    // may be off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=true"));
    qInstallMessageHandler(capture);
    controller->enable_log_exchange(true);

    start_and_wait_scanning();
    QCOMPARE(window->findChild<QStatusBar *>()->currentMessage(), QString("Идет поиск ПУ..."));
    // The whole path from the line to the table: a poll fetches the packet, the parser gives meter
    // 8018622 of type 51, and the key is found in keys.db.
    sim->queue_packet(QByteArray::fromHex("BE5A7A00330102"));
    TModelFoundMeters *model = window->get_model();
    QTRY_COMPARE(model->rowCount(), 1);
    QCOMPARE(model->index(0, 0).data().toUInt(), kMeter);
    QCOMPARE(model->index(0, 1).data().toString(), QString("Кестор 3"));
    QCOMPARE(model->index(0, 2).data().toString(), QString("Присутсвует"));

    button_with_text(window, "Остановить поиск")->click();
    QTRY_VERIFY(!sim->scanner_mode());
    QTRY_COMPARE(window->get_scanner()->get_state(), MeterScanner_Connector::STOPPED);
    QCOMPARE(window->findChild<QStatusBar *>()->currentMessage(), QString("Поиск остановлен"));

    auto *table = window->findChild<QTableView *>();
    const QModelIndex cell = model->index(0, 0);
    table->selectionModel()->select(cell, QItemSelectionModel::Select);
    // Selecting through the model does not emit clicked(), so the signal of a real click is added
    // by hand.
    emit table->clicked(cell);
    QSignalSpy connect_asked(window, &WidgetDisplayScanner::connect_to_license_meter);
    QVERIFY(connect_asked.isValid());
    // After a bind the window asks for a connection to the meter. The controller is cut off so
    // that it doesn't start one; the spy still records the request.
    disconnect(window, &WidgetDisplayScanner::connect_to_license_meter, controller.get(), nullptr);
    // Polls and search commands come before this point, so the bind is checked from this index on.
    const int before = sim->command_lines().size();
    button_with_text(window, "Установить соединение с ПУ")->click();
    QTRY_COMPARE(sim->rows.resets, 1);
    QCOMPARE(sim->command_lines().mid(before, 3),
             (QList<QByteArray>{"AT+SR_SERVER_ID=8018622", "AT+SR_SERVER_KEY=" + kKey.toHex(), "AT+RESET"}));
    QCOMPARE(sim->rows.server_id, kMeter);
    QCOMPARE(sim->rows.server_key, kKey.toHex());
    QTRY_COMPARE(connect_asked.size(), 1);
    // A successful bind hides the window, whereas the failing ones below leave it open.
    QVERIFY(!window->isVisible());
    QCOMPARE(sim->command_lines().mid(before + 3), QList<QByteArray>{"AT"}); // the check after the reset
    for (const QString &line : captured_log)
        QVERIFY2(!line.contains(QString::fromLatin1(kKey.toHex()), Qt::CaseInsensitive), qPrintable(line));
    QFile exchange("exchange.log");
    QVERIFY(exchange.open(QIODevice::ReadOnly));
    const QByteArray logged = exchange.readAll();
    QVERIFY(!logged.contains(kKey.toHex()));
    // The key travels as hex text, so a log that dumps the sent bytes as hex would hold it encoded
    // twice. Both forms have to be absent.
    QVERIFY(!logged.contains(kKey.toHex().toHex()));

    // Shown again, the window keeps its rows.
    QVERIFY(open_window());
    QCOMPARE(model->rowCount(), 1);
    window->close();
}

// The flag says whether the display already has a packet waiting when the search starts.
void tst_display_scanner::window_heldPacketAndDuplicates_data()
{
    QTest::addColumn<bool>("held");
    QTest::newRow("packet held before the scan") << true;
    QTest::newRow("nothing held") << false;
}

void tst_display_scanner::window_heldPacketAndDuplicates()
{
    QFETCH(bool, held);
    const QByteArray packet = ScannerSim::beacon(111, 51, 5);
    if (held)
        sim->queue_packet(packet);
    QVERIFY(open_window());
    start_and_wait_scanning();
    // The spy is attached once scanning has begun, so it counts just the reports made from here
    // on.
    QSignalSpy reported(window->get_scanner(), &DisplayScanner::sgn_meter_found);
    QVERIFY(reported.isValid());
    sim->queue_packet(packet);
    sim->queue_packet(packet);
    sim->queue_packet(ScannerSim::beacon(0, 51, 9));          // unknown meter
    sim->queue_packet(QByteArray::fromHex("EF400000000000")); // not a beacon
    sim->queue_packet(ScannerSim::beacon(111, 51, 6));        // a new iteration
    // Lets the polls run well past the five packets queued here. Without the wait, the expected
    // count of 1 could match before later packets had been read and had a chance to raise it.
    QTRY_VERIFY_WITH_TIMEOUT(sim->receive_polls() > 12, kLinkWaitMs);
    // With nothing held, the three packets of meter 111 give three reports, since repeats are
    // reported too. With the same packet held before the scan, its two copies are not reported and
    // just the one with iteration 6 is. The unknown meter and the non-beacon add nothing in either
    // case.
    QTRY_COMPARE(reported.size(), held ? 1 : 3);
    QCOMPARE(reported.last().at(0).value<uint32_t>(), uint32_t(111));
    QCOMPARE(window->get_model()->rowCount(), 1); // one row, however often it is heard
    window->close();
}

void tst_display_scanner::search_endsAsTheDisplayDoes_data()
{
    QTest::addColumn<bool>("pulled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::newRow("no display answers") << false << "Нет данных от дисплея"
                                        << "Поиск остановлен: нет данных от дисплея";
    QTest::newRow("display pulled out mid-search")
        << true << "Связь с дисплеем потеряна" << "Поиск остановлен: связь с дисплеем потеряна";
}

// A search that ends because of the display says which end it was, once, and the buttons and the status follow the
// scanner: it has stopped. With the display back, the next search finds meters.
void tst_display_scanner::search_endsAsTheDisplayDoes()
{
    QFETCH(bool, pulled);
    QFETCH(QString, title);
    QFETCH(QString, status);
    // A silent display is told once the answer time has run out.
    if (!pulled)
        window->set_link_periods(kScanMs, kNoAnswerMs);
    QVERIFY(open_window());
    auto *start = button_with_text(window, "Начать поиск");
    auto *stop = button_with_text(window, "Остановить поиск");
    auto *bar = window->findChild<QStatusBar *>();
    if (pulled) {
        start_and_wait_scanning();
        // The line is back at once, yet the search must still end with the message instead of
        // going on silently.
        QVERIFY(pull_display(true));
    } else {
        sim->set_silent(true);
        // The search's first command goes unanswered: the search ends by its answer time (and the short watchdog
        // the link asks for then), not ten times later.
        EndsWithin answer_time(kNoAnswerMs, 3.0, [] { return !MessageBoxes::shown().isEmpty(); });
        start->click();
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBoxes::shown().isEmpty(), 20000); // the pulled display: a hang only
    QCOMPARE(MessageBoxes::shown().first().title, title);
    QCOMPARE(bar->currentMessage(), status);
    QVERIFY(start->isEnabled());
    QVERIFY(!stop->isEnabled());
    QCOMPARE(window->get_scanner()->get_state(), MeterScanner_Connector::STOPPED);

    // The second search needs an answering display, so the long answer time is restored before it
    // starts; with the short one a loaded machine could end it as well.
    window->set_link_periods(kScanMs, kAnswerMs);
    sim->set_silent(false);
    start_and_wait_scanning();
    QCOMPARE(bar->currentMessage(), QString("Идет поиск ПУ..."));
    sim->queue_packet(ScannerSim::beacon(111, 51, 5));
    QTRY_COMPARE_WITH_TIMEOUT(window->get_model()->rowCount(), 1, kLinkWaitMs);
    // Still the one box of the first search: its end was told once, and the new search added none.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    stop_and_wait_stopped();
    QCOMPARE(bar->currentMessage(), QString("Поиск остановлен"));
    window->close();
}

void tst_display_scanner::onlineKeys_fetchedOneAfterAnother()
{
    // Declared before the key server, which refers to it, so that it is destroyed after it.
    HttpsFixture server;
    QVERIFY(server.start());
    KeyServer keys(server, kToken);
    keys.set_document(300, docs->v3_document({{300, "\x30"}}));
    keys.set_document(400, docs->v3_document({{400, "\x40"}}));
    auto downloader = std::make_shared<MeterLicenseDownloader>();
    downloader->set_server(server.url("/"));
    downloader->set_jwt(kToken);
    downloader->set_answer_timeout(3000);
    controller->set_license_downloader(downloader);

    QVERIFY(open_window());
    start_and_wait_scanning();
    // Found while logged out: queued, not fetched. The window fetches one key after another, so a fetch started
    // here would be the first the server is asked below, ahead of the list's own.
    found(123);
    QVERIFY(run_queued_calls());
    QVERIFY(keys.asked().isEmpty());
    controller->set_authorized(true);
    found(123); // already listed: nothing
    QVERIFY(run_queued_calls());
    QVERIFY(keys.asked().isEmpty());
    // Clearing makes 123 count as new. While it was listed, finding it again asked for nothing,
    // even after the login.
    button_with_text(window, "Очистить")->click();

    found(123); // no key anywhere: 400
    found(300);
    found(400);
    found(300);
    // Four reports but three requests, because the second 300 is already listed. The 400 answer
    // for 123 must not stop the fetches behind it.
    QTRY_COMPARE(keys.asked().size(), 3);
    QCOMPARE(keys.asked(), (QList<QStringList>{{"123"}, {"300"}, {"400"}}));
    TModelFoundMeters *model = window->get_model();
    // Keys are fetched in the order found, so once the last row shows its key the two rows above
    // have settled and can be compared without waiting.
    QTRY_COMPARE(model->index(2, 2).data().toString(), QString("Скачана"));
    QCOMPARE(model->index(1, 2).data().toString(), QString("Скачана"));
    QCOMPARE(model->index(0, 2).data().toString(), QString("Отсутствует"));

    // The server has no key for 123: a bind reports it without reading the key files.
    QVERIFY(folder->add(*docs, "late.db", {{123, kKey}}));
    button_with_text(window, "Остановить поиск")->click();
    auto *table = window->findChild<QTableView *>();
    table->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
    emit table->clicked(model->index(0, 0));
    MessageBoxes::clear();
    button_with_text(window, "Установить соединение с ПУ")->click();
    // Compared without waiting: the refusal is raised inside the click, before anything is sent to
    // the display.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).text, QString("Не найден ключ для ПУ 123"));

    // A meter whose answer never comes does not hold up the next one.
    // (Its answer time is still far longer than a loaded machine takes to reach the server.)
    keys.set_no_answer(true);
    downloader->set_answer_timeout(3000);
    button_with_text(window, "Начать поиск")->click();
    QTRY_COMPARE(window->get_scanner()->get_state(), MeterScanner_Connector::SCANNING);
    found(500);
    found(600);
    // Three earlier requests plus 500 and 600 make five. 600 is asked for only after the 3000 ms
    // answer time of 500 has run out, hence the long limit.
    QTRY_COMPARE_WITH_TIMEOUT(keys.asked().size(), 5, 60000);
    QCOMPARE(keys.asked().last(), QStringList{"600"});
    window->close();
}

void tst_display_scanner::onlineKeys_403StopsFetchingForTheRun()
{
    HttpsFixture server;
    QVERIFY(server.start());
    // A token other than the one the downloader sends, so requests are refused with 403.
    KeyServer keys(server, "another token");
    auto downloader = std::make_shared<MeterLicenseDownloader>();
    downloader->set_server(server.url("/"));
    downloader->set_jwt(kToken);
    controller->set_license_downloader(downloader);
    controller->set_authorized(true);
    QVERIFY(open_window());
    start_and_wait_scanning();
    QSignalSpy failed(downloader.get(), &MeterLicenseDownloader::error_on_request_license_occured);
    found(1);
    found(2);
    // Meter 2 is waiting behind 1 when the refusal arrives, and must then not be asked for.
    QTRY_COMPARE(keys.asked().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 60000);
    QCOMPARE(failed.at(0).at(1).toInt(), 403);
    // Meter 3 goes into an emptied table, so it is new to the window. That it is still not fetched
    // shows that clearing the table doesn't lift the stop.
    button_with_text(window, "Очистить")->click();
    found(3);
    // A request of the test's own through the same downloader: its failure is told only once no request is left in
    // flight, so any fetch the window started for 3 has reached the server by then.
    downloader->get_license_for_meter(77);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 60000);
    QCOMPARE(keys.asked(), (QList<QStringList>{{"1"}, {"77"}}));
    window->close();
}

void tst_display_scanner::bind_withoutOneCellOrKey_isRefused()
{
    QVERIFY(folder->add(*docs, "a.db", {{10, kKey}, {11, kKey}}));
    // Meter 11 now has two different keys, kKey in a.db and one byte in b.db, which makes it
    // conflicting. Meter 10 is in one file and stays usable.
    QVERIFY(folder->add(*docs, "b.db", {{11, "\x01"}}));
    QVERIFY(open_window());
    start_and_wait_scanning();
    found(10);
    found(11); // keys disagree: red, not selectable
    found(12); // no key
    button_with_text(window, "Остановить поиск")->click();
    TModelFoundMeters *model = window->get_model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->flags(model->index(1, 0)), Qt::NoItemFlags);
    QVERIFY(model->flags(model->index(0, 0)) & Qt::ItemIsSelectable);
    auto *table = window->findChild<QTableView *>();
    MessageBoxes::clear();
    // The first click has no selection and the second has two rows selected; both must give the
    // same message.
    button_with_text(window, "Установить соединение с ПУ")->click();
    table->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select);
    table->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
    button_with_text(window, "Установить соединение с ПУ")->click();
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().at(0).text, QString("Выберите только один номер ПУ"));
    QCOMPARE(MessageBoxes::shown().at(1).text, QString("Выберите только один номер ПУ"));

    // Copy: the selected numbers, one per line, no line feed at the end.
    QMetaObject::invokeMethod(window, "copy_meters_to_clipboard");
    QCOMPARE(QApplication::clipboard()->text(), QString("10\n12"));

    // Select adds to the current selection, so without this the next click would again see more
    // than one meter.
    table->selectionModel()->clearSelection();
    table->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select);
    emit table->clicked(model->index(2, 0));
    button_with_text(window, "Установить соединение с ПУ")->click();
    QCOMPARE(MessageBoxes::shown().last().text, QString("Не найден ключ для ПУ 12"));
    window->close();
}

// Each row breaks the bind at one step. The column commands is how many of the two commands,
// number then key, the display should have received: 1 means that the key was never sent after the
// number was refused.
void tst_display_scanner::bind_endsWithABoxNamingTheStep_data()
{
    QTest::addColumn<bool>("pulled_before");
    QTest::addColumn<QByteArray>("refused");
    QTest::addColumn<bool>("key_unanswered");
    QTest::addColumn<bool>("pulled_at_key");
    QTest::addColumn<int>("commands");
    QTest::addColumn<QString>("text");

    QTest::newRow("number refused") << false << QByteArray("AT+SR_SERVER_ID") << false << false << 1
                                    << "Дисплей отклонил запись номера ПУ";
    QTest::newRow("key refused") << false << QByteArray("AT+SR_SERVER_KEY") << false << false << 2
                                 << "Дисплей отклонил запись ключа ПУ";
    // The reopened port gets the number once: a second number answer is not the key's.
    QTest::newRow("display back after being pulled refuses the key")
        << true << QByteArray("AT+SR_SERVER_KEY") << false << false << 2 << "Дисплей отклонил запись ключа ПУ";
    QTest::newRow("key unanswered") << false << QByteArray() << true << false << 2
                                    << "Дисплей не ответил на запись ключа ПУ";
    // The key is also left unanswered here, so the bind is still waiting on it when the line is
    // pulled. The number of commands is not compared for this row.
    QTest::newRow("display lost after the number, before the key")
        << false << QByteArray() << true << true << 2
        << "Связь с дисплеем потеряна при записи ключа ПУ. Проверьте подключение к дисплею.";
}

void tst_display_scanner::bind_endsWithABoxNamingTheStep()
{
    QFETCH(bool, pulled_before);
    QFETCH(QByteArray, refused);
    QFETCH(bool, key_unanswered);
    QFETCH(bool, pulled_at_key);
    QFETCH(int, commands);
    QFETCH(QString, text);

    QVERIFY(folder->add(*docs, "keys.db", {{kMeter, kKey}}));
    // Long enough never to run out under load, except where no answer comes.
    window->set_link_periods(kScanMs, key_unanswered && !pulled_at_key ? kNoAnswerMs : kAnswerMs);
    QVERIFY(open_window());
    start_and_wait_scanning();
    found(kMeter);
    stop_and_wait_stopped();
    if (pulled_before) {
        QSignalSpy lost(window->get_scanner(), &DisplayScanner::sgn_scanner_disconnected_on_error);
        QVERIFY(lost.isValid());
        QVERIFY(pull_display(true));
        // The loss has to be noticed before the bind starts, so that the bind begins with a closed
        // port and has to reopen it.
        QTRY_COMPARE(lost.size(), 1);
        QVERIFY(!window->get_scanner()->is_connected());
    }
    // Set after pull_display(), which would have replaced the display holding it.
    sim->rows.refuse = refused;
    const QByteArray key_line = "AT+SR_SERVER_KEY=" + kKey.toHex();
    if (key_unanswered)
        sim->set_answer(key_line, QByteArray());
    // Drops the commands of the search, so that bind_commands() below sees this bind alone.
    sim->clear_records();
    QSignalSpy connect_asked(window, &WidgetDisplayScanner::connect_to_license_meter);
    QVERIFY(connect_asked.isValid());
    disconnect(window, &WidgetDisplayScanner::connect_to_license_meter, controller.get(), nullptr);
    click_row(0);
    MessageBoxes::clear();
    button_with_text(window, "Установить соединение с ПУ")->click();
    if (pulled_at_key) {
        // Pulling before the key command has arrived could break the bind at the number, which
        // would be another case.
        QTRY_VERIFY(sim->command_lines().contains(key_line));
        QVERIFY(pull_display(false));
    }

    QTRY_COMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().title, QString("Ошибка записи лицензии"));
    QCOMPARE(MessageBoxes::shown().first().text, text);
    QVERIFY(!window->get_scanner()->is_binding());
    if (!pulled_at_key)
        QCOMPARE(bind_commands(), (QList<QByteArray>{"AT+SR_SERVER_ID=8018622", key_line}).mid(0, commands));
    // A bind that fails at either step must not reset the display or ask for a connection to the
    // meter.
    QCOMPARE(sim->rows.resets, 0);
    QCOMPARE(connect_asked.size(), 0);
    QVERIFY(window->isVisible());
    window->close();
}

// Checks that an answer to an earlier poll is not taken for the answer to the number. If it were,
// the key would be sent after a number that the display refused.
void tst_display_scanner::bind_atOnceAfterStop_waitsForTheNumbersEcho()
{
    QVERIFY(folder->add(*docs, "keys.db", {{kMeter, kKey}}));
    window->set_link_periods(kScanMs, kAnswerMs);
    QVERIFY(open_window());
    start_and_wait_scanning();
    sim->queue_packet(ScannerSim::beacon(kMeter, 51, 1));
    QTRY_COMPARE(window->get_model()->rowCount(), 1);
    click_row(0);

    // The display answers late; every poll now brings the meter's packet, so its answer is a whole answer.
    for (int i = 0; i < 100; ++i)
        sim->queue_packet(ScannerSim::beacon(kMeter, 51, 1));
    sim->set_answer_delay(150);
    const int polls = sim->receive_polls();
    // Two more polls after the delay was set mean that the display is now answering late, so an
    // answer is likely to be pending when the stop is clicked.
    QTRY_VERIFY(sim->receive_polls() > polls + 1);
    sim->rows.refuse = "AT+SR_SERVER_ID";
    MessageBoxes::clear();
    // Bound at once after the stop, while poll answers are still on their way.
    button_with_text(window, "Остановить поиск")->click();
    button_with_text(window, "Установить соединение с ПУ")->click();

    QTRY_COMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().text, QString("Дисплей отклонил запись номера ПУ"));
    // The number alone was sent. A key command here would mean that a late poll answer had passed
    // for the number's acceptance.
    QCOMPARE(bind_commands(), QList<QByteArray>{"AT+SR_SERVER_ID=8018622"});
    QCOMPARE(sim->rows.server_key, QByteArray());
    window->close();
}

void tst_display_scanner::bind_meterSelectedWithTheKeyboard()
{
    const QByteArray other_key = QByteArray::fromHex("b0b1b2b3b4b5b6b7b8b9babbbcbdbebf");
    QVERIFY(folder->add(*docs, "keys.db", {{kMeter, kKey}, {kMeter + 1, other_key}}));
    window->set_link_periods(kScanMs, kAnswerMs);
    QVERIFY(open_window());
    start_and_wait_scanning();
    found(kMeter);
    found(kMeter + 1);
    stop_and_wait_stopped();
    auto *table = window->findChild<QTableView *>();
    click_row(0);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), 1);
    // Moves the selection from row 0 to row 1 without a clicked() signal. The bind therefore has
    // to take its meter from the selection, not from the last click.
    QTest::keyClick(table, Qt::Key_Down);
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 1);

    disconnect(window, &WidgetDisplayScanner::connect_to_license_meter, controller.get(), nullptr);
    button_with_text(window, "Установить соединение с ПУ")->click();
    QTRY_COMPARE(sim->rows.resets, 1);
    // The second meter, 8018623, with its own key. The number or key of row 0 would show that the
    // clicked row had been used.
    QCOMPARE(sim->rows.server_id, kMeter + 1);
    QCOMPARE(sim->rows.server_key, other_key.toHex());
    window->close();
}

} // namespace tst_display_scanner

// The .moc include that follows brings in the meta-object code of the test class. It is needed
// because a class with Q_OBJECT is declared in this .cpp and not in a header.
KESTOR_TEST_MAIN(tst_display_scanner::tst_display_scanner)
#include "tst_display_scanner.moc"
