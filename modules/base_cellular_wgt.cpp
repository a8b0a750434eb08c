/*
 * Passes values read from the meter to the shared field record and the relay box, and builds the
 * record to write from that field record alone. `gate` stays null until build_gate() runs; until
 * then the calls that concern it do nothing or answer 0 or false. A panel builds its fields and
 * the relay box before place_form(), because the layout takes in only what exists at that moment.
 * The antenna and SIM rules compare against the firmware version held by the base class, so that
 * version has to be stored first.
 */
#include "modules/base_cellular_wgt.h"

#include "modules/heartbeat_group.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

BaseCellularWgt::BaseCellularWgt(QWidget *parent) : BaseExternalWgt(parent) {}

Settings_External_Module BaseCellularWgt::get_2g_settings() const
{
    // The relay rate and frequency are not part of this record; callers read them through their
    // own getters.
    Settings_External_Module s;
    fields.put_into(s);
    return s;
}

void BaseCellularWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
}

void BaseCellularWgt::set_active_SIM(SIM_Active sim)
{
    fields.set_active_SIM(sim);
}

void BaseCellularWgt::set_SIM_auth_type_SideSIM(SIM_Authorization_Type auth)
{
    if (fields.auth)
        select_value(fields.auth, int(auth));
}

void BaseCellularWgt::set_antenna_type(SIM_Antenna_type antenna)
{
    if (fields.antenna && version_at_least(7, 5))
        select_value(fields.antenna, int(antenna));
}

void BaseCellularWgt::set_heartbeat_interval(unsigned short minutes)
{
    if (fields.heartbeat)
        fields.heartbeat->set_heartbeat_interval(minutes);
}

void BaseCellularWgt::set_connection_rate_short(unsigned char code)
{
    if (gate)
        gate->set_connection_rate_short(code);
}

void BaseCellularWgt::set_UL_frequency(unsigned int hz)
{
    if (gate)
        gate->set_UL_frequency(hz);
}

unsigned char BaseCellularWgt::get_connection_rate_short() const
{
    // 0 also stands for a panel without a relay box;
    // is_need_write_connection_rate_short_UL_frequency() is false in that case.
    return gate ? gate->get_connection_rate_short() : 0;
}

unsigned int BaseCellularWgt::get_UL_frequency() const
{
    return gate ? gate->get_UL_frequency() : 0;
}

bool BaseCellularWgt::is_need_write_connection_rate_short_UL_frequency() const
{
    return gate && gate->is_need_write_connection_rate_short_UL_frequency();
}

void BaseCellularWgt::set_freq_range_country(FrequencyRangeCountry plan)
{
    if (gate)
        gate->set_FrequencyRangeCountry(plan);
}

void BaseCellularWgt::set_checked_checkbox_NBFi_Gate()
{
    if (gate)
        gate->set_checked_checkbox();
}

void BaseCellularWgt::clear_data()
{
    fields.clear();
}

void BaseCellularWgt::enable_combo_SIM(bool on)
{
    if (fields.sim)
        fields.sim->setEnabled(on);
}

void BaseCellularWgt::enable_Address_Port_elements(bool on)
{
    fields.enable_server(on);
}

void BaseCellularWgt::enable_heartbeat_interval(bool on)
{
    if (fields.heartbeat)
        fields.heartbeat->enable_heartbeat_interval(on);
}

void BaseCellularWgt::show_nbfi_gate_widget()
{
    if (gate)
        gate->setVisible(true);
}

void BaseCellularWgt::hide_nbfi_gate_widget()
{
    if (gate)
        gate->setVisible(false);
}

void BaseCellularWgt::build_gate()
{
    // The panel is the parent and so deletes the box. The box enters the layout only if
    // place_form() runs after this.
    gate = new NBFiGateSettingsWgt(tr("Параметры ретрансляции NB-Fi"), tr("Скорость приема"), tr("Частота приема"),
                                   this);
    gate->setObjectName(QStringLiteral("gateBox"));
}

void BaseCellularWgt::enable_combo_SIM_by_firmware(bool on)
{
    // Both conditions must hold: with firmware 6.1 the list is disabled even when `on` is true.
    enable_combo_SIM(on && version_at_least(6, 2));
}

void BaseCellularWgt::set_heartbeat_row_visible(bool on)
{
    if (fields.heartbeat)
        fields.heartbeat->set_row_visible(on);
}

void BaseCellularWgt::place_form(QFormLayout *form)
{
    // Creating the layout with `this` installs it on the panel, which can have only one, so this
    // runs once per panel.
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(form);
    if (gate) {
        auto *gate_column = new QVBoxLayout;
        gate_column->addWidget(gate);
        // The stretch below the box keeps it at the top when the form is taller.
        gate_column->addStretch();
        outer->addLayout(gate_column);
    }
    outer->addStretch();
    // The notes come last because each one is placed by searching `outer` for the form that holds
    // its list, so the form must already be inside it.
    fields.place_notes(outer);
}

void BaseCellularWgt::set_tab_chain(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *w : widgets) {
        // The first widget has no predecessor. For A, B, C the calls are (A, B) and then (B, C).
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}
