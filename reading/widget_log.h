#pragma once

#include "reading/meter_page.h"

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "dlms/dlms_error_code.h"

#include <QByteArray>
#include <QDateTime>
#include <QVariant>
#include <QWidget>

#include <string>

// Profiles page (meter tab 5): billing, daily and load-profile archives.
class widget_log : public MeterPage
{
    Q_OBJECT
public:
    explicit widget_log(QWidget *parent = nullptr) : MeterPage(parent) {}

    bool transmitt() const { return false; }

public slots:
    void request_error_occured(const std::string &, DLMS_ERROR_CODE, const std::string &) {}
    void slot_read_log() {}
    void slot_stop_read_log() {}
    void slot_disconnect() {}
    void data_from_meter_recieved(const QVariant &) {}
    void part_frame_recieved() {}
    void no_answer_from_meter() {}
    void slot_log_event_empty_arr() {}
    void set_meter_detected(bool) {}
    void set_meter_serial_number(const QByteArray &) {}
    void set_power_profile_interval(unsigned short) {}
    void set_version_comm_soft_meter(Version_Communication_Soft) {}
    void set_phase_and_build_type_meter(Meter_Phase_Build_Types) {}
    void set_date_time_from_meter(const QDateTime &) {}
};
