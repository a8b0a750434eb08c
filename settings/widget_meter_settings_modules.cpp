// The settings tab's exchange for the communication-module page: the module read queue, the module writes, and
// the module answers, taken only while a module command is in flight.

#include "settings/widget_meter_settings.h"

#include "core/message_boxes.h"
#include "modules/external_module_codec.h"
#include "modules/external_modules_wgt.h"
#include "settings/settings_log.h"

namespace {

bool is_module_request(int id)
{
    switch (id) {
    case external_module:
    case status_external_module:
    case request_active_SIM:
    case supported_external_modules:
    case request_rate_ul_frequency:
    case request_ext_module_kestor4g2g_firmware_version:
        return true;
    default:
        return false;
    }
}

} // namespace

void widget_meter_settings::connect_module_pages()
{
    connect(external_modules, &ExternalModulesWgt::sgn_read_2g_settings, this,
            &widget_meter_settings::read_external_module_settings);
    connect(external_modules, &ExternalModulesWgt::sgn_write_external_module_settings, this,
            &widget_meter_settings::write_external_module_settings);
}

void widget_meter_settings::create_queue_external_module_requests()
{
    clear_queue_requests();
    if (!meter_detected || version_fw.major < 6)
        return;
    if (module_codec::at_least(version_fw, 6, 5))
        queue_requests.append(RequestQueue::vendor(supported_external_modules));
    queue_requests.append(RequestQueue::vendor(external_module));
    queue_requests.append(RequestQueue::vendor(status_external_module));
    if (module_codec::at_least(version_fw, 6, 2))
        queue_requests.append(RequestQueue::vendor(request_active_SIM));
    if (module_codec::at_least(version_fw, 7, 7))
        queue_requests.append(RequestQueue::vendor(request_rate_ul_frequency));
    set_count_bar_increment();
}

void widget_meter_settings::read_external_module_settings()
{
    if (!meter_detected)
        return;
    clear_writing_data();
    start_button_read(0, &widget_meter_settings::create_queue_external_module_requests);
}

void widget_meter_settings::write_external_module_settings(EXTERNAL_MODULES kind)
{
    if (!meter_detected || kind > MODULE_KESTOR_GVR_2G4G)
        return;
    module_codec::RelayBox relay;
    relay.checked = external_modules->is_need_write_connection_rate_short_UL_frequency();
    relay.rate_short = external_modules->get_nbfi_rate_short();
    relay.ul_frequency = external_modules->get_nbfi_ul_frequency();
    const module_codec::WriteCommands w =
        module_codec::write_commands(kind, external_modules->get_2g_settings(), version_fw, relay);
    clear_writing_data();
    if (w.refused) {
        if (w.critical)
            MessageBoxes::critical(this, w.title, w.text);
        else
            MessageBoxes::information(this, w.title, w.text);
        return;
    }
    if (w.commands.empty()) {
        qCWarning(lcSettings) << "No writer for module kind" << int(kind);
        return;
    }
    // The settings texts may hold the access point or Wi-Fi passwords: the log names the kind only.
    qCDebug(lcSettings) << "Write external module settings, kind" << int(kind);
    clear_queue_requests();
    for (const auto &c : w.commands)
        current_writing_data.emplace_back(Info_Requesting_Data(c.first), true, REQUEST_WRITE, c.second);
    set_count_bar_increment_current_writing_data();
    set_count_bar(30);
    emit signal_disable_tab_kn(true, tab_index);
    const Tervo5Write head = current_writing_data.front();
    send_data(std::get<0>(head), std::get<2>(head), std::get<3>(head), std::get<1>(head));
}

bool widget_meter_settings::module_request_in_flight() const
{
    if (!queue_requests.empty())
        return is_module_request(queue_requests.front().id);
    if (!current_writing_data.empty())
        return is_module_request(std::get<0>(current_writing_data.front()));
    return false;
}

bool widget_meter_settings::read_module_answer(const QByteArray &answer)
{
    if (!module_request_in_flight())
        return false;
    external_modules->take_module_answer(answer);
    uint8_t kind = 0;
    QString text;
    if (uint8_t(answer.at(1)) == 0x46 && module_codec::ef46_from_answer(answer, kind, text) &&
        kind == MODULE_KESTOR_GVR_2G4G && module_codec::at_least(version_fw, 8, 2) && current_writing_data.empty())
        queue_requests.append(RequestQueue::vendor(request_ext_module_kestor4g2g_firmware_version));
    return next_tervo5_write_or_read();
}
