#include "tariffs/tariff_file.h"

#include "tariffs/tariff_calendar.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>
#include <optional>

using namespace tariff_plan;

namespace {

// Ranges of the fields, the narrower of the two routes to the meter: the compact buffer keeps day, week and season
// ids in 6 bits, minutes of the day in 11 bits (up to 23:59), tariffs 1 to 4 and the activation instant in 32 bits;
// dates are a month 1 to 12 and a day of the month 1 to 31.
constexpr long long max_id = 63;
constexpr long long max_minute = 24 * 60 - 1;
constexpr long long max_tariff = 3;
constexpr long long max_activation = std::numeric_limits<uint32_t>::max();

QString text(const char *source)
{
    return QCoreApplication::translate("widget_tarifs", source);
}

// A whole number: a JSON number without a fraction, or a decimal text (the form member names take).
std::optional<long long> whole(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return static_cast<long long>(d);
    }
    if (value.isString()) {
        bool ok = false;
        const long long n = value.toString().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool in_range(const QJsonValue &value, long long low, long long high)
{
    const std::optional<long long> n = whole(value);
    return n && *n >= low && *n <= high;
}

// A date as month x 100 + day.
bool date_code_ok(const QJsonValue &value)
{
    const std::optional<long long> n = whole(value);
    if (!n || *n < 0)
        return false;
    const long long month = *n / 100;
    const long long day = *n % 100;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// A file calendar object: each part present is an object, days of objects and weeks of arrays.
bool calendar_object_ok(const QJsonValue &value)
{
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject calendar = value.toObject();
    for (const QString &key : {days_key, weeks_key, seasons_key, special_days_key}) {
        const QJsonValue part = calendar.value(key);
        if (part.isUndefined())
            continue;
        if (!part.isObject())
            return false;
        for (const QJsonValue &entry : part.toObject()) {
            if (key == days_key && !entry.isObject())
                return false;
            if (key == weeks_key && !entry.isArray())
                return false;
            if ((key == seasons_key || key == special_days_key) && !(entry.isDouble() || entry.isString()))
                return false;
        }
    }
    return true;
}

// The first member of a calendar whose name or value is outside its field ("days/3/1440"); empty when none.
QString value_out_of_range(const QJsonObject &calendar)
{
    const QJsonObject days = calendar.value(days_key).toObject();
    for (auto day = days.begin(); day != days.end(); ++day) {
        const QString where = days_key + QLatin1Char('/') + day.key();
        if (!in_range(day.key(), 0, max_id))
            return where;
        const QJsonObject points = day.value().toObject();
        for (auto point = points.begin(); point != points.end(); ++point) {
            if (!in_range(point.key(), 0, max_minute) || !in_range(point.value(), 0, max_tariff))
                return where + QLatin1Char('/') + point.key();
        }
    }
    const QJsonObject weeks = calendar.value(weeks_key).toObject();
    for (auto week = weeks.begin(); week != weeks.end(); ++week) {
        const QString where = weeks_key + QLatin1Char('/') + week.key();
        if (!in_range(week.key(), 0, max_id))
            return where;
        for (const QJsonValue &day : week.value().toArray()) {
            if (!in_range(day, 0, max_id))
                return where;
        }
    }
    for (const QString &key : {seasons_key, special_days_key}) {
        const QJsonObject dates = calendar.value(key).toObject();
        for (auto date = dates.begin(); date != dates.end(); ++date) {
            if (!date_code_ok(date.key()) || !in_range(date.value(), 0, max_id))
                return key + QLatin1Char('/') + date.key();
        }
    }
    return QString();
}

} // namespace

TariffFile read_tariff_file(const QByteArray &bytes, QString &fault)
{
    fault.clear();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError) {
        fault = error.errorString();
        return {};
    }
    if (!document.isObject() || !(root.contains(tariff_file_members::active) || root.contains(tariff_file_members::passive))) {
        fault = text("нет календарей");
        return {};
    }
    for (const QString &member : {tariff_file_members::active, tariff_file_members::passive}) {
        if (!calendar_object_ok(root.value(member))) {
            fault = text("неверный календарь");
            return {};
        }
        const QString where = value_out_of_range(root.value(member).toObject());
        if (!where.isEmpty()) {
            fault = text("значение вне допустимого диапазона: %1").arg(member + QLatin1Char('/') + where);
            return {};
        }
    }
    TariffFile file;
    if (root.contains(tariff_file_members::activation_date)) {
        const QJsonValue date = root.value(tariff_file_members::activation_date);
        if (!date.isDouble()) {
            fault = text("неверная дата активации");
            return {};
        }
        if (!in_range(date, 0, max_activation)) {
            fault = text("дата активации вне допустимого диапазона");
            return {};
        }
        file.date_activity_passive = *whole(date);
    }
    file.active = root.value(tariff_file_members::active).toObject().toVariantMap();
    file.passive = root.value(tariff_file_members::passive).toObject().toVariantMap();
    return file;
}
