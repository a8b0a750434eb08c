// The calendar editor: its edits and checks, and the conversions between tables, plain maps and DLMS-typed values.

#include "core/message_boxes.h"
#include "cosem/value.h"
#include "dlms/exchange_pdu_pack_unpack.h"
#include "dlms/uspd_helper.h"
#include "tariffs/tariff_dialogs.h"
#include "tariffs/tariff_viewer_wgt.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace tst_tariff_viewer {

namespace {

using Map = QMap<QString, QVariant>;

// Day 0: T1 at night, T2 from 07:00 to 23:00; day 1: T3 all day; seasons from 1 January (week 0: day 0 on workdays,
// day 1 at the weekend) and from 1 April (week 1: day 0 every day); 8 March with day 1.
Map sample_calendar()
{
    // Tariffs, days and weeks count from 0 here, while the tables show numbers from 1, so index 1
    // is T2. Day 0 has no entry for minute 0: the switch at 1380 = 23:00 holds over midnight until
    // 420 = 07:00. Date keys are month * 100 + day, so 308 is 8 March.
    return Map{
        {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 2}}}}},
        {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}, {"1", QList<QVariant>{0, 0, 0, 0, 0, 0, 0}}}},
        {"seasons", Map{{"101", 0}, {"401", 1}}},
        {"special_days", Map{{"308", 1}}},
    };
}

// Collects the editor's state in the shape that parse_calendar() takes, so a round trip can be
// compared as one map.
Map plain_of(const TariffViewerWgt &v)
{
    return Map{{"days", v.days(true)}, {"weeks", v.weeks()}, {"seasons", v.seasons()}, {"special_days", v.spec_days()}};
}

// A typed value as it travels: packed for the DLMS client, encoded, and read back from its A-XDR bytes.
Map through_the_wire(const Map &typed)
{
    // Real bytes show what the typed form turns into for a reader: octet strings, for example,
    // come back as hex text with two digits per byte, so the name of the third season returns as
    // "03".
    const cosem::Value value = USPD_Helper::Convert_QVariant_to_DLMSVariant(USPD_Helper::pack_value_to_gurux(typed));
    const cosem::Bytes bytes = cosem::encodeValue(value);
    return pdu_data_reader(QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()))).second.toMap();
}

QStringList tab_labels(const TariffViewerWgt &v)
{
    QStringList out;
    for (int k = 0; k < v.season_tabs()->count(); ++k)
        out << v.season_tabs()->tabText(k);
    return out;
}

// The day table row of profile `number` with the given hour tariffs.
void set_day(TariffViewerWgt &v, int number, const QList<int> &hours)
{
    // The new row is added at the end, which is why the last row is filled. Column 0 is the
    // profile number and column h + 1 is hour h, so 07:00 is column 8. The list holds tariff
    // numbers from 1 and needs 24 entries, as at() accepts no index past the end.
    v.onAppend_syt();
    TModel *m = v.day_model();
    const int row = m->rowCount() - 1;
    m->setData(m->index(row, 0), number);
    for (int h = 0; h < 24; ++h)
        m->setData(m->index(row, h + 1), hours.at(h));
}

QList<int> run(int from, int to, int a, int b) // hours from..to-1 get b, the others a
{
    // Equal bounds give a constant day: run(0, 0, 1, 1) is 24 ones, while run(7, 23, 1, 2) puts 2
    // into hours 7 to 22.
    QList<int> out;
    for (int h = 0; h < 24; ++h)
        out.append(h >= from && h < to ? b : a);
    return out;
}

// Joins each recorded title and text with a bar; the tests take last() as the most recent report.
QStringList dialog_titles()
{
    QStringList out;
    for (const auto &r : MessageBoxes::shown())
        out << r.title + QLatin1Char('|') + r.text;
    return out;
}

} // namespace

// Editors are often used in pairs: one produces a form and a fresh one reads it, so values left in
// the first cannot hide a loss. What the tests have in common is the record and the handler in
// MessageBoxes, so a test that opens input dialogs sets its own handler first.
class TestTariffViewer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row; otherwise last() could find a
    // report from an earlier one.
    void init() { MessageBoxes::clear(); }

    // A switch is written where an hour differs from the one before it, and hour 23 counts as the
    // one before hour 0. T2 from 7 to 23 therefore needs no entry at 0, while a T1 morning after a
    // T2 evening does. A constant day has no change and still gets one entry at 0.
    void day_switch_points_data()
    {
        QTest::addColumn<QList<int>>("hours");
        QTest::addColumn<Map>("expected");
        QTest::newRow("all day tariff 1") << run(0, 0, 1, 1) << Map{{"0", 0}};
        QTest::newRow("T2 from 7 to 23") << run(7, 23, 1, 2) << Map{{"420", 1}, {"1380", 0}};
        QTest::newRow("T1 morning, T2 afternoon") << run(12, 24, 1, 2) << Map{{"0", 0}, {"720", 1}};
    }
    void day_switch_points()
    {
        QFETCH(QList<int>, hours);
        QFETCH(Map, expected);
        auto v = std::make_unique<TariffViewerWgt>();
        set_day(*v, 1, hours);
        QCOMPARE(v->days(true).value("0").toMap(), expected);
        // and back into the table
        auto w = std::make_unique<TariffViewerWgt>();
        // Hours before the first switch must take the tariff of the last one: with 420 and 1380,
        // hours 0 to 6 get T1 from the switch at 23:00.
        w->parse_days(Map{{"days", Map{{"0", expected}}}});
        for (int h = 0; h < 24; ++h)
            QCOMPARE(w->day_model()->data(w->day_model()->index(0, h + 1)).toInt(), hours.at(h));
    }

    // T1 goes out as selector 1 for version 7.6 over DLMS, but as 0 for version 7.5 and for the
    // compact buffer even at 7.6.
    void selector_rule_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<bool>("optimize");
        QTest::addColumn<int>("first");
        QTest::newRow("7.6, DLMS: tariff numbers") << 6 << false << 1;
        QTest::newRow("7.5, DLMS: tariff indexes") << 5 << false << 0;
        QTest::newRow("7.6, compact buffer: indexes") << 6 << true << 0;
    }
    void selector_rule()
    {
        QFETCH(int, minor);
        QFETCH(bool, optimize);
        QFETCH(int, first);
        auto v = std::make_unique<TariffViewerWgt>();
        set_day(*v, 1, run(12, 24, 1, 2));
        v->set_version_communication_soft({7, int16_t(minor)});
        v->set_OptimizeExchange(optimize);
        const Map form = v->days_from_table_to_variant_map();
        // The form for the compact buffer is a plain map, with no typed layers to unwrap.
        if (optimize) {
            QCOMPARE(form.value("0").toMap(), (Map{{"0", first}, {"720", first + 1}}));
            return;
        }
        // Unwraps the first day of the array: the second element of its structure is the list of
        // switch actions. In each action the third element is the selector.
        const QList<QVariant> actions = form.value("array")
                                            .toList()
                                            .at(0)
                                            .toMap()
                                            .value("structure")
                                            .toList()
                                            .at(1)
                                            .toMap()
                                            .value("array")
                                            .toList();
        QCOMPARE(actions.size(), 2);
        auto selector = [&](int i) {
            return actions.at(i).toMap().value("structure").toList().at(2).toMap().value("long-unsigned").toInt();
        };
        QCOMPARE(selector(0), first);
        QCOMPARE(selector(1), first + 1);
        // and read back with the same rule
        auto w = std::make_unique<TariffViewerWgt>();
        // The reader needs the writer's version: selector 1 is T1 under 7.6 but T2 under 7.5, so a
        // mismatch would shift the tariffs by one.
        w->set_version_communication_soft({7, int16_t(minor)});
        w->process_recieved_day_profile(through_the_wire(form));
        QCOMPARE(w->days(true), v->days(true));
    }

    // Results are hex text, with ff for a part left open. Key 1225 splits into month 12 = 0c and
    // day 25 = 19, and 450 minutes into 7 hours = 07 and 30 minutes = 1e. A key below 100 has no
    // month, so 5 gives month 00 and day 05.
    void octet_forms()
    {
        QCOMPARE(TariffViewerWgt::date_time_from_string(u"101"), QByteArray("ffff0101ffffffffffffffff"));
        QCOMPARE(TariffViewerWgt::date_from_string(u"1225"), QByteArray("ffff0c19ff"));
        QCOMPARE(TariffViewerWgt::time_to_byte_array(450), QByteArray("071e0000"));
        QCOMPARE(TariffViewerWgt::date_from_string(u"5"), QByteArray("ffff0005ff"));
    }

    void new_editor_has_a_placeholder_that_fails_the_weeks()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        QCOMPARE(tab_labels(*v), QStringList{" "});
        set_day(*v, 1, run(0, 0, 1, 1));
        v->add_date_season(QDate(2026, 6, 1), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
        QCOMPARE(tab_labels(*v), (QStringList{" ", "01.06"}));
        // The added season is complete, yet weeks() throws as long as the blank tab is there.
        QVERIFY_EXCEPTION_THROWN(v->weeks(), std::length_error);
        // Removal acts on the current tab, so the placeholder has to be selected first.
        v->season_tabs()->setCurrentIndex(0);
        v->slot_click_Remove_season();
        QCOMPARE(tab_labels(*v), QStringList{"01.06"});
        QCOMPARE(v->weeks().value("0").toList(), (QList<QVariant>{0, 0, 0, 0, 0, 0, 0}));
        v->slot_click_Remove_season(); // the last tab stays
        QCOMPARE(v->season_tabs()->count(), 1);
    }

    void plain_calendar_round_trips()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        QCOMPARE(tab_labels(*v), (QStringList{"01.01", "01.04"}));
        QCOMPARE(v->special_model()->get_date(0), QString("08.03"));
        QCOMPARE(plain_of(*v), sample_calendar());
    }

    // QMap sorts text keys character by character: "1001" comes before "101" because 0 precedes 1
    // in the third place, so October gets the first tab. The typed seasons are named by position,
    // counted from 1.
    void seasons_follow_the_key_order()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        Map calendar = sample_calendar();
        calendar["weeks"] = Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 0, 0}}};
        calendar["seasons"] = Map{{"101", 0}, {"401", 0}, {"1001", 0}};
        v->parse_calendar(calendar);
        QCOMPARE(tab_labels(*v), (QStringList{"01.10", "01.01", "01.04"}));
        const QList<QVariant> typed = v->typed_seasons().value("array").toList();
        QCOMPARE(typed.size(), 3);
        QCOMPARE(typed.at(0).toMap().value("structure").toList().at(0).toMap().value("octet-string").toString(),
                 QString("1"));
        QCOMPARE(through_the_wire(v->typed_seasons())
                     .value("array")
                     .toList()
                     .at(2)
                     .toMap()
                     .value("structure")
                     .toList()
                     .at(0)
                     .toMap()
                     .value("octet-string")
                     .toString(),
                 QString("03"));
    }

    // Parts are read so that a reference follows its target: weeks name days, seasons name weeks,
    // and special days name days. Both editors get the same version, so that selectors are read as
    // they were written.
    void typed_calendar_round_trips_through_the_wire()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->set_version_communication_soft({7, 5});
        v->parse_calendar(sample_calendar());
        auto w = std::make_unique<TariffViewerWgt>();
        w->set_version_communication_soft({7, 5});
        w->process_recieved_day_profile(through_the_wire(v->days_from_table_to_variant_map()));
        w->process_recieved_week_profile(through_the_wire(v->weeks_from_table_to_variant_map()));
        w->process_recieved_season_profile(through_the_wire(v->seasons_from_table_to_variant_map()));
        w->process_recieved_spec_days_profile(through_the_wire(v->special_days_from_table_to_variant_map()));
        QCOMPARE(plain_of(*w), sample_calendar());
    }

    void a_read_shows_only_the_new_seasons()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        Map smaller = sample_calendar();
        smaller["seasons"] = Map{{"601", 0}};
        smaller["weeks"] = Map{{"0", QList<QVariant>{1, 1, 1, 1, 1, 1, 1}}};
        auto source = std::make_unique<TariffViewerWgt>();
        source->parse_calendar(smaller);
        // The editor still shows two seasons at this point and has to be emptied before the read.
        // The single tab expected below means that neither they nor a placeholder remain.
        v->remove_data();
        v->process_recieved_day_profile(through_the_wire(source->typed_days()));
        v->process_recieved_week_profile(through_the_wire(source->typed_weeks()));
        v->process_recieved_season_profile(through_the_wire(source->typed_seasons()));
        QCOMPARE(tab_labels(*v), QStringList{"01.06"});
    }

    // Names decide, not positions: 1 January is the first season but uses "Z", the second week in
    // the list, and 1 June uses "WA", the first. Matching by position would swap the two results.
    // The numbers from weeks() follow the seasons, and no season uses "Y".
    void foreign_week_names_keep_apart()
    {
        // Two weeks named "WA" and "WB", seasons naming them.
        auto name = [](const char *text) { return Map{{"octet-string", QByteArray(text).toHex().toUpper()}}; };
        auto u = [](int n) { return Map{{"unsigned", n}}; };
        auto week = [&](const char *text, int day) {
            QList<QVariant> items{name(text)};
            for (int d = 0; d < 7; ++d)
                items.append(u(day));
            return Map{{"structure", items}};
        };
        auto season = [&](int month, const char *text) {
            // Octets 0 and 1 are the year, 2 the month and 3 the day. Only the month is filled in,
            // so each season starts on the first of its month.
            QByteArray start = QByteArray::fromHex("FFFF0001FFFFFFFFFFFFFFFF");
            start[2] = char(month);
            return Map{
                {"structure", QList<QVariant>{name("S"), Map{{"octet-string", start.toHex().toUpper()}}, name(text)}}};
        };
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_days(Map{{"days", Map{{"0", Map{{"0", 0}}}, {"1", Map{{"0", 1}}}}}});
        v->process_recieved_week_profile(Map{{"array", QList<QVariant>{week("WA", 0), week("Z", 1), week("Y", 0)}}});
        v->process_recieved_season_profile(Map{{"array", QList<QVariant>{season(1, "Z"), season(6, "WA")}}});
        const Map weeks = v->weeks();
        QCOMPARE(weeks.value("0").toList().at(0).toInt(), 1); // 1 January uses "Z": day 1
        QCOMPARE(weeks.value("1").toList().at(0).toInt(), 0); // 1 June uses "WA": day 0
    }

    void editing_checks()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        // a day profile in use cannot be removed
        v->day_view()->selectionModel()->select(v->day_model()->index(1, 1),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        v->slot_click_Remove_syt();
        QCOMPARE(v->day_model()->rowCount(), 2);
        QVERIFY(dialog_titles().last().startsWith("Ошибка|Внимание! Не возможно удалить"));
        // a special day for 8 March exists already; 9 May with profile 2 is appended at the end
        v->add_date_spec(2, QDate(2026, 3, 8));
        QVERIFY(dialog_titles().last().startsWith("Ошибка|Введенная дата уже существует."));
        // Rows are not sorted by date: 9 January goes behind 8 March.
        v->add_date_spec(2, QDate(2026, 1, 9));
        QCOMPARE(v->special_model()->get_date(1), QString("09.01"));
        v->add_date_spec(7, QDate(2026, 5, 9));
        QVERIFY(dialog_titles().last().startsWith("Ошибка|Не корректно выбран суточный профилЬ."));
        QCOMPARE(v->special_model()->rowCount(), 2);
        // a clicked hour of profile 2 changes its weekdays and special days
        v->day_model()->slot_click_cell(v->day_model()->index(1, 1));
        // The click raised hour 0 of profile 2 from T3 to T4. In the week table, row 6 is Sunday
        // and hour 0 is column 1; the special day table has one more leading column, so the same
        // hour is column 2.
        QCOMPARE(v->week_model(0)->data(v->week_model(0)->index(6, 1)).toInt(), 4);
        QCOMPARE(v->special_model()->data(v->special_model()->index(0, 2)).toInt(), 4);
        // a weekday set to an undefined profile keeps its profile
        v->season_tabs()->setCurrentIndex(0);
        v->week_model(0)->setData(v->week_model(0)->index(0, 0), 7);
        QCOMPARE(v->week_model(0)->data(v->week_model(0)->index(0, 0)).toInt(), 1);
        // A defined number is accepted and brings the hours of its profile along, including the 4
        // set by the click above.
        v->week_model(0)->setData(v->week_model(0)->index(0, 0), 2);
        QCOMPARE(v->week_model(0)->data(v->week_model(0)->index(0, 0)).toInt(), 2);
        QCOMPARE(v->week_model(0)->data(v->week_model(0)->index(0, 1)).toInt(), 4);
    }

    // Table number 9 is index 8 in the maps. The day, the weekdays and the special day have to
    // change together, or the calendar would name a profile that no longer exists.
    void renumbering_a_profile_carries_into_its_uses()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        v->day_model()->setData(v->day_model()->index(1, 0), 9); // profile 2 becomes 9
        const Map weeks = v->weeks();
        QCOMPARE(weeks.value("0").toList().at(6).toInt(), 8);
        QCOMPARE(v->spec_days().value("308").toInt(), 8);
        QCOMPARE(v->days(true).keys(), (QStringList{"0", "8"}));
    }

    // 1 September moves from tab 2 to tab 1, and its week is renumbered from 2 to 1. Its
    // alternating days are unlike those of the other two weeks, so they prove that the content
    // moved along with the label.
    void removing_a_middle_season_moves_the_later_ones_down()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        Map calendar = sample_calendar();
        calendar["weeks"] = Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 0, 0}},
                                {"1", QList<QVariant>{1, 1, 1, 1, 1, 1, 1}},
                                {"2", QList<QVariant>{0, 1, 0, 1, 0, 1, 0}}};
        calendar["seasons"] = Map{{"101", 0}, {"401", 1}, {"901", 2}};
        v->parse_calendar(calendar);
        v->season_tabs()->setCurrentIndex(1);
        v->slot_click_Remove_season();
        QCOMPARE(tab_labels(*v), (QStringList{"01.01", "01.09"}));
        QCOMPARE(v->weeks().value("1").toList(), (QList<QVariant>{0, 1, 0, 1, 0, 1, 0}));
    }

    // Entries beyond the limits are dropped and the rest is still imported. The season keys 100 to
    // 219 need only be distinct, not real dates: 100 would be day 0 of January.
    void staging_capacity_limits_an_import()
    {
        Map days;
        for (int d = 0; d < 150; ++d)
            days.insert(QString::number(d), Map{{"0", 0}});
        Map seasons;
        Map weeks;
        for (int s = 0; s < 120; ++s) {
            seasons.insert(QString::number(100 + s), s);
            weeks.insert(QString::number(s), QList<QVariant>{0, 0, 0, 0, 0, 0, 0});
        }
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(Map{{"days", days}, {"weeks", weeks}, {"seasons", seasons}});
        QCOMPARE(v->day_model()->rowCount(), TariffCalendar::capacity);
        QCOMPARE(v->season_tabs()->count(), TariffViewerWgt::max_seasons);
    }

    void season_dialog_flow()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        // 1: Sunday names profile 9, which does not exist: the error, then the dialog again with good numbers
        int asked = 0;
        // Plays the user for each dialog. The first pass enters 9 for Sunday, an undefined
        // profile; later passes leave 1 everywhere. The counter is captured by reference, so this
        // handler must not run after the test returns; the handlers set further down capture
        // nothing.
        MessageBoxes::set_dialog_handler([&asked](QDialog *d) {
            if (auto *season = qobject_cast<Dialog_insert_date_season *>(d)) {
                const QList<QLineEdit *> edits = season->findChildren<QLineEdit *>();
                for (QLineEdit *e : edits)
                    e->setText("1");
                if (asked++ == 0)
                    season->findChild<QLineEdit *>("sunday_number_day_profile")->setText("9");
                season->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 6, 15));
                season->accept();
                return;
            }
            d->reject(); // error reports are closed
        });
        v->onAppend_week();
        QCOMPARE(asked, 2);
        QCOMPARE(tab_labels(*v), (QStringList{"01.01", "01.04", "15.06"}));
        QVERIFY(dialog_titles().join('\n').contains("Ошибка|Не корректно выбраны суточные профили."));
        // the same start date again: the date error, nothing added
        v->onAppend_week();
        // Wrong profile numbers bring the dialog back, but a date already taken ends the attempt;
        // with a repeat, this handler would answer 15 June for ever.
        QCOMPARE(v->season_tabs()->count(), 3);
        QVERIFY(dialog_titles().last().startsWith("Ошибка|Введенная дата уже существует."));
        // cancelled: nothing
        MessageBoxes::set_dialog_handler([](QDialog *d) { d->reject(); });
        v->onAppend_week();
        QCOMPARE(v->season_tabs()->count(), 3);
        // chosen with an empty weekday: the information box
        MessageBoxes::set_dialog_handler([](QDialog *d) { d->accept(); });
        v->onAppend_week();
        QCOMPARE(dialog_titles().last(),
                 QString("Информация|Поля не должны быть пустыми. Существующих профилей может быть не более 64."));
    }

    // The first handler fills in a valid day, which is appended behind 8 March. The second accepts
    // without typing, so there is no profile number and the information box follows. Removing row
    // 0 at the end must leave 9 May, not merely one row.
    void special_day_dialog_flow()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        MessageBoxes::set_dialog_handler([](QDialog *d) {
            d->findChild<QLineEdit *>("lineEdit_number_day_profile")->setText("2");
            d->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2026, 5, 9));
            d->accept();
        });
        v->onAppend_spec();
        QCOMPARE(v->special_model()->rowCount(), 2);
        QCOMPARE(v->special_model()->get_date(1), QString("09.05"));
        MessageBoxes::set_dialog_handler([](QDialog *d) { d->accept(); });
        v->onAppend_spec();
        QCOMPARE(dialog_titles().last(),
                 QString("Информация|Поле не должно быть пустым. Существующих профилей может быть не более 64."));
        QCOMPARE(v->special_model()->rowCount(), 2);
        v->special_view()->selectionModel()->select(v->special_model()->index(0, 2),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        v->slot_click_Remove_spec();
        QCOMPARE(v->special_model()->rowCount(), 1);
        QCOMPARE(v->special_model()->get_date(0), QString("09.05"));
    }

    // Weeks and special days refer to a profile by its number, so two rows must not share one. Row
    // 0 asks for 2, which row 1 holds, and keeps its 1.
    void profile_number_in_use_is_refused_with_a_dialog()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_calendar(sample_calendar());
        v->day_model()->setData(v->day_model()->index(0, 0), 2);
        QVERIFY(dialog_titles().last().startsWith("Ошибка|Такой номер профиля уже существует."));
        QCOMPARE(v->day_model()->index_m_model(0), 1);
    }

    // A JSON reader may deliver numbers as doubles, so 2.0 has to count as index 2 and show T3.
    // Minute 450 is 07:30, inside hour 7, which is column 8. The text "x" is no number and ends up
    // as tariff 1, that is index 0.
    void values_from_a_json_reader()
    {
        auto v = std::make_unique<TariffViewerWgt>();
        v->parse_days(Map{{"days", Map{{"0", Map{{"450", 2.0}}}, {"1", Map{{"0", "x"}}}}}});
        QCOMPARE(v->day_model()->data(v->day_model()->index(0, 8)).toInt(), 3);
        QCOMPARE(v->day_model()->data(v->day_model()->index(1, 1)).toInt(), 1);
    }
};

} // namespace tst_tariff_viewer

KESTOR_TEST_MAIN(tst_tariff_viewer::TestTariffViewer)
#include "tst_tariff_viewer.moc"
