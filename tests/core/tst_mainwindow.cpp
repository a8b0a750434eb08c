/*
 * Runs the main window through its start-up state, actions, tab rules, page switches and shutdown,
 * reading results back from its child widgets, signals and stored settings. initTestCase() fixes
 * the application names, the automatic message boxes and the program folder once. After that,
 * init() clears the store and builds a new window before each test function and data row, and
 * cleanup() destroys it. Tests that need stored values or another program folder drop that window,
 * prepare the state and build a second one, because the order of preparation and construction
 * matters. Widgets are found by object name, while the connection panel and settings window are
 * searched among the top-level widgets.
 */
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "core/mainwindow.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "firmware/lx520_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "server/remotedisplaywidget.h"
#include "server/update_http.h"
#include "support/timer_steps.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace tst_mainwindow {

// The main window shell built offscreen against a fresh settings store.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Stands in as the program's folder through the provider set in initTestCase(). It is a member
    // so that the folder exists until the last test has run.
    QTemporaryDir app_dir;
    // Working directory recorded once before the first window is built. init() returns to it, so a
    // change made during one test does not carry over to the next.
    QString start_dir;
    // The window under test, owned here. It may be empty in the middle of a test that rebuilds it,
    // and child() and the helpers based on it need it to be set.
    std::unique_ptr<MainWindow> w;

    template <typename T> T *child(const char *name) const
    {
        // The search is recursive and matches both the type and the object name, so renaming a
        // widget breaks the tests here. A miss ends the whole run through qFatal(), which is why
        // callers use the result without a null check.
        T *found = w->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("main window has no child %s", name);
        return found;
    }
    QStackedWidget *stack() const { return child<QStackedWidget>("stackedWidget"); }
    QTabWidget *meter_tabs() const { return child<QTabWidget>("meterTabs"); }
    QTabWidget *modem_tabs() const { return child<QTabWidget>("modemTabs"); }
    // The panel is a window of its own and not found by child(). The first match is returned, so
    // the lookup is unambiguous only while a single main window exists.
    static DeviceConnectorWgt *panel()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *p = qobject_cast<DeviceConnectorWgt *>(top))
                return p;
        }
        return nullptr;
    }
    // Works like panel(), but callers also rely on the null result: destroyedWithWindowsOpen()
    // uses it to prove that the settings window went away with the main window.
    static SettingsWgt *settings_window()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *s = qobject_cast<SettingsWgt *>(top))
                return s;
        }
        return nullptr;
    }
    static void store(const QString &key, const QVariant &value)
    {
        // A default-constructed QSettings takes its location from the organization and application
        // names set in initTestCase(), so it opens the same store that init() clears.
        QSettings s;
        s.setValue(key, value);
        s.sync();
    }

private slots:
    void initTestCase()
    {
        // The names come first because default-constructed QSettings objects depend on them. Set
        // later, init() and store() would work on a different store.
        QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
        QCoreApplication::setApplicationName(QStringLiteral("Didazadurare Kestor"));
        MessageBoxes::set_automatic(true);
        QVERIFY(app_dir.isValid());
        start_dir = QDir::currentPath();
        const QString dir = app_dir.path();
        // The lambda holds its own copy of the path, so it stays usable without reaching back into
        // this object. startUpRemovesOnlyOwnLeftovers() replaces this provider for a moment and
        // then puts an equal one back.
        SettingsWgt::set_application_dir_provider([dir] { return dir; });
    }

    void init()
    {
        // Clearing has to precede the construction below, otherwise the new window could start
        // with values left by an earlier test or data row.
        QSettings s;
        s.clear();
        s.sync();
        MessageBoxes::clear();
        QDir::setCurrent(start_dir);
        w = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
    }

    // QtTest also calls this after a failed test, so no window outlives its row. Resetting an
    // already empty pointer does nothing, which suits tests that destroyed the window themselves.
    void cleanup() { w.reset(); }

    void appFileName_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");
        // The real executable's name, as the self-update finds it in the program folder.
        QTest::newRow("no dot") << "/opt/kestor/didazadurare"
                                << "didazadurare";
        // Only the folder part may go. Cutting at the first dot would give "app" and at the last
        // one "app.v2", while the expected name keeps everything after the last slash.
        QTest::newRow("several dots") << "/opt/kestor/app.v2.bin"
                                      << "app.v2.bin";
        // Here the dot is the first character of the name, so treating it as the start of a suffix
        // would leave nothing.
        QTest::newRow("leading dot") << "/opt/kestor/.hidden"
                                     << ".hidden";
    }
    void appFileName()
    {
        QFETCH(QString, program);
        QFETCH(QString, expected);
        QCOMPARE(MainWindow::make_app_file_name(program), expected);
    }

    void windowTitleAndStart()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->windowTitle(), QStringLiteral("Конфигуратор КЕСТОР"));
        QCOMPARE(w->minimumSize(), QSize(450, 450));
        QCOMPARE(stack()->count(), 6);
        // The enumerator is cast to int because QCOMPARE needs both sides to have the same type.
        // The same holds for the pointer cast below.
        QCOMPARE(stack()->currentIndex(), int(MainWindow::PAGE_EMPTY));
        QCOMPARE(w->centralWidget(), static_cast<QWidget *>(stack()));
        QVERIFY(!meter_tabs()->isEnabled());
    }

    void meterTabs_data()
    {
        // Each row pins one tab position to its title and page class, so moving a tab changes the
        // expected rows as well as the TAB_ constants used elsewhere.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("page_class");
        QTest::newRow("0") << 0 << "Информация"
                           << "widget_info";
        QTest::newRow("1") << 1 << "Настройки"
                           << "widget_meter_settings";
        QTest::newRow("2") << 2 << "Мгновенные показания 3ф"
                           << "widget_power_data_3f";
        QTest::newRow("3") << 3 << "Мгновенные показания 1ф"
                           << "widget_power_data_1f";
        QTest::newRow("4") << 4 << "Тарифное расписание"
                           << "widget_tarifs";
        QTest::newRow("5") << 5 << "Профили"
                           << "widget_log";
        QTest::newRow("6") << 6 << "Журналы событий"
                           << "widget_log_event";
        QTest::newRow("7") << 7 << "Обновление ПО счетчика"
                           << "widget_update_fw";
    }
    void meterTabs()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QString, page_class);
        QCOMPARE(meter_tabs()->count(), 8);
        QCOMPARE(meter_tabs()->tabText(index), title);
        // The class name is that of the actual object and not of a base class. The page is asked
        // for through page_of_tab() because the widget placed directly in a tab can be a scroll
        // area around the page.
        QCOMPARE(QString::fromLatin1(MainWindow::page_of_tab(*meter_tabs(), index)->metaObject()->className()),
                 page_class);
        QCOMPARE(meter_tabs()->font().pointSize(), 10);
    }

    void otherTabs_data()
    {
        QTest::addColumn<QString>("tab_widget");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("display") << "displayTabs" << QStringList{"Дисплей"};
        QTest::newRow("modem") << "modemTabs" << QStringList{"Модем ЗЕП-1", "Обновление прошивки ЗЕП-1"};
        QTest::newRow("nbfi") << "nbfiTabs" << QStringList{"MC NB-Fi", "Обновление MC NB-Fi"};
    }
    void otherTabs()
    {
        QFETCH(QString, tab_widget);
        QFETCH(QStringList, titles);
        QTabWidget *tabs = child<QTabWidget>(qPrintable(tab_widget));
        QStringList actual;
        for (int i = 0; i < tabs->count(); ++i)
            actual << tabs->tabText(i);
        // Comparing the whole lists checks the number, order and text of the tabs at once.
        QCOMPARE(actual, titles);
    }

    void menus()
    {
        const QList<QAction *> bar = w->menuBar()->actions();
        // A failed QCOMPARE returns from the test, so this size check also protects the at() calls
        // that follow from running out of range.
        QCOMPARE(bar.size(), 3);
        QCOMPARE(bar.at(0)->text(), QStringLiteral("Файл"));
        QVERIFY(bar.at(0)->menu());
        QCOMPARE(bar.at(0)->menu()->actions().size(), 1);
        QCOMPARE(bar.at(0)->menu()->actions().at(0)->text(), QStringLiteral("Выход"));
        QCOMPARE(bar.at(1)->text(), QStringLiteral("Настройки")); // directly on the menu bar
        QVERIFY(!bar.at(1)->menu());
        QCOMPARE(bar.at(2)->text(), QStringLiteral("Справка"));
        QVERIFY(bar.at(2)->menu());
        const QList<QAction *> help = bar.at(2)->menu()->actions();
        QCOMPARE(help.size(), 2);
        QCOMPARE(help.at(0)->text(), QStringLiteral("О программе"));
        QCOMPARE(help.at(1)->text(), QStringLiteral("Проверить обновления"));
    }

    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // An empty key sequence in a row means that the action must have no shortcut at all, as
        // for the settings and about actions.
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("has_icon");
        QTest::newRow("exit") << "action_exit"
                              << "Выход" << QKeySequence(Qt::CTRL | Qt::Key_X) << true << false;
        QTest::newRow("settings") << "action_settings"
                                  << "Настройки" << QKeySequence() << true << false;
        QTest::newRow("about") << "action_about"
                               << "О программе" << QKeySequence() << true << false;
        QTest::newRow("check updates") << "action_check_updates"
                                       << "Проверить обновления" << QKeySequence() << true << false;
        QTest::newRow("connect") << "action_connect"
                                 << "Подключить/отключить устройство (CTRL+O)" << QKeySequence(Qt::CTRL | Qt::Key_O)
                                 << true << true;
        QTest::newRow("stop") << "action_stop"
                              << "Остановить чтение счетчика (CTRL+D)" << QKeySequence(Qt::CTRL | Qt::Key_D) << true
                              << true;
        // The only action expected to be disabled at start; connecting, stopping and authorizing
        // are available straight away.
        QTest::newRow("read") << "action_read"
                              << "Считать данные со счетчика (CTRL+R)" << QKeySequence(Qt::CTRL | Qt::Key_R) << false
                              << true;
        QTest::newRow("authorize") << "action_authorize"
                                   << "Авторизоваться на сервере (CTRL+W)" << QKeySequence(Qt::CTRL | Qt::Key_W) << true
                                   << true;
    }
    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QKeySequence, shortcut);
        QFETCH(bool, enabled);
        QFETCH(bool, has_icon);
        QAction *a = child<QAction>(qPrintable(name));
        QCOMPARE(a->text(), text);
        QCOMPARE(a->shortcut(), shortcut);
        QCOMPARE(a->isEnabled(), enabled);
        QCOMPARE(!a->icon().isNull(), has_icon);
        // QIcon does not scale a small image up, so a width of 32 shows that the icon really
        // offers a picture of that size and not merely that it is non-null.
        if (has_icon)
            QCOMPARE(a->icon().pixmap(32, 32).width(), 32);
    }

    void toolBar()
    {
        QToolBar *bar = child<QToolBar>("tool_bar");
        QVERIFY(!bar->isFloatable());
        QVERIFY(!bar->isMovable());
        QCOMPARE(w->toolBarArea(bar), Qt::TopToolBarArea);
        const QList<QAction *> items = bar->actions();
        // Separators and the embedded label count as actions too: four buttons, two separators and
        // one label make seven.
        QCOMPARE(items.size(), 7);
        QCOMPARE(items.at(0), child<QAction>("action_authorize"));
        QVERIFY(items.at(1)->isSeparator());
        QCOMPARE(items.at(2), child<QAction>("action_connect"));
        QCOMPARE(items.at(3), child<QAction>("action_stop"));
        QVERIFY(items.at(4)->isSeparator());
        QCOMPARE(items.at(5), child<QAction>("action_read"));
        // A widget placed in a toolbar is represented by an action, so the label is reached by
        // asking the bar which widget belongs to the last action.
        QCOMPARE(bar->widgetForAction(items.at(6)), static_cast<QWidget *>(child<QLabel>("hint_label")));
        QVERIFY(child<QLabel>("hint_label")->text().isEmpty());
    }

    void statusBarOfDisconnectedStart()
    {
        QCOMPARE(child<QLabel>("loginLabel")->text(), QStringLiteral("Пользователь не авторизован"));
        QCOMPARE(child<QLabel>("infoLabel")->text(), QStringLiteral("Отключено"));
        QCOMPARE(child<QLabel>("infoLabel")->indent(), 5);
        QCOMPARE(child<QLabel>("infoLabel")->frameStyle(), 0x30);
        QCOMPARE(child<QProgressBar>("progress_bar")->value(), 0);
    }

    void progressValues_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("shown");
        QTest::newRow("100") << 100 << 100;
        QTest::newRow("42") << 42 << 42;
        // QProgressBar ignores a value outside its range, so passing 150 straight through would
        // keep the previous value. The window has to reduce it to 100 first.
        QTest::newRow("150 is capped") << 150 << 100;
    }
    void progressValues()
    {
        QFETCH(int, value);
        QFETCH(int, shown);
        w->slot_progress_bar_value_changed(value);
        QCOMPARE(child<QProgressBar>("progress_bar")->value(), shown);
    }

    void statusTextAndStopAction()
    {
        w->set_text_to_info_action(QStringLiteral("Готов"));
        QCOMPARE(child<QLabel>("infoLabel")->text(), QStringLiteral("Готов"));
        // The stop action starts out enabled, so it is switched off first. Only then does the
        // second call show that it can be switched on again.
        w->enable_button_stop_reading(false);
        QVERIFY(!child<QAction>("action_stop")->isEnabled());
        w->enable_button_stop_reading(true);
        QVERIFY(child<QAction>("action_stop")->isEnabled());
    }

    // Which meter-tab changes ask for a reconnect.
    void tabChangeRule_data()
    {
        QTest::addColumn<int>("link_kind");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("reconnect");
        for (int tab = 0; tab < 8; ++tab) {
            // The optical link gets one row per tab. Tabs 5 and 6, the profiles and event
            // journals, expect no reconnect, and the other six do.
            const bool reads = tab != MainWindow::TAB_PROFILES && tab != MainWindow::TAB_EVENT_JOURNALS;
            QTest::addRow("optical, tab %d", tab) << int(OPTICAL_PORT) << tab << reads;
        }
        // Tabs 0 and 7 do reconnect over the optical link, so these two rows show that the cloud
        // link overrides the tab's own rule.
        QTest::newRow("cloud link, tab 0") << int(NBFI_SERVER) << 0 << false;
        QTest::newRow("cloud link, tab 7") << int(NBFI_SERVER) << 7 << false;
        QTest::newRow("tcp, tab 4") << int(TCP) << 4 << true;
    }
    void tabChangeRule()
    {
        QFETCH(int, link_kind);
        QFETCH(int, tab);
        QFETCH(bool, reconnect);
        // The rule follows the link chosen in the connection panel.
        ConnectionMeterParams params;
        params.connection_type = static_cast<CONNECTION_TYPE>(link_kind);
        panel()->set_connection_params(params);
        // Confirms that the panel took over the link kind; otherwise the row would be testing the
        // rule for some other link.
        QCOMPARE(int(panel()->get_connection_type()), link_kind);
        // A value other than 0 is set beforehand, so that the zero expected after a reconnect
        // proves a reset and not just the starting state.
        w->slot_progress_bar_value_changed(55);
        QSignalSpy spy(w.get(), &MainWindow::signal_reconnect);
        // The slot is called directly, which leaves the tab widget's current tab alone. That way
        // tab 0 can be tested too, although selecting the tab that is already current would emit
        // no change.
        w->tabMeterChanged(tab);
        QCOMPARE(spy.count(), reconnect ? 1 : 0);
        // Without a reconnect the spy is empty, so its first entry may be read only in this
        // branch.
        if (reconnect) {
            QCOMPARE(spy.at(0).at(0).toBool(), true);
            QCOMPARE(child<QProgressBar>("progress_bar")->value(), 0);
        }
    }

    void tabChangeFromTheTabWidget()
    {
        // Covers the connection from the tab widget to the slot, which tabChangeRule() bypasses.
        // The tariff tab raises the count to 1 and the profiles tab must leave it there.
        QSignalSpy spy(w.get(), &MainWindow::signal_reconnect);
        meter_tabs()->setCurrentIndex(MainWindow::TAB_TARIFFS);
        QCOMPARE(spy.count(), 1);
        meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
        QCOMPARE(spy.count(), 1);
    }

    void pageRequestsOfThePanel_data()
    {
        // The panel numbers its pages differently from the stack, so rows give both. A request
        // that must be ignored expects the empty page, which is where a new window starts.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("shown");
        QTest::newRow("meter") << 0 << int(MainWindow::PAGE_METER);
        QTest::newRow("group reading") << 3 << int(MainWindow::PAGE_GROUP_METERS);
        QTest::newRow("nbfi module") << 5 << int(MainWindow::PAGE_NBFI_MODULE);
        QTest::newRow("display scanner: no change") << 2 << int(MainWindow::PAGE_EMPTY);
        QTest::newRow("lx520: no change until its link opens") << 4 << int(MainWindow::PAGE_EMPTY);
        QTest::newRow("unknown") << 9 << int(MainWindow::PAGE_EMPTY);
    }
    void pageRequestsOfThePanel()
    {
        QFETCH(int, page);
        QFETCH(int, shown);
        w->main_tab_connector_connection_tab_changed(page);
        QCOMPARE(stack()->currentIndex(), shown);
    }

    void devicePages()
    {
        w->show_remote_display_widget();
        QCOMPARE(stack()->currentIndex(), int(MainWindow::PAGE_DISPLAY));
        w->show_lx520_widget();
        QCOMPARE(stack()->currentIndex(), int(MainWindow::PAGE_LX520));
        w->show_nbfi_module_widget();
        QCOMPARE(stack()->currentIndex(), int(MainWindow::PAGE_NBFI_MODULE));
        QTabWidget *nbfi = child<QTabWidget>("nbfiTabs");
        // Moves away from the first tab, so that the call below has something to undo.
        nbfi->setCurrentIndex(1);
        w->set_first_tab_nbfi_module();
        QCOMPARE(nbfi->currentIndex(), 0);
        w->show_empty_widget();
        QCOMPARE(stack()->currentIndex(), int(MainWindow::PAGE_EMPTY));
    }

    // Closing the LX520 link during a modem firmware update restores the modem page.
    void lx520LinkClosedDuringUpdate()
    {
        auto *update_zep = w->findChild<UpdateZEPWgt *>();
        QVERIFY(update_zep);
        w->show_lx520_widget();
        // Brings about everything the disconnect has to undo: the second tab is current, the first
        // one is locked, the update button is off and the progress stands at 70.
        modem_tabs()->setCurrentIndex(1);
        w->ZEP_update_fw_start_stop(true);
        w->slot_progress_bar_value_changed(70);
        QVERIFY(!modem_tabs()->isTabEnabled(0));
        QVERIFY(!update_zep->is_update_fw_button_enabled());

        // This single call must restore all of it. The update is never stopped separately, so a
        // lock left behind here would keep the modem page unusable for the next connection.
        w->lx520_disconnected();
        QCOMPARE(stack()->currentIndex(), int(MainWindow::PAGE_EMPTY));
        QCOMPARE(modem_tabs()->currentIndex(), 0);
        QVERIFY(modem_tabs()->isTabEnabled(0));
        QVERIFY(update_zep->is_update_fw_button_enabled());
        QCOMPARE(child<QProgressBar>("progress_bar")->value(), 0);
    }

    void modemFirmwareTab()
    {
        auto *lx520 = w->findChild<LX520Wgt *>();
        QVERIFY(lx520);
        // The signal is emitted from the test in place of the modem page, which checks the
        // window's connection to it without any device.
        emit lx520->sgn_enable_update_fw_button(false);
        QVERIFY(!modem_tabs()->isTabEnabled(1));
        emit lx520->sgn_enable_update_fw_button(true);
        QVERIFY(modem_tabs()->isTabEnabled(1));
        modem_tabs()->setCurrentIndex(1);
        w->set_first_tab_zep();
        QCOMPARE(modem_tabs()->currentIndex(), 0);
    }

    void phaseTabs()
    {
        w->enable_phase1_tab();
        QVERIFY(!meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_3F));
        QVERIFY(meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_1F));
        // The second call must both lock the single-phase tab and release the three-phase one that
        // the first call locked, as when meters of different kinds follow each other.
        w->enable_phase3_tab();
        QVERIFY(meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_3F));
        QVERIFY(!meter_tabs()->isTabEnabled(MainWindow::TAB_POWER_1F));
    }

    // The cloud link is offered only with automatic login on (or after a login in this run).
    void cloudLinkOfferedOnlyWhenLoggedIn_data()
    {
        QTest::addColumn<int>("stored_kind");
        QTest::addColumn<bool>("auto_login");
        QTest::addColumn<int>("offered_kind");
        QTest::newRow("cloud, auto login off") << int(NBFI_SERVER) << false << int(OPTICAL_PORT);
        QTest::newRow("cloud, auto login on") << int(NBFI_SERVER) << true << int(NBFI_SERVER);
        QTest::newRow("tcp, auto login off") << int(TCP) << false << int(TCP);
    }
    void cloudLinkOfferedOnlyWhenLoggedIn()
    {
        QFETCH(int, stored_kind);
        QFETCH(bool, auto_login);
        QFETCH(int, offered_kind);
        // The window made by init() started from an empty store. It is dropped before the values
        // are written, and the new one then starts with them.
        w.reset();
        store("settings_connection_params_to_meter/ConnectionType", stored_kind);
        store("settings_auth/IsAutoLogin", auto_login);
        w = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
        QCOMPARE(int(w->connection_params_for_panel().connection_type), offered_kind);
        // The replacement applies only to what the panel is offered. With cloud stored and
        // automatic login off, the panel gets the optical port while the store still holds the
        // cloud link.
        QCOMPARE(QSettings().value("settings_connection_params_to_meter/ConnectionType").toInt(), stored_kind);
    }

    void settingsActionShowsSettingsWindow()
    {
        // The settings window exists, hidden, from the main window's construction; the action only
        // has to show it.
        SettingsWgt *settings = settings_window();
        QVERIFY(settings);
        QVERIFY(!settings->isVisible());
        child<QAction>("action_settings")->trigger();
        QVERIFY(settings->isVisible());
    }

    // The device-key folder reaches the remote-display page shortly after construction.
    void licenseFolderHandedToRemoteDisplay()
    {
        auto *display = w->findChild<RemoteDisplayWidget *>();
        QVERIFY(display);
        // Must be checked before events are processed, since the hand-over comes from a timer. The
        // next line runs the event loop until the folder arrives, for at most 30 seconds.
        QVERIFY(display->get_license_folder().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(display->get_license_folder(), settings_window()->get_license_folder_path(), 30000);
        // The comparison above would also succeed with two empty paths, so the folder is checked
        // for content separately.
        QVERIFY(!display->get_license_folder().isEmpty());
    }

    // The timer of that hand-over must not touch a window that is already gone.
    void destroyedBeforeTheFolderHandOver()
    {
        // No events are processed in this test before the window goes, so the timer is still
        // pending at that moment. The wait that follows gives it the chance to fire.
        w.reset();
        QVERIFY(outlast_timer(30)); // the hand-over's timer, started at the window's start-up
    }

    void startUpLogin_data()
    {
        QTest::addColumn<bool>("show_window");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("login window on") << true << 1;
        QTest::newRow("login window off") << false << 0;
    }
    void startUpLogin()
    {
        QFETCH(bool, show_window);
        QFETCH(int, dialogs);
        w.reset();
        store("settings_auth/ShowAuthorzationWindow", show_window);
        w = std::make_unique<MainWindow>(QStringLiteral("didazadurare_kestor.exe"));
        // Drops whatever was recorded during construction, so the count below covers only what
        // Authorize() shows.
        MessageBoxes::clear();
        w->Authorize();
        QCOMPARE(MessageBoxes::shown().size(), dialogs);
        if (dialogs)
            QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Dialog);
    }

    void closeIsAccepted()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());

        // Closing hides the window but w still owns it, so the same object is shown again to try
        // the second way out, the exit action.
        w->show();
        child<QAction>("action_exit")->trigger();
        QVERIFY(!w->isVisible());
    }

    void destroyedWithWindowsOpen()
    {
        child<QAction>("action_settings")->trigger();
        child<QAction>("action_about")->trigger();
        w.reset(); // deletes the settings window and the about box too
        QVERIFY(!settings_window());
    }

    // Only the files a self-update of this program leaves behind are removed at start-up.
    void selfUpdateLeftoversRemoved()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The two names that start with the program's full file name and end in .tmp are to go.
        // The program itself and temporary files with other names must stay.
        const QStringList names{"app.exe.tmp", "app.exe.tmp.tmp", "other.tmp", "app.exe", "notes.tmp"};
        for (const QString &name : names) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A folder with the same ending checks that the removal is limited to files.
        QDir(dir.path()).mkdir(QStringLiteral("folder.tmp"));

        QStringList removed = update_http::remove_tmp_files(QDir(dir.path()), QStringLiteral("app.exe"));
        // Both lists are sorted before comparing, so the test does not depend on the order in
        // which the directory lists its entries.
        removed.sort();
        QCOMPARE(removed, (QStringList{"app.exe.tmp", "app.exe.tmp.tmp"}));
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, (QStringList{"app.exe", "folder.tmp", "notes.tmp", "other.tmp"}));

        // A name with a path in it and an empty name must match nothing, even though other .tmp
        // files still lie in the folder at this point.
        QVERIFY(update_http::remove_tmp_files(QDir(dir.path()), QStringLiteral("../x")).isEmpty());
        QVERIFY(update_http::remove_tmp_files(QDir(dir.path()), QString()).isEmpty());
    }

    void startUpRemovesOnlyOwnLeftovers()
    {
        w.reset();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *name : {"kestor.exe.tmp", "kestor.exe.tmp.tmp", "user.tmp"}) {
            // The file object goes out of scope in each pass and closes the file, so no open
            // handle stands in the way of its removal at start-up.
            QFile f(dir.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The leftovers lie in the program's folder, wherever the working directory is.
        const QString program_dir = dir.path();
        // Set before the window is built, because the removal happens during its construction.
        SettingsWgt::set_application_dir_provider([program_dir] { return program_dir; });
        w = std::make_unique<MainWindow>(QStringLiteral("kestor.exe"));
        const QString default_dir = app_dir.path();
        // The usual provider returns before the checks below. A failing QVERIFY leaves the
        // function at once, and later tests would otherwise be pointed at a temporary folder that
        // has been deleted.
        SettingsWgt::set_application_dir_provider([default_dir] { return default_dir; });
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("kestor.exe.tmp"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("kestor.exe.tmp.tmp"))));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("user.tmp"))));
    }
};

} // namespace tst_mainwindow

// The test class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included
// after it; without that its meta-object code would be undefined at link time.
KESTOR_TEST_MAIN(tst_mainwindow::TestMainWindow)
#include "tst_mainwindow.moc"
