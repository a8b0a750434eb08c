#pragma once
// Event journals page (meter tab 6): reads one journal or all thirteen, by the vendor channel for the journals 1 to
// 10 of the maker's own meters and by DLMS profile reads otherwise, shows each journal in its own table or all of
// them merged in one, and saves them to an XLSX workbook.

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/dlms_error_code.h"
#include "dlms/info_requesting_data.h"
#include "journals/journal_kinds.h"
#include "journals/tervo5_journal.h"
#include "reading/request_queue.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <utility>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class ColumnHiderAllEventTable;
class CommonTableModel;
class FixedJournalModel;
class SpodesEventLogModel;
class SpodesFixedJournalModel;
class TModel_TotalEvents;
class XlsxWriter;


class widget_log_event : public QWidget
{
    Q_OBJECT
public:
    explicit widget_log_event(QWidget *parent = nullptr);
    ~widget_log_event() override;

    // A request is in flight.
    bool transmitt() const { return walk.in_flight(); }

    // ---- journal chooser ----
    void show_spodes_log_name(Logs kind, bool show);
    void show_spodes_log_names_from_combobox();

    // ---- layout ----
    void set_models_depend_on_manufacturer_meter();
    void show_all_tables();
    void hide_all_tables();
    void remove_all_tables();
    void set_labels_text_to_default();

    // ---- access for the main window and tests ----
    QComboBox *journal_chooser() const { return combo; }
    QPushButton *save_button() const { return btn_save_xls; }
    QTableView *journal_table(Logs kind) const;
    QLabel *journal_caption(Logs kind) const;
    QTableView *all_events_table() const { return table_all; }
    ColumnHiderAllEventTable *column_hider() const { return hider; }
    FixedJournalModel *fixed_model(Logs kind) const;
    SpodesEventLogModel *spodes_model(Logs kind) const;
    TModel_TotalEvents *all_events_model() const { return model_all; }
    int skipped_blocks() const { return skipped_block_count; }

public slots:
    void slot_read_log_event();
    void slot_stop_read_log_event();
    void slot_disconnect();
    void data_from_meter_recieved(const QVariant &value);
    void slot_log_event_empty_arr();
    void no_answer_from_meter();
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void set_meter_detected(bool own);
    void set_version_communication_soft(Version_Communication_Soft version);
    void slot_click_btn_SaveXls();

signals:
    void signal_write_data_via_PDU(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method);
    void signal_write_data_via_tervo5(Info_Requesting_Data id, const QVariant &command);
    void signal_stop_keep_alive();
    void signal_progress_bar_value_changed(int);
    void signal_disable_tab_kn(bool lock, int tab);
    void signal_reconnect(bool);
    void signal_timer_disconnect_start(int ms);

private slots:
    void slotCombo(int index);

private:
    static constexpr int page_tab = 6;
    using Request = std::pair<Info_Requesting_Data, QVariant>;

    // ---- layout ----
    void create_labels();
    void create_combobox();
    QList<CommonTableModel *> all_models() const;
    void show_journal(Logs kind, bool show);
    bool journal_offered(Logs kind) const;

    // ---- reading ----
    void request_data_from_meter(Info_Requesting_Data id, const QVariant &value);
    void send_front();
    void create_requests_queue();
    void add_spodes_requests_event_by_log_type(Logs kind);
    void request_next_info();
    void request_next_log();
    void make_requests_for_single_entire(Logs kind, int count);
    void handle_zero_entires_in_log();
    void handle_dlms_answer(Logs kind, journals::JournalRequest request, const QVariant &value);
    void clear_queue();
    void clear_queue_requests();
    void set_total_rows_in_log(int rows);
    void calc_progress_by_queue();
    void set_progress_bar(int value);
    void end_read();
    void finish_reading();
    void set_stop_reading(bool stop);
    void insert_row_in_table(const QMap<QString, QVariant> &record);
    void resize_table(Logs kind);

    // ---- vendor channel ----
    void request_data_first(const QByteArray &command);
    void request_data(unsigned type);
    void log_event_read(const QByteArray &answer);
    void parse_arch_first_request(const QByteArray &answer);
    void parse_data_arch(const QByteArray &answer);
    void data_arch(const QList<tervo5::DecodedRecord> &records);
    void unusable_vendor_answer(const QByteArray &answer);
    void start_descriptor(Logs kind);

    // ---- export ----
    // A journal 1 to 13 (title, headers, rows) onto its sheet.
    void write_journal(XlsxWriter &book, int sheet, Logs kind, const QList<QHash<int, QVariant>> &rows);
    void write_all_events(XlsxWriter &book, int sheet, const QList<QHash<int, QVariant>> &rows);

    // widgets and models
    QPushButton *btn_save_xls = nullptr;
    QComboBox *combo = nullptr;
    std::array<QLabel *, 14> labels{};
    std::array<QTableView *, 14> tables{};
    std::array<FixedJournalModel *, 11> fixed_models{};
    std::array<SpodesEventLogModel *, 11> spodes_models{};
    std::array<SpodesFixedJournalModel *, 3> spodes_fixed_models{};
    QTableView *table_all = nullptr;
    TModel_TotalEvents *model_all = nullptr;
    ColumnHiderAllEventTable *hider = nullptr;

    // reading state
    RequestQueue walk; // in-flight flag and missed answers
    bool own_meter = false;
    Version_Communication_Soft version;
    Logs current_log = LOGS_ALL_SEPARATE;
    bool all_logs = true;
    int chain_position = 0;
    int progress = 0;
    QByteArray pending_descriptor;
    unsigned journal_type = 0;
    bool vendor_path = false; // the journal being read comes over the vendor channel
    std::deque<int> index_queue;
    int total_rows_in_log = 0; // int: a journal may hold more than 32767 entries
    std::deque<Request> requests;
    bool front_sent = true;
    Info_Requesting_Data current_request = Info_Requesting_Data(-1);
    bool no_data = false;
    int received_records = 0;
    int skipped_block_count = 0;
    std::array<QStringList, 11> captured_names; // capture objects of the journals 1 to 10 read by DLMS
};
