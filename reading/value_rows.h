#pragma once
// Decoders that differ only in the signal they emit and the decimals are rows of a table, one emit for all:
//   const std::vector<ValueRow<widget_x>> rows = {
//       {active_power, &widget_x::signal_active_power_recieved, 0},
//       {amperage, &widget_x::signal_amperage_recieved, 3},
//   };
//   if (emit_value_row(this, rows, id, value)) return;   // false: no row for the id, decode it otherwise

#include "dlms/info_requesting_data.h"

#include <QString>
#include <QVariant>

enum class ValueFormat
{
    Reading, // the meter's number in units of 10^-decimals, as reading_text() shows it
    Integer  // as int, in decimal; the decimals are not used
};

template <class Page> struct ValueRow
{
    Info_Requesting_Data id;
    void (Page::*signal)(const QString &text);
    int decimals = 0;
    ValueFormat format = ValueFormat::Reading;
};

// A reading as the meter gave it, divided by 10^decimals, in plain decimal notation (never an exponent), with every
// digit the meter gave and at least `min_decimals` decimals (by default `decimals`):
// - a whole number of any width: 12345678 with 3 decimals is "12345.678", 1 is "0.001", -1500 is "-1.500";
// - a floating-point value (one the DLMS client has already multiplied by its register's 10^scaler) keeps the digits
//   of its shortest exact form, shifted by the same power of ten: with 3 decimals 12345.67 (scaler -2) is
//   "12.34567", 123450 (scaler +1) is "123.450";
// - anything else that reads as a number is taken so; what does not gives 0.
QString reading_text(const QVariant &value, int decimals, int min_decimals = -1);

QString value_text(const QVariant &value, int decimals, ValueFormat format);

// Emits the text of `value` by the row of `id`; false when the table has no row for it.
template <class Page, class Rows>
bool emit_value_row(Page *page, const Rows &rows, Info_Requesting_Data id, const QVariant &value)
{
    for (const ValueRow<Page> &row : rows) {
        if (row.id == id) {
            emit(page->*row.signal)(value_text(value, row.decimals, row.format));
            return true;
        }
    }
    return false;
}
