#pragma once
// One tariff calendar in its plain and its staging form.
//
// Units: day profile number 1..64 in the tables, day id = number - 1 in maps, buffers and on the meter; tariff number
// 1..4 in the tables, tariff index = number - 1 in maps and buffers; date code = month * 100 + day; switch point =
// first minute of the day from which a tariff applies (the last one runs on past midnight up to the first one).
//
// Plain calendar map (QMap<QString, QVariant>, all inner keys decimal texts, walked in text order):
//   "days"         day id -> map minute -> tariff index
//   "weeks"        week id -> list of seven day ids, Monday first
//   "seasons"      date code of the season's first day -> week id
//   "special_days" date code -> day id

#include <QString>

// Which calendar of the meter: the active one or the passive one.
enum TariffTypes : int
{
    TARIFF_ACTIVE = 0,
    TARIFF_PASSIVE = 1,
};

// Text tables through which every import passes on its way into the table models. Rows beyond the counts keep
// whatever they held and are never read.
struct TariffCalendar
{
    static constexpr int capacity = 100; // rows of every table, switch points of a day

    int season_count = 0;
    QString season_rows[capacity][2]; // [0] date code, [1] week id

    int week_count = 0;
    QString week_rows[capacity][8]; // [0] week id, [1..7] day profile numbers Monday..Sunday

    // Day d: [d][0][0] day profile number, [d][0][1] number n of switch points; switch point j < n: [d][j][2] its
    // hour, [d][j][3] its tariff index.
    int day_count = 0;
    QString day_actions[capacity][capacity][4];

    int special_count = 0;
    QString special_rows[capacity][2]; // [0] date code, [1] day profile number

    void clear() { season_count = week_count = day_count = special_count = 0; }
};

namespace tariff_plan {
// Keys of the plain calendar map.
inline const QString days_key = QStringLiteral("days");
inline const QString weeks_key = QStringLiteral("weeks");
inline const QString seasons_key = QStringLiteral("seasons");
inline const QString special_days_key = QStringLiteral("special_days");
inline const QString activate_key = QStringLiteral("activate");
} // namespace tariff_plan
