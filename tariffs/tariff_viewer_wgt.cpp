/*
 * Runs the tariff calendar editor: a table of day profiles, one tab per season holding its week,
 * and a table of special dates. Tab k and week model k belong together, so code that adds, removes
 * or rebuilds seasons keeps the two in step. An import turns typed meter values into plain maps,
 * stages those as text and fills the models from the staging tables. An export reads the models
 * back into plain maps, which optimize_exchange either leaves as they are or has wrapped in the
 * typed DLMS form. Tables number day profiles from 1 and the maps from 0, so the shift by one
 * happens at that border.
 */
#include "tariffs/tariff_viewer_wgt.h"

#include "core/message_boxes.h"
#include "core/spinboxdelegate.h"
#include "tariffs/tariff_dialogs.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <vector>

using namespace tariff_plan;

namespace {

// Tariff script table 0.0.10.0.100.255, named by every day action.
const QByteArray script_logical_name_day_profile = QByteArrayLiteral("00000A0064FF");

// A week name from a meter that is a decimal number of at most this many digits is its week id; foreign names get
// ids from foreign_week_base up, which no such name reaches.
constexpr int max_decimal_name_digits = 9;
constexpr int foreign_week_base = 1000000000;

// The minor number counts only within major 7: 7.5 gives false, 7.6 and 8.0 give true.
bool from_7_6(const Version_Communication_Soft &v)
{
    return v.major > 7 || (v.major == 7 && v.minor > 5);
}

// A typed value is a map with one entry, the type name as key and the content as value; the
// readers below look the content up by that name.
QVariant typed(const char *type, const QVariant &value)
{
    QMap<QString, QVariant> map;
    map.insert(QString::fromLatin1(type), value);
    return QVariant(map);
}

// Returns the map itself instead of a QVariant, because the typed exports hand it out as their top
// level.
QMap<QString, QVariant> typed_array(const QList<QVariant> &items)
{
    return QMap<QString, QVariant>{{QStringLiteral("array"), QVariant(items)}};
}

// A value of another type, or no value at all, gives an empty list, so the importers can walk a
// malformed structure without checking each level.
QList<QVariant> typed_list(const QVariant &value, const char *type)
{
    return value.toMap().value(QString::fromLatin1(type)).toList();
}

// The bytes of an octet string of a typed value (delivered as hex text).
QByteArray octets(const QVariant &value)
{
    return QByteArray::fromHex(value.toMap().value(QStringLiteral("octet-string")).toString().toLatin1());
}

// Accepts both widths and prefers long-unsigned; when neither type is present the result is 0.
int unsigned_of(const QVariant &value)
{
    const QMap<QString, QVariant> map = value.toMap();
    if (map.contains(QStringLiteral("long-unsigned")))
        return map.value(QStringLiteral("long-unsigned")).toInt();
    return map.value(QStringLiteral("unsigned")).toInt();
}

// Date code (month * 100 + day) of a label or date text "dd.MM"; 0 when it is not such a text.
int date_code_of(const QString &label)
{
    // Month goes first so that codes grow with the date: "25.12" becomes "1225" and so 1225,
    // "01.04" becomes "0401" and so 401.
    return (label.mid(3, 2) + label.mid(0, 2)).toInt();
}

// Month and day of a date code text: the last two characters are the day, the ones before the month.
void month_day(QStringView code, int &month, int &day)
{
    // A code of one or two characters has no month part: "25" gives month 0, day 25, while "401"
    // gives month 4, day 1.
    if (code.size() < 3) {
        month = 0;
        day = code.toString().toInt();
        return;
    }
    day = code.right(2).toString().toInt();
    month = code.left(code.size() - 2).toString().toInt();
}

// Each int is cut to its low byte and the result is hex text, two characters a byte, which is how
// octet strings are held in typed values. trailing_ff adds that many FF bytes at the end.
QByteArray bytes_hex(std::initializer_list<int> bytes, int trailing_ff = 0)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b & 0xFF));
    out.append(QByteArray(trailing_ff, char(0xFF)));
    return out.toHex();
}

// spin_column is the column holding the profile number. The week views are made unsortable because
// weeks() takes the order of their rows as the order of the days.
QTableView *make_view(QWidget *parent, QAbstractItemModel *model, int spin_column, bool sortable)
{
    auto *view = new QTableView(parent);
    view->setSortingEnabled(sortable);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (sortable)
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A view does not take ownership of its delegate, so the view is made its parent and the two
    // are deleted together.
    view->setItemDelegateForColumn(spin_column, new SpinBoxDelegate(view));
    view->setModel(model);
    return view;
}

} // namespace

TariffViewerWgt::TariffViewerWgt(QWidget *parent) : QWidget(parent)
{
    tabs = new QTabWidget(this);
    for (int k = 0; k < max_seasons; ++k) {
        pages[k] = new QWidget(this);
        // Until a page is put in a tab it is a plain child of this widget, and would appear on top
        // of the editor when that is shown.
        pages[k]->hide();
        layouts[k] = new QGridLayout(pages[k]);
    }
    days_model = new TModel(this);
    for (int k = 0; k < max_seasons; ++k)
        week_models[k] = new TModel_s(this);
    specials_model = new TModel_special(this);

    auto *own_layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    own_layout->addWidget(scroll);
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);

    days_view = make_view(content, days_model, 0, true);
    connect(days_model, &TModel::profile_break, this, &TariffViewerWgt::slot_profile_break);
    connect(days_model, &TModel::signal_change_profile, this, &TariffViewerWgt::slot_change_profile);
    connect(days_model, &TModel::profile_renumbered, this, &TariffViewerWgt::slot_profile_renumbered);
    connect(days_view, &QTableView::clicked, days_model, &TModel::slot_click_cell);

    // The week views of the seasons are built when a season is first placed in a tab (most calendars use few of
    // the 64): building them all here made the page one of the slowest of the window to construct.
    for (int k = 0; k < max_seasons; ++k)
        connect(week_models[k], &TModel_s::change_data, this, &TariffViewerWgt::slot_change_data);
    // The placeholder tab of a new editor: an empty page.
    tabs->addTab(pages[0], QStringLiteral(" "));

    specials_view = make_view(content, specials_model, 1, true);
    connect(specials_model, &TModel_special::change_data, this, &TariffViewerWgt::slot_change_data_spec);

    layout->addWidget(new QLabel(tr("Суточные профили тарифного расписания"), content), 0, Qt::AlignLeft);
    layout->addWidget(days_view);
    layout->addWidget(new QLabel(tr("Сезонный недельный профиль тарифного расписания"), content), 0, Qt::AlignLeft);
    layout->addWidget(tabs);
    layout->addWidget(new QLabel(tr("Тарифное расписание особых дат"), content), 0, Qt::AlignLeft);
    layout->addWidget(specials_view);
    content->setMinimumSize(content->size());
    scroll->setWidget(content);
}

// The staging tables take some hundred kilobytes: they are made by the first import, not with the page.
TariffCalendar &TariffViewerWgt::staged()
{
    // Import code reaches the tables through this call, while remove_data() tests the pointer
    // itself, so that clearing an editor that has imported nothing does not allocate them.
    if (!staging)
        staging = std::make_unique<TariffCalendar>();
    return *staging;
}

TariffViewerWgt::~TariffViewerWgt()
{
    // Views not placed in a page have no parent.
    for (QTableView *view : views)
        if (view && !view->parent())
            delete view;
}

TModel_s *TariffViewerWgt::week_model(int season) const
{
    // An index out of range gives null; this covers the -1 that currentIndex() returns when there
    // are no tabs.
    return season >= 0 && season < max_seasons ? week_models[season] : nullptr;
}

// Builds the view of season k on first use and puts it in page k; later calls find it there and do
// nothing. View k stays bound to week model k, so moving a season means copying rows between
// models, never moving views.
void TariffViewerWgt::place_view(int k)
{
    if (!views[k])
        views[k] = make_view(nullptr, week_models[k], 0, false);
    if (views[k]->parentWidget() != pages[k])
        layouts[k]->addWidget(views[k], 0, 0);
}

// ============================================================================================== editing

void TariffViewerWgt::onAppend_syt()
{
    days_model->appendRow();
}

int TariffViewerWgt::first_selected_row(QTableView *view) const
{
    // Selection ranges, not selected indexes: the hour cells are selectable without being enabled.
    if (!view->selectionModel())
        return -1;
    // Ranges may come in any order, so the smallest top row is sought; -1 stands for no selection.
    int row = -1;
    for (const QItemSelectionRange &range : view->selectionModel()->selection())
        if (range.isValid() && (row < 0 || range.top() < row))
            row = range.top();
    return row;
}

// A day profile is removed only when no special date and no season in a tab refers to its number.
// Week models beyond the tab count are not part of the calendar and are not asked.
void TariffViewerWgt::slot_click_Remove_syt()
{
    const int row = first_selected_row(days_view);
    if (row < 0)
        return;
    const int number = days_model->index_m_model(row);
    bool used = specials_model->test_profil_spec(number);
    for (int k = 0; k < tabs->count() && !used; ++k)
        used = week_models[k]->test_profil_seasons(number);
    if (used) {
        Dialog_err_del_profil dialog;
        MessageBoxes::exec(&dialog);
        return;
    }
    days_model->removeSelected(row);
}

// Compares label texts, so a date must be formatted as "dd.MM" first; the year plays no part, and
// the same day of two years counts as a duplicate.
bool TariffViewerWgt::date_in_tabs(const QString &label) const
{
    for (int k = 0; k < tabs->count(); ++k)
        if (tabs->tabText(k) == label)
            return true;
    return false;
}

void TariffViewerWgt::onAppend_week()
{
    if (tabs->count() >= max_seasons)
        return;
    // Only the profile check returns to the dialog; cancelling, an empty week or a date already in
    // use ends the action. The dialog is built anew on each pass, so it does not carry over what
    // was entered before.
    for (;;) {
        Dialog_insert_date_season dialog;
        if (MessageBoxes::exec(&dialog) != QDialog::Accepted)
            return;
        const QHash<int, int> week = dialog.getprofile();
        const QDate date = dialog.getData();
        if (week.isEmpty()) {
            MessageBoxes::information(
                nullptr, QStringLiteral("Информация"),
                QStringLiteral("Поля не должны быть пустыми. Существующих профилей может быть не более 64."));
            return;
        }
        if (date_in_tabs(date.toString(QStringLiteral("dd.MM")))) {
            Dialog_err_date_spec error;
            MessageBoxes::exec(&error);
            return;
        }
        if (days_model->test_profils_seasons(week)) {
            Dialog_error_profils_seasons error;
            MessageBoxes::exec(&error);
            continue; // the season dialog again
        }
        add_date_season(date, week);
        return;
    }
}

// The tab count is the index of the next free week model, which is why it is read before the tab
// is added. The new season goes last whatever its date, and the limit check keeps n inside the
// arrays.
void TariffViewerWgt::add_date_season(const QDate &date, const QHash<int, int> &week)
{
    const int n = tabs->count();
    if (n >= max_seasons)
        return;
    week_models[n]->appendweek(days_model->copydata(week));
    place_view(n);
    tabs->addTab(pages[n], date.toString(QStringLiteral("dd.MM")));
}

// Removes the current season unless it is the last one left. With tabs A, B, C and A removed,
// models 0 and 1 take the rows of B and C, the labels follow, and then model 2 is emptied and its
// tab dropped.
void TariffViewerWgt::slot_click_Remove_season()
{
    const int c = tabs->count();
    const int i = tabs->currentIndex();
    if (c <= 1 || i < 0)
        return;
    // The seasons after the removed one move down a tab, keeping their order; tab k always shows week model k.
    for (int k = i; k + 1 < c; ++k) {
        week_models[k]->copyto(week_models[k + 1]->copyfrom());
        // Tab k may still be the placeholder page, which has no view until a season moves into it.
        place_view(k);
        tabs->setTabText(k, tabs->tabText(k + 1));
    }
    week_models[c - 1]->removeData();
    tabs->removeTab(c - 1);
    if (i == c - 1)
        tabs->setCurrentIndex(c - 2);
}

void TariffViewerWgt::date_spec()
{
    Dialog_date_spec dialog;
    if (MessageBoxes::exec(&dialog) != QDialog::Accepted)
        return;
    const int profile = dialog.getprofile();
    // The dialog reports -1 when it has no usable profile number, so nothing is added.
    if (profile == -1) {
        MessageBoxes::information(nullptr, QStringLiteral("Информация"),
                                  QStringLiteral("Поле не должно быть пустым. Существующих профилей может быть не "
                                                 "более 64."));
        return;
    }
    add_date_spec(profile, dialog.getData());
}

// The date is tested before the profile, so a taken date is reported even if the profile is wrong
// too. An empty row from days_model means it has no row to give for that number, and the table
// stays unchanged.
void TariffViewerWgt::add_date_spec(int profile, const QDate &date)
{
    if (specials_model->test_data_spec(date.toString(QStringLiteral("dd.MM")))) {
        Dialog_err_date_spec error;
        MessageBoxes::exec(&error);
        return;
    }
    const TariffRow row = days_model->copyhash_spec(profile, date);
    if (row.isEmpty()) {
        Dialog_err_profil_spec error;
        MessageBoxes::exec(&error);
        return;
    }
    specials_model->appendRow(row);
}

void TariffViewerWgt::slot_click_Remove_spec()
{
    const int row = first_selected_row(specials_view);
    if (row >= 0)
        specials_model->removeSelected(row);
}

// Goes from the last tab down so that the remaining indexes stay valid. removeTab() does not
// delete the page, so pages and their views are used again by the next calendar; the week models
// keep their rows.
void TariffViewerWgt::remove_tabs()
{
    for (int k = tabs->count() - 1; k >= 0; --k)
        tabs->removeTab(k);
}

void TariffViewerWgt::remove_data()
{
    days_model->removeData();
    remove_tabs();
    specials_model->removeData();
    // A later import must not meet the staged rows of this calendar.
    if (staging)
        staging->clear();
    // Ids handed out for foreign week names hold within one calendar only, so the numbering starts
    // again with the next one.
    foreign_week_names.clear();
    notes.clear();
    // -1 means no week profiles were read; it can never exceed the season count, so the note about
    // surplus weeks stays out.
    week_profiles_read = -1;
}

void TariffViewerWgt::remove_data_special()
{
    specials_model->removeData();
}

// Tabs are appended, so the caller must have removed the old ones first, or tab k would no longer
// show page k. The label is made from the staged date code and must read back through
// date_code_of() on export.
void TariffViewerWgt::seasons_view(int n)
{
    for (int k = 0; k < n && k < max_seasons; ++k) {
        place_view(k);
        tabs->addTab(pages[k], tariff_date_text(staged().season_rows[k][0].toInt()));
    }
}

// ============================================================================================== table edits

void TariffViewerWgt::slot_profile_break()
{
    Dialog_profile_break dialog;
    MessageBoxes::exec(&dialog);
}

// Week and special date tables show rows supplied by days_model, so an edited day profile has to
// be passed on to every season in a tab and to the special dates.
void TariffViewerWgt::slot_change_profile(const QHash<int, QVariant> &row)
{
    for (int k = 0; k < tabs->count(); ++k)
        week_models[k]->change_profile(row);
    specials_model->change_profile(row);
}

// Handles a new profile number entered in a week row. A number without a day profile is ignored;
// otherwise the row is replaced by that profile's row, and only then is the change announced.
void TariffViewerWgt::slot_change_data(const QModelIndex &index, int number)
{
    if (!days_model->test_profil(number))
        return;
    TModel_s *model = week_model(tabs->currentIndex());
    // The index is valid only for the model it came from, so a signal from a season other than the
    // one shown is dropped.
    if (!model || index.model() != model)
        return;
    model->changeRow(index, days_model->copyhash_season(number));
    model->emit_change(index, number);
}

// As with weeks, an unknown number changes nothing; the row's own date is read first and carried
// into the replacement row.
void TariffViewerWgt::slot_change_data_spec(const QModelIndex &index, int number)
{
    if (!days_model->test_profil(number))
        return;
    specials_model->changeRow(
        index, days_model->copyhash_spec_withDate(specials_model->get_date(index.row()), number, index.row()));
}

// Only the references change here: without this, weeks and special dates would go on naming the
// old number, which may be gone or belong to another profile.
void TariffViewerWgt::slot_profile_renumbered(int old_number, int new_number)
{
    for (int k = 0; k < tabs->count(); ++k)
        week_models[k]->renumber_profile(old_number, new_number);
    specials_model->renumber_profile(old_number, new_number);
}

// ============================================================================================== plain maps

QMap<QString, QVariant> TariffViewerWgt::days(bool file_form) const
{
    // Plain maps count tariffs from 0, so table value 1 becomes 0. Only an export that is not for
    // a file, for 7.6 or later, with optimize_exchange off keeps the table's number.
    int subtrahend = 1;
    if (!file_form && from_7_6(version))
        subtrahend = optimize_exchange ? 1 : 0;
    QMap<QString, QVariant> out;
    for (int r = 0; r < days_model->count_days(); ++r) {
        const TariffRow row = days_model->data_hash(r);
        // Column 0 of a row is the profile number and columns 1 to 24 are the tariffs of hours 0
        // to 23. Only changes are stored, keyed by minute: tariff 1 up to 07:00, 2 up to 23:00,
        // then 1 again gives 420 with 1 and 1380 with 0 when 1 is subtracted.
        QMap<QString, QVariant> inner;
        int equal = 0;
        for (int c = 2; c <= 24; ++c) {
            if (row.value(c) == row.value(c - 1))
                ++equal;
            else
                inner.insert(QString::number(60 * (c - 1)), row.value(c).toInt() - subtrahend);
        }
        // Midnight is compared with the last hour, as the day follows on from itself: if both have
        // the same tariff there is no switch at 0 and no entry for it.
        if (row.value(1) != row.value(24))
            inner.insert(QStringLiteral("0"), row.value(1).toInt() - subtrahend);
        else
            ++equal;
        // There are 24 comparisons, 23 between neighbours and one across midnight. If all are
        // equal the day has a single tariff and no switch was stored, so one entry at 0 is added
        // to keep the profile from being empty.
        if (equal > 23)
            inner.insert(QStringLiteral("0"), row.value(1).toInt() - subtrahend);
        out.insert(QString::number(row.value(0).toInt() - 1), inner);
    }
    return out;
}

// Keys are tab indexes, the same numbers that seasons() gives as values, and that link ties a
// season to its week. The lists hold profile numbers less 1, in row order.
QMap<QString, QVariant> TariffViewerWgt::weeks() const
{
    QMap<QString, QVariant> out;
    for (int k = 0; k < tabs->count(); ++k) {
        const QList<TariffRow> rows = week_models[k]->data_list();
        // A season without exactly seven rows cannot be exported. The exception passes through
        // typed_weeks() and weeks_from_table_to_variant_map(), so their callers must be ready for
        // it.
        if (rows.size() != 7)
            throw std::length_error("Ошибка в недельном профиле. Проверьте корректность тарифного расписания.");
        QList<QVariant> ids;
        for (const TariffRow &row : rows)
            ids.append(row.value(0).toInt() - 1);
        out.insert(QString::number(k), ids);
    }
    return out;
}

// Maps the date code of each tab label to the tab's index: "01.04" on tab 2 gives "401" with 2.
// Equal labels would share one key, which is why date_in_tabs() is asked before a season is added
// by hand.
QMap<QString, QVariant> TariffViewerWgt::seasons() const
{
    QMap<QString, QVariant> out;
    for (int k = 0; k < tabs->count(); ++k)
        out.insert(QString::number(date_code_of(tabs->tabText(k))), k);
    return out;
}

// Column 0 holds the date text and column 1 the profile number; a row "25.12" with profile 3 gives
// "1225" with 2.
QMap<QString, QVariant> TariffViewerWgt::spec_days() const
{
    QMap<QString, QVariant> out;
    for (int r = 0; r < specials_model->count_days(); ++r) {
        const TariffRow row = specials_model->data_hash(r);
        out.insert(QString::number(date_code_of(row.value(0).toString())), row.value(1).toInt() - 1);
    }
    return out;
}

// ============================================================================================== typed forms

QMap<QString, QVariant> TariffViewerWgt::typed_days() const
{
    // The selectors are tariff numbers from 7.6 on, tariff indexes below.
    const int subtrahend = from_7_6(version) ? 0 : 1;
    // Built from the file form, whose tariffs start at 0 whatever the version and
    // optimize_exchange are, and then shifted: table tariff 2 is 1 there and becomes 2 from 7.6
    // on, or stays 1 below.
    QMap<QString, QVariant> plain;
    {
        // days(false) with OptimizeExchange off: the DLMS rule.
        const QMap<QString, QVariant> indexes = days(true);
        for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) {
            QMap<QString, QVariant> inner = it.value().toMap();
            for (auto p = inner.begin(); p != inner.end(); ++p)
                p.value() = p.value().toInt() + 1 - subtrahend;
            plain.insert(it.key(), inner);
        }
    }
    QList<QVariant> out;
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        const QMap<QString, QVariant> inner = it.value().toMap();
        // Map keys are text and sort as text, so "1020" (17:00) comes before "420" (07:00). The
        // points are sorted by number to put the actions in the order of the day.
        std::vector<std::pair<int, QVariant>> points;
        for (auto p = inner.cbegin(); p != inner.cend(); ++p)
            points.emplace_back(p.key().toInt(), p.value());
        std::sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QList<QVariant> actions;
        for (const auto &p : points)
            actions.append(typed("structure", QList<QVariant>{
                                                  typed("octet-string", time_to_byte_array(ushort(p.first))),
                                                  typed("octet-string", script_logical_name_day_profile),
                                                  typed("long-unsigned", p.second.toInt()),
                                              }));
        out.append(typed("structure", QList<QVariant>{typed("unsigned", it.key().toInt()), typed("array", actions)}));
    }
    return typed_array(out);
}

// The week name is the tab index as text, and typed_seasons() writes the same text as its
// reference; changing one without the other breaks the link. Day ids are cut to one byte.
QMap<QString, QVariant> TariffViewerWgt::typed_weeks() const
{
    const QMap<QString, QVariant> plain = weeks();
    QList<QVariant> out;
    for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
        QList<QVariant> items{typed("octet-string", it.key())};
        for (const QVariant &day : it.value().toList())
            items.append(typed("unsigned", day.toInt() & 0xFF));
        out.append(typed("structure", items));
    }
    return typed_array(out);
}

// Each structure holds the season name, its start and the name of its week. Names are the numbers
// from 1 in the map's text order, in which "1001" precedes "401", so they need not follow the
// dates.
QMap<QString, QVariant> TariffViewerWgt::typed_seasons() const
{
    const QMap<QString, QVariant> plain = seasons();
    QList<QVariant> out;
    int k = 0;
    for (auto it = plain.cbegin(); it != plain.cend(); ++it, ++k)
        out.append(typed("structure", QList<QVariant>{
                                          typed("octet-string", QString::number(k + 1)),
                                          typed("octet-string", date_time_from_string(it.key())),
                                          typed("octet-string", QString::number(it.value().toInt())),
                                      }));
    return typed_array(out);
}

// Each structure holds a running index from 0, the date and the day id; the index is only a
// position and is not read back on import.
QMap<QString, QVariant> TariffViewerWgt::typed_special_days() const
{
    const QMap<QString, QVariant> plain = spec_days();
    QList<QVariant> out;
    int k = 0;
    for (auto it = plain.cbegin(); it != plain.cend(); ++it, ++k)
        out.append(typed("structure", QList<QVariant>{
                                          typed("long-unsigned", k),
                                          typed("octet-string", date_from_string(it.key())),
                                          typed("unsigned", it.value().toInt()),
                                      }));
    return typed_array(out);
}

QMap<QString, QVariant> TariffViewerWgt::days_from_table_to_variant_map() const
{
    // With optimize_exchange on, days(false) subtracts 1 for every version, so the plain form
    // holds tariff indexes. The three methods below switch on the same flag, which keeps all parts
    // of a calendar in one form.
    return optimize_exchange ? days(false) : typed_days();
}

QMap<QString, QVariant> TariffViewerWgt::weeks_from_table_to_variant_map() const
{
    return optimize_exchange ? weeks() : typed_weeks();
}

QMap<QString, QVariant> TariffViewerWgt::seasons_from_table_to_variant_map() const
{
    return optimize_exchange ? seasons() : typed_seasons();
}

QMap<QString, QVariant> TariffViewerWgt::special_days_from_table_to_variant_map() const
{
    return optimize_exchange ? spec_days() : typed_special_days();
}

// Gives a five-byte DLMS date with year and weekday left unspecified as FF, so it recurs every
// year: "1225" becomes ffff0c19ff.
QByteArray TariffViewerWgt::date_from_string(QStringView date_code)
{
    int month = 0, day = 0;
    month_day(date_code, month, day);
    return bytes_hex({0xFF, 0xFF, month, day, 0xFF});
}

// Gives the twelve-byte date-time: the same first four bytes, then eight FF for weekday, time and
// the rest, so "401" becomes ffff0401 followed by eight ff.
QByteArray TariffViewerWgt::date_time_from_string(QStringView date_code)
{
    int month = 0, day = 0;
    month_day(date_code, month, day);
    return bytes_hex({0xFF, 0xFF, month, day}, 8);
}

// The argument is a minute of the day; hours and minutes are filled and the last two bytes are
// zero. 420 gives 07000000 and 1380 gives 17000000, since 23 is hex 17.
QByteArray TariffViewerWgt::time_to_byte_array(unsigned short minute)
{
    return bytes_hex({minute / 60, minute % 60, 0, 0});
}

// ============================================================================================== imports

void TariffViewerWgt::parse_seasons(const QMap<QString, QVariant> &calendar)
{
    // A missing key leaves the staged seasons as they were, whereas an empty map sets the count to
    // 0. The same holds for the other three parts.
    if (!calendar.contains(seasons_key))
        return;
    const QMap<QString, QVariant> seasons = calendar.value(seasons_key).toMap();
    int n = 0;
    for (auto it = seasons.cbegin(); it != seasons.cend() && n < TariffCalendar::capacity; ++it, ++n) {
        // Column 0 gets the date code and column 1 the week id. This only stages; the tabs change
        // when rebuild_seasons() runs.
        staged().season_rows[n][0] = it.key();
        staged().season_rows[n][1] = QString::number(it.value().toInt());
    }
    staged().season_count = n;
}

// Stages the week id and seven profile numbers, each raised by 1 to match the day table. Days
// missing from a short list are written as empty text, so that a cell from an earlier import
// cannot show through.
void TariffViewerWgt::parse_weeks(const QMap<QString, QVariant> &calendar)
{
    if (!calendar.contains(weeks_key))
        return;
    const QMap<QString, QVariant> weeks = calendar.value(weeks_key).toMap();
    int n = 0;
    for (auto it = weeks.cbegin(); it != weeks.cend() && n < TariffCalendar::capacity; ++it, ++n) {
        staged().week_rows[n][0] = it.key();
        const QList<QVariant> days = it.value().toList();
        for (int d = 0; d < 7; ++d)
            staged().week_rows[n][d + 1] = d < days.size() ? QString::number(days.at(d).toInt() + 1) : QString();
    }
    staged().week_count = n;
}

// Stages the day profiles, fills the day table and then rebuilds the seasons, so seasons and weeks
// of the same calendar should be staged before this call.
void TariffViewerWgt::parse_days(const QMap<QString, QVariant> &calendar)
{
    if (!calendar.contains(days_key))
        return;
    const QMap<QString, QVariant> days = calendar.value(days_key).toMap();
    int d = 0;
    for (auto it = days.cbegin(); it != days.cend() && d < TariffCalendar::capacity; ++it, ++d) {
        // Columns 0 and 1 of a profile's first line hold its number and the count of its switches;
        // columns 2 and 3 of line j hold the hour and tariff index of switch j.
        staged().day_actions[d][0][0] = QString::number(it.key().toInt() + 1);
        const QMap<QString, QVariant> points = it.value().toMap();
        int j = 0;
        for (auto p = points.cbegin(); p != points.cend() && j < TariffCalendar::capacity; ++p, ++j) {
            // Whole division drops the minutes: 420 and 450 both give hour 7. Switches are staged
            // in text order of their minutes, not in clock order.
            staged().day_actions[d][j][2] = QString::number(p.key().toInt() / 60);
            staged().day_actions[d][j][3] = QString::number(p.value().toInt());
        }
        staged().day_actions[d][0][1] = QString::number(j);
    }
    staged().day_count = d;
    days_model->appendData(staged());
    days_model->sort(0, Qt::AscendingOrder);
    rebuild_seasons();
}

// Replaces all season tabs by the staged ones. The old tabs go first because seasons_view()
// appends; then each week model gets its season number and the whole staging, from which it takes
// its rows.
void TariffViewerWgt::rebuild_seasons()
{
    const int n = std::clamp(staged().season_count, 0, int(max_seasons));
    remove_tabs();
    seasons_view(n);
    for (int k = 0; k < n; ++k)
        week_models[k]->appendData(k, staged());
}

// Stages date code and profile number, the id raised by 1, then fills the table and sorts it,
// since map order is text order and puts "1225" before "401".
void TariffViewerWgt::parse_special_days(const QMap<QString, QVariant> &calendar)
{
    if (!calendar.contains(special_days_key))
        return;
    const QMap<QString, QVariant> special = calendar.value(special_days_key).toMap();
    int n = 0;
    for (auto it = special.cbegin(); it != special.cend() && n < TariffCalendar::capacity; ++it, ++n) {
        staged().special_rows[n][0] = it.key();
        staged().special_rows[n][1] = QString::number(it.value().toInt() + 1);
    }
    staged().special_count = n;
    specials_model->appendData(staged());
    specials_model->sort(0, Qt::AscendingOrder);
}

// The order matters: parse_days() rebuilds the season tabs from the staged seasons and weeks, so
// both must be in place before it.
void TariffViewerWgt::parse_calendar(const QMap<QString, QVariant> &calendar)
{
    parse_seasons(calendar);
    parse_weeks(calendar);
    parse_days(calendar);
    parse_special_days(calendar);
}

// Turns a typed day profile table into the plain form and hands it to parse_days(). A value
// without an array is ignored, so the calendar shown stays as it was.
void TariffViewerWgt::process_recieved_day_profile(const QMap<QString, QVariant> &value)
{
    if (!value.contains(QStringLiteral("array")))
        return;
    // Selectors are tariff numbers from 7.6 on and indexes below, while the plain form holds
    // indexes; this undoes the shift made in typed_days().
    const int subtract = from_7_6(version) ? 1 : 0;
    QMap<QString, QVariant> days;
    QStringList within_hour; // switch times the editor rounds to the hour
    for (const QVariant &element : typed_list(value, "array")) {
        const QList<QVariant> day = typed_list(element, "structure");
        QMap<QString, QVariant> points;
        for (const QVariant &action : typed_list(day.value(1), "array")) {
            const QList<QVariant> a = typed_list(action, "structure");
            const QByteArray start = octets(a.value(0));
            const int hour = start.isEmpty() ? 0 : uchar(start.at(0));
            // A byte missing from a short time reads as FF, the DLMS mark for an unspecified
            // field, and so does not count as a switch within the hour.
            const auto field = [&start](int k) { return start.size() > k ? int(uchar(start.at(k))) : 0xFF; };
            const bool minute = field(1) != 0 && field(1) != 0xFF;
            const bool second = field(2) != 0 && field(2) != 0xFF;
            if (minute || second) {
                QString text = QStringLiteral("%1:%2")
                                   .arg(hour, 2, 10, QLatin1Char('0'))
                                   .arg(minute ? field(1) : 0, 2, 10, QLatin1Char('0'));
                if (second)
                    text += QStringLiteral(":%1").arg(field(2), 2, 10, QLatin1Char('0'));
                within_hour.append(text);
            }
            // Only the hour is kept: 07:30 is stored at 420 and listed in the note as "07:30". Two
            // switches in the same hour share a key, and the later one in the array wins.
            points.insert(QString::number(60 * hour), unsigned_of(a.value(2)) - subtract);
        }
        days.insert(QString::number(unsigned_of(day.value(0))), points);
    }
    parse_days(QMap<QString, QVariant>{{days_key, days}});
    if (!within_hour.isEmpty()) {
        within_hour.removeDuplicates();
        // The texts are padded to two digits, so sorting them as text puts them in time order.
        within_hour.sort();
        notes.append(tr("Тарифное расписание счетчика содержит переключения не в начале часа (%1); при записи они "
                        "будут округлены до часа.")
                         .arg(within_hour.join(QStringLiteral(", "))));
    }
}

// Names written by typed_weeks() come back as their numbers: byte 03 is the text "03" and gives 3.
// A name such as "0A" is foreign; the first one gets 1000000000, the next 1000000001, and a
// repeated name gets its earlier id, so that weeks and seasons still meet.
int TariffViewerWgt::week_id_of_name(const QString &hex_name)
{
    bool decimal = !hex_name.isEmpty() && hex_name.size() <= max_decimal_name_digits;
    for (const QChar c : hex_name)
        decimal = decimal && c.isDigit();
    if (decimal)
        return hex_name.toInt();
    auto it = foreign_week_names.find(hex_name);
    if (it == foreign_week_names.end())
        it = foreign_week_names.insert(hex_name, foreign_week_base + foreign_week_names.size());
    return it.value();
}

// Only stages the weeks, so the tabs show them after the next day or season import. Item 0 of each
// structure is the week name, and items 1 to 7 are the day ids.
void TariffViewerWgt::process_recieved_week_profile(const QMap<QString, QVariant> &value)
{
    if (!value.contains(QStringLiteral("array")))
        return;
    QMap<QString, QVariant> weeks;
    // Counts the array's elements, not the distinct names; the season import compares this number
    // with its own, so weeks have to be read before seasons for the note to appear.
    week_profiles_read = typed_list(value, "array").size();
    for (const QVariant &element : typed_list(value, "array")) {
        const QList<QVariant> week = typed_list(element, "structure");
        QList<QVariant> days;
        for (int d = 1; d < week.size() && d <= 7; ++d)
            days.append(unsigned_of(week.at(d)));
        weeks.insert(QString::number(week_id_of_name(octets(week.value(0)).toHex().toUpper())), days);
    }
    parse_weeks(QMap<QString, QVariant>{{weeks_key, weeks}});
}

// Stages the seasons, rebuilds the tabs and then collects notes on what a write would change.
// Seasons refer to weeks through week_id_of_name(), which gives both sides the same id for the
// same name.
void TariffViewerWgt::process_recieved_season_profile(const QMap<QString, QVariant> &value)
{
    if (!value.contains(QStringLiteral("array")))
        return;
    QMap<QString, QVariant> seasons;
    QMap<int, QByteArray> names; // season name by date code, in date order
    for (const QVariant &element : typed_list(value, "array")) {
        const QList<QVariant> season = typed_list(element, "structure");
        const QByteArray start = octets(season.value(1));
        // Month and day are bytes 2 and 3, after the two bytes of the year, so a shorter start has
        // no usable date and the season is skipped.
        if (start.size() < 4)
            continue;
        const int code = uchar(start.at(2)) * 100 + uchar(start.at(3));
        seasons.insert(QString::number(code), week_id_of_name(octets(season.value(2)).toHex().toUpper()));
        names.insert(code, octets(season.value(0)));
    }
    parse_seasons(QMap<QString, QVariant>{{seasons_key, seasons}});
    rebuild_seasons();

    if (week_profiles_read > seasons.size())
        notes.append(tr("Тарифное расписание счетчика содержит больше недельных профилей (%1), чем сезонов (%2); "
                        "при записи останется по одному недельному профилю на сезон.")
                         .arg(week_profiles_read)
                         .arg(seasons.size()));
    // The editor names its seasons by their numbers 1 to n (as typed_seasons() writes them); names of another kind
    // are lost on a write.
    QSet<QByteArray> own_names;
    // The digits of k are read as hex, as in the typed form: season 3 is byte 03 and season 10 is
    // byte 10 hex. A set is used because the numbers need not run in date order.
    for (int k = 1; k <= names.size(); ++k)
        own_names.insert(QByteArray::fromHex(QByteArray::number(k)));
    QStringList renamed;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (own_names.contains(it.value()))
            continue;
        // Names made of printable ASCII alone are shown in quotes; others, and empty ones, are
        // shown as hex bytes.
        bool text = !it.value().isEmpty();
        for (const char c : it.value())
            text = text && c >= 0x20 && c < 0x7F;
        renamed.append(text ? QStringLiteral("\"%1\"").arg(QString::fromLatin1(it.value()))
                            : QString::fromLatin1(it.value().toHex(' ').toUpper()));
    }
    if (!renamed.isEmpty())
        notes.append(tr("Тарифное расписание счетчика содержит имена сезонов, которые редактор не хранит (%1); при "
                        "записи они будут заменены номерами сезонов.")
                         .arg(renamed.join(QStringLiteral(", "))));
}

// Takes the date and day id of each entry and ignores its index. Dates shorter than four bytes are
// skipped, the year is dropped, and a repeated day and month keeps the last entry.
void TariffViewerWgt::process_recieved_spec_days_profile(const QMap<QString, QVariant> &value)
{
    if (!value.contains(QStringLiteral("array")))
        return;
    QMap<QString, QVariant> special;
    for (const QVariant &element : typed_list(value, "array")) {
        const QList<QVariant> entry = typed_list(element, "structure");
        const QByteArray date = octets(entry.value(1));
        if (date.size() < 4)
            continue;
        special.insert(QString::number(uchar(date.at(2)) * 100 + uchar(date.at(3))), unsigned_of(entry.value(2)));
    }
    parse_special_days(QMap<QString, QVariant>{{special_days_key, special}});
}
