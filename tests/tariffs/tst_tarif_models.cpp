// Table models of the calendar editor: tariff cells from staged switch points, numbering, clicks, edits, sorting.

#include "tariffs/tarif_models.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace tst_tarif_models {

namespace {

using Points = QList<QPair<int, int>>; // hour, tariff index

// A staged calendar with one day profile per entry of `days` (profile number, switch points).
std::unique_ptr<TariffCalendar> staged(const QList<QPair<int, Points>> &days)
{
    // Everything is staged as text. Row 0 of a day holds the profile number and the count of
    // points in columns 0 and 1; each point j has its hour and tariff index in columns 2 and 3 of
    // row j.
    auto c = std::make_unique<TariffCalendar>();
    c->day_count = days.size();
    for (int d = 0; d < days.size(); ++d) {
        c->day_actions[d][0][0] = QString::number(days.at(d).first);
        c->day_actions[d][0][1] = QString::number(days.at(d).second.size());
        for (int j = 0; j < days.at(d).second.size(); ++j) {
            c->day_actions[d][j][2] = QString::number(days.at(d).second.at(j).first);
            c->day_actions[d][j][3] = QString::number(days.at(d).second.at(j).second);
        }
    }
    return c;
}

// The tariffs of hours 0..23 of a row, hour columns from `first`; 0 for an empty cell.
QList<int> hours_of(const QAbstractItemModel &m, int row, int first = 1)
{
    // An invalid QVariant converts to 0, which no tariff uses, as the cells count tariffs from 1.
    // Pass `first` = 2 for special days, whose hours follow a date and a profile column.
    QList<int> out;
    for (int h = 0; h < 24; ++h)
        out.append(m.data(m.index(row, first + h)).toInt());
    return out;
}

QList<int> spans(std::initializer_list<QPair<int, int>> parts) // (count, tariff) runs over the day
{
    QList<int> out;
    for (const auto &p : parts)
        for (int i = 0; i < p.first; ++i)
            out.append(p.second);
    return out;
}

} // namespace

// Each test fills models of its own, so none depends on what another left. Staged tariff indexes
// start at 0 while the cells show them from 1, so index 2 is expected as 3.
class TestTarifModels : public QObject
{
    Q_OBJECT

private slots:
    // Registers the row type under this spelling too, so that a signal naming its argument this
    // way can be recorded by a spy.
    void initTestCase() { qRegisterMetaType<TariffRow>("QHash<int,QVariant>"); }

    void tariff_cells_from_switch_points_data()
    {
        QTest::addColumn<Points>("points");
        QTest::addColumn<QList<int>>("expected");
        // The hours before the first point take the tariff of the day's last point, here hours
        // 0..4 as well.
        QTest::newRow("one point at 5 runs all day") << Points{{5, 2}} << spans({{24, 3}});
        QTest::newRow("evening tariff runs past midnight")
            << Points{{7, 0}, {23, 1}} << spans({{7, 2}, {16, 1}, {1, 2}});
        QTest::newRow("same hour: the later one decides")
            << Points{{0, 0}, {12, 1}, {12, 3}} << spans({{12, 1}, {12, 4}});
        QTest::newRow("unsorted points") << Points{{12, 1}, {0, 0}} << spans({{12, 1}, {12, 2}});
        // Hour 30 must not count as the last point either, or its tariff 2 would show up in the
        // day.
        QTest::newRow("hour beyond the day is kept out") << Points{{0, 0}, {30, 1}} << spans({{24, 1}});
    }
    void tariff_cells_from_switch_points()
    {
        QFETCH(Points, points);
        QFETCH(QList<int>, expected);
        TModel m;
        m.appendData(*staged({{1, points}}));
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.data(m.index(0, 0)).toString(), QString("1"));
        QCOMPARE(hours_of(m, 0), expected);
    }

    void profile_without_points_has_empty_hours_and_a_click_sets_tariff_1()
    {
        TModel m;
        m.appendData(*staged({{4, {}}}));
        // Column 5 is hour 4. An empty hour is an invalid value, not a 0, and has no colour.
        QVERIFY(!m.data(m.index(0, 5)).isValid());
        QVERIFY(!m.data(m.index(0, 5), Qt::BackgroundRole).isValid());
        m.slot_click_cell(m.index(0, 5));
        QCOMPARE(m.data(m.index(0, 5)).toInt(), 1);
    }

    void click_cycles_and_announces_the_row()
    {
        TModel m;
        // Index 3 is tariff 4, the last one, so the click must wrap round to 1.
        m.appendData(*staged({{3, {{0, 3}}}}));
        QSignalSpy changed(&m, &TModel::signal_change_profile);
        QVERIFY(changed.isValid());
        m.slot_click_cell(m.index(0, 1));
        QCOMPARE(m.data(m.index(0, 1)).toInt(), 1);
        QCOMPARE(changed.count(), 1);
        // The signal carries the whole row keyed by column: key 1 is hour 0.
        QCOMPARE(changed.at(0).at(0).value<TariffRow>().value(1).toInt(), 1);
        // Column 0 holds the profile number: a click there neither changes it nor sends the
        // signal.
        m.slot_click_cell(m.index(0, 0));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m.data(m.index(0, 0)).toString(), QString("3"));
    }

    void colours_of_the_tariffs()
    {
        TModel m;
        // Columns 1, 7, 13 and 19 are hours 0, 6, 12 and 18, one cell for each of the four
        // tariffs.
        m.appendData(*staged({{1, {{0, 0}, {6, 1}, {12, 2}, {18, 3}}}}));
        QCOMPARE(m.data(m.index(0, 1), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
        QCOMPARE(m.data(m.index(0, 7), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::blue));
        QCOMPARE(m.data(m.index(0, 13), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::green));
        QCOMPARE(m.data(m.index(0, 19), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(!m.data(m.index(0, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("№ профиля\\часы"));
        QCOMPARE(m.headerData(24, Qt::Horizontal).toString(), QString("23"));
        QVERIFY(!m.headerData(25, Qt::Horizontal).isValid());
    }

    void new_profiles_take_the_lowest_free_number()
    {
        TModel m;
        // The gap at 3 is filled before 5 is used, yet the new profile goes into the last row,
        // with tariff 1 all day.
        m.appendData(*staged({{1, {}}, {2, {}}, {4, {}}}));
        m.appendRow();
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.index_m_model(3), 3);
        QCOMPARE(hours_of(m, 3), spans({{24, 1}}));
        // Four rows and 70 more would make 74; the model stops at 64.
        for (int i = 0; i < 70; ++i)
            m.appendRow();
        QCOMPARE(m.rowCount(), 64);
    }

    void profile_number_edits()
    {
        TModel m;
        m.appendData(*staged({{1, {}}, {2, {}}}));
        QSignalSpy broken(&m, &TModel::profile_break);
        QSignalSpy renumbered(&m, &TModel::profile_renumbered);
        QVERIFY(broken.isValid() && renumbered.isValid());
        // A refused number still returns true, so the result alone does not tell whether the edit
        // was taken; the number read back does.
        QVERIFY(m.setData(m.index(0, 0), 65));
        QCOMPARE(m.index_m_model(0), 1);
        QVERIFY(m.setData(m.index(0, 0), 1)); // its own number
        QCOMPARE(broken.count(), 1);
        // Profile 2 already exists in the other row, so this edit adds a break.
        QVERIFY(m.setData(m.index(0, 0), 2));
        QCOMPARE(broken.count(), 2);
        QVERIFY(m.setData(m.index(0, 0), 7));
        QCOMPARE(m.index_m_model(0), 7);
        QCOMPARE(renumbered.count(), 1);
        // The signal gives the old number first, then the new one.
        QCOMPARE(renumbered.at(0), (QList<QVariant>{1, 7}));
        QVERIFY(!m.setData(m.index(0, 0), 8, Qt::DisplayRole));
    }

    void week_questions()
    {
        TModel m;
        // True means the week has a problem: with no profiles in the model, day 0 names a missing
        // one.
        QVERIFY(m.test_profils_seasons({{0, 1}}));
        m.appendData(*staged({{1, {}}, {2, {}}, {3, {}}}));
        // Keys are the weekdays 0..6, values the profile numbers.
        const QHash<int, int> good{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 1}};
        QVERIFY(!m.test_profils_seasons(good));
        QHash<int, int> bad = good;
        // Two faults are tried on the last day: profile 5 does not exist, then the day has no
        // entry at all.
        bad[6] = 5;
        QVERIFY(m.test_profils_seasons(bad));
        bad.remove(6);
        QVERIFY(m.test_profils_seasons(bad));
        QCOMPARE(m.copydata(good).size(), 7);
        // A copied row keeps its profile number under key 0, so day 4 gives 3.
        QCOMPARE(m.copydata(good).at(4).value(0).toInt(), 3);
    }

    void week_of_a_season_from_staging()
    {
        auto c = staged({{1, {{0, 0}}}, {2, {{0, 1}}}});
        c->season_count = 1;
        // The season starts on 1 January (month * 100 + day) and refers to week "0".
        c->season_rows[0][0] = "101";
        c->season_rows[0][1] = "0";
        c->week_count = 1;
        // The first text is the week's own number, the other seven are the profiles from Monday to
        // Sunday. Row 2, Wednesday, is therefore entry 3, profile 2, whose only point gives tariff
        // 2.
        const QStringList week{"0", "1", "1", "2", "1", "1", "2", "2"};
        for (int k = 0; k < 8; ++k)
            c->week_rows[0][k] = week.at(k);
        TModel_s s;
        s.appendData(0, *c);
        QCOMPARE(s.rowCount(), 7);
        QCOMPARE(s.data(s.index(2, 0)).toString(), QString("2"));
        QCOMPARE(s.data(s.index(2, 1)).toInt(), 2);
        QCOMPARE(s.headerData(6, Qt::Vertical).toString(), QString("ВС"));
        QVERIFY(!s.headerData(7, Qt::Vertical).isValid());
        QVERIFY(s.flags(s.index(0, 3)) == Qt::NoItemFlags);

        c->week_rows[0][3] = "9"; // Wednesday names a profile that is not staged
        // Loading again replaces the rows, and the day without a staged profile is left out: 6
        // rows, not 13.
        s.appendData(0, *c);
        QCOMPARE(s.rowCount(), 6);
    }

    void week_and_special_cells_only_ask()
    {
        TModel_s s;
        s.appendweek({TariffRow{{0, 1}}, TariffRow{{0, 1}}});
        QSignalSpy asked(&s, &TModel_s::change_data);
        QVERIFY(asked.isValid());
        // The edit is accepted but only passed on by the signal, with the wanted number as second
        // argument; the cell keeps 1 until the model is told otherwise.
        QVERIFY(s.setData(s.index(1, 0), 5));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(asked.at(0).at(1).toInt(), 5);
        QCOMPARE(s.data(s.index(1, 0)).toInt(), 1);
        // Renumbering does change the cells, and the week then reports profile 9 as in use.
        s.renumber_profile(1, 9);
        QCOMPARE(s.data(s.index(0, 0)).toInt(), 9);
        QVERIFY(s.test_profil_seasons(9));
    }

    void special_days_from_staging_and_profile_changes()
    {
        auto c = staged({{1, {{0, 0}}}, {2, {{0, 1}, {12, 2}}}});
        c->special_count = 2;
        c->special_rows[0][0] = "1205";
        c->special_rows[0][1] = "2";
        c->special_rows[1][0] = "307";
        c->special_rows[1][1] = "5"; // no such profile: no row
        TModel_special sp;
        sp.appendData(*c);
        QCOMPARE(sp.rowCount(), 1);
        QCOMPARE(sp.get_date(0), QString("05.12"));
        QCOMPARE(sp.data(sp.index(0, 1)).toString(), QString("2"));
        QCOMPARE(hours_of(sp, 0, 2), spans({{12, 2}, {12, 3}}));
        QVERIFY(sp.test_data_spec("05.12"));
        QVERIFY(sp.test_profil_spec(2));

        // Laid out like a row of TModel: key 0 is the profile number, keys 1..24 the hours. The
        // special day with profile 2 must take over all its hours, one column further right.
        TariffRow profile{{0, 2}};
        for (int h = 1; h <= 24; ++h)
            profile.insert(h, 4);
        sp.change_profile(profile);
        QCOMPARE(hours_of(sp, 0, 2), spans({{24, 4}}));
        QCOMPARE(sp.headerData(0, Qt::Horizontal).toString(), QString("Дата"));
        // Hours start at column 2, so column 25 is hour 23.
        QCOMPARE(sp.headerData(25, Qt::Horizontal).toString(), QString("23"));
    }

    void date_texts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1 January") << 101 << "01.01";
        // 1231 splits into month 12 and day 31.
        QTest::newRow("31 December") << 1231 << "31.12";
        QTest::newRow("5 December") << 1205 << "05.12";
        QTest::newRow("7 March") << 307 << "07.03";
    }
    void date_texts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(tariff_date_text(code), text);
    }

    void special_days_sort_by_date()
    {
        TModel_special sp;
        // Sorted as text, "01.12" would come first; by month and then day it comes last.
        for (const char *d : {"01.12", "10.03", "05.01", "29.02"})
            sp.appendRow(TariffRow{{0, QString(d)}, {1, 1}});
        sp.sort(0, Qt::AscendingOrder);
        QCOMPARE(QStringList({sp.get_date(0), sp.get_date(1), sp.get_date(2), sp.get_date(3)}),
                 QStringList({"05.01", "29.02", "10.03", "01.12"}));
        // All rows have profile 1, and a descending sort on that column must not turn the dates
        // round.
        sp.sort(1, Qt::DescendingOrder);
        QCOMPARE(sp.get_date(0), QString("05.01"));
    }

    void removal_outside_the_table_removes_nothing()
    {
        TModel m;
        m.appendData(*staged({{1, {}}, {2, {}}}));
        // Row 5 is past the end and -1 is what an invalid index gives; both leave the two rows
        // alone.
        m.removeSelected(5);
        m.removeSelected(-1);
        QCOMPARE(m.rowCount(), 2);
        m.removeSelected(0);
        QCOMPARE(m.index_m_model(0), 2);
    }
};

} // namespace tst_tarif_models

// In a folder's test program this registers the class as tst_tarif_models, after the file. The moc
// include below is needed because the Q_OBJECT class is declared in a source file.
KESTOR_TEST_MAIN(tst_tarif_models::TestTarifModels)
#include "tst_tarif_models.moc"
