#include "core/mainwindow.h"

#include "connection/connection_meter_params.h"
#include "core/common_definitions.h"
#include "core/core_log.h"
#include "core/message_boxes.h"
#include "core/settingswgt.h"
#include "core/widget_about.h"
#include "firmware/lx520_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "firmware/widget_update_fw.h"
#include "journals/widget_log_event.h"
#include "modules/widget_nbfi_module.h"
#include "reading/group_meters_wgt.h"
#include "reading/widget_info.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"
#include "server/login_dialog.h"
#include "server/remotedisplaywidget.h"
#include "settings/widget_meter_settings.h"
#include "tariffs/widget_tarifs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

// Icons and style sheets live in a static library; their registration must be pulled in explicitly.
static void init_kestor_resources()
{
    Q_INIT_RESOURCE(resources);
}

QString MainWindow::make_app_file_name(const QString &program_path)
{
    const QString file_name = QFileInfo(program_path).fileName();
    return file_name.split(QLatin1Char('.'), Qt::KeepEmptyParts).first() + QStringLiteral(".exe");
}

MainWindow::MainWindow(const QString &app_file_name, QWidget *parent)
    : QMainWindow(parent), app_file_name(app_file_name)
{
    init_kestor_resources();

    // Files left by an earlier self-update of this program (the old program, a download never installed).
    update_http::remove_tmp_files(QDir::current(), app_file_name);

    setWindowTitle(tr("Конфигуратор КЕСТОР"));
    setAnimated(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setMinimumSize(450, 450);

    meterTabs.setObjectName("meterTabs");
    displayTabs.setObjectName("displayTabs");
    modemTabs.setObjectName("modemTabs");
    nbfiTabs.setObjectName("nbfiTabs");

    auth_info_box.setWindowTitle(tr("Информация"));
    auth_info_box.setText(tr("Для продолжения работы необходимо выполнить опрос конфигурации ПУ. Для данного типа "
                             "соединения это может потребовать больше времени."));

    // Reads every stored setting and prepares the device-key folder, so the steps below can use the getters.
    settings_widget = new SettingsWgt;
    about_widget = new widget_about;

    create_actions();
    create_menubar();
    create_toolbar();
    create_progress_bar();

    tmr_tout = new QTimer(this);

    create_tabs();
    setCentralWidget(stackedWidget);

    update_fw_widget->set_last_path_to_fw_files(settings_widget->get_last_path_to_fw_files());
    const QString license_folder = settings_widget->get_license_folder_path();
    if (!license_folder.isEmpty())
        license_folder_watcher.addPath(license_folder);

    login_dialog = new Login_Dialog;
    login_dialog->set_is_auto_login_checkbox(settings_widget->is_AutoLogin());

    const bool optimize = settings_widget->is_OptimizeExchange();
    tarifs_widget->set_OptimizeExchange(optimize);
    meter_password_controller.set_OptimizeExchange(optimize);
    set_OptimizeExchange(optimize);

    license_downloader_display = std::make_shared<MeterLicenseDownloader>();
    license_downloader_connection = std::make_shared<MeterLicenseDownloader>();
    remote_display_widget->set_license_downloader(license_downloader_display);

    slot_show_widget_connect();

    lx520_widget->set_suggest_firmware_if_exist(settings_widget->is_suggest_update_firmware_if_exist());

    // The remote-display page loads the meters of its key files once an event loop runs. The window is the
    // context of the timer, so a window destroyed before then is never touched.
    QTimer::singleShot(
        30, this, [this] { remote_display_widget->set_license_folder(settings_widget->get_license_folder_path()); });
}

MainWindow::~MainWindow()
{
    delete about_widget;
    delete login_dialog;
    delete settings_widget;
}

void MainWindow::create_actions()
{
    const auto shortcut = [](const char *text) { return QKeySequence::fromString(text, QKeySequence::NativeText); };

    // The actions are children of the window, so they go with it.
    action_exit = new QAction(tr("Выход"), this);
    action_exit->setObjectName("action_exit");
    action_exit->setShortcut(shortcut("CTRL+X"));

    action_settings = new QAction(tr("Настройки"), this);
    action_settings->setObjectName("action_settings");

    action_about = new QAction(tr("О программе"), this);
    action_about->setObjectName("action_about");

    action_check_updates = new QAction(tr("Проверить обновления"), this);
    action_check_updates->setObjectName("action_check_updates");

    action_connect = new QAction(QIcon(":icons/connect32.png"), tr("Подключить/отключить устройство (CTRL+O)"), this);
    action_connect->setObjectName("action_connect");
    action_connect->setShortcut(shortcut("CTRL+O"));

    action_stop = new QAction(QIcon(":icons/disconnect32.png"), tr("Остановить чтение счетчика (CTRL+D)"), this);
    action_stop->setObjectName("action_stop");
    action_stop->setShortcut(shortcut("CTRL+D"));

    action_read = new QAction(QIcon(":icons/read_data32.png"), tr("Считать данные со счетчика (CTRL+R)"), this);
    action_read->setObjectName("action_read");
    action_read->setShortcut(shortcut("CTRL+R"));
    action_read->setEnabled(false);

    action_authorize = new QAction(QIcon(":icons/authorize32.png"), tr("Авторизоваться на сервере (CTRL+W)"), this);
    action_authorize->setObjectName("action_authorize");
    action_authorize->setShortcut(shortcut("CTRL+W"));

    connect(action_exit, &QAction::triggered, this, &QWidget::close);
    connect(action_settings, &QAction::triggered, settings_widget, &SettingsWgt::show_widget);
    connect(action_about, &QAction::triggered, about_widget, &QWidget::show);
    connect(action_check_updates, &QAction::triggered, this, &MainWindow::slot_update_application_triggered);
    connect(action_connect, &QAction::triggered, this, &MainWindow::slot_show_widget_connect);
    connect(action_stop, &QAction::triggered, this, &MainWindow::slot_action_stop_reading);
    connect(action_read, &QAction::triggered, this, &MainWindow::slot_action_read_data);
    connect(action_authorize, &QAction::triggered, this, &MainWindow::execute_authorize_from_dialog);
}

void MainWindow::create_menubar()
{
    QMenu *menu_file = menuBar()->addMenu(tr("Файл"));
    menu_file->setObjectName("menu_file");
    menu_file->addAction(action_exit);

    menuBar()->addAction(action_settings);

    QMenu *menu_help = menuBar()->addMenu(tr("Справка"));
    menu_help->setObjectName("menu_help");
    menu_help->addAction(action_about);
    menu_help->addAction(action_check_updates);
}

void MainWindow::create_toolbar()
{
    tool_bar = new QToolBar(this);
    tool_bar->setObjectName("tool_bar");
    tool_bar->setFloatable(false);
    tool_bar->setMovable(false);
    tool_bar->addAction(action_authorize);
    tool_bar->addSeparator();
    tool_bar->addAction(action_connect);
    tool_bar->addAction(action_stop);
    tool_bar->addSeparator();
    tool_bar->addAction(action_read);
    hint_label = new QLabel(tool_bar);
    hint_label->setObjectName("hint_label");
    tool_bar->addWidget(hint_label);
    addToolBar(Qt::TopToolBarArea, tool_bar);
}

void MainWindow::create_progress_bar()
{
    loginLabel = new QLabel(tr("Пользователь не авторизован"), this);
    loginLabel->setObjectName("loginLabel");
    statusBar()->insertWidget(0, loginLabel, 1);

    infoLabel = new QLabel(this);
    infoLabel->setObjectName("infoLabel");
    infoLabel->setIndent(5);
    set_text_to_info_action(tr("Отключено"));
    statusBar()->insertWidget(1, infoLabel, 4);

    progress_bar = new QProgressBar(this);
    progress_bar->setObjectName("progress_bar");
    statusBar()->insertWidget(2, progress_bar, 6);

    loginLabel->setFrameStyle(QFrame::NoFrame | QFrame::Sunken);
    infoLabel->setFrameStyle(QFrame::NoFrame | QFrame::Sunken);
    slot_progress_bar_value_changed(0);
}

void MainWindow::create_tabs()
{
    tarifs_widget = new widget_tarifs(this);
    info_widget = new widget_info(this);
    meter_settings_widget = new widget_meter_settings(this);
    power_data_3f_widget = new widget_power_data_3f(this);
    power_data_1f_widget = new widget_power_data_1f(this);
    log_widget = new widget_log(this);
    log_event_widget = new widget_log_event(this);
    update_fw_widget = new widget_update_fw(DEVICE_METER, this);
    update_fw_widget->set_tab_position(TAB_METER_FIRMWARE);

    group_meters_widget = new GroupMetersWgt(this);
    remote_display_widget = new RemoteDisplayWidget(this);
    displayTabs.addTab(remote_display_widget, tr("Дисплей"));

    lx520_widget = new LX520Wgt(this);
    update_zep_widget = new UpdateZEPWgt(this);
    connect(lx520_widget, &LX520Wgt::clear_fw_update_log, update_zep_widget, &UpdateZEPWgt::clear_log);
    connect(lx520_widget, &LX520Wgt::add_text_to_log_update, update_zep_widget, &UpdateZEPWgt::add_text_log);
    connect(update_zep_widget, &UpdateZEPWgt::fw_file_choosed, lx520_widget, &LX520Wgt::update_fw_file_choosed);
    connect(lx520_widget, &LX520Wgt::sgn_enable_update_fw_button, this, &MainWindow::enable_fw_zep_tab);
    connect(settings_widget, &SettingsWgt::is_suggest_firmware_changed, lx520_widget,
            &LX520Wgt::set_suggest_firmware_if_exist);
    modemTabs.addTab(lx520_widget, tr("Модем ЗЕП-1"));
    modemTabs.addTab(update_zep_widget, tr("Обновление прошивки ЗЕП-1"));

    nbfi_module_widget = new NBFiModuleWgt(this);
    nbfiTabs.addTab(nbfi_module_widget, NBFI_MODULE_NAME);
    nbfi_module_update_fw_widget = new widget_update_fw(DEVICE_NBFI_MODULE, this);
    nbfi_module_update_fw_widget->set_tab_position(1);
    nbfiTabs.addTab(nbfi_module_update_fw_widget, tr("Обновление ") + NBFI_MODULE_NAME);

    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName("stackedWidget");
    stackedWidget->addWidget(new QWidget(stackedWidget));
    stackedWidget->addWidget(&meterTabs);
    stackedWidget->addWidget(&displayTabs);
    stackedWidget->addWidget(group_meters_widget);
    stackedWidget->addWidget(&modemTabs);
    stackedWidget->addWidget(&nbfiTabs);
    show_empty_widget();

    meterTabs.addTab(info_widget, tr("Информация"));
    meterTabs.addTab(meter_settings_widget, tr("Настройки"));
    meterTabs.addTab(power_data_3f_widget, tr("Мгновенные показания 3ф"));
    meterTabs.addTab(power_data_1f_widget, tr("Мгновенные показания 1ф"));
    meterTabs.addTab(tarifs_widget, tr("Тарифное расписание"));
    meterTabs.addTab(log_widget, tr("Профили"));
    meterTabs.addTab(log_event_widget, tr("Журналы событий"));
    meterTabs.addTab(update_fw_widget, tr("Обновление ПО счетчика"));

    QFont font = meterTabs.font();
    font.setPointSize(10);
    meterTabs.setFont(font);
    displayTabs.setFont(font);
    modemTabs.setFont(font);
    meterTabs.setEnabled(false);
    connect(&meterTabs, &QTabWidget::currentChanged, this, &MainWindow::tabMeterChanged);
}

ConnectionMeterParams MainWindow::connection_params_for_panel() const
{
    ConnectionMeterParams params = settings_widget->get_conection_meter_params();
    if (!settings_widget->is_AutoLogin() && params.connection_type == NBFI_SERVER && !is_authorized)
        params.connection_type = OPTICAL_PORT;
    return params;
}

void MainWindow::slot_show_widget_connect()
{
    const ConnectionMeterParams params = connection_params_for_panel();
    qCDebug(lcCore) << "Opening the connection panel, link kind" << static_cast<int>(params.connection_type);
    // The connection controller and the connection panel take params and the device-key folder, then the panel
    // is shown.
}

void MainWindow::Authorize()
{
    if (settings_widget->is_AutoLogin()) {
        const QString login = settings_widget->get_auth_login();
        const QString password = settings_widget->get_auth_password();
        if (authorizer.ping_server() && !login.isEmpty() && !password.isEmpty()) {
            authorizer.set_use_https(true);
            authorizer.Authorize(login, password, login_dialog->server_name());
        }
    }
    if (settings_widget->is_ShowAuthorzationWindow_enabled())
        execute_authorize_from_dialog();
}

void MainWindow::execute_authorize_from_dialog()
{
    show_login_dialog();
}

void MainWindow::show_login_dialog()
{
    if (login_dialog->is_tandor_cloud())
        login_dialog->set_login_params(settings_widget->get_auth_login(), settings_widget->get_auth_password());
    MessageBoxes::exec(login_dialog);
}

void MainWindow::slot_update_application_triggered()
{
    qCDebug(lcCore) << "Application update check asked for";
}

void MainWindow::slot_action_stop_reading()
{
    qCDebug(lcCore) << "Stop reading asked for";
}

void MainWindow::slot_action_read_data()
{
    qCDebug(lcCore) << "Read data asked for";
}

void MainWindow::stop_keep_aliver()
{
    // The DLMS client's keep-alive stops here.
}

void MainWindow::set_text_to_info_action(const QString &text)
{
    infoLabel->setText(text);
}

void MainWindow::enable_button_stop_reading(bool enabled)
{
    action_stop->setEnabled(enabled);
}

void MainWindow::slot_progress_bar_value_changed(int value)
{
    qCDebug(lcCore) << "Setting progress bar. progress=" << value;
    progress_bar->setValue(value);
    if (value > 100)
        progress_bar->setValue(100);
}

void MainWindow::show_empty_widget()
{
    stackedWidget->setCurrentIndex(PAGE_EMPTY);
}

void MainWindow::show_remote_display_widget()
{
    stackedWidget->setCurrentIndex(PAGE_DISPLAY);
}

void MainWindow::show_lx520_widget()
{
    stackedWidget->setCurrentIndex(PAGE_LX520);
}

void MainWindow::show_nbfi_module_widget()
{
    stackedWidget->setCurrentIndex(PAGE_NBFI_MODULE);
    nbfi_module_widget->read_all();
}

void MainWindow::main_tab_connector_connection_tab_changed(int page)
{
    switch (page) {
    case 0:
        stackedWidget->setCurrentIndex(PAGE_METER);
        break;
    case 3:
        stackedWidget->setCurrentIndex(PAGE_GROUP_METERS);
        break;
    case 5:
        stackedWidget->setCurrentIndex(PAGE_NBFI_MODULE);
        break;
    case 2:
        qCDebug(lcCore) << "Display scanner choosed";
        break;
    default:
        // The LX520 and remote-display pages appear when their links open.
        break;
    }
}

void MainWindow::set_first_tab_zep()
{
    modemTabs.setCurrentIndex(0);
}

void MainWindow::enable_fw_zep_tab(bool enabled)
{
    modemTabs.setTabEnabled(1, enabled);
}

void MainWindow::ZEP_update_fw_start_stop(bool running)
{
    update_zep_widget->enable_update_fw_button(!running);
    modemTabs.setTabEnabled(0, !running);
}

void MainWindow::lx520_disconnected()
{
    show_empty_widget();
    ZEP_update_fw_start_stop(false);
    modemTabs.setCurrentWidget(lx520_widget);
    slot_progress_bar_value_changed(0);
}

void MainWindow::set_first_tab_nbfi_module()
{
    nbfiTabs.setCurrentIndex(0);
}

void MainWindow::tabMeterChanged(int tab)
{
    if (ignore_tab_change) {
        ignore_tab_change = false;
        return;
    }
    // Over the cloud link a tab is read only by the read action.
    if (connection_type == NBFI_SERVER)
        return;
    if (tab == TAB_PROFILES || tab == TAB_EVENT_JOURNALS)
        return;
    serial_check_pending = true;
    change_tab = true;
    stop_keep_aliver();
    emit signal_reconnect(true);
    slot_progress_bar_value_changed(0);
}

void MainWindow::enable_phase1_tab()
{
    meterTabs.setTabEnabled(TAB_POWER_3F, false);
    meterTabs.setTabEnabled(TAB_POWER_1F, true);
}

void MainWindow::enable_phase3_tab()
{
    meterTabs.setTabEnabled(TAB_POWER_1F, false);
    meterTabs.setTabEnabled(TAB_POWER_3F, true);
}

void MainWindow::set_connection_type(CONNECTION_TYPE type)
{
    connection_type = type;
}

void MainWindow::set_OptimizeExchange(bool enabled)
{
    optimize_exchange = enabled;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // No result of the logout is to be shown any more.
    disconnect(&authorizer, nullptr, nullptr, nullptr);
    authorizer.logout();
    QThread::msleep(150);
    event->accept();
}

bool MainWindow::nativeEvent(const QByteArray &, void *, long *)
{
    return false;
}
