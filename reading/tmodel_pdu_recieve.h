#pragma once
// Profile table from DLMS records: three fixed columns (meter, profile, entry index), then one column per captured
// object of the profile, captioned with its logical name and, for well-known codes, a Russian description. One row
// per buffer entry; sortable by entry index and by date.

#include "core/common_types.h"
#include "core/commontablemodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QVariant>

class TModel_PDU_Recieve : public CommonTableModel
{
    Q_OBJECT
public:
    explicit TModel_PDU_Recieve(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QString get_column_name(unsigned short column) const override;

    void set_meter_serial_number(const QByteArray &serial) { meter_serial_number = serial; }
    void set_date_time_from_meter(const QDateTime &date_time) { meter_date_time = date_time; }
    void set_all_data(bool all) { all_data = all; }
    // The profile being read (13 billing month, 14 day, 15 load profile), named in column 1 of the rows built
    // afterwards; the load profile until told otherwise.
    void set_type_data(DLMS_ARCH_index kind) { archive_kind = kind; }

    void reset_header_names();
    void set_header_names(const QVariant &captured_objects);
    void insert_row_data(const QVariant &entry, int index);
    void insert_rows(const QMap<QString, QVariant> &entries, unsigned int from, unsigned int to);

private:
    void append_column(const QString &caption);

    bool all_data = true;
    QByteArray meter_serial_number;
    QDateTime meter_date_time;
    QStringList column_names;
    DLMS_ARCH_index archive_kind = ARCH_LOAD_PROFILE;
};
