#pragma once
// Load-profile page: the capture period of the load profile, the period of sending the instantaneous-values
// profile and the values sent in every load-profile interval.

#include "core/common_functions.h"
#include "settings/settings_page_helpers.h"

#include <QGroupBox>
#include <QWidget>

class QCheckBox;
class QPushButton;
class QSpinBox;

class PeriodSendProfileGrb : public QGroupBox
{
    Q_OBJECT
public:
    explicit PeriodSendProfileGrb(QWidget *parent = nullptr);

    void set_period_send_instance_profile(int seconds);
    void set_checkbox_send_power_profile(bool on);
    int get_period_send_instance_profile() const;
    void set_editable_spinbox_period_send_profile(bool read_only);

public slots:
    void checked_group_box(bool on);

signals:
    void sgn_write_send_interval();

private:
    QSpinBox *period;
};

class ListSendDataTervo5Grb : public QGroupBox
{
    Q_OBJECT
public:
    explicit ListSendDataTervo5Grb(QWidget *parent = nullptr);

    unsigned get_list_send_data_tervo5() const;
    void set_list_send_data_tervo5(unsigned mask);

signals:
    void write_list_send_data_tervo5();

private:
    void set_flags(unsigned &mask, quint16 bit, const QCheckBox *box) const;
    void set_checkbox_state(unsigned mask, quint16 bit, QCheckBox *box);

    QCheckBox *boxes[7];
    // Bits of the meter's mask that no box shows: written back as read.
    unsigned other_bits = 0;
};

class PowerProfileSettingsWgt : public QWidget
{
    Q_OBJECT
public:
    explicit PowerProfileSettingsWgt(QWidget *parent = nullptr);

    void set_time_power_profile(int minutes);
    int get_power_profile_time() const;
    // The interval in the meter's seconds: shown in whole minutes, written back as read unless edited.
    void set_power_profile_seconds(unsigned seconds);
    unsigned get_power_profile_seconds() const;
    void set_period_send_instance_profile(int seconds) { period_group->set_period_send_instance_profile(seconds); }
    int get_period_send_instance_profile() const { return period_group->get_period_send_instance_profile(); }
    void set_list_send_data_tervo5(unsigned mask) { list_group->set_list_send_data_tervo5(mask); }
    unsigned get_list_send_data_tervo5() const { return list_group->get_list_send_data_tervo5(); }
    void set_ver_com_soft(Version_Communication_Soft version);
    void show_list_send_data_depend_on_version();
    // The mask is read and shown from 6.11, except 7.0.
    static bool list_send_data_supported(Version_Communication_Soft version);
    void enable_btn_write(bool on);
    void enable_wgt_period_send_profile(bool on);
    void set_editable_spinbox_power_profile(bool read_only);

    PeriodSendProfileGrb *period_box() const { return period_group; }
    ListSendDataTervo5Grb *list_box() const { return list_group; }

signals:
    void sgn_write_power_profile();
    void sgn_write_send_interval();
    void sgn_write_list_data_tervo5();

private:
    QPushButton *btn_write_interval;
    QSpinBox *interval;
    settings_ui::KeptValue kept_interval;
    PeriodSendProfileGrb *period_group;
    QPushButton *btn_write_period;
    ListSendDataTervo5Grb *list_group;
    Version_Communication_Soft version_fw;
};
