// Meter pages after the link ended, through the real main window on the meter simulator. A page chosen again is
// re-associated and its serial number checked before it reads: every write control it shows, pressed at once or
// while the serial number is checked, sends nothing, and the page offers its writes again once its read is over.
// Every way an exchange ends leaves the window true: a stop is told as a stop, the progress bar falls back, and no
// read is offered over a link that is gone. "Соединение" pressed at once after "Отключить" gets a link the old one's
// late end does not close.

#include "core/message_boxes.h"
#include "cosem/apdu.h"
#include "meter_sim/control_objects.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "meter_sim/tariff_objects.h"
#include "reading/meter_page.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/settings_tab_steps.h"
#include "support/pages/write_controls.h"
#include "support/timer_steps.h"
#include "tariffs/widget_tarifs.h"

#include <QAbstractButton>
#include <QAction>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

namespace tst_pages_after_reconnect {

namespace {

const std::string calendar_ln = "0.0.13.0.0.255";

// The maker's three-phase meter, firmware 8.1, with the objects and commands the settings and tariffs tabs read.
struct Meter
{
    // The commands answer from the simulator as long as the window lives: declared first, they go last.
    std::unique_ptr<metersim::SettingsCommands> settings = std::make_unique<metersim::SettingsCommands>();
    std::unique_ptr<metersim::ControlObjects> control = std::make_unique<metersim::ControlObjects>();
    std::unique_ptr<metersim::ModuleCommands> modules = std::make_unique<metersim::ModuleCommands>();
    std::unique_ptr<MainWindowOnSim> f;

    explicit Meter(uint client)
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = "3.2.8.1";
        config.identity.meterType = "3.2 KESTOR-301";
        f = std::make_unique<MainWindowOnSim>(config);
        settings->install(f->sim);
        metersim::installTariffObjects(f->sim);
        control->install(f->sim);
        modules->install(f->sim);
        f->client = client;
        f->password = client == 48 ? QStringLiteral("1234567812345678") : QStringLiteral("12345678");
    }
};

// Clicks "Стоп" as the first call queued for `window` is delivered once `ready` holds: the engineer's click is
// handled between the calls the code queued before it, as a click that comes in meanwhile is.
struct StopBeforeNextQueuedCall : QObject
{
    QObject *window;
    QAction *stop;
    std::function<bool()> ready;
    bool clicked = false;
    StopBeforeNextQueuedCall(QObject *w, QAction *s, std::function<bool()> r) : window(w), stop(s), ready(std::move(r))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!clicked && o == window && e->type() == QEvent::MetaCall && ready()) {
            clicked = true;
            stop->trigger();
        }
        return false;
    }
};

// The requests that change the meter: sets, and methods other than the high-level authentication of an
// association (method 1 of the association object).
QStringList changes(const metersim::MeterSimulator &sim)
{
    QStringList out;
    for (const metersim::RequestRecord &r : sim.requests()) {
        const QString ln = QString::fromStdString(cosem::obisToString(r.target.ln));
        const bool set = r.kind == metersim::RequestKind::Set || r.kind == metersim::RequestKind::SetBlock;
        const bool method = r.kind == metersim::RequestKind::Action && ln != QStringLiteral("0.0.40.0.0.255");
        if (set || method)
            out << ln + QLatin1Char('/') + QString::number(r.target.index);
    }
    return out;
}

// Chooses a meter tab and waits for the end of its page's read: the page locked the tabs and gave them back, nothing
// is in flight and the window is ready.
bool read_tab(MainWindowOnSim &f, int tab)
{
    QWidget *shown = f.meter_tabs()->widget(tab);
    auto *page = qobject_cast<MeterPage *>(shown);
    if (!page)
        page = shown->findChild<MeterPage *>();
    if (!page)
        return false;
    QSignalSpy locks(page, &MeterPage::signal_disable_tab_kn);
    f.meter_tabs()->setCurrentIndex(tab);
    return QTest::qWaitFor(
        [&] {
            return !locks.isEmpty() && !locks.last().at(0).toBool() && f.status() == QStringLiteral("Готов") &&
                   f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO) && !f.child<widget_tarifs>()->transmitt() &&
                   !f.child<widget_meter_settings>()->transmitt();
        },
        MainWindowOnSim::long_wait_ms);
}

QProgressBar *progress_bar(const MainWindowOnSim &f)
{
    return f.child<QProgressBar>("progress_bar");
}

} // namespace

class TestPagesAfterReconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false")); }

    // Client 48 reads the tab, the link ends ("Отключить" or lost), the window connects again and the tab is chosen
    // again: every write control the page shows is pressed at once, or while the serial number is checked. None is
    // enabled, nothing reaches the meter, and once the page has read the meter its writes are offered again.
    void writes_wait_for_the_read_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("moment");
        for (const int tab : {int(MainWindow::TAB_TARIFFS), int(MainWindow::TAB_SETTINGS)})
            for (const char *end : {"disconnect", "lost"})
                for (const char *moment : {"at once", "serial check"})
                    QTest::addRow("%s, %s, %s", tab == MainWindow::TAB_TARIFFS ? "tariffs" : "settings", end, moment)
                        << tab << QString::fromLatin1(end) << QString::fromLatin1(moment);
    }
    void writes_wait_for_the_read()
    {
        QFETCH(int, tab);
        QFETCH(QString, end);
        QFETCH(QString, moment);
        Meter meter(48);
        MainWindowOnSim &f = *meter.f;
        QVERIFY(f.connect_and_wait_ready());
        QVERIFY(read_tab(f, tab));
        QWidget *page = f.meter_tabs()->widget(tab);
        const QStringList offered = write_controls::enabled(page);
        QVERIFY(!offered.isEmpty());

        // The window has handled the end (its own disconnect, which goes back to the controller, included) before
        // the engineer connects again.
        QSignalSpy window_ended(f.window.get(), &MainWindow::signal_disconnect);
        if (end == "disconnect") {
            f.controller()->btnConnectToDeviceClicked(false); // "Отключить"
        } else {
            f.server.close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window_ended.isEmpty() && !f.controller()->is_connected() &&
                                     f.status() == QStringLiteral("Отключено"),
                                 MainWindowOnSim::long_wait_ms);
        MainWindowOnSim::settle();
        QVERIFY(f.connect_and_wait_ready());
        f.sim.clearRequests();

        if (moment == "serial check") // the meter is slow with its serial number: the check lasts
            f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute("0.0.96.1.0.255", 2), 1000);
        f.meter_tabs()->setCurrentIndex(tab);
        if (moment == "serial check")
            QTRY_COMPARE_WITH_TIMEOUT(f.status(), QStringLiteral("Проверка серийного номера..."),
                                      MainWindowOnSim::long_wait_ms);
        QStringList pressed;
        for (QAbstractButton *b : write_controls::shown(page)) {
            if (b->isEnabled())
                pressed << write_controls::control_name(b, page);
            b->click(); // a disabled control does nothing
        }
        QVERIFY2(pressed.isEmpty(), qPrintable(QStringLiteral("enabled: ") + pressed.join(QStringLiteral(", "))));

        QVERIFY(read_tab(f, tab));
        QCOMPARE(changes(f.sim), QStringList());
        QCOMPARE(write_controls::enabled(page), offered);
    }

    // How an exchange ends, and what the window shows after it: the status line, the progress bar, the read action.
    void ends_leave_the_window_true_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("status");
        QTest::newRow("tariffs read stopped") << "tariffs stop"
                                              << "Чтение остановлено";
        QTest::newRow("tariffs read refused") << "tariffs refused"
                                              << "Готов";
        QTest::newRow("settings read stopped") << "settings stop"
                                               << "Чтение остановлено";
        QTest::newRow("settings read stopped before the page's lock is shown") << "settings stop at once"
                                                                               << "Чтение остановлено";
        QTest::newRow("settings write stopped") << "settings write stop"
                                                << "Запись остановлена";
        QTest::newRow("tariffs write stopped") << "tariffs write stop"
                                               << "Запись остановлена";
        QTest::newRow("link lost") << "lost"
                                   << "Отключено";
    }
    void ends_leave_the_window_true()
    {
        QFETCH(QString, end);
        QFETCH(QString, status);
        Meter meter(48);
        MainWindowOnSim &f = *meter.f;
        QVERIFY(f.connect_and_wait_ready());
        auto *read = f.child<QAction>("action_read");
        QVERIFY(read->isEnabled());
        const int boxes = MessageBoxes::shown().size();

        if (end == "tariffs stop" || end == "tariffs refused") {
            auto *page = f.child<widget_tarifs>();
            if (end == "tariffs stop") {
                // The meter is slow with the passive day profiles, the fifth of nine requests.
                f.sim.delayAnswer(metersim::MeterSimulator::matchAttribute(calendar_ln, 9), 2000);
            } else {
                QVERIFY(f.sim.removeObject("0.0.11.0.1.255")); // the passive special days: the eighth
            }
            page->set_OptimizeExchange(false);
            f.meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
            if (end == "tariffs stop") {
                QTRY_VERIFY_WITH_TIMEOUT(page->transmitt() && progress_bar(f)->value() >= 44,
                                         MainWindowOnSim::long_wait_ms);
                f.child<QAction>("action_stop")->trigger();
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(MessageBoxes::shown().size(), boxes + 1, MainWindowOnSim::long_wait_ms);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!page->transmitt() && f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO),
                                     MainWindowOnSim::long_wait_ms);
        } else if (end == "settings write stop" || end == "tariffs write stop") {
            // The page has read the meter; the meter is slow with every answer from now on, and the engineer stops
            // the write started by the first write control the page offers.
            const bool tariffs = end == "tariffs write stop";
            const int tab = tariffs ? MainWindow::TAB_TARIFFS : MainWindow::TAB_SETTINGS;
            if (tariffs)
                f.child<widget_tarifs>()->set_OptimizeExchange(false);
            QVERIFY(read_tab(f, tab));
            QWidget *page = f.meter_tabs()->widget(tab);
            QAbstractButton *write = nullptr;
            for (QAbstractButton *b : write_controls::shown(page))
                if (!write && b->isEnabled() && b->text().startsWith(QStringLiteral("Записать")))
                    write = b;
            QVERIFY(write);
            f.sim.setAnswerDelayMs(1000);
            MessageBoxes::set_answer(QMessageBox::Yes);
            const int before = MessageBoxes::shown().size();
            write->click();
            const auto busy = [&] {
                return tariffs ? f.child<widget_tarifs>()->transmitt() : f.child<widget_meter_settings>()->transmitt();
            };
            QTRY_VERIFY_WITH_TIMEOUT(busy() && !f.sim.requests().empty() &&
                                         f.sim.requests().back().kind != metersim::RequestKind::Get,
                                     MainWindowOnSim::long_wait_ms);
            f.child<QAction>("action_stop")->trigger();
            QVERIFY(!busy());
            if (tariffs) {
                // The engineer is told what the meter now holds.
                QTRY_VERIFY_WITH_TIMEOUT(MessageBoxes::shown().size() > before, MainWindowOnSim::long_wait_ms);
                const QString told = MessageBoxes::shown().last().text;
                QVERIFY2(told.startsWith(QStringLiteral("Запись остановлена.\nТарифное расписание записано в "
                                                        "счётчик не полностью.\nСчётчик принял: ")),
                         qPrintable(told));
            }
        } else if (end == "settings stop") {
            auto *page = f.child<widget_meter_settings>();
            f.sim.setAnswerDelayMs(500);
            f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
            // "Стоп" once the engineer sees the read: the page busy and the other tabs locked.
            QTRY_VERIFY_WITH_TIMEOUT(page->transmitt() && !f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO),
                                     MainWindowOnSim::long_wait_ms);
            f.child<QAction>("action_stop")->trigger();
            QVERIFY(!page->transmitt());
        } else if (end == "settings stop at once") {
            // The click on "Стоп" comes in as the read starts, ahead of the lock the page queued as it started:
            // that lock belongs to the stopped read.
            auto *page = f.child<widget_meter_settings>();
            StopBeforeNextQueuedCall click(f.window.get(), f.child<QAction>("action_stop"), [&f, page] {
                return page->transmitt() && f.status() == QStringLiteral("Считывание...");
            });
            f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
            QTRY_VERIFY_WITH_TIMEOUT(click.clicked, MainWindowOnSim::long_wait_ms);
            QVERIFY(!page->transmitt());
        } else {
            f.server.close();
            QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->is_connected(), MainWindowOnSim::long_wait_ms);
        }

        QTRY_COMPARE_WITH_TIMEOUT(f.status(), status, MainWindowOnSim::long_wait_ms);
        QTRY_COMPARE_WITH_TIMEOUT(progress_bar(f)->value(), 0, MainWindowOnSim::long_wait_ms);
        QCOMPARE(read->isEnabled(), end != "lost");
        // What the end left queued does not change them.
        MainWindowOnSim::settle();
        QCOMPARE(f.status(), status);
        QCOMPARE(progress_bar(f)->value(), 0);
        QCOMPARE(read->isEnabled(), end != "lost");
        if (end != "lost")
            QVERIFY(f.meter_tabs()->isTabEnabled(MainWindow::TAB_INFO));
    }

    // "Отключить", and "Соединение" in the same call, before any call the disconnect queued has run: the new link is
    // associated and read, and once the old link's end has been handled it is still up and answers.
    void disconnect_then_connect_at_once()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
        emit MainWindowOnSim::panel()->connect_to_device(false); // "Отключить"
        QVERIFY(f.start_connect());                               // "Соединение"
        QTRY_VERIFY_WITH_TIMEOUT(f.gurux()->state() == DLMS_STATE_CONNECTED && f.sim.associated() &&
                                     end_of_read.count() > 0 && f.status() == QStringLiteral("Готов"),
                                 MainWindowOnSim::long_wait_ms);
        QVERIFY(run_queued_chain());
        QVERIFY(f.controller()->is_connected());
        QCOMPARE(f.status(), QStringLiteral("Готов"));
        QVERIFY(f.exchange_once());
        QVERIFY(f.sim.associated());
    }
};

} // namespace tst_pages_after_reconnect

KESTOR_TEST_MAIN(tst_pages_after_reconnect::TestPagesAfterReconnect)
#include "tst_pages_after_reconnect.moc"
