#pragma once

#include "reading/meter_page.h"

#include "core/common_types.h"

#include <QVariant>
#include <QWidget>

#include <string>

// Instantaneous values of a single-phase meter (meter tab 3).
class widget_power_data_1f : public MeterPage
{
    Q_OBJECT
public:
    explicit widget_power_data_1f(QWidget *parent = nullptr) : MeterPage(parent) {}

    bool transmitt() const { return false; }

public slots:
    void request_error_occured(const std::string &, DLMS_ERROR_CODE, const std::string &) {}
    void slot_start_pdata_1f() {}
    void data_from_meter_recieved(const QVariant &) {}
    void no_answer_from_meter() {}
    void slot_disconnect() {}
    void slot_stop_reading() {}
    void set_connection_type(CONNECTION_TYPE) {}
    void set_client_addr(unsigned int) {}
    void set_meter_detected(bool) {}
    void set_using_service_password2(bool) {}
};
