#pragma once

#include "core/common_functions.h"

#include <QWidget>

// IEC 60870-5-104 parameter page of the settings tab.
class IEC_Settings_Wgt : public QWidget
{
    Q_OBJECT
public:
    explicit IEC_Settings_Wgt(QWidget *parent = nullptr) : QWidget(parent) {}

    void set_version_communication_soft(Version_Communication_Soft version) { version_fw = version; }
    void set_visible_iec_activate_settings(bool on) { activate_settings_visible = on; }
    bool iec_activate_settings_visible() const { return activate_settings_visible; }
    // Parameters and the write button.
    void enable_params(bool on) { params_enabled = on; }
    bool params_are_enabled() const { return params_enabled; }

signals:
    void write_IEC_params();

private:
    Version_Communication_Soft version_fw;
    bool activate_settings_visible = false;
    bool params_enabled = false;
};
