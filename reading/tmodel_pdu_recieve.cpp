#include "reading/tmodel_pdu_recieve.h"

#include "core/common_functions.h"
#include "reading/obis_names.h"
#include "reading/value_rows.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A captured value in the table's units: the meter's number divided by 1000. Signed DLMS types stay signed; a
// value the DLMS client scaled is divided in decimal, so that the nearest double shows its digits.
double scaled(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return reading_text(v, 3).toDouble();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return double(v.toULongLong()) / 1000;
    default: {
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        return ok ? double(n) / 1000 : 0.0;
    }
    }
}

} // namespace

TModel_PDU_Recieve::TModel_PDU_Recieve(QObject *parent) : ArchiveTableModel(ARCH_LOAD_PROFILE, parent)
{
    reset_header_names();
}

void TModel_PDU_Recieve::append_column(const QString &caption)
{
    const int column = column_names.size();
    beginInsertColumns(QModelIndex(), column, column);
    column_names.append(caption);
    endInsertColumns();
}

void TModel_PDU_Recieve::reset_header_names()
{
    for (int i = column_names.size() - 1; i >= 0; --i) {
        beginRemoveColumns(QModelIndex(), i, i);
        column_names.removeAt(i);
        endRemoveColumns();
    }
    append_column(tr("Счетчик"));
    append_column(tr("Профиль"));
    append_column(tr("Индекс"));
}

void TModel_PDU_Recieve::set_header_names(const QVariant &captured_objects)
{
    for (const QVariant &object : captured_objects.toList()) {
        QString caption = object.toString();
        const auto it = umapNamesOBIS.constFind(caption);
        if (it != umapNamesOBIS.constEnd())
            caption += QStringLiteral(",\n") + it.value();
        append_column(caption);
    }
}

void TModel_PDU_Recieve::build_row(const QVariant &entry, int index)
{
    const QVariantList elements = entry.toList();
    std::vector<Cell> &row = new_row(3 + std::max(elements.size(), 1));
    row[0] = serial_cell();
    // Any kind that is no archive is read as the load profile.
    const QString profile = profile_name(archive_kind);
    row[1] = text_cell(profile.isEmpty() ? profile_name(ARCH_LOAD_PROFILE) : profile);
    row[2] = Cell::integer(index);
    if (!elements.isEmpty())
        row[3] = Cell::dlms_local_time(elements.at(0).toByteArray());
    for (int k = 1; k < elements.size(); ++k)
        row[size_t(3 + k)] = Cell::number(scaled(elements.at(k)));
}

QVariant TModel_PDU_Recieve::cell_text(const Cell &cell, int column) const
{
    // A reading shows every digit the meter gave, never rounded to six digits or in exponent form; the stored cell
    // stays a number for sorting and exports.
    // Thousandths show three decimals; a value the DLMS client scaled shows more when it has more.
    if (cell.kind == Cell::Double && column > 3)
        return reading_text(QVariant(cell.d), 0, 3);
    return ArchiveTableModel::cell_text(cell, column);
}

void TModel_PDU_Recieve::insert_row_data(const QVariant &entry, int index)
{
    build_row(entry, index);
    append_row();
}

void TModel_PDU_Recieve::insert_rows(const QMap<QString, QVariant> &entries, unsigned int, unsigned int)
{
    removeTable();
    const QVariantList list = entries.value(QStringLiteral("meterings")).toList();
    if (list.isEmpty())
        return;
    append_rows_begin(list.size());
    beginInsertRows(QModelIndex(), 0, list.size() - 1);
    for (int i = list.size() - 1; i >= 0; --i) {
        build_row(list.at(i), i);
        append_rows_end();
    }
    endInsertRows();
}

QVariant TModel_PDU_Recieve::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QStringLiteral("   ");
    if (column_names.isEmpty())
        return QVariant();
    return section >= 0 && section < column_names.size() ? column_names.at(section) : QString();
}

void TModel_PDU_Recieve::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged();
    if (column == 2 || column == 3) {
        // One key per row, read from the stored cell; an invalid date-time sorts before every valid one.
        const int n = row_count();
        std::vector<int64_t> keys(static_cast<size_t>(n), 0);
        for (int r = 0; r < n; ++r) {
            const Cell cell = cell_at(r, column);
            if (column == 2)
                keys[size_t(r)] = cell.kind == Cell::Int ? cell.i : unpack(cell).toInt();
            else
                keys[size_t(r)] = cell.kind == Cell::LocalTime || cell.kind == Cell::UtcTime
                                      ? cell.i
                                      : std::numeric_limits<int64_t>::min();
        }
        std::vector<int> order_of(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            order_of[size_t(r)] = r;
        if (order == Qt::AscendingOrder)
            std::stable_sort(order_of.begin(), order_of.end(),
                             [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        else
            std::stable_sort(order_of.begin(), order_of.end(),
                             [&](int a, int b) { return keys[size_t(a)] > keys[size_t(b)]; });
        reorder(order_of);

        std::vector<int> new_row_of(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            new_row_of[size_t(order_of[size_t(i)])] = i;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex &idx : before)
            after.append(idx.row() < n ? index(new_row_of[size_t(idx.row())], idx.column()) : QModelIndex());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged();
}
