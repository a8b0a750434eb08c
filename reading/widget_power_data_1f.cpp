/*
 * Shows the readings of a single-phase meter as a two-column list of captions and named cells,
 * built from one static table. The cells also serve as working storage: the differential current
 * and the voltage deviation are computed from numbers read back out of them. Columns are handled
 * in buffer order, so the phase current must come before the neutral current, and
 * show_reference_voltage must follow show_columns.
 */
#include "reading/widget_power_data_1f.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace {

// Below this phase current the differential current in percent can be large; the page says so.
constexpr float small_phase_current = 0.75f;

struct Row
{
    int row;
    const char *caption;
    const char *cell;
};

// clang-format off
const Row rows[] = {
    {1, QT_TRANSLATE_NOOP("widget_power_data_1f", "Напряжение (В):"), "le_voltage"},
    {2, QT_TRANSLATE_NOOP("widget_power_data_1f", "Ток (А):"), "le_current"},
    {3, QT_TRANSLATE_NOOP("widget_power_data_1f", "Ток нулевого провода (A):"), "le_neutral_current"},
    {4, QT_TRANSLATE_NOOP("widget_power_data_1f", "Коэффициент мощности (cos f):"), "le_power_factor"},
    {5, QT_TRANSLATE_NOOP("widget_power_data_1f", "Частота сети (Гц):"), "le_frequency"},
    {6, QT_TRANSLATE_NOOP("widget_power_data_1f", "Полная мощность (ВА):"), "le_full_power"},
    {7, QT_TRANSLATE_NOOP("widget_power_data_1f", "Активная мощность (Вт):"), "le_active_power"},
    {8, QT_TRANSLATE_NOOP("widget_power_data_1f", "Реактивная мощность (Вар):"), "le_reactive_power"},
    {9, QT_TRANSLATE_NOOP("widget_power_data_1f", "Дифференциальный ток (мA)"), "le_differential_current"},
    {10, QT_TRANSLATE_NOOP("widget_power_data_1f", "Дифференциальный ток, % от фазного тока"), "le_differential_percent"},
    {11, QT_TRANSLATE_NOOP("widget_power_data_1f", "Соотношение потребления реактивной и активной мощности (tg"),
     "le_ratio_power"},
    {12, QT_TRANSLATE_NOOP("widget_power_data_1f", "Отклонение напряжения (%)"), "le_voltage_deviation"},
    {13, QT_TRANSLATE_NOOP("widget_power_data_1f", "Отклонение частоты (Гц)"), "le_freq_deviation"},
};
// clang-format on

} // namespace

widget_power_data_1f::widget_power_data_1f(QWidget *parent) : widget_power_data_base(3, parent)
{
    setWindowTitle(tr("Мгновенные показания 1ф"));
    // The order is fixed: create_lineedits looks up the grid made here, and apply_visibility uses
    // cells that create_lineedits registers.
    create_labels();
    create_lineedits();
    apply_visibility();
}

void widget_power_data_1f::create_labels()
{
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("grid_1f"));
    grid->setColumnStretch(3, 1);
    top->addLayout(grid);
    top->setAlignment(grid, Qt::AlignLeft);
    // The stretch takes the spare height, so the grid stays at the top of the page.
    top->addStretch();
    for (int column = 0; column < 2; ++column) {
        auto *label = new QLabel(column == 0 ? tr("Параметр") : tr("Значение"), this);
        label->setAlignment(Qt::AlignCenter);
        grid->addWidget(label, 0, column);
    }
}

void widget_power_data_1f::create_lineedits()
{
    // Found by object name, so the name given in create_labels has to stay the same.
    auto *grid = findChild<QGridLayout *>(QStringLiteral("grid_1f"));
    for (const Row &r : rows) {
        QString caption = tr(r.caption);
        // Completes the caption of row 11, which the table leaves open after "tg".
        if (r.row == 11)
            caption += QChar(0x03C6) + QStringLiteral(")");
        // Row 13 alone gets a named caption, because apply_visibility has to hide it together with
        // its value.
        QLineEdit *label = make_cell(r.row == 13 ? QStringLiteral("le_lbl_freq_deviation") : QString(), caption, true);
        if (r.row == 11)
            label->setMinimumWidth(550);
        if (r.row == 13)
            cells.insert(label->objectName(), label);
        grid->addWidget(label, r.row, 0);
        QLineEdit *edit = make_cell(QString::fromLatin1(r.cell), QString(), false);
        cells.insert(edit->objectName(), edit);
        grid->addWidget(edit, r.row, 1);
    }
    hint_label = new QLabel(tr("Может принимать большие значения при малых величинах фазного тока."), this);
    hint_label->setObjectName(QStringLiteral("lbl_differential_hint"));
    hint_label->hide();
    // Row 10 is the percentage line, so the hint stands right beside the figure it explains.
    grid->addWidget(hint_label, 10, 2);
}

void widget_power_data_1f::set_text(const char *cell_name, const QString &text)
{
    if (QLineEdit *edit = cells.value(QString::fromLatin1(cell_name)))
        edit->setText(text);
}

void widget_power_data_1f::clear_data()
{
    // Clears the text only; the active and reactive power kept for the ratios are not touched.
    for (const Row &r : rows)
        set_text(r.cell, QString());
}

void widget_power_data_1f::apply_visibility()
{
    const bool visible = service_rows_visible();
    // Used without a null check, so both names must have been registered by create_lineedits.
    cells.value(QStringLiteral("le_lbl_freq_deviation"))->setVisible(visible);
    cells.value(QStringLiteral("le_freq_deviation"))->setVisible(visible);
}

void widget_power_data_1f::forget_meter()
{
    hint_label->hide();
}

void widget_power_data_1f::show_columns(const std::array<QString, max_columns> &names,
                                        const std::array<float, max_columns> &values, int count)
{
    // A negative start lies below small_phase_current, so a neutral current that arrives without a
    // phase current before it shows the hint.
    float phase_current = -1.0f; // not yet read in this buffer
    for (int i = 0; i < count; ++i) {
        const QString &name = names[size_t(i)];
        const float v = values[size_t(i)];
        if (name == QLatin1String("1.0.12.7.0.255")) {
            set_text("le_voltage", reading(i, 3));
        } else if (name == QLatin1String("1.0.11.7.0.255")) {
            set_text("le_current", reading(i, 3));
            phase_current = v;
        } else if (name == QLatin1String("1.0.91.7.0.255")) {
            set_text("le_neutral_current", reading(i, 3));
            // Taken from the cell, so the difference uses the phase current as displayed, with its
            // three decimals.
            const float current = cell_number(cells.value(QStringLiteral("le_current")));
            // Amperes become milliamperes here: 5.000 and 4.980 give 20 mA, and the percentage
            // below turns that back, 0.02 * 100 / 5 = 0.4.
            const float difference = std::fabs(current - v) * 1000.0f;
            set_text("le_differential_current", number(double(difference)));
            hint_label->setVisible(phase_current < small_phase_current);
            // With no phase current the percentage has no base, so 0 is shown instead of dividing.
            if (std::fabs(current) < std::numeric_limits<float>::epsilon())
                set_text("le_differential_percent", QStringLiteral("0"));
            else
                set_text("le_differential_percent", number(double(difference / 1000.0f * 100.0f / current)));
        } else if (name == QLatin1String("1.0.1.7.0.255")) {
            active = v;
            set_text("le_active_power", reading(i, 0));
        } else if (name == QLatin1String("1.0.3.7.0.255")) {
            reactive = v;
            set_text("le_reactive_power", reading(i, 0));
        } else if (name == QLatin1String("1.0.14.7.0.255")) {
            set_text("le_frequency", reading(i, 3));
            set_text("le_freq_deviation", number(double(v) - 50.0, 4));
        } else if (name == QLatin1String("1.0.9.7.0.255")) {
            set_text("le_full_power", reading(i, 0));
        } else {
            // Skips the power factor refresh, as an unrecognised column cannot have changed it.
            continue;
        }
        // Repeated after each recognised column, so the last pass uses both powers whichever came
        // first. A power not delivered keeps its earlier value.
        set_text("le_power_factor", power_factor_text(active, reactive));
    }
    set_text("le_ratio_power", number(double(power_ratio(active, reactive))));
}

void widget_power_data_1f::show_reference_voltage(float reference)
{
    // A voltage the meter did not give has no deviation: the cell stays empty.
    const QLineEdit *voltage = cells.value(QStringLiteral("le_voltage"));
    // An empty cell also clears the old deviation, so a figure from another reading cannot remain
    // beside it.
    if (!voltage || voltage->text().trimmed().isEmpty()) {
        set_text("le_voltage_deviation", QString());
        return;
    }
    const float u = cell_number(voltage);
    // The reference must not be zero. 231 V against 220 V gives 105 - 100 = 5 percent.
    set_text("le_voltage_deviation", number(double(u * 100.0f / reference - 100.0f), 4));
}
