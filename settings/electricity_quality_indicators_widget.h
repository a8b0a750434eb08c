#pragma once
// Power-quality page: the matched voltage, the thresholds of power-quality events and two counters of the current
// calculation period. Thresholds arrive in engineering units and are shown to the meter's resolution (the decimals
// its factor gives); writes divide by the factor last read.

#include "core/common_functions.h"
#include "core/meter_value_field.h"

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class ElectricityQualityIndicatorsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ElectricityQualityIndicatorsWidget(QWidget *parent = nullptr);

    void set_matched_voltage(unsigned short hundredths_of_volt);
    unsigned short get_matched_voltage() const;
    // The matched voltage to write, in hundredths of a volt: the meter's own while the field was not edited.
    unsigned short matched_voltage_to_write() const;
    void set_ThresholdVoltageForFixingPowerInterrut(double volts);
    void set_ThresholdVoltageForFixingPowerInterrut_scaler(float factor);
    float get_ThresholdVoltageForFixingPowerInterrut() const;
    void set_ThresholdFixingOvervoltage(double volts);
    void set_ThresholdFixingOvervoltage_scaler(float factor);
    float get_ThresholdFixingOvervoltage() const;
    void set_ThresholdFixingLowVoltage(double volts);
    void set_ThresholdFixingLowVoltage_scaler(float factor);
    short get_ThresholdFixingLowVoltage() const;
    void set_ThresholdFixingOverTg(float value);
    void set_ThresholdFixingOverTg_scaler(float factor);
    float get_ThresholdFixingOverTg() const;
    void set_ThresholdFixingKoeffNonsymmetricVoltages(unsigned short percent);
    unsigned short get_ThresholdFixingKoeffNonsymmetricVoltages() const;
    void set_TotalTimeDeviationU(unsigned int seconds);
    void set_OvervoltageCount(unsigned int count);
    void set_current_meter_type(Meter_type type);
    void show_matchet_voltage_param(bool on);
    void show_threshold_params(bool on);
    void enable_write_current_params(bool on);
    // Forgets the factors read from a meter (on disconnect), so that no write uses another meter's factor.
    void reset_scalers();
    enum class Scaler
    {
        Interruption,
        Overvoltage,
        Dip,
        Tangent
    };
    // Whether the factor has been read from the meter now connected.
    bool scaler_known(Scaler which) const;

signals:
    void write_matched_voltage();
    void write_ThresholdVoltageForFixingPowerInterrut();
    void write_ThreasholdFixingOvervoltage();
    void write_ThresholdFixingLowVoltage();
    void write_ThresholdFixingOverTg();
    void write_ThresholdFixingKoeffNonsymmetricVoltages();

private:
    struct Row
    {
        QLabel *label;
        QWidget *value;
        QPushButton *button;
        void set_visible(bool on) const;
    };

    QSpinBox *matched;
    settings_ui::KeptValue kept_matched;
    QDoubleSpinBox *interruption;
    QDoubleSpinBox *overvoltage;
    QDoubleSpinBox *dip;
    QDoubleSpinBox *tangent;
    settings_ui::KeptReal kept_interruption;
    settings_ui::KeptReal kept_overvoltage;
    settings_ui::KeptReal kept_dip;
    settings_ui::KeptReal kept_tangent;
    QSpinBox *unbalance;
    settings_ui::KeptValue kept_unbalance;
    QLineEdit *deviation_time;
    QLineEdit *overvoltage_count;
    Row rows[6];
    Meter_type meter_type = METER_TYPE_UNKNOWN;
    bool thresholds_shown = true;
    float interruption_factor = 1.0f;
    float overvoltage_factor = 1.0f;
    float dip_factor = 1.0f;
    float tangent_factor = 1.0f;
    unsigned known_factors = 0;
};
