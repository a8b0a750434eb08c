/*
 * Drives a journal table from a list of column descriptions, which decides the headers, the
 * conversion of each entry element, its display and its sort key. insert_row() stores times as
 * QDateTime values and data() formats them only when asked, so sorting compares times without
 * parsing text. The column list is set in the constructor and replaces the run-time headers of the
 * base class in columnCount() and headerData().
 */
#include "journals/spodes_fixed_journal_model.h"

SpodesFixedJournalModel::SpodesFixedJournalModel(Logs kind, std::vector<FixedColumn> columns, QObject *parent)
    : SpodesEventLogModel(kind, parent), fixed_columns(std::move(columns))
{
}

int SpodesFixedJournalModel::columnCount(const QModelIndex &) const
{
    return int(fixed_columns.size());
}

QVariant SpodesFixedJournalModel::data(const QModelIndex &index, int role) const
{
    // This runs before cell_answer() rejects a bad index, and an invalid QModelIndex has column
    // -1, so the range is checked here before the vector is accessed.
    const bool time = index.column() >= 0 && index.column() < int(fixed_columns.size()) &&
                      fixed_columns[std::size_t(index.column())].kind == FixedColumn::Time;
    return cell_answer(
        index, role, [time](const QVariant &cell) { return time ? QVariant(journals::time_text(cell.toDateTime())) : cell; },
        Foreground::WhileStopped);
}

QVariant SpodesFixedJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QStringList names;
    for (const FixedColumn &c : fixed_columns)
        names.append(c.header);
    return header(section, orientation, role, names);
}

void SpodesFixedJournalModel::sort(int column, Qt::SortOrder order)
{
    sort_rows_in_place([&](journals::Rows &rows) { sort_data(column, rows, order); });
}

void SpodesFixedJournalModel::sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order) const
{
    // An unknown column keeps the row order, though sort() still emits its layout signals.
    if (column < 0 || column >= int(fixed_columns.size()))
        return;
    switch (fixed_columns[std::size_t(column)].kind) {
    case FixedColumn::Number:
        journals::sort_rows<int>(rows, order, [column](const journals::Row &r) { return r.value(column).toInt(); });
        break;
    case FixedColumn::Unsigned:
        journals::sort_rows<uint>(rows, order, [column](const journals::Row &r) { return r.value(column).toUInt(); });
        break;
    case FixedColumn::Time:
        journals::sort_rows<std::pair<int, qint64>>(rows, order, [column](const journals::Row &r) {
            return journals::time_key(r.value(column).toDateTime());
        });
        break;
    // State cells are filled by the recognizer for display and have no sort key, so the rows keep
    // their order.
    case FixedColumn::State:
        break;
    }
}

void SpodesFixedJournalModel::insert_row(const QList<QVariant> &reply)
{
    if (reply.isEmpty())
        return;
    const QList<QVariant> entry = reply.first().toList();
    journals::Row row;
    for (std::size_t c = 0; c < fixed_columns.size(); ++c) {
        const FixedColumn &col = fixed_columns[c];
        // Handled before the element check, because the element of -1 used for the arrival number
        // would be skipped there.
        if (col.kind == FixedColumn::Number) {
            row.insert(int(c), m_data.size() + 1);
            continue;
        }
        if (col.element < 0 || col.element >= entry.size())
            continue;
        const QVariant &e = entry.at(col.element);
        switch (col.kind) {
        case FixedColumn::Unsigned:
            row.insert(int(c), e.toUInt());
            break;
        case FixedColumn::Time:
            row.insert(int(c), journals::wall_clock_from_raw(e.toByteArray()));
            break;
        case FixedColumn::State:
            // The recognizer writes into the row itself, so it is given this column's number as
            // the target.
            EventRecognizer::recognize_event(journal_kind, row, e.toInt(), quint16(c), version_communication_soft);
            break;
        case FixedColumn::Number:
            break;
        }
    }
    append_row(row);
}
