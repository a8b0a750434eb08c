/*
 * Keeps the container of the current meter type on top of the stack and links it to the preset
 * box. To save a preset the box asks with a signal, and the slot here gathers the lists as texts
 * and hands them back with a direct call; applying runs the other way, from the box into the
 * editors. The meter type picks the branch in these paths, so set_current_meter_type() has to run
 * first: with an unknown type no list is collected, applied or written. The editors' requests are
 * only relayed, under names that carry the phase type.
 */
#include "main_widget_display_data_wgt.h"

#include "core/message_boxes.h"
#include "core/page_layout.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

MainWidgetDisplayDataWgt::MainWidgetDisplayDataWgt(QWidget *parent) : QWidget(parent)
{
    using P = MainWidgetDisplayDataWgt;
    display_1f = new MainWidgetDisplayData_1f(this);
    connect(display_1f, &MainWidgetDisplayData_1f::read_display_auto, this, &P::read_display_auto_1f);
    connect(display_1f, &MainWidgetDisplayData_1f::write_display_auto, this, &P::write_display_auto_1f);
    connect(display_1f, &MainWidgetDisplayData_1f::read_display_manual, this, &P::read_display_manual_1f);
    connect(display_1f, &MainWidgetDisplayData_1f::write_display_manual, this, &P::write_display_manual_1f);
    display_3f = new MainWidgetDisplayData_3f(this);
    connect(display_3f, &MainWidgetDisplayData_3f::read_display_auto, this, &P::read_display_auto_3f);
    connect(display_3f, &MainWidgetDisplayData_3f::write_display_auto, this, &P::write_display_auto_3f);
    connect(display_3f, &MainWidgetDisplayData_3f::read_display_manual, this, &P::read_display_manual_3f);
    connect(display_3f, &MainWidgetDisplayData_3f::write_display_manual, this, &P::write_display_manual_3f);

    stacked = new QStackedWidget(this);
    // QStackedWidget makes the first page added the current one, so the three-phase lists show
    // until a meter type is set.
    stacked->addWidget(display_3f);
    stacked->addWidget(display_1f);

    presets_wgt = new DisplayPresetsWgt(this);
    // Direct connections run the slot before the emit returns, so set_data_preset() has already
    // been called when the box continues after need_preset_data(). A queued slot would deliver the
    // lists too late for that.
    connect(presets_wgt, &DisplayPresetsWgt::need_preset_data, this, &P::set_data_for_preset, Qt::DirectConnection);
    connect(presets_wgt, &DisplayPresetsWgt::apply_preset_data, this, &P::apply_preset_data, Qt::DirectConnection);
    connect(presets_wgt, &DisplayPresetsWgt::write_all, this, &P::write_all, Qt::DirectConnection);
    connect(display_3f, &MainWidgetDisplayData_3f::check_box_changed, presets_wgt,
            &DisplayPresetsWgt::any_checkbox_changed, Qt::DirectConnection);
    connect(display_1f, &MainWidgetDisplayData_1f::check_box_changed, presets_wgt,
            &DisplayPresetsWgt::any_checkbox_changed, Qt::DirectConnection);

    // The lists over the presets: the page stays as narrow as its widest list.
    follow_current_page(stacked);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(stacked, 10);
    layout->addWidget(presets_wgt, 1);
}

void MainWidgetDisplayDataWgt::set_current_meter_type(Meter_type type)
{
    meter_type = type;
    presets_wgt->set_meter_type(type);
    show_display_data_widget();
}

void MainWidgetDisplayDataWgt::enable_btns_write1f(bool on)
{
    // Remembered even while this container is hidden: a later page switch reads the flag to set
    // the box's button.
    write_allowed_1f = on;
    display_1f->enable_btns_write(on);
    follow_write_buttons();
}

void MainWidgetDisplayDataWgt::enable_btns_write3f(bool on)
{
    write_allowed_3f = on;
    display_3f->enable_btns_write(on);
    follow_write_buttons();
}

void MainWidgetDisplayDataWgt::follow_write_buttons()
{
    // The page on top decides, not meter_type. After an unknown type the stack keeps its earlier
    // page, and that page's flag still counts.
    presets_wgt->enable_write_all(stacked->currentWidget() == display_1f ? write_allowed_1f : write_allowed_3f);
}

void MainWidgetDisplayDataWgt::show_display_data_widget()
{
    switch (meter_type) {
    case METER_TYPE_1PH:
        stacked->setCurrentWidget(display_1f);
        break;
    case METER_TYPE_3PH:
        stacked->setCurrentWidget(display_3f);
        break;
    case METER_TYPE_UNKNOWN:
        MessageBoxes::critical(nullptr, tr("Ошибка"), tr("Неизвестный тип ПУ"));
        break;
    default:
        break;
    }
    follow_write_buttons();
}

void MainWidgetDisplayDataWgt::write_all()
{
    if (meter_type == METER_TYPE_1PH)
        emit write_all_1f();
    else if (meter_type == METER_TYPE_3PH)
        emit write_all_3f();
}

void MainWidgetDisplayDataWgt::check_equals_presets()
{
    presets_wgt->check_equal_preset();
}

QList<QVariant> MainWidgetDisplayDataWgt::convert_obises_to_variant_list(const std::vector<OBIS> &codes)
{
    QList<QVariant> out;
    for (const OBIS &code : codes)
        out.append(get_string_OBIS_from_byte_array(get_array_OBIS_from_OBIS(code).toHex()));
    return out;
}

void MainWidgetDisplayDataWgt::set_data_for_preset()
{
    QMap<QString, QVariant> data;
    // Appending a QList to a QList adds its elements, so the manual list stays flat instead of
    // becoming a list of groups: two info codes and one energy code give three entries.
    const auto append = [](QList<QVariant> &to, const std::vector<OBIS> &codes) {
        to.append(convert_obises_to_variant_list(codes));
    };
    if (meter_type == METER_TYPE_1PH) {
        QList<QVariant> manual;
        // The order of these calls is the order of the codes in the preset data, so moving one
        // makes new data differ in order from presets saved earlier.
        append(manual, get_manual_data_obis_info1f());
        append(manual, get_manual_data_obis_energy_use1f());
        append(manual, get_manual_data_obis_electric_grid_common1f());
        append(manual, get_manual_data_obis_date_time1f());
        append(manual, get_manual_data_obis_quality_pages1f());
        append(manual, get_manual_data_obis_consumed_power1f());
        data.insert("auto", convert_obises_to_variant_list(get_auto_data1f()));
        data.insert("manual", manual);
    } else if (meter_type == METER_TYPE_3PH) {
        QList<QVariant> manual;
        append(manual, get_manual_data_obis_info3f());
        append(manual, get_manual_data_obis_energy_use3f());
        append(manual, get_manual_data_obis_electric_grid_common3f());
        append(manual, get_manual_data_obis_electric_grid_phase3f());
        append(manual, get_manual_data_obis_date_time3f());
        append(manual, get_manual_data_obis_quality_pages3f());
        append(manual, get_manual_data_obis_consumed_power3f());
        data.insert("auto", convert_obises_to_variant_list(get_auto_data3f()));
        data.insert("manual", manual);
    }
    // The box gets an answer for an unknown type as well: an empty map stored under that type.
    TypedDisplayPresetData typed;
    typed.insert(meter_type, data);
    presets_wgt->set_data_preset(typed);
}

// A missing key gives an invalid QVariant, whose toList() is empty. A preset without one of the
// two lists therefore passes an empty list to that editor instead of skipping it.
void MainWidgetDisplayDataWgt::apply_preset_data(QMap<QString, QVariant> const &data)
{
    if (meter_type == METER_TYPE_1PH) {
        set_auto_data1f(data.value("auto").toList());
        set_manual_data1f(data.value("manual").toList());
    } else if (meter_type == METER_TYPE_3PH) {
        set_auto_data3f(data.value("auto").toList());
        set_manual_data3f(data.value("manual").toList());
    }
}
