/*
 * Keeps each meter as a hash from column number to cell value and answers a view's questions from
 * those rows. Numbers inserted with a key conflict are also kept in conflicting_meters, where
 * data() and flags() look them up to colour, explain and block the row. New rows and changed cells
 * go through insert_row() and setData(), which send the signals a view needs to follow them. The
 * conflict list has to be emptied together with the rows.
 */
#include "server/tmodel_found_meters.h"

#include "server/keys_log.h"

#include <QBrush>

#include <algorithm>

namespace {
const QString &duplicate_tooltip()
{
    static const QString text = QObject::tr("Номера, помеченные красным цветом, имеют дубликаты лицензий с разными "
                                            "ключами. Привязка ПУ с данным номером невозможна.");
    return text;
}
} // namespace

TModelFoundMeters::TModelFoundMeters(QObject *parent) : CommonTableModel(parent)
{
    create_header_names();
}

void TModelFoundMeters::create_header_names()
{
    header_names = {tr("Номер ПУ"), tr("Тип"), tr("Лицензия")};
}

void TModelFoundMeters::insert_row(uint32_t meter_number, const QString &type_name, bool has_key, bool keys_conflict)
{
    QHash<int, QVariant> row;
    row.insert(0, meter_number);
    row.insert(1, type_name);
    row.insert(2, has_key ? tr("Присутсвует") : tr("Отсутствует"));
    // Recorded before the row is announced, so a view that asks for colour or flags during
    // endInsertRows() already gets the right answer.
    if (keys_conflict)
        conflicting_meters.push_back(meter_number);
    // First and last index are both the new row's: with 3 rows present they are 3, taken before
    // the append.
    beginInsertRows(QModelIndex(), m_data.size(), m_data.size());
    m_data.append(row);
    endInsertRows();
}

bool TModelFoundMeters::is_meter_in_model(uint32_t meter_number) const
{
    return std::any_of(m_data.cbegin(), m_data.cend(), [meter_number](const QHash<int, QVariant> &row) {
        return row.value(0).toUInt() == meter_number;
    });
}

void TModelFoundMeters::change_license_status(uint32_t meter_number, QStringView status)
{
    for (int row = 0; row < m_data.size(); ++row) {
        if (m_data.at(row).value(0).toUInt() == meter_number) {
            // setData() sends dataChanged, so the view repaints the cell. The search stops at the
            // first row with this number.
            setData(index(row, 2), status.toString(), Qt::EditRole);
            return;
        }
    }
    qCDebug(lcKeys) << "No meter in table:" << meter_number;
}

int TModelFoundMeters::columnCount(const QModelIndex &) const
{
    return int(header_names.size());
}

bool TModelFoundMeters::is_conflicting(int row) const
{
    // The row must exist; data() and flags() check the range before they ask.
    const uint32_t number = m_data.at(row).value(0).toUInt();
    return std::find(conflicting_meters.cbegin(), conflicting_meters.cend(), number) != conflicting_meters.cend();
}

QVariant TModelFoundMeters::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_data.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_data.at(index.row()).value(index.column());
    case Qt::ToolTipRole:
        return is_conflicting(index.row()) ? QVariant(duplicate_tooltip()) : QVariant();
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return index.column() == 2 && is_conflicting(index.row()) ? QVariant(QBrush(Qt::red)) : QVariant();
    default:
        return {};
    }
}

bool TModelFoundMeters::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_data.size())
        return false;
    m_data[index.row()].insert(index.column(), value);
    emit dataChanged(index, index);
    return true;
}

QVariant TModelFoundMeters::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    if (section < 0 || size_t(section) >= header_names.size())
        return {};
    return header_names.at(size_t(section));
}

Qt::ItemFlags TModelFoundMeters::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return CommonTableModel::flags(index);
    // Only the number cell of a row without conflict can be selected, so a selected cell holds a
    // meter number.
    if (index.column() == 0 && index.row() < m_data.size() && !is_conflicting(index.row()))
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::NoItemFlags;
}

void TModelFoundMeters::removeTable()
{
    // Conflicts are matched by number, not by row: one left here would turn the same meter red
    // when it is inserted again without a conflict.
    conflicting_meters.clear();
    CommonTableModel::removeTable();
}

void TModelFoundMeters::clear_m_data()
{
    conflicting_meters.clear();
    CommonTableModel::clear_m_data();
}
