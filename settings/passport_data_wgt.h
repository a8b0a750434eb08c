/*
 * Two settings pages trade values with their owner through setters, getters and signals. The write
 * signals carry no arguments, so whoever handles one has to fetch the numbers from the getters.
 * The first page has separate signals for the transformer ratios and the maximum current, the
 * second a single one for its two thresholds. Each spin box has a KeptValue member of its own.
 */
#pragma once
// Passport page (transformer ratios, nominal and maximum current) and differential-current page.

#include "settings/settings_page_helpers.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class PassportDataWgt : public QWidget
{
    Q_OBJECT
public:
    explicit PassportDataWgt(QWidget *parent = nullptr);

    void set_coeff_transform_i(unsigned short value);
    void set_coeff_transform_u(unsigned short value);
    unsigned short get_coeff_transform_i() const;
    unsigned short get_coeff_transform_u() const;
    // Set only: the nominal current has no getter and no write signal, unlike the maximum current
    // below.
    void set_nominal_current(unsigned short value);
    void set_max_current(int value);
    int get_max_current() const;
    void enable_coeff_transform(bool on);
    void enable_write_current_params(bool on);
    void show_currents_params(bool on);

signals:
    void write_coeff_transform();
    void write_max_current();

private:
    QLabel *currents_heading;
    QLabel *nominal_label;
    QLabel *max_label;
    QLineEdit *nominal;
    QSpinBox *max_current;
    // The meter's values where the spin boxes cannot show them.
    settings_ui::KeptValue kept_max;
    settings_ui::KeptValue kept_ratio_i;
    settings_ui::KeptValue kept_ratio_u;
    QPushButton *btn_write_max;
    QSpinBox *ratio_i;
    QSpinBox *ratio_u;
    QPushButton *btn_write_ratios;
};

class DifferentialCurrentParamsWgt : public QWidget
{
    Q_OBJECT
public:
    explicit DifferentialCurrentParamsWgt(QWidget *parent = nullptr);

    // This value and the percent current below have setters only. Just the two thresholds can be
    // read back for writing.
    void set_diff_current_curr_value(int value);
    void set_diff_current_percent_current(int value);
    void set_diff_current_percent_threshold(int value);
    void set_diff_current_percent_threshold_by_time(int seconds);
    int get_diff_current_percent_threshold() const;
    int get_diff_current_percent_threshold_by_time() const;
    void enable_writing(bool on);

signals:
    // One signal covers both the threshold and its time, so a handler should read both getters.
    void write_diff_current_params();

private:
    QLineEdit *current_ma;
    QLineEdit *current_percent;
    QSpinBox *threshold;
    QSpinBox *threshold_time;
    // The meter's values where the spin boxes cannot show them.
    settings_ui::KeptValue kept_threshold;
    settings_ui::KeptValue kept_threshold_time;
    QPushButton *btn_write;
};
