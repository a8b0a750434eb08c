#pragma once

#include "reading/meter_page.h"

#include "core/common_definitions.h"
#include "core/common_functions.h"
#include "dlms/info_requesting_data.h"
#include "dlms/dlms_error_code.h"
#include "core/common_types.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <string>

// Meter settings tab (meter tab 1) with its pages.
class widget_meter_settings : public MeterPage
{
    Q_OBJECT
public:
    explicit widget_meter_settings(QWidget *parent = nullptr) : MeterPage(parent) {}

    bool transmitt() const { return false; }
    bool is_rebooting_meter() const { return false; }

public slots:
    void request_error_occured(const std::string &, DLMS_ERROR_CODE, const std::string &) {}
    // Nothing to read on this page yet: the tabs locked for its read come back at once.
    void slot_start_requesting_meter_settings() { emit signal_disable_tab_kn(false, 1); }
    void slot_disconnect() {}
    void data_from_meter_recieved(const QVariant &) {}
    void no_answer_from_meter() {}
    void set_request_spodes_done(bool) {}
    void method_request_spodes_done(bool) {}
    void slot_empty_arr() {}
    void set_connection_type(CONNECTION_TYPE) {}
    void set_client_addr(unsigned int) {}
    void set_meter_detected(bool) {}
    void set_using_service_password(bool) {}
    void set_using_service_password2(bool) {}
    void set_meter_number(const QByteArray &) {}
    void set_version_communication_soft_raw(const QByteArray &) {}
    void set_version_communication_soft(Version_Communication_Soft) {}
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types) {}
    void type_phase_meter_determined(Meter_type) {}
    void set_version_spodes(Version_Communication_Soft) {}
    void set_freq_range_hw_type(FrequencyRangeCountry, const QString &) {}
    void slot_stop_reading() {}
    void slot_show_widget_pulse() {}

signals:
    void signal_disconnect();
    void signal_interval_power_profile_changed(unsigned short minutes);
    void signal_dialog_low_pass();
    void signal_dialog_high_pass();
    void signal_disconnect_socket();
};
