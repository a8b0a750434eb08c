#pragma once

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "firmware/firmware_commands.h"
#include "firmware/firmware_packets.h"
#include "firmware/soft_update_struct.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <deque>
#include <memory>
#include <string>

class OwedAnswers;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTimer;

// Firmware update page: the meter firmware tab (device type 0) and the NB-Fi module firmware tab (device type 3).
// It writes a whole image by the block protocol (block mode), or by the indexed write protocol (bootloader and
// Kestorfix modes, with a resume of an interrupted transfer), or only the changed regions (differential update),
// one command in flight at a time, each sent from the answer to the previous one.
class widget_update_fw : public QWidget
{
    Q_OBJECT
public:
    enum log_types
    {
        log_ordinary = 0,
        log_error = 1,
    };
    enum Current_Bootloader_Action
    {
        reset_update_index = 0,
        clear_update_area = 1,
        write_header = 2,
        write_block = 3,
        write_end_byte = 4,
        apply_update = 5,
        restart_device = 6,
        request_need_index = 7,
        check_comparing_crc = 8,
        request_stored_header = 9,
    };
    // Update modes.
    enum
    {
        mode_bootloader = 0,
        mode_block = 1,
        mode_kestorfix = 2,
    };
    // How long the page waits, once the NB-Fi module was told to apply its image and restart, before it lets the
    // link go.
    static constexpr int nbfi_reboot_wait_ms = 3000;

    explicit widget_update_fw(DeviceTypes device_type, QWidget *parent = nullptr);
    ~widget_update_fw() override;

    DeviceTypes get_device_type() const { return device_type; }
    int get_tab_position() const { return tab_position; }
    bool transmitt() const { return transmitting; }

    // Removes the image files of the folder "updates" in the update folder, then the folder when it is empty.
    static void remove_updates_folder();

    // State, for the window and the tests.
    int get_update_mode() const { return update_mode; }
    Current_Bootloader_Action get_current_bootloader_action() const { return current_bootloader_action; }
    uint16_t get_index_bootloader() const { return index_bootloader; }
    uint32_t get_block_index() const { return block_index; }
    uint32_t get_bootloader_address() const { return bootloader_address; }
    MicrocontrollerTypes get_controller() const;
    QString log_text() const;
    int progress() const;
    // How long a command of the update may go unanswered before the page treats it as missing.
    void set_answer_time_ms(int ms);
    int answer_time_ms() const;

public slots:
    void set_last_path_to_fw_files(const QString &folder);
    void data_from_meter_recieved(const QVariant &data);
    void data_from_meter_recieved_byte_array(const QByteArray &data);
    void slot_read_empty_data_tervo5();
    void no_answer_from_meter();
    // The DLMS client dropped the answer to a command given up on the meter's link (signal_abandon_request), or
    // stopped waiting for it: that answer is no longer owed. Other pages' abandoned requests end here too; with
    // nothing owed to the client it is ignored.
    void abandoned_request_ended();
    // The DLMS client could not carry a command (the meter refused it, or it could not be built).
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void packet_delivered_to_device_via_nbfi(unsigned int modem_id, const QByteArray &payload, const QString &dl_tag);
    void slot_disconnect();
    // The engineer closes the link (disconnect, or the window closing): the disconnect that follows says so.
    void connection_closing();
    void slot_stop_reading();
    void proceed_firmwaring();
    void set_meter_detected(bool is_tandor_meter);
    void update_fw_emmidiatley(const QString &fname_wf, bool is_user_agreed);
    void update_fw_differencial(const QString &fname_old_fw, const QString &fname_new_fw, bool is_user_agreed);
    void set_tab_position(int position) { tab_position = position; }
    void set_meter_number(const QByteArray &sn);
    void set_version_communication_soft_raw(const QByteArray &ver_raw);
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types meter);
    void set_crc_bootloader(const QByteArray &crc);
    void set_using_service_password_update_fw(bool is_use);
    void set_using_service_password_update_fw_metering_chip(bool is_use);
    void btn_file_fw_update_clicked();
    void btn_bootloader_update_clicked();

signals:
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void signal_write_data_to_tervo5_pseudo_hdlc(const QByteArray &command);
    void signal_stop_keep_alive();
    // The command on the meter's DLMS link is given up: the client drops its answer whenever it comes.
    void signal_abandon_request();
    void signal_disable_tab_kn(bool lock, int tab);
    void signal_reconnect(bool);
    void signal_timer_disconnect_start(int ms);
    void signal_disconnect();
    void last_path_update_fw_file_changed(const QString &folder);

private slots:
    void tmr_delayed_start_update_timeout();
    void resume_after_reconnect();
    void tmr_answer_timeout();

private:
    void build_form();
    void add_text_log(const QString &text, log_types type = log_ordinary);
    void enable_buttons(bool on);
    void log_update_requirement();
    void set_progress(int value);
    void send_data_to_device(const QByteArray &bytes);
    void send_via_vendor_channel(const QByteArray &bytes);
    void show_reconnect_box();
    void end_with_error(const QString &text);
    void image_refused(const QString &text);
    // The device refused the command in flight (status or result code in its answer).
    void command_refused(int code);
    // The exchange of the command in flight: sent, answered, or abandoned (its answer is then owed).
    void command_sent(const QByteArray &bytes);
    void no_answer_awaited();
    // `tell_client`: the page gives the command up itself (not after the client's report of a missing answer),
    // so a command carried by the DLMS client is abandoned there too.
    void abandon_command(bool tell_client = true);
    bool take_answer(const QByteArray &reply);
    bool answer_fits(const QByteArray &reply) const;
    bool indexed_answer_fits(const QByteArray &command, const QByteArray &reply) const;
    QString step_text() const;
    // `own_answer_time`: the page's answer time ran out (otherwise the DLMS client reported the missing answer).
    void missing_answer(bool own_answer_time);
    void owed_answer_paid();
    void finished_successfully();
    uint8_t head_of(FirmwareCommands main_controller_command) const;
    int block_size() const;

    // Starts.
    void choose_start_update();
    bool load_fw_data_from_file(const QString &path);
    bool check_image_file(const QString &path, int min_size);

    // Block mode.
    void start_fw(const QString &path);
    void update_firmware(const QByteArray &reply);
    void file_fw_update_read_data(const QByteArray &reply);
    void send_block();
    void send_verify();
    void block_mode_resume();

    // Indexed write protocol.
    void read_data_tervo5(const QByteArray &reply);
    void update_bootloader(const QByteArray &reply);
    void parse_single_bin_fw_data(const QByteArray &reply);
    void handle_empty_reply();
    void send_indexed(const QByteArray &bytes, Current_Bootloader_Action action);
    void start_update_bootloader(const QString &path);
    void clear_bootloader();
    void write_bootloader_header();
    void write_bootloader_block();
    void write_bootloader_end_byte();
    void check_crc(bool restart);
    void apply_bootloader_update();
    void request_last_need_index();
    void request_header_by_address(uint32_t address);
    void request_header();
    void request_next_header();
    void check_stored_header(const QByteArray &reply);
    void resume_decision(const QByteArray &reply);
    void reboot_meter();
    void repeat_send();
    soft_update create_header_kestorfix() const;

    // Differential update.
    int make_diff_flash_session(const QString &new_path, const QString &old_path);
    void start_differential_from_archive(const QString &path);
    void start_differencial_flashing_firmware();
    void proceed_differencial_flashing_firmware();
    bool parse_differencial_fw_data(const QByteArray &reply);
    void clear_packets_for_end_to_diff_wirmwaring();
    void send_differential_packet();

    DeviceTypes device_type;
    int tab_position = -1;

    QTextBrowser *textBrowser_log = nullptr;
    QLabel *lblChooseControllerType = nullptr;
    QComboBox *cmbChooseFwType = nullptr;
    QPushButton *pushButton_file_fw_update = nullptr;
    QPushButton *btnBootloader = nullptr;
    QPushButton *pushButton_auto_update = nullptr;
    QCheckBox *chkUseKestorfix = nullptr;
    QProgressBar *progressBar = nullptr;
    QTimer *tmr_delayed_start = nullptr;

    QByteArray image;
    uint32_t block_index = 0;
    QByteArray last_command;
    bool transmitting = false;
    // A command is outstanding; answers that arrive without one (a reader's stray answer) are not the page's.
    bool awaiting_answer = false;
    // The command whose answer is awaited, and the answers still owed to commands given up on this link (a stop, a
    // missing answer): on a link that keeps the order of answers they come first and are dropped. Those the DLMS
    // client was told to drop are owed under the tag "client": its word that it did pays them.
    QByteArray in_flight;
    OwedAnswers *owed = nullptr;
    // The command in flight went through the DLMS client (not the metering chip's channel, nor the NB-Fi module's).
    bool in_flight_via_client = false;
    // A command of the running update has gone out (a lost link then interrupts it).
    bool exchange_started = false;
    bool link_closing = false;
    // Refusals of the same block in a row (block protocol).
    int block_refusals = 0;
    QTimer *tmr_answer = nullptr;
    int16_t no_answer_count = 0;
    QByteArray version_raw;
    Version_Communication_Soft version;
    QByteArray crc_bootloader;
    int update_mode = mode_block;
    uint16_t index_bootloader = 1;
    uint32_t bootloader_address = 0;
    std::deque<QString> file_queue;
    Current_Bootloader_Action current_bootloader_action = reset_update_index;
    bool automatic_start = false;
    QString selected_path;
    bool service_access_update = false;
    bool service_access_metering_chip = false;
    bool bootloader_needed = false;
    Meter_Phase_Build_Types meter_phase_build{};
    soft_update stored_header;
    std::deque<uint32_t> probe_addresses;
    bool resume_flag = false;
    bool meter_detected = false;
    QString last_folder;
    std::deque<fw_packets::SEND_PACKET_model> diff_packets;
    uint32_t packets_total = 0;
    bool differential = false;
    uint32_t meter_number = 0;
    bool first_packet_pending = false;
};
