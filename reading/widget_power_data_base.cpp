/*
 * Runs one reading of a page's instantaneous values and turns the raw answers into what the page
 * shows. start_reading clears the old state, fills the walker's queue and starts it; the slots
 * then pass each answer, error or silence to the walker, which hands values to decode. The
 * captured-object list has to be decoded before the buffer, because the buffer's columns are
 * matched to their names by index alone. values, row_cells and captured share that index.
 */
#include "reading/widget_power_data_base.h"

#include "core/common_functions.h"
#include "reading/reading_log.h"
#include "reading/value_rows.h"

#include <QLineEdit>

#include <cmath>
#include <limits>

widget_power_data_base::widget_power_data_base(int tab, QWidget *parent) : MeterPage(parent), tab_index(tab)
{
    // Every error moves on to the next request; the first missing answer asks for a reconnect, the second in a row
    // gives up the link. The bar rises as each request leaves.
    use_walker(walker, tab_index);
    walker.policy.on_error = RequestWalker::Policy::OnError::Skip;
    walker.policy.missing_answer_ends_flight = true;
    walker.policy.progress = RequestWalker::Policy::Progress::OnSend;
    // The hook advances whatever decode made of the value, so an answer that cannot be used costs
    // only its own cells and the walk goes on.
    walker.hooks.decode = [this](const RequestWalker::Entry &e, const QVariant &value) {
        decode(e.id, value);
        return RequestWalker::Step::advance();
    };
}

bool widget_power_data_base::cell_value(const QVariant &cell, float &value)
{
    // A whole 230150 becomes 230.15. For bytes, value is left untouched, so the caller's own
    // default stands.
    switch (cell.userType()) {
    case QMetaType::QByteArray:
        return false; // a date-time
    case QMetaType::Double:
    case QMetaType::Float:
        value = float(cell.toDouble()) / 1000.0f;
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        value = float(cell.toULongLong()) / 1000.0f;
        return true;
    default: {
        bool ok = false;
        const qlonglong n = cell.toLongLong(&ok);
        value = ok ? float(n) / 1000.0f : 0.0f;
        return true;
    }
    }
}

float widget_power_data_base::reference_voltage(const QVariant &value)
{
    // 23090 / 100 gives 230, the remainder being dropped. 400 gives 4, which is below 5, so 230 is
    // returned; a value that does not convert reads as 0 and ends at 230 too.
    const float reference = float(value.toUInt() / 100u);
    return reference < 5.0f || reference > 500.0f ? 230.0f : reference;
}

QString widget_power_data_base::number(double value, int digits)
{
    return QString::number(value, 'g', digits);
}

QString widget_power_data_base::power_factor_text(float active, float reactive)
{
    // Powers 3 and 4 give 3 / 5, shown as "0.6". The sign of the active power is kept: -3 and 4
    // give "-0.6".
    const float squares = active * active + reactive * reactive;
    const double root = std::sqrt(double(squares));
    if (root == 0.0)
        return QStringLiteral("1");
    return number(double(active) / root);
}

float widget_power_data_base::power_ratio(float active, float reactive)
{
    return std::fabs(active) < std::numeric_limits<float>::epsilon() ? 0.0f : reactive / active;
}

QLineEdit *widget_power_data_base::make_cell(const QString &object_name, const QString &text, bool caption)
{
    auto *cell = new QLineEdit(text, this);
    cell->setObjectName(object_name);
    cell->setReadOnly(true);
    if (caption)
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return cell;
}

QString widget_power_data_base::reading(int column, int decimals) const
{
    if (column < 0 || column >= max_columns)
        return QString();
    return reading_text(row_cells[size_t(column)], decimals);
}

float widget_power_data_base::cell_number(const QLineEdit *cell)
{
    // toFloat expects a decimal point whatever the system locale, which matches the texts that
    // number() writes.
    return cell->text().toFloat();
}

void widget_power_data_base::start_reading()
{
    qCDebug(lcReading) << "Begin requests";
    // The cells are emptied before anything is sent, so a request that fails leaves a blank and
    // not a number from the previous reading.
    clear_data();
    create_request_queue();
    walker.start_queued();
}

void widget_power_data_base::create_request_queue()
{
    values.fill(0.0f);
    row_cells.fill(QVariant());
    captured.fill(QString());
    reset_reading_state();
    RequestQueue &queue = walker.queue();
    queue.clear(); // the count of missing answers stays: two in a row give up the link
    // An error only skips to the next request: if this one fails, captured stays empty and the
    // buffer's columns reach show_columns without names.
    queue.append(RequestQueue::read(obis_1_0_94_7_0_255_atr3_obis_list));
    if (!meter_detected)
        queue.append(RequestQueue::read(obis_1_0_94_7_0_255_row_count));
    queue.append(RequestQueue::read(obis_1_0_94_7_0_255_atr2_obis_params));
    queue.append(RequestQueue::read(matched_voltage));
}

void widget_power_data_base::decode(Info_Requesting_Data id, const QVariant &value)
{
    switch (id) {
    case obis_1_0_94_7_0_255_atr3_obis_list: {
        const QVariantList names = value.toList();
        for (int i = 0; i < names.size() && i < max_columns; ++i)
            captured[size_t(i)] = names.at(i).toString();
        break;
    }
    case obis_1_0_94_7_0_255_atr2_obis_params:
        decode_buffer(value);
        break;
    case matched_voltage:
        show_reference_voltage(reference_voltage(value));
        break;
    // An answer without a case, such as the row count, changes nothing on the page.
    default:
        break;
    }
}

void widget_power_data_base::decode_buffer(const QVariant &value)
{
    const QVariantList rows = value.toList();
    // With no rows show_columns is not called, and the page stays as clear_data left it.
    if (rows.isEmpty())
        return;
    const QVariantList row = rows.first().toList();
    const int count = std::min<int>(row.size(), max_columns);
    for (int i = 0; i < count; ++i) {
        // For a date-time the entry in values keeps the 0 set when the queue was built, while
        // row_cells still receives the raw cell for reading().
        float v = 0;
        if (cell_value(row.at(i), v))
            values[size_t(i)] = v;
        row_cells[size_t(i)] = row.at(i);
    }
    std::array<QString, max_columns> names;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        const OBIS_cpp code = OBIS_cpp::from_string(captured[size_t(i)], &ok);
        if (ok)
            names[size_t(i)] = code.to_string();
    }
    show_columns(names, values, count);
}

void widget_power_data_base::data_from_meter_recieved(const QVariant &value)
{
    walker.answer(value);
}

void widget_power_data_base::request_error_occured(const std::string &logical_name, DLMS_ERROR_CODE code,
                                                   const std::string &text)
{
    walker.error(logical_name, code, text);
}

void widget_power_data_base::no_answer_from_meter()
{
    walker.missing_answer();
}

void widget_power_data_base::slot_stop_reading()
{
    walker.stop();
}

void widget_power_data_base::slot_disconnect()
{
    slot_stop_reading();
    clear_data();
    reset_reading_state();
    // Goes through the setter because that also runs apply_visibility, so the service rows
    // disappear together with the flag.
    set_using_service_password2(false);
    forget_meter();
}

void widget_power_data_base::set_using_service_password2(bool used)
{
    using_service_password2 = used;
    apply_visibility();
}
