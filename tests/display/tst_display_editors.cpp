// The four display list editors and the display page that holds them.

#include "core/message_boxes.h"
#include "display/display_test_lists.h"
#include "display/main_widget_display_data_wgt.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace tst_display_editors {

namespace {

using display_test_lists::as_texts;
using display_test_lists::button;
using display_test_lists::texts;

// Leaves the select-all box out by its caption, so that counts and indexes in the tests stand for
// codes. For the single-phase automatic editor this gives 11 boxes, although the editor has a
// twelfth, select-all.
QList<QCheckBox *> code_boxes(QWidget *editor)
{
    QList<QCheckBox *> out;
    for (QCheckBox *b : editor->findChildren<QCheckBox *>())
        if (b->text() != QStringLiteral("Выбрать все"))
            out.append(b);
    return out;
}

// Gives nullptr when the editor has no such box. editors_offer_their_boxes checks for that; the
// tests after it use the result directly.
QCheckBox *select_all(QWidget *editor)
{
    for (QCheckBox *b : editor->findChildren<QCheckBox *>())
        if (b->text() == QStringLiteral("Выбрать все"))
            return b;
    return nullptr;
}

// The blank after the code ends the match, so a code cannot match a longer one that begins with
// it. One blank is enough for captions with one or two blanks after the code.
QCheckBox *box_for(QWidget *editor, const QString &code)
{
    for (QCheckBox *b : code_boxes(editor))
        if (b->text().startsWith(code + QLatin1Char(' ')))
            return b;
    return nullptr;
}

// The codes offered by the single-phase automatic editor, in box order: index 8 is 1.0.12.7.0.255,
// the same box that the "auto 1f" row samples. A code missing here is expected to tick nothing.
const QStringList auto1f_codes{"0.0.96.1.0.255", "1.0.1.8.0.255", "1.0.1.8.1.255",  "1.0.1.8.2.255",
                               "1.0.1.8.3.255",  "1.0.1.8.4.255", "1.0.11.7.0.255", "1.0.1.7.0.255",
                               "1.0.12.7.0.255", "0.0.0.9.1.255", "0.0.0.9.2.255"};

} // namespace

// Each editor or page is built within the test that uses it, so ticks do not carry over. The
// record of message boxes does outlive a test, which is why init() empties it.
class TestDisplayEditors : public QObject
{
    Q_OBJECT
private slots:
    // Set once before the first test: a test reads the recorded box right after the call that
    // raised it, so no box may wait for a user.
    void initTestCase() { MessageBoxes::set_automatic(true); }
    void init() { MessageBoxes::clear(); }

    // Qt Test takes the slot with the suffix _data as the table of the slot without it and runs
    // that test once for each row.
    void editors_offer_their_boxes_data();
    void editors_offer_their_boxes();
    void set_data_ticks_matching_boxes_only_data();
    void set_data_ticks_matching_boxes_only();
    void select_all_coupling();
    void enabling_sides();
    void read_and_write_buttons_signal();

    void page_starts_with_three_phase_container();
    void write_all_follows_the_write_buttons_of_the_lists_shown_data();
    void write_all_follows_the_write_buttons_of_the_lists_shown();
    void meter_type_switches_container_and_keeps_ticks();
    void unknown_meter_type_is_reported();
    void preset_data_follows_group_order();
    void applying_preset_without_manual_clears_manual();
    void setters_address_their_suffix();
};

void TestDisplayEditors::editors_offer_their_boxes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("count");
    // Zero-based index into code_boxes(), so the 8 of the first row means the ninth of 11 boxes.
    // Checking one caption at a known place pins the order of the boxes too.
    QTest::addColumn<int>("sample");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("buttons_left");
    QTest::newRow("auto 1f") << "a1"
                             << "Дисплей автопереключение" << 11 << 8 << "1.0.12.7.0.255  напряжение фазы" << true;
    QTest::newRow("auto 3f") << "a3"
                             << "Дисплей автопереключение" << 13 << 9 << "1.0.52.7.0.255  напряжение фазы B" << false;
    // The caption is compared exactly: one blank after the code and two before "расчетного" belong
    // to it.
    QTest::newRow("manual 1f") << "m1"
                               << "Дисплей вручную" << 29 << 24
                               << "1.0.1.18.0.255 потребленная активная электроэнергия на конец  расчетного периода "
                                  "суммарно"
                               << true;
    QTest::newRow("manual 3f") << "m3"
                               << "Дисплей вручную" << 40 << 19 << "1.0.51.7.0.255  ток фазы В" << false;
}

void TestDisplayEditors::editors_offer_their_boxes()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(int, count);
    QFETCH(int, sample);
    QFETCH(QString, caption);
    // Held through the base class, since the checks below need nothing of the concrete editor. The
    // editors are widgets, so deleting them through this pointer runs the right destructor.
    std::unique_ptr<DisplayListEditor> e;
    if (kind == "a1")
        e.reset(new DisplayDataAutoWgt_1f);
    else if (kind == "a3")
        e.reset(new DisplayDataAutoWgt_3f);
    else if (kind == "m1")
        e.reset(new DisplayDataManualWgt_1f);
    else
        e.reset(new DisplayDataManualWgt_3f);
    QCOMPARE(e->title(), title);
    // Comes before at(sample): a failed QCOMPARE leaves the test, so the index is not used on a
    // list that is too short.
    QCOMPARE(code_boxes(e.get()).size(), count);
    QCOMPARE(code_boxes(e.get()).at(sample)->text(), caption);
    QVERIFY(button(e.get(), "Считать"));
    QVERIFY(button(e.get(), "Записать"));
    QVERIFY(select_all(e.get()));
}

void TestDisplayEditors::set_data_ticks_matching_boxes_only_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<int>("ticked");
    QTest::addColumn<bool>("all");
    // The same eleven codes in the opposite order must tick every box, as a box is found by its
    // code and not by its place in the list.
    QStringList reversed = auto1f_codes;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("all eleven reversed") << reversed << 11 << true;
    // mid(1) drops 0.0.96.1.0.255, the very code the test ticks beforehand. Were that earlier tick
    // kept, the count would be 11 and not 10.
    QStringList ten = auto1f_codes.mid(1);
    QTest::newRow("ten") << ten << 10 << false;
    // One code twice makes eleven matches but only ten ticks: select-all must stay off.
    QTest::newRow("ten with a duplicate") << (ten + QStringList{ten.first()}) << 10 << false;
    // A code that this editor does not offer is passed over without a tick.
    QTest::newRow("three-phase code") << QStringList{"1.0.32.7.0.255"} << 0 << false;
    // Codes are matched as text, not as numbers: 01 is not 1 here, and in the next row a trailing
    // blank is not trimmed.
    QTest::newRow("leading zero") << QStringList{"01.0.1.8.0.255"} << 0 << false;
    QTest::newRow("trailing blank") << QStringList{"1.0.1.8.0.255 "} << 0 << false;
    // The first entry has no box and is skipped; the list goes on after it, so the second entry
    // still gives its one tick.
    QTest::newRow("run separator") << QStringList{"0.0.0.0.0.0", "1.0.1.8.0.255"} << 1 << false;
    // An empty list is a valid input and removes the tick set before it.
    QTest::newRow("empty") << QStringList{} << 0 << false;
}

void TestDisplayEditors::set_data_ticks_matching_boxes_only()
{
    QFETCH(QStringList, given);
    QFETCH(int, ticked);
    QFETCH(bool, all);
    DisplayDataAutoWgt_1f e;
    QSignalSpy changed(&e, &DisplayListEditor::check_box_changed);
    QVERIFY(changed.isValid());
    e.set_data(texts({"0.0.96.1.0.255"})); // earlier ticks go
    e.set_data(texts(given));
    // set_data works without check_box_changed, for both calls above. The signal is left for
    // changes made at the boxes themselves, as select_all_coupling shows.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(int(e.get_data().size()), ticked);
    QCOMPARE(select_all(&e)->isChecked(), all);
    // The order given: a list read and written back unchanged keeps the meter's order.
    QStringList expected;
    // Builds the expected list from the input: unknown codes fall out and a repeated one counts at
    // its first place. The eleven entries of "ten with a duplicate" thus give ten.
    for (const QString &c : given)
        if (auto1f_codes.contains(c) && !expected.contains(c))
            expected << c;
    QCOMPARE(as_texts(e.get_data()), expected);
}

// Follows one editor through a chain of states, so the order of the steps matters: each count
// below rests on the ticks left by the step before.
void TestDisplayEditors::select_all_coupling()
{
    DisplayDataAutoWgt_3f e;
    QSignalSpy changed(&e, &DisplayListEditor::check_box_changed);
    QVERIFY(changed.isValid());
    QCOMPARE(code_boxes(&e).size(), 13);
    select_all(&e)->setChecked(true);
    QCOMPARE(int(e.get_data().size()), 13);
    // One signal for each of the 13 code boxes; select-all itself adds none.
    QCOMPARE(changed.count(), 13);
    changed.clear();
    // Unticking one box by hand unticks select-all and keeps the others.
    box_for(&e, "1.0.1.8.0.255")->setChecked(false);
    QVERIFY(!select_all(&e)->isChecked());
    QCOMPARE(int(e.get_data().size()), 12);
    // Ticking it again leaves select-all unticked.
    box_for(&e, "1.0.1.8.0.255")->setChecked(true);
    QVERIFY(!select_all(&e)->isChecked());
    // One signal for the untick and one for the tick. That select-all went off in between is not
    // reported.
    QCOMPARE(changed.count(), 2);
    // Unticking select-all by hand unticks every box.
    select_all(&e)->setChecked(true);
    select_all(&e)->setChecked(false);
    QCOMPARE(int(e.get_data().size()), 0);
    // clear_all_checkboxes on its own reports each ticked box once.
    e.set_data(texts({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
    // Drops the signals of the select-all steps above; the set_data call before it adds none.
    changed.clear();
    e.clear_all_checkboxes();
    // Two of 13 boxes were ticked, so two signals come: boxes already empty stay silent. Unlike
    // set_data, this call does report what it changes.
    QCOMPARE(changed.count(), 2);
}

// The write side covers the write button, select-all and the code boxes, since ticks serve only to
// be written; the read button is switched apart from them.
void TestDisplayEditors::enabling_sides()
{
    DisplayDataManualWgt_1f e;
    e.enable_btn_write(false);
    QVERIFY(!button(&e, "Записать")->isEnabled());
    QVERIFY(button(&e, "Считать")->isEnabled());
    QVERIFY(!select_all(&e)->isEnabled());
    for (QCheckBox *b : code_boxes(&e))
        QVERIFY(!b->isEnabled());
    // Turns the write side back on before the read side goes off, so that the checks below can
    // tell the two apart.
    e.enable_btn_write(true);
    e.enable_btn_read(false);
    QVERIFY(!button(&e, "Считать")->isEnabled());
    QVERIFY(button(&e, "Записать")->isEnabled());
    QVERIFY(code_boxes(&e).first()->isEnabled());
}

// Clicks the buttons of all four editors and expects the page to pass each click on as the signal
// of that editor, also for the container that is not the current one.
void TestDisplayEditors::read_and_write_buttons_signal()
{
    MainWidgetDisplayDataWgt page;
    // The SIGNAL() strings let signals of different editors share one table. This list and the one
    // below run in parallel: the same index must mean the same editor in both.
    const QList<QPair<QWidget *, const char *>> order{
        {page.container_1f()->auto_editor(), SIGNAL(read_display_auto_1f())},
        {page.container_1f()->manual_editor(), SIGNAL(read_display_manual_1f())},
        {page.container_3f()->auto_editor(), SIGNAL(read_display_auto_3f())},
        {page.container_3f()->manual_editor(), SIGNAL(read_display_manual_3f())}};
    const QList<const char *> writes{SIGNAL(write_display_auto_1f()), SIGNAL(write_display_manual_1f()),
                                     SIGNAL(write_display_auto_3f()), SIGNAL(write_display_manual_3f())};
    for (int i = 0; i < order.size(); ++i) {
        QSignalSpy read(&page, order[i].second);
        QSignalSpy write(&page, writes[i]);
        // A SIGNAL() string is looked up at run time, so a misspelt name compiles; isValid() is
        // what catches it.
        QVERIFY(read.isValid());
        QVERIFY(write.isValid());
        button(order[i].first, "Считать")->click();
        button(order[i].first, "Записать")->click();
        QCOMPARE(read.count(), 1);
        QCOMPARE(write.count(), 1);
    }
}

// A new page shows the three-phase lists but has not been told a meter type, so "Записать все"
// must emit nothing until set_current_meter_type is called.
void TestDisplayEditors::page_starts_with_three_phase_container()
{
    MainWidgetDisplayDataWgt page;
    QCOMPARE(page.stack()->indexOf(page.container_3f()), 0);
    QCOMPARE(page.stack()->indexOf(page.container_1f()), 1);
    QCOMPARE(page.stack()->currentWidget(), page.container_3f());
    QSignalSpy all1(&page, &MainWidgetDisplayDataWgt::write_all_1f);
    QSignalSpy all3(&page, &MainWidgetDisplayDataWgt::write_all_3f);
    QVERIFY(all1.isValid());
    QVERIFY(all3.isValid());
    button(page.presets(), "Записать все")->click();
    QCOMPARE(all1.count() + all3.count(), 0);
    page.set_current_meter_type(METER_TYPE_1PH);
    button(page.presets(), "Записать все")->click();
    page.set_current_meter_type(METER_TYPE_3PH);
    button(page.presets(), "Записать все")->click();
    // The counts cover all three clicks, so each type accounts for one signal and the click
    // without a type for none.
    QCOMPARE(all1.count(), 1);
    QCOMPARE(all3.count(), 1);
}

// Three of the rows give the lists not shown the opposite state. In the first, the three-phase
// writes are on while a single-phase meter is set, and "Записать все" must still be off.
void TestDisplayEditors::write_all_follows_the_write_buttons_of_the_lists_shown_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("write_1f");
    QTest::addColumn<bool>("write_3f");
    QTest::addColumn<bool>("write_all");
    QTest::newRow("single-phase, its writes off") << int(METER_TYPE_1PH) << false << true << false;
    QTest::newRow("single-phase, its writes on") << int(METER_TYPE_1PH) << true << false << true;
    QTest::newRow("three-phase, its writes off") << int(METER_TYPE_3PH) << true << false << false;
    QTest::newRow("three-phase, its writes on") << int(METER_TYPE_3PH) << false << true << true;
}

void TestDisplayEditors::write_all_follows_the_write_buttons_of_the_lists_shown()
{
    QFETCH(int, type);
    QFETCH(bool, write_1f);
    QFETCH(bool, write_3f);
    QFETCH(bool, write_all);
    // The host sets the write buttons before and after it learns the meter's type.
    for (bool type_first : {false, true}) {
        MainWidgetDisplayDataWgt page;
        if (type_first)
            page.set_current_meter_type(Meter_type(type));
        page.enable_btns_write1f(write_1f);
        page.enable_btns_write3f(write_3f);
        if (!type_first)
            page.set_current_meter_type(Meter_type(type));
        QPushButton *all = button(page.presets(), "Записать все");
        QCOMPARE(all->isEnabled(), write_all);
        QSignalSpy all1(&page, &MainWidgetDisplayDataWgt::write_all_1f);
        QSignalSpy all3(&page, &MainWidgetDisplayDataWgt::write_all_3f);
        // QAbstractButton::click() does nothing on a disabled button, so the count below is 0 in
        // the rows that expect it off.
        all->click();
        QCOMPARE(all1.count() + all3.count(), write_all ? 1 : 0);
    }
}

// Both containers live as long as the page and a switch changes just which one is shown, so the
// three-phase ticks and their order survive the visit to single-phase.
void TestDisplayEditors::meter_type_switches_container_and_keeps_ticks()
{
    MainWidgetDisplayDataWgt page;
    page.set_current_meter_type(METER_TYPE_3PH);
    page.set_auto_data3f(texts({"1.0.32.7.0.255", "0.0.0.9.2.255"}));
    page.set_current_meter_type(METER_TYPE_1PH);
    QCOMPARE(page.stack()->currentWidget(), page.container_1f());
    page.set_current_meter_type(METER_TYPE_3PH);
    QCOMPARE(page.stack()->currentWidget(), page.container_3f());
    QCOMPARE(as_texts(page.get_auto_data3f()), QStringList({"1.0.32.7.0.255", "0.0.0.9.2.255"}));
    QVERIFY(MessageBoxes::shown().isEmpty());
    page.set_current_meter_type(Meter_type(7)); // neither: nothing switches
    QCOMPARE(page.stack()->currentWidget(), page.container_3f());
}

void TestDisplayEditors::unknown_meter_type_is_reported()
{
    MainWidgetDisplayDataWgt page;
    // Leaves the starting container first. A page fallen back to its three-phase start would
    // otherwise look the same as one that did not switch.
    page.set_current_meter_type(METER_TYPE_1PH);
    page.set_current_meter_type(METER_TYPE_UNKNOWN);
    // The size comes first, because first() on an empty list is not allowed.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Critical);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка"));
    QCOMPARE(MessageBoxes::shown().first().text, QStringLiteral("Неизвестный тип ПУ"));
    QCOMPARE(page.stack()->currentWidget(), page.container_1f());
}

void TestDisplayEditors::preset_data_follows_group_order()
{
    // The page's answer to the preset box, seen through a preset file would be indirect; the order is checked on the
    // manual list the page builds from its groups.
    MainWidgetDisplayDataWgt page;
    page.set_current_meter_type(METER_TYPE_3PH);
    // One code from each of five groups, in the reverse of the group order, so that a result in
    // the order given could not pass.
    const QStringList manual{"1.0.1.18.4.255", "0.0.0.9.1.255", "1.0.31.7.0.255", "1.0.13.7.0.255", "0.0.96.1.2.255"};
    page.set_manual_data3f(texts(manual));
    QList<QVariant> flat;
    // The energy use and quality pages groups stay empty here and add nothing. The other five give
    // 0.0.96.1.2.255 first and 1.0.1.18.4.255 last.
    for (const auto &g : {page.get_manual_data_obis_info3f(), page.get_manual_data_obis_energy_use3f(),
                          page.get_manual_data_obis_electric_grid_common3f(),
                          page.get_manual_data_obis_electric_grid_phase3f(), page.get_manual_data_obis_date_time3f(),
                          page.get_manual_data_obis_quality_pages3f(), page.get_manual_data_obis_consumed_power3f()})
        flat.append(MainWidgetDisplayDataWgt::convert_obises_to_variant_list(g));
    QCOMPARE(flat, texts({"0.0.96.1.2.255", "1.0.13.7.0.255", "1.0.31.7.0.255", "0.0.0.9.1.255", "1.0.1.18.4.255"}));
    QCOMPARE(MainWidgetDisplayDataWgt::convert_obises_to_variant_list({}), QList<QVariant>());
}

void TestDisplayEditors::applying_preset_without_manual_clears_manual()
{
    MainWidgetDisplayDataWgt page;
    page.set_current_meter_type(METER_TYPE_1PH);
    page.set_manual_data1f(texts({"0.0.0.9.1.255", "0.0.0.9.2.255"}));
    // The map has no "manual" key. That counts as an empty manual list and not as "leave as is",
    // so the two codes ticked above must go.
    page.apply_preset_data({{"auto", texts({"1.0.1.8.0.255", "0.0.0.9.1.255"})}});
    QCOMPARE(as_texts(page.get_auto_data1f()), QStringList({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
    QVERIFY(page.get_manual_data_obis_date_time1f().empty());
}

// The suffix of a setter picks the lists, not the meter type set: the three-phase list is filled
// and cleared here while the page shows single-phase.
void TestDisplayEditors::setters_address_their_suffix()
{
    MainWidgetDisplayDataWgt page;
    page.set_current_meter_type(METER_TYPE_1PH);
    page.set_auto_data1f(texts({"1.0.12.7.0.255"}));
    page.set_auto_data3f(texts({"1.0.72.7.0.255"}));
    QCOMPARE(as_texts(page.get_auto_data1f()), QStringList({"1.0.12.7.0.255"}));
    QCOMPARE(as_texts(page.get_auto_data3f()), QStringList({"1.0.72.7.0.255"}));
    page.clear_auto_data3f();
    QVERIFY(page.get_auto_data3f().empty());
    // QCOMPARE needs both sides of one type, hence size_t for the size.
    QCOMPARE(page.get_auto_data1f().size(), size_t(1));
}

} // namespace tst_display_editors

// The test class is declared in this .cpp, so the moc output included below has to follow it;
// without that the class has no meta-object code to link.
KESTOR_TEST_MAIN(tst_display_editors::TestDisplayEditors)
#include "tst_display_editors.moc"
