// Display presets: files in their folder, listing by meter type, applying, adding, updating, refusing names.

#include "core/message_boxes.h"
#include "display/display_test_lists.h"
#include "display/main_widget_display_data_wgt.h"
#include "support/file_size_limit.h"
#include "support/timer_steps.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_display_presets {

namespace {

using display_test_lists::as_texts;
using display_test_lists::button;
using display_test_lists::texts;

// Opened without text mode, so the bytes come back unchanged and can be compared exactly. A file
// that cannot be opened gives an empty array, which fails the comparisons with real content.
QByteArray read_file(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The checks return from this helper alone: after a failure the test is marked as failed but the
// caller goes on. They also need the function to return void.
void write_file(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), qint64(content.size()));
}

// Row texts from top to bottom. A row is named after its file without ".xml".
QStringList rows(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Serves both as input and as the exact bytes expected from saving, so blanks and line ends count.
// The manual codes stand in group order: tick_test_lists gives 1.0.1.18.0.255 first, yet energy
// use is saved before consumed power.
const QByteArray test_preset_1ph = "<!DOCTYPE display_preset>\n"
                                   "<preset>\n"
                                   " <meter_params meter_type=\"1ph\"/>\n"
                                   " <checked_obises_auto>\n"
                                   "  <obis>1.0.1.8.0.255</obis>\n"
                                   "  <obis>0.0.0.9.1.255</obis>\n"
                                   " </checked_obises_auto>\n"
                                   " <checked_obises_manual>\n"
                                   "  <obis>1.0.1.8.0.255</obis>\n"
                                   "  <obis>1.0.1.18.0.255</obis>\n"
                                   " </checked_obises_manual>\n"
                                   "</preset>\n";

// A display page whose preset box works in a temporary folder; names typed in the name dialog come from a queue.
struct PresetRig
{
    // Declared before the page, so it is destroyed after it: the folder exists as long as the
    // preset box may use it.
    QTemporaryDir dir;
    MainWidgetDisplayDataWgt page;
    QStringList names; // answers of the name dialog; an empty queue cancels

    // The folder is set before the type, because setting the type lists the presets. Files that a
    // test writes later need another listing to appear.
    explicit PresetRig(Meter_type type = METER_TYPE_1PH)
    {
        page.presets()->set_presets_folder(dir.path());
        page.set_current_meter_type(type);
        MessageBoxes::clear();
        // The queue is read when a dialog opens, not here, so a test may fill it after the rig is
        // built.
        MessageBoxes::set_dialog_handler([this](QDialog *d) {
            // After a refused name the dialog asks again. Rejecting it once the queue is empty is
            // what ends that loop.
            if (names.isEmpty()) {
                d->reject();
                return;
            }
            d->findChild<QLineEdit *>()->setText(names.takeFirst());
            d->accept();
        });
    }
    QListWidget *list() const { return page.presets()->preset_list(); }
    void tick_test_lists()
    {
        // In box order: a list set keeps its own order, and the preset files of the tests are in box order.
        page.set_auto_data1f(texts({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
        page.set_manual_data1f(texts({"1.0.1.18.0.255", "1.0.1.8.0.255"}));
    }
    // The names must be in place before the click, since the dialog runs within it. Names left in
    // the queue afterwards tell that fewer dialogs were opened.
    void add(const QStringList &typed)
    {
        names = typed;
        button(page.presets(), "+")->click();
    }
    // Counts over the whole record since the last clear(), so later checks in a test see the sum
    // and not just the newest boxes.
    int boxes(MessageBoxes::Kind kind) const
    {
        int n = 0;
        for (const auto &r : MessageBoxes::shown())
            n += r.kind == kind ? 1 : 0;
        return n;
    }
};

} // namespace

// Each test builds its own rig and so has an empty folder of its own. The message box record is
// common to all, and both the rig and cleanup() clear it.
class TestDisplayPresets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { MessageBoxes::set_automatic(true); }
    void cleanup() { MessageBoxes::clear(); }

    void adding_writes_file_in_layout();
    void listed_only_for_its_type_and_applied_on_click();
    void refused_names_data();
    void refused_names();
    void too_short_lists_are_not_saved();
    void cancel_and_same_name();
    void unwritable_preset_is_reported();
    void full_disk_keeps_the_old_preset();
    void malformed_file_is_reported_and_skipped();
    void marks_and_update();
    void removing_deletes_file_and_row();
    void damaged_files_are_reported_once_per_folder_content();
    void many_damaged_files_give_one_message();
    void oversized_or_deep_preset_is_skipped_data();
    void oversized_or_deep_preset_is_skipped();
    void ticks_do_not_read_the_files_again();
};

void TestDisplayPresets::adding_writes_file_in_layout()
{
    PresetRig rig;
    rig.tick_test_lists();
    // Three answers for one click: the empty name and "a*b" are refused, each with a critical box,
    // and "test" is taken.
    rig.add({"", "a*b", "test"});
    QCOMPARE(rig.boxes(MessageBoxes::Kind::Critical), 2);
    // The record holds more than the critical boxes: the two errors stand at 1 and 3, each after
    // the name dialog that led to it.
    QCOMPARE(MessageBoxes::shown().at(1).text, QStringLiteral("Имя не должно быть пустым."));
    QCOMPARE(MessageBoxes::shown().at(3).text, QStringLiteral("Имя не должно содержать символ \"*\"."));
    // The meter type goes in front of the typed name: "test" becomes 1ph_test.xml in the folder
    // and 1ph_test in the list.
    QCOMPARE(read_file(rig.dir.filePath("1ph_test.xml")), test_preset_1ph);
    QCOMPARE(rows(rig.list()), QStringList{"1ph_test"});
    QCOMPARE(rig.list()->currentRow(), 0);
    // Bold marks a preset equal to the lists on the page, which holds for one just saved from
    // them.
    QVERIFY(rig.list()->item(0)->font().bold());
}

void TestDisplayPresets::listed_only_for_its_type_and_applied_on_click()
{
    PresetRig rig;
    QFile f(rig.dir.filePath("1ph_test.xml"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(test_preset_1ph);
    f.close();
    // This name has no type prefix and an inner dot. It must be listed by the type within the
    // file, and lose just its last suffix: "odd.v2".
    QFile odd(rig.dir.filePath("odd.v2.xml"));
    QVERIFY(odd.open(QIODevice::WriteOnly));
    // replace() changes the array it is called on, hence the copy of the shared constant.
    odd.write(QByteArray(test_preset_1ph).replace("\"1ph\"", "\"2ph\""));
    odd.close();

    // Setting the type lists the folder anew; the rig did so while it was still empty.
    rig.page.set_current_meter_type(METER_TYPE_3PH);
    QCOMPARE(rows(rig.list()), QStringList());
    rig.page.set_current_meter_type(Meter_type(0));
    QCOMPARE(rows(rig.list()), QStringList{"odd.v2"});
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    QCOMPARE(rows(rig.list()), QStringList{"1ph_test"});

    QSignalSpy applied(rig.page.presets(), &DisplayPresetsWgt::apply_preset_data);
    QVERIFY(applied.isValid());
    // Calls the click handler directly. The page answers the signal by filling its lists, so the
    // checks below cover the whole way from file to boxes.
    rig.page.presets()->preset_item_clicked(rig.list()->item(0));
    QCOMPARE(applied.count(), 1);
    QCOMPARE(as_texts(rig.page.get_auto_data1f()), QStringList({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
    QCOMPARE(as_texts(rig.page.get_manual_data_obis_energy_use1f()), QStringList{"1.0.1.8.0.255"});
    QCOMPARE(as_texts(rig.page.get_manual_data_obis_consumed_power1f()), QStringList{"1.0.1.18.0.255"});
    QVERIFY(rig.list()->item(0)->font().bold());
}

// Names that hold a path separator, begin with a dot or contain a forbidden or control character.
// Each must be refused before a file is made.
void TestDisplayPresets::refused_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("asterisk") << "*";
    QTest::newRow("parent") << "../x";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("dots") << "..";
    QTest::newRow("leading dot") << ".hidden";
    QTest::newRow("control") << QString("a\nb");
}

void TestDisplayPresets::refused_names()
{
    QFETCH(QString, name);
    PresetRig rig;
    rig.tick_test_lists();
    rig.add({name});
    // One name is queued, so the dialog that follows the refusal is cancelled and the count stays
    // at one.
    QCOMPARE(rig.boxes(MessageBoxes::Kind::Critical), 1);
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList());
    // Looks in the folder above as well, where a name such as "../x" could have put its file.
    QCOMPARE(QDir(rig.dir.path() + "/..").entryList({"*.xml"}, QDir::Files), QStringList());
    QCOMPARE(rig.list()->count(), 0);
}

void TestDisplayPresets::too_short_lists_are_not_saved()
{
    PresetRig rig;
    // One automatic code is too few although the manual list has two; the other tests save with
    // two in each.
    rig.page.set_auto_data1f(texts({"1.0.1.8.0.255"}));
    rig.page.set_manual_data1f(texts({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
    rig.add({"test"});
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Information);
    QCOMPARE(MessageBoxes::shown().first().title, QStringLiteral("Ошибка числа параметров"));
    // The name is still queued, so the number of codes is checked before a name is asked for.
    QCOMPARE(rig.names, QStringList{"test"}); // no dialog
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList());
}

void TestDisplayPresets::cancel_and_same_name()
{
    PresetRig rig;
    rig.tick_test_lists();
    // No name is queued, so the dialog is cancelled: neither a row nor a file may result.
    rig.add({});
    QCOMPARE(rig.list()->count(), 0);
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList());
    rig.add({"test"});
    rig.page.set_auto_data1f(texts({"1.0.1.8.1.255", "1.0.1.8.2.255"}));
    // Saving under a name in use replaces the file and keeps a single row. 1.0.1.8.2.255 is in the
    // second list alone, so finding it proves the new content.
    rig.add({"test"});
    QCOMPARE(rows(rig.list()), QStringList{"1ph_test"});
    QVERIFY(read_file(rig.dir.filePath("1ph_test.xml")).contains("1.0.1.8.2.255"));
}

void TestDisplayPresets::unwritable_preset_is_reported()
{
    PresetRig rig;
    rig.tick_test_lists();
    // A folder of that name makes opening the file fail whatever rights the user has, which
    // removing write permission would not ensure.
    QVERIFY(QDir(rig.dir.path()).mkdir("1ph_busy.xml")); // a folder where the file should go
    rig.add({"busy"});
    QCOMPARE(rig.boxes(MessageBoxes::Kind::Critical), 1);
    QCOMPARE(rig.list()->count(), 0);
}

// A preset written over on a full disk: the old file stays as it was and the box names the file and the reason.
void TestDisplayPresets::full_disk_keeps_the_old_preset()
{
    PresetRig rig;
    rig.tick_test_lists();
    rig.add({"kept"});
    const QString path = rig.dir.filePath("1ph_kept.xml");
    const QByteArray before = read_file(path);
    // Makes sure that the preset is longer than the 64 bytes allowed below; a shorter one could be
    // written in full and nothing would fail.
    QVERIFY(before.size() > 100);
    // A change by hand, as the engineer makes it before updating the preset.
    rig.list()->setCurrentRow(0);
    // Ticks the box itself, because set_auto_data1f emits no change signal and would leave the
    // update button off.
    rig.page.container_1f()->auto_editor()->findChildren<QCheckBox *>().last()->setChecked(true);
    MessageBoxes::clear();
    {
        // The limit lasts for this block only, so that the reads and checks after it run without
        // it.
        FileSizeLimit full(64);
        if (!full.active())
            QSKIP("the file size limit cannot be set here");
        QPushButton *update = button(rig.page.presets(), "Обновить пресет");
        // click() on a disabled button does nothing, and the unchanged file below would then prove
        // nothing.
        QVERIFY(update->isEnabled());
        update->click();
    }
    QCOMPARE(read_file(path), before);
    QCOMPARE(rig.boxes(MessageBoxes::Kind::Critical), 1);
    const QString text = MessageBoxes::shown().last().text;
    QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("File too large")), qPrintable(text));
    // The failed save must not leave a partial or temporary file beside the old preset.
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files), QStringList{"1ph_kept.xml"});
    QCOMPARE(rows(rig.list()), QStringList{"1ph_kept"});
}

void TestDisplayPresets::malformed_file_is_reported_and_skipped()
{
    PresetRig rig;
    QFile f(rig.dir.filePath("1ph_broken.xml"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<preset><meter_params");
    f.close();
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    // Waits, because the warning is shown on a later turn of the event loop and not within the
    // call that lists the folder.
    QTRY_COMPARE(rig.boxes(MessageBoxes::Kind::Warning), 1);
    QVERIFY(MessageBoxes::shown().first().text.contains("1ph_broken.xml"));
    QCOMPARE(rig.list()->count(), 0);
}

void TestDisplayPresets::marks_and_update()
{
    PresetRig rig;
    rig.tick_test_lists();
    rig.add({"a"});
    // Preset "a" keeps the test lists in its file, while "b" is saved from this changed automatic
    // list. From here just "b" equals the page.
    rig.page.set_auto_data1f(texts({"1.0.1.8.1.255", "1.0.1.8.2.255"}));
    rig.add({"b"});
    QCOMPARE(rows(rig.list()), QStringList({"1ph_a", "1ph_b"}));
    QVERIFY(!rig.list()->item(0)->font().bold());
    QVERIFY(rig.list()->item(1)->font().bold());
    QPushButton *update = button(rig.page.presets(), "Обновить пресет");
    // "b" was saved from these very lists, so there is nothing to update yet.
    QVERIFY(!update->isEnabled());
    // A change by hand re-marks and lets the selected preset be updated.
    rig.page.container_1f()->auto_editor()->findChildren<QCheckBox *>().last()->setChecked(true);
    QVERIFY(!rig.list()->item(1)->font().bold());
    QVERIFY(update->isEnabled());
    update->click();
    QVERIFY(!update->isEnabled());
    QVERIFY(rig.list()->item(1)->font().bold());
    // The box ticked above is the last of the editor, 0.0.0.9.2.255, so the file now holds the
    // change made by hand.
    QVERIFY(read_file(rig.dir.filePath("1ph_b.xml")).contains("0.0.0.9.2.255"));
    // After a read, equal presets are marked but update stays off.
    rig.page.set_auto_data1f(texts({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
    // Called explicitly: setting a list emits no change signal, so the marks would still be those
    // of the lists before.
    rig.page.check_equals_presets();
    QVERIFY(rig.list()->item(0)->font().bold());
    QVERIFY(!rig.list()->item(1)->font().bold());
    QVERIFY(!update->isEnabled());
}

void TestDisplayPresets::removing_deletes_file_and_row()
{
    PresetRig rig;
    rig.tick_test_lists();
    rig.add({"gone"});
    QVERIFY(QFile::exists(rig.dir.filePath("1ph_gone.xml")));
    // Takes the file name with its ending, not the text of the row.
    rig.page.presets()->remove_file("1ph_gone.xml");
    QVERIFY(!QFile::exists(rig.dir.filePath("1ph_gone.xml")));
    QCOMPARE(rig.list()->count(), 0);
}

void TestDisplayPresets::damaged_files_are_reported_once_per_folder_content()
{
    PresetRig rig;
    write_file(rig.dir.filePath("1ph_broken.xml"), "<preset><meter_params");
    write_file(rig.dir.filePath("1ph_good.xml"), test_preset_1ph);
    // Each connection lists the presets again for the meter's type: the same damaged file is reported once.
    for (int connection = 0; connection < 3; ++connection) {
        // The folder does not change between the three passes, so the second and third list it
        // without another warning.
        rig.page.set_current_meter_type(METER_TYPE_1PH);
        QCOMPARE(rows(rig.list()), QStringList{"1ph_good"});
    }
    QVERIFY(run_queued_calls()); // the page's boxes are shown on a later turn
    QCOMPARE(rig.boxes(MessageBoxes::Kind::Warning), 1);
    // Another damaged file changes the folder's content: one message for both.
    write_file(rig.dir.filePath("3ph_broken.xml"), "not xml");
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    QTRY_COMPARE(rig.boxes(MessageBoxes::Kind::Warning), 2);
    // The number covers the whole folder, not just files for this meter: 3ph_broken.xml counts
    // too, as it cannot be read as XML.
    QCOMPARE(MessageBoxes::shown().last().text, QStringLiteral("Пропущено повреждённых файлов пресетов: 2."));
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    QVERIFY(run_queued_calls());
    // Two in sum, one for each content of the folder; listing the second content again adds none.
    QCOMPARE(rig.boxes(MessageBoxes::Kind::Warning), 2);
}

void TestDisplayPresets::many_damaged_files_give_one_message()
{
    PresetRig rig;
    // Each file breaks off within an attribute, so none of the 500 can be parsed. One box for each
    // would bury the user in messages.
    for (int i = 0; i < 500; ++i)
        write_file(rig.dir.filePath(QStringLiteral("1ph_bad%1.xml").arg(i)), "<preset><meter_params meter_type=");
    write_file(rig.dir.filePath("1ph_good.xml"), test_preset_1ph);
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    QCOMPARE(rows(rig.list()), QStringList{"1ph_good"});
    // Compares the size of the whole record, so a box of another kind would fail the test too.
    QTRY_COMPARE(MessageBoxes::shown().size(), 1);
    QVERIFY(run_queued_calls()); // a second box would have been shown by now
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().first().kind, MessageBoxes::Kind::Warning);
    QCOMPARE(MessageBoxes::shown().first().text, QStringLiteral("Пропущено повреждённых файлов пресетов: 500."));
}

void TestDisplayPresets::oversized_or_deep_preset_is_skipped_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray head = "<!DOCTYPE display_preset>\n<preset>\n <meter_params meter_type=\"1ph\"/>\n";
    const QByteArray lists = " <checked_obises_auto>\n  <obis>1.0.1.8.0.255</obis>\n  <obis>0.0.0.9.1.255</obis>\n"
                             " </checked_obises_auto>\n <checked_obises_manual>\n  <obis>1.0.1.8.0.255</obis>\n"
                             "  <obis>1.0.1.18.0.255</obis>\n </checked_obises_manual>\n";
    // 30,000 levels, about 210 KB: a recursive reader runs out of stack on it.
    const int levels = 30000;
    QTest::newRow("nested 30000 levels")
        << head + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) + lists + "</preset>\n";
    // With the two elements around them the 40 make 42 levels. That is no strain on the stack, so
    // it shows that depth itself is limited, also within a list.
    QTest::newRow("obis nested too deep")
        << head + " <checked_obises_auto>\n" + QByteArray("<obis>").repeated(40) + "1.0.1.8.0.255" +
               QByteArray("</obis>").repeated(40) + " </checked_obises_auto>\n</preset>\n";
    // The padding alone is as long as the limit, so head and lists take the file over it whatever
    // the limit is. It is plain white space, which leaves the XML well-formed.
    const QByteArray padding(int(DisplayPresetsWgt::max_preset_file_size), ' ');
    QTest::newRow("above the size limit") << head + lists + padding + "</preset>\n";
}

void TestDisplayPresets::oversized_or_deep_preset_is_skipped()
{
    QFETCH(QByteArray, content);
    PresetRig rig;
    write_file(rig.dir.filePath("1ph_refused.xml"), content);
    write_file(rig.dir.filePath("1ph_test.xml"), test_preset_1ph);
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    // The refused file must not stop the listing: the good preset beside it still gets its row.
    QCOMPARE(rows(rig.list()), QStringList{"1ph_test"});
    QTRY_COMPARE(rig.boxes(MessageBoxes::Kind::Warning), 1);
    // A single skipped file is named in the message; for several the text gives their number.
    QVERIFY(MessageBoxes::shown().first().text.contains("1ph_refused.xml"));
    // The preset beside it still applies.
    rig.page.presets()->preset_item_clicked(rig.list()->item(0));
    QCOMPARE(as_texts(rig.page.get_auto_data1f()), QStringList({"1.0.1.8.0.255", "0.0.0.9.1.255"}));
}

void TestDisplayPresets::ticks_do_not_read_the_files_again()
{
    PresetRig rig;
    const int count = 100;
    for (int i = 0; i < count; ++i)
        write_file(rig.dir.filePath(QStringLiteral("1ph_p%1.xml").arg(i, 3, 10, QLatin1Char('0'))),
                   QByteArray(test_preset_1ph).replace("0.0.0.9.1.255", "0.0.0.9.2.255"));
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    QCOMPARE(rig.list()->count(), count);
    DisplayPresetsWgt *box = rig.page.presets();
    // Listing reads each file once. The later checks expect this number to stay at 100 as long as
    // no file changes.
    QCOMPARE(box->preset_files_read(), count);
    box->preset_item_clicked(rig.list()->item(3));
    QCheckBox *tick = rig.page.container_1f()->auto_editor()->findChildren<QCheckBox *>().first();
    // Each flip compares the page with the presets again. Reading the files for that would add 100
    // reads a time, 1000 in all.
    for (int i = 0; i < 10; ++i)
        tick->setChecked(!tick->isChecked());
    QCOMPARE(box->preset_files_read(), count);
    // Even a new listing for the same type reads nothing while the files are unchanged.
    rig.page.set_current_meter_type(METER_TYPE_1PH);
    QCOMPARE(box->preset_files_read(), count);

    // A preset changed on disk is read again (that one only) and marked by its new content.
    rig.tick_test_lists();
    // The files hold 0.0.0.9.2.255 where the test lists have 0.0.0.9.1.255, so no preset equals
    // the page yet.
    QVERIFY(!rig.list()->item(7)->font().bold());
    // The two codes are equally long, so the content alone would leave the size as it was. The
    // added line end changes the size too, not just the time of the file.
    write_file(rig.dir.filePath("1ph_p007.xml"), test_preset_1ph + "\n");
    // The lambda runs again on each try, so the comparison is repeated until the change on disk is
    // seen.
    QTRY_VERIFY([&] {
        rig.page.check_equals_presets();
        return rig.list()->item(7)->font().bold();
    }());
    // 101: however often the lambda ran, the changed file was read once more and the other 99 were
    // not.
    QCOMPARE(box->preset_files_read(), count + 1);
    QVERIFY(!rig.list()->item(6)->font().bold());
}

} // namespace tst_display_presets

KESTOR_TEST_MAIN(tst_display_presets::TestDisplayPresets)
#include "tst_display_presets.moc"
