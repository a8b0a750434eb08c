#pragma once
// The table of one journal read by standard DLMS requests: its columns follow the journal's captured objects
// (attribute 3 of its profile object) and each row is one buffer entry: time, event text, further values.

#include "journals/event_recognizer.h"
#include "journals/journal_model_base.h"

#include <vector>

// Sorts a SPODES journal table by any column: cells that read as times chronologically, other cells as 64-bit
// numbers (text that is no number counts as 0). In a column that mixes both, times come before the rest, so the
// order stays consistent.
class SpodesColumnSorter
{
public:
    static void sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order);
};

class SpodesEventLogModel : public JournalModelBase
{
    Q_OBJECT
public:
    SpodesEventLogModel(Logs kind, QObject *parent = nullptr);
    ~SpodesEventLogModel() override = default;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QString get_column_name(unsigned short column) const override;

    // Rebuilds the columns from a capture-objects answer (a list of logical names); the rows stay.
    virtual void set_header_names(const QVariant &captured);
    // Replaces all rows by the entries.
    virtual void insert_rows(const QList<QVariant> &entries);
    // Appends the row of one buffer entry.
    virtual void insert_single_row(const QVariant &entry);

    void clear_header_names();
    void reset_header_names();
    Logs kind() const { return journal_kind; }

protected:
    Logs journal_kind;

private:
    quint16 first_record_column = 1;
    std::vector<QString> header_names;
};
