/*
 * Works on the inherited row list m_data, in which a row maps column numbers to values, and tells
 * attached views about each changed cell and added row.
 */
#include "journals/journal_model_base.h"

bool JournalModelBase::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !has_cell(index))
        return false;
    m_data[index.row()].insert(index.column(), value);
    emit dataChanged(index, index, QVector<int>());
    return true;
}

Qt::ItemFlags JournalModelBase::flags(const QModelIndex &) const
{
    return Qt::NoItemFlags;
}

QVariant JournalModelBase::header(int section, Qt::Orientation orientation, int role, const QStringList &names)
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    if (section < 0 || section >= names.size())
        return QVariant();
    return names.at(section);
}

void JournalModelBase::append_row(const journals::Row &row)
{
    const int n = m_data.size();
    // Announced before the list grows: with three rows stored, n is 3 and the new row is row 3.
    beginInsertRows(QModelIndex(), n, n);
    m_data.append(row);
    endInsertRows();
}
