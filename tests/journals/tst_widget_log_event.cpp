// The event journal page on its own: chooser and tables, the reading walk driven by scripted answers (vendor
// channel and DLMS), failures, and the XLSX export read back.

#include "core/message_boxes.h"
#include "journals/column_hider_all_event_table.h"
#include "journals/log_events_table_models.h"
#include "journals/spodes_event_log_model.h"
#include "journals/tmodel_totalevents.h"
#include "journals/widget_log_event.h"
#include "support/counting_delegate.h"
#include "support/pages/page_rig.h"
#include "support/timer_steps.h"
#include "support/xlsx_reader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include "journals/journal_test_data.h"

#include <QtTest>

#include <algorithm>

namespace tst_widget_log_event {

namespace {

// The answer to a journal request is 16 bytes: a four-byte header whose third byte is the type,
// then six 16-bit numbers, high byte first. The head is written twice, then the last index, then
// two zeros. descriptor(4, 100, 2, 0) gives EF 0F 04 05, then 00 64, 00 02, 00 02, 00 00, 00 00,
// 00 00. With head 2 and last 0 the page asks for records 1 and 0, so the difference is the number
// of records to script.
QByteArray descriptor(int type, int count_max, int head, int last)
{
    QByteArray d = QByteArray::fromHex("EF0F0005");
    d[2] = char(type);
    for (int v : {count_max, head, head, last, 0, 0}) {
        d.append(char(v >> 8));
        d.append(char(v & 0xFF));
    }
    return d;
}

// A data block with one five-byte record (types 1, 2, 4, 6 to 9).
QByteArray block(int type, int index, uint ts, int event, uint timework = 500)
{
    // The block is 13 bytes: a zero byte, the index shifted left by four bits, the type, the
    // working time, the time stamp and the event code. The index has the same form as in the
    // page's record command: index 1 becomes 00 10, which matches the end of EF10040010.
    QByteArray b(1, '\0');
    const int head = index << 4;
    b.append(char(head >> 8)).append(char(head & 0xFF)).append(char(type));
    for (uint v : {timework, ts})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.append(char((v >> shift) & 0xFF));
    b.append(char(event));
    return b;
}

// Wraps one record as a reply of one row. The explicit QVariant makes the record a single element
// of the outer list; passed as the list itself, its values would be taken for rows.
QVariant entries(const QList<QVariant> &entry)
{
    return QVariantList{QVariant(entry)};
}

// A page with a spy on the signals the tests read, and no client behind it: a test plays the meter
// by calling answer() or the page's slots, then looks at what was sent. The page is declared
// before the spies because members are built in the order of declaration and the spies connect to
// it.
struct Page
{
    Page()
        : pdu(&page, &widget_log_event::signal_write_data_via_PDU),
          tervo(&page, &widget_log_event::signal_write_data_via_tervo5),
          progress(&page, &widget_log_event::signal_progress_bar_value_changed),
          unlock(&page, &widget_log_event::signal_disable_tab_kn), reconnect(&page, &widget_log_event::signal_reconnect),
          drop(&page, &widget_log_event::signal_timer_disconnect_start)
    {
        // The message boxes are shared by the whole process, so automatic answers are switched on
        // and the record is emptied for each new page. The tests count boxes from zero and rely on
        // this.
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
    }

    // Looks the row up by the journal kept as item data, so tests don't depend on the order of the
    // rows. A journal that is not in the chooser gives -1 and leaves nothing selected.
    void choose(Logs kind) { page.journal_chooser()->setCurrentIndex(page.journal_chooser()->findData(QVariant::fromValue(kind))); }
    void answer(const QVariant &v) { page.data_from_meter_recieved(v); }
    // The second argument of the vendor signal is the raw command. An empty array means that
    // nothing has been sent yet.
    QByteArray last_command() const { return tervo.isEmpty() ? QByteArray() : tervo.last().at(1).toByteArray(); }
    int last_id() const { return pdu.isEmpty() ? -1 : pdu.last().at(0).value<Info_Requesting_Data>(); }
    // Needs at least one DLMS request to have been sent, unlike last_id(), which answers -1 when
    // there is none.
    QVariantMap last_value() const { return pdu.last().at(2).toMap(); }
    QList<int> progress_values() const
    {
        QList<int> out;
        for (const auto &p : progress)
            out.append(p.at(0).toInt());
        return out;
    }
    // True when the latest signal carries false and 6. Earlier signals are not looked at, so a
    // lock sent after a release makes this false again.
    bool unlocked() const { return !unlock.isEmpty() && !unlock.last().at(0).toBool() && unlock.last().at(1).toInt() == 6; }

    widget_log_event page;
    QSignalSpy pdu, tervo, progress, unlock, reconnect, drop;
};

bool visible(QWidget *w, QWidget *page)
{
    // isVisibleTo tells whether the widget would show if the page did. Most tests don't show the
    // page, and isVisible() would then be false for every widget on it.
    return w->isVisibleTo(page);
}

using S = ScriptedDlmsClient;

// The page on a scripted DLMS client, wired as the main window wires it.
struct JournalRig : PageRig<widget_log_event>
{
    // The base class builds the page and its client first, so the spy on the page's signal can be
    // connected here. The flag picks the channel: true for the vendor commands, false for DLMS.
    explicit JournalRig(bool own)
        : PageRig<widget_log_event>(common_page_slots<widget_log_event>()), locks(&page, &widget_log_event::signal_disable_tab_kn)
    {
        MessageBoxes::set_automatic(true);
        MessageBoxes::clear();
        page.set_meter_detected(own);
    }

    void choose(Logs kind)
    {
        page.journal_chooser()->setCurrentIndex(page.journal_chooser()->findData(QVariant::fromValue(kind)));
    }
    // The DLMS requests of a journal: capture objects, entries in use, buffer.
    static Info_Requesting_Data id(Logs kind, journals::JournalRequest request)
    {
        return journals::request_of(kind, request);
    }
    // Scripts a DLMS journal whose capture objects are the clock and the event code.
    void script_capture(Logs kind, bool held = false)
    {
        // The entries scripted in these tests follow this order: the time first, the event code
        // second. With held set the same answer is kept back, which lets a test act while the
        // request is still waiting.
        const S::Outcome answer = S::value(QVariantList{"0.0.1.0.0.255", "0.0.96.11.2.255"});
        dlms.script(id(kind, journals::JournalRequest::CaptureObjects), held ? S::held(answer) : answer);
    }
    bool unlocked() const
    {
        return !locks.isEmpty() && !locks.last().at(0).toBool() && locks.last().at(1).toInt() == 6;
    }

    QSignalSpy locks;
};

// Sets the link's answer time for one test: the walkers wait three and a half times as long.
struct LinkAnswerTime
{
    // The answer time is a static setting shared by the walkers. The destructor puts the default
    // back even when a failed check returns from the test early, so a short time doesn't reach the
    // tests that follow. With 100 ms the walkers wait 350 ms.
    explicit LinkAnswerTime(int ms) { RequestWalker::set_link_answer_time(ms); }
    ~LinkAnswerTime() { RequestWalker::set_link_answer_time(RequestWalker::default_link_answer_ms); }
};

} // namespace

// Tests with Page drive the reading by hand, one answer at a time; tests with JournalRig let a
// scripted client answer through the event loop, which is needed where an answer comes late or the
// answer time runs out. A test builds its own page, so rows, chooser and reading state don't pass
// from one to the next.
class TestWidgetLogEvent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The signals carry these enums, and a signal spy can record an argument only when its
        // type is known to the meta-object system.
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
        // Some tests send thousands of requests; without this rule the debug output of the kestor
        // categories could bury the test results.
        QLoggingCategory::setFilterRules(QStringLiteral("kestor.*.debug=false"));
    }

    // ---------------------------------------------------------------------------------------- layout

    void chooser_items()
    {
        Page p;
        QComboBox *c = p.page.journal_chooser();
        // Two rows for all journals together with thirteen single journals. Journal n stands in
        // row n + 1, which is why journals 11 to 13 are rows 12 to 14 in the next test.
        QCOMPARE(c->count(), 15);
        QCOMPARE(c->itemText(0), QString("Все журналы событий (отображать раздельно)"));
        QCOMPARE(c->itemText(1), QString("Все журналы событий (отображать вместе)"));
        QCOMPARE(c->itemText(2), QString("События, связанные с напряжением"));
        QCOMPARE(c->itemText(14), QString("Параметры качества сети за расчетный период"));
        QCOMPARE(c->itemData(1).value<Logs>(), LOGS_ALL_TOGETHER);
        QCOMPARE(c->itemData(14).value<Logs>(), LOGS_QUALITY_FOR_PERIOD);
        QCOMPARE(p.page.save_button()->toolTip(), QString("Сохранить в xls"));
    }

    void version_gate_hides_items_and_tables_11_to_13()
    {
        Page p;
        // The rows are hidden in the chooser's list view and stay in its model, so indexes and
        // item data keep their places whatever the version is.
        auto *list = qobject_cast<QListView *>(p.page.journal_chooser()->view());
        QVERIFY(list);
        // One page goes through all four versions, ending with 0.0 after 8.0, so the page must be
        // able to hide the rows and tables again as well as show them. The border lies between 7.5
        // and 7.6.
        for (const auto &[v, shown] : {std::make_pair(ver(7, 5), false), std::make_pair(ver(7, 6), true),
                                       std::make_pair(ver(8, 0), true), std::make_pair(ver(0, 0), false)}) {
            p.page.set_version_communication_soft(v);
            for (int row = 12; row <= 14; ++row)
                QCOMPARE(list->isRowHidden(row), !shown);
            // Row 11 is journal 10, the last one before the gate. It stays at each version, which
            // catches a range that starts one row too early.
            QVERIFY(!list->isRowHidden(11));
            for (Logs k : {LOGS_TIME_CORRECTION, LOGS_BLOCKING_RELAY, LOGS_QUALITY_FOR_PERIOD}) {
                QCOMPARE(visible(p.page.journal_table(k), &p.page), shown);
                QCOMPARE(visible(p.page.journal_caption(k), &p.page), shown);
            }
            QVERIFY(visible(p.page.journal_table(LOGS_QUALITY), &p.page));
        }
    }

    void switching_tables()
    {
        Page p;
        p.page.set_meter_detected(true);
        // Version 8.0 opens journals 11 to 13. Under a lower version their tables would stay
        // hidden and the check that all tables show in the separate view would fail.
        p.page.set_version_communication_soft(ver(8, 0));
        // One row in a journal's own model and one in the merged model, so that the test can tell
        // which switches keep the rows and which empty them.
        p.page.fixed_model(LOGS_RELE)->insert_row({{"ts", 1u}, {"index", 1}, {"event", 1}});
        p.page.all_events_model()->insert_event_rele({{"ts", 1u}, {"index", 1}, {"event", 1}});

        p.choose(LOGS_ALL_TOGETHER);
        QVERIFY(visible(p.page.all_events_table(), &p.page));
        QVERIFY(visible(p.page.column_hider(), &p.page));
        // The loop relies on the journals' enum values running without a gap from LOGS_U to
        // LOGS_QUALITY_FOR_PERIOD.
        for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
            QVERIFY(!visible(p.page.journal_table(Logs(k)), &p.page));

        p.choose(LOGS_RELE);
        QVERIFY(!visible(p.page.all_events_table(), &p.page));
        QVERIFY(!visible(p.page.column_hider(), &p.page));
        for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k) {
            QCOMPARE(visible(p.page.journal_table(Logs(k)), &p.page), k == LOGS_RELE);
            QCOMPARE(visible(p.page.journal_caption(Logs(k)), &p.page), k == LOGS_RELE);
        }
        // Going from the merged view to a single journal keeps the rows that journal already has.
        QCOMPARE(p.page.fixed_model(LOGS_RELE)->rowCount(), 1);

        p.choose(LOGS_ALL_SEPARATE);
        for (int k = LOGS_U; k <= LOGS_QUALITY_FOR_PERIOD; ++k)
            QVERIFY(visible(p.page.journal_table(Logs(k)), &p.page));
        // Going from a single journal to the separate view of all journals empties both the
        // journal's own model and the merged one.
        QCOMPARE(p.page.fixed_model(LOGS_RELE)->rowCount(), 0);
        QCOMPARE(p.page.all_events_model()->rowCount(), 0);

        p.page.all_events_model()->insert_event_rele({{"ts", 1u}, {"index", 1}, {"event", 1}});
        // Moving between the two views of all journals keeps the rows. They show the same set of
        // journals, so what was read for one still holds for the other.
        p.choose(LOGS_ALL_TOGETHER);
        p.choose(LOGS_ALL_SEPARATE);
        QCOMPARE(p.page.all_events_model()->rowCount(), 1);
    }

    void unchecking_meter_time_hides_column_2()
    {
        Page p;
        p.choose(LOGS_ALL_TOGETHER);
        // The first checkbox governs column 2, not column 0. Column 1 is checked as a neighbour
        // that must stay visible.
        QCheckBox *box = p.page.column_hider()->checkboxes().first();
        QCOMPARE(box->text(), QString("Время ПУ"));
        box->setChecked(false);
        QVERIFY(p.page.all_events_table()->isColumnHidden(2));
        QVERIFY(!p.page.all_events_table()->isColumnHidden(1));
    }

    void models_by_maker()
    {
        Page p;
        p.page.set_meter_detected(false);
        // The two kinds of meter use different models for journals 1 to 10, and the table is
        // switched from one to the other. A test must therefore look in spodes_model() after a
        // foreign meter's reading and in fixed_model() after one over the vendor channel.
        for (int k = LOGS_U; k <= LOGS_QUALITY; ++k)
            QCOMPARE(p.page.journal_table(Logs(k))->model(), p.page.spodes_model(Logs(k)));
        p.page.set_meter_detected(true);
        for (int k = LOGS_U; k <= LOGS_QUALITY; ++k)
            QCOMPARE(p.page.journal_table(Logs(k))->model(), p.page.fixed_model(Logs(k)));
        // Journal 12 is read through DLMS even from the own meter, so its table keeps the DLMS
        // model.
        QCOMPARE(p.page.journal_table(LOGS_BLOCKING_RELAY)->model(), p.page.spodes_model(LOGS_BLOCKING_RELAY));
    }

    // ---------------------------------------------------------------------------------------- vendor channel

    void own_meter_journal_5()
    {
        Page p;
        p.page.set_meter_detected(true);
        // Journal 5 has type 4 on the vendor channel, which counts from zero. The type is the last
        // byte of EF0F04 and the third byte of the record commands.
        p.choose(LOGS_EXT);
        p.page.slot_read_log_event();
        QCOMPARE(p.tervo.count(), 1);
        QCOMPARE(p.tervo.last().at(0).value<Info_Requesting_Data>(), request_tervo5);
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF0F04"));
        QVERIFY(p.page.transmitt());
        QVERIFY(!p.page.journal_chooser()->isEnabled());

        // Head 2 and last 0 leave two records, read from the newest index down: first index 1,
        // sent as 00 10, then index 0, sent as 00 00. The 100 is the journal's capacity and
        // doesn't add requests.
        p.answer(descriptor(4, 100, 2, 0));
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10040010"));
        p.answer(block(4, 1, 1000, 1));
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10040000"));
        p.answer(block(4, 0, 900, 2));
        // One descriptor request and two record requests. A fourth would mean that the walk ran
        // past the last index.
        QCOMPARE(p.tervo.count(), 3);
        // The bar shows 1 before a record has come in, then one record of two gives 50 and both
        // give 100.
        QCOMPARE(p.progress_values(), QList<int>({1, 50, 100}));
        QVERIFY(p.unlocked());
        QVERIFY(!p.page.transmitt());
        QVERIFY(p.page.journal_chooser()->isEnabled());
        QCOMPARE(p.page.fixed_model(LOGS_EXT)->rowCount(), 2);
        // A vendor record goes both to the journal's own model and to the merged one, so that
        // either view can show it without another reading.
        QCOMPARE(p.page.all_events_model()->rowCount(), 2);
        QCOMPARE(p.page.fixed_model(LOGS_EXT)->data(p.page.fixed_model(LOGS_EXT)->index(0, 4)).toString(),
                 QString("Магнитное поле - начало"));
        // An answer while nothing is in flight changes nothing.
        p.answer(block(4, 7, 1, 1));
        QCOMPARE(p.page.fixed_model(LOGS_EXT)->rowCount(), 2);
        QCOMPARE(p.tervo.count(), 3);
    }

    void own_meter_empty_journal_says_so()
    {
        Page p;
        p.page.set_meter_detected(true);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        // Head and last are equal, so there is nothing to ask for. The reading ends after the
        // descriptor, gives the tabs back and tells the engineer why the table is empty.
        p.answer(descriptor(1, 100, 0, 0));
        QCOMPARE(p.tervo.count(), 1);
        QVERIFY(p.unlocked());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().text, QString("Нет данных в выбранном журнале"));
    }

    void unusable_vendor_answer_ends_the_reading_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // A full descriptor has 16 bytes. The first two rows miss that length from either side,
        // and the third has a wrong second byte.
        QTest::newRow("descriptor of 15 bytes") << descriptor(1, 10, 2, 0).left(15);
        QTest::newRow("descriptor of 20 bytes") << descriptor(1, 10, 2, 0) + QByteArray(4, '\0');
        QTest::newRow("EF 0E") << QByteArray::fromHex("EF0E00000000000000000000000000000000");
    }

    void unusable_vendor_answer_ends_the_reading()
    {
        QFETCH(QByteArray, answer);
        Page p;
        p.page.set_meter_detected(true);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        p.answer(answer);
        // The command count stays at one: the page neither repeats the descriptor request nor goes
        // on to a record whose index it could not know.
        QCOMPARE(p.tervo.count(), 1);
        QVERIFY(p.unlocked());
        QVERIFY(!p.page.transmitt());
        QVERIFY(p.page.journal_chooser()->isEnabled());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Critical);
        QCOMPARE(MessageBoxes::shown().first().title, QString("Ошибка запроса к ПУ"));
    }

    void short_or_unknown_block_is_skipped_and_counted()
    {
        Page p;
        p.page.set_meter_detected(true);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        p.answer(descriptor(1, 100, 3, 0));
        // Index 2 with the event byte missing: 12 bytes where a block has 13. The record is given
        // up and the walk moves to index 1, so one bad block doesn't end the whole reading.
        p.answer(QByteArray::fromHex("000020010000000100000001")); // 12 bytes
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10010010"));
        // A block of an unknown type is not the journal asked for: not taken, the record is asked for again.
        p.answer(QByteArray::fromHex("00001015000000010000002A07"));
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10010010"));
        p.answer(block(1, 1, 6, 1));
        p.answer(block(1, 0, 5, 1));
        // Only the short block is counted. The block of the unknown type left index 1 open and the
        // right block for it came next, so of three records two reach the table and one is
        // skipped.
        QCOMPARE(p.page.skipped_blocks(), 1);
        QCOMPARE(p.page.fixed_model(LOGS_I)->rowCount(), 2);
        QVERIFY(p.unlocked());
    }

    void empty_vendor_answer_skips_the_index()
    {
        Page p;
        p.page.set_meter_detected(true);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        p.answer(descriptor(1, 100, 2, 0));
        // An empty answer is an answer: the walk leaves index 1 and asks for index 0, with no
        // repeat and no reconnect. That sets it apart from a missing answer in the next test.
        p.page.slot_log_event_empty_arr();
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10010000"));
        p.answer(block(1, 0, 5, 1));
        QCOMPARE(p.page.fixed_model(LOGS_I)->rowCount(), 1);
        QVERIFY(p.unlocked());
    }

    void missing_answers_and_resume()
    {
        Page p;
        p.page.set_meter_detected(true);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        // The indexes to read are 2, 1 and 0. Index 2 is answered below, so index 1 is the one in
        // flight when the answer goes missing.
        p.answer(descriptor(1, 100, 3, 0));
        p.answer(block(1, 2, 5, 1));
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10010010"));
        p.page.no_answer_from_meter();
        QCOMPARE(p.reconnect.count(), 1);
        // The first missing answer asks for a reconnect and leaves the page idle but with its
        // place kept. The reading goes on only when slot_read_log_event() is called again.
        QVERIFY(p.reconnect.last().at(0).toBool());
        QVERIFY(!p.page.transmitt());
        // A new start after the reconnect resumes with exactly the record that was in flight.
        const int sent = p.tervo.count();
        p.page.slot_read_log_event();
        QCOMPARE(p.tervo.count(), sent + 1);
        // The command is for index 1 and not EF0F01: the descriptor is not read a second time.
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF10010010"));
        // The second missing answer in a row drops the link; the next start is a fresh one.
        p.page.no_answer_from_meter();
        // The reconnect count stays at one because the second miss takes the other way out: it
        // starts the timer that ends the link, with 100 as its argument. An answer between the two
        // misses would have made them separate cases.
        QCOMPARE(p.reconnect.count(), 1);
        QCOMPARE(p.drop.count(), 1);
        QCOMPARE(p.drop.last().at(0).toInt(), 100);
        QVERIFY(p.unlocked());
        // The tabs are back, but the chooser stays locked until the link has gone.
        // slot_disconnect() below opens it.
        QVERIFY(!p.page.journal_chooser()->isEnabled());
        p.page.slot_disconnect();
        // A disconnect of an idle page puts the chooser back to row 0, so the journal has to be
        // chosen again. The reading then starts from the descriptor, as nothing of the old place
        // is kept.
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        QCOMPARE(p.last_command(), QByteArray::fromHex("EF0F01"));
    }

    void two_missing_answers_in_a_row()
    {
        Page p;
        // The same rule over DLMS, this time with the very first request unanswered. The page must
        // treat both channels alike: reconnect first, then drop.
        p.page.set_meter_detected(false);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        p.page.no_answer_from_meter();
        QCOMPARE(p.reconnect.count(), 1);
        p.page.slot_read_log_event();
        p.page.no_answer_from_meter();
        QCOMPARE(p.drop.count(), 1);
        QVERIFY(p.unlocked());
        // A report while nothing is in flight is not counted.
        p.page.no_answer_from_meter();
        QCOMPARE(p.reconnect.count(), 1);
        QCOMPARE(p.drop.count(), 1);
    }

    // After a missing answer and a stop, the next read follows the chooser: the same journal resumes with the
    // request that got no answer, another journal starts from its beginning.
    void read_after_a_missing_answer_follows_the_chooser_data()
    {
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("first_request");
        // Requests come in fours per journal: 198 asks journal 1 for its entries in use, which is
        // the request that got no answer, and 217 asks journal 5 for its capture objects, the
        // first step of a fresh reading.
        QTest::newRow("same journal resumes") << int(LOGS_U) << 198;
        QTest::newRow("another journal starts afresh") << int(LOGS_EXT) << 217;
    }
    void read_after_a_missing_answer_follows_the_chooser()
    {
        QFETCH(int, next);
        QFETCH(int, first_request);
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_U);
        p.page.slot_read_log_event();
        // Answering the capture objects moves the reading on to its second request. Without this
        // step a resumed reading and a fresh one would send the same request and the test could
        // not tell them apart.
        p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.11.0.255"});
        QCOMPARE(p.last_id(), 198);
        p.page.no_answer_from_meter();
        QCOMPARE(p.reconnect.count(), 1);
        p.page.slot_stop_read_log_event();
        p.choose(Logs(next));
        const int sent = p.pdu.count();
        p.page.slot_read_log_event();
        QCOMPARE(p.pdu.count(), sent + 1);
        QCOMPARE(p.last_id(), first_request);
    }

    // A stop while a reconnect is under way (nothing in flight) keeps the record count, so that the resumed journal's
    // progress goes on.
    void stop_with_nothing_in_flight_keeps_the_progress()
    {
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_RELE);
        p.page.slot_read_log_event();
        p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.11.2.255"});
        // Four entries, so each one is worth 25 on the progress bar. The three values checked
        // below are 25, 50 and 75.
        p.answer(4u);
        p.answer(entries({octets(2024, 1, 1, 0, 0, 0), 1}));
        QCOMPARE(p.progress_values().last(), 25);
        p.page.no_answer_from_meter(); // entry 2
        p.page.slot_stop_read_log_event();
        p.page.slot_read_log_event();
        // Entry 2 is asked for again, since its answer was the missing one. Entry 1 is already in
        // the table and is not requested a second time.
        QCOMPARE(p.last_value(), QVariantMap({{"from_row_index", 2}, {"count_rows", 1}}));
        p.answer(entries({octets(2024, 1, 2, 0, 0, 0), 2}));
        // Two of four entries. Had the stop cleared the count of records read, the bar would fall
        // back here.
        QCOMPARE(p.progress_values().last(), 50);
        p.answer(entries({octets(2024, 1, 3, 0, 0, 0), 3}));
        QCOMPARE(p.progress_values().last(), 75);
    }

    // A record's answer is still owed when the page gives the reading up (stop, or no answer within the answer time)
    // and the engineer reads the same journal or another one: nothing leaves until the owed answer is in, the record
    // reaches no table, the new reading asks for its journal from the beginning, and the tabs come back.
    void held_record_is_dropped_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("answer_time"); // false: the engineer stops the reading
        QTest::addColumn<int>("next");
        // Eight rows: two channels, two ways of giving the reading up and two choices for the next
        // journal. Reading the same journal again matters most, because a late record of that
        // journal would look as if it belonged to the new reading.
        for (bool own : {true, false})
            for (bool answer_time : {false, true})
                for (Logs next : {LOGS_EXT, LOGS_I}) {
                    const QString name = QString("%1, %2, %3")
                                             .arg(own ? "vendor channel" : "DLMS")
                                             .arg(answer_time ? "answer time" : "stop")
                                             .arg(next == LOGS_EXT ? "same journal" : "another journal");
                    QTest::newRow(qPrintable(name)) << own << answer_time << int(next);
                }
    }
    void held_record_is_dropped()
    {
        QFETCH(bool, own);
        QFETCH(bool, answer_time);
        QFETCH(int, next);
        using journals::JournalRequest;
        // Set before the rig is built and, being declared first, put back after the rig is gone.
        LinkAnswerTime time(answer_time ? 100 : RequestWalker::default_link_answer_ms); // 350 ms
        JournalRig rig(own);
        const Logs kind = LOGS_EXT;
        const Logs chosen = Logs(next);
        // The first reading: two records, the second one's answer late; the second reading: one record, its first
        // answer late too.
        if (own) {
            // The vendor type is the journal's enum value less one: journal 5 has type 4 and
            // journal 2 has type 1.
            const int type = int(kind) - 1, next_type = int(chosen) - 1;
            // All vendor requests share one id, so the five answers stand in a single queue:
            // descriptor, record 1 and the held record 0 for the first reading, then the held
            // descriptor and one record for the second.
            rig.dlms.script(request_tervo5, {S::vendor(descriptor(type, 100, 2, 0)), S::vendor(block(type, 1, 1000, 1)),
                                             S::held(S::vendor(block(type, 0, 900, 2))),
                                             S::held(S::vendor(descriptor(next_type, 100, 1, 0))),
                                             S::vendor(block(next_type, 0, 2000, 3))});
        } else {
            rig.script_capture(kind);
            rig.dlms.script(rig.id(kind, JournalRequest::EntriesInUse), S::value(2u));
            rig.dlms.script(rig.id(kind, JournalRequest::Buffer),
                            {S::value(entries({octets(2024, 1, 1, 0, 0, 0), 1})),
                             S::held(S::value(entries({octets(2024, 1, 2, 0, 0, 0), 2})))});
            // For the same journal these calls script a second answer for ids that already have
            // one, so the order of scripting matters: the first reading's answers must come before
            // the second's.
            rig.script_capture(chosen, true);
            rig.dlms.script(rig.id(chosen, JournalRequest::EntriesInUse), S::value(1u));
            rig.dlms.script(rig.id(chosen, JournalRequest::Buffer),
                            S::value(entries({octets(2024, 1, 3, 0, 0, 0), 3})));
        }
        rig.choose(kind);
        rig.page.slot_read_log_event();
        QTRY_VERIFY(rig.dlms.held_count() == 1);
        QVERIFY(rig.page.transmitt());
        // The page's answer time ends the read: before a timer of three answer times, started as the request held
        // was seen.
        EndsWithin ended_by_answer_time(350, 3.0, [&rig] { return !rig.page.transmitt(); });
        if (answer_time) {
            QVERIFY2(ended_by_answer_time.wait(), qPrintable(ended_by_answer_time.report()));
            QTRY_VERIFY_WITH_TIMEOUT(!rig.page.transmitt(), 60000);
            QCOMPARE(MessageBoxes::shown().size(), 1);
            // The box names the request that got no answer. On the vendor channel that is the one
            // shared id; over DLMS it is the journal's buffer request.
            QCOMPARE(MessageBoxes::shown().last().text,
                     RequestWalker::no_answer_text(own ? request_tervo5 : rig.id(kind, JournalRequest::Buffer)));
        } else {
            rig.page.slot_stop_read_log_event();
            // A stop is the engineer's own choice and needs no box.
            QVERIFY(MessageBoxes::shown().isEmpty());
        }
        QVERIFY(!rig.page.transmitt());
        QVERIFY(rig.unlocked());
        QVERIFY(rig.page.journal_chooser()->isEnabled());
        // Both counts are taken after the first reading has ended, so the checks below see only
        // what the second one adds.
        const int sent = rig.dlms.requests.size();
        const int boxes = MessageBoxes::shown().size();

        rig.choose(chosen);
        rig.page.slot_read_log_event();
        QVERIFY(rig.page.transmitt());
        // The walk starts from a queued call. Without running it first, the next check would pass
        // simply because nothing had had a chance to be sent.
        QVERIFY(run_queued_calls()); // the queued start of the walk has run
        // Nothing leaves while the given-up record's answer is owed.
        QCOMPARE(rig.dlms.requests.size(), sent);
        QVERIFY(rig.run_to_end());
        QVERIFY(rig.unlocked());
        QVERIFY(rig.page.journal_chooser()->isEnabled());
        QCOMPARE(MessageBoxes::shown().size(), boxes);

        // The new reading asked for its journal from the beginning and shows its one record alone.
        QList<int> after;
        for (int i = sent; i < rig.dlms.requests.size(); ++i)
            after << rig.dlms.requests.at(i).id;
        if (own) {
            // Two requests, the descriptor and one record. Their ids are the same, so the bytes of
            // the first command show that the reading began with the descriptor: ef0f04 for
            // journal 5, ef0f01 for journal 2.
            QCOMPARE(after, (QList<int>{request_tervo5, request_tervo5}));
            QCOMPARE(rig.dlms.requests.at(sent).command.toHex(),
                     QByteArray("ef0f0") + QByteArray::number(int(chosen) - 1));
            QCOMPARE(rig.page.fixed_model(chosen)->rowCount(), 1);
        } else {
            // The full walk from the capture objects on. If the new reading had taken up the old
            // place, the list would begin with the buffer.
            QCOMPARE(after, (QList<int>{rig.id(chosen, JournalRequest::CaptureObjects),
                                        rig.id(chosen, JournalRequest::EntriesInUse),
                                        rig.id(chosen, JournalRequest::Buffer)}));
            QCOMPARE(rig.page.spodes_model(chosen)->rowCount(), 1);
        }
        // One row in the merged table proves two things: the held record was dropped, and the
        // record the first reading did take was cleared when the new one began.
        QCOMPARE(rig.page.all_events_model()->rowCount(), 1);
    }

    // Every end of a reading gives the tabs and the chooser back: the last answer, an error, missing answers, the
    // answer time and a stop. A lost link leaves the page idle with its chooser back (the main window gives the
    // tabs back when the link goes), and a late answer then reaches no table.
    void every_end_gives_the_tabs_back_data() { add_exchange_end_rows(); }
    void every_end_gives_the_tabs_back()
    {
        QFETCH(QString, end);
        using journals::JournalRequest;
        LinkAnswerTime time(end == "answer time" ? 100 : RequestWalker::default_link_answer_ms); // 350 ms
        JournalRig rig(false);
        QSignalSpy drop(&rig.page, &widget_log_event::signal_timer_disconnect_start);
        QSignalSpy reconnect(&rig.page, &widget_log_event::signal_reconnect);
        const Logs kind = LOGS_RELE;
        // The capture objects and the count are answered at once in all rows, so the ways of
        // ending differ only in what happens to the third request, the buffer.
        rig.script_capture(kind);
        rig.dlms.script(rig.id(kind, JournalRequest::EntriesInUse), S::value(1u));
        const Info_Requesting_Data buffer = rig.id(kind, JournalRequest::Buffer);
        if (end == "answer")
            rig.dlms.script(buffer, S::value(entries({octets(2024, 1, 1, 0, 0, 0), 1})));
        else if (end == "error")
            rig.dlms.script(buffer, S::error(DLMS_ERROR_CODE(3)));
        else if (end == "missing answers")
            rig.dlms.script(buffer, {S::missing(), S::missing()});
        else
            rig.dlms.script(buffer, S::held(S::value(entries({octets(2024, 1, 1, 0, 0, 0), 1}))));
        rig.choose(kind);
        rig.page.slot_read_log_event();
        // Capture objects, entries in use and buffer have been sent. The buffer request is now the
        // last one, and its scripted outcome decides the rest.
        QTRY_COMPARE(rig.dlms.requests.size(), 3);
        // The answer time ends the read: before a timer of three answer times, started as the third request was seen.
        EndsWithin ended_by_answer_time(350, 3.0, [&rig] { return !rig.page.transmitt(); });
        // Two misses need two starts. The first ends in a reconnect that keeps the tabs locked;
        // the second start repeats the buffer request as the fourth one, and its miss begins the
        // disconnect.
        if (end == "missing answers") {
            QTRY_COMPARE(reconnect.count(), 1);
            QVERIFY(rig.locks.isEmpty()); // the reconnect goes on with the reading
            rig.page.slot_read_log_event();
            QTRY_COMPARE(drop.count(), 1);
            QCOMPARE(rig.dlms.requests.last().id, int(buffer));
            QCOMPARE(rig.dlms.requests.size(), 4);
        } else if (end == "stop") {
            rig.page.slot_stop_read_log_event();
        } else if (end == "lost link") {
            rig.page.slot_disconnect();
        }
        if (end == "answer time")
            QVERIFY2(ended_by_answer_time.wait(), qPrintable(ended_by_answer_time.report()));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.page.transmitt(), 60000);
        QVERIFY(rig.page.journal_chooser()->isEnabled());
        if (end != "lost link")
            QVERIFY(rig.unlocked());
        // an answer still held comes to nothing
        const int rows = rig.page.spodes_model(kind)->rowCount();
        rig.dlms.release_held();
        QVERIFY(outlast_timer(0)); // the scripted client hands the answer over from a timer due at once
        QVERIFY(run_queued_calls());
        QCOMPARE(rig.page.spodes_model(kind)->rowCount(), rows);
        // Only the row with a normal answer brings a record; the other ends leave the table empty.
        QCOMPARE(rows, end == "answer" ? 1 : 0);
        QVERIFY(!rig.page.transmitt());
    }

    void own_meter_all_journals_data()
    {
        QTest::addColumn<Version_Communication_Soft>("version");
        QTest::addColumn<QList<int>>("dlms_ids");
        QTest::newRow("7.5 ends after the vendor journals") << ver(7, 5) << QList<int>();
        // Two requests for each of journals 11, 12 and 13: the capture objects, then the entries
        // in use. The test answers zero entries, so the buffers (240, 244 and 248) are not asked
        // for.
        QTest::newRow("7.6 goes on to 11, 12 and 13")
            << ver(7, 6) << QList<int>({241, 238, 245, 242, 249, 246});
    }

    void own_meter_all_journals()
    {
        QFETCH(Version_Communication_Soft, version);
        QFETCH(QList<int>, dlms_ids);
        Page p;
        p.page.set_meter_detected(true);
        p.page.set_version_communication_soft(version);
        p.page.slot_read_log_event();
        for (int t = 0; t < 10; ++t) {
            QCOMPARE(p.last_command(), QByteArray::fromHex("EF0F0" + QByteArray::number(t)));
            // Nine of the ten vendor journals are empty. Type 2 holds one record, so the walk must
            // read a record in the middle and then go on with type 3.
            p.answer(t == 2 ? descriptor(t, 10, 1, 0) : descriptor(t, 10, 0, 0));
            if (t == 2) {
                QCOMPARE(p.last_command(), QByteArray::fromHex("EF10020000"));
                p.answer(block(2, 0, 77, 1));
            }
        }
        // Ten descriptors and one record.
        QCOMPARE(p.tervo.count(), 11);
        QList<int> ids;
        // The bound of 30 keeps a walk that doesn't end from hanging the test; six requests are
        // expected at most.
        for (int i = 0; i < 30 && p.page.transmitt(); ++i) {
            const int id = p.last_id();
            ids.append(id);
            // An id that leaves 1 when divided by 4 asks for capture objects (241, 245, 249). The
            // others here ask for a count and get zero.
            p.answer(id % 4 == 1 ? QVariant(QVariantList{"0.0.1.0.0.255"}) : QVariant(0u));
        }
        QCOMPARE(ids, dlms_ids);
        QVERIFY(p.unlocked());
        QVERIFY(!p.page.transmitt());
        QCOMPARE(p.page.fixed_model(LOGS_RELE)->rowCount(), 1);
        // An empty journal is reported only when it was chosen alone. In a reading of all journals
        // the nine empty ones raise no box.
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void own_meter_dlms_journal_12()
    {
        Page p;
        p.page.set_meter_detected(true);
        p.page.set_version_communication_soft(ver(8, 0));
        p.choose(LOGS_BLOCKING_RELAY);
        p.page.slot_read_log_event();
        QCOMPARE(p.last_id(), 245);
        p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.4.3.255", "0.0.96.8.0.255"});
        QCOMPARE(p.last_id(), 242);
        p.answer(2u);
        QCOMPARE(p.last_id(), 244);
        // The own meter is asked for two rows at a time starting from 0, while a foreign meter is
        // asked for one row starting from 1.
        QCOMPARE(p.last_value(), QVariantMap({{"from_row_index", 0}, {"count_rows", 2}}));
        p.answer(QVariantList{QVariantList{octets(2024, 1, 1, 0, 0, 0), 1, 5u}, QVariantList{octets(2024, 1, 2, 0, 0, 0), 0, 6u}});
        // The start moves by one while two rows are asked for, so the requests overlap. The first
        // reply already holds the entry of 2 January and the second brings it again.
        QCOMPARE(p.last_value(), QVariantMap({{"from_row_index", 1}, {"count_rows", 2}}));
        p.answer(entries({octets(2024, 1, 2, 0, 0, 0), 0, 6u}));
        QVERIFY(p.unlocked());
        // Three rows came in over two replies, yet the tables hold two: the repeated entry is not
        // added twice.
        QCOMPARE(p.page.spodes_model(LOGS_BLOCKING_RELAY)->rowCount(), 2);
        QCOMPARE(p.page.all_events_model()->rowCount(), 2);
        QCOMPARE(p.progress_values().last(), 100);
    }

    // ---------------------------------------------------------------------------------------- DLMS, foreign meter

    void foreign_meter_journal_3()
    {
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_RELE);
        p.page.slot_read_log_event();
        QCOMPARE(p.last_id(), 209);
        // The chooser stays open during a DLMS reading of a foreign meter, whereas the vendor
        // reading above locks it.
        QVERIFY(p.page.journal_chooser()->isEnabled());
        p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.11.2.255"});
        QCOMPARE(p.last_id(), 206);
        p.answer(3u);
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(p.last_id(), 208);
            // Rows are numbered from 1, and one is asked for per request. Three entries therefore
            // need requests for rows 1, 2 and 3.
            QCOMPARE(p.last_value(), QVariantMap({{"from_row_index", i}, {"count_rows", 1}}));
            p.answer(entries({octets(2024, 1, i, 0, 0, 0), i}));
        }
        // One request for the capture objects, one for the count and three for the entries.
        QCOMPARE(p.pdu.count(), 5);
        QVERIFY(p.unlocked());
        SpodesEventLogModel *m = p.page.spodes_model(LOGS_RELE);
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->data(m->index(2, 2)).toString(), QString("Выключение абонента дистанционное"));
        QCOMPARE(p.progress_values().last(), 100);
    }

    // A journal of a foreign meter whose count of entries gives no rows: an empty one says so, and a count beyond any
    // real journal is not believed (the box says so instead of "no data").
    void foreign_meter_journal_without_rows_data()
    {
        QTest::addColumn<uint>("entries");
        QTest::addColumn<QString>("text"); // %1: the journal's name
        QTest::newRow("empty") << 0u << QString("Нет данных в выбранном журнале");
        // A count taken as it comes would mean over a million requests, one per entry. The text
        // quotes the count so that the engineer can see what the meter answered.
        QTest::newRow("count refused")
            << 1000001u
            << QString("Журнал «%1»: число записей 1000001, сообщённое счётчиком, не принято; журнал не прочитан.");
    }
    void foreign_meter_journal_without_rows()
    {
        QFETCH(uint, entries);
        QFETCH(QString, text);
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_RELE);
        p.page.slot_read_log_event();
        p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.11.2.255"});
        p.answer(entries);
        // Capture objects and count, and no request for the buffer: both cases end before a row is
        // asked for.
        QCOMPARE(p.pdu.count(), 2);
        QVERIFY(p.unlocked());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QString("Информация"));
        // The journal's name comes from the chooser at run time. The text for the empty journal
        // has no placeholder, and QString::arg would warn about that.
        if (text.contains(QLatin1String("%1")))
            text = text.arg(p.page.journal_chooser()->currentText());
        QCOMPARE(MessageBoxes::shown().first().text, text);
    }

    // Journals may hold more than 32767 entries: every entry is requested.
    // Records read one per request: each new row is measured once to keep the columns fitted, not the whole table
    // again for every record, and at the end the columns fit every row.
    void records_measured_once()
    {
        constexpr int records = 300;
        Page p;
        p.page.resize(1000, 800);
        p.page.show();
        p.page.set_meter_detected(true);
        p.choose(LOGS_EXT);
        QTableView *table = p.page.journal_table(LOGS_EXT);
        // The view doesn't take ownership of a delegate, so the table is given as its parent. It
        // is set before the reading starts so that each measurement is counted.
        auto *counter = new CountingDelegate(table);
        table->setItemDelegate(counter);
        p.page.slot_read_log_event();
        p.answer(descriptor(4, records + 10, records, 0));
        for (int i = records - 1; i >= 0; --i) {
            QCOMPARE(p.last_command().left(3), QByteArray::fromHex("EF1004"));
            // Time stamp, event and working time change from record to record, so the cells differ
            // in width. The working time runs from 299000 down to 0, which makes the early rows
            // the wide ones: fitting the last row alone would not do.
            p.answer(block(4, i, 1000000 + uint(i) * 60, 1 + i % 4, uint(i) * 1000));
        }
        QVERIFY(p.unlocked());
        QCOMPARE(p.page.fixed_model(LOGS_EXT)->rowCount(), records);
        const int columns = p.page.fixed_model(LOGS_EXT)->columnCount();
        // With 300 records the bound is 1200 measurements per column, about four per row.
        // Measuring the whole table again after each record would take 1 + 2 + ... + 300 = 45150
        // per column.
        QVERIFY2(counter->size_hints <= 4LL * records * columns, qPrintable(QString::number(counter->size_hints)));
        // QTableView makes sizeHintForColumn protected, while it is public in the base class,
        // hence the cast. The call measures cells through the delegate as well, so it has to come
        // after the check of the counter.
        const auto *view = static_cast<const QAbstractItemView *>(table);
        for (int c = 0; c + 1 < columns; ++c) // the last column stretches
            QVERIFY2(table->horizontalHeader()->sectionSize(c) >= view->sizeHintForColumn(c),
                     qPrintable(QString::number(c)));
    }

    void many_entries_are_all_requested()
    {
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.11.1.255"});
        // 32800 lies just above 32767, the largest signed 16-bit number. A row index kept in that
        // type would turn negative before the end.
        p.answer(32800u);
        QCOMPARE(p.last_id(), 204);
        QCOMPARE(p.last_value().value("from_row_index").toInt(), 1);
        // Row 1 is already in flight, so 32799 answers bring the walk to row 32800 and one more
        // ends it. The answers are empty lists: a reply without rows still moves the walk on.
        for (int i = 0; i < 32799; ++i)
            p.answer(QVariantList());
        QCOMPARE(p.last_value().value("from_row_index").toInt(), 32800);
        p.answer(QVariantList());
        QVERIFY(p.unlocked());
    }

    void foreign_meter_all_journals_together_fill_the_merged_table()
    {
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_ALL_TOGETHER);
        p.page.slot_read_log_event();
        QList<int> ids;
        for (int i = 0; i < 100 && p.page.transmitt(); ++i) {
            const int id = p.last_id();
            ids.append(id);
            // Each journal has a group of four ids counted from 198. Offset 3 asks for the capture
            // objects, offset 0 for the count and offset 2 for the buffer. Journal 3's count is
            // 206, and it gets zero.
            const int offset = (id - 198) % 4;
            if (offset == 3)
                p.answer(QVariantList{"0.0.1.0.0.255", "0.0.96.11.0.255", "0.0.96.8.0.255"});
            else if (offset == 0)
                p.answer(id == 206 ? 0u : 1u);
            else
                p.answer(entries({octets(2024, 1, 1 + i % 20, 0, 0, 0), 1, 3u, 4u}));
        }
        // Eleven journals are read. Ten take three requests each and the empty one takes two,
        // which makes 32.
        QCOMPARE(ids.size(), 2 + 10 * 3); // journal 3 is empty
        QCOMPARE(ids.first(), 201);
        QVERIFY(MessageBoxes::shown().isEmpty());
        QVERIFY(p.unlocked());
        // Every journal's entry reaches the merged table.
        QSet<QString> kinds;
        // The first column of a merged row holds a map whose key is the journal's number.
        // Collecting the keys in a set shows which journals arrived, however many rows each one
        // has.
        for (const auto &row : p.page.all_events_model()->return_m_data())
            kinds.insert(row.value(0).toMap().firstKey());
        QCOMPARE(kinds.size(), 10);
        QVERIFY(!kinds.contains("3"));
        QVERIFY(kinds.contains("11"));
    }

    void request_error_stops_with_a_box()
    {
        Page p;
        p.page.set_meter_detected(false);
        p.choose(LOGS_RELE);
        p.page.slot_read_log_event();
        // The error comes in as a report from the DLMS side and ends the reading at once, with no
        // reconnect. The box repeats the text, the code and the OBIS it was given.
        p.page.request_error_occured("0.0.99.98.2.255", DLMS_ERROR_CODE(11), "Object unavailable");
        QVERIFY(p.unlocked());
        QVERIFY(!p.page.transmitt());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().title, QString("Ошибка запроса к ПУ"));
        QCOMPARE(MessageBoxes::shown().first().text,
                 QString("Error: Object unavailable\nКод ошибки: 11\nOBIS: 0.0.99.98.2.255"));
        // A stop with nothing in flight does nothing.
        const int unlocks = p.unlock.count();
        p.page.slot_stop_read_log_event();
        QCOMPARE(p.unlock.count(), unlocks);
    }

    // A disconnect under a read keeps the records read and tells the end (a lost link, when the link was not closed
    // on purpose); one with no read under way empties the page.
    void disconnect_keeps_a_cut_read_and_empties_an_idle_page()
    {
        Page p;
        p.page.set_meter_detected(true);
        p.choose(LOGS_I);
        p.page.slot_read_log_event();
        // Two records are expected and only one is answered, so the disconnect comes while the
        // other is in flight.
        p.answer(descriptor(1, 100, 2, 0));
        p.answer(block(1, 1, 5, 1));
        const int read = p.page.fixed_model(LOGS_I)->rowCount();
        QVERIFY(read > 0);
        QVERIFY(p.page.transmitt());
        p.page.slot_disconnect();
        QVERIFY(!p.page.transmitt());
        QVERIFY(p.unlocked());
        QCOMPARE(p.page.fixed_model(LOGS_I)->rowCount(), read);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().first().text,
                 QString("Чтение журналов прервано: связь со счетчиком потеряна. Считанные записи сохранены."));
        QVERIFY(p.page.journal_chooser()->isEnabled());

        // The same call a second time, now with the page idle. The records kept so far are
        // removed, the chooser goes back to row 0 and no further box appears.
        p.page.slot_disconnect();
        QVERIFY(!p.page.transmitt());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(p.page.fixed_model(LOGS_I)->rowCount(), 0);
        QCOMPARE(p.page.all_events_model()->rowCount(), 0);
        QCOMPARE(p.page.journal_chooser()->currentIndex(), 0);
        QVERIFY(p.page.journal_chooser()->isEnabled());
    }

    // ---------------------------------------------------------------------------------------- export

    // A workbook that cannot be written is told in a box with the file name and the reason, and no file is left
    // under the chosen name.
    void export_failure_is_told_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing folder") << "nowhere/journals.xlsx";
        // A device that can be opened but refuses each write for lack of space. It brings the
        // failure in while the data is being written, not when the file is opened.
        QTest::newRow("full disk") << "/dev/full";
    }
    void export_failure_is_told()
    {
        QFETCH(QString, file);
        Page p;
        QTemporaryDir dir;
        // An absolute name is used as it is; a relative one goes into the temporary folder, where
        // its parent folder doesn't exist.
        const QString target = file.startsWith('/') ? file : dir.filePath(file);
        MessageBoxes::clear();
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return target; });
        p.page.slot_click_btn_SaveXls();
        QList<MessageBoxes::Record> boxes = MessageBoxes::shown();
        // The question for the file name is recorded among the boxes too. It is taken out so that
        // only the failure message is counted.
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                                   [](const MessageBoxes::Record &r) { return r.kind == MessageBoxes::Kind::FileName; }),
                    boxes.end());
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).kind, MessageBoxes::Kind::Critical);
        QVERIFY2(boxes.at(0).text.contains(QDir::toNativeSeparators(target)), qPrintable(boxes.at(0).text));
        QVERIFY2(boxes.at(0).text.split('\n').size() >= 3, qPrintable(boxes.at(0).text)); // the reason
        QVERIFY(!QFileInfo(target).isFile());
        // Hidden entries are listed as well, so that a temporary file left behind by the export
        // would be noticed.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void export_all_journals()
    {
        Page p;
        QTemporaryDir dir;
        const QString file = dir.filePath("journals.xlsx");
        MessageBoxes::FileQuestion question{};
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &q) {
            question = q;
            return file;
        });
        QMap<OBIS_cpp, QVariant> extra;
        // The voltage is stored in hundredths: 23057 is shown as 230.57 on the journal's own sheet
        // and rounded to 231 on the merged one. The zero in the second value must come out as 0
        // and not as an empty cell.
        extra.insert(OBIS_cpp(0, 0, 12, 7, 0, 255), 23057);
        extra.insert(OBIS_cpp(0, 0, 12, 7, 4, 255), 0);
        // The working time of 3000000000 is above 2147483647, so it would come out negative if it
        // passed through a signed 32-bit number. The time stamp of 60 seconds gives one minute
        // past midnight on 1 January 1970.
        const QMap<QString, QVariant> voltage{
            {"ts", 60u}, {"index", 5}, {"event", 1}, {"timework", 3000000000u}, {"ext_data", QVariant::fromValue(extra)}};
        // The record is put into both models because the two exports read different ones: the
        // separate sheets take the journals' models and the merged sheet takes the common one.
        p.page.fixed_model(LOGS_U)->insert_row(voltage);
        p.page.all_events_model()->insert_event_U(voltage);
        p.page.slot_click_btn_SaveXls();
        QCOMPARE(question.kind, MessageBoxes::FileKind::Save);
        QCOMPARE(question.caption, QString("Save file"));
        QCOMPARE(question.dir, QDir::homePath());
        QCOMPARE(question.filter, QString("*.xlsx"));
        const QJsonObject book = read_xlsx(file);
        // One sheet per journal in the chooser's order, the empty journals included. Journals 11
        // to 13 are there although the test sets no version.
        QCOMPARE(book.value("sheets").toArray().toVariantList(),
                 QVariantList({"U", "I", "rele", "prog", "ext", "com", "access", "diagnos", "tg_pow", "quality",
                               "time_correction", "blocking_relay", "quality_for_period"}));
        // On these sheets the title is in row 1, the headers are in row 3 and the records start at
        // row 4. Column A counts the rows from 1, while column B holds the record's own index,
        // here 5.
        const QJsonObject u = xlsx_sheet(book, "U").value("cells").toObject();
        QCOMPARE(u.value("A1").toString(), QString("События, связанные с напряжением"));
        QCOMPARE(u.value("A3").toString(), QString("№ п/п"));
        QCOMPARE(u.value("E3").toString(), QString("Событие"));
        QCOMPARE(u.value("G3").toString(), QString("Достигнутый максимум/минимум"));
        QCOMPARE(u.value("A4").toString(), QString("1"));
        QCOMPARE(u.value("B4").toString(), QString("5"));
        QCOMPARE(u.value("C4").toString(), QString("3000000000"));
        QCOMPARE(u.value("D4").toString(), QString("01.01.1970 00:01:00"));
        QCOMPARE(u.value("F4").toString(), QString("230.57"));
        QCOMPARE(u.value("G4").toString(), QString("0"));
        const QJsonObject relay = xlsx_sheet(book, "blocking_relay").value("cells").toObject();
        QCOMPARE(relay.value("A1").toString(), QString("Контроль блокиратора реле нагрузки"));
        QCOMPARE(relay.value("C3").toString(), QString("Статус блокиратора реле нагрузки"));
        // An empty journal still gets its title and headers, but no first record row.
        QVERIFY(!relay.contains("A4"));
        const QJsonObject period = xlsx_sheet(book, "quality_for_period").value("cells").toObject();
        QCOMPARE(period.value("D3").toString(), QString("Суммарное время отклонения напряжения\nза расчетный период (сек)"));

        // The merged sheet alone.
        p.choose(LOGS_ALL_TOGETHER);
        // The name provider is still in place and gives the same path, so this export replaces the
        // first workbook. The list of sheets below shows that nothing of the old one remains.
        p.page.slot_click_btn_SaveXls();
        const QJsonObject merged = read_xlsx(file);
        QCOMPARE(merged.value("sheets").toArray().toVariantList(), QVariantList({"all events"}));
        const QJsonObject all = merged.value("cells").toObject();
        QCOMPARE(all.value("A1").toString(), QString("Все журналы событий"));
        QCOMPARE(all.value("U3").toString(),
                 QString("Качество за отчетный период\nКоличество перенапряжений за отчетный период"));
        QCOMPARE(all.value("A4").toString(), QString("5"));
        QCOMPARE(all.value("D4").toString(), QString("231"));
        QCOMPARE(all.value("E4").toString(), QString("0"));
        QCOMPARE(all.value("F4").toString(), QString("Фаза А - пропадание напряжения"));
    }

    void export_journal_12_alone()
    {
        Page p;
        QTemporaryDir dir;
        // The name has no extension on purpose: the page must not add one, or the existence check
        // below would fail.
        const QString file = dir.filePath("relay");
        MessageBoxes::FileQuestion question{};
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &q) {
            question = q;
            return file;
        });
        p.page.set_version_communication_soft(ver(8, 0));
        p.choose(LOGS_BLOCKING_RELAY);
        p.page.slot_click_btn_SaveXls();
        QVERIFY(QFile::exists(file)); // the name is used as given
        const QJsonObject book = read_xlsx(file);
        // A journal exported alone has a sheet name of its own, which differs from the
        // blocking_relay used when all journals are exported.
        QCOMPARE(book.value("sheets").toArray().toVariantList(), QVariantList({"Blocking relay statuses"}));
        // Cancelling the dialog writes nothing.
        QFile::remove(file);
        MessageBoxes::set_file_name_provider([](const MessageBoxes::FileQuestion &) { return QString(); });
        p.page.slot_click_btn_SaveXls();
        QVERIFY(!QFile::exists(file));
    }
};

} // namespace tst_widget_log_event

// The test class with its slots is declared in a .cpp, so the meta-object code made for it has to
// be included at the end, after the class is complete.
KESTOR_TEST_MAIN(tst_widget_log_event::TestWidgetLogEvent)
#include "tst_widget_log_event.moc"
