#pragma once
// Constants shared by the whole program. Each has internal linkage, so every source file holds its own identical
// copy, built before main(). The server endpoints and the AT-mode word are configuration: read them through the
// accessor functions below, which take them from the application settings.

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// NB-Fi frequency plan.
enum FrequencyRangeCountry : int
{
    Ru = 0,
    Kz = 1,
};

// The maker's hardware type code as reported by a device (named codes only).
enum KestorTypes : int
{
    KESTOR_TYPE_UNKNOWN = 0,
    KESTOR_TYPE_1_LITE = 13,
    KESTOR_TYPE_1_SPLIT = 50,
    KESTOR_TYPE_3 = 51,
    KESTOR_TYPE_3_SPLIT = 52,
    KESTOR_TYPE_3_SEMI_INDIRECT = 53,
    KESTOR_TYPE_3_INDIRECT = 54,
    KESTOR_TYPE_1_LITE_84 = 84,
    KESTOR_TYPE_1_SPLIT_85 = 85,
    KESTOR_TYPE_3_LITE = 87,
    KESTOR_TYPE_3_SPLIT_7X = 88,
    KESTOR_TYPE_LX520 = 89,
    KESTOR_TYPE_3_7X = 90,
    KESTOR_TYPE_3_SEMI_INDIRECT_7X = 91,
    KESTOR_TYPE_3_INDIRECT_7X = 92,
    KESTOR_TYPE_ORBELM = 93,
    KESTOR_TYPE_LIVNA_2 = 94,
    KESTOR_TYPE_DKM_SIGMA = 97,
    KESTOR_TYPE_1_SPLIT_107 = 107,
    KESTOR_TYPE_ORVANTA_AX = 110,
    KESTOR_TYPE_L_DUALCORE_STM = 111,
    KESTOR_TYPE_3L_DUALCORE_STM = 112,
    KESTOR_TYPE_3_SPLIT_113 = 113,
    KESTOR_TYPE_3_114 = 114,
    KESTOR_TYPE_3TIU_DUALCORE_STM = 117,
    KESTOR_TYPE_3TI_DUALCORE_STM = 118,
    KESTOR_TYPE_GVR_2G4G = 119,
    KESTOR_TYPE_GVR_NBFI_STM = 120,
};

// Configuration read from the application settings (group "/servers"); loopback placeholders by default.
std::string auth_server();                   // host name of the authorization server
QString license_server();                    // base address of the device-key server, ends in a slash
QString update_server();                     // base address of the update server, ends in a slash
QString cookie_domain();                     // domain of the maker's servers for the login cookie, leading dot
std::string display_cmd_switch_to_AT_mode(); // 16 lower-case Latin letters switching NB-Fi v5 modems to AT mode
// RSA public key (PEM) that verifies device-key documents and unwraps their data key. No default: documents are
// rejected until one is configured.
QByteArray license_verification_key();

namespace kestor_settings_keys {
static const QString servers_group = QStringLiteral("servers");
static const QString auth_server_key = QStringLiteral("auth_server");
static const QString license_server_key = QStringLiteral("license_server");
static const QString update_server_key = QStringLiteral("update_server");
static const QString cookie_domain_key = QStringLiteral("cookie_domain");
static const QString at_mode_word_key = QStringLiteral("display_cmd_switch_to_AT_mode");
static const QString license_verification_key_key = QStringLiteral("license_verification_key");
} // namespace kestor_settings_keys

static const std::string vendor_name = "KRX";

static const QString firmware_folder = QStringLiteral("updates");
static const QString meter_display_presets_folder = QStringLiteral("meter_display_presets");
static const QString NBFI_MODULE_NAME = QObject::tr("MC NB-Fi");

// Keys of the module settings strings.
static const QString MSK = QStringLiteral("msk=");
static const QString GT = QStringLiteral("gt=");
static const QString LI = QStringLiteral("li=");
static const QString DI = QStringLiteral("di=");
static const QString LP = QStringLiteral("lp=");
static const QString DP = QStringLiteral("dp=");
static const QString DHCP = QStringLiteral("dhcp=");
static const QString HBP = QStringLiteral("hbp=");
static const QString CS = QStringLiteral("cs=");
static const QString CF = QStringLiteral("cf=");
static const QString SD = QStringLiteral("sd=");
static const QString PS = QStringLiteral("ps=");

static const std::unordered_map<KestorTypes, QString> kestorTypesMap = {
    {KESTOR_TYPE_UNKNOWN, QStringLiteral("Unknown")},
    {KESTOR_TYPE_1_LITE, QStringLiteral("Кестор 1 Лайт")},
    {KESTOR_TYPE_1_SPLIT, QStringLiteral("Кестор 1 Сплит")},
    {KESTOR_TYPE_3, QStringLiteral("Кестор 3")},
    {KESTOR_TYPE_3_SPLIT, QStringLiteral("Кестор 3 Сплит")},
    {KESTOR_TYPE_3_SEMI_INDIRECT, QStringLiteral("Кестор 3 Полукосв")},
    {KESTOR_TYPE_3_INDIRECT, QStringLiteral("Кестор 3 Косв")},
    {KESTOR_TYPE_1_LITE_84, QStringLiteral("Кестор 1 Лайт")},
    {KESTOR_TYPE_1_SPLIT_85, QStringLiteral("Кестор 1 Сплит")},
    {KESTOR_TYPE_3_LITE, QStringLiteral("Кестор 3 Лайт")},
    {KESTOR_TYPE_3_SPLIT_7X, QStringLiteral("Кестор 3 Сплит 7x")},
    {KESTOR_TYPE_LX520, QStringLiteral("LX-520")},
    {KESTOR_TYPE_3_7X, QStringLiteral("Кестор 3 7x")},
    {KESTOR_TYPE_3_SEMI_INDIRECT_7X, QStringLiteral("Кестор 3 Полукосв 7х")},
    {KESTOR_TYPE_3_INDIRECT_7X, QStringLiteral("Кестор 3 Косв 7х")},
    {KESTOR_TYPE_ORBELM, QStringLiteral("OrbelM")},
    {KESTOR_TYPE_LIVNA_2, QStringLiteral("Ливна 2")},
    {KESTOR_TYPE_DKM_SIGMA, QStringLiteral("ДКМ сигма")},
    {KESTOR_TYPE_1_SPLIT_107, QStringLiteral("Кестор 1 Сплит")},
    {KESTOR_TYPE_ORVANTA_AX, QStringLiteral("OrvantaAX nuvoton qm2260")},
    {KESTOR_TYPE_L_DUALCORE_STM, QStringLiteral("kestorL_dualcore_stm")},
    {KESTOR_TYPE_3L_DUALCORE_STM, QStringLiteral("kestor3L_dualcore_stm")},
    {KESTOR_TYPE_3_SPLIT_113, QStringLiteral("Кестор 3 Сплит")},
    {KESTOR_TYPE_3_114, QStringLiteral("Кестор 3")},
    {KESTOR_TYPE_3TIU_DUALCORE_STM, QStringLiteral("kestor3tiu_dualcore_stm")},
    {KESTOR_TYPE_3TI_DUALCORE_STM, QStringLiteral("kestor3ti_dualcore_stm")},
    {KESTOR_TYPE_GVR_2G4G, QStringLiteral("kestorm_gvr_2g4g")},
    {KESTOR_TYPE_GVR_NBFI_STM, QStringLiteral("kestorm_gvr_nbfi_stm")},
};

// Titles of the journal kinds 1 to 13.
static const QString strU = QObject::tr("События, связанные с напряжением");
static const QString strI = QObject::tr("События, связанные с током");
static const QString str_rele = QObject::tr("События, связанные с вкл./выкл. счётчика, коммутации реле нагрузки");
static const QString str_prog = QObject::tr("События программирования параметров счётчика");
static const QString str_ext = QObject::tr("События внешних воздействий");
static const QString str_comm = QObject::tr("Коммуникационные события");
static const QString str_access = QObject::tr("События контроля доступа");
static const QString str_diagnostics = QObject::tr("Журнал самодиагностики");
static const QString str_tg_pow = QObject::tr("Превышение реактивной мощности (тангенса сети)");
static const QString str_quality = QObject::tr("Параметры качества сети");
static const QString str_time_correction = QObject::tr("Журнал коррекции времени");
static const QString str_blocking_relay = QObject::tr("Контроль блокиратора реле нагрузки");
static const QString str_quality_for_period = QObject::tr("Параметры качества сети за расчетный период");

static const std::unordered_map<FrequencyRangeCountry, QString> FreqRangeCountryStrMap = {
    {Ru, QStringLiteral("Ru")},
    {Kz, QStringLiteral("Kz")},
};

static const std::unordered_map<FrequencyRangeCountry, std::vector<std::pair<QString, unsigned>>> Freq_ranges_country =
    {
        {Ru,
         {{QStringLiteral("868.7 МГц"), 868700000u},
          {QStringLiteral("868.8 МГц"), 868800000u},
          {QStringLiteral("868.9 МГц"), 868900000u}}},
        {Kz,
         {{QStringLiteral("863.9 МГц"), 863900000u},
          {QStringLiteral("864.0 МГц"), 864000000u},
          {QStringLiteral("864.1 МГц"), 864100000u}}},
};

static const QMap<unsigned char, FrequencyRangeCountry> mapFreqRange = {
    {0, Ru},
    {6, Kz},
    {12, Ru},
    {15, Kz},
};

// Answer with which the maker's own 4G/2G module reports an error or its absence.
static const QByteArray KESTOR_GVR_4G2G_ERROR = QByteArray::fromHex("080808080808");

static const QString FNAME_DB_FW = QStringLiteral("updates.db3");
static const QString ZEP_UPDATES_FILE_NAME = QStringLiteral("zep_updates.dat");

Q_DECLARE_METATYPE(FrequencyRangeCountry)
