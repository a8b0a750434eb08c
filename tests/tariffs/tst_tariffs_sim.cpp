// The tariffs page on the real DLMS client against the meter simulator, through an in-process byte relay: the
// requests the meter receives, the calendars shown, written, read back and activated, and a refused request.

#include "core/message_boxes.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/tariff_objects.h"
#include "support/pages/sim_rig.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/widget_tarifs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace tst_tariffs_sim {

using metersim::MeterSimulator;
using metersim::RequestKind;

namespace {

using Map = QMap<QString, QVariant>;

// Collects the four parts of one editor view under the same keys that parse_calendar() takes, so a
// whole calendar can be compared with a single QCOMPARE. A part left out here would drop out of
// every round trip check below.
Map plain_of(const TariffViewerWgt &v)
{
    return Map{{"days", v.days(true)}, {"weeks", v.weeks()}, {"seasons", v.seasons()}, {"special_days", v.spec_days()}};
}

// Day 0: T1 at night, T2 from 07:00 to 23:00; day 1: T3 all day; day 2: T4 all day; seasons from 1 March (week 0)
// and from 1 October (week 1); two special days.
Map written_calendar()
{
    // Switch times are minutes from midnight (420 = 7 * 60, 1380 = 23 * 60) and their values are
    // tariff indexes from zero, so 1 is T2. Dates are month * 100 + day: 301 is 1 March, 1001 is 1
    // October, 509 is 9 May. A week lists seven day profile ids, and each id used here must exist
    // under "days".
    return Map{
        {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 2}}}, {"2", Map{{"0", 3}}}}},
        {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}, {"1", QList<QVariant>{0, 0, 0, 0, 0, 2, 2}}}},
        {"seasons", Map{{"301", 0}, {"1001", 1}}},
        {"special_days", Map{{"101", 2}, {"509", 1}}},
    };
}

// An activity calendar as a meter may hold it: four seasons from 1 January, 1 April, 1 July and 1 October, each
// with its week (all days day profile 1), and day profile 1 switching from tariff index 0 to 1 at `switch_at`
// (hour, minute). `weeks` week profiles are held; season names are one byte, the season's number, unless
// `text_names` names them "S1" to "S4".
struct MeterCalendar
{
    // Season k points at the week named k + 1, so at least four are needed for every season to
    // find its week. More than four leaves weeks that no season uses.
    int weeks = 4;
    bool text_names = false;
    std::pair<int, int> switch_at{7, 0};

    // Takes ints so that computed bytes such as 1 + 3 * k need no cast at the call. Each is cut to
    // its low eight bits, so values must stay within 0 to 255.
    static cosem::Value octets(std::initializer_list<int> bytes)
    {
        cosem::Bytes b;
        for (int x : bytes)
            b.push_back(uint8_t(x));
        return cosem::Value::octetString(b);
    }

    // Puts the same content into the active and the passive calendar, which is why a test sees
    // each note about it twice. It replaces values of the calendar object, so it is called after
    // Rig has installed the tariff objects and before the page reads.
    void install(MeterSimulator &sim) const
    {
        std::vector<cosem::Value> seasons;
        for (int k = 0; k < 4; ++k) {
            const cosem::Value name = text_names ? cosem::Value::octetString({'S', uint8_t('1' + k)}) : octets({k + 1});
            // A season is its name, its start and the name of its week. The start month is 1 + 3 *
            // k, giving 1, 4, 7 and 10 for k = 0 to 3; the year bytes 0xFF 0xFF mean "not
            // specified" in COSEM, so the season recurs every year. The last field must equal a
            // week name built below.
            seasons.push_back(cosem::Value::structure(
                {name, octets({0xFF, 0xFF, 1 + 3 * k, 1, 0xFF, 0, 0, 0, 0, 0x80, 0, 0xFF}), octets({k + 1})}));
        }
        std::vector<cosem::Value> week_table;
        for (int w = 0; w < weeks; ++w) {
            // Week names are the single bytes 1, 2, 3 and so on, matching the seasons' references.
            // With 12 weeks, those named 5 to 12 belong to no season, which produces the note
            // about 12 weeks against 4 seasons.
            std::vector<cosem::Value> week{octets({w + 1})};
            for (int d = 0; d < 7; ++d)
                week.push_back(cosem::Value::uint8(1));
            week_table.push_back(cosem::Value::structure(week));
        }
        const cosem::Value script = octets({0, 0, 10, 0, 100, 255});
        // One day profile with id 1, the id all the weeks refer to. Each of its two actions holds
        // a start time, the script table's logical name and a selector. For switch_at {8, 30},
        // selector 0 runs from 00:00 and selector 1 from 08:30.
        const cosem::Value days = cosem::Value::array({cosem::Value::structure(
            {cosem::Value::uint8(1),
             cosem::Value::array({cosem::Value::structure({octets({0, 0, 0, 0}), script, cosem::Value::uint16(0)}),
                                  cosem::Value::structure({octets({switch_at.first, switch_at.second, 0, 0}), script,
                                                           cosem::Value::uint16(1)})})})});
        for (int base : {3, 7}) { // active: 3 seasons, 4 weeks, 5 days; passive: 7, 8, 9
            sim.setValue(20, "0.0.13.0.0.255", base, cosem::Value::array(seasons));
            sim.setValue(20, "0.0.13.0.0.255", base + 1, cosem::Value::array(week_table));
            sim.setValue(20, "0.0.13.0.0.255", base + 2, days);
        }
    }
};

// The real client on the simulator with its tariff objects, and the page wired as the main window wires it.
struct Rig
{
    Rig()
    {
        // The tariff objects must be on the simulator before a test reads, or before MeterCalendar
        // overwrites some of their values.
        buffers = metersim::installTariffObjects(*base.sim);
        PageSlots<widget_tarifs> wiring;
        wiring.answer = &widget_tarifs::data_from_meter_recieved;
        wiring.error = &widget_tarifs::request_error_occured;
        wiring.missing = &widget_tarifs::no_answer_from_meter;
        wiring.empty_vendor = &widget_tarifs::slot_log_event_empty_arr;
        wiring.set_done = &widget_tarifs::set_request_spodes_done;
        wiring.method_done = &widget_tarifs::method_request_spodes_done;
        base.attach(&page, wiring);
        // The record of shown boxes is static and outlives a rig, so boxes left by an earlier test
        // would spoil the counts in this one.
        MessageBoxes::clear();
    }

    // The page is told the client address in either case, because its write button depends on it.
    // Only client 48 connects here with a password; other clients take the rig's own association.
    bool associate(uint32_t client)
    {
        page.set_client_addr(client);
        if (client != 48)
            return base.associate();
        QSignalSpy states(&base.ctrl, &GuruxController::state_changed);
        base.ctrl.set_physical_address(int(sim->config().physicalAddress));
        base.ctrl.slot_connect(client, QByteArray("1234567812345678"));
        // The first state change after the wait begins decides the result: it is true only if the
        // controller is then connected. No change within 30 seconds gives false.
        return states.wait(30000) && base.ctrl.state() == DLMS_STATE_CONNECTED;
    }

    // Call it before read() or a write, since these settings choose the requests. With `optimize`
    // the calendars travel in two vendor commands, without it attribute by attribute; `minor` also
    // decides which calendars are written, as 7.9 writes only the passive one.
    void meter(int minor, bool optimize, bool own = true)
    {
        page.set_version_communication_soft({7, int16_t(minor)});
        page.set_OptimizeExchange(optimize);
        page.set_meter_detected(own);
    }

    // Runs an exchange started by `start` until the page unlocks the tabs.
    template <typename Start> bool exchange(Start start)
    {
        // The spy must exist before start() runs, as the page may lock or even unlock the tabs
        // inside that call.
        QSignalSpy locks(&page, &widget_tarifs::signal_disable_tab_kn);
        start();
        // The latest signal counts: false means unlocked, so the exchange has ended. Checking
        // before waiting catches an exchange that finished within start(). Repeated lock signals
        // only use up turns, and 15 seconds without a signal fails. True means ended, not
        // succeeded: a refused read returns true as well.
        for (int i = 0; i < 400; ++i) {
            if (!locks.isEmpty() && !locks.last().at(0).toBool())
                return true;
            if (!locks.wait(15000))
                return false;
        }
        return false;
    }

    bool read()
    {
        // Cleared first so that requests() afterwards lists this read alone, without the
        // association or earlier exchanges.
        sim->clearRequests();
        return exchange([this] { page.slot_read_tarifs(); });
    }

    // (kind, class, logical name, attribute) of every request of a calendar object or vendor command.
    QStringList requests() const
    {
        // Entries look like "get 0.0.13.0.0.255 5" or "vendor 51", in the order the meter received
        // them. For an action the last number is the method. A vendor command is reduced to its
        // first byte in hex, so its payload is not compared.
        QStringList out;
        for (const auto &r : sim->requests()) {
            if (r.kind == RequestKind::Vendor) {
                out << QStringLiteral("vendor %1").arg(QString(SimRig::qbytes(r.command).left(1).toHex()));
                continue;
            }
            // Other kinds of request are skipped, so the sizes tests compare count only gets,
            // sets, actions and vendor commands.
            if (r.kind != RequestKind::Get && r.kind != RequestKind::Set && r.kind != RequestKind::Action)
                continue;
            const char *kind = r.kind == RequestKind::Get ? "get" : r.kind == RequestKind::Set ? "set" : "action";
            out << QStringLiteral("%1 %2 %3")
                       .arg(kind)
                       .arg(QString::fromStdString(cosem::obisToString(r.target.ln)))
                       .arg(r.target.index);
        }
        return out;
    }

    // The order of these members matters. `sim` is a reference into `base` and needs it built
    // first, and `page`, declared last, is destroyed first, while the controller and simulator it
    // is wired to still exist.
    SimRig base;
    std::unique_ptr<MeterSimulator> &sim = base.sim;
    std::shared_ptr<metersim::TariffBuffers> buffers;
    widget_tarifs page;
};

} // namespace

// Each test that talks to the meter builds its own Rig, so calendars, associations and recorded
// requests do not carry over from one to the next.
class TestTariffsSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // QSignalSpy and queued connections can only carry an enum argument whose meta type is
        // registered, and Rig::associate() spies on state_changed.
        qRegisterMetaType<DLMSControllerStates>("DLMSControllerStates"); // the rig registers the request types
    }

    void compact_read_shows_the_meter_buffers()
    {
        Rig rig;
        rig.meter(2, true);
        QVERIFY(rig.associate(32));
        QVERIFY(rig.read());
        // Two vendor commands bring both calendars; attribute 10 is still read by an ordinary get.
        QCOMPARE(rig.requests(), (QStringList{"vendor 51", "vendor 52", "get 0.0.13.0.0.255 10"}));
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            const TariffViewerWgt &v = *rig.page.viewer(t);
            QCOMPARE(v.days(true).value("0").toMap(), (Map{{"0", 0}, {"420", 1}}));
            QCOMPARE(v.weeks().value("0").toList(), (QList<QVariant>{0, 0, 0, 0, 0, 1, 1}));
            QCOMPARE(v.spec_days(), (Map{{"509", 1}}));
        }
        QVERIFY(!rig.page.not_activate_box()->isChecked());
        QVERIFY(!rig.page.write_button()->isEnabled()); // client 32
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void dlms_read_asks_for_every_attribute()
    {
        Rig rig;
        rig.meter(2, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        // Four gets for the active calendar (days, weeks, seasons, special days), the same four
        // for the passive one, then attribute 10. The comparison covers the order as well as the
        // set.
        QCOMPARE(rig.requests(),
                 (QStringList{"get 0.0.13.0.0.255 5", "get 0.0.13.0.0.255 4", "get 0.0.13.0.0.255 3",
                              "get 0.0.11.0.0.255 2", "get 0.0.13.0.0.255 9", "get 0.0.13.0.0.255 8",
                              "get 0.0.13.0.0.255 7", "get 0.0.11.0.1.255 2", "get 0.0.13.0.0.255 10"}));
        // the simulator's default calendar: day id 1 with selectors 1 from 00:00 and 2 from 07:00, all week
        const TariffViewerWgt &v = *rig.page.viewer(TARIFF_ACTIVE);
        QCOMPARE(v.days(true), (Map{{"1", Map{{"0", 1}, {"420", 2}}}}));
        QCOMPARE(v.weeks().value("0").toList(), (QList<QVariant>{1, 1, 1, 1, 1, 1, 1}));
        QCOMPARE(rig.page.viewer(TARIFF_ACTIVE)->season_tabs()->tabText(0), QString("01.01"));
        QCOMPARE(v.spec_days(), (Map{{"101", 1}}));
        QVERIFY(rig.page.write_button()->isEnabled());
    }

    void dlms_write_reads_back_equal_data()
    {
        // The two versions number tariffs differently towards the meter, but the editor must show
        // the same calendar after the round trip. The check compares editor with editor, so it
        // proves that writing and reading agree, not which numbers were sent.
        QTest::addColumn<int>("minor");
        QTest::newRow("7.5: tariff indexes") << 5;
        QTest::newRow("7.6: tariff numbers") << 6;
    }
    void dlms_write_reads_back_equal()
    {
        QFETCH(int, minor);
        Rig rig;
        rig.meter(minor, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        // The simulator's calendars name their season "S1", which the editor does not keep: told at the read.
        QCOMPARE(MessageBoxes::shown().size(), 1);
        MessageBoxes::clear();
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            rig.page.viewer(t)->remove_data();
            rig.page.viewer(t)->parse_calendar(written_calendar());
        }
        rig.page.not_activate_box()->setChecked(true);
        // Taken from the editor after parsing, so the later comparison is with what the editor
        // held when it wrote.
        const Map shown = plain_of(*rig.page.viewer(TARIFF_ACTIVE));
        rig.sim->clearRequests();
        QVERIFY(rig.exchange([&rig] { rig.page.write_to_meter(); }));
        // Four sets for each calendar and one for attribute 10.
        QCOMPARE(rig.requests().size(), 9);
        QVERIFY(MessageBoxes::shown().isEmpty());

        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            QCOMPARE(plain_of(*rig.page.viewer(t)), shown);
        QVERIFY(rig.page.not_activate_box()->isChecked());
    }

    void compact_write_reads_back_equal()
    {
        Rig rig;
        rig.meter(5, true);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            rig.page.viewer(t)->remove_data();
            rig.page.viewer(t)->parse_calendar(written_calendar());
        }
        const Map shown = plain_of(*rig.page.viewer(TARIFF_ACTIVE));
        rig.sim->clearRequests();
        QVERIFY(rig.exchange([&rig] { rig.page.write_to_meter(); }));
        QCOMPARE(rig.requests(), (QStringList{"vendor 51", "vendor 52", "set 0.0.13.0.0.255 10"}));
        // Both editors are emptied before the second read, so equality can come only from what the
        // meter returned.
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            rig.page.viewer(t)->remove_data();
        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            QCOMPARE(plain_of(*rig.page.viewer(t)), shown);
    }

    void activation_copies_the_passive_calendar()
    {
        Rig rig;
        rig.meter(9, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        rig.page.viewer(TARIFF_PASSIVE)->remove_data();
        rig.page.viewer(TARIFF_PASSIVE)->parse_calendar(written_calendar());
        // Only the passive editor was changed. The active one can match this later only if the
        // meter itself copied the calendar on activation.
        const Map shown = plain_of(*rig.page.viewer(TARIFF_PASSIVE));
        QVERIFY(rig.exchange([&rig] { rig.page.write_to_meter(); })); // 7.9: the passive calendar only
        rig.sim->clearRequests();
        // Activation asks a question first, so the answer has to be in place before the call.
        MessageBoxes::set_answer(QMessageBox::Yes);
        QSignalSpy progress(&rig.page, &widget_tarifs::signal_progress_bar_value_changed);
        QVERIFY(rig.exchange([&rig] { rig.page.activate_passive_calendar(); }));
        QCOMPARE(rig.requests(), QStringList{"action 0.0.13.0.0.255 1"});
        // The method's parameter must go out as a COSEM integer. The comparison above guarantees
        // that there is a last request to look at.
        QCOMPARE(int(rig.sim->requests().back().value.type()), int(cosem::DataType::Integer));
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QVERIFY(rig.read());
        QCOMPARE(plain_of(*rig.page.viewer(TARIFF_ACTIVE)), shown);
    }

    // A calendar the editor cannot show as read is told at the read, naming what; its write waits for the engineer's
    // word and, without it, sends nothing. A calendar the editor holds is read and written without a word.
    void calendar_the_editor_cannot_hold_data()
    {
        QTest::addColumn<int>("weeks");
        QTest::addColumn<bool>("text_names");
        QTest::addColumn<int>("switch_minute");
        QTest::addColumn<QStringList>("notes");
        // Four weeks for four seasons, a switch on the full hour and one-byte names: nothing is
        // lost in the editor, so no note is expected.
        QTest::newRow("the editor's own") << 4 << false << 0 << QStringList();
        QTest::newRow("switch at 08:30, 12 week profiles")
            << 12 << false << 30
            << QStringList{"Тарифное расписание счетчика содержит переключения не в начале часа (08:30); при записи "
                           "они будут округлены до часа.",
                           "Тарифное расписание счетчика содержит больше недельных профилей (12), чем сезонов (4); "
                           "при записи останется по одному недельному профилю на сезон."};
        QTest::newRow("season names in ASCII")
            << 4 << true << 0
            << QStringList{"Тарифное расписание счетчика содержит имена сезонов, которые редактор не хранит (\"S1\", "
                           "\"S2\", \"S3\", \"S4\"); при записи они будут заменены номерами сезонов."};
    }
    void calendar_the_editor_cannot_hold()
    {
        QFETCH(int, weeks);
        QFETCH(bool, text_names);
        QFETCH(int, switch_minute);
        QFETCH(QStringList, notes);
        Rig rig;
        MeterCalendar calendar;
        calendar.weeks = weeks;
        calendar.text_names = text_names;
        calendar.switch_at = {8, switch_minute};
        calendar.install(*rig.sim);
        rig.meter(5, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        // The expected key is 480 (8 * 60) in every row: a switch at 08:30 is shown at 08:00, and
        // the lost half hour appears only in the note.
        QCOMPARE(rig.page.viewer(TARIFF_ACTIVE)->days(true), (Map{{"1", Map{{"0", 0}, {"480", 1}}}}));

        const QList<MessageBoxes::Record> at_read = MessageBoxes::shown();
        if (notes.isEmpty()) {
            QVERIFY(at_read.isEmpty());
        } else {
            QCOMPARE(at_read.size(), 1);
            QCOMPARE(at_read.at(0).kind, MessageBoxes::Kind::Warning);
            // One box covers both calendars, and both hold the same content, so each note occurs
            // twice in its text.
            for (const QString &note : notes) // for both calendars
                QCOMPARE(at_read.at(0).text.count(note), 2);
        }

        // The box from the read is dropped so that only what the write shows is counted. The
        // answer No stands for the engineer declining.
        MessageBoxes::clear();
        MessageBoxes::set_answer(QMessageBox::No);
        rig.page.not_activate_box()->setChecked(true);
        rig.sim->clearRequests();
        QVERIFY(rig.page.write_button()->isEnabled());
        if (notes.isEmpty()) {
            // Without notes the click starts a real exchange. The declined write below cannot use
            // exchange(), which would wait for an unlock signal that need not come.
            QVERIFY(rig.exchange([&rig] { rig.page.write_button()->click(); }));
            QVERIFY(MessageBoxes::shown().isEmpty());
            QCOMPARE(rig.requests().size(), 9);
            return;
        }
        rig.page.write_button()->click();
        const QList<MessageBoxes::Record> at_write = MessageBoxes::shown();
        QCOMPARE(at_write.size(), 1);
        QCOMPARE(at_write.at(0).kind, MessageBoxes::Kind::Question);
        for (const QString &note : notes)
            QVERIFY2(at_write.at(0).text.contains(note), qPrintable(at_write.at(0).text));
        // Without this turn of the event loop the check for no requests would pass even if the
        // page had queued one.
        QCoreApplication::processEvents(); // the page's requests go out queued
        QVERIFY(rig.sim->requests().empty());
        QVERIFY(!rig.page.transmitt());
    }

    void refused_request_ends_the_exchange()
    {
        Rig rig;
        rig.meter(2, false);
        QVERIFY(rig.associate(48));
        // The week profiles are the second attribute read, so the refusal comes after one good
        // answer.
        rig.sim->setAttributeResult(20, "0.0.13.0.0.255", 4, 3); // read-write denied
        QVERIFY(rig.read());
        const auto shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).title, QString("Ошибка запроса к ПУ"));
        QVERIFY2(shown.at(0).text.contains("OBIS: 0.0.13.0.0.255"), qPrintable(shown.at(0).text));
        QVERIFY(!rig.page.transmitt());
        // The day profiles and the refused week profiles were asked for, and none of the remaining
        // seven attributes after the refusal.
        QCOMPARE(rig.requests().size(), 2);
    }
};

} // namespace tst_tariffs_sim

KESTOR_TEST_MAIN(tst_tariffs_sim::TestTariffsSim)
#include "tst_tariffs_sim.moc"
