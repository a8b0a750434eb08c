#pragma once
// The merged table of all journals: 21 columns shared by every journal (record index, operating time, meter time,
// the voltage extras, one event-text column per journal 1 to 10 and the value columns of the journals 11 to 13).
// A row fills only its own journal's columns; column 0 keeps the row's journal as the key of a one-entry map.
// All times are on the meter's wall-clock base, so rows of every journal order by when the meter saw them.

#include "journals/event_recognizer.h"
#include "journals/journal_model_base.h"

#include <unordered_map>

class TModel_TotalEvents : public JournalModelBase
{
    Q_OBJECT
public:
    enum Column
    {
        Index = 0,
        Timework = 1,
        MeterTime = 2,
        Voltage = 3,
        Extreme = 4,
        TextU = 5,
        TextQuality = 14,
        NewTime = 15,
        OldTime = 16,
        BlockingRelay = 17,
        CaptureTime = 18,
        DeviationTime = 19,
        Overvoltages = 20,
        ColumnCount = 21
    };

    explicit TModel_TotalEvents(QObject *parent = nullptr);
    ~TModel_TotalEvents() override = default;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    void sort_by_meter_time();
    static void sort_data(int column, QList<QHash<int, QVariant>> &rows, Qt::SortOrder order);

    // Journals 1 to 10, one record each (the voltage journal also takes records without "ts").
    void insert_event_U(const QMap<QString, QVariant> &record);
    void insert_event_I(const QMap<QString, QVariant> &record);
    void insert_event_rele(const QMap<QString, QVariant> &record);
    void insert_event_prog(const QMap<QString, QVariant> &record);
    void insert_event_ext(const QMap<QString, QVariant> &record);
    void insert_event_com(const QMap<QString, QVariant> &record);
    void insert_event_access(const QMap<QString, QVariant> &record);
    void insert_event_diagnos(const QMap<QString, QVariant> &record);
    void insert_event_tg_pow(const QMap<QString, QVariant> &record);
    void insert_event_quality(const QMap<QString, QVariant> &record);
    // A record of journal 1 to 10 by its kind.
    void insert_event(Logs kind, const QMap<QString, QVariant> &record);
    // List forms.
    void insert_events(Logs kind, const QList<QVariant> &records);
    void insert_events_U(const QList<QVariant> &records) { insert_events(LOGS_U, records); }
    void insert_events_I(const QList<QVariant> &records) { insert_events(LOGS_I, records); }
    void insert_events_rele(const QList<QVariant> &records) { insert_events(LOGS_RELE, records); }
    void insert_events_prog(const QList<QVariant> &records) { insert_events(LOGS_PROG, records); }
    void insert_events_ext(const QList<QVariant> &records) { insert_events(LOGS_EXT, records); }
    void insert_events_com(const QList<QVariant> &records) { insert_events(LOGS_COM, records); }
    void insert_events_access(const QList<QVariant> &records) { insert_events(LOGS_ACCESS, records); }
    void insert_events_diagnos(const QList<QVariant> &records) { insert_events(LOGS_DIAGNOS, records); }
    void insert_events_tg_pow(const QList<QVariant> &records) { insert_events(LOGS_TG_POW, records); }
    void insert_events_quality(const QList<QVariant> &records) { insert_events(LOGS_QUALITY, records); }

    // Journals 11 to 13: one buffer reply (its first entry is used) and the entry's number in the order read.
    void insert_time_correction_log(const QList<QVariant> &reply, int number);
    void insert_blocking_relay_log(const QList<QVariant> &reply, int number);
    void insert_quality_for_period_log(const QList<QVariant> &reply, int number);

    // An entry of a journal 1 to 10 read by DLMS (a foreign meter), placed by the journal's captured objects;
    // `number` is the entry's number in the order read.
    void insert_spodes_entry(Logs kind, const QStringList &captured, const QList<QVariant> &entry, int number);

    // The text column of a journal 1 to 10 (5 to 14).
    static int text_column(Logs kind) { return TextU + int(kind) - 1; }
    // Journal kind and shown number of a row's column 0.
    static bool row_journal(const QHash<int, QVariant> &row, Logs &kind, uint &number);

private:
    void create_headers();
    QHash<int, QVariant> start_row(Logs kind, const QVariant &number) const;

    std::unordered_map<int, QString> headers;
};
