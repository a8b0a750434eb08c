#pragma once

#include "core/common_definitions.h"
#include "core/common_functions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

// Meter information page (meter tab 0): identity, versions, clock and energies of the connected meter.
class widget_info : public QWidget
{
    Q_OBJECT
public:
    explicit widget_info(QWidget *parent = nullptr) : QWidget(parent) {}

public slots:
    void slot_disconnect() {}
    void clear_widget_info() {}
    void set_type_phase_meter_raw(const QByteArray &) {}
    void set_serial_number_from_meter(const QByteArray &) {}
    void set_version_metrologic_soft(const QByteArray &) {}
    void set_version_communication_soft_raw(const QByteArray &) {}
    void set_manuvacturer_info(const QByteArray &) {}
    void set_checksum_non_metrological_vpo(const QByteArray &) {}
    void set_coeff_transform_current(const QString &) {}
    void set_coeff_transform_voltage(const QString &) {}
    void set_date_of_manufacture(const QString &) {}
    void set_meter_date_time_deviation(const QString &) {}
    void set_active_power(const QString &) {}
    void set_amperage(const QString &) {}
    void set_active_total_energy(const QString &) {}
    void set_active_energy_T1(const QString &) {}
    void set_active_energy_T2(const QString &) {}
    void set_active_energy_T3(const QString &) {}
    void set_active_energy_T4(const QString &) {}
    void set_reactive_energy_import(const QString &) {}
    void set_reactive_energy_export(const QString &) {}
    void set_meter_date_time(const QDateTime &) {}
    void set_interval_power_profile(unsigned short) {}
    void set_spodes_version(Version_Communication_Soft) {}
    void set_version_communication_soft(Version_Communication_Soft) {}
    void set_nbfi_parameters(const nbfi_state_t &) {}
    void change_names(bool) {}
    void set_freq_range_hw_type(FrequencyRangeCountry, const QString &) {}
};
