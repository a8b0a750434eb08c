#pragma once

#include "core/common_functions.h"

#include <QVariant>
#include <QWidget>

// Event journals page (meter tab 6).
class widget_log_event : public QWidget
{
    Q_OBJECT
public:
    explicit widget_log_event(QWidget *parent = nullptr) : QWidget(parent) {}

    bool transmitt() const { return false; }

public slots:
    void slot_read_log_event() {}
    void slot_stop_read_log_event() {}
    void slot_disconnect() {}
    void data_from_meter_recieved(const QVariant &) {}
    void no_answer_from_meter() {}
    void slot_log_event_empty_arr() {}
    void set_meter_detected(bool) {}
    void set_version_communication_soft(Version_Communication_Soft) {}

signals:
    void signal_stop_keep_alive();
    void signal_progress_bar_value_changed(int);
    void signal_disable_tab_kn(bool lock, int tab);
    void signal_reconnect(bool);
    void signal_timer_disconnect_start(int ms);
};
