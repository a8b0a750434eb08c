// Information page offscreen: row labels and OBIS codes, values from the identity reader, model names, version
// gating of the NB-Fi fields and the checksum row, relabelling by layout.

#include "reading/data_info_controller.h"
#include "reading/widget_info.h"
#include "support/pages/scripted_dlms_client.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace tst_widget_info {

using S = ScriptedDlmsClient;

// Every test builds its own page and leaves it unshown, so visibility is judged by isHidden() and
// not by isVisible(). Fields are found by object name and labels by their place in the grid, so
// renaming a field or moving a row in the form breaks these tests. One test wires the reader to
// the page; the others call the page's setters themselves.
class TestWidgetInfo : public QObject
{
    Q_OBJECT

    static QLineEdit *field(widget_info &w, const char *name)
    {
        // The search goes through all nested children by object name. A field that is not found
        // ends the whole run through qFatal(), so callers can use the returned pointer without a
        // check.
        auto *e = w.findChild<QLineEdit *>(QString::fromLatin1(name));
        if (!e)
            qFatal("no field %s", name);
        return e;
    }
    static QString cell_text(widget_info &w, int row, int column)
    {
        auto *grid = w.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        QLayoutItem *item = grid ? grid->itemAtPosition(row, column) : nullptr;
        if (!item || !item->widget())
            return QStringLiteral("<none>");
        if (auto *l = qobject_cast<QLabel *>(item->widget()))
            return l->text();
        if (auto *e = qobject_cast<QLineEdit *>(item->widget()))
            return e->text();
        return QStringLiteral("<other>");
    }
    // isHidden() tells whether a widget was hidden itself. isVisible() would be false for every
    // cell here, because the page is not shown.
    static bool row_shown(widget_info &w, int row)
    {
        auto *grid = w.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        bool shown = true;
        // Column 4 holds the NB-Fi labels of the same rows and is left out, so they have no say in
        // the result. Empty cells are skipped: one hidden widget makes the row count as hidden.
        for (int c : {0, 2, 3})
            if (QLayoutItem *item = grid->itemAtPosition(row, c))
                shown = shown && !item->widget()->isHidden();
        return shown;
    }

private slots:
    void labels_and_obis_codes_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("heading") << 0 << 0 << "Общая информация об устройстве:";
        QTest::newRow("1 name") << 1 << 0 << "Версия СПОДЭС";
        QTest::newRow("1 obis") << 1 << 2 << "0.0.96.1.6.255";
        QTest::newRow("1 nbfi") << 1 << 4 << "Идентификатор устройства NB-Fi:";
        QTest::newRow("3 name") << 3 << 0 << "Код типа конструктива счетчика";
        QTest::newRow("4 no obis") << 4 << 2 << "<none>";
        QTest::newRow("5 name") << 5 << 0 << "Номер версии ПО (идентификационный номер)";
        QTest::newRow("6 obis") << 6 << 2 << "0.0.96.1.8.255";
        QTest::newRow("7 nbfi") << 7 << 4 << "Статистика полученных пакетов";
        QTest::newRow("8 name") << 8 << 0 << "Контрольная сумма не метрологического ПО";
        QTest::newRow("8 obis") << 8 << 2 << "0.0.96.1.128.255";
        QTest::newRow("10 nbfi") << 10 << 4 << "     - средний SNR передачи:";
        QTest::newRow("11 nbfi") << 11 << 4 << "     - средний SNR приема";
        QTest::newRow("16 name") << 16 << 0 << "Системное время:";
        QTest::newRow("16 obis") << 16 << 2 << "0.0.1.0.0.255";
        QTest::newRow("19 name") << 19 << 0 << "     - gmt+, мин";
        QTest::newRow("20 name") << 20 << 0 << "Активная мощность, Вт:";
        QTest::newRow("21 empty") << 21 << 0 << "<none>";
        QTest::newRow("25 obis") << 25 << 2 << "1.0.1.8.3.255";
        QTest::newRow("29 name") << 29 << 0 << "Реактивная энергия (импорт), кВАр.ч";
        QTest::newRow("31 name") << 31 << 0 << "Интервал профиля нагрузки, мин";
        QTest::newRow("31 obis") << 31 << 2 << "1.0.0.8.4.255";
    }
    void labels_and_obis_codes()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        // A fresh page for each data row, so these are the labels before change_names() has run.
        // Row 5 gets another name in the newer layout, as version_text_row_by_spodes_major()
        // shows.
        widget_info w;
        QCOMPARE(cell_text(w, row, column), text);
    }

    void read_only_fields()
    {
        widget_info w;
        const auto edits = w.findChildren<QLineEdit *>();
        // Without this lower bound an empty search result would let the loop below pass with
        // nothing compared.
        QVERIFY(edits.size() > 40);
        // The comparison works both ways: le_obis_8 must be editable and every other edit must be
        // read-only.
        for (QLineEdit *e : edits)
            QCOMPARE(e->isReadOnly(), e->objectName() != QLatin1String("le_obis_8"));
        // Equal minimum and maximum fix the height at 900 pixels.
        QCOMPARE(w.minimumHeight(), 900);
        QCOMPARE(w.maximumHeight(), 900);
    }

    void initial_state()
    {
        // Before any firmware version is known the page looks as it does for an old one: NB-Fi
        // fields disabled and the checksum row 8 hidden.
        widget_info w;
        QVERIFY(!field(w, "leHwType")->isEnabled());
        QVERIFY(!field(w, "le_avr_snr_recieve")->isEnabled());
        QVERIFY(!row_shown(w, 8));
        QVERIFY(row_shown(w, 6));
    }

    void scripted_identity_through_the_reader()
    {
        // The whole chain runs here: the reader's requests go to the scripted client, its answers
        // go back to the reader, and the reader's results go to the page's setters. All
        // connections and scripted answers must be in place before begin_requests().
        S dlms;
        DataInfoController reader;
        widget_info w;
        // Queued, so the reader gets each answer from the event loop and not from inside the
        // emission of its own request.
        connect(&dlms, &S::signal_data_from_device, &reader, &DataInfoController::data_recieved_pdu,
                Qt::QueuedConnection);
        connect(&dlms, &S::signal_tervo5_from_device_empty_arr, &reader,
                &DataInfoController::data_tervo5_recieved_empty_arr);
        connect(&reader, &DataInfoController::signal_write_data_via_PDU, &dlms, &S::request_object);
        connect(&reader, &DataInfoController::signal_write_data_via_tervo5, &dlms, &S::slot_tervo5_to_device);
        connect(&reader, &DataInfoController::clear_info, &w, &widget_info::clear_widget_info);
        connect(&reader, &DataInfoController::spodes_version_determined, &w, &widget_info::set_spodes_version);
        connect(&reader, &DataInfoController::signal_type_phase_meter_raw_determined, &w,
                &widget_info::set_type_phase_meter_raw);
        connect(&reader, &DataInfoController::signal_serial_number_recieved, &w,
                &widget_info::set_serial_number_from_meter);
        connect(&reader, &DataInfoController::signal_version_metrologic_soft_recieved, &w,
                &widget_info::set_version_metrologic_soft);
        connect(&reader, &DataInfoController::signal_version_communication_soft_determined, &w,
                &widget_info::set_version_communication_soft);
        connect(&reader, &DataInfoController::signal_version_communication_soft_determined_raw, &w,
                &widget_info::set_version_communication_soft_raw);
        connect(&reader, &DataInfoController::change_names_in_tab, &w, &widget_info::change_names);
        connect(&reader, &DataInfoController::signal_date_time_from_meter_determined, &w,
                &widget_info::set_meter_date_time);
        connect(&reader, &DataInfoController::signal_meter_time_deviation_recieved, &w,
                &widget_info::set_meter_date_time_deviation);
        connect(&reader, &DataInfoController::signal_interval_power_profile_determined, &w,
                &widget_info::set_interval_power_profile);
        connect(&reader, &DataInfoController::signal_active_total_energy_recieved, &w,
                &widget_info::set_active_total_energy);
        connect(&reader, &DataInfoController::freq_range_hw_type_recieved, &w, &widget_info::set_freq_range_hw_type);

        dlms.script(spodes_version, S::octets("3.0"));
        dlms.script(meter_type, S::octets("3.1.0.0"));
        dlms.script(meter_serial_number, S::octets("abc1001"));
        dlms.script(version_metrologic_soft, S::octets("53E9"));
        dlms.script(version_communication_soft, S::octets("1.2.7.7"));
        // A 12-byte COSEM date-time: 07E8 is 2024, 03 the month, 05 the day, 0E 07 09 the time
        // 14:07:09, and 00B4 a deviation of 180 minutes. The checks on the date, time and
        // deviation fields below expect these numbers.
        dlms.script(meter_system_time, S::value(QByteArray::fromHex("07E80305010E0709FF00B400")));
        // The interval is answered in seconds and shown in minutes, so 3600 becomes 60. The total
        // below is divided by 1000 in the same way: 1500.0 is shown as 1.500.
        dlms.script(power_profile_interval, S::value(3600));
        dlms.script(active_total_power, S::value(1500.0));
        dlms.script(Frequency_range_Hardware_Type_ID, S::vendor(QByteArray::fromHex("EF440A000000003306")));

        // The spy is set before the start so that the end signal cannot be missed.
        QSignalSpy end(&reader, &DataInfoController::signal_end_of_read);
        reader.begin_requests();
        // Runs the event loop until the reader reports its end. The fields are filled by queued
        // answers, so checking them earlier would see a half-filled page.
        QTRY_COMPARE_WITH_TIMEOUT(end.count(), 1, 60000);

        QCOMPARE(field(w, "leSPODES_Version")->text(), QStringLiteral("03.00"));
        QCOMPARE(field(w, "le_meter_type")->text(), QStringLiteral("3.1.0.0"));
        QCOMPARE(field(w, "le_meter_serial_number")->text(), QStringLiteral("ABC1001"));
        QCOMPARE(field(w, "le_metrological_soft_version")->text(), QStringLiteral("53E9"));
        QCOMPARE(field(w, "leSoftwareName")->text(), QStringLiteral("КЕСТОР 3M"));
        QCOMPARE(field(w, "le_communication_soft_version")->text(), QStringLiteral("1.2.7.7"));
        QCOMPARE(cell_text(w, 5, 0), QStringLiteral("Номер версии ПО (идентификационный номер)"));
        QVERIFY(!row_shown(w, 6));
        QVERIFY(row_shown(w, 8));
        QVERIFY(field(w, "leHwType")->isEnabled());
        QCOMPARE(field(w, "le_date")->text(), QStringLiteral("05.03.2024"));
        QCOMPARE(field(w, "le_time")->text(), QStringLiteral("14:07:09"));
        QCOMPARE(field(w, "le_deviation_minutes")->text(), QStringLiteral("180"));
        QCOMPARE(field(w, "leIntervalPowerProfile")->text(), QStringLiteral("60"));
        QCOMPARE(field(w, "le_active_total_energy")->text(), QStringLiteral("1.500"));
        QCOMPARE(field(w, "leHwType")->text(), QStringLiteral("kestor3_qm_stm"));
        QCOMPARE(field(w, "leFreqRange")->text(), QStringLiteral("Kz"));
    }

    void model_name_data()
    {
        // "kept" is the text put into the field beforehand; a row that expects it says that the
        // setter must leave the name alone.
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("model");
        QTest::newRow("A455") << QByteArray("1.1") << QByteArray("A455") << "КЕСТОР 1";
        QTest::newRow("53E8") << QByteArray("3.1") << QByteArray("53E8") << "КЕСТОР 3";
        QTest::newRow("53E9 three-phase") << QByteArray("3.2") << QByteArray("53E9") << "КЕСТОР 3M";
        QTest::newRow("53E9 single-phase") << QByteArray("1.2") << QByteArray("53E9") << "КЕСТОР 1M";
        // 53E9 is shared by the one-phase and three-phase models, so without a meter type no name
        // can be chosen and the old text stays.
        QTest::newRow("53E9 no type") << QByteArray() << QByteArray("53E9") << "kept";
        // The lookup is case-sensitive although the identifier is shown in upper case: a455
        // appears as A455 but finds no model.
        QTest::newRow("lower case") << QByteArray("1.1") << QByteArray("a455") << "kept";
        QTest::newRow("unknown") << QByteArray("1.1") << QByteArray("FFFF") << "kept";
    }
    void model_name()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, id);
        QFETCH(QString, model);
        widget_info w;
        field(w, "leSoftwareName")->setText(QStringLiteral("kept"));
        // The type goes in first, because the name is chosen when the identifier arrives and needs
        // the phase count by then.
        w.set_type_phase_meter_raw(type);
        w.set_version_metrologic_soft(id);
        QCOMPARE(field(w, "leSoftwareName")->text(), model);
        QCOMPARE(field(w, "le_metrological_soft_version")->text(), QString::fromLatin1(id.toUpper()));
    }

    void spodes_version_text_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        // A major number of -1 stands for an object the meter does not have, and is shown as
        // version 2.0.
        QTest::newRow("missing object") << -1 << 0 << "02.00";
        QTest::newRow("3.2") << 3 << 2 << "03.02";
        QTest::newRow("12.0") << 12 << 0 << "12.00";
        // Two digits are the least width, not a limit: 2 is padded to 02, while 123 is shown
        // whole.
        QTest::newRow("123.45") << 123 << 45 << "123.45";
    }
    void spodes_version_text()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        widget_info w;
        // The casts are needed because braces do not allow a narrowing from int to int16_t.
        w.set_spodes_version(Version_Communication_Soft{int16_t(major), int16_t(minor)});
        QCOMPARE(field(w, "leSPODES_Version")->text(), text);
    }

    void firmware_version_gating_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("nbfi");
        QTest::addColumn<bool>("checksum");
        // Two thresholds are crossed in turn: the NB-Fi fields need 6.3 and the checksum row needs
        // 7.7. The major number is compared first, so 8.0 passes both with a minor of 0, and -1.9
        // passes neither in spite of its 9.
        QTest::newRow("6.2") << 6 << 2 << false << false;
        QTest::newRow("6.3") << 6 << 3 << true << false;
        QTest::newRow("7.6") << 7 << 6 << true << false;
        QTest::newRow("7.7") << 7 << 7 << true << true;
        QTest::newRow("8.0") << 8 << 0 << true << true;
        QTest::newRow("negative") << -1 << 9 << false << false;
    }
    void firmware_version_gating()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, nbfi);
        QFETCH(bool, checksum);
        widget_info w;
        w.set_version_communication_soft(Version_Communication_Soft{int16_t(major), int16_t(minor)});
        // The eight NB-Fi fields are switched together; one left out of the setter would fail here
        // by its own comparison.
        for (const char *name : {"leHwType", "leFreqRange", "le_total_send_packets", "le_delivered", "le_not_delivered",
                                 "le_total_recieved_packets", "le_avr_snr_transmit", "le_avr_snr_recieve"})
            QCOMPARE(field(w, name)->isEnabled(), nbfi);
        QCOMPARE(row_shown(w, 8), checksum);
    }

    void version_text_row_by_spodes_major()
    {
        widget_info w;
        // The newer layout puts the manufacturer in row 5 and the version text in row 6. The
        // SPODES version has to be set before the raw firmware text, since it decides which of the
        // two fields receives that text.
        w.change_names(true);
        w.set_manuvacturer_info(QByteArray("KRX"));
        w.set_spodes_version(Version_Communication_Soft{4, 0});
        w.set_version_communication_soft_raw(QByteArray("0.1.7.7"));
        QCOMPARE(field(w, "le_communication_soft_version")->text(), QStringLiteral("KRX"));
        QCOMPARE(field(w, "le_ver_comm_soft_spodes4")->text(), QStringLiteral("0.1.7.7"));
        QCOMPARE(cell_text(w, 5, 0), QStringLiteral("Наименование производителя"));
        QVERIFY(row_shown(w, 6));
        // SPODES 3 with the newer layout: the version text replaces the manufacturer text in row 5
        w.set_spodes_version(Version_Communication_Soft{3, 0});
        w.set_version_communication_soft_raw(QByteArray("0.1.7.8"));
        QCOMPARE(field(w, "le_communication_soft_version")->text(), QStringLiteral("0.1.7.8"));
    }

    void byte_values_stop_at_zero()
    {
        widget_info w;
        // The length of 5 is given because the constructor would otherwise stop at the zero byte
        // and there would be nothing left to cut off. The serial number is also put in upper case,
        // the checksum is not.
        w.set_serial_number_from_meter(QByteArray("ab\0cd", 5));
        w.set_checksum_non_metrological_vpo(QByteArray("ab\0cd", 5));
        QCOMPARE(field(w, "le_meter_serial_number")->text(), QStringLiteral("AB"));
        QCOMPARE(field(w, "leChecksumNonMetrologicalVPO")->text(), QStringLiteral("ab"));
    }

    void nbfi_statistics()
    {
        widget_info w;
        nbfi_state_t s;
        // 70000 does not fit 16 bits and 65535 is the largest number that does, so a counter
        // narrowed or read as signed would show. All six values differ, which exposes swapped
        // fields.
        s.total_sent_packets = 70000;
        s.total_received_packets = 12;
        s.avg_snr_receive = 7;
        s.avg_snr_transmit = 9;
        s.delivered_packets = 65535;
        s.undelivered_packets = 3;
        w.set_nbfi_parameters(s);
        QCOMPARE(field(w, "le_total_send_packets")->text(), QStringLiteral("70000"));
        QCOMPARE(field(w, "le_total_recieved_packets")->text(), QStringLiteral("12"));
        QCOMPARE(field(w, "le_avr_snr_recieve")->text(), QStringLiteral("7"));
        QCOMPARE(field(w, "le_avr_snr_transmit")->text(), QStringLiteral("9"));
        QCOMPARE(field(w, "le_delivered")->text(), QStringLiteral("65535"));
        QCOMPARE(field(w, "le_not_delivered")->text(), QStringLiteral("3"));
    }

    void disconnect_clears_values_and_keeps_layout()
    {
        widget_info w;
        // Version 7.7 opens both the NB-Fi fields and row 8. After the disconnect the fields are
        // empty and disabled again, while row 8 and its OBIS code stay as they were.
        w.set_version_communication_soft(Version_Communication_Soft{7, 7});
        w.set_freq_range_hw_type(Ru, QStringLiteral("LIVNA2"));
        w.set_active_power(QStringLiteral("12"));
        w.slot_disconnect();
        QCOMPARE(field(w, "le_active_power")->text(), QString());
        QCOMPARE(field(w, "leHwType")->text(), QString());
        QCOMPARE(field(w, "leFreqRange")->text(), QString());
        QVERIFY(!field(w, "leHwType")->isEnabled());
        QVERIFY(row_shown(w, 8)); // the previous meter's visibility stays
        QCOMPARE(cell_text(w, 8, 2), QStringLiteral("0.0.96.1.128.255"));
    }

    void unknown_plan_keeps_text()
    {
        widget_info w;
        w.set_freq_range_hw_type(Kz, QStringLiteral("x"));
        // A plan number outside the known ones leaves the earlier "Kz" in place, but the hardware
        // text is still replaced, here by an empty one.
        w.set_freq_range_hw_type(FrequencyRangeCountry(7), QString());
        QCOMPARE(field(w, "leFreqRange")->text(), QStringLiteral("Kz"));
        QCOMPARE(field(w, "leHwType")->text(), QString());
    }
};

} // namespace tst_widget_info

// The generated moc file is included after this line because a class with Q_OBJECT is defined in a
// .cpp file and its meta-object code needs the full class.
KESTOR_TEST_MAIN(tst_widget_info::TestWidgetInfo)
#include "tst_widget_info.moc"
