/*
 * Converts raw meter and modem data to the program's value types and back: dates, OBIS codes,
 * versions, file-name parts, addresses and radio statistics. Byte readers test the length before
 * they pick out fields, and dotted texts are split with empty parts kept so that the part count
 * can be tested. Bad input gives a default, empty or invalid value, and OBIS parsing can also
 * report it through a flag. The OBIS_cpp members delegate to the free OBIS functions, and both
 * readers of four-part version texts share read_version_text.
 */
#include "core/common_functions.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

// Splits at every '.', keeping empty parts.
QStringList split_dots(const QString &text) { return text.split(QLatin1Char('.'), Qt::KeepEmptyParts); }

// The cast keeps bytes from 0x80 up positive where char is signed: 0xFF reads as 255, not -1. The
// index must lie inside the array, so callers check the size first.
uint8_t byte_at(const QByteArray &raw, int index) { return static_cast<uint8_t>(raw.at(index)); }

} // namespace

// ---------------------------------------------------------------------------------------------- OBIS_cpp

OBIS_cpp OBIS_cpp::from_string(const QString &text, bool *ok)
{
    // A flag is passed even when the caller gave none, because OBIS_from_str_OBIS rejects a bad
    // group only when it has one. A partly filled code is then replaced by the all-zero one.
    bool parsed = false;
    const OBIS o = OBIS_from_str_OBIS(text, &parsed);
    if (ok)
        *ok = parsed;
    return parsed ? OBIS_cpp(o) : OBIS_cpp();
}

QString OBIS_cpp::to_string() const { return get_string_OBIS_from_OBIS(obis); }

QByteArray OBIS_cpp::to_bytes() const { return get_array_OBIS_from_OBIS(obis); }

// ---------------------------------------------------------------------------------------------- date and time

QDateTime get_date_time_from_raw_byte_array(const QByteArray &raw)
{
    // Eight bytes reach up to the seconds, so a record cut after them is still accepted. Byte 4,
    // the day of week, is skipped, and the deviation is not applied: the clock reading is taken as
    // local time.
    if (raw.size() < 8)
        return QDateTime();
    const QDate date = get_date_from_raw_byte_array(raw);
    const QTime time(byte_at(raw, 5), byte_at(raw, 6), byte_at(raw, 7), 0);
    return QDateTime(date, time, Qt::LocalTime);
}

QDate get_date_from_raw_byte_array(const QByteArray &raw)
{
    if (raw.size() < 4)
        return QDate();
    // The year is sent high byte first: 0x07 0xE8 gives 7 * 256 + 232 = 2024. A month or day out
    // of range, such as 0xFF, makes the QDate invalid.
    const int year = (byte_at(raw, 0) << 8) | byte_at(raw, 1);
    return QDate(year, byte_at(raw, 2), byte_at(raw, 3));
}

QTime get_time_from_raw_byte_array(const QByteArray &raw)
{
    // Here the hour is byte 0, unlike in the date-time form, where the time starts at byte 5.
    if (raw.size() < 3)
        return QTime();
    return QTime(byte_at(raw, 0), byte_at(raw, 1), byte_at(raw, 2), 0);
}

QByteArray get_byte_array_from_date_time(const QDateTime &date_time, bool with_seconds)
{
    // The caller gets an empty array instead of a twelve-byte record, so it must test for that
    // before sending.
    if (!date_time.isValid())
        return QByteArray();
    const QDate date = date_time.date();
    const QTime time = date_time.time();
    const int year = date.year();
    QByteArray out(12, '\0');
    out[0] = static_cast<char>((year >> 8) & 0xFF);
    out[1] = static_cast<char>(year & 0xFF);
    out[2] = static_cast<char>(date.month() & 0xFF);
    out[3] = static_cast<char>(date.day() & 0xFF);
    out[4] = static_cast<char>(0xFF); // day of week not specified
    out[5] = static_cast<char>(time.hour() & 0xFF);
    out[6] = static_cast<char>(time.minute() & 0xFF);
    // Without seconds the byte is 0, the start of the minute, and not the 0xFF that marks a field
    // as unspecified.
    out[7] = static_cast<char>(with_seconds ? (time.second() & 0xFF) : 0);
    out[8] = static_cast<char>(0xFF); // hundredths not specified
    // Bytes 9 and 10 together form 0x8000, so both must change if a real deviation is ever
    // written.
    out[9] = static_cast<char>(0x80); // deviation not specified
    out[10] = 0x00;
    out[11] = 0x00; // clock status
    return out;
}

// ---------------------------------------------------------------------------------------------- OBIS codes

QString get_string_OBIS_from_OBIS(const OBIS &obis)
{
    return QStringLiteral("%1.%2.%3.%4.%5.%6")
        .arg(obis.a)
        .arg(obis.b)
        .arg(obis.c)
        .arg(obis.d)
        .arg(obis.e)
        .arg(obis.f);
}

// Takes hexadecimal text, not raw bytes: "0100010800FF" gives "1.0.1.8.0.255". Bytes after the
// sixth are ignored.
QString get_string_OBIS_from_byte_array(const QByteArray &hex_text)
{
    const QByteArray bytes = QByteArray::fromHex(hex_text);
    if (bytes.size() < 6) // nothing, or too short to hold a code
        return QString();
    OBIS o;
    o.a = byte_at(bytes, 0);
    o.b = byte_at(bytes, 1);
    o.c = byte_at(bytes, 2);
    o.d = byte_at(bytes, 3);
    o.e = byte_at(bytes, 4);
    o.f = byte_at(bytes, 5);
    return get_string_OBIS_from_OBIS(o);
}

QByteArray get_array_OBIS_from_OBIS(const OBIS &obis)
{
    QByteArray out(6, '\0');
    out[0] = static_cast<char>(obis.a);
    out[1] = static_cast<char>(obis.b);
    out[2] = static_cast<char>(obis.c);
    out[3] = static_cast<char>(obis.d);
    out[4] = static_cast<char>(obis.e);
    out[5] = static_cast<char>(obis.f);
    return out;
}

OBIS OBIS_from_str_OBIS(const QString &text, bool *ok)
{
    OBIS o;
    const QStringList parts = split_dots(text);
    if (parts.size() != 6) {
        if (ok)
            *ok = false;
        return o;
    }
    // The pointers stand in the order of the text parts, so part i lands in the matching group.
    uint8_t *groups[6] = {&o.a, &o.b, &o.c, &o.d, &o.e, &o.f};
    for (int i = 0; i < 6; ++i) {
        bool number = false;
        const uint value = parts.at(i).toUInt(&number, 10);
        // With a flag the first bad group ends the parse and later groups stay 0. Without one a
        // bad group counts as 0 and reading goes on: "1.0.x.8.0.255" gives 1.0.0.8.0.255.
        if (!number && ok) {
            *ok = false;
            return o;
        }
        *groups[i] = static_cast<uint8_t>(number ? (value & 0xFF) : 0);
    }
    if (ok)
        *ok = true;
    return o;
}

// No flag is passed, so a non-numeric group becomes 0, and a text without exactly six parts gives
// six zero bytes.
QByteArray get_hex_obis_from_str_obis(const QString &text) { return get_array_OBIS_from_OBIS(OBIS_from_str_OBIS(text)); }

// ---------------------------------------------------------------------------------------------- version and type

namespace {

// Splits a version text "a.b.c.d" and reads a and b; false unless it has four parts and a, b are integers.
bool read_version_text(const QByteArray &text, int &a, int &b)
{
    if (text.isEmpty())
        return false;
    const QStringList parts = split_dots(QString::fromLatin1(text));
    // The last two parts are counted but not parsed, so they may hold any text.
    if (parts.size() != 4)
        return false;
    bool ok_a = false;
    bool ok_b = false;
    // Both outputs are written before the result is known; callers may use them only when the
    // function returns true.
    a = parts.at(0).toInt(&ok_a, 10);
    b = parts.at(1).toInt(&ok_b, 10);
    return ok_a && ok_b;
}

Version_Communication_Soft make_version(int major, int minor)
{
    Version_Communication_Soft v;
    v.major = static_cast<int16_t>(major);
    v.minor = static_cast<int16_t>(minor);
    return v;
}

} // namespace

Version_Communication_Soft struct_version_soft_from_byte_array(const QByteArray &version_text)
{
    int a = 0;
    int b = 0;
    if (!read_version_text(version_text, a, b))
        return Version_Communication_Soft();
    return make_version(a, b);
}

Meter_Phase_Build_Types meter_build_type_from_byte_array(const QByteArray &version_text)
{
    int a = 0;
    int b = 0;
    if (!read_version_text(version_text, a, b))
        return Meter_Phase_Build_Types();
    Meter_type type;
    // The enumerators are character codes (49 and 51), so the number 1 or 3 has to be mapped and
    // cannot be cast.
    switch (a) {
    case 0:
        type = METER_TYPE_UNKNOWN;
        break;
    case 1:
        type = METER_TYPE_1PH;
        break;
    case 3:
        type = METER_TYPE_3PH;
        break;
    default:
        return Meter_Phase_Build_Types();
    }
    // These labels mirror Build_Type_Meter, which has no 7 or 8, so the cast below yields only
    // named values. A new build type needs an entry in both places.
    switch (b) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 9:
        break;
    default:
        return Meter_Phase_Build_Types();
    }
    Meter_Phase_Build_Types result;
    result.meter_type = type;
    result.build_type = static_cast<Build_Type_Meter>(b);
    return result;
}

Version_Communication_Soft meter_version_from_str(const QString &text)
{
    if (text.size() < 2)
        return Version_Communication_Soft();
    // The first character is the major number and the rest the minor: "123" gives 1.23. A dotted
    // "1.2" leaves ".2" as the minor part, which is no integer, so the result is 0.0.
    return meter_version_from_str(text.left(1), text.mid(1));
}

Version_Communication_Soft meter_version_from_str(const QString &major, const QString &minor)
{
    if (major.isEmpty() || minor.isEmpty())
        return Version_Communication_Soft();
    bool ok_major = false;
    bool ok_minor = false;
    const int ma = major.toInt(&ok_major, 10);
    const int mi = minor.toInt(&ok_minor, 10);
    if (!ok_major || !ok_minor)
        return Version_Communication_Soft();
    return make_version(ma, mi);
}

QString meter_firmware_version_to_str(const Version_Communication_Soft &version)
{
    return QString::number(version.major) + QLatin1Char('.') + QString::number(version.minor);
}

QString meter_type_to_string(Meter_type type)
{
    switch (type) {
    case METER_TYPE_1PH:
        return QStringLiteral("1ph");
    case METER_TYPE_3PH:
        return QStringLiteral("3ph");
    default:
        return QStringLiteral("unknown");
    }
}

// The inverse of meter_type_to_string; the comparison is exact and case-sensitive, and other text
// gives METER_TYPE_UNKNOWN.
Meter_type string_meter_type_to_type(QStringView text)
{
    if (text == QLatin1String("1ph"))
        return METER_TYPE_1PH;
    if (text == QLatin1String("3ph"))
        return METER_TYPE_3PH;
    return METER_TYPE_UNKNOWN;
}

// ---------------------------------------------------------------------------------------------- file names

QString meter_phase_type_to_str(Meter_Phase_Build_Types types, const QString &prefix, QChar separator)
{
    QString out = prefix;
    if (types.meter_type == METER_TYPE_1PH)
        out += QLatin1Char('1');
    else if (types.meter_type == METER_TYPE_3PH)
        out += QLatin1Char('3');
    // A null QChar, the default, means no separator. Prefix "m", a single-phase meter, build 2 and
    // '_' give "m1_2"; an unknown phase adds no digit.
    if (!separator.isNull())
        out += separator;
    out += QString::number(static_cast<int>(types.build_type));
    return out;
}

QString zep_type_to_str(ZEP_Types type, const QString &prefix, QChar separator)
{
    QString out = prefix;
    if (type == ZEP_1)
        out += QLatin1Char('1');
    else if (type == ZEP_2)
        out += QLatin1Char('2');
    // The separator comes last here, so the result ends with it.
    if (!separator.isNull())
        out += separator;
    return out;
}

// ---------------------------------------------------------------------------------------------- addresses

bool is_ip_address(const QString &text)
{
    // One number from 0 to 255, with leading zeros allowed up to three digits. The group does not
    // capture; it keeps the alternatives together when the pattern is repeated.
    static const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    static const QRegularExpression re(QStringLiteral("^") + octet + QStringLiteral("\\.") + octet +
                                       QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet +
                                       QStringLiteral("$"));
    return re.match(text).hasMatch();
}

QString ip_from_uint32(uint ip)
{
    if (ip == 0)
        return QString();
    return QStringLiteral("%1.%2.%3.%4")
        .arg((ip >> 24) & 0xFF)
        .arg((ip >> 16) & 0xFF)
        .arg((ip >> 8) & 0xFF)
        .arg(ip & 0xFF);
}

uint ip_uint32_from_str(QStringView text)
{
    const QStringList parts = split_dots(text.toString());
    if (parts.size() < 4)
        return 0;
    uint out = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        uint part = parts.at(i).toUInt(&ok, 10);
        if (!ok)
            part = 0;
        // Each step shifts the earlier parts up by a byte, which puts the first part in the
        // highest one, the order ip_from_uint32 expects.
        out = (out << 8) | (part & 0xFF);
    }
    return out;
}

// The result lies between 16 and 16380 (16364 + 16). Number 20000 gives 3635 + 16 = 3651; numbers
// that differ by a multiple of 16365 share an address.
uint calc_address_from_meter_number(uint meter_number) { return meter_number % 16365u + 16u; }

// ---------------------------------------------------------------------------------------------- NB-Fi

nbfi_state_t nbfi_state_from_raw_data(const QByteArray &raw)
{
    nbfi_state_t state;
    // The record follows one leading byte, so at least 53 bytes are needed.
    if (raw.size() < 1 + int(sizeof(nbfi_state_t)))
        return state; // short answer: an all-zero record
    // Copying avoids reading multi-byte fields at the odd offset 1. It relies on the packed
    // layout, so the struct's field order and sizes must match the data.
    std::memcpy(&state, raw.constData() + 1, sizeof(nbfi_state_t));
    // These calls change nothing on a little-endian host and swap the bytes on a big-endian one.
    // The one-byte signal fields need no conversion.
    state.total_sent_packets = qFromLittleEndian<uint32_t>(state.total_sent_packets);
    state.total_received_packets = qFromLittleEndian<uint32_t>(state.total_received_packets);
    state.delivered_packets = qFromLittleEndian<uint16_t>(state.delivered_packets);
    state.undelivered_packets = qFromLittleEndian<uint16_t>(state.undelivered_packets);
    return state;
}

QString status_send_packet_to_str(StatusPacketAT_Command status)
{
    switch (status) {
    case STATUS_PACKET_QUEUED:
        return QStringLiteral("QUEUED");
    case STATUS_PACKET_INPROCESS:
        return QStringLiteral("INPROCESS");
    case STATUS_PACKET_DELIVERED:
        return QStringLiteral("DELIVERED");
    case STATUS_PACKET_LOST:
        return QStringLiteral("LOST");
    }
    // Reached by a number outside the enumeration, such as 0 cast from a modem answer.
    return QStringLiteral("Unknown");
}
