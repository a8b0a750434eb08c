#pragma once

// Field definitions of the LX520 adapter (the ZEP-1 modem) shared by its settings form, its AT dialogue and its
// TCP protocol.

#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

// NB-Fi receive rate of the adapter. Both protocols carry it as its value + 10.
enum BITRATES_PROTOCOLS : uint8_t
{
    DBPSK_50_PROT_D = 0,
    DBPSK_400_PROT_D = 1,
    DBPSK_3200_PROT_D = 2,
    DBPSK_25600_PROT_D = 3,
    BITRATE_NONE = 255
};

// Offset between a rate and the code the adapter carries for it.
constexpr int LX520_BITRATE_CODE_OFFSET = 10;
// The adapter's memory information: four 32-bit words.
constexpr int LX520_MEMORY_INFO_SIZE = 16;

// Code of the adapter's RS-485 rate: 0 = 600 ... 9 = 115200 baud.
enum ZEP_RS485_BAUDRATE : int
{
    ZEP_RS485_600 = 0,
    ZEP_RS485_1200,
    ZEP_RS485_2400,
    ZEP_RS485_4800,
    ZEP_RS485_9600,
    ZEP_RS485_19200,
    ZEP_RS485_28800,
    ZEP_RS485_38400,
    ZEP_RS485_57600,
    ZEP_RS485_115200
};
// Baud rate of every code, in code order.
inline const QList<int> zep_rs485_bauds = {600, 1200, 2400, 4800, 9600, 19200, 28800, 38400, 57600, 115200};

// Work mode of the adapter: 0 with the client mode on, 1 with it off.
enum ZEP_Work_Mode : int
{
    ZEP_CLIENT_ON = 0,
    ZEP_CLIENT_OFF = 1
};

// The update log line of a firmware file that is empty, unreadable or too large; nothing is sent for it.
QString file_refused_text(const QString &path);

// Outcome codes of an adapter firmware update that the adapter itself did not give (its own codes are 0 and up).
namespace lx520_update {
constexpr int ERROR_NO_FILE = -1;    // the file cannot be sent
constexpr int ERROR_NO_ANSWER = -2;  // a command was not answered in time
constexpr int ERROR_BAD_ANSWER = -3; // an answer that cannot be read
constexpr int ERROR_REFUSED = -4;    // the adapter refused a command without a code of its own ("ERROR")
constexpr int NOT_CONFIRMED = -5;    // the image passed its check but the adapter never confirmed it runs it
constexpr int INTERRUPTED = -6;      // the link was lost before the image was applied: the old firmware stays
constexpr int STOPPED = -7;          // the engineer stopped the update before the image was applied
constexpr int CLOSED = -8;           // the engineer closed the link before the image was applied
} // namespace lx520_update

// SIM card names by SIM_Active value (0 the side slot, 1 the upper slot).
const QMap<int, QString> &map_ZEP_SIMs();
// Rate names.
inline const QMap<BITRATES_PROTOCOLS, QString> map_Bitrates = {
    {DBPSK_50_PROT_D, QStringLiteral("DBPSK_50_PROT_D")},
    {DBPSK_400_PROT_D, QStringLiteral("DBPSK_400_PROT_D")},
    {DBPSK_3200_PROT_D, QStringLiteral("DBPSK_3200_PROT_D")},
    {DBPSK_25600_PROT_D, QStringLiteral("DBPSK_25600_PROT_D")},
};
// The rate code of the NB-Fi rate list for each rate; 3200 has no code there (0).
inline const QMap<BITRATES_PROTOCOLS, uint16_t> umBitratesVals = {
    {DBPSK_50_PROT_D, 0x150A},
    {DBPSK_400_PROT_D, 0x180B},
    {DBPSK_3200_PROT_D, 0},
    {DBPSK_25600_PROT_D, 0x1C0D},
};

// The rate of a received code (code - 10, taken as a byte), BITRATE_NONE when it names no rate.
inline BITRATES_PROTOCOLS bitrate_from_code(int code)
{
    const auto rate = static_cast<uint8_t>(code - LX520_BITRATE_CODE_OFFSET);
    return rate < map_Bitrates.size() ? BITRATES_PROTOCOLS(rate) : BITRATE_NONE;
}

// Command codes of the adapter's TCP protocol.
enum LX520_TCP_Requests : int
{
    TCP_MEMORY_INFO = 1,
    TCP_RESET_UPDATE_INDEX = 2,
    TCP_WRITE_HEADER = 3,
    TCP_WRITE_BLOCK = 4,
    TCP_CHECK_FIRMWARE = 5,
    TCP_REBOOT = 6,
    TCP_ZEP_NUMBER = 7,
    TCP_PARAMETERS = 9,
    TCP_SIM2_SETTINGS = 10,
    TCP_SIM1_SETTINGS = 11,
    TCP_MODULE_STATE = 12,
    TCP_FREQUENCY_RANGE = 14,
    TCP_DEVICE_INFO = 254
};

// Network type of a SIM as the adapter carries it (0 AUTO, 1 GSM, 2 LTE) from the form's value (0, 16, 32).
inline int zep_network_code(int network_type)
{
    return network_type == 16 ? 1 : network_type == 32 ? 2 : 0;
}
// The form's network value of a carried code.
inline int zep_network_type(int code)
{
    return code == 1 ? 16 : code == 2 ? 32 : 0;
}

// Working parameters of the adapter.
struct NBFi_Parameters
{
    int active_sim = 0; // SIM_Active: 0 SIM 1 (side slot), 1 SIM 2
    int work_mode = 0;  // ZEP_Work_Mode
    int rs485_baudrate = 0;
    uint8_t bitrate_code = 0;
    uint32_t frequency = 0;
    uint16_t local_port_tcp_server = 0;
    uint16_t heartbeat_interval = 0;
    uint16_t port = 0;
    QString url;
    BITRATES_PROTOCOLS bitrate = BITRATE_NONE;
};

// State of the adapter's cellular module.
struct ZEP_Module_State
{
    QString imei;
    QString rssi;
    QString iccid;
    QString ip;
};

Q_DECLARE_METATYPE(NBFi_Parameters)
Q_DECLARE_METATYPE(ZEP_Module_State)
Q_DECLARE_METATYPE(LX520_TCP_Requests)
