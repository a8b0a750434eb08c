#pragma once
// Meter information page (meter tab 0): identity, versions, model name, clock, energies and NB-Fi statistics of the
// connected meter, each value beside the OBIS code of its object. Filled only by the identity reader's signals.

#include "core/common_definitions.h"
#include "core/common_functions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <map>

class Ui_widget_info;

// Model names by the metrology software identifier; one identifier may stand for several models.
extern const std::multimap<QByteArray, QString> mmSoftVer;

class widget_info : public QWidget
{
    Q_OBJECT
public:
    explicit widget_info(QWidget *parent = nullptr);
    ~widget_info() override;

    void enable_nbfi_parameters(bool enable);
    void set_visible_checksum_non_metrological_vpo();

public slots:
    void slot_disconnect();
    void clear_widget_info();
    void set_type_phase_meter_raw(const QByteArray &raw);
    void set_serial_number_from_meter(const QByteArray &serial);
    void set_version_metrologic_soft(const QByteArray &version);
    void set_version_communication_soft(Version_Communication_Soft version);
    void set_version_communication_soft_raw(const QByteArray &raw);
    void set_coeff_transform_current(const QString &text);
    void set_coeff_transform_voltage(const QString &text);
    void set_date_of_manufacture(const QString &text);
    void set_meter_date_time(const QDateTime &date_time);
    void set_meter_date_time_deviation(const QString &text);
    void set_active_power(const QString &text);
    void set_amperage(const QString &text);
    void set_active_total_energy(const QString &text);
    void set_active_energy_T1(const QString &text);
    void set_active_energy_T2(const QString &text);
    void set_active_energy_T3(const QString &text);
    void set_active_energy_T4(const QString &text);
    void set_reactive_energy_import(const QString &text);
    void set_reactive_energy_export(const QString &text);
    void set_interval_power_profile(unsigned short minutes);
    void set_nbfi_parameters(const nbfi_state_t &state);
    void set_manuvacturer_info(const QByteArray &text);
    void set_spodes_version(Version_Communication_Soft version);
    void change_names(bool newer_layout);
    void set_checksum_non_metrological_vpo(const QByteArray &checksum);
    void set_freq_range_hw_type(FrequencyRangeCountry plan, const QString &hardware_name);

private:
    void set_row_visible(int row, bool visible);

    Ui_widget_info *ui;
    Version_Communication_Soft version_communication_soft;
    Version_Communication_Soft spodes_version;
};
