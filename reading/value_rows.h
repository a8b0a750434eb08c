#pragma once
// Decoders that differ only in the signal they emit and the divisor are rows of a table, one emit for all:
//   const std::vector<ValueRow<widget_x>> rows = {
//       {active_power, &widget_x::signal_active_power_recieved, 1},
//       {amperage, &widget_x::signal_amperage_recieved, 1000, ValueFormat::Single},
//   };
//   if (emit_value_row(this, rows, id, value)) return;   // false: no row for the id, decode it otherwise

#include "dlms/info_requesting_data.h"

#include <QString>
#include <QVariant>

enum class ValueFormat
{
    Number, // as double, divided by the scale, 'g' with 6 significant digits
    Single, // as float, divided by the scale in single precision, 'g' with 6 significant digits
    Integer // as int, in decimal; the scale is not used
};

template <class Page> struct ValueRow
{
    Info_Requesting_Data id;
    void (Page::*signal)(const QString &text);
    double scale = 1;
    ValueFormat format = ValueFormat::Number;
};

QString value_text(const QVariant &value, double scale, ValueFormat format);

// Emits the text of `value` by the row of `id`; false when the table has no row for it.
template <class Page, class Rows>
bool emit_value_row(Page *page, const Rows &rows, Info_Requesting_Data id, const QVariant &value)
{
    for (const ValueRow<Page> &row : rows) {
        if (row.id == id) {
            emit(page->*row.signal)(value_text(value, row.scale, row.format));
            return true;
        }
    }
    return false;
}
