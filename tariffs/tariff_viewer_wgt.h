#pragma once
// The editor of one tariff calendar: the day profiles, one tab per season with its week, and the special days. It
// checks every addition and removal the user asks for, and converts the calendar between its table form, the plain
// calendar map (tariff file, compact buffer) and the DLMS-typed values of the activity calendar and special days.

#include "core/common_functions.h"
#include "tariffs/tarif_models.h"
#include "tariffs/tariff_calendar.h"

#include <QDate>
#include <QHash>
#include <QMap>
#include <QModelIndex>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QWidget>

#include <memory>

class QGridLayout;
class QTabWidget;
class QTableView;

class TariffViewerWgt : public QWidget
{
    Q_OBJECT
public:
    static constexpr int max_seasons = 64; // season tabs, the placeholder of a new editor included

    explicit TariffViewerWgt(QWidget *parent = nullptr);
    ~TariffViewerWgt() override;

    // ---- editing (the page's buttons) ----
    void onAppend_syt();
    void slot_click_Remove_syt();
    void onAppend_week();
    void slot_click_Remove_season();
    void onAppend_spec() { date_spec(); }
    void date_spec();
    void slot_click_Remove_spec();
    // A season tab for a start date and a week (weekday 0 Monday .. 6 Sunday -> day profile number), unchecked.
    void add_date_season(const QDate &date, const QHash<int, int> &week);
    // A special day, refused when its date exists or its profile does not.
    void add_date_spec(int profile, const QDate &date);
    // Empties the tables, the season tabs and the staged calendar.
    void remove_data();
    void remove_tabs();
    void remove_data_special();
    // Shows the first n staged seasons as tabs 0..n-1, labelled dd.MM.
    void seasons_view(int n);

    // ---- plain calendar map parts ----
    // Day profiles: tariff indexes for the file (true); for the exchange (false) the DLMS selector rule applies.
    QMap<QString, QVariant> days(bool file_form) const;
    // Throws std::length_error when a season's week does not hold seven days.
    QMap<QString, QVariant> weeks() const;
    QMap<QString, QVariant> seasons() const;
    QMap<QString, QVariant> spec_days() const;

    // ---- exchange forms: the plain map with OptimizeExchange on, else the DLMS-typed value ----
    QMap<QString, QVariant> days_from_table_to_variant_map() const;
    QMap<QString, QVariant> weeks_from_table_to_variant_map() const;
    QMap<QString, QVariant> seasons_from_table_to_variant_map() const;
    QMap<QString, QVariant> special_days_from_table_to_variant_map() const;
    // The DLMS-typed values whatever the OptimizeExchange setting: day profile table, week profile table, season
    // profile and special days entries.
    QMap<QString, QVariant> typed_days() const;
    QMap<QString, QVariant> typed_weeks() const;
    QMap<QString, QVariant> typed_seasons() const;
    QMap<QString, QVariant> typed_special_days() const;

    // ---- imports ----
    void parse_seasons(const QMap<QString, QVariant> &calendar);
    void parse_weeks(const QMap<QString, QVariant> &calendar);
    void parse_days(const QMap<QString, QVariant> &calendar);
    void parse_special_days(const QMap<QString, QVariant> &calendar);
    // A whole plain calendar map, in the order seasons, weeks, days, special days.
    void parse_calendar(const QMap<QString, QVariant> &calendar);
    void process_recieved_day_profile(const QMap<QString, QVariant> &typed);
    void process_recieved_week_profile(const QMap<QString, QVariant> &typed);
    void process_recieved_season_profile(const QMap<QString, QVariant> &typed);
    void process_recieved_spec_days_profile(const QMap<QString, QVariant> &typed);
    // What the calendar read from the meter holds that the editor cannot show as read (switches within an hour, more
    // week profiles than seasons, season names of the meter's own): one sentence each, for the engineer. A write of
    // the calendar changes these on the meter. Emptied with the tables (remove_data()).
    const QStringList &read_notes() const { return notes; }

    // ---- octet forms, as lower-case hex text ----
    static QByteArray date_from_string(QStringView date_code);      // FF FF month day FF
    static QByteArray date_time_from_string(QStringView date_code); // FF FF month day and eight FF
    static QByteArray time_to_byte_array(unsigned short minute);    // hour minute 00 00

    void set_version_communication_soft(Version_Communication_Soft version) { this->version = version; }
    void set_OptimizeExchange(bool on) { optimize_exchange = on; }
    bool OptimizeExchange() const { return optimize_exchange; }

    // ---- parts, for the page and for tests ----
    QTabWidget *season_tabs() const { return tabs; }
    QTableView *day_view() const { return days_view; }
    QTableView *special_view() const { return specials_view; }
    TModel *day_model() const { return days_model; }
    TModel_s *week_model(int season) const;
    TModel_special *special_model() const { return specials_model; }

public slots:
    void slot_profile_break();
    void slot_change_profile(const QHash<int, QVariant> &row);
    void slot_change_data(const QModelIndex &index, int number);
    void slot_change_data_spec(const QModelIndex &index, int number);
    // A day profile got a new number: the weeks and special days that used the old one follow it.
    void slot_profile_renumbered(int old_number, int new_number);

private:
    void rebuild_seasons();
    int week_id_of_name(const QString &hex_name);
    int first_selected_row(QTableView *view) const;
    bool date_in_tabs(const QString &label) const;
    void place_view(int k);
    TariffCalendar &staged();

    std::unique_ptr<TariffCalendar> staging;
    QTabWidget *tabs = nullptr;
    QWidget *pages[max_seasons] = {};
    QGridLayout *layouts[max_seasons] = {};
    QTableView *days_view = nullptr;
    QTableView *views[max_seasons] = {};
    QTableView *specials_view = nullptr;
    TModel *days_model = nullptr;
    TModel_s *week_models[max_seasons] = {};
    TModel_special *specials_model = nullptr;
    bool optimize_exchange = false;
    Version_Communication_Soft version;
    // Week names read from a meter that are no decimal number, each with an id of its own.
    QHash<QString, int> foreign_week_names;
    QStringList notes;
    int week_profiles_read = -1; // week profiles of the last read week table; -1 before one
};
