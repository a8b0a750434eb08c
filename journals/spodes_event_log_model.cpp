/*
 * Builds a journal table whose columns are set at run time. set_header_names() resets the columns
 * to the running number and adds one for each captured object; insert_single_row() then places the
 * elements of an entry in the same sequence, starting at first_record_column. Headers and rows are
 * kept apart, so a caller has to supply both in matching order. Cells are stored ready for
 * display, with times as text, which is why the sorter first tries to read each cell as a time.
 */
#include "journals/spodes_event_log_model.h"

#include "journals/journals_log.h"

#include <QCoreApplication>

#include <unordered_map>

namespace {

struct QStringHash
{
    // Lets the standard map hash its QString keys with Qt's own qHash.
    std::size_t operator()(const QString &s) const { return qHash(s); }
};

// Captions of the objects journals capture.
const std::unordered_map<QString, QString, QStringHash> umapNamesOBIS = {
    {QStringLiteral("0.0.1.0.0.255"), QStringLiteral("Время ПУ")},
    {QStringLiteral("0.0.96.11.0.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.1.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.2.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.3.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.4.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.5.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.6.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.7.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.11.8.255"), QStringLiteral("Код события")},
    {QStringLiteral("0.0.96.8.0.255"), QStringLiteral("Время работы (сек)")},
    {QStringLiteral("0.0.96.8.10.255"), QStringLiteral("Длительность\n провала/перенапряжения (сек)")},
    {QStringLiteral("1.0.12.7.0.255"), QStringLiteral("Напряжение в момент\nформирования события (В)")},
    {QStringLiteral("1.0.12.7.4.255"), QStringLiteral("Достигнутый\nмаксимум/минимум")},
    {QStringLiteral("0.0.96.12.4.255"), QStringLiteral("Номер канала\n(интерфейс)")},
    {QStringLiteral("0.0.96.12.6.255"), QStringLiteral("Адрес (клиента)")},
    {QStringLiteral("0.0.96.5.1.255"), QStringLiteral("Статус качества сети")},
    {QStringLiteral("0.0.96.4.3.255"), QStringLiteral("Блокировка реле нагрузки")},
};

// Key of a cell: group 0 for times (chronological), group 1 for the rest (as a number).
struct SpodesKey
{
    int group;
    qint64 value;
};

} // namespace

void SpodesColumnSorter::sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order)
{
    // The choice is made per cell, not per column: text that parses as a time gives its
    // milliseconds in group 0, and a missing cell gives {1, 0}.
    const auto key_of = [column](const journals::Row &r) {
        const QVariant cell = r.value(column);
        const QDateTime t = journals::wall_clock_from_text(cell.toString());
        if (t.isValid())
            return SpodesKey{0, t.toMSecsSinceEpoch()};
        return SpodesKey{1, cell.toLongLong()};
    };
    const bool ascending = order == Qt::AscendingOrder;
    journals::sort_rows<SpodesKey>(rows, key_of, [ascending](const SpodesKey &a, const SpodesKey &b) {
        // The group is compared without regard to the sort direction, so times stay on top in
        // descending order too: a time, 5 and 9 come out as the time, 9, 5.
        if (a.group != b.group)
            return a.group < b.group;
        // Descending order swaps the operands instead of negating the result, so equal values
        // compare false both ways, as a sort predicate requires.
        return ascending ? a.value < b.value : b.value < a.value;
    });
}

SpodesEventLogModel::SpodesEventLogModel(Logs kind, QObject *parent) : JournalModelBase(parent), journal_kind(kind)
{
    header_names.push_back(QCoreApplication::translate("SpodesEventLogModel", "№ п./п"));
}

int SpodesEventLogModel::columnCount(const QModelIndex &) const
{
    return int(header_names.size());
}

QVariant SpodesEventLogModel::data(const QModelIndex &index, int role) const
{
    return cell_answer(index, role, as_stored, Foreground::Always, true);
}

QVariant SpodesEventLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    QStringList names;
    for (const QString &n : header_names)
        names.append(n);
    return header(section, orientation, role, names);
}

void SpodesEventLogModel::sort(int column, Qt::SortOrder order)
{
    sort_rows_in_place([&](journals::Rows &rows) { SpodesColumnSorter::sort_data(column, rows, order); });
}

QString SpodesEventLogModel::get_column_name(unsigned short column) const
{
    // The column is unsigned, so the upper bound is the only check needed; an unknown column gives
    // an empty name.
    return column < header_names.size() ? header_names[column] : QString();
}

void SpodesEventLogModel::clear_header_names()
{
    // Columns go one at a time from the right, each removal bracketed by its signals, so
    // columnCount() matches what views were told after every step. Three columns are removed as 2,
    // 1, 0.
    while (!header_names.empty()) {
        const int last = int(header_names.size()) - 1;
        beginRemoveColumns(QModelIndex(), last, last);
        header_names.pop_back();
        endRemoveColumns();
    }
}

void SpodesEventLogModel::reset_header_names()
{
    clear_header_names();
    beginInsertColumns(QModelIndex(), 0, 0);
    header_names.push_back(QCoreApplication::translate("SpodesEventLogModel", "№ п./п"));
    // Taken after the push, when the size is 1, so the first element of an entry lands right of
    // the running number.
    first_record_column = quint16(header_names.size());
    endInsertColumns();
}

void SpodesEventLogModel::set_header_names(const QVariant &captured)
{
    reset_header_names();
    for (const QVariant &item : captured.toList()) {
        const QString name = item.toString();
        const auto it = umapNamesOBIS.find(name);
        // A name without a known caption is shown alone; a known one keeps its logical name,
        // followed by a comma, a line break and the caption.
        const QString caption = it == umapNamesOBIS.end() ? name : name + QStringLiteral(",\n") + it->second;
        // The size before the push is the new column's number: the first captured object becomes
        // column 1, the second column 2.
        const int column = int(header_names.size());
        beginInsertColumns(QModelIndex(), column, column);
        header_names.push_back(caption);
        endInsertColumns();
    }
}

void SpodesEventLogModel::insert_rows(const QList<QVariant> &entries)
{
    // The old rows must go before the loop, because insert_single_row() numbers each row from the
    // current length of m_data.
    removeTable();
    for (const QVariant &entry : entries)
        insert_single_row(entry);
}

void SpodesEventLogModel::insert_single_row(const QVariant &entry)
{
    journals::Row row;
    row.insert(0, m_data.size() + 1);
    const QList<QVariant> elements = entry.toList();
    // Element i belongs to column first_record_column + i, so with the usual start of 1 the third
    // element goes to column 3. An entry that is not a list has no elements and yields a row with
    // just its number.
    for (int i = 0; i < elements.size(); ++i) {
        const QVariant &e = elements.at(i);
        if (i == 0)
            row.insert(first_record_column, journals::time_text(journals::wall_clock_from_raw(e.toByteArray())));
        else if (i == 1)
            EventRecognizer::recognize_event(journal_kind, row, e.toInt(), quint16(first_record_column + 1),
                                             version_communication_soft);
        else
            row.insert(first_record_column + i, e.toUInt());
    }
    // Logged before the append, so the figure is the zero-based position the row is about to take.
    qCDebug(lcJournals) << "ROW NUM:" << m_data.size();
    append_row(row);
}
