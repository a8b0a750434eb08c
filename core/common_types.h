#pragma once
// Shared vocabulary of the whole program: request kinds, DLMS client states, link kinds, device kinds,
// password kinds, journal and archive indexes, plug-in module kinds and the firmware image header.

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdint>

// Kind of a DLMS request.
enum Request_Types : int {
    REQUEST_READ = 0,   // get
    REQUEST_WRITE = 1,  // set
    REQUEST_METHOD = 2, // action
};

// State of the DLMS client.
enum DLMSControllerStates : int {
    DLMS_STATE_DISCONNECTED = 1, // before the first connect
    DLMS_STATE_CONNECTING = 2,
    DLMS_STATE_CONNECTED = 3,
    DLMS_STATE_FAILED = 4,
};

// Link kind chosen in the connection panel.
enum CONNECTION_TYPE : int {
    NBFIV4_TYPE2 = 1,       // NB-Fi v4 USB modem, type 2
    NBFIV4_TYPE2_GROUP = 2, // the same with group reading
    SERIAL = 3,             // serial port at the panel's baud rate
    OPTICAL_PORT = 4,       // optical probe (default)
    SERIAL_OTHER = 5,       // other serial device, RS-485 dongle
    REMOTE_DISPLAY = 6,     // remote display
    LX520_SERIAL = 7,       // LX520 over serial
    LX520_TCP = 8,          // LX520 over TCP
    NBFI_MODULE = 9,        // NB-Fi module through the cloud service
    NBFIV4_TYPE1 = 10,      // NB-Fi v4 USB modem, type 1
    TCP = 11,               // meter over TCP
    NBFI_SERVER = 12,       // meter through the cloud NB-Fi service
    NBFIV5 = 13,            // NB-Fi v5 USB modem
};

// Kind of device the connection panel connects to.
enum DeviceTypes : int {
    DEVICE_METER = 0,
    DEVICE_REMOTE_DISPLAY = 1,
    DEVICE_LX520 = 2,
    DEVICE_NBFI_MODULE = 3,
};

// Kind of password error reported to the main window.
enum ErrorPasswordTypes : int {
    ERROR_PASSWORD_WRONG = 0,         // wrong meter password
    ERROR_PASSWORD_LENGTH = 1,        // password empty or longer than 16 characters
    ERROR_PASSWORD_SERVICE_WRONG = 2, // wrong service access code
};

// Meter password level.
enum PasswordType : int {
    PASSWORD_LOW = 0,
    PASSWORD_HIGH = 1,
};

// A DLMS-typed value: one entry whose key names the DLMS data type ("null-data", "boolean", "bit-string",
// "double-long", "double-long-unsigned", "octet-string", "integer", "long", "unsigned", "long-unsigned", "enum",
// "date-time", "structure", "array") and whose value is the content (structures and arrays: a list of such maps).
using DlmsTypedValue = QMap<QString, QVariant>;

// Journal kinds: 1 to 13 the journals, 0 all journals in separate tables, 14 all journals in one table.
enum Logs : int {
    LOGS_ALL_SEPARATE = 0,
    LOGS_U = 1,
    LOGS_I = 2,
    LOGS_RELE = 3,
    LOGS_PROG = 4,
    LOGS_EXT = 5,
    LOGS_COM = 6,
    LOGS_ACCESS = 7,
    LOGS_DIAGNOS = 8,
    LOGS_TG_POW = 9,
    LOGS_QUALITY = 10,
    LOGS_TIME_CORRECTION = 11,
    LOGS_BLOCKING_RELAY = 12,
    LOGS_QUALITY_FOR_PERIOD = 13,
    LOGS_ALL_TOGETHER = 14,
};

// Archive index: 0 to 9 the first ten event journals, 13 to 15 the three profiles (10 to 12 not used).
enum DLMS_ARCH_index : int {
    ARCH_LOG_U = 0,
    ARCH_LOG_I = 1,
    ARCH_LOG_RELE = 2,
    ARCH_LOG_PROG = 3,
    ARCH_LOG_EXT = 4,
    ARCH_LOG_COM = 5,
    ARCH_LOG_ACCESS = 6,
    ARCH_LOG_DIAGNOS = 7,
    ARCH_LOG_TG_POW = 8,
    ARCH_LOG_QUALITY = 9,
    ARCH_BILLING_MONTH = 13, // profile 1.0.98.1.0.255
    ARCH_DAY = 14,           // profile 1.0.98.2.0.255
    ARCH_LOAD_PROFILE = 15,  // hourly load profile 1.0.99.1.0.255
};

// Kind of the meter's plug-in communication module (one byte on the wire).
enum EXTERNAL_MODULES : int {
    MODULE_NONE = 0,
    MODULE_RS485 = 1,
    MODULE_2G = 2,
    MODULE_2G_NBFI = 3,
    MODULE_NB_IOT_NBFI = 4,
    MODULE_4G2G = 5,
    MODULE_4G2G_NBFI = 6,
    MODULE_2G_NB_IOT = 7,
    MODULE_ETHERNET = 8,
    MODULE_WIFI = 9,
    MODULE_KESTOR_GVR_2G4G = 10, // the maker's own 2G/4G module
};

// Header in front of a firmware image: 20 bytes, little-endian, packed.
#pragma pack(push, 1)
struct soft_update
{
    uint32_t format = 0;        // always 0x00010001
    uint32_t start_address = 0; // device address of the image's first byte
    uint32_t end_address = 0;   // start_address + image length - 1
    uint16_t image_crc = 0;     // CRC over the image without its last byte
    uint32_t reserved = 0;      // 0
    uint16_t header_crc = 0;    // CRC over bytes 0 to 17 of the header
};
#pragma pack(pop)
static_assert(sizeof(soft_update) == 20, "soft_update must be 20 bytes");

Q_DECLARE_METATYPE(Request_Types)
Q_DECLARE_METATYPE(DLMSControllerStates)
Q_DECLARE_METATYPE(CONNECTION_TYPE)
Q_DECLARE_METATYPE(DeviceTypes)
Q_DECLARE_METATYPE(ErrorPasswordTypes)
Q_DECLARE_METATYPE(PasswordType)
Q_DECLARE_METATYPE(Logs)
Q_DECLARE_METATYPE(DLMS_ARCH_index)
Q_DECLARE_METATYPE(EXTERNAL_MODULES)
