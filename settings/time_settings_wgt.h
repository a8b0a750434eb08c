#pragma once
// Pages of the meter's time keeping: its clock, time zone and summer-time switch, and its clock-rate correction.

#include "core/common_functions.h"
#include "settings/settings_page_helpers.h"

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;
class QSpinBox;

class Widget_Setting_Meter_DateTime : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Setting_Meter_DateTime(QWidget *parent = nullptr);

    // The editor's wall time: set from a date-time's date and time whatever its zone; given back as local time.
    void set_date_time(const QDateTime &date_time);
    QDateTime get_date_time() const;
    // The editor's wall time as UTC: valid also where the computer's zone skips it (spring forward).
    QDateTime wall_date_time() const;
    // Minutes east of UTC; the page offers whole hours.
    void set_time_zone(short minutes);
    short get_time_zone() const;
    // False while the list shows no zone (the meter's zone is not in it).
    bool time_zone_chosen() const;
    void set_enable_summer_time(bool on);
    bool get_enable_summer_time() const;
    void enable_btns_write_date(bool on);
    void enable_date_time_editor(bool on);
    void enable_btn_read(bool on);
    // The summer-time controls from communication firmware 7.6.
    void set_version_communication_soft(Version_Communication_Soft version);
    // The meter's time zone (minutes east of UTC) as read on this association, and its end: a new association, a
    // lost link, or a zone written since. While it is known, the system time is written as the meter's wall time.
    void set_meter_time_zone_read(short minutes);
    void forget_meter_time_zone();

public slots:
    void btnWriteSystemDateClicked();

signals:
    void signal_read_data();
    void write_date_time();
    void signal_write_time_zone();
    void signal_write_enable_summer_time();

private:
    QPushButton *btn_read;
    QDateTimeEdit *editor;
    QPushButton *btn_write;
    QPushButton *btn_write_system;
    QComboBox *time_zone;
    QLabel *zone_note = nullptr;
    QPushButton *btn_write_zone;
    QCheckBox *summer_time;
    QPushButton *btn_write_summer;
    bool meter_zone_known = false;
    short meter_zone_minutes = 0;
};

class Widget_Time_Correction : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Time_Correction(QWidget *parent = nullptr);

    void set_time_correction(int ms_per_day);
    int get_time_correction() const;
    void enable_btn_read(bool on);
    void enable_btn_write(bool on);
    void set_editable_spinbox_time_correction(bool editable);

signals:
    void read_time_correction();
    void write_time_correction();

private:
    QPushButton *btn_read;
    QSpinBox *correction;
    settings_ui::KeptValue kept_correction;
    QPushButton *btn_write;
};

class CalculationDateTimeWgt : public QWidget
{
    Q_OBJECT
public:
    explicit CalculationDateTimeWgt(QWidget *parent = nullptr);

    // Seconds from the start of the month; 0 is the end of the month.
    void set_calculation_date_time(unsigned int seconds);
    unsigned int get_calculation_date_time() const;
    void enable_writing(bool on);
    void enable_button_read(bool on);

private slots:
    void radiobuttons_changed();
    void spDate_changed(int day);

signals:
    void sgn_read_calc_date_time();
    void sgn_write_calc_date_time();

private:
    class QRadioButton *end_of_month;
    class QRadioButton *given_day;
    class QGroupBox *choice;
    QSpinBox *day;
    QSpinBox *hour;
    QPushButton *btn_read;
    QPushButton *btn_write;
    settings_ui::KeptValue kept;

    unsigned int shown_date_time() const;
};
