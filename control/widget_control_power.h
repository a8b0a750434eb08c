#pragma once

#include "core/common_functions.h"
#include "core/common_types.h"

#include <QWidget>

// Load-relay page of the settings tab.
class Widget_Control_Power : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Control_Power(QWidget *parent = nullptr) : QWidget(parent) {}

    void set_connection_type(CONNECTION_TYPE type) { connection_type = type; }
    void set_meter_detected(bool on) { meter_detected = on; }
    void set_version_spodes(Version_Communication_Soft version) { version_spodes = version; }
    void set_meter_fw_version(Version_Communication_Soft version) { version_fw = version; }
    // Buttons of the page (all of them, relay buttons included).
    void enable_buttons(bool on) { buttons_enabled = on; }
    bool buttons_are_enabled() const { return buttons_enabled; }
    // Values shown by the page, emptied on disconnect.
    void clear_values() {}

private:
    CONNECTION_TYPE connection_type = OPTICAL_PORT;
    bool meter_detected = false;
    bool buttons_enabled = false;
    Version_Communication_Soft version_spodes;
    Version_Communication_Soft version_fw;
};
