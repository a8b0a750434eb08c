#pragma once
// Tervo5 commands of firmware updates and restarts, as upper-case hex texts of their heads. A user hex-decodes a
// text and appends the command's parameters.

#include <QByteArray>

#include <unordered_map>

// Firmware-update commands 0 to 17.
enum FirmwareCommands : int
{
    // Restart of the meter's main controller: EF 82 followed by the guard word the meter checks before it restarts.
    FW_CMD_REBOOT = 3,
};

// The restart guard word, high byte first; the meter restarts only when the command carries exactly this word.
constexpr unsigned short REBOOT_GUARD_WORD = 0xA55A;
// The restart guard word of an NB-Fi module on a meter's RS-485 line, high byte first, sent after EF 82.
constexpr unsigned short NBFI_MODULE_REBOOT_GUARD_WORD = 0x5AA5;

extern const std::unordered_map<FirmwareCommands, QByteArray> umapFirmwareCommands;

// The bytes of a command of the table (empty for a command without a row).
QByteArray firmware_command_bytes(FirmwareCommands command);
