/*
 * Builds the form of a 2G/NB-IoT module and moves its settings between a record and the widgets.
 * The exchange mode and the network travel apart from the rest: set_2g_settings does not touch
 * them, set_work_mode_network and set_choosed_network_type show them, and get_2g_settings adds
 * both to the record read by the base class. The exchange mode also decides which widgets can be
 * used, through cmb_exchange_mode_changed. The firmware version only shows or hides the relay box;
 * enabling it is left to that slot, so the slot has to run again once the version is known.
 */
#include "modules/external_module_2g_nb_iot_wgt.h"

#include "modules/heartbeat_group.h"
#include "modules/nbfi_gate_settings_wgt.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>

namespace {

// The two modes for which the relay box has a meaning; in both TCP modes it stays disabled.
bool relays_nbfi(SIM7070_ChannelMode mode)
{
    return mode == SIM7070_NBFI_STANDARD || mode == SIM7070_NBFI_ACCELERATED;
}

} // namespace

ExternalModule2G_NB_IoTWgt::ExternalModule2G_NB_IoTWgt(QWidget *parent) : BaseCellularWgt(parent)
{
    fields.build_access_point(this, no_spaces_validator);
    fields.build_server(this, no_spaces_validator);
    cmb_exchange_mode = new QComboBox(this);
    cmb_exchange_mode->setObjectName(QStringLiteral("cmbExchangeMode"));
    cmb_exchange_mode->addItem(tr("TCP-сервер"), int(SIM7070_TCP_SERVER));
    cmb_exchange_mode->addItem(tr("TCP-клиент"), int(SIM7070_TCP_CLIENT));
    cmb_exchange_mode->addItem(tr("NB-Fi-стандартный"), int(SIM7070_NBFI_STANDARD));
    cmb_exchange_mode->addItem(tr("NB-Fi-ускоренный"), int(SIM7070_NBFI_ACCELERATED));
    fields.build_auth(this);
    fields.build_sim(this);
    cmb_network = new QComboBox(this);
    cmb_network->setObjectName(QStringLiteral("cmbNetwork"));
    cmb_network->addItem(QStringLiteral("AUTO"), int(NETWORK_2G_NB_IOT_AUTO));
    cmb_network->addItem(QStringLiteral("GSM"), int(NETWORK_2G_NB_IOT_2G));
    cmb_network->addItem(QStringLiteral("NB-IoT"), int(NETWORK_2G_NB_IOT_NB_IOT));
    fields.build_heartbeat(this);
    fields.build_antenna(this);
    build_gate();

    auto *form = new QFormLayout;
    fields.add_access_point_rows(form);
    fields.add_server_rows(form);
    form->addRow(tr("Режим обмена"), cmb_exchange_mode);
    form->addRow(tr("Тип авторизации"), fields.auth);
    form->addRow(tr("Используемая SIM-карта"), fields.sim);
    form->addRow(tr("Выбор сети"), cmb_network);
    form->addRow(fields.heartbeat->label(), fields.heartbeat);
    form->addRow(tr("Тип антенны"), fields.antenna);
    place_form(form);
    kept_exchange_mode.tie(cmb_exchange_mode, this, "note_exchange_mode");
    kept_exchange_mode.place_note(layout());
    kept_network.tie(cmb_network, this, "note_network");
    kept_network.place_note(layout());
    set_tab_chain({fields.apn, fields.login, fields.password, fields.server, fields.port, cmb_exchange_mode,
                   fields.auth, fields.sim, cmb_network, fields.heartbeat->default_box(), fields.heartbeat->edit(),
                   fields.antenna, gate});

    // Connected after the lists are filled: adding the first item to an empty QComboBox already
    // changes the current index, which would have run the slot before build_gate.
    connect(cmb_exchange_mode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExternalModule2G_NB_IoTWgt::cmb_exchange_mode_changed);
    fields.heartbeat->default_box()->setChecked(true);
    // TCP server: no server address to fill; the relay box waits for an NB-Fi mode.
    enable_Address_Port_elements(false);
    gate->setEnabled(false);
}

Settings_External_Module ExternalModule2G_NB_IoTWgt::get_2g_settings() const
{
    Settings_External_Module s = BaseCellularWgt::get_2g_settings();
    s.work_mode_sim7070 = SIM7070_ChannelMode(kept_exchange_mode.value());
    s.network_type = Mobile_Network_Types_for_2G_NB_IoT(kept_network.value());
    return s;
}

void ExternalModule2G_NB_IoTWgt::set_2g_settings(const Settings_External_Module &s)
{
    // A missing heartbeat is passed on as an empty optional, so show_record_value itself decides
    // what the row shows for it.
    fields.show(s);
    fields.heartbeat->show_record_value(s.heartbeat_interval);
}

void ExternalModule2G_NB_IoTWgt::set_2g_iot_settings(const Settings_External_Module &s)
{
    // The order matters: the address is written once more after the common fields, so an empty
    // answer clears an older address.
    set_2g_settings(s);
    fields.server->setText(s.server);
}

void ExternalModule2G_NB_IoTWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    BaseExternalWgt::set_version_communication_soft(version);
    if (version_at_least(7, 7))
        show_nbfi_gate_widget();
    else
        hide_nbfi_gate_widget();
}

void ExternalModule2G_NB_IoTWgt::set_choosed_network_type(Mobile_Network_Types_for_2G_NB_IoT network)
{
    kept_network.show(int(network));
}

void ExternalModule2G_NB_IoTWgt::set_work_mode_network(SIM7070_ChannelMode mode)
{
    kept_exchange_mode.show(int(mode));
}

void ExternalModule2G_NB_IoTWgt::enable_elements(bool on)
{
    fields.enable_access_point(on);
    // The address and port need both conditions: switching the form on must not open them while
    // the module is a TCP server.
    enable_Address_Port_elements(on && exchange_mode() != SIM7070_TCP_SERVER);
    for (QWidget *w : std::initializer_list<QWidget *>{cmb_exchange_mode, fields.auth, cmb_network, fields.antenna})
        w->setEnabled(on);
    enable_heartbeat_interval(on);
    enable_combo_SIM_by_firmware(on);
}

void ExternalModule2G_NB_IoTWgt::actualize_enable_state_widgets()
{
    // An index of -1 means nothing is selected; there is no mode to apply then and the widgets
    // keep their state.
    if (cmb_exchange_mode->currentIndex() >= 0)
        cmb_exchange_mode_changed(cmb_exchange_mode->currentIndex());
}

void ExternalModule2G_NB_IoTWgt::cmb_exchange_mode_changed(int)
{
    const SIM7070_ChannelMode mode = exchange_mode();
    enable_Address_Port_elements(mode != SIM7070_TCP_SERVER);
    // Below 7.7 the relay box is hidden, so its enabled state is left alone.
    if (version_at_least(7, 7))
        gate->setEnabled(relays_nbfi(mode));
}

SIM7070_ChannelMode ExternalModule2G_NB_IoTWgt::exchange_mode() const
{
    return SIM7070_ChannelMode(combo_value(cmb_exchange_mode));
}
