#pragma once
// Archive page (meter tab 5): the billing-month, daily and load-profile archives of the connected meter, read by
// DLMS profile requests (by time range or entry by entry) into TModel_PDU_Recieve, or, for the maker's own meters
// with older communication firmware, by the Tervo5 archive descriptor and record commands into TModel_log. The
// table is exported to XLSX or PDF.

#include "reading/meter_page.h"

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringView>
#include <QVariant>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>

class CommonTableModel;
class PDF_Reporter;
class QComboBox;
class QProgressDialog;
class QThread;
class QTimer;
class QDateTimeEdit;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class TModel_PDU_Recieve;
class TableColumnFitter;
class TModel_log;

// Order of the table rows built from vendor archive records: newest first, then by profile name, descending.
bool ts_meterings_LessThan(const QVariant &a, const QVariant &b);

class widget_log : public MeterPage
{
    Q_OBJECT
public:
    // Archive type value meaning "rows read by DLMS are in the table", and "none" after a disconnect.
    static constexpr int archive_type_dlms_rows = 16;
    static constexpr int archive_type_none = 255;

    explicit widget_log(QWidget *parent = nullptr);
    // A PDF file still being written is stopped, and nothing of it stays.
    ~widget_log() override;

    bool transmitt() const { return in_flight; }

    // Route of the connected meter: true for DLMS profile requests, false for the Tervo5 archive commands.
    bool isNeedSPODESRequest() const;

    // Vendor archive record (answer to one record request) as a record map, or an empty map when the answer is
    // no record. `type` is the archive type of the reading.
    static QMap<QString, QVariant> parse_record(const QByteArray &bytes, unsigned int type);
    // Record indexes of a descriptor answer, in request order; empty when the archive holds nothing.
    static std::deque<int> descriptor_indexes(const QByteArray &bytes);

    // Table rows of one vendor archive map, and of the merged load profile.
    static QMap<QString, QVariant> path_report_history(const QMap<QString, QVariant> &archive, bool merge);
    static QMap<QString, QVariant> path_report_history_hour(const QMap<QString, QVariant> &days,
                                                            const QMap<QString, QVariant> &hours);

    void save_to_excel_(CommonTableModel *model, QStringView fileName);
    void save_to_pdf(CommonTableModel *model, QStringView fileName);
    // The workbook of the table into the file at path; false with the reason when it was not written.
    static bool write_excel(CommonTableModel *model, const QString &path, QString &reason);

    // A PDF file is being written on its writer thread, under this name.
    bool export_running() const;
    QString export_target() const { return pdf_target; }
    // The PDF file the last export wrote whole; empty while one is written or when the last one was not.
    QString written_pdf() const { return pdf_written; }
    // Stops the PDF file being written and waits for its writer to end: no file of it, whole or in part, is left,
    // and the engineer is told. False when no file was being written.
    bool stop_export();

    // Parts for tests and the main window.
    QComboBox *profile_combo() const { return combo_profile; }
    QRadioButton *radio_all() const { return rb_all; }
    QRadioButton *radio_interval() const { return rb_interval; }
    QRadioButton *radio_count() const { return rb_count; }
    QSpinBox *count_box() const { return spin_count; }
    QDateTimeEdit *edit_from() const { return dt_from; }
    QDateTimeEdit *edit_to() const { return dt_to; }
    QTableView *table() const { return table_view; }
    QPushButton *save_button() const { return bn_save; }
    TModel_log *model_log() const { return log_model; }
    TModel_PDU_Recieve *model_pdu() const { return pdu_model; }
    int archive_type() const { return type_arch; }
    int entries_count() const { return total_rows; }
    // Time a request of a read is given for its answer, or the read for the reconnect it asked for, before the read
    // ends as unanswered; 0 takes the walkers' answer time (tests set a short one).
    void set_answer_time_ms(int ms) { answer_time_ms = ms; }

signals:
    // A PDF report is about to be written on its writer thread (the report object is the page's until the end).
    void signal_export_started(PDF_Reporter *report);
    // The PDF file is written, failed or was stopped; the engineer has been told of a failure or a stop.
    void signal_export_finished();

public slots:
    void slot_read_log();
    void slot_stop_read_log();
    void slot_disconnect();
    // The link is about to be closed on purpose (the engineer's "Отключить", a meter with another serial number):
    // a read it cuts short is told as interrupted by the closed connection, not as a lost link.
    void connection_closing();
    // A new link is up: whatever ended the last one, the next end is told for itself.
    void connection_opened();
    void data_from_meter_recieved(const QVariant &value);
    void request_error_occured(const std::string &ln, DLMS_ERROR_CODE code, const std::string &text);
    void no_answer_from_meter();
    void slot_log_event_empty_arr();
    void part_frame_recieved();
    // The DLMS client dropped the answer to a request this page gave up: a read held back for it leaves now.
    void abandoned_request_ended() override;
    void set_meter_detected(bool detected) { meter_detected = detected; }
    void set_meter_serial_number(const QByteArray &serial);
    void set_date_time_from_meter(const QDateTime &date_time);
    void set_version_comm_soft_meter(Version_Communication_Soft version) { version_comm_soft = version; }
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types types) { phase_build = types; }
    void set_power_profile_interval(unsigned short minutes);
    void combo_profile_type_changed(int index);
    void slotRadioIntervalToggled(bool checked);
    void slot_click_bn_save_xls();

private:
    // widgets
    void create_table();
    void create_spinboxes();
    void create_radio_buttons();
    void create_combobox();
    void enable_groupboxes_range(bool enable);
    void enable_chooser_dates(bool enable);
    void show_route_model();

    // requests
    void request_data_first(Info_Requesting_Data id, const QVariant &value);
    void request_data(int type);
    void request_range_PDU(Info_Requesting_Data id);
    void request_next_entry_PDU(Info_Requesting_Data id);
    void add_indexes_for_request();
    void process_recieved_PDU_records_by_entry(Info_Requesting_Data id);
    void log_read_tervo5(const QByteArray &bytes);
    void parse_arch_first_request(const QByteArray &bytes);
    void parse_data_arch(const QByteArray &bytes);
    void data_arch(const QList<QVariant> &records);
    // The first by-entry answer is empty: on to the numbering from 0. False when the walk stays as it is.
    bool shift_to_entries_from_zero();
    // The answer to the first request of the number-of-records mode, for entry 0 while the numbering is not known
    // yet, tells it. False when the answer is to be taken as it is (entry 0 or entry 1, the oldest record).
    bool learn_numbering_from_first_entry(const QVariantList &entries);
    void insert_row_to_table(int first_new);
    void insert_to_table();
    void finish_tervo5_table(const QMap<QString, QVariant> &rows);
    void finish_dlms_rows();
    void no_data(const QString &text);
    // Ends a reading that cannot go on, with an error box.
    void fail_read(const QString &text);

    unsigned int time_from_form_min() const;
    unsigned int time_from_form_max() const;
    void calc_progress();
    void set_progress_bar(int value);
    void end_read();
    // The answer time of the request in flight starts (again); a part of a long answer starts it again too.
    void arm_answer_time(int rounds = 1);
    // Answer times the wait for a reconnect the read asked for lasts at most.
    static constexpr int reconnect_rounds = 4;
    // Neither an answer nor a missing answer came within the answer time: the read ends, told, its rows stay.
    void answer_time_over();
    // The answer is of the form the request in flight is answered with: an answer meant for another reader, or
    // owed to a request of a read that ended, is left to them.
    bool fits_request_in_flight(const QVariant &value) const;
    // Ends the reading in flight; the rows already in the table stay.
    void stop_reading();
    // Forgets what the read under way holds of its own (queue, counts, records on their way); the table stays.
    void forget_read();
    // Sends a request of a read, or holds it back while the DLMS client still owes an answer to a request this
    // page gave up, so that the late answer is never taken for it.
    void send_request(std::function<void()> send);
    // The request in flight is given up: a held-back one is simply not sent; one on the wire is given up with the
    // DLMS client, which drops its answer and says when it has (abandoned_request_ended).
    void give_up_request();
    // An end of a request given up came (the client's word, or an answer or error already on its way before the
    // give-up): true when it was one. The request held back leaves once nothing is owed.
    bool pay_owed_answer();
    void clear_queue() { index_queue.clear(); }
    DLMS_ARCH_index selected_archive() const;
    bool own_meter_entries() const { return meter_detected; }

    // export
    CommonTableModel *shown_model() const;
    // The writer of the PDF file has ended: its report and progress go, a failure or a stop is told.
    void end_pdf_export();

    // state
    bool in_flight = false;
    // Requests of this page given up on the wire whose end the DLMS client has not told yet, and the request held
    // back until they have ended.
    int owed_answers = 0;
    std::function<void()> held_request;
    QTimer *answer_timer = nullptr;
    int answer_time_ms = 0;
    Info_Requesting_Data current_request = Info_Requesting_Data(-1);
    DLMS_ARCH_index arch_selected = ARCH_BILLING_MONTH;
    bool tervo5_route = false;
    int type_arch = ARCH_BILLING_MONTH;
    std::deque<int> index_queue;
    int total_rows = 0; // entries to read; a meter may report more than 32767
    QList<QVariant> records;
    int load_profile_phase = 0;
    QMap<QString, QVariant> hour_records;
    QByteArray tervo5_command;
    int no_answer_count = 0;
    // A missing answer asked for a reconnect; the read goes on when it is up.
    bool awaiting_reconnect = false;
    uint16_t empty_answer_count = 0;
    // How the meter numbers the entries of each profile in by-entry reads, once learnt on this association: from 0
    // (the maker's own meters; the by-entry read asks for entries count - 1 down to 0) or from 1. Each profile is
    // learnt on its own reads.
    enum class EntryNumbering
    {
        Unknown,
        FromOne,
        FromZero
    };
    std::array<EntryNumbering, ARCH_LOAD_PROFILE - ARCH_BILLING_MONTH + 1> numbering_of{};
    EntryNumbering &numbering() { return numbering_of.at(std::size_t(arch_selected - ARCH_BILLING_MONTH)); }
    // Records the current reading is to bring: the entries in use, the number asked for, or the vendor records.
    int wanted_records = 0;
    bool link_closed_on_purpose = false;
    int partial_frames = 0;
    int progress = 0;
    bool meter_detected = false;
    Version_Communication_Soft version_comm_soft;
    Meter_Phase_Build_Types phase_build{};

    // widgets
    QComboBox *combo_profile = nullptr;
    QGroupBox *gb_radio = nullptr;
    QGroupBox *gb_dates = nullptr;
    QGroupBox *gb_count = nullptr;
    QRadioButton *rb_all = nullptr;
    QRadioButton *rb_interval = nullptr;
    QRadioButton *rb_count = nullptr;
    QDateTimeEdit *dt_from = nullptr;
    QDateTimeEdit *dt_to = nullptr;
    QSpinBox *spin_count = nullptr;
    QPushButton *bn_save = nullptr;
    QTableView *table_view = nullptr;
    TModel_log *log_model = nullptr;
    TModel_PDU_Recieve *pdu_model = nullptr;
    TableColumnFitter *column_fitter = nullptr;

    // The PDF file being written: its report (a QObject of this thread, destroyed here once the writer is done),
    // the writer thread, the progress shown, the file name and the reason of a failure.
    std::unique_ptr<PDF_Reporter> pdf_report;
    QPointer<QThread> pdf_writer;
    QPointer<QProgressDialog> pdf_progress;
    QString pdf_target;
    QString pdf_written;
    QString pdf_failure;
};
