#pragma once
// The fixed table models of the journals 1 to 10 as the maker's own meters deliver them over the vendor channel:
// running number, record index, operating time, event time (UTC wall clock) and event text; the voltage journal
// adds the voltage and the reached maximum or minimum, the network-quality journal gives one row per flag.

#include "journals/event_recognizer.h"
#include "journals/journal_model_base.h"

// Sorts the rows of a fixed journal table by one of its first four columns: 0 and 1 as signed, 2 as unsigned
// numbers, 3 as the event time; any other column leaves the rows as they are. The template argument ties the
// sorter to its model.
class ColumnSorter
{
public:
    template <typename Column>
    static void sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order)
    {
        sort_rows(column, rows, order);
    }
    static void sort_rows(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order);
};

class FixedJournalModel : public JournalModelBase
{
    Q_OBJECT
public:
    FixedJournalModel(Logs kind, int columns, QObject *parent);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Adds the row (network quality: the rows) of one journal record; a record without "ts" adds nothing.
    void insert_row(const QMap<QString, QVariant> &record);
    Logs kind() const { return journal_kind; }

protected:
    template <typename Column>
    void sort_by(int column, Qt::SortOrder order)
    {
        sort_rows_in_place([&](journals::Rows &rows) { ColumnSorter::sort_data<Column>(column, rows, order); });
    }

private:
    Logs journal_kind;
    int column_count;
};

// The column enumeration every fixed model declares for its sorter.
enum class FixedJournalColumn
{
    Number,
    Index,
    Timework,
    Time,
    Event,
    Voltage,
    Extreme
};

// One class per journal, as the page, the views and the export name them.
class TModel_U : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_U(QObject *parent = nullptr) : FixedJournalModel(LOGS_U, 7, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_I : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_I(QObject *parent = nullptr) : FixedJournalModel(LOGS_I, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_rele : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_rele(QObject *parent = nullptr) : FixedJournalModel(LOGS_RELE, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_prog : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_prog(QObject *parent = nullptr) : FixedJournalModel(LOGS_PROG, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_ext : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_ext(QObject *parent = nullptr) : FixedJournalModel(LOGS_EXT, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_com : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_com(QObject *parent = nullptr) : FixedJournalModel(LOGS_COM, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_access : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_access(QObject *parent = nullptr) : FixedJournalModel(LOGS_ACCESS, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_diagnos : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_diagnos(QObject *parent = nullptr) : FixedJournalModel(LOGS_DIAGNOS, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_tg_pow : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_tg_pow(QObject *parent = nullptr) : FixedJournalModel(LOGS_TG_POW, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};

class TModel_Quality : public FixedJournalModel
{
    Q_OBJECT
public:
    enum class Column { First = int(FixedJournalColumn::Number) };
    explicit TModel_Quality(QObject *parent = nullptr) : FixedJournalModel(LOGS_QUALITY, 5, parent) {}
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override { sort_by<Column>(column, order); }
};
