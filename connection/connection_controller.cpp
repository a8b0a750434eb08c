/*
 * Turns a connect request from the panel into an open transport and takes it down again. A connect
 * builds the transport, saves the parameters and then wires and opens it. Meter links share one
 * field, active_connector, while each side link has a field of its own and can stay open beside
 * them. Incoming frames pass through slots that mark the link as connected before relaying them. A
 * disconnect first lets the DLMS client release the meter, then detaches and closes the
 * transports. Signals and nested event loops can re-enter this code midway, so flags are set
 * before emitting and pointers are checked again after waiting.
 */
#include "connection_controller.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMetaMethod>
#include <QTimer>

#include "connection/connection_log.h"
#include "connection/device_conector_wgt.h"
#include "connection/device_connector.h"
#include "connection/display_serial_connector.h"
#include "connection/lx520_serial_connector.h"
#include "connection/nbfi_module_connector.h"
#include "connection/nbfiv5_serial_connector.h"
#include "connection/qnbfi_connector.h"
#include "connection/radio_fastdl_hdlc_connector.h"
#include "connection/serial_opto_rs485_dongle_connector.h"
#include "connection/tcp_hdlc_connector.h"
#include "server/widget_display_scanner.h"

ConnectionController::ConnectionController(DeviceConnectorWgt *panel_, QObject *parent) : QObject(parent), panel(panel_)
{
    connect(&meter_didazadurare, &MeterNumberDidazadurareWgt::sgn_meter_numbers_loaded, this,
            &ConnectionController::set_list_meters);
    connect(panel, &DeviceConnectorWgt::connect_to_device, this, &ConnectionController::btnConnectToDeviceClicked);
    display_scanner_window = new WidgetDisplayScanner;
    connect(display_scanner_window, &WidgetDisplayScanner::connect_to_license_meter, this,
            &ConnectionController::read_data);
    // Repeating on purpose: once started, the watchdog expires at each interval until
    // stop_timer_disconnect or a disconnect stops it.
    disconnect_timer = new QTimer(this);
    disconnect_timer->setSingleShot(false);
    connect(disconnect_timer, &QTimer::timeout, this, &ConnectionController::connecting_to_meter_timeout);
    // Single shot, so one start leads to one group_release_ended. link_released starts it with 0
    // ms to move the group step out of the caller's stack.
    group_release_timer = new QTimer(this);
    group_release_timer->setSingleShot(true);
    connect(group_release_timer, &QTimer::timeout, this, &ConnectionController::group_release_ended);
}

ConnectionController::~ConnectionController()
{
    // Addresses of the fields, not the pointers themselves, so that the loop can also null each
    // field after deleting its object.
    DeviceConnector **fields[] = {&nbfi_module_connector, &lx520_tcp_connector, &lx520_serial_connector,
                                  &display_connector, &active_connector};
    for (DeviceConnector **field : fields) {
        if (*field) {
            (*field)->disconnect(this);
            // The controller is detached first: a connector that reports its closing while being
            // destroyed must not call slots of a controller that is itself going away.
            delete *field;
            *field = nullptr;
        }
    }
    delete display_scanner_window;
}

// Zero or a negative value skips the pause altogether, because wait_in_event_loop then returns at
// once.
void ConnectionController::set_nbfiv5_disconnect_waits(int before_close_ms, int before_release_ms)
{
    nbfiv5_wait_before_close_ms = before_close_ms;
    nbfiv5_wait_before_release_ms = before_release_ms;
}

void ConnectionController::set_nbfiv4_waits(int first_answer_ms, int exchange_wait_ms, int watchdog_ms)
{
    nbfiv4_waits = NbfiV4Waits{first_answer_ms, exchange_wait_ms, watchdog_ms};
}

// ---------------------------------------------------------------------------------------------------------------
// Slots of the panel and the main window

void ConnectionController::show_meter_didazadurare()
{
    meter_didazadurare.show();
}

// The scanner gets the port selected at this moment; a later choice in the panel reaches it at the
// next call.
void ConnectionController::show_scan_meter()
{
    display_scanner_window->set_port_name(panel->get_current_port_name());
    display_scanner_window->show();
}

// Without a meter transport the frame is dropped silently; nothing is queued for a later link.
void ConnectionController::slot_HDLC_to_device(const QByteArray &data)
{
    if (active_connector)
        active_connector->send_data(data);
}

void ConnectionController::send_TERVO5_pseudo_HDLC_to_device(const QByteArray &data)
{
    if (!active_connector)
        return;
    const QByteArray frame = active_connector->TERVO5_to_HDLC(data);
    // Set before the frame leaves, so that the transport is already in this mode when an answer
    // can arrive.
    active_connector->set_tervo5_pseudo_hdlc(true);
    active_connector->send_data(frame);
}

void ConnectionController::request_display_data(const QByteArray &data)
{
    if (display_connector)
        display_connector->send_data(data);
}

void ConnectionController::request_lx520_data(const QByteArray &data)
{
    // Both adapter fields can be filled, since building one leaves the other alone; the serial
    // link then takes the request.
    if (lx520_serial_connector)
        lx520_serial_connector->send_data(data);
    else if (lx520_tcp_connector)
        lx520_tcp_connector->send_data(data);
}

void ConnectionController::request_nbfi_module_data(const QByteArray &data)
{
    if (nbfi_module_connector)
        nbfi_module_connector->send_data(data);
}

void ConnectionController::btnConnectToDeviceClicked(bool checked)
{
    if (checked) {
        connect_(true);
        return;
    }
    // Only an open link is closed on purpose: the disconnect that follows a lost link, or a second one, closes
    // nothing, and no page may take the next link's end for a closing. The pages of the meter and of the LX520
    // adapter learn that the engineer closes their link.
    if ((active_connector && meter_link_open) || lx520_serial_connector || lx520_tcp_connector)
        emit signal_closing_on_purpose();
    // Mode 0 needs no pause. In another mode the pages get the notice and then 1800 ms by default
    // to finish. The wait runs the event loop, so other slots may change the link meanwhile;
    // disconnect_ therefore looks at the fields afresh.
    if (active_connector && active_kind == NBFIV5 && display_work_mode != 0) {
        emit signal_disconnecting_on_nbfiv5();
        wait_in_event_loop(nbfiv5_wait_before_close_ms);
    }
    disconnect_();
}

void ConnectionController::slot_disconnect()
{
    btnConnectToDeviceClicked(false);
    panel->slot_disconnect();
}

void ConnectionController::close_link(quint64 link)
{
    // Example: link 1 is lost, a new connect makes link_count 2, and then the late end of link 1
    // arrives. 1 differs from 2, so link 2 stays open; 2 or 0 would close it.
    if (link != 0 && link != link_count) {
        qCDebug(lcConnection) << "The end of link" << link << "comes after link" << link_count << "started: ignored";
        return;
    }
    slot_disconnect();
}

// Closes the line but keeps the transport object and its wiring, so slot_connect_socket_tcp can
// open the same object again. disconnect_ is the full teardown.
void ConnectionController::slot_disconnect_socket()
{
    if (active_connector)
        active_connector->disconnect_from_device();
}

void ConnectionController::slot_connect_socket_tcp()
{
    if (active_connector)
        active_connector->connect_to_device();
}

// Starting a running QTimer restarts it, so each call pushes the expiry back to a full interval
// from now.
void ConnectionController::timer_disconnect_start(int interval_msec)
{
    disconnect_timer->start(interval_msec);
}

void ConnectionController::stop_timer_disconnect()
{
    disconnect_timer->stop();
}

void ConnectionController::enable_log_exchange(bool enable)
{
    // Remembered as well as applied: a meter transport built later gets the value in
    // wire_and_open_active.
    log_exchange_enabled = enable;
    if (active_connector)
        active_connector->enable_log_exchange(enable);
    display_scanner_window->enable_log_exchange(enable);
}

// Both values are read when a cloud server or NB-Fi module transport is built, so they have to be
// set before that connect.
void ConnectionController::set_rabbit_connection_params(QString conn_path_, QString api_key_)
{
    conn_path = conn_path_;
    api_key = api_key_;
}

void ConnectionController::set_authorized(bool is_auth)
{
    display_scanner_window->set_authorized(is_auth);
}

void ConnectionController::set_license_folder(QString folder_path)
{
    display_scanner_window->set_license_folder(folder_path);
}

void ConnectionController::set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader)
{
    display_scanner_window->set_license_downloader(std::move(downloader));
}

// True once data has come from the meter, not as soon as the port or socket is open; disconnect_
// clears it.
bool ConnectionController::is_connected() const
{
    return connected;
}

// Takes over the number of attempts and nothing else; a connect reads the other values from the
// panel.
void ConnectionController::set_connection_params(const ConnectionMeterParams &params)
{
    connect_attempts_number = params.connect_attempts_number;
}

// ---------------------------------------------------------------------------------------------------------------
// Receiving from the active transport

void ConnectionController::data_recieved(const QByteArray &data)
{
    // Arriving data is the proof of a connection. The flag and the panel are updated before the
    // frame is relayed, so receivers already see is_connected() as true.
    connected = true;
    panel->set_connected(true);
    panel->update_buttons();
    emit signal_HDLC_from_device(data);
}

void ConnectionController::data_recieved_pseudo_HDLC_TERVO5_from_device(const QByteArray &data)
{
    connected = true;
    panel->set_connected(true);
    panel->update_buttons();
    emit signal_pseudo_HDLC_TERVO5_from_device(data);
}

void ConnectionController::data_recieved_on_signal_read_data(const QByteArray &data)
{
    connected = true;
    panel->set_connected(true);
    panel->update_buttons();
    qCDebug(lcConnection) << "recieved from meter on signal_read_data():" << data.toHex();
    emit signal_read_data(data);
}

// The value outlives the modem object: on a reconnect without a disconnect, build_meter_transport
// hands it to the new modem. disconnect_ sets it back to 0.
void ConnectionController::set_display_work_mode(int m)
{
    display_work_mode = m;
}

// Adapts a transport error that carries text to the signal without arguments; the panel is
// connected to the transport's error on its own.
void ConnectionController::error_on_connect(QString error_text)
{
    Q_UNUSED(error_text)
    emit error_occured();
}

void ConnectionController::meter_link_closed()
{
    // Both fields are updated before the signal goes out, because a receiver may call straight
    // back into the disconnect. It must find the link already closed, or a lost link would be
    // announced as closed on purpose.
    meter_link_open = false;
    closed_link = link_count;
    emit signal_disconnect(link_count);
}

// ---------------------------------------------------------------------------------------------------------------
// Connect

bool ConnectionController::is_meter_link(CONNECTION_TYPE kind)
{
    // These kinds live in active_connector; the rest go to build_side_transport. A new meter kind
    // has to be added both here and in build_meter_transport, otherwise the connect takes the side
    // path and builds nothing.
    switch (kind) {
    case NBFIV4_TYPE2:
    case NBFIV4_TYPE2_GROUP:
    case SERIAL:
    case OPTICAL_PORT:
    case SERIAL_OTHER:
    case NBFIV4_TYPE1:
    case TCP:
    case NBFI_SERVER:
    case NBFIV5:
        return true;
    default:
        return false;
    }
}

// Puts the connector into the field, which it then owns, and destroys the previous one. Null just
// empties the field, and passing the connector already held changes nothing.
void ConnectionController::replace_transport(DeviceConnector *&field, DeviceConnector *connector)
{
    DeviceConnector *old = field;
    // The field changes before the old object is deleted, so code that runs during the deletion
    // never finds a dying transport in it.
    field = connector;
    if (old && old != connector) {
        // The old link closes with its object; none of its signals may reach anyone on the way.
        old->disconnect();
        delete old;
    }
}

void ConnectionController::set_active_connector(DeviceConnector *connector, CONNECTION_TYPE kind)
{
    replace_transport(active_connector, connector);
    // Without a transport the kind is 0 whatever was passed: set_active_connector(nullptr, TCP)
    // leaves 0, so nothing later takes the empty field for a kept TCP link.
    active_kind = connector ? kind : static_cast<CONNECTION_TYPE>(0);
}

// Returns false in one case: a kept transport and an invalid address. connect_ then stops before
// saving or opening.
bool ConnectionController::build_tcp_transport()
{
    const QString ip = panel->get_ip();
    const uint16_t port = static_cast<uint16_t>(panel->get_port());
    QHostAddress address;
    const bool valid = address.setAddress(ip);
    // disconnect_ leaves a TCP transport in place, so a reconnect finds it here and gives it the
    // new address instead of building another.
    auto *kept = active_kind == TCP ? qobject_cast<TCP_HDLC_Connector *>(active_connector) : nullptr;
    if (kept) {
        // Drops the wiring of the previous connect. wire_and_open_active connects everything
        // again, and with the old connections left each frame would be delivered twice.
        kept->disconnect();
        if (!valid) {
            panel->wrong_ip_address();
            return false;
        }
        kept->set_connection_parameters(ip, port);
        return true;
    }
    if (!valid) {
        panel->wrong_ip_address();
        // Removes a transport of another kind left from before; wire_and_open_active then finds
        // null and opens nothing.
        set_active_connector(nullptr, TCP);
        return true; // the parameters are still saved
    }
    set_active_connector(new TCP_HDLC_Connector(ip, port), TCP);
    return true;
}

bool ConnectionController::build_meter_transport(CONNECTION_TYPE kind)
{
    const QString port_name = panel->get_current_port_name();
    switch (kind) {
    case NBFIV4_TYPE2_GROUP:
        // Announced before the modem is built, so listeners know the current meter before anything
        // can arrive from it.
        emit sgn_current_exchange_meter_number_changed(panel->get_meter_number());
        emit sgn_group_meter_connecting(panel->get_meter_number());
        [[fallthrough]];
    case NBFIV4_TYPE2: { // NB-Fi v4 USB modem, type 2
        auto *modem = new RadioFastDL_HDLC_Connector(port_name, 115200);
        if (nbfiv4_waits)
            modem->set_wait_periods(nbfiv4_waits->first_answer_ms, nbfiv4_waits->exchange_wait_ms,
                                    nbfiv4_waits->watchdog_ms);
        set_active_connector(modem, kind);
        return true;
    }
    case NBFIV4_TYPE1: // NB-Fi v4 USB modem, type 1: a plain serial line
        // The last two arguments are parity and stop bits, as the SERIAL_OTHER case shows: fixed
        // here at 0 and 1, with the speed still taken from the panel.
        set_active_connector(
            new SerialOpto_RS485_DongleConnector(port_name, static_cast<int>(panel->get_current_baudrate()), 0, 1),
            kind);
        return true;
    case SERIAL:
        // Kept for save_connection_params. Kinds that don't set it, such as the optical port at
        // 9600, save the speed of the last serial link, or the initial 9600.
        serial_baudrate = panel->get_current_baudrate();
        set_active_connector(new SerialOpto_RS485_DongleConnector(port_name, static_cast<int>(serial_baudrate), 0, 1),
                             kind);
        return true;
    case OPTICAL_PORT:
        set_active_connector(new SerialOpto_RS485_DongleConnector(port_name, 9600, 0, 1), kind);
        return true;
    case SERIAL_OTHER:
        serial_baudrate = panel->get_current_baudrate();
        set_active_connector(new SerialOpto_RS485_DongleConnector(port_name, static_cast<int>(serial_baudrate),
                                                                  panel->get_parity(), panel->get_stop_bits()),
                             kind);
        return true;
    case TCP:
        return build_tcp_transport();
    case NBFI_SERVER: // meter through the cloud NB-Fi service
        set_active_connector(new QNBFiConnector(conn_path, api_key), kind);
        return true;
    case NBFIV5: {
        auto *modem = new NBFiv5_Serial_Connector(port_name);
        set_active_connector(modem, kind);
        // Connected here because this signal belongs to the v5 modem class alone, and before
        // restore_mode so that a change reported during that call is not missed. The later wiring
        // only adds connections, so this one stays.
        connect(modem, &NBFiv5_Serial_Connector::connector_mode_changed, this,
                &ConnectionController::set_display_work_mode);
        if (display_work_mode == DLMS_HDLC_MODE)
            modem->restore_mode(DLMS_HDLC_MODE);
        return true;
    }
    default:
        return true;
    }
}

// Replaces the link of the same kind and leaves the other side links and the meter transport as
// they are. disconnect_ later closes them together.
void ConnectionController::build_side_transport(CONNECTION_TYPE kind)
{
    switch (kind) {
    case REMOTE_DISPLAY:
        replace_transport(display_connector, new DisplaySerialConnector(panel->get_current_port_name()));
        break;
    case LX520_SERIAL:
        replace_transport(lx520_serial_connector, new LX520SerialConnector(panel->get_current_port_name()));
        break;
    case LX520_TCP:
        replace_transport(lx520_tcp_connector,
                          new TCP_LX520_connector(panel->get_ip(), static_cast<uint16_t>(panel->get_port())));
        break;
    case NBFI_MODULE:
        replace_transport(nbfi_module_connector, new NBFiModuleConnector(conn_path, api_key));
        break;
    default:
        break;
    }
}

void ConnectionController::connect_(bool new_link)
{
    // The window learns of the connect first (it ends there what is left of the last link), then the new link has
    // its number.
    emit signal_current_client_addr_changed(panel->get_client_auth_type());
    if (new_link)
        ++link_count;
    emit signal_physical_server_address_changed(panel->get_physical_server_address());

    const CONNECTION_TYPE kind = panel->get_connection_type();
    connect_kind = kind;
    // Comes before the build, which for a group connect already announces the meter number read
    // from the panel.
    prepare_group_run(kind);
    if (is_meter_link(kind)) {
        if (!build_meter_transport(kind))
            return;
    } else {
        build_side_transport(kind);
    }

    // After the build, which may have updated serial_baudrate, and before the opening, so the
    // parameters are kept even if the device never answers.
    save_connection_params();

    // Only the transport built (or kept) for this connect is opened: a TCP meter transport kept from before must not
    // reopen behind a side link.
    if (is_meter_link(kind))
        wire_and_open_active();
    else
        wire_and_open_side(kind);
}

void ConnectionController::wire_and_open_active()
{
    DeviceConnector *c = active_connector;
    // Null after an invalid IP address: the connect ends here with its parameters saved.
    if (!c)
        return;
    connect(c, &DeviceConnector::signal_connect, this, &ConnectionController::signal_connect);
    // Goes through a slot of its own instead of being relayed directly, so that the end of the
    // link is passed on with its number.
    connect(c, &DeviceConnector::signal_disconnect, this, &ConnectionController::meter_link_closed);
    connect(c, &DeviceConnector::signal_HDLC_from_device, this, &ConnectionController::data_recieved);
    connect(c, &DeviceConnector::signal_pseudo_HDLC_TERVO5_from_device, this,
            &ConnectionController::data_recieved_pseudo_HDLC_TERVO5_from_device);
    connect(c, &DeviceConnector::signal_read_data, this, &ConnectionController::data_recieved_on_signal_read_data);
    connect(c, &DeviceConnector::signal_timeout_disconnect_start, this, &ConnectionController::timer_disconnect_start);
    connect(c, &DeviceConnector::error_occured, panel, &DeviceConnectorWgt::connector_errors_occured);
    connect(c, &DeviceConnector::error_occured, this, &ConnectionController::error_occured);
    c->enable_log_exchange(log_exchange_enabled);
    // Address, passwords and modem number are handed over before the opening, so the transport has
    // them from its first exchange.
    c->set_client_addr(panel->get_client_auth_type());
    c->set_passwords(panel->get_password().toLocal8Bit(), panel->get_service_password().toLocal8Bit());
    c->set_modem_id(panel->get_meter_number());
    // Must precede the opening: a transport that fails inside connect_to_device resets the flag
    // through meter_link_closed, and setting it afterwards would mark a dead link as open.
    meter_link_open = true;
    c->connect_to_device();
    if (display_work_mode == DLMS_HDLC_MODE) {
        // Reads the field again instead of using c, since the opening may already have ended in a
        // disconnect that emptied it. The cast then gives null and only the log line follows.
        if (auto *modem = qobject_cast<NBFiv5_Serial_Connector *>(active_connector))
            modem->switch_to_mode(DLMS_HDLC_MODE);
        else
            qCDebug(lcConnection) << "Can't dynamic cast!";
    }
}

void ConnectionController::wire_and_open_side(CONNECTION_TYPE kind)
{
    // Only the side link built for this connect is wired and opened: one kept open from an earlier connect already
    // has its connections, and wiring it again would deliver each of its answers twice.
    if (kind == REMOTE_DISPLAY && display_connector) {
        // The static casts in this method rely on build_side_transport being what fills each
        // field, with exactly this class.
        auto *c = static_cast<DisplaySerialConnector *>(display_connector);
        c->disconnect(this);
        connect(c, &DisplaySerialConnector::data_from_display_recieved, this,
                &ConnectionController::data_from_display_recieved);
        connect(c, &DisplaySerialConnector::display_connected, this, &ConnectionController::display_connected);
        connect(c, &DeviceConnector::signal_disconnect, this, &ConnectionController::display_disconnected);
        c->connect_to_device();
    }
    if (kind == LX520_SERIAL && lx520_serial_connector) {
        auto *c = static_cast<LX520SerialConnector *>(lx520_serial_connector);
        c->disconnect(this);
        // Answers of all the side links leave through this one signal, so a receiver cannot tell
        // from the signal which device sent them.
        connect(c, &LX520SerialConnector::data_from_lx520_recieved, this,
                &ConnectionController::data_from_display_recieved);
        connect(c, &LX520SerialConnector::display_connected, this, &ConnectionController::lx520_connected);
        connect(c, &DeviceConnector::signal_disconnect, this, &ConnectionController::lx520_disconnected);
        connect(c, &DeviceConnector::error_occured, panel, &DeviceConnectorWgt::connector_errors_occured);
        connect(c, &DeviceConnector::error_occured, this, &ConnectionController::error_occured);
        c->enable_log_exchange(log_exchange_enabled);
        c->connect_to_device();
    }
    if (kind == LX520_TCP && lx520_tcp_connector) {
        auto *c = static_cast<TCP_LX520_connector *>(lx520_tcp_connector);
        c->disconnect(this);
        connect(c, &DeviceConnector::signal_read_data, this, &ConnectionController::data_from_display_recieved);
        connect(c, &TCP_LX520_connector::lx520_connected, this, &ConnectionController::lx520_connected);
        connect(c, &DeviceConnector::signal_disconnect, this, &ConnectionController::lx520_disconnected);
        connect(c, &DeviceConnector::error_occured, panel, &DeviceConnectorWgt::connector_errors_occured);
        connect(c, &DeviceConnector::error_occured, this, &ConnectionController::error_on_connect);
        c->enable_log_exchange(log_exchange_enabled);
        c->connect_to_device();
    }
    if (kind == NBFI_MODULE && nbfi_module_connector) {
        auto *c = static_cast<NBFiModuleConnector *>(nbfi_module_connector);
        c->disconnect(this);
        connect(c, &NBFiModuleConnector::module_connected, this, &ConnectionController::nbfi_module_connected);
        connect(c, &DeviceConnector::signal_disconnect, this, &ConnectionController::nbfi_module_disconnected);
        connect(c, &DeviceConnector::signal_HDLC_from_device, this, &ConnectionController::data_from_display_recieved);
        connect(c, &DeviceConnector::packet_delivered_to_device, this,
                &ConnectionController::packet_delivered_to_device_via_nbfi);
        c->set_modem_id(panel->get_meter_number());
        c->enable_log_exchange(log_exchange_enabled);
        c->connect_to_device();
    }
}

void ConnectionController::save_connection_params()
{
    ConnectionMeterParams params;
    params.device_type = panel->get_choosed_device_type();
    params.connection_type = panel->get_connection_type();
    params.ModemID = panel->get_meter_number();
    params.ClientAddr = panel->get_client_auth_type();
    params.IsNoAddress = panel->is_checked_no_address();
    params.ServerAddrPhysical = static_cast<uint16_t>(panel->get_physical_server_address());
    params.Password = panel->get_password();
    params.ServicePassword = panel->get_service_password();
    params.ip = panel->get_ip();
    params.port = static_cast<uint16_t>(panel->get_port());
    params.stop_bits = panel->get_stop_bits();
    params.parity = panel->get_parity();
    // Returned as set_connection_params delivered it, so that saving a connect does not reset the
    // number to 0.
    params.connect_attempts_number = connect_attempts_number;
    params.rs485_baudrate = serial_baudrate;
    emit signal_save_connection_parameters(params);
}

// ---------------------------------------------------------------------------------------------------------------
// Disconnect

void ConnectionController::wait_in_event_loop(int msec)
{
    // Waits without freezing the interface: timers, port data and clicks are still handled. A
    // caller must therefore check its pointers again afterwards.
    if (msec <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
}

bool ConnectionController::can_release_meter_link() const
{
    // Someone has to be connected to signal_release_link, or nobody would call link_released and
    // each disconnect would wait the full second for nothing.
    const DeviceConnector *c = active_connector;
    return c && c->is_connected() &&
           isSignalConnected(QMetaMethod::fromSignal(&ConnectionController::signal_release_link));
}

void ConnectionController::release_meter_link()
{
    if (!can_release_meter_link())
        return;
    // Set before the emit because a directly connected client may answer inside it. link_released
    // then clears the flag and no waiting loop is entered.
    release_pending = true;
    emit signal_release_link();
    if (release_pending) {
        QEventLoop loop;
        release_loop = &loop;
        // Limits the wait to 1000 ms for a meter that stays silent. With the loop as context
        // object, the timer is dropped if an earlier answer ends the loop first.
        QTimer::singleShot(release_wait_ms, &loop, &QEventLoop::quit);
        loop.exec();
        // The loop is a local object; a late link_released must not find a pointer to it.
        release_loop = nullptr;
    }
    release_pending = false;
}

// Serves both the planned disconnect, whose loop it ends, and the group step. An answer that comes
// after the wait has run out, with no step pending, has no effect.
void ConnectionController::link_released()
{
    release_pending = false;
    if (release_loop)
        release_loop->quit();
    // The group step goes on from the event loop, not inside the DLMS client's call.
    if (group_release_pending)
        group_release_timer->start(0);
}

void ConnectionController::disconnect_()
{
    // The transport's own signal_disconnect comes back here through the main window; the outer run does the work.
    if (disconnecting)
        return;
    // The guard also covers the event loops run below: a second disconnect arriving during the
    // release or the v5 pause returns at once.
    disconnecting = true;

    // A planned disconnect frees the meter at once (an optical probe or RS-485 meter would otherwise keep the
    // association until its inactivity time-out); a lost link is closed without it. A group step waiting for the
    // release of its meter has sent the DISC already and ends here.
    if (group_release_pending)
        cancel_group_release();
    else
        release_meter_link();

    // Cleared after the release, not before: the meter's answer to the DISC arrives through
    // data_recieved, which sets the flag to true.
    connected = false;
    meter_link_open = false;
    panel->set_connected(false);
    // A disconnect ends a group run as "Стоп" does: a list run again starts from its first meter.
    end_group_run();

    if (DeviceConnector *c = active_connector) {
        qCDebug(lcConnection) << "ConnectionController::disconnect_()...";
        // Cut after the release, which still needed these signals, and before the closing, so that
        // a last frame cannot show the link as connected again.
        disconnect(c, &DeviceConnector::signal_HDLC_from_device, this, &ConnectionController::data_recieved);
        disconnect(c, &DeviceConnector::signal_read_data, this,
                   &ConnectionController::data_recieved_on_signal_read_data);
        // Copied because closing can run slots that change active_kind.
        const CONNECTION_TYPE kind = active_kind;
        c->disconnect_from_device();
        // A TCP transport stays for the next connect; the others are released. The comparison
        // covers a closing whose signals have already replaced the transport.
        if (kind != TCP && active_connector == c) {
            if (kind == NBFIV5)
                wait_in_event_loop(nbfiv5_wait_before_release_ms);
            // Checked again after the pause: a connect made meanwhile would have deleted c through
            // replace_transport.
            if (active_connector == c) {
                active_connector = nullptr;
                active_kind = static_cast<CONNECTION_TYPE>(0);
                c->disconnect(this);
                // Deletion is deferred because this call may have started from one of the
                // transport's own signals, with its code still on the stack.
                c->deleteLater();
            }
        }
        // The next NB-Fi v5 link starts in AT command mode instead of having the old mode
        // restored.
        display_work_mode = 0;
        retry_passes = 0;
    }

    if (DeviceConnector *c = display_connector) {
        // Emptied first, so that requests made while the link closes no longer reach it. The
        // controller is detached only after the closing, which lets display_disconnected still go
        // out.
        display_connector = nullptr;
        c->disconnect_from_device();
        c->disconnect(this);
        delete c;
    }
    DeviceConnector **later[] = {&lx520_serial_connector, &lx520_tcp_connector, &nbfi_module_connector};
    for (DeviceConnector **field : later) {
        if (DeviceConnector *c = *field) {
            c->disconnect_from_device();
            *field = nullptr;
            // Deferred like the meter transport, in case the disconnect began in a signal of this
            // very link.
            c->deleteLater();
        }
    }

    // No service right outlives its connection, whatever link it came with.
    panel->clear_service_flags();
    // The repeating watchdog would otherwise go on expiring with no link to watch.
    disconnect_timer->stop();
    panel->update_buttons();
    // Reset last, so that signals raised anywhere in the teardown, the panel updates included,
    // cannot start a second one.
    disconnecting = false;
}
