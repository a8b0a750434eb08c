#pragma once

#include "reading/meter_page.h"

#include "core/common_functions.h"
#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "dlms/dlms_error_code.h"

#include <QVariant>
#include <QWidget>

#include <string>

// Event journals page (meter tab 6).
class widget_log_event : public MeterPage
{
    Q_OBJECT
public:
    explicit widget_log_event(QWidget *parent = nullptr) : MeterPage(parent) {}

    bool transmitt() const { return false; }

public slots:
    void request_error_occured(const std::string &, DLMS_ERROR_CODE, const std::string &) {}
    void slot_read_log_event() {}
    void slot_stop_read_log_event() {}
    void slot_disconnect() {}
    void data_from_meter_recieved(const QVariant &) {}
    void no_answer_from_meter() {}
    void slot_log_event_empty_arr() {}
    void set_meter_detected(bool) {}
    void set_version_communication_soft(Version_Communication_Soft) {}
};
