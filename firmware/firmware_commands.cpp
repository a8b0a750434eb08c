#include "firmware/firmware_commands.h"

const std::unordered_map<FirmwareCommands, QByteArray> umapFirmwareCommands = {
    {FW_CMD_REBOOT, QByteArrayLiteral("EF82A55A")},
};

QByteArray firmware_command_bytes(FirmwareCommands command)
{
    const auto it = umapFirmwareCommands.find(command);
    return it == umapFirmwareCommands.end() ? QByteArray() : QByteArray::fromHex(it->second);
}
