/*
 * Pins the shared constants, lookup tables and enumeration numbers to their exact values, so that
 * an accidental edit or a shifted enumerator shows up here. Most slots only compare compiled-in
 * values and can run in any order. The endpoint test also depends on QSettings: the start-up slot
 * gives the test its own settings store and empties it, the defaults are read from that empty
 * store, and only then are overrides written and read back.
 */
#include "core/common_definitions.h"
#include "core/common_types.h"

#include <QSettings>
#include <QtTest>

namespace tst_common_definitions {

class TestCommonDefinitions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void constants();
    void hardware_types_data();
    void hardware_types();
    void journal_titles();
    void frequency_plans();
    void configured_endpoints();
    void shared_enumerations();
};

void TestCommonDefinitions::initTestCase()
{
    // Both names must be set before the first QSettings object, because its default constructor
    // picks the store by them. The test's own application name keeps clear() away from the
    // settings of other programs.
    QCoreApplication::setOrganizationName(QStringLiteral("Tandor"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_common_definitions"));
    QSettings().clear();
}

void TestCommonDefinitions::constants()
{
    QCOMPARE(vendor_name, std::string("KRX"));
    QCOMPARE(firmware_folder, QStringLiteral("updates"));
    QCOMPARE(meter_display_presets_folder, QStringLiteral("meter_display_presets"));
    QCOMPARE(NBFI_MODULE_NAME, QStringLiteral("MC NB-Fi"));
    QCOMPARE(MSK, QStringLiteral("msk="));
    QCOMPARE(DHCP, QStringLiteral("dhcp="));
    QCOMPARE(PS, QStringLiteral("ps="));
    QCOMPARE(KESTOR_GVR_4G2G_ERROR.size(), 6);
    QCOMPARE(KESTOR_GVR_4G2G_ERROR, QByteArray(6, char(0x08)));
    QCOMPARE(FNAME_DB_FW, QStringLiteral("updates.db3"));
    QCOMPARE(ZEP_UPDATES_FILE_NAME, QStringLiteral("zep_updates.dat"));
}

void TestCommonDefinitions::hardware_types_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Unknown";
    QTest::newRow("13") << 13 << "Кестор 1 Лайт";
    QTest::newRow("53") << 53 << "Кестор 3 Полукосв";
    QTest::newRow("88") << 88 << "Кестор 3 Сплит 7x";
    QTest::newRow("89") << 89 << "LX-520";
    QTest::newRow("91") << 91 << "Кестор 3 Полукосв 7х"; // Cyrillic х here
    QTest::newRow("97") << 97 << "ДКМ сигма";
    QTest::newRow("110") << 110 << "OrvantaAX nuvoton qm2260";
    QTest::newRow("113") << 113 << "Кестор 3 Сплит";
    QTest::newRow("120") << 120 << "kestorm_gvr_nbfi_stm";
}

void TestCommonDefinitions::hardware_types()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    // The rows are ten samples of a table of 28, so the size check is what notices an entry added
    // or lost elsewhere. A new hardware type means changing this number too.
    QCOMPARE(kestorTypesMap.size(), size_t(28));
    const auto it = kestorTypesMap.find(static_cast<KestorTypes>(code));
    // The check has to come before it->second is read, since end() must not be dereferenced.
    QVERIFY(it != kestorTypesMap.end());
    QCOMPARE(it->second, name);
}

void TestCommonDefinitions::journal_titles()
{
    QCOMPARE(strU, QStringLiteral("События, связанные с напряжением"));
    QCOMPARE(str_rele, QStringLiteral("События, связанные с вкл./выкл. счётчика, коммутации реле нагрузки"));
    QCOMPARE(str_tg_pow, QStringLiteral("Превышение реактивной мощности (тангенса сети)"));
    QCOMPARE(str_quality_for_period, QStringLiteral("Параметры качества сети за расчетный период"));
}

void TestCommonDefinitions::frequency_plans()
{
    QCOMPARE(FreqRangeCountryStrMap.at(Ru), QStringLiteral("Ru"));
    QCOMPARE(FreqRangeCountryStrMap.at(Kz), QStringLiteral("Kz"));
    const auto &ru = Freq_ranges_country.at(Ru);
    // The order of the list matters as well as its content, because entries are taken by position.
    // Each pairs a label in MHz with the same frequency in Hz: 868.7 MHz is 868700000.
    QCOMPARE(ru.size(), size_t(3));
    QCOMPARE(ru.at(0).first, QStringLiteral("868.7 МГц"));
    QCOMPARE(ru.at(0).second, 868700000u);
    const auto &kz = Freq_ranges_country.at(Kz);
    QCOMPARE(kz.at(1).first, QStringLiteral("864.0 МГц"));
    QCOMPARE(kz.at(2).second, 864100000u);
    // With a size of 4, the keys 0, 12, 6 and 15 checked below are the whole map.
    QCOMPARE(mapFreqRange.size(), 4);
    QCOMPARE(mapFreqRange.value(0), Ru);
    QCOMPARE(mapFreqRange.value(12), Ru);
    QCOMPARE(mapFreqRange.value(6), Kz);
    QCOMPARE(mapFreqRange.value(15), Kz);
    // contains() is asked because value() gives a default-constructed country for a missing key,
    // which could pass for a real entry.
    QVERIFY(!mapFreqRange.contains(1));
}

void TestCommonDefinitions::configured_endpoints()
{
    // Defaults are loopback placeholders.
    QCOMPARE(auth_server(), std::string("localhost"));
    // The closing slash holds for the default and, further down, for a configured address, so a
    // caller can append a path directly.
    QVERIFY(license_server().endsWith(QLatin1Char('/')));
    QVERIFY(license_server().contains(QLatin1String("localhost")));
    const std::string word = display_cmd_switch_to_AT_mode();
    QCOMPARE(word.size(), size_t(16));
    for (char c : word)
        QVERIFY(c >= 'a' && c <= 'z');

    // Overrides are written only after the defaults were checked; the other way round the defaults
    // would be hidden by the stored values.
    QSettings settings;
    settings.beginGroup(kestor_settings_keys::servers_group);
    settings.setValue(kestor_settings_keys::auth_server_key, QStringLiteral("127.0.0.1"));
    settings.setValue(kestor_settings_keys::license_server_key, QStringLiteral("https://127.0.0.1/keys"));
    settings.setValue(kestor_settings_keys::at_mode_word_key, QStringLiteral("abcdefghijklmnop"));
    settings.sync();
    QCOMPARE(auth_server(), std::string("127.0.0.1"));
    // The address was stored without a closing slash and comes back with one: /keys becomes
    // /keys/.
    QCOMPARE(license_server(), QStringLiteral("https://127.0.0.1/keys/"));
    QCOMPARE(display_cmd_switch_to_AT_mode(), std::string("abcdefghijklmnop"));
    // An empty key removes everything in the current group, here the servers group. If an earlier
    // check fails, this line is not reached, and the clear() at the start of the next run does the
    // work.
    settings.remove(QString());
}

void TestCommonDefinitions::shared_enumerations()
{
    // An enumerator put in the middle of a list would shift the numbers after it, and these checks
    // would fail.
    QCOMPARE(int(NBFIV4_TYPE2), 1);
    QCOMPARE(int(OPTICAL_PORT), 4);
    QCOMPARE(int(TCP), 11);
    QCOMPARE(int(NBFIV5), 13);
    QCOMPARE(int(DEVICE_NBFI_MODULE), 3);
    QCOMPARE(int(LOGS_ALL_TOGETHER), 14);
    QCOMPARE(int(ARCH_LOAD_PROFILE), 15);
    QCOMPARE(int(MODULE_KESTOR_GVR_2G4G), 10);
    // Size and offsets fix the layout byte for byte: header_crc starts at 18 of 20, so it ends the
    // record. A new field or a change in packing moves them.
    QCOMPARE(sizeof(soft_update), size_t(20));
    QCOMPARE(offsetof(soft_update, image_crc), size_t(12));
    QCOMPARE(offsetof(soft_update, header_crc), size_t(18));
    // Queued signals carry these by value.
    QVERIFY(qRegisterMetaType<CONNECTION_TYPE>("CONNECTION_TYPE") != 0);
    QCOMPARE(QVariant::fromValue(LOGS_U).value<Logs>(), LOGS_U);
}

} // namespace tst_common_definitions

KESTOR_TEST_GUILESS_MAIN(tst_common_definitions::TestCommonDefinitions)
#include "tst_common_definitions.moc"
