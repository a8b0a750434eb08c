/*
 * Builds the form of a 4G/2G module whose rows depend on two things: the firmware version and the
 * host role. A version change goes through show_widgets_depend_fw_version_only, which settles the
 * version rows and, from 6.9, hands over to show_widgets_by_host_type for the address, port and
 * heartbeat. A role picked by the user reaches the same method through cmb_host_type_changed, and
 * a role read from the module through set_host_type. The role rows must be settled after the
 * version is known, since an older version hides them whatever the role.
 */
#include "modules/external_module_4g2g_wgt.h"

#include "modules/external_module_codec.h"
#include "modules/heartbeat_group.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>

ExternalModule4G_2GWgt::ExternalModule4G_2GWgt(QWidget *parent) : BaseCellularWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_server(this, no_spaces_validator);
    fields.build_auth(this);
    fields.build_sim(this);
    fields.build_network_4g2g(this);
    cmb_host = new QComboBox(this);
    cmb_host->setObjectName(QStringLiteral("cmbHostType"));
    // QMap iterates in key order, so the list is sorted by the role's number, and the first entry
    // becomes the current one. Each item carries that number, which combo_value later returns.
    for (auto it = mapHost_types.cbegin(); it != mapHost_types.cend(); ++it)
        cmb_host->addItem(it.value(), int(it.key()));
    fields.build_heartbeat(this);
    fields.build_antenna(this);

    lbl_server = row_label(tr("Адрес"), "lblServer");
    lbl_port = row_label(tr("Порт"), "lblPort");
    lbl_auth = row_label(tr("Тип авторизации"), "lblAuth");
    lbl_network = row_label(tr("Выбор сети"), "lblNetwork");
    lbl_host = row_label(tr("Тип соединения"), "lblHostType");
    lbl_antenna = row_label(tr("Тип антенны"), "lblAntenna");

    auto *form = new QFormLayout;
    fields.add_access_point_rows(form);
    form->addRow(lbl_server, fields.server);
    form->addRow(lbl_port, fields.port);
    form->addRow(lbl_auth, fields.auth);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    form->addRow(lbl_network, fields.network_4g2g);
    form->addRow(lbl_host, cmb_host);
    form->addRow(fields.heartbeat->label(), fields.heartbeat);
    form->addRow(lbl_antenna, fields.antenna);
    place_form(form);
    set_tab_chain({fields.apn, fields.login, fields.password, fields.server, fields.port, fields.auth, fields.sim,
                   fields.network_4g2g, cmb_host, fields.heartbeat->default_box(), fields.heartbeat->edit(),
                   fields.antenna});

    connect(cmb_host, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExternalModule4G_2GWgt::cmb_host_type_changed);
    // The list was filled before the connection was made, so the slot is run once by hand to bring
    // the rows in line with the first role.
    cmb_host_type_changed(cmb_host->currentIndex());
}

Settings_External_Module ExternalModule4G_2GWgt::get_2g_settings() const
{
    Settings_External_Module s = BaseCellularWgt::get_2g_settings();
    s.host_type = HostType(combo_value(cmb_host));
    return s;
}

void ExternalModule4G_2GWgt::set_2g_settings(const Settings_External_Module &s)
{
    fields.show(s);
    fields.heartbeat->show_record_value(s.heartbeat_interval);
}

void ExternalModule4G_2GWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    BaseExternalWgt::set_version_communication_soft(version);
    show_widgets_depend_fw_version_only();
}

void ExternalModule4G_2GWgt::set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi network)
{
    fields.set_network_4g2g(network);
}

void ExternalModule4G_2GWgt::set_host_type(HostType host)
{
    // Selecting the item would otherwise fire cmb_host_type_changed; blocked, the rows are set
    // once, from the argument.
    const QSignalBlocker block(cmb_host);
    select_value(cmb_host, int(host));
    show_widgets_by_host_type(host);
}

void ExternalModule4G_2GWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    // The address and port are used from 6.9 only, the same limit at which their rows can appear.
    enable_Address_Port_elements(on && version_at_least(6, 9));
    for (QWidget *w : std::initializer_list<QWidget *>{fields.auth, cmb_host, fields.network_4g2g, fields.antenna})
        w->setEnabled(on);
    enable_heartbeat_interval(on);
    enable_combo_SIM_by_firmware(on);
}

void ExternalModule4G_2GWgt::show_widgets_by_host_type(HostType host)
{
    // Only a client dials out to a server, so only it needs an address, a port and a heartbeat
    // period.
    const bool client = host == HOST_CLIENT;
    set_url_port_visible(client);
    set_heartbeat_row_visible(client);
}

void ExternalModule4G_2GWgt::show_widgets_depend_fw_version_only()
{
    set_row_visible(lbl_auth, fields.auth, version_at_least(6, 7));
    // At 6.8 the role, address, port and heartbeat are all hidden. At 6.9 the role appears, and
    // the other three follow it: shown for a client, hidden for a server.
    if (version_at_least(6, 9)) {
        show_host_type();
        show_widgets_by_host_type(HostType(combo_value(cmb_host)));
    } else {
        hide_url_port();
        hide_host_type();
        hide_heartbeat_interval_wgt();
    }
    set_row_visible(lbl_network, fields.network_4g2g, network_choice_supported());
    set_row_visible(lbl_antenna, fields.antenna, version_at_least(7, 5));
}

void ExternalModule4G_2GWgt::cmb_host_type_changed(int)
{
    show_widgets_by_host_type(HostType(combo_value(cmb_host)));
}

void ExternalModule4G_2GWgt::set_url_port_visible(bool on)
{
    set_row_visible(lbl_server, fields.server, on);
    set_row_visible(lbl_port, fields.port, on);
}
