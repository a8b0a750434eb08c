// The settings pages as widgets: editors and their command bytes, the rules between their controls, and the
// conversions between what the meter holds and what the page shows.

#include "core/message_boxes.h"
#include "settings/electricity_quality_indicators_widget.h"
#include "settings/intervention_counter_wgt.h"
#include "settings/passport_data_wgt.h"
#include "settings/power_profile_settings_wgt.h"
#include "settings/pulse_outputs_wgt.h"
#include "settings/push_settings_wgt.h"
#include "settings/security_setup_settings_wgt.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_settings_pages {

namespace {

// Spaces are removed first, so the expected bytes can be written in readable pairs.
// QByteArray::fromHex skips characters that are not hex digits, so a typing slip gives other bytes
// and no error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Finds a control at any depth below the widget by its object name, which ties these tests to the
// names set in the pages. A missing control ends the whole run through qFatal, so callers use the
// pointer without a null check.
template <typename T> T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

} // namespace

// Each test builds its own pages and talks to no meter, so no widget state passes from one test to
// the next. What the tests do share is the message box recorder. A slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test.
    void initTestCase()
    {
        // The type has to be known to the meta-object system at run time before it can travel in a
        // queued signal or be recorded by a signal spy.
        qRegisterMetaType<Version_Communication_Soft>();
        MessageBoxes::set_automatic(true);
    }
    // Runs before every test and every data row, so that shown().last() can only find a box raised
    // by the test in progress.
    void init() { MessageBoxes::clear(); }

    // ---- pulse outputs ----

    void pulse_editor_by_meter_data()
    {
        // The column names must match the QFETCH names in the test, because Qt Test looks the
        // values up by that text. The minor number belongs to version 6, which the test fills in
        // itself.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("build");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("newer");
        // The first two rows differ only in the minor number and fix the boundary: 6.8 keeps the
        // older editor, 6.9 brings the newer one.
        QTest::newRow("1ph build 3, 6.8") << int(METER_TYPE_1PH) << 3 << 8 << false;
        QTest::newRow("1ph build 3, 6.9") << int(METER_TYPE_1PH) << 3 << 9 << true;
        QTest::newRow("1ph build 9, 6.9") << int(METER_TYPE_1PH) << 9 << 9 << true;
        // Same build and version as the second row, but three-phase: the version alone must not
        // bring the newer editor.
        QTest::newRow("3ph build 3, 6.9") << int(METER_TYPE_3PH) << 3 << 9 << false;
    }
    void pulse_editor_by_meter()
    {
        QFETCH(int, type);
        QFETCH(int, build);
        QFETCH(int, minor);
        QFETCH(bool, newer);
        MainWgt_Settings_Pulse_Outputs page;
        page.set_phase_and_build_type_meter({Meter_type(type), Build_Type_Meter(build)});
        page.set_version_communication_soft({6, int16_t(minor)});
        // Meter type, build and version are all handed over before this call, and the choice of
        // editor is read after it.
        page.show_need_widget();
        QCOMPARE(page.newer_editor_shown(), newer);
    }

    void older_pulse_editor_writes_and_shows()
    {
        MainWgt_Settings_Pulse_Outputs page;
        // Neither meter type nor version is set here, and the test works with the older editor in
        // that state.
        page.show_need_widget();
        QSignalSpy written(&page, &MainWgt_Settings_Pulse_Outputs::signal_write_data_);
        QVERIFY(written.isValid());
        // The numbers are little-endian: E8 03 is 0x03E8 = 1000 and F4 01 is 0x01F4 = 500. Writing
        // without an edit must give the same eight bytes back.
        page.set_impulse_outputs_parameters(hex("EF 17 01 81 E8 03 F4 01"));
        page.older_editor()->btnWriteClicked();
        QCOMPARE(written.at(0).at(0).toByteArray(), hex("EF 17 01 81 E8 03 F4 01"));
        // A short answer changes nothing; a typed number of 65536 is sent as 0.
        page.set_impulse_outputs_parameters(hex("EF 17 00 00 00"));
        // 65536 is 0x10000, whose low 16 bits are zero, so E8 03 becomes 00 00. The bytes 01 81
        // and F4 01 still come from the first answer, which proves that the five-byte one was
        // ignored.
        child<QLineEdit>(page.older_editor(), "led_number")->setText(QStringLiteral("65536"));
        page.older_editor()->btnWriteClicked();
        QCOMPARE(written.at(1).at(0).toByteArray(), hex("EF 17 01 81 00 00 F4 01"));
    }

    void newer_pulse_editor_writes_and_shows()
    {
        MainWgt_Settings_Pulse_Outputs page;
        page.set_phase_and_build_type_meter({METER_TYPE_1PH, BUILD_TYPE_3});
        page.set_version_communication_soft({6, 9});
        page.show_need_widget();
        QSignalSpy written(&page, &MainWgt_Settings_Pulse_Outputs::signal_write_data_);
        QVERIFY(written.isValid());
        // One byte per output, then two little-endian numbers of 100. 0x90 is 0x80 + 0x10: the
        // list shows 128 and the 0x10 bit ticks the inversion box. 0x01 selects entry 1 without
        // inversion.
        page.set_impulse_outputs_parameters(hex("EF 17 90 01 64 00 64 00"));
        auto *editor = page.newer_editor();
        QCOMPARE(child<QComboBox>(editor, "output1")->currentData().toInt(), 128);
        QVERIFY(child<QCheckBox>(editor, "inv1")->isChecked());
        QCOMPARE(child<QComboBox>(editor, "output2")->currentData().toInt(), 1);
        QVERIFY(!child<QCheckBox>(editor, "inv2")->isChecked());
        editor->btnWriteClicked();
        QCOMPARE(written.at(0).at(0).toByteArray(), hex("EF 17 90 01 64 00 64 00"));
        // 0x81 carries both 0x80 and 0x01, but the list can show one entry only; 128 is the one
        // shown.
        page.set_impulse_outputs_parameters(hex("EF 17 81 00 64 00 64 00"));
        QCOMPARE(child<QComboBox>(editor, "output1")->currentData().toInt(), 128);
    }

    void discrete_output_item_by_version_text_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("present");
        // Against the first row, the second changes only the second number of the version and the
        // third only the last one. Either change alone removes the item.
        QTest::newRow("3.2.6.9") << QByteArray("3.2.6.9") << true;
        QTest::newRow("3.4.6.9") << QByteArray("3.4.6.9") << false;
        QTest::newRow("3.2.6.8") << QByteArray("3.2.6.8") << false;
    }
    void discrete_output_item_by_version_text()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, present);
        MainWgt_Settings_Pulse_Outputs page;
        page.set_version_communication_soft_raw(text);
        // The item is looked up by its data value 32, not by its text; findData returns -1 when no
        // item holds it.
        QCOMPARE(child<QComboBox>(page.older_editor(), "opto_kind")->findData(32) >= 0, present);
    }

    // ---- date, time and correction ----

    void time_zone_in_minutes()
    {
        Widget_Setting_Meter_DateTime page;
        // The zone is counted in minutes: 180 is three hours.
        page.set_time_zone(180);
        QCOMPARE(int(page.get_time_zone()), 180);
        QVERIFY(page.time_zone_chosen());
        // A zone the list does not hold (not whole hours, beyond 12 hours) leaves it without a choice.
        page.set_time_zone(-330);
        // -330 minutes is five and a half hours, which falls between the whole-hour entries. The
        // earlier choice of 180 must be cleared, not left standing.
        QVERIFY(!page.time_zone_chosen());
        page.set_time_zone(-720);
        // -720 is exactly twelve hours, the last value the list still holds on this side.
        QCOMPARE(int(page.get_time_zone()), -720);
        page.set_time_zone(900);
        // 900 minutes is fifteen hours. The valid -720 chosen just before must not remain as the
        // choice.
        QVERIFY(!page.time_zone_chosen());
    }

    void summer_time_from_7_6()
    {
        Widget_Setting_Meter_DateTime page;
        page.set_version_communication_soft({7, 5});
        // The page itself is never shown, so isVisible() would be false for both versions.
        // isHidden() tells whether the control was hidden explicitly.
        QVERIFY(child<QCheckBox>(&page, "summer_time")->isHidden());
        page.set_version_communication_soft({7, 6});
        QVERIFY(!child<QCheckBox>(&page, "summer_time")->isHidden());
    }

    void system_time_button_writes_the_computer_clock()
    {
        Widget_Setting_Meter_DateTime page;
        // Starts from a date far in the past, so the comparison at the end cannot pass unless the
        // button really replaced it.
        page.set_date_time(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        QSignalSpy write(&page, &Widget_Setting_Meter_DateTime::write_date_time);
        QVERIFY(write.isValid());
        page.btnWriteSystemDateClicked();
        QCOMPARE(write.count(), 1);
        // The computer's clock runs on between the click and this check, so a difference below a
        // minute is accepted instead of equality.
        QVERIFY(qAbs(page.get_date_time().secsTo(QDateTime::currentDateTime())) < 60);
    }

    void billing_day_controls()
    {
        CalculationDateTimeWgt page;
        auto *day = child<QSpinBox>(&page, "day");
        auto *hour = child<QSpinBox>(&page, "hour");
        // The value counts seconds from the start of the month: 86400 is one full day, so it shows
        // as day 2, hour 0.
        page.set_calculation_date_time(86400);
        QVERIFY(child<QRadioButton>(&page, "given_day")->isChecked());
        QCOMPARE(day->value(), 2);
        QCOMPARE(hour->value(), 0);
        // Day 1 at hour 0 would give the value 0, which stands for the end of the month. The page
        // therefore raises the hour to 1 on day 1, and day 2 allows hour 0 again.
        day->setValue(1);
        QCOMPARE(hour->value(), 1);
        QCOMPARE(hour->minimum(), 1);
        day->setValue(2);
        QCOMPARE(hour->minimum(), 0);
        page.set_calculation_date_time(0);
        QVERIFY(child<QRadioButton>(&page, "end_of_month")->isChecked());
        // The end of the month is written as 0, whatever the day and hour boxes held before.
        QCOMPARE(page.get_calculation_date_time(), 0u);
        // More than 28 days shows day 28 with the hour of the value.
        page.set_calculation_date_time(40 * 86400 + 5 * 3600);
        // 40 days would be day 41, beyond the box's last day. The remainder after whole days is
        // 18000 seconds, hence hour 5.
        QCOMPARE(day->value(), 28);
        QCOMPARE(hour->value(), 5);
    }

    // ---- passport, quality, tamper counters ----

    void passport_values_clamped()
    {
        PassportDataWgt page;
        // The value is cut to 16 bits before it reaches the page: 70000 - 65536 = 4464.
        page.set_coeff_transform_i(static_cast<unsigned short>(70000 & 0xFFFF));
        QCOMPARE(int(page.get_coeff_transform_i()), 4464);
        // Shown clamped, given back as read while not edited.
        page.set_coeff_transform_u(0);
        // The box starts at 1 and cannot show the 0 that was read. The getter still returns 0, so
        // writing an untouched page does not change the meter's value.
        QCOMPARE(child<QSpinBox>(&page, "ratio_u")->value(), 1);
        QCOMPARE(int(page.get_coeff_transform_u()), 0);
        page.set_max_current(200);
        QCOMPARE(child<QSpinBox>(&page, "max_current")->value(), 120);
        QCOMPARE(page.get_max_current(), 200);
        // An edit ends the hold on the value read: from here the getter returns the box's 100 and
        // no longer the meter's 200.
        child<QSpinBox>(&page, "max_current")->setValue(100);
        QCOMPARE(page.get_max_current(), 100);
    }

    void matched_voltage_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("volts");
        // The raw value is in hundredths of a volt and the fraction is dropped: 50099 gives 500.
        // One step further, 50100 gives 501, which is out of range and falls back to 230, as does
        // 499 at the low end.
        QTest::newRow("23000") << 23000 << 230;
        QTest::newRow("50099") << 50099 << 500;
        QTest::newRow("50100") << 50100 << 230;
        QTest::newRow("499") << 499 << 230;
    }
    void matched_voltage()
    {
        QFETCH(int, raw);
        QFETCH(int, volts);
        ElectricityQualityIndicatorsWidget page;
        page.set_matched_voltage(static_cast<unsigned short>(raw));
        QCOMPARE(int(page.get_matched_voltage()), volts);
    }

    void threshold_writes_divide_by_the_factor()
    {
        ElectricityQualityIndicatorsWidget page;
        // The factor is set before the value, and the getter divides by it: 20 / 0.1 = 200. The
        // checks round because 0.1f has no exact binary form.
        page.set_ThresholdFixingOvervoltage_scaler(0.1f);
        page.set_ThresholdFixingOvervoltage(20);
        QCOMPARE(qRound(page.get_ThresholdFixingOvervoltage()), 200);
        // Below the box's 15 V: shown as 15, the meter's own 10 V written back while the box is not edited.
        page.set_ThresholdFixingOvervoltage(10);
        QCOMPARE(child<QDoubleSpinBox>(&page, "overvoltage")->value(), 15.0);
        // 10 / 0.1 = 100. Had the clamped 15 from the box been used, the result would be 150.
        QCOMPARE(qRound(page.get_ThresholdFixingOvervoltage()), 100);
        page.set_ThresholdFixingOverTg_scaler(0.01f);
        page.set_ThresholdFixingOverTg(0.4f);
        QCOMPARE(qRound(page.get_ThresholdFixingOverTg()), 40);
        QVERIFY(page.scaler_known(ElectricityQualityIndicatorsWidget::Scaler::Tangent));
        // After the reset the page must not count a factor read earlier as known.
        page.reset_scalers();
        QVERIFY(!page.scaler_known(ElectricityQualityIndicatorsWidget::Scaler::Tangent));
    }

    void unbalance_row_for_three_phase_meters()
    {
        ElectricityQualityIndicatorsWidget page;
        page.set_current_meter_type(METER_TYPE_1PH);
        page.show_threshold_params(true);
        QVERIFY(child<QSpinBox>(&page, "unbalance")->isHidden());
        page.set_current_meter_type(METER_TYPE_3PH);
        // The rows are laid out again after the meter type changes, so each type is followed by
        // its own call before the check.
        page.show_threshold_params(true);
        QVERIFY(!child<QSpinBox>(&page, "unbalance")->isHidden());
    }

    void tamper_counter_fields()
    {
        InterventionCounterWgt page;
        QVERIFY(!page.radio_group_shown());
        // The version is accepted both as the full four-number text and, below, as the short
        // major.minor form.
        page.set_version_communication_soft_raw("3.2.8.0");
        QVERIFY(page.radio_group_shown());
        page.set_version_communication_soft_raw("8.0");
        QVERIFY(page.radio_group_shown());
        // 3725 seconds is 1 hour, 2 minutes and 5 seconds; the seconds are dropped. The last
        // event's duration pads the minutes to two digits, while the total time of the same length
        // does not.
        page.set_MeterBoxDurationLastEvent(3725);
        QCOMPARE(page.text(InterventionCounterWgt::MeterBox, InterventionCounterWgt::DurationLastEvent),
                 QStringLiteral("1 ч, 02 мин"));
        page.set_MeterBoxTotalTimeEvents(3725);
        QCOMPARE(page.text(InterventionCounterWgt::MeterBox, InterventionCounterWgt::TotalTimeEvents),
                 QStringLiteral("1 ч, 2 мин"));
        page.set_MeterBoxTimeLastEvent(1700000000);
        // The expected text is built from the same moment in the computer's own time zone, so the
        // test does not depend on where it runs.
        QCOMPARE(page.text(InterventionCounterWgt::MeterBox, InterventionCounterWgt::TimeLastEvent),
                 QDateTime::fromSecsSinceEpoch(1700000000).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
        // Zero means that there is no event time: the text set just before must disappear and not
        // turn into a date in 1970.
        page.set_MeterBoxTimeLastEvent(0);
        QVERIFY(page.text(InterventionCounterWgt::MeterBox, InterventionCounterWgt::TimeLastEvent).isEmpty());
    }

    // ---- SPODES parameters and reboot ----

    void automatic_address_data()
    {
        QTest::addColumn<uint>("number");
        QTest::addColumn<uint>("address");
        // The rows fit number % 16365 + 16, which keeps the address within 16 to 16380. For
        // 123456789 the remainder is 15594, so the address is 15610; 16364 gives the top value,
        // and 16365 wraps round to 16.
        QTest::newRow("123456789") << 123456789u << 15610u;
        QTest::newRow("16364") << 16364u << 16380u;
        QTest::newRow("16365") << 16365u << 16u;
    }
    void automatic_address()
    {
        QFETCH(uint, number);
        QFETCH(uint, address);
        SPODES_Params_Settings page;
        page.set_meter_number(number);
        // Address 1 stands for the automatic choice. The box shows the address worked out from the
        // meter number, but the getter keeps returning 1; an address such as 300 is returned as it
        // is.
        page.set_spodes_address(1);
        QVERIFY(child<QCheckBox>(&page, "auto_address")->isChecked());
        QCOMPARE(uint(child<QSpinBox>(&page, "address")->value()), address);
        QCOMPARE(int(page.get_SPODES_address()), 1);
        page.set_spodes_address(300);
        QCOMPARE(int(page.get_SPODES_address()), 300);
    }

    void spodes_limits()
    {
        SPODES_Params_Settings page;
        page.set_baudrate_rs485(PORT_SPEED_9600);
        // The speed is handled as a code: 9600 is 5 and 19200 is 6. The value set through the
        // rs485 setter is read back through the opto getter.
        QCOMPARE(page.get_baud_opto(), 5);
        // A code the list does not hold: no choice shown, and the meter's code kept until the engineer chooses.
        page.set_baudrate_rs485(PortSpeed(12));
        auto *baud = child<QComboBox>(&page, "baud");
        QCOMPARE(baud->currentIndex(), -1);
        QCOMPARE(page.get_baud_opto(), 12);
        // The entry is found by its code, so the test does not rely on the order of the list.
        // Choosing it replaces the kept code 12.
        baud->setCurrentIndex(baud->findData(int(PORT_SPEED_19200)));
        QCOMPARE(page.get_baud_opto(), 6);
        page.set_ban_time(40000);
        // The box stops at 32400, nine hours in seconds, while the getter keeps the 40000 that was
        // read.
        QCOMPARE(child<QSpinBox>(&page, "ban_time")->value(), 32400);
        QCOMPARE(page.get_ban_time(), 40000u);
    }

    void reboot_needs_a_confirmation()
    {
        MeterRebooterWgt page;
        QSignalSpy reboot(&page, &MeterRebooterWgt::reboot_meter);
        QVERIFY(reboot.isValid());
        // The answer is set before the click, because the question is asked inside it. The spy's
        // count runs on through both clicks, so the final 1 belongs to the confirmed one alone.
        MessageBoxes::set_answer(QMessageBox::Cancel);
        page.btnRebootClicked();
        QCOMPARE(reboot.count(), 0);
        MessageBoxes::set_answer(QMessageBox::Ok);
        page.btnRebootClicked();
        QCOMPARE(reboot.count(), 1);
        QCOMPARE(MessageBoxes::shown().last().title, QStringLiteral("Перезагрузка ПУ"));
    }

    // ---- load profile, push, events ----

    void load_profile_mask_and_period()
    {
        PowerProfileSettingsWgt page;
        // The mask is inverted: a set bit means a cleared box. 0x03 clears bit_0 and bit_1 and
        // leaves bit_2 ticked.
        page.set_list_send_data_tervo5(0x03);
        QVERIFY(!child<QCheckBox>(&page, "bit_0")->isChecked());
        QVERIFY(!child<QCheckBox>(&page, "bit_1")->isChecked());
        QVERIFY(child<QCheckBox>(&page, "bit_2")->isChecked());
        page.set_list_send_data_tervo5(0);
        child<QCheckBox>(&page, "bit_0")->setChecked(false);
        child<QCheckBox>(&page, "bit_2")->setChecked(false);
        // Mask 0 ticked the boxes; clearing bit_0 and bit_2 sets 1 + 4 = 5.
        QCOMPARE(page.get_list_send_data_tervo5(), 0x05u);

        page.set_period_send_instance_profile(0);
        QVERIFY(!page.period_box()->isChecked());
        QCOMPARE(page.get_period_send_instance_profile(), 0);
        // A period of 0 means switched off, so ticking the box must give at least 1, or the
        // setting would still read as off.
        page.period_box()->setChecked(true);
        QCOMPARE(page.get_period_send_instance_profile(), 1);
        page.set_period_send_instance_profile(300);
        QCOMPARE(page.get_period_send_instance_profile(), 300);
    }

    void load_profile_mask_by_version_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("shown");
        // The support starts at a different minor number in each major version: 6.11, 7.1 and 8.0.
        // A plain "from 6.11 on" comparison would wrongly accept 7.0.
        QTest::newRow("6.10") << 6 << 10 << false;
        QTest::newRow("6.11") << 6 << 11 << true;
        QTest::newRow("7.0") << 7 << 0 << false;
        QTest::newRow("7.1") << 7 << 1 << true;
        QTest::newRow("8.0") << 8 << 0 << true;
    }
    void load_profile_mask_by_version()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, shown);
        QCOMPARE(PowerProfileSettingsWgt::list_send_data_supported({int16_t(major), int16_t(minor)}), shown);
    }

    void event_filter_boxes()
    {
        SendEventsFilterWgt page;
        // Bit 10 (0x0400) is set on a fresh page, before any value has been given to it.
        QCOMPARE(int(page.get_send_events_filter()), 0x0400);
        page.set_send_events_filter(0x0405);
        QVERIFY(child<QCheckBox>(&page, "bit_0")->isChecked());
        QVERIFY(child<QCheckBox>(&page, "bit_2")->isChecked());
        QCOMPARE(int(page.get_send_events_filter()), 0x0405);
        page.set_send_events_filter(0xFFFF);
        // Only bits 0 to 10 are kept: 0xFFFF loses its five upper bits and becomes 0x07FF.
        QCOMPARE(int(page.get_send_events_filter()), 0x07FF);
    }

    // The port as the meter holds it: a text the box cannot show is noted and written back as it is until the box
    // is edited; a port the box shows is written back as the meter's text too.
    void push_port_text_kept_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("noted");
        QTest::newRow("in range") << "4059" << false;
        // The box can show this number, so there is no note, but it would drop the zero. The
        // meter's text must still be written back with it.
        QTest::newRow("leading zero") << "04059" << false;
        QTest::newRow("beyond the box") << "70000" << true;
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << true;
        QTest::newRow("no number") << "abc" << true;
        QTest::newRow("empty") << "" << true;
    }
    void push_port_text_kept()
    {
        QFETCH(QString, text);
        QFETCH(bool, noted);
        PushSettingsWgt page;
        page.push1_set_port_text(text);
        auto *note = child<QLabel>(&page, "note_port");
        // The page is never shown, so the note's visibility is asked relative to the page.
        QCOMPARE(note->isVisibleTo(&page), noted);
        if (noted)
            QCOMPARE(note->text(), QStringLiteral("значение счетчика вне диапазона поля: ") + text);
        QCOMPARE(page.port_text_to_write(), text);
        // 4060 is the number of no row, so the box really changes, and that counts as the edit. It
        // removes the note and replaces the meter's text.
        child<QSpinBox>(&page, "port")->setValue(4060);
        QVERIFY(!note->isVisibleTo(&page));
        QCOMPARE(page.port_text_to_write(), QStringLiteral("4060"));
    }

    void push_port_clamped()
    {
        PushSettingsWgt page;
        page.push1_set_port(0);
        QCOMPARE(page.get_port(), 1);
        page.push1_set_ip(u"10.0.0.5");
        QCOMPARE(page.get_ip(), QStringLiteral("10.0.0.5"));
    }

    // ---- security keys ----

    void system_title_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        // The answer is text with one hex pair per byte, not raw bytes: 41 is the letter A. A zero
        // byte ends the title, so the 43 after it is not shown, while an unreadable pair is passed
        // over and reading goes on.
        QTest::newRow("full") << QByteArray("41 42 43 31 32 33 34 35") << QStringLiteral("ABC12345");
        QTest::newRow("zero ends") << QByteArray("41 42 00 43") << QStringLiteral("AB");
        QTest::newRow("bad pair skipped") << QByteArray("41 4G 42") << QStringLiteral("AB");
    }
    void system_title()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        SecuritySetupSettingsWgt page;
        page.set_server_system_title(answer);
        QCOMPARE(page.server_system_title(), shown);
    }

    void key_fields_checked_before_the_write()
    {
        SecuritySetupSettingsWgt page;
        QSignalSpy write(&page, &SecuritySetupSettingsWgt::sgnWriteKeysClicked);
        QVERIFY(write.isValid());
        auto *kek = child<QLineEdit>(&page, "kek");
        // A key is 16 bytes, so 32 digits. One digit short is refused with a message, and no write
        // signal is sent.
        kek->setText(QStringLiteral("000102030405060708090A0B0C0D0E0")); // 31 digits
        page.btnWriteKekClicked();
        QCOMPARE(write.count(), 0);
        QCOMPARE(MessageBoxes::shown().last().text, QStringLiteral("Строка в KEK не соответствует строке байт."));
        // A line break at the end, as left by copying, does not spoil a complete key; the field is
        // left holding the key without it.
        kek->setText(QStringLiteral("000102030405060708090A0B0C0D0E0F\n"));
        page.btnWriteKekClicked();
        QCOMPARE(write.count(), 1);
        QCOMPARE(kek->text(), QStringLiteral("000102030405060708090A0B0C0D0E0F"));
    }

    void key_file_fills_the_named_fields()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("meter.key"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"current_kek": "000102030405060708090A0B0C0D0E0F", "kek": "FFFF", "other": 1})");
        // Closing flushes the buffered text to disk before the page opens the file by its path.
        f.close();
        SecuritySetupSettingsWgt page;
        QString caption;
        // Takes the place of the file dialog: it notes the caption and filter that the page asked
        // for and answers with the prepared path.
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &q) {
            caption = q.caption + QLatin1Char('|') + q.filter;
            return path;
        });
        page.load_kek_for_encrypt_from_file();
        QCOMPARE(caption, QStringLiteral("KEK для шифрования|*.key"));
        // The entry current_kek goes to the field of the key used for encryption. The kek field
        // stays empty although the file has an entry of that name.
        QCOMPARE(child<QLineEdit>(&page, "kek_for_encrypt")->text(), QStringLiteral("000102030405060708090A0B0C0D0E0F"));
        QVERIFY(child<QLineEdit>(&page, "kek")->text().isEmpty());
        // A file that cannot be opened is reported through the return value.
        QVERIFY(!page.load_keys_from_file(dir.filePath(QStringLiteral("missing.key"))));
    }
};

} // namespace tst_settings_pages

// Stands outside the namespace, so the class needs its full name. The moc include after it is
// required because a Q_OBJECT class is defined in a .cpp file.
KESTOR_TEST_MAIN(tst_settings_pages::TestSettingsPages)
#include "tst_settings_pages.moc"
