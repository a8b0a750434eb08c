/*
 * Builds the form of a 4G/2G module with NB-Fi and fits its rows to the communication firmware.
 * The constructor creates every row, and set_version_communication_soft then shows or hides the
 * optional ones together with their labels, which is why three labels are kept as members. Hidden
 * widgets still exist, so records can be shown before or after the version is set.
 */
#include "modules/external_module_4g2g_nbfi_wgt.h"

#include "modules/heartbeat_group.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>

ExternalModule4G_2G_NBFiWgt::ExternalModule4G_2G_NBFiWgt(QWidget *parent) : BaseCellularWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_server(this, no_spaces_validator);
    fields.build_nbfi_mode(this);
    fields.build_auth(this);
    fields.build_sim(this);
    fields.build_network_4g2g(this);
    fields.build_heartbeat(this);
    fields.build_antenna(this);
    build_gate();

    // These labels are made by hand because set_row_visible needs the label as well as the field;
    // rows that stay visible pass only a text.
    lbl_auth = row_label(tr("Тип авторизации"), "lblAuth");
    lbl_network = row_label(tr("Выбор сети"), "lblNetwork");
    lbl_antenna = row_label(tr("Тип антенны"), "lblAntenna");

    auto *form = new QFormLayout;
    fields.add_access_point_rows(form);
    fields.add_server_rows(form);
    form->addRow(tr("Режим обмена"), fields.nbfi_mode);
    form->addRow(lbl_auth, fields.auth);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    form->addRow(lbl_network, fields.network_4g2g);
    form->addRow(fields.heartbeat->label(), fields.heartbeat);
    form->addRow(lbl_antenna, fields.antenna);
    place_form(form);
    set_tab_chain({fields.apn, fields.login, fields.password, fields.server, fields.port, fields.nbfi_mode,
                   fields.auth, fields.sim, fields.network_4g2g, fields.heartbeat->default_box(),
                   fields.heartbeat->edit(), gate, fields.antenna});

    fields.heartbeat->default_box()->setChecked(true);
}

void ExternalModule4G_2G_NBFiWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
    // Without this test an absent period would have to be replaced by some number; skipping it
    // keeps what the row already shows.
    if (s.heartbeat_interval)
        set_heartbeat_interval(*s.heartbeat_interval);
}

void ExternalModule4G_2G_NBFiWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    // The base class takes the version first, and the checks below then ask about it. With 6.9,
    // for example, authentication and heartbeat appear, while the network, antenna and relay box
    // stay hidden.
    BaseExternalWgt::set_version_communication_soft(version);
    set_row_visible(lbl_auth, fields.auth, version_at_least(6, 7));
    set_heartbeat_row_visible(version_at_least(6, 9));
    set_row_visible(lbl_network, fields.network_4g2g, network_choice_supported());
    set_row_visible(lbl_antenna, fields.antenna, version_at_least(7, 5));
    if (version_at_least(7, 7))
        show_nbfi_gate_widget();
    else
        hide_nbfi_gate_widget();
}

void ExternalModule4G_2G_NBFiWgt::set_choosed_network_type_for_4g_2G_NBFi_SideSIM(
    Mobile_Network_Types_for_4G_2G_NBFi network)
{
    fields.set_network_4g2g(network);
}

void ExternalModule4G_2G_NBFiWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    enable_Address_Port_elements(on);
    for (QWidget *w : std::initializer_list<QWidget *>{fields.auth, fields.nbfi_mode, fields.network_4g2g,
                                                       fields.antenna, gate})
        w->setEnabled(on);
    enable_heartbeat_interval(on);
    enable_combo_SIM_by_firmware(on);
}
