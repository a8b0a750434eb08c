#pragma once
// Vendor archive table: billing-month, daily or load-profile records read by the maker's archive commands, one
// row of 25 fixed columns per record (meter, profile, index, time, maximum power, four energy registers with their
// four tariffs), filtered by time.

#include "core/common_types.h"
#include "core/commontablemodel.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <unordered_map>

// Vendor command (hex text) that opens each archive kind.
extern const std::unordered_map<DLMS_ARCH_index, QByteArray> umapRequestsLogTervo;

// Set by the archive page from its "оригинальные данные" check box: while true every record with a time is shown.
extern bool ch_box_fl;

class TModel_log : public CommonTableModel
{
    Q_OBJECT
public:
    explicit TModel_log(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString get_column_name(unsigned short column) const override;

    void set_meter_serial_number(const QByteArray &serial) { meter_serial_number = serial; }
    void set_date_time_from_meter(const QDateTime &date_time) { meter_date_time = date_time; }
    void set_all_data(bool all) { all_data = all; }
    void set_type_data(DLMS_ARCH_index kind) { archive_kind = kind; }

    // Replaces the table by the records under "meterings" that pass the time filter; from and to are seconds
    // since 1970 (a negative from sets no lower bound).
    void insert_row(const QMap<QString, QVariant> &records, int from, int to);
    // Appends one row built from one record.
    void insert_row_data(const QMap<QString, QVariant> &record);

private:
    bool all_data = true;
    QByteArray meter_serial_number;
    DLMS_ARCH_index archive_kind = ARCH_BILLING_MONTH;
    QDateTime meter_date_time;
    QStringList column_names;
};
