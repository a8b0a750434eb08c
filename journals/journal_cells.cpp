/*
 * Converts raw journal values into what the table cells show and what sorting compares. Times from
 * seconds, octets or text all become QDateTime values flagged UTC, so they can be turned back into
 * text or into sort keys without a time zone shift. Input that cannot be read gives an invalid
 * value instead of an error.
 */
#include "journals/journal_cells.h"

#include "core/common_functions.h"

#include <QDate>
#include <QTime>

#include <cmath>
#include <limits>

namespace journals {

// wall_clock_from_text relies on the fixed character positions of this format, so the two must
// change together.
const QString time_format = QStringLiteral("dd.MM.yyyy hh:mm:ss");

QDateTime wall_clock_from_seconds(uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

QDateTime wall_clock_from_raw(const QByteArray &raw)
{
    if (raw.size() < 8)
        return QDateTime();
    const auto b = [&raw](int i) { return int(static_cast<uint8_t>(raw.at(i))); };
    // The year is high byte first: 0x07, 0xE8 gives 1792 + 232 = 2024. Byte 4 is skipped. Octets
    // of 0xFF, used by DLMS for unspecified fields, fail the validity check below.
    const QDate date((b(0) << 8) | b(1), b(2), b(3));
    const QTime time(b(5), b(6), b(7));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wall_clock_from_text(const QString &text)
{
    // Fixed layout "dd.MM.yyyy hh:mm:ss": parsed by hand, many times faster than a format parse.
    if (text.size() != 19 || text.at(2) != '.' || text.at(5) != '.' || text.at(10) != ' ' || text.at(13) != ':' ||
        text.at(16) != ':')
        return QDateTime();
    bool ok[6] = {};
    const int day = text.midRef(0, 2).toInt(&ok[0]);
    const int month = text.midRef(3, 2).toInt(&ok[1]);
    const int year = text.midRef(6, 4).toInt(&ok[2]);
    const int hour = text.midRef(11, 2).toInt(&ok[3]);
    const int minute = text.midRef(14, 2).toInt(&ok[4]);
    const int second = text.midRef(17, 2).toInt(&ok[5]);
    for (bool b : ok)
        if (!b)
            return QDateTime();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QString time_text(const QDateTime &time)
{
    return time.isValid() ? time.toString(time_format) : QString();
}

QVariant voltage_extra(const QVariant &hundredths)
{
    const float x = hundredths.toFloat() / 100.0f;
    // Hundredths are whole steps of 0.01 V, far above epsilon, so only zero gets the dashes; 23050
    // gives 230.5. A non-numeric value converts to 0 and gets them too.
    if (std::fabs(x) < std::numeric_limits<float>::epsilon())
        return QStringLiteral("-----");
    return QVariant(x);
}

std::pair<QVariant, QVariant> voltage_extras(const QVariant &ext_data)
{
    // A variant of another type yields an empty map, and both results stay invalid.
    const QMap<OBIS_cpp, QVariant> map = ext_data.value<QMap<OBIS_cpp, QVariant>>();
    std::pair<QVariant, QVariant> out;
    const auto voltage = map.constFind(OBIS_cpp(0, 0, 12, 7, 0, 255));
    if (voltage != map.constEnd())
        out.first = QVariant(voltage->toFloat() / 100.0f);
    const auto extreme = map.constFind(OBIS_cpp(0, 0, 12, 7, 4, 255));
    if (extreme != map.constEnd())
        out.second = voltage_extra(*extreme);
    return out;
}

QVariant foreground(bool stop_reading)
{
    return stop_reading ? QVariant(QBrush(Qt::black)) : QVariant();
}

bool valid_cell(const QModelIndex &index, int row_count)
{
    return index.isValid() && index.row() >= 0 && index.column() >= 0 && index.row() < row_count;
}

std::pair<int, qint64> time_key(const QDateTime &time)
{
    // The first number ranks before the time: (0, 0) sorts below any (1, ms), even for times
    // before 1970, whose milliseconds are negative.
    return time.isValid() ? std::make_pair(1, time.toMSecsSinceEpoch()) : std::make_pair(0, qint64(0));
}

} // namespace journals
