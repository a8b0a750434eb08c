#pragma once
// Tervo5 commands of a meter's plug-in communication module: the settings texts of EF46, the flag byte of EF48, the
// NB-Fi relay rate and frequency of EF56, and the state answer of EF47. Pure functions; the settings tab queues
// the commands and the module page shows the decoded values.

#include "core/common_functions.h"
#include "core/common_types.h"
#include "modules/external_module_settings.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

extern const std::unordered_map<EXTERNAL_MODULES, QString> mapExtModules;
extern const QMap<uint8_t, QString> mapStatesSIM868;
extern const QMap<uint8_t, QString> mapStatesSIM7070;
extern const QMap<uint8_t, QString> mapStatesSIMA7670E;
extern const QMap<uint8_t, QString> mapStatesCH9121;
extern const QMap<uint8_t, QString> mapStatesESP32;
extern const QMap<uint8_t, QString> mapConnectedNetworkTypes;
extern const QMap<SIM_Active, QString> mapSIMs;
extern const QMap<SIM_Authorization_Type, QString> mapSIM_Auth_types;
extern const QMap<HostType, QString> mapHost_types;
extern const QString no_ip;

namespace module_codec {

// Whether the communication firmware is at least major.minor.
bool at_least(const Version_Communication_Soft &v, int major, int minor);
// The network choice of the 4G/2G modules: from 6.11 within major 6, not in 7.0 and 7.1, and from 7.2 on.
bool network_choice_supported(const Version_Communication_Soft &v);

// --- addresses and key-and-value items
// A whole dotted IPv4 address: four numbers 0 to 255 (leading zeros allowed) separated by dots.
QString ipv4_pattern();
// 192.168.1.10 -> "0a01a8c0"; empty -> "00000000".
QString reversed_hex_ip(const QString &dotted);
// "0a01a8c0" -> "192.168.1.10"; a value of fewer than eight digits reads as 0.0.0.0.
QString dotted_from_reversed_hex(const QString &hex);
// The value behind `key` in the first ';'-separated item that holds it.
std::optional<QString> item_value(const QStringList &items, const QString &key);

// --- EF46 settings texts
// The Ethernet text: "msk=..;gt=..;li=..;di=..;lp=..;dp=..;hbp=..;".
QString pack_ethernet_params(const Settings_External_Module &s);
// The Wi-Fi text below firmware 7.4 (the Ethernet text with "sd=" and "ps=") and from 7.4.
QString pack_wifi_params73(const Settings_External_Module &s);
QString pack_wifi_params_after73(const Settings_External_Module &s);
// The cellular texts (each sent with one zero byte after it). Q stands for a double quote, LF for a line feed.
// The decoders read what the text holds: fields of missing parts keep their defaults.
// Kind 2: Q apn Q "," Q login Q "," Q password Q.
QString pack_2g_params(const Settings_External_Module &s);
Settings_External_Module parse_2g_params(const QString &text);
// Kind 3: the kind-2 text, LF, Q server Q "," port, and for a mode other than 0 LF Q "nbfi_mode=" mode Q.
QString pack_2g_nbfi_params(const Settings_External_Module &s);
Settings_External_Module parse_2g_nbfi_params(const QString &text);
// Kind 4: port "," Q server Q LF "nbfi_mode=" mode.
QString pack_nb_iot_params(const Settings_External_Module &s);
Settings_External_Module parse_2g_nbfi_iot_params(const QString &text);
// Kind 5: Q apn Q LF Q password Q "," Q login Q LF, and for a client from firmware 6.9 Q server Q "," port LF
// heartbeat LF. A text holding "nbfi_mode" is no kind-5 text and reads as the default record.
QString pack_4g_2g_params(const Settings_External_Module &s, const Version_Communication_Soft &v);
Settings_External_Module parse_4g_2g_params(const QString &text);
// Kind 6: Q apn Q LF Q password Q "," Q login Q LF Q server Q "," port LF "nbfi_mode=" mode, from firmware 6.9
// followed by LF heartbeat LF. A text without "nbfi_mode" reads as the default record.
QString pack_4g_2g_nbfi_params(const Settings_External_Module &s, const Version_Communication_Soft &v);
Settings_External_Module parse_4g_2g_nbfi_params(const QString &text, const Version_Communication_Soft &v);
// Kind 7: Q apn Q LF Q password Q "," Q login Q LF Q server Q "," port LF heartbeat LF.
QString pack_2g_nb_iot_params(const Settings_External_Module &s);
Settings_External_Module parse_2g_iot_params(const QString &text);
// Kind 10: local_port "," apn "," login "," password "," server "," port "," heartbeat "," nbfi_mode, no quotes;
// empty for a text of fewer than eight fields.
QString pack_kestor2g4g_params(const Settings_External_Module &s);
std::optional<Settings_External_Module> parse_kestor_4g2g_params(const QString &text);

struct EthernetParams
{
    std::optional<bool> dhcp;
    std::optional<QString> mask, gateway, local_ip, server_ip;
    std::optional<uint16_t> local_port, server_port;
    std::optional<uint16_t> heartbeat_minutes;
    std::optional<uint32_t> heartbeat_seconds; // as the module holds it
    std::optional<bool> connected;
};
EthernetParams parse_ethernet_params(const QString &text);
uint16_t parse_port(const QString &hex);
uint16_t parse_heartbeat_interval(const QString &seconds);
QString parse_server_ip(const QString &value);

// A typed text that would change the meaning of the kind's settings text: the label of the first field written in
// that text holding a quote, comma, line feed, ';' or '=', empty when none does (and for kinds 0 and 1).
QString field_with_separator(EXTERNAL_MODULES kind, const Settings_External_Module &s);

// --- EF48, EF56 and EF46 commands
uint8_t pack_sim_params(EXTERNAL_MODULES kind, const Settings_External_Module &s, const Version_Communication_Soft &v);
QByteArray ef48_command(uint8_t flags);
QByteArray ef56_command(uint8_t rate_short, uint32_t ul_frequency);
QByteArray ef46_command(EXTERNAL_MODULES kind, const QString &text, bool zero_end);

// The NB-Fi relay box of the shown panel.
struct RelayBox
{
    bool checked = false;
    uint8_t rate_short = 0;
    uint32_t ul_frequency = 0;
};
struct WriteCommands
{
    // (request id, bytes) in sending order: EF56, EF48, EF46, each where the kind asks for it.
    std::vector<std::pair<int, QByteArray>> commands;
    // A refused record: the box's kind (true: critical, false: information), title and text; nothing is sent.
    bool refused = false;
    bool critical = false;
    QString title;
    QString text;
};
// The commands that write a module's kind and settings (kinds 0 to 10; none above), or the refusal of the record.
WriteCommands write_commands(EXTERNAL_MODULES kind, const Settings_External_Module &s,
                             const Version_Communication_Soft &v, const RelayBox &relay);

// --- answers; false when an answer is shorter than its fixed part
bool ef48_flags_from_answer(const QByteArray &answer, uint8_t &flags);
bool ef56_from_answer(const QByteArray &answer, uint8_t &rate_short, uint32_t &ul_frequency);
bool ef46_from_answer(const QByteArray &answer, uint8_t &kind, QString &text);
bool ef47_from_answer(const QByteArray &answer, uint8_t &state, QString &text);

// --- module state
std::optional<int16_t> calc_rssi(int16_t csq);
QString state_text(EXTERNAL_MODULES kind, uint8_t code);

struct CellularState
{
    QString ip, iccid, phone, rssi, imei, network, op;
    bool has_lines_2_to_4 = false;
};
CellularState parse_cellular_state(const QString &text);

} // namespace module_codec
