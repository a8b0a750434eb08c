/*
 * Runs the journals page: it reads the meter's journals, shows them in a table each or merged into
 * one, and writes them to a workbook. slot_read_log_event() fills the walker's queue; each answer
 * comes back through the decode hook, which may put further requests into that queue. Decoded
 * records go both into the journal's own model and into the merged one. Per-journal arrays are
 * indexed by the journal's kind, 1 to 13, except the models of journals 11 to 13, which start at
 * 0. When a read is over, end_read() unlocks the chooser, fits the columns and sorts the merged
 * rows.
 */
#include "journals/widget_log_event.h"

#include "core/message_boxes.h"
#include "core/xlsx_writer.h"
#include "journals/column_hider_all_event_table.h"
#include "journals/journals_log.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/tmodel_blocking_relay.h"
#include "journals/tmodel_quality_for_period.h"
#include "journals/tmodel_time_correction.h"
#include "journals/tmodel_totalevents.h"
#include "reading/export_file.h"
#include "reading/widget_log_columns.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QListView>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

using journals::JournalRequest;

namespace {

constexpr int table_min_height = 650;

// The view does not take ownership of the model; the model belongs to its QObject parent. That is
// what lets set_models_depend_on_manufacturer_meter() swap a table between two living models.
QTableView *make_table(QWidget *parent, QAbstractItemModel *model)
{
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->setSortingEnabled(true);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->hide();
    view->setMinimumHeight(table_min_height);
    return view;
}

// True for journals 11 to 13, which are read by DLMS whatever the meter and have one model each,
// unlike journals 1 to 10.
bool is_spodes_journal(Logs kind)
{
    return kind >= LOGS_TIME_CORRECTION && kind <= LOGS_QUALITY_FOR_PERIOD;
}

} // namespace

// ================================================================================================== layout

widget_log_event::widget_log_event(QWidget *parent) : MeterPage(parent)
{
    // Registers the enum by name, so that it can be carried as an argument of queued signal
    // connections.
    qRegisterMetaType<Logs>("Logs");
    // The captions must exist before the loop below, which places labels[k] above each table.
    create_labels();

    auto *outer = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout();
    outer->addLayout(tools);

    btn_save_xls = new QPushButton(this);
    btn_save_xls->setIcon(QIcon(QStringLiteral(":icons/excel_office32.png")));
    btn_save_xls->setToolTip(tr("Сохранить в xls"));
    btn_save_xls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(btn_save_xls, &QPushButton::clicked, this, &widget_log_event::slot_click_btn_SaveXls);

    create_combobox();
    auto *column = new QVBoxLayout();
    column->addWidget(btn_save_xls);
    column->addWidget(combo);
    column->addWidget(new QWidget(this));
    tools->addLayout(column);

    auto *tables_layout = new QVBoxLayout();
    // Gives each journal a caption, a table and a column fitter. Journals 1 to 10 get two models,
    // one for the vendor channel and one for DLMS, and the table starts with the vendor one;
    // journals 11 to 13 have a single model.
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k) {
        const Logs kind = Logs(k);
        CommonTableModel *first_model = nullptr;
        CommonTableModel *second_model = nullptr;
        if (k <= LOGS_QUALITY) {
            switch (kind) {
            case LOGS_U:
                fixed_models[k] = new TModel_U(this);
                break;
            case LOGS_I:
                fixed_models[k] = new TModel_I(this);
                break;
            case LOGS_RELE:
                fixed_models[k] = new TModel_rele(this);
                break;
            case LOGS_PROG:
                fixed_models[k] = new TModel_prog(this);
                break;
            case LOGS_EXT:
                fixed_models[k] = new TModel_ext(this);
                break;
            case LOGS_COM:
                fixed_models[k] = new TModel_com(this);
                break;
            case LOGS_ACCESS:
                fixed_models[k] = new TModel_access(this);
                break;
            case LOGS_DIAGNOS:
                fixed_models[k] = new TModel_diagnos(this);
                break;
            case LOGS_TG_POW:
                fixed_models[k] = new TModel_tg_pow(this);
                break;
            // Stands for LOGS_QUALITY, the one kind up to this bound without a case of its own.
            default:
                fixed_models[k] = new TModel_Quality(this);
                break;
            }
            spodes_models[k] = new SpodesEventLogModel(kind, this);
            first_model = fixed_models[k];
            second_model = spodes_models[k];
        } else {
            SpodesFixedJournalModel *m = nullptr;
            if (kind == LOGS_TIME_CORRECTION)
                m = new TModel_TimeCorrection(kind, this);
            else if (kind == LOGS_BLOCKING_RELAY)
                m = new TModel_BlockingRelay(kind, this);
            else
                m = new TModel_QualityForPeriod(kind, this);
            // Kinds 11, 12 and 13 go to indexes 0, 1 and 2; each access to this array has to make
            // the same shift.
            spodes_fixed_models[std::size_t(k - LOGS_TIME_CORRECTION)] = m;
            first_model = m;
        }
        tables_layout->addWidget(labels[std::size_t(k)], 0, Qt::AlignLeft);
        tables[std::size_t(k)] = make_table(this, first_model);
        tables_layout->addWidget(tables[std::size_t(k)]);
        // Records come one per answer: the columns are fitted as they come, not by measuring every row each time.
        fitters[std::size_t(k)] = second_model
                                      ? new TableColumnFitter(tables[std::size_t(k)], {first_model, second_model}, this)
                                      : new TableColumnFitter(tables[std::size_t(k)], {first_model}, this);
    }
    model_all = new TModel_TotalEvents(this);
    table_all = make_table(this, model_all);
    table_all->hide();
    tables_layout->addWidget(table_all);
    fitter_all = new TableColumnFitter(table_all, {model_all}, this);

    hider = new ColumnHiderAllEventTable(table_all, this);
    hider->hide();
    tools->addWidget(hider);
    tools->addStretch(1);

    auto *holder = new QWidget(this);
    holder->setLayout(tables_layout);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(holder);
    outer->addWidget(scroll);

    // Needs the chooser, captions and tables built above, since it hides those of the journals
    // that the current version does not offer.
    show_spodes_log_names_from_combobox();
    set_up_walker();
}

widget_log_event::~widget_log_event() = default;

void widget_log_event::create_labels()
{
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        labels[std::size_t(k)] = new QLabel(journals::title(Logs(k)), this);
}

// Fills the chooser, each item carrying its journal as a Logs value, so the code looks at the data
// and not at the item's position. The first item added becomes current, which makes current_log
// LOGS_ALL_SEPARATE and agrees with all_logs being true.
void widget_log_event::create_combobox()
{
    combo = new QComboBox(this);
    combo->addItem(str_all_logs_separate, QVariant::fromValue(LOGS_ALL_SEPARATE));
    combo->addItem(str_all_logs_together, QVariant::fromValue(LOGS_ALL_TOGETHER));
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        combo->addItem(journals::title(Logs(k)), QVariant::fromValue(Logs(k)));
    combo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    current_log = combo->currentData().value<Logs>();
    all_logs = true;
    // Connected after the items are added: adding the first one changes the current index, and
    // slotCombo() would then touch tables that are not yet created.
    connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this, &widget_log_event::slotCombo);
}

// Hides the item in the popup list and does not remove it, so item positions and the current
// choice stay as they were. A kind that is not in the chooser is ignored.
void widget_log_event::show_spodes_log_name(Logs kind, bool show)
{
    const int row = combo->findData(QVariant::fromValue(kind), Qt::UserRole, Qt::MatchExactly);
    if (row < 0)
        return;
    auto *list = qobject_cast<QListView *>(combo->view());
    if (list)
        list->setRowHidden(row, !show);
}

// Brings the chooser and the page into line with the version. The tables are touched just in the
// separate view; in the other views they are hidden, and show_all_tables() applies the same test
// when the separate view comes back.
void widget_log_event::show_spodes_log_names_from_combobox()
{
    const bool offered = journals::offers_spodes_journals(version);
    for (int k = LOGS_TIME_CORRECTION; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        show_spodes_log_name(Logs(k), offered);
    // The tables of the journals the meter does not offer are hidden with their chooser items.
    if (combo->currentData().value<Logs>() == LOGS_ALL_SEPARATE)
        for (int k = LOGS_TIME_CORRECTION; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
            show_journal(Logs(k), offered);
}

bool widget_log_event::journal_offered(Logs kind) const
{
    return !is_spodes_journal(kind) || journals::offers_spodes_journals(version);
}

void widget_log_event::show_journal(Logs kind, bool show)
{
    labels[std::size_t(kind)]->setVisible(show);
    tables[std::size_t(kind)]->setVisible(show);
}

QTableView *widget_log_event::journal_table(Logs kind) const
{
    return kind >= LOGS_U && kind <= LOGS_QUALITY_FOR_PERIOD ? tables[std::size_t(kind)] : nullptr;
}

QLabel *widget_log_event::journal_caption(Logs kind) const
{
    return kind >= LOGS_U && kind <= LOGS_QUALITY_FOR_PERIOD ? labels[std::size_t(kind)] : nullptr;
}

FixedJournalModel *widget_log_event::fixed_model(Logs kind) const
{
    return kind >= LOGS_U && kind <= LOGS_QUALITY ? fixed_models[std::size_t(kind)] : nullptr;
}

// Finds the DLMS model of any journal: kinds 1 to 10 in one array, 11 to 13 in the other with the
// index shifted. Other kinds give nullptr, so callers must check the result.
SpodesEventLogModel *widget_log_event::spodes_model(Logs kind) const
{
    if (kind >= LOGS_U && kind <= LOGS_QUALITY)
        return spodes_models[std::size_t(kind)];
    if (is_spodes_journal(kind))
        return spodes_fixed_models[std::size_t(kind - LOGS_TIME_CORRECTION)];
    return nullptr;
}

// Gathers both models of journals 1 to 10, whichever is on show, as well as the fixed ones and the
// merged one. Clearing and stop flags thus also reach the models that no table displays at the
// moment.
QList<CommonTableModel *> widget_log_event::all_models() const
{
    QList<CommonTableModel *> out;
    for (int k = LOGS_U; k <= LOGS_QUALITY; ++k) {
        out.append(fixed_models[std::size_t(k)]);
        out.append(spodes_models[std::size_t(k)]);
    }
    for (SpodesFixedJournalModel *m : spodes_fixed_models)
        out.append(m);
    out.append(model_all);
    return out;
}

// Puts the vendor or the DLMS model behind the tables of journals 1 to 10. A table that already
// has the right model is left alone; after a real swap the columns are fitted anew, because the
// two models can have different columns.
void widget_log_event::set_models_depend_on_manufacturer_meter()
{
    for (int k = LOGS_U; k <= LOGS_QUALITY; ++k) {
        CommonTableModel *m = own_meter ? static_cast<CommonTableModel *>(fixed_models[std::size_t(k)])
                                        : static_cast<CommonTableModel *>(spodes_models[std::size_t(k)]);
        if (tables[std::size_t(k)]->model() != m) {
            tables[std::size_t(k)]->setModel(m);
            fitters[std::size_t(k)]->fit_all(true);
        }
    }
}

// Switches between one journal, all journals separately and the merged table. Going from a single
// journal to the separate view empties the models; coming from the merged table keeps the rows,
// since that choice also counts as all journals.
void widget_log_event::slotCombo(int)
{
    // Has to be taken before all_logs is reset below, as it tells which kind of view is being
    // left.
    const bool was_all = all_logs;
    current_log = combo->currentData().value<Logs>();
    hide_all_tables();
    all_logs = false;
    hider->hide();
    if (current_log == LOGS_ALL_SEPARATE) {
        all_logs = true;
        if (!was_all)
            remove_all_tables();
        show_all_tables();
    } else if (current_log == LOGS_ALL_TOGETHER) {
        all_logs = true;
        table_all->show();
        hider->show();
    } else if (current_log >= LOGS_U && current_log <= LOGS_QUALITY_FOR_PERIOD) {
        show_journal(current_log, true);
    }
}

void widget_log_event::show_all_tables()
{
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        show_journal(Logs(k), journal_offered(Logs(k)));
}

void widget_log_event::hide_all_tables()
{
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        show_journal(Logs(k), false);
    table_all->hide();
}

void widget_log_event::remove_all_tables()
{
    for (CommonTableModel *m : all_models())
        m->removeTable();
}

void widget_log_event::set_labels_text_to_default()
{
    for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
        labels[std::size_t(k)]->setText(journals::title(Logs(k)));
}

// ================================================================================================== reading
//
// One walk through the meter's requests serves every reading: the queue holds, in order, the vendor descriptor of
// each journal read by the vendor channel and the DLMS triple (capture objects, entries in use, buffer) of each
// journal read by DLMS. A descriptor's answer puts the journal's record requests in front of what follows; an
// entries-in-use answer replaces the journal's buffer request by one request per entry.

namespace {

constexpr int max_entries_in_use = 1000000; // beyond any real journal; a larger count is not believed

// A request without a range carries an invalid QVariant. The entries-in-use handling relies on
// this to tell a journal's plain buffer request from a request for one entry.
RequestQueue::Entry dlms_read(Info_Requesting_Data id, const QVariant &value = QVariant())
{
    return RequestQueue::Entry(id, RequestQueue::Entry::Kind::Read, value);
}

// The command bytes travel in the entry's value, where decode_vendor() finds them again to see
// which journal and record an answer belongs to.
RequestQueue::Entry vendor_command(const QByteArray &command)
{
    return RequestQueue::vendor(request_tervo5, command);
}

} // namespace

// Sets the walker's rules and ties its events to this page. The hooks capture `this`, so the
// walker must not call them after the page is gone.
void widget_log_event::set_up_walker()
{
    walker.policy.skip_missing_objects = false;
    walker.policy.on_error = RequestWalker::Policy::OnError::Stop;
    walker.policy.reconnects = 1;
    walker.policy.missing_answer_ends_flight = true;
    walker.policy.progress = RequestWalker::Policy::Progress::Page;
    use_walker(walker, page_tab);
    walker.hooks.decode = [this](const RequestQueue::Entry &e, const QVariant &v) { return decode(e, v); };
    walker.hooks.empty_vendor = [this](const RequestQueue::Entry &e) {
        qCDebug(lcJournals) << "EMPTY ARRAY!!!!!!!!!!!!!!";
        // An empty answer still counts as a record done if the second byte of its command is 0x10,
        // so the progress does not stall. The size test protects at(1).
        if (e.value.toByteArray().size() > 1 && e.value.toByteArray().at(1) == char(0x10))
            record_done();
        return RequestWalker::Step::advance();
    };
    walker.hooks.progress = [this](int value) {
        // The signal goes out just when the number changes, so a long journal whose records each
        // move the bar by less than one percent does not repeat it.
        if (value != progress) {
            progress = value;
            emit signal_progress_bar_value_changed(value);
        }
    };
    walker.hooks.reconnect = [this] {
        // Marks that the walk is waiting for a link. slot_disconnect() reads this to tell a read
        // that was cut from an idle disconnect; the next read or a stop clears it.
        walk_interrupted = true;
        emit signal_reconnect(true);
    };
    walker.hooks.give_up = [this] {
        // The link is dropped; the chooser stays disabled until the disconnect that follows, which tells the end.
        walk_interrupted = true;
        walker.reset();
        set_total_rows_in_log(0);
        set_labels_text_to_default();
        emit signal_disable_tab_kn(false, page_tab);
        emit signal_timer_disconnect_start(100);
        // Stops the models and sorts the merged rows right away; the rest of end_read() runs from
        // slot_disconnect(), which finds walk_interrupted set.
        set_stop_reading(true);
    };
    walker.hooks.unlock = [this] { end_read(); };
    walker.hooks.finished = [this] {
        // Refused counts are told before, and in place of, the no-data message. Lists and flags
        // are cleared before the box opens, because a modal box runs its own event loop and this
        // page can be called again meanwhile.
        if (!refused_counts.isEmpty()) {
            const QStringList refused = refused_counts;
            refused_counts.clear();
            no_data = false;
            MessageBoxes::warning(nullptr, tr("Информация"), refused.join(QLatin1Char('\n')));
        }
        if (no_data) {
            no_data = false;
            MessageBoxes::information(nullptr, tr("Информация"), tr("Нет данных в выбранном журнале"));
        }
    };
    walker.hooks.failed = [this](const QString &text) {
        set_total_rows_in_log(0);
        set_labels_text_to_default();
        MessageBoxes::critical(nullptr, RequestWalker::Failure::title(), text);
    };
}

void widget_log_event::set_meter_detected(bool own)
{
    own_meter = own;
    set_models_depend_on_manufacturer_meter();
}

// The version decides how the recogniser words events and whether journals 11 to 13 are offered,
// so after the models have it the chooser and tables are brought up to date too.
void widget_log_event::set_version_communication_soft(Version_Communication_Soft v)
{
    version = v;
    for (int k = LOGS_U; k <= LOGS_QUALITY; ++k)
        fixed_models[std::size_t(k)]->set_version_communication_soft(v);
    for (SpodesFixedJournalModel *m : spodes_fixed_models)
        m->set_version_communication_soft(v);
    model_all->set_version_communication_soft(v);
    show_spodes_log_names_from_combobox();
}

// Tells the models whether a read is running. The merged rows arrive journal by journal, so they
// are put in order of meter time when reading stops and not after each record.
void widget_log_event::set_stop_reading(bool stop)
{
    for (CommonTableModel *m : all_models())
        m->set_stop_reading(stop);
    if (stop)
        model_all->sort_by_meter_time();
}

// Starts a read, or resumes one that a reconnect interrupted. On resuming, rows, counts and queue
// are kept; a fresh start clears them first and then builds the queue from the current choice.
void widget_log_event::slot_read_log_event()
{
    emit signal_stop_keep_alive();
    set_stop_reading(false);
    walk_interrupted = false;
    // After a reconnect the walk goes on with the request that got no answer, unless another journal was chosen
    // meanwhile: that one is read from its beginning.
    const Logs chosen = combo->currentData().value<Logs>();
    if (walker.resumable() && chosen == walk_choice) {
        walker.resume();
        return;
    }
    walker.abandon();
    // Kept apart from the chooser, which a user of a foreign meter can change during the read.
    // Resuming and the row count after a stop both go by this value.
    walk_choice = chosen;
    refused_counts.clear();
    foreign_answers = 0;
    // Just the maker's meter locks the chooser here; end_read() and slot_disconnect() unlock it
    // for either kind of meter.
    if (own_meter)
        combo->setEnabled(false);
    remove_all_tables();
    set_total_rows_in_log(0);
    received_records = 0;
    no_data = false;
    progress = 0; // the main window has reset the bar
    current_log = combo->currentData().value<Logs>();
    create_requests_queue();
    walker.start_queued();
}

// Fills the queue for the chosen journals. The maker's meter gets one descriptor request per
// journal 1 to 10 and three DLMS requests per journal above, so all journals of a version that
// offers them make 10 + 3 * 3 = 19 entries. Each answer to a descriptor or a count then expands
// the queue.
void widget_log_event::create_requests_queue()
{
    RequestQueue &queue = walker.queue();
    queue.clear();
    const bool gate = journals::offers_spodes_journals(version);
    if (!all_logs) {
        const Logs kind = combo->currentData().value<Logs>();
        if (own_meter && kind <= LOGS_QUALITY)
            queue.append(vendor_command(QByteArray::fromHex(umapRequestsLogsTervo5.at(kind))));
        else
            add_spodes_requests_event_by_log_type(kind);
        return;
    }
    if (own_meter) {
        for (int k = LOGS_U; k <= LOGS_QUALITY; ++k)
            queue.append(vendor_command(QByteArray::fromHex(umapRequestsLogsTervo5.at(Logs(k)))));
        if (gate)
            for (int k = LOGS_TIME_CORRECTION; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
                add_spodes_requests_event_by_log_type(Logs(k));
        return;
    }
    // For a foreign meter the loop runs through journal 11, so time correction is asked for
    // whatever the version: 11 * 3 = 33 requests, or 39 with the two journals below.
    for (int k = LOGS_U; k <= LOGS_TIME_CORRECTION; ++k)
        add_spodes_requests_event_by_log_type(Logs(k));
    // A foreign meter above 7.5 also gives the load-relay blocker and quality-for-period journals.
    if (gate) {
        add_spodes_requests_event_by_log_type(LOGS_BLOCKING_RELAY);
        add_spodes_requests_event_by_log_type(LOGS_QUALITY_FOR_PERIOD);
    }
}

// The order of the three requests matters. The captured objects must be known before entries can
// be placed by name, and the count must come before the buffer request, which its answer replaces.
// Kinds outside 1 to 13 add nothing.
void widget_log_event::add_spodes_requests_event_by_log_type(Logs kind)
{
    if (kind < LOGS_U || kind > LOGS_QUALITY_FOR_PERIOD)
        return;
    RequestQueue &queue = walker.queue();
    queue.append(dlms_read(journals::request_of(kind, JournalRequest::CaptureObjects)));
    queue.append(dlms_read(journals::request_of(kind, JournalRequest::EntriesInUse)));
    queue.append(dlms_read(journals::request_of(kind, JournalRequest::Buffer)));
}

// Starts the count of one journal: both numbers are set together, so record_done() begins from the
// full total. Zero means that no count is known and stops progress being computed.
void widget_log_event::set_total_rows_in_log(int rows)
{
    if (rows != total_rows_in_log)
        qCDebug(lcJournals) << "set_total_rows_in_log(). total_rows_in_log:" << rows;
    total_rows_in_log = rows;
    records_left = rows;
}

// Counts one request off the journal and moves the progress. With a total of 8 and 3 left, 2
// remain and the bar shows 100 - 200 / 8 = 75. The count stops at zero, and a total of zero skips
// the division.
void widget_log_event::record_done()
{
    if (records_left > 0)
        --records_left;
    if (total_rows_in_log > 0)
        walker.set_progress(100 - int(qint64(records_left) * 100 / total_rows_in_log));
}

void widget_log_event::replace_front(const QList<RequestQueue::Entry> &entries, int drop_after_front)
{
    // The front stays (the walker drops it when it advances); `drop_after_front` entries behind it go and
    // `entries` take their place.
    RequestQueue &queue = walker.queue();
    // A copy, since the entry is popped next and put back last. With a queue of F, B, C, new
    // entries x, y and one to drop, the result is F, x, y, C. The queue must not be empty.
    const RequestQueue::Entry front = queue.front();
    queue.pop_front();
    for (int i = 0; i < drop_after_front && !queue.empty(); ++i)
        queue.pop_front();
    // Runs backwards because each entry is put at the front: adding y and then x leaves x before
    // y.
    for (int i = entries.size() - 1; i >= 0; --i)
        queue.prepend(entries.at(i));
    queue.prepend(front);
}

void widget_log_event::data_from_meter_recieved(const QVariant &value)
{
    walker.answer(value);
}

// Sends a vendor answer to decode_vendor() and a DLMS answer to the handler of its journal. An id
// that belongs to no journal is passed over and the walk goes on.
RequestWalker::Step widget_log_event::decode(const RequestQueue::Entry &entry, const QVariant &value)
{
    if (entry.is_vendor())
        return decode_vendor(entry, value.toByteArray());
    Logs kind = LOGS_ALL_SEPARATE;
    JournalRequest request = JournalRequest::EntriesInUse;
    if (journals::journal_of_request(entry.id, kind, request))
        handle_dlms_answer(kind, request, value);
    return RequestWalker::Step::advance();
}

// Handles the three DLMS answers of a journal in the order they were queued: names are stored, the
// count becomes one request per entry, and each entry becomes a row in the journal's own table and
// in the merged one.
void widget_log_event::handle_dlms_answer(Logs kind, JournalRequest request, const QVariant &value)
{
    switch (request) {
    case JournalRequest::EntriesInUse: {
        const uint count = value.toUInt();
        // Compared as unsigned: a count such as 4294967295 would turn negative in an int and slip
        // under the limit. Past this test the conversion to int below cannot overflow.
        const bool refused = count > uint(max_entries_in_use);
        if (refused) {
            qCWarning(lcJournals) << "Entries in use out of range:" << count;
            refused_counts.append(tr("Журнал «%1»: число записей %2, сообщённое счётчиком, не принято; журнал не "
                                     "прочитан.")
                                      .arg(journals::title(kind))
                                      .arg(count));
        }
        // A refused count is treated as zero entries, so the journal's buffer request is dropped
        // with nothing in its place and the walk moves on to the next journal.
        const int entries = refused ? 0 : int(count);
        set_total_rows_in_log(entries);
        QList<RequestQueue::Entry> reads;
        const Info_Requesting_Data buffer = umapRequestsBuffer.at(kind);
        // With a count of 3 the maker's meter is asked for two rows each from 0, 1 and 2, and
        // other meters for one row each from 1, 2 and 3.
        for (int i = 0; i < entries; ++i) {
            QVariantMap range;
            // The maker's meters number their entries from 0 and are asked for two; others from 1, one at a time.
            range.insert(QStringLiteral("from_row_index"), own_meter ? i : i + 1);
            range.insert(QStringLiteral("count_rows"), own_meter ? 2 : 1);
            reads.append(dlms_read(buffer, range));
        }
        // The journal's plain buffer request behind this one gives way to the per-entry requests.
        RequestQueue &queue = walker.queue();
        // The front is lifted off for a moment to look at the request behind it, then put back.
        // Just a buffer request of this journal without a range is dropped; anything else there
        // belongs to a later step and must stay.
        const RequestQueue::Entry front = queue.front();
        queue.pop_front();
        const bool buffer_follows = !queue.empty() && queue.front().id == buffer && !queue.front().value.isValid();
        queue.prepend(front);
        replace_front(reads, buffer_follows ? 1 : 0);
        // The no-data message is meant for a single chosen journal. When all are read, an empty
        // one is passed over, and a refused count has its own message.
        if (entries == 0 && !refused && !all_logs)
            no_data = true;
        break;
    }
    case JournalRequest::CaptureObjects:
        // The names are kept twice: as headers of the journal's table, and as the list by which
        // the merged table places each value. Journals 11 to 13 have fixed columns, so their
        // answer is not used.
        if (kind <= LOGS_QUALITY) {
            spodes_models[std::size_t(kind)]->set_header_names(value);
            QStringList names;
            for (const QVariant &v : value.toList())
                names.append(v.toString());
            captured_names[std::size_t(kind)] = names;
        }
        break;
    case JournalRequest::Buffer: {
        // Comes before the test for an empty reply, so an entry that brings no data still moves
        // the progress.
        record_done();
        const QList<QVariant> reply = value.toList();
        if (reply.isEmpty())
            break;
        if (kind <= LOGS_QUALITY) {
            SpodesEventLogModel *m = spodes_models[std::size_t(kind)];
            m->insert_single_row(reply.first());
            // The entry is inserted into the journal's own table first, so the row count passed
            // here is the entry's number as shown there.
            model_all->insert_spodes_entry(kind, captured_names[std::size_t(kind)], reply.first().toList(),
                                           m->get_row_count());
            break;
        }
        SpodesFixedJournalModel *m = spodes_fixed_models[std::size_t(kind - LOGS_TIME_CORRECTION)];
        m->insert_row(reply);
        if (kind == LOGS_TIME_CORRECTION)
            model_all->insert_time_correction_log(reply, m->get_row_count());
        else if (kind == LOGS_BLOCKING_RELAY)
            model_all->insert_blocking_relay_log(reply, m->get_row_count());
        else
            model_all->insert_quality_for_period_log(reply, m->get_row_count());
        break;
    }
    // add_spodes_requests_event_by_log_type() does not queue this request, so an answer to it
    // needs no action.
    case JournalRequest::ProfileEntries:
        break;
    }
}

// Closes a read, whether the walker finished it or the link ended under it. The rows read stay in
// the tables.
void widget_log_event::end_read()
{
    combo->setEnabled(true);
    for (TableColumnFitter *fitter : fitters) {
        // The array is indexed by kind and kinds start at 1, so slot 0 has no fitter.
        if (fitter)
            fitter->fit_all();
    }
    fitter_all->fit_all();
    emit signal_disable_tab_kn(false, page_tab);
    set_stop_reading(true);
}

// Stores a vendor record in its journal's table and in the merged one. The journal is taken from
// current_log, which decode_vendor() sets from the command before each answer is parsed.
void widget_log_event::insert_row_in_table(const QMap<QString, QVariant> &record)
{
    if (current_log < LOGS_U || current_log > LOGS_QUALITY)
        return;
    fixed_models[std::size_t(current_log)]->insert_row(record);
    model_all->insert_event(current_log, record);
}

// ---------------------------------------------------------------------------------------------- failures

void widget_log_event::no_answer_from_meter()
{
    walker.missing_answer();
}

void widget_log_event::request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code,
                                             const std::string &text)
{
    walker.error(logical_name, code, text);
}

void widget_log_event::slot_stop_read_log_event()
{
    // The records of one journal are known; those of all journals together only journal by journal.
    const int wanted = all_logs ? 0 : total_rows_in_log;
    walk_interrupted = false;
    // With nothing in flight (a reconnect under way) the walk and its record count stay for the resume.
    if (!walker.stop())
        return;
    set_total_rows_in_log(0);
    set_labels_text_to_default();
    // The rows read stay; the status line tells that the tables hold only what was read before the stop. Every
    // record read is also a row of the merged table.
    int read = model_all->rowCount();
    // Rows are counted in the model on show, so this works for either kind of meter. walk_choice
    // is used because the chooser may have been moved since the read began.
    if (!all_logs && journal_table(walk_choice))
        read = journal_table(walk_choice)->model()->rowCount();
    emit signal_status_text(stopped_text(read, wanted));
}

// To be called before the link goes down on request; the flag serves for the next
// slot_disconnect(), which clears it.
void widget_log_event::connection_closing()
{
    link_closed_on_purpose = true;
}

// Handles the end of the link in two ways. If a read was under way, its rows are kept and the user
// is told why it ended; if not, the tables are emptied and the chooser returns to its first item.
void widget_log_event::slot_disconnect()
{
    // Copied and cleared at once, so that a later loss of the link is not taken for a deliberate
    // one.
    const bool on_purpose = link_closed_on_purpose;
    link_closed_on_purpose = false;
    // A walk waiting for the reconnect it asked for (or given up for a meter that no longer answers) is still under
    // way when the link ends meanwhile: closed by the engineer, or lost because the meter answers the reconnect no
    // more than the request.
    const bool cut = walker.in_flight() || walk_interrupted || (on_purpose && walker.queue().in_flight());
    walk_interrupted = false;
    if (cut) {
        // The link ended under a read: the records read stay in the tables, and the engineer learns why it ended.
        qCDebug(lcJournals) << "Journals reading cut short:" << (on_purpose ? "connection closed" : "link lost");
        // Must follow the computation of `cut`, which asks the walker for its state before this
        // wipes it.
        walker.reset();
        set_total_rows_in_log(0);
        set_labels_text_to_default();
        no_data = false;
        refused_counts.clear();
        end_read();
        RequestWalker::tell_read_cut_short(this, tr("Чтение журналов"), on_purpose);
        return;
    }
    walker.reset();
    set_total_rows_in_log(0);
    for (CommonTableModel *m : all_models()) {
        m->removeTable();
        m->clear_m_data();
    }
    combo->setEnabled(true);
    set_labels_text_to_default();
    // If another item was chosen, this fires slotCombo(), which brings back the separate view.
    combo->setCurrentIndex(0);
    no_data = false;
    refused_counts.clear();
}

void widget_log_event::slot_log_event_empty_arr()
{
    walker.empty_vendor_answer();
}

// ---------------------------------------------------------------------------------------------- vendor channel

RequestWalker::Step widget_log_event::decode_vendor(const RequestQueue::Entry &entry, const QByteArray &answer)
{
    const QByteArray command = entry.value.toByteArray();
    // The command's third byte counts journals from 0 and Logs from 1: byte 0 gives LOGS_U and
    // byte 9 gives LOGS_QUALITY. It is set before the check below, so that the error text names
    // the right journal.
    if (command.size() > 2)
        current_log = Logs(uint8_t(command.at(2)) + 1);
    // An answer for another journal or another record is not taken: the request is asked again, as after a missing
    // answer, and a second such answer ends the read.
    if (!tervo5::answers_command(command, answer)) {
        qCWarning(lcJournals) << "Vendor answer" << answer.left(8).toHex(' ') << "does not answer"
                              << command.toHex(' ');
        // The first mismatch raises the counter to 1 and repeats the request; the second raises it
        // to 2 and stops the read. A matching answer in between sets it back to 0.
        if (++foreign_answers < 2)
            return RequestWalker::Step::repeat();
        foreign_answers = 0;
        return RequestWalker::Step::stop(
            tr("Журнал \"%1\": ПУ ответил данными другого журнала или другой записи. Чтение прервано.")
                .arg(journals::title(current_log)));
    }
    foreign_answers = 0;
    // A first byte of 0xEF marks a journal's descriptor; other answers are record blocks. The cast
    // is needed because char may be signed, and 0xEF would then compare as -17.
    if (!answer.isEmpty() && static_cast<uint8_t>(answer.at(0)) == 0xEF)
        return parse_arch_first_request(answer);
    parse_data_arch(answer);
    return RequestWalker::Step::advance();
}

// Turns a journal's descriptor into one request per record, queued right behind it. An answer that
// cannot be parsed stops the read with its bytes in the message, because without the descriptor it
// is not known which records to ask for.
RequestWalker::Step widget_log_event::parse_arch_first_request(const QByteArray &answer)
{
    Tervo5Descriptor d;
    const tervo5::DescriptorStatus status = tervo5::parse_descriptor(answer, d);
    if (status != tervo5::DescriptorStatus::Ok) {
        if (status == tervo5::DescriptorStatus::TooLong)
            qCDebug(lcJournals) << "buf_size >=20!!!!" << answer.size();
        qCWarning(lcJournals) << "Unusable vendor answer" << answer.toHex(' ');
        return RequestWalker::Step::stop(tr("Ответ ПУ не распознан: ") +
                                         QString::fromLatin1(answer.toHex(' ').toUpper()));
    }
    received_records = 0;
    // Both indexes at zero mean an empty journal: no requests are added, and the next journal in
    // the queue follows. The no-data message is kept for a single chosen journal.
    if (d.index_head == 0 && d.index_last == 0) {
        qCDebug(lcJournals) << "No data in log_type" << d.type_log;
        set_total_rows_in_log(0);
        walker.set_progress(100);
        if (!all_logs)
            no_data = true;
        return RequestWalker::Step::advance();
    }
    const std::deque<uint16_t> order = tervo5::read_order(d.count_max, d.index_head, d.index_last);
    QList<RequestQueue::Entry> records;
    for (uint16_t i : order)
        records.append(vendor_command(tervo5::record_request(d.type_log, i)));
    qCDebug(lcJournals) << "Recieved total_rows_in_log" << records.size();
    set_total_rows_in_log(records.size());
    // Nothing is dropped here: unlike a DLMS count, a vendor descriptor has no placeholder request
    // queued behind it.
    replace_front(records, 0);
    if (!records.isEmpty())
        walker.set_progress(1);
    return RequestWalker::Step::advance();
}

// Decodes a block and stores its records. A block that fails to decode, or holds none, is counted
// and logged, and the walk goes on with the next request.
void widget_log_event::parse_data_arch(const QByteArray &answer)
{
    QList<tervo5::DecodedRecord> records;
    if (!tervo5::decode_block(answer, records) || records.isEmpty()) {
        ++skipped_block_count;
        qCWarning(lcJournals) << "Journal block skipped:" << answer.toHex(' ');
    }
    for (const tervo5::DecodedRecord &d : records) {
        ++received_records;
        qCDebug(lcJournals) << "VL_RECIEVED DATA SIZE=" << received_records;
        insert_row_in_table(tervo5::record_map(d.record, d.extra));
    }
    // Called once per block and not per record, because the total was set to the number of
    // requests. A block with two records therefore counts as one step.
    record_done();
}

// ================================================================================================== export

namespace {

const char *const merged_title = QT_TRANSLATE_NOOP("QWidget", "Все журналы событий");

// Indexed by TModel_TotalEvents::Column, so the order and the number of texts must match that
// enum; with fewer texts write_all_events() would read past the end. The context "QWidget" has to
// be the one given to translate() there, or no translation is found.
const char *const merged_headers[] = {
    QT_TRANSLATE_NOOP("QWidget", "Индекс записи в архиве"),
    QT_TRANSLATE_NOOP("QWidget", "Время работы ПУ (сек)"),
    QT_TRANSLATE_NOOP("QWidget", "Время ПУ"),
    QT_TRANSLATE_NOOP("QWidget", "Напряжение в момент формирования события (В)"),
    QT_TRANSLATE_NOOP("QWidget", "Достигнутый максимум/минимум"),
    QT_TRANSLATE_NOOP("QWidget", "События U"),
    QT_TRANSLATE_NOOP("QWidget", "События I"),
    QT_TRANSLATE_NOOP("QWidget", "События вкл/выкл ПУ, реле нагрузки"),
    QT_TRANSLATE_NOOP("QWidget", "События программирования параметров ПУ"),
    QT_TRANSLATE_NOOP("QWidget", "События внешних воздействий"),
    QT_TRANSLATE_NOOP("QWidget", "Коммуникационные события"),
    QT_TRANSLATE_NOOP("QWidget", "События контроля доступа"),
    QT_TRANSLATE_NOOP("QWidget", "Журнал самодиагностики"),
    QT_TRANSLATE_NOOP("QWidget", "Превышение реактивной мощности (tg сети)"),
    QT_TRANSLATE_NOOP("QWidget", "Параметры качества сети"),
    QT_TRANSLATE_NOOP("QWidget", "Журнал коррекций времени\nНовое время"),
    QT_TRANSLATE_NOOP("QWidget", "Журнал коррекций времени\nСтарое время"),
    QT_TRANSLATE_NOOP("QWidget", "Контроль блокиратора\nреле нагрузки"),
    QT_TRANSLATE_NOOP("QWidget", "Качество за отчетный период\nДата и время захвата"),
    QT_TRANSLATE_NOOP("QWidget",
                      "Качество за отчетный период\nСуммарное время отклонения напряжения\nза расчетный период (сек)"),
    QT_TRANSLATE_NOOP("QWidget", "Качество за отчетный период\nКоличество перенапряжений за отчетный период"),
};

// Columns of a per-journal sheet: header, width (0: default), the model column and how it is written.
struct SheetColumn
{
    enum Form
    {
        Signed,
        Unsigned,
        Text,
        TimeText,
        ShortNumber // the number as text with at most five significant digits; no number gives "0"
    };
    const char *header;
    double width;
    // The key of the cell in a model row. It can differ from the sheet column, which is the
    // position in the layout.
    int model_column;
    Form form;
};

using SheetLayout = std::vector<SheetColumn>;

// Picks the columns of a journal's sheet. The layouts are static, so they are built once and the
// returned reference stays valid. Journals 2 to 10 share the default one.
const SheetLayout &sheet_layout(Logs kind)
{
    static const SheetLayout fixed = {
        {"№ п/п", 0, 0, SheetColumn::Signed},
        {"Индекс записи в архиве", 20, 1, SheetColumn::Signed},
        {"Время работы (сек)", 20, 2, SheetColumn::Unsigned},
        {"Время", 50, 3, SheetColumn::Text},
        {"Событие", 50, 4, SheetColumn::Text},
    };
    // Copies `fixed` and adds two columns, so it must stay below it; a column added to `fixed`
    // appears in the voltage sheet too.
    static const SheetLayout voltage = [] {
        SheetLayout l = fixed;
        l.push_back({"Напряжение в момент формирования события (В)", 50, 5, SheetColumn::ShortNumber});
        l.push_back({"Достигнутый максимум/минимум", 50, 6, SheetColumn::ShortNumber});
        return l;
    }();
    static const SheetLayout time_correction = {
        {"№ п/п", 0, 0, SheetColumn::Signed},
        {"Новое время", 40, 1, SheetColumn::TimeText},
        {"Старое время", 40, 2, SheetColumn::TimeText},
        {"Время работы ПУ(сек)", 30, 3, SheetColumn::Unsigned},
    };
    static const SheetLayout blocking_relay = {
        {"№ п/п", 0, 0, SheetColumn::Signed},
        {"Время ПУ", 40, 1, SheetColumn::TimeText},
        {"Статус блокиратора реле нагрузки", 40, 2, SheetColumn::Text},
        {"Время работы ПУ(сек)", 30, 3, SheetColumn::Unsigned},
    };
    static const SheetLayout quality_for_period = {
        {"№ п/п", 0, 0, SheetColumn::Signed},
        {"Дата и время захвата", 40, 1, SheetColumn::TimeText},
        {"Время работы ПУ(сек)", 40, 2, SheetColumn::Unsigned},
        {"Суммарное время отклонения напряжения\nза расчетный период (сек)", 40, 3, SheetColumn::Unsigned},
        {"Количество перенапряжений\nза расчетный период", 40, 4, SheetColumn::Unsigned},
    };
    switch (kind) {
    case LOGS_U:
        return voltage;
    case LOGS_TIME_CORRECTION:
        return time_correction;
    case LOGS_BLOCKING_RELAY:
        return blocking_relay;
    case LOGS_QUALITY_FOR_PERIOD:
        return quality_for_period;
    default:
        return fixed;
    }
}

// Turns 229.456 into "229.46" and 230.0 into "230". From 100000 up, five digits no longer hold the
// whole part and the 'g' format changes to an exponent: 123456 becomes "1.2346e+05". Text that is
// no number gives "0".
QString short_number(const QVariant &cell)
{
    bool ok = false;
    const double v = cell.toDouble(&ok);
    return QString::number(ok ? v : 0.0, 'g', 5);
}

// A cell the meter gave no value for, empty on screen: it stays empty in the workbook.
bool absent(const QVariant &cell)
{
    return !cell.isValid() || cell.isNull() || (cell.userType() == QMetaType::QString && cell.toString().isEmpty());
}

void write_cell(XlsxWriter &book, int sheet, int row, int column, const QVariant &cell, SheetColumn::Form form)
{
    // Absent values are left out for the number forms, so that a missing value is not written as
    // 0. ShortNumber therefore gives "0" for text such as "-----", but not for an empty cell.
    if (absent(cell) && form != SheetColumn::Text && form != SheetColumn::TimeText)
        return;
    switch (form) {
    case SheetColumn::Signed:
        book.write_number(sheet, row, column, cell.toInt());
        break;
    case SheetColumn::Unsigned:
        book.write_number(sheet, row, column, cell.toUInt());
        break;
    case SheetColumn::Text:
        book.write_text(sheet, row, column, cell.toString());
        break;
    case SheetColumn::TimeText:
        book.write_text(sheet, row, column, journals::time_text(cell.toDateTime()));
        break;
    case SheetColumn::ShortNumber:
        book.write_text(sheet, row, column, short_number(cell));
        break;
    }
}

// Title in A1, headers in row 3, rows from row 4.
constexpr int title_row = 0;
constexpr int header_row = 2;
constexpr int first_data_row = 3;

} // namespace

// Writes a journal by its fixed layout. A width of 0 keeps the default, and a row that lacks a
// cell yields an invalid value, which write_cell() treats as absent.
void widget_log_event::write_journal(XlsxWriter &book, int sheet, Logs kind,
                                     const QList<QHash<int, QVariant>> &rows)
{
    const SheetLayout &layout = sheet_layout(kind);
    book.write_text(sheet, title_row, 0, journals::title(kind));
    for (std::size_t c = 0; c < layout.size(); ++c) {
        if (layout[c].width > 0)
            book.set_column_width(sheet, int(c), int(c), layout[c].width);
        book.write_text(sheet, header_row, int(c), QString::fromUtf8(layout[c].header));
    }
    for (int r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < layout.size(); ++c)
            write_cell(book, sheet, first_data_row + r, int(c), rows.at(r).value(layout[c].model_column),
                       layout[c].form);
}

// Writes a DLMS journal as its table shows it. The columns depend on what the meter captured, so
// there is no fixed layout: headers come from the model, and each cell's own type decides whether
// it is written as a number, a time or text.
void widget_log_event::write_shown_journal(XlsxWriter &book, int sheet, Logs kind, const QStringList &headers,
                                           const QList<QHash<int, QVariant>> &rows)
{
    book.write_text(sheet, title_row, 0, journals::title(kind));
    for (int c = 0; c < headers.size(); ++c) {
        if (c > 0)
            book.set_column_width(sheet, c, c, 30);
        book.write_text(sheet, header_row, c, headers.at(c));
    }
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < headers.size(); ++c) {
            const QVariant cell = rows.at(r).value(c);
            if (absent(cell))
                continue;
            switch (cell.userType()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                book.write_number(sheet, first_data_row + r, c, cell.toDouble());
                break;
            case QMetaType::QDateTime:
                book.write_text(sheet, first_data_row + r, c, journals::time_text(cell.toDateTime()));
                break;
            default:
                book.write_text(sheet, first_data_row + r, c, cell.toString());
                break;
            }
        }
    }
}

// Writes the merged table with the same column order as on screen. The first five columns and the
// times go by the row's journal, so the sheet can be filtered by event type without gaps being
// read as zeros.
void widget_log_event::write_all_events(XlsxWriter &book, int sheet, const QList<QHash<int, QVariant>> &rows)
{
    book.set_column_width(sheet, 0, 0, 30);
    book.set_column_width(sheet, 1, TModel_TotalEvents::ColumnCount - 1, 50);
    book.write_text(sheet, title_row, 0, QCoreApplication::translate("QWidget", merged_title));
    for (int c = 0; c < TModel_TotalEvents::ColumnCount; ++c)
        book.write_text(sheet, header_row, c, QCoreApplication::translate("QWidget", merged_headers[c]));

    for (int r = 0; r < rows.size(); ++r) {
        const QHash<int, QVariant> &row = rows.at(r);
        const int line = first_data_row + r;
        Logs kind = LOGS_ALL_SEPARATE;
        uint number = 0;
        // The line number follows from the row's index, so a row without a journal leaves a blank
        // line and the later rows keep their places.
        if (!TModel_TotalEvents::row_journal(row, kind, number))
            continue;
        book.write_number(sheet, line, 0, number);
        // What the meter did not give (an empty cell on screen) stays empty.
        if (!absent(row.value(TModel_TotalEvents::Timework)))
            book.write_number(sheet, line, 1, row.value(TModel_TotalEvents::Timework).toUInt());
        book.write_text(sheet, line, 2, journals::time_text(row.value(TModel_TotalEvents::MeterTime).toDateTime()));
        // Model column c goes to the sheet's column c + 1 (counted from 1), that is index c.
        const auto text = [&](int column) { book.write_text(sheet, line, column, row.value(column).toString()); };
        const auto time = [&](int column) {
            book.write_text(sheet, line, column, journals::time_text(row.value(column).toDateTime()));
        };
        const auto unsigned_number = [&](int column) {
            if (!absent(row.value(column)))
                book.write_number(sheet, line, column, row.value(column).toUInt());
        };
        // Whole volts; the placeholder "-----" of no extreme gives 0.
        const auto rounded = [&](int column) {
            if (absent(row.value(column)))
                return;
            bool ok = false;
            const double v = row.value(column).toDouble(&ok);
            book.write_number(sheet, line, column, ok ? qRound(v) : 0);
        };
        // Writes just the cells that belong to the row's journal; the other columns of the line
        // stay empty.
        switch (kind) {
        case LOGS_U:
            rounded(TModel_TotalEvents::Voltage);
            rounded(TModel_TotalEvents::Extreme);
            text(TModel_TotalEvents::TextU);
            break;
        case LOGS_I:
        case LOGS_RELE:
        case LOGS_PROG:
        case LOGS_EXT:
        case LOGS_COM:
        case LOGS_ACCESS:
        case LOGS_DIAGNOS:
        case LOGS_TG_POW:
        case LOGS_QUALITY:
            text(TModel_TotalEvents::text_column(kind));
            break;
        case LOGS_TIME_CORRECTION:
            time(TModel_TotalEvents::NewTime);
            time(TModel_TotalEvents::OldTime);
            break;
        case LOGS_BLOCKING_RELAY:
            text(TModel_TotalEvents::BlockingRelay);
            break;
        case LOGS_QUALITY_FOR_PERIOD:
            time(TModel_TotalEvents::CaptureTime);
            unsigned_number(TModel_TotalEvents::DeviationTime);
            unsigned_number(TModel_TotalEvents::Overvoltages);
            break;
        default:
            break;
        }
    }
}

// Exports the current choice in three steps: the rows are collected, a file name is asked for, and
// the sheets are written. A cancelled dialog leaves without writing.
void widget_log_event::slot_click_btn_SaveXls()
{
    struct Sheet
    {
        QString name;
        Logs kind;
        QList<QHash<int, QVariant>> rows;
        QStringList headers; // not empty: the columns of the SPODES journal table shown
    };
    // The tests rely on the order of the kinds: up to 10 the vendor models, 11 to 13 the fixed
    // ones, and what remains is the merged table. It must not be called with LOGS_ALL_SEPARATE,
    // which has no rows of its own.
    const auto rows_of = [this](Logs kind) {
        if (kind <= LOGS_QUALITY)
            return fixed_models[std::size_t(kind)]->return_m_data();
        if (is_spodes_journal(kind))
            return spodes_fixed_models[std::size_t(kind - LOGS_TIME_CORRECTION)]->return_m_data();
        return model_all->return_m_data();
    };

    // The workbook's content is taken before the dialog opens: answers arriving meanwhile do not change it.
    // A journal shown in a SPODES journal table (a meter not recognised as the maker's) is written as shown.
    const auto sheet_of = [this, &rows_of](const QString &name, Logs kind) {
        Sheet sheet{name, kind, {}, {}};
        // The model behind the table decides, not own_meter, so the sheet matches what is on
        // screen. Filled headers later send the sheet to write_shown_journal().
        if (kind <= LOGS_QUALITY && tables[std::size_t(kind)]->model() == spodes_models[std::size_t(kind)]) {
            const SpodesEventLogModel *m = spodes_models[std::size_t(kind)];
            for (int c = 0; c < m->columnCount(); ++c)
                sheet.headers.append(m->headerData(c, Qt::Horizontal).toString());
            sheet.rows = m->return_m_data();
        } else {
            sheet.rows = rows_of(kind);
        }
        return sheet;
    };
    const Logs chosen = combo->currentData(Qt::UserRole).value<Logs>();
    QList<Sheet> sheets;
    // Makes 13 sheets, including journals that are empty or that the version does not offer; those
    // get a title and headers without rows.
    if (chosen == LOGS_ALL_SEPARATE) {
        for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
            sheets.append(sheet_of(journals::sheet_name(Logs(k)), Logs(k)));
    } else if (chosen >= LOGS_U && chosen <= LOGS_ALL_TOGETHER) {
        sheets.append(sheet_of(journals::single_sheet_name(chosen), chosen));
    } else {
        return;
    }

    const QString file =
        MessageBoxes::save_file_name(this, QStringLiteral("Save file"), QDir::homePath(), QStringLiteral("*.xlsx"));
    if (file.isEmpty())
        return;
    // The workbook is written to the path passed in by save_or_tell(), not to `file` directly.
    // Returning false with a reason reports the failure; `sheets` is captured by reference and
    // must outlive the call.
    export_file::save_or_tell(this, file, [this, &sheets](const QString &path, QString &reason) {
        XlsxWriter book(path);
        for (const Sheet &s : sheets) {
            const int sheet = book.add_sheet(s.name);
            // The merged table is tested first because it has no journal layout; after it, headers
            // tell a table written as shown from one with a fixed layout.
            if (s.kind == LOGS_ALL_TOGETHER)
                write_all_events(book, sheet, s.rows);
            else if (!s.headers.isEmpty())
                write_shown_journal(book, sheet, s.kind, s.headers, s.rows);
            else
                write_journal(book, sheet, s.kind, s.rows);
        }
        if (book.save())
            return true;
        qCWarning(lcJournals) << "Journals not saved:" << book.error_text();
        reason = book.error_text();
        return false;
    });
}
