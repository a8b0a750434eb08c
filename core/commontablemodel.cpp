/*
 * Holds table rows as hashes from column number to cell value and gives out their count and
 * copies; column count and cell display are left to subclasses.
 */
#include "core/commontablemodel.h"

CommonTableModel::CommonTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int CommonTableModel::rowCount(const QModelIndex &) const { return m_data.size(); }

int CommonTableModel::get_row_count() const { return m_data.size(); }

void CommonTableModel::set_stop_reading(bool stop)
{
    stop_reading = stop;
    emit dataChanged(QModelIndex(), QModelIndex(), QVector<int>());
}

void CommonTableModel::set_version_communication_soft(Version_Communication_Soft version)
{
    version_communication_soft = version;
}

QList<QHash<int, QVariant>> CommonTableModel::return_m_data() const { return m_data; }

void CommonTableModel::removeTable()
{
    // Counting down keeps the indexes still to be visited valid, since removing the last row
    // shifts no other; an empty table emits nothing.
    for (int i = m_data.size() - 1; i >= 0; --i) {
        beginRemoveRows(QModelIndex(), i, i);
        m_data.removeAt(i);
        endRemoveRows();
    }
}

void CommonTableModel::clear_m_data() { m_data = QList<QHash<int, QVariant>>(); }

QString CommonTableModel::get_column_name(unsigned short) const { return QString(); }
