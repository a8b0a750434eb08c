#include "reading/value_rows.h"

QString value_text(const QVariant &value, double scale, ValueFormat format)
{
    switch (format) {
    case ValueFormat::Integer:
        return QString::number(value.toInt());
    case ValueFormat::Single:
        return QString::number(value.toFloat() / static_cast<float>(scale), 'g', 6);
    case ValueFormat::Number:
        break;
    }
    return QString::number(value.toDouble() / scale, 'g', 6);
}
