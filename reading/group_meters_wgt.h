#pragma once

#include "core/common_functions.h"

#include <QByteArray>
#include <QDateTime>
#include <QMainWindow>
#include <QString>

#include <vector>

// Group-reading page: one grid column per meter of the group.
class GroupMetersWgt : public QMainWindow
{
    Q_OBJECT
public:
    explicit GroupMetersWgt(QWidget *parent = nullptr) : QMainWindow(parent) {}

public slots:
    void set_list_meters(const std::vector<unsigned int> &) {}
    void set_meter_number_for_exchange(unsigned int) {}
    void set_no_connection_meters(const std::vector<unsigned int> &) {}
    void handle_end_of_read_meters() {}
    void set_type_phase_meter(Meter_type) {}
    void set_meter_phase_build_Types(Meter_Phase_Build_Types) {}
    void set_serial_number_from_meter(const QByteArray &) {}
    void set_version_metrologic_soft(const QByteArray &) {}
    void set_version_communication_soft_raw(const QByteArray &) {}
    void set_coeff_transform_current(const QString &) {}
    void set_coeff_transform_voltage(const QString &) {}
    void set_date_of_manufacture(const QString &) {}
    void set_meter_date_time(const QDateTime &) {}
    void set_active_power(const QString &) {}
    void set_amperage(const QString &) {}
    void set_active_total_energy(const QString &) {}
    void set_active_energy_T1(const QString &) {}
    void set_active_energy_T2(const QString &) {}
    void set_active_energy_T3(const QString &) {}
    void set_active_energy_T4(const QString &) {}
    void set_reactive_energy_import(const QString &) {}
    void set_reactive_energy_export(const QString &) {}
    void set_interval_power_profile(unsigned short) {}
};
