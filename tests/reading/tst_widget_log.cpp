// Archive page: the route by meter and firmware, the DLMS entry and range reads, the Tervo5 descriptor, record and
// resume walk, the building of table rows from vendor records, and the export of the table to XLSX and PDF.

#include "core/message_boxes.h"
#include "reading/tmodel_log.h"
#include "reading/tmodel_pdu_recieve.h"
#include "reading/widget_log.h"
#include "reading/widget_log_columns.h"
#include "support/counting_delegate.h"
#include "support/timer_steps.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace tst_widget_log {

namespace {

// The meter's side of the page: answers every request on a later turn of the event loop with what the script
// returns for it, and keeps the requests.
struct Answer
{
    // Each kind leads to a different slot of the page in FakeMeter::ask(). The value member is
    // used with Value alone; the other kinds carry nothing.
    enum Kind
    {
        Value,
        Error,
        Missing,
        Empty, // vendor answer without data
    } kind = Value;
    QVariant value;
};

// One request as the page emitted it. The id is kept as an int so that requests of both signals,
// DLMS and Tervo5, fit one list in the order they were sent.
struct Sent
{
    int id;
    QVariant value;
};

// Must be built before the read starts, or the first request goes unheard. The tests declare it
// after the page, so it is destroyed first and its connections end with it.
class FakeMeter : public QObject
{
public:
    using Script = std::function<Answer(int id, const QVariant &value)>;

    FakeMeter(widget_log &page, Script s) : script(std::move(s))
    {
        // Both request signals end in ask(). The request type and the last argument of the DLMS
        // signal are dropped, as no script depends on them.
        connect(&page, &widget_log::signal_write_data_via_PDU, this,
                [this, &page](Info_Requesting_Data id, Request_Types, const QVariant &v, int) { ask(page, id, v); });
        connect(&page, &widget_log::signal_write_data_via_tervo5, this,
                [this, &page](Info_Requesting_Data id, const QVariant &v) { ask(page, id, v); });
    }

    QList<Sent> sent;
    // Picks the Tervo5 commands out of all requests. An empty list proves that a read kept to
    // DLMS.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const Sent &s : sent)
            if (s.id == request_tervo5)
                out.append(s.value.toByteArray());
        return out;
    }

private:
    void ask(widget_log &page, int id, const QVariant &value)
    {
        // Recorded before the script runs, so a request is kept whatever the script answers.
        sent.append(Sent{id, value});
        const Answer a = script(id, value);
        // The zero timer lets the page's emission return before the answer arrives, as with a real
        // meter; answering at once would nest the next request inside the present one. The answer
        // is captured by value because it is a local, and the page as context cancels the call if
        // the page is gone.
        QTimer::singleShot(0, &page, [&page, a] {
            switch (a.kind) {
            case Answer::Value:
                page.data_from_meter_recieved(a.value);
                break;
            case Answer::Error:
                // These fixed values come back in the text of the box that
                // request_error_ends_with_box() compares.
                page.request_error_occured("1.0.99.1.0.255", DLMS_ERROR_CODE(250), "refused");
                break;
            case Answer::Missing:
                page.no_answer_from_meter();
                break;
            case Answer::Empty:
                page.slot_log_event_empty_arr();
                break;
            }
        });
    }

    Script script;
};

Answer value(const QVariant &v)
{
    return Answer{Answer::Value, v};
}

QByteArray clock_bytes(int year, int month, int day, int hour)
{
    // A COSEM date-time of 12 bytes with the year high byte first: 2026 is 07 EA. Minutes and
    // seconds stay 0. Weekday and hundredths are FF and the deviation is 8000, which all mean "not
    // specified", so the hour is plain wall time.
    QByteArray b(12, char(0));
    b[0] = char(year >> 8);
    b[1] = char(year & 0xFF);
    b[2] = char(month);
    b[3] = char(day);
    b[4] = char(0xFF);
    b[5] = char(hour);
    b[8] = char(0xFF);
    b[9] = char(0x80);
    return b;
}

QVariant entry(int hour, int value)
{
    // Two values, in the order of the two columns capture_list() names. The hour is what tells one
    // row's time from another's, so tests that count distinct times pass different hours.
    return QVariantList{clock_bytes(2026, 12, 1, hour), value};
}

QVariant capture_list()
{
    // A clock and one register. The table puts three columns of its own in front, so these two
    // appear as columns 3 and 4 and the table has five.
    return QVariantList{QStringLiteral("0.0.1.0.0.255"), QStringLiteral("1.0.1.29.0.255")};
}

// The month profile read by interval: its capture list, then one row.
Answer one_month_row(int id, const QVariant &)
{
    // The column list comes first; every later request gets the same single row, whose 12500 is
    // shown and exported as 12.5.
    if (id == get_captured_object_list_profile_month)
        return value(capture_list());
    return value(QVariantList{entry(3, 12500)});
}

// A descriptor answer of the vendor archive commands.
QByteArray descriptor(int type, int count_max, int head, int last)
{
    // Sixteen bytes, the one length the page accepts. Two-byte numbers are stored high byte first:
    // count_max 100 is 00 64 in bytes 4 and 5, and head 0x124 is 01 24 in bytes 8 and 9. The head
    // is one past the newest record, so reading starts at 0x123.
    QByteArray d(16, char(0));
    d[0] = char(0xEF);
    d[1] = char(0x0F);
    d[2] = char(type);
    d[3] = char(13);
    d[4] = char(count_max >> 8);
    d[5] = char(count_max & 0xFF);
    d[8] = char(head >> 8);
    d[9] = char(head & 0xFF);
    d[10] = char(last >> 8);
    d[11] = char(last & 0xFF);
    return d;
}

// A record answer: code, index, time and one A+ register (the total or a tariff) in the two-byte compact form.
QByteArray record(uint8_t code, int index, uint32_t ts, uint32_t wh, int tariff = 0)
{
    // Thirteen bytes: one of code, two of index, four of time, two of register code and four of
    // value, with high bytes first. One byte less and parse_record() keeps the header but no
    // value.
    QByteArray r;
    r.append(char(code));
    // The index takes the upper 12 bits of its two bytes: 0x123 is sent as 12 30. An index above
    // 4095 would lose its top bits.
    r.append(char((index << 4) >> 8));
    r.append(char((index << 4) & 0xFF));
    for (int s = 24; s >= 0; s -= 8)
        r.append(char((ts >> s) & 0xFF));
    r.append(char(0x81));
    // The tariff goes into the low bits: 0 leaves 0x88, the total, and 1 gives 0x89, the first
    // tariff.
    r.append(char(0x88 | tariff));
    for (int s = 24; s >= 0; s -= 8)
        r.append(char((wh >> s) & 0xFF));
    return r;
}

int record_index(const QByteArray &command)
{
    // Undoes the shift of a record command: EF 10 0D 12 30 gives 0x1230 and then 0x123. The casts
    // keep a byte above 7F from turning negative. The command needs at least five bytes, so
    // scripts must answer the three-byte descriptor commands before they call this.
    return ((uint8_t(command.at(3)) << 8) | uint8_t(command.at(4))) >> 4;
}

void own_meter(widget_log &page, int16_t major, int16_t minor)
{
    // Whether the meter is the maker's own and its firmware version together decide the route,
    // Tervo5 or DLMS; route_data() lists the cases. A page without this call treats the meter as a
    // foreign one and reads by DLMS.
    page.set_meter_detected(true);
    page.set_version_comm_soft_meter(Version_Communication_Soft{major, minor});
}

void choose(widget_log &page, DLMS_ARCH_index archive)
{
    // Finds the entry by its data and not by its position or text, because the text of the load
    // profile changes with the interval.
    page.profile_combo()->setCurrentIndex(page.profile_combo()->findData(int(archive)));
}

// The maker's load profile on a meter with communication firmware 6.1 whose clock reads 2000000000.
void open_makers_load_profile(widget_log &page)
{
    // Firmware 6.1 on an own meter leads to the Tervo5 route. The clock is set later than every
    // record the scripts make, whose times start at 1800000000.
    own_meter(page, 6, 1);
    page.set_date_time_from_meter(QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC));
    choose(page, ARCH_LOAD_PROFILE);
}

// The maker's load profile by Tervo5: `rows` records of a ring of `count_max`, half an hour apart from 1800000000;
// the daily archive is empty.
FakeMeter::Script makers_load_profile(int count_max, int rows)
{
    // The two numbers are captured by value since the script outlives this call. Both descriptor
    // commands are matched first: they have three bytes, and record_index() reads the fourth and
    // fifth.
    return [count_max, rows](int, const QVariant &v) {
        const QByteArray c = v.toByteArray();
        if (c == QByteArray::fromHex("EF0F0F"))
            return value(descriptor(0x0F, count_max, rows, 0));
        if (c == QByteArray::fromHex("EF0F0E"))
            return value(descriptor(0x0E, 100, 0, 0));
        const int index = record_index(c);
        // Time and register both grow with the index, so no two rows are alike: index 2 gives
        // 1800003600 and 7026.
        return value(record(0x42, index, 1800000000u + uint32_t(index) * 1800u, 7000u + uint32_t(index) * 13));
    };
}

// Width of the widest cell of a column, as resizeColumnsToContents() measures it.
int content_width(QAbstractItemView *view, int column)
{
    return view->sizeHintForColumn(column);
}

bool read_to_end(widget_log &page)
{
    // The spy is made before the start. wait() sees a signal that comes while the event loop runs,
    // and the count covers one already emitted inside slot_read_log(). False means that the read
    // did not end within ten seconds.
    QSignalSpy unlock(&page, &widget_log::signal_disable_tab_kn);
    page.slot_read_log();
    return unlock.wait(10000) || unlock.count() > 0;
}

QString read_xlsx_script()
{
    // The environment variable wins over the source path fixed at build time, so the script is
    // also found when the sources have been moved.
    return qEnvironmentVariable("KESTOR_SOURCE_DIR", QStringLiteral(KESTOR_SOURCE_ROOT)) +
           QStringLiteral("/tests/reading/read_xlsx.py");
}

QJsonObject read_xlsx(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {read_xlsx_script(), file});
    // A Python that does not start, runs over thirty seconds or ends with an error gives an empty
    // object, so the comparisons of the caller fail instead of reading half a result.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QString pdf_text(const QString &file)
{
    QProcess p;
    // With -layout the cells of one table row stay on one line of text, which the row checks rely
    // on. The dash sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Message boxes shown, without the file-name questions.
QList<MessageBoxes::Record> boxes()
{
    QList<MessageBoxes::Record> out;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.kind != MessageBoxes::Kind::FileName)
            out.append(r);
    return out;
}

QVariantMap rec(const QVariantMap &keys)
{
    // Names the type of a braced list. Without it the nested braces inside a QVariantList would
    // not say that a map is meant.
    return keys;
}

} // namespace

// A read runs as a chain: slot_read_log() emits a request, FakeMeter::ask() queues the scripted
// answer, the page's slot takes it and emits the next request, until signal_disable_tab_kn lets
// read_to_end() return. Each test has its own page, while the message box record is shared and
// emptied by init().
class TestWidgetLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The names are registered so that signal arguments of these enum types can be stored in a
        // QVariant, by a spy or a queued connection.
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
        MessageBoxes::set_automatic(true);
    }
    // Runs before every test and every data row, so the box counts in the tests start from zero.
    void init() { MessageBoxes::clear(); }

    void route_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("dlms");
        // For an own meter the firmware limit is not a single one: 5.8 reads by DLMS, the later
        // 6.1 does not, and from 6.2 on DLMS is used again. A foreign meter goes by DLMS whatever
        // its version.
        QTest::newRow("own 5.7") << true << 5 << 7 << false;
        QTest::newRow("own 5.8") << true << 5 << 8 << true;
        QTest::newRow("own 6.1") << true << 6 << 1 << false;
        QTest::newRow("own 6.2") << true << 6 << 2 << true;
        QTest::newRow("own 7.0") << true << 7 << 0 << true;
        QTest::newRow("own 4.9") << true << 4 << 9 << false;
        QTest::newRow("foreign 5.7") << false << 5 << 7 << true;
        QTest::newRow("foreign 1.0") << false << 1 << 0 << true;
    }
    void route()
    {
        QFETCH(bool, own);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(bool, dlms);
        widget_log page;
        page.set_meter_detected(own);
        page.set_version_comm_soft_meter(Version_Communication_Soft{int16_t(major), int16_t(minor)});
        QCOMPARE(page.isNeedSPODESRequest(), dlms);
        // The answers never get to the page: no event loop runs before the checks, so exactly the
        // first request of the route is seen.
        FakeMeter meter(page, [](int, const QVariant &) { return Answer{Answer::Missing, {}}; });
        page.slot_read_log();
        QCOMPARE(meter.sent.size(), 1);
        QCOMPARE(meter.sent.at(0).id, dlms ? int(get_captured_object_list_profile_month) : int(request_tervo5));
        // The month archive is the one selected on a new page, hence type 0D in the descriptor
        // command.
        if (!dlms)
            QCOMPARE(meter.sent.at(0).value.toByteArray(), QByteArray::fromHex("EF0F0D"));
        // The start of a read also switches the table to the model of its route. The cast gives
        // both branches one common type.
        QCOMPARE(page.table()->model(), dlms ? static_cast<QAbstractItemModel *>(page.model_pdu()) : page.model_log());
    }

    void record_answer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QVariantMap>("expected");
        // Code 42, then index 1230 shifted down to 0x123, which is 291, then time 12C, which is
        // 300. Code 8188 is the A+ total, and its 3039 is 12345 Wh, stored as 12.345.
        QTest::newRow("A+ total") << QByteArray::fromHex("421230"
                                                         "0000012C"
                                                         "8188"
                                                         "00003039")
                                  << QVariantMap{
                                         {"ts", 300u}, {"index", 291}, {"type", 15u}, {"1.0.1.8.0.255", 12.345}};
        // The value is one byte short. The register is dropped as a whole and not read from three
        // bytes, while the header fields stay.
        QTest::newRow("12 bytes: no values") << QByteArray::fromHex("421230"
                                                                    "0000012C"
                                                                    "8188"
                                                                    "000030")
                                             << QVariantMap{{"ts", 300u}, {"index", 291}, {"type", 15u}};
        // D = 7 signed, D = 3 the number itself; a later copy of a code wins
        QTest::newRow("signed, counter, repeated") << QByteArray::fromHex("440010"
                                                                          "00000E10"
                                                                          "A078"
                                                                          "FFFFFC18"
                                                                          "8338"
                                                                          "00000005"
                                                                          "8188"
                                                                          "00000001"
                                                                          "8188"
                                                                          "00000002")
                                                   << QVariantMap{{"ts", 3600u},         {"index", 1},
                                                                  {"type", 15u},         {"1.0.32.7.0.255", -1.0},
                                                                  {"1.0.3.3.0.255", 5u}, {"1.0.1.8.0.255", 0.002}};
        QTest::newRow("not a record code") << QByteArray::fromHex("431230"
                                                                  "0000012C")
                                           << QVariantMap{};
        // Five bytes do not hold the code, the index and the time, so nothing is returned, not
        // even the type.
        QTest::newRow("too short") << QByteArray::fromHex("421230"
                                                          "0000")
                                   << QVariantMap{};
    }
    void record_answer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QVariantMap, expected);
        const QVariantMap got = widget_log::parse_record(bytes, 15);
        // The key lists are compared first, so a key too many fails as well as a missing one. QMap
        // returns its keys sorted, so the order in which they were added does not matter.
        QCOMPARE(got.keys(), expected.keys());
        for (const QString &k : expected.keys())
            QCOMPARE(got.value(k), expected.value(k));
    }

    void descriptor_order_data()
    {
        QTest::addColumn<int>("head");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("count_max");
        QTest::addColumn<QList<int>>("first");
        QTest::addColumn<int>("total");
        // The walk starts at head - 1 and goes down. With last at 0 it ends at index 0, which is
        // read too, so a head of 5 gives five records.
        QTest::newRow("5, 0") << 5 << 0 << 100 << QList<int>{4, 3, 2, 1, 0} << 5;
        // After index 0 the walk wraps to count_max - 1 and stops before last: 2, 1, 0, 99, 98,
        // with 97 left out.
        QTest::newRow("3, 97") << 3 << 97 << 100 << QList<int>{2, 1, 0, 99, 98} << 5;
        // Fifty indexes from 49 down to 0 and 79 from 99 down to 21 make 129. The order is checked
        // at its start, on both sides of the wrap and at its end.
        QTest::newRow("50, 20") << 50 << 20 << 100 << QList<int>{49, 48} << 129;
        QTest::newRow("empty") << 0 << 0 << 100 << QList<int>{} << 0;
        // Head 0 wraps at once to index 5, which is last itself, so nothing remains to be read.
        QTest::newRow("nothing to read") << 0 << 5 << 6 << QList<int>{} << 0;
    }
    void descriptor_order()
    {
        QFETCH(int, head);
        QFETCH(int, last);
        QFETCH(int, count_max);
        QFETCH(QList<int>, first);
        QFETCH(int, total);
        const std::deque<int> order = widget_log::descriptor_indexes(descriptor(13, count_max, head, last));
        QCOMPARE(int(order.size()), total);
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(order.at(size_t(i)), first.at(i));
        if (total == 129) {
            QCOMPARE(order.at(49), 0);
            QCOMPARE(order.at(50), 99);
            QCOMPARE(order.back(), 21);
        }
    }

    // The month archive by Tervo5: descriptor, record requests newest first, rows built from the records.
    void tervo5_month()
    {
        widget_log page;
        own_meter(page, 6, 1);
        page.set_date_time_from_meter(QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC));
        FakeMeter meter(page, [](int, const QVariant &v) {
            const QByteArray c = v.toByteArray();
            // Head 0x124 is larger than the count of 100 given beside it, and the walk still runs
            // from 0x123 down to 0, which makes 292 records.
            if (c == QByteArray::fromHex("EF0F0D"))
                return value(descriptor(0x0D, 100, 0x124, 0));
            const int index = record_index(c);
            // The register is put under tariff 1, with no total in the record. Index 0x123 carries
            // 1000 + 291 Wh, which the top row must show as a total of 1.291.
            return value(record(0x46, index, 1700000000u + uint32_t(index) * 86400u, 1000u + uint32_t(index), 1));
        });
        QSignalSpy bar(&page, &widget_log::signal_progress_bar_value_changed);
        QVERIFY(bar.isValid());
        QVERIFY(read_to_end(page));
        const QList<QByteArray> commands = meter.commands();
        // One descriptor command and one command per record: none is repeated and none left out.
        QCOMPARE(commands.size(), 1 + 0x124);
        // A record command is EF 10, the archive type, then the index in the upper 12 bits.
        QCOMPARE(commands.at(1), QByteArray::fromHex("EF100D1230")); // index 0x123
        QCOMPARE(commands.last(), QByteArray::fromHex("EF100D0000"));
        QCOMPARE(page.model_log()->rowCount(), 0x124);
        QCOMPARE(page.archive_type(), 0x0D);
        // The bar starts above zero, so a long read shows at once that it has begun, and ends at
        // 100.
        QCOMPARE(bar.first().at(0).toInt(), 1);
        QCOMPARE(bar.last().at(0).toInt(), 100);
        // Newest first; the total of A+ is the sum of its tariffs, shown in kWh
        const QModelIndex top = page.model_log()->index(0, 2);
        QCOMPARE(top.data().toInt(), 0x123);
        QCOMPARE(page.model_log()->index(0, 5).data().toString(), QStringLiteral("1.291"));
        QVERIFY(!page.transmitt());
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    void tervo5_empty_answers()
    {
        widget_log page;
        own_meter(page, 5, 7);
        FakeMeter meter(page, [](int, const QVariant &v) {
            // The descriptor promises three records and each is answered without data. The walk
            // goes on to the next index every time, which makes four commands, and ends normally
            // with an empty table.
            if (v.toByteArray() == QByteArray::fromHex("EF0F0D"))
                return value(descriptor(0x0D, 100, 3, 0));
            return Answer{Answer::Empty, {}};
        });
        QSignalSpy bar(&page, &widget_log::signal_progress_bar_value_changed);
        QVERIFY(bar.isValid());
        QVERIFY(read_to_end(page));
        QCOMPARE(meter.commands().size(), 4);
        QCOMPARE(bar.last().at(0).toInt(), 100);
        QCOMPARE(page.model_log()->rowCount(), 0);
    }

    void tervo5_unusable_answers_data()
    {
        QTest::addColumn<QByteArray>("descriptor_answer");
        QTest::addColumn<QByteArray>("record_answer");
        // The length must be exactly 16, so 20 and 15 are both refused. The record answer is left
        // empty because the read has to end at the descriptor.
        QTest::newRow("descriptor of 20 bytes") << descriptor(0x0D, 100, 3, 0) + QByteArray(4, '\0') << QByteArray();
        QTest::newRow("descriptor of 15 bytes") << descriptor(0x0D, 100, 3, 0).left(15) << QByteArray();
        // Padded to the right length, so the second byte is the one thing wrong with it.
        QTest::newRow("EF but not EF 0F") << QByteArray::fromHex("EF0E0D000064") + QByteArray(10, '\0') << QByteArray();
        // One byte short of the seven that code, index and time take. The next row has all seven
        // and fails by its code alone.
        QTest::newRow("record of 6 bytes") << descriptor(0x0D, 100, 3, 0) << QByteArray::fromHex("420010000000");
        QTest::newRow("record code 0x50") << descriptor(0x0D, 100, 3, 0) << QByteArray::fromHex("5000100000012C");
    }
    void tervo5_unusable_answers()
    {
        QFETCH(QByteArray, descriptor_answer);
        QFETCH(QByteArray, record_answer);
        widget_log page;
        own_meter(page, 5, 7);
        FakeMeter meter(page, [&](int, const QVariant &v) {
            return value(v.toByteArray() == QByteArray::fromHex("EF0F0D") ? descriptor_answer : record_answer);
        });
        QVERIFY(read_to_end(page));
        // A read that ends in an error has to free the page again: no request pending, the archive
        // list usable, and one critical box for the whole read, not one per record.
        QVERIFY(!page.transmitt());
        QVERIFY(page.profile_combo()->isEnabled());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Critical);
    }

    // The load profile reads its hour records, then the daily archive; without daily records the hours stay.
    void tervo5_load_profile_data()
    {
        QTest::addColumn<bool>("days");
        QTest::addColumn<int>("rows");
        // Both cases expect two rows. A daily record adds its registers to the hours and makes no
        // row of its own.
        QTest::newRow("with days") << true << 2;
        QTest::newRow("daily archive empty") << false << 2;
    }
    void tervo5_load_profile()
    {
        QFETCH(bool, days);
        QFETCH(int, rows);
        widget_log page;
        own_meter(page, 6, 1);
        choose(page, ARCH_LOAD_PROFILE);
        page.set_date_time_from_meter(QDateTime::fromSecsSinceEpoch(2000000000, Qt::UTC));
        FakeMeter meter(page, [&](int, const QVariant &v) {
            const QByteArray c = v.toByteArray();
            if (c == QByteArray::fromHex("EF0F0F"))
                return value(descriptor(0x0F, 100, 2, 0));
            if (c == QByteArray::fromHex("EF0F0E"))
                return value(days ? descriptor(0x0E, 100, 1, 0) : descriptor(0x0E, 100, 0, 0));
            const int index = record_index(c);
            // The third byte of the command tells the two archives apart. The daily record lies
            // one day before the first hour record.
            if (uint8_t(c.at(2)) == 0x0E)
                return value(record(0x44, index, 1800000000u - 86400u, 5000u));
            return value(record(0x42, index, 1800000000u + uint32_t(index) * 3600u, 7000u));
        });
        QVERIFY(read_to_end(page));
        QCOMPARE(page.model_log()->rowCount(), rows);
        QCOMPARE(MessageBoxes::shown().size(), 0);
        // The profile column names the load profile even where daily registers were merged in.
        QCOMPARE(page.model_log()->index(0, 1).data().toString(), QStringLiteral("1.0.99.1.0.255"));
        QCOMPARE(page.archive_type(), days ? 0x0E : 0x0E);
    }

    // DLMS entry reads: own meters one entry per request, other meters one request for all entries.
    void dlms_entries_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<int>("count_mode"); // 0: all data; N: the number-of-records mode with N
        QTest::addColumn<QList<int>>("from");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("first_entry"); // the meter numbers its entries from 1 (SPODES) or from 0
        // An own meter is read from the newest entry down, one per request. Entry 1 is reached and
        // gives a row, so this meter, which numbers from 1, is not asked for entry 0.
        QTest::newRow("own, all") << true << 0 << QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}
                                  << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << 10 << 1;
        // Entry 10 is past the end: the walk goes on one lower, down to the oldest record, entry 0.
        QTest::newRow("own, all, entries from 0") << true << 0 << QList<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}
                                                  << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2} << 10 << 0;
        // The number-of-records mode starts at entry 0, the oldest record of a meter numbering from 0; this meter
        // numbers from 1 and serves entry 0 as entry 1, which is then the first record.
        QTest::newRow("own, 3 records") << true << 3 << QList<int>{0, 2, 3} << QList<int>{2, 1, 1} << 3 << 1;
        // Entry 0 is asked for with a count of 2, to which this meter gives entries 0 and 1. Entry
        // 1 is then asked for again, yet the table ends with three rows: a record answered twice
        // must make one row.
        QTest::newRow("own, 3 records, entries from 0")
            << true << 3 << QList<int>{0, 1, 2} << QList<int>{2, 1, 1} << 3 << 0;
        // Asking for 40 records of 10 ends at the last entry, 10, and not with thirty empty
        // requests.
        QTest::newRow("own, more records than entries") << true << 40 << QList<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10}
                                                        << QList<int>{2, 1, 1, 1, 1, 1, 1, 1, 1, 1} << 10 << 1;
        // A foreign meter gets one request for the whole block. For three records out of ten it
        // starts at 10 - 3 + 1 = 8, so it takes the newest, while an own meter starts from the
        // oldest.
        QTest::newRow("foreign, all") << false << 0 << QList<int>{1} << QList<int>{10} << 10 << 1;
        QTest::newRow("foreign, 3 records") << false << 3 << QList<int>{8} << QList<int>{3} << 3 << 1;
    }
    void dlms_entries()
    {
        QFETCH(bool, own);
        QFETCH(int, count_mode);
        QFETCH(QList<int>, from);
        QFETCH(QList<int>, counts);
        QFETCH(int, rows);
        QFETCH(int, first_entry);
        widget_log page;
        if (own)
            own_meter(page, 6, 2);
        // The archive comes before the mode, because the number-of-records mode is available for
        // the load profile and not for the month archive a new page starts with.
        choose(page, ARCH_LOAD_PROFILE);
        if (count_mode) {
            page.radio_count()->setChecked(true);
            page.count_box()->setValue(count_mode);
        }
        FakeMeter meter(page, [first_entry](int id, const QVariant &v) {
            if (id == get_captured_object_list)
                return value(capture_list());
            if (id == busy_records)
                return value(10u);
            const QVariantMap m = v.toMap();
            QVariantList list;
            // Serves ten entries from first_entry on and clips the request at both ends. From 0
            // with a count of 2, a meter numbering from 1 gives entry 1 alone; entry 10 of a meter
            // numbering from 0 gives an empty list. The hours run from 1 to 10, so each record has
            // its own time.
            const int f = m.value("from_row_index").toInt();
            for (int i = std::max(f, first_entry); i < f + m.value("count_rows").toInt() && i < first_entry + 10; ++i)
                list.append(entry(i - first_entry + 1, (i - first_entry + 1) * 1000));
            return value(list);
        });
        QVERIFY(read_to_end(page));
        QList<int> got_from, got_counts;
        // The requests for the columns and the entry count are passed over; the expected lists
        // describe record requests alone.
        for (const Sent &s : meter.sent)
            if (s.id == get_records) {
                got_from.append(s.value.toMap().value("from_row_index").toInt());
                got_counts.append(s.value.toMap().value("count_rows").toInt());
            }
        QCOMPARE(got_from, from);
        QCOMPARE(got_counts, counts);
        QCOMPARE(page.model_pdu()->rowCount(), rows);
        QCOMPARE(page.model_pdu()->columnCount(), 5);
        QCOMPARE(page.archive_type(), int(widget_log::archive_type_dlms_rows));
        QVERIFY(!page.transmitt());
        // Every record once, none twice: an empty answer is no row.
        QSet<QString> times;
        for (int r = 0; r < page.model_pdu()->rowCount(); ++r)
            times.insert(page.model_pdu()->index(r, 3).data().toString());
        QCOMPARE(times.size(), rows);
    }

    // Answers carry no request id: while each request of the page is on its way, an answer of another reader comes
    // first (the window's serial-number text, a vendor answer, an empty vendor answer, entries of another profile
    // left by a stopped read while the columns are asked for). None is taken for the page's request: the read goes
    // on with the answers to its own requests and shows every record once, with nothing to tell.
    void answers_of_other_readers_are_left_data()
    {
        QTest::addColumn<QString>("odd");
        for (const char *odd : {"serial-number text", "vendor answer", "empty vendor answer", "late entries"})
            QTest::newRow(odd) << QString::fromLatin1(odd);
    }
    void answers_of_other_readers_are_left()
    {
        QFETCH(QString, odd);
        widget_log page;
        own_meter(page, 6, 2);
        choose(page, ARCH_LOAD_PROFILE);
        // Connected before the meter: the odd answer is on the event loop ahead of the meter's.
        connect(&page, &widget_log::signal_write_data_via_PDU, &page,
                [&page, odd](Info_Requesting_Data id, Request_Types, const QVariant &, int) {
                    // Late entries are sent while the columns are asked for and at no other time.
                    // Once records are being read, such a list would look like a proper answer.
                    if (odd == QLatin1String("late entries") && id != get_captured_object_list)
                        return;
                    // Zero timers fire in the order they were started, so this answer reaches the
                    // page just before the meter's own.
                    QTimer::singleShot(0, &page, [&page, odd] {
                        if (odd == QLatin1String("serial-number text"))
                            page.data_from_meter_recieved(QStringLiteral("3030303132333435"));
                        else if (odd == QLatin1String("vendor answer"))
                            page.data_from_meter_recieved(QByteArray::fromHex("EF0F0D0000640000"));
                        else if (odd == QLatin1String("empty vendor answer"))
                            page.slot_log_event_empty_arr();
                        else
                            page.data_from_meter_recieved(QVariantList{entry(1, 1000), entry(2, 2000)});
                    });
                });
        FakeMeter meter(page, [](int id, const QVariant &v) {
            if (id == get_captured_object_list)
                return value(capture_list());
            if (id == busy_records)
                return value(10u);
            // Each request is answered with the entry it names. If a foreign answer were taken for
            // one of them, the row count or the set of times below would not come to 10.
            const int f = v.toMap().value("from_row_index").toInt();
            return value(QVariantList{entry(f, f * 1000)});
        });
        QVERIFY(read_to_end(page));
        QVERIFY(!page.transmitt());
        QCOMPARE(MessageBoxes::shown().size(), 0);
        QCOMPARE(page.model_pdu()->columnCount(), 5);
        QCOMPARE(page.model_pdu()->rowCount(), 10);
        QSet<QString> times;
        for (int r = 0; r < page.model_pdu()->rowCount(); ++r)
            times.insert(page.model_pdu()->index(r, 3).data().toString());
        QCOMPARE(times.size(), 10);
        // The vendor bytes put in must not pull the page onto the Tervo5 route.
        QVERIFY(meter.commands().isEmpty());
    }

    // Entries read one per request: each new row is measured once to keep the columns fitted, not the whole table
    // again for every row, and at the end the columns fit every row.
    void entry_rows_measured_once()
    {
        constexpr int entries = 150;
        widget_log page;
        // The page gets a size and is shown, so that the table lays out and measures its cells as
        // it would on screen.
        page.resize(1000, 700);
        page.show();
        own_meter(page, 6, 2);
        choose(page, ARCH_LOAD_PROFILE);
        // Installed before the read, so it counts every size request from the first row on. The
        // table is made its parent because setItemDelegate() does not take ownership.
        auto *counter = new CountingDelegate(page.table());
        page.table()->setItemDelegate(counter);
        FakeMeter meter(page, [](int id, const QVariant &v) {
            if (id == get_captured_object_list)
                return value(capture_list());
            if (id == busy_records)
                return value(uint(entries));
            const int f = v.toMap().value("from_row_index").toInt();
            // The remainder keeps the hour valid. Times repeat every 24 entries, yet all 150 rows
            // are expected, so rows with equal times but different values must all stay.
            return value(QVariantList{entry(f % 24, f * 1000000)});
        });
        QSignalSpy unlock(&page, &widget_log::signal_disable_tab_kn);
        page.slot_read_log();
        // Longer than read_to_end() allows, since 150 entries take at least that many turns of the
        // event loop and the table is drawn meanwhile.
        QVERIFY(QTest::qWaitFor([&] { return unlock.count() > 0; }, 120000)); // one event-loop turn per entry
        QTableView *table = page.table();
        const int columns = page.model_pdu()->columnCount();
        QCOMPARE(page.model_pdu()->rowCount(), entries);
        // Measuring the table for every row asks about entries * entries / 2 cells per column.
        QVERIFY2(counter->size_hints <= 4LL * entries * columns, qPrintable(QString::number(counter->size_hints)));
        // Fewer measurements must not cost a cut-off text: each column is still at least as wide
        // as its widest cell.
        for (int c = 0; c < columns; ++c)
            QVERIFY2(table->horizontalHeader()->sectionSize(c) >= content_width(table, c),
                     qPrintable(QString::number(c)));
    }

    // The fitter on its own: new rows widen the columns within the interval, each row measured once; the whole fit
    // gives the widths QTableView::resizeColumnsToContents() gives.
    void column_fitter()
    {
        QStandardItemModel model(0, 2);
        QTableView view;
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
        // The fitter works on a 10 ms interval here, so rows added in one go are handled together
        // when its timer fires.
        TableColumnFitter fitter(&view, {&model}, nullptr, 10);
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        // The text grows by one letter every five rows, up to ten letters in the last ones. The
        // width is right only if the later rows are measured too.
        for (int r = 0; r < 50; ++r)
            model.appendRow(
                {new QStandardItem(QString(r / 5 + 1, QLatin1Char('W'))), new QStandardItem(QStringLiteral("x"))});
        // Appending marks work as pending and measures nothing yet; that happens once the event
        // loop runs.
        QVERIFY(fitter.pending());
        QTRY_VERIFY(!fitter.pending());
        QCOMPARE(fitter.rows_measured(), 50);
        QVERIFY(view.horizontalHeader()->sectionSize(0) >= content_width(&view, 0));
        // One much wider row: the count goes from 50 to 51, which shows that the older rows are
        // not measured again.
        model.appendRow({new QStandardItem(QString(40, QLatin1Char('W'))), new QStandardItem(QStringLiteral("x"))});
        QTRY_VERIFY(!fitter.pending());
        QCOMPARE(fitter.rows_measured(), 51);
        QVERIFY(view.horizontalHeader()->sectionSize(0) >= content_width(&view, 0));
        // Rows of another model than the view's are not its business.
        QStandardItemModel other(0, 1);
        // The model is on this fitter's list but is not the one the view shows, so a row added to
        // it must not start any work.
        TableColumnFitter other_fitter(&view, {&other}, nullptr, 10);
        other.appendRow(new QStandardItem(QStringLiteral("y")));
        QVERIFY(!other_fitter.pending());

        // Growing with new rows cannot make a column narrower. With the wide rows gone, fit_all()
        // has to shrink the columns and also drop the work the new row left pending.
        model.removeRows(0, 51);
        model.appendRow({new QStandardItem(QStringLiteral("W")), new QStandardItem(QStringLiteral("x"))});
        fitter.fit_all();
        QVERIFY(!fitter.pending());
        // The reference view has the same size and is shown too, because the size hint of a column
        // depends on the part of the table in view.
        QTableView reference;
        reference.setModel(&model);
        reference.resize(600, 400);
        reference.show();
        reference.resizeColumnsToContents();
        for (int c = 0; c < 2; ++c)
            QCOMPARE(view.horizontalHeader()->sectionSize(c), reference.horizontalHeader()->sectionSize(c));
    }

    void dlms_large_entry_count()
    {
        widget_log page;
        page.radio_count()->setChecked(false);
        choose(page, ARCH_LOAD_PROFILE);
        page.radio_count()->setChecked(true);
        page.count_box()->setValue(2);
        FakeMeter meter(page, [](int id, const QVariant &) {
            if (id == get_captured_object_list)
                return value(capture_list());
            // A signed 16-bit count would turn 40000 into -25536. For a foreign meter, two records
            // start at 40000 - 2 + 1 = 39999.
            if (id == busy_records)
                return value(40000u); // a year of 15-minute rows is more than 32767
            return value(QVariantList{entry(1, 1), entry(2, 2)});
        });
        QVERIFY(read_to_end(page));
        QCOMPARE(page.entries_count(), 40000);
        QCOMPARE(meter.sent.last().value.toMap().value("from_row_index").toInt(), 39999);
        QCOMPARE(page.model_pdu()->rowCount(), 2);
    }

    void dlms_range()
    {
        widget_log page;
        page.radio_interval()->setChecked(true);
        // The meter's wall time, as the editors hold it.
        page.edit_from()->setDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 15, 42), page.edit_from()->timeSpec()));
        page.edit_to()->setDateTime(QDateTime(QDate(2026, 12, 2), QTime(0, 0, 59), page.edit_to()->timeSpec()));
        // The interval route asks for the columns and then for the range, with no request for the
        // entry count in between.
        FakeMeter meter(page, [](int id, const QVariant &) {
            if (id == get_captured_object_list_profile_month)
                return value(capture_list());
            return value(QVariantList{entry(1, 1500), entry(2, 2500)});
        });
        QVERIFY(read_to_end(page));
        QCOMPARE(meter.sent.at(1).id, int(get_records_by_range_profile_month));
        const QVariantMap range = meter.sent.at(1).value.toMap();
        // The seconds are cut off, so 10:15:42 is sent as 10:15:00. The wall time is turned into
        // seconds as if it were UTC, so the time zone of the computer does not shift the range.
        QCOMPARE(range.value("from").toUInt(),
                 uint(QDateTime(QDate(2026, 12, 1), QTime(10, 15), Qt::UTC).toSecsSinceEpoch()));
        QCOMPARE(range.value("to").toUInt(),
                 uint(QDateTime(QDate(2026, 12, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
        QCOMPARE(page.model_pdu()->rowCount(), 2);
        // The meter gave the hours 1 and 2 in that order, and the first row holds the value of
        // hour 2: newest on top, 2500 shown as 2.5.
        QCOMPARE(page.model_pdu()->index(0, 4).data().toDouble(), 2.5);
    }

    void dlms_without_records_data()
    {
        QTest::addColumn<bool>("interval");
        QTest::addColumn<uint>("entries");
        QTest::addColumn<QString>("text");
        // A count of zero ends the read before any record is asked for and has a text of its own.
        // The other two cases find out from an empty record answer and share the second text.
        QTest::newRow("no entries") << false << 0u << "Нет данных для выбранного профиля нагрузки";
        QTest::newRow("empty range") << true << 0u << "Нет данных для выбранного типа данных";
        // The meter counts entries but gives none of them.
        QTest::newRow("entries counted, none given") << false << 3u << "Нет данных для выбранного типа данных";
    }
    void dlms_without_records()
    {
        QFETCH(bool, interval);
        QFETCH(uint, entries);
        QFETCH(QString, text);
        widget_log page;
        page.radio_interval()->setChecked(interval);
        FakeMeter meter(page, [entries](int id, const QVariant &) {
            if (id == get_captured_object_list_profile_month)
                return value(capture_list());
            if (id == busy_records_profile_month)
                return value(entries);
            return value(QVariantList{});
        });
        QSignalSpy bar(&page, &widget_log::signal_progress_bar_value_changed);
        QVERIFY(bar.isValid());
        QVERIFY(read_to_end(page));
        // The bar is brought to 100 although nothing was read, so it does not stay half filled
        // behind the box.
        QCOMPARE(bar.last().at(0).toInt(), 100);
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Информация"));
        QCOMPARE(MessageBoxes::shown().at(0).text, text);
    }

    // "Стоп" while the month archive's column list is on its way, and the load profile read at once: the page gives
    // its request up with the DLMS client and sends nothing of the new read until the client says the given-up
    // request has ended, or its answer, already on its way before the give-up, comes. A late column list is never
    // taken for the new read's.
    void stopped_request_is_given_up_data()
    {
        QTest::addColumn<bool>("answer_on_its_way");
        QTest::newRow("the client drops the late answer") << false;
        QTest::newRow("the late answer was on its way") << true;
    }
    void stopped_request_is_given_up()
    {
        QFETCH(bool, answer_on_its_way);
        widget_log page;
        // No FakeMeter here: the test gives the answers by hand, because their moment relative to
        // the stop and to the new read is what matters.
        QList<int> sent;
        connect(&page, &widget_log::signal_write_data_via_PDU, &page,
                [&sent](Info_Requesting_Data id, Request_Types, const QVariant &, int) { sent.append(int(id)); });
        QSignalSpy given_up(&page, &widget_log::signal_abandon_request);
        choose(page, ARCH_BILLING_MONTH);
        page.slot_read_log();
        QCOMPARE(sent, QList<int>{get_captured_object_list_profile_month});
        // The stop frees the page at once and reports the open request as given up exactly once.
        // The request is still owed an end, which the next read has to wait for.
        page.slot_stop_read_log();
        QCOMPARE(given_up.count(), 1);
        QVERIFY(!page.transmitt());

        choose(page, ARCH_LOAD_PROFILE);
        page.radio_all()->setChecked(true);
        page.slot_read_log();
        // The new read counts as running although its first request has not gone out, so the page
        // cannot be started twice in the meantime.
        QVERIFY(page.transmitt());
        QCOMPARE(sent.size(), 1); // held back
        // Four columns of the old archive, two more than the new one has. If this list were taken
        // for the new read, the table would not stay at its three fixed columns.
        const QVariant month_columns = QVariantList{QStringLiteral("0.0.1.0.0.255"), QStringLiteral("1.0.1.8.0.255"),
                                                    QStringLiteral("1.0.1.8.1.255"), QStringLiteral("1.0.1.8.2.255")};
        if (answer_on_its_way)
            page.data_from_meter_recieved(month_columns);
        else
            page.abandoned_request_ended();
        // Either event releases the held request: the late answer is thrown away, or the client's
        // word stands in for it.
        QCOMPARE(sent, (QList<int>{get_captured_object_list_profile_month, get_captured_object_list}));
        QCOMPARE(page.model_pdu()->columnCount(), 3);
        // The answer to the new request is taken as usual: three fixed columns and two read ones.
        page.data_from_meter_recieved(capture_list());
        QCOMPARE(page.model_pdu()->columnCount(), 5);
        QVERIFY(page.model_pdu()->headerData(3, Qt::Horizontal).toString().startsWith(QStringLiteral("0.0.1.0.0.255")));
        QVERIFY(
            page.model_pdu()->headerData(4, Qt::Horizontal).toString().startsWith(QStringLiteral("1.0.1.29.0.255")));
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.last(), int(busy_records));
        // Nothing more is owed: the client's word for another page's request changes nothing here.
        page.abandoned_request_ended();
        QCOMPARE(sent.size(), 3);
        // The second read has a request open, so stopping it gives that one up as well and the
        // count becomes 2.
        page.slot_stop_read_log();
        QCOMPARE(given_up.count(), 2);
    }

    void request_error_ends_with_box()
    {
        widget_log page;
        // The columns are answered and the next request is refused, so the error strikes after the
        // table has been set up.
        FakeMeter meter(page, [](int id, const QVariant &) {
            if (id == get_captured_object_list_profile_month)
                return value(capture_list());
            return Answer{Answer::Error, {}};
        });
        QVERIFY(read_to_end(page));
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Ошибка запроса к ПУ"));
        QCOMPARE(MessageBoxes::shown().at(0).text,
                 QStringLiteral("Error: refused\nКод ошибки: 250\nOBIS: 1.0.99.1.0.255"));
        // the columns stay with the table
        QCOMPARE(page.model_pdu()->columnCount(), 5);
    }

    void second_missing_answer_drops_the_link()
    {
        widget_log page;
        own_meter(page, 5, 7);
        FakeMeter meter(page, [](int, const QVariant &) { return Answer{Answer::Missing, {}}; });
        QSignalSpy reconnect(&page, &widget_log::signal_reconnect);
        QSignalSpy drop(&page, &widget_log::signal_timer_disconnect_start);
        QVERIFY(reconnect.isValid() && drop.isValid());
        page.slot_read_log();
        // The first missing answer asks for a reconnect and leaves the link alone.
        QVERIFY(reconnect.wait(60000));
        QCOMPARE(drop.count(), 0);
        // Starts the read again, as after a reconnect. The answer is missing once more, and now
        // the page asks for the disconnect, with 100 as its argument, and ends without a box.
        QVERIFY(read_to_end(page));
        QCOMPARE(drop.count(), 1);
        QCOMPARE(drop.at(0).at(0).toInt(), 100);
        QCOMPARE(MessageBoxes::shown().size(), 0);
    }

    // A missing record answer asks for a reconnect; the next start goes on at the same record.
    void tervo5_resumes_after_reconnect()
    {
        widget_log page;
        own_meter(page, 5, 7);
        int drops = 1;
        FakeMeter meter(page, [&](int, const QVariant &v) {
            const QByteArray c = v.toByteArray();
            if (c == QByteArray::fromHex("EF0F0D"))
                return value(descriptor(0x0D, 100, 4, 0));
            // The counter is touched for index 2 alone, since && stops earlier for the others. The
            // first request for it finds 1 and gets no answer; the repeated one finds 0 and is
            // served.
            if (record_index(c) == 2 && drops-- > 0)
                return Answer{Answer::Missing, {}};
            return value(record(0x46, record_index(c), 1700000000u + uint32_t(record_index(c)) * 86400u, 1));
        });
        QSignalSpy reconnect(&page, &widget_log::signal_reconnect);
        QVERIFY(reconnect.isValid());
        page.slot_read_log();
        QVERIFY(reconnect.wait(60000));
        QVERIFY(read_to_end(page));
        QList<int> asked;
        // One descriptor command is skipped. The resumed read does not ask for the descriptor
        // again: every command after the first is a record command.
        for (const QByteArray &c : meter.commands().mid(1))
            asked.append(record_index(c));
        // Index 2 appears twice, once lost and once answered. Record 3, read before the loss, is
        // neither asked for again nor lost from the table, which ends with four rows.
        QCOMPARE(asked, (QList<int>{3, 2, 2, 1, 0}));
        QCOMPARE(page.model_log()->rowCount(), 4);
    }

    // The link dies in the middle of a read: the read ends with a note that it was cut short, the tabs come back and
    // the rows already read stay.
    void lost_link_cuts_the_read_short()
    {
        widget_log page;
        own_meter(page, 6, 2);
        choose(page, ARCH_LOAD_PROFILE);
        bool link_up = true;
        FakeMeter meter(page, [&link_up, &page](int id, const QVariant &v) {
            if (id == get_captured_object_list)
                return value(capture_list());
            if (id == busy_records)
                return value(10u);
            // The walk goes down from entry 10, so 10, 9 and 8 are answered before entry 7 fails.
            // These are the three rows that must stay.
            const int f = v.toMap().value("from_row_index").toInt();
            if (f == 7) {
                // The link goes down instead of the answer.
                link_up = false;
                // Queued while the script is still running, so ahead of the Missing answer that
                // ask() queues after it. The page learns of the disconnect first, and the missing
                // answer then reaches a read that is already over.
                QTimer::singleShot(0, &page, [&page] { page.slot_disconnect(); });
                return Answer{Answer::Missing, {}};
            }
            return value(QVariantList{entry(f, f * 1000)});
        });
        QSignalSpy unlock(&page, &widget_log::signal_disable_tab_kn);
        page.slot_read_log();
        QTRY_VERIFY_WITH_TIMEOUT(!link_up && unlock.count() > 0, 10000);
        QCOMPARE(unlock.last().at(0).toBool(), false);
        QCOMPARE(page.model_pdu()->rowCount(), 3);
        // One box for the whole event: the missing answer that follows the disconnect must not add
        // another.
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY2(MessageBoxes::shown().first().text.contains(QStringLiteral("связь со счетчиком потеряна")),
                 qPrintable(MessageBoxes::shown().first().text));
        QVERIFY(!page.transmitt());
    }

    void combo_and_modes()
    {
        widget_log page;
        QVERIFY(!page.radio_count()->isEnabled());
        choose(page, ARCH_LOAD_PROFILE);
        QVERIFY(page.radio_count()->isEnabled());
        page.radio_count()->setChecked(true);
        QVERIFY(page.count_box()->isEnabled());
        // The day archive has no number-of-records mode, so choosing it while that mode is on has
        // to fall back to all data. Otherwise a disabled button would stay selected.
        choose(page, ARCH_DAY);
        QVERIFY(!page.radio_count()->isEnabled());
        QVERIFY(page.radio_all()->isChecked());
        QCOMPARE(page.archive_type(), int(ARCH_DAY));
        page.set_power_profile_interval(15);
        // The interval is written into the entry's text; its data stays the same, which choose()
        // relies on.
        QCOMPARE(page.profile_combo()->itemText(2), QStringLiteral("Профиль нагрузки 15 мин"));
        // The archive chosen stays for the next connect.
        page.slot_disconnect();
        // After a disconnect no archive counts as read, but the selection in the list and the
        // modes that go with it stay.
        QCOMPARE(page.archive_type(), int(widget_log::archive_type_none));
        QCOMPARE(page.profile_combo()->currentData().toInt(), int(ARCH_DAY));
        choose(page, ARCH_LOAD_PROFILE);
        page.slot_disconnect();
        QCOMPARE(page.profile_combo()->currentData().toInt(), int(ARCH_LOAD_PROFILE));
        QVERIFY(page.radio_count()->isEnabled());
    }

    // Rows of vendor records (month, day and load profile), one case per row of the building rules.
    void history_data()
    {
        QTest::addColumn<QVariantList>("records"); // newest first, as read
        QTest::addColumn<bool>("merge");
        QTest::addColumn<int>("row");
        QTest::addColumn<QVariantMap>("expected"); // keys the row must hold
        QTest::addColumn<int>("rows");

        // The total is built from the tariffs, 1.5 + 2.25 = 3.75 kWh or 3750 Wh. The 99.0 given as
        // total is ignored and the missing tariffs become 0.
        QTest::newRow("month: total from tariffs")
            << QVariantList{rec({{"type", 13u},
                                 {"ts", 120u},
                                 {"1.0.1.8.1.255", 1.5},
                                 {"1.0.1.8.2.255", 2.25},
                                 {"1.0.1.8.0.255", 99.0}})}
            << false << 0 << QVariantMap{{"1.8.1", 1500u}, {"1.8.2", 2250u}, {"1.8.3", 0u},
                                         {"1.8.4", 0u},    {"1.8.0", 3750u}, {"profile", "1.0.98.1.0.255"}}
            << 1;
        // For the load profile the total of the record itself is used, 7.0 kWh as 7000 Wh, and
        // registers that are not in the record are 0.
        QTest::newRow("load profile: totals only")
            << QVariantList{rec({{"type", 15u}, {"ts", 3600u}, {"1.0.1.8.0.255", 7.0}})} << false << 0
            << QVariantMap{{"1.8.0", 7000u}, {"2.8.0", 0u}, {"3.8.0", 0u}, {"4.8.0", 0u}} << 1;
        // The voltage, C = 32, stays 230.5, while the power, C = 1, is multiplied by 1000 to 123.
        // The time is cut down to the minute: 119 becomes 60.
        QTest::newRow("scaling by C")
            << QVariantList{rec({{"type", 13u}, {"ts", 119u}, {"1.0.32.7.0.255", 230.5}, {"1.0.1.29.0.255", 0.123}})}
            << false << 0 << QVariantMap{{"32.7.0", 230.5}, {"1.29.0", 123.0}, {"1.0.0", 60u}} << 1;
        // The newer record lacks tariff 3, so the 4.0 of the older one is carried into it. Its
        // total is then 1000 + 4000 = 5000, counted with the carried value.
        QTest::newRow("running register carried")
            << QVariantList{rec({{"type", 13u}, {"ts", 7200u}, {"1.0.1.8.1.255", 1.0}}),
                            rec({{"type", 13u}, {"ts", 3600u}, {"1.0.1.8.3.255", 4.0}, {"1.0.1.8.1.255", 0.5}})}
            << false << 0 << QVariantMap{{"1.8.3", 4000u}, {"1.8.1", 1000u}, {"1.8.0", 5000u}} << 2;
        // 13:00 and 10:00 with neighbouring indexes 11 and 10, so the hours 11:00 and 12:00 are
        // missing from the archive. Two filler rows go in between, which makes four rows in all.
        const QVariantList gap{
            rec({{"type", 15u}, {"ts", 46800u}, {"index", 11}, {"1.0.1.6.0.255", 2.0}, {"1.0.1.8.0.255", 1.0}}),
            rec({{"type", 15u}, {"ts", 36000u}, {"index", 10}, {"1.0.1.8.0.255", 1.0}})};
        QTest::newRow("hour gap: this row") << gap << false << 0 << QVariantMap{{"1.0.0", 46800u}, {"1.6.0", 0}} << 4;
        QTest::newRow("hour gap: later filler")
            << gap << false << 1 << QVariantMap{{"1.0.0", 43200u}, {"1.6.0", 0}} << 4;
        // The maximum of 2.0 measured by the 13:00 record moves to the hour right after the older
        // row, 11:00, as 2000. The 13:00 row and the other filler hold 0.
        QTest::newRow("hour gap: first filler")
            << gap << false << 2 << QVariantMap{{"1.0.0", 39600u}, {"1.6.0", 2000.0}} << 4;
        QTest::newRow("hour gap: older row") << gap << false << 3 << QVariantMap{{"1.0.0", 36000u}, {"index", 10}} << 4;
        // Index 11 is missing between 12 and 10, so a record was lost in reading or storing and
        // the gap is not filled.
        QTest::newRow("indexes not adjacent: no filler")
            << QVariantList{rec({{"type", 15u}, {"ts", 46800u}, {"index", 12}}),
                            rec({{"type", 15u}, {"ts", 36000u}, {"index", 10}})}
            << false << 0 << QVariantMap{{"1.0.0", 46800u}} << 2;
        // The daily record was read first, yet at equal times the load profile row is placed above
        // it.
        QTest::newRow("same time: load profile first")
            << QVariantList{rec({{"type", 14u}, {"ts", 86400u}}), rec({{"type", 15u}, {"ts", 86400u}})} << false << 0
            << QVariantMap{{"profile", "1.0.99.1.0.255"}} << 2;
        // The daily record at 86400 gives its tariff register to the hour record at 90000 and
        // vanishes as a row. The result keeps the time and the type of the hour.
        QTest::newRow("merged: the day's registers under the hour")
            << QVariantList{rec({{"type", 14u}, {"ts", 86400u}, {"1.0.1.8.1.255", 3.0}}),
                            rec({{"type", 15u}, {"ts", 90000u}, {"1.0.1.6.0.255", 1.0}})}
            << true << 0 << QVariantMap{{"1.8.1", 3000u}, {"1.0.0", 90000u}, {"type", 15u}} << 1;
        // Row -1 means that there is no row to look at; the number of rows is the whole check.
        QTest::newRow("empty archive") << QVariantList{} << false << -1 << QVariantMap{} << 0;
    }
    void history()
    {
        QFETCH(QVariantList, records);
        QFETCH(bool, merge);
        QFETCH(int, row);
        QFETCH(QVariantMap, expected);
        QFETCH(int, rows);
        QVariantList result;
        if (merge) {
            QVariantList days, hours;
            // Splits the list by type, since the merging function takes the daily and the hour
            // records as two separate reports.
            for (const QVariant &r : records)
                (r.toMap().value("type").toUInt() == 14 ? days : hours).append(r);
            result = widget_log::path_report_history_hour({{"meterings", days}}, {{"meterings", hours}})
                         .value("meterings")
                         .toList();
        } else {
            result = widget_log::path_report_history({{"meterings", records}}, false).value("meterings").toList();
        }
        QCOMPARE(result.size(), rows);
        if (row < 0)
            return;
        const QVariantMap got = result.at(row).toMap();
        // Only the listed keys are compared; the row may hold more.
        for (const QString &k : expected.keys()) {
            QVERIFY2(got.contains(k), qPrintable(k));
            // Comparing as numbers lets an unsigned, an int and a double match. Two texts that are
            // not numbers would both give 0, so strings are compared again as strings.
            QCOMPARE(got.value(k).toDouble(), expected.value(k).toDouble());
            if (expected.value(k).userType() == QMetaType::QString)
                QCOMPARE(got.value(k).toString(), expected.value(k).toString());
        }
        // A filler stands for no record of the meter, so it must carry no index.
        if (QTest::currentDataTag() == QByteArray("hour gap: later filler"))
            QVERIFY(!got.contains("index"));
    }

    // ---- export ----

    void export_formats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("xlsx") << "a.xlsx" << false;
        QTest::newRow("pdf") << "b.pdf" << true;
        // The suffix is compared with its case: .PDF is not taken for PDF and gets a workbook, as
        // .xls does. Both files are read back as XLSX below.
        QTest::newRow("PDF upper case") << "c.PDF" << false;
        QTest::newRow("xls") << "d.xls" << false;
    }
    void export_formats()
    {
        QFETCH(QString, name);
        QFETCH(bool, pdf);
        QTemporaryDir dir;
        widget_log page;
        page.set_meter_serial_number("12345678901"); // beyond 32 bits
        const QString file = dir.filePath(name);
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        FakeMeter meter(page, one_month_row);
        page.radio_interval()->setChecked(true);
        QVERIFY(read_to_end(page));
        QCOMPARE(page.model_pdu()->rowCount(), 1);
        // The empty cell must be missing from the sheet, not written as an empty text; the check
        // on C2 below relies on it.
        page.model_pdu()->setData(page.model_pdu()->index(0, 2), QVariant()); // a null index cell
        page.save_button()->click();
        // The PDF is written on a thread of its own; it is put in place whole.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 60000);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The first four bytes tell the real format, whatever the name of the file says.
        const QByteArray head = f.read(4);
        QCOMPARE(head.startsWith("%PDF"), pdf);
        if (pdf) {
            const QString text = pdf_text(file);
            QVERIFY2(text.contains(QStringLiteral("Отчет")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("Профили")));
            QVERIFY(text.contains(QStringLiteral("12.5")));
            QVERIFY(text.contains(QStringLiteral("12345678901")));
            QVERIFY(text.contains(QStringLiteral("01.12.2026 03:00:00")));
            return;
        }
        const QJsonObject book = read_xlsx(file);
        QVERIFY(!book.isEmpty());
        const QJsonObject cells = book.value("cells").toObject();
        QCOMPARE(cells.value("A1").toString(), QStringLiteral("Счетчик"));
        QCOMPARE(cells.value("D1").toString(), QStringLiteral("0.0.1.0.0.255,\nВремя счетчика"));
        QCOMPARE(cells.value("A2").toString(), QStringLiteral("12345678901"));
        QCOMPARE(cells.value("B2").toString(), QStringLiteral("1.0.98.1.0.255"));
        QVERIFY(!cells.contains("C2"));
        QCOMPARE(cells.value("D2").toString(), QStringLiteral("01.12.2026 03:00:00"));
        QCOMPARE(cells.value("E2").toString(), QStringLiteral("12.5"));
        const QJsonObject types = book.value("types").toObject();
        // The reading is stored as a number, so it can be calculated with. The serial number is
        // stored as text, which keeps all its digits.
        QCOMPARE(types.value("E2").toString(), QStringLiteral("n"));
        QCOMPARE(types.value("A2").toString(), QStringLiteral("s"));
        QCOMPARE(book.value("rows").toObject().value("1").toDouble(), 80.0);
        bool width_25 = false;
        // Columns D and E must be covered by one range whose width is 25; the fraction is cut off,
        // as a stored width may carry one. No width may be set for columns A to C.
        for (const QJsonValue &c : book.value("cols").toArray()) {
            const QJsonObject o = c.toObject();
            if (o.value("min").toInt() <= 4 && o.value("max").toInt() >= 5)
                width_25 = qFloor(o.value("width").toDouble()) == 25;
            QVERIFY(o.value("min").toInt() >= 4);
        }
        QVERIFY(width_25);
    }

    // A PDF of a long archive is written while the window goes on: the save returns at once with the progress on
    // show, the page's timers keep running, and the file comes with every row once the progress is gone.
    void pdf_export_leaves_the_window_running()
    {
        const int rows = 3000;
        QTemporaryDir dir;
        widget_log page;
        const QString file = dir.filePath("long.pdf");
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        FakeMeter meter(page, [](int id, const QVariant &) {
            if (id == get_captured_object_list_profile_month)
                return value(capture_list());
            QVariantList entries;
            for (int i = 0; i < rows; ++i) {
                // 672 is 28 * 24, so each month gets 28 full days and every row has a valid time
                // of its own. Row 671 is 28 January 23:00 and row 672 is 1 February 00:00; the
                // 3000 rows end in May.
                QByteArray clock = clock_bytes(2026, 1 + i / 672, 1 + i / 24 % 28, i % 24);
                entries << QVariant(QVariantList{clock, 100000 + i});
            }
            return value(entries);
        });
        page.radio_interval()->setChecked(true);
        QVERIFY(read_to_end(page));
        QCOMPARE(page.model_pdu()->rowCount(), rows);
        // The ticks can be counted only while the event loop runs, so a save that blocked the
        // window until its end would leave them at zero.
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        page.save_button()->click();
        // Looked up right after the click, with no event loop run in between: the dialog has to be
        // on show and the file still missing when the click returns.
        auto *progress = page.findChild<QProgressDialog *>("pdf_progress");
        QVERIFY(progress);
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->maximum(), rows);
        QVERIFY(!QFile::exists(file));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 120000);
        QVERIFY(ticks > 0);
        // The dialog is removed a little after the file appears, so its end is waited for
        // separately.
        QTRY_VERIFY(!page.findChild<QProgressDialog *>("pdf_progress"));
        QVERIFY(boxes().isEmpty());
        const QString text = pdf_text(file);
        // Every row once, by its time (each row's own).
        QRegularExpressionMatchIterator times =
            QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.2026 \\d\\d:\\d\\d:\\d\\d")).globalMatch(text);
        QSet<QString> seen;
        int found = 0;
        while (times.hasNext()) {
            seen.insert(times.next().captured());
            ++found;
        }
        // The two numbers together prove it: as many times found as rows means none is lost, and
        // as many different ones means none is printed twice.
        QCOMPARE(found, rows);
        QCOMPARE(seen.size(), rows);
    }

    // The PDF of the maker's load profile (all its columns), read back with "pdftotext -layout": every row shown is
    // one line of the file holding the texts of its cells in order, none split by a page break or wrapped.
    void pdf_of_the_makers_archive_holds_the_rows_shown()
    {
        const int rows = 150;
        QTemporaryDir dir;
        widget_log page;
        open_makers_load_profile(page);
        FakeMeter meter(page, makers_load_profile(1000, rows));
        QVERIFY(read_to_end(page));
        // The model is taken from the view, so the file is compared with what is on screen and not
        // with a model chosen by the test.
        QAbstractItemModel *shown = page.findChild<QTableView *>()->model();
        QCOMPARE(shown->rowCount(), rows);
        // Makes sure that the table is a wide one; with a few columns the test would say nothing
        // about wrapping.
        QVERIFY(shown->columnCount() >= 20);
        const QString file = dir.filePath("profile.pdf");
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        page.save_button()->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 60000);
        QStringList lines = pdf_text(file).split('\n');
        // The padding that -layout puts between columns shrinks to single spaces, so a line can be
        // compared with cells joined by one space.
        for (QString &line : lines)
            line = line.simplified();
        for (int r = 0; r < rows; ++r) {
            QStringList cells;
            for (int c = 0; c < shown->columnCount(); ++c) {
                const QVariant v = shown->index(r, c).data();
                // Dates are formatted here as the file shows them, since the default text of a
                // QDateTime differs. Other cells are taken by their plain text.
                const QString text = v.userType() == QMetaType::QDateTime
                                         ? v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                                         : v.toString();
                // An empty cell leaves no trace in the line; joining it would add a second space
                // and spoil the match.
                if (!text.isEmpty())
                    cells << text;
            }
            // Exactly one match is required: a wrapped or split row gives none, and a row printed
            // twice gives two.
            QVERIFY2(lines.count(cells.join(' ')) == 1, qPrintable(cells.join(' ')));
        }
    }

    void export_without_suffix()
    {
        QTemporaryDir dir;
        widget_log page;
        const QString file = dir.filePath("report");
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        page.save_button()->click();
        // A name without a suffix does not tell the format, so the user gets a box and no file is
        // written under any name.
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().at(0).title, QStringLiteral("Отсутствие расширения файла"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        // a cancelled dialog does nothing
        MessageBoxes::set_file_name_provider([](const MessageBoxes::FileQuestion &) { return QString(); });
        page.save_button()->click();
        QCOMPARE(boxes().size(), 1);
    }

    // A file that cannot be written is told in a box with its name and the reason, and no file is left under the
    // chosen name: a folder that does not exist, and a device whose every write fails.
    void export_failure_is_told_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("in_missing_folder");
        QTest::addColumn<bool>("pdf");
        QTest::newRow("xlsx, missing folder") << "nowhere/a.xlsx" << true << false;
        QTest::newRow("pdf, missing folder") << "nowhere/b.pdf" << true << true;
        // Every write to this Linux device fails with "no space left", which gives a full disk
        // without filling one.
        QTest::newRow("xlsx, full disk") << "/dev/full" << false << false;
        QTest::newRow("pdf, full disk") << "/dev/full" << false << true;
    }
    void export_failure_is_told()
    {
        QFETCH(QString, file);
        QFETCH(bool, in_missing_folder);
        QFETCH(bool, pdf);
        QTemporaryDir dir;
        const QString target = in_missing_folder ? dir.filePath(file) : file;
        widget_log page;
        FakeMeter meter(page, one_month_row);
        page.radio_interval()->setChecked(true);
        QVERIFY(read_to_end(page));
        // Drops whatever the read left behind, so that the single box counted below belongs to the
        // export.
        MessageBoxes::clear();
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return target; });
        if (in_missing_folder) {
            page.save_button()->click();
        } else {
            // The device has no suffix: the export of the format is asked for as the save button does.
            if (pdf)
                page.save_to_pdf(page.model_pdu(), target);
            else
                page.save_to_excel_(page.model_pdu(), target);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!boxes().isEmpty(), 60000);
        // A second box from a late call would show up only after the first one, so the queue is
        // emptied before they are counted.
        QVERIFY(run_queued_calls()); // what the failed export queued has run
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes().at(0).kind, MessageBoxes::Kind::Critical);
        QVERIFY2(boxes().at(0).text.contains(QDir::toNativeSeparators(target)), qPrintable(boxes().at(0).text));
        // The name and the reason stand on lines of their own; fewer than three lines would mean
        // that the reason is missing.
        QVERIFY2(boxes().at(0).text.split('\n').size() >= 3, qPrintable(boxes().at(0).text)); // the reason
        if (in_missing_folder) {
            QVERIFY(!QFileInfo::exists(target));
            // The export must not create the folder the user named by mistake.
            QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
        }
        // The device must still be there and still be a device. An export that puts its finished
        // file in place by renaming could otherwise have replaced it with an ordinary file.
        QVERIFY(QFileInfo(QStringLiteral("/dev/full")).exists());
        QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
    }

    // The export writes the table on screen: after a Tervo5 read the vendor table, whatever the archive type says.
    void export_writes_the_shown_table()
    {
        QTemporaryDir dir;
        widget_log page;
        open_makers_load_profile(page);
        FakeMeter meter(page, makers_load_profile(100, 1));
        QVERIFY(read_to_end(page));
        QCOMPARE(page.model_log()->rowCount(), 1);
        const QString file = dir.filePath("t.xlsx");
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return file; });
        page.save_button()->click();
        // Read right after the click without waiting: unlike the PDF, the workbook is complete
        // when the save returns.
        const QJsonObject cells = read_xlsx(file).value("cells").toObject();
        // This heading belongs to the vendor table. Index 0 carries 7000 Wh, so its cell reads 7.
        QCOMPARE(cells.value("E1").toString(), QStringLiteral("Pmax, Вт"));
        QCOMPARE(cells.value("F2").toString(), QStringLiteral("7"));
    }
};

} // namespace tst_widget_log

// Supplies main() for this test class. The moc include has to follow the class, because Q_OBJECT
// is used in a .cpp file.
KESTOR_TEST_MAIN(tst_widget_log::TestWidgetLog)
#include "tst_widget_log.moc"
