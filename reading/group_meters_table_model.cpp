/*
 * Stores the grid as a list of rows, each a hash from column number to value, so a cell nobody has
 * written yet is simply absent and reads back as an invalid QVariant. The parameter rows are set
 * first and a copy is kept; each new list of meters rebuilds the rows from that copy, along with
 * the column names and the meter lookup. A value then finds its row by the OBIS text in column 1
 * and its column by the meter number. The meter being read is kept both as a number and as a
 * column, and the header paints that column bold.
 */
#include "reading/group_meters_table_model.h"

#include <QFont>

GroupMetersTableModel::GroupMetersTableModel() : CommonTableModel(nullptr)
{
    reset_header_names();
}

void GroupMetersTableModel::append_column(const QString &name)
{
    const int column = column_names.size();
    beginInsertColumns(QModelIndex(), column, column);
    column_names.append(name);
    endInsertColumns();
}

// Columns are removed from the last to the first so that the indexes still to be removed stay
// valid, then the two fixed columns are added again.
void GroupMetersTableModel::reset_header_names()
{
    for (int i = column_names.size() - 1; i >= 0; --i) {
        beginRemoveColumns(QModelIndex(), i, i);
        column_names.removeAt(i);
        endRemoveColumns();
    }
    append_column(tr("Параметр"));
    append_column(tr("OBIS-код"));
}

void GroupMetersTableModel::set_parameters_rows(const ParameterRows &rows)
{
    parameter_rows = rows;
    for (const auto &p : rows) {
        const int row = m_data.size();
        beginInsertRows(QModelIndex(), row, row);
        QHash<int, QVariant> cells;
        // The pair holds the code first and the name second, while the grid shows the name in
        // column 0 and the code in column 1.
        cells.insert(0, p.second);
        cells.insert(1, p.first);
        m_data.append(cells);
        endInsertRows();
    }
}

void GroupMetersTableModel::add_meters_to_column(const std::vector<unsigned int> &meters)
{
    // The grid of a new group is built in one go and announced to the views once: announcing each of thousands of
    // columns on its own makes every view lay out its header again each time.
    beginResetModel();
    m_data.clear();
    for (const auto &p : qAsConst(parameter_rows)) {
        QHash<int, QVariant> cells;
        cells.insert(0, p.second);
        cells.insert(1, p.first);
        m_data.append(cells);
    }
    column_names = QStringList{tr("Параметр"), tr("OBIS-код")};
    column_names.reserve(int(meters.size()) + 2);
    meter_columns.clear();
    meter_columns.reserve(int(meters.size()));
    for (unsigned int meter : meters) {
        // The first column wins for a repeated number: meters 7, 9, 7 make columns 2, 3 and 4, and
        // values for 7 go to column 2.
        if (!meter_columns.contains(meter))
            meter_columns.insert(meter, column_names.size());
        column_names.append(QString::number(meter));
    }
    // The columns have moved, so the column of the meter being read is looked up again; it becomes
    // -1 when that meter is not in the new group.
    current_column = find_column_meter(meter_being_read);
    endResetModel();
}

void GroupMetersTableModel::set_current_filling_meter_number(uint32_t meter)
{
    meter_being_read = meter;
    current_column = find_column_meter(meter);
}

// A value whose code or meter is not in the grid is dropped silently, so callers need not check
// first.
void GroupMetersTableModel::set_param_value(uint32_t meter, const QVariant &obis, const QVariant &value)
{
    const int row = find_row_parameter(obis.toString());
    const int column = find_column_meter(meter);
    if (row == -1 || column == -1)
        return;
    m_data[row].insert(column, value);
    const QModelIndex cell = index(row, column);
    // An empty role list tells the views that every role of the cell may have changed.
    emit dataChanged(cell, cell, QVector<int>());
}

int GroupMetersTableModel::find_row_parameter(const QString &obis) const
{
    const QVariant key(obis);
    for (int r = 0; r < m_data.size(); ++r)
        if (m_data.at(r).value(1) == key)
            return r;
    return -1;
}

int GroupMetersTableModel::find_column_meter(uint32_t meter) const
{
    return meter_columns.value(meter, -1);
}

int GroupMetersTableModel::columnCount(const QModelIndex &) const
{
    return column_names.size();
}

QVariant GroupMetersTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_data.size())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_data.at(index.row()).value(index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

bool GroupMetersTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= m_data.size())
        return false;
    m_data[index.row()].insert(index.column(), value);
    emit dataChanged(index, index, QVector<int>());
    return true;
}

QVariant GroupMetersTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole) {
        if (orientation == Qt::Vertical)
            return section + 1;
        if (section >= 0 && section < column_names.size())
            return column_names.at(section);
        return QVariant();
    }
    if (role == Qt::FontRole) {
        QFont font;
        font.setWeight(QFont::Normal);
        // The fixed columns are never bold, since a meter's column starts at 2 and -1 stands for
        // no column.
        if (orientation == Qt::Horizontal && meter_being_read != 0 && current_column > 0 && section == current_column)
            font.setWeight(QFont::Bold);
        return font;
    }
    return QVariant();
}

// Without flags the user can neither select nor edit a cell; values enter through
// set_param_value() or a direct call of setData().
Qt::ItemFlags GroupMetersTableModel::flags(const QModelIndex &) const
{
    return Qt::NoItemFlags;
}

QString GroupMetersTableModel::get_column_name(unsigned short column) const
{
    return column < column_names.size() ? column_names.at(column) : QString();
}
