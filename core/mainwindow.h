#pragma once

#include "control/meter_password_controller.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "firmware/db_fw_controller.h"
#include "dlms/dlms_error_code.h"
#include "server/authorizer.h"
#include "server/jwt_parser.h"
#include "server/meter_license_downloader.h"
#include "server/update_http.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QTabWidget>
#include <QVariant>

#include <array>
#include <memory>

class QAction;
class QCloseEvent;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QToolBar;

class widget_info;
class widget_meter_settings;
class widget_power_data_3f;
class widget_power_data_1f;
class widget_tarifs;
class widget_log;
class widget_log_event;
class widget_update_fw;
class widget_about;
class Login_Dialog;
class SettingsWgt;
class RemoteDisplayWidget;
class LX520Wgt;
class UpdateZEPWgt;
class NBFiModuleWgt;
class GroupMetersWgt;
class GuruxController;
class ConnectionController;
class DeviceConnectorWgt;
class DataInfoController;
struct ConnectionMeterParams;

// The application's one main window: builds every long-lived page and controller, the menus, the tool bar and the
// status bar, and switches between the device pages.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Indexes of the pages of the central stack.
    enum Page : int
    {
        PAGE_EMPTY = 0,
        PAGE_METER = 1,
        PAGE_DISPLAY = 2,
        PAGE_GROUP_METERS = 3,
        PAGE_LX520 = 4,
        PAGE_NBFI_MODULE = 5,
    };
    // Indexes of the meter tabs.
    enum MeterTab : int
    {
        TAB_INFO = 0,
        TAB_SETTINGS = 1,
        TAB_POWER_3F = 2,
        TAB_POWER_1F = 3,
        TAB_TARIFFS = 4,
        TAB_PROFILES = 5,
        TAB_EVENT_JOURNALS = 6,
        TAB_METER_FIRMWARE = 7,
        METER_TAB_COUNT = 8,
    };

    explicit MainWindow(const QString &app_file_name, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The program's own file name (the name the self-update replaces).
    static QString make_app_file_name(const QString &program_path);

    // Start-up login: automatic login with the stored credentials, then the login dialog unless switched off.
    void Authorize();

    // The connection parameters the connection panel is opened with: the stored ones, except that the cloud link
    // is offered only after a login or with automatic login on.
    ConnectionMeterParams connection_params_for_panel() const;

    // Waits of the link hand-over, shortened by tests: before the vendor command that ends the near connection of an
    // NB-Fi v5 modem (800 ms), the pause after the logout at close (150 ms) and the wait for such a modem to let the
    // link go at close (1800 ms).
    void set_near_connection_wait_ms(int ms) { near_connection_wait_ms = ms; }

    // The page shown in a tab of one of the window's tab widgets (each page sits in its own scroll area).
    static QWidget *page_of_tab(const QTabWidget &tabs, int index);
    void set_close_waits_ms(int logout_pause_ms, int nbfiv5_release_ms);

signals:
    // The link numbered `link` ends (the controller's numbering; without a number, the current link).
    void signal_disconnect(quint64 link = 0);
    void signal_start_pdata_3f();
    void signal_start_pdata_1f();
    void signal_start_requesting_meter_settings();
    void signal_read_tarifs();
    void signal_read_log();
    void signal_read_log_event();
    void signal_stop_read_log();
    void signal_log_read_tervo5(const QByteArray &);
    void signal_write_data_via_tervo5(Info_Requesting_Data, const QVariant &);
    // The serial-number check's own request.
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method);
    void signal_reconnect(bool);
    void signal_disable_tab_kn(bool, int);
    void signal_timer_disconnect_start(int);
    void signal_timer_disconnect_stop();
    void signal_start_fw_update(const QString &, bool);
    void start_differencial_fw_update(const QString &, const QString &, bool);

public slots:
    void set_text_to_info_action(const QString &text);
    void enable_button_stop_reading(bool enabled);
    void slot_progress_bar_value_changed(int value);
    void show_empty_widget();
    void show_remote_display_widget();
    void show_lx520_widget();
    void show_nbfi_module_widget();
    void main_tab_connector_connection_tab_changed(int page);
    void set_first_tab_zep();
    void enable_fw_zep_tab(bool enabled);
    void ZEP_update_fw_start_stop(bool running);
    void lx520_disconnected();
    void set_first_tab_nbfi_module();
    void slot_show_widget_connect();
    void tabMeterChanged(int tab);
    void enable_phase1_tab();
    void enable_phase3_tab();
    void set_connection_type(CONNECTION_TYPE type);
    void set_OptimizeExchange(bool enabled);
    void execute_authorize_from_dialog();
    void slot_update_application_triggered();
    void slot_action_stop_reading();
    void slot_action_read_data();

    // Meter connection control.
    void slot_begin_auth_to_meter();
    void state_meter_changed(DLMSControllerStates state);
    void tmr_request_serial_number_timeout();
    void slot_serial_number_recieved(const QByteArray &serial);
    void slot_control_serial_number(const QVariant &value);
    void slot_disable_tabMeter_kn(bool lock, int keep_tab);
    void stop_reading_for_nbfiv5();
    void slot_action_disconnect();
    // The controller reports the meter link numbered `link` closed (0: the current one, handled as
    // slot_action_disconnect).
    void slot_link_closed(quint64 link);
    void timeout_disconnect();
    void slot_no_keep_alive();
    void meter_not_answering();
    // The meter a group reading tries does not answer (the DLMS client or the modem link gave up waiting).
    void group_meter_silent();
    // A group reading opens the link to a meter.
    void group_meter_connecting(uint32_t meter);
    void slot_error_password(ErrorPasswordTypes type);
    void set_using_service_password_update_fw(bool on);
    void set_using_service_password_update_fw_metering_chip(bool on);
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_meter_detected(bool detected);
    void slot_type_phase_meter_determined(Meter_type type);

    // Server login, password change and firmware-update decision: wired here, handled in their own steps.
    void license_folder_changed(const QString &path);
    void slot_authorized(auth_conf conf, const QByteArray &jwt);
    void slot_logout();
    void wrong_password_on_authorize();
    void authorize_server_not_availiable();
    void no_jwt_token_from_server();
    void server_reply_too_large_on_authorize();
    void server_reply_broken_on_authorize();
    void unknown_error_on_authorize(int status);
    void ssl_error_on_authorize(int code);
    void request_server_login_params();
    void login_dialog_accepted();
    void slot_dialog_low_pass();
    void slot_dialog_high_pass();
    void meter_password_recieved(const QByteArray &password, PasswordType type);
    void meter_password_changed(PasswordType type);
    void error_on_change_password(const QString &text);
    void ZEP_update_on_user_answer(const QString &file);
    void check_update_firmware();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    // Reads the meter's current high password or takes the association's one, then opens the change dialog.
    void obtain_current_high_password();
    // Whether `test` holds for any of the pages that read or write the meter (each given as its own type).
    template <typename Test> bool any_reading_page(Test test) const;
    // Whether a page or reader has a request of its own in flight.
    bool readers_busy() const;
    // Whether `object` is one of the pages that read or write the meter.
    bool is_reading_page(const QObject *object) const;
    // A meter tab chosen (or read) again is re-associated and its serial number checked before its page reads: the
    // page takes no input until its read starts, so that nothing it would write leaves over a link it has not read.
    void hold_page_until_read(int tab);
    void release_held_page();
    // After the page's start, which is queued: the page has taken its own buttons by then.
    void release_held_page_after_start();
    void create_actions();
    void create_menubar();
    void create_toolbar();
    void create_progress_bar();
    void create_tabs();
    void show_login_dialog();
    // The cloud-link claims of a login token; the login host is the login dialog's server text.
    rabbit_connection_params parse_jwt_token(const QByteArray &token) const;
    // After the self-update stored a new program: swaps it in, starts it and closes the window.
    void restart_updated_application();
    void create_data_info_controller();
    // Adds a page as a tab, in a scroll area, so that it can be scrolled when the window is smaller than the page.
    static void add_page(QTabWidget &tabs, QWidget *page, const QString &title);
    // The connections of the signals each subsystem sends, one function per sending subsystem.
    void wire_dlms_client();
    void wire_reader();
    void wire_connection();
    void wire_pages();
    void wire_shell();
    void wire_server();
    void start_keep_aliver();
    void stop_keep_aliver();
    void stop_timer_disconnect_();
    void slot_on_password_correct();
    // A failed association: a refused password as such, any other failure with its own text.
    void association_failed();
    // The link of a failed association ends, and the window gives its pages back.
    void end_failed_association();
    // A meter of a group reading refused the association: its cell says why, and the run goes on without a box.
    void group_association_failed(uint32_t meter);
    void activate_tab_widget_on_correct_password();
    void arm_serial_number_check();
    void tabSelected_serial_number_ok();
    void tabSelected_button();
    void enable_phase_tabs_();
    // Firmware-update decision after the identity read.
    int get_firmware_action() const;
    void start_firmware_update();
    bool extract_update_file(const QString &prefix, int &error, QString &entry) const;
    QString get_fw_file_name(Meter_Phase_Build_Types types) const;
    void update_fw_immediately_from_updates_dat(const QString &series);
    void suggest_user_for_update_firmware_from_updates_dat(const QString &series);
    void update_fw_immediately_from_db();
    void suggest_user_for_update_firmware_from_db();
    void start_database_update(const QString &old_image, const QString &new_image);
    bool show_dialog_new_firmware_available(const Version_Communication_Soft &current,
                                            const Version_Communication_Soft &offered);
    void set_tmr_tout_interval();
    void tab_prepare_for_disable();
    void on_timeout_disconnect();
    // Tells the pages and the controller that the link ends (signal_disconnect), once per link.
    void end_link();
    void enable_update_widget(bool enabled);
    void slot_log_read(const QByteArray &bytes);
    void give_up_serial_number_check();
    // The check's request went unanswered: one reconnect, then the link is dropped.
    void serial_number_unanswered();
    int current_meter_tab() const { return meterTabs.currentIndex(); }

    widget_info *info_widget = nullptr;
    widget_meter_settings *meter_settings_widget = nullptr;
    widget_power_data_3f *power_data_3f_widget = nullptr;
    widget_power_data_1f *power_data_1f_widget = nullptr;
    widget_tarifs *tarifs_widget = nullptr;
    widget_log *log_widget = nullptr;
    widget_log_event *log_event_widget = nullptr;
    widget_update_fw *update_fw_widget = nullptr;
    widget_about *about_widget = nullptr;
    Login_Dialog *login_dialog = nullptr;
    SettingsWgt *settings_widget = nullptr;
    RemoteDisplayWidget *remote_display_widget = nullptr;
    LX520Wgt *lx520_widget = nullptr;
    UpdateZEPWgt *update_zep_widget = nullptr;
    NBFiModuleWgt *nbfi_module_widget = nullptr;
    widget_update_fw *nbfi_module_update_fw_widget = nullptr;
    QProgressBar *progress_bar = nullptr;
    QToolBar *tool_bar = nullptr;
    DataInfoController *data_info_controller = nullptr;
    QTabWidget meterTabs;
    bool serial_check_pending = false;
    // The check has reconnected once for a request of its own that went unanswered.
    bool serial_check_reconnected = false;
    // A request of this session went unanswered: the reconnect that follows is told as such, and is given one round.
    bool meter_silent = false;
    // The pages were told that the link ended; a new link (the association beginning) clears it.
    bool link_end_told = false;
    // The latest link whose closing the window has handled.
    quint64 link_end_handled = 0;
    bool change_tab = false;
    std::array<bool, METER_TAB_COUNT> tab_enabled_saved{};
    bool tabs_locked = false;
    QWidget *held_page = nullptr;
    // The meter accepted the association and no disconnect has come since: "Считать" is offered only then (a page
    // that ends after the link went gives the tabs back before the controller knows the link is gone).
    bool meter_associated = false;
    // "Стоп" ended an exchange: the status says so until the next exchange locks the tabs.
    bool stop_told = false;
    // "Стоп" closed the link itself (a group reading stopped while its meter was let go): until the next connect the
    // status tells the stop, not only that the link is closed.
    bool stop_closed_link = false;
    unsigned held_page_hold = 0; // counts the holds, so that a late release meets only its own
    QTimer *tmr_tout = nullptr;
    update_http updater;
    QString app_file_name;
    Authorizer authorizer{true};
    QLabel *loginLabel = nullptr;
    QLabel *infoLabel = nullptr;
    QAction *action_exit = nullptr;
    QAction *action_settings = nullptr;
    QAction *action_about = nullptr;
    QAction *action_check_updates = nullptr;
    QAction *action_connect = nullptr;
    QAction *action_stop = nullptr;
    QAction *action_read = nullptr;
    QAction *action_authorize = nullptr;
    bool ignore_tab_change = false;
    Meter_type meter_type = METER_TYPE_UNKNOWN;
    QByteArray serial_number;
    bool using_service_password_update_fw = false;
    bool using_service_password_update_fw_metering_chip = false;
    int read_mode = 0;
    QLabel *hint_label = nullptr;
    bool auth_info_shown = false;
    int count_tout = 0;
    int answer_timeout_ms = 9000;
    CONNECTION_TYPE connection_type = static_cast<CONNECTION_TYPE>(0);
    bool show_connect_after_disconnect = false;
    QStackedWidget *stackedWidget = nullptr;
    QTabWidget displayTabs;
    QTabWidget modemTabs;
    QTabWidget nbfiTabs;
    GroupMetersWgt *group_meters_widget = nullptr;
    QMessageBox auth_info_box;
    QFileSystemWatcher license_folder_watcher;
    bool send_disable_near_connection = false;
    std::shared_ptr<MeterLicenseDownloader> license_downloader_display;
    std::shared_ptr<MeterLicenseDownloader> license_downloader_connection;
    bool fw_update_started = false;
    bool is_authorized = false;
    MeterPasswordController meter_password_controller;
    PasswordType password_type = PASSWORD_LOW;
    Version_Communication_Soft version_communication_soft;
    bool optimize_exchange = false;
    ConnectionController *connection_controller = nullptr;
    DeviceConnectorWgt *device_connector_wgt = nullptr;
    GuruxController *gurux_controller = nullptr;
    bool is_meter_detected = false;
    DB_FW_Controller db_fw_controller;
    int near_connection_wait_ms = 800;
    int logout_pause_ms = 150;
    int nbfiv5_release_ms = 1800;
    // Closing waits for the PDF file being written; the window closes when it is.
    bool close_after_export = false;
};
