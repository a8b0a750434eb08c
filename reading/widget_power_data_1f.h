#pragma once
// Instantaneous values of a single-phase meter (meter tab 3): voltage, current, neutral current, power factor,
// frequency, the powers, the differential current in milliamperes and in percent of the phase current, tg φ and the
// deviations of voltage and frequency from their reference values.

#include "reading/widget_power_data_base.h"

#include <QHash>

class QLabel;
class QLineEdit;

class widget_power_data_1f : public widget_power_data_base
{
    Q_OBJECT
public:
    explicit widget_power_data_1f(QWidget *parent = nullptr);

    QLineEdit *cell(const QString &object_name) const { return cells.value(object_name); }
    QLabel *hint() const { return hint_label; }

public slots:
    void slot_start_pdata_1f() { start_reading(); }

protected:
    void show_columns(const std::array<QString, max_columns> &names, const std::array<float, max_columns> &values,
                      int count) override;
    void show_reference_voltage(float reference) override;
    void clear_data() override;
    void apply_visibility() override;
    void forget_meter() override;

private:
    void create_labels();
    void create_lineedits();
    void set_text(const char *cell_name, const QString &text);

    QHash<QString, QLineEdit *> cells;
    QLabel *hint_label = nullptr;
    // Kept across readings.
    float active = 0;
    float reactive = 0;
};
