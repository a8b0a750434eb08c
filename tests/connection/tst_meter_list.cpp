/*
 * Follows a list of meter numbers from the bytes of a file, through parse_meter_list and the
 * dialog's list of rows, to the vector of numbers the dialog emits on OK. Rows are kept as text
 * and turned into numbers late, so the tests check both forms. Files are real ones in a temporary
 * directory that goes away with its test. Messages are recorded by MessageBoxes, whose state is
 * shared by all tests: it is set to automatic once and emptied before each test, which lets a test
 * count exactly the messages it caused.
 */
#include "connection/meter_list_file.h"
#include "connection/meter_number_didazadurare_wgt.h"
#include "core/message_boxes.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>
#include "support/metatypes.h"

namespace tst_meter_list {


namespace {

// Gives the rows from top to bottom as text, so that "007" and "7" stay different in a comparison.
QStringList rows_of(const MeterListWgt *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Writes `content` into the file meters.txt of `dir`: its path, or none when it cannot be written.
QString meters_file(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath("meters.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The file is closed, and its buffer written out, when `file` goes out of scope on return; the
    // caller can read the whole content from the path.
    file.write(content);
    return path;
}

} // namespace

// Covers the parser alone first, then loading through the dialog, and last the list's own editing:
// buttons, row editor and context menu.
class TestMeterList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Without this a modal box would hold the run until someone pressed a button. The recorded
        // messages are read back through shown().
        MessageBoxes::set_automatic(true);
        // The signal names the type std::vector<uint>.
        qRegisterMetaType<std::vector<unsigned int>>("std::vector<uint>");
    }
    // Messages left by an earlier test would upset the checks that exactly one was shown.
    void init() { MessageBoxes::clear(); }

    // A line ends up in one of three ways: digits that fit go to numbers as text, digits too large
    // go to rejected, and anything else is dropped from both, so rejected never mentions it.
    void parse_file_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("rejected");
        QTest::newRow("CRLF duplicates removed")
            << QByteArray("123\r\n456\r\n123\r\n") << QStringList{"123", "456"} << QStringList{};
        // The lines are still "123" and "123\r" when compared, so both pass as different and
        // trimming then makes them equal. The numbers of a parsed file can thus repeat.
        QTest::newRow("duplicates compared before trimming")
            << QByteArray("123\n123\r\n") << QStringList{"123", "123"} << QStringList{};
        QTest::newRow("blank lines and outer blanks")
            << QByteArray("   \n  42  \n\t\n") << QStringList{"42"} << QStringList{};
        // "12 34" is neither joined to 1234 nor split in two, and a sign makes a line unusable
        // even where the value would fit.
        QTest::newRow("inner blank, signs, letters dropped")
            << QByteArray("12 34\n-5\n+5\nabc\n7\n") << QStringList{"7"} << QStringList{};
        QTest::newRow("last line without line feed") << QByteArray("1\n2") << QStringList{"1", "2"} << QStringList{};
        // The literal is cut after \xBF because a hex escape takes in every hex digit that
        // follows, here the 123.
        QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF"
                                                               "123\n456\n")
                                                 << QStringList{"123", "456"} << QStringList{};
        // Joining two files puts the second one's mark at the start of an inner line, so the mark
        // must be skipped there too and not only at the start of the data.
        QTest::newRow("byte-order mark of a joined file") << QByteArray("1\n\xEF\xBB\xBF"
                                                                        "2\n")
                                                          << QStringList{"1", "2"} << QStringList{};
        // The length 9 is given because QByteArray would otherwise stop at the zero byte. The
        // literal is cut because \034 would be read as one octal escape. What follows the zero,
        // "34", is lost up to the line feed.
        QTest::newRow("zero byte ends the line") << QByteArray("12\0"
                                                               "34\n56\n",
                                                               9)
                                                 << QStringList{"12", "56"} << QStringList{};
        QTest::newRow("leading zeros kept as text") << QByteArray("007\n") << QStringList{"007"} << QStringList{};
        // 4294967295 is the largest 32-bit unsigned number; one more is already rejected.
        QTest::newRow("number too large rejected")
            << QByteArray("4294967295\n4294967296\n99999999999\n5\n") << QStringList{"4294967295", "5"}
            << QStringList{"4294967296", "99999999999"};
        QTest::newRow("empty file") << QByteArray() << QStringList{} << QStringList{};
    }
    void parse_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, rejected);
        const MeterListFile parsed = parse_meter_list(bytes);
        QCOMPARE(parsed.numbers, numbers);
        QCOMPARE(parsed.rejected, rejected);
    }

    // One file brings together a byte-order mark, CRLF ends, leading zeros and a number too large.
    // The good rows are loaded despite the bad one, which is named in a single message.
    void load_file_into_list()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = meters_file(dir, QByteArray("\xEF\xBB\xBF"
                                                         "007\r\n12345678901\r\n8018622\r\n"));
        QVERIFY(!path.isEmpty());

        MeterNumberDidazadurareWgt dialog;
        dialog.parse_meters_from_file(path);
        QCOMPARE(rows_of(dialog.meter_list()), (QStringList{"007", "8018622"}));
        // Rows must be editable, which a plain QListWidgetItem is not by default.
        for (int i = 0; i < dialog.meter_list()->count(); ++i)
            QCOMPARE(dialog.meter_list()->item(i)->flags(),
                     Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        // The row "007" becomes the number 7 only here.
        QCOMPARE(dialog.get_meter_numbers(), (std::vector<unsigned int>{7, 8018622}));
        const auto shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().text.contains("12345678901"));
    }

    // A file far larger than any list is refused unread with a message; a bad line is quoted, never whole.
    void oversized_file_and_long_bad_line_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        const QByteArray long_number(100000, '9');
        // 3 bytes of "42\n" and 1048576 line feeds are 3 over the limit. The 42 stands first, so a
        // file read only in part would add a row.
        QTest::newRow("over 1 MiB") << QByteArray("42\n") + QByteArray(1024 * 1024, '\n') << QStringList{"111"}
                                    << QString("Файл больше 1 МБ не похож на список счетчиков");
        // 3 + 1048573 bytes make exactly 1048576, which is still accepted; the blank lines add no
        // rows.
        QTest::newRow("exactly 1 MiB is read")
            << QByteArray("42\n") + QByteArray(1024 * 1024 - 3, '\n') << QStringList{"111", "42"} << QString();
        // 100000 digits are quoted as the first 40 and an ellipsis, U+2026.
        QTest::newRow("long bad line") << QByteArray("42\n") + long_number + "\n"
                                       << QStringList{"111", "42"} << QString(40, '9') + QChar(0x2026);
    }
    void oversized_file_and_long_bad_line()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = meters_file(dir, content);
        QVERIFY(!path.isEmpty());

        MeterNumberDidazadurareWgt dialog;
        // The row "111" that this adds is there to show that loading leaves present rows alone,
        // whether the file is refused or read.
        dialog.meter_list()->add_meter();
        dialog.parse_meters_from_file(path);
        QCOMPARE(rows_of(dialog.meter_list()), rows);
        const auto shown = MessageBoxes::shown();
        // An empty text in the table means that no message may appear. It needs its own branch
        // because contains() is true for an empty string.
        if (message.isEmpty()) {
            QVERIFY(shown.isEmpty());
            return;
        }
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().text.contains(message), qPrintable(shown.first().text.left(200)));
        // Finding the 40 digits would not prove the line was cut, since the whole line contains
        // them too; the bound on the length does.
        QVERIFY(shown.first().text.size() < 200);
    }

    // A path that cannot be opened is passed over in silence, unlike a file that opens but holds
    // no usable number.
    void missing_file_changes_nothing()
    {
        MeterNumberDidazadurareWgt dialog;
        dialog.meter_list()->add_meter();
        dialog.parse_meters_from_file(QStringLiteral("/nonexistent/meters.txt"));
        QCOMPARE(rows_of(dialog.meter_list()), QStringList{"111"});
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    // A file with no usable number says so and leaves the list on show as it was.
    void file_without_numbers_keeps_the_list_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no digits") << QByteArray("meter\r\nnumber\r\n");
        // This number is rejected as too large, yet the user gets one warning in all, not one for
        // the rejection and another for the empty result.
        QTest::newRow("out of range only") << QByteArray("12345678901\n");
    }
    void file_without_numbers_keeps_the_list()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = meters_file(dir, content);
        QVERIFY(!path.isEmpty());

        MeterNumberDidazadurareWgt dialog;
        dialog.meter_list()->addItem(QStringLiteral("8018622"));
        dialog.parse_meters_from_file(path);
        QCOMPARE(rows_of(dialog.meter_list()), QStringList{"8018622"});
        const auto shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().kind, MessageBoxes::Kind::Warning);
        QVERIFY(shown.first().text.contains(QStringLiteral("нет номеров счетчиков")));
    }

    // Choosing a file with numbers replaces the list on show; loading by path appends.
    void chosen_file_replaces_the_list()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = meters_file(dir, QByteArray("42\n"));
        QVERIFY(!path.isEmpty());

        MeterNumberDidazadurareWgt dialog;
        dialog.meter_list()->addItem(QStringLiteral("8018622"));
        dialog.parse_meters_from_file(path);
        QCOMPARE(rows_of(dialog.meter_list()), (QStringList{"8018622", "42"}));
        // The provider answers the file question in place of a dialog. It holds `path` by
        // reference and outlives this test unless cleared, so no check stands before the clearing:
        // a failed QCOMPARE returns at once and would leave it behind.
        MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &) { return path; });
        dialog.btnLoadMetersFromFileClicked();
        MessageBoxes::set_file_name_provider({});
        // Both earlier rows are gone, the one added by hand and the 42 loaded by path; appending
        // would have given three rows.
        QCOMPARE(rows_of(dialog.meter_list()), QStringList{"42"});
    }

    void ok_hands_the_list_on()
    {
        MeterNumberDidazadurareWgt dialog;
        // The dialog is shown first because an open dialog is told from a closed one by
        // isVisible().
        dialog.show();
        QSignalSpy spy(&dialog, &MeterNumberDidazadurareWgt::sgn_meter_numbers_loaded);
        // OK on an empty list emits nothing and leaves the dialog open.
        dialog.btnOKClicked();
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog.isVisible());

        for (const char *row : {"5", "5", "7"})
            dialog.meter_list()->addItem(row);
        dialog.btnOKClicked();
        QCOMPARE(spy.count(), 1);
        // Repeated rows are handed on as they stand, in the order of the list.
        QCOMPARE(spy.at(0).at(0).value<std::vector<unsigned int>>(), (std::vector<unsigned int>{5, 5, 7}));
        QVERIFY(!dialog.isVisible());
    }

    // QString::toUInt gives 0 for a number that does not fit, so a conversion without a check
    // would yield a meter 0.
    void number_too_large_is_not_meter_zero()
    {
        MeterNumberDidazadurareWgt dialog;
        dialog.show();
        dialog.meter_list()->addItem("99999999999");
        dialog.meter_list()->addItem("12");
        QSignalSpy spy(&dialog, &MeterNumberDidazadurareWgt::sgn_meter_numbers_loaded);
        // Asked directly, the dialog leaves the bad row out and returns the rest. OK is stricter:
        // one bad row holds back the good 12 as well, and the dialog stays open for correction.
        QCOMPARE(dialog.get_meter_numbers(), std::vector<unsigned int>{12});
        dialog.btnOKClicked();
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(MessageBoxes::shown().size(), 1);
        QVERIFY(MessageBoxes::shown().first().text.contains("99999999999"));
    }

    void add_and_delete_rows()
    {
        MeterNumberDidazadurareWgt dialog;
        MeterListWgt *list = dialog.meter_list();
        dialog.findChild<QPushButton *>("btnAdd")->click();
        QCOMPARE(rows_of(list), QStringList{"111"});
        QCOMPARE(list->item(0)->flags(), Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);

        // Row -1 means no current row; the delete button must then do nothing, even though the
        // list has a row.
        list->setCurrentRow(-1);
        dialog.findChild<QPushButton *>("btnDelete")->click();
        QCOMPARE(list->count(), 1);
        list->setCurrentRow(0);
        dialog.findChild<QPushButton *>("btnDelete")->click();
        QCOMPARE(list->count(), 0);
    }

    void row_editor_is_a_bounded_spin_box()
    {
        MeterListWgt list;
        list.add_meter();
        QStyleOptionViewItem option;
        // The delegate is asked directly, without starting an edit in the view, so the editor
        // belongs to the test, which deletes it below.
        QWidget *editor = list.itemDelegate()->createEditor(list.viewport(), option, list.model()->index(0, 0));
        auto *spin = qobject_cast<QSpinBox *>(editor);
        QVERIFY(spin);
        QCOMPARE(spin->minimum(), 0);
        // The editor stops at nine digits, while a file may bring numbers up to 4294967295.
        QCOMPARE(spin->maximum(), 999999999);
        delete editor;
    }

    void context_menu_enables_delete_over_a_row()
    {
        MeterListWgt list;
        list.resize(200, 200);
        list.show();
        // The position of a row is reliable only once the window is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.add_meter();
        const QPoint over_row = list.visualItemRect(list.item(0)).center();
        // Two pixels above the lower edge there is no row, as the single row takes up only the top
        // of the list.
        const QPoint below_rows(over_row.x(), list.viewport()->height() - 2);

        for (const auto &[pos, enabled] : {std::pair{over_row, true}, std::pair{below_rows, false}}) {
            // A menu run with exec keeps sendEvent from returning until it closes. The timer is
            // therefore set beforehand; it fires in the menu's own event loop and closes it.
            QTimer::singleShot(0, [] {
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, list.viewport()->mapToGlobal(pos));
            QApplication::sendEvent(list.viewport(), &event);
            // The action keeps the state it was given for the menu, so it can be read after the
            // menu has closed. Going from the row to the empty area also shows that the state is
            // set anew each time.
            QCOMPARE(list.action_delete()->isEnabled(), enabled);
        }
    }
};

} // namespace tst_meter_list

KESTOR_TEST_MAIN(tst_meter_list::TestMeterList)
#include "tst_meter_list.moc"
