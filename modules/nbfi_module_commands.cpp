/*
 * Builds the byte strings sent to an NB-Fi module and decodes its answers, with no state beyond
 * two constant tables. A write is the request's table row with a payload appended, so the bare row
 * of the same request is its read. Decoders take bytes at fixed offsets counted from the start of
 * the answer, the leading command bytes included, and those that test the size do so before they
 * touch a byte.
 */
#include "modules/nbfi_module_commands.h"

#include "firmware/firmware_commands.h"

const std::unordered_map<NBFi_Module_Requests, QByteArray> NBFiModuleRequests = {
    {NBFI_MODULE_INFO, QByteArray::fromHex("EF06")},
    {NBFI_MODULE_METER_PASSWORD, QByteArray::fromHex("EF23")},
    {NBFI_MODULE_METER_ADDRESS, QByteArray::fromHex("EF88")},
    {NBFI_MODULE_RS485, QByteArray::fromHex("EF8B")},
    {NBFI_MODULE_WORK_MODE, QByteArray::fromHex("EF89")},
    {NBFI_MODULE_FLAGS, QByteArray::fromHex("EF8A")},
    {NBFI_MODULE_REBOOT,
     QByteArray::fromHex("EF82") + char(NBFI_MODULE_REBOOT_GUARD_WORD >> 8) +
         char(NBFI_MODULE_REBOOT_GUARD_WORD & 0xFF)},
    {NBFI_MODULE_DAY_PROFILE_RETRIES, QByteArray::fromHex("ED4060501102")},
};

const std::unordered_map<RS485_Baudrate, unsigned> baudrates = {
    {RS485_BAUD_300, 300},       {RS485_BAUD_600, 600},       {RS485_BAUD_1200, 1200},
    {RS485_BAUD_2400, 2400},     {RS485_BAUD_4800, 4800},     {RS485_BAUD_9600, 9600},
    {RS485_BAUD_19200, 19200},   {RS485_BAUD_38400, 38400},   {RS485_BAUD_57600, 57600},
    {RS485_BAUD_115200, 115200},
};

namespace nbfi_module {

namespace {

// Goes through uint8_t because char may be signed: 0x88 would otherwise widen to a negative int
// and spoil the shifts below. The index is not checked here, so callers test the size first.
uint8_t at(const QByteArray &b, int i)
{
    return uint8_t(b.at(i));
}

} // namespace

QByteArray command(NBFi_Module_Requests request)
{
    const auto it = NBFiModuleRequests.find(request);
    return it == NBFiModuleRequests.end() ? QByteArray() : it->second;
}

QByteArray write_work_mode(WorkModes mode)
{
    return command(NBFI_MODULE_WORK_MODE) + char(mode & 0xFF);
}

QByteArray write_password(const QByteArray &password)
{
    // A 5-byte password gets 11 zero bytes and a 16-byte one gets none; left() keeps the append
    // count from going negative.
    QByteArray bytes = password.left(password_size);
    bytes.append(password_size - bytes.size(), '\0');
    return command(NBFI_MODULE_METER_PASSWORD) + bytes;
}

QByteArray write_address(uint16_t address)
{
    return command(NBFI_MODULE_METER_ADDRESS) + char(address >> 8) + char(address & 0xFF);
}

QByteArray write_rs485(int speed_code, int parity, int stop_bits)
{
    return command(NBFI_MODULE_RS485) + char(speed_code) + char(parity) + char(stop_bits);
}

QByteArray write_flags(bool sync_clock, ReadProfileGenericType read_type)
{
    // Bit 0 is clock synchronisation and bit 1 is reading by period, so both together give 0x03;
    // flags_from_answer takes them apart the same way.
    const uint8_t flags = (sync_clock ? 0x01 : 0x00) | (read_type == READ_PROFILE_BY_PERIOD ? 0x02 : 0x00);
    return command(NBFI_MODULE_FLAGS) + char(flags);
}

QByteArray write_retries(uint8_t count)
{
    return command(NBFI_MODULE_DAY_PROFILE_RETRIES) + char(dlms_unsigned_tag) + char(count);
}

int baud_code(unsigned rate)
{
    // Searches by value because the table is keyed by code: 9600 gives 5, while 14400 runs to the
    // end and gives -1.
    for (const auto &row : baudrates)
        if (row.second == rate)
            return row.first;
    return -1;
}

bool module_info_from_answer(const QByteArray &answer, ModuleInfo &info)
{
    if (answer.size() < 14)
        return false;
    // One byte carries the version, major in the high nibble: 0x25 reads as 2.5.
    info.major = at(answer, 5) >> 4;
    info.minor = at(answer, 5) & 0x0F;
    info.number = quint32(at(answer, 6)) << 24 | quint32(at(answer, 7)) << 16 | quint32(at(answer, 8)) << 8 |
                  quint32(at(answer, 9));
    return true;
}

QByteArray password_from_answer(const QByteArray &answer)
{
    // Skips two leading bytes and cuts at the first zero, which undoes the padding of
    // write_password; a password that fills all 16 bytes has no zero and stays whole.
    QByteArray bytes = answer.mid(2);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

bool address_from_answer(const QByteArray &answer, uint16_t &address)
{
    if (answer.size() < 4)
        return false;
    address = uint16_t(at(answer, 2) << 8 | at(answer, 3));
    return true;
}

bool rs485_from_answer(const QByteArray &answer, Rs485 &out)
{
    if (answer.size() < 5) {
        out = Rs485();
        return false;
    }
    out.speed_code = at(answer, 2);
    out.parity = at(answer, 3);
    out.stop_bits = at(answer, 4);
    return true;
}

bool work_mode_from_answer(const QByteArray &answer, WorkModes &mode)
{
    if (answer.size() < 3)
        return false;
    mode = WorkModes(at(answer, 2) & 0x01);
    return true;
}

bool flags_from_answer(const QByteArray &answer, bool &sync_clock, ReadProfileGenericType &read_type)
{
    if (answer.size() < 3)
        return false;
    sync_clock = at(answer, 2) & 0x01;
    read_type = (at(answer, 2) & 0x02) ? READ_PROFILE_BY_PERIOD : READ_PROFILE_BY_ROW;
    return true;
}

bool retries_from_answer(const QByteArray &answer, uint8_t &count)
{
    if (answer.size() < 8)
        return false;
    // The same place the count has in write_retries, after six command bytes and the type tag.
    count = at(answer, 7);
    return true;
}

} // namespace nbfi_module
