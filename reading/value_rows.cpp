/*
 * Turns a meter reading held in a QVariant into plain decimal text by moving the point through a
 * digit string, so the scaling adds no floating-point rounding. reading_text chooses a path by the
 * stored type, whole numbers through whole_number_text and floating ones through floating_text,
 * and decimal_text places the point for both. value_text is the entry for table rows and adds a
 * plain int format.
 */
#include "reading/value_rows.h"

#include <QLocale>

#include <cmath>
#include <cstdint>

namespace {

// Sign, decimal digits and the power of ten of the last digit: the value is ±digits × 10^exponent, written with at
// least `min_decimals` decimals.
QString decimal_text(bool negative, QString digits, int exponent, int min_decimals)
{
    if (exponent > 0 && digits != QLatin1String("0"))
        digits.append(QString(exponent, QLatin1Char('0')));
    // Finer digits widen the fraction instead of being cut: digits 1234567 with exponent -5 and a
    // minimum of 3 get 5 decimals, 12.34567.
    if (exponent < -min_decimals)
        min_decimals = -exponent;
    else if (exponent < 0)
        digits.append(QString(min_decimals + exponent, QLatin1Char('0')));
    else if (min_decimals > 0)
        digits.append(QString(min_decimals, QLatin1Char('0')));
    if (min_decimals > 0) {
        // Keeps one digit before the point: 1 with 3 decimals becomes 0001, then 0.001.
        if (digits.size() <= min_decimals)
            digits.prepend(QString(min_decimals - digits.size() + 1, QLatin1Char('0')));
        digits.insert(digits.size() - min_decimals, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

QString whole_number_text(bool negative, quint64 magnitude, int decimals)
{
    return decimal_text(negative && magnitude != 0, QString::number(magnitude), -decimals, decimals);
}

QString floating_text(double v, int decimals, int min_decimals)
{
    if (!std::isfinite(v))
        return QString::number(v);
    if (v == 0.0)
        return decimal_text(false, QStringLiteral("0"), 0, min_decimals);
    // The shortest digits that read back as the same double: "d.ddde±x".
    const QString e = QString::number(std::fabs(v), 'e', QLocale::FloatingPointShortest);
    const int at = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(at);
    const int point = digits.indexOf(QLatin1Char('.'));
    if (point >= 0)
        digits.remove(point, 1);
    const int power = e.mid(at + 1).toInt();
    // Dropping the point makes the digits a whole number, so the exponent falls by the digits
    // after the first: 123450 is 1.2345e+05, and 3 decimals give 5 - 4 - 3 = -2.
    return decimal_text(v < 0, digits, power - (digits.size() - 1) - decimals, min_decimals);
}

} // namespace

QString reading_text(const QVariant &value, int decimals, int min_decimals)
{
    if (min_decimals < 0)
        min_decimals = decimals;
    switch (value.userType()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return floating_text(value.toDouble(), decimals, min_decimals);
    // Read as unsigned because the upper half of the 64-bit range does not fit toLongLong.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return whole_number_text(false, value.toULongLong(), decimals);
    default:
        break;
    }
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (ok) {
        // Unsigned negation also covers the lowest 64-bit value, whose magnitude has no signed
        // form.
        const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
        return whole_number_text(n < 0, magnitude, decimals);
    }
    const double d = value.toDouble(&ok);
    return ok ? floating_text(d, decimals, min_decimals) : whole_number_text(false, 0, decimals);
}

QString value_text(const QVariant &value, int decimals, ValueFormat format)
{
    if (format == ValueFormat::Integer)
        return QString::number(value.toInt());
    return reading_text(value, decimals);
}
