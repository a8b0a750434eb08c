#pragma once
// The pages of the meter settings tab, numbered as the tab's stack holds them.

#include <QString>

#include <unordered_map>

enum SettingsType : int
{
    SETTINGS_PULSE_OUTPUTS = 0,
    SETTINGS_NBFI = 1,
    SETTINGS_CHANGE_PASSWORDS = 2,
    SETTINGS_TIME_CORRECTION = 3,
    SETTINGS_DATE_TIME = 4,
    SETTINGS_CONTROL_POWER = 5,
    SETTINGS_DISPLAY_DATA = 6,
    SETTINGS_EXTERNAL_MODULES = 7,
    SETTINGS_POWER_PROFILE = 8,
    SETTINGS_SEND_EVENTS_FILTER = 9,
    SETTINGS_CALCULATION_DATE_TIME = 10,
    SETTINGS_METER_REBOOT = 11,
    SETTINGS_SPODES_PARAMS = 12,
    SETTINGS_PASSPORT_DATA = 13,
    SETTINGS_DIFFERENTIAL_CURRENT = 14,
    SETTINGS_INTERVENTION_COUNTERS = 15,
    SETTINGS_ELECTRICITY_QUALITY = 16,
    SETTINGS_IEC104 = 17,
    SETTINGS_PUSH = 18,
    SETTINGS_SECURITY_SETUP = 19,
    SETTINGS_COUNT = 20
};

// Page titles, built once through the translation function.
const std::unordered_map<int, QString> &umapSettingsNames();
