#pragma once

#include <QString>

#include <cstdint>

#include "core/common_types.h"

// The parameters of one meter connection as the connection panel holds them; a plain value record copied whole.
// The settings window stores every field (passwords enciphered).
struct ConnectionMeterParams
{
    DeviceTypes device_type = static_cast<DeviceTypes>(0);
    CONNECTION_TYPE connection_type = static_cast<CONNECTION_TYPE>(0);
    uint32_t ModemID = 0;
    uint32_t ClientAddr = 0;
    bool IsNoAddress = false;
    uint16_t ServerAddrPhysical = 0;
    QString Password;
    QString ServicePassword;
    QString ip;
    uint16_t port = 0;
    uint16_t connect_attempts_number = 0;
    uint32_t rs485_baudrate = 0;
    uint16_t stop_bits = 1;
    uint16_t parity = 0;
};
