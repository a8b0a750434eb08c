/*
 * Keeps the settings panels of the module kinds in one stack, routes the meter's answers to them
 * and hands the shown panel's values back for writing. Incoming data enters through
 * take_module_answer, which tells answers apart by their leading bytes and passes them on as
 * module list, settings, state, flags or radio values. Many setters go to all panels, while the
 * getters read only the shown one. The kind selected in the combo box decides how flags and state
 * text are decoded, so the settings answer, which selects the kind, has to be handled before those
 * two.
 */
#include "modules/external_modules_wgt.h"

#include "modules/ethernet_module_info.h"
#include "modules/external_module_2g_nb_iot_wgt.h"
#include "modules/external_module_2g_nbfi_wgt.h"
#include "modules/external_module_2g_wgt.h"
#include "modules/external_module_4g2g_nbfi_wgt.h"
#include "modules/external_module_4g2g_wgt.h"
#include "modules/external_module_codec.h"
#include "modules/external_module_ethernet_wgt.h"
#include "modules/external_module_kestor_2g4g_wgt.h"
#include "modules/external_module_nb_iot_nbfi_wgt.h"
#include "modules/mobile_operator_info.h"
#include "modules/modules_log.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// ============================================================================================== stack

ResizableStackedWidget::ResizableStackedWidget(QWidget *parent) : QStackedWidget(parent)
{
    connect(this, &QStackedWidget::currentChanged, this, &ResizableStackedWidget::onCurrentChanged);
}

// Hides the base method, which is not virtual, so pages must be added through a
// ResizableStackedWidget pointer. An Ignored page adds nothing to the stack's size hint. The
// policy is set before the base call because adding the first page makes it current and runs
// onCurrentChanged, which gives that page its Preferred policy.
void ResizableStackedWidget::addWidget(QWidget *page)
{
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QStackedWidget::addWidget(page);
}

void ResizableStackedWidget::onCurrentChanged(int index)
{
    // Resets all pages and then lets the current one count again, so the stack takes the size of
    // the shown page and not of the largest. With index -1 there is no page and only the reset and
    // the final adjustment happen.
    for (int i = 0; i < count(); ++i)
        widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (QWidget *page = widget(index)) {
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        page->adjustSize();
    }
    adjustSize();
}

// ============================================================================================== page

ExternalModulesWgt::ExternalModulesWgt(QWidget *parent) : QWidget(parent)
{
    auto *title = new QLabel(tr("Настройки модуля/модема связи"), this);
    QFont font = title->font();
    font.setPointSize(10);
    font.setWeight(75);
    title->setFont(font);
    mobile_operator_info = new MobileOperatorInfo(this);
    ethernet_module_info = new EthernetModuleInfo(this);

    stack_panels = new ResizableStackedWidget(this);
    stack_panels->setObjectName(QStringLiteral("stackPanels"));
    stack_panels->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    empty_page = new QWidget(this);
    // Shown for kinds that have no panel. It is a plain QWidget, as is the next page, so panels()
    // leaves both out.
    stack_panels->addWidget(empty_page);
    stack_panels->addWidget(new QWidget(this));
    // These three are kept in members because the parsers call setters that BaseExternalWgt does
    // not offer for them. The other panels are reached through the base interface.
    ethernet_panel = new ExternalModuleEthernetWgt(this);
    wifi_panel = new ExternalModuleWiFiWgt(this);
    kestor_panel = new ExternalModuleKestor2G4GWgt(this);
    // The order of the panels is free: they are looked up by type(), not by stack index.
    for (BaseExternalWgt *panel : std::initializer_list<BaseExternalWgt *>{
             new ExternalModule2GWgt(this), new ExternalModule4G_2GWgt(this), new ExternalModule4G_2G_NBFiWgt(this),
             new ExternalModule2G_NBFiWgt(this), new ExternalModule_NB_IoT_NBFiWgt(this),
             new ExternalModule2G_NB_IoTWgt(this), ethernet_panel, wifi_panel, kestor_panel}) {
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        stack_panels->addWidget(panel);
    }
    stack_status = new QStackedWidget(this);
    stack_status->addWidget(mobile_operator_info);
    stack_status->addWidget(ethernet_module_info);

    cmb_module = new QComboBox(this);
    cmb_module->setObjectName(QStringLiteral("cmbModule"));
    cmb_module->setFixedWidth(250);
    // Filled before the connection below, so no page switch runs during construction. at() throws
    // for a missing key, so mapExtModules needs a row for each number in this range.
    for (int kind = MODULE_NONE; kind <= MODULE_KESTOR_GVR_2G4G; ++kind)
        cmb_module->addItem(mapExtModules.at(EXTERNAL_MODULES(kind)), kind);
    connect(cmb_module, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExternalModulesWgt::show_wgt_from_stack);

    btn_read = new QPushButton(tr("Считать"), this);
    btn_read->setObjectName(QStringLiteral("btnReadModule"));
    btn_write = new QPushButton(tr("Записать"), this);
    btn_write->setObjectName(QStringLiteral("btnWriteModule"));
    connect(btn_read, &QPushButton::clicked, this, &ExternalModulesWgt::sgn_read_2g_settings);
    connect(btn_write, &QPushButton::clicked, this, &ExternalModulesWgt::btnWriteClicked);

    auto *row = new QHBoxLayout;
    row->addWidget(cmb_module);
    row->addWidget(btn_read);
    row->addWidget(btn_write);
    row->addStretch();
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(title);
    outer->addLayout(row);
    outer->addWidget(stack_panels);
    outer->addWidget(stack_status);
    outer->addStretch();
}

std::vector<BaseExternalWgt *> ExternalModulesWgt::panels() const
{
    // The list is rebuilt from the stack on each call, which makes the stack the single register
    // of panels: one added there takes part in the broadcasts and in the lookup by kind.
    std::vector<BaseExternalWgt *> out;
    for (int i = 0; i < stack_panels->count(); ++i)
        if (auto *p = qobject_cast<BaseExternalWgt *>(stack_panels->widget(i)))
            out.push_back(p);
    return out;
}

BaseExternalWgt *ExternalModulesWgt::shown_panel() const
{
    // Gives null while a page without settings is current; the callers below turn that into
    // default values.
    return qobject_cast<BaseExternalWgt *>(stack_panels->currentWidget());
}

void ExternalModulesWgt::set_version_communication_soft(Version_Communication_Soft version)
{
    // Kept here as well as in the panels because the Wi-Fi, 4G/2G NB-Fi and flag decoding depend
    // on it. It therefore has to be set before the answers are taken.
    version_fw = version;
    for (BaseExternalWgt *p : panels())
        p->set_version_communication_soft(version);
}

void ExternalModulesWgt::set_freq_range_country(FrequencyRangeCountry plan)
{
    for (BaseExternalWgt *p : panels())
        p->set_freq_range_country(plan);
}

EXTERNAL_MODULES ExternalModulesWgt::get_module() const
{
    // This is the selection in the list, which the user can change; the kind last accepted by
    // set_module is kept separately in module.
    return EXTERNAL_MODULES(cmb_module->currentData().toUInt());
}

bool ExternalModulesWgt::is_module_supported(EXTERNAL_MODULES kind) const
{
    // A kind counts as supported when the list holds it, so set_supported_modules changes the
    // result.
    return cmb_module->findData(int(kind)) >= 0;
}

BaseExternalWgt *ExternalModulesWgt::find_module_widget_by_module(EXTERNAL_MODULES kind) const
{
    for (BaseExternalWgt *p : panels())
        if (p->type() == kind)
            return p;
    return nullptr;
}

void ExternalModulesWgt::show_wgt_from_stack(int)
{
    // The kind is found by the item's text, so the names in mapExtModules have to differ. A text
    // that matches no row, such as that of an empty list, leaves both stacks unchanged.
    const QString text = cmb_module->currentText();
    EXTERNAL_MODULES kind = MODULE_NONE;
    bool found = false;
    for (const auto &row : mapExtModules) {
        if (row.second == text) {
            kind = row.first;
            found = true;
            break;
        }
    }
    if (!found)
        return;
    BaseExternalWgt *panel = find_module_widget_by_module(kind);
    if (panel) {
        stack_panels->setCurrentWidget(panel);
        panel->actualize_enable_state_widgets();
    } else {
        stack_panels->setCurrentWidget(empty_page);
    }
    // Ethernet and Wi-Fi share one status page with the network addresses; the other kinds use the
    // mobile operator page.
    if (kind == MODULE_ETHERNET || kind == MODULE_WIFI) {
        mobile_operator_info->show_connection_status_only(true);
        stack_status->setCurrentWidget(ethernet_module_info);
        return;
    }
    mobile_operator_info->show_connection_status_only(false);
    stack_status->setCurrentWidget(mobile_operator_info);
}

void ExternalModulesWgt::set_module(EXTERNAL_MODULES kind)
{
    // A kind missing from the list is dropped, and both module and the selection keep their former
    // values.
    if (!is_module_supported(kind))
        return;
    module = kind;
    cmb_module->setCurrentText(mapExtModules.at(kind));
    mobile_operator_info->show_connection_status_only(kind == MODULE_ETHERNET);
    mobile_operator_info->set_visible_phone_number(kind != MODULE_KESTOR_GVR_2G4G);
    // setCurrentText emits nothing when the kind is already selected, so the page is also set
    // directly.
    if (BaseExternalWgt *panel = find_module_widget_by_module(kind))
        stack_panels->setCurrentWidget(panel);
}

Settings_External_Module ExternalModulesWgt::get_2g_settings() const
{
    const BaseExternalWgt *panel = shown_panel();
    // With no panel shown the result is a default record: ports 0, SIM_NOT_CHOSEN and no heartbeat
    // value.
    return panel ? panel->get_2g_settings() : Settings_External_Module();
}

unsigned char ExternalModulesWgt::get_nbfi_rate_short() const
{
    const BaseExternalWgt *panel = shown_panel();
    return panel ? panel->get_connection_rate_short() : 0;
}

unsigned int ExternalModulesWgt::get_nbfi_ul_frequency() const
{
    const BaseExternalWgt *panel = shown_panel();
    return panel ? panel->get_UL_frequency() : 0;
}

bool ExternalModulesWgt::is_need_write_connection_rate_short_UL_frequency() const
{
    const BaseExternalWgt *panel = shown_panel();
    return panel && panel->is_need_write_connection_rate_short_UL_frequency();
}

void ExternalModulesWgt::set_checked_checkbox_NBFi_Gate()
{
    if (BaseExternalWgt *panel = shown_panel())
        panel->set_checked_checkbox_NBFi_Gate();
}

void ExternalModulesWgt::btnWriteClicked()
{
    // Only the kind travels with the signal; the values to write can be fetched through the
    // getters, which read the shown panel.
    emit sgn_write_external_module_settings(get_module());
}

void ExternalModulesWgt::set_supported_modules(const QByteArray &kinds)
{
    // Clearing and refilling would otherwise switch pages on a half-built list. The blocker does
    // not affect the direct call at the end, which switches once.
    const QSignalBlocker block(cmb_module);
    cmb_module->clear();
    // Being the first item, "none" becomes the selection, so a new list brings back the empty page
    // until a kind is selected again. Bytes 08 09 give three items: none, Ethernet and Wi-Fi.
    cmb_module->addItem(mapExtModules.at(MODULE_NONE), int(MODULE_NONE));
    for (char byte : kinds) {
        const auto kind = EXTERNAL_MODULES(uint8_t(byte));
        const auto it = mapExtModules.find(kind);
        // An unknown kind is logged and skipped, and the rest of the list is still used.
        if (it == mapExtModules.end()) {
            qCDebug(lcModules) << "Unknown module type:" << uint8_t(byte);
            continue;
        }
        cmb_module->addItem(it->second, int(kind));
    }
    show_wgt_from_stack(cmb_module->currentIndex());
}

void ExternalModulesWgt::set_state_module(unsigned char state, const QString &text)
{
    // Both status pages are emptied first, so values of an earlier answer do not remain when the
    // new text is empty or lacks some items.
    mobile_operator_info->reset_all_params();
    ethernet_module_info->clear_all();
    const QString state_text = module_codec::state_text(module, state);
    // The state code is worded and placed by the kind last accepted by set_module, while the text
    // further down is decoded by the kind selected in the list.
    if (module == MODULE_ETHERNET || module == MODULE_WIFI)
        ethernet_module_info->set_connection_status(state_text);
    else
        mobile_operator_info->set_connection_status(state_text);
    qCDebug(lcModules) << "External module state data:" << text;
    if (text.isEmpty())
        return;
    const EXTERNAL_MODULES selected = get_module();
    if (selected == MODULE_ETHERNET) {
        parse_state_ethernet_module(text);
        return;
    }
    if (selected == MODULE_WIFI) {
        parse_state_wifi_module(text);
        return;
    }
    if (selected == MODULE_KESTOR_GVR_2G4G) {
        const QStringList f = text.split(QLatin1Char(','));
        // The highest index used is 8, so at least nine fields are needed; with fewer, only the
        // connection status is shown. A network field that is not a number reads as 0 and is
        // looked up as such.
        if (f.size() > 8) {
            mobile_operator_info->set_ip(f.at(6));
            mobile_operator_info->set_iccid(f.at(8));
            mobile_operator_info->set_rssi(f.at(5));
            mobile_operator_info->set_imei(f.at(7));
            mobile_operator_info->set_current_network(mapConnectedNetworkTypes.value(uint8_t(f.at(3).toUInt())));
            mobile_operator_info->set_current_operator(f.at(4));
            mobile_operator_info->set_phone_number(tr("нет данных"));
        }
        return;
    }
    const module_codec::CellularState st = module_codec::parse_cellular_state(text);
    mobile_operator_info->set_ip(st.ip);
    // An answer without these lines still updates the address, IMEI, network and operator, and
    // these three stay as the reset left them.
    if (st.has_lines_2_to_4) {
        mobile_operator_info->set_iccid(st.iccid);
        mobile_operator_info->set_phone_number(st.phone);
        mobile_operator_info->set_rssi(st.rssi);
    }
    mobile_operator_info->set_imei(st.imei);
    mobile_operator_info->set_current_network(st.network);
    mobile_operator_info->set_current_operator(st.op);
}

void ExternalModulesWgt::parse_state_ethernet_module(const QString &text)
{
    const QStringList items = text.split(QLatin1Char(';'));
    // CF is read as four bytes, highest first, and bit 0 tells whether the module is present:
    // "00000001" gives 1, present, and "00000000" gives 0, absent. Fewer than four bytes also
    // count as 0. Without a CF item the check is skipped. The casts to uint8_t keep a byte such as
    // 0x80 from being sign-extended and setting the higher bits.
    if (const auto cf = module_codec::item_value(items, CF)) {
        const QByteArray bytes = QByteArray::fromHex(cf->toLatin1());
        const uint32_t value = bytes.size() >= 4 ? (uint32_t(uint8_t(bytes.at(0))) << 24 |
                                                   uint32_t(uint8_t(bytes.at(1))) << 16 |
                                                   uint32_t(uint8_t(bytes.at(2))) << 8 | uint32_t(uint8_t(bytes.at(3))))
                                                : 0;
        if (!(value & 0x01)) {
            ethernet_module_info->clear_all();
            ethernet_module_info->set_connection_status(tr("Модуль отсутствует"));
            return;
        }
    }
    // The Ethernet addresses arrive as hex and are converted for display; an item that is absent
    // leaves its field empty after the earlier clearing.
    if (const auto v = module_codec::item_value(items, LI))
        ethernet_module_info->set_ip(module_codec::dotted_from_reversed_hex(*v));
    if (const auto v = module_codec::item_value(items, MSK))
        ethernet_module_info->set_mask(module_codec::dotted_from_reversed_hex(*v));
    if (const auto v = module_codec::item_value(items, GT))
        ethernet_module_info->set_gateway(module_codec::dotted_from_reversed_hex(*v));
}

void ExternalModulesWgt::parse_state_wifi_module(const QString &text)
{
    const QStringList items = text.split(QLatin1Char(';'));
    // Unlike the Ethernet answer, these values are shown as received, and no CF item is looked at.
    if (const auto v = module_codec::item_value(items, MSK))
        ethernet_module_info->set_mask(*v);
    if (const auto v = module_codec::item_value(items, GT))
        ethernet_module_info->set_gateway(*v);
    if (const auto v = module_codec::item_value(items, LI))
        ethernet_module_info->set_ip(*v);
}

void ExternalModulesWgt::parse_ethernet_params(const QString &text)
{
    qCDebug(lcModules) << "Ethernet module settings:" << text;
    // Cleared first so that items absent from this answer do not keep the values of an earlier
    // one.
    ethernet_panel->clear_data();
    const module_codec::EthernetParams p = module_codec::parse_ethernet_params(text);
    // DHCP has to be applied before the addresses, because the next test reads it back from the
    // panel. With DHCP on, the fixed mask, gateway and local address are not filled in.
    if (p.dhcp)
        ethernet_panel->set_dhcp(*p.dhcp);
    if (!ethernet_panel->is_dhcp()) {
        if (p.mask)
            ethernet_panel->set_mask(*p.mask);
        if (p.gateway)
            ethernet_panel->set_gateway(*p.gateway);
        if (p.local_ip)
            ethernet_panel->set_local_ip(*p.local_ip);
    }
    if (p.server_ip)
        ethernet_panel->set_server_address(*p.server_ip);
    // The mode comes from the panel, not from this text. Only the TCP modes 1 and 2 take the local
    // port; with the NB-Fi modes 4 and 8 the received port is ignored.
    const unsigned mode = ethernet_panel->get_work_mode_network();
    if (p.local_port && (mode == CH9121_TCP_SERVER || mode == CH9121_TCP_CLIENT))
        ethernet_panel->set_local_port_module(*p.local_port);
    // Passed in seconds so that the panel can keep a period that is not in whole minutes, such as
    // 90 seconds.
    if (p.heartbeat_seconds)
        ethernet_panel->set_heartbeat_seconds(*p.heartbeat_seconds);
    if (p.server_port)
        ethernet_panel->set_server_port(*p.server_port);
    mobile_operator_info->reset_all_params();
    if (p.connected)
        ethernet_module_info->set_connection_status(*p.connected ? tr("Соединение установлено")
                                                                 : tr("Соединение не установлено"));
}

void ExternalModulesWgt::parse_wifi_params(const QString &text)
{
    // The text contains the network password, so its content is kept out of the log.
    qCDebug(lcModules) << "Wi-fi module settings: <redacted>";
    wifi_panel->clear_data();
    // From firmware 7.4 the answer is a list read by position; older firmware sends named items,
    // handled below.
    if (module_codec::at_least(version_fw, 7, 4)) {
        const QStringList f = text.split(QLatin1Char(';'));
        // All nine positions are required. A shorter answer leaves the panel cleared, with nothing
        // partly filled.
        if (f.size() <= 8)
            return;
        // Highest byte first: "C0A80001" gives 192.168.0.1. Zero, or text that is not hex, gives
        // an empty field instead of 0.0.0.0.
        auto dotted = [](const QString &hex) {
            const uint v = hex.toUInt(nullptr, 16);
            return v == 0 ? QString()
                          : QStringLiteral("%1.%2.%3.%4").arg(v >> 24).arg((v >> 16) & 0xFF).arg((v >> 8) & 0xFF).arg(v & 0xFF);
        };
        wifi_panel->set_local_ip(dotted(f.at(0)));
        wifi_panel->set_gateway(dotted(f.at(1)));
        wifi_panel->set_mask(dotted(f.at(2)));
        wifi_panel->set_ssid(f.at(3));
        wifi_panel->set_password(f.at(4));
        wifi_panel->set_server_address(f.at(5));
        // The ports and the heartbeat are hex too: "1F90" is port 8080, and a heartbeat of "000A"
        // is 10 minutes. Text that cannot be read gives 0.
        wifi_panel->set_server_port(uint16_t(f.at(6).toUInt(nullptr, 16)));
        wifi_panel->set_local_port_module(uint16_t(f.at(7).toUInt(nullptr, 16)));
        wifi_panel->set_heartbeat_interval(uint16_t(f.at(8).toUInt(nullptr, 16)));
        return;
    }
    const QStringList items = text.split(QLatin1Char(';'));
    const module_codec::EthernetParams p = module_codec::parse_ethernet_params(text);
    // The DHCP value of p is not used here; the panel's check box decides, which set_module_flags
    // sets from bit 0 of the flag byte.
    if (!wifi_panel->is_dhcp()) {
        if (p.mask)
            wifi_panel->set_mask(*p.mask);
        if (p.gateway)
            wifi_panel->set_gateway(*p.gateway);
        if (p.local_ip)
            wifi_panel->set_local_ip(*p.local_ip);
    }
    if (p.server_ip)
        wifi_panel->set_server_address(*p.server_ip);
    const unsigned mode = wifi_panel->get_work_mode_network();
    // The same rule as for Ethernet with this module's own numbers: 16 and 32 are the TCP modes.
    if (p.local_port && (mode == ESP32_TCP_SERVER || mode == ESP32_TCP_CLIENT))
        wifi_panel->set_local_port_module(*p.local_port);
    if (p.heartbeat_minutes)
        wifi_panel->set_heartbeat_interval(*p.heartbeat_minutes);
    if (p.server_port)
        wifi_panel->set_server_port(*p.server_port);
    // The network name and password are looked up in the items directly, apart from the fields
    // shared with the Ethernet format.
    if (const auto v = module_codec::item_value(items, SD))
        wifi_panel->set_ssid(*v);
    if (const auto v = module_codec::item_value(items, PS))
        wifi_panel->set_password(*v);
}

void ExternalModulesWgt::set_module_settings(EXTERNAL_MODULES kind, const QString &text)
{
    // The kind passed in selects the parser, not the selection in the list. The cellular formats
    // end in one common record, while Ethernet and Wi-Fi fill their panels field by field.
    switch (kind) {
    case MODULE_NONE:
    case MODULE_RS485:
        clear_mobile_info();
        break;
    case MODULE_2G:
        show_cellular_settings(module_codec::parse_2g_params(text));
        break;
    case MODULE_2G_NBFI:
        show_cellular_settings(module_codec::parse_2g_nbfi_params(text));
        break;
    case MODULE_NB_IOT_NBFI:
        show_cellular_settings(module_codec::parse_2g_nbfi_iot_params(text));
        break;
    case MODULE_4G2G:
        show_cellular_settings(module_codec::parse_4g_2g_params(text));
        break;
    case MODULE_4G2G_NBFI:
        show_cellular_settings(module_codec::parse_4g_2g_nbfi_params(text, version_fw));
        break;
    case MODULE_2G_NB_IOT: {
        const Settings_External_Module s = module_codec::parse_2g_iot_params(text);
        // This kind goes through a setter of its own, separate from the set_2g_settings used for
        // the other cellular records.
        for (BaseExternalWgt *p : panels())
            p->set_2g_iot_settings(s);
        break;
    }
    case MODULE_KESTOR_GVR_2G4G:
        // The parser may return nothing, and then the panel keeps what it shows.
        if (const auto s = module_codec::parse_kestor_4g2g_params(text))
            kestor_panel->set_2g_settings(*s);
        break;
    case MODULE_ETHERNET:
        parse_ethernet_params(text);
        break;
    case MODULE_WIFI:
        parse_wifi_params(text);
        break;
    default:
        break;
    }
}

void ExternalModulesWgt::show_cellular_settings(const Settings_External_Module &s)
{
    // Hidden panels get the record too, so the values are already there when another kind is
    // selected.
    for (BaseExternalWgt *p : panels())
        p->set_2g_settings(s);
}

void ExternalModulesWgt::set_external_module_kestor4g2g_firmware_version(const QString &version)
{
    firmware_version = version;
    kestor_panel->set_module_firmware_version(version);
}

void ExternalModulesWgt::set_module_flags(uint8_t f)
{
    for (BaseExternalWgt *p : panels()) {
        // Bit 0 is the SIM and bit 1 the antenna, so 0x03 means SIM_2 with the external antenna.
        // Both are passed on before the kind is looked at.
        p->set_active_SIM(SIM_Active(f & 0x01));
        p->set_antenna_type(SIM_Antenna_type((f >> 1) & 0x01));
    }
    const EXTERNAL_MODULES kind = get_module();
    // For these three kinds no further bits are used.
    if (kind == MODULE_2G || kind == MODULE_2G_NBFI || kind == MODULE_NB_IOT_NBFI)
        return;
    // Bit 2 gives PAP for 0 and CHAP for 1; a single bit cannot yield AUTH_NONE.
    for (BaseExternalWgt *p : panels())
        p->set_SIM_auth_type_SideSIM(SIM_Authorization_Type((f >> 2) & 0x01));
    if (kind == MODULE_4G2G || kind == MODULE_4G2G_NBFI || kind == MODULE_KESTOR_GVR_2G4G) {
        // The network enumeration holds the masked bits themselves, so no shift is needed. For
        // kind 10, 0x65 means SIM_2, internal antenna, CHAP, 4G where the firmware supports the
        // choice, and client. The host type sits in bit 3 for MODULE_4G2G, from firmware 6.9, and
        // in bit 6 for kind 10; for MODULE_4G2G_NBFI it is not set.
        const bool network = module_codec::network_choice_supported(version_fw);
        for (BaseExternalWgt *p : panels()) {
            if (network)
                p->set_choosed_network_type_for_4g_2G_NBFi_SideSIM(Mobile_Network_Types_for_4G_2G_NBFi(f & 0x30));
            if (kind == MODULE_4G2G && module_codec::at_least(version_fw, 6, 9))
                p->set_host_type(HostType((f >> 3) & 0x01));
            else if (kind == MODULE_KESTOR_GVR_2G4G)
                p->set_host_type(HostType((f >> 6) & 0x01));
        }
    } else if (kind == MODULE_2G_NB_IOT) {
        for (BaseExternalWgt *p : panels()) {
            // The top three bits are the exchange mode and the next two the network: 0x48 splits
            // into 0x40, NB-Fi standard, and 0x08, 2G.
            p->set_work_mode_network(SIM7070_ChannelMode(f & 0xE0));
            p->set_choosed_network_type(Mobile_Network_Types_for_2G_NB_IoT(f & 0x18));
        }
    } else if (kind == MODULE_ETHERNET) {
        // Bit 4 is DHCP and the low four bits are the mode: 0x12 means DHCP with a TCP client.
        set_dhcp(f & 0x10);
        for (BaseExternalWgt *p : panels())
            p->set_work_mode_network(CH9121_ChannelMode(f & 0x0F));
    } else if (kind == MODULE_WIFI) {
        // The layout differs from Ethernet: bit 0 is DHCP and the high four bits are the mode, so
        // 0x21 means DHCP with a TCP client.
        set_dhcp(f & 0x01);
        for (BaseExternalWgt *p : panels())
            p->set_work_mode_network(ESP32_ChannelMode(f & 0xF0));
    }
}

void ExternalModulesWgt::set_dhcp(bool on)
{
    const EXTERNAL_MODULES kind = get_module();
    // Takes effect only when the selected kind and the shown page agree; otherwise neither check
    // box is touched.
    if (kind == MODULE_ETHERNET && shown_panel() == ethernet_panel)
        ethernet_panel->set_dhcp(on);
    else if (kind == MODULE_WIFI && shown_panel() == wifi_panel)
        wifi_panel->set_dhcp(on);
}

void ExternalModulesWgt::set_nbfi_rate_short(unsigned char code)
{
    for (BaseExternalWgt *p : panels())
        p->set_connection_rate_short(code);
}

void ExternalModulesWgt::set_nbfi_ul_frequency(unsigned int hz)
{
    for (BaseExternalWgt *p : panels())
        p->set_UL_frequency(hz);
}

// Returns true when the answer is of a type handled here, even if its content could not be decoded
// and nothing was changed. False means an empty answer or a type that is not handled here.
bool ExternalModulesWgt::take_module_answer(const QByteArray &answer)
{
    if (answer.isEmpty())
        return false;
    if (uint8_t(answer.at(0)) == 0xB7) {
        // The version is the text after the first byte, up to a zero byte if there is one; the
        // zero and what follows it are cut off.
        QByteArray text = answer.mid(1);
        const int zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        set_external_module_kestor4g2g_firmware_version(QString::fromLatin1(text));
        return true;
    }
    if (answer.size() < 2 || uint8_t(answer.at(0)) != 0xEF)
        return false;
    switch (uint8_t(answer.at(1))) {
    case 0x4C:
        set_supported_modules(answer.mid(2));
        return true;
    case 0x46: {
        uint8_t kind = 0;
        QString text;
        if (!module_codec::ef46_from_answer(answer, kind, text))
            return true;
        // Numbers above the last known kind are discarded before the cast to the enumeration.
        if (kind > MODULE_KESTOR_GVR_2G4G)
            return true;
        // The kind is selected before its settings are shown, so that the state and flag answers
        // that follow are decoded for it.
        set_module(EXTERNAL_MODULES(kind));
        set_module_settings(EXTERNAL_MODULES(kind), text);
        return true;
    }
    case 0x47: {
        uint8_t state = 0;
        QString text;
        if (module_codec::ef47_from_answer(answer, state, text))
            set_state_module(state, text);
        return true;
    }
    case 0x48: {
        uint8_t flags = 0;
        if (module_codec::ef48_flags_from_answer(answer, flags))
            set_module_flags(flags);
        return true;
    }
    case 0x56: {
        uint8_t rate = 0;
        uint32_t hz = 0;
        // Rate and frequency are applied together, and only when the whole answer could be
        // decoded.
        if (module_codec::ef56_from_answer(answer, rate, hz)) {
            set_nbfi_rate_short(rate);
            set_nbfi_ul_frequency(hz);
        }
        return true;
    }
    default:
        return false;
    }
}

void ExternalModulesWgt::enable_elemets(bool on)
{
    elements_enabled = on;
    // Covers the list and the panels; the read and write buttons are switched separately by the
    // two methods below.
    cmb_module->setEnabled(on);
    for (BaseExternalWgt *p : panels())
        p->enable_elements(on);
}

void ExternalModulesWgt::enable_read_button(bool on)
{
    btn_read->setEnabled(on);
}

void ExternalModulesWgt::enable_write_button(bool on)
{
    btn_write->setEnabled(on);
}

bool ExternalModulesWgt::read_button_enabled() const
{
    return btn_read->isEnabled();
}

bool ExternalModulesWgt::write_button_enabled() const
{
    return btn_write->isEnabled();
}

void ExternalModulesWgt::clear_data()
{
    // Empties the panels but leaves the selected kind and module as they are.
    for (BaseExternalWgt *p : panels())
        p->clear_data();
    mobile_operator_info->reset_all_params();
    firmware_version.clear();
}

void ExternalModulesWgt::clear_mobile_info()
{
    mobile_operator_info->reset_all_params();
}
