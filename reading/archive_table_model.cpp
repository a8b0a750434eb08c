#include "reading/archive_table_model.h"

#include <QBrush>

ArchiveTableModel::ArchiveTableModel(DLMS_ARCH_index initial_kind, QObject *parent)
    : CommonTableModel(parent), archive_kind(initial_kind)
{
}

int ArchiveTableModel::columnCount(const QModelIndex &) const
{
    return column_names.size();
}

QVariant ArchiveTableModel::cell_text(const QHash<int, QVariant> &row, int column) const
{
    if (column == 3) {
        const auto it = row.constFind(3);
        return it == row.constEnd() ? QString()
                                    : it.value().toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return row.value(column);
}

QVariant ArchiveTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_data.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell_text(m_data.at(index.row()), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::ForegroundRole:
        return QBrush(Qt::black);
    default:
        return QVariant();
    }
}

bool ArchiveTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_data.size())
        return false;
    m_data[index.row()].insert(index.column(), value);
    emit dataChanged(index, index, QVector<int>());
    return true;
}

Qt::ItemFlags ArchiveTableModel::flags(const QModelIndex &index) const
{
    if (index.isValid())
        return Qt::NoItemFlags;
    return CommonTableModel::flags(index);
}

QString ArchiveTableModel::get_column_name(unsigned short column) const
{
    return column < column_names.size() ? column_names.at(column) : QString();
}

QString ArchiveTableModel::profile_name(DLMS_ARCH_index kind)
{
    switch (kind) {
    case ARCH_BILLING_MONTH:
        return QStringLiteral("1.0.98.1.0.255");
    case ARCH_DAY:
        return QStringLiteral("1.0.98.2.0.255");
    case ARCH_LOAD_PROFILE:
        return QStringLiteral("1.0.99.1.0.255");
    default:
        return QString();
    }
}

QByteArray ArchiveTableModel::serial_cell() const
{
    return QString::fromLatin1(meter_serial_number).toUpper().toLatin1();
}

void ArchiveTableModel::append_row(const QHash<int, QVariant> &row)
{
    const int at = m_data.size();
    beginInsertRows(QModelIndex(), at, at);
    m_data.append(row);
    endInsertRows();
}
