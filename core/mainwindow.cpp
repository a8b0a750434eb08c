/*
 * Owns the pages, the DLMS client, the connection controller and the server login, and joins them
 * by signals. The constructor builds the objects first and wires them afterwards. A connect leads
 * to an association, then to the identity read or, once the meter tabs are open, to a
 * serial-number check that must pass before the current tab is read. While a page reads, the other
 * tabs are locked. Stops, silent meters and closed links run through a few end functions that
 * reset the shared flags, and password changes, firmware offers and closing the window rely on
 * those same flags.
 */
#include "core/mainwindow.h"

#include "connection/connection_controller.h"
#include "control/dialog_change_pass.h"
#include "connection/connection_meter_params.h"
#include "connection/device_conector_wgt.h"
#include "connection/exchange_log.h"
#include "core/common_definitions.h"
#include "core/core_log.h"
#include "core/message_boxes.h"
#include "core/message_dialogs.h"
#include "core/page_layout.h"
#include "core/settingswgt.h"
#include "core/widget_about.h"
#include "dlms/guruxcontroller.h"
#include "dlms/uspd_helper.h"
#include "firmware/firmware_update_decision.h"
#include "firmware/lx520_wgt.h"
#include "firmware/update_zep_wgt.h"
#include "firmware/widget_update_fw.h"
#include "firmware/zip_controller.h"
#include "journals/widget_log_event.h"
#include "modules/widget_nbfi_module.h"
#include "reading/data_info_controller.h"
#include "reading/group_meters_wgt.h"
#include "reading/request_walker.h"
#include "reading/widget_info.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"
#include "server/login_dialog.h"
#include "server/remotedisplaywidget.h"
#include "settings/widget_meter_settings.h"
#include "tariffs/widget_tarifs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

// Icons and style sheets live in a static library; their registration must be pulled in explicitly.
static void init_kestor_resources()
{
    // The macro declares an external function, which cannot be done inside a namespace, so the
    // call has to stay in a function at global scope.
    Q_INIT_RESOURCE(resources);
}

// Strips the folder from the program path: "/opt/kestor/app" gives "app". The name is used twice
// later, to clear up after an earlier self-update and to find the file that the next one replaces
// in the program folder.
QString MainWindow::make_app_file_name(const QString &program_path)
{
    return QFileInfo(program_path).fileName();
}

// Builds in order of need: the settings and about windows before the actions that connect to them,
// the actions before the menu and tool bar, the tabs and the identity reader before the wiring.
// The connection panel, the login dialog and the settings and about windows are made without a
// parent, so the destructor has to delete them.
MainWindow::MainWindow(const QString &app_file_name, QWidget *parent)
    : QMainWindow(parent), app_file_name(app_file_name)
{
    // Has to come before the first icon is loaded: a path that begins with a colon is looked up in
    // these registered resources.
    init_kestor_resources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":icons/kestor64.png")));
    // Dialogs and windows of their own open over this window; a box whose caller's window cannot hold it goes here.
    new WindowPlacement(this);
    MessageBoxes::set_main_window(this);
    // The wheel over a page scrolls the page; value boxes take it only with the focus.
    new PageWheelFilter(this);

    // Files left by an earlier self-update of this program (the old program, a download never installed).
    updater.set_program_folder(SettingsWgt::application_dir());
    // Works in the folder just given to the updater, the same one in which
    // restart_updated_application later swaps the program files.
    update_http::remove_tmp_files(QDir(updater.program_folder()), app_file_name);

    setWindowTitle(tr("Конфигуратор КЕСТОР"));
    setAnimated(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setMinimumSize(450, 450);

    meterTabs.setObjectName("meterTabs");
    displayTabs.setObjectName("displayTabs");
    modemTabs.setObjectName("modemTabs");
    nbfiTabs.setObjectName("nbfiTabs");

    // The DLMS client, the connection panel (a window of its own) and the connection controller come first: their
    // constructors register the value types that the queued connections below carry.
    gurux_controller = new GuruxController(this);
    device_connector_wgt = new DeviceConnectorWgt;
    connection_controller = new ConnectionController(device_connector_wgt, this);

    // Filled once here. slot_begin_auth_to_meter shows the box at the first association over the
    // cloud link, and slot_action_disconnect closes it.
    auth_info_box.setWindowTitle(tr("Информация"));
    auth_info_box.setText(tr("Для продолжения работы необходимо выполнить опрос конфигурации ПУ. Для данного типа "
                             "соединения это может потребовать больше времени."));

    // Reads every stored setting and prepares the device-key folder, so the steps below can use the getters.
    settings_widget = new SettingsWgt;
    about_widget = new widget_about;

    // Needs settings_widget and about_widget, whose slots the actions are connected to; the menu
    // bar and the tool bar then need the actions.
    create_actions();
    create_menubar();
    create_toolbar();
    create_progress_bar();

    // Times the serial-number check: arm_serial_number_check starts it,
    // tmr_request_serial_number_timeout counts its ticks, and each way out of the check stops it.
    tmr_tout = new QTimer(this);
    tmr_tout->setObjectName("tmr_tout");

    // The settings were read before wire_shell connects log_to_file_changed, so the stored value
    // has to be passed on by hand.
    connection_controller->enable_log_exchange(settings_widget->is_log_exchange_to_file());

    create_tabs();
    // Must stand before the wiring, where the identity reader is both a sender and a receiver.
    create_data_info_controller();
    setCentralWidget(stackedWidget);

    update_fw_widget->set_last_path_to_fw_files(settings_widget->get_last_path_to_fw_files());
    // With no folder stored nothing is watched until license_folder_changed brings one.
    const QString license_folder = settings_widget->get_license_folder_path();
    if (!license_folder.isEmpty())
        license_folder_watcher.addPath(license_folder);

    login_dialog = new Login_Dialog;
    login_dialog->set_is_auto_login_checkbox(settings_widget->is_AutoLogin());

    // Every object exists now; each function makes the connections of the signals one subsystem sends. Qt delivers
    // the receivers of one signal in the order of their connect calls, and the pages and the window rely on it, so
    // each sender's calls keep their order.
    wire_dlms_client();
    wire_reader();
    wire_connection();
    wire_pages();
    wire_shell();
    wire_server();

    // The stored value is handed out by hand this once; later changes reach the same three
    // receivers through is_optimize_exchange_changed, connected in wire_shell.
    const bool optimize = settings_widget->is_OptimizeExchange();
    tarifs_widget->set_OptimizeExchange(optimize);
    meter_password_controller.set_OptimizeExchange(optimize);
    set_OptimizeExchange(optimize);

    // One downloader serves the remote-display page, the other the connection controller.
    // slot_authorized, slot_logout and login_dialog_accepted use both without a null check, so
    // they have to exist before main calls Authorize. Whatever is set on one of them there is set
    // on the other too.
    license_downloader_display = std::make_shared<MeterLicenseDownloader>();
    license_downloader_connection = std::make_shared<MeterLicenseDownloader>();
    remote_display_widget->set_license_downloader(license_downloader_display);
    connection_controller->set_license_downloader(license_downloader_connection);
    device_connector_wgt->enable_nbfi_module_for_choose(is_authorized);

    // Comes after the wiring, because the panel and the controller may answer the parameters they
    // get here with signals.
    slot_show_widget_connect();

    lx520_widget->set_suggest_firmware_if_exist(settings_widget->is_suggest_update_firmware_if_exist());

    // The remote-display page loads the meters of its key files once an event loop runs. The window is the
    // context of the timer, so a window destroyed before then is never touched.
    QTimer::singleShot(
        30, this, [this] { remote_display_widget->set_license_folder(settings_widget->get_license_folder_path()); });
}

// The failure handler belongs to exchange_log, not to this object, so it is taken out first. The
// four windows deleted here have no parent that would delete them; actions, pages and timers made
// with the window as their parent or ancestor go with it.
MainWindow::~MainWindow()
{
    exchange_log::set_failure_handler(nullptr);
    delete device_connector_wgt;
    delete about_widget;
    delete login_dialog;
    delete settings_widget;
}

namespace {

// A value of the meter reaches only the reader that asked for it: no page or reader takes the answer to another's
// request for its own, whatever it waits for meanwhile. A value without a caller (a request made by a direct call)
// reaches no reader. Queued, as every answer of the client, in the order the readers were connected.
template <typename Receiver, typename Taker>
void take_own_answers(GuruxController *client, Receiver *receiver, void (Taker::*take)(const QVariant &))
{
    // The filter runs while the client emits, once for each receiver connected this way, and only
    // the matching one posts a call. Example: the tariff page asked, so the filters of the other
    // pages return at once and a single call with a copy of the value lands in the event queue.
    QObject::connect(client, &GuruxController::signal_answer_to, receiver,
                     [receiver, take](const QObject *owner, const QVariant &value) {
                         if (owner != receiver)
                             return;
                         // The call is bound to the receiver, so Qt drops it if the receiver is
                         // destroyed before the event loop gets to it.
                         QMetaObject::invokeMethod(
                             receiver, [receiver, take, value] { (receiver->*take)(value); }, Qt::QueuedConnection);
                     });
}

// Every other outcome of a request (refused, no answer, done, empty vendor answer, abandoned, a piece of a long
// answer) reaches only the reader that made the request, as its values do: `take` gets the outcome's arguments,
// or none when it takes none.
template <typename Receiver, typename Take, typename... Args>
void take_own(GuruxController *client, void (GuruxController::*outcome)(const QObject *, Args...), Receiver *receiver,
              Take take, Qt::ConnectionType type = Qt::QueuedConnection)
{
    // The caller pointer serves the comparison and is not passed on, so the pages' slots need no
    // parameter for it. With the direct type the slot runs inside the client's emit; with the
    // queued type it runs later, in order with other calls already posted. A direct outcome can
    // therefore be handled before a value that was emitted earlier but is still in the queue.
    QObject::connect(client, outcome, receiver, [receiver, take, type](const QObject *caller, Args... args) {
        if (caller != receiver)
            return;
        // The arguments are captured by value, because a queued call runs after the emit has
        // returned. The choice between the two calls is made at compile time: a slot that can take
        // the outcome's arguments gets them, another is called without any. That is how
        // MeterPasswordController::request_failed can be connected to three different outcomes.
        auto deliver = [receiver, take, args...] {
            if constexpr (std::is_invocable_v<Take, Receiver *, Args...>)
                std::invoke(take, receiver, args...);
            else
                std::invoke(take, receiver);
        };
        // Two cases only: the queued type posts the call, whatever else is passed runs it on the
        // spot.
        if (type == Qt::QueuedConnection)
            QMetaObject::invokeMethod(receiver, deliver, Qt::QueuedConnection);
        else
            deliver();
    });
}

} // namespace

// The DLMS client: answers, errors, missing answers, acknowledgements and its state reach the reader, the pages
// and the window.
void MainWindow::wire_dlms_client()
{
    // Answers signal_release_link, connected in wire_connection. Both legs are direct, so a
    // planned disconnect can release the link and hear of it without waiting for the event loop.
    connect(gurux_controller, &GuruxController::link_released, connection_controller,
            &ConnectionController::link_released, Qt::DirectConnection);
    // Outgoing frames are queued here and incoming ones through signal_HDLC_from_device, so
    // neither side is called from within the other's handler.
    connect(gurux_controller, &GuruxController::signal_HDLC_to_device, connection_controller,
            &ConnectionController::slot_HDLC_to_device, Qt::QueuedConnection);
    take_own_answers(gurux_controller, data_info_controller, &DataInfoController::data_recieved_pdu);
    take_own(gurux_controller, &GuruxController::no_answer_to, data_info_controller,
             &DataInfoController::no_answer_from_meter, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, data_info_controller,
             &DataInfoController::data_tervo5_recieved_empty_arr, Qt::QueuedConnection);
    // Direct for the identity reader and the two instantaneous-value pages, queued further on for
    // the settings, tariff, profile, journal and firmware pages. A direct refusal is handled
    // before values already waiting in the queue for the same page, a queued one after them, so
    // changing the type changes the order the page sees.
    take_own(gurux_controller, &GuruxController::refused_to, data_info_controller,
             &DataInfoController::request_error_occured, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::refused_to, power_data_1f_widget,
             &widget_power_data_1f::request_error_occured, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::refused_to, power_data_3f_widget,
             &widget_power_data_3f::request_error_occured, Qt::DirectConnection);
    take_own_answers(gurux_controller, tarifs_widget, &widget_tarifs::data_from_meter_recieved);
    take_own_answers(gurux_controller, &meter_password_controller, &MeterPasswordController::data_from_meter_recieved);
    take_own_answers(gurux_controller, log_event_widget, &widget_log_event::data_from_meter_recieved);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, log_event_widget,
             &widget_log_event::slot_log_event_empty_arr, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, log_widget,
             &widget_log::slot_log_event_empty_arr, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, meter_settings_widget,
             &widget_meter_settings::slot_empty_arr, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, tarifs_widget,
             &widget_tarifs::slot_log_event_empty_arr, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, update_fw_widget,
             &widget_update_fw::slot_read_empty_data_tervo5, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, meter_settings_widget,
             &widget_meter_settings::no_answer_from_meter, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, power_data_3f_widget,
             &widget_power_data_3f::no_answer_from_meter, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, power_data_1f_widget,
             &widget_power_data_1f::no_answer_from_meter, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, tarifs_widget, &widget_tarifs::no_answer_from_meter,
             Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, log_widget, &widget_log::no_answer_from_meter,
             Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, log_event_widget,
             &widget_log_event::no_answer_from_meter, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, update_fw_widget,
             &widget_update_fw::no_answer_from_meter, Qt::DirectConnection);
    // An unanswered keep-alive belongs to no page's request, so it goes to the window, which
    // decides what becomes of the link.
    connect(gurux_controller, &GuruxController::no_keep_alive, this, &MainWindow::slot_no_keep_alive);
    // After the pages: they decide first whether to reconnect.
    connect(gurux_controller, &GuruxController::no_answer_from_meter, this, &MainWindow::meter_not_answering);
    take_own_answers(gurux_controller, meter_settings_widget, &widget_meter_settings::data_from_meter_recieved);
    take_own_answers(gurux_controller, power_data_3f_widget, &widget_power_data_3f::data_from_meter_recieved);
    take_own_answers(gurux_controller, power_data_1f_widget, &widget_power_data_1f::data_from_meter_recieved);
    take_own_answers(gurux_controller, log_widget, &widget_log::data_from_meter_recieved);
    // Leads to the two turning points of a connect: the connected state starts the reading or the
    // serial-number check, the failed state ends the attempt.
    connect(gurux_controller, &GuruxController::state_changed, this, &MainWindow::state_meter_changed);
    take_own_answers(gurux_controller, update_fw_widget, &widget_update_fw::data_from_meter_recieved);
    // The serial-number check takes only the answer to its own request, after every reader connected above.
    connect(gurux_controller, &GuruxController::signal_answer_to, this,
            [this](const QObject *owner, const QVariant &value) {
                if (owner == this)
                    QMetaObject::invokeMethod(
                        this, [this, value] { slot_control_serial_number(value); }, Qt::QueuedConnection);
            });
    // Used by arm_serial_number_check alone; the answer comes back through the filter above, which
    // lets through only values owned by the window.
    connect(this, &MainWindow::signal_write_data_via_PDU, gurux_controller, &GuruxController::request_object,
            Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::set_done_to, meter_settings_widget,
             &widget_meter_settings::set_request_spodes_done, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::set_done_to, tarifs_widget, &widget_tarifs::set_request_spodes_done,
             Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::method_done_to, tarifs_widget,
             &widget_tarifs::method_request_spodes_done, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::method_done_to, meter_settings_widget,
             &widget_meter_settings::method_request_spodes_done, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::refused_to, meter_settings_widget,
             &widget_meter_settings::request_error_occured, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::refused_to, tarifs_widget, &widget_tarifs::request_error_occured,
             Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::refused_to, log_widget, &widget_log::request_error_occured,
             Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::refused_to, log_event_widget, &widget_log_event::request_error_occured,
             Qt::QueuedConnection);
    // Pieces of a long answer are passed on to the profile page only; the other readers get the
    // complete value.
    take_own(gurux_controller, &GuruxController::part_received_to, log_widget, &widget_log::part_frame_recieved,
             Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::set_done_to, &meter_password_controller,
             &MeterPasswordController::set_request_spodes_done, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::method_done_to, &meter_password_controller,
             &MeterPasswordController::method_request_spodes_done, Qt::QueuedConnection);

    // Requests the pages' walkers give up: the client drops their answers and says so when it has. Direct, so
    // that the client knows before it handles an answer already queued.
    for (MeterPage *page : std::initializer_list<MeterPage *>{power_data_3f_widget, power_data_1f_widget, tarifs_widget,
                                                              log_event_widget, log_widget}) {
        connect(page, &MeterPage::signal_abandon_request, gurux_controller, &GuruxController::abandon_request,
                Qt::DirectConnection);
        // Out directly, back through the queue: the page hears that its abandoned request has
        // ended only after control has returned from its own signal.
        take_own(gurux_controller, &GuruxController::abandoned_to, page, &MeterPage::abandoned_request_ended,
                 Qt::QueuedConnection);
    }
    connect(data_info_controller, &DataInfoController::signal_abandon_request, gurux_controller,
            &GuruxController::abandon_request, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::abandoned_to, data_info_controller,
             &DataInfoController::abandoned_request_ended, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_abandon_request, gurux_controller,
            &GuruxController::abandon_request, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::abandoned_to, meter_settings_widget,
             &widget_meter_settings::abandoned_request_ended, Qt::QueuedConnection);
    // The meter's firmware page only: the NB-Fi module's update does not go through the DLMS client.
    connect(update_fw_widget, &widget_update_fw::signal_abandon_request, gurux_controller,
            &GuruxController::abandon_request, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::abandoned_to, update_fw_widget,
             &widget_update_fw::abandoned_request_ended, Qt::QueuedConnection);
}

// The identity reader: what it learns about the meter reaches the pages, the group page and the window.
void MainWindow::wire_reader()
{
    connect(data_info_controller, &DataInfoController::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed);
    // Reconnect wishes of the reader, of the pages and of the window itself end in this one slot
    // of the controller, so a reconnect takes the same path whoever asked for it.
    connect(data_info_controller, &DataInfoController::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_disable_tab_kn, this,
            &MainWindow::slot_disable_tabMeter_kn, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_timeout_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::enable_button_stop_reading, this,
            &MainWindow::enable_button_stop_reading);
    connect(data_info_controller, &DataInfoController::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_read_given_up, connection_controller,
            &ConnectionController::current_meter_given_up, Qt::QueuedConnection);
    // Connected before check_update_firmware, which hangs on the same signal. Both are queued and
    // are posted in that order, so the controller has already dealt with the next meter of a group
    // reading when the firmware check runs.
    connect(data_info_controller, &DataInfoController::signal_end_of_read, connection_controller,
            &ConnectionController::connect_next_meter, Qt::QueuedConnection);
    // Each meter a group reading connects is read from the start: told before its link opens (direct).
    connect(connection_controller, &ConnectionController::sgn_current_exchange_meter_number_changed,
            data_info_controller, &DataInfoController::set_exchange_meter, Qt::DirectConnection);
    connect(data_info_controller, &DataInfoController::signal_end_of_read, this, &MainWindow::check_update_firmware,
            Qt::QueuedConnection);
    // The group page collects its table row from these signals. Many of them are connected to
    // info_widget as well further down, so a changed signature has to be followed in both places.
    connect(data_info_controller, &DataInfoController::signal_type_phase_meter_determined, group_meters_widget,
            &GroupMetersWgt::set_type_phase_meter);
    connect(data_info_controller, &DataInfoController::signal_meter_phase_build_Types_determined, group_meters_widget,
            &GroupMetersWgt::set_meter_phase_build_Types);
    connect(data_info_controller, &DataInfoController::signal_serial_number_recieved, group_meters_widget,
            &GroupMetersWgt::set_serial_number_from_meter);
    connect(data_info_controller, &DataInfoController::signal_version_metrologic_soft_recieved, group_meters_widget,
            &GroupMetersWgt::set_version_metrologic_soft);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined_raw,
            group_meters_widget, &GroupMetersWgt::set_version_communication_soft_raw);
    connect(data_info_controller, &DataInfoController::signal_coeff_transform_current_recieved, group_meters_widget,
            &GroupMetersWgt::set_coeff_transform_current);
    connect(data_info_controller, &DataInfoController::signal_coeff_transform_voltage_recieved, group_meters_widget,
            &GroupMetersWgt::set_coeff_transform_voltage);
    connect(data_info_controller, &DataInfoController::signal_date_of_manufacture_recieved, group_meters_widget,
            &GroupMetersWgt::set_date_of_manufacture);
    connect(data_info_controller, &DataInfoController::signal_date_time_from_meter_determined, group_meters_widget,
            &GroupMetersWgt::set_meter_date_time);
    connect(data_info_controller, &DataInfoController::signal_active_power_recieved, group_meters_widget,
            &GroupMetersWgt::set_active_power);
    connect(data_info_controller, &DataInfoController::signal_amperage_recieved, group_meters_widget,
            &GroupMetersWgt::set_amperage);
    connect(data_info_controller, &DataInfoController::signal_active_total_energy_recieved, group_meters_widget,
            &GroupMetersWgt::set_active_total_energy);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T1_recieved, group_meters_widget,
            &GroupMetersWgt::set_active_energy_T1);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T2_recieved, group_meters_widget,
            &GroupMetersWgt::set_active_energy_T2);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T3_recieved, group_meters_widget,
            &GroupMetersWgt::set_active_energy_T3);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T4_recieved, group_meters_widget,
            &GroupMetersWgt::set_active_energy_T4);
    connect(data_info_controller, &DataInfoController::signal_reactive_energy_import_recieved, group_meters_widget,
            &GroupMetersWgt::set_reactive_energy_import);
    connect(data_info_controller, &DataInfoController::signal_reactive_energy_export_recieved, group_meters_widget,
            &GroupMetersWgt::set_reactive_energy_export);
    connect(data_info_controller, &DataInfoController::signal_interval_power_profile_determined, group_meters_widget,
            &GroupMetersWgt::set_interval_power_profile);
    connect(data_info_controller, &DataInfoController::clear_info, info_widget, &widget_info::clear_widget_info);
    connect(data_info_controller, &DataInfoController::signal_type_phase_meter_raw_determined, info_widget,
            &widget_info::set_type_phase_meter_raw);
    connect(data_info_controller, &DataInfoController::signal_serial_number_recieved, info_widget,
            &widget_info::set_serial_number_from_meter);
    connect(data_info_controller, &DataInfoController::signal_serial_number_recieved, meter_settings_widget,
            &widget_meter_settings::set_meter_number);
    connect(data_info_controller, &DataInfoController::signal_serial_number_recieved, update_fw_widget,
            &widget_update_fw::set_meter_number);
    connect(data_info_controller, &DataInfoController::signal_version_metrologic_soft_recieved, info_widget,
            &widget_info::set_version_metrologic_soft);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined_raw, info_widget,
            &widget_info::set_version_communication_soft_raw);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined_raw,
            update_fw_widget, &widget_update_fw::set_version_communication_soft_raw);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined_raw,
            meter_settings_widget, &widget_meter_settings::set_version_communication_soft_raw);
    // Gives the firmware database the meter's version during the identity read;
    // check_update_firmware asks it for new firmware once that read has ended.
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined_raw,
            &db_fw_controller, &DB_FW_Controller::set_version_communication_soft_raw);
    // Sets meter_type, which decides which instantaneous-value tab may be open. Queued like the
    // reader's signal_disable_tab_kn, so a type sent before the unlock is also stored before
    // slot_disable_tabMeter_kn looks at it.
    connect(data_info_controller, &DataInfoController::signal_type_phase_meter_determined, this,
            &MainWindow::slot_type_phase_meter_determined, Qt::QueuedConnection);
    // Not queued for the window and the settings page, queued for the receivers connected below,
    // so those two already hold the new version when the other pages get it.
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined, this,
            &MainWindow::set_version_communication_soft);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined,
            meter_settings_widget, &widget_meter_settings::set_version_communication_soft);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined, log_widget,
            &widget_log::set_version_comm_soft_meter, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined, log_event_widget,
            &widget_log_event::set_version_communication_soft, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined, info_widget,
            &widget_info::set_version_communication_soft, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined, tarifs_widget,
            &widget_tarifs::set_version_communication_soft, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_version_communication_soft_determined,
            &meter_password_controller, &MeterPasswordController::set_version_communication_soft, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_meter_phase_build_Types_determined, meter_settings_widget,
            &widget_meter_settings::set_phase_and_build_type_meter, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_type_phase_meter_determined, meter_settings_widget,
            &widget_meter_settings::type_phase_meter_determined, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_meter_phase_build_Types_determined, log_widget,
            &widget_log::set_phase_and_build_type_meter, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_meter_phase_build_Types_determined, update_fw_widget,
            &widget_update_fw::set_phase_and_build_type_meter, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_date_time_from_meter_determined, log_widget,
            &widget_log::set_date_time_from_meter, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_interval_power_profile_determined, log_widget,
            &widget_log::set_power_profile_interval, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_coeff_transform_current_recieved, info_widget,
            &widget_info::set_coeff_transform_current);
    connect(data_info_controller, &DataInfoController::signal_coeff_transform_voltage_recieved, info_widget,
            &widget_info::set_coeff_transform_voltage);
    connect(data_info_controller, &DataInfoController::signal_date_of_manufacture_recieved, info_widget,
            &widget_info::set_date_of_manufacture);
    connect(data_info_controller, &DataInfoController::signal_date_time_from_meter_determined, info_widget,
            &widget_info::set_meter_date_time);
    connect(data_info_controller, &DataInfoController::signal_meter_time_deviation_recieved, info_widget,
            &widget_info::set_meter_date_time_deviation);
    connect(data_info_controller, &DataInfoController::signal_active_power_recieved, info_widget,
            &widget_info::set_active_power);
    connect(data_info_controller, &DataInfoController::signal_amperage_recieved, info_widget,
            &widget_info::set_amperage);
    connect(data_info_controller, &DataInfoController::signal_active_total_energy_recieved, info_widget,
            &widget_info::set_active_total_energy);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T1_recieved, info_widget,
            &widget_info::set_active_energy_T1);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T2_recieved, info_widget,
            &widget_info::set_active_energy_T2);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T3_recieved, info_widget,
            &widget_info::set_active_energy_T3);
    connect(data_info_controller, &DataInfoController::signal_active_energy_T4_recieved, info_widget,
            &widget_info::set_active_energy_T4);
    connect(data_info_controller, &DataInfoController::signal_reactive_energy_import_recieved, info_widget,
            &widget_info::set_reactive_energy_import);
    connect(data_info_controller, &DataInfoController::signal_reactive_energy_export_recieved, info_widget,
            &widget_info::set_reactive_energy_export);
    connect(data_info_controller, &DataInfoController::signal_interval_power_profile_determined, info_widget,
            &widget_info::set_interval_power_profile);
    connect(data_info_controller, &DataInfoController::spodes_version_determined, meter_settings_widget,
            &widget_meter_settings::set_version_spodes);
    connect(data_info_controller, &DataInfoController::spodes_version_determined, info_widget,
            &widget_info::set_spodes_version);
    // Vendor requests enter the client by this slot, the ordinary DLMS requests by request_object;
    // a page that uses both kinds needs both connections.
    connect(data_info_controller, &DataInfoController::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_crc_bootloader, update_fw_widget,
            &widget_update_fw::set_crc_bootloader);
    connect(data_info_controller, &DataInfoController::signal_nbfi_parameters_recieved, info_widget,
            &widget_info::set_nbfi_parameters);
    connect(data_info_controller, &DataInfoController::manufacturer_info_recieved, info_widget,
            &widget_info::set_manuvacturer_info);
    connect(data_info_controller, &DataInfoController::change_names_in_tab, info_widget, &widget_info::change_names);
    connect(data_info_controller, &DataInfoController::checksum_non_metrological_vpo_recieved, info_widget,
            &widget_info::set_checksum_non_metrological_vpo);
    connect(data_info_controller, &DataInfoController::freq_range_hw_type_recieved, info_widget,
            &widget_info::set_freq_range_hw_type);
    connect(data_info_controller, &DataInfoController::freq_range_hw_type_recieved, meter_settings_widget,
            &widget_meter_settings::set_freq_range_hw_type);
    // The number stored by this slot becomes the reference against which
    // slot_control_serial_number later compares the answers.
    connect(data_info_controller, &DataInfoController::signal_serial_number_recieved, this,
            &MainWindow::slot_serial_number_recieved, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::signal_serial_number_recieved, log_widget,
            &widget_log::set_meter_serial_number, Qt::QueuedConnection);
    connect(data_info_controller, &DataInfoController::meter_detected, this, &MainWindow::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, meter_settings_widget,
            &widget_meter_settings::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, power_data_1f_widget,
            &widget_power_data_1f::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, power_data_3f_widget,
            &widget_power_data_3f::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, tarifs_widget,
            &widget_tarifs::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, log_widget, &widget_log::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, log_event_widget,
            &widget_log_event::set_meter_detected);
    connect(data_info_controller, &DataInfoController::meter_detected, update_fw_widget,
            &widget_update_fw::set_meter_detected);
}

// The connection panel and the connection controller: links, side devices, link kinds and addresses.
void MainWindow::wire_connection()
{
    // The controller's watchdog has run out: the window drops the link, tells the engineer and
    // brings the connection panel back.
    connect(connection_controller, &ConnectionController::sgn_timer_disconnect_timeout, this,
            &MainWindow::timeout_disconnect);
    // Posted ahead of the client's slot_connect on the same signal, so the flags of the last link
    // are reset and the tabs locked before the client begins the association.
    connect(connection_controller, &ConnectionController::signal_connect, this, &MainWindow::slot_begin_auth_to_meter,
            Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_connect, gurux_controller,
            &GuruxController::slot_connect, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_HDLC_from_device, gurux_controller,
            &GuruxController::data_from_meter_ready, Qt::QueuedConnection);
    // A planned disconnect ends the meter's HDLC link with DISC before the transport closes.
    connect(connection_controller, &ConnectionController::signal_release_link, gurux_controller,
            &GuruxController::release_link, Qt::DirectConnection);
    connect(connection_controller, &ConnectionController::signal_save_connection_parameters, settings_widget,
            &SettingsWgt::set_connection_meter_parameters);
    connect(connection_controller, &ConnectionController::data_from_display_recieved, nbfi_module_update_fw_widget,
            &widget_update_fw::data_from_meter_recieved_byte_array, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_disconnect, nbfi_module_update_fw_widget,
            &widget_update_fw::slot_disconnect, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::nbfi_module_disconnected, nbfi_module_update_fw_widget,
            &widget_update_fw::slot_disconnect, Qt::QueuedConnection);
    // This end of a link carries no number, so it goes to slot_action_disconnect itself and not
    // through the comparison in slot_link_closed.
    connect(connection_controller, &ConnectionController::nbfi_module_disconnected, this,
            &MainWindow::slot_action_disconnect, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::sgn_meter_numbers_loaded, group_meters_widget,
            &GroupMetersWgt::set_list_meters);
    connect(connection_controller, &ConnectionController::sgn_current_exchange_meter_number_changed,
            group_meters_widget, &GroupMetersWgt::set_meter_number_for_exchange);
    connect(connection_controller, &ConnectionController::sgn_group_meter_connecting, this,
            &MainWindow::group_meter_connecting);
    // Writes a status text only while group_meter names a meter; for a single meter the slot does
    // nothing.
    connect(connection_controller, &ConnectionController::error_occured, this, &MainWindow::group_meter_silent);
    connect(connection_controller, &ConnectionController::sgn_no_connection_with_meters, group_meters_widget,
            &GroupMetersWgt::set_no_connection_meters);
    connect(connection_controller, &ConnectionController::sgn_end_of_read_meters, group_meters_widget,
            &GroupMetersWgt::handle_end_of_read_meters);
    // One signal brings the bytes of several side devices. The LX520 page, the NB-Fi module page
    // and the module's firmware page are connected to it as well, so each of them is called for
    // each packet.
    connect(connection_controller, &ConnectionController::data_from_display_recieved, remote_display_widget,
            &RemoteDisplayWidget::data_from_display_read);
    connect(connection_controller, &ConnectionController::display_connected, remote_display_widget,
            &RemoteDisplayWidget::read_display_info);
    connect(connection_controller, &ConnectionController::display_connected, this,
            &MainWindow::show_remote_display_widget);
    // The order of these three connects counts: lx520_connected runs before read_lx520_info, and
    // the window brings the page to the front last.
    connect(connection_controller, &ConnectionController::lx520_connected, lx520_widget, &LX520Wgt::lx520_connected,
            Qt::DirectConnection);
    connect(connection_controller, &ConnectionController::lx520_connected, lx520_widget, &LX520Wgt::read_lx520_info);
    connect(connection_controller, &ConnectionController::lx520_connected, this, &MainWindow::show_lx520_widget);
    connect(connection_controller, &ConnectionController::data_from_display_recieved, lx520_widget,
            &LX520Wgt::data_from_lx520_read);
    connect(connection_controller, &ConnectionController::display_disconnected, remote_display_widget,
            &RemoteDisplayWidget::display_disconnected);
    connect(connection_controller, &ConnectionController::display_disconnected, this, &MainWindow::show_empty_widget);
    connect(connection_controller, &ConnectionController::lx520_disconnected, lx520_widget,
            &LX520Wgt::lx520_disconnected);
    connect(connection_controller, &ConnectionController::lx520_disconnected, this, &MainWindow::lx520_disconnected);
    connect(connection_controller, &ConnectionController::data_from_display_recieved, nbfi_module_widget,
            &NBFiModuleWgt::data_recieved);
    connect(connection_controller, &ConnectionController::packet_delivered_to_device_via_nbfi,
            nbfi_module_update_fw_widget, &widget_update_fw::packet_delivered_to_device_via_nbfi, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::nbfi_module_connected, this,
            &MainWindow::show_nbfi_module_widget);
    connect(connection_controller, &ConnectionController::nbfi_module_disconnected, nbfi_module_widget,
            &NBFiModuleWgt::module_disconnected);
    connect(connection_controller, &ConnectionController::nbfi_module_disconnected, this,
            &MainWindow::set_first_tab_nbfi_module);
    // Answers to the frames that the firmware page sends past the DLMS client through
    // send_TERVO5_pseudo_HDLC_to_device, connected in wire_pages.
    connect(connection_controller, &ConnectionController::signal_pseudo_HDLC_TERVO5_from_device, update_fw_widget,
            &widget_update_fw::data_from_meter_recieved, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_disconnect, this, &MainWindow::slot_link_closed,
            Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_disconnect, update_fw_widget,
            &widget_update_fw::slot_disconnect, Qt::QueuedConnection);
    // Every connect starts a link whose end is still to be told. A connect made at once after the last link closed
    // ("Отключить", then "Соединение") comes before the report of that close: the old link's end is handled here,
    // before anything of the new link, and its late report changes nothing. The page the connect has chosen stays.
    connect(connection_controller, &ConnectionController::signal_current_client_addr_changed, this, [this] {
        const quint64 closed = connection_controller->last_closed_link();
        // Example: link 4 has closed and link_end_handled is 3. The end of link 4 is run here and
        // link_end_handled becomes 4, so the queued report of link 4 that arrives later is not
        // greater and is ignored. On a connect with no newly closed link only link_end_told is
        // cleared.
        if (closed > link_end_handled) {
            // slot_link_closed resets the window and shows the empty page, so the index is saved
            // before it and put back after it.
            const int page = stackedWidget->currentIndex();
            slot_link_closed(closed);
            stackedWidget->setCurrentIndex(page);
        }
        // From here on end_link may announce an end again, this time for the new link. Has to
        // follow the block above, in which the old link's end sets the flag.
        link_end_told = false;
    });
    // Directly: the update pages know before the disconnect that follows that the engineer closes the link.
    for (widget_update_fw *page : {update_fw_widget, nbfi_module_update_fw_widget})
        connect(connection_controller, &ConnectionController::signal_closing_on_purpose, page,
                &widget_update_fw::connection_closing);
    connect(connection_controller, &ConnectionController::signal_closing_on_purpose, lx520_widget,
            &LX520Wgt::connection_closing);
    connect(connection_controller, &ConnectionController::signal_current_client_addr_changed, tarifs_widget,
            &widget_tarifs::set_client_addr, Qt::QueuedConnection);
    // Directly: the tariff and settings pages know before the disconnect that follows that the engineer closes the
    // link.
    connect(connection_controller, &ConnectionController::signal_closing_on_purpose, tarifs_widget,
            &widget_tarifs::connection_closing);
    connect(connection_controller, &ConnectionController::signal_closing_on_purpose, meter_settings_widget,
            &widget_meter_settings::connection_closing);
    connect(connection_controller, &ConnectionController::signal_current_client_addr_changed, meter_settings_widget,
            &widget_meter_settings::set_client_addr, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_physical_server_address_changed, gurux_controller,
            &GuruxController::set_physical_address, Qt::QueuedConnection);
    // Direct, so the stop, with the wait and the last command it brings, is over before the
    // controller goes on with the disconnect.
    connect(connection_controller, &ConnectionController::signal_disconnecting_on_nbfiv5, this,
            &MainWindow::stop_reading_for_nbfiv5, Qt::DirectConnection);
    connect(connection_controller, &ConnectionController::signal_current_client_addr_changed, power_data_1f_widget,
            &widget_power_data_1f::set_client_addr, Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_current_client_addr_changed, power_data_3f_widget,
            &widget_power_data_3f::set_client_addr, Qt::QueuedConnection);
    // Once the link has reported an error, the client no longer waits for an answer over it.
    connect(connection_controller, &ConnectionController::error_occured, gurux_controller,
            &GuruxController::stop_wait_answer_timer);

    connect(device_connector_wgt, &DeviceConnectorWgt::show_meter_didazadurare, connection_controller,
            &ConnectionController::show_meter_didazadurare);
    connect(device_connector_wgt, &DeviceConnectorWgt::show_scan_meter, connection_controller,
            &ConnectionController::show_scan_meter);
    connect(device_connector_wgt, &DeviceConnectorWgt::change_main_window, this,
            &MainWindow::main_tab_connector_connection_tab_changed);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_error_password, this, &MainWindow::slot_error_password,
            Qt::QueuedConnection);
    // The window takes the answer time and the keep-alive interval from the link kind; the pages
    // connected below get the kind for their own use.
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_connection_type_changed, this,
            &MainWindow::set_connection_type, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_connection_type_changed, power_data_3f_widget,
            &widget_power_data_3f::set_connection_type, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_connection_type_changed, power_data_1f_widget,
            &widget_power_data_1f::set_connection_type, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_connection_type_changed, meter_settings_widget,
            &widget_meter_settings::set_connection_type, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_connection_type_changed, tarifs_widget,
            &widget_tarifs::set_connection_type, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_using_service_password_changed, meter_settings_widget,
            &widget_meter_settings::set_using_service_password, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_using_service_password2_changed, meter_settings_widget,
            &widget_meter_settings::set_using_service_password2, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_using_service_password2_changed, power_data_1f_widget,
            &widget_power_data_1f::set_using_service_password2, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_using_service_password2_changed, power_data_3f_widget,
            &widget_power_data_3f::set_using_service_password2, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_using_service_password_update_fw_changed, this,
            &MainWindow::set_using_service_password_update_fw, Qt::QueuedConnection);
    connect(device_connector_wgt, &DeviceConnectorWgt::signal_using_service_password_update_fw_metering_chip_changed,
            this, &MainWindow::set_using_service_password_update_fw_metering_chip, Qt::QueuedConnection);
}

// The meter and device pages: their requests, progress, tab locks, reconnect and disconnect requests.
void MainWindow::wire_pages()
{
    // Settings tab.
    connect(meter_settings_widget, &widget_meter_settings::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_disconnect, connection_controller,
            &ConnectionController::slot_disconnect, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_stop_keep_alive, gurux_controller,
            &GuruxController::stop_keep_alive, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_dialog_low_pass, this,
            &MainWindow::slot_dialog_low_pass, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_dialog_high_pass, this,
            &MainWindow::slot_dialog_high_pass, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_status_text, this,
            &MainWindow::set_text_to_info_action, Qt::QueuedConnection);
    // The profile page also gets this interval from the identity read; a change made on the
    // settings page is passed on at once, so that the page does not go on with the old value.
    connect(meter_settings_widget, &widget_meter_settings::signal_interval_power_profile_changed, log_widget,
            &widget_log::set_power_profile_interval, Qt::QueuedConnection);
    connect(meter_settings_widget, &widget_meter_settings::signal_disable_tab_kn, this,
            &MainWindow::slot_disable_tabMeter_kn, Qt::QueuedConnection);

    // Instantaneous values, three-phase.
    connect(power_data_3f_widget, &widget_power_data_3f::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(power_data_3f_widget, &widget_power_data_3f::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    connect(power_data_3f_widget, &widget_power_data_3f::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(power_data_3f_widget, &widget_power_data_3f::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed, Qt::QueuedConnection);
    connect(power_data_3f_widget, &widget_power_data_3f::signal_disable_tab_kn, this,
            &MainWindow::slot_disable_tabMeter_kn, Qt::QueuedConnection);

    // Instantaneous values, single-phase.
    connect(power_data_1f_widget, &widget_power_data_1f::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(power_data_1f_widget, &widget_power_data_1f::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    connect(power_data_1f_widget, &widget_power_data_1f::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(power_data_1f_widget, &widget_power_data_1f::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed, Qt::QueuedConnection);
    connect(power_data_1f_widget, &widget_power_data_1f::signal_disable_tab_kn, this,
            &MainWindow::slot_disable_tabMeter_kn, Qt::QueuedConnection);

    // Tariff programmes.
    connect(tarifs_widget, &widget_tarifs::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_stop_keep_alive, gurux_controller, &GuruxController::stop_keep_alive,
            Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed, Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_disable_tab_kn, this, &MainWindow::slot_disable_tabMeter_kn,
            Qt::QueuedConnection);
    connect(tarifs_widget, &widget_tarifs::signal_status_text, this, &MainWindow::set_text_to_info_action,
            Qt::QueuedConnection);

    // Archives (profiles).
    connect(log_widget, &widget_log::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(log_widget, &widget_log::signal_write_data_via_PDU, gurux_controller, &GuruxController::request_object,
            Qt::QueuedConnection);
    connect(log_widget, &widget_log::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(log_widget, &widget_log::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(log_widget, &widget_log::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed, Qt::QueuedConnection);
    connect(log_widget, &widget_log::signal_disable_tab_kn, this, &MainWindow::slot_disable_tabMeter_kn,
            Qt::QueuedConnection);
    connect(log_widget, &widget_log::signal_status_text, this, &MainWindow::set_text_to_info_action,
            Qt::QueuedConnection);
    // Directly: the page knows before the disconnect that follows.
    connect(connection_controller, &ConnectionController::signal_closing_on_purpose, log_widget,
            &widget_log::connection_closing);
    // The window closes once the PDF file it waited for is written.
    connect(log_widget, &widget_log::signal_export_finished, this, [this] {
        // The first close was refused by closeEvent, which set the flag; this second one carries
        // it out. An export that ends with the flag unset leaves the window open.
        if (close_after_export)
            close();
    });
    // Not queued, unlike slot_begin_auth_to_meter and slot_connect on the same signal, so the
    // profile page hears of the new link before either of them runs.
    connect(connection_controller, &ConnectionController::signal_connect, log_widget, &widget_log::connection_opened);

    // Event journals.
    connect(log_event_widget, &widget_log_event::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_stop_keep_alive, gurux_controller,
            &GuruxController::stop_keep_alive, Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_progress_bar_value_changed, this,
            &MainWindow::slot_progress_bar_value_changed, Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_disable_tab_kn, this, &MainWindow::slot_disable_tabMeter_kn,
            Qt::QueuedConnection);
    connect(log_event_widget, &widget_log_event::signal_status_text, this, &MainWindow::set_text_to_info_action,
            Qt::QueuedConnection);
    connect(connection_controller, &ConnectionController::signal_closing_on_purpose, log_event_widget,
            &widget_log_event::connection_closing);

    // Meter passwords.
    connect(&meter_password_controller, &MeterPasswordController::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(&meter_password_controller, &MeterPasswordController::stop_keep_alive, gurux_controller,
            &GuruxController::stop_keep_alive, Qt::QueuedConnection);
    connect(&meter_password_controller, &MeterPasswordController::start_keep_alive, gurux_controller,
            &GuruxController::start_keep_alive, Qt::QueuedConnection);
    // A password change passes through these steps: the settings page asks,
    // obtain_current_high_password gets the current high password, password_recieved brings it
    // when the meter had to be asked, the dialog takes the new one, the controller writes it, and
    // password_changed or error_on_set_password reports the result.
    connect(&meter_password_controller, &MeterPasswordController::password_recieved, this,
            &MainWindow::meter_password_recieved);
    connect(&meter_password_controller, &MeterPasswordController::password_changed, this,
            &MainWindow::meter_password_changed);
    connect(&meter_password_controller, &MeterPasswordController::error_on_set_password, this,
            &MainWindow::error_on_change_password);
    connect(&meter_password_controller, &MeterPasswordController::signal_disable_tab_kn, this,
            &MainWindow::slot_disable_tabMeter_kn, Qt::QueuedConnection);
    connect(&meter_password_controller, &MeterPasswordController::signal_write_data_via_PDU, gurux_controller,
            &GuruxController::request_object, Qt::QueuedConnection);
    // Refusal, silence and an empty vendor answer end a password exchange in the same slot; the
    // refusal is handled at once, the other two come through the queue.
    take_own(gurux_controller, &GuruxController::refused_to, &meter_password_controller,
             &MeterPasswordController::request_failed, Qt::DirectConnection);
    take_own(gurux_controller, &GuruxController::no_answer_to, &meter_password_controller,
             &MeterPasswordController::request_failed, Qt::QueuedConnection);
    take_own(gurux_controller, &GuruxController::empty_vendor_answer_to, &meter_password_controller,
             &MeterPasswordController::request_failed, Qt::QueuedConnection);

    // Meter firmware update.
    // A refused firmware command ends the update at that command.
    take_own(gurux_controller, &GuruxController::refused_to, update_fw_widget, &widget_update_fw::request_error_occured,
             Qt::QueuedConnection);
    // Frames that go straight to the connection controller, past the DLMS client. The page uses
    // the client as well, for the vendor commands connected below, so it depends on both.
    connect(update_fw_widget, &widget_update_fw::signal_write_data_to_tervo5_pseudo_hdlc, connection_controller,
            &ConnectionController::send_TERVO5_pseudo_HDLC_to_device, Qt::QueuedConnection);
    connect(update_fw_widget, &widget_update_fw::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    connect(update_fw_widget, &widget_update_fw::last_path_update_fw_file_changed, settings_widget,
            &SettingsWgt::set_last_path_to_fw_files);
    connect(update_fw_widget, &widget_update_fw::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(update_fw_widget, &widget_update_fw::signal_stop_keep_alive, gurux_controller,
            &GuruxController::stop_keep_alive, Qt::QueuedConnection);
    connect(update_fw_widget, &widget_update_fw::signal_disconnect, connection_controller,
            &ConnectionController::slot_disconnect, Qt::QueuedConnection);
    connect(update_fw_widget, &widget_update_fw::signal_write_data_via_tervo5, gurux_controller,
            &GuruxController::slot_tervo5_to_device, Qt::QueuedConnection);
    connect(update_fw_widget, &widget_update_fw::signal_disable_tab_kn, this, &MainWindow::slot_disable_tabMeter_kn,
            Qt::QueuedConnection);

    // The NB-Fi module's firmware page talks to the module link, not to the DLMS client.
    connect(nbfi_module_update_fw_widget, &widget_update_fw::signal_write_data_to_tervo5_pseudo_hdlc,
            connection_controller, &ConnectionController::request_nbfi_module_data);
    // The same slot serves the meter tabs and the module tabs; it looks at the page on show to
    // decide which of them to lock.
    connect(nbfi_module_update_fw_widget, &widget_update_fw::signal_disable_tab_kn, this,
            &MainWindow::slot_disable_tabMeter_kn, Qt::QueuedConnection);
    connect(nbfi_module_update_fw_widget, &widget_update_fw::signal_disconnect, connection_controller,
            &ConnectionController::slot_disconnect, Qt::QueuedConnection);

    // LX520 adapter.
    connect(lx520_widget, &LX520Wgt::clear_fw_update_log, update_zep_widget, &UpdateZEPWgt::clear_log);
    connect(lx520_widget, &LX520Wgt::add_text_to_log_update, update_zep_widget, &UpdateZEPWgt::add_text_log);
    connect(lx520_widget, &LX520Wgt::sgn_enable_update_fw_button, this, &MainWindow::enable_fw_zep_tab);
    // The controller closes the link first, and only then do the modem tabs go back to their first
    // page.
    connect(lx520_widget, &LX520Wgt::disconnect_from_lx520, connection_controller,
            &ConnectionController::slot_disconnect);
    connect(lx520_widget, &LX520Wgt::disconnect_from_lx520, this, &MainWindow::set_first_tab_zep);
    connect(lx520_widget, &LX520Wgt::request_lx520_data, connection_controller,
            &ConnectionController::request_lx520_data);
    connect(lx520_widget, &LX520Wgt::progress_changed, this, &MainWindow::slot_progress_bar_value_changed,
            Qt::QueuedConnection);
    connect(lx520_widget, &LX520Wgt::ZEP_firmwaring_start_stop, this, &MainWindow::ZEP_update_fw_start_stop);
    connect(lx520_widget, &LX520Wgt::start_zep_fw_update_on_user_answer, this, &MainWindow::ZEP_update_on_user_answer);

    connect(update_zep_widget, &UpdateZEPWgt::fw_file_choosed, lx520_widget, &LX520Wgt::update_fw_file_choosed);

    // NB-Fi module.
    connect(nbfi_module_widget, &NBFiModuleWgt::send_data, connection_controller,
            &ConnectionController::request_nbfi_module_data);
    connect(nbfi_module_widget, &NBFiModuleWgt::set_text_info, this, &MainWindow::set_text_to_info_action);
    connect(nbfi_module_widget, &NBFiModuleWgt::progress_changed, this, &MainWindow::slot_progress_bar_value_changed,
            Qt::QueuedConnection);
    connect(nbfi_module_widget, &NBFiModuleWgt::signal_disable_tab, this, &MainWindow::slot_disable_tabMeter_kn,
            Qt::QueuedConnection);
}

// The window itself, its settings window, timers and tab widgets: page starts and stops, disconnects.
void MainWindow::wire_shell()
{
    // A stop is delivered at once, a start through the queue. A start emitted before a stop in the
    // same handler therefore takes effect after it.
    connect(this, &MainWindow::signal_timer_disconnect_stop, connection_controller,
            &ConnectionController::stop_timer_disconnect);
    connect(this, &MainWindow::signal_timer_disconnect_start, connection_controller,
            &ConnectionController::timer_disconnect_start, Qt::QueuedConnection);
    // Fan-out of end_link. The receivers are queued and run in the order of their connects: the
    // identity reader and the profile and journal pages hear of the end before close_link closes
    // the transport, the other pages, the DLMS client and the password controller after it. A
    // receiver that needs the link still open would have to stand before close_link.
    connect(this, &MainWindow::signal_disconnect, data_info_controller, &DataInfoController::slot_disconnect,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, log_widget, &widget_log::slot_disconnect, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, log_event_widget, &widget_log_event::slot_disconnect,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, connection_controller, &ConnectionController::close_link,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, power_data_3f_widget, &widget_power_data_3f::slot_disconnect,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, power_data_1f_widget, &widget_power_data_1f::slot_disconnect,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, info_widget, &widget_info::slot_disconnect, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, meter_settings_widget, &widget_meter_settings::slot_disconnect,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, tarifs_widget, &widget_tarifs::slot_disconnect, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, gurux_controller, &GuruxController::link_lost,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_disconnect, &meter_password_controller, &MeterPasswordController::slot_disconnect,
            Qt::QueuedConnection);
    // The start signals are queued, so tabSelected_serial_number_ok or tabSelected_button has
    // finished, lock included, before the page begins its first request.
    connect(this, &MainWindow::signal_read_tarifs, tarifs_widget, &widget_tarifs::slot_read_tarifs,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_read_log, log_widget, &widget_log::slot_read_log, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_read_log_event, log_event_widget, &widget_log_event::slot_read_log_event,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_write_data_via_tervo5, gurux_controller, &GuruxController::slot_tervo5_to_device,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_reconnect, connection_controller,
            &ConnectionController::btnConnectToDeviceClicked, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_start_requesting_meter_settings, meter_settings_widget,
            &widget_meter_settings::slot_start_requesting_meter_settings, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_start_pdata_3f, power_data_3f_widget, &widget_power_data_3f::slot_start_pdata,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_start_pdata_1f, power_data_1f_widget, &widget_power_data_1f::slot_start_pdata_1f,
            Qt::QueuedConnection);
    // Reaches both the profile and the journal page; it is sent when a tab should be read while
    // some page is still busy.
    connect(this, &MainWindow::signal_stop_read_log, log_widget, &widget_log::slot_stop_read_log, Qt::QueuedConnection);
    connect(this, &MainWindow::signal_stop_read_log, log_event_widget, &widget_log_event::slot_stop_read_log_event,
            Qt::QueuedConnection);
    connect(this, &MainWindow::signal_start_fw_update, update_fw_widget, &widget_update_fw::update_fw_emmidiatley,
            Qt::QueuedConnection);
    connect(this, &MainWindow::start_differencial_fw_update, update_fw_widget,
            &widget_update_fw::update_fw_differencial, Qt::QueuedConnection);

    connect(settings_widget, &SettingsWgt::log_to_file_changed, connection_controller,
            &ConnectionController::enable_log_exchange);
    // The exchange log stops at the first line it cannot write (a full disk) and says so once; switched on again,
    // it tries again.
    connect(settings_widget, &SettingsWgt::log_to_file_changed, this, [](bool on) {
        if (on)
            exchange_log::restart();
    });
    // The writer that failed is not held up by a message box: the text is handed to the
    // application's event loop. The guarded pointer is looked at there, since the window may be
    // gone by the time the call runs.
    exchange_log::set_failure_handler([window = QPointer<MainWindow>(this)](const QString &path, const QString &reason) {
        QMetaObject::invokeMethod(
            qApp,
            [window, path, reason] {
                if (window)
                    MessageBoxes::warning(window, tr("Лог обмена"),
                                          tr("Запись лога обмена в файл %1 остановлена: %2.").arg(path, reason));
            },
            Qt::QueuedConnection);
    });
    connect(settings_widget, &SettingsWgt::is_suggest_firmware_changed, lx520_widget,
            &LX520Wgt::set_suggest_firmware_if_exist);
    // Takes care of a different folder chosen in the settings; a change of the files inside the
    // current folder comes through the watcher below.
    connect(settings_widget, &SettingsWgt::license_folder_changed, this, &MainWindow::license_folder_changed);
    connect(settings_widget, &SettingsWgt::is_auto_login_changed, login_dialog,
            &Login_Dialog::set_is_auto_login_checkbox);
    connect(settings_widget, &SettingsWgt::is_optimize_exchange_changed, tarifs_widget,
            &widget_tarifs::set_OptimizeExchange);
    connect(settings_widget, &SettingsWgt::is_optimize_exchange_changed, &meter_password_controller,
            &MeterPasswordController::set_OptimizeExchange);
    connect(settings_widget, &SettingsWgt::is_optimize_exchange_changed, this, &MainWindow::set_OptimizeExchange);

    connect(tmr_tout, &QTimer::timeout, this, &MainWindow::tmr_request_serial_number_timeout);

    // directoryChanged reports files added to or removed from the watched folder. The page and the
    // connection controller both keep what they know of the keys, so both are told.
    connect(&license_folder_watcher, &QFileSystemWatcher::directoryChanged, remote_display_widget,
            &RemoteDisplayWidget::content_license_folder_changed);
    connect(&license_folder_watcher, &QFileSystemWatcher::directoryChanged, connection_controller,
            &ConnectionController::set_license_folder);

    // Connected only after create_tabs has filled the tab widget: adding the first tab changes the
    // current index, and tabMeterChanged would take that for the engineer's choice and ask for a
    // reconnect.
    connect(&meterTabs, &QTabWidget::currentChanged, this, &MainWindow::tabMeterChanged);
}

// The server side: the authorizer, the login dialog and the remote-display page.
void MainWindow::wire_server()
{
    // A login or logout reports its outcome through one of these signals. closeEvent cuts them all
    // at once by disconnecting the authorizer, so that no box appears while the window goes.
    connect(&authorizer, &Authorizer::authorized, this, &MainWindow::slot_authorized);
    connect(&authorizer, &Authorizer::logout_successfully, this, &MainWindow::slot_logout);
    connect(&authorizer, &Authorizer::wrong_password, this, &MainWindow::wrong_password_on_authorize);
    connect(&authorizer, &Authorizer::server_not_available, this, &MainWindow::authorize_server_not_availiable);
    connect(&authorizer, &Authorizer::no_jwt_token_from_server, this, &MainWindow::no_jwt_token_from_server);
    connect(&authorizer, &Authorizer::server_reply_too_large, this, &MainWindow::server_reply_too_large_on_authorize);
    connect(&authorizer, &Authorizer::server_reply_broken, this, &MainWindow::server_reply_broken_on_authorize);
    connect(&authorizer, &Authorizer::unknown_error, this, &MainWindow::unknown_error_on_authorize);
    connect(&authorizer, &Authorizer::ssl_error, this, &MainWindow::ssl_error_on_authorize);

    connect(login_dialog, &Login_Dialog::is_autologin_param_changed, settings_widget, &SettingsWgt::set_auto_login);
    // The dialog does not know the stored login itself; it asks for it, and the window fills it in
    // from the settings.
    connect(login_dialog, &Login_Dialog::request_saved_params_to_login, this, &MainWindow::request_server_login_params);
    connect(login_dialog, &Login_Dialog::accepted, this, &MainWindow::login_dialog_accepted);

    connect(remote_display_widget, &RemoteDisplayWidget::request_display_data, connection_controller,
            &ConnectionController::request_display_data);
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
    // Reading needs an association, so the action stays off until
    // activate_tab_widget_on_correct_password turns it on.
    action_read->setEnabled(false);

    action_authorize = new QAction(QIcon(":icons/authorize32.png"), tr("Авторизоваться на сервере (CTRL+W)"), this);
    action_authorize->setObjectName("action_authorize");
    action_authorize->setShortcut(shortcut("CTRL+W"));

    // Leaves through closeEvent, as the window's own close button does, so a running export, the
    // login and the link are dealt with there.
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

    // Put into the menu bar itself rather than into a menu, so one click opens the settings.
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
    // Stays empty until slot_begin_auth_to_meter writes the hint for the cloud link;
    // slot_action_disconnect clears it again.
    hint_label = new QLabel(tool_bar);
    hint_label->setObjectName("hint_label");
    tool_bar->addWidget(hint_label);
    addToolBar(Qt::TopToolBarArea, tool_bar);
}

void MainWindow::create_progress_bar()
{
    loginLabel = new QLabel(tr("Пользователь не авторизован"), this);
    loginLabel->setObjectName("loginLabel");
    // The stretch factors 1, 4 and 6 of the three widgets divide the status bar into about eleven
    // parts: one for the login, four for the status text, six for the progress bar.
    statusBar()->insertWidget(0, loginLabel, 1);

    infoLabel = new QLabel(this);
    infoLabel->setObjectName("infoLabel");
    infoLabel->setIndent(5);
    // The label has to exist by now, since set_text_to_info_action writes to it without a check.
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
    // The tab widgets' font first, and each page built inside the tab widget that will hold it: every widget of a
    // page is made with the font of its tab, and putting the page into its scroll area and its tab moves it within
    // one window. Built inside the main window instead, each page went through its old window's whole focus chain
    // as it left it, and through every one of its own widgets again to take the tab's font (which also made every
    // combo box build its pop-up list).
    QFont font = meterTabs.font();
    font.setPointSize(10);
    meterTabs.setFont(font);
    displayTabs.setFont(font);
    modemTabs.setFont(font);

    tarifs_widget = new widget_tarifs(&meterTabs);
    info_widget = new widget_info(&meterTabs);
    meter_settings_widget = new widget_meter_settings(&meterTabs);
    power_data_3f_widget = new widget_power_data_3f(&meterTabs);
    power_data_1f_widget = new widget_power_data_1f(&meterTabs);
    log_widget = new widget_log(&meterTabs);
    log_event_widget = new widget_log_event(&meterTabs);
    update_fw_widget = new widget_update_fw(DEVICE_METER, &meterTabs);
    update_fw_widget->set_tab_position(TAB_METER_FIRMWARE);

    // Goes straight into the stacked widget below and into no tab, so the window serves as its
    // parent for now.
    group_meters_widget = new GroupMetersWgt(this);
    remote_display_widget = new RemoteDisplayWidget(&displayTabs);
    add_page(displayTabs, remote_display_widget, tr("Дисплей"));

    lx520_widget = new LX520Wgt(&modemTabs);
    update_zep_widget = new UpdateZEPWgt(&modemTabs);
    add_page(modemTabs, lx520_widget, tr("Модем ЗЕП-1"));
    add_page(modemTabs, update_zep_widget, tr("Обновление прошивки ЗЕП-1"));

    nbfi_module_widget = new NBFiModuleWgt(&nbfiTabs);
    add_page(nbfiTabs, nbfi_module_widget, NBFI_MODULE_NAME);
    nbfi_module_update_fw_widget = new widget_update_fw(DEVICE_NBFI_MODULE, &nbfiTabs);
    // The index that the page gets from the add_page call that follows, the module's own page
    // being at 0. slot_disable_tabMeter_kn compares the same two numbers with keep_tab.
    nbfi_module_update_fw_widget->set_tab_position(1);
    add_page(nbfiTabs, nbfi_module_update_fw_widget, tr("Обновление ") + NBFI_MODULE_NAME);

    // The order of the additions sets the indexes that the PAGE_ constants stand for: empty 0,
    // meter 1, display 2, group 3, LX520 4, NB-Fi module 5. A page put in between shifts the ones
    // after it, so the constants have to be changed with it.
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName("stackedWidget");
    stackedWidget->addWidget(new QWidget(stackedWidget));
    stackedWidget->addWidget(&meterTabs);
    stackedWidget->addWidget(&displayTabs);
    stackedWidget->addWidget(group_meters_widget);
    stackedWidget->addWidget(&modemTabs);
    stackedWidget->addWidget(&nbfiTabs);
    show_empty_widget();

    // The order of these calls must agree with the TAB_ constants: information 0, settings 1,
    // three-phase 2, single-phase 3, tariffs 4, profiles 5, journals 6, firmware 7. The switch in
    // tabSelected_serial_number_ok and the loops up to METER_TAB_COUNT rely on it.
    add_page(meterTabs, info_widget, tr("Информация"));
    add_page(meterTabs, meter_settings_widget, tr("Настройки"));
    add_page(meterTabs, power_data_3f_widget, tr("Мгновенные показания 3ф"));
    add_page(meterTabs, power_data_1f_widget, tr("Мгновенные показания 1ф"));
    add_page(meterTabs, tarifs_widget, tr("Тарифное расписание"));
    add_page(meterTabs, log_widget, tr("Профили"));
    add_page(meterTabs, log_event_widget, tr("Журналы событий"));
    add_page(meterTabs, update_fw_widget, tr("Обновление ПО счетчика"));
    // Stays disabled until the first association. activate_tab_widget_on_correct_password and
    // meter_not_answering use this very state to tell a first connect from a reconnect.
    meterTabs.setEnabled(false);
}

void MainWindow::add_page(QTabWidget &tabs, QWidget *page, const QString &title)
{
    // What the tab holds afterwards is the wrapper made by scrollable_page, not the page itself;
    // code that needs the page of a tab has to go through page_of_tab.
    tabs.addTab(scrollable_page(page, &tabs), title);
}

// Undoes the wrapping of add_page: returns the widget inside the tab's scroll area, or the tab's
// own widget if that is no scroll area or an empty one. An index without a tab gives null.
QWidget *MainWindow::page_of_tab(const QTabWidget &tabs, int index)
{
    QWidget *tab = tabs.widget(index);
    auto *area = qobject_cast<QScrollArea *>(tab);
    return area && area->widget() ? area->widget() : tab;
}

void MainWindow::create_data_info_controller()
{
    data_info_controller = new DataInfoController(this);
}

// The cloud link needs a login. If it is the stored link kind, automatic login is off and nobody
// is logged in, the panel is offered the optical port instead. With automatic login on the cloud
// link stays, since the login may still be on its way. Only the local copy is changed; the stored
// setting remains as it was.
ConnectionMeterParams MainWindow::connection_params_for_panel() const
{
    ConnectionMeterParams params = settings_widget->get_conection_meter_params();
    if (!settings_widget->is_AutoLogin() && params.connection_type == NBFI_SERVER && !is_authorized)
        params.connection_type = OPTICAL_PORT;
    return params;
}

void MainWindow::slot_show_widget_connect()
{
    // Taken anew at each opening, so settings changed or a login made since the last time count.
    // The controller and the panel get the same set and cannot differ at the start.
    const ConnectionMeterParams params = connection_params_for_panel();
    qCDebug(lcCore) << "Opening the connection panel, link kind" << static_cast<int>(params.connection_type);
    connection_controller->set_connection_params(params);
    device_connector_wgt->set_connection_params(params);
    connection_controller->set_license_folder(settings_widget->get_license_folder_path());
    // A modal window of its own: after the boxes that are up, not over them.
    QPointer<DeviceConnectorWgt> panel(device_connector_wgt);
    // The call may come much later, when the last box is closed; the guarded pointer is null if
    // the panel has been deleted by then.
    MessageBoxes::after_boxes([panel] {
        if (panel)
            panel->show();
    });
}

// Called by main once the window is on show. An automatic login needs the stored flag, a server
// that answers and both credentials; if one of them fails, the step is passed over without a
// message. The login window is independent of this: with its own setting on, it opens even when an
// automatic login has just been sent.
void MainWindow::Authorize()
{
    if (settings_widget->is_AutoLogin()) {
        const QString login = settings_widget->get_auth_login();
        const QString password = settings_widget->get_auth_password();
        if (authorizer.ping_server() && !login.isEmpty() && !password.isEmpty()) {
            // An automatic login goes over https in any case; only a login from the dialog takes
            // the choice made there.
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
    // The stored credentials are filled in for the cloud server only; for another server the
    // fields keep what they hold.
    if (login_dialog->is_tandor_cloud())
        login_dialog->set_login_params(settings_widget->get_auth_login(), settings_widget->get_auth_password());
    MessageBoxes::exec(login_dialog);
}

// Runs one check for a newer program and, if there is one, its download. A box without buttons
// shows the progress, and its text follows the states reported by the callback. Three states end
// the run and remove the box: nothing found closes it without a word, a complete download leads to
// the restart box, and a failure to an error text with the reason.
void MainWindow::slot_update_application_triggered()
{
    // One run at a time: the box of the running one is still on show.
    if (!updater.check_locks())
        return;
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("update_progress_box"));
    box->setWindowFlags(Qt::Dialog);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(tr("Обновление"));
    box->setText(tr("Идёт проверка обновлений"));
    box->setStandardButtons(QMessageBox::NoButton);
    box->show();

    QString base = update_server();
    // A configured server without a scheme gets https in front, one that already begins with
    // "http" keeps its own. The final slash is added only if there is none, so the base ends in a
    // slash either way.
    if (!base.startsWith(QLatin1String("http")))
        base.prepend(QStringLiteral("https://"));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    updater.server_url = base;
    updater.set_soft_folder(u"kestor_didazadurare4/");
    // The callback outlives this function and may run after the box has gone, so it holds a
    // guarded pointer and tests it before each use.
    const QPointer<QMessageBox> progress(box);
    const bool started = updater.check_and_update(app_file_name, [this, progress](QString, update_http::state state) {
        switch (state) {
        case update_http::download_started:
            if (progress)
                progress->setText(tr("Идёт загрузка обновлений"));
            break;
        case update_http::nothing_to_update:
        case update_http::all_downloaded:
        case update_http::failed:
            if (progress) {
                progress->close();
                progress->deleteLater();
            }
            if (state == update_http::all_downloaded) {
                auto *done = new QMessageBox(this);
                done->setObjectName(QStringLiteral("update_done_box"));
                done->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
                done->setIcon(QMessageBox::Information);
                done->setWindowTitle(tr("Обновление"));
                done->setText(tr("Обновление выполнено.\nПриложение будет перезапущено."));
                // The login dialog and the connection panel are windows of their own. Left open,
                // they could keep the application running after the main window has closed for the
                // restart.
                login_dialog->close();
                device_connector_wgt->close();
                // Bound to finished and not to a button, so the restart follows however the box is
                // closed.
                connect(done, &QMessageBox::finished, this, &MainWindow::restart_updated_application,
                        Qt::DirectConnection);
                done->show();
            } else if (state == update_http::failed) {
                // The engineer is told why the run failed (a file that did not verify, an oversized or broken
                // download, a refused list), logged in or not.
                QString text = authorizer.is_authorized()
                                   ? tr("Невозможно выполнить обновление")
                                   : tr("Пользователь не авторизован. Авторизируйтесь для возможности обновления");
                // The reason goes on a line of its own under the general text; an empty one, or
                // one of spaces only, adds nothing.
                const QString reason = updater.failure_reason().trimmed();
                if (!reason.isEmpty())
                    text += QLatin1Char('\n') + reason;
                MessageBoxes::critical(nullptr, tr("Ошибка обновления"), text);
            }
            break;
        default:
            break;
        }
    });
    // With no run started, the box is removed here and not by the callback.
    if (!started)
        box->deleteLater();
}

// Swaps the files by renaming. With the program "kestor", the download lies beside it as
// "kestor.tmp"; the running program becomes "kestor.tmp.tmp" and the download takes the name
// "kestor". Renaming is the way to do it because Windows lets the file of a running program be
// renamed but not overwritten. The old file stays until the next start, when the constructor
// clears it away.
void MainWindow::restart_updated_application()
{
    const QDir dir(updater.program_folder());
    const QString program = dir.absoluteFilePath(app_file_name);
    const QString fresh = program + QStringLiteral(".tmp");
    const QString old = fresh + QStringLiteral(".tmp");
    // Without a download nothing has been touched yet, so the function can simply leave and the
    // program goes on running.
    if (!QFileInfo::exists(fresh)) {
        qCWarning(lcCore) << "Self-update: no new program file to install";
        return;
    }
    // QFile::rename does not overwrite, so a file of that name left from an earlier run would make
    // the move below fail.
    QFile::remove(old);
    const bool had_program = QFileInfo::exists(program);
    // Read while the name still belongs to the old program; after the rename it would be another
    // file. With no old program the new file gets read, write and execute rights for its owner.
    const QFileDevice::Permissions permissions =
        had_program ? QFile::permissions(program)
                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // If the old program cannot be moved aside, nothing has changed and the download stays for
    // another try.
    if (had_program && !QFile::rename(program, old)) {
        qCWarning(lcCore) << "Self-update: the old program file could not be moved aside";
        MessageBoxes::critical(nullptr, tr("Ошибка обновления"), tr("Невозможно выполнить обновление"));
        return;
    }
    if (!QFile::rename(fresh, program)) {
        qCWarning(lcCore) << "Self-update: the new program file could not be moved in";
        if (had_program)
            QFile::rename(old, program);
        // Told after the old program, if there was one, has been moved back to its name, so that
        // the folder still holds a program that can be started.
        MessageBoxes::critical(nullptr, tr("Ошибка обновления"), tr("Невозможно выполнить обновление"));
        return;
    }
    // A downloaded file need not carry the execute right, so the owner's is added to the rights
    // taken over from the old program.
    QFile::setPermissions(program, permissions | QFileDevice::ExeOwner);
    // Detached, so the new program lives on when this process ends. It is started before the
    // window closes, and a start that fails is only logged.
    if (!QProcess::startDetached(program, QStringList()))
        qCWarning(lcCore) << "Self-update: the new program could not be started";
    close();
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
    // QProgressBar ignores a value outside its range, so for 130 the call above leaves the bar
    // where it was and this one shows it full.
    if (value > 100)
        progress_bar->setValue(100);
}

void MainWindow::show_empty_widget()
{
    stackedWidget->setCurrentIndex(PAGE_EMPTY);
}

void MainWindow::show_remote_display_widget()
{
    // The panel is hidden by the window here, because the link it was opened for is now up; the
    // meter path leaves the panel alone.
    device_connector_wgt->hide();
    stackedWidget->setCurrentIndex(PAGE_DISPLAY);
}

void MainWindow::show_lx520_widget()
{
    device_connector_wgt->hide();
    stackedWidget->setCurrentIndex(PAGE_LX520);
}

void MainWindow::show_nbfi_module_widget()
{
    device_connector_wgt->hide();
    stackedWidget->setCurrentIndex(PAGE_NBFI_MODULE);
    // The module page starts to read as soon as its link is open; no association or serial-number
    // check comes first, as it does for a meter.
    nbfi_module_widget->read_all();
}

// The number is a tab of the connection panel, not an index of the stacked widget: tab 0 leads to
// the meter pages, 3 to the group list, 5 to the NB-Fi module. The remaining tabs leave the page
// on show as it is.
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

// While an update runs, its start button is off and the LX520 page is locked; the update page
// stays reachable, since its log is shown there. The end of the run has to come here with false to
// open both again.
void MainWindow::ZEP_update_fw_start_stop(bool running)
{
    update_zep_widget->enable_update_fw_button(!running);
    modemTabs.setTabEnabled(0, !running);
}

void MainWindow::lx520_disconnected()
{
    show_empty_widget();
    // An adapter that goes away in the middle of an update reports no end of it here, so the lock
    // is lifted before the first tab is chosen.
    ZEP_update_fw_start_stop(false);
    modemTabs.setCurrentIndex(0); // the LX520 page
    slot_progress_bar_value_changed(0);
}

void MainWindow::set_first_tab_nbfi_module()
{
    nbfiTabs.setCurrentIndex(0);
}

// A new tab is not read at once. Its page is disabled, a reconnect is asked for, and change_tab
// and serial_check_pending record what is owed. When the association is up,
// arm_serial_number_check asks for the serial number, and slot_control_serial_number starts the
// read through tabSelected_serial_number_ok. The profile and journal tabs are left out: they may
// take long and are read by the read action.
void MainWindow::tabMeterChanged(int tab)
{
    // A tab left before its read began still has its page disabled; it is freed before another
    // page is held.
    release_held_page();
    // tab_prepare_for_disable sets the flag before it goes back to the first tab itself, so that
    // its own switch starts no read. The flag covers one change and is used up by it.
    if (ignore_tab_change) {
        ignore_tab_change = false;
        return;
    }
    // Over the cloud link a tab is read only by the read action.
    if (device_connector_wgt->get_connection_type() == NBFI_SERVER)
        return;
    if (tab == TAB_PROFILES || tab == TAB_EVENT_JOURNALS)
        return;
    hold_page_until_read(tab);
    serial_check_pending = true;
    serial_check_reconnected = false;
    change_tab = true;
    // The keep-alive comes back when slot_disable_tabMeter_kn unlocks the tabs after the read.
    stop_keep_aliver();
    emit signal_reconnect(true);
    slot_progress_bar_value_changed(0);
}

void MainWindow::enable_phase1_tab()
{
    // A meter is either single-phase or three-phase, so the two instantaneous-value tabs exclude
    // each other: one is disabled whenever the other is enabled, here and in enable_phase3_tab.
    meterTabs.setTabEnabled(TAB_POWER_3F, false);
    meterTabs.setTabEnabled(TAB_POWER_1F, true);
}

void MainWindow::enable_phase3_tab()
{
    meterTabs.setTabEnabled(TAB_POWER_1F, false);
    meterTabs.setTabEnabled(TAB_POWER_3F, true);
}

// Works in a fixed order: settle a PDF export that is still running, cut off and log out the
// authorizer, disconnect the device, give an NB-Fi v5 modem its time, then accept. Until the
// export is settled nothing else has been touched, so a refused close leaves the login and the
// link as they were.
void MainWindow::closeEvent(QCloseEvent *event)
{
    // A PDF file still being written: the engineer waits for it, the window closing once it is written, or stops it
    // and nothing of it stays (unless it was already whole, which the engineer is told).
    if (log_widget->export_running()) {
        // Kept from before the question: the export may end while the box is open, and the name is
        // needed afterwards to recognise the finished file.
        const QString target = log_widget->export_target();
        const QMessageBox::StandardButton answer = MessageBoxes::question(
            this, tr("Сохранение PDF-файла"),
            tr("Идет сохранение PDF-файла %1.\nДождаться окончания сохранения? Если нет, сохранение будет "
               "остановлено и файл не будет записан.")
                .arg(QDir::toNativeSeparators(log_widget->export_target())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) {
            // The handler of signal_export_finished in wire_pages sees this flag and calls close
            // again, which brings the window back into this function.
            close_after_export = true;
            event->ignore();
            return;
        }
        log_widget->stop_export();
        // The file may have been finished while the question was read: it is whole, and the engineer hears so.
        if (log_widget->written_pdf() == target)
            MessageBoxes::information(this, tr("Сохранение PDF-файла"),
                                      tr("Сохранение PDF-файла закончилось до его остановки: файл %1 записан.")
                                          .arg(QDir::toNativeSeparators(target)));
    }
    // The window closes now, so an earlier wish to close after the export is used up.
    close_after_export = false;
    // No result of the logout is to be shown any more.
    disconnect(&authorizer, nullptr, nullptr, nullptr);
    authorizer.logout();
    // Blocks the thread without handling events, unlike the wait for the modem below.
    QThread::msleep(static_cast<unsigned long>(logout_pause_ms));
    connection_controller->slot_disconnect();
    // An NB-Fi v5 modem needs time to let the link go; events keep running meanwhile.
    if (connection_type == NBFIV5 && connection_controller->is_connected()) {
        // Calls that were queued, such as the last command that slot_disable_tabMeter_kn sends to
        // the meter, are delivered only while events run; a plain sleep would hold them back until
        // it was too late.
        QEventLoop loop;
        QTimer::singleShot(nbfiv5_release_ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    event->accept();
}

bool MainWindow::nativeEvent(const QByteArray &, void *, long *)
{
    // False tells Qt that the event was not consumed, so it is handled in the usual way.
    return false;
}

void MainWindow::set_close_waits_ms(int logout_pause, int nbfiv5_release)
{
    // Both values are milliseconds and are read by closeEvent alone, so they can be changed at any
    // time before the window closes.
    logout_pause_ms = logout_pause;
    nbfiv5_release_ms = nbfiv5_release;
}

// ---- Meter connection control ----

void MainWindow::end_link()
{
    // The window drops a link itself (no answer, another meter, a refused password), and the transport then reports
    // it closed: the pages learn of the end once, from the first.
    if (link_end_told)
        return;
    // Set before the emit, so a second end of the same link returns above. A new connect clears
    // the flag, through signal_current_client_addr_changed and again in slot_begin_auth_to_meter.
    link_end_told = true;
    // The end names its link: a connect made before the controller takes it starts a link this end does not close.
    emit signal_disconnect(connection_controller->link_number());
}

// Runs at each connect, reconnects for a tab or a read included. It starts a fresh record of how
// the link ends, locks the tabs and says in the status line what is going on: the meter's number
// in a group reading, a repeated connect after silence, or a plain authorisation.
void MainWindow::slot_begin_auth_to_meter()
{
    link_end_told = false;
    stop_closed_link = false;
    // Leaves only the current tab enabled while the association is made. If a page already holds
    // the lock, the saved tab states stay as they are and only stop_told is cleared.
    slot_disable_tabMeter_kn(true, current_meter_tab());
    if (const uint32_t meter = connection_controller->group_meter())
        set_text_to_info_action(tr("Авторизация на счетчике %1...").arg(meter));
    else
        set_text_to_info_action(meter_silent ? tr("Счетчик не отвечает. Повторное подключение...")
                                             : tr("Авторизация..."));
    // Logging in is closed while a link is in use; slot_action_disconnect and
    // on_timeout_disconnect open it again.
    action_authorize->setEnabled(false);
    // Once for each connection: reconnects find auth_info_shown set, and the end of the link
    // clears it.
    if (device_connector_wgt->get_connection_type() == NBFI_SERVER && !auth_info_shown) {
        auth_info_shown = true;
        auth_info_box.show();
        hint_label->setText(tr("Для данного типа соединения считывание данных во вкладке происходит по кнопке "
                               "\"Считать данные со счетчика\"."));
    }
}

// Only the two final states count here; disconnected and connecting change nothing in the window.
void MainWindow::state_meter_changed(DLMSControllerStates state)
{
    if (state == DLMS_STATE_CONNECTED)
        slot_on_password_correct();
    else if (state == DLMS_STATE_FAILED)
        association_failed();
}

void MainWindow::association_failed()
{
    // In a group reading a box would hold up the remaining meters, so the failure goes into the
    // table and the run moves on.
    if (const uint32_t meter = connection_controller->group_meter()) {
        group_association_failed(meter);
        return;
    }
    const GuruxController::AssociationFailure why = gurux_controller->association_failure();
    // Only a meter that refuses the password is told as a wrong password; any other failed association is told for
    // what it is.
    if (why == GuruxController::AssociationFailure::WrongPassword) {
        slot_error_password(ERROR_PASSWORD_WRONG);
        return;
    }
    // The link is ended before the box is shown, so nothing goes on over it while the engineer
    // reads.
    end_failed_association();
    MessageBoxes::warning(nullptr, tr("Внимание"),
                          why == GuruxController::AssociationFailure::Refused
                              ? tr("Внимание! Счетчик отказал в подключении. Проверьте уровень доступа и параметры "
                                   "подключения.")
                              : tr("Внимание! Не удалось подключиться к счетчику: неожиданный ответ счетчика. "
                                   "Проверьте параметры подключения и повторите попытку."));
    // The wrong-password branch does not come here, because slot_error_password opens the panel
    // itself.
    slot_show_widget_connect();
}

void MainWindow::group_association_failed(uint32_t meter)
{
    // The meter answered: it is not tried again, and the list goes on as after a read (its link let go first).
    QString word;
    QString told;
    switch (gurux_controller->association_failure()) {
    case GuruxController::AssociationFailure::WrongPassword:
        word = tr("Неверный пароль");
        told = tr("Счетчик %1: неверный пароль").arg(meter);
        break;
    case GuruxController::AssociationFailure::Refused:
        word = tr("Отказ в подключении");
        told = tr("Счетчик %1 отказал в подключении").arg(meter);
        break;
    case GuruxController::AssociationFailure::UnexpectedAnswer:
        word = tr("Неожиданный ответ");
        told = tr("Счетчик %1: неожиданный ответ").arg(meter);
        break;
    }
    release_held_page();
    // Cleared before the unlock below, which then neither enables the read action nor reports
    // "Готов" nor starts the keep-alive. Whatever the unlock writes into the status line is
    // replaced by the text set further down.
    meter_associated = false;
    if (tabs_locked)
        slot_disable_tabMeter_kn(false, -1);
    group_meters_widget->set_meter_refused(meter, word);
    set_text_to_info_action(told);
    // A timer of zero lets the client finish the state change that led here before the next
    // connect begins. The controller is the context, so the call is dropped if it has been
    // destroyed.
    QTimer::singleShot(0, connection_controller, [this, meter] {
        // Unless the run has ended or moved on meanwhile ("Стоп", a lost link).
        if (connection_controller->group_meter() == meter)
            connection_controller->connect_next_meter();
    });
}

// Shared end of a failed association with a single meter. meter_associated is cleared before the
// end is announced, so an unlock that a page has already queued cannot turn the read action on
// again.
void MainWindow::end_failed_association()
{
    release_held_page();
    meter_associated = false;
    end_link();
    stop_timer_disconnect_();
}

// Reached by first connects and reconnects alike. The meter has answered, so it no longer counts
// as silent and the watchdog is stopped before the next requests go out.
void MainWindow::slot_on_password_correct()
{
    meter_silent = false;
    meter_associated = true;
    stop_timer_disconnect_();
    activate_tab_widget_on_correct_password();
}

// Three cases, told apart by the page on show and by whether the meter tabs are enabled. The group
// page starts the identity read of its current meter. Disabled meter tabs mean a first
// association, which also starts the identity read. Enabled ones mean a reconnect, and the serial
// number must first show that the same meter is on the link.
void MainWindow::activate_tab_widget_on_correct_password()
{
    QWidget *page = stackedWidget->currentWidget();
    if (page == group_meters_widget) {
        action_read->setEnabled(true);
        set_text_to_info_action(tr("Считывание..."));
        data_info_controller->begin_requests();
    } else if (page == &meterTabs) {
        if (!meterTabs.isEnabled()) {
            // First association of this connection: the identity read.
            meterTabs.setCurrentIndex(TAB_INFO);
            meterTabs.setEnabled(true);
            action_read->setEnabled(true);
            set_text_to_info_action(tr("Считывание..."));
            data_info_controller->begin_requests();
            // tab_prepare_for_disable leaves the flag set if the first tab was already in front
            // and no change was signalled. Without this line the engineer's next tab change would
            // be swallowed.
            ignore_tab_change = false;
        } else {
            arm_serial_number_check();
        }
    }
}

// Sends the window's own request for the serial number. The answer returns through the owner
// filter in wire_dlms_client to slot_control_serial_number; silence is reported by
// meter_not_answering or, failing that, by the timer. The count starts at zero for each check, so
// ticks of an earlier one do not shorten it.
void MainWindow::arm_serial_number_check()
{
    serial_check_pending = true;
    count_tout = 0;
    set_text_to_info_action(tr("Проверка серийного номера..."));
    emit signal_write_data_via_PDU(meter_serial_number, REQUEST_READ, QVariant(), 0);
    // Bounds the check by the answer time of the current link kind, which set_tmr_tout_interval
    // keeps in answer_timeout_ms.
    tmr_tout->start(answer_timeout_ms);
}

void MainWindow::tmr_request_serial_number_timeout()
{
    qCDebug(lcCore) << "MainWindow::tmr_tout_timeout(). count_tout" << count_tout;
    // The DLMS client sends the request three times and reports it unanswered; this timer only ends a check whose
    // request was never reported unanswered (one answer time more than the client's own round).
    if (++count_tout < 4) {
        // Example with 9000 ms: the ticks at 9, 18 and 27 seconds start the timer again, and the
        // fourth, at 36 seconds, ends the check.
        tmr_tout->start(answer_timeout_ms);
        return;
    }
    serial_number_unanswered();
}

// The first silence in a check brings one reconnect, the second gives the check up;
// serial_check_reconnected records that the one try is used. serial_check_pending stays set
// through the reconnect, because the check is still owed.
void MainWindow::serial_number_unanswered()
{
    tmr_tout->stop();
    count_tout = 0;
    // Makes slot_begin_auth_to_meter announce a repeated connect and keeps
    // slot_disable_tabMeter_kn from reporting "Готов"; the next association clears it.
    meter_silent = true;
    set_text_to_info_action(tr("Счетчик не отвечает"));
    if (!serial_check_reconnected) {
        // One fresh association; the check asks again once it is up.
        serial_check_reconnected = true;
        emit signal_reconnect(true);
        return;
    }
    give_up_serial_number_check();
}

void MainWindow::give_up_serial_number_check()
{
    // Without an answer the link cannot be trusted to reach the same meter: drop it and say so, rather than leave
    // the tabs locked on a link that does not answer.
    qCWarning(lcCore) << "Serial number check given up: no answer from the meter";
    serial_check_pending = false;
    serial_check_reconnected = false;
    count_tout = 0;
    tmr_tout->stop();
    // Runs the same end as the watchdog: the link is dropped, the engineer is told and the panel
    // opens.
    timeout_disconnect();
}

// Upper case is for the window title only. The stored bytes stay as they were received, because
// the later check compares them byte by byte.
void MainWindow::slot_serial_number_recieved(const QByteArray &serial)
{
    setWindowTitle(tr("Конфигуратор КЕСТОР (SN ") + QString::fromLocal8Bit(serial.toUpper()) + ")");
    serial_number = serial;
}

// Decides whether the link still reaches the meter that was identified. The check is closed first,
// timer and watchdog included, so neither can fire while the result is handled. Only an equal
// number lets a page start to read.
void MainWindow::slot_control_serial_number(const QVariant &value)
{
    if (!serial_check_pending)
        return; // an answer meant for a page
    qCDebug(lcCore) << "CHECK SN!!!!!!! data:" << value;
    serial_check_pending = false;
    serial_check_reconnected = false;
    count_tout = 0;
    tmr_tout->stop();
    stop_timer_disconnect_();

    // The value comes as hex text and is turned back into bytes, the form in which the reference
    // was stored: "3132" becomes the two characters "12".
    const QByteArray answer = QByteArray::fromHex(value.toString().toLocal8Bit());
    // Another meter is answering, so its data must not mix with what the pages show. The held page
    // is freed, the profile page is warned before the end, and the link is dropped without another
    // try.
    if (answer != serial_number) {
        release_held_page();
        log_widget->connection_closing();
        end_link();
        qCDebug(lcCore) << "raw data:" << value;
        qCDebug(lcCore) << "data for comparing:" << answer;
        qCDebug(lcCore) << "Input serial number:" << answer.toHex();
        qCDebug(lcCore) << "original serial number:" << serial_number.toHex();
        MessageBoxes::tell(new Dialog_error_sn);
        return;
    }
    // change_tab tells who started the check. After a tab change the page is started directly;
    // after the read action the way leads through tabSelected_button, which can also start the
    // profile and journal tabs.
    if (change_tab) {
        qCDebug(lcCore) << "SERIAL NUMBER OK1 change_tab=" << true;
        change_tab = false;
        tabSelected_serial_number_ok();
    } else {
        qCDebug(lcCore) << "SERIAL NUMBER OK2! change_tab=" << false;
        tabSelected_button();
    }
}

void MainWindow::tabSelected_button()
{
    // The bar is set back before the new read starts, so it does not begin at the last reading's
    // value.
    if (change_tab || read_mode == 2)
        slot_progress_bar_value_changed(0);
    // Ends the read action's mode. While it was 2, the first condition of enable_update_widget did
    // not hold and left the firmware tab alone.
    read_mode = 0;
    const int tab = current_meter_tab();
    // These two tabs are read only on the read action, so their start stands here; the other tabs
    // share theirs with the tab change.
    if (tab == TAB_PROFILES || tab == TAB_EVENT_JOURNALS) {
        if (!tabs_locked)
            slot_disable_tabMeter_kn(true, tab);
        set_text_to_info_action(tr("Считывание..."));
        if (tab == TAB_PROFILES)
            emit signal_read_log();
        else
            emit signal_read_log_event();
        release_held_page_after_start();
        return;
    }
    tabSelected_serial_number_ok();
}

// Disables the page while its tab stays selected, so nothing on it can be pressed between the tab
// change and the start of its read. One page at most is held: an earlier one is freed first. An
// index without a tab holds nothing.
void MainWindow::hold_page_until_read(int tab)
{
    release_held_page();
    // Numbers the holds, so that a release queued for an earlier one can be told from the present
    // one.
    ++held_page_hold;
    held_page = meterTabs.widget(tab);
    if (held_page)
        held_page->setEnabled(false);
}

// Can be called at any time; with no page held it does nothing, which is why the various end
// functions call it without asking.
void MainWindow::release_held_page()
{
    if (!held_page)
        return;
    QWidget *page = held_page;
    held_page = nullptr;
    // A tab that has been locked meanwhile keeps its page disabled; the page follows its tab and
    // is not simply switched on.
    page->setEnabled(meterTabs.isTabEnabled(meterTabs.indexOf(page)));
}

// The release is queued behind the start signal that the caller has just emitted, so the page has
// begun its read when it is enabled. Example: the call is posted for hold 5; if the engineer
// changes the tab before it runs, the counter stands at 6 and the new page stays held.
void MainWindow::release_held_page_after_start()
{
    const unsigned hold = held_page_hold;
    QMetaObject::invokeMethod(
        this,
        [this, hold] {
            if (hold == held_page_hold)
                release_held_page();
        },
        Qt::QueuedConnection);
}

// The one list of objects that read from the meter. is_reading_page compares a sender with it, and
// readers_busy asks each entry whether it is exchanging, until one says yes. A new reading page
// has to be added here, or locks, stops and password changes will take no notice of it. The
// firmware page does not belong to the list.
template <typename Test> bool MainWindow::any_reading_page(Test test) const
{
    return test(log_widget) || test(data_info_controller) || test(power_data_3f_widget) || test(power_data_1f_widget) ||
           test(meter_settings_widget) || test(tarifs_widget) || test(log_event_widget);
}

bool MainWindow::is_reading_page(const QObject *object) const
{
    // A call without a sender passes null, which counts as no page.
    return object && any_reading_page([object](const QObject *page) { return page == object; });
}

bool MainWindow::readers_busy() const
{
    // One busy reader is enough. The stop, the unlock, the start of a tab and the password change
    // each ask this before they act.
    return any_reading_page([](const auto *page) { return page->transmitt(); });
}

// Starts the read of the tab now in front, which may differ from the one that was current when the
// check began. The pages are started by queued signals, the identity reader by a direct call.
void MainWindow::tabSelected_serial_number_ok()
{
    // Another exchange is still running, so no second one is started beside it. The page is given
    // back, the bar reset, and a running profile or journal read is told to stop.
    if (readers_busy()) {
        release_held_page();
        slot_progress_bar_value_changed(0);
        emit signal_stop_read_log();
        return;
    }
    stop_timer_disconnect_();
    set_text_to_info_action(tr("Готов"));

    const auto lock = [this](int tab) {
        // After a reconnect the association's lock normally still holds; then the call is left out
        // and stop_told keeps its value.
        if (!tabs_locked)
            slot_disable_tabMeter_kn(true, tab);
    };
    switch (current_meter_tab()) {
    case TAB_INFO:
        set_text_to_info_action(tr("Считывание..."));
        data_info_controller->begin_requests();
        break;
    case TAB_SETTINGS:
        set_text_to_info_action(tr("Считывание..."));
        lock(TAB_SETTINGS);
        meter_settings_widget->slot_show_widget_pulse();
        emit signal_start_requesting_meter_settings();
        break;
    case TAB_POWER_3F:
        // The tab is read only if it fits the meter's phase type; otherwise no read is started
        // from here.
        if (meter_type == METER_TYPE_3PH) {
            enable_phase3_tab();
            set_text_to_info_action(tr("Считывание..."));
            lock(TAB_POWER_3F);
            emit signal_start_pdata_3f();
        }
        break;
    case TAB_POWER_1F:
        if (meter_type == METER_TYPE_1PH) {
            enable_phase1_tab();
            set_text_to_info_action(tr("Считывание..."));
            lock(TAB_POWER_1F);
            emit signal_start_pdata_1f();
        }
        break;
    case TAB_TARIFFS:
        set_text_to_info_action(tr("Считывание..."));
        lock(TAB_TARIFFS);
        emit signal_read_tarifs();
        break;
    case TAB_PROFILES:
        set_text_to_info_action(tr("Считывание..."));
        slot_log_read(QByteArray());
        break;
    case TAB_METER_FIRMWARE:
        // The page itself says whether an update is in progress. If so, the other tabs stay locked
        // while it goes on after the reconnect; if not, this call unlocks them.
        slot_disable_tabMeter_kn(update_fw_widget->transmitt(), TAB_METER_FIRMWARE);
        update_fw_widget->proceed_firmwaring();
        break;
    default: // the journals start from tabSelected_button
        break;
    }
    // Comes after the start signals, so the release stands behind them in the event queue.
    release_held_page_after_start();
}

void MainWindow::slot_log_read(const QByteArray &bytes)
{
    if (current_meter_tab() == TAB_PROFILES)
        emit signal_log_read_tervo5(bytes);
}

// Locks or unlocks the tabs around an exchange. A lock records which meter tabs were enabled and
// disables all but keep_tab. An unlock enables the recorded ones again, testing the phase and
// firmware tabs anew, and then settles the status text and the keep-alive. The NB-Fi module's two
// tabs take a short way of their own, with nothing recorded. For the meter tabs keep_tab counts
// only when locking, so callers that unlock may pass -1.
void MainWindow::slot_disable_tabMeter_kn(bool lock, int keep_tab)
{
    // A lock a page queued as its exchange started, delivered after "Стоп" ended that exchange, is stale.
    if (lock && stop_told && !readers_busy() && is_reading_page(sender()))
        return;
    // A link the window has already ended is not connected any more, whatever unlock comes late.
    const bool connected = connection_controller->is_connected() && !link_end_told;
    // The read action is off during an exchange and on after it, but only with an association on
    // an open link; otherwise its state is left as it is.
    if (connected && meter_associated)
        action_read->setEnabled(!lock);

    if (stackedWidget->currentWidget() == &nbfiTabs) {
        // Tab 0 is the module's page, tab 1 its firmware page. A lock with keep_tab 1 disables the
        // first and leaves the second, and an unlock enables both.
        nbfiTabs.setTabEnabled(0, !lock || keep_tab == 0);
        nbfiTabs.setTabEnabled(1, !lock || keep_tab == 1);
        return;
    }

    if (lock) {
        // A new exchange begins, so the last stop no longer decides the status text.
        stop_told = false;
        // A second lock must not record again: the tabs are disabled by then, and the record would
        // keep them so after the unlock.
        if (tabs_locked)
            return;
        tabs_locked = true;
        for (int tab = 0; tab < METER_TAB_COUNT; ++tab) {
            // Records the state of the kept tab too, so the unlock can treat all tabs alike.
            tab_enabled_saved[static_cast<size_t>(tab)] = meterTabs.isTabEnabled(tab);
            if (tab != keep_tab)
                meterTabs.setTabEnabled(tab, false);
        }
        return;
    }

    tabs_locked = false;
    for (int tab = 0; tab < METER_TAB_COUNT; ++tab) {
        // A tab that was disabled before the lock is not opened by the unlock. The two phase tabs
        // are still set by the meter type afterwards.
        if (!tab_enabled_saved[static_cast<size_t>(tab)])
            continue;
        // The type may have become known during the lock, as in the first identity read, so the
        // recorded state alone is not enough. While the type is unknown neither phase tab is
        // enabled in this loop.
        if (tab == TAB_POWER_3F && meter_type != METER_TYPE_3PH)
            continue;
        if (tab == TAB_POWER_1F && meter_type != METER_TYPE_1PH)
            continue;
        // The firmware tab needs one of the two service codes; they may have changed since the
        // lock was set.
        if (tab == TAB_METER_FIRMWARE && !using_service_password_update_fw &&
            !using_service_password_update_fw_metering_chip)
            continue;
        meterTabs.setTabEnabled(tab, true);
    }
    enable_phase_tabs_();
    if (held_page)
        held_page->setEnabled(false); // enabling its tab enabled the page too

    // A closed link ends here: no "Готов" and no keep-alive. stop_closed_link is set when a
    // stopped group reading closed the link, and then the status goes on naming the stop.
    if (!connected) {
        set_text_to_info_action(stop_closed_link ? tr("Чтение остановлено") : tr("Отключено"));
        return;
    }
    // Without an association, or with a meter gone silent (a reconnect under way, a link being dropped), nothing is
    // ready and nothing is kept alive: the association's own end says what the status is.
    if (!meter_associated || meter_silent)
        return;
    // A page that ends after "Стоп" (its end is queued) does not turn the stop into "Готов", nor does a page's end
    // while another page still reads.
    if (!stop_told && !readers_busy())
        set_text_to_info_action(tr("Готов"));
    // A group reading goes from meter to meter by itself, so no keep-alive is started between
    // them.
    if (stackedWidget->currentWidget() == group_meters_widget)
        return;
    if (send_disable_near_connection) {
        // The NB-Fi v5 modem is about to close the link: tell the meter to end its near connection first.
        qCDebug(lcCore) << "SEND EF02";
        stop_keep_aliver();
        // Events run during the wait, so queued calls are still delivered, to this window as well;
        // state read before this point may have changed after it. The keep-alive was stopped first
        // and sends nothing in the meantime.
        QEventLoop loop;
        QTimer::singleShot(near_connection_wait_ms, &loop, &QEventLoop::quit);
        loop.exec();
        emit signal_write_data_via_tervo5(disable_near_connection, QVariant(QByteArray::fromHex("EF02")));
        // The command belongs to this one disconnect; the next unlock starts the keep-alive again.
        send_disable_near_connection = false;
    } else {
        // With the tabs free no page is exchanging, and the keep-alive holds the association until
        // the next read stops it.
        start_keep_aliver();
    }
}

void MainWindow::enable_phase_tabs_()
{
    // Called at the end of an unlock, so exactly one of the two tabs is open for a known type. An
    // unknown type leaves both as they were.
    if (meter_type == METER_TYPE_1PH)
        enable_phase1_tab();
    else if (meter_type == METER_TYPE_3PH)
        enable_phase3_tab();
    else if (meter_type == METER_TYPE_UNKNOWN)
        qCDebug(lcCore) << "Unknown phase type meter!";
}

// Takes over the link kind chosen in the panel. The keep-alive interval becomes 240000 ms, four
// minutes, over the cloud service and 13 seconds on the other links. The stored kind is read again
// by closeEvent and by the firmware check.
void MainWindow::set_connection_type(CONNECTION_TYPE type)
{
    connection_type = type;
    set_tmr_tout_interval();
    gurux_controller->set_keep_alive_interval(type == NBFI_SERVER ? 240000 : 13000);
    lx520_widget->set_use_tcp_connection(type == LX520_TCP);
}

// One answer time for the window's serial-number check, the DLMS client and the request walkers:
// 10 seconds over TCP, 240 seconds over the cloud service, 9 seconds otherwise. They have to
// change together, since a walker must not give up before the client has finished its own
// attempts.
void MainWindow::set_tmr_tout_interval()
{
    if (connection_type == TCP)
        answer_timeout_ms = 10000;
    else if (connection_type == NBFI_SERVER)
        answer_timeout_ms = 240000;
    else
        answer_timeout_ms = 9000;
    gurux_controller->set_tmr_wait_answer_interval(answer_timeout_ms);
    // The pages on a request walker end a request that is never answered a little after the DLMS client gives up.
    RequestWalker::set_link_answer_time(answer_timeout_ms);
    // Takes the walkers' time, derived from the value set just above, and not answer_timeout_ms
    // itself; the order of the two calls therefore counts.
    if (update_fw_widget)
        update_fw_widget->set_answer_time_ms(RequestWalker::default_answer_time());
}

void MainWindow::start_keep_aliver()
{
    gurux_controller->start_keep_alive();
}

void MainWindow::stop_keep_aliver()
{
    gurux_controller->stop_keep_alive();
}

void MainWindow::stop_timer_disconnect_()
{
    // Delivered directly to the controller, so the watchdog has stopped when this returns.
    emit signal_timer_disconnect_stop();
}

// Reads the current tab again at the engineer's wish. The tabs are locked before the controller is
// asked for the link, and read_mode 2 marks the action until tabSelected_button ends it. A new
// action also gives the serial-number check its one reconnect back.
void MainWindow::slot_action_read_data()
{
    read_mode = 2;
    serial_check_reconnected = false;
    stop_keep_aliver();
    slot_disable_tabMeter_kn(true, current_meter_tab());
    // Profile and journal pages are not held; tabSelected_button locks the other tabs when their
    // read starts.
    if (current_meter_tab() != TAB_PROFILES && current_meter_tab() != TAB_EVENT_JOURNALS)
        hold_page_until_read(current_meter_tab());
    connection_controller->read_data();
}

// Ends whatever is under way without closing an open meter link: the serial-number check, the
// client's requests, each page, the adapter, a connect still waiting, and last a password
// exchange. Whether something was busy is noted first, because the stops that follow clear the
// very states that are asked. The status text is written after the unlock.
void MainWindow::slot_action_stop_reading()
{
    // The serial-number check ends with the stop, its timer included: a later tick would otherwise ask again and
    // reconnect behind the engineer's back.
    const bool was_busy = readers_busy() || serial_check_pending;
    serial_check_pending = false;
    serial_check_reconnected = false;
    tmr_tout->stop();
    count_tout = 0;
    release_held_page();
    gurux_controller->stop_reading();
    data_info_controller->slot_stop_reading();
    meter_settings_widget->slot_stop_reading();
    power_data_1f_widget->slot_stop_reading();
    power_data_3f_widget->slot_stop_reading();
    tarifs_widget->slot_stop_reading();
    log_widget->slot_stop_read_log();
    log_event_widget->slot_stop_read_log_event();
    update_fw_widget->slot_stop_reading();
    nbfi_module_update_fw_widget->slot_stop_reading();
    const LX520Wgt::Stopped lx520_stopped = lx520_widget->stop_exchange();
    // A group reading ends here, and a connect still waiting for its link is called off.
    const bool group_stopped = connection_controller->stop_connecting();
    slot_progress_bar_value_changed(0);
    // Stands before the stop text, since the unlock may write "Готов" or "Отключено", which the
    // lines below then replace.
    slot_disable_tabMeter_kn(false, current_meter_tab());
    // A stop is told as a stop; a page that knows more (how far it came, a write) says so after this. A group
    // reading stopped while the meter read is let go closes that link: the disconnect that follows keeps the word.
    if ((was_busy || group_stopped) && connection_controller->is_connected()) {
        set_text_to_info_action(tr("Чтение остановлено"));
        // From now on a page's late unlock does not write "Готов", and a late lock of a page that
        // has already ended is ignored. The next lock that takes effect clears the flag.
        stop_told = true;
    } else if (group_stopped) {
        set_text_to_info_action(tr("Чтение остановлено"));
        stop_closed_link = true;
    }
    // The adapter's link stays; its job is told as stopped (an update says so in its own box too).
    switch (lx520_stopped) {
    case LX520Wgt::Stopped::Read:
        set_text_to_info_action(tr("Чтение остановлено"));
        break;
    case LX520Wgt::Stopped::Write:
        set_text_to_info_action(tr("Запись остановлена"));
        break;
    case LX520Wgt::Stopped::Update:
        set_text_to_info_action(tr("Прошивка остановлена"));
        break;
    case LX520Wgt::Stopped::Nothing:
        break;
    }
    // Last: a password exchange it ends says so in a box.
    meter_password_controller.slot_stop_reading();
}

// The flag has to be set first: the unlock inside the stop finds it, sends the command that ends
// the near connection and leaves the keep-alive off.
void MainWindow::stop_reading_for_nbfiv5()
{
    send_disable_near_connection = true;
    slot_action_stop_reading();
}

// Complete reset after a link has ended: page, texts, title, flags and actions. The association
// flag and end_link come before tab_prepare_for_disable, so the unlock in there takes the link for
// closed and neither enables reading nor starts the keep-alive. A new flag that describes the
// present connection has to be reset here too.
void MainWindow::slot_action_disconnect()
{
    release_held_page();
    meter_associated = false;
    show_empty_widget();
    meter_silent = false;
    tmr_tout->stop();
    auth_info_shown = false;
    serial_check_pending = false;
    serial_check_reconnected = false;
    hint_label->clear();
    // The next connection may be to another meter, so the phase type, like the serial number
    // below, has to be learned again.
    meter_type = METER_TYPE_UNKNOWN;
    end_link();
    serial_number.clear();
    tab_prepare_for_disable();
    action_read->setEnabled(false);
    meterTabs.setEnabled(false);
    setWindowTitle(tr("Конфигуратор КЕСТОР"));
    stop_keep_aliver();
    set_text_to_info_action(stop_closed_link ? tr("Чтение остановлено") : tr("Отключено"));
    action_authorize->setEnabled(true);
    auth_info_box.close();
    // With the update no longer marked as started, the firmware tab depends on the service codes
    // alone again.
    fw_update_started = false;
    // The identity reader can switch the stop action off during its work; after the link's end it
    // has to be usable again.
    enable_button_stop_reading(true);
}

// Counts on link numbers that grow. After link 7 has been handled, a report of 7 or 6 returns,
// while 8 is carried out and remembered. The number 0 is not compared, so such a report resets the
// window each time.
void MainWindow::slot_link_closed(quint64 link)
{
    // Each link's close is handled once: a connect made before its report came has handled it already.
    if (link != 0) {
        if (link <= link_end_handled)
            return;
        link_end_handled = link;
    }
    slot_action_disconnect();
}

void MainWindow::tab_prepare_for_disable()
{
    // Unlocked before the tab widget as a whole is disabled, so the next lock records the real
    // state of the tabs and not the locked one.
    if (tabs_locked)
        slot_disable_tabMeter_kn(false, TAB_INFO);
    // Tells tabMeterChanged that the switch on the next line is the window's own and must not lead
    // to a reconnect.
    ignore_tab_change = true;
    meterTabs.setCurrentIndex(TAB_INFO);
    slot_progress_bar_value_changed(0);
    stop_timer_disconnect_();
    // The panel comes back by itself in two cases: the firmware tab was in front when its service
    // code was withdrawn, or the meter is being rebooted from the settings page. The flag is
    // cleared first, so it counts once.
    if (show_connect_after_disconnect || meter_settings_widget->is_rebooting_meter()) {
        show_connect_after_disconnect = false;
        slot_show_widget_connect();
    }
}

void MainWindow::timeout_disconnect()
{
    // The reset asks for the connection panel, but the panel waits for open boxes, so the message
    // below is not covered by it.
    on_timeout_disconnect();
    // After the box that is up, if any: the page's own end text and the connection panel come one after another.
    MessageBoxes::tell(new Dialog_disconnect);
}

// Close to slot_action_disconnect, but the page on show and the enabled state of the meter tabs
// are left alone and the connection panel is opened. The transport's report that the link has
// closed brings the full reset afterwards. Each flag of the serial-number check is cleared here,
// whoever called.
void MainWindow::on_timeout_disconnect()
{
    // The link is gone: a serial-number check under way ends here, or its timer would go on asking and reconnect.
    meter_silent = false;
    serial_check_pending = false;
    serial_check_reconnected = false;
    tmr_tout->stop();
    count_tout = 0;
    release_held_page();
    slot_progress_bar_value_changed(0);
    // Has to stand before the unlock below: with link_end_told set, the unlock counts the link as
    // closed even if the transport has not closed yet.
    end_link();
    // Nothing is read over a link that is gone.
    meter_associated = false;
    auth_info_shown = false;
    serial_number.clear();
    setWindowTitle(tr("Конфигуратор КЕСТОР"));
    action_read->setEnabled(false);
    if (tabs_locked)
        slot_disable_tabMeter_kn(false, -1);
    stop_timer_disconnect_();
    slot_show_widget_connect();
    set_text_to_info_action(tr("Отключено"));
    action_authorize->setEnabled(true);
}

void MainWindow::slot_no_keep_alive()
{
    // The meter no longer answers on an open link: the link is dropped and the engineer told, as by the watchdog.
    if (gurux_controller->state() != DLMS_STATE_CONNECTED) {
        set_text_to_info_action(tr("Отключено"));
        return;
    }
    qCWarning(lcCore) << "The keep-alive went unanswered: the link is dropped";
    timeout_disconnect();
}

// Sorts one report by what was under way: a group reading, a first connect, the serial-number
// check, a request of a page, or a reconnect. The order of the tests matters: the client's state
// is looked at only when the run is no group reading and the meter tabs are open, and the check
// comes before the pages because they wait for it.
void MainWindow::meter_not_answering()
{
    if (connection_controller->group_meter()) {
        // A meter of a group reading: the run's watchdog decides when it is given up.
        group_meter_silent();
        return;
    }
    if (!meterTabs.isEnabled())
        return; // a first connect is watched by the link's watchdog
    if (gurux_controller->state() == DLMS_STATE_CONNECTED) {
        if (serial_check_pending) {
            // The pages wait for the check: the request unanswered is the check's own.
            serial_number_unanswered();
            return;
        }
        // A request of this session went unanswered; the page that sent it asks for a reconnect or ends its read.
        meter_silent = true;
        set_text_to_info_action(tr("Счетчик не отвечает"));
        return;
    }
    if (gurux_controller->state() == DLMS_STATE_CONNECTING) {
        // The reconnect's own first frames went unanswered too: the meter is silent on an open link. One round is
        // all it gets; the watchdog drops the link at once and says so.
        qCWarning(lcCore) << "No answer to the reconnect: the link is dropped";
        meter_silent = true;
        set_text_to_info_action(tr("Счетчик не отвечает"));
        // Leaves the ending to the watchdog with a very short time: its timeout runs
        // timeout_disconnect, so this silence ends as any other does.
        emit signal_timer_disconnect_start(100);
    }
}

void MainWindow::group_meter_silent()
{
    // A zero number means that no group reading runs; the silence is then handled elsewhere and
    // the status text stays.
    if (const uint32_t meter = connection_controller->group_meter())
        set_text_to_info_action(tr("Счетчик %1 не отвечает").arg(meter));
}

void MainWindow::group_meter_connecting(uint32_t meter)
{
    set_text_to_info_action(tr("Подключение к счетчику %1...").arg(meter));
}

// Serves the errors that the panel reports, such as a password of wrong length, as well as a
// refused password from association_failed. Each known kind has its own box; an unknown one shows
// none but still brings the panel back. The panel waits for the box, so the two do not lie over
// each other.
void MainWindow::slot_error_password(ErrorPasswordTypes type)
{
    end_failed_association();
    switch (type) {
    case ERROR_PASSWORD_WRONG:
        MessageBoxes::tell(new Dialog_error_pass);
        break;
    case ERROR_PASSWORD_LENGTH:
        MessageBoxes::tell(new Dialog_error_length_pass);
        break;
    case ERROR_PASSWORD_SERVICE_WRONG:
        MessageBoxes::tell(new Dialog_error_service_pass);
        break;
    default:
        break;
    }
    slot_show_widget_connect();
}

// An update that has started keeps the firmware tab open when the service code is withdrawn.
// Example: with an update running and false passed in, the window's flag stays true and the tab
// open, while the page itself is given the false.
void MainWindow::set_using_service_password_update_fw(bool on)
{
    using_service_password_update_fw = on || fw_update_started;
    enable_update_widget(on || fw_update_started);
    update_fw_widget->set_using_service_password_update_fw(on);
}

void MainWindow::set_using_service_password_update_fw_metering_chip(bool on)
{
    using_service_password_update_fw_metering_chip = on;
    // Clearing this flag leaves the tab open while the firmware service code holds.
    if (!fw_update_started)
        enable_update_widget(on || using_service_password_update_fw);
    update_fw_widget->set_using_service_password_update_fw_metering_chip(on);
}

// Two separate conditions. Outside the read action the tab simply follows the argument. With the
// metering-chip code it follows it during the read action too, but only while the tabs are not
// locked, so that a lock is not broken open.
void MainWindow::enable_update_widget(bool enabled)
{
    // Notes that the tab in front is being taken away; tab_prepare_for_disable then opens the
    // connection panel at the next disconnect. Each call sets the flag anew.
    show_connect_after_disconnect = current_meter_tab() == TAB_METER_FIRMWARE && !enabled;
    if (read_mode != 2)
        meterTabs.setTabEnabled(TAB_METER_FIRMWARE, enabled);
    if (using_service_password_update_fw_metering_chip && !tabs_locked)
        meterTabs.setTabEnabled(TAB_METER_FIRMWARE, enabled);
}

void MainWindow::set_OptimizeExchange(bool enabled)
{
    optimize_exchange = enabled;
}

void MainWindow::set_version_communication_soft(Version_Communication_Soft version)
{
    // Kept for the password change, which chooses its way by it, and for the firmware offers from
    // the database.
    version_communication_soft = version;
}

void MainWindow::set_meter_detected(bool detected)
{
    is_meter_detected = detected;
}

void MainWindow::slot_type_phase_meter_determined(Meter_type type)
{
    // Until the type is known neither instantaneous-value tab is read; slot_action_disconnect sets
    // it back to unknown.
    meter_type = type;
}

// ---- Server login, meter passwords and the firmware-update decision (handled in their own steps) ----

void MainWindow::license_folder_changed(const QString &path)
{
    qCDebug(lcCore) << "Device-key folder changed";
    // The watcher follows only the new folder; the page and the display scanner take it at once.
    const QStringList followed = license_folder_watcher.directories();
    // removePaths answers an empty list with a warning, so it is called only when something is
    // being watched.
    if (!followed.isEmpty())
        license_folder_watcher.removePaths(followed);
    // An empty path means that no folder is chosen: nothing is watched then, but the page and the
    // controller still learn of it.
    if (!path.isEmpty())
        license_folder_watcher.addPath(path);
    remote_display_widget->set_license_folder(path);
    connection_controller->set_license_folder(path);
}

rabbit_connection_params MainWindow::parse_jwt_token(const QByteArray &token) const
{
    return JWT_Parser::parse_jwt_token(token, login_dialog->server_name());
}

// Hands a successful login to each part that needs it: the updater, the panel, the controller,
// both license downloaders and the remote-display page. What is handed out here has to be taken
// back in slot_logout, so a new receiver belongs in both.
void MainWindow::slot_authorized(auth_conf conf, const QByteArray &jwt)
{
    is_authorized = true;
    updater.set_token(jwt);
    loginLabel->setText(tr("Пользователь") + QLatin1Char(' ') + conf.login + QLatin1Char(' ') + tr("авторизован"));
    if (login_dialog->is_tandor_cloud())
        settings_widget->set_auto_login(login_dialog->is_auto_login());
    // The credentials are stored only for the cloud server and only if the engineer asked for
    // automatic login; otherwise the settings keep what they had.
    if (login_dialog->is_auto_login() && login_dialog->is_tandor_cloud()) {
        settings_widget->set_authorization_params(conf.login, conf.password);
        login_dialog->set_login_params(conf.login, conf.password);
    }
    device_connector_wgt->user_authorized(true);
    connection_controller->set_authorized(true);
    // Takes the same way as the menu entry. It comes after the updater has been given the token,
    // so the run that starts here already has it.
    if (settings_widget->is_auto_update())
        action_check_updates->trigger();
    // The claims steer the cloud link, so they count only when the token came over https.
    if (authorizer.login_url().scheme() == QLatin1String("https")) {
        // Two conditions, https and a token that can be parsed with its claims. If one fails, the
        // login itself stands and only the cloud link gets no parameters from it.
        const rabbit_connection_params params = parse_jwt_token(jwt);
        if (params.ok())
            connection_controller->set_rabbit_connection_params(params.url, params.api_keys_joined);
        else
            qCWarning(lcCore) << "Login token without usable cloud-link claims:" << params.error;
    } else {
        qCWarning(lcCore) << "Login over plain http: the cloud link is not set up from its token";
    }
    // Both downloaders get the token whatever the cloud-link claims were, since they work
    // independently of that link.
    license_downloader_display->set_jwt(jwt);
    license_downloader_connection->set_jwt(jwt);
    remote_display_widget->set_authorized(true);
    device_connector_wgt->user_authorized(true);
    connection_controller->set_authorized(true);
    device_connector_wgt->enable_nbfi_module_for_choose(true);
}

// Counterpart of slot_authorized for the running program. The login data kept in the settings are
// not touched, so an automatic login at the next start still works.
void MainWindow::slot_logout()
{
    loginLabel->setText(tr("Пользователь не авторизован"));
    // Nothing of the login stays behind: token, cookie and cloud-link parameters go with it.
    is_authorized = false;
    updater.clear_token();
    license_downloader_display->set_jwt(QByteArray());
    license_downloader_connection->set_jwt(QByteArray());
    connection_controller->set_rabbit_connection_params(QString(), QString());
    remote_display_widget->set_authorized(false);
    device_connector_wgt->user_authorized(false);
    connection_controller->set_authorized(false);
    device_connector_wgt->enable_nbfi_module_for_choose(false);
}

void MainWindow::wrong_password_on_authorize()
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"), tr("Неверный пароль и/или логин"));
    // Only a wrong password opens the dialog again, since another try with other data can help;
    // the other failures end with their box.
    execute_authorize_from_dialog();
}

void MainWindow::authorize_server_not_availiable()
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"), tr("Сервер авторизации недоступен"));
}

void MainWindow::no_jwt_token_from_server()
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"), tr("Ответ сервера не содержит JWT токен"));
}

void MainWindow::server_reply_too_large_on_authorize()
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"),
                          tr("Ответ сервера авторизации слишком большой и был отклонён"));
}

void MainWindow::server_reply_broken_on_authorize()
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"),
                          tr("Связь с сервером авторизации оборвалась до конца ответа"));
}

void MainWindow::unknown_error_on_authorize(int status)
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"), tr("Неизвестная ошибка. Код: ") + QString::number(status));
}

void MainWindow::ssl_error_on_authorize(int code)
{
    MessageBoxes::warning(nullptr, tr("Ошибка авторизации"), tr("Ошибка SSL. Код: ") + QString::number(code));
}

void MainWindow::request_server_login_params()
{
    // Fills in the stored login when the dialog asks for it, together with the automatic-login
    // mark, so the two always match.
    login_dialog->set_login_params(settings_widget->get_auth_login(), settings_widget->get_auth_password());
    login_dialog->set_is_auto_login_checkbox(settings_widget->is_AutoLogin());
}

// Ends an earlier login before the new one is sent, with a tenth of a second between them during
// which the window handles no events. The https choice has to reach the authorizer before
// Authorize, and both downloaders take the same choice, so that all three talk to the server in
// the same way.
void MainWindow::login_dialog_accepted()
{
    authorizer.logout();
    QThread::msleep(100);
    const bool https = login_dialog->is_use_https();
    license_downloader_display->set_use_https(https);
    license_downloader_connection->set_use_https(https);
    authorizer.set_use_https(https);
    authorizer.Authorize(login_dialog->login(), login_dialog->password(), login_dialog->server_name());
}

void MainWindow::slot_dialog_low_pass()
{
    set_text_to_info_action(tr("Изменение пароля низкого уровня. Подождите..."));
    // The dialog opens only later, perhaps after an answer from the meter; this records which of
    // the two it has to be. The current high password is needed for a change of the low one as
    // well.
    password_type = PASSWORD_LOW;
    obtain_current_high_password();
}

void MainWindow::slot_dialog_high_pass()
{
    set_text_to_info_action(tr("Изменение пароля высокого уровня. Подождите..."));
    password_type = PASSWORD_HIGH;
    obtain_current_high_password();
}

// Provides the current high password, from the meter or from the connection panel, and goes on in
// meter_password_recieved in both cases.
void MainWindow::obtain_current_high_password()
{
    // Answers carry no request id: a password exchange starts only while no page has a request in flight, so
    // that each answer reaches the reader that asked for it.
    if (readers_busy()) {
        qCWarning(lcCore) << "Password change not started: a page is still exchanging with the meter";
        set_text_to_info_action(tr("Готов"));
        return;
    }
    // Before 7.6, and whenever exchanges are optimised, the meter itself tells its current high password; later
    // meters take the one this association was opened with.
    if (optimize_exchange || version_communication_soft < Version_Communication_Soft{7, 6}) {
        // Firmware 7.5 comes here, 7.6 only with optimised exchange. The answer arrives later
        // through password_recieved and ends in the same slot that is called directly below.
        meter_password_controller.request_high_password();
        return;
    }
    QByteArray current = device_connector_wgt->get_password().toLocal8Bit();
    meter_password_recieved(current, password_type);
    // The slot has returned by now, and with it the dialog, so this copy of the password is no
    // longer needed and its bytes are overwritten.
    current.fill('\0');
}

// The type passed in is not used; password_type, set when the engineer asked for the change,
// chooses the dialog. Only the dialog's signal connects it with the password controller, so
// nothing is written before the engineer has confirmed.
void MainWindow::meter_password_recieved(const QByteArray &current_high_password, PasswordType)
{
    // The tabs stay locked while the dialog is open and while the new password is written. A
    // rejected dialog unlocks them below, a finished change in meter_password_changed.
    slot_disable_tabMeter_kn(true, TAB_SETTINGS);
    std::unique_ptr<ChangePasswordDialog> dialog;
    if (password_type == PASSWORD_LOW) {
        set_text_to_info_action(tr("Изменение пароля низкого уровня"));
        dialog = std::make_unique<Dialog_change_low_pass>(current_high_password);
        connect(dialog.get(), &Dialog_change_low_pass::signal_write_data_new_password, &meter_password_controller,
                &MeterPasswordController::set_new_low_password);
    } else {
        set_text_to_info_action(tr("Изменение пароля высокого уровня"));
        dialog = std::make_unique<Dialog_change_high_pass>(current_high_password);
        connect(dialog.get(), &Dialog_change_high_pass::signal_write_data_new_password, &meter_password_controller,
                &MeterPasswordController::set_new_high_password);
    }
    if (MessageBoxes::exec(dialog.get()) == QDialog::Rejected)
        slot_disable_tabMeter_kn(false, TAB_SETTINGS);
}

void MainWindow::meter_password_changed(PasswordType type)
{
    // Unlocked before the box, so the tabs and the keep-alive do not wait for the engineer to read
    // it.
    slot_disable_tabMeter_kn(false, TAB_SETTINGS);
    MessageBoxes::information(nullptr, tr("Изменение пароля"),
                              (type == PASSWORD_LOW ? tr("Пароль низкого уровня ") : tr("Пароль высокого уровня ")) +
                                  tr("изменен."));
}

void MainWindow::error_on_change_password(const QString &reason)
{
    MessageBoxes::critical(nullptr, tr("Изменение пароля"), tr("Пароль не изменен. Причина: ") + reason);
}

void MainWindow::ZEP_update_on_user_answer(const QString &file)
{
    update_zep_widget->add_text_log(tr("Файл с прошивкой: ") + file);
    modemTabs.setCurrentWidget(update_zep_widget);
    // Disables the start button and the LX520 tab; LX520Wgt::ZEP_firmwaring_start_stop brings the
    // matching end through the same function.
    ZEP_update_fw_start_stop(true);
}

// ---------------------------------------------------------------------------------------------- firmware decision

void MainWindow::check_update_firmware()
{
    // Combines two answers. The database result says where the image comes from: 0 and 1 use the
    // images saved by the database, 2 the archive "updates.dat", and another value ends the check.
    // The action says how: 0 installs at once, another value asks the engineer first. The meter's
    // kind, the link kind and the version are tested before either is asked.
    const Version_Communication_Soft version = data_info_controller->get_version_communication_soft();
    qCDebug(lcCore) << "Firmware check: own meter" << data_info_controller->is_tandor_meter() << "link kind"
                    << int(connection_type) << "version" << version.major << version.minor;
    if (!fw_decision::decision_applies(data_info_controller->is_tandor_meter(), connection_type, version))
        return;
    const QString series = fw_decision::series_text(version);
    const int db_result = db_fw_controller.check_for_new_fw();
    const int action = get_firmware_action();
    qCDebug(lcCore) << "Firmware check: database" << db_result << "action" << action;
    if (db_result == 0 || db_result == 1) {
        if (action == 0)
            update_fw_immediately_from_db();
        else
            suggest_user_for_update_firmware_from_db();
    } else if (db_result == 2) {
        if (action == 0)
            update_fw_immediately_from_updates_dat(series);
        else
            suggest_user_for_update_firmware_from_updates_dat(series);
    }
}

// Asks for the decision and, for an immediate update that wants it, writes a line into the
// decision log. Because of that line it should be called once per check.
int MainWindow::get_firmware_action() const
{
    const fw_decision::Action a =
        fw_decision::firmware_action(device_connector_wgt->get_client_auth_type(),
                                     data_info_controller->get_version_communication_soft(),
                                     data_info_controller->get_external_module());
    if (a.action == 0 && a.log_line)
        fw_decision::append_decision_log(data_info_controller->get_version_communication_soft());
    return a.action;
}

// Prepares the window for an update before the start signal with the file is sent. The started
// mark comes first, because it keeps the firmware tab open even if a service code is withdrawn.
// The stop frees the link from the readers. Selecting the tab then runs tabMeterChanged, which on
// a link that is read by tab change brings the reconnect and the serial-number check before
// proceed_firmwaring.
void MainWindow::start_firmware_update()
{
    fw_update_started = true;
    slot_action_stop_reading();
    enable_button_stop_reading(true);
    // Opens the tab without the engineer having entered a code; it has to be open before it is
    // selected below.
    set_using_service_password_update_fw(true);
    meterTabs.setCurrentIndex(TAB_METER_FIRMWARE);
}

// The first entry of "updates.dat" whose name begins with prefix, extracted into the firmware folder.
bool MainWindow::extract_update_file(const QString &prefix, int &error, QString &entry) const
{
    const QString folder = USPD_Helper::get_path_for_updates();
    // The name found comes back in entry. Callers take a negative error for a damaged archive, and
    // a false result without one for an archive that holds no matching file.
    return ZipController::extract_archive_by_begin_file_name(QDir(folder), prefix,
                                                             QFile(folder + QStringLiteral("updates.dat")), error,
                                                             entry);
}

// Looks for the image of this kind of meter in the folder into which the archive was unpacked, so
// it makes sense only after extract_update_file. The callers treat an empty path as nothing to
// install.
QString MainWindow::get_fw_file_name(Meter_Phase_Build_Types types) const
{
    return fw_decision::fw_file_name(USPD_Helper::get_path_for_updates() + firmware_folder, types);
}

void MainWindow::update_fw_immediately_from_updates_dat(const QString &series)
{
    const Meter_Phase_Build_Types types = data_info_controller->get_phase_type_build_type_meter();
    int error = 0;
    QString entry;
    // The prefix joins the text for the meter's phase and build type with its firmware series, so
    // the search is narrowed to images for this kind of meter.
    if (extract_update_file(meter_phase_type_to_str(types, QStringLiteral("kx")) + series, error, entry)) {
        const QString path = get_fw_file_name(types);
        if (path.isEmpty())
            return;
        // Comes only when the file is at hand. If the archive holds nothing suitable, the readers
        // are not stopped and the engineer notices nothing.
        start_firmware_update();
        emit signal_start_fw_update(path, false);
    } else if (error < 0) {
        MessageBoxes::warning(nullptr, tr("Ошибка файла прошивок"),
                              tr("Файл с прошивки поврежден. ") + tr("Код ошибки: ") + QString::number(error));
    }
}

void MainWindow::suggest_user_for_update_firmware_from_updates_dat(const QString &series)
{
    // Offers can be switched off in the settings. The test stands first, so nothing is unpacked
    // for an offer that will not be made.
    if (!settings_widget->is_suggest_update_firmware_if_exist())
        return;
    const Meter_Phase_Build_Types types = data_info_controller->get_phase_type_build_type_meter();
    int error = 0;
    QString entry;
    if (!extract_update_file(meter_phase_type_to_str(types, QStringLiteral("kx")) + series, error, entry)) {
        if (error < 0)
            MessageBoxes::warning(nullptr, tr("Ошибка файла прошивок"),
                                  tr("Файл с прошивкой поврежден. ") + tr("Код ошибки: ") + QString::number(error));
        return;
    }
    const QString path = get_fw_file_name(types);
    if (path.isEmpty())
        return;
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Drops whatever stands before "kx". Without that text indexOf gives -1, which becomes 0, and
    // the whole name is kept.
    name = name.mid(qMax(0, name.indexOf(QStringLiteral("kx"))));
    // Example: a name such as "fw_kx137.6_a.bin" has become "kx137.6_a.bin"; the part before the
    // first underscore is "kx137.6", and without its first four characters the version "7.6"
    // remains.
    const Version_Communication_Soft offered = meter_version_from_str(name.section(QLatin1Char('_'), 0, 0).mid(4));
    const Version_Communication_Soft current = data_info_controller->get_version_communication_soft();
    // The engineer is asked only if the file is newer than the meter's firmware; an equal or older
    // version goes straight on to the removal below.
    if (current < offered && show_dialog_new_firmware_available(current, offered)) {
        start_firmware_update();
        emit signal_start_fw_update(path, true);
        return;
    }
    // Not newer or declined, so the unpacked files are of no further use. The accepted case
    // returns before this line, because the update still needs its file.
    widget_update_fw::remove_updates_folder();
}

// A differential update needs both the image now in the meter and the new one. If either name is
// empty, the new image is sent as a whole. The order of the arguments is old, then new.
void MainWindow::start_database_update(const QString &old_image, const QString &new_image)
{
    if (!old_image.isEmpty() && !new_image.isEmpty())
        emit start_differencial_fw_update(old_image, new_image, false);
    else
        emit signal_start_fw_update(new_image, false);
}

// Chooses between the database image and one in the archive. The database image is taken if the
// archive has none for it or an older one; with equal versions the archive's is used. Example:
// against 7.6 in the database, 7.5 in the archive loses and 7.6 or 7.7 wins.
void MainWindow::update_fw_immediately_from_db()
{
    const QString old_image = db_fw_controller.get_saved_file_name_old();
    const QString new_image = db_fw_controller.get_saved_file_name_new();
    // An update follows in either case, so the window is prepared before the source is chosen.
    start_firmware_update();
    const Version_Communication_Soft db_version = fw_decision::db_image_version(new_image);
    int error = 0;
    QString entry;
    if (!extract_update_file(fw_decision::db_archive_prefix(new_image), error, entry) ||
        fw_decision::entry_version(entry) < db_version) {
        start_database_update(old_image, new_image);
        return;
    }
    // The path is put together from the unpacking folder and the name that extract_update_file has
    // returned in entry.
    emit signal_start_fw_update(
        QDir(USPD_Helper::get_path_for_updates() + firmware_folder).absolutePath() + QDir::separator() + entry, false);
}

// The same choice as in update_fw_immediately_from_db, but the window is prepared only after the
// engineer has agreed. Example: meter 7.4, database 7.6, archive 7.5: version 7.6 is offered. With
// 7.7 in the archive it would be 7.7.
void MainWindow::suggest_user_for_update_firmware_from_db()
{
    if (!settings_widget->is_suggest_update_firmware_if_exist())
        return;
    const QString old_image = db_fw_controller.get_saved_file_name_old();
    const QString new_image = db_fw_controller.get_saved_file_name_new();
    const Version_Communication_Soft db_version = fw_decision::db_image_version(new_image);
    const Version_Communication_Soft meter = version_communication_soft;
    int error = 0;
    QString entry;
    const bool extracted = extract_update_file(fw_decision::db_archive_prefix(new_image), error, entry);
    const Version_Communication_Soft archive_version = fw_decision::entry_version(entry);
    // The order of the two tests counts: if nothing was unpacked, the archive version has no
    // meaning and is not looked at.
    if (!extracted || archive_version < db_version) {
        if (meter < db_version && show_dialog_new_firmware_available(meter, db_version)) {
            start_firmware_update();
            start_database_update(old_image, new_image);
            return;
        }
    } else if (meter < archive_version && show_dialog_new_firmware_available(meter, archive_version)) {
        start_firmware_update();
        emit signal_start_fw_update(QDir(USPD_Helper::get_path_for_updates() + firmware_folder).absolutePath() +
                                        QDir::separator() + entry,
                                    true);
        return;
    }
    // Reached when nothing newer was found or the engineer declined; both accepted ways return
    // earlier and keep the files they need.
    widget_update_fw::remove_updates_folder();
}

// Returns true only if the engineer has agreed to everything that was asked. The first question
// names both versions; the second comes only when the update would clear the meter's archives.
// Closing a box or answering anything but yes counts as a refusal.
bool MainWindow::show_dialog_new_firmware_available(const Version_Communication_Soft &current,
                                                    const Version_Communication_Soft &offered)
{
    const QString text = tr("Доступна новая прошивка ПУ версии %1").arg(meter_firmware_version_to_str(offered)) +
                         tr(". Текущая версия: %1").arg(meter_firmware_version_to_str(current)) + tr(". Обновить?");
    if (MessageBoxes::question(nullptr, tr("Обновление прошивки ПУ"), text) != QMessageBox::Yes)
        return false;
    const Version_Communication_Soft v = version_communication_soft;
    // Holds for firmware 7.0 to 7.5, and together with the next test for a step beyond 7.5.
    // Example: 7.3 to 7.6 asks twice, while 7.3 to 7.5 and 7.6 to 7.7 ask once.
    const bool from_low = v.major == 7 && v.minor >= 0 && v.minor <= 5;
    if (from_low && Version_Communication_Soft{7, 5} < offered) {
        const QString warning = tr("Внимание! При обновлении ВПО с более низкой версии до версии 7.6 и выше будет "
                                   "произведена очистка архивных данных профилей мощности и журналов событий. "
                                   "Обновить?");
        if (MessageBoxes::question(nullptr, tr("Внимание"), warning) != QMessageBox::Yes)
            return false;
    }
    return true;
}
