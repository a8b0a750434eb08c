// The settings tab against a scripted DLMS client: the page list a meter gets, the read queue and its progress,
// request errors, missing and empty answers, Tervo5 writes and the F5 refusal, DLMS writes and their
// acknowledgements, and the decoding of the pages' answers.

#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "display/main_widget_display_data_wgt.h"
#include "firmware/firmware_commands.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/electricity_quality_indicators_widget.h"
#include "settings/intervention_counter_wgt.h"
#include "settings/power_profile_settings_wgt.h"
#include "settings/push_settings_wgt.h"
#include "settings/security_setup_settings_wgt.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_rig.h"
#include "support/timer_steps.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace tst_meter_settings_tab {

using S = ScriptedDlmsClient;
using settings_tab_rig::hex;
using settings_tab_rig::Rig;

namespace {

// The main window's part in a reconnect: the tab is started again on the new association.
void restart_on_reconnect(Rig &rig)
{
    QObject::connect(&rig.tab, &widget_meter_settings::signal_reconnect, &rig.tab, [&rig] {
        QTimer::singleShot(100, &rig.tab, [&rig] {
            rig.tab.slot_show_widget_pulse();
            rig.tab.slot_start_requesting_meter_settings();
        });
    });
}

// The tab waits this long after an empty answer before it asks for a reconnect.
constexpr int empty_answer_wait_ms = 1000;

// A deadline for what the tab does by itself: far beyond its own times, for a loaded machine.
constexpr int long_wait_ms = 60000;

// Runs `step` once, while the tab waits after the next empty vendor answer: from the moment the client gives that
// answer, a timer of the test's own looks at every turn of the event loop for the tab having taken it (waiting after
// it) and not decided yet (no reconnect asked for). The timers that fall due meanwhile run during the tab's wait, and
// this one falls due before the end of the wait, however slowly the machine runs: the step comes in the wait, or not
// at all (`ran` stays false).
class InEmptyAnswerWait : public QObject
{
public:
    InEmptyAnswerWait(Rig &rig, std::function<void()> step)
    {
        connect(&rig.tab, &widget_meter_settings::signal_reconnect, this, [this] { ++reconnects; });
        connect(&rig.dlms, &ScriptedDlmsClient::signal_tervo5_from_device_empty_arr, this, [this] {
            if (!ran)
                look.start(0);
        });
        connect(&look, &QTimer::timeout, this, [this, &rig, step = std::move(step)] {
            if (!rig.tab.waiting_after_empty_answer() || reconnects > 0)
                return;
            look.stop();
            ran = true;
            step();
        });
    }

    bool ran = false;

private:
    QTimer look;
    int reconnects = 0;
};

QStringList titles_of(std::initializer_list<int> types)
{
    QStringList out;
    for (int t : types)
        out << umapSettingsNames().at(t);
    return out;
}

} // namespace

class TestMeterSettingsTab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { settings_tab_rig::init_test_case(); }
    void init() { MessageBoxes::clear(); }

    // ---- page list ----

    void page_list_follows_the_version()
    {
        Rig rig;
        QCOMPARE(rig.titles().size(), 20);
        rig.meter({6, 5});
        QCOMPARE(rig.titles(), titles_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
        rig.meter({8, 1}, METER_TYPE_3PH, BUILD_TYPE_2);
        QCOMPARE(rig.titles(), titles_of({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    }

    // The tab builds its pages at its first use. The link kind, which the connection panel gives as the program
    // starts, may come before that: the NB-Fi page shows its note for a radio link all the same. A page taken from
    // its accessor before anything else is wired to the tab: its read button sends the page's first request.
    void pages_built_at_first_use_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<bool>("link_first");
        QTest::addColumn<bool>("note");
        QTest::newRow("NB-Fi server before the pages") << int(NBFI_SERVER) << true << true;
        QTest::newRow("NB-Fi server after the pages") << int(NBFI_SERVER) << false << true;
        QTest::newRow("NB-Fi v5 before the pages") << int(NBFIV5) << true << true;
        QTest::newRow("TCP before the pages") << int(TCP) << true << false;
        QTest::newRow("optical port before the pages") << int(OPTICAL_PORT) << true << false;
    }
    void pages_built_at_first_use()
    {
        QFETCH(int, link);
        QFETCH(bool, link_first);
        QFETCH(bool, note);
        widget_meter_settings tab;
        QSignalSpy sent(&tab, &widget_meter_settings::signal_write_data_via_PDU);
        if (link_first)
            tab.set_connection_type(CONNECTION_TYPE(link));
        Widget_Setting_Meter_DateTime *clock = tab.date_time_page();
        if (!link_first)
            tab.set_connection_type(CONNECTION_TYPE(link));

        const QString text = QStringLiteral("Для данного типа связи изменение режима NB-Fi не доступно");
        const QList<QLabel *> labels = tab.nbfi_page()->findChildren<QLabel *>();
        const auto found =
            std::find_if(labels.begin(), labels.end(), [&text](const QLabel *label) { return label->text() == text; });
        QVERIFY(found != labels.end());
        QCOMPARE((*found)->isVisibleTo(tab.nbfi_page()), note);

        auto *read = clock->findChild<QPushButton *>(QStringLiteral("btn_read"));
        QVERIFY(read && read->isEnabled());
        read->click();
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.first().at(0).value<Info_Requesting_Data>(), meter_system_time);
    }

    void iec_entry_by_version_and_build()
    {
        Rig rig;
        rig.meter({7, 2}, METER_TYPE_1PH, BUILD_TYPE_3);
        QVERIFY(rig.titles().contains(umapSettingsNames().at(SETTINGS_IEC104)));
        rig.meter({8, 0}, METER_TYPE_1PH, BUILD_TYPE_3);
        QVERIFY(!rig.titles().contains(umapSettingsNames().at(SETTINGS_IEC104)));
        QVERIFY(rig.titles().contains(umapSettingsNames().at(SETTINGS_PUSH)));
        QVERIFY(rig.titles().contains(umapSettingsNames().at(SETTINGS_SECURITY_SETUP)));
    }

    void an_entry_opens_its_own_page_whatever_is_missing()
    {
        Rig rig;
        rig.meter({8, 0}, METER_TYPE_1PH, BUILD_TYPE_3, false);
        rig.dlms.script(push_setup_destination, S::value(QStringLiteral("10.0.0.5:4059")));
        rig.choose(SETTINGS_PUSH);
        QCOMPARE(rig.tab.page_stack()->currentWidget(), static_cast<QWidget *>(rig.tab.push_page()));
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.dlms.request_ids(), QList<int>{push_setup_destination});
        QCOMPARE(rig.tab.push_page()->get_ip(), QStringLiteral("10.0.0.5"));
        QCOMPARE(rig.tab.push_page()->get_port(), 4059);
    }

    void cloud_link_never_reads_a_page()
    {
        Rig rig;
        rig.meter({8, 0});
        rig.tab.set_connection_type(NBFI_SERVER);
        rig.tab.set_client_addr(48);
        QVERIFY(rig.tab.reboot_page()->isEnabled());
        rig.choose(SETTINGS_DATE_TIME);
        QVERIFY(run_queued_chain()); // what is on its way has come
        QVERIFY(rig.dlms.requests.isEmpty());
    }

    // ---- the read queue ----

    void progress_rises_with_each_request_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("values");
        // Four DLMS reads of the SPODES page at 7.5: 46, 47.
        QTest::newRow("two requests") << int(SETTINGS_SPODES_PARAMS) << QList<int>{0, 50, 100, 100};
        QTest::newRow("twelve requests")
            << int(SETTINGS_INTERVENTION_COUNTERS) << QList<int>{0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 100};
        QTest::newRow("one request") << int(SETTINGS_SEND_EVENTS_FILTER) << QList<int>{0, 30, 100};
    }
    void progress_rises_with_each_request()
    {
        QFETCH(int, page);
        QFETCH(QList<int>, values);
        Rig rig;
        rig.meter({7, 5}, METER_TYPE_3PH, BUILD_TYPE_2, false);
        rig.dlms.script(request_tervo5, S::vendor(hex("EF 12 05 04")));
        rig.progress.clear();
        rig.choose(SettingsType(page));
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.progress_values(), values);
    }

    void six_requests_step_by_seventeen()
    {
        Rig rig;
        rig.meter({8, 0}, METER_TYPE_3PH, BUILD_TYPE_2, false);
        // The push and security pages add their request to what an interrupted read left: five missed reads
        // leave five requests, the sixth choice reads all six.
        for (int i = 0; i < 5; ++i)
            rig.dlms.script(request_server_system_title, S::missing());
        for (int i = 0; i < 5; ++i) {
            rig.choose(i % 2 ? SETTINGS_PUSH : SETTINGS_SECURITY_SETUP);
            QTRY_VERIFY(!rig.tab.transmitt());
        }
        QCOMPARE(int(rig.tab.read_queue().size()), 5);
        rig.progress.clear();
        rig.locks.clear();
        rig.choose(SETTINGS_PUSH);
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.progress_values(), (QList<int>{0, 17, 34, 51, 68, 85, 102, 100}));
    }

    void a_read_failing_twice_is_skipped()
    {
        Rig rig;
        rig.meter({7, 5}, METER_TYPE_3PH, BUILD_TYPE_2, false);
        rig.dlms.script(request_rs485_baudrate, {S::error(DLMS_ERROR_CODE(3)), S::error(DLMS_ERROR_CODE(3))});
        rig.dlms.script(request_spodes_address, {S::error(DLMS_ERROR_CODE(3)), S::value(200)});
        rig.choose(SETTINGS_SPODES_PARAMS);
        QVERIFY(rig.wait_end());
        // 46 twice, then 47 fails once (the count stays above 1) and is skipped at once.
        QCOMPARE(rig.dlms.request_ids(), (QList<int>{46, 46, 47}));
        const auto boxes = MessageBoxes::shown();
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes.at(0).title, QStringLiteral("Ошибка запроса к ПУ"));
        QVERIFY(boxes.at(0).text.startsWith(QStringLiteral("Error: scripted error\nКод ошибки: 3\nOBIS: ")));
    }

    void missing_answers_reconnect_then_disconnect()
    {
        Rig rig;
        rig.meter({7, 5});
        QSignalSpy reconnect(&rig.tab, &widget_meter_settings::signal_reconnect);
        QSignalSpy drop(&rig.tab, &widget_meter_settings::signal_timer_disconnect_start);
        QVERIFY(reconnect.isValid() && drop.isValid());
        rig.dlms.script(max_current, {S::missing(), S::missing()});
        rig.tab.write_max_current();
        QTRY_COMPARE(reconnect.count(), 1);
        QCOMPARE(drop.count(), 0);
        // The tab restarts on the new association with the pending write; missed again, it gives up.
        rig.tab.slot_start_requesting_meter_settings();
        QTRY_COMPARE(drop.count(), 1);
        QCOMPARE(drop.at(0).at(0).toInt(), 100);
        QCOMPARE(reconnect.count(), 1);
        QCOMPARE(rig.writes().size(), 2);
        QVERIFY(!rig.locks.last().at(0).toBool());
        // A report while nothing is in flight changes nothing.
        rig.tab.no_answer_from_meter();
        QCOMPARE(drop.count(), 1);
    }

    void empty_vendor_answer_reconnects_unless_disconnected_data()
    {
        QTest::addColumn<bool>("disconnect");
        QTest::addColumn<int>("reconnects");
        QTest::newRow("connected") << false << 1;
        // The meter is disconnected while the tab waits after the empty answer: the wait ends quietly.
        QTest::newRow("disconnected meanwhile") << true << 0;
    }
    void empty_vendor_answer_reconnects_unless_disconnected()
    {
        QFETCH(bool, disconnect);
        QFETCH(int, reconnects);
        Rig rig;
        rig.meter({7, 5});
        QSignalSpy reconnect(&rig.tab, &widget_meter_settings::signal_reconnect);
        QVERIFY(reconnect.isValid());
        rig.dlms.script(request_tervo5, S::empty_vendor());
        InEmptyAnswerWait meanwhile(rig, [&rig, disconnect] {
            if (disconnect)
                rig.tab.slot_disconnect();
        });
        rig.tab.time_correction_page()->read_time_correction();
        QTRY_VERIFY_WITH_TIMEOUT(meanwhile.ran, long_wait_ms);
        // The tab's wait began before the step ran: a timer of twice its length started now fires after it.
        QVERIFY(outlast_timer(empty_answer_wait_ms));
        QCOMPARE(reconnect.count(), reconnects);
    }

    // ---- Tervo5 writes ----

    // The meter refuses the first of two display lists (F5): the second is not sent, the engineer is told which
    // write was refused, and the progress does not show a finished write.
    void refusal_drops_the_remaining_writes()
    {
        Rig rig;
        rig.meter({8, 0}, METER_TYPE_3PH);
        rig.tab.display_page()->set_auto_data3f({QStringLiteral("0.0.96.1.0.255"), QStringLiteral("1.0.1.8.0.255")});
        rig.tab.display_page()->set_manual_data3f({QStringLiteral("0.0.0.9.1.255"), QStringLiteral("0.0.0.9.2.255")});
        rig.dlms.script(request_tervo5, S::vendor(hex("F5")));
        rig.tab.write_display_all();
        QVERIFY(rig.wait_end());
        QVERIFY(run_queued_chain()); // what is on its way has come
        QCOMPARE(rig.vendor_commands(), QList<QByteArray>{hex("EF 1B 10 E0 88 81")});
        QVERIFY(rig.tab.tervo5_writes().empty());
        QVERIFY(!rig.tab.transmitt());
        QVERIFY(!rig.progress_values().contains(100));
        QVERIFY(rig.tab.progress() != 100);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Ошибка запроса к ПУ"));
        QCOMPARE(MessageBoxes::shown().at(0).text,
                 QStringLiteral("Счётчик не принял запись: список дисплея «автопереключение»."));
    }

    void both_display_lists_are_written_in_turn()
    {
        Rig rig;
        rig.meter({8, 0}, METER_TYPE_3PH);
        rig.tab.display_page()->set_auto_data3f({QStringLiteral("0.0.96.1.0.255"), QStringLiteral("1.0.1.8.0.255")});
        rig.tab.display_page()->set_manual_data3f({QStringLiteral("0.0.0.9.1.255"), QStringLiteral("0.0.0.9.2.255")});
        rig.dlms.script(request_tervo5, {S::vendor(hex("EF 1B 10 E0")), S::vendor(hex("EF 1C 02 80 91 80 92"))});
        rig.tab.write_display_all();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.vendor_commands(), (QList<QByteArray>{hex("EF 1B 10 E0 88 81"), hex("EF 1C 02 80 91 80 92")}));
        // The boxes show the lists of the meter's answers.
        QCOMPARE(int(rig.tab.display_page()->get_auto_data3f().size()), 1);
        QCOMPARE(int(rig.tab.display_page()->get_manual_data_obis_date_time3f().size()), 2);
    }

    void short_display_lists_are_refused()
    {
        Rig rig;
        rig.meter({8, 0}, METER_TYPE_3PH);
        rig.tab.display_page()->set_auto_data3f({QStringLiteral("0.0.96.1.0.255")});
        rig.tab.write_display_auto_3f();
        rig.tab.write_display_all();
        QVERIFY(run_queued_chain()); // what is on its way has come
        QVERIFY(rig.dlms.requests.isEmpty());
        const auto boxes = MessageBoxes::shown();
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(0).title, QStringLiteral("Ошибка числа параметров"));
        QCOMPARE(boxes.at(0).text, QStringLiteral("Должно быть не менее 2 параметров"));
        QCOMPARE(boxes.at(1).text, QStringLiteral("Должно быть не менее 2 параметров для дисплея авто и вручную"));
    }

    void display_page_read_ticks_the_boxes()
    {
        Rig rig;
        rig.meter({8, 0}, METER_TYPE_3PH);
        // A preset holding exactly the lists the meter answers is marked once the read ends.
        QTemporaryDir presets;
        QVERIFY(presets.isValid());
        MainWidgetDisplayDataWgt &d = *rig.tab.display_page();
        d.presets()->set_presets_folder(presets.path());
        TypedDisplayPresetData preset;
        preset.insert(METER_TYPE_3PH,
                      {{"auto", QList<QVariant>{"0.0.96.1.0.255", "1.0.1.8.0.255"}},
                       {"manual", QList<QVariant>{"0.0.96.1.0.255", "0.0.0.2.1.255", "0.0.0.9.1.255"}}});
        QFile file(presets.filePath("3ph_read.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(DisplayPresetsWgt::preset_document(preset).toByteArray(1));
        file.close();
        d.set_current_meter_type(METER_TYPE_3PH);
        QCOMPARE(d.presets()->preset_list()->count(), 1);
        QVERIFY(!d.presets()->preset_list()->item(0)->font().bold());
        rig.dlms.script(request_tervo5,
                        {S::vendor(hex("EF 1B 10 E0 88 81")), S::vendor(hex("EF 1C 02 E0 10 80 21 01 80 91 00"))});
        rig.choose(SETTINGS_DISPLAY_DATA);
        QVERIFY(rig.wait_end());
        QCOMPARE(int(d.get_auto_data3f().size()), 2);
        QCOMPARE(int(d.get_manual_data_obis_info3f().size()), 2);
        QCOMPARE(int(d.get_manual_data_obis_date_time3f().size()), 1);
        QVERIFY(d.presets()->preset_list()->item(0)->font().bold());
    }

    void correction_written_and_shown_as_answered()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.tab.set_using_service_password(true);
        rig.tab.time_correction_page()->set_time_correction(-60000);
        rig.dlms.script(request_tervo5, S::vendor(hex("EF 0C 10 27 00 00")));
        rig.tab.write_time_correction();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.vendor_commands(), QList<QByteArray>{hex("EF 0C A0 15 FF FF")});
        QCOMPARE(rig.tab.time_correction_page()->get_time_correction(), 10000);
    }

    void a_foreign_meter_sends_no_vendor_command()
    {
        Rig rig;
        rig.meter({7, 5}, METER_TYPE_3PH, BUILD_TYPE_2, false);
        rig.tab.read_time_correction();
        rig.tab.write_time_correction();
        rig.tab.read_LED_outputs_params();
        rig.tab.send_writing_impulse_data_outputs(hex("EF 17 00 00 00 00 00 00"));
        rig.choose(SETTINGS_TIME_CORRECTION);
        QVERIFY(rig.wait_end());
        QVERIFY(run_queued_chain()); // what is on its way has come
        QVERIFY(rig.dlms.requests.isEmpty());
    }

    void billing_day_read_and_written()
    {
        Rig rig;
        rig.meter({5, 6});
        rig.dlms.script(request_tervo5,
                        {S::vendor(hex("ED 8F 00 04 06 00 01 51 80")), S::vendor(hex("ED 8F 00 04 06 00 24 DB F0"))});
        rig.tab.read_calculate_date_time();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.tab.billing_day_page()->get_calculation_date_time(), 86400u);
        rig.tab.billing_day_page()->set_calculation_date_time(27 * 86400 + 23 * 3600);
        rig.tab.write_calculate_date_time();
        QVERIFY(rig.wait_end(2));
        QCOMPARE(rig.vendor_commands().last(), hex("ED 8F 00 04 06 00 24 DB F0"));
        QCOMPARE(rig.tab.billing_day_page()->get_calculation_date_time(), uint(27 * 86400 + 23 * 3600));
        QVERIFY(rig.tab.billing_day_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->isEnabled());
    }

    void billing_day_controls_follow_the_version()
    {
        Rig rig;
        rig.meter({5, 5});
        rig.dlms.script(request_tervo5, S::vendor(hex("ED 8F 00 04 06 00 00 00 00")));
        rig.tab.read_calculate_date_time();
        QVERIFY(rig.wait_end());
        QVERIFY(!rig.tab.billing_day_page()->findChild<QPushButton *>(QStringLiteral("btn_read"))->isEnabled());
        QVERIFY(!rig.tab.billing_day_page()->findChild<QPushButton *>(QStringLiteral("btn_write"))->isEnabled());
    }

    void unknown_answer_ends_the_exchange()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.dlms.script(request_tervo5, S::vendor(hex("EF 99 01")));
        rig.tab.read_LED_outputs_params();
        QVERIFY(rig.wait_end());
        QVERIFY(!rig.tab.transmitt());
        QVERIFY(rig.tab.read_queue().empty());
    }

    void event_filter_read_and_written()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.dlms.script(request_tervo5, {S::vendor(hex("EF 12 05 04")), S::vendor(hex("EF 12 FF 03"))});
        rig.choose(SETTINGS_SEND_EVENTS_FILTER);
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.vendor_commands(), QList<QByteArray>{hex("EF 12")});
        rig.tab.write_send_events_filter();
        QVERIFY(rig.wait_end(2));
        QCOMPARE(rig.vendor_commands().last(), hex("EF 12 05 04"));
    }

    // ---- DLMS writes ----

    void clock_written_with_its_seconds()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.tab.date_time_page()->set_date_time(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
        rig.tab.write_meter_date_time_spodes();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().size(), 1);
        QCOMPARE(rig.writes().at(0).id, int(meter_system_time));
        QCOMPARE(rig.writes().at(0).value.toByteArray(), hex("07 E8 03 0F FF 0A 1E 2D FF 80 00 00"));
    }

    // "Записать системную дату и время" sets the meter to the computer's clock, seconds included.
    void system_time_written_with_its_seconds()
    {
        Rig rig;
        rig.meter({7, 5});
        // A second away from a minute's turn, so the seconds written can be told from 0.
        QVERIFY(QTest::qWaitFor(
            [] {
                const int second = QTime::currentTime().second();
                return second >= 2 && second <= 57;
            },
            5000));
        auto *button = rig.tab.date_time_page()->findChild<QPushButton *>("btn_write_system");
        QVERIFY(button);
        button->setEnabled(true);
        button->click();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().size(), 1);
        const QByteArray written = rig.writes().at(0).value.toByteArray();
        const QDateTime shown = rig.tab.date_time_page()->get_date_time();
        QCOMPARE(get_date_time_from_raw_byte_array(written), shown.addMSecs(-shown.time().msec()));
        QVERIFY(uint8_t(written.at(7)) != 0);
    }

    void clock_page_decodes_its_answers()
    {
        Rig rig;
        rig.meter({7, 6});
        rig.dlms.script(meter_system_time, S::value(hex("07 E8 03 0F FF 0A 1E 2D FF 80 00 00")));
        rig.dlms.script(meter_time_zone, S::value(180));
        rig.dlms.script(meter_summer_time_enabled, S::value(true));
        rig.choose(SETTINGS_DATE_TIME);
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.dlms.request_ids(), (QList<int>{7, 64, 8}));
        QCOMPARE(rig.tab.date_time_page()->get_date_time(), QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
        QCOMPARE(int(rig.tab.date_time_page()->get_time_zone()), 180);
        QVERIFY(rig.tab.date_time_page()->get_enable_summer_time());
    }

    void a_failed_write_is_dropped_and_the_next_sent()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.dlms.script(coeff_transform_i, S::error(DLMS_ERROR_CODE(3)));
        rig.tab.write_coeffs_transform();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().size(), 2);
        QCOMPARE(rig.writes().at(1).id, int(coeff_transform_u));
        QCOMPARE(rig.writes().at(1).value.userType(), int(QMetaType::UShort));
        QCOMPARE(MessageBoxes::shown().size(), 1);
    }

    void refused_interval_write_keeps_the_archive_label()
    {
        Rig rig;
        rig.meter({7, 5});
        QSignalSpy interval(&rig.tab, &widget_meter_settings::signal_interval_power_profile_changed);
        QVERIFY(interval.isValid());
        rig.dlms.script(power_profile_interval, S::error(DLMS_ERROR_CODE(3)));
        rig.tab.power_profile_page()->set_time_power_profile(15);
        rig.tab.write_power_profile_settings();
        QVERIFY(rig.wait_end());
        QCOMPARE(interval.count(), 0);
        rig.tab.write_power_profile_settings();
        QVERIFY(rig.wait_end(2));
        QCOMPARE(rig.writes().last().value.toUInt(), 900u);
        QCOMPARE(interval.count(), 1);
        QCOMPARE(interval.at(0).at(0).toInt(), 15);
    }

    void tamper_reset_objects_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("object");
        QTest::newRow("7.8") << 8 << int(mag_fields_time_last_event);
        QTest::newRow("7.9") << 9 << int(mag_fields_time_last_event_reset79);
    }
    void tamper_reset_objects()
    {
        QFETCH(int, minor);
        QFETCH(int, object);
        Rig rig;
        rig.meter({7, int16_t(minor)});
        rig.tab.intervention_counters_page()->set_MagFieldsTimeLastEvent(1700000000);
        rig.tab.reset_counter_mag_fields();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().at(0).id, object);
        QCOMPARE(int(rig.writes().at(0).type), int(REQUEST_METHOD));
        QCOMPARE(rig.writes().at(0).method, 1);
        QVERIFY(rig.tab.intervention_counters_page()
                    ->text(InterventionCounterWgt::MagFields, InterventionCounterWgt::TimeLastEvent)
                    .isEmpty());
    }

    void failed_tamper_reset_leaves_no_mark()
    {
        Rig rig;
        rig.meter({8, 0});
        auto *page = rig.tab.intervention_counters_page();
        page->set_MeterBoxTimeLastEvent(1700000000);
        rig.dlms.script(meter_box_time_last_event_reset79, S::error(DLMS_ERROR_CODE(3)));
        rig.tab.reset_counter_opening_meter_box();
        QVERIFY(rig.wait_end());
        rig.tab.reset_counter_radio_freq_fileds();
        QVERIFY(rig.wait_end(2));
        QCOMPARE(rig.writes().last().id, int(radio_freq_fields_time_last_event_reset));
        QVERIFY(!page->text(InterventionCounterWgt::MeterBox, InterventionCounterWgt::TimeLastEvent).isEmpty());
    }

    void threshold_write_waits_for_the_meters_factor()
    {
        Rig rig;
        rig.meter({7, 8});
        auto *page = rig.tab.quality_page();
        rig.dlms.script(threshold_fixing_overvoltage_scaler, S::value(0.1));
        page->findChild<QDoubleSpinBox *>(QStringLiteral("overvoltage"))->setValue(253);
        rig.tab.write_ThresholdFixingOvervoltage();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.dlms.requests.at(0).id, int(threshold_fixing_overvoltage_scaler));
        QCOMPARE(int(rig.dlms.requests.at(0).type), int(REQUEST_READ));
        QCOMPARE(rig.writes().size(), 1);
        QCOMPARE(rig.writes().at(0).id, int(threshold_fixing_overvoltage));
        QCOMPARE(rig.writes().at(0).value.userType(), int(QMetaType::Short));
        QCOMPARE(rig.writes().at(0).value.toInt(), 2530);
        // On disconnect the factor is forgotten: the next write reads it again.
        rig.tab.slot_disconnect();
        QVERIFY(!page->scaler_known(ElectricityQualityIndicatorsWidget::Scaler::Overvoltage));
    }

    void quality_thresholds_shown_in_volts()
    {
        Rig rig;
        rig.meter({7, 8});
        // The DLMS client hands the engineering value once it knows the scaler: 2530 with scaler -1 is 253 V.
        rig.dlms.script(threshold_fixing_overvoltage_scaler, S::value(0.1));
        rig.dlms.script(threshold_fixing_overvoltage, S::value(253.0));
        rig.dlms.script(matched_voltage, S::value(23000));
        rig.choose(SETTINGS_ELECTRICITY_QUALITY);
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.tab.quality_page()->findChild<QDoubleSpinBox *>(QStringLiteral("overvoltage"))->value(), 253.0);
        QCOMPARE(rig.tab.quality_page()->get_matched_voltage(), ushort(230));
    }

    void spodes_write_then_reboot()
    {
        Rig rig;
        rig.meter({7, 8});
        QSignalSpy disconnect(&rig.tab, &widget_meter_settings::signal_disconnect);
        QVERIFY(disconnect.isValid());
        rig.tab.spodes_page()->set_attepts_count(3);
        rig.tab.spodes_page()->set_ban_time(600);
        rig.dlms.script(request_tervo5, {S::vendor(hex("EF 53 03 00 00 02 58")), S::vendor(hex("EF 50 00 05"))});
        rig.tab.write_spodes_params();
        QTRY_COMPARE_WITH_TIMEOUT(disconnect.count(), 1, 60000);
        QCOMPARE(rig.writes().size(), 2);
        QCOMPARE(rig.writes().at(0).id, int(request_rs485_baudrate));
        QCOMPARE(rig.writes().at(0).value.userType(), int(QMetaType::SChar));
        QCOMPARE(rig.writes().at(1).id, int(request_spodes_address));
        const QList<QByteArray> cmds = rig.vendor_commands();
        QCOMPARE(cmds.size(), 3);
        QCOMPARE(cmds.at(0), hex("EF 53 03 00 00 02 58"));
        QCOMPARE(cmds.at(1).left(2), hex("EF 50"));
        QCOMPARE(cmds.at(2), firmware_command_bytes(FW_CMD_REBOOT));
        QVERIFY(rig.tab.is_rebooting_meter());
    }

    // The meter refuses the login-attempts command after taking the RS-485 parameters: the refusal is shown, the
    // relaying command is not sent, and the reboot that applies the parameters taken still follows.
    void spodes_write_refused_in_part_still_reboots()
    {
        Rig rig;
        rig.meter({7, 8});
        QSignalSpy disconnect(&rig.tab, &widget_meter_settings::signal_disconnect);
        QVERIFY(disconnect.isValid());
        rig.dlms.script(request_tervo5, S::vendor(hex("F5")));
        rig.tab.write_spodes_params();
        QTRY_COMPARE_WITH_TIMEOUT(disconnect.count(), 1, 60000);
        QCOMPARE(rig.writes().size(), 2);
        const QList<QByteArray> cmds = rig.vendor_commands();
        QCOMPARE(cmds.size(), 2);
        QCOMPARE(cmds.at(0).left(2), hex("EF 53"));
        QCOMPARE(cmds.at(1), firmware_command_bytes(FW_CMD_REBOOT));
        // The refusal, then the restart that still takes the parameters written before it.
        QCOMPARE(MessageBoxes::shown().size(), 2);
        QCOMPARE(MessageBoxes::shown().at(0).text,
                 QStringLiteral("Счётчик не принял запись: число попыток входа и время блокировки."));
        QCOMPARE(MessageBoxes::shown().at(1).kind, MessageBoxes::Kind::Information);
        QCOMPARE(MessageBoxes::shown().at(1).title, QStringLiteral("Параметры СПОДЭС"));
    }

    void push_destination_must_be_an_ipv4_address()
    {
        Rig rig;
        rig.meter({8, 0});
        rig.tab.push_page()->push1_set_ip(u"300.1.1.1");
        rig.tab.write_push_settings();
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(rig.writes().isEmpty());
        rig.tab.push_page()->push1_set_ip(u"192.168.1.10");
        rig.tab.push_page()->push1_set_port(4059);
        rig.tab.write_push_settings();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().size(), 1);
        const QList<QVariant> items = rig.writes().at(0).value.toMap().value(QStringLiteral("structure")).toList();
        QCOMPARE(items.at(1).toByteArray(), QByteArray("192.168.1.10:4059"));
    }

    void key_transfer_checks_and_clears_the_keys()
    {
        Rig rig;
        rig.meter({8, 0});
        auto *page = rig.tab.security_page();
        auto *current = page->findChild<QLineEdit *>(QStringLiteral("kek_for_encrypt"));
        auto *block = page->findChild<QLineEdit *>(QStringLiteral("block_cipher_key"));
        QCOMPARE(current->echoMode(), QLineEdit::PasswordEchoOnEdit);
        current->setText(QStringLiteral("000102030405060708090A0B0C0D0E0F"));
        rig.tab.write_security_setup_keys();
        QCOMPARE(MessageBoxes::shown().last().text, QStringLiteral("Не задано ни одного ключа для записи."));
        block->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF0"));
        rig.tab.write_security_setup_keys();
        QCOMPARE(MessageBoxes::shown().last().text, QStringLiteral("Размер ключа должен быть равен 16 байт."));
        QVERIFY(rig.writes().isEmpty());
        block->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
        rig.tab.write_security_setup_keys();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.writes().size(), 1);
        QCOMPARE(rig.writes().at(0).id, int(write_authentication_key));
        QCOMPARE(rig.writes().at(0).method, 2);
        const QVariantMap keys = rig.writes().at(0).value.toMap();
        QCOMPARE(keys.keys(), (QStringList{"block_cipher_key", "kek_for_encrypt"}));
        QVERIFY(current->text().isEmpty());
        QVERIFY(block->text().isEmpty());
    }

    // ---- the NB-Fi antenna chooser ----

    void antenna_chooser_rule_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<unsigned>("client");
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("allowed");
        // Firmware 5.x: the minor number decides on a radio link.
        QTest::newRow("three-phase, 48, service, TCP") << int(METER_TYPE_3PH) << 48u << true << int(TCP) << 7 << true;
        QTest::newRow("single-phase") << int(METER_TYPE_1PH) << 48u << true << int(TCP) << 7 << false;
        QTest::newRow("type unknown") << int(METER_TYPE_UNKNOWN) << 48u << true << int(TCP) << 7 << false;
        QTest::newRow("client 16") << int(METER_TYPE_3PH) << 16u << true << int(TCP) << 7 << false;
        QTest::newRow("client 32") << int(METER_TYPE_3PH) << 32u << true << int(TCP) << 7 << false;
        QTest::newRow("no service code") << int(METER_TYPE_3PH) << 48u << false << int(TCP) << 7 << false;
        QTest::newRow("optical, 5.7") << int(METER_TYPE_3PH) << 48u << true << int(OPTICAL_PORT) << 7 << true;
        for (int link :
             {int(NBFIV4_TYPE2), int(NBFIV4_TYPE2_GROUP), int(NBFIV4_TYPE1), int(NBFI_SERVER), int(NBFIV5)}) {
            QTest::addRow("radio link %d, 5.7", link) << int(METER_TYPE_3PH) << 48u << true << link << 7 << false;
            QTest::addRow("radio link %d, 5.8", link) << int(METER_TYPE_3PH) << 48u << true << link << 8 << true;
        }
    }
    void antenna_chooser_rule()
    {
        QFETCH(int, type);
        QFETCH(unsigned, client);
        QFETCH(bool, service);
        QFETCH(int, link);
        QFETCH(int, minor);
        QFETCH(bool, allowed);
        const Version_Communication_Soft version{5, int16_t(minor)};
        QCOMPARE(widget_meter_settings::antenna_chooser_allowed(Meter_type(type), client, service,
                                                                CONNECTION_TYPE(link), version),
                 allowed);
        // The tab applies it at the end of every exchange, whatever the client.
        Rig rig;
        rig.tab.set_connection_type(CONNECTION_TYPE(link));
        rig.tab.set_client_addr(client);
        rig.tab.set_using_service_password(service);
        rig.tab.type_phase_meter_determined(Meter_type(type));
        rig.tab.set_version_communication_soft(version);
        rig.choose(SETTINGS_CHANGE_PASSWORDS);
        rig.tab.slot_start_requesting_meter_settings();
        QVERIFY(rig.wait_end());
        auto *chooser = rig.tab.nbfi_page()->findChild<QSlider *>("sldAntenna");
        auto *write = rig.tab.nbfi_page()->findChild<QPushButton *>("btnWriteAntenna");
        QVERIFY(chooser && write);
        QCOMPARE(chooser->isEnabled(), allowed);
        QCOMPARE(write->isEnabled(), allowed);
    }

    // ---- empty answers, reconnects and the answer time ----

    // An older meter answers a command it lacks with nothing, every time: the tab reconnects once, and at the
    // second empty answer to that request skips it and reads the rest of the page.
    void a_request_answered_empty_twice_is_skipped()
    {
        Rig rig;
        rig.meter({6, 9});
        QSignalSpy reconnect(&rig.tab, &widget_meter_settings::signal_reconnect);
        restart_on_reconnect(rig);
        // Load control: 79, 80 by DLMS, the limiter's 3, 6 and 7 by Tervo5, then the relay counter. Attribute 6 is
        // answered empty.
        for (int round = 0; round < 2; ++round) {
            rig.dlms.script(request_tervo5, S::vendor(hex("ED 91 00 03 12 03 E8")));
            rig.dlms.script(request_tervo5, S::empty_vendor());
        }
        rig.dlms.script(request_tervo5, S::vendor(hex("ED 91 00 07 12 00 B4")));
        rig.choose(SETTINGS_CONTROL_POWER);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dlms.request_ids().contains(relay_operation_counter) && !rig.tab.transmitt(),
                                 60000);
        QVERIFY(!rig.locks.last().at(0).toBool());
        // No reconnect follows the end of the exchange: a wait after an empty answer started before now, and the
        // restart after a reconnect, would have run out.
        QVERIFY(outlast_timer(empty_answer_wait_ms));
        QCOMPARE(reconnect.count(), 1);
        const QList<int> page{relay_control_state, relay_control_mode, request_tervo5, request_tervo5};
        const QList<int> rest{request_tervo5, relay_operation_counter};
        QCOMPARE(rig.dlms.request_ids(), page + page + rest);
        QCOMPARE(rig.tab.control_power_page()->get_max_power(), 1000);
        QCOMPARE(rig.tab.control_power_page()->get_time_for_enable(), 180);
    }

    // A meter lacking several commands of a page: each costs one reconnect, and once skipped it stays skipped while
    // the page is read again on the new association, so the read ends after as many reconnects as commands (not
    // one more reconnect for every combination of them).
    void commands_answered_empty_cost_one_reconnect_each()
    {
        Rig rig;
        rig.meter({6, 9});
        QSignalSpy reconnect(&rig.tab, &widget_meter_settings::signal_reconnect);
        restart_on_reconnect(rig);
        // Load control: 79, 80 by DLMS, the limiter's 3, 6 and 7 by Tervo5 (all three answered empty, the default),
        // then the relay counter.
        rig.choose(SETTINGS_CONTROL_POWER);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dlms.request_ids().contains(relay_operation_counter) && !rig.tab.transmitt(),
                                 60000);
        QVERIFY(!rig.locks.last().at(0).toBool());
        QVERIFY(outlast_timer(empty_answer_wait_ms)); // no reconnect follows the end of the exchange
        QCOMPARE(reconnect.count(), 3);
        const QList<int> dlms{relay_control_state, relay_control_mode};
        const QList<int> vendor{request_tervo5};
        QCOMPARE(rig.dlms.request_ids(), dlms + vendor + dlms + vendor + vendor + dlms + vendor + vendor + vendor +
                                             dlms + vendor + vendor + vendor + QList<int>{relay_operation_counter});
    }

    // A page chosen while the tab waits after an empty answer is only shown: it is read when the tab starts again
    // on the new association, so one reconnect is asked for, not two at once.
    void a_page_chosen_during_the_wait_starts_no_second_reconnect()
    {
        Rig rig;
        rig.meter({7, 5});
        QSignalSpy reconnect(&rig.tab, &widget_meter_settings::signal_reconnect);
        int sent_at_reconnect = -1;
        connect(&rig.tab, &widget_meter_settings::signal_reconnect, this,
                [&] { sent_at_reconnect = rig.dlms.requests.size(); });
        restart_on_reconnect(rig);
        // The engineer chooses another page while the tab waits after the empty answer.
        InEmptyAnswerWait meanwhile(rig, [&rig] { rig.choose(SETTINGS_TIME_CORRECTION); });
        rig.dlms.script(request_tervo5, S::empty_vendor()); // the event filter
        rig.dlms.script(request_tervo5, S::vendor(hex("EF 0C 10 00 00 00")));
        rig.choose(SETTINGS_SEND_EVENTS_FILTER);
        QTRY_VERIFY_WITH_TIMEOUT(rig.tab.time_correction_page()->get_time_correction() == 16 && !rig.tab.transmitt(),
                                 long_wait_ms);
        QVERIFY(meanwhile.ran);
        QCOMPARE(sent_at_reconnect, 1);
        QCOMPARE(reconnect.count(), 1);
        QCOMPARE(rig.vendor_commands(), (QList<QByteArray>{hex("EF 12"), hex("EF 0C")}));
        QVERIFY(!rig.locks.last().at(0).toBool());
    }

    // A request that gets no answer, no error and no missing-answer report ends the exchange after the answer
    // time: a message, the tabs given back, and nothing is taken for the request later.
    void an_unanswered_request_ends_the_exchange()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.tab.set_answer_time_ms(300);
        // The answers stop reaching the tab.
        QObject::disconnect(&rig.dlms, nullptr, &rig.tab, nullptr);
        // The answer time given ends the exchange: before a timer of three answer times, started with the choice.
        EndsWithin answer_time(300, 3.0, [&rig] {
            for (const QList<QVariant> &lock : rig.locks)
                if (!lock.at(0).toBool())
                    return true; // the tabs given back
            return false;
        });
        rig.choose(SETTINGS_TIME_CORRECTION);
        QVERIFY(rig.tab.transmitt());
        QVERIFY2(answer_time.wait(long_wait_ms), qPrintable(answer_time.report()));
        QVERIFY(rig.wait_end(1, long_wait_ms));
        QVERIFY(!rig.tab.transmitt());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Ошибка запроса к ПУ"));
        QVERIFY(rig.tab.read_queue().empty());
        // The answer owed to the request given up is dropped.
        rig.tab.data_from_meter_recieved(QVariant(hex("EF 0C 10 00 00 00")));
        QCOMPARE(rig.tab.time_correction_page()->get_time_correction(), 0);
    }

    // With clients 16 and 32 no write control of any page is enabled after a page has been read; the read buttons
    // are. (The walker-side table covers every page's own controls; this checks the buttons of the whole stack.)
    void low_clients_get_no_write_control_data()
    {
        QTest::addColumn<unsigned>("client");
        QTest::newRow("16") << 16u;
        QTest::newRow("32") << 32u;
    }
    void low_clients_get_no_write_control()
    {
        QFETCH(unsigned, client);
        Rig rig;
        rig.meter({8, 0});
        rig.tab.set_client_addr(client);
        rig.tab.set_using_service_password(true);
        rig.tab.set_version_spodes({1, 0});
        // Every vendor command is refused (F5), which ends or advances the read; DLMS reads answer 0.
        for (int i = 0; i < 400; ++i)
            rig.dlms.script(request_tervo5, S::vendor(hex("F5")));
        // Page 0 is shown already: it is read last.
        for (int i = 1; i <= SETTINGS_COUNT; ++i) {
            const int type = i % SETTINGS_COUNT;
            rig.locks.clear();
            rig.choose(SettingsType(type));
            QVERIFY2(rig.wait_end(), qPrintable(umapSettingsNames().at(type)));
            QTRY_VERIFY(!rig.tab.transmitt());
            for (QAbstractButton *b : rig.tab.page_stack()->findChildren<QAbstractButton *>()) {
                // The display, module and NB-Fi radio pages enable their own controls (checked with those pages).
                const QWidget *others[] = {rig.tab.display_page(), rig.tab.modules_page(), rig.tab.nbfi_page()};
                if (std::any_of(std::begin(others), std::end(others),
                                [b](const QWidget *w) { return w->isAncestorOf(b); }))
                    continue;
                if (!b->isEnabled() || b->isHidden() || qobject_cast<QRadioButton *>(b) || qobject_cast<QCheckBox *>(b))
                    continue;
                // Buttons that send something to the meter: writes, relay switches, resets, reboot, push.
                static const QStringList sending{"Записать", "Отключить", "Включить", "Разрешить", "Сброс",
                                                 "Перезагруз", "Послать", "Передать"};
                bool sends = false;
                for (const QString &start : sending)
                    sends = sends || b->text().startsWith(start, Qt::CaseInsensitive);
                QVERIFY2(!sends,
                         qPrintable(umapSettingsNames().at(type) + QLatin1Char(' ') + b->objectName() +
                                    QLatin1Char(' ') + b->text()));
            }
        }
    }

    void disconnect_resets_the_tab()
    {
        Rig rig;
        rig.meter({8, 0});
        rig.choose(SETTINGS_PASSPORT_DATA);
        QVERIFY(rig.wait_end());
        rig.tab.slot_disconnect();
        QCOMPARE(rig.tab.page_list()->currentRow(), 0);
        QVERIFY(!rig.tab.reboot_page()->isEnabled());
        QCOMPARE(rig.tab.spodes_page()->calc_address(), 16u);
        QVERIFY(rig.tab.read_queue().empty());
    }

    void a_pending_write_goes_first_after_a_reconnect()
    {
        Rig rig;
        rig.meter({7, 5});
        rig.tab.set_using_service_password(true);
        rig.dlms.script(request_tervo5, {S::missing(), S::vendor(hex("EF 0C 00 00 00 00"))});
        rig.tab.write_time_correction();
        QTRY_VERIFY(!rig.tab.transmitt());
        QCOMPARE(int(rig.tab.tervo5_writes().size()), 1);
        rig.tab.slot_start_requesting_meter_settings();
        QVERIFY(rig.wait_end());
        QCOMPARE(rig.vendor_commands().size(), 2);
        QCOMPARE(rig.vendor_commands().at(1).left(2), hex("EF 0C"));
        QVERIFY(rig.tab.tervo5_writes().empty());
    }
};

} // namespace tst_meter_settings_tab

KESTOR_TEST_MAIN(tst_meter_settings_tab::TestMeterSettingsTab)
#include "tst_meter_settings_tab.moc"
