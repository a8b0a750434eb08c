#pragma once
// Display page of the settings tab: which values the meter's display scrolls through by itself (automatic list) and
// which it shows on a button press (manual list), one container per phase type in a stack, and the preset box. The
// page never talks to the meter: its editors' read and write requests go to the host as signals, and the host pulls
// and pushes the lists through the getters and setters below.

#include "core/common_functions.h"
#include "display_presets_wgt.h"
#include "main_widget_display_data.h"

#include <QList>
#include <QMap>
#include <QVariant>
#include <QWidget>

#include <vector>

class QStackedWidget;

class MainWidgetDisplayDataWgt : public QWidget
{
    Q_OBJECT
public:
    explicit MainWidgetDisplayDataWgt(QWidget *parent = nullptr);

    void set_current_meter_type(Meter_type type);
    Meter_type current_meter_type() const { return meter_type; }

    void set_auto_data1f(const QList<QVariant> &codes) { display_1f->set_auto_data(codes); }
    void set_auto_data3f(const QList<QVariant> &codes) { display_3f->set_auto_data(codes); }
    void set_manual_data1f(const QList<QVariant> &codes) { display_1f->set_manual_data(codes); }
    void set_manual_data3f(const QList<QVariant> &codes) { display_3f->set_manual_data(codes); }

    std::vector<OBIS> get_auto_data1f() const { return display_1f->get_auto_data(); }
    std::vector<OBIS> get_auto_data3f() const { return display_3f->get_auto_data(); }
    std::vector<OBIS> get_manual_data_obis_info1f() const { return display_1f->get_manual_data_obis_info(); }
    std::vector<OBIS> get_manual_data_obis_energy_use1f() const
    {
        return display_1f->get_manual_data_obis_energy_use();
    }
    std::vector<OBIS> get_manual_data_obis_electric_grid_common1f() const
    {
        return display_1f->get_manual_data_obis_electric_grid_common();
    }
    std::vector<OBIS> get_manual_data_obis_date_time1f() const { return display_1f->get_manual_data_obis_date_time(); }
    std::vector<OBIS> get_manual_data_obis_quality_pages1f() const
    {
        return display_1f->get_manual_data_obis_quality_pages();
    }
    std::vector<OBIS> get_manual_data_obis_consumed_power1f() const
    {
        return display_1f->get_manual_data_obis_consumed_power();
    }
    std::vector<OBIS> get_manual_data_obis_info3f() const { return display_3f->get_manual_data_obis_info(); }
    std::vector<OBIS> get_manual_data_obis_energy_use3f() const
    {
        return display_3f->get_manual_data_obis_energy_use();
    }
    std::vector<OBIS> get_manual_data_obis_electric_grid_common3f() const
    {
        return display_3f->get_manual_data_obis_electric_grid_common();
    }
    std::vector<OBIS> get_manual_data_obis_electric_grid_phase3f() const
    {
        return display_3f->get_manual_data_obis_electric_grid_phase();
    }
    std::vector<OBIS> get_manual_data_obis_date_time3f() const { return display_3f->get_manual_data_obis_date_time(); }
    std::vector<OBIS> get_manual_data_obis_quality_pages3f() const
    {
        return display_3f->get_manual_data_obis_quality_pages();
    }
    std::vector<OBIS> get_manual_data_obis_consumed_power3f() const
    {
        return display_3f->get_manual_data_obis_consumed_power();
    }

    void clear_auto_data1f() { display_1f->clear_auto_data(); }
    void clear_auto_data3f() { display_3f->clear_auto_data(); }
    void clear_manual_data1f() { display_1f->clear_manual_data(); }
    void clear_manual_data3f() { display_3f->clear_manual_data(); }
    void enable_btns_read1f(bool on) { display_1f->enable_btns_read(on); }
    void enable_btns_read3f(bool on) { display_3f->enable_btns_read(on); }
    // The write buttons of a phase type's lists; "Записать все" of the presets follows those of the lists shown.
    void enable_btns_write1f(bool on);
    void enable_btns_write3f(bool on);
    // Marks the presets equal to the lists just read.
    void check_equals_presets();

    // Dotted decimal texts ("1.0.1.8.0.255"), one per code, in vector order.
    static QList<QVariant> convert_obises_to_variant_list(const std::vector<OBIS> &codes);

    MainWidgetDisplayData_1f *container_1f() const { return display_1f; }
    MainWidgetDisplayData_3f *container_3f() const { return display_3f; }
    QStackedWidget *stack() const { return stacked; }
    DisplayPresetsWgt *presets() const { return presets_wgt; }

signals:
    void read_display_auto_1f();
    void write_display_auto_1f();
    void read_display_manual_1f();
    void write_display_manual_1f();
    void read_display_auto_3f();
    void write_display_auto_3f();
    void read_display_manual_3f();
    void write_display_manual_3f();
    void write_all_1f();
    void write_all_3f();

public slots:
    void set_data_for_preset();
    void apply_preset_data(QMap<QString, QVariant> const &data);
    void write_all();

private:
    void show_display_data_widget();
    // "Записать все" writes the lists shown: it may be clicked only while their own write buttons may.
    void follow_write_buttons();

    QStackedWidget *stacked = nullptr;
    MainWidgetDisplayData_1f *display_1f = nullptr;
    MainWidgetDisplayData_3f *display_3f = nullptr;
    Meter_type meter_type = METER_TYPE_UNKNOWN;
    DisplayPresetsWgt *presets_wgt = nullptr;
    bool write_allowed_1f = true;
    bool write_allowed_3f = true;
};
