#pragma once
// Logical names (OBIS codes as text, fields A to F in decimal joined by dots) that the DLMS client names.
// The request table and the COSEM object registry are both built from these, so every request finds its
// object. They are inline variables: any table defined after this include, in any source file, is
// initialised after them.

#include <string>

// Vendor data object: its attribute 2 carries the Tervo5 commands.
inline const std::string TERVO5_OBIS = "0.0.96.1.254.255";
inline const std::string OBIS_VER_SPODES = "0.0.96.1.6.255";
inline const std::string OBIS_VER_COMM_SOFT = "0.0.96.1.3.255";
inline const std::string OBIS_VER_COMM_SOFT_77 = "0.0.96.1.8.255";
// Same text as OBIS_VER_COMM_SOFT: both requests read the same attribute.
inline const std::string OBIS_MANUFACTURER_INFO = "0.0.96.1.3.255";
inline const std::string OBIS_ACTIVITY_CALENDAR = "0.0.13.0.0.255";
inline const std::string OBIS_SPEC_DAYS_ACTIVE = "0.0.11.0.0.255";
inline const std::string OBIS_SPEC_DAYS_PASSIVE = "0.0.11.0.1.255";
inline const std::string OBIS_PROFILES_MONTH = "1.0.98.1.0.255";
inline const std::string OBIS_PROFILES_DAYS = "1.0.98.2.0.255";
inline const std::string OBIS_PROFILES_HOURS = "1.0.99.1.0.255";
inline const std::string OBIS_RELAY_DISCONNECT_CONTROL = "0.0.96.3.10.255";
inline const std::string OBIS_CLOCK_MAIN = "0.0.1.0.0.255";
inline const std::string OBIS_LOG_EVENT_U = "0.0.99.98.0.255";
inline const std::string OBIS_LOG_EVENT_I = "0.0.99.98.1.255";
inline const std::string OBIS_LOG_EVENT_RELE = "0.0.99.98.2.255";
inline const std::string OBIS_LOG_EVENT_PROG = "0.0.99.98.3.255";
inline const std::string OBIS_LOG_EVENT_EXT = "0.0.99.98.4.255";
inline const std::string OBIS_LOG_EVENT_COM = "0.0.99.98.5.255";
inline const std::string OBIS_LOG_EVENT_ACCSESS = "0.0.99.98.6.255";
inline const std::string OBIS_LOG_EVENT_DIAGNOS = "0.0.99.98.7.255";
inline const std::string OBIS_LOG_EVENT_TG_POW = "0.0.99.98.8.255";
inline const std::string OBIS_LOG_EVENT_QUALITY = "0.0.99.98.9.255";
inline const std::string OBIS_LOG_EVENT_TIME_CORRECTION = "0.0.99.98.13.255";
inline const std::string OBIS_LOG_EVENT_BLOCKING_RELAY = "0.0.99.98.18.255";
inline const std::string OBIS_LOG_EVENT_QUALITY_FOR_PERIOD = "0.0.99.98.15.255";
inline const std::string OBIS_OTS_LOW_PASSWORD = "0.0.40.0.2.255";
inline const std::string OBIS_OTS_HIGH_PASSWORD = "0.0.40.0.3.255";
inline const std::string OBIS_CHECKSUM_NON_METROLOGICAL_VPO = "0.0.96.1.128.255";
inline const std::string OBIS_SERIAL_NUMBER_DISPLAY = "0.0.96.1.5.255";
inline const std::string OBIS_PARAMETERS_DISPLAY_AUTO = "0.0.21.0.1.255";
inline const std::string OBIS_PARAMETERS_DISPLAY_MANUAL = "0.0.21.0.2.255";
inline const std::string OBIS_PUSH_SETUP_1 = "0.0.25.9.0.255";
// The second and third push setups are registered but addressed by no request.
inline const std::string OBIS_PUSH_SETUP_2 = "0.1.25.9.0.255";
inline const std::string OBIS_PUSH_SETUP_3 = "0.2.25.9.0.255";
inline const std::string OBIS_SECURITY_SETUP_DIDAZADURARE = "0.0.43.0.2.255";
inline const std::string OBIS_THRESHOLD_VOLTAGE_FOR_FIXING_POWER_INTERRUT = "1.0.12.39.0.255";
inline const std::string OBIS_THRESHOLD_FIXING_OVERVOLTAGE = "1.0.12.35.0.255";
inline const std::string OBIS_THRESHOLD_FIXING_LOW_VOLTAGE = "1.0.12.31.0.255";
inline const std::string OBIS_THRESHOLD_FIXING_OVER_TG = "1.0.131.35.0.255";
inline const std::string OBIS_THRESHOLD_FIXING_KOEFF_NONSYMMETRIC_VOLTAGES = "1.0.133.35.0.255";
inline const std::string OBIS_INSTANT = "1.0.94.7.0.255";
