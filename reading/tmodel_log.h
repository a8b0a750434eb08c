#pragma once
// Vendor archive table: billing-month, daily or load-profile records read by the maker's archive commands, one
// row of 25 fixed columns per record (meter, profile, index, time, maximum power, four energy registers with their
// four tariffs), filtered by time.

#include "core/common_types.h"
#include "reading/archive_table_model.h"

#include <QByteArray>
#include <QMap>
#include <QVariant>

#include <unordered_map>

// Vendor command (hex text) that opens each archive kind.
extern const std::unordered_map<DLMS_ARCH_index, QByteArray> umapRequestsLogTervo;

// Set by the archive page from its "оригинальные данные" check box: while true every record with a time is shown.
extern bool ch_box_fl;

class TModel_log : public ArchiveTableModel
{
    Q_OBJECT
public:
    explicit TModel_log(QObject *parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces the table by the records under "meterings" that pass the time filter; from and to are seconds
    // since 1970 (a negative from sets no lower bound).
    void insert_row(const QMap<QString, QVariant> &records, int from, int to);
    // Appends one row built from one record.
    void insert_row_data(const QMap<QString, QVariant> &record);

protected:
    // The energy and power columns (4 on) show three decimals.
    QVariant cell_text(const Cell &cell, int column) const override;

private:
    void build_row(const QMap<QString, QVariant> &record);
};
