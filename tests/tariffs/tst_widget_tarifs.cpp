// The tariffs page on its own: request queues and routes, answers, failures, activation, enabling and the tariff
// file. The DLMS client is replaced by the page's own signals.

#include "support/file_size_limit.h"
#include "core/message_boxes.h"
#include "support/pages/page_rig.h"
#include "support/timer_steps.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/widget_tarifs.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tst_widget_tarifs {

namespace {

using Map = QMap<QString, QVariant>;
using Ids = QList<int>;

Map sample_calendar()
{
    return Map{
        {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 2}}}}},
        {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}}},
        {"seasons", Map{{"101", 0}}},
        {"special_days", Map{{"308", 1}}},
    };
}

struct Page
{
    Page()
    {
        page = std::make_unique<widget_tarifs>();
        MessageBoxes::clear();
    }

    void setup(int major, int minor, bool optimize, bool own, unsigned client = 48)
    {
        page->set_version_communication_soft({int16_t(major), int16_t(minor)});
        page->set_OptimizeExchange(optimize);
        page->set_meter_detected(own);
        page->set_client_addr(client);
    }

    void fill(TariffTypes type, const Map &calendar = sample_calendar())
    {
        page->viewer(type)->parse_calendar(calendar);
    }

    // Ids of every request sent so far, DLMS and vendor alike, in order.
    Ids sent() const
    {
        Ids out;
        for (const auto &r : requests)
            out << r.first;
        return out;
    }

    void connect_spies()
    {
        QObject::connect(page.get(), &widget_tarifs::signal_write_data_via_PDU, page.get(),
                         [this](Info_Requesting_Data id, Request_Types type, const QVariant &value, int method) {
                             requests.append({int(id), type});
                             values.append(value);
                             methods.append(method);
                         });
        QObject::connect(page.get(), &widget_tarifs::signal_write_data_via_tervo5, page.get(),
                         [this](Info_Requesting_Data id, const QVariant &command) {
                             requests.append({int(id), -1});
                             values.append(command);
                             methods.append(0);
                         });
        QObject::connect(page.get(), &widget_tarifs::signal_progress_bar_value_changed, page.get(),
                         [this](int v) { progress.append(v); });
        QObject::connect(page.get(), &widget_tarifs::signal_disable_tab_kn, page.get(),
                         [this](bool lock, int) { locks.append(lock); });
    }

    std::unique_ptr<widget_tarifs> page;
    QList<QPair<int, int>> requests; // id, request type (-1: vendor command)
    QList<QVariant> values;
    QList<int> methods;
    QList<int> progress;
    QList<bool> locks;
};

QString last_box()
{
    const auto shown = MessageBoxes::shown();
    return shown.isEmpty() ? QString() : shown.last().title + QLatin1Char('|') + shown.last().text;
}

// The parts of the calendars a whole DLMS write sends, in order (from 7.2, the passive calendar complete).
const QStringList dlms_write_parts{
    "суточные профили активного ТР",  "недельные профили активного ТР", "сезоны активного ТР",
    "особые дни активного ТР",        "дата активации пассивного ТР",   "суточные профили пассивного ТР",
    "недельные профили пассивного ТР", "сезоны пассивного ТР",           "особые дни пассивного ТР"};

// What the box says the meter holds after a write cut short at part `at` (refused, or its answer unknown).
QString write_outcome(int at, bool refused)
{
    QStringList lines{"Тарифное расписание записано в счётчик не полностью."};
    lines << "Счётчик принял: " + (at == 0 ? QString("ничего") : dlms_write_parts.mid(0, at).join(", ")) + ".";
    lines << (refused ? "Счётчик отклонил: " : "Неизвестно, принял ли счётчик: ") + dlms_write_parts.at(at) + ".";
    if (at + 1 < dlms_write_parts.size())
        lines << "Не записано: " + dlms_write_parts.mid(at + 1).join(", ") + ".";
    lines << "Считайте тарифное расписание, чтобы увидеть, что хранит счётчик.";
    return lines.join('\n');
}

const QString activation_refused = "Активация пассивного ТР не подтверждена счётчиком.\n"
                                   "Счётчик отклонил: активация пассивного ТР.\n"
                                   "Считайте тарифное расписание, чтобы увидеть, что хранит счётчик.";

// A-XDR hex text of an empty array, the answer to any calendar attribute.
const QVariant empty_array = QStringLiteral("0100");

// A-XDR hex text of a day profile table with one day: day id 1, tariff script selector 1 from 00:00.
const QVariant one_day = QStringLiteral("01010202110101010203090400000000090600000A0064FF120001");

using S = ScriptedDlmsClient;

// The page on a scripted DLMS client, wired as the main window wires it.
struct TariffRig : PageRig<widget_tarifs>
{
    static PageSlots<widget_tarifs> tariff_slots()
    {
        PageSlots<widget_tarifs> w = common_page_slots<widget_tarifs>();
        w.set_done = &widget_tarifs::set_request_spodes_done;
        w.method_done = &widget_tarifs::method_request_spodes_done;
        return w;
    }

    // An own meter at 7.5 read and written by DLMS: nine calendar requests.
    explicit TariffRig(unsigned client)
        : PageRig<widget_tarifs>(tariff_slots()), locks(&page, &widget_tarifs::signal_disable_tab_kn)
    {
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
        page.set_version_communication_soft({7, 5});
        page.set_OptimizeExchange(false);
        page.set_meter_detected(true);
        page.set_client_addr(client);
    }

    // The answers of a whole read after the first one: empty calendars, no activation date.
    void script_rest_of_read()
    {
        for (Info_Requesting_Data id : {request_active_week_profile, request_active_season_profile, request_spec_days,
                                        request_passive_day_profile, request_passive_week_profile,
                                        request_passive_season_profile, request_spec_days_passive})
            dlms.script(id, S::value(empty_array));
        dlms.script(request_date_activity_passive_calendar, S::value(QByteArray(12, char(0xFF))));
    }


    bool unlocked() const { return !locks.isEmpty() && !locks.last().at(0).toBool(); }

    QSignalSpy locks;
};

// Sets the link's answer time for one test: the walkers wait three and a half times as long.
struct LinkAnswerTime
{
    explicit LinkAnswerTime(int ms) { RequestWalker::set_link_answer_time(ms); }
    ~LinkAnswerTime() { RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms); }
};

} // namespace

class TestWidgetTarifs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
    }

    void read_queue_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("optimize");
        QTest::addColumn<bool>("own");
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<int>("step");
        QTest::newRow("buffers at 7.1") << 1 << true << true << Ids{152} << 100;
        QTest::newRow("buffers at 7.2") << 2 << true << true << Ids{152, 153, 162} << 33;
        QTest::newRow("DLMS at 7.1") << 1 << false << true << Ids{157, 156, 155, 163} << 25;
        QTest::newRow("DLMS at 7.2") << 2 << false << true << Ids{157, 156, 155, 163, 161, 160, 159, 164, 162} << 11;
        QTest::newRow("foreign meter with OptimizeExchange") << 1 << true << false << Ids{157, 156, 155, 163} << 25;
    }
    void read_queue()
    {
        QFETCH(int, minor);
        QFETCH(bool, optimize);
        QFETCH(bool, own);
        QFETCH(Ids, ids);
        QFETCH(int, step);
        Page p;
        p.setup(7, minor, optimize, own);
        p.connect_spies();
        p.page->slot_read_tarifs();
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(p.sent().size(), i + 1);
            QVERIFY(p.page->transmitt());
            const int id = p.sent().at(i);
            if (id == 152 || id == 153)
                p.page->data_from_meter_recieved(QByteArray(id == 152 ? "Q" : "R"));
            else if (id == 162)
                p.page->data_from_meter_recieved(QByteArray(12, char(0xFF)));
            else
                p.page->data_from_meter_recieved(empty_array);
        }
        QCOMPARE(p.sent(), ids);
        // the step is added as each request leaves; the end shows 100
        QCOMPARE(p.progress.mid(0, 2), (QList<int>{0, step}));
        QCOMPARE(p.progress.last(), 100);
        QCOMPARE(p.locks, (QList<bool>{true, false}));
        QVERIFY(!p.page->transmitt());
        QVERIFY(p.page->write_button()->isEnabled());
    }

    // Writing and activation are offered to client 48 alone, and no write, activation or file open while the page
    // exchanges with the meter.
    void exchange_buttons_data()
    {
        QTest::addColumn<unsigned>("client");
        QTest::newRow("client 16") << 16u;
        QTest::newRow("client 32") << 32u;
        QTest::newRow("client 48") << 48u;
    }
    void exchange_buttons()
    {
        QFETCH(unsigned, client);
        Page p;
        p.setup(7, 9, false, true, client);
        p.connect_spies();
        p.page->slot_read_tarifs();
        QVERIFY(p.page->transmitt());
        QVERIFY(!p.page->write_button()->isEnabled());
        QVERIFY(!p.page->activate_button()->isEnabled());
        QVERIFY(!p.page->open_button()->isEnabled());
        while (p.page->transmitt()) {
            const int id = p.sent().last();
            p.page->data_from_meter_recieved(id == 162 ? QVariant(QByteArray(12, char(0xFF))) : empty_array);
        }
        QCOMPARE(p.page->write_button()->isEnabled(), client == 48);
        QCOMPARE(p.page->activate_button()->isEnabled(), client == 48);
        QVERIFY(p.page->open_button()->isEnabled());
        if (client != 48)
            return;
        MessageBoxes::set_answer(QMessageBox::Yes);
        p.page->activate_passive_calendar();
        QVERIFY(p.page->transmitt());
        QVERIFY(!p.page->write_button()->isEnabled());
        QVERIFY(!p.page->activate_button()->isEnabled());
        QVERIFY(!p.page->open_button()->isEnabled());
        p.page->method_request_spodes_done(true);
        QVERIFY(!p.page->transmitt());
        QVERIFY(p.page->write_button()->isEnabled());
        QVERIFY(p.page->activate_button()->isEnabled());
        QVERIFY(p.page->open_button()->isEnabled());
    }

    // A write or an activation started after a read was stopped with its answer still owed: the read's late answer
    // is dropped, each set leaves only after the one before was acknowledged, and a refusal of the last set or of the
    // activation ends the exchange with the error box.
    void late_read_answer_is_no_acknowledgement_data()
    {
        QTest::addColumn<bool>("activation");
        QTest::addColumn<Ids>("writes");
        QTest::newRow("write") << false << Ids{157, 156, 155, 163, 162, 161, 160, 159, 164};
        QTest::newRow("activation") << true << Ids{157};
    }
    void late_read_answer_is_no_acknowledgement()
    {
        QFETCH(bool, activation);
        QFETCH(Ids, writes);
        Page p;
        p.setup(7, activation ? 9 : 5, false, true);
        p.connect_spies();
        p.page->slot_read_tarifs();
        QCOMPARE(p.sent(), Ids{157});
        p.page->slot_stop_reading();
        p.fill(TARIFF_ACTIVE); // the engineer's calendars, typed in after the stop
        p.fill(TARIFF_PASSIVE);
        MessageBoxes::set_answer(QMessageBox::Yes);
        if (activation)
            p.page->activate_passive_calendar();
        else
            p.page->write_to_meter();
        QVERIFY(p.page->transmitt());
        const int boxes = MessageBoxes::shown().size(); // the activation's question
        QCOMPARE(p.sent(), Ids{157}); // nothing leaves while the stopped read's answer is owed
        // What the DLMS client hands on late for the stopped read is never the acknowledgement of the first set (or
        // of the activation).
        if (activation)
            p.page->method_request_spodes_done(true);
        else
            p.page->set_request_spodes_done(true);
        for (int i = 0; i < writes.size(); ++i) {
            QCOMPARE(p.sent().size(), i + 2); // one request at a time
            QCOMPARE(p.sent().last(), writes.at(i));
            QCOMPARE(p.requests.last().second, int(activation ? REQUEST_METHOD : REQUEST_WRITE));
            if (i + 1 < writes.size())
                p.page->set_request_spodes_done(true);
        }
        QVERIFY(p.page->transmitt());
        QCOMPARE(MessageBoxes::shown().size(), boxes);
        p.page->request_error_occured("0.0.13.0.0.255", DLMS_ERROR_CODE(3), "Read write denied");
        // What the meter now holds comes first, the request's error after.
        QCOMPARE(last_box(), "Ошибка запроса к ПУ|" + (activation ? activation_refused : write_outcome(8, true)) +
                                 "\n\nError: Read write denied\nКод ошибки: 3\nOBIS: 0.0.13.0.0.255");
        QVERIFY(!p.page->transmitt());
        QCOMPARE(p.locks.last(), false);
    }

    // A request the meter never answers, and that the DLMS client never reports unanswered, ends the exchange after
    // the answer time with a box; the tabs and the buttons come back.
    void unanswered_write_ends_after_the_answer_time()
    {
        RequestWalker::set_link_answer_time(100); // the walkers wait 350 ms
        Page p;
        p.setup(7, 5, false, true);
        p.fill(TARIFF_ACTIVE);
        p.fill(TARIFF_PASSIVE);
        p.connect_spies();
        EndsWithin answer_time(350, 3.0, [&p] { return !p.page->transmitt(); });
        p.page->write_to_meter();
        QCOMPARE(p.sent(), Ids{157});
        QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms);
        QCOMPARE(last_box(), RequestWalker::Failure::title() + QLatin1Char('|') + write_outcome(0, false) + "\n\n" +
                                 RequestWalker::no_answer_text(request_active_day_profile));
        QCOMPARE(p.locks.last(), false);
        QVERIFY(p.page->write_button()->isEnabled());
        QCOMPARE(p.sent(), Ids{157});
    }

    // The answer of a read is still owed when the page gives the read up (stop, or no answer within the answer time)
    // and the engineer starts a read, a write or an activation: nothing leaves until the owed answer is in, the
    // answer is dropped (no day fills the table, it is no acknowledgement), every set waits for its own
    // acknowledgement, a refusal shows the box, and the tabs come back. Writing and activating are for client 48.
    void held_read_answer_is_dropped_data()
    {
        QTest::addColumn<unsigned>("client");
        QTest::addColumn<bool>("answer_time"); // false: the engineer stops the read
        QTest::addColumn<QString>("next");
        QTest::newRow("client 16, stop, read") << 16u << false << "read";
        QTest::newRow("client 32, answer time, read") << 32u << true << "read";
        QTest::newRow("client 48, stop, read") << 48u << false << "read";
        QTest::newRow("client 48, answer time, read") << 48u << true << "read";
        QTest::newRow("client 48, stop, write") << 48u << false << "write";
        QTest::newRow("client 48, answer time, write") << 48u << true << "write";
        QTest::newRow("client 48, stop, activation") << 48u << false << "activation";
        QTest::newRow("client 48, answer time, activation") << 48u << true << "activation";
    }
    void held_read_answer_is_dropped()
    {
        QFETCH(unsigned, client);
        QFETCH(bool, answer_time);
        QFETCH(QString, next);
        LinkAnswerTime time(answer_time ? 100 : RequestWalker::default_link_answer_ms); // 350 ms
        TariffRig rig(client);
        const bool writes = client == 48;
        // The first read's answer is late; the meter answers the next request of that id late too.
        QList<S::Outcome> first{S::held(S::value(one_day))};
        if (next == "read") {
            first << S::held(S::value(empty_array));
            rig.script_rest_of_read();
        } else if (next == "write") {
            first << S::held(S::ack());
            rig.dlms.script(request_spec_days_passive, S::error(DLMS_ERROR_CODE(3))); // the last set refused
        } else {
            first << S::held(S::error(DLMS_ERROR_CODE(3))); // the activation refused
        }
        rig.dlms.script(request_active_day_profile, first);

        // The page's answer time ends the read: before a timer of three answer times, started with the read.
        EndsWithin ended_by_answer_time(350, 3.0, [&rig] { return !rig.page.transmitt(); });
        rig.page.slot_read_tarifs();
        QCOMPARE(rig.dlms.requests.size(), 1);
        QVERIFY(rig.page.transmitt());
        QVERIFY(!rig.page.write_button()->isEnabled());
        QVERIFY(!rig.page.activate_button()->isEnabled());
        if (answer_time) {
            QVERIFY2(ended_by_answer_time.wait(), qPrintable(ended_by_answer_time.report()));
            QTRY_VERIFY_WITH_TIMEOUT(!rig.page.transmitt(), 60000);
            QCOMPARE(last_box(), RequestWalker::Failure::title() + QLatin1Char('|') +
                                     RequestWalker::no_answer_text(request_active_day_profile));
        } else {
            rig.page.slot_stop_reading();
            QVERIFY(MessageBoxes::shown().isEmpty());
        }
        QVERIFY(!rig.page.transmitt());
        QVERIFY(rig.unlocked());
        QCOMPARE(rig.page.write_button()->isEnabled(), writes);
        QCOMPARE(rig.page.activate_button()->isEnabled(), writes);
        const int boxes = MessageBoxes::shown().size();

        if (next == "read") {
            rig.page.slot_read_tarifs();
        } else {
            QVERIFY(writes);
            rig.page.viewer(TARIFF_ACTIVE)->parse_calendar(sample_calendar());
            rig.page.viewer(TARIFF_PASSIVE)->parse_calendar(sample_calendar());
            MessageBoxes::set_answer(QMessageBox::Yes);
            if (next == "write")
                rig.page.write_to_meter();
            else
                rig.page.activate_passive_calendar();
        }
        QVERIFY(rig.page.transmitt());
        QVERIFY(run_queued_calls()); // the queued start of the read has run
        // Nothing leaves while the given-up read's answer is owed.
        QCOMPARE(rig.dlms.requests.size(), 1);
        QVERIFY(rig.run_to_end());
        QVERIFY(rig.unlocked());
        QCOMPARE(rig.page.write_button()->isEnabled(), writes);

        const auto &sent = rig.dlms.requests;
        if (next == "read") {
            QCOMPARE(sent.size(), 1 + 9);
            QCOMPARE(rig.page.viewer(TARIFF_ACTIVE)->day_model()->rowCount(), 0); // the late day was dropped
            QCOMPARE(MessageBoxes::shown().size(), boxes);
            return;
        }
        // Each set or method left once; the refusal ended the exchange with the box.
        const Ids expected = next == "write" ? Ids{157, 156, 155, 163, 162, 161, 160, 159, 164} : Ids{157};
        QCOMPARE(rig.dlms.request_ids().mid(1), expected);
        for (int i = 1; i < sent.size(); ++i)
            QCOMPARE(int(sent.at(i).type), int(next == "write" ? REQUEST_WRITE : REQUEST_METHOD));
        QCOMPARE(MessageBoxes::shown().size(), boxes + (next == "activation" ? 2 : 1)); // the question too
        QCOMPARE(last_box(), "Ошибка запроса к ПУ|" +
                                 (next == "write" ? write_outcome(8, true) : activation_refused) +
                                 "\n\nError: scripted error\nКод ошибки: 3\nOBIS: 0.0.96.1.0.255");
    }

    // Every end of an exchange gives the tabs and the buttons back: the last answer, an error, missing answers, the
    // answer time, a stop and a lost link. Writing waits for a read over the next link when the link is gone (lost,
    // or dropped after missing answers).
    void every_end_gives_the_tabs_back_data() { add_exchange_end_rows(); }
    void every_end_gives_the_tabs_back()
    {
        QFETCH(QString, end);
        LinkAnswerTime time(end == "answer time" ? 100 : RequestWalker::default_link_answer_ms); // 350 ms
        TariffRig rig(48);
        QSignalSpy drop(&rig.page, &widget_tarifs::signal_timer_disconnect_start);
        if (end == "answer")
            rig.dlms.script(request_active_day_profile, S::value(empty_array));
        else if (end == "error")
            rig.dlms.script(request_active_day_profile, S::error(DLMS_ERROR_CODE(3)));
        else if (end == "missing answers")
            rig.dlms.script(request_active_day_profile, {S::missing(), S::missing()});
        else
            rig.dlms.script(request_active_day_profile, S::held(S::value(one_day)));
        rig.script_rest_of_read();
        QSignalSpy reconnect(&rig.page, &widget_tarifs::signal_reconnect);
        if (end == "missing answers") {
            // a write: after the reconnect it goes on with the set that got no answer
            rig.page.viewer(TARIFF_ACTIVE)->parse_calendar(sample_calendar());
            rig.page.viewer(TARIFF_PASSIVE)->parse_calendar(sample_calendar());
            rig.page.write_to_meter();
        } else {
            rig.page.slot_read_tarifs();
        }
        // The answer time ends the read: before a timer of three answer times, started with the read.
        EndsWithin ended_by_answer_time(350, 3.0, [&rig] { return !rig.page.transmitt(); });
        QVERIFY(!rig.unlocked());
        if (end == "missing answers") {
            QVERIFY(reconnect.wait(60000));
            QVERIFY(!rig.unlocked()); // the reconnect goes on with the exchange
            rig.page.slot_read_tarifs();
            QTRY_COMPARE(drop.count(), 1);
            QCOMPARE(rig.dlms.request_ids(), (Ids{157, 157}));
        } else if (end == "stop") {
            rig.page.slot_stop_reading();
        } else if (end == "lost link") {
            rig.page.slot_disconnect();
        }
        if (end == "answer time")
            QVERIFY2(ended_by_answer_time.wait(), qPrintable(ended_by_answer_time.report()));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page.transmitt(), 60000);
        QVERIFY(rig.unlocked());
        const bool link_kept = end != "missing answers" && end != "lost link";
        QCOMPARE(rig.page.write_button()->isEnabled(), link_kept);
        QCOMPARE(rig.page.activate_button()->isEnabled(), link_kept);
        QVERIFY(rig.page.open_button()->isEnabled());
        // an answer still held comes to nothing
        const int days = rig.page.viewer(TARIFF_ACTIVE)->day_model()->rowCount();
        rig.dlms.release_held();
        QVERIFY(outlast_timer(0)); // the scripted client hands answers over from a timer due at once
        QVERIFY(run_queued_calls());
        QCOMPARE(rig.page.viewer(TARIFF_ACTIVE)->day_model()->rowCount(), days);
        QVERIFY(!rig.page.transmitt());
    }

    void vendor_reads_send_the_command_byte()
    {
        Page p;
        p.setup(7, 2, true, true, 32);
        p.connect_spies();
        p.page->slot_read_tarifs();
        QCOMPARE(p.values.at(0).toByteArray(), QByteArray("\x51"));
        QVERIFY(!p.page->write_button()->isEnabled());
    }

    void activation_date_answer()
    {
        // The date reads as on the other pages also on a computer in English.
        struct DefaultLocale
        {
            QLocale before;
            DefaultLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
            ~DefaultLocale() { QLocale::setDefault(before); }
        } english;
        Page p;
        p.setup(7, 2, true, true);
        p.connect_spies();
        p.page->slot_read_tarifs();
        p.page->data_from_meter_recieved(QByteArray("Q"));
        p.page->data_from_meter_recieved(QByteArray("R"));
        const QDateTime before = p.page->activation_date_edit()->dateTime();
        p.page->data_from_meter_recieved(QByteArray(12, char(0xFF)));
        QVERIFY(p.page->not_activate_box()->isChecked());
        QCOMPARE(p.page->activation_date_edit()->dateTime(), before);

        p.page->slot_read_tarifs();
        p.page->data_from_meter_recieved(QByteArray("Q"));
        p.page->data_from_meter_recieved(QByteArray("R"));
        p.page->data_from_meter_recieved(QByteArray::fromHex("07EA0C0F030A1E00FF00B400"));
        QVERIFY(!p.page->not_activate_box()->isChecked());
        QCOMPARE(p.page->activation_date_edit()->dateTime(), QDateTime(QDate(2026, 12, 15), QTime(10, 30)));
        QCOMPARE(p.page->activation_date_edit()->text(), QStringLiteral("15.12.2026 10:30:00"));
    }

    void a_buffer_answer_fills_the_editor_its_letter_names()
    {
        Page p;
        p.setup(7, 1, true, true);
        p.connect_spies();
        p.page->slot_read_tarifs();
        // 'R' fills the passive editor whatever it answers.
        p.page->data_from_meter_recieved(QByteArray::fromHex("5280800009A4811000C09F006001500840602A41"));
        QCOMPARE(p.page->viewer(TARIFF_PASSIVE)->day_model()->rowCount(), 2);
        QCOMPARE(p.page->viewer(TARIFF_ACTIVE)->day_model()->rowCount(), 0);
    }

    void write_routes_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("optimize");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<Ids>("ids");
        QTest::newRow("buffers below 7.2") << 1 << true << true << true << Ids{152};
        QTest::newRow("buffers at 7.5") << 5 << true << true << true << Ids{152, 153, 162};
        QTest::newRow("buffers at 7.5, passive empty") << 5 << true << true << false << Ids{152};
        QTest::newRow("passive buffer at 7.9") << 9 << true << true << true << Ids{153, 162};
        QTest::newRow("nothing at 7.9 with the passive empty") << 9 << true << true << false << Ids{};
        QTest::newRow("DLMS at 7.5") << 5 << false << true << true << Ids{157, 156, 155, 163, 162, 161, 160, 159, 164};
        QTest::newRow("DLMS at 7.5, passive week empty") << 5 << false << true << false << Ids{157, 156, 155, 163};
        QTest::newRow("foreign meter: passive only") << 5 << false << false << true << Ids{162, 161, 160, 159, 164};
        QTest::newRow("foreign meter with OptimizeExchange: typed passive")
            << 5 << true << false << true << Ids{162, 161, 160, 159, 164};
        QTest::newRow("own meter at 7.9 without OptimizeExchange")
            << 9 << false << true << true << Ids{162, 161, 160, 159, 164};
    }
    void write_routes()
    {
        QFETCH(int, minor);
        QFETCH(bool, optimize);
        QFETCH(bool, own);
        QFETCH(bool, passive);
        QFETCH(Ids, ids);
        Page p;
        p.setup(7, minor, optimize, own);
        p.fill(TARIFF_ACTIVE);
        if (passive)
            p.fill(TARIFF_PASSIVE);
        else
            p.page->viewer(TARIFF_PASSIVE)->remove_tabs(); // no seasons: nothing to write
        p.connect_spies();
        p.page->write_to_meter();
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(p.sent().size(), i + 1);
            const int id = p.sent().at(i);
            if (p.requests.at(i).second == -1)
                p.page->data_from_meter_recieved(QByteArray(id == 152 ? "Q" : "R"));
            else
                p.page->set_request_spodes_done(true);
        }
        QCOMPARE(p.sent(), ids);
        QVERIFY(!p.page->transmitt());
        QCOMPARE(p.locks.last(), false);
        for (int i = 0; i < p.requests.size(); ++i) {
            if (p.requests.at(i).second == -1)
                continue;
            QCOMPARE(p.requests.at(i).second, int(REQUEST_WRITE));
            // Every calendar part goes as a value the DLMS client can write (a list: an array).
            if (p.requests.at(i).first != 162)
                QCOMPARE(p.values.at(i).userType(), int(QMetaType::QVariantList));
        }
    }

    void buffers_carry_the_compact_calendar()
    {
        Page p;
        p.setup(7, 5, true, true);
        p.fill(TARIFF_ACTIVE);
        p.fill(TARIFF_PASSIVE);
        p.page->not_activate_box()->setChecked(true);
        p.connect_spies();
        p.page->write_to_meter();
        QCOMPARE(p.values.at(0).toByteArray().toHex(' '),
                 QByteArray::fromHex("51 80 89 A4 05 64 81 10 00 C0 9F 00 60 01 50 08 40 60 1A 01").toHex(' '));
        p.page->data_from_meter_recieved(QByteArray("Q"));
        QCOMPARE(uint8_t(p.values.at(1).toByteArray().at(0)), uint8_t(0x52));
        p.page->data_from_meter_recieved(QByteArray("R"));
        QCOMPARE(p.sent().last(), 162);
        QVERIFY(!p.values.last().toDateTime().isValid());
    }

    void a_faulty_calendar_is_never_sent()
    {
        Page p;
        p.setup(7, 5, false, true);
        p.connect_spies();
        // the active editor still shows its placeholder season
        p.page->write_to_meter();
        QVERIFY(p.requests.isEmpty());
        QVERIFY(p.locks.isEmpty());
        QCOMPARE(last_box(), QString("Ошибка в тарифном расписании|Ошибка в недельном профиле. Проверьте "
                                     "корректность тарифного расписания."));
        // a compact calendar the check refuses: a special day naming a day profile that is not defined
        Page q;
        q.setup(7, 5, true, true);
        Map calendar = sample_calendar();
        calendar["special_days"] = Map{{"308", 9}};
        q.fill(TARIFF_ACTIVE, calendar);
        q.page->viewer(TARIFF_PASSIVE)->remove_tabs();
        q.connect_spies();
        QCOMPARE(q.page->viewer(TARIFF_ACTIVE)->special_model()->rowCount(), 0); // the editor drops it
        q.page->viewer(TARIFF_ACTIVE)->day_model()->setData(q.page->viewer(TARIFF_ACTIVE)->day_model()->index(0, 3), 7);
        q.page->write_to_meter();
        QVERIFY(q.requests.isEmpty());
        QVERIFY(last_box().startsWith(
            "Ошибка в тарифном расписании|Активное тарифное расписание не прошло проверку, код 34"));
        QVERIFY(!q.page->transmitt());
    }

    void activation()
    {
        Page p;
        p.setup(7, 9, false, true);
        p.connect_spies();
        QVERIFY(!p.page->activate_button()->isHidden());
        MessageBoxes::set_answer(QMessageBox::No);
        p.page->activate_passive_calendar();
        QVERIFY(p.requests.isEmpty());
        MessageBoxes::set_answer(QMessageBox::Yes);
        p.page->activate_passive_calendar();
        QCOMPARE(p.sent(), Ids{157});
        QCOMPARE(p.requests.at(0).second, int(REQUEST_METHOD));
        QCOMPARE(p.methods.at(0), 1);
        QCOMPARE(p.values.at(0).userType(), int(QMetaType::Char));
        QCOMPARE(int(p.values.at(0).value<char>()), 0);
        p.page->method_request_spodes_done(true);
        QCOMPARE(p.progress.last(), 100);
        QVERIFY(!p.page->transmitt());
    }

    void a_dlms_error_ends_the_exchange()
    {
        Page p;
        p.setup(7, 2, false, true);
        p.connect_spies();
        p.page->slot_read_tarifs();
        p.page->request_error_occured("0.0.13.0.0.255", DLMS_ERROR_CODE(3), "Read write denied");
        QCOMPARE(last_box(),
                 QString("Ошибка запроса к ПУ|Error: Read write denied\nКод ошибки: 3\nOBIS: 0.0.13.0.0.255"));
        QCOMPARE(p.locks.last(), false);
        QVERIFY(!p.page->transmitt());
        // a late answer goes nowhere
        p.page->data_from_meter_recieved(empty_array);
        QCOMPARE(p.sent().size(), 1);
    }

    void missing_answers_reconnect_then_drop()
    {
        Page p;
        p.setup(7, 5, false, true);
        p.fill(TARIFF_ACTIVE);
        p.fill(TARIFF_PASSIVE);
        p.connect_spies();
        QSignalSpy reconnect(p.page.get(), &widget_tarifs::signal_reconnect);
        QSignalSpy drop(p.page.get(), &widget_tarifs::signal_timer_disconnect_start);
        QVERIFY(reconnect.isValid() && drop.isValid());
        p.page->write_to_meter();
        p.page->set_request_spodes_done(true); // 157 written
        p.page->no_answer_from_meter();        // 156 unanswered
        QCOMPARE(reconnect.count(), 1);
        p.page->slot_read_tarifs(); // after the reconnect the write resumes with 156
        QCOMPARE(p.sent(), (Ids{157, 156, 156}));
        p.page->no_answer_from_meter();
        QCOMPARE(drop.count(), 1);
        QCOMPARE(drop.at(0).at(0).toInt(), 100);
        QCOMPARE(p.locks.last(), false);
        p.page->slot_disconnect();
        p.page->slot_read_tarifs(); // a fresh read
        QCOMPARE(p.sent().last(), 157);
        QCOMPARE(p.requests.last().second, int(REQUEST_READ));
    }

    void read_missing_answers_reconnect_once_then_drop()
    {
        Page p;
        p.setup(7, 5, false, true);
        p.connect_spies();
        QSignalSpy reconnect(p.page.get(), &widget_tarifs::signal_reconnect);
        QSignalSpy drop(p.page.get(), &widget_tarifs::signal_timer_disconnect_start);
        p.page->slot_read_tarifs();
        const Ids before = p.sent();
        QVERIFY(!before.isEmpty());
        p.page->no_answer_from_meter();
        QCOMPARE(reconnect.count(), 1);
        p.page->slot_read_tarifs(); // the main window reads the page again after the reconnect
        QCOMPARE(p.sent(), before + Ids{before.last()}); // the request that got no answer, once more
        p.page->no_answer_from_meter();
        QCOMPARE(reconnect.count(), 1);
        QCOMPARE(drop.count(), 1);
        QCOMPARE(p.locks.last(), false);
        QVERIFY(!p.page->transmitt());
    }

    void an_empty_vendor_answer_ends_the_exchange()
    {
        Page p;
        p.setup(7, 2, true, true);
        p.connect_spies();
        p.page->slot_read_tarifs();
        p.page->slot_log_event_empty_arr();
        QVERIFY(!p.page->transmitt());
        QCOMPARE(p.locks.last(), false);
        QVERIFY(last_box().startsWith("Ошибка запроса к ПУ|"));
    }

    void stop_and_idle_signals()
    {
        Page p;
        p.setup(7, 2, false, true);
        p.connect_spies();
        p.page->data_from_meter_recieved(empty_array);
        p.page->no_answer_from_meter();
        p.page->request_error_occured("x", DLMS_ERROR_CODE(1), "y");
        QVERIFY(p.requests.isEmpty());
        QVERIFY(MessageBoxes::shown().isEmpty());
        p.page->slot_read_tarifs();
        p.page->slot_stop_reading();
        QVERIFY(!p.page->transmitt());
        QCOMPARE(p.locks.last(), false);
    }

    void version_gates_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("passive_tab");
        QTest::addColumn<bool>("activate_shown");
        QTest::addColumn<bool>("date_controls");
        QTest::newRow("7.1") << 1 << false << false << false;
        QTest::newRow("7.2") << 2 << true << false << true;
        QTest::newRow("7.9") << 9 << true << true << true;
    }
    void version_gates()
    {
        QFETCH(int, minor);
        QFETCH(bool, passive_tab);
        QFETCH(bool, activate_shown);
        QFETCH(bool, date_controls);
        Page p;
        p.setup(7, minor, false, true);
        QCOMPARE(p.page->calendar_tabs()->isTabEnabled(1), passive_tab);
        QCOMPARE(!p.page->activate_button()->isHidden(), activate_shown);
        QCOMPARE(p.page->not_activate_box()->isEnabled(), date_controls);
        QCOMPARE(p.page->activation_date_edit()->isEnabled(), date_controls);
        p.page->calendar_tabs()->setCurrentIndex(1);
        p.page->calendar_tabs()->setCurrentIndex(0);
        // from 7.9 the active calendar is only looked at
        QCOMPARE(p.page->edit_buttons().first()->isEnabled(), minor < 9);
        QCOMPARE(p.page->viewer(TARIFF_ACTIVE)->isEnabled(), minor < 9);
        if (minor >= 9) {
            p.page->calendar_tabs()->setCurrentIndex(1);
            QVERIFY(p.page->edit_buttons().first()->isEnabled());
        }
        p.page->not_activate_box()->setChecked(true);
        QVERIFY(!p.page->activation_date_edit()->isEnabled());
        p.page->not_activate_box()->setChecked(false);
        QVERIFY(p.page->activation_date_edit()->isEnabled());
    }

    void tariff_file_round_trips()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("plan.json");
        Page p;
        p.fill(TARIFF_ACTIVE);
        Map passive = sample_calendar();
        passive["seasons"] = Map{{"1001", 0}};
        p.fill(TARIFF_PASSIVE, passive);
        const long long date = 4102444800LL; // 2100-01-01, past 2038
        p.page->set_date_activity_passive_calendar_sec_since_epoch(date);
        QVERIFY(p.page->save_to_file(path));

        Page q;
        q.page->not_activate_box()->setChecked(true);
        QVERIFY(q.page->open_file(path));
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            QCOMPARE(q.page->viewer(t)->days(true), p.page->viewer(t)->days(true));
            QCOMPARE(q.page->viewer(t)->weeks(), p.page->viewer(t)->weeks());
            QCOMPARE(q.page->viewer(t)->seasons(), p.page->viewer(t)->seasons());
            QCOMPARE(q.page->viewer(t)->spec_days(), p.page->viewer(t)->spec_days());
        }
        QVERIFY(!q.page->not_activate_box()->isChecked());
        QCOMPARE(q.page->date_activity_passive_calendar_sec_since_epoch(), date);
    }

    void save_and_open_ask_for_a_file_name()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("asked.json");
        QStringList captions;
        Page p; // the page's fixture forgets earlier providers
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &q) {
            captions << q.caption + QLatin1Char('|') + q.filter;
            return path;
        });
        p.fill(TARIFF_ACTIVE);
        p.fill(TARIFF_PASSIVE);
        p.page->slot_save();
        QVERIFY(QFile::exists(path));
        Page q;
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &question) {
            captions << question.caption + QLatin1Char('|') + question.filter;
            return path;
        });
        q.page->slot_open();
        QCOMPARE(q.page->viewer(TARIFF_ACTIVE)->days(true), p.page->viewer(TARIFF_ACTIVE)->days(true));
        QCOMPARE(captions, (QStringList{"Сохранить в файл|*.json", "Открыть файл|*.json"}));
        // cancelled: nothing happens
        MessageBoxes::set_file_name_provider([](const MessageBoxes::FileQuestion &) { return QString(); });
        q.page->slot_open();
        QCOMPARE(q.page->viewer(TARIFF_ACTIVE)->days(true), p.page->viewer(TARIFF_ACTIVE)->days(true));
    }

    void empty_calendars_save_as_empty_objects()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.json");
        Page p;
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            p.page->viewer(t)->remove_tabs();
        p.page->viewer(TARIFF_ACTIVE)->onAppend_syt();
        p.page->not_activate_box()->setChecked(true);
        QVERIFY(p.page->save_to_file(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(root.value("active").toObject().keys(), QStringList{"days"});
        QVERIFY(root.value("passive").toObject().isEmpty());
        QCOMPARE(root.value("date_activity_passive").toInt(), 0);
    }

    void placeholder_refuses_to_save()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("never.json");
        Page p;
        QVERIFY(!p.page->save_to_file(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(last_box().startsWith("Ошибка в тарифном расписании|Ошибка в недельном профиле."));
    }

    // Saved over an earlier file on a full disk: the earlier file stays whole and the box gives the reason.
    void full_disk_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("plan.json");
        Page p;
        p.fill(TARIFF_ACTIVE);
        p.fill(TARIFF_PASSIVE);
        QVERIFY(p.page->save_to_file(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        {
            FileSizeLimit full(64);
            if (!full.active())
                QSKIP("the file size limit cannot be set here");
            QVERIFY(!p.page->save_to_file(path));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY2(last_box().contains(path) && last_box().contains("File too large"), qPrintable(last_box()));
    }

    void unsavable_file_is_reported()
    {
        Page p;
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            p.page->viewer(t)->remove_tabs();
        QVERIFY(!p.page->save_to_file("/proc/no/such/folder/plan.json"));
        QVERIFY(last_box().startsWith("Файл тарифного расписания|Не удалось сохранить файл"));
    }

    void damaged_file_changes_nothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"active\": {\"days\": ");
        QTest::newRow("root is an array") << QByteArray("[1, 2]");
        QTest::newRow("no calendars") << QByteArray("{\"x\": 1}");
        QTest::newRow("days not an object") << QByteArray("{\"active\": {\"days\": [1]}}");
        QTest::newRow("a week not a list") << QByteArray("{\"passive\": {\"weeks\": {\"0\": 5}}}");
        QTest::newRow("date as text") << QByteArray("{\"active\": {}, \"date_activity_passive\": \"soon\"}");
        // Values outside their field: neither route to the meter could write them.
        QTest::newRow("activation 1e300") << QByteArray("{\"active\": {}, \"date_activity_passive\": 1e300}");
        QTest::newRow("activation before 1970") << QByteArray("{\"active\": {}, \"date_activity_passive\": -5}");
        QTest::newRow("activation past 32 bits")
            << QByteArray("{\"active\": {}, \"date_activity_passive\": 4294967296}");
        QTest::newRow("activation with a fraction")
            << QByteArray("{\"active\": {}, \"date_activity_passive\": 1700000000.5}");
        QTest::newRow("special day 0/0") << QByteArray("{\"passive\": {\"special_days\": {\"0\": 0}}}");
        QTest::newRow("special day 99/99") << QByteArray("{\"passive\": {\"special_days\": {\"9999\": 0}}}");
        QTest::newRow("special day 13/1") << QByteArray("{\"active\": {\"special_days\": {\"1301\": 0}}}");
        QTest::newRow("special day of day id 64") << QByteArray("{\"active\": {\"special_days\": {\"101\": 64}}}");
        QTest::newRow("season 2/0") << QByteArray("{\"active\": {\"seasons\": {\"200\": 0}}}");
        QTest::newRow("season as a word") << QByteArray("{\"active\": {\"seasons\": {\"spring\": 0}}}");
        QTest::newRow("tariff 5") << QByteArray("{\"active\": {\"days\": {\"0\": {\"0\": 4}}}}");
        QTest::newRow("minute 1440") << QByteArray("{\"active\": {\"days\": {\"0\": {\"1440\": 0}}}}");
        QTest::newRow("day id -1") << QByteArray("{\"active\": {\"days\": {\"-1\": {\"0\": 0}}}}");
        QTest::newRow("week day id 1e9") << QByteArray("{\"active\": {\"weeks\": {\"0\": [0,0,0,0,0,0,1e9]}}}");
    }
    void damaged_file_changes_nothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        Page p;
        p.fill(TARIFF_ACTIVE);
        const Map before = p.page->viewer(TARIFF_ACTIVE)->days(true);
        QVERIFY(!p.page->open_file(path));
        QCOMPARE(p.page->viewer(TARIFF_ACTIVE)->days(true), before);
        QCOMPARE(p.page->viewer(TARIFF_ACTIVE)->season_tabs()->count(), 1);
        QVERIFY(last_box().startsWith("Файл тарифного расписания|"));
        QVERIFY(!p.page->open_file(dir.filePath("missing.json")));
    }
};

} // namespace tst_widget_tarifs

KESTOR_TEST_MAIN(tst_widget_tarifs::TestWidgetTarifs)
#include "tst_widget_tarifs.moc"
