// The load-relay page: captions and controls by firmware version, the power-limiter commands, the timer boxes, and
// the settings tab's exchange for the page on a scripted DLMS client (switching on over the modem link, the answers
// of the limiter and of the relay-position circuit, the terminal-block rule).

#include "control/scheduler_wgt.h"
#include "control/schedulers_wgt.h"
#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "settings/settings_tab_slots.h"
#include "settings/settings_type.h"
#include "settings/widget_meter_settings.h"
#include "support/timer_steps.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace tst_relay_page {

using S = ScriptedDlmsClient;

namespace {

// Spaces are dropped before decoding, so a command can be written in groups or in one run: hex("ED
// 91") and hex("ED91") both give the same two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The settings tab on the scripted client with a meter of the given version, high-level client.
struct TabRig
{
    // Declared first because the members below depend on it: tab and dlms are references into the
    // kit, and locks attaches to tab. Members are initialised in the order of declaration, so
    // moving this line down would bind them to an object not yet built.
    PageRig<widget_meter_settings> kit{tab_slots()};
    widget_meter_settings &tab = kit.page;
    S &dlms = kit.dlms;
    // Each entry is one signal_disable_tab_kn. An entry with false is what wait_end() takes as the
    // end of an exchange, so this list has to be emptied before the action that is waited for.
    QSignalSpy locks{&tab, &widget_meter_settings::signal_disable_tab_kn};

    // Leaves the tab already started and idle, with both logs empty, so a test sees just the
    // traffic it causes. The connection type, client and versions are set before the start.
    // Without further arguments the rig is a client 48 on SPODES 1.0. A start that does not end
    // within the wait aborts the whole program through qFatal, since no later check would mean
    // anything.
    TabRig(Version_Communication_Soft version, CONNECTION_TYPE link, Version_Communication_Soft spodes = {1, 0},
           unsigned client = 48)
    {
        MessageBoxes::clear();
        tab.set_connection_type(link);
        tab.set_client_addr(client);
        tab.set_meter_detected(true);
        tab.set_version_communication_soft(version);
        tab.set_version_spodes(spodes);
        // The tab is started once on the connection; its first answer ends the wait for the meter.
        dlms.script(request_tervo5, S::vendor(hex("EF17000064006400")));
        tab.slot_show_widget_pulse();
        tab.slot_start_requesting_meter_settings();
        if (!wait_end())
            qFatal("the settings tab did not start");
        // The start-up exchange has left its own requests here; left in place they would shift the
        // lists compared by ids() and commands().
        dlms.requests.clear();
        locks.clear();
    }
    Widget_Control_Power *page() const { return tab.control_power_page(); }
    // Chooses the page and waits for the end of its read.
    bool open_page()
    {
        // Must come before the row is chosen: a false left from an earlier exchange would make
        // wait_end() return at once, before the page is read.
        locks.clear();
        tab.page_list()->setCurrentRow(SETTINGS_CONTROL_POWER);
        return wait_end();
    }
    // Succeeds as soon as one recorded signal carries false, even one that came before the call,
    // and gives up with false after 5 seconds. It looks at the whole list and not just at the last
    // entry, so a tab that is locked again straight after its release still counts as ended.
    bool wait_end()
    {
        return QTest::qWaitFor(
            [&] {
                for (const auto &l : locks)
                    if (!l.at(0).toBool())
                        return true;
                return false;
            },
            5000);
    }
    // The ids of the logged requests in the order they were sent. Vendor commands appear here
    // under their id too, for example request_tervo5, so the list shows the full queue but not
    // which bytes were asked for.
    QList<int> ids() const
    {
        QList<int> out;
        for (const S::Request &r : dlms.requests)
            out << r.id;
        return out;
    }
    // Only the vendor requests, as bytes; reads and method calls by object are left out. Use it
    // where the content of a command matters, and ids() where the order of the whole queue does.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const S::Request &r : dlms.requests)
            if (r.vendor)
                out << r.command;
        return out;
    }
};

} // namespace

// Each test builds its own page or rig, so the tests can run alone or in another order. QtTest
// runs a test once for each row of the function with the same name and the ending _data.
class TestRelayPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test. Nothing here turns the automatic mode off
    // again, so it holds for the whole class.
    void initTestCase() { MessageBoxes::set_automatic(true); }

    // The rows sit on both sides of each change, and the features do not simply grow with the
    // version. 6.0 is above 5.8 and yet has the early captions again, and 5.13 has the extended
    // modes while 6.11 has not. A single "from this version on" comparison would therefore fail
    // some rows; each major version needs its own limit.
    void version_gates_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("early");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("counter");
        QTest::addColumn<bool>("chain");
        QTest::addColumn<QString>("state2");
        const QString off = QStringLiteral("Реле ОТКЛЮЧЕНО");
        const QString manual = QStringLiteral("Реле ОТКЛЮЧЕНО (разрешено ручное включение)");
        QTest::newRow("5.7 early") << 5 << 7 << true << false << false << false << off;
        QTest::newRow("5.8 late") << 5 << 8 << false << false << false << false << manual;
        QTest::newRow("5.13 extended") << 5 << 13 << false << true << false << false << manual;
        QTest::newRow("6.0 early again") << 6 << 0 << true << false << false << false << off;
        QTest::newRow("6.1 late") << 6 << 1 << false << false << false << false << manual;
        QTest::newRow("6.11 no extended") << 6 << 11 << false << false << true << false << manual;
        QTest::newRow("6.12 extended") << 6 << 12 << false << true << true << false << manual;
        QTest::newRow("7.7 no circuit") << 7 << 7 << false << true << true << false << manual;
        QTest::newRow("7.8 circuit") << 7 << 8 << false << true << true << true << manual;
    }
    void version_gates()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, early);
        QFETCH(bool, extended);
        QFETCH(bool, counter);
        QFETCH(bool, chain);
        QFETCH(QString, state2);
        Widget_Control_Power page;
        // The casts are needed: the version is filled from a braced list, where narrowing an int
        // variable to int16_t does not compile.
        page.set_meter_fw_version({int16_t(major), int16_t(minor)});
        QCOMPARE(page.mode_button_text(1),
                 early ? QStringLiteral("1 - Разрешено любое отключение, а также ручное включение")
                       : QStringLiteral("1 - Разрешено любое отключение, включение только ручное"));
        // Buttons 8 to 13 are the extended modes and appear or disappear together. The button
        // number is the meter's mode less 121, so 129 is button 8 and 134 is button 13, which is
        // the one whose caption is checked below.
        for (int id = 8; id < 14; ++id)
            QCOMPARE(page.mode_button_shown(id), extended);
        QCOMPARE(page.mode_button_text(13), QStringLiteral("134 - Полное отключение реле"));
        QCOMPARE(page.counter_shown(), counter);
        QCOMPARE(page.chain_relay_shown(), chain);
        page.set_relay_status(2);
        QCOMPARE(page.status_text(), state2);
        page.set_relay_status(5); // no such state: the label stays
        QCOMPARE(page.status_text(), state2);
    }

    // Follows one page through a series of modes, so the order of the steps matters: the caption
    // of the switch-on button depends on the version as well as on the mode, and is checked before
    // a version is set, then on 7.3 in modes 1 and 7.
    void modes_and_switch_on_caption()
    {
        Widget_Control_Power page;
        // A page that has been told nothing yet already stands on mode 7.
        QCOMPARE(page.get_relay_work_mode(), 7);
        QCOMPARE(page.enable_button_text(), QStringLiteral("Включить реле"));
        page.set_meter_fw_version({7, 3});
        page.set_work_mode(1);
        QCOMPARE(page.enable_button_text(), QStringLiteral("Разрешить включение"));
        page.set_work_mode(7);
        QCOMPARE(page.enable_button_text(), QStringLiteral("Включить"));
        // The extended modes are 129 to 134 on the meter.
        page.set_work_mode(130);
        QCOMPARE(page.get_relay_work_mode(), 9);
        QCOMPARE(page.description_text(), QStringLiteral("Подробнее см. СПОДЭС-3, гл 7.3.19"));
        // A mode with no button leaves none chosen (a write asks for one) and shows the note.
        page.set_work_mode(200);
        QCOMPARE(page.get_relay_work_mode(), -1);
        // isHidden() is used because the page itself is never shown: isVisible() would be false
        // for each of its children, whether or not the note had been switched on.
        QVERIFY(!page.findChild<QLabel *>("note_relay_mode")->isHidden());
        // Mode 0 allows no switching off. enable_buttons() gives the general permission and
        // enable_btns_control_relay() then applies the mode, so the button has to end up disabled
        // although the page as a whole was enabled.
        page.set_work_mode(0);
        page.enable_buttons(true);
        page.enable_btns_control_relay();
        QVERIFY(!page.findChild<QPushButton *>("btn_disable_relay")->isEnabled());
    }

    // The fourth byte of the command is the attribute and the last two are the value, high byte
    // first: 300 is 0x012C and goes out as 01 2C, 3600 is 0x0E10 and goes out as 0E 10. The row
    // with 65535 is the largest value two bytes can hold and shows that it is not cut or taken as
    // negative.
    void limiter_commands_data()
    {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("maximum power 300") << 3 << 300 << int(write_max_power) << hex("ED 91 00 03 12 01 2C");
        QTest::newRow("maximum power 65535") << 3 << 65535 << int(write_max_power) << hex("ED 91 00 03 12 FF FF");
        QTest::newRow("period 60") << 6 << 60 << int(write_period_calc_power) << hex("ED 91 00 06 12 00 3C");
        QTest::newRow("re-enable 3600") << 7 << 3600 << int(write_time_for_enable) << hex("ED 91 00 07 12 0E 10");
    }
    void limiter_commands()
    {
        QFETCH(int, attribute);
        QFETCH(int, value);
        QFETCH(int, id);
        QFETCH(QByteArray, command);
        Widget_Control_Power page;
        if (attribute == 3)
            page.set_max_power(value);
        else if (attribute == 6)
            page.set_period_calc_power(value);
        else
            page.set_time_for_enable(value);
        // The spy is attached after the value has been set, so the single signal expected below
        // can come only from the click.
        QSignalSpy spy(&page, &Widget_Control_Power::signal_write_data_);
        QVERIFY(spy.isValid());
        // The write buttons are named by attribute number, which lets one test body serve all the
        // rows; renaming a button in the form breaks the lookup here.
        page.findChild<QPushButton *>(QStringLiteral("btn_write_limiter_%1").arg(attribute))->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).value<Info_Requesting_Data>(), Info_Requesting_Data(id));
        QCOMPARE(spy.first().at(1).toByteArray(), command);
    }

    // Works first from the boxes to the records and then from answers back to the boxes. The same
    // boxes are used throughout, so later checks rest on what earlier steps left in them.
    void timer_boxes()
    {
        SchedulersWgt box;
        box.set_ver_comm_soft({7, 10});
        SchedulerWgt *first = box.box(0);
        first->setChecked(true);
        first->set_date_time_start(1704067200u);
        first->set_how_long(60);
        first->set_interval(3600);
        // An unticked box is not skipped: there are still four records, and the one of this box
        // carries action 0.
        box.box(2)->setChecked(false);
        const std::vector<SchedulerSettings> records = box.get_schedulers();
        QCOMPARE(records.size(), size_t(4));
        // After EF 51 come the timer number 00 and the action 02, then three four-byte values, low
        // byte first, unlike the limiter commands. The start 1704067200 is 0x65920080 and becomes
        // 80 00 92 65, the duration 60 becomes 3C 00 00 00 and the interval 3600, 0x0E10, becomes
        // 10 0E 00 00.
        QCOMPARE(relay_timers::write_command(records[0]), hex("EF510002800092653C000000100E0000"));
        QCOMPARE(int(records[2].action), 0);
        // "Now" on 7.10 makes "switch off" action 3; on 7.9 it is hidden and unticked.
        first->findChild<QComboBox *>()->setCurrentIndex(1);
        first->findChild<QCheckBox *>()->setChecked(true);
        QCOMPARE(int(first->get_scheduler().action), int(RELAY_SCHEDULER_SWITCH_OFF_NOW));
        // The version is changed with the tick still set, so this checks that an option chosen for
        // one meter does not leak into the record for a meter without it.
        box.set_ver_comm_soft({7, 9});
        QCOMPARE(int(first->get_scheduler().action), int(RELAY_SCHEDULER_SWITCH_OFF));
        // Answers: number 3 goes to box 4, number 4 to no box; action 4 shows the box unticked.
        SchedulerSettings answer{3, RELAY_SCHEDULER_SWITCH_ON, 1704067200u, 20000, 5};
        box.set_scheduler(answer);
        QVERIFY(box.box(3)->isChecked());
        // The spin box shows its maximum; the duration read goes back unless edited.
        QCOMPARE(box.box(3)->findChildren<QSpinBox *>().first()->value(), 10000);
        // 20000 is above the spin box's maximum of 10000. Taking the duration from the box would
        // silently halve the meter's setting on the next write, so the value that was read has to
        // be kept beside it.
        QCOMPARE(box.box(3)->get_how_long(), 20000u);
        answer.number = 4;
        // 77 serves as a marker: if number 4 were clamped to the last box, that box would report
        // 77 below and not the 5 it got before.
        answer.interval = 77;
        box.set_scheduler(answer);
        QCOMPARE(box.box(3)->get_interval(), 5u);
        answer.number = 3;
        answer.action = RELAY_SCHEDULER_SWITCH_ON_NOW;
        box.set_scheduler(answer);
        QVERIFY(!box.box(3)->isChecked());
    }

    // The rows differ in two independent inputs. SPODES 0 removes the thresholds and the
    // terminal-block reads, while the timer reads and the circuit read follow the firmware
    // version.
    void read_queue_by_version_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("spodes");
        QTest::addColumn<bool>("timers");
        QTest::addColumn<bool>("chain");
        QTest::newRow("7.2, SPODES 0") << 2 << 0 << false << false;
        QTest::newRow("7.3, SPODES 1") << 3 << 1 << true << false;
        QTest::newRow("7.8, SPODES 1") << 8 << 1 << true << true;
    }
    // Compares the whole queue, so an extra, missing or moved request fails the test. Several
    // answers are scripted under request_tervo5, and they are used in the order given here: the
    // three limiter values, the four timers, then the circuit. Answers for reads that a row does
    // not make are simply left over.
    void read_queue_by_version()
    {
        QFETCH(int, minor);
        QFETCH(int, spodes);
        QFETCH(bool, timers);
        QFETCH(bool, chain);
        TabRig r({7, int16_t(minor)}, TCP, {int16_t(spodes), 0});
        r.dlms.script(relay_control_state, S::value(QVariant::fromValue<signed char>(1)));
        // 129 does not fit a signed char and arrives as -127. The page has to take the byte as
        // unsigned to find mode 129, which is button 8 as checked below.
        r.dlms.script(relay_control_mode, S::value(QVariant::fromValue<signed char>(char(129))));
        r.dlms.script(filter_event_disable_relay, S::value(3u));
        r.dlms.script(relay_event_monitor, S::value(QVariantList{2u}));
        // The value is in the last two bytes, 0x01F4, which is the 500 expected from
        // get_max_power().
        r.dlms.script(request_tervo5, S::vendor(hex("ED9100031201F4")));
        r.dlms.script(request_tervo5, S::vendor(hex("ED9100061100")));
        r.dlms.script(request_tervo5, S::vendor(hex("ED9100071200")));
        // Three bytes of header with the timer number and 13 zero bytes make the 16 bytes of a
        // timer record: one for the action and three times four for start, duration and interval.
        for (const char *timer : {"EF5100", "EF5101", "EF5102", "EF5103"})
            r.dlms.script(request_tervo5, S::vendor(hex(timer) + QByteArray(13, '\0')));
        r.dlms.script(request_tervo5, S::vendor(hex("EF580100")));
        QVERIFY(r.open_page());
        QList<int> expected{relay_control_state, relay_control_mode, request_tervo5, request_tervo5, request_tervo5};
        if (spodes > 0) {
            // Walks the enumeration from the first threshold to the last, so these ids must stay
            // contiguous and in the order of reading. An id inserted between them is expected in
            // the queue as well.
            for (int id = current_active_threshold; id <= temperature_time_to_enable; ++id)
                expected << id;
            expected << filter_event_disable_relay << relay_event_monitor;
        }
        expected << relay_operation_counter;
        if (timers)
            expected << request_tervo5 << request_tervo5 << request_tervo5 << request_tervo5;
        if (chain)
            expected << request_tervo5;
        QCOMPARE(r.ids(), expected);
        QCOMPARE(r.page()->status_text(), QStringLiteral("Реле ВКЛЮЧЕНО"));
        QCOMPARE(r.page()->get_relay_work_mode(), 8);
        QCOMPARE(r.page()->get_max_power(), 500);
        // Without SPODES the two terminal-block objects are not read, so their scripted answers
        // never reach the page and there is nothing to compare.
        if (spodes > 0)
            QCOMPARE(r.page()->get_terminal_block_param(), TERMINAL_BLOCK_CASE_AND_COVER);
    }

    // On this link the relay is switched on by vendor commands: mode 0 is written first, then the
    // page's own mode 7, and then the state is read. The mode on the page must be 7 again at the
    // end, and the last byte of the third answer, 01, gives the caption.
    void switch_on_over_the_modem_link()
    {
        TabRig r({7, 3}, NBFIV4_TYPE2);
        r.page()->set_work_mode(7);
        r.dlms.script(request_tervo5, S::vendor(hex("ED4060030A041100")));
        r.dlms.script(request_tervo5, S::vendor(hex("ED4060030A041107")));
        r.dlms.script(request_tervo5, S::vendor(hex("ED4060030A031601")));
        r.locks.clear();
        r.page()->enable_buttons(true);
        r.page()->findChild<QPushButton *>("btn_enable_relay")->click();
        // Counts requests and does not use wait_end(). The third request being logged means only
        // that it was sent, so its answer still has to be let through by the two calls below
        // before the page is examined.
        QVERIFY(QTest::qWaitFor([&] { return r.dlms.requests.size() == 3; }, 60000));
        QVERIFY(outlast_timer(0)); // the scripted client hands the last answer over from a timer due at once
        QVERIFY(run_queued_calls());
        QCOMPARE(r.commands(), (QList<QByteArray>{hex("ED 40 60 03 0A 04 11 00"), hex("ED 40 60 03 0A 04 11 07"),
                                                  hex("ED 40 60 03 0A 03")}));
        QCOMPARE(r.page()->get_relay_work_mode(), 7);
        QCOMPARE(r.page()->status_text(), QStringLiteral("Реле ВКЛЮЧЕНО"));
    }

    // Over TCP the button calls method 1 of the relay object, and the page then reads the state
    // back instead of assuming success. Both requests have the id relay_control_state, so the
    // acknowledgement must be scripted before the value.
    void switch_off_by_method_then_read()
    {
        TabRig r({7, 3}, TCP);
        r.dlms.script(relay_control_state, S::ack());
        r.dlms.script(relay_control_state, S::value(QVariant::fromValue<signed char>(0)));
        r.locks.clear();
        r.page()->enable_buttons(true);
        r.page()->findChild<QPushButton *>("btn_disable_relay")->click();
        QVERIFY(r.wait_end());
        QCOMPARE(r.dlms.requests.size(), 2);
        QCOMPARE(r.dlms.requests.at(0).type, REQUEST_METHOD);
        QCOMPARE(r.dlms.requests.at(0).method, 1);
        // The type of the argument is checked because a plain 0 in a QVariant would be an int, a
        // different type from the Char expected here.
        QCOMPARE(r.dlms.requests.at(0).value.userType(), int(QMetaType::Char));
        QCOMPARE(r.dlms.requests.at(1).id, int(relay_control_state));
        QCOMPARE(r.page()->status_text(), QStringLiteral("Реле ОТКЛЮЧЕНО"));
    }

    // An empty answer stops the queue where it stands, releases the tab and leads to a request to
    // reconnect. The traffic of that reconnect passes through the same client signal, so the tab
    // must ignore answers it did not ask for.
    void empty_answer_ends_the_tabs_request()
    {
        TabRig r({7, 3}, TCP);
        QSignalSpy reconnect(&r.tab, &widget_meter_settings::signal_reconnect);
        QVERIFY(reconnect.isValid());
        r.dlms.script(request_tervo5, S::empty_vendor()); // the maximum-power read
        r.tab.page_list()->setCurrentRow(SETTINGS_CONTROL_POWER);
        // State, mode and maximum power are the first three reads, so the empty answer belongs to
        // the third. A count of exactly 3 with the tab idle shows that the remaining reads were
        // dropped.
        QVERIFY(QTest::qWaitFor([&] { return r.dlms.requests.size() == 3 && !r.tab.transmitt(); }, 5000));
        r.locks.clear();
        // The serial-number check of the coming reconnect is not the tab's answer.
        emit r.dlms.signal_data_from_device(QVariant(QStringLiteral("30 31 32")));
        // The wait for the reconnect also gives a wrongly handled answer time to show itself; only
        // after it does the zero count of lock signals mean something.
        QTRY_COMPARE_WITH_TIMEOUT(reconnect.count(), 1, 10000);
        QCOMPARE(r.locks.count(), 0);
    }

    // "Отключить реле" follows the mode only at the end of the exchange, and only for the high-level client: never
    // while the page is still being read, never for clients 16 and 32, whose page keeps every write control off.
    void relay_buttons_only_at_the_end_data()
    {
        QTest::addColumn<unsigned>("client");
        QTest::addColumn<int>("mode");
        QTest::newRow("client 16") << 16u << 7;
        QTest::newRow("client 32") << 32u << 7;
        QTest::newRow("client 48, mode 7") << 48u << 7;
        QTest::newRow("client 48, mode 0") << 48u << 0;
    }
    void relay_buttons_only_at_the_end()
    {
        QFETCH(unsigned, client);
        QFETCH(int, mode);
        TabRig r({6, 9}, TCP, {1, 0}, client);
        auto *off = r.page()->findChild<QPushButton *>("btn_disable_relay");
        QVERIFY(off);
        for (const char *limiter : {"ED9100031200 00", "ED9100061200 00", "ED9100071200 00"})
            r.dlms.script(request_tervo5, S::vendor(hex(limiter)));
        r.dlms.script(relay_control_state, S::value(QVariant::fromValue<signed char>(1)));
        r.dlms.script(relay_control_mode, S::value(QVariant::fromValue<signed char>(char(mode))));
        // Takes the state of the button at every request the tab sends, by object or by vendor
        // command. A check at the end alone would miss a button that was enabled for a moment
        // between two reads.
        QList<bool> off_while_reading;
        const auto note = [&] { off_while_reading << off->isEnabled(); };
        connect(&r.tab, &widget_meter_settings::signal_write_data_via_PDU, this, note);
        connect(&r.tab, &widget_meter_settings::signal_write_data_via_tervo5, this, note);
        QVERIFY(r.open_page());
        // Guards the next check, which would pass on an empty list if the signals were never
        // caught.
        QVERIFY(off_while_reading.size() > 5);
        QVERIFY(!off_while_reading.contains(true));
        QCOMPARE(r.page()->get_relay_work_mode(), mode);
        QCOMPARE(off->isEnabled(), client == 48 && mode != 0);
        if (client == 48)
            return;
        // Goes through nested widgets as well. The three base classes also cover radio buttons,
        // check boxes and date-time editors, so a new control of these kinds is checked without
        // being listed. The message names the widget that was left enabled.
        for (QWidget *w : r.page()->findChildren<QWidget *>()) {
            if (qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
                qobject_cast<QComboBox *>(w))
                QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        }
    }

    // The power limiter's values go with the meter: after a disconnect the page shows 0, and a meter that is not
    // recognised (which never reads them) writes what the engineer entered, not the previous meter's limit.
    void limiter_values_go_with_the_meter()
    {
        TabRig r({6, 9}, TCP);
        r.dlms.script(request_tervo5, S::vendor(hex("ED9100031203E8")));
        r.dlms.script(request_tervo5, S::vendor(hex("ED910006120384")));
        r.dlms.script(request_tervo5, S::vendor(hex("ED9100071200B4")));
        QVERIFY(r.open_page());
        QCOMPARE(r.page()->get_max_power(), 1000);
        QCOMPARE(r.page()->get_period_calc_power(), 900);
        QCOMPARE(r.page()->get_time_for_enable(), 180);

        r.tab.slot_disconnect();
        QCOMPARE(r.page()->get_max_power(), 0);
        QCOMPARE(r.page()->get_period_calc_power(), 0);
        QCOMPARE(r.page()->get_time_for_enable(), 0);

        // A foreign meter: its read has no limiter requests, and the write sends the value shown.
        r.tab.set_meter_detected(false);
        // Empties the log of the first meter, whose limiter reads would otherwise be found by the
        // check that the foreign meter gets none.
        r.dlms.requests.clear();
        QVERIFY(r.open_page());
        QVERIFY(!r.ids().contains(request_tervo5));
        QCOMPARE(r.page()->get_max_power(), 0);
        r.dlms.script(request_tervo5, S::vendor(hex("ED9100031200 00")));
        r.locks.clear();
        r.page()->enable_buttons(true);
        r.page()->findChild<QPushButton *>("btn_write_limiter_3")->click();
        QVERIFY(r.wait_end());
        // The last two bytes are the proof: 00 00 is the value on the page, while a remembered
        // limit would have gone out as 03 E8.
        QCOMPARE(r.commands().last(), hex("ED 91 00 03 12 00 00"));
    }

    // The choice comes from both answers together, for example 3 with [2] is item 4. Item 0 alone
    // is ambiguous, since it is the result both for a first value of 0 and for an unknown pair;
    // the column chosen tells them apart. An empty list changes nothing.
    void terminal_block_rule_data()
    {
        QTest::addColumn<uint>("first");
        QTest::addColumn<QVariantList>("second");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("chosen"); // a pair the list does not hold shows no choice
        QTest::newRow("3 and [2]") << 3u << QVariantList{2u} << 4 << true;
        QTest::newRow("2 and [0]") << 2u << QVariantList{0u} << 2 << true;
        QTest::newRow("3 and [1] unknown") << 3u << QVariantList{1u} << 0 << false;
        QTest::newRow("5 and [0] unknown") << 5u << QVariantList{0u} << 0 << false;
        QTest::newRow("0 whatever") << 0u << QVariantList{5u} << 0 << true;
        QTest::newRow("empty list keeps") << 3u << QVariantList{} << 1 << true;
    }
    void terminal_block_rule()
    {
        QFETCH(uint, first);
        QFETCH(QVariantList, second);
        QFETCH(int, item);
        QFETCH(bool, chosen);
        TabRig r({6, 9}, TCP);
        for (const char *limiter : {"ED9100031200 00", "ED9100061200 00", "ED9100071200 00"})
            r.dlms.script(request_tervo5, S::vendor(hex(limiter)));
        // Item 1 is set beforehand so that the row with the empty list can show that the earlier
        // choice survived; the other rows must replace it.
        r.page()->set_terminal_block_param(TERMINAL_BLOCK_COVER_ONLY);
        r.dlms.script(filter_event_disable_relay, S::value(first));
        r.dlms.script(relay_event_monitor, S::value(second));
        QVERIFY(r.open_page());
        QCOMPARE(int(r.page()->get_terminal_block_param()), item);
        QCOMPARE(r.page()->terminal_block_chosen(), chosen);
    }
};

} // namespace tst_relay_page

// The class has Q_OBJECT inside a .cpp file, so its generated meta-object code must be included in
// this same file, after the class is complete.
KESTOR_TEST_MAIN(tst_relay_page::TestRelayPage)
#include "tst_relay_page.moc"
