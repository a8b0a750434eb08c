#pragma once

// The LX520 adapter's tab (the ZEP-1 modem): reads the adapter's settings and state, shows them in the settings
// form, the connection information box and three labels, writes the edited settings back, resets the adapter to
// its defaults, offers newer adapter firmware from the update archive and runs the adapter's firmware update.
// Over the serial link it speaks the adapter's AT commands; over TCP it uses the framed protocol object.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "firmware/firmware_lx520_updater.h"
#include "firmware/lx520_tcp_protocol.h"
#include "server/at_command_tables.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QWidget>

#include <functional>

class LX520FieldsWgt;
struct Settings_External_Module;
class QLabel;
class QPushButton;
class QTimer;
class ZEP_Info;

class LX520Wgt : public QWidget
{
    Q_OBJECT
public:
    // How long a request of a read, write or reset waits for the adapter's answer before the exchange ends.
    static constexpr int DEFAULT_ANSWER_MS = 30000;

    // What "Стоп" ended.
    enum class Stopped
    {
        Nothing,
        Read, // a read, or a reset with the read after it
        Write,
        Update
    };
    // "Стоп": the running read, write or firmware update ends; the link stays. The answer of the request in flight
    // is owed and dropped when it comes.
    Stopped stop_exchange();

    explicit LX520Wgt(QWidget *parent = nullptr);
    ~LX520Wgt() override;

    void set_answer_timeout_ms(int ms);
    int answer_timeout_ms() const;

    void set_use_tcp_connection(bool tcp);
    void clear();
    void check_update_zep_firmware();
    void start_update_fw(QStringView path);
    void remove_zep_updates_folder();

    // For tests and the main window.
    LX520FieldsWgt *fields() const { return fields_wgt; }
    ZEP_Info *info_box() const { return info; }
    tcp_zep1::LX520_TCP_Protocol *tcp_protocol() const { return protocol; }
    Firmware_LX520_Updater &serial_updater() { return updater; }
    Version_Communication_Soft get_version() const { return version; }
    QString version_text() const;
    QString frequency_plan_text() const;
    QString zep_number_text() const;
    bool is_queue_running() const { return queue_running; }
    bool is_updating() const { return is_fw_updating; }
    QPushButton *read_button() const { return btn_read; }
    QPushButton *write_button() const { return btn_write; }
    QPushButton *reset_button() const { return btn_reset; }
    // Path of the folder the archive is extracted into.
    static QString zep_updates_folder_path();

public slots:
    void set_suggest_firmware_if_exist(bool on);
    void data_from_lx520_read(const QByteArray &data);
    void lx520_disconnected();
    // The engineer closes the link (disconnect, or the window closing): the disconnect that follows says so.
    void connection_closing();
    // "Стоп": a running firmware update ends, told as stopped.
    void stop_update();
    void lx520_connected();
    void read_lx520_info();
    void update_fw_file_choosed(const QString &file_path);
    void set_zep_number(uint32_t number);
    void set_frequency_range(FrequencyRangeCountry range);
    void btn_write_clicked();
    void btn_reset_to_default_clicked();
    void write_data_to_lx520_on_update_fw_via_serial(const QByteArray &data);
    void firmwaring_complete(bool ok, int error_code);
    void set_device_info(const tcp_zep1::CDeviceInfo &dev_info);
    void set_sim_settings(LX520_TCP_Requests sim, const QString &apn, const QString &login, const QString &password,
                          int auth_type, int network_type);
    void set_nbfi_params(const NBFi_Parameters &params);
    void set_zep_module_state(const ZEP_Module_State &state);

signals:
    void request_lx520_data(const QByteArray &data);
    void progress_changed(int progress);
    void disconnect_from_lx520();
    void clear_fw_update_log();
    void add_text_to_log_update(const QString &line);
    void sgn_enable_update_fw_button(bool enabled);
    void ZEP_firmwaring_start_stop(bool running);
    void start_zep_fw_update_on_user_answer(const QString &file);

private:
    using Request = QPair<RequestsLX520, QByteArray>;

    void create_buttons(QLayout *layout);
    // Every request of the tab leaves here, over either link; the answer time runs from here.
    void send_request(const QByteArray &bytes);
    void answer_missing();
    // Ends the running read, write or reset: the answer of its request in flight is owed, nothing more is sent.
    void abandon_exchange();
    // Over TCP, while the answer of an abandoned request is still owed, an exchange waits for it (and drops it)
    // before its first request; true when `start` has been put off. Over the serial link the answers repeat their
    // command, so an exchange starts at once and an owed answer is known by its echo.
    bool wait_out_owed_answer(std::function<void()> start);
    // The answer of the serial request in flight.
    void take_serial_answer(const QByteArray &data);
    void start_read();
    void start_write_tcp();
    bool firmware_file_acceptable(const QString &path) const;
    bool gate(int minor) const; // 1.<minor> and later
    QByteArray read_request(RequestsLX520 row) const;
    void append_read(RequestsLX520 row);
    void read_info();
    void read_next_info();
    void handle_serial_reply(RequestsLX520 row, const QByteArray &data);
    void set_current_version(const QString &text);
    void enable_update_fw_button();
    void log_lx520(const QByteArray &bytes, const QString &label) const;
    void read_info_tcp();
    void read_next_info_tcp();
    void write_parameters_via_tcp();
    void write_next_data_tcp();
    void tcp_answer_complete(bool crc_ok, int result);
    bool write_allowed(const Settings_External_Module &sim1, const Settings_External_Module *sim2);
    void end_of_write();
    static QString tcp_refusal_text(LX520_TCP_Requests block, bool crc_ok, int result);
    void set_queue_running(bool running);

    tcp_zep1::LX520_TCP_Protocol *protocol = nullptr;
    Firmware_LX520_Updater updater;
    LX520FieldsWgt *fields_wgt = nullptr;
    ZEP_Info *info = nullptr;
    QLabel *lbl_version = nullptr;
    QLabel *lbl_plan = nullptr;
    QLabel *lbl_number = nullptr;
    QPushButton *btn_write = nullptr;
    QPushButton *btn_reset = nullptr;
    QPushButton *btn_read = nullptr;
    QTimer *answer_timer = nullptr;
    // Answers owed to requests given up, on either link.
    OwedAnswers *owed = nullptr;

    QList<Request> request_queue;
    QList<LX520_TCP_Requests> tcp_queue;
    bool use_tcp = false;
    bool is_connected = false;
    bool is_writing = false;
    bool write_failed = false;
    QStringList refused_blocks; // what the adapter refused in the running TCP write
    bool reread_after_queue = false;
    bool read_by_button = false;
    bool queue_running = false;
    Version_Communication_Soft version;
    bool suggest_fw = false;
    bool fw_check_pending = true;
    bool fw_update_over_tcp = false;
    bool is_fw_updating = false;
    bool link_closing = false;
    int zep_type = ZEP_1;
};
