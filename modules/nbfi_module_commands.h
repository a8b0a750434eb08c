#pragma once
// Tervo5 commands of an NB-Fi module on a meter's RS-485 line, the module's RS-485 codes, and the payloads and
// answers of each command. Multi-byte values are big-endian.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <unordered_map>

enum NBFi_Module_Requests : int
{
    NBFI_MODULE_INFO = 0,
    NBFI_MODULE_METER_PASSWORD = 1,
    NBFI_MODULE_METER_ADDRESS = 2,
    NBFI_MODULE_RS485 = 3,
    NBFI_MODULE_WORK_MODE = 4,
    NBFI_MODULE_FLAGS = 5,
    NBFI_MODULE_REBOOT = 6,
    NBFI_MODULE_DAY_PROFILE_RETRIES = 7,
};

// Module speed codes 0..9; there is no code for 14400 baud.
enum RS485_Baudrate : int
{
    RS485_BAUD_300 = 0,
    RS485_BAUD_600,
    RS485_BAUD_1200,
    RS485_BAUD_2400,
    RS485_BAUD_4800,
    RS485_BAUD_9600,
    RS485_BAUD_19200,
    RS485_BAUD_38400,
    RS485_BAUD_57600,
    RS485_BAUD_115200,
};

enum RS485_Parity : int
{
    RS485_PARITY_NONE = 0,
    RS485_PARITY_ODD = 1,
    RS485_PARITY_EVEN = 2,
    RS485_PARITY_MARK = 3,
    RS485_PARITY_SPACE = 4,
};

enum RS485_StopBit : int
{
    RS485_STOP_ONE = 0,
    RS485_STOP_ONE_HALF = 1,
    RS485_STOP_TWO = 2,
};

enum WorkModes : int
{
    WORK_MODE_TRANSPARENT = 0,
    WORK_MODE_TERVO5 = 1,
};

enum ReadProfileGenericType : int
{
    READ_PROFILE_BY_ROW = 0,
    READ_PROFILE_BY_PERIOD = 1,
};

extern const std::unordered_map<NBFi_Module_Requests, QByteArray> NBFiModuleRequests;
extern const std::unordered_map<RS485_Baudrate, unsigned> baudrates;

namespace nbfi_module {

constexpr int password_size = 16;
constexpr uint8_t dlms_unsigned_tag = 0x11;
constexpr int retries_max = 5;

// The command bytes of a request (a read); the reboot row carries its guard word.
QByteArray command(NBFi_Module_Requests request);

QByteArray write_work_mode(WorkModes mode);
// The password bytes, zero-padded to 16 (the caller checks 1..16 bytes).
QByteArray write_password(const QByteArray &password);
QByteArray write_address(uint16_t address);
QByteArray write_rs485(int speed_code, int parity, int stop_bits);
QByteArray write_flags(bool sync_clock, ReadProfileGenericType read_type);
QByteArray write_retries(uint8_t count);

// The code of a rate; -1 when the module has none for it.
int baud_code(unsigned rate);

// Decoded answers; false when the answer is shorter than its fixed part.
struct ModuleInfo
{
    int major = 0;
    int minor = 0;
    quint32 number = 0;
};
bool module_info_from_answer(const QByteArray &answer, ModuleInfo &info);
QByteArray password_from_answer(const QByteArray &answer);
bool address_from_answer(const QByteArray &answer, uint16_t &address);
struct Rs485
{
    int speed_code = 0;
    int parity = 0;
    int stop_bits = 0;
};
// A short answer reads as codes 0, 0, 0 (and returns false).
bool rs485_from_answer(const QByteArray &answer, Rs485 &out);
bool work_mode_from_answer(const QByteArray &answer, WorkModes &mode);
bool flags_from_answer(const QByteArray &answer, bool &sync_clock, ReadProfileGenericType &read_type);
bool retries_from_answer(const QByteArray &answer, uint8_t &count);

} // namespace nbfi_module
