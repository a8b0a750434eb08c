#pragma once
// Common ground of the archive tables (vendor archive records and DLMS profile entries): the meter, profile and time
// settings of the rows to build, the column captions, read-only centred black cells with the time in column 3, and
// the row store. A year of 3-minute profile rows is some 175,000 rows, so rows are kept compactly: 9 bytes per
// cell (a kind byte and an 8-byte payload in two arrays), texts and byte arrays shared in a pool, times as numbers; a
// cell becomes a QVariant (and display text) only when a view or an export asks for it.

#include "core/common_types.h"
#include "core/commontablemodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

class ArchiveTableModel : public CommonTableModel
{
    Q_OBJECT
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString get_column_name(unsigned short column) const override;
    QList<QHash<int, QVariant>> return_m_data() const override;
    void removeTable() override;
    void clear_m_data() override;

    void set_meter_serial_number(const QByteArray &serial);
    void set_date_time_from_meter(const QDateTime &date_time) { meter_date_time = date_time; }
    void set_all_data(bool all) { all_data = all; }
    void set_type_data(DLMS_ARCH_index kind) { archive_kind = kind; }

protected:
    // One stored cell.
    struct Cell
    {
        enum Kind : uint8_t
        {
            Missing,
            Null,
            Int,       // i: a QVariant int
            UInt,      // i: a QVariant uint
            Double,    // d
            Fixed3,    // d, shown and handed on as text with three decimals
            Text,      // i: pool index of a QString
            Bytes,     // i: pool index of a QByteArray
            UtcTime,   // i: milliseconds since 1970 of a date-time in UTC
            LocalTime, // i: wall-clock milliseconds (Julian day × 86400000 + time) of a local date-time; handed
                       // on as that wall time in UTC, so that no wall time is invalid in the computer's zone
            BadTime,   // an invalid date-time
            Other,     // i: pool index of any other QVariant
        };
        Kind kind = Missing;
        union {
            int64_t i;
            double d;
        };
        Cell() : i(0) {}
        static Cell integer(int v);
        static Cell number(double v);
        static Cell fixed3(double v);
        static Cell utc_seconds(int64_t seconds);
        // Wall-clock time of a 12-byte DLMS date-time (local time); BadTime when it is no valid date and time.
        static Cell dlms_local_time(const QByteArray &raw);
    };

    ArchiveTableModel(DLMS_ARCH_index initial_kind, QObject *parent);

    // Shown text of one cell: the time in column 3 as "dd.MM.yyyy hh:mm:ss", every other cell as stored.
    virtual QVariant cell_text(const Cell &cell, int column) const;
    // Logical name of the profile that holds an archive kind; empty for a kind that is no archive.
    static QString profile_name(DLMS_ARCH_index kind);
    // The meter's serial number as column 0 shows it, and a text of the pool.
    Cell serial_cell() const { return serial; }
    Cell text_cell(const QString &text);

    // Row building: begin, set cells, then append (one row) or keep (rows added by a caller's batch).
    std::vector<Cell> &new_row(int width);
    void append_row(); // announces the row built last as one inserted row
    void append_rows_begin(int count);
    void append_rows_end();
    void set_cell(int row, int column, const Cell &cell);

    int row_count() const { return int(rows.size()); }
    // The cell at a row and column; Missing beyond the row's stored cells.
    Cell cell_at(int row, int column) const;
    QVariant unpack(const Cell &cell) const;
    Cell pack(const QVariant &value);
    // Puts the rows in a new order: `order[i]` is the old row shown at position i.
    void reorder(const std::vector<int> &order);

    bool all_data = true;
    QByteArray meter_serial_number;
    QDateTime meter_date_time;
    QStringList column_names;
    DLMS_ARCH_index archive_kind;

private:
    struct RowRef
    {
        uint32_t start;
        uint32_t width;
    };
    void drop_storage();

    std::vector<RowRef> rows;
    std::vector<uint8_t> kinds;   // Cell::Kind of every stored cell
    std::vector<int64_t> payload; // its value (a double's bits for Double and Fixed3)
    std::vector<Cell> building;   // the row being built
    size_t rows_to_reserve = 0;   // rows of the batch begun, for reserving their cells
    std::vector<QVariant> pool;
    QHash<QString, int> text_pool;
    QHash<QByteArray, int> bytes_pool;
    Cell serial;
};
