#pragma once

#include "reading/meter_page.h"

#include "core/common_functions.h"
#include "dlms/info_requesting_data.h"
#include "dlms/dlms_error_code.h"
#include "core/common_types.h"

#include <QVariant>
#include <QWidget>

#include <string>

// Tariff programmes page (meter tab 4): active and passive calendars.
class widget_tarifs : public MeterPage
{
    Q_OBJECT
public:
    explicit widget_tarifs(QWidget *parent = nullptr) : MeterPage(parent) {}

    bool transmitt() const { return false; }

public slots:
    void request_error_occured(const std::string &, DLMS_ERROR_CODE, const std::string &) {}
    void set_OptimizeExchange(bool) {}
    void slot_read_tarifs() {}
    void slot_disconnect() {}
    void data_from_meter_recieved(const QVariant &) {}
    void no_answer_from_meter() {}
    void set_request_spodes_done(bool) {}
    void method_request_spodes_done(bool) {}
    void slot_log_event_empty_arr() {}
    void set_connection_type(CONNECTION_TYPE) {}
    void set_client_addr(unsigned int) {}
    void set_meter_detected(bool) {}
    void set_version_communication_soft(Version_Communication_Soft) {}
    void slot_stop_reading() {}
};
