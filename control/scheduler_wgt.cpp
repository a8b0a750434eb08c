/*
 * Edits one relay timer and exchanges it with the rest of the program as a SchedulerSettings
 * record. The action is not held by one control: the group's tick, the list and "now" give it
 * together. What the meter sent but the controls cannot show is kept beside them and returned by
 * the getters until the user edits. Since the kept values follow the controls' change signals,
 * each setter moves its control first and records the meter's value afterwards.
 */
#include "control/scheduler_wgt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <limits>

namespace {

// Limits of the spin boxes only; the record has 32 bits for each value, and a larger one read from
// the meter is held by its KeptValue.
constexpr int max_how_long = 10000;
constexpr int max_interval = 100000;

bool now_offered(const Version_Communication_Soft &v)
{
    return v >= Version_Communication_Soft{7, 10};
}

} // namespace

SchedulerWgt::SchedulerWgt(unsigned char n, QWidget *parent) : QGroupBox(parent), number(n)
{
    setTitle(tr("Таймер ") + QString::number(n));
    setCheckable(true);
    setChecked(true);
    date_time_start = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    date_time_start->setCalendarPopup(true);
    actions = new QComboBox(this);
    actions->setObjectName(QStringLiteral("actions"));
    // The first item added becomes current and emits currentIndexChanged. The slot for it reads
    // `now`, which is created further down, so the connections are made only at the end.
    actions->addItem(tr("Включить"), int(RELAY_SCHEDULER_SWITCH_ON));
    actions->addItem(tr("Выключить"), int(RELAY_SCHEDULER_SWITCH_OFF));
    how_long = new QSpinBox(this);
    how_long->setObjectName(QStringLiteral("how_long"));
    how_long->setRange(0, max_how_long);
    interval = new QSpinBox(this);
    interval->setObjectName(QStringLiteral("interval"));
    interval->setRange(0, max_interval);
    now = new QCheckBox(tr("Сейчас"), this);

    auto *start_row = new QHBoxLayout;
    start_row->addWidget(date_time_start);
    start_row->addWidget(now);
    auto *form = new QFormLayout(this);
    form->addRow(tr("Дата активации"), start_row);
    form->addRow(tr("Действие"), actions);
    QLabel *note_actions = settings_ui::range_note(this, "note_actions");
    form->addRow(QString(), note_actions);
    form->addRow(tr("Сколько длится (сек)"), how_long);
    QLabel *note_how_long = settings_ui::range_note(this, "note_how_long");
    form->addRow(QString(), note_how_long);
    form->addRow(tr("Интервал (сек)"), interval);
    QLabel *note_interval = settings_ui::range_note(this, "note_interval");
    form->addRow(QString(), note_interval);
    kept_how_long = settings_ui::KeptValue(note_how_long);
    kept_interval = settings_ui::KeptValue(note_interval);
    kept_how_long.follow(how_long, QOverload<int>::of(&QSpinBox::valueChanged));
    kept_interval.follow(interval, QOverload<int>::of(&QSpinBox::valueChanged));
    // The action is what the box, its list and "now" give together; a change of any of them is an edit.
    kept_action = settings_ui::KeptValue(note_actions);
    kept_action.follow(actions, QOverload<int>::of(&QComboBox::currentIndexChanged));
    kept_action.follow(this, &QGroupBox::toggled);
    kept_action.follow(now, &QCheckBox::toggled);

    connect(actions, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SchedulerWgt::cmb_actions_index_changed);
    connect(now, &QCheckBox::stateChanged, this, &SchedulerWgt::chk_now_changed);
}

// An index of -1 gives data 0, which is neither action, and leaves the date field as it is.
void SchedulerWgt::cmb_actions_index_changed(int index)
{
    const int action = actions->itemData(index).toInt();
    if (action == RELAY_SCHEDULER_SWITCH_OFF || action == RELAY_SCHEDULER_SWITCH_ON)
        date_time_start->setEnabled(!now->isChecked());
}

void SchedulerWgt::chk_now_changed(int state)
{
    if (state == Qt::Checked) {
        date_time_start->setEnabled(false);
        // Only for display; get_date_time_start() takes the time again when the record is built.
        date_time_start->setDateTime(QDateTime::currentDateTime());
        return;
    }
    const int action = actions->currentData().toInt();
    date_time_start->setEnabled(action != RELAY_SCHEDULER_SWITCH_OFF_NOW && action != RELAY_SCHEDULER_SWITCH_ON_NOW);
}

void SchedulerWgt::set_ver_comm_soft(Version_Communication_Soft v)
{
    version = v;
    show_actions_depend_on_fw_version();
}

void SchedulerWgt::show_actions_depend_on_fw_version()
{
    const bool offered = now_offered(version);
    // Unticked before it is hidden: a hidden but ticked "now" would still make shown_action()
    // return the immediate actions and replace the start time.
    if (!offered)
        now->setChecked(false);
    now->setVisible(offered);
}

// Not const, because with "now" ticked it first moves the field to the current time, so the record
// carries the moment of the request and not that of the tick.
unsigned SchedulerWgt::get_date_time_start()
{
    if (now->isChecked())
        date_time_start->setDateTime(QDateTime::currentDateTime());
    // Times the meter cannot hold (before 1970, after 2106) are brought to the nearest one it can.
    const qint64 seconds = date_time_start->dateTime().toUTC().toSecsSinceEpoch();
    // Ten seconds before 1970 is -10 and becomes 0; without the bound the cast would wrap it to a
    // time in 2106.
    return unsigned(qBound<qint64>(0, seconds, std::numeric_limits<uint32_t>::max()));
}

RelaySchedulerState SchedulerWgt::get_action() const
{
    return RelaySchedulerState(kept_action.value(shown_action()));
}

// An unticked group means off, whatever the list says. With "now" ticked, action 1 becomes 3 and
// action 2 becomes 4.
RelaySchedulerState SchedulerWgt::shown_action() const
{
    if (!isChecked())
        return RELAY_SCHEDULER_OFF;
    const int action = actions->currentData().toInt();
    if (now->isChecked())
        return action == RELAY_SCHEDULER_SWITCH_OFF ? RELAY_SCHEDULER_SWITCH_OFF_NOW : RELAY_SCHEDULER_SWITCH_ON_NOW;
    return RelaySchedulerState(action);
}

unsigned SchedulerWgt::get_how_long() const
{
    return unsigned(kept_how_long.value(how_long->value()));
}

unsigned SchedulerWgt::get_interval() const
{
    return unsigned(kept_interval.value(interval->value()));
}

// The number is that of the box, from 1; relay_timers::write_command() turns it into the wire
// number.
SchedulerSettings SchedulerWgt::get_scheduler()
{
    SchedulerSettings record;
    record.number = number;
    record.date_time_start = get_date_time_start();
    record.action = get_action();
    record.how_long = get_how_long();
    record.interval = get_interval();
    return record;
}

void SchedulerWgt::set_date_time_start(unsigned seconds)
{
    date_time_start->setDateTime(QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toLocalTime());
    // Left ticked, "now" would overwrite the meter's start time with the current time at the next
    // get_date_time_start().
    now->setChecked(false);
}

// The list holds actions 1 and 2 only. For action 3 the box is unticked, so shown_action() gives 0
// and the pair 3 and 0 is recorded.
void SchedulerWgt::set_action(RelaySchedulerState action)
{
    const int index = (action == RELAY_SCHEDULER_SWITCH_OFF || action == RELAY_SCHEDULER_SWITCH_ON)
                          ? actions->findData(int(action))
                          : -1;
    // An action the list does not hold shows the box unticked, with the note, and goes back as the meter's.
    if (index < 0) {
        setChecked(false);
    } else {
        actions->setCurrentIndex(index);
        setChecked(true);
    }
    kept_action.read(int64_t(action), int64_t(shown_action()));
}

void SchedulerWgt::set_how_long(unsigned seconds)
{
    // The limit is applied while the number is still unsigned. Cast first, 4294967295 would become
    // -1 and show as 0 instead of 10000.
    how_long->setValue(int(qMin<unsigned>(seconds, max_how_long)));
    // Comes after setValue(), whose change signal counts as an edit. For 20000 the box shows
    // 10000, and both numbers are handed over.
    kept_how_long.read(seconds, how_long->value());
}

void SchedulerWgt::set_interval(unsigned seconds)
{
    interval->setValue(int(qMin<unsigned>(seconds, max_interval)));
    kept_interval.read(seconds, interval->value());
}

// The date goes first because it unticks "now", which kept_action follows as an edit and
// shown_action() depends on; after set_action() it would disturb the action just recorded. The
// record's number is not used: an answer carries the wire number, while the widget keeps its own.
void SchedulerWgt::set_scheduler(const SchedulerSettings &record)
{
    set_date_time_start(record.date_time_start);
    set_action(RelaySchedulerState(record.action));
    set_how_long(record.how_long);
    set_interval(record.interval);
}
