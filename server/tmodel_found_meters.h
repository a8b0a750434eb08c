#pragma once

// Table of the scanner window: one row per meter the display heard, with its type and the state of its key. Meters
// whose key files disagree are shown red with a warning and cannot be selected.

#include "core/commontablemodel.h"

#include <QStringView>

#include <cstdint>
#include <vector>

class TModelFoundMeters : public CommonTableModel
{
    Q_OBJECT
public:
    explicit TModelFoundMeters(QObject *parent = nullptr);

    void insert_row(uint32_t meter_number, const QString &type_name, bool has_key, bool keys_conflict);
    bool is_meter_in_model(uint32_t meter_number) const;
    void change_license_status(uint32_t meter_number, QStringView status);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void removeTable() override;
    void clear_m_data() override;

private:
    void create_header_names();
    bool is_conflicting(int row) const;

    std::vector<QString> header_names;
    std::vector<uint32_t> conflicting_meters;
};
