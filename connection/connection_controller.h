#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "connection/connection_meter_params.h"
#include "connection/meter_number_didazadurare_wgt.h"
#include "core/common_types.h"

class DeviceConnector;
class DeviceConnectorWgt;
class MeterLicenseDownloader;
class QEventLoop;
class QTimer;
class WidgetDisplayScanner;

// The one object through which the rest of the program reaches a device. For every connect it reads the connection
// panel, builds the transport of the chosen link kind, wires it and opens it; it relays frames both ways between the
// DLMS client and that transport, runs the connection watchdog, saves the connection parameters, carries the side
// links (remote display, LX520, NB-Fi module) and walks the meter list of a group reading.
class ConnectionController : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionController(DeviceConnectorWgt *panel, QObject *parent = nullptr);
    ~ConnectionController() override;

    // Group reading: load a meter list (also connected to the meter-list dialog).
    void set_list_meters(const std::vector<uint32_t> &meters);

    // Pauses of an NB-Fi v5 disconnect: before the link is closed (pages stop reading) and before the transport is
    // released. Settable so that tests need not wait.
    void set_nbfiv5_disconnect_waits(int before_close_ms, int before_release_ms);
    // Waits of every NB-Fi v4 modem link built from now on (first answer, one modem command, the watchdog), so that
    // tests need not wait the modem's own.
    void set_nbfiv4_waits(int first_answer_ms, int exchange_wait_ms, int watchdog_ms);
    // Longest wait for the meter's answer to the DISC that ends a planned disconnect.
    static constexpr int release_wait_ms = 1000;

    // What tests and the main window may look at.
    DeviceConnector *get_active_connector() const { return active_connector; }
    DeviceConnector *get_lx520_tcp_connector() const { return lx520_tcp_connector; }
    DeviceConnector *get_lx520_serial_connector() const { return lx520_serial_connector; }
    DeviceConnector *get_display_connector() const { return display_connector; }
    DeviceConnector *get_nbfi_module_connector() const { return nbfi_module_connector; }
    int get_display_work_mode() const { return display_work_mode; }
    QTimer *get_disconnect_timer() const { return disconnect_timer; }
    uint16_t get_retry_passes() const { return retry_passes; }
    // The meter a group reading is trying now (connecting, reading or letting go of it); 0 outside a run.
    uint32_t group_meter() const;
    MeterNumberDidazadurareWgt *meter_list_dialog() { return &meter_didazadurare; }
    WidgetDisplayScanner *scanner_window() const { return display_scanner_window; }
    // Every connect asked for numbers the link it starts (1, 2, ...); the number of the latest one, and of the last meter link
    // reported closed (0: none yet). The end of a link is told with its number, so that an end told late cannot
    // close the link of a connect made meanwhile.
    quint64 link_number() const { return link_count; }
    quint64 last_closed_link() const { return closed_link; }

signals:
    void signal_disconnecting_on_nbfiv5();
    void signal_save_connection_parameters(const ConnectionMeterParams &params);
    void signal_current_client_addr_changed(uint32_t cl_addr);
    void signal_physical_server_address_changed(int physical_address);
    void sgn_meter_numbers_loaded(const std::vector<uint32_t> &meters);
    void sgn_current_exchange_meter_number_changed(uint32_t meter);
    // A group reading opens the link to this meter now.
    void sgn_group_meter_connecting(uint32_t meter);
    void signal_connect(uint32_t client, QByteArray pass);
    // The meter link numbered `link` closed (lost, or closed by a disconnect); without a number, the current one.
    void signal_disconnect(quint64 link = 0);
    // The open link is about to be closed on purpose (the engineer's "Отключить" or the program's own disconnect),
    // before the signal_disconnect that follows; a link lost by itself gives only signal_disconnect.
    void signal_closing_on_purpose();
    void signal_HDLC_from_device(const QByteArray &data);
    // A planned disconnect of an open meter link: the DLMS client ends its HDLC link (DISC) and answers with
    // link_released(). Connect it directly: the transport is closed after the answer or release_wait_ms.
    void signal_release_link();
    void signal_pseudo_HDLC_TERVO5_from_device(const QByteArray &data);
    void signal_read_data(const QByteArray &data);
    void sgn_timer_disconnect_timeout();
    void sgn_no_connection_with_meters(const std::vector<uint32_t> &meters);
    void sgn_end_of_read_meters();
    void error_occured();
    void data_from_display_recieved(const QByteArray &data);
    void display_connected();
    void display_disconnected();
    void lx520_connected();
    void lx520_disconnected();
    void nbfi_module_connected();
    void nbfi_module_disconnected();
    void packet_delivered_to_device_via_nbfi(uint modem_id, const QByteArray &payload, const QString &dl_tag);

public slots:
    void show_meter_didazadurare();
    void show_scan_meter();
    void read_data();
    void slot_HDLC_to_device(const QByteArray &data);
    void send_TERVO5_pseudo_HDLC_to_device(const QByteArray &data);
    void request_display_data(const QByteArray &data);
    void request_lx520_data(const QByteArray &data);
    void request_nbfi_module_data(const QByteArray &data);
    void btnConnectToDeviceClicked(bool checked);
    void slot_disconnect();
    // The window's end of the link numbered `link` (0: the current one): the link is closed as by slot_disconnect,
    // unless a connect has started a newer link since; that link is not the one that ended.
    void close_link(quint64 link);
    void slot_disconnect_socket();
    void slot_connect_socket_tcp();
    void timer_disconnect_start(int interval_msec);
    void stop_timer_disconnect();
    void connect_next_meter();
    // The identity reader gave up on the meter being read (no answer): the coming end of its read counts the meter
    // as failed, so it is tried again in the next pass instead of being reported as read.
    void current_meter_given_up();
    // The stop action: a group reading ends (both queues emptied) and a connect still waiting for its link is
    // called off; an open link stays. Returns whether a group reading was under way.
    bool stop_connecting();
    void enable_log_exchange(bool enable);
    void set_rabbit_connection_params(QString conn_path, QString api_key);
    void set_authorized(bool is_auth);
    void set_license_folder(QString folder_path);
    // The device-key downloader of the display scanner window.
    void set_license_downloader(std::shared_ptr<MeterLicenseDownloader> downloader);
    bool is_connected() const;
    void set_connection_params(const ConnectionMeterParams &params);
    // The DLMS client's answer to signal_release_link.
    void link_released();

private slots:
    void data_recieved(const QByteArray &data);
    void data_recieved_pseudo_HDLC_TERVO5_from_device(const QByteArray &data);
    void data_recieved_on_signal_read_data(const QByteArray &data);
    void connecting_to_meter_timeout();
    // The meter a group reading leaves answered its release, or its time ran out: the step goes on.
    void group_release_ended();
    // Mode of the NB-Fi v5 USB modem link (the modem transport's DisplayConnectorMode): 0 AT command mode,
    // 1 DLMS/HDLC (dongle) mode.
    void set_display_work_mode(int m);
    void error_on_connect(QString error_text);
    // The active transport closed its link (lost, or closed by a disconnect).
    void meter_link_closed();

private:
    // `new_link`: a connect asked for (the panel, a reconnect) starts a link with a number of its own; the group
    // reading's step to the next meter goes on with the run's link, so that the end of a link lost meanwhile ends
    // the run.
    void connect_(bool new_link);
    void disconnect_();
    // Sends the DISC of a planned disconnect through the DLMS client and waits for its answer, at most
    // release_wait_ms; nothing when the link is already lost.
    void release_meter_link();
    // Whether the open meter link can be released through the DLMS client.
    bool can_release_meter_link() const;
    void save_connection_params();
    // Builds the transport of a meter link kind into active_connector; false when none was built.
    bool build_meter_transport(CONNECTION_TYPE kind);
    bool build_tcp_transport();
    // Builds the transport of a side link kind into its own field.
    void build_side_transport(CONNECTION_TYPE kind);
    void wire_and_open_active();
    void wire_and_open_side(CONNECTION_TYPE kind);
    void set_active_connector(DeviceConnector *connector, CONNECTION_TYPE kind);
    static void replace_transport(DeviceConnector *&field, DeviceConnector *connector);
    static bool is_meter_link(CONNECTION_TYPE kind);
    static void wait_in_event_loop(int msec);

    // Group reading
    bool connect_to_meter_from_queue();
    // The second half of connect_next_meter, once the meter left is released: counts it read or failed and
    // connects the next one (or ends the pass).
    void finish_group_step();
    void cancel_group_release();
    // Called at every connect: outside group reading the group grid is told that no meter of it is being read; a
    // group connect with nothing queued runs the last list again.
    void prepare_group_run(CONNECTION_TYPE kind);
    void process_failed_connect_meters();
    // Every end of a group run but its own finish (a disconnect, a lost link, "Стоп"): nothing stays queued for a
    // later run. Returns whether a run was under way.
    bool end_group_run();
    static void clear_queue(std::queue<uint32_t> &queue);

    DeviceConnectorWgt *panel;
    bool connected = false;
    QString conn_path;
    QString api_key;
    DeviceConnector *active_connector = nullptr;
    DeviceConnector *display_connector = nullptr;
    DeviceConnector *lx520_serial_connector = nullptr;
    DeviceConnector *lx520_tcp_connector = nullptr;
    DeviceConnector *nbfi_module_connector = nullptr;
    int display_work_mode = 0;
    MeterNumberDidazadurareWgt meter_didazadurare;
    std::vector<uint32_t> list_meters;
    std::queue<uint32_t> pending_meters;
    std::queue<uint32_t> failed_meters;
    QTimer *disconnect_timer = nullptr;
    uint16_t connect_attempts_number = 0;
    uint16_t retry_passes = 0;
    bool log_exchange_enabled = false;
    uint32_t serial_baudrate = 9600;

    // The link kind the active transport was built for, and the kind of the last connect: a disconnect or a
    // watchdog expiry follows the link that is open, not what the panel shows by then.
    CONNECTION_TYPE active_kind = static_cast<CONNECTION_TYPE>(0);
    CONNECTION_TYPE connect_kind = static_cast<CONNECTION_TYPE>(0);
    bool current_meter_failed = false;
    // Group reading goes one step at a time: a step runs from connect_next_meter until the next meter's connect
    // has been made (the release of the meter left, without a nested event loop, included); a call that comes
    // meanwhile (a watchdog expiry, a late end of a read) starts no second step.
    bool group_step_running = false;
    bool group_release_pending = false;
    QTimer *group_release_timer = nullptr;
    bool disconnecting = false;
    // A meter link was opened and has not been closed since (by a disconnect or by the transport): only such a
    // link is closed on purpose.
    bool meter_link_open = false;
    quint64 link_count = 0;
    quint64 closed_link = 0;
    bool release_pending = false;
    QEventLoop *release_loop = nullptr;
    int nbfiv5_wait_before_close_ms = 1800;
    int nbfiv5_wait_before_release_ms = 1500;
    struct NbfiV4Waits
    {
        int first_answer_ms;
        int exchange_wait_ms;
        int watchdog_ms;
    };
    // Unset: the modem link's own.
    std::optional<NbfiV4Waits> nbfiv4_waits;

    // The one display scanner window of the run, without parent; deleted with the controller.
    WidgetDisplayScanner *display_scanner_window = nullptr;
};
