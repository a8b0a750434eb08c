#pragma once
// Instantaneous values of a three-phase meter (meter tab 2) with the phasor diagram: per phase voltage, current,
// power factor, angle, active, reactive and apparent power and voltage deviation; as totals the powers,
// frequency, the angles between the phase voltages, line voltages, tg φ, the reference voltage, the frequency
// deviation, the neutral current and the voltage unbalance K2.

#include "reading/widget_power_data_base.h"

#include <QHash>

class QGridLayout;
class QLineEdit;
class point_power;

class widget_power_data_3f : public widget_power_data_base
{
    Q_OBJECT
public:
    explicit widget_power_data_3f(QWidget *parent = nullptr);

    point_power *diagram() const { return power_diagram; }
    QLineEdit *cell(const QString &object_name) const;

    // Negative-sequence voltage unbalance K2 in percent from the three line voltages.
    static float calculate_koeff_asymmetry(float ab, float bc, float ca);

public slots:
    void slot_start_pdata() { start_reading(); }

signals:
    void signal_repaint_diagram();

protected:
    void show_columns(const std::array<QString, max_columns> &names, const std::array<float, max_columns> &values,
                      int count) override;
    void show_reference_voltage(float reference) override;
    void clear_data() override;
    void apply_visibility() override;
    void reset_reading_state() override;

private:
    void create_form();
    void show_derived();
    void set_text(const char *cell_name, const QString &text);

    point_power *power_diagram = nullptr;
    QHash<QString, QLineEdit *> cells;

    // Kept across readings: a quantity a reading does not deliver keeps its previous value.
    float active[4] = {0, 0, 0, 0};   // A, B, C, total
    float reactive[4] = {0, 0, 0, 0}; // A, B, C, total
    float voltage[3] = {0, 0, 0};
    float line_voltage[3] = {0, 0, 0};  // AB, BC, CA
    float voltage_angle[3] = {0, 0, 0}; // AB, BC, AC
    float current_angle[3] = {0, 0, 0};
};
