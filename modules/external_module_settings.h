#pragma once
// The settings record of a meter's plug-in communication module and the enumerations of its flag byte. Network
// types and exchange modes hold the bit values they occupy in the meter's flag byte.

#include <QString>

#include <cstdint>
#include <optional>

enum SIM_Active : uint8_t
{
    SIM_1 = 0,
    SIM_2 = 1,
    SIM_NOT_CHOSEN = 2,
};

enum SIM_Antenna_type : uint8_t
{
    ANTENNA_INTERNAL = 0,
    ANTENNA_EXTERNAL = 1,
    ANTENNA_NOT_CHOSEN = 2,
};

enum SIM_Authorization_Type : uint8_t
{
    AUTH_PAP = 0,
    AUTH_CHAP = 1,
    AUTH_NONE = 2,
};

enum HostType : uint8_t
{
    HOST_SERVER = 0,
    HOST_CLIENT = 1,
    HOST_NOT_CHOSEN = 2,
};

enum Mobile_Network_Types_for_2G_NB_IoT : uint8_t
{
    NETWORK_2G_NB_IOT_AUTO = 0x00,
    NETWORK_2G_NB_IOT_2G = 0x08,
    NETWORK_2G_NB_IOT_NB_IOT = 0x10,
};

enum Mobile_Network_Types_for_4G_2G_NBFi : uint8_t
{
    NETWORK_4G_2G_AUTO = 0x00,
    NETWORK_4G_2G_2G = 0x10,
    NETWORK_4G_2G_4G = 0x20,
};

enum SIM7070_ChannelMode : uint8_t
{
    SIM7070_TCP_SERVER = 0x00,
    SIM7070_TCP_CLIENT = 0x20,
    SIM7070_NBFI_STANDARD = 0x40,
    SIM7070_NBFI_ACCELERATED = 0x60,
};

enum CH9121_ChannelMode : uint8_t
{
    CH9121_TCP_SERVER = 1,
    CH9121_TCP_CLIENT = 2,
    CH9121_NBFI_ACCELERATED = 4,
    CH9121_NBFI_STANDARD = 8,
};

enum ESP32_ChannelMode : uint8_t
{
    ESP32_TCP_SERVER = 16,
    ESP32_TCP_CLIENT = 32,
    ESP32_NBFI_STANDARD = 64,
    ESP32_NBFI_ACCELERATED = 128,
};

struct Settings_External_Module
{
    QString apn;
    QString login;
    QString password; // also the Wi-Fi network password
    QString server;
    uint16_t port = 0;
    uint8_t nbfi_mode = 0; // 0 standard, 1 accelerated
    SIM_Active active_sim = SIM_NOT_CHOSEN;
    SIM_Antenna_type antenna = ANTENNA_NOT_CHOSEN;
    SIM_Authorization_Type auth_type = AUTH_PAP;
    HostType host_type = HOST_NOT_CHOSEN;
    std::optional<uint16_t> heartbeat_interval; // minutes
    // The period in seconds where the module's own is kept (not whole minutes, not edited); else minutes × 60.
    std::optional<uint32_t> heartbeat_seconds;
    Mobile_Network_Types_for_2G_NB_IoT network_type = NETWORK_2G_NB_IOT_AUTO;
    Mobile_Network_Types_for_4G_2G_NBFi network_type_4g_2g = NETWORK_4G_2G_AUTO;
    SIM7070_ChannelMode work_mode_sim7070 = SIM7070_TCP_SERVER;
    bool dhcp = false;
    QString mask;
    QString gateway;
    QString local_ip;
    uint16_t server_port = 0;
    QString server_ip;
    uint16_t local_port = 0;
    CH9121_ChannelMode work_mode_ch9121 = CH9121_TCP_SERVER;
    ESP32_ChannelMode work_mode_esp32 = ESP32_TCP_SERVER;
    QString ssid;
};
