/*
 * Holds three pages of the meter's time keeping: clock with zone and summer time, clock-rate
 * correction, and billing day and hour. On each, setters show what was read, getters give what is
 * to be written, and the buttons emit signals for the owner, which does the exchange. The clock
 * page treats its date and time as bare wall digits, so no zone conversion happens between the
 * meter and the editor. The correction and billing pages keep a meter's value that their fields
 * cannot show. The billing page folds day and hour into one count of seconds in which 0 is
 * reserved for the end of the month.
 */
#include "settings/time_settings_wgt.h"

#include "settings/settings_page_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

// ============================================================================================== date and time

Widget_Setting_Meter_DateTime::Widget_Setting_Meter_DateTime(QWidget *parent) : QWidget(parent)
{
    btn_read = settings_ui::button(tr("Считать"), this, "btn_read");
    editor = new QDateTimeEdit(this);
    editor->setObjectName(QStringLiteral("date_time"));
    // The editor holds the meter's wall time as UTC, where every wall time exists: a time in the computer's
    // spring-forward hour is shown and written as it is.
    editor->setTimeSpec(Qt::UTC);
    // Starts the editor at the computer's time until a meter's clock is read. Going through
    // set_date_time() keeps the local digits and marks them as UTC, as the editor expects.
    set_date_time(QDateTime::currentDateTime());
    editor->setCalendarPopup(true);
    editor->setDisplayFormat(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    btn_write = settings_ui::button(tr("Записать"), this, "btn_write");
    btn_write_system = settings_ui::button(tr("Записать системную дату и время"), this, "btn_write_system");
    time_zone = new QComboBox(this);
    time_zone->setObjectName(QStringLiteral("time_zone"));
    // The item data is the zone in hours, from -12 to 12, so hour 0 stands at row 12. Lookups go
    // by this data and not by the row.
    for (int h = -12; h <= 12; ++h)
        time_zone->addItem(QString::number(h), h);
    time_zone->setCurrentIndex(time_zone->findData(0));
    btn_write_zone = settings_ui::button(tr("Записать"), this, "btn_write_zone");
    summer_time = new QCheckBox(tr("Разрешить перевод на летнее время"), this);
    summer_time->setObjectName(QStringLiteral("summer_time"));
    btn_write_summer = settings_ui::button(tr("Записать"), this, "btn_write_summer");

    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Установка даты и времени"), this));
    auto *g = new QGridLayout;
    g->addWidget(btn_read, 0, 0);
    g->addWidget(editor, 0, 1);
    g->addWidget(btn_write, 0, 2);
    g->addWidget(btn_write_system, 0, 3);
    g->addWidget(new QLabel(tr("Часовой пояс"), this), 1, 0);
    g->addWidget(time_zone, 1, 1);
    g->addWidget(btn_write_zone, 1, 2);
    zone_note = settings_ui::range_note(this, "note_time_zone");
    g->addWidget(zone_note, 1, 3);
    // The activated signal comes from a choice by the user and not from setCurrentIndex(), so
    // set_time_zone() can show the note without this connection hiding it again.
    connect(time_zone, QOverload<int>::of(&QComboBox::activated), zone_note, &QLabel::hide);
    g->addWidget(summer_time, 2, 1);
    g->addWidget(btn_write_summer, 2, 2);
    g->setColumnStretch(4, 1);
    v->addLayout(g);
    v->addStretch();

    connect(btn_read, &QPushButton::clicked, this, &Widget_Setting_Meter_DateTime::signal_read_data);
    connect(btn_write, &QPushButton::clicked, this, &Widget_Setting_Meter_DateTime::write_date_time);
    connect(btn_write_system, &QPushButton::clicked, this, &Widget_Setting_Meter_DateTime::btnWriteSystemDateClicked);
    connect(btn_write_zone, &QPushButton::clicked, this, &Widget_Setting_Meter_DateTime::signal_write_time_zone);
    connect(btn_write_summer, &QPushButton::clicked, this,
            &Widget_Setting_Meter_DateTime::signal_write_enable_summer_time);
    set_version_communication_soft(Version_Communication_Soft());
}

// Takes the digits over without a conversion: 02:30 in any zone stays 02:30 in the editor. An
// invalid date-time leaves the editor as it was.
void Widget_Setting_Meter_DateTime::set_date_time(const QDateTime &date_time)
{
    if (date_time.isValid())
        editor->setDateTime(QDateTime(date_time.date(), date_time.time(), Qt::UTC));
}

// The editor's digits are relabelled, not converted: 14:00 in the editor becomes 14:00 local time.
// A time that the computer's zone skips has no exact local form; wall_date_time() serves for that
// case.
QDateTime Widget_Setting_Meter_DateTime::get_date_time() const
{
    const QDateTime wall = editor->dateTime();
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}

QDateTime Widget_Setting_Meter_DateTime::wall_date_time() const
{
    return editor->dateTime();
}

void Widget_Setting_Meter_DateTime::set_time_zone(short minutes)
{
    // A zone the list does not hold (beyond 12 hours, or not in whole hours) leaves the list without a choice.
    const int index = minutes % 60 == 0 ? time_zone->findData(minutes / 60) : -1;
    // 180 minutes give hour 3 at row 15. 330 leaves a remainder of 30, and 840 gives hour 14,
    // which is not in the list; both end with index -1, which clears the choice, and the note then
    // shows the raw minutes.
    time_zone->setCurrentIndex(index);
    zone_note->setText(settings_ui::out_of_range_text() + QStringLiteral(": ") + QString::number(minutes));
    zone_note->setVisible(index < 0);
}

bool Widget_Setting_Meter_DateTime::time_zone_chosen() const
{
    return time_zone->currentIndex() >= 0;
}

// Without a choice the item data is empty and the result is 0, which looks the same as UTC. Ask
// time_zone_chosen() first. The extremes of the list give -720 and 720, well inside a short.
short Widget_Setting_Meter_DateTime::get_time_zone() const
{
    return short(time_zone->currentData().toInt() * 60);
}

void Widget_Setting_Meter_DateTime::set_enable_summer_time(bool on)
{
    summer_time->setChecked(on);
}

bool Widget_Setting_Meter_DateTime::get_enable_summer_time() const
{
    return summer_time->isChecked();
}

// Covers the zone list and the summer-time box besides the write buttons. The date editor and the
// read button have switches of their own, so a caller that locks the page has to use all three.
void Widget_Setting_Meter_DateTime::enable_btns_write_date(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(btn_write), static_cast<QWidget *>(btn_write_system),
                       static_cast<QWidget *>(time_zone), static_cast<QWidget *>(btn_write_zone),
                       static_cast<QWidget *>(summer_time), static_cast<QWidget *>(btn_write_summer)})
        w->setEnabled(on);
}

void Widget_Setting_Meter_DateTime::enable_date_time_editor(bool on)
{
    editor->setEnabled(on);
}

void Widget_Setting_Meter_DateTime::enable_btn_read(bool on)
{
    btn_read->setEnabled(on);
}

void Widget_Setting_Meter_DateTime::set_version_communication_soft(Version_Communication_Soft version)
{
    const bool shown = version >= Version_Communication_Soft{7, 6};
    summer_time->setVisible(shown);
    btn_write_summer->setVisible(shown);
}

// Stored for the system-time button alone; the zone list on the page is set separately by
// set_time_zone().
void Widget_Setting_Meter_DateTime::set_meter_time_zone_read(short minutes)
{
    meter_zone_known = true;
    meter_zone_minutes = minutes;
}

// Clearing the flag is enough, since the stored minutes are not used while it is false.
void Widget_Setting_Meter_DateTime::forget_meter_time_zone()
{
    meter_zone_known = false;
}

void Widget_Setting_Meter_DateTime::btnWriteSystemDateClicked()
{
    // With a zone of 180 minutes and 10:00 UTC, the sum is 13:00 labelled UTC, and set_date_time()
    // keeps those digits as the meter's wall time.
    if (meter_zone_known) {
        // The current instant on the meter's own wall clock, whatever the computer's zone.
        set_date_time(QDateTime::currentDateTimeUtc().addSecs(qint64(meter_zone_minutes) * 60));
    } else {
        // While the meter's zone is unknown, the computer's local time stands in for it.
        set_date_time(QDateTime::currentDateTime());
    }
    // This is the signal of the plain write button too, so both buttons share one path. The editor
    // has to be filled before it goes out.
    emit write_date_time();
}

// ============================================================================================== correction

Widget_Time_Correction::Widget_Time_Correction(QWidget *parent) : QWidget(parent)
{
    btn_read = settings_ui::button(tr("Считать"), this, "btn_read");
    correction = new QSpinBox(this);
    correction->setObjectName(QStringLiteral("correction"));
    // A correction outside this range, such as 70000, cannot be shown; kept_correction and its
    // note cover that case.
    correction->setRange(-60000, 60000);
    correction->setSingleStep(100);
    correction->setMinimumWidth(200);
    btn_write = settings_ui::button(tr("Записать"), this, "btn_write");

    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Поправка точности хода часов, мсек/сут"), this));
    auto *row = new QHBoxLayout;
    row->addWidget(btn_read);
    row->addWidget(correction);
    row->addWidget(btn_write);
    row->addWidget(settings_ui::keep_spin_box(kept_correction, correction, this, "note_correction"));
    row->addStretch();
    v->addLayout(row);
    v->addStretch();

    connect(btn_read, &QPushButton::clicked, this, &Widget_Time_Correction::read_time_correction);
    connect(btn_write, &QPushButton::clicked, this, &Widget_Time_Correction::write_time_correction);
}

void Widget_Time_Correction::set_time_correction(int ms_per_day)
{
    settings_ui::show_kept(correction, kept_correction, ms_per_day);
}

int Widget_Time_Correction::get_time_correction() const
{
    return int(kept_correction.value(correction->value()));
}

void Widget_Time_Correction::enable_btn_read(bool on)
{
    btn_read->setEnabled(on);
}

void Widget_Time_Correction::enable_btn_write(bool on)
{
    btn_write->setEnabled(on);
}

// Read-only rather than disabled, so that the value can still be selected and copied.
void Widget_Time_Correction::set_editable_spinbox_time_correction(bool editable)
{
    correction->setReadOnly(!editable);
}

// ============================================================================================== billing day

CalculationDateTimeWgt::CalculationDateTimeWgt(QWidget *parent) : QWidget(parent)
{
    // The two radio buttons exclude each other because they share this group box as their parent.
    choice = new QGroupBox(this);
    end_of_month = new QRadioButton(tr("Конец месяца"), choice);
    end_of_month->setObjectName(QStringLiteral("end_of_month"));
    end_of_month->setChecked(true);
    given_day = new QRadioButton(tr("Указанный день и час"), choice);
    given_day->setObjectName(QStringLiteral("given_day"));
    auto *choice_layout = new QVBoxLayout(choice);
    choice_layout->addWidget(end_of_month);
    choice_layout->addWidget(given_day);
    day = new QSpinBox(this);
    day->setObjectName(QStringLiteral("day"));
    // Day 28 is the last one that occurs in every month. With wrapping, a step up from 28 goes to
    // 1.
    day->setRange(1, 28);
    day->setWrapping(true);
    hour = new QSpinBox(this);
    hour->setObjectName(QStringLiteral("hour"));
    hour->setRange(0, 23);
    hour->setWrapping(true);
    btn_read = settings_ui::button(tr("Считать"), this, "btn_read");
    btn_write = settings_ui::button(tr("Записать"), this, "btn_write");

    auto *v = new QVBoxLayout(this);
    v->addWidget(settings_ui::title_label(tr("Расчетный день и час"), this));
    auto *row = new QHBoxLayout;
    row->addWidget(choice);
    row->addWidget(new QLabel(tr("День:"), this));
    row->addWidget(day);
    row->addWidget(new QLabel(tr("Час:"), this));
    row->addWidget(hour);
    row->addWidget(btn_read);
    row->addWidget(btn_write);
    QLabel *note = settings_ui::range_note(this, "note_billing");
    row->addWidget(note);
    // One kept value serves the three controls, because together they form a single number of
    // seconds. Following given_day covers both radio buttons, as one cannot change without the
    // other.
    kept = settings_ui::KeptValue(note);
    kept.follow(day, QOverload<int>::of(&QSpinBox::valueChanged));
    kept.follow(hour, QOverload<int>::of(&QSpinBox::valueChanged));
    kept.follow(given_day, &QRadioButton::toggled);
    row->addStretch();
    v->addLayout(row);
    v->addStretch();

    // The clicked signal comes from the user and not from setChecked(), so showing a value read
    // from the meter does not open the day and hour fields by itself.
    connect(end_of_month, &QRadioButton::clicked, this, &CalculationDateTimeWgt::radiobuttons_changed);
    connect(given_day, &QRadioButton::clicked, this, &CalculationDateTimeWgt::radiobuttons_changed);
    connect(day, QOverload<int>::of(&QSpinBox::valueChanged), this, &CalculationDateTimeWgt::spDate_changed);
    connect(btn_read, &QPushButton::clicked, this, &CalculationDateTimeWgt::sgn_read_calc_date_time);
    connect(btn_write, &QPushButton::clicked, this, &CalculationDateTimeWgt::sgn_write_calc_date_time);
    // The connections above act on later changes only, so the starting state is set by hand: day 1
    // moves the hour from 0 to 1, and the selected end of the month closes both fields.
    spDate_changed(day->value());
    radiobuttons_changed();
}

void CalculationDateTimeWgt::set_calculation_date_time(unsigned int seconds)
{
    if (seconds == 0) {
        end_of_month->setChecked(true);
        spDate_changed(day->value());
    } else {
        given_day->setChecked(true);
        // Days count from 0 in the seconds and from 1 on the page: 882000 is 10 whole days and
        // 18000 seconds, shown as day 11, hour 5. The limit of 28 is applied before the cast to
        // int.
        day->setValue(int(qMin<unsigned>(seconds / 86400 + 1, unsigned(day->maximum()))));
        // An unchanged day emits no valueChanged, hence the direct call. The hour range has to be
        // right before the hour is set: coming from day 1, hour 0 would otherwise be raised to 1.
        spDate_changed(day->value());
        hour->setValue(int((seconds % 86400) / 3600));
    }
    // Minutes and seconds, or a day past the 28th, cannot be shown: the meter's moment is kept unless edited.
    kept.read(seconds, shown_date_time());
}

unsigned int CalculationDateTimeWgt::get_calculation_date_time() const
{
    return unsigned(kept.value(shown_date_time()));
}

// Inverse of the split in set_calculation_date_time(): day 11, hour 5 gives 10 * 86400 + 5 * 3600
// = 882000.
unsigned int CalculationDateTimeWgt::shown_date_time() const
{
    if (end_of_month->isChecked())
        return 0;
    return unsigned(day->value() - 1) * 86400u + unsigned(hour->value()) * 3600u;
}

void CalculationDateTimeWgt::enable_writing(bool on)
{
    btn_write->setEnabled(on);
    choice->setEnabled(on);
    day->setEnabled(on);
    hour->setEnabled(on);
    // Enabling opened the day and hour whatever the choice; this closes them again when the end of
    // the month is selected.
    if (on)
        radiobuttons_changed();
}

void CalculationDateTimeWgt::enable_button_read(bool on)
{
    btn_read->setEnabled(on);
}

void CalculationDateTimeWgt::radiobuttons_changed()
{
    const bool given = given_day->isChecked();
    day->setEnabled(given);
    hour->setEnabled(given);
}

// Day 1 at hour 0 would be 0 seconds, the value that means the end of the month. The hour
// therefore starts at 1 on the first day and at 0 on the others.
void CalculationDateTimeWgt::spDate_changed(int d)
{
    if (d == 1) {
        if (hour->value() == 0)
            hour->setValue(1);
        hour->setRange(1, 23);
    } else {
        hour->setRange(0, 23);
    }
}
