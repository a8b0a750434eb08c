#pragma once
// Tervo5 commands of firmware updates and restarts, as upper-case hex texts of their heads. A user hex-decodes a
// text and appends the command's parameters. Also the controllers the firmware page can flash and the marks of
// the one bootloader that has to be replaced before a firmware update.

#include <QByteArray>
#include <QString>

#include <unordered_map>

// Firmware-update commands 0 to 17.
enum FirmwareCommands : int
{
    FW_CMD_BLOCK_START = 0,       // EF30: erase, then the data blocks follow
    FW_CMD_BLOCK_VERIFY = 1,      // EF32: check the received image
    FW_CMD_EF06 = 2,              // EF06: sent by no updater
    FW_CMD_REBOOT = 3,            // EF82 + main guard word: apply and restart (main controller, NB-Fi module)
    FW_CMD_MAIN_RESET_INDEX = 4,  // D5
    FW_CMD_MAIN_APPLY = 5,        // D8
    FW_CMD_MAIN_FRAME = 6,        // D4
    FW_CMD_MAIN_READ_HEADER = 7,  // D6
    FW_CMD_CHIP_FRAME = 8,        // DA; also the memory-information request of the LX520 serial updater
    FW_CMD_CHIP_RESET_INDEX = 9,  // DB
    FW_CMD_CHIP_READ_HEADER = 10, // DC
    FW_CMD_CHIP_APPLY = 11,       // DE
    FW_CMD_CHIP_REBOOT = 12,      // EF82 + metering-chip guard word
    FW_CMD_EXT_FRAME = 13,        // B4
    FW_CMD_EXT_RESET_INDEX = 14,  // B5
    FW_CMD_EXT_READ_HEADER = 15,  // B6
    FW_CMD_EXT_APPLY = 16,        // B8
    FW_CMD_REBOOT_SPARE = 17,     // the same text as FW_CMD_REBOOT
};

// The restart guard word of the main controller (and NB-Fi module), high byte first; the device restarts only when
// the command carries exactly this word.
constexpr unsigned short REBOOT_GUARD_WORD = 0xA55A;
// The restart guard word of an NB-Fi module on a meter's RS-485 line, high byte first, sent after EF 82.
constexpr unsigned short NBFI_MODULE_REBOOT_GUARD_WORD = 0x5AA5;
// The restart guard word of the metering chip.
constexpr unsigned short METERING_CHIP_REBOOT_GUARD_WORD = 0x3CC3;
// XORed into the header CRC of a bootloader image; the meter's bootloader expects it.
constexpr unsigned short BOOTLOADER_HEADER_MASK = 0x5B1D;

extern const std::unordered_map<FirmwareCommands, QByteArray> umapFirmwareCommands;

// The bytes of a command of the table (empty for a command without a row).
QByteArray firmware_command_bytes(FirmwareCommands command);

// Targets of the meter firmware page.
enum MicrocontrollerTypes : int
{
    MC_MAIN = 0,            // the meter's main controller
    MC_METERING_CHIP = 1,   // the metering chip
    MC_EXTERNAL_MODULE = 2, // a universal external module
    MC_NBFI_MODULE = 3,     // an NB-Fi module
};

extern const std::unordered_map<MicrocontrollerTypes, QString> umMicrocontrollerTypesStr;

// Meters whose raw communication version text is failied_version_firmware and whose bootloader CRC, as upper-case
// hex text, is crc_bootloader_fool need a bootloader update before their firmware.
extern const QByteArray crc_bootloader_fool;
extern const QByteArray failied_version_firmware;
bool is_bootloader_update_needed(const QByteArray &version_raw, const QByteArray &crc_bootloader);

// The command of the same role for another target: the main-controller transfer commands 4 to 7 become the
// metering chip's or the external module's; every other command (and every command for targets 0 and 3) stays.
FirmwareCommands command_for_controller(FirmwareCommands command, MicrocontrollerTypes controller);
