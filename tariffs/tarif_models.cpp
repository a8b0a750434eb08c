/*
 * Turns the staged tariff calendar into table rows and keeps three tables of them open to editing.
 * Each model owns its own copy of its rows, so a day profile used in several tables exists several
 * times. appendData builds the rows through staged_profile_row and fill_tariffs, and data serves
 * them through cell_data. A click or a new number in TModel is stored there and then announced by
 * signal; change_profile and renumber_profile of the other two models carry such a change into
 * their copies. Those two do not store a cell edit in setData but pass it on by change_data.
 */
#include "tariffs/tarif_models.h"

#include <QBrush>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr int hours = 24;
constexpr int max_profile = 64;

QString number_header()
{
    return QStringLiteral("№ профиля\\часы");
}

// toInt turns a missing cell and a text that is no number into 0, so either of them matches a
// search for profile number 0.
bool same_number(const QVariant &a, const QVariant &b)
{
    return a.toInt() == b.toInt();
}

// Colour of a tariff cell: 1 yellow, 2 blue, 3 green, 4 red; nothing for any other value.
QVariant tariff_brush(const QVariant &cell)
{
    if (!cell.isValid())
        return QVariant();
    switch (cell.toInt()) {
    case 1:
        return QBrush(Qt::yellow);
    case 2:
        return QBrush(Qt::blue);
    case 3:
        return QBrush(Qt::green);
    case 4:
        return QBrush(Qt::red);
    default:
        return QVariant();
    }
}

// A cell of the rows for the display, edit and background roles; hour columns start at `first_hour`.
QVariant cell_data(const QList<TariffRow> &rows, const QModelIndex &index, int role, int first_hour)
{
    // An index past the last row gets an empty answer here, because at() must not be called out of
    // range.
    if (!index.isValid() || index.row() >= rows.size())
        return QVariant();
    // value() gives an invalid QVariant for a column the row does not hold, so a profile without
    // switch points shows blank, unpainted hours.
    const QVariant cell = rows.at(index.row()).value(index.column());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return cell;
    // The limit keeps the leading columns unpainted; without it profile number 2 would be coloured
    // blue like tariff 2.
    if (role == Qt::BackgroundRole && index.column() >= first_hour)
        return tariff_brush(cell);
    return QVariant();
}

// With first_hour 1, section 1 is headed "0" and section 24 "23"; with first_hour 2 the same hours
// stand in sections 2 to 25.
QVariant hour_header(int section, int first_hour)
{
    if (section >= first_hour && section < first_hour + hours)
        return QString::number(section - first_hour);
    return QVariant();
}

// Fills the hour cells of one staged day profile into `row` from column `first_hour` on: each switch point's tariff
// runs to the next one, the last one past midnight up to the first.
void fill_tariffs(const TariffCalendar &calendar, int day, TariffRow &row, int first_hour)
{
    // The number of switch points stands in the day's first entry. The clamp keeps a negative or
    // too large count inside the staged array.
    const int n = std::clamp(calendar.day_actions[day][0][1].toInt(), 0, TariffCalendar::capacity);
    std::vector<std::pair<int, int>> points; // hour, tariff number
    // Staged tariffs count from 0 and table tariffs from 1, so staged tariff 0 becomes the yellow
    // 1.
    for (int j = 0; j < n; ++j)
        points.emplace_back(calendar.day_actions[day][j][2].toInt(), calendar.day_actions[day][j][3].toInt() + 1);
    // The runs below need ascending hours, whatever order the points were staged in. A stable sort
    // also keeps the staged order among points of the same hour, which decides the winner there.
    std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    auto set = [&row, first_hour](int from, int to, int tariff) { // hours from..to - 1, within the day
        for (int h = std::max(from, 0); h < std::min(to, hours); ++h)
            row.insert(first_hour + h, tariff);
    };
    // Of several points at one hour only the last staged one opens a run, as the others would
    // cover no time. With 7 -> 1, 7 -> 3 and 12 -> 2, hours 7 to 11 get tariff 3.
    for (size_t j = 0; j + 1 < points.size(); ++j)
        if (points[j].first < points[j + 1].first)
            set(points[j].first, points[j + 1].first, points[j].second);
    // The last point wraps round midnight: with 7 -> 2 and 23 -> 1, hours 7 to 22 get 2, hour 23
    // gets 1 and so do hours 0 to 6. A single point at hour 7 therefore fills the whole day.
    if (!points.empty()) {
        const auto &last = points.back();
        if (last.first <= 23)
            set(last.first, hours, last.second);
        if (points.front().first > 0)
            set(0, points.front().first, last.second);
    }
}

// The staged day profile `day` as a table row: its number text in `number_column`, its tariffs from `first_hour`.
TariffRow staged_profile_row(const TariffCalendar &calendar, int day, int number_column, int first_hour)
{
    TariffRow row;
    row.insert(number_column, calendar.day_actions[day][0][0]);
    fill_tariffs(calendar, day, row, first_hour);
    return row;
}

// Loops over day_actions take their limit from here, so that a staged count outside the array's
// capacity cannot lead them past its end.
int staged_days(const TariffCalendar &calendar)
{
    return std::clamp(calendar.day_count, 0, TariffCalendar::capacity);
}

// Row list helpers with the model's announcements.
// Replaces row `r` inside a layout change, as the views expect of a row that changes as a whole.
void replace_row(QAbstractTableModel *model, QList<TariffRow> &rows, int r, const TariffRow &row)
{
    // The row keeps its position, so persistent indexes held by a view still point to the right
    // place afterwards.
    emit model->layoutAboutToBeChanged();
    rows[r] = row;
    emit model->layoutChanged();
}

// Removes the rows last to first, each removal announced through `begin` and `end`.
template <typename Begin, typename End> void remove_all(QList<TariffRow> &rows, Begin begin, End end)
{
    // Going backwards, each step takes the current last row and no other row shifts. The two
    // callables are needed because beginRemoveRows and endRemoveRows are protected in the Qt model
    // and can't be called from a free function.
    for (int r = rows.size() - 1; r >= 0; --r) {
        begin(r);
        rows.removeAt(r);
        end();
    }
}

} // namespace

QString tariff_date_text(int date_code)
{
    // Code 305 splits into day 5 and month 3 and gives "05.03"; 1231 gives "31.12".
    const int day = date_code % 100;
    const int month = date_code / 100;
    const QString d = (day <= 9 ? QStringLiteral("0") : QString()) + QString::number(day);
    // A code up to 999 has a month below 10, which needs the leading zero.
    const QString m = (date_code <= 999 ? QStringLiteral("0") : QString()) + QString::number(month);
    return d + QLatin1Char('.') + m;
}

// ============================================================================================== TModel

TModel::TModel(QObject *parent) : QAbstractTableModel(parent) {}

int TModel::rowCount(const QModelIndex &) const
{
    return rows.size();
}

int TModel::columnCount(const QModelIndex &) const
{
    return 1 + hours;
}

QVariant TModel::data(const QModelIndex &index, int role) const
{
    return cell_data(rows, index, role, 1);
}

bool TModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.size() || role != Qt::EditRole)
        return false;
    // An hour value is stored as it comes, without a range check, and only dataChanged is emitted.
    // signal_change_profile comes from slot_click_cell alone.
    if (index.column() != 0) {
        rows[index.row()].insert(index.column(), value);
        emit dataChanged(index, index);
        return true;
    }
    // From here on the edit is a renumbering. A refused number also returns true, but leaves the
    // row as it was.
    const int number = value.toInt();
    if (number > max_profile)
        return true;
    // The scan includes the edited row itself, so entering its present number again ends in
    // profile_break too.
    for (const TariffRow &row : qAsConst(rows)) {
        if (same_number(row.value(0), number)) {
            emit profile_break();
            return true;
        }
    }
    // The old number must be read before the insert overwrites it: profile_renumbered carries
    // both, and renumber_profile in the other tables finds its rows by the old one.
    const int old_number = rows.at(index.row()).value(0).toInt();
    rows[index.row()].insert(0, number);
    emit dataChanged(index, index);
    emit profile_renumbered(old_number, number);
    return true;
}

QVariant TModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    return section == 0 ? QVariant(number_header()) : hour_header(section, 1);
}

Qt::ItemFlags TModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    if (index.column() == 0)
        return Qt::ItemIsEditable | Qt::ItemIsEnabled;
    // Without ItemIsEnabled a view opens no editor on an hour cell, although the cell is marked
    // editable; tariffs change through slot_click_cell or a direct setData.
    return Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    // Only the number column has an order. Sorting by an hour column announces a layout change but
    // moves nothing.
    if (column == 0)
        std::stable_sort(rows.begin(), rows.end(), [order](const TariffRow &a, const TariffRow &b) {
            return order == Qt::AscendingOrder ? a.value(0).toInt() < b.value(0).toInt()
                                               : a.value(0).toInt() > b.value(0).toInt();
        });
    emit layoutChanged();
}

void TModel::appendData(const TariffCalendar &calendar)
{
    removeData();
    for (int d = 0; d < staged_days(calendar); ++d) {
        // First and last are both the position the new row will take, so they have to be computed
        // before the append.
        beginInsertRows(QModelIndex(), rows.size(), rows.size());
        rows.append(staged_profile_row(calendar, d, 0, 1));
        endInsertRows();
    }
}

void TModel::appendRow()
{
    // Takes the first gap, not the number after the highest: with profiles 1, 2 and 4 present the
    // new one becomes 3.
    for (int number = 1; number <= max_profile; ++number) {
        if (test_profil(number))
            continue;
        TariffRow row;
        row.insert(0, number);
        for (int c = 1; c <= hours; ++c)
            row.insert(c, 1);
        beginInsertRows(QModelIndex(), rows.size(), rows.size());
        rows.append(row);
        endInsertRows();
        return;
    }
}

void TModel::removeSelected(int row)
{
    // A row of -1, as Qt reports for an invalid index, is ignored like one past the end.
    if (row < 0 || row >= rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
}

void TModel::removeData()
{
    remove_all(
        rows, [this](int r) { beginRemoveRows(QModelIndex(), r, r); }, [this] { endRemoveRows(); });
}

bool TModel::test_profil(int number) const
{
    return std::any_of(rows.cbegin(), rows.cend(),
                       [number](const TariffRow &r) { return same_number(r.value(0), number); });
}

bool TModel::test_profils_seasons(const QHash<int, int> &week) const
{
    if (rows.isEmpty())
        return true;
    // True reports a problem, not success. A weekday missing from the hash passes only if the
    // table has a profile numbered 0.
    for (int d = 0; d < 7; ++d)
        if (!test_profil(week.value(d, 0)))
            return true;
    return false;
}

TariffRow TModel::copyhash_season(int number) const
{
    // Returns a copy of the first row with that number; an empty row means that none was found.
    for (const TariffRow &row : rows)
        if (same_number(row.value(0), number))
            return row;
    return TariffRow();
}

QList<TariffRow> TModel::copydata(const QHash<int, int> &week) const
{
    QList<TariffRow> out;
    // The weekday loop is the outer one, so a profile used on five days is returned five times, in
    // week order. A weekday that is missing or names an unknown profile adds no row, and the
    // result is then shorter than seven.
    for (int d = 0; d < 7; ++d)
        for (const TariffRow &row : rows)
            if (week.contains(d) && same_number(row.value(0), week.value(d)))
                out.append(row);
    return out;
}

TariffRow TModel::copyhash_spec(int number, const QDate &date) const
{
    // The date is written in the same two-digit form as tariff_date_text gives, which
    // test_data_spec needs for its text comparison.
    return copyhash_spec_withDate(date.toString(QStringLiteral("dd.MM")), number, 0);
}

TariffRow TModel::copyhash_spec_withDate(const QString &date, int number, int) const
{
    TariffRow out;
    for (const TariffRow &row : rows) {
        if (!same_number(row.value(0), number))
            continue;
        out.clear();
        out.insert(0, date);
        // Everything moves one column right to make room for the date: the number goes from 0 to
        // 1, hour 0 from column 1 to 2 and hour 23 from 24 to 25. Absent cells stay absent.
        for (int c = 0; c <= hours; ++c)
            if (row.contains(c))
                out.insert(c + 1, row.value(c));
    }
    return out;
}

void TModel::slot_click_cell(const QModelIndex &index)
{
    if (!index.isValid() || index.column() == 0 || index.row() >= rows.size())
        return;
    // An empty cell reads as 0 and becomes 1, a 3 becomes 4, and a 4 reaches 5 and wraps to 1. Any
    // higher value also returns to 1.
    int v = data(index, Qt::DisplayRole).toInt() + 1;
    if (v >= 5)
        v = 1;
    // The changed copy is both stored and sent, so receivers get the complete row in this table's
    // column layout, as change_profile expects it.
    TariffRow row = rows.at(index.row());
    row.insert(index.column(), v);
    replace_row(this, rows, index.row(), row);
    emit signal_change_profile(row);
}

// ============================================================================================== TModel_s

TModel_s::TModel_s(QObject *parent) : QAbstractTableModel(parent) {}

int TModel_s::rowCount(const QModelIndex &) const
{
    return rows.size();
}

int TModel_s::columnCount(const QModelIndex &) const
{
    return 1 + hours;
}

QVariant TModel_s::data(const QModelIndex &index, int role) const
{
    return cell_data(rows, index, role, 1);
}

bool TModel_s::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.size() || role != Qt::EditRole)
        return false;
    // True only means that the wish was passed on. The table changes when changeRow or emit_change
    // is called afterwards.
    emit change_data(index, value.toInt());
    return true;
}

QVariant TModel_s::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical) {
        static const char *const names[] = {"ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС"};
        return section >= 0 && section < 7 ? QVariant(QString::fromUtf8(names[section])) : QVariant();
    }
    return section == 0 ? QVariant(number_header()) : hour_header(section, 1);
}

Qt::ItemFlags TModel_s::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    return index.column() == 0 ? Qt::ItemIsEditable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

void TModel_s::appendData(int season, const TariffCalendar &calendar)
{
    removeData();
    // The season is checked against the array's capacity, not against a count of staged seasons.
    if (season < 0 || season >= TariffCalendar::capacity || staged_days(calendar) == 0)
        return;
    const QString &week_id = calendar.season_rows[season][1];
    const int weeks = std::clamp(calendar.week_count, 0, TariffCalendar::capacity);
    for (int w = 0; w < weeks; ++w) {
        // Ids are compared directly here and in the day lookup below, not by value through
        // same_number.
        if (calendar.week_rows[w][0] != week_id)
            continue;
        // Columns 1 to 7 of the week row name the day profiles. A weekday whose profile is not
        // staged adds no row, so the rows match the weekday headings only when each lookup finds
        // exactly one profile.
        for (int k = 1; k <= 7; ++k) {
            for (int d = 0; d < staged_days(calendar); ++d) {
                if (calendar.day_actions[d][0][0] != calendar.week_rows[w][k])
                    continue;
                beginInsertRows(QModelIndex(), rows.size(), rows.size());
                rows.append(staged_profile_row(calendar, d, 0, 1));
                endInsertRows();
            }
        }
    }
}

void TModel_s::appendweek(const QList<TariffRow> &week)
{
    removeData();
    // Anything after the seventh row is dropped, as there are only seven weekday headings.
    for (int i = 0; i < week.size() && i < 7; ++i) {
        beginInsertRows(QModelIndex(), i, i);
        rows.append(week.at(i));
        endInsertRows();
    }
}

void TModel_s::changeRow(const QModelIndex &index, const TariffRow &row)
{
    if (index.isValid() && index.row() < rows.size())
        replace_row(this, rows, index.row(), row);
}

void TModel_s::emit_change(const QModelIndex &index, int number)
{
    if (!index.isValid() || index.row() >= rows.size())
        return;
    // Writes the number into the indexed cell only; the hour cells keep the tariffs they had.
    // changeRow replaces number and tariffs together.
    rows[index.row()].insert(index.column(), number);
    emit dataChanged(index, index);
}

void TModel_s::change_profile(const TariffRow &row)
{
    // The loop doesn't stop at the first hit because several weekdays may use one profile. Rows
    // here have the same columns as in TModel, so the row can be taken over whole.
    for (int r = 0; r < rows.size(); ++r) {
        if (same_number(rows.at(r).value(0), row.value(0)))
            replace_row(this, rows, r, row);
    }
}

void TModel_s::renumber_profile(int old_number, int new_number)
{
    for (int r = 0; r < rows.size(); ++r) {
        if (!same_number(rows.at(r).value(0), old_number))
            continue;
        // Only the number changes, so a single dataChanged is enough and the tariffs stay in
        // place.
        rows[r].insert(0, new_number);
        emit dataChanged(index(r, 0), index(r, 0));
    }
}

bool TModel_s::test_profil_seasons(int number) const
{
    return std::any_of(rows.cbegin(), rows.cend(),
                       [number](const TariffRow &r) { return same_number(r.value(0), number); });
}

void TModel_s::removeData()
{
    remove_all(
        rows, [this](int r) { beginRemoveRows(QModelIndex(), r, r); }, [this] { endRemoveRows(); });
}

// ============================================================================================== TModel_special

TModel_special::TModel_special(QObject *parent) : QAbstractTableModel(parent) {}

int TModel_special::rowCount(const QModelIndex &) const
{
    return rows.size();
}

int TModel_special::columnCount(const QModelIndex &) const
{
    return 2 + hours;
}

QVariant TModel_special::data(const QModelIndex &index, int role) const
{
    return cell_data(rows, index, role, 2);
}

bool TModel_special::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.size() || role != Qt::EditRole)
        return false;
    // Any column's edit is passed on as an integer, and the row itself is not touched.
    emit change_data(index, value.toInt());
    return true;
}

QVariant TModel_special::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    if (section == 0)
        return QStringLiteral("Дата");
    return section == 1 ? QVariant(number_header()) : hour_header(section, 2);
}

Qt::ItemFlags TModel_special::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    // The date offers no editor; setData could not pass it on, since it hands over only an
    // integer.
    if (index.column() == 0)
        return Qt::ItemIsEnabled;
    if (index.column() == 1)
        return Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void TModel_special::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    if (column == 0) {
        // Day and month compared in a leap year, so that 29.02 sorts between 28.02 and 01.03 in every year.
        auto key = [](const TariffRow &r) {
            // value() yields an empty text for a missing part, so a malformed date becomes an
            // invalid QDate instead of an out-of-range access.
            const QStringList parts = r.value(0).toString().split(QLatin1Char('.'));
            return QDate(2000, parts.value(1).toInt(), parts.value(0).toInt());
        };
        // Descending order swaps the operands rather than negating the result, which keeps the
        // comparison strict for equal dates, as the sort requires.
        std::stable_sort(rows.begin(), rows.end(), [&key, order](const TariffRow &a, const TariffRow &b) {
            return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
        });
    }
    emit layoutChanged();
}

void TModel_special::appendData(const TariffCalendar &calendar)
{
    removeData();
    const int specials = std::clamp(calendar.special_count, 0, TariffCalendar::capacity);
    for (int s = 0; s < specials; ++s) {
        // Finds the profile the special day names. A special day whose profile is not staged gets
        // no row.
        for (int d = 0; d < staged_days(calendar); ++d) {
            if (calendar.day_actions[d][0][0] != calendar.special_rows[s][1])
                continue;
            // The number goes to column 1 and the hours start at 2, which leaves column 0 free for
            // the date.
            TariffRow row = staged_profile_row(calendar, d, 1, 2);
            row.insert(0, tariff_date_text(calendar.special_rows[s][0].toInt()));
            appendRow(row);
        }
    }
}

// The row must already have this table's layout, such as copyhash_spec builds; a TModel row would
// be one column off.
void TModel_special::appendRow(const TariffRow &row)
{
    beginInsertRows(QModelIndex(), rows.size(), rows.size());
    rows.append(row);
    endInsertRows();
}

void TModel_special::changeRow(const QModelIndex &index, const TariffRow &row)
{
    if (index.isValid() && index.row() < rows.size())
        replace_row(this, rows, index.row(), row);
}

void TModel_special::change_profile(const TariffRow &row)
{
    for (int r = 0; r < rows.size(); ++r) {
        if (!same_number(rows.at(r).value(1), row.value(0)))
            continue;
        TariffRow changed = rows.at(r);
        // The incoming row has TModel's layout, so hour column h lands in h + 1: 1 goes to 2 and
        // 24 to 25. Date and number of the special day are kept.
        for (int h = 1; h <= hours; ++h)
            changed.insert(h + 1, row.value(h));
        replace_row(this, rows, r, changed);
    }
}

void TModel_special::renumber_profile(int old_number, int new_number)
{
    for (int r = 0; r < rows.size(); ++r) {
        if (!same_number(rows.at(r).value(1), old_number))
            continue;
        // The number sits in column 1 here, not in 0 as in the other two tables.
        rows[r].insert(1, new_number);
        emit dataChanged(index(r, 1), index(r, 1));
    }
}

bool TModel_special::test_profil_spec(int number) const
{
    return std::any_of(rows.cbegin(), rows.cend(),
                       [number](const TariffRow &r) { return same_number(r.value(1), number); });
}

// The dates are compared as text, so "1.3" does not find "01.03".
bool TModel_special::test_data_spec(const QString &date) const
{
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&date](const TariffRow &r) { return r.value(0).toString() == date; });
}

void TModel_special::removeSelected(int row)
{
    if (row < 0 || row >= rows.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    rows.removeAt(row);
    endRemoveRows();
}

void TModel_special::removeData()
{
    remove_all(
        rows, [this](int r) { beginRemoveRows(QModelIndex(), r, r); }, [this] { endRemoveRows(); });
}
