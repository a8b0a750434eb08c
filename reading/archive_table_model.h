#pragma once
// Common ground of the archive tables (vendor archive records and DLMS profile entries): the meter, profile and time
// settings of the rows to build, the column captions, read-only centred black cells with the time in column 3, and
// appending a row.

#include "core/common_types.h"
#include "core/commontablemodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QVariant>

class ArchiveTableModel : public CommonTableModel
{
    Q_OBJECT
public:
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString get_column_name(unsigned short column) const override;

    void set_meter_serial_number(const QByteArray &serial) { meter_serial_number = serial; }
    void set_date_time_from_meter(const QDateTime &date_time) { meter_date_time = date_time; }
    void set_all_data(bool all) { all_data = all; }
    void set_type_data(DLMS_ARCH_index kind) { archive_kind = kind; }

protected:
    ArchiveTableModel(DLMS_ARCH_index initial_kind, QObject *parent);

    // Shown text of one cell: the time in column 3 as "dd.MM.yyyy hh:mm:ss", every other cell as stored.
    virtual QVariant cell_text(const QHash<int, QVariant> &row, int column) const;
    // Logical name of the profile that holds an archive kind; empty for a kind that is no archive.
    static QString profile_name(DLMS_ARCH_index kind);
    // The meter's serial number as column 0 shows it.
    QByteArray serial_cell() const;
    // Appends one row at the bottom.
    void append_row(const QHash<int, QVariant> &row);

    bool all_data = true;
    QByteArray meter_serial_number;
    QDateTime meter_date_time;
    QStringList column_names;
    DLMS_ARCH_index archive_kind;
};
