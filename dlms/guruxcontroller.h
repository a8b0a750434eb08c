#pragma once
// The DLMS client as the main window sees it: frames to and from the link, values and results of the requests, the
// association state, the answer timer and the keep-alive. This placeholder keeps the signals, slots and periods
// and answers nothing; the client itself replaces it.

#include "core/common_types.h"
#include "dlms/info_requesting_data.h"
#include "reading/dlms_error_code.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <string>

class GuruxController : public QObject
{
    Q_OBJECT
public:
    static constexpr int default_wait_answer_ms = 9000;
    static constexpr int default_keep_alive_ms = 13000;

    explicit GuruxController(QObject *parent = nullptr) : QObject(parent)
    {
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
    }

    DLMSControllerStates state() const { return current_state; }
    int wait_answer_interval() const { return wait_answer_ms; }
    int keep_alive_interval() const { return keep_alive_ms; }
    bool is_keep_alive_active() const { return keep_alive_active; }

signals:
    void signal_HDLC_to_device(const QByteArray &data);
    void signal_data_from_device(const QVariant &vpdu);
    void state_changed(DLMSControllerStates state);
    void no_keep_alive();
    void no_answer_from_meter();
    void signal_tervo5_from_device_empty_arr();
    void set_request_done(bool result);
    void method_request_done(bool result);
    void error_request(const std::string &obis, DLMS_ERROR_CODE error, const std::string &error_string);
    void part_frame_recieved();

public slots:
    void slot_connect(uint32_t, const QByteArray &) { current_state = DLMS_STATE_CONNECTING; }
    void request_object(Info_Requesting_Data, Request_Types, const QVariant &, int) {}
    void slot_tervo5_to_device(Info_Requesting_Data, const QVariant & = QVariant()) {}
    void data_from_meter_ready(const QByteArray &) {}
    void set_physical_address(int) {}
    void start_keep_alive() { keep_alive_active = true; }
    void stop_keep_alive() { keep_alive_active = false; }
    void set_keep_alive_interval(int msecs) { keep_alive_ms = msecs; }
    void stop_reading() {}
    void stop_wait_answer_timer() {}
    void start_wait_answer_timer() {}
    void set_tmr_wait_answer_interval(int interval_ms) { wait_answer_ms = interval_ms; }

private:
    DLMSControllerStates current_state = DLMS_STATE_DISCONNECTED;
    int wait_answer_ms = default_wait_answer_ms;
    int keep_alive_ms = default_keep_alive_ms;
    bool keep_alive_active = false;
};
