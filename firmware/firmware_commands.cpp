/*
 * Holds the table of firmware command texts and turns a command into bytes, or into the command
 * that does the same job on another controller. A caller first picks the command for its target
 * with command_for_controller and then takes the bytes from firmware_command_bytes or the text
 * from the table. The file also decides whether a meter needs its bootloader replaced first.
 */
#include "firmware/firmware_commands.h"

namespace {

// Padding to four digits keeps the word at two bytes after hex decoding: 0x0F5 would give "00F5",
// not the three digits "0F5".
QByteArray guard_text(unsigned short word)
{
    return QByteArray::number(word, 16).rightJustified(4, '0').toUpper();
}

} // namespace

// A restart entry is the command head followed by its guard word, so FW_CMD_REBOOT reads
// "EF82A55A" and decodes to four bytes.
const std::unordered_map<FirmwareCommands, QByteArray> umapFirmwareCommands = {
    {FW_CMD_BLOCK_START, QByteArrayLiteral("EF30")},
    {FW_CMD_BLOCK_VERIFY, QByteArrayLiteral("EF32")},
    {FW_CMD_EF06, QByteArrayLiteral("EF06")},
    {FW_CMD_REBOOT, QByteArrayLiteral("EF82") + guard_text(REBOOT_GUARD_WORD)},
    {FW_CMD_MAIN_RESET_INDEX, QByteArrayLiteral("D5")},
    {FW_CMD_MAIN_APPLY, QByteArrayLiteral("D8")},
    {FW_CMD_MAIN_FRAME, QByteArrayLiteral("D4")},
    {FW_CMD_MAIN_READ_HEADER, QByteArrayLiteral("D6")},
    {FW_CMD_CHIP_FRAME, QByteArrayLiteral("DA")},
    {FW_CMD_CHIP_RESET_INDEX, QByteArrayLiteral("DB")},
    {FW_CMD_CHIP_READ_HEADER, QByteArrayLiteral("DC")},
    {FW_CMD_CHIP_APPLY, QByteArrayLiteral("DE")},
    {FW_CMD_CHIP_REBOOT, QByteArrayLiteral("EF82") + guard_text(METERING_CHIP_REBOOT_GUARD_WORD)},
    {FW_CMD_EXT_FRAME, QByteArrayLiteral("B4")},
    {FW_CMD_EXT_RESET_INDEX, QByteArrayLiteral("B5")},
    {FW_CMD_EXT_READ_HEADER, QByteArrayLiteral("B6")},
    {FW_CMD_EXT_APPLY, QByteArrayLiteral("B8")},
    {FW_CMD_REBOOT_SPARE, QByteArrayLiteral("EF82") + guard_text(REBOOT_GUARD_WORD)},
};

const std::unordered_map<MicrocontrollerTypes, QString> umMicrocontrollerTypesStr = {
    {MC_MAIN, QStringLiteral("Nuvoton")},
    {MC_METERING_CHIP, QStringLiteral("Vango-измеритель")},
    {MC_EXTERNAL_MODULE, QStringLiteral("Универсальный внешний модуль")},
    {MC_NBFI_MODULE, QStringLiteral("МС NB-Fi")},
};

const QByteArray crc_bootloader_fool = QByteArrayLiteral("34E0");
const QByteArray failied_version_firmware = QByteArrayLiteral("3.9.6.2");

// A lookup with find leaves the caller an empty array for an unknown command, where at() would
// throw.
QByteArray firmware_command_bytes(FirmwareCommands command)
{
    const auto it = umapFirmwareCommands.find(command);
    return it == umapFirmwareCommands.end() ? QByteArray() : QByteArray::fromHex(it->second);
}

bool is_bootloader_update_needed(const QByteArray &version_raw, const QByteArray &crc_bootloader)
{
    // The CRC arrives as raw bytes and is compared as text. toHex gives lower-case digits, so
    // without toUpper the bytes 34 E0 would read "34e0" and never match.
    return version_raw == failied_version_firmware && crc_bootloader.toHex().toUpper() == crc_bootloader_fool;
}

// Restart commands pass through unchanged, so FW_CMD_REBOOT keeps the main guard word even for the
// metering chip. A caller that restarts the chip has to name FW_CMD_CHIP_REBOOT itself.
FirmwareCommands command_for_controller(FirmwareCommands command, MicrocontrollerTypes controller)
{
    if (controller == MC_METERING_CHIP) {
        switch (command) {
        case FW_CMD_MAIN_RESET_INDEX:
            return FW_CMD_CHIP_RESET_INDEX;
        case FW_CMD_MAIN_APPLY:
            return FW_CMD_CHIP_APPLY;
        case FW_CMD_MAIN_FRAME:
            return FW_CMD_CHIP_FRAME;
        case FW_CMD_MAIN_READ_HEADER:
            return FW_CMD_CHIP_READ_HEADER;
        default:
            return command;
        }
    }
    if (controller == MC_EXTERNAL_MODULE) {
        switch (command) {
        case FW_CMD_MAIN_RESET_INDEX:
            return FW_CMD_EXT_RESET_INDEX;
        case FW_CMD_MAIN_APPLY:
            return FW_CMD_EXT_APPLY;
        case FW_CMD_MAIN_FRAME:
            return FW_CMD_EXT_FRAME;
        case FW_CMD_MAIN_READ_HEADER:
            return FW_CMD_EXT_READ_HEADER;
        default:
            return command;
        }
    }
    return command;
}
