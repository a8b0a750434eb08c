#pragma once
// The common body of the four display list editors: a read and a write button, a select-all box and one box per
// code, grouped as the list is grouped on the wire. The ticks are the data.

#include "display_codes.h"

#include <QGroupBox>
#include <QList>
#include <QVariant>

#include <vector>

class QCheckBox;
class QPushButton;

class DisplayListEditor : public QGroupBox
{
    Q_OBJECT
public:
    // Ticks exactly the boxes whose code text is in the list; emits no check_box_changed meanwhile.
    void set_data(const QList<QVariant> &codes);
    void clear_all_checkboxes();
    void enable_btn_read(bool on);
    // The write button, the select-all box and every code box together.
    void enable_btn_write(bool on);

    // Ticked codes of one group (or of every group): those of the last list set keep its order, codes ticked since
    // follow in box order.
    std::vector<OBIS> group_data(int group) const;
    std::vector<OBIS> all_data() const;

signals:
    void check_box_changed();
    void read_clicked();
    void write_clicked();

protected:
    DisplayListEditor(const QString &title, const std::vector<DisplayCodeGroup> &groups, bool buttons_left,
                      const char *context, QWidget *parent);

public slots:
    void btnReadClicked();
    void btnWriteClicked();
    void ch_select_all_state_changed(int state);
    void check_box_state_changed(int state);

private:
    void create_buttons();
    void create_checkboxes(const std::vector<DisplayCodeGroup> &groups, const char *context);
    void connect_all_checkboxes();
    void disconnect_all_checkboxes();
    void set_fonts();
    void enable_checkboxes(bool on);
    void check_all_checkboxes(bool on);
    void lay_out(bool buttons_left);

    QPushButton *btn_read = nullptr;
    QPushButton *btn_write = nullptr;
    std::vector<std::vector<QCheckBox *>> boxes; // by group, in box order
    std::vector<std::vector<OBIS>> codes;        // the same shape as boxes
    QCheckBox *ch_select_all = nullptr;
    std::vector<OBIS> set_order; // the codes of the last list set, in its order
};

class DisplayDataAutoWgt_1f : public DisplayListEditor
{
    Q_OBJECT
public:
    explicit DisplayDataAutoWgt_1f(QWidget *parent = nullptr);
    std::vector<OBIS> get_data() const { return all_data(); }
signals:
    void read_display_auto();
    void write_display_auto();
};

class DisplayDataAutoWgt_3f : public DisplayListEditor
{
    Q_OBJECT
public:
    explicit DisplayDataAutoWgt_3f(QWidget *parent = nullptr);
    std::vector<OBIS> get_data() const { return all_data(); }
signals:
    void read_display_auto();
    void write_display_auto();
};

class DisplayDataManualWgt_1f : public DisplayListEditor
{
    Q_OBJECT
public:
    explicit DisplayDataManualWgt_1f(QWidget *parent = nullptr);
    std::vector<OBIS> get_data_obis_info() const { return group_data(0); }
    std::vector<OBIS> get_data_obis_energy_use() const { return group_data(1); }
    std::vector<OBIS> get_data_obis_electric_grid_common() const { return group_data(2); }
    std::vector<OBIS> get_data_obis_date_time() const { return group_data(3); }
    std::vector<OBIS> get_data_obis_quality_pages() const { return group_data(4); }
    std::vector<OBIS> get_data_obis_consumed_power() const { return group_data(5); }
signals:
    void read_display_manual();
    void write_display_manual();
};

class DisplayDataManualWgt_3f : public DisplayListEditor
{
    Q_OBJECT
public:
    explicit DisplayDataManualWgt_3f(QWidget *parent = nullptr);
    std::vector<OBIS> get_data_obis_info() const { return group_data(0); }
    std::vector<OBIS> get_data_obis_energy_use() const { return group_data(1); }
    std::vector<OBIS> get_data_obis_electric_grid_common() const { return group_data(2); }
    std::vector<OBIS> get_data_obis_electric_grid_phase() const { return group_data(3); }
    std::vector<OBIS> get_data_obis_date_time() const { return group_data(4); }
    std::vector<OBIS> get_data_obis_quality_pages() const { return group_data(5); }
    std::vector<OBIS> get_data_obis_consumed_power() const { return group_data(6); }
signals:
    void read_display_manual();
    void write_display_manual();
};
