#pragma once
// Table models of the calendar editor: the day profiles (TModel), the week of one season (TModel_s) and the special
// days (TModel_special). Rows map a column to its cell; a day profile number may be held as an integer or as its
// decimal text and is compared by value. Hour cells hold the tariff number 1..4 and are painted in its colour.

#include "tariffs/tariff_calendar.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <QVariant>

using TariffRow = QHash<int, QVariant>;

// Day profiles: column 0 the profile number, columns 1..24 the tariffs of hours 0..23.
class TModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Hour cells store the value; the profile number refuses a number above 64 (silently) and one already in the
    // table (profile_break); a changed number is announced by profile_renumbered.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces the rows by the staged day profiles.
    void appendData(const TariffCalendar &calendar);
    // A new profile with the lowest free number 1..64, tariff 1 all day; nothing when all 64 are taken.
    void appendRow();
    void removeSelected(int row);
    void removeData();
    int count_days() const { return rows.size(); }
    TariffRow data_hash(int row) const { return rows.value(row); }
    int index_m_model(int row) const { return rows.value(row).value(0).toInt(); }
    bool test_profil(int number) const;
    // True when the table is empty or a weekday 0..6 of the week names no profile (a missing weekday counts as 0).
    bool test_profils_seasons(const QHash<int, int> &week) const;
    TariffRow copyhash_season(int number) const;
    // The rows of the week's profiles, Monday first.
    QList<TariffRow> copydata(const QHash<int, int> &week) const;
    // A special-day row: date "dd.MM", then the profile row's columns 0..24; empty when no profile has the number.
    TariffRow copyhash_spec(int number, const QDate &date) const;
    TariffRow copyhash_spec_withDate(const QString &date, int number, int index) const;

signals:
    void profile_break();
    void signal_change_profile(const QHash<int, QVariant> &row);
    void profile_renumbered(int old_number, int new_number);

public slots:
    // Cycles an hour cell's tariff 1 -> 2 -> 3 -> 4 -> 1 (an empty cell becomes 1) and announces the changed row.
    void slot_click_cell(const QModelIndex &index);

private:
    QList<TariffRow> rows;
};

// The week of one season: rows Monday..Sunday, column 0 the profile number, columns 1..24 its tariffs.
class TModel_s : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TModel_s(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Stores nothing: announces the wish by change_data; the editor decides.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Replaces the rows by the week of staged season `season`.
    void appendData(int season, const TariffCalendar &calendar);
    void appendweek(const QList<TariffRow> &week);
    void changeRow(const QModelIndex &index, const TariffRow &row);
    void emit_change(const QModelIndex &index, int number);
    void change_profile(const TariffRow &row);
    void renumber_profile(int old_number, int new_number);
    bool test_profil_seasons(int number) const;
    QList<TariffRow> data_list() const { return rows; }
    QList<TariffRow> copyfrom() const { return rows; }
    void copyto(const QList<TariffRow> &list) { rows = list; }
    void removeData();

signals:
    void change_data(const QModelIndex &index, int number);

private:
    QList<TariffRow> rows;
};

// Special days: column 0 the date "dd.MM", column 1 the profile number, columns 2..25 its tariffs.
class TModel_special : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TModel_special(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void appendData(const TariffCalendar &calendar);
    void appendRow(const TariffRow &row);
    void changeRow(const QModelIndex &index, const TariffRow &row);
    void change_profile(const TariffRow &row);
    void renumber_profile(int old_number, int new_number);
    bool test_profil_spec(int number) const;
    bool test_data_spec(const QString &date) const;
    QString get_date(int row) const { return rows.value(row).value(0).toString(); }
    int count_days() const { return rows.size(); }
    TariffRow data_hash(int row) const { return rows.value(row); }
    void removeSelected(int row);
    void removeData();

signals:
    void change_data(const QModelIndex &index, int number);

private:
    QList<TariffRow> rows;
};

// "dd.MM" of a date code (month * 100 + day).
QString tariff_date_text(int date_code);
