#pragma once
// Base of the SPODES journals shown with fixed columns (time correction, load-relay blocker, network quality for
// the billing period): each column names the entry element it shows and how it is kept and sorted.

#include "journals/spodes_event_log_model.h"

#include <vector>

class SpodesFixedJournalModel : public SpodesEventLogModel
{
    Q_OBJECT
public:
    struct FixedColumn
    {
        enum Kind
        {
            Number,   // the arrival number, signed
            Unsigned, // an entry element as unsigned 32-bit
            Time,     // an entry element as DLMS date-time octets
            State     // an entry element as the blocker state code, shown as its text
        };
        QString header;
        int element; // entry element shown; -1 for the arrival number
        Kind kind;
    };

    SpodesFixedJournalModel(Logs kind, std::vector<FixedColumn> columns, QObject *parent);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Appends the row of the reply's first entry; a reply without entries adds nothing. Elements the entry lacks
    // leave their cells empty.
    void insert_row(const QList<QVariant> &reply);
    void sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order) const;

private:
    std::vector<FixedColumn> fixed_columns;
};
