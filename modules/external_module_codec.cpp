/*
 * Turns module settings into the EF46, EF48 and EF56 commands and turns the answers, with the EF47
 * state answer, back into settings and display texts. Writing enters at write_commands, which
 * checks the record, has the pack function of the module kind build the text, and returns either
 * commands in a fixed order or a refusal. Reading runs the other way: an answer function cuts the
 * bytes into a code and a text, and the parse function of the kind fills a record. Where a kind
 * has both a pack and a parse function they share one layout and must change together.
 */
#include "modules/external_module_codec.h"

#include "core/common_definitions.h"
#include "dlms/info_requesting_data.h"
#include "modules/modules_log.h"

#include <QRegularExpression>
#include <QtEndian>

// An unordered map: iterating it gives no stable order, so a list shown to the user needs its own
// sorting.
const std::unordered_map<EXTERNAL_MODULES, QString> mapExtModules = {
    {MODULE_NONE, QObject::tr("Отсутствует")},
    {MODULE_RS485, QObject::tr("RS485")},
    {MODULE_2G, QObject::tr("2G")},
    {MODULE_2G_NBFI, QObject::tr("2G_NBFi")},
    {MODULE_NB_IOT_NBFI, QObject::tr("NB_IoT_NBFi")},
    {MODULE_4G2G, QObject::tr("4G/2G")},
    {MODULE_4G2G_NBFI, QObject::tr("4G/2G_NBFi")},
    {MODULE_2G_NB_IOT, QObject::tr("2G_NB_IoT")},
    {MODULE_ETHERNET, QObject::tr("Ethernet")},
    {MODULE_WIFI, QObject::tr("Wi-Fi")},
    {MODULE_KESTOR_GVR_2G4G, QObject::tr("MODULE_KESTOR_GVR_2G4G")},
};

// State texts of the module chips by state code: kinds 2 to 6 (SIM868), 7 (SIM7070), 10 (SIMA7670E), 8 (CH9121)
// and 9 (ESP32).
const QMap<uint8_t, QString> mapStatesSIM868 = {
    {0, QObject::tr("выполняется процедура включения")},
    {1, QObject::tr("выполняется сброс")},
    {2, QObject::tr("таймаут TCP соединения")},
    {3, QObject::tr("модуль отсутствует")},
    {4, QObject::tr("ошибка подключения к сети GSM")},
    {5, QObject::tr("проверка наличия модуля")},
    {6, QObject::tr("выполняется подключение к сети GSM")},
    {7, QObject::tr("GSM соединение установлено")},
    {8, QObject::tr("TCP соединение установлено")},
};
// Codes 7 to 10 tell the exchange mode as well as the state, so code 8 here is an NB-Fi link,
// while in the SIM868 table it is a TCP connection.
const QMap<uint8_t, QString> mapStatesSIM7070 = {
    {0, QObject::tr("выполняется процедура включения")},
    {1, QObject::tr("выполняется сброс")},
    {2, QObject::tr("таймаут соединения")},
    {3, QObject::tr("модуль отсутствует")},
    {4, QObject::tr("ошибка подключения к сети")},
    {5, QObject::tr("проверка наличия модуля")},
    {6, QObject::tr("выполняется подключение к сети")},
    {7, QObject::tr("TCP-сервер, ожидание подключения")},
    {8, QObject::tr("NBFi, подключение установлено")},
    {9, QObject::tr("TCP-сервер, соединение установлено")},
    {10, QObject::tr("TCP-клиент, соединение установлено")},
    {11, QObject::tr("проверка состояния модуля")},
    {12, QObject::tr("чтение СМС")},
};
// Codes 8 and 9 mean what 11 and 12 mean for the SIM7070, so the two tables cannot be merged.
const QMap<uint8_t, QString> mapStatesSIMA7670E = {
    {0, QObject::tr("выполняется процедура включения")},
    {1, QObject::tr("выполняется сброс")},
    {2, QObject::tr("таймаут соединения")},
    {3, QObject::tr("модуль отсутствует")},
    {4, QObject::tr("ошибка подключения к сети")},
    {5, QObject::tr("проверка наличия модуля")},
    {6, QObject::tr("выполняется подключение к сети")},
    {7, QObject::tr("в работе")},
    {8, QObject::tr("проверка состояния модуля")},
    {9, QObject::tr("чтение СМС")},
};
const QMap<uint8_t, QString> mapStatesCH9121 = {
    {0, QObject::tr("модуль отключен")},
    {1, QObject::tr("перезагрузка модуля")},
    {2, QObject::tr("таймаут соединения")},
    {3, QObject::tr("модуль отсутствует")},
    {4, QObject::tr("ошибка подключения к сети")},
    {5, QObject::tr("проверка наличия модуля")},
    {6, QObject::tr("выполняется подключение к сети")},
    {7, QObject::tr("ожидание подключения")},
    {8, QObject::tr("NBFi, подключение установлено")},
    {9, QObject::tr("TCP-сервер, соединение установлено")},
    {10, QObject::tr("TCP-клиент, соединение установлено")},
    {11, QObject::tr("проверка состояния модуля")},
    {12, QObject::tr("проверка TCP-соединения")},
};
// Matches the CH9121 table for codes 0 to 11 but has no code 12, for which a lookup gives an empty
// text.
const QMap<uint8_t, QString> mapStatesESP32 = {
    {0, QObject::tr("модуль отключен")},
    {1, QObject::tr("перезагрузка модуля")},
    {2, QObject::tr("таймаут соединения")},
    {3, QObject::tr("модуль отсутствует")},
    {4, QObject::tr("ошибка подключения к сети")},
    {5, QObject::tr("проверка наличия модуля")},
    {6, QObject::tr("выполняется подключение к сети")},
    {7, QObject::tr("ожидание подключения")},
    {8, QObject::tr("NBFi, подключение установлено")},
    {9, QObject::tr("TCP-сервер, соединение установлено")},
    {10, QObject::tr("TCP-клиент, соединение установлено")},
    {11, QObject::tr("проверка состояния модуля")},
};
// Keyed by the fourth comma-separated value of the "+COPS: " line; a number not listed here gives
// an empty network name.
const QMap<uint8_t, QString> mapConnectedNetworkTypes = {
    {0, QStringLiteral("GSM")},       {1, QStringLiteral("GSM compact")}, {3, QStringLiteral("GSM EGPRS")},
    {7, QStringLiteral("LTE-M")},     {9, QStringLiteral("NB-IoT")},
};
const QMap<SIM_Active, QString> mapSIMs = {{SIM_1, QObject::tr("SIM 1")}, {SIM_2, QObject::tr("SIM 2")}};
const QMap<SIM_Authorization_Type, QString> mapSIM_Auth_types = {
    {AUTH_PAP, QStringLiteral("PAP")}, {AUTH_CHAP, QStringLiteral("CHAP")}, {AUTH_NONE, QStringLiteral("NONE")}};
const QMap<HostType, QString> mapHost_types = {{HOST_SERVER, QObject::tr("Сервер")},
                                               {HOST_CLIENT, QObject::tr("Клиент")}};
const QString no_ip = QStringLiteral("0.0.0.0");

namespace module_codec {

namespace {

// The expression is compiled once, on the first call, and reused. A host name fails the match,
// which is how pack_ethernet_params tells the two apart.
bool is_dotted_ip(const QString &text)
{
    static const QRegularExpression re(ipv4_pattern());
    return re.match(text).hasMatch();
}

// Four digits with leading zeros: port 80 gives "0050" and 5000 gives "1388".
QString hex4(uint16_t v)
{
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

// No leading zeros: port 80 gives "50". Used by the Wi-Fi text in which separators, not widths,
// delimit the fields.
QString hex_plain(uint32_t v)
{
    return QString::number(v, 16);
}

uint8_t byte_at(const QByteArray &b, int i)
{
    return uint8_t(b.at(i));
}

// Bytes after the first zero are dropped; without a zero the whole array is the text. This undoes
// the closing zero that ef46_command can add.
QString text_up_to_zero(const QByteArray &bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
}

// Cuts the first and last character without looking at them, so the caller must pass a quoted
// value. Anything shorter than two characters gives an empty text.
QString unquote(const QString &s)
{
    return s.size() >= 2 ? s.mid(1, s.size() - 2) : QString();
}

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Removes quotes wherever they stand, so unlike unquote it also works on a value that came without
// them.
QString without_quotes(const QString &s)
{
    return QString(s).remove(QLatin1Char('"'));
}

// A decimal number that fits the field; empty for any other text.
std::optional<uint16_t> read_number16(const QString &text)
{
    bool ok = false;
    const uint v = text.trimmed().toUInt(&ok);
    // 65535 is the largest number accepted; 65536, a negative number or an empty text gives no
    // value instead of a truncated one.
    if (!ok || v > 0xFFFF)
        return std::nullopt;
    return uint16_t(v);
}

uint16_t number16(const QString &text)
{
    // For callers that need a number in any case: unreadable text and a real "0" look the same
    // here.
    return read_number16(text).value_or(0);
}

uint8_t number8(const QString &text)
{
    const uint16_t v = number16(text);
    // Too large a number becomes 0 and is not cut to its low byte: "256" gives 0, and so does
    // "300", rather than 44.
    return v > 0xFF ? 0 : uint8_t(v);
}

// The number after the first '=' of a "nbfi_mode=N" line, quotes dropped.
uint8_t mode_after_equals(const QString &line)
{
    const QString plain = without_quotes(line);
    const int eq = plain.indexOf(QLatin1Char('='));
    return eq < 0 ? 0 : number8(plain.mid(eq + 1));
}

// Part `i` of a split text, or an empty text when the text has fewer parts.
QString part(const QStringList &parts, int i)
{
    return i < parts.size() ? parts.at(i) : QString();
}

QString heartbeat_text(const Settings_External_Module &s)
{
    return QString::number(s.heartbeat_interval.value_or(0));
}

// Q apn Q LF Q password Q "," Q login Q LF: the head of the kind-5, 6 and 7 texts.
QString apn_password_login(const Settings_External_Module &s)
{
    return quoted(s.apn) + QLatin1Char('\n') + quoted(s.password) + QLatin1Char(',') + quoted(s.login) +
           QLatin1Char('\n');
}

// Q server Q "," port.
QString server_port(const Settings_External_Module &s)
{
    return quoted(s.server) + QLatin1Char(',') + QString::number(s.port);
}

// The kind-5, 6 and 7 texts alike: part 1 is apn LF password, part 2 login LF server. Quotes stay.
void read_apn_password_login_server(const QStringList &parts, Settings_External_Module &s)
{
    // Splitting at commas leaves pairs of fields joined by a line break: Q apn Q LF Q password Q
    // is one part, Q login Q LF Q server Q the next. A missing second line leaves its field empty.
    if (parts.size() > 0) {
        const QStringList lines = parts.at(0).split(QLatin1Char('\n'));
        s.apn = lines.at(0);
        s.password = part(lines, 1);
    }
    if (parts.size() > 1) {
        const QStringList lines = parts.at(1).split(QLatin1Char('\n'));
        s.login = lines.at(0);
        s.server = part(lines, 1);
    }
}

// The port line of a text's part `i` and the lines after it; none when the text has fewer parts.
QStringList read_port_lines(const QStringList &parts, int i, Settings_External_Module &s)
{
    if (parts.size() <= i)
        return QStringList();
    const QStringList lines = parts.at(i).split(QLatin1Char('\n'));
    s.port = number16(lines.at(0));
    return lines;
}

// Runs last in the parsers that use it, because the quotes are still needed to tell a quoted
// address from a bare number.
void drop_quotes(Settings_External_Module &s)
{
    s.apn = without_quotes(s.apn);
    s.password = without_quotes(s.password);
    s.login = without_quotes(s.login);
    s.server = without_quotes(s.server);
}

// A refused record: the box's kind, title and text.
struct Refusal
{
    bool critical;
    QString title;
    QString text;
};

Refusal empty_field(const QString &text)
{
    return {false, QObject::tr("Пустое поле"), text};
}

Refusal write_error(const QString &text)
{
    return {true, QObject::tr("Ошибка записи"), text};
}

// The checks of the cellular kinds, in the order the writer runs them.
std::optional<Refusal> cellular_check(EXTERNAL_MODULES kind, const Settings_External_Module &s,
                                      const Version_Communication_Soft &v)
{
    // Either half missing counts as no server, and port 0 stands for an empty port field.
    const bool no_server = s.server.isEmpty() || s.port == 0;
    const auto apn_missing = empty_field(QObject::tr("APN не должен быть пустым"));
    const auto server_missing =
        empty_field(QObject::tr("Адрес и порт не должны быть пустыми, порт не может быть нулевым"));
    const auto server_missing_dot =
        empty_field(QObject::tr("Адрес и порт не должны быть пустыми, порт не может быть нулевым."));
    const auto heartbeat_missing = write_error(QObject::tr("Введите значение периода отправки хартбита"));
    const auto heartbeat_missing_dot = write_error(QObject::tr("Введите значение периода отправки хартбита."));
    switch (kind) {
    case MODULE_2G:
        if (s.apn.isEmpty())
            return apn_missing;
        break;
    case MODULE_2G_NBFI:
        if (s.apn.isEmpty())
            return apn_missing;
        if (no_server)
            return server_missing;
        break;
    case MODULE_NB_IOT_NBFI:
        if (no_server)
            return server_missing;
        break;
    case MODULE_4G2G:
        // The server and heartbeat are demanded exactly when pack_4g_2g_params writes them: for a
        // client from 6.9. A server role, or a client at 6.8, passes without them.
        if (s.host_type == HOST_CLIENT && at_least(v, 6, 9)) {
            if (no_server)
                return server_missing;
            if (!s.heartbeat_interval)
                return heartbeat_missing;
        }
        break;
    case MODULE_4G2G_NBFI:
        if (no_server)
            return server_missing_dot;
        // Before 6.9 the text of this kind has no heartbeat line, so a missing period is no
        // obstacle there.
        if (at_least(v, 6, 9) && !s.heartbeat_interval)
            return heartbeat_missing_dot;
        break;
    case MODULE_2G_NB_IOT:
        if (no_server)
            return server_missing;
        if (!s.heartbeat_interval)
            return heartbeat_missing;
        break;
    case MODULE_KESTOR_GVR_2G4G:
        // This kind's client needs its own local port too, since that number opens the text. The
        // heartbeat is required for both roles.
        if (s.host_type == HOST_CLIENT && (s.server.isEmpty() || s.port == 0 || s.local_port == 0))
            return empty_field(QObject::tr("Адрес, порт, локальный порт не должны быть пустыми, порт и локальный "
                                           "порт не могут быть нулевым."));
        if (!s.heartbeat_interval)
            return heartbeat_missing_dot;
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Only kinds 5 and 6 have a layout that depends on the version. A kind that is not cellular gives
// an empty text.
QString cellular_text(EXTERNAL_MODULES kind, const Settings_External_Module &s, const Version_Communication_Soft &v)
{
    switch (kind) {
    case MODULE_2G:
        return pack_2g_params(s);
    case MODULE_2G_NBFI:
        return pack_2g_nbfi_params(s);
    case MODULE_NB_IOT_NBFI:
        return pack_nb_iot_params(s);
    case MODULE_4G2G:
        return pack_4g_2g_params(s, v);
    case MODULE_4G2G_NBFI:
        return pack_4g_2g_nbfi_params(s, v);
    case MODULE_2G_NB_IOT:
        return pack_2g_nb_iot_params(s);
    case MODULE_KESTOR_GVR_2G4G:
        return pack_kestor2g4g_params(s);
    default:
        return QString();
    }
}

// Whether the relay rate and frequency go first: kinds 6 and 7 from 7.7, kind 10 at every version, each only
// with the relay box checked.
bool relay_written(EXTERNAL_MODULES kind, const Version_Communication_Soft &v, const RelayBox &relay)
{
    if (!relay.checked)
        return false;
    if (kind == MODULE_KESTOR_GVR_2G4G)
        return true;
    return (kind == MODULE_4G2G_NBFI || kind == MODULE_2G_NB_IOT) && at_least(v, 7, 7);
}

// The writer's debug line. The settings texts of the cellular kinds and of Wi-Fi hold passwords: they are not
// logged.
void log_writer(EXTERNAL_MODULES kind, const Settings_External_Module &s, int settings_bytes)
{
    switch (kind) {
    case MODULE_2G:
    case MODULE_2G_NBFI:
        qCDebug(lcModules) << "Write 2g settings";
        break;
    case MODULE_NB_IOT_NBFI:
        qCDebug(lcModules) << "Write 2g NB-IoT settings";
        break;
    case MODULE_4G2G:
        qCDebug(lcModules) << "Write 4g/2g settings";
        break;
    case MODULE_4G2G_NBFI:
        qCDebug(lcModules) << "Write 4g/2g_nbfi settings";
        break;
    case MODULE_2G_NB_IOT:
        qCDebug(lcModules) << "arr: EF46 command of" << settings_bytes << "bytes";
        break;
    case MODULE_ETHERNET:
        qCDebug(lcModules) << "Ethernet params:" << pack_ethernet_params(s);
        break;
    case MODULE_WIFI:
        qCDebug(lcModules) << "Wi-Fi params: EF46 command of" << settings_bytes << "bytes";
        break;
    case MODULE_KESTOR_GVR_2G4G:
        qCDebug(lcModules) << "Write kestor2g4g settings";
        break;
    default:
        break;
    }
}

} // namespace

QString ipv4_pattern()
{
    // One octet is 0 to 199 with optional leading digits, 200 to 249, or 250 to 255; so "001" is
    // accepted and "256" is not. The group does not capture, and the anchors make the whole text
    // count.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    return QStringLiteral("^") + octet + QStringLiteral("\\.") + octet + QStringLiteral("\\.") + octet +
           QStringLiteral("\\.") + octet + QStringLiteral("$");
}

// The major number decides first, and the minor counts only when the majors are equal: 7.0 is at
// least 6.9, and 6.10 is too, because minors compare as numbers and not as decimals. A stored
// 0xFFFF becomes -1 and fails every limit used here.
bool at_least(const Version_Communication_Soft &v, int major, int minor)
{
    // The two numbers compare as signed 16-bit values.
    return int16_t(v.major) > major || (int16_t(v.major) == major && int16_t(v.minor) >= minor);
}

bool network_choice_supported(const Version_Communication_Soft &v)
{
    return (v.major == 6 && v.minor >= 11) || at_least(v, 7, 2);
}

QString reversed_hex_ip(const QString &dotted)
{
    if (dotted.isEmpty())
        return QStringLiteral("00000000");
    const QStringList parts = dotted.split(QLatin1Char('.'));
    QString out;
    for (int i = parts.size() - 1; i >= 0; --i)
        out += QStringLiteral("%1").arg(parts.at(i).toUInt() & 0xFF, 2, 16, QLatin1Char('0'));
    return out;
}

QString dotted_from_reversed_hex(const QString &hex)
{
    bool ok = false;
    const uint32_t v = hex.size() >= 8 ? hex.left(8).toUInt(&ok, 16) : 0;
    const uint32_t value = ok ? v : 0;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 24) & 0xFF);
}

// Returns what follows the key in the first item containing it. A missing key gives no value,
// which differs from a key with an empty value, so callers can leave their default in place.
std::optional<QString> item_value(const QStringList &items, const QString &key)
{
    for (const QString &item : items) {
        const int at = item.indexOf(key);
        if (at >= 0)
            return item.mid(at + key.size());
    }
    return std::nullopt;
}

// The server may come as a name or as a reversed hex address. A dot settles it: the hex form has
// none, so text with a dot is returned unchanged.
QString parse_server_ip(const QString &value)
{
    return value.contains(QLatin1Char('.')) ? value : dotted_from_reversed_hex(value);
}

// Hexadecimal, as hex4 writes it: "1388" is port 5000. Unreadable text gives 0.
uint16_t parse_port(const QString &hex)
{
    return uint16_t(hex.toUInt(nullptr, 16));
}

// Whole minutes, rounded down: "600" gives 10 and "90" gives 1. The exact seconds are kept
// separately by parse_ethernet_params.
uint16_t parse_heartbeat_interval(const QString &seconds)
{
    return uint16_t(seconds.toUInt() / 60);
}

// Writes keyed items, each closed by a semicolon. Addresses are reversed hex, ports are four hex
// digits, but the heartbeat is decimal seconds. The seconds read from the module win over the
// minutes, so a period of 90 seconds is not written back as 60; without them 10 minutes gives 600.
QString pack_ethernet_params(const Settings_External_Module &s)
{
    QString server = QStringLiteral("00000000");
    // A dotted address is converted, any other text is sent as typed, and an empty one becomes
    // eight zeros.
    if (!s.server_ip.isEmpty())
        server = is_dotted_ip(s.server_ip) ? reversed_hex_ip(s.server_ip) : s.server_ip;
    return MSK + reversed_hex_ip(s.mask) + ';' + GT + reversed_hex_ip(s.gateway) + ';' + LI +
           reversed_hex_ip(s.local_ip) + ';' + DI + server + ';' + LP + hex4(s.local_port) + ';' + DP +
           hex4(s.server_port) + ';' + HBP +
           QString::number(s.heartbeat_seconds.value_or(uint32_t(s.heartbeat_interval.value_or(0)) * 60)) + ';';
}

// The Ethernet text with the network name and password appended, so a change to
// pack_ethernet_params alters this layout as well.
QString pack_wifi_params73(const Settings_External_Module &s)
{
    return pack_ethernet_params(s) + SD + s.ssid + ';' + PS + s.password + ';';
}

// Nine values told apart by position alone, without keys. An empty value therefore still takes its
// place between two semicolons. Ports and the heartbeat are unpadded hex, and the heartbeat is in
// minutes here, not in seconds: 10 minutes is "a".
QString pack_wifi_params_after73(const Settings_External_Module &s)
{
    // Address 0, as ip_uint32_from_str reports it, is sent as an empty value, not as "0".
    auto plain = [](const QString &dotted) {
        const uint v = ip_uint32_from_str(dotted);
        return v == 0 ? QString() : hex_plain(v);
    };
    const QStringList fields = {plain(s.local_ip),
                                plain(s.gateway),
                                plain(s.mask),
                                s.ssid,
                                s.password,
                                s.server_ip,
                                hex_plain(s.server_port),
                                hex_plain(s.local_port),
                                hex_plain(s.heartbeat_interval.value_or(0))};
    return fields.join(QLatin1Char(';'));
}

QString pack_2g_params(const Settings_External_Module &s)
{
    return quoted(s.apn) + QLatin1Char(',') + quoted(s.login) + QLatin1Char(',') + quoted(s.password);
}

// Commas are the only separators looked at, which holds because write_commands refuses fields that
// contain them. Parts that are absent leave their fields at the defaults.
Settings_External_Module parse_2g_params(const QString &text)
{
    Settings_External_Module s;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() > 0)
        s.apn = unquote(parts.at(0));
    if (parts.size() > 1)
        s.login = unquote(parts.at(1));
    if (parts.size() > 2)
        s.password = unquote(parts.at(2));
    return s;
}

// Two or three lines: the access point as for kind 2, then the quoted server with its port, then a
// quoted mode line. Mode 0 is written by leaving the third line out, and the parser leaves the
// mode at its default when the line is absent.
QString pack_2g_nbfi_params(const Settings_External_Module &s)
{
    QString text = pack_2g_params(s) + QLatin1Char('\n') + server_port(s);
    if (s.nbfi_mode != 0)
        text += QLatin1Char('\n') + quoted(QStringLiteral("nbfi_mode=") + QString::number(s.nbfi_mode));
    return text;
}

Settings_External_Module parse_2g_nbfi_params(const QString &text)
{
    Settings_External_Module s;
    const QStringList parts = text.split(QLatin1Char(','));
    s.apn = unquote(part(parts, 0));
    s.login = unquote(part(parts, 1));
    // The text is cut at commas only, so the third part holds the end of one line and the start of
    // the next: Q password Q LF Q server Q. The fourth part likewise joins the port with the mode
    // line.
    if (parts.size() > 2) {
        const QStringList lines = parts.at(2).split(QLatin1Char('\n'));
        s.password = unquote(lines.at(0));
        s.server = unquote(part(lines, 1));
    }
    const QStringList lines = read_port_lines(parts, 3, s);
    if (lines.size() > 1)
        s.nbfi_mode = mode_after_equals(lines.at(1));
    return s;
}

QString pack_nb_iot_params(const Settings_External_Module &s)
{
    return QString::number(s.port) + QLatin1Char(',') + quoted(s.server) + QStringLiteral("\nnbfi_mode=") +
           QString::number(s.nbfi_mode);
}

// Undoes pack_nb_iot_params, where the port comes first: 5000,"host" LF nbfi_mode=1 splits into
// the port and a part whose two lines are the server and the mode.
Settings_External_Module parse_2g_nbfi_iot_params(const QString &text)
{
    Settings_External_Module s;
    const QStringList parts = text.split(QLatin1Char(','));
    s.port = number16(parts.at(0));
    if (parts.size() > 1) {
        const QStringList lines = parts.at(1).split(QLatin1Char('\n'));
        s.server = unquote(lines.at(0));
        if (lines.size() > 1)
            s.nbfi_mode = mode_after_equals(lines.at(1));
    }
    return s;
}

QString pack_4g_2g_params(const Settings_External_Module &s, const Version_Communication_Soft &v)
{
    QString text = apn_password_login(s);
    // The server, port and heartbeat lines exist only for a client from 6.9; otherwise the text
    // ends after the login line.
    if (s.host_type == HOST_CLIENT && at_least(v, 6, 9))
        text += server_port(s) + QLatin1Char('\n') + heartbeat_text(s) + QLatin1Char('\n');
    return text;
}

Settings_External_Module parse_4g_2g_params(const QString &text)
{
    Settings_External_Module s;
    // The mode word marks a kind-6 text. A blank record is returned, since the lines after the
    // port would be misread; parse_4g_2g_nbfi_params makes the opposite check.
    if (text.contains(QStringLiteral("nbfi_mode")))
        return s;
    const QStringList parts = text.split(QLatin1Char(','));
    read_apn_password_login_server(parts, s);
    // The second line of part 2 is the heartbeat when the module sends one there, otherwise the server.
    s.login = s.login.trimmed();
    if (parts.size() > 1 && parts.at(1).contains(QLatin1Char('\n'))) {
        // A bare 10 here is a heartbeat, while a quoted "10" fails to read as a number and stays
        // an address. That is why the quotes are dropped only at the end.
        if (const auto heartbeat = read_number16(s.server)) {
            s.heartbeat_interval = heartbeat;
            s.server.clear();
        } else {
            s.server = s.server.trimmed();
        }
    }
    const QStringList lines = read_port_lines(parts, 2, s);
    // The line after the port, when there is one, replaces a heartbeat found next to the login.
    if (lines.size() > 1)
        s.heartbeat_interval = number16(lines.at(1));
    drop_quotes(s);
    return s;
}

QString pack_4g_2g_nbfi_params(const Settings_External_Module &s, const Version_Communication_Soft &v)
{
    // Unlike kind 3, the mode line is unquoted and written even for mode 0; its presence is what
    // parse_4g_2g_nbfi_params recognises the text by.
    QString text = apn_password_login(s) + server_port(s) + QStringLiteral("\nnbfi_mode=") +
                   QString::number(s.nbfi_mode);
    if (at_least(v, 6, 9))
        text += QLatin1Char('\n') + heartbeat_text(s) + QLatin1Char('\n');
    return text;
}

Settings_External_Module parse_4g_2g_nbfi_params(const QString &text, const Version_Communication_Soft &v)
{
    Settings_External_Module s;
    if (!text.contains(QStringLiteral("nbfi_mode")))
        return s;
    const QStringList parts = text.split(QLatin1Char(','));
    read_apn_password_login_server(parts, s);
    const QStringList lines = read_port_lines(parts, 2, s);
    if (lines.size() > 1)
        s.nbfi_mode = mode_after_equals(lines.at(1));
    // The heartbeat is the third line of the port part, after the mode, and is read only from the
    // version at which the writer adds it.
    if (lines.size() > 2 && at_least(v, 6, 9))
        s.heartbeat_interval = number16(lines.at(2));
    drop_quotes(s);
    return s;
}

// The server and heartbeat are written for every exchange mode, and there is no mode line: the
// mode and network travel in the EF48 flags instead.
QString pack_2g_nb_iot_params(const Settings_External_Module &s)
{
    return apn_password_login(s) + server_port(s) + QLatin1Char('\n') + heartbeat_text(s) + QLatin1Char('\n');
}

Settings_External_Module parse_2g_iot_params(const QString &text)
{
    Settings_External_Module s;
    const QStringList parts = text.split(QLatin1Char(','));
    read_apn_password_login_server(parts, s);
    const QStringList lines = read_port_lines(parts, 2, s);
    if (lines.size() > 1)
        s.heartbeat_interval = number16(lines.at(1));
    drop_quotes(s);
    // The text holds the access point's password: only the other fields are logged.
    qCDebug(lcModules) << "2g nb-iot params: apn" << s.apn << "server" << s.server << "port" << s.port;
    return s;
}

// Eight bare values in a fixed order, without quotes, the local port first and the mode last. An
// empty value keeps its comma, so the positions hold.
QString pack_kestor2g4g_params(const Settings_External_Module &s)
{
    const QStringList fields = {QString::number(s.local_port), s.apn, s.login, s.password, s.server,
                                QString::number(s.port), heartbeat_text(s), QString::number(s.nbfi_mode)};
    return fields.join(QLatin1Char(','));
}

std::optional<Settings_External_Module> parse_kestor_4g2g_params(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(','));
    // Fewer than eight values cannot be assigned by position, so nothing is returned instead of a
    // half-filled record; values past the eighth are ignored.
    if (f.size() < 8)
        return std::nullopt;
    Settings_External_Module s;
    s.local_port = number16(f.at(0));
    s.apn = f.at(1);
    s.login = f.at(2);
    s.password = f.at(3);
    s.server = f.at(4);
    s.port = number16(f.at(5));
    s.heartbeat_interval = number16(f.at(6));
    s.nbfi_mode = number8(f.at(7));
    return s;
}

// Items are looked up by key, so their order does not matter, and an item that is absent leaves
// its field at the default.
EthernetParams parse_ethernet_params(const QString &text)
{
    EthernetParams p;
    const QStringList items = text.split(QLatin1Char(';'));
    if (const auto v = item_value(items, DHCP))
        p.dhcp = v->toInt() != 0;
    if (const auto v = item_value(items, MSK))
        p.mask = dotted_from_reversed_hex(*v);
    if (const auto v = item_value(items, GT))
        p.gateway = dotted_from_reversed_hex(*v);
    if (const auto v = item_value(items, LI))
        p.local_ip = dotted_from_reversed_hex(*v);
    if (const auto v = item_value(items, DI))
        p.server_ip = parse_server_ip(*v);
    if (const auto v = item_value(items, LP))
        p.local_port = parse_port(*v);
    // Both forms are stored: the minutes for display and the exact seconds, which
    // pack_ethernet_params prefers when writing.
    if (const auto v = item_value(items, HBP)) {
        p.heartbeat_minutes = parse_heartbeat_interval(*v);
        p.heartbeat_seconds = v->toUInt();
    }
    if (const auto v = item_value(items, DP))
        p.server_port = parse_port(*v);
    if (const auto v = item_value(items, CS))
        p.connected = v->toInt() == 1;
    return p;
}

// The pack functions join values without escaping, so a separator inside one would shift all that
// follow: a kind-2 password "a,b" would split into four parts instead of three. Returns the label
// of the first offending field for the message, or an empty text when there is none. Only the
// texts a kind really writes are looked at.
QString field_with_separator(EXTERNAL_MODULES kind, const Settings_External_Module &s)
{
    static const QRegularExpression separators(QStringLiteral("[\",;=\\n\\r]"));
    const std::pair<QString, QString> apn{QStringLiteral("APN"), s.apn}, login{QObject::tr("Логин"), s.login},
        password{QObject::tr("Пароль"), s.password}, server{QObject::tr("Адрес"), s.server},
        server_ip{QObject::tr("Адрес сервера"), s.server_ip};
    std::vector<std::pair<QString, QString>> fields;
    switch (kind) {
    case MODULE_NONE:
    case MODULE_RS485:
        break;
    case MODULE_2G:
        fields = {apn, login, password};
        break;
    case MODULE_NB_IOT_NBFI:
        fields = {server};
        break;
    case MODULE_ETHERNET:
        fields = {server_ip};
        break;
    case MODULE_WIFI:
        fields = {{QStringLiteral("SSID"), s.ssid}, password, server_ip};
        break;
    // The remaining cellular kinds, 3, 5, 6, 7 and 10, all send the same four texts.
    default:
        fields = {apn, login, password, server};
        break;
    }
    for (const auto &f : fields)
        if (f.second.contains(separators))
            return f.first;
    return QString();
}

// Builds the flags byte of the EF48 command. For SIM 2, internal antenna, CHAP and a kind-5 client
// at 6.9 it is 0x01 | 0x04 | 0x08 = 0x0D; at 6.6 the same record gives 0x01, because the later
// bits are not yet allowed.
uint8_t pack_sim_params(EXTERNAL_MODULES kind, const Settings_External_Module &s, const Version_Communication_Soft &v)
{
    // Ethernet and Wi-Fi use the byte differently: the work mode plus a DHCP bit, 0x10 for the one
    // and 0x01 for the other. They return before the cellular bits are touched.
    if (kind == MODULE_ETHERNET)
        return uint8_t((s.dhcp ? 0x10 : 0x00) | s.work_mode_ch9121);
    if (kind == MODULE_WIFI)
        return uint8_t(s.work_mode_esp32 | (s.dhcp ? 0x01 : 0x00));
    uint8_t f = 0;
    if (s.active_sim != SIM_1)
        f |= 0x01;
    if (s.antenna != ANTENNA_INTERNAL)
        f |= 0x02;
    // Any type other than PAP sets the bit.
    const bool auth = s.auth_type != AUTH_PAP;
    if (kind == MODULE_2G_NB_IOT) {
        if (auth)
            f |= 0x04;
        // The network and mode values are already shifted into their own bits, so they are merged
        // without a shift.
        f |= s.network_type | s.work_mode_sim7070;
    } else if (kind == MODULE_4G2G || kind == MODULE_4G2G_NBFI || kind == MODULE_KESTOR_GVR_2G4G) {
        if (auth && at_least(v, 6, 7))
            f |= 0x04;
        if (kind == MODULE_4G2G && s.host_type != HOST_SERVER && at_least(v, 6, 9))
            f |= 0x08;
        if (network_choice_supported(v))
            f |= s.network_type_4g_2g;
        if (kind == MODULE_KESTOR_GVR_2G4G) {
            // Runs after the network bits are merged, so the role has the last word on 0x40: a
            // server clears the bit even if it was set above.
            if (s.host_type == HOST_SERVER)
                f &= uint8_t(~0x40);
            else if (s.host_type == HOST_CLIENT)
                f |= 0x40;
        }
    }
    return f;
}

// Five fixed bytes and then the flags, so the flags sit at index 5, where ef48_flags_from_answer
// looks for them.
QByteArray ef48_command(uint8_t flags)
{
    return QByteArray::fromHex("EF48800000") + char(flags);
}

QByteArray ef56_command(uint8_t rate_short, uint32_t ul_frequency)
{
    QByteArray out = QByteArray::fromHex("EF56") + char(rate_short);
    // The highest byte goes first: 0x12345678 is sent as 12 34 56 78. The counter must stay
    // signed, as the loop ends when it falls below zero.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((ul_frequency >> shift) & 0xFF);
    return out;
}

QByteArray ef46_command(EXTERNAL_MODULES kind, const QString &text, bool zero_end)
{
    // The text is sent as UTF-8, so the command can be longer in bytes than the text is in
    // characters.
    QByteArray out = QByteArray::fromHex("EF46") + char(kind) + text.toUtf8();
    if (zero_end)
        out += '\0';
    return out;
}

// Checks first, then builds: a refused record yields a message and no commands. The order of the
// commands is fixed: relay rate and frequency if wanted, then the flags, and the module settings
// last.
WriteCommands write_commands(EXTERNAL_MODULES kind, const Settings_External_Module &s,
                             const Version_Communication_Soft &v, const RelayBox &relay)
{
    WriteCommands out;
    // Clearing the list ensures that a refusal never carries commands that could still be sent.
    auto refuse = [&](const Refusal &r) {
        out.refused = true;
        out.critical = r.critical;
        out.title = r.title;
        out.text = r.text;
        out.commands.clear();
        return out;
    };
    // Comes before the checks of the single kinds, so a field with a separator is reported ahead
    // of an empty one.
    const QString injected = field_with_separator(kind, s);
    if (!injected.isEmpty())
        return refuse(write_error(
            QObject::tr("Поле «%1» не может содержать кавычки, запятые, символы «;» и «=» и переводы строки.")
                .arg(injected)));
    switch (kind) {
    case MODULE_NONE:
    case MODULE_RS485:
        // No text to send: the kind is followed by two zero bytes, five bytes in all.
        out.commands.emplace_back(external_module, QByteArray::fromHex("EF46") + char(kind) + QByteArray(2, '\0'));
        return out;
    case MODULE_2G:
    case MODULE_2G_NBFI:
    case MODULE_NB_IOT_NBFI:
    case MODULE_4G2G:
    case MODULE_4G2G_NBFI:
    case MODULE_2G_NB_IOT:
    case MODULE_KESTOR_GVR_2G4G: {
        if (const auto refusal = cellular_check(kind, s, v))
            return refuse(*refusal);
        const QByteArray settings = ef46_command(kind, cellular_text(kind, s, v), true);
        log_writer(kind, s, settings.size());
        if (relay_written(kind, v, relay))
            out.commands.emplace_back(request_rate_ul_frequency, ef56_command(relay.rate_short, relay.ul_frequency));
        // Below 6.2 only the settings themselves are written for the cellular kinds, without the
        // flags.
        if (at_least(v, 6, 2))
            out.commands.emplace_back(request_active_SIM, ef48_command(pack_sim_params(kind, s, v)));
        out.commands.emplace_back(external_module, settings);
        return out;
    }
    case MODULE_ETHERNET:
    case MODULE_WIFI: {
        const bool wifi = kind == MODULE_WIFI;
        // The two kinds have separate mode enumerations; taken as int, one set of checks serves
        // both.
        const int mode = wifi ? int(s.work_mode_esp32) : int(s.work_mode_ch9121);
        const int server_mode = wifi ? int(ESP32_TCP_SERVER) : int(CH9121_TCP_SERVER);
        // With DHCP on, these three addresses may stay empty.
        if (!s.dhcp && (s.mask.isEmpty() || s.gateway.isEmpty() || s.local_ip.isEmpty()))
            return refuse(write_error(QObject::tr("Введите маску, шлюз и локальный IP.")));
        // A server listens, so it needs a local port; the other modes connect out and need the
        // server's address and port instead.
        if (mode == server_mode && s.local_port == 0)
            return refuse(write_error(QObject::tr("Введите номер локального порта модуля.")));
        if (mode != server_mode && (s.server_port == 0 || s.server_ip.isEmpty()))
            return refuse(write_error(QObject::tr("Введите адрес сервера и порт сервера.")));
        if (!s.heartbeat_interval)
            return refuse(write_error(wifi ? QObject::tr("Введите значение периода отправки хартбита.")
                                           : QObject::tr("Введите значение периода отправки хартбита")));
        if (wifi && s.ssid.isEmpty())
            return refuse(write_error(QObject::tr("Введите SSID сети.")));
        const bool nbfi_mode = wifi ? (mode == ESP32_NBFI_STANDARD || mode == ESP32_NBFI_ACCELERATED)
                                    : (mode == CH9121_NBFI_STANDARD || mode == CH9121_NBFI_ACCELERATED);
        // Three layouts: Ethernet without a closing zero, Wi-Fi from 7.4 by position, and older
        // Wi-Fi with keys; both Wi-Fi forms end in a zero.
        QByteArray settings;
        if (!wifi)
            settings = ef46_command(kind, pack_ethernet_params(s), false);
        else if (at_least(v, 7, 4))
            settings = ef46_command(kind, pack_wifi_params_after73(s), true);
        else
            settings = ef46_command(kind, pack_wifi_params73(s), true);
        log_writer(kind, s, settings.size());
        // All three must hold: a checked relay box is ignored when the exchange mode is not an
        // NB-Fi one.
        if (at_least(v, 7, 7) && nbfi_mode && relay.checked)
            out.commands.emplace_back(request_rate_ul_frequency, ef56_command(relay.rate_short, relay.ul_frequency));
        out.commands.emplace_back(request_active_SIM, ef48_command(pack_sim_params(kind, s, v)));
        out.commands.emplace_back(external_module, settings);
        return out;
    }
    default:
        return out;
    }
}

bool ef48_flags_from_answer(const QByteArray &answer, uint8_t &flags)
{
    // The output is written only after the length check, so on failure the caller's value is
    // unchanged; the other answer readers work the same way.
    if (answer.size() < 6)
        return false;
    flags = byte_at(answer, 5);
    return true;
}

bool ef56_from_answer(const QByteArray &answer, uint8_t &rate_short, uint32_t &ul_frequency)
{
    // Two command bytes, the rate and a four-byte frequency, highest byte first: the layout
    // ef56_command writes.
    if (answer.size() < 7)
        return false;
    rate_short = byte_at(answer, 2);
    ul_frequency = qFromBigEndian<quint32>(answer.constData() + 3);
    return true;
}

bool ef46_from_answer(const QByteArray &answer, uint8_t &kind, QString &text)
{
    if (answer.size() < 3)
        return false;
    // An answer of exactly three bytes is valid and gives a kind with an empty text.
    kind = byte_at(answer, 2);
    text = text_up_to_zero(answer.mid(3));
    return true;
}

bool ef47_from_answer(const QByteArray &answer, uint8_t &state, QString &text)
{
    // The six-byte form has its state in the last byte and no text. It is tested first because it
    // would also pass the length check of the long form, which would take byte 2 as the state.
    if (answer.size() == 6) {
        state = byte_at(answer, 5);
        text.clear();
        return true;
    }
    if (answer.size() < 3)
        return false;
    state = byte_at(answer, 2);
    text = text_up_to_zero(answer.mid(3));
    return true;
}

// Converts a signal code to dBm: 20 gives 2 * 20 - 114 = -74. Codes 0 and 1 do not lie on that
// line (it would give -114 and -112), and 99 means unknown, so it has no value.
std::optional<int16_t> calc_rssi(int16_t csq)
{
    switch (csq) {
    case 0:
        return int16_t(-115);
    case 1:
        return int16_t(-111);
    case 31:
        return int16_t(-52);
    case 99:
        return std::nullopt;
    default:
        return int16_t(2 * csq - 114);
    }
}

// A code missing from the table gives an empty text. Kinds 2 to 6 share the default branch.
QString state_text(EXTERNAL_MODULES kind, uint8_t code)
{
    switch (kind) {
    case MODULE_NONE:
    case MODULE_RS485:
        return QString();
    case MODULE_2G_NB_IOT:
        return mapStatesSIM7070.value(code);
    case MODULE_ETHERNET:
        return mapStatesCH9121.value(code);
    case MODULE_WIFI:
        return mapStatesESP32.value(code);
    case MODULE_KESTOR_GVR_2G4G:
        return mapStatesSIMA7670E.value(code);
    default:
        return mapStatesSIM868.value(code);
    }
}

// Reads the multi-line state text in two ways: address, IMEI and operator are found by their
// prefix on any line, while ICCID, phone and signal are taken by position from the second to
// fourth lines.
CellularState parse_cellular_state(const QString &text)
{
    CellularState st;
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto first_with = [&](const QString &key) -> std::optional<QString> {
        for (const QString &l : lines)
            if (l.contains(key))
                return l;
        return std::nullopt;
    };
    // Three sources in order of preference: the "+IPADDR: " line, the third value of the "+CNACT:
    // " line, or a first line that is itself an address. If none fits, the address stays at its
    // default.
    if (const auto l = first_with(QStringLiteral("+IPADDR: "))) {
        st.ip = QString(*l).remove(QStringLiteral("+IPADDR: "));
    } else if (const auto c = first_with(QStringLiteral("+CNACT: "))) {
        const QStringList parts = c->split(QLatin1Char(','));
        if (parts.size() > 2)
            st.ip = unquote(parts.at(2));
    } else if (!lines.isEmpty() && is_dotted_ip(lines.at(0))) {
        st.ip = lines.at(0);
    }
    // With two lines or fewer these fields keep their defaults and the flag is not set here, so a
    // short answer can be told from one with unreadable values.
    if (lines.size() > 2) {
        st.has_lines_2_to_4 = true;
        st.iccid = QString(lines.at(1)).remove(QStringLiteral("+ICCID: ")).remove(QStringLiteral("+CCID: "));
        const QStringList phone = lines.at(2).split(QLatin1Char(','));
        st.phone = phone.size() > 1 ? unquote(phone.at(1)) : QObject::tr("нет данных");
        st.rssi = QObject::tr("Неизвестно");
        if (lines.size() > 3) {
            // From "+CSQ: 20,0" only the 20 is used, giving "-74 dBm". Text that is no number, or
            // code 99, leaves the signal as unknown.
            const QString csq = QString(lines.at(3)).remove(QStringLiteral("+CSQ: ")).split(QLatin1Char(',')).at(0);
            bool ok = false;
            const int value = csq.trimmed().toInt(&ok);
            const auto dbm = ok ? calc_rssi(int16_t(value)) : std::nullopt;
            if (dbm)
                st.rssi = QString::number(*dbm) + QStringLiteral(" dBm");
        }
    }
    const auto imei = first_with(QStringLiteral("+SIMEI: "));
    st.imei = imei ? QString(*imei).remove(QStringLiteral("+SIMEI: ")) : QObject::tr("нет данных");
    const auto cops = first_with(QStringLiteral("+COPS: "));
    const QStringList parts = cops ? cops->split(QLatin1Char(',')) : QStringList();
    // The operator is the third value and the network type the fourth: a line ending in ,"name",7
    // gives NAME and LTE-M. A shorter line, as well as none at all, yields the placeholder texts.
    if (parts.size() >= 4) {
        st.network = mapConnectedNetworkTypes.value(uint8_t(parts.at(3).trimmed().toUInt()));
        st.op = QString(parts.at(2)).remove(QLatin1Char('"')).toUpper();
    } else {
        st.network = QObject::tr("неизвестно");
        st.op = QObject::tr("нет данных");
    }
    return st;
}

} // namespace module_codec
