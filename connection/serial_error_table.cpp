/*
 * Turns a serial-port error number into a type name for the log and a translated message for the
 * user. Both public functions search one constant table through find_row. A number without a row
 * gives an empty string, which callers test to tell whether there is anything to report.
 */
#include <QCoreApplication>
#include <QString>

#include <array>

#include "connection/serial_opto_rs485_dongle_connector.h"

namespace {

// The table's size is written out, so a new row also needs a larger count; an extra row alone does
// not compile.
struct SerialErrorRow
{
    int error;
    const char *type_name;
    const char *message; // followed by the port name
};

// Port errors as the serial-port library numbers them. Parity, framing and break conditions (4, 5, 6) and any value
// above 13 name no device fault and have neither type name nor message.
constexpr std::array<SerialErrorRow, 10> kSerialErrors{{
    {1, "QSerialPort::DeviceNotFoundError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Устройство не найдено: ")},
    {2, "QSerialPort::PermissionError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Ошибка доступа к устройству: ")},
    {3, "QSerialPort::OpenError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Устройство уже открыто. Ошибка открытия устройства: ")},
    {7, "QSerialPort::WriteError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Ошибка записи в устройство: ")},
    {8, "QSerialPort::ReadError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Ошибка чтения из устройства: ")},
    {9, "QSerialPort::ResourceError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Устройство стало недоступным: ")},
    {10, "QSerialPort::UnsupportedOperationError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Действие с устройством не поддерживается или запрещено: ")},
    {11, "QSerialPort::UnknownError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Неизвестная ошибка устройства: ")},
    {12, "QSerialPort::TimeoutError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Ошибка устройстова по таймауту: ")},
    {13, "QSerialPort::NotOpenError",
     QT_TRANSLATE_NOOP("SerialOpto_RS485_DongleConnector", "Ошибка открытия устройства: ")},
}};

// Returns null for an unlisted number, including 0 for no error. A found row stays valid for the
// whole run, as the table is static.
const SerialErrorRow *find_row(int error)
{
    for (const auto &row : kSerialErrors)
        if (row.error == error)
            return &row;
    return nullptr;
}

} // namespace

QString SerialOpto_RS485_DongleConnector::serial_error_type_name(int error)
{
    const SerialErrorRow *row = find_row(error);
    return row ? QString::fromLatin1(row->type_name) : QString();
}

// The context string must match the one in the table's QT_TRANSLATE_NOOP entries, or no
// translation is found and the source text is returned. For error 9 on COM3 the caller gets the
// row's text and adds COM3 after the colon and space.
QString SerialOpto_RS485_DongleConnector::serial_error_message(int error)
{
    const SerialErrorRow *row = find_row(error);
    return row ? QCoreApplication::translate("SerialOpto_RS485_DongleConnector", row->message) : QString();
}
