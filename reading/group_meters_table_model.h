#pragma once
// Grid of a group reading: one row per meter parameter (name and OBIS code in the two fixed columns), one column
// per meter of the group, each meter cell holding the value read from that meter.

#include "core/commontablemodel.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <vector>

class GroupMetersTableModel : public CommonTableModel
{
    Q_OBJECT
public:
    // Pairs of (OBIS code text, parameter name).
    using ParameterRows = QList<QPair<QString, QString>>;

    GroupMetersTableModel();

    void set_parameters_rows(const ParameterRows &rows);
    void add_meters_to_column(const std::vector<unsigned int> &meters);
    void set_current_filling_meter_number(uint32_t meter);
    uint32_t current_filling_meter_number() const { return meter_being_read; }
    void set_param_value(uint32_t meter, const QVariant &obis, const QVariant &value);
    int find_row_parameter(const QString &obis) const;
    int find_column_meter(uint32_t meter) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QString get_column_name(unsigned short column) const override;

private:
    void reset_header_names();
    void append_column(const QString &name);

    QStringList column_names;
    ParameterRows parameter_rows;
    uint32_t meter_being_read = 0;
    // Column of each meter number (the first one when a number is listed twice), and the column of the meter being
    // read (-1: none): a group of thousands is looked up without a scan of the column names.
    QHash<uint32_t, int> meter_columns;
    int current_column = -1;
};
