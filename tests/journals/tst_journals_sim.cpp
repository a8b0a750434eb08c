// The event journal page on the real DLMS client against the meter simulator: what the meter receives and what
// reaches the tables, for the maker's own meter (vendor channel and DLMS) and for a foreign one.

#include "core/message_boxes.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "meter_sim/journal_objects.h"
#include "meter_sim/meter_simulator.h"
#include "support/date_time_fields.h"
#include "support/pages/sim_rig.h"
#include "support/shown_boxes.h"

#include <QComboBox>
#include <QSignalSpy>
#include "journals/journal_test_data.h"

#include <QtTest>

namespace tst_journals_sim {

namespace {

// Runs the journal page without the main window: Rig joins a widget_log_event to a DLMS client and
// a simulated meter, and a test checks both ends, the requests the meter logged and the rows in
// the page's models. A test fills the journals, associates, calls read() and then compares; the
// journal may be chosen before or after associating. A meter marked as own is read by vendor
// commands, with DLMS GETs following at version 8.0, and a foreign one by DLMS alone. The list of
// message boxes is shared by the tests, so it is cleared before each one.
metersim::MeterSimConfig config_with(bool entries_from_zero)
{
    metersim::MeterSimConfig config;
    // Sets the number of a journal's first entry: with false the entries are asked for as 1, 2, 3,
    // with true the numbering begins at 0.
    config.entriesFromZero = entries_from_zero;
    return config;
}

// The page on the real DLMS client and the simulator, wired as the main window wires it.
struct Rig : SimRig
{
    // The vendor journals are installed for a foreign meter too, so a test that finds no vendor
    // command proves the page chose DLMS, not that the channel was absent.
    explicit Rig(bool own, bool entries_from_zero = false) : SimRig(config_with(entries_from_zero))
    {
        journals = std::make_shared<metersim::VendorJournals>();
        metersim::installVendorJournals(*sim, journals);
        PageSlots<widget_log_event> wiring;
        wiring.answer = &widget_log_event::data_from_meter_recieved;
        wiring.error = &widget_log_event::request_error_occured;
        wiring.missing = &widget_log_event::no_answer_from_meter;
        wiring.empty_vendor = &widget_log_event::slot_log_event_empty_arr;
        attach(&page, wiring);
        // Decides the reading path, so it has to be set before read(); the constructor does it for
        // both kinds of meter.
        page.set_meter_detected(own);
    }

    void choose(Logs kind)
    {
        // Looks the entry up by its Logs value, so the order of the combo box does not matter. A
        // kind that is not listed gives -1, which leaves the chooser with no selection.
        page.journal_chooser()->setCurrentIndex(page.journal_chooser()->findData(QVariant::fromValue(kind)));
    }

    // Starts a reading and waits until the page unlocks the tabs.
    bool read()
    {
        // Drops what association sent, so that the exact request counts in the tests cover this
        // reading alone.
        sim->clearRequests();
        // The start is passed as a callback to run inside the wait, since a signal sent before the
        // waiting began could be missed. The unlock signal alone is not enough: the page must also
        // have left its reading state, or a following read would start on top of this one.
        return run_until(&page, &widget_log_event::signal_disable_tab_kn, [this] { page.slot_read_log_event(); }, 1,
                         60000) &&
               !page.transmitt();
    }

    // Keeps the order in which the meter received the requests; tests compare it by position.
    QList<metersim::RequestRecord> gets() const
    {
        QList<metersim::RequestRecord> out;
        for (const auto &r : sim->requests())
            if (r.kind == metersim::RequestKind::Get)
                out.append(r);
        return out;
    }

    // Shared with the simulator, so a ring filled or altered after the Rig is built is what the
    // meter answers with.
    std::shared_ptr<metersim::VendorJournals> journals;
    // Declared last, so it is destroyed first, while the client and simulator in the base still
    // exist.
    widget_log_event page;
};

// Gives logical name and attribute number as one string, for example "0.0.99.98.2.255/3" for the
// capture objects of that profile.
QString target(const metersim::RequestRecord &r)
{
    return QString::fromStdString(cosem::obisToString(r.target.ln)) + QStringLiteral("/") +
           QString::number(r.target.index);
}

} // namespace

class TestJournalsSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Needed for the type to be carried by name through queued signals.
        qRegisterMetaType<Version_Communication_Soft>("Version_Communication_Soft");
        MessageBoxes::set_automatic(true);
    }

    // Qt Test calls this before each data row as well, so a box from one row cannot count in the
    // next.
    void init() { MessageBoxes::clear(); }

    // The simplest vendor read: one descriptor request, then the records from the newest place
    // down to 0.
    void own_meter_journal_5()
    {
        Rig rig(true);
        rig.journals->fillRing(4, 100, 2, 0, 1797328800);
        QVERIFY(rig.associate());
        rig.choose(LOGS_EXT);
        QSignalSpy progress(&rig.page, &widget_log_event::signal_progress_bar_value_changed);
        QVERIFY(progress.isValid());
        QVERIFY(rig.read());
        // Journal types count from 0, so LOGS_EXT, the fifth journal, is type 04. The record's
        // place sits four bits up in the last two bytes: place 1 is 0010, place 0 is 0000.
        QCOMPARE(rig.vendor_commands(), QList<QByteArray>({QByteArray::fromHex("EF0F04"),
                                                          QByteArray::fromHex("EF10040010"),
                                                          QByteArray::fromHex("EF10040000")}));
        QList<int> values;
        for (const auto &p : progress)
            values.append(p.at(0).toInt());
        // The bar starts at 1, then follows the records: one of two is 50, two of two is 100.
        QCOMPARE(values, QList<int>({1, 50, 100}));
        QCOMPARE(rig.page.fixed_model(LOGS_EXT)->rowCount(), 2);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // A block for another journal or another record than the one asked for is not taken: the record is asked for
    // again, and when the answer is the same, the read ends with a message that names the journal.
    void own_meter_block_for_another_request_data()
    {
        QTest::addColumn<int>("kind");          // the journal read (Logs)
        QTest::addColumn<int>("scripted_place"); // the place answered with the block below
        QTest::addColumn<int>("block_type");
        QTest::addColumn<int>("block_place");
        QTest::addColumn<QList<QByteArray>>("commands");
        QTest::addColumn<int>("rows"); // rows of the journal read
        // The right place but the wrong journal: place 1 is asked for twice, then the read ends
        // before place 0, with no rows.
        QTest::newRow("type-0 block for journal 2")
            << int(LOGS_I) << 1 << 0 << 1
            << QList<QByteArray>{QByteArray::fromHex("EF0F01"), QByteArray::fromHex("EF10010010"),
                                 QByteArray::fromHex("EF10010010")}
            << 0;
        // The right journal but the wrong place: the record at place 1 has already been taken and
        // its row stays, while place 0 is asked for twice and adds nothing.
        QTest::newRow("index-1 block again for index 0")
            << int(LOGS_EXT) << 0 << 4 << 1
            << QList<QByteArray>{QByteArray::fromHex("EF0F04"), QByteArray::fromHex("EF10040010"),
                                 QByteArray::fromHex("EF10040000"), QByteArray::fromHex("EF10040000")}
            << 1;
    }
    void own_meter_block_for_another_request()
    {
        QFETCH(int, kind);
        QFETCH(int, scripted_place);
        QFETCH(int, block_type);
        QFETCH(int, block_place);
        QFETCH(QList<QByteArray>, commands);
        QFETCH(int, rows);
        Rig rig(true);
        // Logs values start at 1 and vendor types at 0, so LOGS_I (2) is read as type 1.
        const uint8_t type = uint8_t(kind - 1);
        rig.journals->fillRing(type, 100, 2, 0, 1797328800);
        metersim::VendorJournalRecord foreign;
        foreign.ts = 1797328000;
        foreign.event = 1;
        foreign.timework = 900000;
        // Replaces the answer for one place only; the other places still come from the filled
        // ring, which is how the second case gets its one good row.
        rig.journals->journal(type).blocks[uint16_t(scripted_place)] =
            metersim::VendorJournals::block(uint8_t(block_type), uint16_t(block_place), {foreign});
        QVERIFY(rig.associate());
        rig.choose(Logs(kind));
        QVERIFY(rig.read());
        QCOMPARE(rig.vendor_commands(), commands);
        QCOMPARE(rig.page.fixed_model(Logs(kind))->rowCount(), rows);
        // The foreign block of the first case carries type 0, the voltage journal's. Its record
        // must not slip into that table either.
        QCOMPARE(rig.page.fixed_model(LOGS_U)->rowCount(), 0);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(shown_boxes::criticals_without(journals::title(Logs(kind))).isEmpty());
    }

    // A descriptor whose head lies (65535 in a ring of 100): no more record requests than the ring holds, none twice.
    void own_meter_lying_head_is_bounded_by_the_ring()
    {
        Rig rig(true);
        rig.journals->fillRing(4, 100, 5, 0, 1797328800);
        // Set after fillRing, which would otherwise leave a head that matches the five records.
        rig.journals->journal(4).head = 65535;
        QVERIFY(rig.associate());
        rig.choose(LOGS_EXT);
        QVERIFY(rig.read());
        QList<QByteArray> records = rig.vendor_commands();
        QCOMPARE(records.takeFirst(), QByteArray::fromHex("EF0F04"));
        QCOMPARE(records.size(), 100);
        // The set drops duplicates, so an equal size proves that no place was asked for twice.
        QCOMPARE(QSet<QByteArray>(records.begin(), records.end()).size(), 100);
        // 99 is hexadecimal 63, and four bits up it becomes 0630. The walk starts at the last
        // place of the ring, not at one derived from 65535.
        QCOMPARE(records.first(), QByteArray::fromHex("EF10040630")); // index 99
        QCOMPARE(records.last(), QByteArray::fromHex("EF10040000"));
        // The 95 places without a record add no row and do not end the read.
        QCOMPARE(rig.page.fixed_model(LOGS_EXT)->rowCount(), 5);
    }

    // All ten vendor journals: blocks of every type, a wrapped ring, an empty journal, a block of two records.
    void own_meter_all_vendor_journals()
    {
        Rig rig(true);
        // Later journals get older times, 1000 seconds apart. The page reads the newest journal
        // first, so plain appending would leave the merged table out of order and fail the check
        // below.
        for (uint8_t t = 0; t < 10; ++t)
            if (t != 6)
                rig.journals->fillRing(t, 10, 2, 0, 1797328800 - t * 1000);
        rig.journals->journal(6).countMax = 10; // empty: head and last 0
        rig.journals->fillRing(0, 10, 2, 7, 1797328800); // wrapped: 1, 0, 9, 8
        // Rows follow the records delivered, so the record at place 1 is counted twice: one row
        // from its own request and two from place 0 make three.
        rig.journals->journal(3).recordsPerBlock = 2;    // place 0 brings places 0 and 1
        rig.page.set_version_communication_soft(ver(7, 5));
        QVERIFY(rig.associate());
        QVERIFY(rig.read());

        QCOMPARE(rig.page.fixed_model(LOGS_U)->rowCount(), 4);
        QCOMPARE(rig.page.fixed_model(LOGS_ACCESS)->rowCount(), 0);
        QCOMPARE(rig.page.fixed_model(LOGS_PROG)->rowCount(), 3); // 1, then 0 with 1 behind it
        // Network quality: mask 0x09 gives two rows per record.
        QCOMPARE(rig.page.fixed_model(LOGS_QUALITY)->rowCount(), 4);
        // The sum is taken from the tables themselves, so the merged table must gain exactly one
        // row for each row there, the doubled quality rows included.
        int total = 0;
        for (int k = LOGS_U; k <= LOGS_QUALITY; ++k)
            total += rig.page.fixed_model(Logs(k))->rowCount();
        QCOMPARE(rig.page.all_events_model()->rowCount(), total);
        QCOMPARE(rig.page.skipped_blocks(), 0);
        const FixedJournalModel *u = rig.page.fixed_model(LOGS_U);
        // Row 2 is the first one past the wrap: after places 1 and 0 the walk jumps to 9, which
        // column 1 shows.
        QCOMPARE(u->data(u->index(2, 1)).toUInt(), 9u);
        QCOMPARE(u->data(u->index(0, 5)).toFloat(), 230.0f);
        // The merged table ends in meter-time order.
        const TModel_TotalEvents *all = rig.page.all_events_model();
        for (int r = 1; r < all->rowCount(); ++r)
            QVERIFY(all->return_m_data().at(r - 1).value(2).toDateTime() <=
                    all->return_m_data().at(r).value(2).toDateTime());
        // No DLMS journal behind the vendor ones at 7.5.
        QVERIFY(rig.gets().isEmpty());
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void own_meter_goes_on_to_journals_11_to_13_by_dlms()
    {
        Rig rig(true, true);
        metersim::installSpodesJournals(*rig.sim, rig.sim->clock(), 3);
        // Leaves the vendor journals empty, so their part of the read is ten descriptor requests
        // and no record request, and the merged rows come from DLMS alone.
        for (uint8_t t = 0; t < 10; ++t)
            rig.journals->journal(t).countMax = 10;
        rig.page.set_version_communication_soft(ver(8, 0));
        QVERIFY(rig.associate());
        QVERIFY(rig.read());
        QCOMPARE(rig.vendor_commands().size(), 10);
        QStringList targets;
        for (const auto &g : rig.gets())
            targets.append(target(g));
        // Capture objects (attribute 3) come before the count of entries (attribute 7), and the
        // buffer (attribute 2) is read last, as the columns must be known before an entry can be
        // decoded.
        QCOMPARE(targets.mid(0, 2), QStringList({"0.0.99.98.13.255/3", "0.0.99.98.13.255/7"}));
        QCOMPARE(targets.count("0.0.99.98.18.255/3"), 1);
        QCOMPARE(targets.count("0.0.99.98.15.255/2"), 3);
        // Entries numbered from 0: each row is its own entry.
        const SpodesEventLogModel *tc = rig.page.spodes_model(LOGS_TIME_CORRECTION);
        QCOMPARE(tc->rowCount(), 3);
        // Numbering that started at the wrong end would show up here as one entry read twice.
        QVERIFY(tc->data(tc->index(0, 1)).toString() != tc->data(tc->index(1, 1)).toString());
        QCOMPARE(tc->data(tc->index(2, 1)).toString(), QString("15.12.2026 10:00:00"));
        QCOMPARE(tc->data(tc->index(2, 2)).toString(), QString("15.12.2026 09:59:30"));
        const SpodesEventLogModel *relay = rig.page.spodes_model(LOGS_BLOCKING_RELAY);
        QCOMPARE(relay->data(relay->index(0, 2)).toString(), QString("Блокировка отключена"));
        QCOMPARE(relay->data(relay->index(1, 2)).toString(), QString("Блокировка введена"));
        const SpodesEventLogModel *period = rig.page.spodes_model(LOGS_QUALITY_FOR_PERIOD);
        QCOMPARE(period->data(period->index(1, 3)).toUInt(), 121u);
        QCOMPARE(period->data(period->index(1, 4)).toUInt(), 4u);
        // Three DLMS journals with three entries give 9, with nothing from the empty vendor ones.
        QCOMPARE(rig.page.all_events_model()->rowCount(), 9);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void foreign_meter_journal_3()
    {
        Rig rig(false);
        rig.choose(LOGS_RELE);
        QVERIFY(rig.associate());
        QVERIFY(rig.read());
        const QList<metersim::RequestRecord> gets = rig.gets();
        // One request for the capture objects, one for the count, and one for each of the three
        // entries.
        QCOMPARE(gets.size(), 5);
        QCOMPARE(target(gets.at(0)), QString("0.0.99.98.2.255/3"));
        QCOMPARE(target(gets.at(1)), QString("0.0.99.98.2.255/7"));
        for (int i = 0; i < 3; ++i) {
            const metersim::RequestRecord &g = gets.at(2 + i);
            QCOMPARE(target(g), QString("0.0.99.98.2.255/2"));
            QVERIFY(g.access.present);
            // Selector 2 is access by entry. Its first two parameters are the first and last entry
            // wanted, and as both are equal, each request brings a single entry: 1 to 1, 2 to 2, 3
            // to 3.
            QCOMPARE(int(g.access.selector), 2);
            QCOMPARE(int(g.access.parameters.items().at(0).toUInt64()), i + 1);
            QCOMPARE(int(g.access.parameters.items().at(1).toUInt64()), i + 1);
        }
        const SpodesEventLogModel *m = rig.page.spodes_model(LOGS_RELE);
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->columnCount(), 3);
        QCOMPARE(m->data(m->index(0, 2)).toString(), QString("Выключение питания счетчика"));
        QCOMPARE(m->data(m->index(1, 2)).toString(), QString("Включение питания счетчика"));
        QVERIFY(rig.vendor_commands().isEmpty());
    }

    // A record time with fields not specified: its wall time is shown unless its date or time of day is incomplete.
    void record_time_fields_data() { date_time_fields::add_rows(); }
    void record_time_fields()
    {
        QFETCH(int, field_case);
        const date_time_fields::Case &c = date_time_fields::cases()[size_t(field_case)];
        cosem::DateTime stamp = date_time_fields::complete(2026, 12, 14, 10, 20, 30, 1);
        // Alters one complete time stamp in place, so a difference in the result comes from the
        // changed fields alone.
        c.change(stamp);
        Rig rig(false);
        QVERIFY(rig.sim->setProfileRows("0.0.99.98.2.255",
                                        {{cosem::Value::octetString(stamp.toBytes()), cosem::Value::uint16(1)}}));
        rig.choose(LOGS_RELE);
        QVERIFY(rig.associate());
        QVERIFY(rig.read());
        const SpodesEventLogModel *m = rig.page.spodes_model(LOGS_RELE);
        // The record keeps its row even when its time cannot be shown; only the time cell is left
        // empty.
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->data(m->index(0, 1)).toString(),
                 c.wall_time_kept ? QStringLiteral("14.12.2026 10:20:30") : QString());
    }

    // Reading together still fills each journal's own table beside the merged one, which is why
    // the two can be compared.
    void foreign_meter_all_journals_together()
    {
        Rig rig(false);
        rig.choose(LOGS_ALL_TOGETHER);
        QVERIFY(rig.associate());
        QVERIFY(rig.read());
        int spodes_rows = 0;
        for (int k = LOGS_U; k <= LOGS_QUALITY; ++k)
            spodes_rows += rig.page.spodes_model(Logs(k))->rowCount();
        QCOMPARE(spodes_rows, 21);
        // The quality journal's code 1 is a one-flag mask; every other entry is one row.
        QCOMPARE(rig.page.all_events_model()->rowCount(), spodes_rows + 1);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

} // namespace tst_journals_sim

KESTOR_TEST_MAIN(tst_journals_sim::TestJournalsSim)
#include "tst_journals_sim.moc"
