// Table rows of the vendor archives: registers scaled to whole watt-hours, energy totals made from their tariffs,
// time stamps cut to minutes, each row tagged with its profile, missing hours and days filled, newest row first.

#include "reading/widget_log.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QString key_time = QStringLiteral("1.0.0");
const QString key_profile = QStringLiteral("profile");
const QString key_index = QStringLiteral("index");
const QString key_type = QStringLiteral("type");
const QString key_max_demand = QStringLiteral("1.6.0");

// Codes from several numbering ranges fold onto six profile names. The time matters for code 0x31
// alone, and an unlisted code gets 1.0.94.7.0.255.
QString profile_of(unsigned int type, unsigned int ts)
{
    switch (type) {
    case 12:
    case 0x48:
        return QStringLiteral("1.0.94.7.8.255");
    case 13:
    case 0x46:
        return QStringLiteral("1.0.98.1.0.255");
    case 14:
    case 0x44:
        return QStringLiteral("1.0.98.2.0.255");
    case 15:
    case 0x32:
    case 0x42:
        return QStringLiteral("1.0.99.1.0.255");
    case 16:
    case 0x4A:
        return QStringLiteral("1.0.94.7.5.255");
    case 0x31:
        // A stamp on an exact multiple of 86400 seconds gets the same name as type 14; one minute
        // later the same code gets the default name.
        return ts % 86400 == 0 ? QStringLiteral("1.0.98.2.0.255") : QStringLiteral("1.0.94.7.0.255");
    default:
        return QStringLiteral("1.0.94.7.0.255");
    }
}

// v cut toward zero to three decimals.
double three_decimals(double v)
{
    return std::trunc(v * 1000.0) / 1000.0;
}

bool has_key(const QMap<QString, QVariant> &record, int c, int e)
{
    return record.contains(QStringLiteral("1.0.%1.8.%2.255").arg(c).arg(e));
}

// Filler rows between a row and the previous row of its kind when the meter skipped whole periods.
void fill_gap(QVariantMap &row, const QVariantMap &previous, uint32_t period, int limit, QVariantList &result)
{
    const uint32_t t = row.value(key_time).toUInt();
    uint32_t p = previous.value(key_time).toUInt();
    // Fillers are copies of the newer row and show its readings, type and profile. The index goes
    // because no archive record stands behind a filler.
    QVariantMap copy = row;
    copy.remove(key_index);
    // The row itself fills the last slot, so the walk stops one period short of it: with period
    // 3600, p 7200 and t 18000 the fillers are 10800 and 14400. The limit is compared with the
    // whole result, so rows gathered earlier count towards it.
    while (uint32_t(t - p) > period && result.size() < limit) {
        // Both branches move p to the next whole multiple of period, 7300 to 10800 for hours. The
        // 16-bit cast loses nothing, since a 32-bit time holds at most 49710 days.
        if (period == 86400)
            p = (uint32_t(uint16_t(p / period)) + 1) * period;
        else
            p = (p / period + 1) * period;
        copy.insert(key_time, uint(p));
        result.append(copy);
        // The first filler is already stored with the row's maximum demand; later fillers and the
        // row itself get 0, so a gap shows that maximum once.
        copy.insert(key_max_demand, 0);
        row.insert(key_max_demand, 0);
    }
}

} // namespace

bool ts_meterings_LessThan(const QVariant &a, const QVariant &b)
{
    const QVariantMap l = a.toMap();
    const QVariantMap r = b.toMap();
    const uint lt = l.value(key_time).toUInt();
    const uint rt = r.value(key_time).toUInt();
    if (lt != rt)
        return lt > rt;
    return l.value(key_profile).toString() > r.value(key_profile).toString();
}

QMap<QString, QVariant> widget_log::path_report_history(const QMap<QString, QVariant> &archive, bool merge)
{
    QVariantList list = archive.value(QStringLiteral("meterings")).toList();
    // The loop needs ascending time, because register values and previous rows carry over from
    // record to record. A merged list already comes sorted that way from path_report_history_hour.
    if (!merge && list.size() > 1)
        std::reverse(list.begin(), list.end());

    static const QRegularExpression register_key(QStringLiteral("1.0.(\\d+).(\\d+).(\\d+).255"));
    // The key is 16 * c + e: register 2 tariff 3 is 35, and the total of register 2 is 32.
    std::map<uint16_t, double> running;
    QVariantList result;
    std::map<int, QVariantMap> previous; // by kind: 15, 14, any other (0)
    bool totals_only = false;

    for (const QVariant &element : list) {
        const QVariantMap record = element.toMap();
        const unsigned int type = record.value(key_type).toUInt();
        const unsigned int ts = record.value(QStringLiteral("ts")).toUInt();
        if (type == 15) {
            bool total = false, tariff = false;
            for (int c = 1; c <= 4; ++c) {
                total = total || has_key(record, c, 0);
                for (int e = 1; e <= 4; ++e)
                    tariff = tariff || has_key(record, c, e);
            }
            // One tariff register outweighs any totals. A type 15 record with neither leaves the
            // flag as the earlier records set it.
            if (tariff)
                totals_only = false;
            else if (total)
                totals_only = true;
        }

        QVariantMap row;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
            const QRegularExpressionMatch m = register_key.match(it.key(), 0, QRegularExpression::NormalMatch,
                                                                 QRegularExpression::AnchoredMatchOption);
            if (!m.hasMatch())
                continue;
            const uint8_t c = uint8_t(m.captured(1).toUInt());
            const uint8_t d = uint8_t(m.captured(2).toUInt());
            const uint8_t e = uint8_t(m.captured(3).toUInt());
            double v = it.value().toDouble();
            // The remainder makes the per-phase codes follow the totals: 1, 21, 41 and 61 are
            // scaled, while 32 (remainder 12) and 81 keep their unit.
            if (c % 20 <= 10 && c <= 80)
                v *= 1000.0;
            if (d == 8) {
                const uint16_t k = uint16_t(16 * c + e);
                // Type 15 can only raise a stored register, so a lower reading is ignored; other
                // types overwrite it even with a smaller value.
                if (type == 15) {
                    const auto found = running.find(k);
                    if (v > (found == running.end() ? 0.0 : found->second))
                        running[k] = v;
                } else {
                    running[k] = v;
                }
                if (type == 64)
                    row.insert(QStringLiteral("%1.8.%2").arg(c).arg(e), three_decimals(v));
            } else {
                row.insert(QStringLiteral("%1.%2.%3").arg(c).arg(d).arg(e), three_decimals(v));
            }
        }

        const auto value_at = [&running](int k) {
            const auto found = running.find(uint16_t(k));
            return found == running.end() ? 0.0 : found->second;
        };
        // A tariff not yet seen counts as 0 in the sum. Type 15 is skipped while totals_only
        // holds, as the sum would overwrite the total the meter reported.
        if ((type >= 12 && type <= 14) || !totals_only)
            for (int i = 1; i <= 4; ++i)
                running[uint16_t(16 * i)] =
                    value_at(16 * i + 1) + value_at(16 * i + 2) + value_at(16 * i + 3) + value_at(16 * i + 4);
        if (type >= 12 && type <= 15) {
            // Without tariffs just the total cell is written. Adding 0.5 before the cast rounds to
            // the nearest unit, 1234.6 to 1235.
            const int last_tariff = type == 15 && totals_only ? 0 : 4;
            for (int i = 1; i <= 4; ++i)
                for (int t = 0; t <= last_tariff; ++t)
                    row.insert(QStringLiteral("%1.8.%2").arg(i).arg(t), uint(value_at(16 * i + t) + 0.5));
        }

        row.insert(key_time, uint(ts / 60 * 60));
        row.insert(QStringLiteral("ts_get"), record.value(QStringLiteral("ts_get")).toInt());
        row.insert(key_index, record.value(key_index).toInt());
        row.insert(key_profile, profile_of(type, ts));
        row.insert(key_type, type);

        const int kind = type == 15 || type == 14 ? int(type) : 0;
        const auto prev = previous.find(kind);
        // Consecutive indexes mean no record was left out between the two rows, so a longer time
        // step is a real pause. With a jump in the index nothing is filled.
        if (kind != 0 && prev != previous.end() &&
            prev->second.value(key_index).toInt() + 1 == row.value(key_index).toInt()) {
            if (kind == 15)
                fill_gap(row, prev->second, 3600, 10000, result);
            else
                fill_gap(row, prev->second, 86400, 5000, result);
        }
        previous[kind] = row;
        result.append(row);
    }

    std::stable_sort(result.begin(), result.end(), ts_meterings_LessThan);
    // Daily rows have done their work by now, having set the registers for the hourly rows. Their
    // fillers carry type 14 too and go with them.
    if (merge)
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [](const QVariant &r) { return r.toMap().value(key_type).toUInt() == 14; }),
                     result.end());
    QMap<QString, QVariant> out;
    out.insert(QStringLiteral("meterings"), result);
    return out;
}

QMap<QString, QVariant> widget_log::path_report_history_hour(const QMap<QString, QVariant> &days,
                                                             const QMap<QString, QVariant> &hours)
{
    QVariantList list = days.value(QStringLiteral("meterings")).toList();
    list.append(hours.value(QStringLiteral("meterings")).toList());
    // Days were appended first and the sort is stable, so at equal times the daily record sets the
    // registers before the hourly one is compared with them.
    std::stable_sort(list.begin(), list.end(), [](const QVariant &a, const QVariant &b) {
        return a.toMap().value(QStringLiteral("ts")).toInt() < b.toMap().value(QStringLiteral("ts")).toInt();
    });
    QMap<QString, QVariant> merged;
    merged.insert(QStringLiteral("meterings"), list);
    return path_report_history(merged, true);
}
