/*
 * Runs the tariff page: two calendar editors, active and passive, with buttons that edit them,
 * exchange them with the meter and keep them in a JSON file. A read or a write fills the walker's
 * queue; the walker then calls back through its hooks to send each request, decode each answer and
 * close the exchange. The flag writing tells the two directions apart, and write_plan with
 * parts_written records how far a write got. The meter's version, own_meter and optimize_exchange
 * choose between compact buffers and DLMS objects. Writing is offered only after an exchange on
 * the current link has ended.
 */
#include "tariffs/widget_tarifs.h"

#include "core/message_boxes.h"
#include "core/save_file.h"
#include "dlms/exchange_pdu_pack_unpack.h"
#include "dlms/uspd_helper.h"
#include "tariffs/tariff_buffer.h"
#include "tariffs/tariff_file.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/tariffs_log.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <exception>

using namespace tariff_plan;

namespace {

const QString calendar_error_title = QStringLiteral("Ошибка в тарифном расписании");
const QString file_error_title = QStringLiteral("Файл тарифного расписания");

// Every part of a calendar map that holds entries.
QMap<QString, QVariant> non_empty_parts(std::initializer_list<std::pair<QString, QMap<QString, QVariant>>> parts)
{
    // A part without entries leaves no key behind, so an editor with nothing in it gives an empty
    // map. write_to_meter() relies on that to leave out an empty passive calendar.
    QMap<QString, QVariant> out;
    for (const auto &p : parts)
        if (!p.second.isEmpty())
            out.insert(p.first, p.second);
    return out;
}

// weeks() throws std::length_error when a season's week does not hold seven days, so callers keep
// this call inside a try block. file_form affects the day profiles alone; the other three parts
// are the same for the file and the exchange.
QMap<QString, QVariant> plain_calendar(const TariffViewerWgt &v, bool file_form)
{
    return non_empty_parts({{days_key, v.days(file_form)},
                            {weeks_key, v.weeks()},
                            {seasons_key, v.seasons()},
                            {special_days_key, v.spec_days()}});
}

// Unlike plain_calendar(), all four keys stay in the map even when a part has no entries.
// Emptiness is judged later by complete(), which looks inside each part.
QMap<QString, QVariant> typed_calendar(const TariffViewerWgt &v)
{
    return QMap<QString, QVariant>{{days_key, v.typed_days()},
                                   {weeks_key, v.typed_weeks()},
                                   {seasons_key, v.typed_seasons()},
                                   {special_days_key, v.typed_special_days()}};
}

// A missing key, a value that is no map and a map without "array" all turn into an empty list
// through the QVariant conversions, so each of them counts as having no elements.
bool has_elements(const QMap<QString, QVariant> &calendar, const QString &key)
{
    return !calendar.value(key).toMap().value(QStringLiteral("array")).toList().isEmpty();
}

// The passive calendar can be written by DLMS when its days, weeks and seasons each hold an element.
bool complete(const QMap<QString, QVariant> &typed)
{
    // Special days are not asked for: a calendar without them is still complete, and its special
    // days part is then written with no entries.
    return has_elements(typed, days_key) && has_elements(typed, weeks_key) && has_elements(typed, seasons_key);
}

QPixmap swatch(const QColor &colour)
{
    QPixmap pixmap(70, 40);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

widget_tarifs::widget_tarifs(QWidget *parent) : MeterPage(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // main_layout is held by value, not allocated: it is destroyed before the QWidget base deletes
    // its children, so the widget does not delete it a second time.
    setLayout(&main_layout);

    auto *title = new QLabel(tr("Управление тарифным расписанием"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(20);
    title->setFont(font);
    main_layout.addWidget(title);

    // Must exist before the three create_ calls below, which place their widgets in it. Columns 0
    // and 1 take the editing buttons, 2 to 5 the legend, 6 the file buttons.
    grid_layout = new QGridLayout();
    create_buttons_for_edit_profiles();
    create_legend();
    create_buttons_save_open_tariff();
    main_layout.addLayout(grid_layout);

    auto *date_row = new QHBoxLayout();
    date_row->addWidget(new QLabel(tr("Дата активации пассивного календаря"), this));
    date_activity_passive_calendar = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    // Shown as the other pages show dates, whatever the computer's language.
    date_activity_passive_calendar->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    date_activity_passive_calendar->setCalendarPopup(true);
    date_row->addWidget(date_activity_passive_calendar);
    chkNotSpecifiedDateActivityPassiveCalendar = new QCheckBox(tr("Не активировать"), this);
    date_row->addWidget(chkNotSpecifiedDateActivityPassiveCalendar);
    btn_activate_passive_calendar = new QPushButton(tr("Активировать пассивное ТР"), this);
    // Starts hidden and disabled, and the two states are lifted separately:
    // set_version_communication_soft() shows the button from 7.9 on, enable_exchange_buttons()
    // enables it once writing is offered.
    btn_activate_passive_calendar->hide();
    btn_activate_passive_calendar->setEnabled(false);
    date_row->addWidget(btn_activate_passive_calendar);
    date_row->addStretch();
    main_layout.addLayout(date_row);
    connect(chkNotSpecifiedDateActivityPassiveCalendar, &QCheckBox::stateChanged, this,
            &widget_tarifs::chkNotSpecifiedDateActivityPassiveCalendarChanged);
    connect(btn_activate_passive_calendar, &QPushButton::clicked, this, &widget_tarifs::activate_passive_calendar);

    tab_widget_active_passive = new QTabWidget(this);
    connect(tab_widget_active_passive, &QTabWidget::currentChanged, this,
            &widget_tarifs::tab_widget_active_passive_changed);
    // Both editors are created before the first addTab(): the first tab becomes current at once
    // and fires currentChanged, whose slot may already use active_tariff_viewer and the editing
    // buttons.
    active_tariff_viewer = new TariffViewerWgt(this);
    passive_tariff_viewer = new TariffViewerWgt(this);
    tab_widget_active_passive->addTab(active_tariff_viewer, tr("Активное ТР"));
    tab_widget_active_passive->addTab(passive_tariff_viewer, tr("Пассивное ТР"));
    main_layout.addWidget(tab_widget_active_passive);

    // Every request error ends the exchange and is shown; the first missing answer asks for a reconnect, the second
    // drops the link.
    walker.policy.skip_missing_objects = false;
    walker.policy.on_error = RequestWalker::Policy::OnError::Stop;
    walker.policy.reconnects = 1;
    walker.policy.missing_answer_ends_flight = true;
    walker.policy.progress = RequestWalker::Policy::Progress::Page;
    use_walker(walker, 4);
    walker.hooks.unlock = [this] {
        emit signal_disable_tab_kn(false, 4);
        // Whatever way the exchange ended, the page has had its turn on this link; the bar no longer tells a
        // running exchange (a finished one is set to 100 right after).
        read_on_link = true;
        walker.set_progress(0);
        // Comes after read_on_link is set, because writing_offered() looks at that flag. In the
        // opposite order the write button would stay disabled after the first read on a link.
        enable_exchange_buttons(true);
    };
    walker.hooks.send = [this](const Entry &e) { return send_request(e); };
    walker.hooks.decode = [this](const Entry &e, const QVariant &v) { return decode(e, v); };
    // Remembers that the meter answered with an error, so that the failed hook can report the
    // pending part as refused rather than unknown. send_request() clears the flag before each
    // request.
    walker.hooks.error = [this](const RequestWalker::Failure &) { part_refused = true; };
    walker.hooks.empty_vendor = [](const Entry &) {
        return Step::stop(widget_tarifs::tr("Счётчик не ответил на команду тарифного расписания (пустой ответ)."));
    };
    // Runs when the walker gives the link up. read_on_link is cleared before the buttons are
    // enabled again, so only opening a file comes back; writing and activation wait for an
    // exchange on the next link. A write in progress is reported last, when the page is already
    // unlocked.
    walker.hooks.give_up = [this] {
        emit signal_timer_disconnect_start(100);
        emit signal_disable_tab_kn(false, 4);
        walker.set_progress(0);
        read_on_link = false; // the link is about to be dropped
        enable_widgets(true);
        enable_exchange_buttons(true);
        if (writing)
            tell_write_cut(tr("Счётчик перестал отвечать, соединение будет разорвано."));
    };
    // The direction is saved in read before writing is reset, because the notes are shown after a
    // read only. After a write the same notes were already put to the user by write_to_meter().
    walker.hooks.finished = [this] {
        qCDebug(lcTariffs) << (writing ? "All tariffs written" : "All requests done");
        const bool read = !writing;
        writing = false;
        write_plan.clear();
        enable_widgets(true);
        // A calendar the editor cannot show as read is told at once, before anyone edits or writes it.
        const QString notes = read_notes(true, true);
        if (read && !notes.isEmpty())
            MessageBoxes::warning(this, tr("Тарифное расписание"), notes);
    };
    // write_outcome() has to run before write_plan is cleared, since an empty plan gives an empty
    // text. The state is reset before the message box opens, so whatever runs while the box is
    // shown no longer finds a write under way.
    walker.hooks.failed = [this](const QString &text) {
        QString shown = text;
        if (writing) {
            // The meter keeps what it accepted before the failure: that comes first, the request's error after.
            shown = write_outcome(part_refused) + QStringLiteral("\n\n") + text;
            writing = false;
            write_plan.clear();
        }
        qCDebug(lcTariffs).noquote() << shown;
        MessageBoxes::critical(this, RequestWalker::Failure::title(), shown);
    };
}

widget_tarifs::~widget_tarifs() = default;

void widget_tarifs::create_buttons_for_edit_profiles()
{
    // Creates a button, puts it in the grid cell and connects it to a slot of this page. The
    // pointer is returned because edit_buttons() later enables and disables these six together.
    auto button = [this](const QString &text, int row, int column, void (widget_tarifs::*slot)()) {
        auto *b = new QPushButton(text, this);
        grid_layout->addWidget(b, row, column);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    btn_add_day_profile = button(tr("Добавить новый\nсуточный профиль"), 0, 0, &widget_tarifs::onAppend_syt);
    btn_remove_day_profile =
        button(tr("Удалить выделенный\nсуточный профиль"), 0, 1, &widget_tarifs::slot_click_Remove_syt);
    btn_add_week_profile =
        button(tr("Добавить новый\nсезонный недельный профиль"), 1, 0, &widget_tarifs::onAppend_week);
    btn_remove_week_profile =
        button(tr("Удалить недельный профиль\nна активной вкладке"), 1, 1, &widget_tarifs::slot_click_Remove_season);
    btn_add_special_date =
        button(tr("Добавить новую дату\nособого суточного профиля"), 2, 0, &widget_tarifs::onAppend_spec);
    btn_remove_special_date =
        button(tr("Удалить выделенную дату\nособого суточного профиля"), 2, 1, &widget_tarifs::slot_click_Remove_spec);
    btn_write_tariff = new QPushButton(tr("Записать тарифное расписание в счётчик"), this);
    btn_write_tariff->setEnabled(false);
    // Starts at row 3 and spans three rows and two columns, under the six editing buttons.
    grid_layout->addWidget(btn_write_tariff, 3, 0, 3, 2);
    connect(btn_write_tariff, &QPushButton::clicked, this, &widget_tarifs::write_to_meter);
}

void widget_tarifs::create_legend()
{
    const struct
    {
        QColor colour;
        const char *text;
        int row;
        int column;
    } legend[] = {
        {QColor(255, 205, 51), "- дневной тариф (1)", 1, 2},
        {QColor(52, 151, 253), "- ночной тариф (2)", 1, 4},
        {QColor(22, 152, 55), "- пиковый тариф (3)", 2, 2},
        {QColor(255, 101, 101), "- второй пиковый тариф (4)", 2, 4},
    };
    // Each entry takes two neighbouring cells, the colour in its column and the text in the next
    // one. The entry at row 1, column 4 therefore fills columns 4 and 5, just before the file
    // buttons in column 6.
    for (const auto &l : legend) {
        auto *picture = new QLabel(this);
        picture->setPixmap(swatch(l.colour));
        grid_layout->addWidget(picture, l.row, l.column, Qt::AlignRight);
        grid_layout->addWidget(new QLabel(tr(l.text), this), l.row, l.column + 1);
    }
}

void widget_tarifs::create_buttons_save_open_tariff()
{
    // The save button needs no member: nothing switches it off, so a calendar can be saved during
    // an exchange too. The open button is kept because enable_exchange_buttons() disables it while
    // the meter is being read or written.
    auto *save = new QPushButton(tr("Сохранить"), this);
    btn_open_file = new QPushButton(tr("Открыть"), this);
    grid_layout->addWidget(save, 0, 6);
    grid_layout->addWidget(btn_open_file, 1, 6);
    connect(save, &QPushButton::clicked, this, &widget_tarifs::slot_save);
    connect(btn_open_file, &QPushButton::clicked, this, &widget_tarifs::slot_open);
}

// The buttons that change a calendar. The write button is left out on purpose of state: it follows
// enable_exchange_buttons(), not the choice of the tab.
QList<QPushButton *> widget_tarifs::edit_buttons() const
{
    return {btn_add_day_profile,     btn_remove_day_profile, btn_add_week_profile,
            btn_remove_week_profile, btn_add_special_date,   btn_remove_special_date};
}

void widget_tarifs::on_current_viewer(const std::function<void(TariffViewerWgt *)> &action)
{
    // The editor of the current tab; nothing when the tab holds no editor.
    if (auto *v = qobject_cast<TariffViewerWgt *>(tab_widget_active_passive->currentWidget()))
        action(v);
}

// ============================================================================================== editing

void widget_tarifs::onAppend_syt()
{
    on_current_viewer([](TariffViewerWgt *v) { v->onAppend_syt(); });
}

void widget_tarifs::slot_click_Remove_syt()
{
    on_current_viewer([](TariffViewerWgt *v) { v->slot_click_Remove_syt(); });
}

void widget_tarifs::onAppend_week()
{
    on_current_viewer([](TariffViewerWgt *v) { v->onAppend_week(); });
}

void widget_tarifs::slot_click_Remove_season()
{
    on_current_viewer([](TariffViewerWgt *v) { v->slot_click_Remove_season(); });
}

void widget_tarifs::onAppend_spec()
{
    on_current_viewer([](TariffViewerWgt *v) { v->date_spec(); });
}

void widget_tarifs::slot_click_Remove_spec()
{
    on_current_viewer([](TariffViewerWgt *v) { v->slot_click_Remove_spec(); });
}

void widget_tarifs::add_date_season(const QDate &date, const QHash<int, int> &week)
{
    // Capturing by reference is enough here because on_current_viewer() runs the action before it
    // returns; the action is not stored.
    on_current_viewer([&](TariffViewerWgt *v) { v->add_date_season(date, week); });
}

void widget_tarifs::add_date_spec(int profile, const QDate &date)
{
    on_current_viewer([&](TariffViewerWgt *v) { v->add_date_spec(profile, date); });
}

// ============================================================================================== enabling

bool widget_tarifs::from(int major, int minor) const
{
    // Compares major first and minor as a number, not as text: 8.0 and 7.10 both satisfy from(7,
    // 9), while 7.8 does not. An unknown 0.0 fails every check made with this method.
    return version.major > major || (version.major == major && version.minor >= minor);
}

void widget_tarifs::enable_date_activity_passive_calendar(bool enable)
{
    // Not yet known (0.0) counts as new enough.
    const bool supported = from(7, 2) || (version.major == 0 && version.minor == 0);
    // The date field needs one condition more than the check box: with "do not activate" ticked it
    // stays disabled, but the box itself must stay usable so that it can be unticked.
    chkNotSpecifiedDateActivityPassiveCalendar->setEnabled(supported && enable);
    date_activity_passive_calendar->setEnabled(supported && enable &&
                                               !chkNotSpecifiedDateActivityPassiveCalendar->isChecked());
}

void widget_tarifs::show_btn_activate_passive_calendar(bool show)
{
    btn_activate_passive_calendar->setVisible(show);
}

// Besides the active editor this switches the six editing buttons, which serve both tabs. Passing
// false therefore stops editing by button on the passive tab as well, unless the caller passes
// true for that tab.
void widget_tarifs::set_enabled_widget_active_tariff(bool enable)
{
    for (QPushButton *b : edit_buttons())
        b->setEnabled(enable);
    active_tariff_viewer->setEnabled(enable);
}

void widget_tarifs::chkNotSpecifiedDateActivityPassiveCalendarChanged(int state)
{
    // Only the two plain states are handled; a partially checked box would leave the date field as
    // it is.
    if (state == Qt::Unchecked)
        date_activity_passive_calendar->setEnabled(true);
    else if (state == Qt::Checked)
        date_activity_passive_calendar->setEnabled(false);
}

// From 7.9 on the active calendar is for viewing only. Index 1 is the passive tab, so the shared
// editing buttons work there and are disabled on tab 0. Below 7.9 a change of tab alters nothing.
void widget_tarifs::tab_widget_active_passive_changed(int index)
{
    if (from(7, 9))
        set_enabled_widget_active_tariff(index == 1);
}

// Applies the meter's version to the whole page. With 7.1 the passive tab is disabled and the
// active calendar can be edited; with 7.5 both tabs are open and editable; with 7.9 the activation
// button appears and editing is tied to the passive tab.
void widget_tarifs::set_version_communication_soft(Version_Communication_Soft v)
{
    version = v;
    active_tariff_viewer->set_version_communication_soft(v);
    passive_tariff_viewer->set_version_communication_soft(v);
    enable_date_activity_passive_calendar(true);
    tab_widget_active_passive->setTabEnabled(1, from(7, 2));
    show_btn_activate_passive_calendar(from(7, 9));
    // Sets the starting state from the version alone. From 7.9 on this locks editing, and the call
    // below unlocks it again if the passive tab is already the current one, since no
    // currentChanged arrives for a tab that does not change.
    set_enabled_widget_active_tariff(!from(7, 9));
    if (from(7, 9))
        tab_widget_active_passive_changed(tab_widget_active_passive->currentIndex());
}

// The page needs the setting to choose requests and the write route; the editors need it for their
// own exchange forms. All three copies have to change together.
void widget_tarifs::set_OptimizeExchange(bool on)
{
    optimize_exchange = on;
    active_tariff_viewer->set_OptimizeExchange(on);
    passive_tariff_viewer->set_OptimizeExchange(on);
}

// Both the compact read and the compact write require this flag along with optimize_exchange. When
// it is false, a write goes to the passive calendar by DLMS whatever the version.
void widget_tarifs::set_meter_detected(bool own)
{
    own_meter = own;
}

QMap<QString, QVariant> widget_tarifs::days_from_table_to_variant_map(TariffTypes type) const
{
    return viewer(type)->days_from_table_to_variant_map();
}

QMap<QString, QVariant> widget_tarifs::weeks_from_table_to_variant_map(TariffTypes type) const
{
    return viewer(type)->weeks_from_table_to_variant_map();
}

QMap<QString, QVariant> widget_tarifs::seasons_from_table_to_variant_map(TariffTypes type) const
{
    return viewer(type)->seasons_from_table_to_variant_map();
}

QMap<QString, QVariant> widget_tarifs::special_days_from_table_to_variant_map(TariffTypes type) const
{
    return viewer(type)->special_days_from_table_to_variant_map();
}

// ============================================================================================== activation date

QDateTime widget_tarifs::get_date_activity_passive_calendar() const
{
    // An invalid QDateTime stands for "do not activate"; write_to_meter() puts it in the queue in
    // that form.
    if (chkNotSpecifiedDateActivityPassiveCalendar->isChecked())
        return QDateTime();
    return date_activity_passive_calendar->dateTime();
}

long long widget_tarifs::date_activity_passive_calendar_sec_since_epoch() const
{
    // Zero is the mark for "do not activate" in the tariff file.
    // set_date_activity_passive_calendar_sec_since_epoch() reads it back the same way, so the two
    // methods have to agree on it.
    if (chkNotSpecifiedDateActivityPassiveCalendar->isChecked())
        return 0;
    return date_activity_passive_calendar->dateTime().toSecsSinceEpoch();
}

void widget_tarifs::set_date_activity_passive_calendar_sec_since_epoch(long long seconds)
{
    // Zero only ticks the box; the date field keeps the date it showed before, so unticking the
    // box brings that date back.
    if (seconds == 0) {
        chkNotSpecifiedDateActivityPassiveCalendar->setChecked(true);
        return;
    }
    date_activity_passive_calendar->setDateTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime));
    chkNotSpecifiedDateActivityPassiveCalendar->setChecked(false);
}

bool widget_tarifs::is_date_activity_passive_calendar_not_set(const QByteArray &raw)
{
    // A DLMS date-time takes 12 octets, and FF in an octet means "not specified". Only a value of
    // exactly twelve FF counts here: eleven of them, or one octet that differs, is handled as a
    // date.
    return raw == QByteArray(12, char(0xFF));
}

// ============================================================================================== exchange

void widget_tarifs::enable_exchange_buttons(bool enable)
{
    // Writing and activation are offered to the high-level client (48) alone; none of them, nor a tariff file that
    // would replace the calendars, while the page exchanges with the meter.
    btn_write_tariff->setEnabled(enable && writing_offered());
    btn_activate_passive_calendar->setEnabled(enable && writing_offered());
    btn_open_file->setEnabled(enable);
}

// read_on_link turns true when an exchange ends and false when the link is given up or lost.
// enable_exchange_buttons() asks again at each call, so every change of the flag must be followed
// by that call.
bool widget_tarifs::writing_offered() const
{
    // A calendar is written only over a link on which the page has read the meter: until then the editors show
    // what another link (or none) read, and the window may still be checking that it reaches the same meter.
    return client_addr == 48 && read_on_link;
}

void widget_tarifs::slot_read_tarifs()
{
    emit signal_disable_tab_kn(true, 4);
    enable_exchange_buttons(false);
    // An exchange interrupted by a missing answer goes on where it stopped once the link is back: starting a read
    // again would forget the missing answer and reconnect for ever to a meter that never answers that request.
    if (walker.resumable()) {
        walker.resume();
        return;
    }
    writing = false;
    write_plan.clear();
    // Lets slot_disconnect() tell a read that brought nothing from one that filled some of the
    // tables.
    parts_read = 0;
    // Both editors are emptied before the first request, so parts that the meter does not deliver
    // show as empty rather than as left over from an earlier read or file.
    for (TariffViewerWgt *v : {active_tariff_viewer, passive_tariff_viewer}) {
        v->remove_data();
        v->remove_tabs();
        v->remove_data_special();
    }
    walker.queue().clear_missed_answers();
    enable_widgets(false);
    create_queue_requests();
    // create_queue_requests() queues at least one request on each path, so the divisor is not
    // zero. Nine requests give a step of 11 and bring the bar to 99.
    start_walk(100 / int(walker.queue().size()));
}

void widget_tarifs::create_queue_requests()
{
    RequestQueue &queue = walker.queue();
    queue.clear();
    // The compact route asks for a whole calendar in one request of a single command byte: one
    // request below 7.2, three from 7.2 on with the passive calendar and its activation date. The
    // DLMS route below needs four and nine requests for the same.
    if (optimize_exchange && own_meter) {
        queue.append(RequestQueue::vendor(request_active_tariffs_from_meter,
                                          QByteArray(1, char(tariff_buffer::active_command))));
        if (from(7, 2)) {
            queue.append(RequestQueue::vendor(request_passive_tariffs_from_meter,
                                              QByteArray(1, char(tariff_buffer::passive_command))));
            queue.append(RequestQueue::read(request_date_activity_passive_calendar));
        }
        return;
    }
    for (Info_Requesting_Data id :
         {request_active_day_profile, request_active_week_profile, request_active_season_profile, request_spec_days})
        queue.append(RequestQueue::read(id));
    if (from(7, 2))
        for (Info_Requesting_Data id :
             {request_passive_day_profile, request_passive_week_profile, request_passive_season_profile,
              request_spec_days_passive, request_date_activity_passive_calendar})
            queue.append(RequestQueue::read(id));
}

// step is the share of the progress bar that send_request() adds for each request. The queue must
// be filled before this call.
void widget_tarifs::start_walk(int step)
{
    progress_step = step;
    walker.start_queued();
}

bool widget_tarifs::send_request(const Entry &entry)
{
    // Cleared for each request, so the flag describes the part now being sent and not an earlier
    // one. The progress bar moves on sending, before the answer is known.
    part_refused = false;
    walker.set_progress(walker.progress() + progress_step);
    send_entry(entry, entry.id); // the compact buffers go under their own request ids
    return true;
}

widget_tarifs::Step widget_tarifs::decode(const Entry &entry, const QVariant &value)
{
    qCDebug(lcTariffs) << "DATA FROM METER RECIEVED:" << value;
    // parts_written doubles as an index into write_plan: entries before it were accepted, the
    // entry at it is the one pending. It must therefore grow by exactly one for each queued entry,
    // in queue order.
    if (writing)
        ++parts_written; // the meter accepted this part
    else
        ++parts_read;
    if (entry.kind == Entry::Kind::Write || entry.kind == Entry::Kind::Method)
        return Step::advance(); // acknowledged
    switch (entry.id) {
    case request_active_tariffs_from_meter:
    case request_passive_tariffs_from_meter:
        tariff_tervo5_recieved(value.toByteArray());
        break;
    case request_date_activity_passive_calendar:
        handle_activation_date(value.toByteArray());
        break;
    default:
        handle_typed_answer(entry.id, value);
        break;
    }
    return Step::advance();
}

void widget_tarifs::tariff_tervo5_recieved(const QByteArray &answer)
{
    // Has to come before at(0), which must not be called on an empty array.
    if (answer.isEmpty()) {
        qCDebug(lcTariffs) << "No data in recieved tariff!";
        return;
    }
    TariffViewerWgt *target = nullptr;
    // The first byte of the answer, not the request that was sent, decides which editor is filled:
    // 'Q' the active one, 'R' the passive one. An answer that starts with another byte is dropped
    // without a message.
    if (answer.at(0) == 'Q')
        target = active_tariff_viewer;
    else if (answer.at(0) == 'R')
        target = passive_tariff_viewer;
    if (target)
        target->parse_calendar(tariff_json_unpack(answer));
}

void widget_tarifs::handle_typed_answer(Info_Requesting_Data id, const QVariant &value)
{
    // The answer arrives as hex text: it is turned into bytes, decoded by pdu_data_reader(), and
    // its second member is taken as the map. A value that is no map becomes an empty one, and the
    // editor still receives it.
    const QMap<QString, QVariant> typed =
        pdu_data_reader(QByteArray::fromHex(value.toString().toLatin1())).second.toMap();
    switch (id) {
    case request_active_season_profile:
        active_tariff_viewer->process_recieved_season_profile(typed);
        break;
    case request_active_week_profile:
        active_tariff_viewer->process_recieved_week_profile(typed);
        break;
    case request_active_day_profile:
        active_tariff_viewer->process_recieved_day_profile(typed);
        break;
    case request_passive_season_profile:
        passive_tariff_viewer->process_recieved_season_profile(typed);
        break;
    case request_passive_week_profile:
        passive_tariff_viewer->process_recieved_week_profile(typed);
        break;
    case request_passive_day_profile:
        passive_tariff_viewer->process_recieved_day_profile(typed);
        break;
    case request_spec_days:
        active_tariff_viewer->process_recieved_spec_days_profile(typed);
        break;
    case request_spec_days_passive:
        passive_tariff_viewer->process_recieved_spec_days_profile(typed);
        break;
    default:
        break;
    }
}

void widget_tarifs::handle_activation_date(const QByteArray &raw)
{
    if (is_date_activity_passive_calendar_not_set(raw)) {
        chkNotSpecifiedDateActivityPassiveCalendar->setChecked(true);
        return;
    }
    // The box is unticked first, which enables the date field through its slot; then the date from
    // the meter is shown.
    chkNotSpecifiedDateActivityPassiveCalendar->setChecked(false);
    const QDateTime when = get_date_time_from_raw_byte_array(raw);
    qCDebug(lcTariffs) << "Date activity passive calendar:" << when << "raw data:" << raw.toHex();
    date_activity_passive_calendar->setDateTime(when);
}

// Works in four steps: choose the route, ask about notes left by the last read, build and check
// the data, then fill the queue and start the walker. Up to the end of the try block nothing on
// the page or the meter has changed, so each early return simply leaves things as they are.
void widget_tarifs::write_to_meter()
{
    enum class Route
    {
        Buffers,     // own meter, OptimizeExchange on, below 7.9: active buffer, from 7.2 the passive one too
        PassiveOnly, // own meter, OptimizeExchange on, from 7.9: the passive buffer
        Dlms,        // own meter, OptimizeExchange off, below 7.9: both calendars by DLMS
        DlmsPassive, // every other case: the passive calendar by DLMS
    };
    // An own meter at 7.5 takes Buffers with OptimizeExchange on and Dlms with it off. At 7.9 the
    // same settings give PassiveOnly and DlmsPassive, since the active calendar is no longer
    // written from that version on. A meter that is not own stays with DlmsPassive.
    Route route = Route::DlmsPassive;
    if (own_meter && optimize_exchange)
        route = from(7, 9) ? Route::PassiveOnly : Route::Buffers;
    else if (own_meter && !from(7, 9))
        route = Route::Dlms;
    const bool compact = route == Route::Buffers || route == Route::PassiveOnly;

    // A calendar read from the meter that the editor could not show as read is written changed: only when the
    // engineer says so.
    const QString notes = read_notes(route == Route::Buffers || route == Route::Dlms, true);
    if (!notes.isEmpty() &&
        MessageBoxes::question(this, tr("Запись тарифного расписания"),
                               notes + QStringLiteral("\n\n") + tr("Записать тарифное расписание в таком виде?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        qCDebug(lcTariffs) << "Write of a calendar changed from the meter's not confirmed";
        return;
    }

    // Everything is built and checked before anything changes, so that a faulty calendar leaves the page as it was.
    QMap<QString, QVariant> active, passive;
    QByteArray active_buffer, passive_buffer;
    try {
        if (compact) {
            // Both calendars are built on every route, even when only the passive one is sent. An
            // active calendar whose week does not hold seven days therefore stops a PassiveOnly
            // write as well.
            active = plain_calendar(*active_tariff_viewer, false);
            passive = plain_calendar(*passive_tariff_viewer, false);
            uint8_t code = 0;
            const bool with_active = route == Route::Buffers;
            // An empty passive calendar is left out, and then its activation date is not sent
            // either. The active calendar has no such exception: it goes to the packer, and an
            // empty result ends the write with the packer's code.
            const bool with_passive = !passive.isEmpty() && (route == Route::PassiveOnly || from(7, 2));
            if (with_active && (active_buffer = tariff_json_pack(active, TARIFF_ACTIVE, &code)).isEmpty())
                throw std::invalid_argument(
                    QStringLiteral("Активное тарифное расписание не прошло проверку, код %1.").arg(code).toStdString());
            if (with_passive && (passive_buffer = tariff_json_pack(passive, TARIFF_PASSIVE, &code)).isEmpty())
                throw std::invalid_argument(QStringLiteral("Пассивное тарифное расписание не прошло проверку, код %1.")
                                                .arg(code)
                                                .toStdString());
        } else {
            // The DLMS route always carries the typed values, whatever the OptimizeExchange setting.
            active = typed_calendar(*active_tariff_viewer);
            passive = typed_calendar(*passive_tariff_viewer);
        }
    } catch (const std::exception &e) {
        const QString text = QString::fromStdString(e.what());
        qCDebug(lcTariffs) << "Error on write occured. Error:" << text;
        MessageBoxes::critical(this, calendar_error_title, text);
        return;
    }

    emit signal_stop_keep_alive();
    emit signal_disable_tab_kn(true, 4);
    enable_widgets(false);
    enable_exchange_buttons(false);
    // Drops what remains of an earlier exchange before the first append. The queue has to start
    // empty, because write_plan names its entries one for one and parts_written counts through
    // both.
    walker.abandon();
    writing = true;

    RequestQueue &queue = walker.queue();
    write_plan.clear();
    parts_written = 0;
    activating = false;
    // Every part queued is named, so that a write cut short can tell what the meter now holds.
    const auto add = [this, &queue](const Entry &entry) {
        queue.append(entry);
        write_plan.append(part_name(entry));
    };
    // Takes one part out of the calendar map by its key and packs it for DLMS. A key missing from
    // the map would be packed as an empty map, which typed_calendar() prevents by setting all four
    // keys.
    auto set_part = [&add](Info_Requesting_Data id, const QMap<QString, QVariant> &calendar, const QString &key) {
        add(RequestQueue::write(id, USPD_Helper::pack_value_to_gurux(calendar.value(key).toMap())));
    };
    auto set_date = [this, &add] {
        add(RequestQueue::write(request_date_activity_passive_calendar, get_date_activity_passive_calendar()));
    };
    // Queues five entries, the activation date first. Together with the four active parts of the
    // Dlms route that makes nine.
    auto set_passive = [&] {
        set_date();
        set_part(request_passive_day_profile, passive, days_key);
        set_part(request_passive_week_profile, passive, weeks_key);
        set_part(request_passive_season_profile, passive, seasons_key);
        set_part(request_spec_days_passive, passive, special_days_key);
    };
    switch (route) {
    case Route::Buffers:
    case Route::PassiveOnly:
        qCDebug(lcTariffs) << "===========WRITING TARIFF TERVO 5";
        // On the PassiveOnly route active_buffer was never filled, so this one test serves both
        // compact routes.
        if (!active_buffer.isEmpty())
            add(RequestQueue::vendor(request_active_tariffs_from_meter, active_buffer));
        if (!passive_buffer.isEmpty()) {
            add(RequestQueue::vendor(request_passive_tariffs_from_meter, passive_buffer));
            set_date();
        }
        break;
    case Route::Dlms:
        qCDebug(lcTariffs) << "===========WRITING TARIFF SPODES";
        set_part(request_active_day_profile, active, days_key);
        set_part(request_active_week_profile, active, weeks_key);
        set_part(request_active_season_profile, active, seasons_key);
        set_part(request_spec_days, active, special_days_key);
        // complete() decides about the passive calendar alone: without days, weeks or seasons in
        // it, the write ends with the four active parts and leaves the passive calendar and its
        // date as they are.
        if (from(7, 2) && complete(passive))
            set_passive();
        break;
    case Route::DlmsPassive:
        qCDebug(lcTariffs) << "===========WRITING TARIFF SPODES";
        if (complete(passive))
            set_passive();
        break;
    }
    // The queue is empty when DlmsPassive meets an incomplete passive calendar; step 0 then avoids
    // a division by zero.
    start_walk(queue.empty() ? 0 : 100 / int(queue.size()));
}

QString widget_tarifs::read_notes(bool active, bool passive) const
{
    // Each calendar with notes gives one block, its title and then a note per line, with a blank
    // line between blocks. Without notes the result is an empty string, which callers take as
    // nothing to report.
    QStringList parts;
    const auto add = [&parts](const QString &title, const TariffViewerWgt *viewer) {
        if (!viewer->read_notes().isEmpty())
            parts.append(title + QStringLiteral(":\n") + viewer->read_notes().join(QLatin1Char('\n')));
    };
    if (active)
        add(tr("Активное ТР"), active_tariff_viewer);
    if (passive)
        add(tr("Пассивное ТР"), passive_tariff_viewer);
    return parts.join(QStringLiteral("\n\n"));
}

void widget_tarifs::set_request_spodes_done(bool ok)
{
    if (walker.acknowledged(ok))
        qCDebug(lcTariffs) << "Write via SPODES success";
}

void widget_tarifs::activate_passive_calendar()
{
    qCDebug(lcTariffs) << "Activate passive calendar...";
    if (MessageBoxes::question(this, tr("Активация тарифного расписания"),
                               tr("Будет выполнена активация пассивного тарифного расписания. Вы уверены?"),
                               QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    emit signal_stop_keep_alive();
    enable_exchange_buttons(false);
    walker.abandon();
    // Activation runs as a write of one part, so the hooks for failure, stopping and a lost link
    // report it through the same write_plan. activating only changes the wording in
    // write_outcome().
    writing = true;
    // Method 1 of the DLMS activity calendar class activates the passive calendar, and its
    // argument is an integer 0. The day profile is an attribute of that same object, so its
    // request id serves to address it.
    walker.queue().append(RequestQueue::method(request_active_day_profile, 1, QVariant::fromValue(char(0))));
    write_plan = QStringList{part_name(walker.queue().front())};
    parts_written = 0;
    activating = true;
    start_walk(50);
}

void widget_tarifs::method_request_spodes_done(bool ok)
{
    if (walker.acknowledged(ok))
        qCDebug(lcTariffs) << "Write via SPODES success";
}

void widget_tarifs::data_from_meter_recieved(const QVariant &value)
{
    walker.answer(value);
}

void widget_tarifs::request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code,
                                          const std::string &text)
{
    walker.error(logical_name, code, text);
}

void widget_tarifs::no_answer_from_meter()
{
    walker.missing_answer();
}

void widget_tarifs::slot_log_event_empty_arr()
{
    // The log line is written only while a request is under way; the walker is told in either
    // case.
    if (walker.in_flight())
        qCDebug(lcTariffs) << "TARIFF EMPTY ARR!!";
    walker.empty_vendor_answer();
}

void widget_tarifs::slot_stop_reading()
{
    // The direction is saved before the walker stops, since the texts below depend on it. When
    // stop() reports that there was nothing to stop, neither the state nor the status line
    // changes.
    const bool was_writing = writing;
    if (!walker.stop())
        return;
    writing = false;
    emit signal_status_text(was_writing ? tr("Запись остановлена") : tr("Чтение остановлено"));
    if (was_writing)
        tell_write_cut(tr("Запись остановлена."));
}

void widget_tarifs::connection_closing()
{
    // A one-time mark: the next slot_disconnect() reads and clears it, so a later loss of the link
    // is not taken for a deliberate closing.
    link_closed_on_purpose = true;
}

// Tidies up after the link has ended, whether closed or lost. After an interrupted read the tables
// stay as they are; otherwise both editors are emptied, and an interrupted write is then reported.
void widget_tarifs::slot_disconnect()
{
    const bool on_purpose = link_closed_on_purpose;
    link_closed_on_purpose = false;
    const bool was_writing = writing;
    // A read counts as cut when the walker has a request in flight. If the link was closed on
    // purpose, a request that only the queue still marks as in flight counts too.
    const bool read_cut = !writing && (walker.in_flight() || (on_purpose && walker.queue().in_flight()));
    // What the meter holds after a write cut short is named before the exchange is forgotten.
    const QString write_cut = was_writing ? write_outcome(false) : QString();
    // Clears write_plan and writing, so was_writing, read_cut and write_cut all have to be worked
    // out above this call.
    forget_exchange();
    // Writing waits for a read over the next link.
    read_on_link = false;
    // forget_exchange() has already enabled the buttons, but with the old read_on_link. This
    // second call, made after the flag is cleared, is what disables writing and activation.
    enable_exchange_buttons(true);
    if (read_cut) {
        // The link ended under a read: the calendars read so far stay shown, and the engineer learns why it ended.
        qCDebug(lcTariffs) << "Tariff reading cut short:" << (on_purpose ? "connection closed" : "link lost");
        RequestWalker::tell_read_cut_short(this, tr("Чтение тарифного расписания"), on_purpose, parts_read > 0);
        return;
    }
    active_tariff_viewer->remove_data();
    passive_tariff_viewer->remove_data();
    if (!write_cut.isEmpty())
        show_write_cut(on_purpose ? tr("Запись прервана: соединение со счётчиком закрыто.")
                                  : tr("Запись прервана: связь со счётчиком потеряна."),
                       write_cut);
}

// Returns the page to no exchange at all: nothing is left to resume, and no plan is left to
// report. read_on_link is not touched, so opening a file does not withdraw the offer to write over
// the current link.
void widget_tarifs::forget_exchange()
{
    walker.stop();
    walker.reset();
    writing = false;
    write_plan.clear();
    enable_exchange_buttons(true);
}

QString widget_tarifs::part_name(const Entry &entry)
{
    // The kind is tested before the id because activation is queued under
    // request_active_day_profile; by the id alone it would be named as the day profiles of the
    // active calendar.
    if (entry.kind == Entry::Kind::Method)
        return tr("активация пассивного ТР");
    switch (entry.id) {
    case request_active_tariffs_from_meter:
        return tr("активное ТР целиком");
    case request_passive_tariffs_from_meter:
        return tr("пассивное ТР целиком");
    case request_active_day_profile:
        return tr("суточные профили активного ТР");
    case request_active_week_profile:
        return tr("недельные профили активного ТР");
    case request_active_season_profile:
        return tr("сезоны активного ТР");
    case request_spec_days:
        return tr("особые дни активного ТР");
    case request_passive_day_profile:
        return tr("суточные профили пассивного ТР");
    case request_passive_week_profile:
        return tr("недельные профили пассивного ТР");
    case request_passive_season_profile:
        return tr("сезоны пассивного ТР");
    case request_spec_days_passive:
        return tr("особые дни пассивного ТР");
    case request_date_activity_passive_calendar:
        return tr("дата активации пассивного ТР");
    default:
        return USPD_Helper::request_to_str(entry.id);
    }
}

// Splits write_plan at parts_written into accepted, pending and never sent. With five parts and
// parts_written at 2, the first two are listed as accepted, the third as refused or unknown
// depending on last_refused, and the last two as not written. An empty plan gives an empty text.
QString widget_tarifs::write_outcome(bool last_refused) const
{
    if (write_plan.isEmpty())
        return QString();
    const QString list_separator = QStringLiteral(", ");
    const bool activation = activating;
    QStringList lines;
    lines << (activation ? tr("Активация пассивного ТР не подтверждена счётчиком.")
                         : tr("Тарифное расписание записано в счётчик не полностью."));
    if (!activation) {
        const QStringList accepted = write_plan.mid(0, parts_written);
        lines << tr("Счётчик принял: %1.").arg(accepted.isEmpty() ? tr("ничего") : accepted.join(list_separator));
    }
    // Once every part was accepted there is no pending entry, and at() would go past the end of
    // the list.
    if (parts_written < write_plan.size()) {
        const QString pending = write_plan.at(parts_written);
        lines << (last_refused ? tr("Счётчик отклонил: %1.") : tr("Неизвестно, принял ли счётчик: %1.")).arg(pending);
        // When the pending part is the last one, mid() starts at the end of the list and gives an
        // empty list, so the line is left out.
        const QStringList never_sent = write_plan.mid(parts_written + 1);
        if (!never_sent.isEmpty())
            lines << tr("Не записано: %1.").arg(never_sent.join(list_separator));
    }
    lines << tr("Считайте тарифное расписание, чтобы увидеть, что хранит счётчик.");
    return lines.join(QLatin1Char('\n'));
}

void widget_tarifs::tell_write_cut(const QString &how)
{
    // The text is made first because it needs write_plan. The plan and the flag are cleared before
    // the message is shown, so a disconnect that arrives meanwhile does not report the same write
    // again.
    const QString outcome = write_outcome(false);
    write_plan.clear();
    writing = false;
    show_write_cut(how, outcome);
}

void widget_tarifs::show_write_cut(const QString &how, const QString &outcome)
{
    // An empty outcome means that there was no plan, hence no write to report.
    if (outcome.isEmpty())
        return;
    const QString text = how + QLatin1Char('\n') + outcome;
    qCWarning(lcTariffs).noquote() << text;
    MessageBoxes::warning(this, tr("Запись тарифного расписания"), text);
}

void widget_tarifs::restart_timer_timeout()
{
    // With a request in flight, the answers missed so far no longer count and the walker is told
    // that part of an answer has come. Without one there is nothing to prolong.
    if (walker.in_flight()) {
        walker.queue().clear_missed_answers();
        walker.part_received();
    }
}

// ============================================================================================== tariff file

void widget_tarifs::slot_save()
{
    // The calendars are checked before a file is asked for.
    try {
        // The maps are thrown away: the calls are made only for the exception that a faulty week
        // raises. save_to_file() builds them again and catches the same exception itself, as it
        // can also be called with a path directly.
        plain_calendar(*active_tariff_viewer, true);
        plain_calendar(*passive_tariff_viewer, true);
    } catch (const std::exception &e) {
        MessageBoxes::critical(nullptr, calendar_error_title, QString::fromStdString(e.what()));
        return;
    }
    const QString path =
        MessageBoxes::save_file_name(this, tr("Сохранить в файл"), QString(), QStringLiteral("*.json"));
    if (!path.isEmpty())
        save_to_file(path);
}

void widget_tarifs::slot_open()
{
    const QString path = MessageBoxes::open_file_name(this, tr("Открыть файл"), QString(), QStringLiteral("*.json"));
    if (!path.isEmpty())
        open_file(path);
}

bool widget_tarifs::save_to_file(const QString &path)
{
    QJsonObject root;
    try {
        root.insert(tariff_file_members::active, QJsonObject::fromVariantMap(plain_calendar(*active_tariff_viewer, true)));
        root.insert(tariff_file_members::passive, QJsonObject::fromVariantMap(plain_calendar(*passive_tariff_viewer, true)));
    } catch (const std::exception &e) {
        MessageBoxes::critical(nullptr, calendar_error_title, QString::fromStdString(e.what()));
        return false;
    }
    // JSON numbers are doubles, which hold whole seconds such as 1700000000 exactly. The value 0
    // is saved when the calendar is not to be activated.
    root.insert(tariff_file_members::activation_date, QJsonValue(double(date_activity_passive_calendar_sec_since_epoch())));

    // A buffered QSaveFile would rename a file cut short by a full disk into place: save_file::write sees the
    // short write.
    QString reason;
    if (!save_file::write(path, QJsonDocument(root).toJson(QJsonDocument::Indented), &reason)) {
        qCWarning(lcTariffs) << "Tariff file not saved:" << path << reason;
        MessageBoxes::critical(this, file_error_title, tr("Не удалось сохранить файл %1: %2").arg(path, reason));
        return false;
    }
    return true;
}

bool widget_tarifs::open_file(const QString &path)
{
    // A file that cannot be opened returns false without a message; only a file that was read but
    // is no tariff file is reported to the user.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    file.close();

    QString fault;
    // An empty fault means success. The file is judged before anything on the page is touched, so
    // a wrong file leaves the calendars and a running exchange as they were.
    const TariffFile read = read_tariff_file(text, fault);
    if (!fault.isEmpty()) {
        qCWarning(lcTariffs) << "Not a tariff file:" << path << fault;
        MessageBoxes::critical(this, file_error_title,
                               tr("Файл %1 не является файлом тарифного расписания (%2).").arg(path, fault));
        return false;
    }

    // Ends the exchange first, so that no late answer from the meter is decoded into the editors
    // after they are filled from the file.
    forget_exchange();
    // Also empties the notes of the last read, so a later write of the calendar from the file does
    // not ask about what the meter held.
    active_tariff_viewer->remove_data();
    passive_tariff_viewer->remove_data();
    active_tariff_viewer->remove_tabs();
    passive_tariff_viewer->remove_tabs();
    active_tariff_viewer->parse_calendar(read.active);
    passive_tariff_viewer->parse_calendar(read.passive);
    // Comes last and sets both the check box and the date field; a stored 0 ticks "do not
    // activate".
    set_date_activity_passive_calendar_sec_since_epoch(read.date_activity_passive);
    return true;
}
