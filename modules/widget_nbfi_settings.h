#pragma once
// NB-Fi radio page of the settings tab. The settings tab carries out its exchange; the page holds the radio
// settings it shows and the command bytes it hands over with its signals.

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/info_requesting_data.h"

#include <QByteArray>
#include <QWidget>

class Widget_NBFi_Settings : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_NBFi_Settings(QWidget *parent = nullptr) : QWidget(parent) {}

    // Link kinds 1, 12 and 13 disable the page's widgets, any other enables them.
    void set_connection_type(CONNECTION_TYPE type)
    {
        widgets_enabled = !(type == NBFIV4_TYPE2 || type == NBFI_SERVER || type == NBFIV5);
    }
    bool widgets_are_enabled() const { return widgets_enabled; }
    void set_version_communication_soft(Version_Communication_Soft version) { version_fw = version; }
    void set_freq_range_country(FrequencyRangeCountry plan) { freq_plan = plan; }
    // State of the box "Трансляция пакетов через RS-485".
    void set_translation_packets_via_RS385(bool on) { translation_via_rs485 = on; }
    bool get_translation_packets_via_RS385() const { return translation_via_rs485; }
    void set_antenna_type(int type) { antenna = type; }

    void enable_buttons(bool on) { buttons_enabled = on; }
    bool buttons_are_enabled() const { return buttons_enabled; }
    void enable_sld_antenna_chooser(bool) {}
    void enable_writing_NBFiState_PeriodSwitch(bool) {}
    void enable_writing_high_speed_state(bool) {}
    void enable_writing_connection_mode_reset_v64(bool) {}
    void disconnected_from_meter() { translation_via_rs485 = false; }
    void set_checked_checkbox_NBFi_Gate() {}

signals:
    void signal_write_antenna_type(Info_Requesting_Data id, const QByteArray &command);
    void signal_request_sendingDataToNBFiState(const QByteArray &command);
    void signal_write_sendingDataToNBFiState(Info_Requesting_Data id, const QByteArray &command);
    void signal_write_period_switch_near_connection(const QByteArray &command);
    void signal_write_connection_mode_param(Info_Requesting_Data id, const QByteArray &command);
    void signal_reset_nbfi_settings_to_factory(const QByteArray &command);
    void sgnWriteFreqExtDisplay();
    void sgnWriteTranslationPacketsViaRS385();
    void sgnWriteFixNumberDisplay();

private:
    bool widgets_enabled = true;
    bool buttons_enabled = false;
    bool translation_via_rs485 = false;
    int antenna = 0;
    Version_Communication_Soft version_fw;
    FrequencyRangeCountry freq_plan = Ru;
};
