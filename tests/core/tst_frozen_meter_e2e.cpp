// A meter that freezes in the middle of an exchange, through the real main window on the meter simulator over
// loopback TCP: the TCP connection stays open and nothing more comes (the simulator stops as a stopped process
// does). The engineer hears at the first give-up that the meter does not answer, the reconnect that follows gets
// one round, and the link is dropped with "Нет связи" within two answer rounds; the page ends its read with its
// own text, the title, the status and the controller agree. A meter that comes back during the reconnect is
// associated again: the answers of the old attempt reach nobody, and no wrong password is told.

#include "core/message_boxes.h"
#include "reading/request_walker.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "support/pages/archive_steps.h"
#include "support/pages/mainwindow_fixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace tst_frozen_meter_e2e {

namespace {

// Answer time of the DLMS client in these tests; a round is three sends.
constexpr int answer_ms = 300;
// Far less than the TCP link's own 60 s watchdog, far more than two rounds on a loaded machine.
constexpr int bound_ms = 20000;

const QString not_answering = QStringLiteral("Счетчик не отвечает");
const QString reconnecting = QStringLiteral("Счетчик не отвечает. Повторное подключение...");
const QString title = QStringLiteral("Конфигуратор КЕСТОР");

// Every text the status line shows, in order (polled on every turn of the event loop).
class StatusLog : public QObject
{
public:
    explicit StatusLog(const MainWindowOnSim &f) : fixture(f)
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            const QString now = fixture.status();
            if (texts.isEmpty() || texts.last() != now)
                texts << now;
        });
        poll.start(0);
    }
    const MainWindowOnSim &fixture;
    QTimer poll;
    QStringList texts;
};

int boxes_titled(const QString &title_text)
{
    int n = 0;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        n += r.title == title_text ? 1 : 0;
    return n;
}

bool wrong_password_told()
{
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.text.contains(QStringLiteral("Некорректный пароль")) ||
            r.title.contains(QStringLiteral("Некорректный пароль")))
            return true;
    return false;
}

QStringList page_texts()
{
    QStringList texts;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.kind != MessageBoxes::Kind::Dialog)
            texts << r.text;
    return texts;
}

// Starts the read of a tab as the engineer does ("Считать" on the tab).
void start_tab(MainWindowOnSim &f, int tab)
{
    if (tab == MainWindow::TAB_PROFILES)
        archive_steps::choose_load_profile(f.child<widget_log>());
    f.meter_tabs()->setCurrentIndex(tab);
    f.window->slot_action_read_data();
}

} // namespace

class TestFrozenMeterE2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms); }

    // Frozen mid-exchange and never back: the link is dropped within two rounds and every party agrees.
    void frozen_meter_is_told_within_two_rounds_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<uint>("client");
        QTest::addColumn<QString>("page_text");
        QTest::newRow("identity read, client 32") << int(MainWindow::TAB_INFO) << 32u << QString();
        QTest::newRow("identity read, client 48") << int(MainWindow::TAB_INFO) << 48u << QString();
        QTest::newRow("load profile by entry")
            << int(MainWindow::TAB_PROFILES) << 32u
            << QStringLiteral("Чтение архива прервано: связь со счетчиком потеряна. Считанные записи сохранены.");
    }
    void frozen_meter_is_told_within_two_rounds()
    {
        QFETCH(int, tab);
        QFETCH(uint, client);
        QFETCH(QString, page_text);
        MainWindowOnSim f;
        f.client = client;
        if (client == 48)
            f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        f.gurux()->set_tmr_wait_answer_interval(answer_ms);
        RequestWalker::set_link_answer_time(answer_ms);
        f.sim.setAnswerDelayMs(20); // the read takes a while: it is frozen in its middle
        MessageBoxes::clear();
        f.sim.clearRequests();
        start_tab(f, tab);
        // Mid-exchange: the association and a few requests of the page answered.
        QTRY_VERIFY_WITH_TIMEOUT(f.sim.requests().size() >= 6, MainWindowOnSim::long_wait_ms);
        auto *archive = f.child<widget_log>();
        if (!page_text.isEmpty()) // a read with rows to keep
            QTRY_VERIFY_WITH_TIMEOUT(archive->model_pdu()->rowCount() > 0, MainWindowOnSim::long_wait_ms);
        const int rows_before = archive->model_pdu()->rowCount();
        StatusLog statuses(f);
        QElapsedTimer clock;
        clock.start();
        f.server.setFrozen(true);

        QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        QVERIFY2(clock.elapsed() < bound_ms, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), bound_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected(), bound_ms);
        QVERIFY(f.gurux()->state() != DLMS_STATE_CONNECTED);
        QCOMPARE(f.window->windowTitle(), title);
        QVERIFY(!f.child<QAction>("action_read")->isEnabled());
        QVERIFY(!f.reader()->transmitt());
        QVERIFY(!archive->transmitt());
        // The first give-up tells that the meter does not answer; the reconnect says so, not "Авторизация...".
        const int silent = statuses.texts.indexOf(not_answering);
        QVERIFY2(silent >= 0, qPrintable(statuses.texts.join(" | ")));
        QVERIFY2(!statuses.texts.mid(silent).contains(QStringLiteral("Авторизация...")),
                 qPrintable(statuses.texts.join(" | ")));
        QVERIFY(!wrong_password_told());
        if (!page_text.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(page_texts(), QStringList{page_text}, bound_ms);
            QVERIFY(archive->model_pdu()->rowCount() >= rows_before);
            QVERIFY(archive->model_pdu()->rowCount() > 0);
        }
        // One "Нет связи" only, also once the late expiries have passed: the next connect is not disturbed.
        f.server.setFrozen(false);
        QVERIFY(f.reconnect_and_wait_ready());
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 1);
    }

    // Frozen mid-exchange and back while the reconnect's SNRM waits: the late answers to the old requests and to
    // the repeated SNRM answer no step of the new association; the read goes on and ends.
    void meter_back_during_the_reconnect_data()
    {
        QTest::addColumn<uint>("client");
        QTest::newRow("client 32") << 32u;
        QTest::newRow("client 48") << 48u;
    }
    void meter_back_during_the_reconnect()
    {
        QFETCH(uint, client);
        MainWindowOnSim f;
        f.client = client;
        if (client == 48)
            f.password = QStringLiteral("1234567812345678");
        QVERIFY(f.connect_and_wait_ready());
        f.gurux()->set_tmr_wait_answer_interval(answer_ms);
        RequestWalker::set_link_answer_time(answer_ms);
        f.sim.setAnswerDelayMs(20);
        MessageBoxes::clear();
        f.sim.clearRequests();
        QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
        start_tab(f, MainWindow::TAB_INFO);
        QTRY_VERIFY_WITH_TIMEOUT(f.sim.requests().size() >= 6, MainWindowOnSim::long_wait_ms);
        end_of_read.clear();
        QSignalSpy sent(f.gurux(), &GuruxController::signal_HDLC_to_device);
        f.server.setFrozen(true);
        // The reconnect begins, and its SNRM goes out a second time.
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), reconnecting, bound_ms);
        sent.clear();
        QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 2, bound_ms);
        f.server.setFrozen(false);

        QTRY_VERIFY_WITH_TIMEOUT(end_of_read.size() > 0, MainWindowOnSim::long_wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Готов"), MainWindowOnSim::long_wait_ms);
        QVERIFY(f.sim.associated());
        QCOMPARE(f.gurux()->state(), DLMS_STATE_CONNECTED);
        QVERIFY(!wrong_password_told());
        QCOMPARE(boxes_titled(QStringLiteral("Нет связи")), 0);
        QVERIFY(f.window->windowTitle().startsWith(title + QStringLiteral(" (SN ")));
    }

    // The keep-alive goes unanswered: the link is dropped and told, the title and the controller agree.
    void frozen_during_the_keep_alive()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        f.gurux()->set_tmr_wait_answer_interval(answer_ms);
        f.gurux()->stop_keep_alive();
        f.gurux()->set_keep_alive_interval(answer_ms);
        MessageBoxes::clear();
        f.server.setFrozen(true);
        f.gurux()->start_keep_alive();
        QTRY_COMPARE_WITH_TIMEOUT(boxes_titled(QStringLiteral("Нет связи")), 1, bound_ms);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Отключено"), bound_ms);
        QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected(), bound_ms);
        QVERIFY(f.gurux()->state() != DLMS_STATE_CONNECTED);
        QCOMPARE(f.window->windowTitle(), title);
    }
};

} // namespace tst_frozen_meter_e2e

KESTOR_TEST_MAIN(tst_frozen_meter_e2e::TestFrozenMeterE2e)
#include "tst_frozen_meter_e2e.moc"
