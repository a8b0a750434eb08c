/*
 * Gives both phase types the same face over their pair of list editors. Calls go down: setters,
 * getters and button switches are forwarded straight to an editor, and the containers keep no copy
 * of the lists. Requests come up: the editors' read, write and check-box signals are re-emitted by
 * the container. The two classes share no base and differ in their editor types and in one extra
 * group of manual codes.
 */
#pragma once
// The automatic and the manual list editor of one meter phase type, side by side.

#include "display_list_editor.h"

#include <QHBoxLayout>
#include <QList>
#include <QVariant>
#include <QWidget>

// The manual list goes in as one list of variants but comes back in six groups. Nothing here joins
// them, so a caller that wants the whole manual list has to concatenate the groups itself.
class MainWidgetDisplayData_1f : public QWidget
{
    Q_OBJECT
public:
    explicit MainWidgetDisplayData_1f(QWidget *parent = nullptr);

    void set_auto_data(const QList<QVariant> &codes) { auto_wgt->set_data(codes); }
    void set_manual_data(const QList<QVariant> &codes) { manual_wgt->set_data(codes); }
    std::vector<OBIS> get_auto_data() const { return auto_wgt->get_data(); }
    std::vector<OBIS> get_manual_data_obis_info() const { return manual_wgt->get_data_obis_info(); }
    std::vector<OBIS> get_manual_data_obis_energy_use() const { return manual_wgt->get_data_obis_energy_use(); }
    std::vector<OBIS> get_manual_data_obis_electric_grid_common() const
    {
        return manual_wgt->get_data_obis_electric_grid_common();
    }
    std::vector<OBIS> get_manual_data_obis_date_time() const { return manual_wgt->get_data_obis_date_time(); }
    std::vector<OBIS> get_manual_data_obis_quality_pages() const { return manual_wgt->get_data_obis_quality_pages(); }
    std::vector<OBIS> get_manual_data_obis_consumed_power() const { return manual_wgt->get_data_obis_consumed_power(); }
    void clear_auto_data() { auto_wgt->clear_all_checkboxes(); }
    void clear_manual_data() { manual_wgt->clear_all_checkboxes(); }
    // Both editors are switched together; a caller that needs them in different states has to go
    // through auto_editor() and manual_editor().
    void enable_btns_read(bool on)
    {
        auto_wgt->enable_btn_read(on);
        manual_wgt->enable_btn_read(on);
    }
    void enable_btns_write(bool on)
    {
        auto_wgt->enable_btn_write(on);
        manual_wgt->enable_btn_write(on);
    }
    DisplayDataAutoWgt_1f *auto_editor() const { return auto_wgt; }
    DisplayDataManualWgt_1f *manual_editor() const { return manual_wgt; }

signals:
    // wire_and_lay_out() connects these by name from a template, so both containers must declare
    // all five under the same names or it stops compiling. check_box_changed() does not tell which
    // editor it came from.
    void read_display_auto();
    void read_display_manual();
    void write_display_auto();
    void write_display_manual();
    void check_box_changed();

private:
    void create_widgets();

    // Set in create_widgets(), which the constructor calls, so the forwarding methods need no null
    // check. Qt's parent link deletes the editors with the container.
    DisplayDataAutoWgt_1f *auto_wgt = nullptr;
    DisplayDataManualWgt_1f *manual_wgt = nullptr;
};

class MainWidgetDisplayData_3f : public QWidget
{
    Q_OBJECT
public:
    explicit MainWidgetDisplayData_3f(QWidget *parent = nullptr);

    void set_auto_data(const QList<QVariant> &codes) { auto_wgt->set_data(codes); }
    void set_manual_data(const QList<QVariant> &codes) { manual_wgt->set_data(codes); }
    std::vector<OBIS> get_auto_data() const { return auto_wgt->get_data(); }
    std::vector<OBIS> get_manual_data_obis_info() const { return manual_wgt->get_data_obis_info(); }
    std::vector<OBIS> get_manual_data_obis_energy_use() const { return manual_wgt->get_data_obis_energy_use(); }
    std::vector<OBIS> get_manual_data_obis_electric_grid_common() const
    {
        return manual_wgt->get_data_obis_electric_grid_common();
    }
    // The group without a single-phase counterpart; code that collects the three-phase manual list
    // must ask for it too, or those codes are missing from a saved preset.
    std::vector<OBIS> get_manual_data_obis_electric_grid_phase() const
    {
        return manual_wgt->get_data_obis_electric_grid_phase();
    }
    std::vector<OBIS> get_manual_data_obis_date_time() const { return manual_wgt->get_data_obis_date_time(); }
    std::vector<OBIS> get_manual_data_obis_quality_pages() const { return manual_wgt->get_data_obis_quality_pages(); }
    std::vector<OBIS> get_manual_data_obis_consumed_power() const { return manual_wgt->get_data_obis_consumed_power(); }
    void clear_auto_data() { auto_wgt->clear_all_checkboxes(); }
    void clear_manual_data() { manual_wgt->clear_all_checkboxes(); }
    void enable_btns_read(bool on)
    {
        auto_wgt->enable_btn_read(on);
        manual_wgt->enable_btn_read(on);
    }
    void enable_btns_write(bool on)
    {
        auto_wgt->enable_btn_write(on);
        manual_wgt->enable_btn_write(on);
    }
    DisplayDataAutoWgt_3f *auto_editor() const { return auto_wgt; }
    DisplayDataManualWgt_3f *manual_editor() const { return manual_wgt; }

signals:
    void read_display_auto();
    void read_display_manual();
    void write_display_auto();
    void write_display_manual();
    void check_box_changed();

private:
    void create_widgets();

    DisplayDataAutoWgt_3f *auto_wgt = nullptr;
    DisplayDataManualWgt_3f *manual_wgt = nullptr;
};
