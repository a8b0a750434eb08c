#pragma once
// The four relay timers of the meter and their write button.

#include "control/scheduler_settings.h"
#include "core/common_functions.h"

#include <QGroupBox>

#include <vector>

class SchedulerWgt;

class SchedulersWgt : public QGroupBox
{
    Q_OBJECT
public:
    explicit SchedulersWgt(QWidget *parent = nullptr);

    // Shows a record read from the meter: its number on the wire, 0 to 3, chooses the box.
    void set_scheduler(const SchedulerSettings &record);
    // The four boxes' records, box 1 first.
    std::vector<SchedulerSettings> get_schedulers();
    void set_ver_comm_soft(Version_Communication_Soft version);
    SchedulerWgt *box(int index) const { return boxes[index]; }

signals:
    void sgnWriteShedulers();

private:
    SchedulerWgt *boxes[relay_timers::timer_count] = {};
};
