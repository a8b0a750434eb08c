/*
 * Builds a grid of named text cells under a phasor diagram and fills it from a buffer of logical
 * names and values. The static tables drive both halves: create_form makes the cells and registers
 * them by object name, and later writes find them through set_text. show_columns stores the raw
 * numbers, updates the diagram and then lets show_derived compute angles, ratios and unbalance
 * from what is stored. show_reference_voltage reads the phase voltages back from their cells, so
 * it has to follow show_columns.
 */
#include "reading/widget_power_data.h"

#include "core/page_layout.h"
#include "reading/point_power.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

constexpr double pi = 3.14159265358979323846;
// A phase counts as present from this voltage upwards. Below it the diagram is told the phase is
// missing, and angles and line voltages that involve it show no number.
constexpr float present_voltage = 25.0f;
const QChar phi(0x03C6);

// What a column of the instantaneous profile is, by the logical name of its captured object.
enum class Quantity
{
    // The order inside each group is relied on: show_columns subtracts the group's first
    // enumerator to get an array index, so VoltageC - VoltageA must stay 2.
    CurrentA,
    CurrentB,
    CurrentC,
    VoltageA,
    VoltageB,
    VoltageC,
    Frequency,
    ApparentTotal,
    ApparentA,
    ApparentB,
    ApparentC,
    // The total stands before its phases here, so it cannot be indexed by subtraction from
    // ActiveA; show_columns sends it to slot 3 by an explicit test.
    ActiveTotal,
    ActiveA,
    ActiveB,
    ActiveC,
    ReactiveTotal,
    ReactiveA,
    ReactiveB,
    ReactiveC,
    // The third place is AC, which gives index 2 and pairs phases 0 and 2 in the lookup tables of
    // show_columns.
    AngleAB,
    AngleBC,
    AngleAC,
    LineAB,
    LineBC,
    LineCA,
    Neutral,
};

// The logical name is compared as a whole string, so a captured object differing in a single group
// is not recognised.
struct Column
{
    const char *obis;
    Quantity quantity;
    const char *cell; // value cell it is shown in
};

// clang-format off
const Column columns[] = {
    {"1.0.31.7.0.255", Quantity::CurrentA, "leAmperageA"},
    {"1.0.51.7.0.255", Quantity::CurrentB, "leAmperageB"},
    {"1.0.71.7.0.255", Quantity::CurrentC, "leAmperageC"},
    {"1.0.32.7.0.255", Quantity::VoltageA, "leVoltageA"},
    {"1.0.52.7.0.255", Quantity::VoltageB, "leVoltageB"},
    {"1.0.72.7.0.255", Quantity::VoltageC, "leVoltageC"},
    {"1.0.14.7.0.255", Quantity::Frequency, "leFrequency"},
    {"1.0.9.7.0.255", Quantity::ApparentTotal, "leFullPower"},
    {"1.0.29.7.0.255", Quantity::ApparentA, "leFullPowerA"},
    {"1.0.49.7.0.255", Quantity::ApparentB, "leFullPowerB"},
    {"1.0.69.7.0.255", Quantity::ApparentC, "leFullPowerC"},
    {"1.0.1.7.0.255", Quantity::ActiveTotal, "leActivePower"},
    {"1.0.21.7.0.255", Quantity::ActiveA, "leActivePowerA"},
    {"1.0.41.7.0.255", Quantity::ActiveB, "leActivePowerB"},
    {"1.0.61.7.0.255", Quantity::ActiveC, "leActivePowerC"},
    {"1.0.3.7.0.255", Quantity::ReactiveTotal, "leReactivePower"},
    {"1.0.23.7.0.255", Quantity::ReactiveA, "leReactivePowerA"},
    {"1.0.43.7.0.255", Quantity::ReactiveB, "leReactivePowerB"},
    {"1.0.63.7.0.255", Quantity::ReactiveC, "leReactivePowerC"},
    {"1.0.81.7.10.255", Quantity::AngleAB, "leAngleVoltageAB"},
    {"1.0.81.7.21.255", Quantity::AngleBC, "leAngleVoltageBC"},
    {"1.0.81.7.2.255", Quantity::AngleAC, "leAngleVoltageAC"},
    {"1.0.12.7.1.255", Quantity::LineAB, "leU_AB"},
    {"1.0.12.7.2.255", Quantity::LineBC, "leU_BC"},
    {"1.0.12.7.3.255", Quantity::LineCA, "leU_AC"},
    {"1.0.91.7.0.255", Quantity::Neutral, "le_zero_wire_amperage"},
};

// Captions are stored untranslated and pass through tr() when the form is built. The three cells
// run in phase order A, B, C.
struct PhaseRow
{
    int row;
    const char *caption;
    const char *cells[3];
};

// The caption in row 4 stops after "cos " on purpose: create_form adds the φ and the closing
// bracket by testing the row number, so renumbering that row means changing the test too.
const PhaseRow phase_rows[] = {
    {2, QT_TRANSLATE_NOOP("widget_power_data", "Напряжение (В):"), {"leVoltageA", "leVoltageB", "leVoltageC"}},
    {3, QT_TRANSLATE_NOOP("widget_power_data", "Ток (А):"), {"leAmperageA", "leAmperageB", "leAmperageC"}},
    {4, QT_TRANSLATE_NOOP("widget_power_data", "Коэф. мощности (cos "), {"leCoeffPowerA", "leCoeffPowerB", "leCoeffPowerC"}},
    {5, QT_TRANSLATE_NOOP("widget_power_data", "Угол между током и напряжением (градусы):"),
     {"leCoeffPowerDegreesA", "leCoeffPowerDegreesB", "leCoeffPowerDegreesC"}},
    {7, QT_TRANSLATE_NOOP("widget_power_data", "Активная мощность (Вт):"), {"leActivePowerA", "leActivePowerB", "leActivePowerC"}},
    {8, QT_TRANSLATE_NOOP("widget_power_data", "Реактивная мощность (Вар):"),
     {"leReactivePowerA", "leReactivePowerB", "leReactivePowerC"}},
    {9, QT_TRANSLATE_NOOP("widget_power_data", "Полная мощность (ВА):"), {"leFullPowerA", "leFullPowerB", "leFullPowerC"}},
    {10, QT_TRANSLATE_NOOP("widget_power_data", "Отклонение напряжения (%):"), {"leDeviationUA", "leDeviationUB", "leDeviationUC"}},
};

// A caption needs an object name only when code has to reach it later, as apply_visibility does
// for the two service rows.
struct TotalRow
{
    int row;
    const char *caption;
    const char *caption_name; // object name of the caption cell, when it has one
    const char *cell;
};

// Row 13 has an open caption like row 4 of the phase table and is likewise finished by row number
// in create_form.
const TotalRow total_rows[] = {
    {2, QT_TRANSLATE_NOOP("widget_power_data", "Активная мощность (Вт):"), nullptr, "leActivePower"},
    {3, QT_TRANSLATE_NOOP("widget_power_data", "Реактивная мощность (Вар):"), nullptr, "leReactivePower"},
    {4, QT_TRANSLATE_NOOP("widget_power_data", "Полная мощность (ВА):"), nullptr, "leFullPower"},
    {5, QT_TRANSLATE_NOOP("widget_power_data", "Частота (Гц):"), nullptr, "leFrequency"},
    {7, QT_TRANSLATE_NOOP("widget_power_data", "Угол между напряжениями фаз А-В (градусы):"), nullptr, "leAngleVoltageAB"},
    {8, QT_TRANSLATE_NOOP("widget_power_data", "Угол между напряжениями фаз В-С (градусы):"), nullptr, "leAngleVoltageBC"},
    {9, QT_TRANSLATE_NOOP("widget_power_data", "Угол между напряжениями фаз С-А (градусы):"), nullptr, "leAngleVoltageAC"},
    {10, QT_TRANSLATE_NOOP("widget_power_data", "Линейное напряжение AB:"), nullptr, "leU_AB"},
    {11, QT_TRANSLATE_NOOP("widget_power_data", "Линейное напряжение BC:"), nullptr, "leU_BC"},
    {12, QT_TRANSLATE_NOOP("widget_power_data", "Линейное напряжение AC:"), nullptr, "leU_AC"},
    {13, QT_TRANSLATE_NOOP("widget_power_data", "Соотношение потребления реактивной и активной мощности (tg "), nullptr,
     "le_ratio_power"},
    {14, QT_TRANSLATE_NOOP("widget_power_data", "Согласованное напряжение (В):"), "le_lbl_matched_voltage",
     "le_matched_voltage"},
    {15, QT_TRANSLATE_NOOP("widget_power_data", "Отклонение частоты (Гц):"), "le_lbl_freq_deviation", "le_freq_deviation"},
    {16, QT_TRANSLATE_NOOP("widget_power_data", "Ток нулевого провода (А):"), nullptr, "le_zero_wire_amperage"},
    {17, QT_TRANSLATE_NOOP("widget_power_data", "Коэфф несимметрии напряжений по обратной последовательности K2 (%):"),
     nullptr, "le_koeff_K2"},
};
// clang-format on

const char *const deviation_cells[3] = {"leDeviationUA", "leDeviationUB", "leDeviationUC"};
// Indexed by phase, 0 for A to 2 for C, in step with active, reactive and current_angle.
const char *const factor_cells[3] = {"leCoeffPowerA", "leCoeffPowerB", "leCoeffPowerC"};
const char *const angle_cells[3] = {"leCoeffPowerDegreesA", "leCoeffPowerDegreesB", "leCoeffPowerDegreesC"};

} // namespace

widget_power_data_3f::widget_power_data_3f(QWidget *parent) : widget_power_data_base(2, parent)
{
    setWindowTitle(tr("Мгновенные показания 3ф"));
    create_form();
    // The queued connection lets the repaint run from the event loop, after show_columns has
    // returned and the diagram has its new values. The connection needs power_diagram, so
    // create_form comes first.
    connect(this, &widget_power_data_3f::signal_repaint_diagram, power_diagram, &point_power::repaint_diagram,
            Qt::QueuedConnection);
    apply_visibility();
}

void widget_power_data_3f::create_form()
{
    setObjectName(QStringLiteral("widget_power_data"));
    resize(814, 356);
    auto *top = new QVBoxLayout(this);
    top->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto *diagram_layout = new QVBoxLayout();
    diagram_layout->setObjectName(QStringLiteral("vLay_point_power"));
    power_diagram = new point_power(this);
    power_diagram->setMinimumSize(300, 300);
    diagram_layout->addWidget(power_diagram, 1);
    top->addLayout(diagram_layout);

    auto *grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(1);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    // Column 3 holds no cell and gets no stretch; it separates phase B from phase C, which is why
    // C sits in column 4.
    for (int column : {0, 1, 2, 4, 6})
        grid->setColumnStretch(column, 1);
    grid->setColumnStretch(5, 2);
    top->addLayout(grid);
    top->setAlignment(grid, Qt::AlignLeft);

    const auto header = [&](int column, const QString &text) {
        auto *label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPointSize(10);
        label->setFont(font);
        grid->addWidget(label, 0, column);
    };
    header(0, tr("Фаза"));
    header(1, tr("А"));
    header(2, tr("В"));
    header(4, tr("С"));
    header(5, tr("Суммарные измерения"));
    grid->addWidget(new QLabel(this), 0, 6);

    // Rows up to 9 get a fixed floor of 230 for captions and 60 for values. From row 10 on, a
    // caption is fitted starting from whatever minimum make_cell left.
    const auto place = [&](QLineEdit *edit, int row, int column, bool caption) {
        if (row <= 9)
            edit->setMinimumSize(caption ? 230 : 60, 20);
        // A caption is read whole.
        if (caption)
            fit_to_text(edit, edit->minimumWidth());
        grid->addWidget(edit, row, column);
    };
    const int phase_columns[3] = {1, 2, 4};
    for (const PhaseRow &r : phase_rows) {
        QString caption = tr(r.caption);
        // Added after translation, so the text looked up by tr() stays exactly the one marked in
        // the table.
        if (r.row == 4)
            caption += phi + QStringLiteral("):");
        place(make_cell(QString(), caption, true), r.row, 0, true);
        for (int p = 0; p < 3; ++p) {
            QLineEdit *edit = make_cell(QString::fromLatin1(r.cells[p]), QString(), false);
            // The object name is the key for every later access, so it has to be unique over both
            // tables; a second cell of the same name would replace the first.
            cells.insert(edit->objectName(), edit);
            place(edit, r.row, phase_columns[p], false);
        }
    }
    for (const TotalRow &r : total_rows) {
        QString caption = tr(r.caption);
        if (r.row == 13)
            caption += phi + QStringLiteral("):");
        QLineEdit *label = make_cell(r.caption_name ? QString::fromLatin1(r.caption_name) : QString(), caption, true);
        // Unnamed captions stay out of the hash, because they would all share one key.
        if (r.caption_name)
            cells.insert(label->objectName(), label);
        place(label, r.row, 5, true);
        QLineEdit *edit = make_cell(QString::fromLatin1(r.cell), QString(), false);
        cells.insert(edit->objectName(), edit);
        place(edit, r.row, 6, false);
    }
}

QLineEdit *widget_power_data_3f::cell(const QString &object_name) const
{
    // An unknown name gives a null pointer, the default value of the hash.
    return cells.value(object_name);
}

void widget_power_data_3f::set_text(const char *cell_name, const QString &text)
{
    // A name without a cell is ignored silently, so a misspelt one shows up only as a cell that
    // stays blank.
    if (QLineEdit *edit = cells.value(QString::fromLatin1(cell_name)))
        edit->setText(text);
}

// Empties the value cells and leaves captions alone. The stored numbers are not reset, so the next
// show_derived can still use them.
void widget_power_data_3f::clear_data()
{
    for (const PhaseRow &r : phase_rows)
        for (const char *name : r.cells)
            set_text(name, QString());
    for (const TotalRow &r : total_rows)
        set_text(r.cell, QString());
}

void widget_power_data_3f::apply_visibility()
{
    const bool visible = service_rows_visible();
    // The pointers are used unchecked: these four names must exist in total_rows, and create_form
    // must have run.
    for (const char *name :
         {"le_lbl_matched_voltage", "le_matched_voltage", "le_lbl_freq_deviation", "le_freq_deviation"})
        cells.value(QString::fromLatin1(name))->setVisible(visible);
}

void widget_power_data_3f::reset_reading_state()
{
    // Only the diagram forgets its state here; the voltages and powers kept in this class stay.
    power_diagram->reset_angles_phase_exsist();
}

void widget_power_data_3f::show_columns(const std::array<QString, max_columns> &names,
                                        const std::array<float, max_columns> &values, int count)
{
    // Reads the stored voltage at the moment of the call. Within a buffer the phase voltages
    // therefore have to precede the angles and line voltages, or those are judged by the previous
    // reading.
    const auto present = [this](int phase) { return voltage[phase] >= present_voltage; };
    for (int i = 0; i < count; ++i) {
        if (names[size_t(i)].isEmpty())
            continue;
        const Column *column = nullptr;
        for (const Column &c : columns)
            if (names[size_t(i)] == QLatin1String(c.obis))
                column = &c;
        // An object outside the table is skipped, so a meter may deliver extra columns without
        // harm.
        if (!column)
            continue;
        const float v = values[size_t(i)];
        // The meter's digits: values in thousandths with three decimals, powers in whole units.
        const QString shown = reading(i, 3);
        const QString power = reading(i, 0);
        switch (column->quantity) {
        case Quantity::CurrentA:
        case Quantity::CurrentB:
        case Quantity::CurrentC:
        case Quantity::Neutral:
            set_text(column->cell, shown);
            break;
        case Quantity::VoltageA:
        case Quantity::VoltageB:
        case Quantity::VoltageC: {
            // VoltageB gives 1, which picks voltage[1] and, below, the presence flag of phase B.
            const int phase = int(column->quantity) - int(Quantity::VoltageA);
            voltage[phase] = v;
            set_text(column->cell, shown);
            const bool on = present(phase);
            if (phase == 0)
                power_diagram->set_A_exsits(on);
            else if (phase == 1)
                power_diagram->set_B_exsits(on);
            else
                power_diagram->set_C_exsits(on);
            break;
        }
        case Quantity::Frequency:
            set_text(column->cell, shown);
            // Measured against 50 Hz with the sign kept: 49.98 gives -0.02.
            set_text("le_freq_deviation", number(double(v) - 50.0, 4));
            break;
        case Quantity::ApparentTotal:
        case Quantity::ApparentA:
        case Quantity::ApparentB:
        case Quantity::ApparentC:
            set_text(column->cell, power);
            break;
        case Quantity::ActiveA:
        case Quantity::ActiveB:
        case Quantity::ActiveC:
        case Quantity::ActiveTotal:
            // ActiveB lands in slot 1 and ActiveTotal in slot 3, the layout show_derived expects.
            active[column->quantity == Quantity::ActiveTotal ? 3 : int(column->quantity) - int(Quantity::ActiveA)] = v;
            set_text(column->cell, power);
            break;
        case Quantity::ReactiveA:
        case Quantity::ReactiveB:
        case Quantity::ReactiveC:
        case Quantity::ReactiveTotal:
            reactive[column->quantity == Quantity::ReactiveTotal ? 3
                                                                 : int(column->quantity) - int(Quantity::ReactiveA)] =
                v;
            set_text(column->cell, power);
            break;
        case Quantity::AngleAB:
        case Quantity::AngleBC:
        case Quantity::AngleAC: {
            const int k = int(column->quantity) - int(Quantity::AngleAB);
            // Phase pairs by index: 0 is A and B, 1 is B and C, 2 is A and C. An angle needs both
            // of its phases.
            static const int first[3] = {0, 1, 0};
            static const int second[3] = {1, 2, 2};
            voltage_angle[k] = v;
            const bool shown_angle = present(first[k]) && present(second[k]);
            set_text(column->cell, shown_angle ? shown : tr("Нет данных"));
            // The diagram receives an empty optional for an absent phase, so it is not handed a
            // number that the cell hides.
            const std::optional<float> angle = shown_angle ? std::optional<float>(v) : std::nullopt;
            if (k == 0)
                power_diagram->set_angle_AB(angle);
            else if (k == 1)
                power_diagram->set_angle_BC(angle);
            else
                power_diagram->set_angle_AC(angle);
            break;
        }
        case Quantity::LineAB:
        case Quantity::LineBC:
        case Quantity::LineCA: {
            const int k = int(column->quantity) - int(Quantity::LineAB);
            static const int first[3] = {0, 1, 0};
            static const int second[3] = {1, 2, 2};
            set_text(column->cell, present(first[k]) && present(second[k]) ? shown : tr("Нет данных"));
            // Stored even when the cell shows no data, so the unbalance is computed from the
            // number the meter sent.
            line_voltage[k] = v;
            break;
        }
        }
    }
    // Runs after the loop because active and reactive power may arrive in either order and both
    // are needed.
    show_derived();
    emit signal_repaint_diagram();
}

void widget_power_data_3f::show_derived()
{
    for (int p = 0; p < 3; ++p) {
        set_text(factor_cells[p], power_factor_text(active[p], reactive[p]));
        // atan2 takes the signs of both powers, so the full circle is covered: active 100 with
        // reactive 100 gives 45 degrees, active -100 with reactive 100 gives 135, and zero active
        // power needs no special case.
        current_angle[p] = float(std::atan2(double(reactive[p]), double(active[p])) * 180.0 / pi);
        set_text(angle_cells[p], number(double(current_angle[p])));
    }
    // Despite their names, these setters are passed angles in degrees, not cosines.
    power_diagram->set_power_coef_A(current_angle[0]);
    power_diagram->set_power_coef_B(current_angle[1]);
    power_diagram->set_power_coef_C(current_angle[2]);
    set_text("le_ratio_power", number(double(power_ratio(active[3], reactive[3]))));
    set_text("le_koeff_K2",
             number(double(calculate_koeff_asymmetry(line_voltage[0], line_voltage[1], line_voltage[2]))));
}

float widget_power_data_3f::calculate_koeff_asymmetry(float a, float b, float c)
{
    const float s = a * a + b * b + c * c;
    const float t = 6.0f * (a * a * b * b + b * b * c * c + a * a * c * c);
    const double a2 = double(a) * double(a), b2 = double(b) * double(b), c2 = double(c) * double(c);
    // The value under the root is 48 times the squared area of the triangle formed by the three
    // voltages. For 3, 4, 5 it is 4614 - 2886 = 1728, so d is about 41.57.
    const double d = std::sqrt(double(t) - 3.0 * (a2 * a2 + b2 * b2 + c2 * c2));
    const double u1 = std::sqrt((double(s) + d) / 6.0);
    const double u2 = std::sqrt((double(s) - d) / 6.0);
    // u1 is the positive-sequence voltage and u2 the negative. Equal voltages make d equal to s,
    // so u2 and the result are 0; for 3, 4, 5 they are about 3.91 and 1.19, which gives roughly
    // 30.3 percent.
    return float(u2 / u1 * 100.0);
}

void widget_power_data_3f::show_reference_voltage(float reference)
{
    set_text("le_matched_voltage", number(double(reference), 4));
    const char *const voltage_cells[3] = {"leVoltageA", "leVoltageB", "leVoltageC"};
    for (int p = 0; p < 3; ++p) {
        // A phase voltage the meter did not give has no deviation: the cell stays empty.
        const QLineEdit *voltage = cells.value(QString::fromLatin1(voltage_cells[p]));
        // The text is tested rather than voltage[p], because the array keeps its old value after
        // clear_data while the cell becomes empty.
        if (!voltage || voltage->text().trimmed().isEmpty()) {
            set_text(deviation_cells[p], QString());
            continue;
        }
        const float u = cell_number(voltage);
        // The reference is the divisor and must not be zero. 209 V against 220 V gives 95 - 100 =
        // -5 percent.
        set_text(deviation_cells[p], number(double(u * 100.0f / reference - 100.0f), 4));
    }
}
