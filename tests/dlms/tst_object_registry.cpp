// The COSEM object registry, checked against rows typed from the protocol documentation of the meters, and
// against the request table: every request must find its object by class and logical name.

#include "dlms/cosem_object_registry.h"
#include "dlms/request_table.h"

#include <QtTest>

#include <map>
#include <set>

namespace tst_object_registry {

// Positions in these tests are 1-based and follow the order of registration, so inserting or
// moving an entry shifts the numbers in entries_data and objectsReachedByNoRequest.
class TestObjectRegistry : public QObject
{
    Q_OBJECT
private slots:
    // Equals the sum of the counts in classCounts_data, so with both tests passing no entry can
    // belong to a class that is not listed there. A new object changes both places.
    void size() { QCOMPARE(cosem_object_registry().size(), std::size_t(97)); }

    void classCounts_data()
    {
        QTest::addColumn<int>("classId");
        QTest::addColumn<int>("count");
        QTest::newRow("Data") << 1 << 34;
        QTest::newRow("Register") << 3 << 25;
        QTest::newRow("Profile generic") << 7 << 19;
        QTest::newRow("Clock") << 8 << 1;
        QTest::newRow("Special days table") << 11 << 2;
        QTest::newRow("Association LN") << 15 << 3;
        QTest::newRow("Activity calendar") << 20 << 1;
        QTest::newRow("Register monitor") << 21 << 1;
        QTest::newRow("IEC HDLC setup") << 23 << 1;
        QTest::newRow("Push setup") << 40 << 3;
        QTest::newRow("Security setup") << 64 << 1;
        QTest::newRow("Disconnect control") << 70 << 1;
        QTest::newRow("Limiter") << 71 << 5;
    }
    // Walks the whole registry for each row, comparing classes as plain numbers.
    void classCounts()
    {
        QFETCH(int, classId);
        QFETCH(int, count);
        int n = 0;
        for (const auto &e : cosem_object_registry())
            n += static_cast<int>(e.object_type) == classId ? 1 : 0;
        QCOMPARE(n, count);
    }

    // A selection of positions, not all of them: 3 and 4, for example, have no row. An error in an
    // unlisted entry shows up here only if it also shifts its neighbours.
    void entries_data()
    {
        QTest::addColumn<int>("number"); // 1-based registration position
        QTest::addColumn<int>("classId");
        QTest::addColumn<QString>("logicalName");
        QTest::addColumn<QString>("adder");

        // The row is named after the position, so a failure report points straight to the entry.
        auto e = [](int no, int cls, const char *ln, const char *adder) {
            QTest::addRow("%d", no) << no << cls << QString(ln) << QString(adder);
        };
        e(1, 1, "0.0.96.1.254.255", "add_obj_tervo5_object");
        e(2, 1, "0.0.96.1.0.255", "add_obj_meter_number");
        // This row and the next share class and logical name and differ only in the adder, so
        // their order decides which one a lookup returns.
        e(5, 1, "0.0.96.1.3.255", "add_obj_manufacturer_info");
        e(6, 1, "0.0.96.1.3.255", "add_obj_communication_soft_version");
        e(7, 1, "0.0.96.1.8.255", "add_obj_communication_soft_version");
        e(11, 1, "0.0.96.1.4.255", "add_obj_date_of_manufacture");
        e(12, 8, "0.0.1.0.0.255", "add_obj_clock");
        e(13, 3, "1.0.1.7.0.255", "add_obj_active_power");
        e(19, 3, "1.0.11.7.0.255", "add_obj_amperage");
        e(22, 3, "1.0.0.8.4.255", "add_obj_power_profile_interval");
        e(23, 1, "0.0.96.1.6.255", "add_obj_spodes_version");
        e(24, 15, "0.0.40.0.0.255", "add_obj_ots");
        e(26, 15, "0.0.40.0.3.255", "add_obj_ots");
        e(30, 3, "1.0.147.133.0.255", "add_obj_total_time_U_deviation_for_period");
        e(32, 3, "0.0.96.15.0.255", "add_obj_relay_operation_counter");
        e(36, 3, "1.0.91.44.132.255", "add_obj_differential_current_percent_threschold_by_time");
        e(37, 23, "0.1.22.0.0.255", "add_obj_spodes_params");
        e(38, 71, "0.0.17.0.1.255", "add_obj_current_active_threshold_time_to_disable_enable");
        e(41, 71, "0.0.17.0.4.255", "add_obj_unbalance_current_active_threshold_time_to_disable_enable");
        e(42, 71, "0.0.17.0.5.255", "add_obj_temperature_active_threshold_time_to_disable_enable");
        e(43, 1, "0.0.97.98.11.255", "add_obj_filter_event_disable_relay");
        e(44, 21, "0.0.16.1.1.255", "add_obj_relay_event_monitor");
        e(46, 1, "0.0.96.20.6.255", "add_obj_terminal_block_cover_time_last_event");
        // One adder serves several objects, here 0.0.96.20.6.255 and 0.0.96.220.6.255, so the
        // adder's name alone does not identify an entry.
        e(47, 1, "0.0.96.220.6.255", "add_obj_terminal_block_cover_time_last_event");
        e(50, 1, "0.0.96.20.0.255", "add_obj_meter_box_event_count");
        e(57, 1, "0.0.96.220.16.255", "add_obj_mag_fields_time_last_event");
        e(60, 1, "0.0.96.20.10.255", "add_obj_radio_freq_fields_event_count");
        e(64, 1, "0.0.96.20.13.255", "add_obj_radio_freq_fields_total_time_events");
        e(65, 70, "0.0.96.3.10.255", "add_obj_relay_disconnect_control");
        e(66, 7, "1.0.94.7.0.255", "add_obj_instant_value");
        e(67, 20, "0.0.13.0.0.255", "add_obj_activity_calendar");
        e(69, 11, "0.0.11.0.1.255", "add_obj_spec_days_table");
        e(70, 7, "1.0.99.1.0.255", "add_obj_profiles");
        e(71, 7, "1.0.98.1.0.255", "add_obj_profiles");
        e(72, 7, "1.0.98.2.0.255", "add_obj_profiles");
        e(73, 7, "0.0.99.98.0.255", "add_event_logs");
        e(79, 7, "0.0.99.98.6.255", "add_event_logs");
        e(82, 7, "0.0.99.98.9.255", "add_event_logs");
        e(83, 7, "0.0.99.98.13.255", "add_event_logs");
        // The journals are not sorted by logical name: 18 is registered before 15, and the
        // positions keep that order.
        e(84, 7, "0.0.99.98.18.255", "add_event_logs");
        e(85, 7, "0.0.99.98.15.255", "add_event_logs");
        e(86, 1, "0.0.96.1.5.255", "add_obj_serial_number_display");
        e(87, 7, "0.0.21.0.1.255", "add_obj_display_auto_manual");
        e(88, 7, "0.0.21.0.2.255", "add_obj_display_auto_manual");
        e(89, 40, "0.0.25.9.0.255", "add_obj_push_setup");
        e(90, 40, "0.1.25.9.0.255", "add_obj_push_setup");
        e(91, 40, "0.2.25.9.0.255", "add_obj_push_setup");
        e(92, 64, "0.0.43.0.2.255", "add_obj_security_setup");
        e(93, 3, "1.0.12.39.0.255", "add_obj_thresholds_quality_energy");
        e(96, 3, "1.0.131.35.0.255", "add_obj_thresholds_quality_energy");
        e(97, 3, "1.0.133.35.0.255", "add_obj_thresholds_quality_energy");
    }
    void entries()
    {
        QFETCH(int, number);
        QFETCH(int, classId);
        QFETCH(QString, logicalName);
        QFETCH(QString, adder);
        const auto &registry = cosem_object_registry();
        // Guards the index below. Position 0 would wrap round to a huge index after the
        // subtraction, and a failed QVERIFY leaves the function before the access.
        QVERIFY(number >= 1 && std::size_t(number) <= registry.size());
        const CosemObjectEntry &e = registry[std::size_t(number - 1)];
        QCOMPARE(static_cast<int>(e.object_type), classId);
        QCOMPARE(QString::fromStdString(e.logical_name), logicalName);
        QCOMPARE(QString(e.adder), adder);
    }

    // Every row of the request table names a registered object, and the lookup returns an entry with that
    // class and logical name.
    void everyRequestFindsItsObject()
    {
        for (const auto &row : umapRequests) {
            const CosemObjectEntry *e = find_cosem_object(row.second.object_type, row.second.logical_name);
            // Has to come before the comparisons, which dereference the pointer. The message is
            // the key of the request whose object was not found.
            QVERIFY2(e != nullptr, qPrintable(QString::number(row.first)));
            QCOMPARE(e->object_type, row.second.object_type);
            QCOMPARE(e->logical_name, row.second.logical_name);
        }
    }

    // Only the current association, the second and third push setups and the shadowed second registration of
    // 0.0.96.1.3.255 are reached by no request.
    void objectsReachedByNoRequest()
    {
        // Must stay a reference. Entries are matched by address, and a copy would hold other
        // addresses than those the lookup returns, so all 97 would seem unreached.
        const auto &registry = cosem_object_registry();
        std::set<const CosemObjectEntry *> reached;
        for (const auto &row : umapRequests)
            reached.insert(find_cosem_object(row.second.object_type, row.second.logical_name));
        // Holds 1-based positions, hence the + 1 below, so that the numbers agree with those in
        // entries_data.
        std::set<int> unreached;
        for (std::size_t i = 0; i < registry.size(); ++i) {
            if (reached.count(&registry[i]) == 0)
                unreached.insert(int(i) + 1);
        }
        // The outer parentheses keep the commas of the list from being taken as separators of
        // macro arguments. Position 6 is here because the lookup stops at position 5, which has
        // the same class and name. A request added for one of the other three must be matched by
        // removing its number.
        QCOMPARE(unreached, (std::set<int>{6, 24, 90, 91}));
    }

    // Positions 5 and 6 are both class 1 with this name. The lookup must return index 4, position
    // 5, and comparing addresses proves it is that very entry and not an equal one.
    void firstMatchWins()
    {
        const CosemObjectEntry *e = find_cosem_object(DLMS_OBJECT_TYPE::Data, "0.0.96.1.3.255");
        QVERIFY(e != nullptr);
        QCOMPARE(e, &cosem_object_registry()[4]);
        // The adder is what tells the two entries apart, so this also fails if they change places.
        QCOMPARE(QString(e->adder), QStringLiteral("add_obj_manufacturer_info"));
    }

    // The first three rows use names that are registered, but under another class: the clock is
    // class 8, the vendor object class 1, the limiter class 71. A lookup by name alone would
    // return an entry for them, for example position 12 for the first row.
    void classMustMatch_data()
    {
        QTest::addColumn<int>("classId");
        QTest::addColumn<QString>("logicalName");
        QTest::newRow("clock as data") << 1 << "0.0.1.0.0.255";
        QTest::newRow("vendor object as register") << 3 << "0.0.96.1.254.255";
        QTest::newRow("limiter as profile") << 7 << "0.0.17.0.1.255";
        QTest::newRow("unknown name") << 1 << "0.0.96.1.9.255";
        QTest::newRow("empty name") << 1 << "";
        // Class 9 has no entry at all, while the name is that of position 1.
        QTest::newRow("unregistered class") << 9 << "0.0.96.1.254.255";
    }
    void classMustMatch()
    {
        QFETCH(int, classId);
        QFETCH(QString, logicalName);
        QVERIFY(find_cosem_object(static_cast<DLMS_OBJECT_TYPE>(classId), logicalName.toStdString()) == nullptr);
    }

    // Apart from 0.0.96.1.3.255, no class and logical name is registered twice.
    void noOtherDuplicates()
    {
        // Keyed by class and name together, so one name under two classes would not count as a
        // duplicate. A new key starts from zero, so the first sighting makes it 1.
        std::map<std::pair<int, std::string>, int> seen;
        for (const auto &e : cosem_object_registry())
            ++seen[{static_cast<int>(e.object_type), e.logical_name}];
        for (const auto &s : seen) {
            // The one permitted pair must occur exactly twice if present; a third registration
            // would fail as well.
            const int expected = s.first == std::make_pair(1, std::string("0.0.96.1.3.255")) ? 2 : 1;
            QVERIFY2(s.second == expected, s.first.second.c_str());
        }
    }
};

} // namespace tst_object_registry

KESTOR_TEST_MAIN(tst_object_registry::TestObjectRegistry)
#include "tst_object_registry.moc"
