#pragma once
// Cells and plumbing shared by the journal table models: time texts, the wall-clock time base, the voltage extras,
// the common item-model answers and a sort by keys computed once per row.

#include "core/commontablemodel.h"

#include <QBrush>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <utility>
#include <vector>

namespace journals {

using Row = QHash<int, QVariant>;
using Rows = QList<Row>;

extern const QString time_format; // "dd.MM.yyyy hh:mm:ss"

// Every journal time is a meter wall-clock time. The models keep them on one time base: a QDateTime flagged UTC
// whose fields are the meter's clock fields, so that times of every journal compare as the meter counted them,
// whatever the computer's time zone.
QDateTime wall_clock_from_seconds(uint32_t seconds);
// From the DLMS date-time octets (year big-endian, month, day, -, hour, minute, second); invalid when impossible
// or shorter than 8 bytes.
QDateTime wall_clock_from_raw(const QByteArray &raw);
// From a text written with time_format; invalid when it does not parse.
QDateTime wall_clock_from_text(const QString &text);
QString time_text(const QDateTime &time); // empty for an invalid time

// A voltage extra of the voltage journal (hundredths of volts): volts as float, or "-----" when it is zero.
QVariant voltage_extra(const QVariant &hundredths);
// The two extras of a voltage record's "ext_data": first the voltage, then the reached maximum or minimum;
// invalid values for missing keys.
std::pair<QVariant, QVariant> voltage_extras(const QVariant &ext_data);

// The answer of the journal models to the foreground role: black while no reading runs.
QVariant foreground(bool stop_reading);
bool valid_cell(const QModelIndex &index, int row_count);

// Sorts the rows by a key computed once per row. `less(a, b)` orders the keys in ascending order; descending uses
// less(b, a) unless the caller passes its own comparison.
template <typename Key, typename KeyOf, typename Less>
void sort_rows(Rows &rows, KeyOf key_of, Less less)
{
    std::vector<std::pair<Key, int>> keys;
    keys.reserve(std::size_t(rows.size()));
    for (int i = 0; i < rows.size(); ++i)
        keys.emplace_back(key_of(rows.at(i)), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [&less](const std::pair<Key, int> &a, const std::pair<Key, int> &b) {
                         return less(a.first, b.first);
                     });
    Rows sorted;
    sorted.reserve(rows.size());
    for (const auto &k : keys)
        sorted.append(std::move(rows[k.second]));
    rows = std::move(sorted);
}

template <typename Key, typename KeyOf>
void sort_rows(Rows &rows, Qt::SortOrder order, KeyOf key_of)
{
    if (order == Qt::AscendingOrder)
        sort_rows<Key>(rows, key_of, [](const Key &a, const Key &b) { return a < b; });
    else
        sort_rows<Key>(rows, key_of, [](const Key &a, const Key &b) { return b < a; });
}

// Key of a time cell: invalid times first, then chronological.
std::pair<int, qint64> time_key(const QDateTime &time);

} // namespace journals
