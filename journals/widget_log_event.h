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
#include "reading/meter_page.h"
#include "reading/request_walker.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <array>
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
class TableColumnFitter;
class TModel_TotalEvents;
class XlsxWriter;


class widget_log_event : public MeterPage
{
    Q_OBJECT
public:
    explicit widget_log_event(QWidget *parent = nullptr);
    ~widget_log_event() override;

    // A request is in flight.
    bool transmitt() const { return walker.in_flight(); }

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
    // The link is about to be closed on purpose (the engineer's "Отключить", a meter with another serial number):
    // a read it cuts short is told as interrupted by the closed connection, not as a lost link.
    void connection_closing();
    void data_from_meter_recieved(const QVariant &value);
    void slot_log_event_empty_arr();
    void no_answer_from_meter();
    void request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code, const std::string &text);
    void set_meter_detected(bool own);
    void set_version_communication_soft(Version_Communication_Soft version);
    void slot_click_btn_SaveXls();

private slots:
    void slotCombo(int index);

private:
    static constexpr int page_tab = 6;

    // ---- layout ----
    void create_labels();
    void create_combobox();
    QList<CommonTableModel *> all_models() const;
    void show_journal(Logs kind, bool show);
    bool journal_offered(Logs kind) const;

    // ---- reading ----
    void set_up_walker();
    void create_requests_queue();
    void add_spodes_requests_event_by_log_type(Logs kind);
    // Keeps the front, drops `drop_after_front` entries behind it and puts `entries` there.
    void replace_front(const QList<RequestQueue::Entry> &entries, int drop_after_front);
    RequestWalker::Step decode(const RequestQueue::Entry &entry, const QVariant &value);
    void handle_dlms_answer(Logs kind, journals::JournalRequest request, const QVariant &value);
    void set_total_rows_in_log(int rows);
    // One record of the journal being read is done (answered, empty or skipped): progress by records.
    void record_done();
    void end_read();
    void set_stop_reading(bool stop);
    void insert_row_in_table(const QMap<QString, QVariant> &record);

    // ---- vendor channel ----
    RequestWalker::Step decode_vendor(const RequestQueue::Entry &entry, const QByteArray &answer);
    RequestWalker::Step parse_arch_first_request(const QByteArray &answer);
    void parse_data_arch(const QByteArray &answer);

    // ---- export ----
    // A journal 1 to 13 (title, headers, rows) onto its sheet.
    void write_journal(XlsxWriter &book, int sheet, Logs kind, const QList<QHash<int, QVariant>> &rows);
    // A journal in the columns of the table that shows it (a SPODES journal model): its captions, its cells.
    void write_shown_journal(XlsxWriter &book, int sheet, Logs kind, const QStringList &headers,
                             const QList<QHash<int, QVariant>> &rows);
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
    std::array<TableColumnFitter *, 14> fitters{}; // the tables' columns, and those of table_all
    TableColumnFitter *fitter_all = nullptr;

    // reading state
    RequestWalker walker;
    bool own_meter = false;
    Version_Communication_Soft version;
    Logs current_log = LOGS_ALL_SEPARATE; // the chooser's journal; while reading, the journal being read
    bool all_logs = true;
    int progress = 0;
    int total_rows_in_log = 0; // records of the journal being read (a journal may hold more than 32767)
    int records_left = 0;
    bool no_data = false;
    Logs walk_choice = LOGS_ALL_SEPARATE; // the chooser's journal when the walk began
    QStringList refused_counts;           // one line per journal whose count of entries was not believed
    int received_records = 0;
    int skipped_block_count = 0;
    // Vendor answers in a row that belong to another journal or record than the one asked for.
    int foreign_answers = 0;
    bool link_closed_on_purpose = false;
    // A missing answer interrupted the walk (it asked for a reconnect, or gave the link up): the end of the link
    // that may follow cuts the read short, the records read kept.
    bool walk_interrupted = false;
    std::array<QStringList, 11> captured_names; // capture objects of the journals 1 to 10 read by DLMS
};
