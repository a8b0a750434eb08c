// The request table, the request names and the archive requests, checked against rows typed from the
// protocol documentation of the meters rather than against the code that builds them.

#include "dlms/request_table.h"
#include "dlms/uspd_helper.h"

#include <QRegularExpression>
#include <QtTest>

#include <set>

namespace tst_request_table {

namespace {

// Written out here instead of using TERVO5_OBIS, so that a wrong constant in the header cannot
// agree with itself.
const char *const VENDOR_LN = "0.0.96.1.254.255";

// Vendor-channel ids, as listed for the vendor data object.
std::set<int> vendorIds()
{
    // The six ids that stand alone; the ranges below add the others.
    std::set<int> ids{12, 48, 77, 78, 111, 280};
    // Both ends are included, so addRange(24, 26) adds three ids.
    auto addRange = [&ids](int from, int to) {
        for (int i = from; i <= to; ++i)
            ids.insert(i);
    };
    addRange(24, 26);
    addRange(28, 45);
    addRange(105, 107);
    // The range stops at 140 because 141 and 142 address class 15 objects, as rows_data shows; the
    // vendor ids resume at 143.
    addRange(113, 140);
    addRange(143, 153);
    addRange(165, 168);
    return ids;
}

// Ids that have a name and no row; 112 has neither.
const std::set<int> &idsWithoutRow()
{
    // These 18 ids, with the unused 187 to 197, are the holes in the table. A new row for one of
    // them has to be matched by removing the id here.
    static const std::set<int> ids{27, 81, 82, 83, 84, 112, 250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 264, 279};
    return ids;
}

// Accepts six decimal fields separated by dots, each from 0 to 255. The pattern limits only the
// number of digits, so the range is checked apart: 0.0.96.1.254.256 matches the pattern and fails
// on its sixth field.
bool isObisText(const std::string &ln)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})"
                                                      "\\.(\\d{1,3})$"));
    const auto m = re.match(QString::fromStdString(ln));
    if (!m.hasMatch())
        return false;
    // Group 0 is the whole match, so the fields are groups 1 to 6.
    for (int i = 1; i <= 6; ++i) {
        if (m.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

} // namespace

// Checks the request tables from two sides: sampled rows compare exact addresses and names, while
// loops over whole tables check which ids exist, the form of the logical names and who uses the
// vendor object. Adding or removing a request therefore usually means changing the sizes, the id
// sets and the samples together.
class TestRequestTable : public QObject
{
    Q_OBJECT
private slots:
    void sizes()
    {
        // Ids 0 to 280 are 281 values; less the 18 from idsWithoutRow and the 11 unused ones from
        // 187 to 197, 252 rows remain.
        QCOMPARE(umapRequests.size(), std::size_t(252));
        // The 281 values less the 11 enumerators in unnamedEnumerators and the 11 unused values
        // give 259 names.
        QCOMPARE(mapRequestsToStr.size(), 259);
        // As many as the rows of archiveRequests_data: ten journals and three profiles.
        QCOMPARE(mProfileRequests.size(), std::size_t(13));
    }

    void rows_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("logicalName");
        QTest::addColumn<int>("classId");
        QTest::addColumn<int>("attribute");

        // The id also becomes the name of the data row, so a failure points straight to the
        // request.
        auto row = [](int id, const char *ln, int cls, int attr) {
            QTest::addRow("%d", id) << id << QString(ln) << cls << attr;
        };
        row(0, "0.0.96.1.1.255", 1, 2);
        row(1, "0.0.96.1.0.255", 1, 2);
        row(3, "0.0.96.1.3.255", 1, 2);
        row(4, "1.0.0.4.2.255", 1, 2);
        row(6, "0.0.96.1.4.255", 1, 2);
        // Ids 7 and 8 address the same clock object and differ only in the attribute, so a logical
        // name alone does not identify a request.
        row(7, "0.0.1.0.0.255", 8, 2);
        row(8, "0.0.1.0.0.255", 8, 8);
        row(9, "0.0.96.1.128.255", 1, 2);
        row(10, "0.0.96.1.8.255", 1, 2);
        row(11, "0.0.96.1.3.255", 1, 2);
        row(12, "0.0.96.1.254.255", 1, 2);
        row(13, "1.0.1.7.0.255", 3, 2);
        row(15, "1.0.1.8.0.255", 3, 2);
        row(20, "1.0.3.8.0.255", 3, 2);
        row(22, "1.0.0.8.4.255", 3, 2);
        row(23, "0.0.96.1.6.255", 1, 2);
        row(30, "0.0.96.1.254.255", 1, 2);
        row(40, "0.0.96.1.254.255", 1, 2);
        row(46, "0.1.22.0.0.255", 23, 2);
        row(47, "0.1.22.0.0.255", 23, 9);
        // Class 71 is the limiter: attribute 3 is the active threshold, while 6 and 7 are the
        // minimum times over and under it.
        row(49, "0.0.17.0.1.255", 71, 3);
        row(50, "0.0.17.0.1.255", 71, 6);
        row(51, "0.0.17.0.1.255", 71, 7);
        row(55, "0.0.17.0.3.255", 71, 3);
        row(59, "0.0.17.0.4.255", 71, 6);
        row(60, "0.0.17.0.4.255", 71, 7);
        row(63, "0.0.17.0.5.255", 71, 7);
        row(64, "0.0.1.0.0.255", 8, 3);
        row(65, "0.0.97.98.11.255", 1, 2);
        row(66, "0.0.16.1.1.255", 21, 2);
        row(69, "1.0.91.7.131.255", 3, 2);
        row(70, "1.0.91.7.132.255", 3, 2);
        row(72, "1.0.91.44.132.255", 3, 2);
        row(73, "1.0.0.6.4.255", 3, 2);
        row(74, "1.0.94.7.0.255", 7, 2);
        row(75, "1.0.94.7.0.255", 7, 3);
        row(76, "1.0.94.7.0.255", 7, 7);
        row(79, "0.0.96.3.10.255", 70, 3);
        row(80, "0.0.96.3.10.255", 70, 4);
        row(85, "0.0.96.20.5.255", 1, 2);
        row(89, "0.0.96.220.6.255", 1, 2);
        row(90, "0.0.96.20.0.255", 1, 2);
        row(94, "0.0.96.220.1.255", 1, 2);
        row(99, "0.0.96.220.16.255", 1, 2);
        row(100, "0.0.96.20.10.255", 1, 2);
        row(104, "0.0.96.220.11.255", 1, 2);
        row(108, "1.0.147.133.0.255", 3, 2);
        row(109, "1.0.148.36.0.255", 3, 2);
        row(110, "0.0.96.15.0.255", 3, 2);
        row(120, "0.0.96.1.254.255", 1, 2);
        row(130, "0.0.96.1.254.255", 1, 2);
        row(140, "0.0.96.1.254.255", 1, 2);
        row(141, "0.0.40.0.2.255", 15, 7);
        row(142, "0.0.40.0.3.255", 15, 7);
        row(150, "0.0.96.1.254.255", 1, 2);
        // In these calendar rows the attribute is the id minus 152: 154 gives 2 and 162 gives 10.
        // An id inserted among them would break that run.
        row(154, "0.0.13.0.0.255", 20, 2);
        row(158, "0.0.13.0.0.255", 20, 6);
        row(160, "0.0.13.0.0.255", 20, 8);
        row(162, "0.0.13.0.0.255", 20, 10);
        row(163, "0.0.11.0.0.255", 11, 2);
        row(164, "0.0.11.0.1.255", 11, 2);
        row(168, "0.0.96.1.254.255", 1, 2);
        // Class 7 is the generic profile, and the attribute picks what is asked of it: 4 the
        // capture period, 7 the entries in use, 8 the total entries, 2 the records and 3 the list
        // of captured objects.
        row(169, "1.0.99.1.0.255", 7, 4);
        row(170, "1.0.99.1.0.255", 7, 7);
        row(171, "1.0.99.1.0.255", 7, 8);
        row(172, "1.0.99.1.0.255", 7, 2);
        row(173, "1.0.99.1.0.255", 7, 2);
        row(174, "1.0.99.1.0.255", 7, 3);
        // The month and day profiles repeat the attribute order of the hourly one, six and twelve
        // ids further on: 169, 175 and 181 all ask for attribute 4.
        row(175, "1.0.98.1.0.255", 7, 4);
        row(178, "1.0.98.1.0.255", 7, 2);
        row(180, "1.0.98.1.0.255", 7, 3);
        row(181, "1.0.98.2.0.255", 7, 4);
        row(183, "1.0.98.2.0.255", 7, 8);
        row(186, "1.0.98.2.0.255", 7, 3);
        // From 198 on, each event journal takes four ids in the order 7, 8, 2, 3. Row 243 is 45
        // ids after 198, and 45 leaves 1 when divided by 4, so it asks for attribute 8.
        row(198, "0.0.99.98.0.255", 7, 7);
        row(199, "0.0.99.98.0.255", 7, 8);
        row(200, "0.0.99.98.0.255", 7, 2);
        row(201, "0.0.99.98.0.255", 7, 3);
        row(210, "0.0.99.98.3.255", 7, 7);
        row(220, "0.0.99.98.5.255", 7, 2);
        row(224, "0.0.99.98.6.255", 7, 2);
        row(230, "0.0.99.98.8.255", 7, 7);
        row(237, "0.0.99.98.9.255", 7, 3);
        row(238, "0.0.99.98.13.255", 7, 7);
        row(240, "0.0.99.98.13.255", 7, 2);
        row(243, "0.0.99.98.18.255", 7, 8);
        row(246, "0.0.99.98.15.255", 7, 7);
        row(249, "0.0.99.98.15.255", 7, 3);
        row(260, "0.0.96.1.5.255", 1, 2);
        row(261, "0.0.21.0.1.255", 7, 3);
        row(262, "0.0.21.0.1.255", 7, 4);
        row(263, "0.0.21.0.2.255", 7, 3);
        row(265, "0.0.25.9.0.255", 40, 3);
        row(266, "0.0.43.0.2.255", 64, 5);
        row(267, "0.0.43.0.2.255", 64, 2);
        row(269, "0.0.43.0.2.255", 64, 2);
        row(270, "1.0.12.39.0.255", 3, 2);
        row(271, "1.0.12.39.0.255", 3, 3);
        row(273, "1.0.12.35.0.255", 3, 3);
        row(274, "1.0.12.31.0.255", 3, 2);
        row(277, "1.0.131.35.0.255", 3, 3);
        row(278, "1.0.133.35.0.255", 3, 2);
        row(280, "0.0.96.1.254.255", 1, 2);
    }
    void rows()
    {
        QFETCH(int, id);
        QFETCH(QString, logicalName);
        QFETCH(int, classId);
        QFETCH(int, attribute);

        const auto it = umapRequests.find(static_cast<Info_Requesting_Data>(id));
        // Stops an id without a row here, before the iterator is dereferenced below.
        QVERIFY(it != umapRequests.end());
        QCOMPARE(QString::fromStdString(it->second.logical_name), logicalName);
        QCOMPARE(static_cast<int>(it->second.object_type), classId);
        QCOMPARE(it->second.attribute, attribute);
    }

    // The ids without a row, the unused values and values outside the enumeration find nothing.
    void idsWithoutRowFindNothing()
    {
        // A copy, since the ids added next belong to this test and must not get into the shared
        // set.
        std::set<int> ids = idsWithoutRow();
        for (int i = 187; i <= 197; ++i)
            ids.insert(i);
        // -1 and 281 are the neighbours just outside the range 0 to 280.
        ids.insert(-1);
        ids.insert(281);
        for (int id : ids) {
            QVERIFY2(umapRequests.find(static_cast<Info_Requesting_Data>(id)) == umapRequests.end(),
                     qPrintable(QString::number(id)));
        }
        // Every other id from 0 to 280 has a row.
        for (int id = 0; id <= 280; ++id) {
            // This direction catches a row that went missing, and the loop above a row that should
            // not be there; together they fix the exact set of ids within 0 to 280.
            if (ids.count(id) == 0) {
                QVERIFY2(umapRequests.count(static_cast<Info_Requesting_Data>(id)) == 1,
                         qPrintable(QString::number(id)));
            }
        }
    }

    // Each vendor-channel id resolves to attribute 2 of the vendor data object, and no other row does.
    void vendorChannel()
    {
        const std::set<int> vendor = vendorIds();
        // Guards the list itself: 6 single ids and ranges of 3, 18, 3, 28, 11 and 4 make 73. A
        // mistyped range would otherwise quietly move ids from one loop below to the other.
        QCOMPARE(vendor.size(), std::size_t(73));
        const RequestAddress carrier{VENDOR_LN, DLMS_OBJECT_TYPE::Data, 2};
        QCOMPARE(TERVO5_TUPLE.logical_name, std::string(VENDOR_LN));
        for (int id : vendor) {
            const auto it = umapRequests.find(static_cast<Info_Requesting_Data>(id));
            QVERIFY2(it != umapRequests.end(), qPrintable(QString::number(id)));
            // Compares the whole address, so the right logical name with another class or
            // attribute still fails.
            QVERIFY2(it->second == carrier, qPrintable(QString::number(id)));
        }
        // The reverse check looks at the logical name alone, so a row outside the list may not use
        // the vendor object under another attribute either.
        for (const auto &entry : umapRequests) {
            if (vendor.count(entry.first) == 0)
                QVERIFY2(entry.second.logical_name != VENDOR_LN, qPrintable(QString::number(entry.first)));
        }
    }

    // Pairs of ids that share one address on purpose. Code that handles them has to tell them
    // apart by the id, because the row gives no difference.
    void equalRows_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::newRow("communication soft / manufacturer") << 3 << 11;
        QTest::newRow("hourly records") << 172 << 173;
        QTest::newRow("month records") << 178 << 179;
        QTest::newRow("day records") << 184 << 185;
        QTest::newRow("block cipher key / authentication key") << 267 << 268;
        // Together with the pair before it, this makes 267, 268 and 269 one and the same address.
        QTest::newRow("authentication key / kek") << 268 << 269;
    }
    void equalRows()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        const auto ia = umapRequests.find(static_cast<Info_Requesting_Data>(a));
        const auto ib = umapRequests.find(static_cast<Info_Requesting_Data>(b));
        QVERIFY(ia != umapRequests.end() && ib != umapRequests.end());
        QVERIFY(ia->second == ib->second);
    }

    void logicalNamesAreObisTexts()
    {
        // Runs over the whole table, so rows that are not sampled in rows_data are at least
        // checked for form.
        for (const auto &entry : umapRequests)
            QVERIFY2(isObisText(entry.second.logical_name), entry.second.logical_name.c_str());
    }

    void logicalNameConstants_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        auto c = [](const char *name, const std::string &value, const char *expected) {
            QTest::newRow(name) << QString::fromStdString(value) << QString(expected);
        };
        c("TERVO5_OBIS", TERVO5_OBIS, "0.0.96.1.254.255");
        c("OBIS_VER_COMM_SOFT", OBIS_VER_COMM_SOFT, "0.0.96.1.3.255");
        c("OBIS_MANUFACTURER_INFO", OBIS_MANUFACTURER_INFO, "0.0.96.1.3.255");
        c("OBIS_PROFILES_HOURS", OBIS_PROFILES_HOURS, "1.0.99.1.0.255");
        c("OBIS_LOG_EVENT_ACCSESS", OBIS_LOG_EVENT_ACCSESS, "0.0.99.98.6.255");
        c("OBIS_LOG_EVENT_QUALITY_FOR_PERIOD", OBIS_LOG_EVENT_QUALITY_FOR_PERIOD, "0.0.99.98.15.255");
        // The push setups differ in the second field: 0 in row 265, then 1 and 2 here.
        c("OBIS_PUSH_SETUP_2", OBIS_PUSH_SETUP_2, "0.1.25.9.0.255");
        c("OBIS_PUSH_SETUP_3", OBIS_PUSH_SETUP_3, "0.2.25.9.0.255");
        c("OBIS_SECURITY_SETUP_DIDAZADURARE", OBIS_SECURITY_SETUP_DIDAZADURARE, "0.0.43.0.2.255");
        c("OBIS_THRESHOLD_FIXING_KOEFF_NONSYMMETRIC_VOLTAGES", OBIS_THRESHOLD_FIXING_KOEFF_NONSYMMETRIC_VOLTAGES,
          "1.0.133.35.0.255");
        c("OBIS_INSTANT", OBIS_INSTANT, "1.0.94.7.0.255");
    }
    void logicalNameConstants()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(value, expected);
    }

    void names_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name"); // null: no entry

        // QString built from a null pointer is a null string, which is how a row says that no
        // entry is expected.
        auto n = [](int id, const char *name) { QTest::addRow("%d", id) << id << QString(name); };
        n(0, "meter_type");
        n(3, "version_communication_soft");
        // The text is compared as it stands, so the prefix in the name of id 15 and the unusual
        // spellings further down are part of the expected value.
        n(7, "meter_system_time");
        n(12, "Frequency_range_Hardware_Type_ID");
        n(15, "Info_Requesting_Data::active_total_power");
        n(16, "active_energy_T1");
        n(27, "translate_packets_via_rs485");
        n(49, "current_active_threshold");
        n(53, "voltage_time_to_disable");
        n(57, "magnetic_time_to_enable");
        n(58, "unbalance_current_active_threshold");
        n(63, "temperature_time_to_enable");
        n(69, "differetial_current_curr_value");
        n(71, "differetial_current_percent_threschold");
        n(74, "obis_1_0_94_7_0_255_atr2_obis_params");
        n(79, "relay_control_state");
        n(81, "request_relay_cheduler1");
        n(89, "terminal_block_cover_time_last_event_reset79");
        n(104, "radio_freq_fields_time_last_event_reset");
        n(118, "set_NBFI_FLG_FIXED_BAUD_RATE_no_change_high_speed");
        n(134, "reset_to_factory_defaults_v64");
        n(147, "Kestorfix_reset_update_index");
        n(154, "request_name_active_calendar");
        n(165, "RequestProfileTervo5");
        n(169, "capture_period");
        n(170, "busy_records");
        n(173, "get_records_by_range");
        n(174, "get_captured_object_list");
        n(175, "capture_period_profile_month");
        n(179, "get_records_by_range_profile_month");
        n(182, "busy_records_profile_days");
        n(186, "get_captured_object_list_profile_days");
        n(198, "busy_records_event_U");
        n(203, "total_records_event_I");
        n(224, "get_records_event_access");
        n(238, "busy_records_event_time_correction");
        n(245, "get_captured_object_list_event_blocking_relay");
        n(249, "get_captured_object_list_event_quality_for_period");
        n(250, "telesignalisation_channel_settings");
        n(259, "request_send_event_filter");
        n(260, "request_serial_number_display");
        n(264, "chain_relay_control");
        n(267, "write_block_cipher_key");
        n(270, "threshold_voltage_for_fixing_power_interrut");
        n(279, "request_ext_module_kestor4g2g_firmware_version");
        n(280, "request_tervo5");
        // Having a name and having a row are independent: 8 has a row and no name, 27 has a name
        // and no row, and 187 has neither.
        for (int id : {8, 112, 113, 114, 141, 142, 261, 262, 263, 265, 266, 187, 190, 197, -1, 281})
            n(id, nullptr);
    }
    void names()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        const auto request = static_cast<Info_Requesting_Data>(id);
        QCOMPARE(USPD_Helper::request_to_str(request), name);
        // QString treats null and empty as equal, so the comparison above would accept an empty
        // name where no entry is expected; this one does not.
        QCOMPARE(USPD_Helper::request_to_str(request).isNull(), name.isNull());
        QCOMPARE(mapRequestsToStr.contains(request), !name.isNull());
    }

    // Enumerators that have no name entry, checked by value.
    void unnamedEnumerators()
    {
        // The other tests build requests by casting integers, so a shifted enumerator would go
        // unnoticed for those without a name; here each of the 11 is tied to its number.
        QCOMPARE(int(meter_summer_time_enabled), 8);
        QCOMPARE(int(list_send_data), 112);
        QCOMPARE(int(switch_to_internal_antenna), 113);
        QCOMPARE(int(switch_to_external_antenna), 114);
        QCOMPARE(int(write_low_password), 141);
        QCOMPARE(int(write_high_password), 142);
        QCOMPARE(int(parameters_display_auto_list), 261);
        QCOMPARE(int(parameters_display_auto_period), 262);
        QCOMPARE(int(parameters_display_manual_list), 263);
        QCOMPARE(int(push_setup_destination), 265);
        QCOMPARE(int(request_server_system_title), 266);
    }

    void archiveRequests_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("id");
        // The records are the third of the four ids of a journal, so journal k is at 200 + 4 * k:
        // journal 5 gives 220 and journal 9 gives 236.
        for (int k = 0; k <= 9; ++k)
            QTest::addRow("journal %d", k) << k << 200 + 4 * k;
        // These three lead to vendor-channel ids, not to the class 7 profile rows such as 178 or
        // 184. The order is not that of the index: 13 gives 167 and 14 gives 166.
        QTest::newRow("billing month") << 13 << 167;
        QTest::newRow("day") << 14 << 166;
        QTest::newRow("load profile") << 15 << 168;
    }
    void archiveRequests()
    {
        QFETCH(int, index);
        QFETCH(int, id);
        QCOMPARE(int(USPD_Helper::DLMS_Arch_to_Info_Request(static_cast<DLMS_ARCH_index>(index))), id);
    }

    // An archive index without a request gives an id that sends nothing and has no name.
    void archiveWithoutRequest_data()
    {
        QTest::addColumn<int>("index");
        // 10 to 12 lie between the journals and the profiles, 16 follows the last profile and -1
        // precedes the first journal.
        for (int index : {10, 11, 12, 16, -1})
            QTest::addRow("%d", index) << index;
    }
    void archiveWithoutRequest()
    {
        QFETCH(int, index);
        // Has to be set before the call; the pattern accepts a warning that contains these words,
        // and the test fails if none is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("archive index")));
        const Info_Requesting_Data id = USPD_Helper::DLMS_Arch_to_Info_Request(static_cast<DLMS_ARCH_index>(index));
        QCOMPARE(id, USPD_Helper::no_request);
        // no_request has no row either, so a caller that looks up its address finds nothing to
        // send.
        QVERIFY(umapRequests.find(id) == umapRequests.end());
        QVERIFY(USPD_Helper::request_to_str(id).isEmpty());
    }
};

} // namespace tst_request_table

KESTOR_TEST_MAIN(tst_request_table::TestRequestTable)
#include "tst_request_table.moc"
