/*
 * Builds the relay timer boxes, lays them out two to a row and passes records between them and the
 * page. An incoming record is routed by its zero-based number, outgoing records are gathered in
 * box order, and one button announces a write of the whole set through a signal, leaving the
 * listener to fetch the records.
 */
#include "control/schedulers_wgt.h"

#include "control/scheduler_wgt.h"

#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

SchedulersWgt::SchedulersWgt(QWidget *parent) : QGroupBox(parent)
{
    setTitle(tr("Таймеры управления реле"));
    for (int i = 0; i < relay_timers::timer_count; ++i) {
        boxes[i] = new SchedulerWgt(static_cast<unsigned char>(i + 1), this);
        boxes[i]->setObjectName(QStringLiteral("scheduler_%1").arg(i + 1));
    }
    auto *write = new QPushButton(tr("Записать"), this);
    write->setObjectName(QStringLiteral("btn_write_schedulers"));
    connect(write, &QPushButton::clicked, this, &SchedulersWgt::sgnWriteShedulers);

    auto *form = new QFormLayout;
    // Two timers a row where there is room, one under the other where there is not.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->addRow(boxes[0], boxes[1]);
    form->addRow(boxes[2], boxes[3]);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(write);
    v->addStretch();
}

void SchedulersWgt::set_scheduler(const SchedulerSettings &record)
{
    // A number past the last box is dropped silently, which keeps the array index in bounds.
    if (record.number < relay_timers::timer_count)
        boxes[record.number]->set_scheduler(record);
}

std::vector<SchedulerSettings> SchedulersWgt::get_schedulers()
{
    std::vector<SchedulerSettings> records;
    for (SchedulerWgt *b : boxes)
        records.push_back(b->get_scheduler());
    return records;
}

void SchedulersWgt::set_ver_comm_soft(Version_Communication_Soft version)
{
    for (SchedulerWgt *b : boxes)
        b->set_ver_comm_soft(version);
}
