/*
 * Keeps table rows as slices of two parallel arrays, one of kinds and one of 8-byte payloads, with
 * a start and a width for each row. A row is assembled in a scratch buffer from new_row and then
 * copied to the end of the arrays. pack turns a QVariant into a cell, putting texts, byte arrays
 * and unusual types into a pool, and unpack reverses this when a view or an export asks. Sorting
 * moves only the row references. Pool indexes held by cells stay valid until drop_storage, which
 * empties everything together.
 */
#include "reading/archive_table_model.h"

#include <QBrush>

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t ms_per_day = 86400000;

} // namespace

ArchiveTableModel::Cell ArchiveTableModel::Cell::integer(int v)
{
    Cell c;
    c.kind = Int;
    c.i = v;
    return c;
}

ArchiveTableModel::Cell ArchiveTableModel::Cell::number(double v)
{
    Cell c;
    c.kind = Double;
    c.d = v;
    return c;
}

ArchiveTableModel::Cell ArchiveTableModel::Cell::fixed3(double v)
{
    Cell c;
    c.kind = Fixed3;
    c.d = v;
    return c;
}

ArchiveTableModel::Cell ArchiveTableModel::Cell::utc_seconds(int64_t seconds)
{
    Cell c;
    c.kind = UtcTime;
    // Converted to milliseconds, the unit pack uses for UTC times, so unpack handles both alike.
    c.i = seconds * 1000;
    return c;
}

ArchiveTableModel::Cell ArchiveTableModel::Cell::dlms_local_time(const QByteArray &raw)
{
    Cell c;
    c.kind = BadTime;
    // Only the first 8 bytes are used: year high byte first, month, day, a skipped day of week,
    // then hour, minute and second. Bytes 07 E8 give the year 7 × 256 + 232 = 2024.
    if (raw.size() < 8)
        return c;
    // The cast to uint8_t keeps bytes above 127 positive; with a signed char, E8 would read as
    // -24.
    const auto at = [&raw](int k) { return int(uint8_t(raw.at(k))); };
    const int year = (at(0) << 8) | at(1);
    // DLMS marks an unspecified field with FF. An hour of 255 fails this test, so the cell stays
    // BadTime.
    if (!QDate::isValid(year, at(2), at(3)) || !QTime::isValid(at(5), at(6), at(7)))
        return c;
    c.kind = LocalTime;
    c.i = QDate(year, at(2), at(3)).toJulianDay() * ms_per_day + (int64_t(at(5)) * 3600 + at(6) * 60 + at(7)) * 1000;
    return c;
}

ArchiveTableModel::ArchiveTableModel(DLMS_ARCH_index initial_kind, QObject *parent)
    : CommonTableModel(parent), archive_kind(initial_kind)
{
    // Packs an empty serial at once, so serial_cell() refers to a real pool entry even before a
    // number is set.
    set_meter_serial_number(QByteArray());
}

void ArchiveTableModel::set_meter_serial_number(const QByteArray &serial_number)
{
    // The raw bytes are kept because drop_storage has to pack the serial again after emptying the
    // pool. Rows already built keep pointing at the previous serial's entry.
    meter_serial_number = serial_number;
    serial = pack(QString::fromLatin1(serial_number).toUpper().toLatin1());
}

int ArchiveTableModel::rowCount(const QModelIndex &) const
{
    return int(rows.size());
}

int ArchiveTableModel::columnCount(const QModelIndex &) const
{
    return column_names.size();
}

ArchiveTableModel::Cell ArchiveTableModel::pack(const QVariant &value)
{
    Cell c;
    switch (value.userType()) {
    case QMetaType::UnknownType:
        c.kind = Cell::Null;
        return c;
    case QMetaType::Int:
        return Cell::integer(value.toInt());
    case QMetaType::UInt:
        c.kind = Cell::UInt;
        c.i = value.toUInt();
        return c;
    case QMetaType::Double:
        return Cell::number(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        if (!t.isValid()) {
            c.kind = Cell::BadTime;
        } else if (t.timeSpec() == Qt::UTC) {
            c.kind = Cell::UtcTime;
            c.i = t.toMSecsSinceEpoch();
        } else if (t.timeSpec() == Qt::LocalTime) {
            c.kind = Cell::LocalTime;
            c.i = t.date().toJulianDay() * ms_per_day + t.time().msecsSinceStartOfDay();
        } else {
            // A time with a fixed offset or a named zone fits neither numeric form. It leaves the
            // switch and is stored whole in the pool as Other.
            break;
        }
        return c;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        // Equal texts share one pool entry: if the pool holds 5 values, a new text gets index 5,
        // and the same text packed later gets 5 again without the pool growing.
        auto it = text_pool.constFind(text);
        c.kind = Cell::Text;
        if (it != text_pool.constEnd()) {
            c.i = it.value();
        } else {
            c.i = int64_t(pool.size());
            text_pool.insert(text, int(pool.size()));
            pool.push_back(value);
        }
        return c;
    }
    // Byte arrays share the pool with texts but have their own lookup, so equal characters in the
    // two types never merge and each comes back with its own type.
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        auto it = bytes_pool.constFind(bytes);
        c.kind = Cell::Bytes;
        if (it != bytes_pool.constEnd()) {
            c.i = it.value();
        } else {
            c.i = int64_t(pool.size());
            bytes_pool.insert(bytes, int(pool.size()));
            pool.push_back(value);
        }
        return c;
    }
    default:
        break;
    }
    // Values of other types are not compared: each call adds a pool entry, even for a repeated
    // value.
    c.kind = Cell::Other;
    c.i = int64_t(pool.size());
    pool.push_back(value);
    return c;
}

ArchiveTableModel::Cell ArchiveTableModel::text_cell(const QString &text)
{
    return pack(QVariant(text));
}

QVariant ArchiveTableModel::unpack(const Cell &c) const
{
    switch (c.kind) {
    case Cell::Missing:
    case Cell::Null:
        return QVariant();
    case Cell::Int:
        return QVariant(int(c.i));
    case Cell::UInt:
        return QVariant(uint(c.i));
    case Cell::Double:
        return QVariant(c.d);
    case Cell::Fixed3:
        // The rounded text is made on request: a stored 1.5 comes out as the string "1.500", not
        // as a number.
        return QVariant(QString::number(c.d, 'f', 3));
    case Cell::Text:
    case Cell::Bytes:
    case Cell::Other:
        return pool.at(size_t(c.i));
    case Cell::UtcTime:
        return QVariant(QDateTime::fromMSecsSinceEpoch(c.i, Qt::UTC));
    case Cell::LocalTime: {
        // The meter's wall time as it is, whatever the computer's zone: held as UTC, where every wall time exists
        // (a local time in the computer's spring-forward hour would be invalid).
        const int64_t day = c.i >= 0 ? c.i / ms_per_day : -((-c.i + ms_per_day - 1) / ms_per_day);
        // The day is rounded down, so the remainder stays within 0 to 86399999 for negative values
        // too: -1 gives day -1 and 86399999 ms, where plain division would give day 0 and a
        // negative time.
        return QVariant(QDateTime(QDate::fromJulianDay(day),
                                  QTime::fromMSecsSinceStartOfDay(int(c.i - day * ms_per_day)), Qt::UTC));
    }
    case Cell::BadTime:
        return QVariant(QDateTime());
    }
    return QVariant();
}

ArchiveTableModel::Cell ArchiveTableModel::cell_at(int row, int column) const
{
    Cell c;
    if (row < 0 || size_t(row) >= rows.size() || column < 0)
        return c;
    const RowRef &r = rows[size_t(row)];
    if (uint32_t(column) >= r.width)
        return c;
    const size_t at = r.start + uint32_t(column);
    c.kind = Cell::Kind(kinds[at]);
    // Copies the 8 bytes unchanged into the union, so the same line restores an integer or the
    // bits of a double.
    std::memcpy(&c.i, &payload[at], sizeof c.i);
    return c;
}

QVariant ArchiveTableModel::cell_text(const Cell &cell, int column) const
{
    if (column == 3) {
        if (cell.kind == Cell::Missing)
            return QString();
        // A BadTime cell unpacks to an invalid date-time, whose text is empty, so it looks the
        // same as a missing one.
        return unpack(cell).toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    }
    return unpack(cell);
}

QVariant ArchiveTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= rows.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell_text(cell_at(index.row(), index.column()), index.column());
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
    if (role != Qt::EditRole || !index.isValid() || size_t(index.row()) >= rows.size())
        return false;
    set_cell(index.row(), index.column(), pack(value));
    // An empty role list tells views that every role of the cell may have changed.
    emit dataChanged(index, index, QVector<int>());
    return true;
}

// The row must exist, as it is not checked here, and no signal is sent; setData does both around
// this call.
void ArchiveTableModel::set_cell(int row, int column, const Cell &cell)
{
    RowRef &r = rows[size_t(row)];
    if (uint32_t(column) >= r.width) {
        // Grow the row: move it to the end of the store.
        const uint32_t start = uint32_t(kinds.size());
        // For a row with start 10 and width 3 in a store of 100 cells, setting column 5 copies its
        // cells to 100–102, fills 103–105 with Missing and makes the width 6. The old slice stays
        // unused until drop_storage.
        for (uint32_t k = 0; k < r.width; ++k) {
            kinds.push_back(kinds[r.start + k]);
            payload.push_back(payload[r.start + k]);
        }
        kinds.resize(start + uint32_t(column) + 1, Cell::Missing);
        payload.resize(start + uint32_t(column) + 1, 0);
        r = RowRef{start, uint32_t(column) + 1};
    }
    kinds[r.start + uint32_t(column)] = cell.kind;
    std::memcpy(&payload[r.start + uint32_t(column)], &cell.i, sizeof cell.i);
}

Qt::ItemFlags ArchiveTableModel::flags(const QModelIndex &index) const
{
    // Without flags a view can neither select nor edit the cells; setData remains open to code.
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

std::vector<ArchiveTableModel::Cell> &ArchiveTableModel::new_row(int width)
{
    // The buffer is reused, so the returned reference is good for one row at a time, and all its
    // cells start as Missing.
    building.assign(size_t(width), Cell());
    return building;
}

void ArchiveTableModel::append_row()
{
    const int at = int(rows.size());
    // Qt requires the announcement before the row count changes, so the position is taken from the
    // old size.
    beginInsertRows(QModelIndex(), at, at);
    append_rows_end();
    endInsertRows();
}

// Prepares a batch without any model signal, leaving the announcement to the caller. Each row of
// the batch then takes one new_row and one append_rows_end.
void ArchiveTableModel::append_rows_begin(int count)
{
    rows.reserve(rows.size() + size_t(count));
    rows_to_reserve = size_t(count);
}

// Despite its name it adds exactly one row, the one in the scratch buffer, and is also the working
// part of append_row.
void ArchiveTableModel::append_rows_end()
{
    // Trailing missing cells are not stored.
    size_t width = building.size();
    // A row of 6 cells whose last two are Missing stores 4; cell_at answers Missing for the other
    // two. Gaps before the last filled cell are stored.
    while (width > 0 && building[width - 1].kind == Cell::Missing)
        --width;
    // A batch of 1000 rows with 12 cells each reserves 12000 entries at its first row. Clearing
    // the count keeps later rows from reserving again.
    if (rows_to_reserve > 0) {
        // The first row of a batch tells the width of the others.
        kinds.reserve(kinds.size() + rows_to_reserve * building.size());
        payload.reserve(payload.size() + rows_to_reserve * building.size());
        rows_to_reserve = 0;
    }
    rows.push_back(RowRef{uint32_t(kinds.size()), uint32_t(width)});
    for (size_t k = 0; k < width; ++k) {
        kinds.push_back(building[k].kind);
        // The union is read through its integer member, which carries a double's bits across
        // unchanged.
        payload.push_back(building[k].i);
    }
}

QList<QHash<int, QVariant>> ArchiveTableModel::return_m_data() const
{
    QList<QHash<int, QVariant>> out;
    out.reserve(int(rows.size()));
    for (const RowRef &r : rows) {
        QHash<int, QVariant> row;
        for (uint32_t k = 0; k < r.width; ++k) {
            Cell c;
            c.kind = Cell::Kind(kinds[r.start + k]);
            c.i = payload[r.start + k];
            // Missing cells get no key, while Null cells are inserted as invalid values, so a
            // reader can tell them apart. Times are handed over as date-times here, not as the
            // text of column 3.
            if (c.kind != Cell::Missing)
                row.insert(int(k), unpack(c));
        }
        out.append(row);
    }
    return out;
}

// With the order 2, 0, 1 the old third row comes first. Only references are copied, and no signal
// is sent, so the caller must announce the change. Each index must be a valid old row; one left
// out disappears from the table.
void ArchiveTableModel::reorder(const std::vector<int> &order)
{
    std::vector<RowRef> sorted;
    sorted.reserve(order.size());
    for (int old : order)
        sorted.push_back(rows[size_t(old)]);
    rows = std::move(sorted);
}

void ArchiveTableModel::drop_storage()
{
    // Assigning new vectors gives the memory back, whereas clear() would keep the capacity of a
    // large archive.
    rows = std::vector<RowRef>();
    kinds = std::vector<uint8_t>();
    payload = std::vector<int64_t>();
    // The pool keeps the serial number's entry valid: rebuild it.
    pool.clear();
    text_pool.clear();
    bytes_pool.clear();
    serial = pack(QString::fromLatin1(meter_serial_number).toUpper().toLatin1());
}

void ArchiveTableModel::removeTable()
{
    // Goes from the last row down, so the row announced is the one pop_back removes. The cells
    // themselves are released after the loop.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        beginRemoveRows(QModelIndex(), i, i);
        rows.pop_back();
        endRemoveRows();
    }
    drop_storage();
}

// Empties the store without announcing removed rows, unlike removeTable, so informing attached
// views is up to the caller.
void ArchiveTableModel::clear_m_data()
{
    drop_storage();
}
