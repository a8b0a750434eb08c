#pragma once
// The box that edits one relay timer: start (or "now"), action, duration and interval.

#include "control/scheduler_settings.h"
#include "core/common_functions.h"
#include "core/meter_value_field.h"

#include <QGroupBox>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QSpinBox;

class SchedulerWgt : public QGroupBox
{
    Q_OBJECT
public:
    SchedulerWgt(unsigned char number, QWidget *parent = nullptr);

    SchedulerSettings get_scheduler();
    void set_scheduler(const SchedulerSettings &record);
    void set_ver_comm_soft(Version_Communication_Soft version);

    unsigned get_date_time_start();
    RelaySchedulerState get_action() const;
    unsigned get_how_long() const;
    unsigned get_interval() const;
    void set_date_time_start(unsigned seconds);
    void set_action(RelaySchedulerState action);
    void set_how_long(unsigned seconds);
    void set_interval(unsigned seconds);

public slots:
    void cmb_actions_index_changed(int index);
    void chk_now_changed(int state);

private:
    void show_actions_depend_on_fw_version();
    // The action the box, its list and "now" give.
    RelaySchedulerState shown_action() const;

    unsigned char number;
    Version_Communication_Soft version;
    QDateTimeEdit *date_time_start = nullptr;
    QComboBox *actions = nullptr;
    QSpinBox *how_long = nullptr;
    QSpinBox *interval = nullptr;
    QCheckBox *now = nullptr;
    // The meter's values where the spin boxes cannot show them (a weekly interval).
    settings_ui::KeptValue kept_how_long;
    settings_ui::KeptValue kept_interval;
    // The meter's action where the list does not hold it.
    settings_ui::KeptValue kept_action;
};
