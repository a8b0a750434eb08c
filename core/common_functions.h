#pragma once
// Value types that travel between subsystems and the pure helpers that turn the raw forms delivered by meters
// and radio devices into them and back. No helper keeps state or does I/O; every helper that reads bytes checks
// their length and gives an invalid or empty result for short input.

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>

#include <cstdint>

// glibc may define these as macros; the version record uses them as field names.
#ifdef major
#undef major
#endif
#ifdef minor
#undef minor
#endif

// The byte at `i` of `b` as a number; 0 past the end.
inline uint8_t byte_or_zero(const QByteArray &b, int i)
{
    return i >= 0 && i < b.size() ? uint8_t(b.at(i)) : uint8_t(0);
}

// OBIS code: value groups A to F in this order.
struct OBIS
{
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t c = 0;
    uint8_t d = 0;
    uint8_t e = 0;
    uint8_t f = 0;
};

inline bool operator==(const OBIS &l, const OBIS &r)
{
    return l.a == r.a && l.b == r.b && l.c == r.c && l.d == r.d && l.e == r.e && l.f == r.f;
}
inline bool operator!=(const OBIS &l, const OBIS &r)
{
    return !(l == r);
}

// OBIS code usable as a map key: orders like the 48-bit big-endian number A..F.
class OBIS_cpp
{
public:
    OBIS_cpp() = default;
    OBIS_cpp(const OBIS &o) : obis(o) {} // NOLINT: implicit by design, an OBIS is an OBIS_cpp
    OBIS_cpp(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f) : obis{a, b, c, d, e, f} {}
    // From the dotted text form ("1.0.1.8.0.255"); *ok (when given) tells whether the text was a valid code.
    static OBIS_cpp from_string(const QString &text, bool *ok = nullptr);

    const OBIS &get() const { return obis; }
    uint64_t to_uint64() const
    {
        return (uint64_t(obis.a) << 40) | (uint64_t(obis.b) << 32) | (uint64_t(obis.c) << 24) |
               (uint64_t(obis.d) << 16) | (uint64_t(obis.e) << 8) | uint64_t(obis.f);
    }
    QString to_string() const;   // "A.B.C.D.E.F" in decimal
    QByteArray to_bytes() const; // six bytes A first

    friend bool operator<(const OBIS_cpp &l, const OBIS_cpp &r) { return l.to_uint64() < r.to_uint64(); }
    friend bool operator==(const OBIS_cpp &l, const OBIS_cpp &r) { return l.obis == r.obis; }
    friend bool operator!=(const OBIS_cpp &l, const OBIS_cpp &r) { return !(l == r); }

private:
    OBIS obis;
};

// Version of the meter's communication firmware; 0.0 means unknown. Compared as signed numbers, major first.
struct Version_Communication_Soft
{
    int16_t major = 0;
    int16_t minor = 0;
};
static_assert(sizeof(Version_Communication_Soft) == 4, "version record is four bytes");

inline bool operator==(const Version_Communication_Soft &l, const Version_Communication_Soft &r)
{
    return l.major == r.major && l.minor == r.minor;
}
inline bool operator!=(const Version_Communication_Soft &l, const Version_Communication_Soft &r)
{
    return !(l == r);
}
inline bool operator<(const Version_Communication_Soft &l, const Version_Communication_Soft &r)
{
    return l.major != r.major ? l.major < r.major : l.minor < r.minor;
}
inline bool operator>(const Version_Communication_Soft &l, const Version_Communication_Soft &r)
{
    return r < l;
}
inline bool operator<=(const Version_Communication_Soft &l, const Version_Communication_Soft &r)
{
    return !(r < l);
}
inline bool operator>=(const Version_Communication_Soft &l, const Version_Communication_Soft &r)
{
    return !(l < r);
}

// Phase type of a meter as a character code.
enum Meter_type : int32_t
{
    METER_TYPE_UNKNOWN = 0,
    METER_TYPE_1PH = 49, // '1'
    METER_TYPE_3PH = 51, // '3'
};

// Build (construction) type of a meter: 0 to 6 or 9.
enum Build_Type_Meter : int32_t
{
    BUILD_TYPE_0 = 0,
    BUILD_TYPE_1 = 1,
    BUILD_TYPE_2 = 2,
    BUILD_TYPE_3 = 3,
    BUILD_TYPE_4 = 4,
    BUILD_TYPE_5 = 5,
    BUILD_TYPE_6 = 6,
    BUILD_TYPE_9 = 9,
};

// Phase type followed by build type; {0, 0} while not determined.
struct Meter_Phase_Build_Types
{
    Meter_type meter_type = METER_TYPE_UNKNOWN;
    Build_Type_Meter build_type = BUILD_TYPE_0;
};
inline bool operator==(const Meter_Phase_Build_Types &l, const Meter_Phase_Build_Types &r)
{
    return l.meter_type == r.meter_type && l.build_type == r.build_type;
}
inline bool operator!=(const Meter_Phase_Build_Types &l, const Meter_Phase_Build_Types &r)
{
    return !(l == r);
}

// NB-Fi radio statistics of a meter: 52 bytes as the meter sends them, little-endian fields.
#pragma pack(push, 1)
struct nbfi_state_t
{
    uint32_t total_sent_packets = 0;
    uint8_t reserved1[4] = {};
    uint32_t total_received_packets = 0;
    uint8_t reserved2[4] = {};
    uint8_t avg_snr_receive = 0;
    uint8_t avg_snr_transmit = 0;
    uint16_t delivered_packets = 0;
    uint16_t undelivered_packets = 0;
    uint8_t reserved3[30] = {};
};
#pragma pack(pop)
static_assert(sizeof(nbfi_state_t) == 52, "nbfi_state_t must be 52 bytes");

// Delivery state of a downlink packet reported by the NB-Fi v5 USB modem.
enum StatusPacketAT_Command : int
{
    STATUS_PACKET_QUEUED = 1,
    STATUS_PACKET_INPROCESS = 2,
    STATUS_PACKET_DELIVERED = 3,
    STATUS_PACKET_LOST = 4,
};

// Variant of the maker's ZEP modem.
enum ZEP_Types : int
{
    ZEP_1 = 1,
    ZEP_2 = 2,
};

// Date and time (12-byte DLMS date-time, DLMS date, DLMS time). Short input gives an invalid result.
QDateTime get_date_time_from_raw_byte_array(const QByteArray &raw);
QDate get_date_from_raw_byte_array(const QByteArray &raw);
QTime get_time_from_raw_byte_array(const QByteArray &raw);
QByteArray get_byte_array_from_date_time(const QDateTime &date_time, bool with_seconds);

// OBIS codes.
QString get_string_OBIS_from_OBIS(const OBIS &obis);
QString get_string_OBIS_from_byte_array(const QByteArray &hex_text);
QByteArray get_array_OBIS_from_OBIS(const OBIS &obis);
OBIS OBIS_from_str_OBIS(const QString &text, bool *ok = nullptr);
QByteArray get_hex_obis_from_str_obis(const QString &text);

// Version, phase and build type.
Version_Communication_Soft struct_version_soft_from_byte_array(const QByteArray &version_text);
Meter_Phase_Build_Types meter_build_type_from_byte_array(const QByteArray &version_text);
Version_Communication_Soft meter_version_from_str(const QString &text);
Version_Communication_Soft meter_version_from_str(const QString &major, const QString &minor);
QString meter_firmware_version_to_str(const Version_Communication_Soft &version);
QString meter_type_to_string(Meter_type type);
Meter_type string_meter_type_to_type(QStringView text);

// Firmware file names.
QString meter_phase_type_to_str(Meter_Phase_Build_Types types, const QString &prefix, QChar separator = QChar());
QString zep_type_to_str(ZEP_Types type, const QString &prefix, QChar separator = QChar());

// IPv4 addresses and HDLC addresses of meters.
bool is_ip_address(const QString &text);
QString ip_from_uint32(uint ip);
uint ip_uint32_from_str(QStringView text);
uint calc_address_from_meter_number(uint meter_number);

// NB-Fi.
nbfi_state_t nbfi_state_from_raw_data(const QByteArray &raw);
QString status_send_packet_to_str(StatusPacketAT_Command status);

Q_DECLARE_METATYPE(OBIS)
Q_DECLARE_METATYPE(OBIS_cpp)
Q_DECLARE_METATYPE(Version_Communication_Soft)
Q_DECLARE_METATYPE(Meter_type)
Q_DECLARE_METATYPE(Build_Type_Meter)
Q_DECLARE_METATYPE(Meter_Phase_Build_Types)
Q_DECLARE_METATYPE(nbfi_state_t)
Q_DECLARE_METATYPE(StatusPacketAT_Command)
Q_DECLARE_METATYPE(ZEP_Types)
// QMap<OBIS_cpp, QVariant> is known to the meta-type system through Qt's container support.
using OBIS_cpp_map = QMap<OBIS_cpp, QVariant>;
