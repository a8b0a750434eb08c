/*
 * Lays out six editable rows and two read-only counters, and converts between the engineering
 * units on screen and the integers the meter keeps. For a scaled threshold the factor's setter
 * comes first, since it sets the decimals of the box, and a QDoubleSpinBox rounds its value to the
 * decimals in force. A click on a write button only emits that row's signal; whoever handles it
 * fetches the number from the matching getter, which divides by the stored factor. The kept_
 * members stand between box and getter, so that a value left unedited goes back as the meter gave
 * it. Row numbers tie the table in the constructor to the methods that show and hide rows.
 */
#include "settings/electricity_quality_indicators_widget.h"

#include "settings/settings_page_helpers.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The limits are in engineering units, not register counts. The decimals given here hold only
// until the setter of the factor replaces them.
QDoubleSpinBox *threshold_box(QWidget *parent, const char *name, double minimum, double maximum, int decimals)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    return box;
}

// The decimals that show every value of a register with this factor (10 to the power of its scaler): 0.1 gives one,
// 0.01 two; 1 and above none.
int decimals_of(float factor)
{
    // The negated test also catches NaN, so the logarithm below sees nothing but factors between 0
    // and 1.
    if (!(factor > 0.0f) || factor >= 1.0f)
        return 0;
    // The rounding matters: 0.1f is slightly above 0.1, so its negated logarithm is about
    // 0.99999999, which a plain cast would cut to 0 instead of 1. The upper bound limits a factor
    // such as 1e-8 to six decimals.
    return qBound(0, int(std::lround(-std::log10(double(factor)))), 6);
}

// The decimals of the tangent box: two at least, more where the meter counts finer.
constexpr int tangent_decimals = 2;

// Engineering value to the meter's integer: divided by the factor, rounded to the nearest.
long meter_integer(double value, float factor)
{
    // The factor must not be zero. A float 0.1 widened to double makes 230 / 0.1 come out just
    // under 2300, and rounding restores 2300.
    return std::lround(value / double(factor));
}

} // namespace

void ElectricityQualityIndicatorsWidget::Row::set_visible(bool on) const
{
    label->setVisible(on);
    value->setVisible(on);
    button->setVisible(on);
}

ElectricityQualityIndicatorsWidget::ElectricityQualityIndicatorsWidget(QWidget *parent) : QWidget(parent)
{
    matched = settings_ui::spin_box(this, "matched_voltage", 5, 500);
    interruption = threshold_box(this, "interruption", 0, 325, 0);
    overvoltage = threshold_box(this, "overvoltage", 15, 325, 0);
    dip = threshold_box(this, "dip", 30, 325, 0);
    tangent = threshold_box(this, "tangent", 0.1, 1000.0, tangent_decimals);
    tangent->setSingleStep(0.1);
    unbalance = settings_ui::spin_box(this, "unbalance", 0, 100);
    deviation_time = new QLineEdit(this);
    deviation_time->setObjectName(QStringLiteral("deviation_time"));
    overvoltage_count = new QLineEdit(this);
    overvoltage_count->setObjectName(QStringLiteral("overvoltage_count"));
    for (QLineEdit *e : {deviation_time, overvoltage_count}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
    }

    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Показатели качества электроэнергии"), this));
    auto *g = new QGridLayout;
    // The order of this table is fixed by its users: row 0 is toggled by
    // show_matchet_voltage_param, rows 1 to 4 and row 5 by show_threshold_params, and the index
    // also ends up in the button names btn_write_0 to btn_write_5.
    const struct
    {
        QString label;
        QWidget *value;
        void (ElectricityQualityIndicatorsWidget::*signal)();
    } spec[6] = {
        {tr("Согласованное напряжение (В)"), matched, &ElectricityQualityIndicatorsWidget::write_matched_voltage},
        {tr("Пороговое напряжение для фиксации перерыва питания (В)"), interruption,
         &ElectricityQualityIndicatorsWidget::write_ThresholdVoltageForFixingPowerInterrut},
        {tr("Порог для фиксации перенапряжения (В)"), overvoltage,
         &ElectricityQualityIndicatorsWidget::write_ThreasholdFixingOvervoltage},
        {tr("Порог для фиксации провала напряжения (В)"), dip,
         &ElectricityQualityIndicatorsWidget::write_ThresholdFixingLowVoltage},
        {tr("Порог для фиксации превышения тангенса нагрузки"), tangent,
         &ElectricityQualityIndicatorsWidget::write_ThresholdFixingOverTg},
        {tr("Порог для фиксации коэффициента несимметрии напряжений (%)"), unbalance,
         &ElectricityQualityIndicatorsWidget::write_ThresholdFixingKoeffNonsymmetricVoltages},
    };
    for (int r = 0; r < 6; ++r) {
        auto *label = new QLabel(spec[r].label, this);
        auto *button = new QPushButton(tr("Записать"), this);
        button->setObjectName(QStringLiteral("btn_write_%1").arg(r));
        g->addWidget(label, r, 0);
        g->addWidget(spec[r].value, r, 1);
        g->addWidget(button, r, 2);
        rows[r] = Row{label, spec[r].value, button};
        connect(button, &QPushButton::clicked, this, spec[r].signal);
    }
    // The grid rows of these notes are written out by hand and have to follow the order of the
    // table above.
    g->addWidget(settings_ui::keep_spin_box(kept_matched, matched, this, "note_matched_voltage"), 0, 3);
    g->addWidget(settings_ui::keep_spin_box(kept_interruption, interruption, this, "note_interruption"), 1, 3);
    g->addWidget(settings_ui::keep_spin_box(kept_overvoltage, overvoltage, this, "note_overvoltage"), 2, 3);
    g->addWidget(settings_ui::keep_spin_box(kept_dip, dip, this, "note_dip"), 3, 3);
    g->addWidget(settings_ui::keep_spin_box(kept_tangent, tangent, this, "note_tangent"), 4, 3);
    g->addWidget(settings_ui::keep_spin_box(kept_unbalance, unbalance, this, "note_unbalance"), 5, 3);
    g->addWidget(new QLabel(tr("Суммарное время отклонения напряжения за расчётный период (сек)"), this), 6, 0);
    g->addWidget(deviation_time, 6, 1);
    g->addWidget(new QLabel(tr("Количество перенапряжений за расчётный период"), this), 7, 0);
    g->addWidget(overvoltage_count, 7, 1);
    g->setColumnStretch(4, 1);
    v->addLayout(g);
    v->addStretch();
}

void ElectricityQualityIndicatorsWidget::set_matched_voltage(unsigned short hundredths_of_volt)
{
    // Whole division drops the hundredths from the display: 23057 shows as 230, while the raw
    // 23057 goes to kept_matched.
    const int volts = hundredths_of_volt / 100;
    // Without this test the box would clamp to its nearest limit, and a reading of 0 would look
    // like a real 5 V. Readings outside 5 to 500 V show 230 instead.
    matched->setValue(volts < 5 || volts > 500 ? 230 : volts);
    // Both arguments are in hundredths, the unit in which matched_voltage_to_write passes the
    // box's value. The second is read back from the box, so it is what the user really sees, for
    // example 23000 for a reading of 23057.
    kept_matched.read(hundredths_of_volt, matched->value() * 100);
}
unsigned short ElectricityQualityIndicatorsWidget::get_matched_voltage() const
{
    // Whole volts as displayed, without the kept reading; matched_voltage_to_write is the one that
    // preserves the hundredths.
    return static_cast<unsigned short>(matched->value());
}
unsigned short ElectricityQualityIndicatorsWidget::matched_voltage_to_write() const
{
    // The box's maximum of 500 V gives 50000, which fits an unsigned short.
    return static_cast<unsigned short>(kept_matched.value(matched->value() * 100));
}
void ElectricityQualityIndicatorsWidget::set_ThresholdVoltageForFixingPowerInterrut(double volts)
{
    settings_ui::show_kept(interruption, kept_interruption, volts);
}
void ElectricityQualityIndicatorsWidget::set_ThresholdVoltageForFixingPowerInterrut_scaler(float factor)
{
    interruption_factor = factor;
    interruption->setDecimals(decimals_of(factor));
    // The bit number equals the position in Scaler, which scaler_known relies on; the other factor
    // setters follow the same numbering.
    known_factors |= 1u << 0;
}
float ElectricityQualityIndicatorsWidget::get_ThresholdVoltageForFixingPowerInterrut() const
{
    // The value is chosen first and scaled afterwards: 198 V with a factor of 0.1 returns 1980.
    // The float carries a whole register count, not volts.
    return float(meter_integer(kept_interruption.value(interruption->value()), interruption_factor));
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingOvervoltage(double volts)
{
    settings_ui::show_kept(overvoltage, kept_overvoltage, volts);
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingOvervoltage_scaler(float factor)
{
    overvoltage_factor = factor;
    overvoltage->setDecimals(decimals_of(factor));
    known_factors |= 1u << 1;
}
float ElectricityQualityIndicatorsWidget::get_ThresholdFixingOvervoltage() const
{
    return float(meter_integer(kept_overvoltage.value(overvoltage->value()), overvoltage_factor));
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingLowVoltage(double volts)
{
    settings_ui::show_kept(dip, kept_dip, volts);
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingLowVoltage_scaler(float factor)
{
    dip_factor = factor;
    dip->setDecimals(decimals_of(factor));
    known_factors |= 1u << 2;
}
// With a factor of 0.01 the box's maximum of 325 V becomes 32500, still within a short.
short ElectricityQualityIndicatorsWidget::get_ThresholdFixingLowVoltage() const
{
    // Rounded like the other thresholds: 207.4 V in tenths is 2074, though 207.4 / 0.1 in floating point falls just
    // below it.
    return short(meter_integer(kept_dip.value(dip->value()), dip_factor));
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingOverTg(float value)
{
    settings_ui::show_kept(tangent, kept_tangent, double(value));
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingOverTg_scaler(float factor)
{
    tangent_factor = factor;
    // A factor of 0.001 gives three decimals, while a factor of 1 still leaves two, so the 0.1
    // step of the box keeps working.
    tangent->setDecimals(qMax(tangent_decimals, decimals_of(factor)));
    known_factors |= 1u << 3;
}
float ElectricityQualityIndicatorsWidget::get_ThresholdFixingOverTg() const
{
    return float(meter_integer(kept_tangent.value(tangent->value()), tangent_factor));
}
void ElectricityQualityIndicatorsWidget::set_ThresholdFixingKoeffNonsymmetricVoltages(unsigned short percent)
{
    // This threshold has no factor: the register counts whole percent, so neither direction scales
    // it and Scaler has no entry for it.
    settings_ui::show_kept(unbalance, kept_unbalance, percent);
}
unsigned short ElectricityQualityIndicatorsWidget::get_ThresholdFixingKoeffNonsymmetricVoltages() const
{
    return static_cast<unsigned short>(kept_unbalance.value(unbalance->value()));
}
void ElectricityQualityIndicatorsWidget::set_TotalTimeDeviationU(unsigned int seconds)
{
    deviation_time->setText(QString::number(seconds));
}
void ElectricityQualityIndicatorsWidget::set_OvervoltageCount(unsigned int count)
{
    overvoltage_count->setText(QString::number(count));
}
void ElectricityQualityIndicatorsWidget::set_current_meter_type(Meter_type type)
{
    meter_type = type;
    // Repeats the last visibility request, so the type and show_threshold_params may arrive in
    // either order.
    show_threshold_params(thresholds_shown);
}
void ElectricityQualityIndicatorsWidget::show_matchet_voltage_param(bool on)
{
    rows[0].set_visible(on);
}
void ElectricityQualityIndicatorsWidget::show_threshold_params(bool on)
{
    thresholds_shown = on;
    for (int r = 1; r <= 4; ++r)
        rows[r].set_visible(on);
    // Voltage unbalance needs several phases, so the row appears for three-phase meters alone and
    // stays hidden while the type is METER_TYPE_UNKNOWN.
    rows[5].set_visible(on && meter_type == METER_TYPE_3PH);
}
void ElectricityQualityIndicatorsWidget::enable_write_current_params(bool on)
{
    // Read-only blocks typing and stepping but not setValue, so readings still reach the boxes and
    // their text can be copied.
    for (QSpinBox *s : {matched, unbalance})
        s->setReadOnly(!on);
    for (QDoubleSpinBox *s : {interruption, overvoltage, dip, tangent})
        s->setReadOnly(!on);
    for (const Row &r : rows)
        r.button->setEnabled(on);
}
void ElectricityQualityIndicatorsWidget::reset_scalers()
{
    // Factors and bits are reset together: a factor of 1.0 with its bit still set would pass for
    // one read from the meter. Displayed values and decimals stay as they are.
    interruption_factor = overvoltage_factor = dip_factor = tangent_factor = 1.0f;
    known_factors = 0;
}
bool ElectricityQualityIndicatorsWidget::scaler_known(Scaler which) const
{
    return (known_factors & (1u << int(which))) != 0;
}
