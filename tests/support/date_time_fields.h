#pragma once
// Date-times a meter sends with one field or another not specified, and whether the wall time they carry must
// reach the pages: a missing day of week, hundredths, deviation or status leaves the wall time standing; a missing
// part of the date or of the time of day leaves no time to show.
//
//   void times_data() { date_time_fields::add_rows(); }
//   void times()
//   {
//       QFETCH(int, field_case);
//       cosem::DateTime stamp = date_time_fields::complete(2026, 12, 14, 10, 20, 30, 1);
//       date_time_fields::cases()[size_t(field_case)].change(stamp);
//       ...

#include "cosem/value.h"

#include <QTest>

#include <functional>
#include <vector>

namespace date_time_fields {

struct Case
{
    const char *name;
    std::function<void(cosem::DateTime &)> change;
    bool wall_time_kept;
};

inline const std::vector<Case> &cases()
{
    using cosem::DateTime;
    static const std::vector<Case> all{
        {"every field given", [](DateTime &) {}, true},
        {"day of week not specified", [](DateTime &d) { d.dayOfWeek = 0xFF; }, true},
        {"hundredths not specified", [](DateTime &d) { d.hundredths = 0xFF; }, true},
        {"deviation not specified", [](DateTime &d) { d.deviation = DateTime::DeviationNotSpecified; }, true},
        {"status not specified", [](DateTime &d) { d.status = 0xFF; }, true},
        {"status: summer time, doubtful value", [](DateTime &d) { d.status = 0x82; }, true},
        {"day of week, deviation and status not specified",
         [](DateTime &d) {
             d.dayOfWeek = 0xFF;
             d.deviation = DateTime::DeviationNotSpecified;
             d.status = 0xFF;
         },
         true},
        {"year not specified", [](DateTime &d) { d.year = 0xFFFF; }, false},
        {"month not specified", [](DateTime &d) { d.month = 0xFF; }, false},
        {"day not specified", [](DateTime &d) { d.day = 0xFF; }, false},
        {"hour not specified", [](DateTime &d) { d.hour = 0xFF; }, false},
        {"minute not specified", [](DateTime &d) { d.minute = 0xFF; }, false},
        {"second not specified", [](DateTime &d) { d.second = 0xFF; }, false},
    };
    return all;
}

// One row per case, in the column "field_case" (its index in cases()).
inline void add_rows()
{
    QTest::addColumn<int>("field_case");
    for (size_t k = 0; k < cases().size(); ++k)
        QTest::newRow(cases()[k].name) << int(k);
}

// A complete date-time of the meter: the fields given, day of week, hundredths 0, deviation +180, status 0.
inline cosem::DateTime complete(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
                                uint8_t day_of_week)
{
    cosem::DateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.dayOfWeek = day_of_week;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    d.hundredths = 0;
    d.deviation = 180;
    d.status = 0;
    return d;
}

} // namespace date_time_fields
