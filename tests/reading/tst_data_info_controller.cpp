// Identity reader against a scripted DLMS client: request order, own-or-foreign decision, vendor data, progress,
// errors, missing answers and malformed answers.

#include "core/message_boxes.h"
#include "reading/data_info_controller.h"
#include "reading/hardware_types.h"
#include "support/pages/identity_rig.h"
#include "support/timer_steps.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_data_info_controller {

using S = ScriptedDlmsClient;

namespace {

// Builds an answer of 55 bytes: the head EF 4A 00 and a 52-byte record, zero wherever nothing is
// set. Offsets are counted from the record, not from the head. The two totals at 0 and 8 are set
// by their first byte alone, so 0x10 reads back as 16 only when the low byte comes first. Bytes 16
// and 17 are filled but not compared by the test that uses this answer.
QByteArray nbfi_answer()
{
    // The head has to stay in front: the reader is handed the whole vendor answer, and an answer
    // that stops soon after the head is one of the malformed cases further down.
    QByteArray a = QByteArray::fromHex("EF4A00");
    QByteArray rec(52, '\0');
    rec[0] = char(0x10); // 16 packets sent
    rec[8] = char(0x05); // 5 received
    rec[16] = char(7);
    rec[17] = char(9);
    rec[18] = char(0x0C); // 12 delivered
    rec[20] = char(0x02); // 2 not delivered
    return a + rec;
}

// Gives QCOMPARE a QList<int> to set against request_ids(). A bare braced list cannot be a macro
// argument, because the preprocessor would split it at its commas; inside the parentheses of this
// call the commas are protected.
QList<int> ids(std::initializer_list<int> l)
{
    return QList<int>(l);
}

} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data. Tests that read build a fresh Rig, script the answers, attach their spies and only
// then call run_to_end(), which starts the read and waits for its end. That order matters, because
// a spy records nothing emitted before it was attached. The numbers in the expected lists are
// Info_Requesting_Data values, in the order in which the client was asked.
class TestDataInfoController : public QObject
{
    Q_OBJECT

    using Rig = IdentityRig;

private slots:
    // Samples the table at both known ids and gaps. The rows marked absent expect an empty name,
    // which is what value() returns for a key the map does not hold, so filling one of those gaps
    // breaks its row.
    void hardware_table_rows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "LIVNA2";
        QTest::newRow("35") << 35 << "RM-DASK";
        QTest::newRow("66") << 66 << "Orvanta_IMRS_QM_stm";
        QTest::newRow("68") << 68 << "QMX2260";
        QTest::newRow("80") << 80 << "PriceTag_QM_stm";
        QTest::newRow("87") << 87 << "kestor3L_qm_nvt_stm";
        QTest::newRow("95") << 95 << "USPD-ZEN";
        QTest::newRow("110") << 110 << "OrvantaAX_nvt_qm_stm";
        QTest::newRow("67 absent") << 67 << "";
        QTest::newRow("75 absent") << 75 << "";
        QTest::newRow("86 absent") << 86 << "";
    }
    void hardware_table_rows()
    {
        QFETCH(int, key);
        QFETCH(QString, name);
        QCOMPARE(mapHardwareType_Ids.value(uint16_t(key)), name);
        // The size is compared in every row, so an entry added or dropped anywhere in the table
        // fails the whole test even when the sampled names still match. Change this number
        // together with the table.
        QCOMPARE(mapHardwareType_Ids.size(), 99);
    }

    // The step is 100 divided by the number of entries, rounded to the nearest whole with halves
    // going up: 100/8 = 12.5 gives 13, 100/18 = 5.56 gives 6, 100/3 gives 33. Queues of zero or
    // one entry get 30 instead, which also avoids a division by zero. With 201 entries the
    // quotient is just under a half, so the step is 0 and the bar would not move between start and
    // end.
    void progress_step_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("step");
        QTest::newRow("empty") << 0 << 30;
        QTest::newRow("one") << 1 << 30;
        QTest::newRow("two") << 2 << 50;
        QTest::newRow("three") << 3 << 33;
        QTest::newRow("eight, half up") << 8 << 13;
        QTest::newRow("eighteen") << 18 << 6;
        QTest::newRow("twenty") << 20 << 5;
        QTest::newRow("two hundred and one") << 201 << 0;
    }
    void progress_step()
    {
        QFETCH(int, entries);
        QFETCH(int, step);
        QCOMPARE(int(RequestQueue::step_for(size_t(entries))), step);
    }

    void own_meter_by_version_dots()
    {
        Rig rig;
        rig.start_meter("1.2.6.4");
        // The two bytes after EE 00 are the checksum that signal_crc_bootloader has to carry: 12
        // 34.
        rig.dlms.script(version_communication_soft_check_sums, S::vendor(QByteArray::fromHex("EE001234")));
        // One value byte follows the two-byte head, so the module number read back is 5.
        rig.dlms.script(external_module, S::vendor(QByteArray::fromHex("EF4605")));
        // Counting from zero, byte 7 is the hardware id and byte 8 the frequency code. Here 0x33
        // is 51, which the table turns into "kestor3_qm_stm", and code 6 gives Kz.
        rig.dlms.script(Frequency_range_Hardware_Type_ID, S::vendor(QByteArray::fromHex("EF440A000000003306")));
        rig.dlms.script(nbfi_parameters, S::vendor(nbfi_answer()));
        QSignalSpy detected(&rig.reader, &DataInfoController::meter_detected);
        QSignalSpy names(&rig.reader, &DataInfoController::change_names_in_tab);
        QSignalSpy version(&rig.reader, &DataInfoController::signal_version_communication_soft_determined);
        QSignalSpy version_raw(&rig.reader, &DataInfoController::signal_version_communication_soft_determined_raw);
        QSignalSpy crc(&rig.reader, &DataInfoController::signal_crc_bootloader);
        QSignalSpy hw(&rig.reader, &DataInfoController::freq_range_hw_type_recieved);
        QSignalSpy nbfi(&rig.reader, &DataInfoController::signal_nbfi_parameters_recieved);
        QSignalSpy type(&rig.reader, &DataInfoController::signal_meter_phase_build_Types_determined);
        QSignalSpy progress(&rig.reader, &DataInfoController::signal_progress_bar_value_changed);
        QSignalSpy lock(&rig.reader, &DataInfoController::signal_disable_tab_kn);
        QVERIFY(run_to_end(rig));

        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.at(0).at(0).toBool(), true);
        QVERIFY(rig.reader.is_tandor_meter());
        QCOMPARE(names.count(), 1);
        // False goes with the older queue. The foreign meter and the one recognised by its tag
        // both get true, together with the newer queue that also asks for 11 and 10.
        QCOMPARE(names.at(0).at(0).toBool(), false);
        QCOMPARE(version.count(), 1);
        const auto v = version.at(0).at(0).value<Version_Communication_Soft>();
        QCOMPARE(int(v.major), 6);
        QCOMPARE(int(v.minor), 4);
        // The raw signal carries the text as the meter sent it, with all four fields, while the
        // parsed signal holds just 6 and 4.
        QCOMPARE(version_raw.at(0).at(0).toByteArray(), QByteArray("1.2.6.4"));
        QCOMPARE(rig.reader.get_version_communication_soft(), v);

        // Older layout: vendor entries, then 26 appended (6.4 is above 6.2), 9 not (not above 7.6).
        QCOMPARE(rig.dlms.request_ids(),
                 ids({23, 0, 1, 2, 3, 24, 25, 7, 22, 4, 5, 6, 13, 15, 16, 17, 18, 19, 14, 20, 21, 12, 26}));
        // Positions here are indexes into the request list above: 5 and 6 are ids 24 and 25, 21 is
        // id 12 and 22 is id 26. Inserting a request into the queue shifts them, so the list and
        // these lines have to be changed together.
        QCOMPARE(rig.dlms.requests.at(5).vendor, true);
        QCOMPARE(rig.dlms.requests.at(5).command, QByteArray::fromHex("EF06"));
        QCOMPARE(rig.dlms.requests.at(6).command, QByteArray::fromHex("EF46"));
        QCOMPARE(rig.dlms.requests.at(21).command, QByteArray::fromHex("EF440A000000000000"));
        QCOMPARE(rig.dlms.requests.at(22).command, QByteArray::fromHex("EF4A"));

        QCOMPARE(crc.count(), 1);
        QCOMPARE(crc.at(0).at(0).toByteArray(), QByteArray::fromHex("1234"));
        QCOMPARE(rig.reader.get_external_module(), 5u);
        QCOMPARE(hw.count(), 1);
        QCOMPARE(hw.at(0).at(0).value<FrequencyRangeCountry>(), Kz);
        QCOMPARE(hw.at(0).at(1).toString(), QStringLiteral("kestor3_qm_stm"));
        QCOMPARE(nbfi.count(), 1);
        const auto state = nbfi.at(0).at(0).value<nbfi_state_t>();
        QCOMPARE(state.total_sent_packets, 16u);
        QCOMPARE(state.total_received_packets, 5u);
        QCOMPARE(int(state.delivered_packets), 12);
        QCOMPARE(int(state.undelivered_packets), 2);
        QCOMPARE(type.count(), 1);
        QCOMPARE(type.at(0).at(0).value<Meter_Phase_Build_Types>().meter_type, METER_TYPE_3PH);
        QCOMPARE(int(type.at(0).at(0).value<Meter_Phase_Build_Types>().build_type), 1);

        // Start queue: step 20, answers to 23, 0, 1, 2 bring 80, the answer to 3 brings 100, then 0 and step 6.
        QCOMPARE(progress.at(0).at(0).value<ushort>(), ushort(0));
        // Entry 0 is the reset to 0 and entries 1 to 4 are 20, 40, 60 and 80. The queue is then
        // rebuilt and the bar starts again at entry 6. The new step of 6 comes from 18 entries;
        // counting the appended request 26 as well would make 19 and a step of 5.
        QCOMPARE(progress.at(4).at(0).value<ushort>(), ushort(80));
        QCOMPARE(progress.at(5).at(0).value<ushort>(), ushort(100));
        QCOMPARE(progress.at(6).at(0).value<ushort>(), ushort(0));
        QCOMPARE(progress.at(7).at(0).value<ushort>(), ushort(6));
        QCOMPARE(progress.last().at(0).value<ushort>(), ushort(100));
        // The tabs are locked by the first emission and released by the last one. A read that
        // ended without the closing false would leave them locked.
        QCOMPARE(lock.first().at(0).toBool(), true);
        QCOMPARE(lock.last().at(0).toBool(), false);
        // The end of the read clears the transmitting flag, so a new read can start from a clean
        // state.
        QVERIFY(!rig.reader.transmitt());
    }

    void foreign_meter_sends_no_vendor_command()
    {
        Rig rig;
        rig.start_meter("1.2.3");
        rig.dlms.script(version_communication_soft_spodes77, S::octets("0.1.7.7"));
        QSignalSpy detected(&rig.reader, &DataInfoController::meter_detected);
        QSignalSpy names(&rig.reader, &DataInfoController::change_names_in_tab);
        QSignalSpy stop_button(&rig.reader, &DataInfoController::enable_button_stop_reading);
        QSignalSpy tervo(&rig.reader, &DataInfoController::signal_write_data_via_tervo5);
        QVERIFY(run_to_end(rig));
        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.at(0).at(0).toBool(), false);
        QCOMPARE(names.at(0).at(0).toBool(), true);
        QCOMPARE(tervo.count(), 0);
        QCOMPARE(rig.dlms.vendor_count(), 0);
        // Newer queue with its vendor entries skipped; 7.7 appends 9 (sent) and 26 (skipped).
        QCOMPARE(rig.dlms.request_ids(),
                 ids({23, 0, 1, 2, 3, 11, 10, 7, 22, 4, 5, 6, 13, 15, 16, 17, 18, 19, 14, 20, 21, 9}));
        // false at the start, true right after the decision, true again after the load-profile interval.
        QCOMPARE(stop_button.count(), 3);
        QCOMPARE(stop_button.at(1).at(0).toBool(), true);
    }

    // The text "KRX" holds no version but marks the meter as own. The newer queue is used with its
    // vendor entries left in, and the version comes from the separate object. Ids 9 and 26 are
    // appended at the end because 7.7 lies above both limits.
    void own_meter_by_vendor_tag()
    {
        Rig rig;
        rig.start_meter("KRX");
        rig.dlms.script(version_communication_soft_spodes77, S::octets("0.1.7.7"));
        QSignalSpy names(&rig.reader, &DataInfoController::change_names_in_tab);
        QSignalSpy progress(&rig.reader, &DataInfoController::signal_progress_bar_value_changed);
        QVERIFY(run_to_end(rig));
        QVERIFY(rig.reader.is_tandor_meter());
        QCOMPARE(names.at(0).at(0).toBool(), true);
        QCOMPARE(rig.dlms.request_ids(),
                 ids({23, 0, 1, 2, 3, 11, 10, 24, 25, 7, 22, 4, 5, 6, 13, 15, 16, 17, 18, 19, 14, 20, 21, 12, 9, 26}));
        // The 20 entries are request 3 and the 19 that follow it up to 12. The appended 9 and 26
        // are not counted; with them the step would be 100/22, rounded to 5 as well.
        QCOMPARE(progress.at(7).at(0).value<ushort>(), ushort(5)); // 20 entries: step 5
        // The extra parentheses keep the comma inside the braces from being read as a separator of
        // macro arguments.
        QCOMPARE(rig.reader.get_version_communication_soft(), (Version_Communication_Soft{7, 7}));
    }

    // Checks both sides of each limit: 6.2 is still too old for request 26 and 6.3 is not, 7.6 is
    // too old for request 9 and 7.7 is not. The 10.0 row shows that the parts are compared as
    // numbers, major first: as text "10.0" would sort before "7.6", and its minor of 0 must not
    // count against it.
    void version_gates_appended_requests_data()
    {
        QTest::addColumn<QByteArray>("id3");
        QTest::addColumn<bool>("checksum");
        QTest::addColumn<bool>("nbfi");
        QTest::newRow("6.2") << QByteArray("1.2.6.2") << false << false;
        QTest::newRow("6.3") << QByteArray("1.2.6.3") << false << true;
        QTest::newRow("7.6") << QByteArray("1.2.7.6") << false << true;
        QTest::newRow("7.7") << QByteArray("1.2.7.7") << true << true;
        QTest::newRow("10.0") << QByteArray("1.2.10.0") << true << true;
    }
    void version_gates_appended_requests()
    {
        QFETCH(QByteArray, id3);
        QFETCH(bool, checksum);
        QFETCH(bool, nbfi);
        Rig rig;
        rig.start_meter(id3);
        QVERIFY(run_to_end(rig));
        const QList<int> got = rig.dlms.request_ids();
        QCOMPARE(got.contains(9), checksum);
        QCOMPARE(got.contains(26), nbfi);
        // The order is only defined when both requests were appended; for a missing one indexOf()
        // returns -1 and the comparison would mean nothing.
        if (checksum && nbfi)
            QVERIFY(got.indexOf(9) < got.indexOf(26));
    }

    // With fewer than four fields no version can be taken from the text. The signal is still
    // emitted once, with the untouched 0.0, so listeners are not left waiting. Since 0.0 is not
    // above 6.2, request 26 is not appended.
    void short_version_text_keeps_version()
    {
        Rig rig;
        rig.start_meter("KRX");
        rig.dlms.script(version_communication_soft_spodes77, S::octets("1.2.3"));
        QSignalSpy version(&rig.reader, &DataInfoController::signal_version_communication_soft_determined);
        QVERIFY(run_to_end(rig));
        QCOMPARE(version.count(), 1);
        QCOMPARE(version.at(0).at(0).value<Version_Communication_Soft>(), (Version_Communication_Soft{0, 0}));
        QVERIFY(!rig.dlms.request_ids().contains(26));
    }

    // Text answers arrive as hex, so "3.2" is handed over as 332e32 and parsed into 3 and 2. The
    // integer -1 stands for a missing object and is reported as major -1, which keeps it apart
    // from text that holds no numbers and ends as 0.0.
    void spodes_version_answers_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::newRow("text 3.2") << QVariant(QString::fromLatin1(QByteArray("3.2").toHex())) << 3 << 2;
        QTest::newRow("object missing") << QVariant(-1) << -1 << 0;
        QTest::newRow("not numbers") << QVariant(QString::fromLatin1(QByteArray("a.b").toHex())) << 0 << 0;
    }
    void spodes_version_answers()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, major);
        QFETCH(int, minor);
        Rig rig;
        rig.dlms.script(spodes_version, S::value(answer));
        QSignalSpy spodes(&rig.reader, &DataInfoController::spodes_version_determined);
        QVERIFY(run_to_end(rig));
        // Each of the three cases must emit exactly once, including the two that yield no real
        // version.
        QCOMPARE(spodes.count(), 1);
        QCOMPARE(int(spodes.at(0).at(0).value<Version_Communication_Soft>().major), major);
        QCOMPARE(int(spodes.at(0).at(0).value<Version_Communication_Soft>().minor), minor);
    }

    // Checks units and number formats from the raw answer to the emitted text. Scaling differs
    // from one quantity to the next, so each has its own input and expected string.
    void values_are_formatted()
    {
        Rig rig;
        rig.start_meter("KRX");
        // The 12 bytes of a DLMS date-time: year 07E8 = 2024, month 3, day 5 and the weekday, then
        // 14:07:09, hundredths FF for not specified, the deviation and the clock status.
        QByteArray clock = QByteArray::fromHex("07E8030501"
                                               "0E0709"
                                               "FF"
                                               "FF4C"
                                               "00");
        rig.dlms.script(meter_system_time, S::value(clock));
        rig.dlms.script(power_profile_interval, S::value(1800));
        rig.dlms.script(coeff_transform_i, S::value(40));
        rig.dlms.script(date_of_manufacture, S::octets("05.03.2024"));
        rig.dlms.script(active_power, S::value(1234.5));
        rig.dlms.script(amperage, S::value(5250));
        rig.dlms.script(active_total_power, S::value(123456.0));
        QSignalSpy date_time(&rig.reader, &DataInfoController::signal_date_time_from_meter_determined);
        QSignalSpy deviation(&rig.reader, &DataInfoController::signal_meter_time_deviation_recieved);
        QSignalSpy interval(&rig.reader, &DataInfoController::signal_interval_power_profile_determined);
        QSignalSpy ratio(&rig.reader, &DataInfoController::signal_coeff_transform_current_recieved);
        QSignalSpy made(&rig.reader, &DataInfoController::signal_date_of_manufacture_recieved);
        QSignalSpy power(&rig.reader, &DataInfoController::signal_active_power_recieved);
        QSignalSpy current(&rig.reader, &DataInfoController::signal_amperage_recieved);
        QSignalSpy energy(&rig.reader, &DataInfoController::signal_active_total_energy_recieved);
        QSignalSpy serial(&rig.reader, &DataInfoController::signal_serial_number_recieved);
        QVERIFY(run_to_end(rig));
        QCOMPARE(date_time.count(), 1);
        QCOMPARE(date_time.at(0).at(0).toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        // The deviation is a signed 16-bit number of minutes with the high byte first: FF4C is
        // 65356, and 65356 - 65536 = -180. Read as unsigned it would show 65356.
        QCOMPARE(deviation.at(0).at(0).toString(), QStringLiteral("-180"));
        // The meter gives the interval in seconds and the signal carries minutes: 1800 / 60 = 30.
        QCOMPARE(interval.at(0).at(0).value<ushort>(), ushort(30));
        QCOMPARE(ratio.at(0).at(0).toString(), QStringLiteral("40"));
        QCOMPARE(made.at(0).at(0).toString(), QStringLiteral("05.03.2024"));
        QCOMPARE(power.at(0).at(0).toString(), QStringLiteral("1234.5"));
        // Current and energy are divided by 1000 and shown with three decimals, so 5250 becomes
        // "5.250" with its last zero kept and 123456 becomes "123.456". Active power, in contrast,
        // passes through unscaled.
        QCOMPARE(current.at(0).at(0).toString(), QStringLiteral("5.250"));
        QCOMPARE(energy.at(0).at(0).toString(), QStringLiteral("123.456"));
        QCOMPARE(serial.at(0).at(0).toByteArray(), QByteArray("1001"));
    }

    // A DLMS date (5 bytes) or date-time (12 bytes) shows as its date; other octet strings as their bytes, even
    // when they are all digits; a number as such.
    void manufacture_date_data()
    {
        // The length alone does not make a date. "ABCDE" is five bytes long like a DLMS date, but
        // would mean year 0x4142 = 16706 and month 0x43 = 67, so it is shown as text. A weekday of
        // FF is allowed and does not spoil the date.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("shown");
        // Octet strings are handed over as hex text in a QString. That is why "3132" has to appear
        // as "12": it is two character bytes, not the number 3132.
        const auto octets = [](const char *hex) { return QVariant(QString::fromLatin1(hex)); };
        QTest::newRow("date") << octets("07e7060f04") << "15.06.2023";
        QTest::newRow("date-time") << octets("07e7060f040a1e00ff800000") << "15.06.2023";
        QTest::newRow("date, weekday not given") << octets("07e8020dff") << "13.02.2024";
        QTest::newRow("five letters") << octets("4142434445") << "ABCDE";
        QTest::newRow("digits") << octets("3132") << "12";
        QTest::newRow("text date") << octets("30352e30332e32303234") << "05.03.2024";
        QTest::newRow("number") << QVariant(20240305) << "20240305";
    }
    void manufacture_date()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, shown);
        Rig rig;
        rig.dlms.script(version_communication_soft, S::octets("KRX"));
        rig.dlms.script(date_of_manufacture, S::value(answer));
        QSignalSpy made(&rig.reader, &DataInfoController::signal_date_of_manufacture_recieved);
        QVERIFY(run_to_end(rig));
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.at(0).at(0).toString(), shown);
    }

    // A deviation of 8000 is the DLMS value for "not specified". The date and time are still
    // reported, but no deviation is, since reading the bytes as a number would show -32768
    // minutes.
    void clock_deviation_not_specified()
    {
        Rig rig;
        rig.dlms.script(version_communication_soft, S::octets("KRX"));
        rig.dlms.script(meter_system_time, S::value(QByteArray::fromHex("07E8030501"
                                                                        "0E0709"
                                                                        "FF"
                                                                        "8000"
                                                                        "00")));
        QSignalSpy deviation(&rig.reader, &DataInfoController::signal_meter_time_deviation_recieved);
        QSignalSpy date_time(&rig.reader, &DataInfoController::signal_date_time_from_meter_determined);
        QVERIFY(run_to_end(rig));
        QCOMPARE(date_time.count(), 1);
        QCOMPARE(deviation.count(), 0);
    }

    // An empty clock answer makes the reader ask again, and the limit keeps a meter without a
    // usable clock from holding the read forever.
    void empty_clock_answers_are_bounded()
    {
        Rig rig;
        rig.reader.set_clock_repeats_limit(3);
        rig.dlms.script(version_communication_soft, S::octets("KRX"));
        const QByteArray valid = QByteArray::fromHex("07E8030501"
                                                     "0E0709"
                                                     "FF"
                                                     "8000"
                                                     "00");
        // Five empty answers come before the valid one. With a limit of 3 the reader stops after
        // its fourth request and never gets to the sixth answer; without the limit it would, and a
        // date would be emitted.
        rig.dlms.script(meter_system_time, {S::value(QByteArray()), S::value(QByteArray()), S::value(QByteArray()),
                                            S::value(QByteArray()), S::value(QByteArray()), S::value(valid)});
        QSignalSpy date_time(&rig.reader, &DataInfoController::signal_date_time_from_meter_determined);
        QVERIFY(run_to_end(rig));
        // the first request and three more, then the reader goes on without the clock
        QCOMPARE(rig.dlms.request_ids().count(7), 4);
        QCOMPARE(date_time.count(), 0);
        const QList<int> got = rig.dlms.request_ids();
        // Request 22 follows the clock in the queue, so finding it right after the last 7 shows
        // that the clock entry was dropped and nothing else was skipped.
        QCOMPARE(got.at(got.lastIndexOf(7) + 1), 22);
    }

    // The counterpart of the bounded case: with the limit left at its default, one empty answer
    // costs one repeat, and the valid answer that follows is used as usual.
    void empty_clock_then_valid()
    {
        Rig rig;
        rig.dlms.script(version_communication_soft, S::octets("KRX"));
        const QByteArray valid = QByteArray::fromHex("07E8030501"
                                                     "0E0709"
                                                     "FF"
                                                     "8000"
                                                     "00");
        rig.dlms.script(meter_system_time, {S::value(QByteArray()), S::value(valid)});
        QSignalSpy date_time(&rig.reader, &DataInfoController::signal_date_time_from_meter_determined);
        QVERIFY(run_to_end(rig));
        QCOMPARE(rig.dlms.request_ids().count(7), 2);
        QCOMPARE(date_time.count(), 1);
    }

    // Each answer stops before the data it should carry. The nbfi one has four bytes after its
    // head instead of a 52-byte record, the module one ends where its value byte should be, and
    // the hardware one has six bytes and so never reaches the id in byte 7. Reading on regardless
    // would run past the end of the array.
    void malformed_answers_are_ignored_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("short clock") << int(meter_system_time) << QVariant(QByteArray::fromHex("07E8030501"));
        QTest::newRow("clock 11 bytes") << int(meter_system_time)
                                        << QVariant(QByteArray::fromHex("07E8030501"
                                                                        "0E0709"
                                                                        "FF"
                                                                        "FF"));
        QTest::newRow("short nbfi") << int(nbfi_parameters) << QVariant(QByteArray::fromHex("EF4A0001020304"));
        QTest::newRow("short crc") << int(version_communication_soft_check_sums)
                                   << QVariant(QByteArray::fromHex("EE12"));
        QTest::newRow("short module") << int(external_module) << QVariant(QByteArray::fromHex("EF46"));
        QTest::newRow("short hw") << int(Frequency_range_Hardware_Type_ID)
                                  << QVariant(QByteArray::fromHex("EF440A000000"));
        QTest::newRow("lone head") << int(external_module) << QVariant(QByteArray::fromHex("EF"));
    }
    void malformed_answers_are_ignored()
    {
        QFETCH(int, id);
        QFETCH(QVariant, answer);
        Rig rig;
        // Version 7.7 marks the meter as own and lies above both limits, so all the requests named
        // in the table are really sent, and 26 is the last of them.
        rig.start_meter("1.2.7.7");
        rig.dlms.script(Info_Requesting_Data(id), S::value(answer));
        QSignalSpy date_time(&rig.reader, &DataInfoController::signal_date_time_from_meter_determined);
        QSignalSpy deviation(&rig.reader, &DataInfoController::signal_meter_time_deviation_recieved);
        QSignalSpy nbfi(&rig.reader, &DataInfoController::signal_nbfi_parameters_recieved);
        QSignalSpy crc(&rig.reader, &DataInfoController::signal_crc_bootloader);
        QSignalSpy hw(&rig.reader, &DataInfoController::freq_range_hw_type_recieved);
        QVERIFY(run_to_end(rig));
        // Counts cannot be negative, so a sum of zero proves each of them zero. It also means that
        // the answers not scripted here must not emit any of these signals.
        QCOMPARE(date_time.count() + deviation.count() + nbfi.count() + crc.count() + hw.count(), 0);
        QCOMPARE(rig.reader.get_external_module(), 0u);
        QCOMPARE(rig.dlms.request_ids().last(), 26); // the read went on to its end
    }

    // An unknown id or a missing code does not suppress the signal. Id 0x43 = 67 is not in the
    // table and gives an empty name, yet the plan is still reported. Codes 6 and 15 give Kz, while
    // code 3 and an answer that ends after the id give Ru.
    void hardware_answer_edges_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("plan");
        QTest::addColumn<QString>("name");
        QTest::newRow("id 67, code 6") << QByteArray::fromHex("EF440A000000004306") << int(Kz) << QString();
        QTest::newRow("id 1, code 3") << QByteArray::fromHex("EF440A000000000103") << int(Ru) << "LIVNA2";
        QTest::newRow("no code byte") << QByteArray::fromHex("EF440A0000000001") << int(Ru) << "LIVNA2";
        QTest::newRow("code 15") << QByteArray::fromHex("EF440A00000000010F") << int(Kz) << "LIVNA2";
    }
    void hardware_answer_edges()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, plan);
        QFETCH(QString, name);
        Rig rig;
        rig.start_meter("1.2.6.0");
        rig.dlms.script(Frequency_range_Hardware_Type_ID, S::vendor(answer));
        QSignalSpy hw(&rig.reader, &DataInfoController::freq_range_hw_type_recieved);
        QVERIFY(run_to_end(rig));
        QCOMPARE(hw.count(), 1);
        QCOMPARE(int(hw.at(0).at(0).value<FrequencyRangeCountry>()), plan);
        QCOMPARE(hw.at(0).at(1).toString(), name);
    }

    void meter_type_too_short_is_only_logged()
    {
        Rig rig;
        rig.dlms.script(meter_type, S::octets("31"));
        QSignalSpy type(&rig.reader, &DataInfoController::signal_type_phase_meter_determined);
        QSignalSpy raw(&rig.reader, &DataInfoController::signal_type_phase_meter_raw_determined);
        QVERIFY(run_to_end(rig));
        QCOMPARE(type.count(), 0);
        QCOMPARE(raw.count(), 0);
    }

    // Three error codes that say the object does not exist in this form. They are expected from
    // meters that lack an object, so the request is dropped without a reconnect and without a
    // value.
    void missing_object_error_skips_request()
    {
        Rig rig;
        rig.dlms.script(version_metrologic_soft, S::error(cosem::UndefinedObject));
        rig.dlms.script(coeff_transform_i, S::error(cosem::ObjectUnavailable));
        rig.dlms.script(coeff_transform_u, S::error(cosem::ObjectClassInconsistent));
        rig.start_meter("KRX");
        QSignalSpy reconnect(&rig.reader, &DataInfoController::signal_reconnect);
        QSignalSpy metrologic(&rig.reader, &DataInfoController::signal_version_metrologic_soft_recieved);
        QVERIFY(run_to_end(rig));
        QCOMPARE(reconnect.count(), 0);
        QCOMPARE(metrologic.count(), 0);
        QCOMPARE(rig.dlms.request_ids().mid(0, 5), ids({23, 0, 1, 2, 3}));
    }

    // An object the meter refuses (a data-access result) is not asked again: its value is not emitted and the read
    // goes on without a reconnect. Another error asks for a reconnect; after it the read goes on with the next
    // request (the failed one would fail again), and nothing answered meanwhile (the serial-number check of the main
    // window on the new association) is taken for it.
    void refusal_or_error_leaves_the_value_unknown_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("reconnects");
        QTest::newRow("refused: read-write denied") << int(cosem::ReadWriteDenied) << 0;
        QTest::newRow("refused: other reason") << int(cosem::OtherReason) << 0;
        QTest::newRow("exception-response: reconnect") << int(cosem::ExceptionResponse) << 1;
    }

    void refusal_or_error_leaves_the_value_unknown()
    {
        QFETCH(int, code);
        QFETCH(int, reconnects);
        Rig rig;
        // Stops the rig from restarting the reader by itself after a reconnect; the lambda below
        // does it, so that it can slip in a foreign answer first.
        rig.reconnect_restarts = false;
        // The second answer is a trap: if the failed request were sent again, it would succeed
        // with "A455" and the metrologic signal would be counted.
        rig.dlms.script(version_metrologic_soft, {S::error(DLMS_ERROR_CODE(code)), S::octets("A455")});
        rig.start_meter("KRX");
        QSignalSpy reconnect(&rig.reader, &DataInfoController::signal_reconnect);
        QSignalSpy cleared(&rig.reader, &DataInfoController::clear_info);
        QSignalSpy metrologic(&rig.reader, &DataInfoController::signal_version_metrologic_soft_recieved);
        QSignalSpy serial(&rig.reader, &DataInfoController::signal_serial_number_recieved);
        QObject::connect(&rig.reader, &DataInfoController::signal_reconnect, &rig.reader, [&rig] {
            // The new association: the main window checks the serial number, then starts the reader again.
            QVERIFY(!rig.reader.transmitt());
            // Delivers "1001" as hex while the reader is paused. If it were taken for the answer
            // of a queued request, the serial number would be emitted twice or another value would
            // be filled with it.
            rig.reader.data_recieved_pdu(QVariant(QStringLiteral("31 30 30 31")));
            // The restart is queued, so it runs after the reader has finished emitting
            // signal_reconnect and has settled its own state, rather than in the middle of that
            // call.
            QTimer::singleShot(0, &rig.reader, &DataInfoController::begin_requests);
        });
        QVERIFY(run_to_end(rig));
        QCOMPARE(reconnect.count(), reconnects);
        // One clearing means the read was resumed; starting over would clear the shown values a
        // second time.
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(metrologic.count(), 0);
        QCOMPARE(serial.count(), 1);
        QCOMPARE(rig.dlms.request_ids().mid(0, 5), ids({23, 0, 1, 2, 3}));
    }

    // Unlike an error, silence says nothing about the request itself, so after the reconnect the
    // same request is sent again: id 1 appears twice in a row. Two different requests go
    // unanswered here, and the answers between them reset the count that would otherwise end the
    // read.
    void missing_answer_resends_front()
    {
        Rig rig;
        rig.dlms.script(meter_serial_number, {S::missing(), S::octets("1001")});
        rig.dlms.script(coeff_transform_u, {S::missing(), S::value(100)});
        rig.start_meter("KRX");
        QSignalSpy reconnect(&rig.reader, &DataInfoController::signal_reconnect);
        QSignalSpy cleared(&rig.reader, &DataInfoController::clear_info);
        QSignalSpy timeout(&rig.reader, &DataInfoController::signal_timeout_disconnect_start);
        QSignalSpy end(&rig.reader, &DataInfoController::signal_end_of_read);
        QVERIFY(run_to_end(rig));
        QCOMPARE(reconnect.count(), 2); // an answer in between cleared the count: no give-up
        QCOMPARE(timeout.count(), 0);
        QCOMPARE(cleared.count(), 1); // resumed, not started over
        QCOMPARE(end.count(), 1);
        QCOMPARE(rig.dlms.request_ids().mid(0, 4), ids({23, 0, 1, 1}));
    }

    // The same request stays unanswered twice with nothing received in between. The first silence
    // costs a reconnect, the second ends the read and starts the disconnect timeout.
    void second_missing_answer_gives_up()
    {
        Rig rig;
        rig.dlms.script(meter_type, S::octets("3.1.0.0"));
        rig.dlms.script(meter_serial_number, {S::missing(), S::missing()});
        QSignalSpy reconnect(&rig.reader, &DataInfoController::signal_reconnect);
        QSignalSpy timeout(&rig.reader, &DataInfoController::signal_timeout_disconnect_start);
        QSignalSpy lock(&rig.reader, &DataInfoController::signal_disable_tab_kn);
        QSignalSpy type(&rig.reader, &DataInfoController::signal_type_phase_meter_determined);
        // The group reading learns of it before the end of the read, so the meter is not counted as read.
        QList<QByteArray> order;
        QObject::connect(&rig.reader, &DataInfoController::signal_read_given_up, &rig.reader,
                         [&order] { order << "given up"; });
        QObject::connect(&rig.reader, &DataInfoController::signal_end_of_read, &rig.reader,
                         [&order] { order << "end"; });
        QVERIFY(run_to_end(rig));
        QCOMPARE(order, QList<QByteArray>({"given up", "end"}));
        QCOMPARE(reconnect.count(), 1);
        QCOMPARE(timeout.count(), 1);
        QCOMPARE(timeout.at(0).at(0).toInt(), 100);
        QCOMPARE(lock.last().at(0).toBool(), false);
        // The type signal is expected twice in a read that is given up, and the last one must
        // still carry the type learned before the silence.
        QCOMPARE(type.count(), 2);
        QCOMPARE(type.last().at(0).value<Meter_type>(), METER_TYPE_3PH);
        QVERIFY(rig.reader.transmitt()); // flag and queue stay until the disconnect
        // The disconnect is what finally clears the transmitting flag and the own-meter decision,
        // so that the next meter is judged afresh.
        rig.reader.slot_disconnect();
        QVERIFY(!rig.reader.transmitt());
        QVERIFY(!rig.reader.is_tandor_meter());
    }

    // A request that the DLMS client never reports unanswered ends the read after the answer time: the tabs come
    // back, the read ends as a given-up one (a group reading counts the meter as failed) with a box, and the answer,
    // should it come after all, is dropped; the next read starts afresh.
    void unanswered_request_ends_the_read()
    {
        RequestWalker::set_link_answer_time(100); // the reader waits 350 ms
        MessageBoxes::set_automatic(true);
        // Boxes left by earlier tests would spoil the count, which has to be exactly one at the
        // end.
        MessageBoxes::clear();
        Rig rig;
        rig.dlms.script(meter_serial_number, S::held(S::octets("1001"))); // before the meter's own answers
        rig.start_meter("1.2.6.0");
        QSignalSpy lock(&rig.reader, &DataInfoController::signal_disable_tab_kn);
        QSignalSpy cleared(&rig.reader, &DataInfoController::clear_info);
        QSignalSpy serial(&rig.reader, &DataInfoController::signal_serial_number_recieved);
        QList<QByteArray> order;
        QObject::connect(&rig.reader, &DataInfoController::signal_read_given_up, &rig.reader,
                         [&order] { order << "given up"; });
        QObject::connect(&rig.reader, &DataInfoController::signal_end_of_read, &rig.reader,
                         [&order] { order << "end"; });
        // The reader's answer time ends the read: before a timer of three answer times, started with the read.
        EndsWithin answer_time(350, 3.0, [&order] { return order.contains("end"); });
        const bool ended = run_to_end(rig);
        // The answer time is static and shared by all tests, so it is put back before the result
        // is checked. QVERIFY leaves the function on failure, and the short time would then leak
        // into the tests that follow.
        RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms);
        QVERIFY(ended);
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QCOMPARE(order, QList<QByteArray>({"given up", "end"}));
        QVERIFY(!rig.reader.transmitt());
        QCOMPARE(lock.last().at(0).toBool(), false);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, RequestWalker::Failure::title());
        QCOMPARE(MessageBoxes::shown().first().text, RequestWalker::no_answer_text(meter_serial_number));
        // The list ends at the request that got no answer: it is not sent again and no further one
        // follows.
        QCOMPARE(rig.dlms.request_ids(), ids({23, 0, 1}));

        // The late answer is owed to the given-up request: dropped.
        QCOMPARE(rig.dlms.held_count(), 1);
        rig.dlms.release_held();
        QVERIFY(outlast_timer(0)); // the scripted client hands answers over from a timer due at once
        QVERIFY(run_queued_calls());
        QCOMPARE(serial.count(), 0);
        // A dropped answer must also not push the queue on: no fourth request goes out, and the
        // end is not announced again.
        QCOMPARE(rig.dlms.requests.size(), 3);
        QCOMPARE(order.size(), 2);

        // A second read on the same reader has to work after the failure. Its requests start at
        // index 3 of the list, behind the three of the failed read, and this time the serial
        // number is answered and reported once.
        QVERIFY(run_to_end(rig));
        QCOMPARE(cleared.count(), 2); // started over, not resumed
        QCOMPARE(rig.dlms.request_ids().mid(3, 3), ids({23, 0, 1}));
        QCOMPARE(serial.count(), 1);
        QCOMPARE(MessageBoxes::shown().size(), 1);
    }

    void empty_vendor_answer_advances_without_step()
    {
        Rig rig;
        // Version 6.0 is below both limits, so nothing is appended and the numbers below depend on
        // the basic queue alone.
        rig.start_meter("1.2.6.0");
        QSignalSpy progress(&rig.reader, &DataInfoController::signal_progress_bar_value_changed);
        QVERIFY(run_to_end(rig));
        // every vendor request of this meter was answered empty (the stand-in's default): 24, 25 and 12
        QCOMPARE(rig.dlms.vendor_count(), 3);
        // 17 entries after the decision (18 with request 3): step 6; 14 DLMS answers give 84 before the end
        QCOMPARE(progress.at(progress.count() - 2).at(0).value<ushort>(), ushort(84));
        // The last entry, 12, is a vendor request and adds no step, so the bar goes straight from
        // 14 x 6 = 84 to the closing 100.
        QCOMPARE(progress.last().at(0).value<ushort>(), ushort(100));
    }

    // Calls the answer, silence, error, empty vendor answer and stop handlers with no read
    // running. None may move the progress bar, lock the tabs or ask for a reconnect, because the
    // link can be in use by someone else at that time.
    void idle_reader_ignores_everything()
    {
        Rig rig;
        QSignalSpy progress(&rig.reader, &DataInfoController::signal_progress_bar_value_changed);
        QSignalSpy lock(&rig.reader, &DataInfoController::signal_disable_tab_kn);
        QSignalSpy reconnect(&rig.reader, &DataInfoController::signal_reconnect);
        rig.reader.data_recieved_pdu(QVariant(5));
        rig.reader.no_answer_from_meter();
        rig.reader.request_error_occured("x", cosem::HardwareFault, "y");
        rig.reader.data_tervo5_recieved_empty_arr();
        rig.reader.slot_stop_reading();
        QCOMPARE(progress.count(), 0);
        QCOMPARE(lock.count(), 0);
        QCOMPARE(reconnect.count(), 0);
    }

    void stop_while_reading_unlocks()
    {
        Rig rig;
        QSignalSpy lock(&rig.reader, &DataInfoController::signal_disable_tab_kn);
        QSignalSpy end(&rig.reader, &DataInfoController::signal_end_of_read);
        // Started directly instead of through run_to_end(), so the event loop has not run yet and
        // the first request is still waiting for its answer when the stop comes.
        rig.reader.begin_requests();
        QVERIFY(rig.reader.transmitt());
        rig.reader.slot_stop_reading();
        QVERIFY(!rig.reader.transmitt());
        QCOMPARE(lock.last().at(0).toBool(), false);
        // the answer to the stopped request arrives and is ignored
        QVERIFY(outlast_timer(0)); // the scripted client hands answers over from a timer due at once
        QVERIFY(run_queued_calls());
        // A stopped read is not reported as ended, and its late answer does not trigger the second
        // request.
        QCOMPARE(end.count(), 0);
        QCOMPARE(rig.dlms.requests.count(), 1);
    }

    // The serial number can be asked for outside a read. The request goes straight to the client,
    // the transmitting flag stays off, and so the reader treats the answer as not its own.
    void serial_number_check_leaves_queue_alone()
    {
        Rig rig;
        QSignalSpy pdu(&rig.reader, &DataInfoController::signal_write_data_via_PDU);
        QSignalSpy serial(&rig.reader, &DataInfoController::signal_serial_number_recieved);
        rig.reader.slot_request_meter_serial_number();
        QCOMPARE(pdu.count(), 1);
        QCOMPARE(pdu.at(0).at(0).value<Info_Requesting_Data>(), meter_serial_number);
        QVERIFY(!rig.reader.transmitt());
        QVERIFY(outlast_timer(0)); // the scripted client hands answers over from a timer due at once
        QVERIFY(run_queued_calls());
        QCOMPARE(serial.count(), 0); // the answer belongs to the main window's check
    }
};

} // namespace tst_data_info_controller

// The test class with its Q_OBJECT is declared in this .cpp, so the moc output has to be included
// below, after the class. Without it the meta-object code would be missing and the program would
// not link.
KESTOR_TEST_MAIN(tst_data_info_controller::TestDataInfoController)
#include "tst_data_info_controller.moc"
