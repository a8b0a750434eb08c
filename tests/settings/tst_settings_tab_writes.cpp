// The settings tab's writes against a scripted DLMS client, each through the ways its exchange can go wrong: an
// answer that comes after the tab gave its request up (its answer time, or "Стоп") followed by the meter's refusal
// of the retried write; the meter refusing the write; "Стоп" and the tab started again; the link lost and a new
// connection. Whatever happens, a refusal is shown, nothing is written that was not clicked, and the tabs come
// back.

#include "control/widget_control_power.h"
#include "core/message_boxes.h"
#include "display/main_widget_display_data_wgt.h"
#include "modules/external_module_ethernet_wgt.h"
#include "modules/external_modules_wgt.h"
#include "modules/widget_nbfi_settings.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_rig.h"
#include "support/timer_steps.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace tst_settings_tab_writes {

using S = ScriptedDlmsClient;
using settings_tab_rig::hex;
using settings_tab_rig::Rig;

namespace {

constexpr Version_Communication_Soft firmware{8, 0};

// One write of the tab: how the page is set up and clicked, and how the meter answers its first request when it
// takes it. A vendor write travels as a Tervo5 command and is refused in band (F5); a DLMS set or method is refused
// with an error.
struct Write
{
    Info_Requesting_Data id; // as the DLMS client sees the first request: request_tervo5 for a vendor command
    bool vendor;
    S::Outcome taken;
    std::function<void(Rig &)> click;
    std::function<void(Rig &)> prepare = [](Rig &) {}; // once, before the first click
};

void click_enabled(QWidget *page, const char *name)
{
    auto *button = page->findChild<QPushButton *>(QLatin1String(name));
    QVERIFY2(button, name);
    button->setEnabled(true);
    button->click();
}

const std::map<QString, Write> &writes()
{
    static const std::map<QString, Write> table = {
        {"clock",
         {meter_system_time, false, S::ack(),
          [](Rig &rig) {
              rig.tab.date_time_page()->set_date_time(QDateTime(QDate(2024, 3, 15), QTime(10, 30, 45)));
              rig.tab.write_meter_date_time_spodes();
          }}},
        {"time zone", {meter_time_zone, false, S::ack(), [](Rig &rig) { rig.tab.write_time_zone(); }}},
        {"relay off", {relay_control_state, false, S::ack(), [](Rig &rig) { rig.tab.disable_relay(); }}},
        {"relay mode", {relay_control_mode, false, S::ack(), [](Rig &rig) { rig.tab.write_relay_work_mode(); }}},
        {"load-control limit",
         {request_tervo5, true, S::vendor(hex("ED 91 00 03 12 03 E8")),
          [](Rig &rig) { click_enabled(rig.tab.control_power_page(), "btn_write_limiter_3"); }}},
        {"IEC 104",
         {request_tervo5, true, S::vendor(hex("EF 86") + QByteArray(67, '\0')),
          [](Rig &rig) { rig.tab.write_iec_params(); }}},
        {"NB-Fi display number",
         {request_serial_number_display, false, S::ack(),
          [](Rig &rig) {
              rig.tab.nbfi_page()->findChild<QCheckBox *>("chkFixNumberDisplay")->setChecked(true);
              rig.tab.nbfi_page()->findChild<QLineEdit *>("edtFixNumberDisplay")->setText("1234");
              rig.tab.write_fix_number_display();
          }}},
        {"NB-Fi RS-485",
         {request_tervo5, true, S::vendor(hex("EF 50 01 05")),
          [](Rig &rig) {
              rig.tab.nbfi_page()->findChild<QCheckBox *>("chkTranslationRS485")->setChecked(true);
              rig.tab.write_translation_packets_via_RS385();
          }}},
        {"display lists",
         {request_tervo5, true, S::vendor(hex("EF 1B 10 E0 88 81")),
          [](Rig &rig) {
              rig.tab.display_page()->set_auto_data3f({"0.0.96.1.0.255", "1.0.1.8.0.255"});
              rig.tab.display_page()->set_manual_data3f({"0.0.0.9.1.255", "0.0.0.9.2.255"});
              rig.tab.write_display_all();
          }}},
        {"module RS-485",
         {request_tervo5, true, S::vendor(hex("EF 46 01 00 00")),
          [](Rig &rig) { rig.tab.write_external_module_settings(MODULE_RS485); }}},
        {"4G/2G module",
         {request_tervo5, true, S::vendor(hex("EF 48 80 00 00 60")),
          [](Rig &rig) { rig.tab.write_external_module_settings(MODULE_KESTOR_GVR_2G4G); },
          [](Rig &rig) {
              // The module's settings as the page read them, and the gate box as the end of that read sets it.
              QVERIFY(rig.tab.modules_page()->take_module_answer(hex("EF 46 0A") +
                                                                 "7000,apn,user,pw,10.0.0.6,5005,15,0" + '\0'));
              rig.tab.modules_page()->set_checked_checkbox_NBFi_Gate();
          }}},
    };
    return table;
}

S::Outcome refusal(const Write &w)
{
    return w.vendor ? S::vendor(hex("F5")) : S::error(DLMS_ERROR_CODE(3));
}

bool same_request(const S::Request &a, const S::Request &b)
{
    return a.id == b.id && a.vendor == b.vendor && a.command == b.command && a.type == b.type && a.method == b.method &&
           a.value == b.value;
}

// What was sent that changes the meter: everything but DLMS reads and the pulse page's read (the page the tab
// reads when it is started again).
QList<S::Request> written(const Rig &rig)
{
    QList<S::Request> out;
    for (const S::Request &r : rig.dlms.requests) {
        if (!r.vendor && r.type == REQUEST_READ)
            continue;
        if (r.vendor && r.command == hex("EF 17"))
            continue;
        out << r;
    }
    return out;
}

// The boxes that tell the engineer the meter refused a write.
int refusals_shown()
{
    int n = 0;
    for (const auto &box : MessageBoxes::shown())
        if (box.title == QStringLiteral("Ошибка запроса к ПУ") &&
            (box.text.startsWith(QStringLiteral("Error: scripted error")) ||
             box.text.startsWith(QStringLiteral("Счётчик не принял запись: "))))
            ++n;
    return n;
}

// Lets the exchange run to its end, delivering every held answer as it comes.
bool run_to_end(Rig &rig)
{
    return QTest::qWaitFor(
        [&rig] {
            if (rig.dlms.held_count() > 0)
                rig.dlms.release_held();
            return !rig.tab.transmitt() && rig.dlms.held_count() == 0 && !rig.locks.isEmpty() &&
                   !rig.locks.last().at(0).toBool();
        },
        10000);
}

// The tab started as the main window starts it after a connect or a tab change.
void start(Rig &rig)
{
    rig.tab.slot_show_widget_pulse();
    rig.tab.slot_start_requesting_meter_settings();
}

} // namespace

class TestSettingsTabWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { settings_tab_rig::init_test_case(); }
    void init() { MessageBoxes::clear(); }

    void every_write_ends_honestly_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("end");
        for (const auto &w : writes())
            for (const char *end :
                 {"late answer after the answer time, retry refused", "late answer after a stop, retry refused",
                  "refused", "stop, tab restarted", "link lost, new connection"})
                QTest::addRow("%s: %s", qPrintable(w.first), end) << w.first << QString(end);
    }
    void every_write_ends_honestly()
    {
        QFETCH(QString, write);
        QFETCH(QString, end);
        const Write &w = writes().at(write);
        Rig rig;
        rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
        const bool late = end.startsWith("late answer");
        const bool restarts = end == "stop, tab restarted" || end == "link lost, new connection";
        if (late)
            rig.dlms.script(w.id, {S::held(w.taken), S::held(refusal(w))});
        else if (end == "refused")
            rig.dlms.script(w.id, refusal(w));
        else
            rig.dlms.script(w.id, S::held(w.taken));
        if (restarts)
            rig.dlms.script(request_tervo5, S::vendor(hex("EF 17 00 00 64 00 64 00")));
        if (end.contains("answer time"))
            rig.tab.set_answer_time_ms(300);

        w.prepare(rig);
        // The answer time given ends the write: before a timer of three answer times, started with the click.
        std::unique_ptr<EndsWithin> answer_time;
        if (end.contains("answer time"))
            answer_time = std::make_unique<EndsWithin>(300, 3.0, [&rig] { return !rig.tab.transmitt(); });
        w.click(rig);
        QTRY_COMPARE(rig.dlms.requests.size(), 1);
        const S::Request clicked = rig.dlms.requests.first();
        int clicks = 1;

        if (end == "late answer after the answer time, retry refused") {
            QVERIFY2(answer_time->wait(), qPrintable(answer_time->report()));
            QTRY_VERIFY_WITH_TIMEOUT(!rig.tab.transmitt(), 60000);
            QCOMPARE(MessageBoxes::shown().size(), 1);
            QVERIFY(!rig.locks.last().at(0).toBool());
            rig.tab.set_answer_time_ms(20000);
        } else if (end == "late answer after a stop, retry refused" || end == "stop, tab restarted") {
            rig.tab.slot_stop_reading();
            QVERIFY(!rig.tab.transmitt());
            QVERIFY(!rig.locks.last().at(0).toBool());
        } else if (end == "link lost, new connection") {
            rig.tab.slot_disconnect();
            QVERIFY(!rig.tab.transmitt());
            QVERIFY(!rig.locks.last().at(0).toBool());
        }

        if (late) {
            // The engineer writes again; the meter answers the request given up, then refuses the new one.
            w.click(rig);
            ++clicks;
            // The new write waits for the answer owed to the one given up: one request of the tab at a time.
            QVERIFY(run_queued_chain()); // what is on its way has come
            QCOMPARE(rig.dlms.requests.size(), 1);
        } else if (end == "stop, tab restarted") {
            start(rig);
        } else if (end == "link lost, new connection") {
            rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
            start(rig);
        }
        QVERIFY(run_to_end(rig));
        QVERIFY(run_queued_chain()); // what is on its way has come

        QVERIFY(!rig.tab.transmitt());
        QVERIFY(!rig.locks.last().at(0).toBool());
        const QList<S::Request> sent = written(rig);
        QCOMPARE(sent.size(), clicks);
        for (const S::Request &r : sent)
            QVERIFY2(same_request(r, clicked), qPrintable(QString::number(r.id) + ' ' + r.command.toHex()));
        if (late || end == "refused")
            QCOMPARE(refusals_shown(), 1);
        else
            QCOMPARE(refusals_shown(), 0);
        if (end == "refused" && w.vendor) {
            // Nothing was written: the progress does not show a finished write.
            QVERIFY(!rig.progress_values().contains(100));
        }
    }

    // The tab gives a write up ("Стоп", or its answer time) while the meter's answer is still due: it tells the
    // DLMS client, which drops that answer and says so. The engineer's next write, held back until then, leaves at
    // once on that word, not after the tab's whole answer time, and the meter's refusal of it is shown. The word
    // given again, with nothing owed, is not the tab's and changes nothing.
    void the_client_dropping_the_owed_answer_sends_the_next_write_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("stop");
        for (const auto &w : writes()) {
            QTest::addRow("%s: stop", qPrintable(w.first)) << w.first << true;
            QTest::addRow("%s: answer time", qPrintable(w.first)) << w.first << false;
        }
    }
    void the_client_dropping_the_owed_answer_sends_the_next_write()
    {
        QFETCH(QString, write);
        QFETCH(bool, stop);
        const Write &w = writes().at(write);
        Rig rig;
        rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
        QSignalSpy abandon(&rig.tab, &widget_meter_settings::signal_abandon_request);
        // The first answer is never delivered: the client drops it.
        rig.dlms.script(w.id, {S::held(w.taken), refusal(w)});
        rig.tab.set_answer_time_ms(stop ? 60000 : 300);

        w.prepare(rig);
        // Unstopped, the answer time given ends the write: before a timer of three answer times, started with the
        // click.
        std::unique_ptr<EndsWithin> answer_time;
        if (!stop)
            answer_time = std::make_unique<EndsWithin>(300, 3.0, [&rig] { return !rig.tab.transmitt(); });
        w.click(rig);
        QTRY_COMPARE(rig.dlms.requests.size(), 1);
        QCOMPARE(abandon.count(), 0);
        if (stop) {
            rig.tab.slot_stop_reading();
        } else {
            QVERIFY2(answer_time->wait(), qPrintable(answer_time->report()));
            QTRY_VERIFY_WITH_TIMEOUT(!rig.tab.transmitt(), 60000);
            rig.tab.set_answer_time_ms(60000);
        }
        QCOMPARE(abandon.count(), 1);
        QVERIFY(!rig.locks.last().at(0).toBool());

        w.click(rig);
        QVERIFY(run_queued_chain()); // what is on its way has come
        // Held back until the owed answer is over.
        QCOMPARE(rig.dlms.requests.size(), 1);
        QMetaObject::invokeMethod(&rig.tab, "abandoned_request_ended", Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(rig.dlms.requests.size() >= 2, 10000);
        QVERIFY(same_request(rig.dlms.requests.at(1), rig.dlms.requests.at(0)));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tab.transmitt() && !rig.locks.last().at(0).toBool(), 10000);
        QTRY_COMPARE(refusals_shown(), 1);
        QCOMPARE(abandon.count(), 1);

        const int sent = rig.dlms.requests.size();
        const int boxes = MessageBoxes::shown().size();
        QMetaObject::invokeMethod(&rig.tab, "abandoned_request_ended", Qt::QueuedConnection);
        QVERIFY(run_queued_chain()); // what is on its way has come
        QCOMPARE(rig.dlms.requests.size(), sent);
        QCOMPARE(MessageBoxes::shown().size(), boxes);
        QVERIFY(!rig.tab.transmitt());
    }

    // The engineer gives up one, two or three writes in a row on the answer time, then writes again. The meter
    // answers in order, so every late answer comes before the new write's own: each is dropped, and only the
    // meter's refusal of the new write is taken. Late answers that never come hold the new write back no longer
    // than its answer time, and its refusal is still shown.
    void owed_answers_before_the_new_answer_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<int>("owed");
        QTest::addColumn<bool>("come");
        for (const QString &write : {QStringLiteral("relay off"), QStringLiteral("clock"), QStringLiteral("IEC 104"),
                                     QStringLiteral("load-control limit")})
            for (int owed = 1; owed <= 3; ++owed) {
                QTest::addRow("%s: %d owed, late answers first", qPrintable(write), owed) << write << owed << true;
                QTest::addRow("%s: %d owed, never come", qPrintable(write), owed) << write << owed << false;
            }
    }
    void owed_answers_before_the_new_answer()
    {
        QFETCH(QString, write);
        QFETCH(int, owed);
        QFETCH(bool, come);
        const Write &w = writes().at(write);
        Rig rig;
        rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
        for (int i = 0; i < owed; ++i)
            rig.dlms.script(w.id, S::held(w.taken));
        rig.dlms.script(w.id, come ? S::held(refusal(w)) : refusal(w));
        rig.tab.set_answer_time_ms(300);
        w.prepare(rig);

        for (int i = 0; i < owed; ++i) {
            w.click(rig);
            QTRY_VERIFY_WITH_TIMEOUT(written(rig).size() == i + 1, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!rig.tab.transmitt(), 60000);
            QVERIFY(!rig.locks.last().at(0).toBool());
        }
        QCOMPARE(rig.dlms.held_count(), owed);
        if (come)
            rig.tab.set_answer_time_ms(20000);
        rig.progress.clear(); // the writes given up end as they end; what counts is the new write's
        w.click(rig);
        if (come) {
            QVERIFY(run_queued_chain()); // what is on its way has come
            // Held back until the late answers are in.
            QCOMPARE(written(rig).size(), owed);
            rig.dlms.release_held();
            QTRY_VERIFY_WITH_TIMEOUT(written(rig).size() == owed + 1, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(rig.dlms.held_count() == 1, 10000);
            QVERIFY(rig.tab.transmitt()); // the late answers answered nothing of the new write
            rig.dlms.release_held();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(written(rig).size() == owed + 1, 10000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig.tab.transmitt() && !rig.locks.last().at(0).toBool(), 10000);
        QVERIFY(run_queued_chain()); // what is on its way has come
        QCOMPARE(refusals_shown(), 1);
        QCOMPARE(written(rig).size(), owed + 1);
        if (w.vendor)
            QVERIFY(!rig.progress_values().contains(100));
    }

    // The meter refuses in band (F5) the first command of a module panel's write, EF48: the box names what the
    // engineer set on that panel.
    void module_refusal_names_the_panel_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("named");
        QTest::newRow("Ethernet") << int(MODULE_ETHERNET)
                                  << hex("EF 46 08") + "msk=00ffffff;gt=0101a8c0;li=0a01a8c0;di=0100000a;lp=01f6;"
                                                       "dp=0050;hbp=300;"
                                  << "режим обмена и DHCP модуля связи";
        QTest::newRow("4G/2G") << int(MODULE_KESTOR_GVR_2G4G)
                               << hex("EF 46 0A") + "7000,apn,user,pw,10.0.0.6,5005,15,0" + '\0'
                               << "SIM-карта и антенна модуля связи";
    }
    void module_refusal_names_the_panel()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, read);
        QFETCH(QString, named);
        Rig rig;
        rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
        rig.dlms.script(request_tervo5, S::vendor(hex("F5 48")));
        QVERIFY(rig.tab.modules_page()->take_module_answer(read));
        for (auto *panel : rig.tab.modules_page()->findChildren<ExternalModuleEthernetWgt *>())
            if (panel->type() == MODULE_ETHERNET)
                panel->set_work_mode_network(CH9121_TCP_CLIENT);
        rig.tab.write_external_module_settings(EXTERNAL_MODULES(kind));
        QStringList boxes;
        for (const auto &box : MessageBoxes::shown())
            boxes << box.text;
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('|')));
        QVERIFY(run_to_end(rig));
        QCOMPARE(rig.dlms.requests.size(), 1);
        QVERIFY(rig.dlms.requests.first().command.startsWith(hex("EF 48")));
        QCOMPARE(refusals_shown(), 1);
        QCOMPARE(MessageBoxes::shown().last().text, "Счётчик не принял запись: " + named + '.');
    }

    // An antenna write whose answer went missing: on the new association the tab reads the antenna in use instead of
    // switching it again.
    void antenna_write_pending_at_the_start_reads_the_antenna()
    {
        Rig rig;
        rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
        QSignalSpy reconnect(&rig.tab, &widget_meter_settings::signal_reconnect);
        const QByteArray command = hex("EF 44 45 01 00 00 00 00 00");
        rig.dlms.script(request_tervo5, {S::missing(), S::vendor(hex("EF 44 85 00 00 01 00 00 00"))});
        emit rig.tab.nbfi_page()->signal_write_antenna_type(switch_to_external_antenna, command);
        QTRY_COMPARE(reconnect.count(), 1);
        start(rig);
        QVERIFY(run_to_end(rig));
        QCOMPARE(rig.vendor_commands(), (QList<QByteArray>{command, hex("EF 44 05 FF FF FF 00 00 00")}));
        QCOMPARE(rig.tab.nbfi_page()->findChild<QSlider *>("sldAntenna")->value(), 1);
        QVERIFY(rig.tab.tervo5_writes().empty());
    }

    // A refused write gives the tabs back with the write controls of the client: only the high-level client (48)
    // finds the display page's writes enabled again.
    void a_refused_write_gives_the_controls_by_client_data()
    {
        QTest::addColumn<unsigned>("client");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("16") << 16u << false;
        QTest::newRow("32") << 32u << false;
        QTest::newRow("48") << 48u << true;
    }
    void a_refused_write_gives_the_controls_by_client()
    {
        QFETCH(unsigned, client);
        QFETCH(bool, enabled);
        Rig rig;
        rig.meter(firmware, METER_TYPE_3PH, BUILD_TYPE_2);
        rig.tab.set_client_addr(client);
        rig.dlms.script(request_tervo5, S::vendor(hex("F5")));
        writes().at("display lists").prepare(rig);
        writes().at("display lists").click(rig);
        QVERIFY(run_to_end(rig));
        QCOMPARE(refusals_shown(), 1);
        int writable = 0;
        for (QPushButton *b : rig.tab.display_page()->findChildren<QPushButton *>())
            if (b->isEnabled() && b->text().startsWith(QStringLiteral("Записать")))
                ++writable;
        QCOMPARE(writable > 0, enabled);
    }
};

} // namespace tst_settings_tab_writes

KESTOR_TEST_MAIN(tst_settings_tab_writes::TestSettingsTabWrites)
#include "tst_settings_tab_writes.moc"
