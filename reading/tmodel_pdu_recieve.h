#pragma once
// Profile table from DLMS records: three fixed columns (meter, profile, entry index), then one column per captured
// object of the profile, captioned with its logical name and, for well-known codes, a Russian description. One row
// per buffer entry; sortable by entry index and by date.

#include "core/common_types.h"
#include "reading/archive_table_model.h"

#include <QByteArray>
#include <QMap>
#include <QVariant>

class TModel_PDU_Recieve : public ArchiveTableModel
{
    Q_OBJECT
public:
    explicit TModel_PDU_Recieve(QObject *parent = nullptr);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // set_type_data names the profile being read (13 billing month, 14 day, 15 load profile) in column 1 of the rows
    // built afterwards; the load profile until told otherwise.

    void reset_header_names();
    void set_header_names(const QVariant &captured_objects);
    void insert_row_data(const QVariant &entry, int index);
    void insert_rows(const QMap<QString, QVariant> &entries, unsigned int from, unsigned int to);

protected:
    QVariant cell_text(const Cell &cell, int column) const override;

private:
    void append_column(const QString &caption);
    void build_row(const QVariant &entry, int index);
};
