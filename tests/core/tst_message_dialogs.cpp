/*
 * Exercises MessageBoxes, through which message boxes, dialogs and file choosers are opened, with
 * nobody there to click. A test sets an answer or installs a handler, makes the call, then
 * compares the returned value and the records kept in MessageBoxes::shown(). Those settings and
 * records are shared static state, so cleanup() clears them between tests. The later tests add a
 * main window and a collector of refused boxes, and check which window gets a box, when it is
 * refused and when it has to wait. The message dialogs and the about window are also shown
 * directly and closed by their own buttons or keys.
 */
#include "core/message_boxes.h"
#include "core/message_dialogs.h"
#include "core/widget_about.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace tst_message_dialogs {

// A slot whose name ends in _data builds the rows for the slot of the same name, which then runs
// once per row and reads its columns with QFETCH.
class TestMessageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void boxes_answer_without_blocking();
    void question_answer_falls_back_on_offered_button();
    void dialogs_close_on_their_button_data();
    void dialogs_close_on_their_button();
    void dialog_exec_through_seam();
    void dialog_handler_fills_and_closes_data();
    void dialog_handler_fills_and_closes();
    void file_names_through_seam_data();
    void file_names_through_seam();
    void disconnect_texts();
    void about_window();
    void boxes_go_to_a_window_that_stays_enabled();
    void a_box_no_person_could_answer_is_refused_data();
    void a_box_no_person_could_answer_is_refused();
    void notices_wait_for_the_box_that_is_up();
    void a_dialogs_own_box_opens_over_it();
};

namespace {

// The boxes the seam found unanswerable while it lives, instead of failing the running test.
class RefusedBoxes
{
public:
    // Installing take() returns the handler that was active, kept in before for the destructor.
    // The list is static and outlives each object, so it is emptied here; otherwise a test would
    // count the refusals of the one before it.
    RefusedBoxes() : before(message_boxes_on_unanswerable(&RefusedBoxes::take)) { seen().clear(); }
    // Window registers its main window but does not unregister it; this destructor does. A test
    // that makes a Window therefore needs a RefusedBoxes too, declared first, so that it is
    // destroyed after the window and no pointer to a dead widget stays registered for the next
    // test.
    ~RefusedBoxes()
    {
        message_boxes_on_unanswerable(before);
        MessageBoxes::set_main_window(nullptr);
    }
    // Static because take() is a static function with no object to write to.
    static QStringList &seen()
    {
        static QStringList list;
        return list;
    }

private:
    static void take(const char *what) { seen() << QString::fromLocal8Bit(what); }
    UnanswerableBoxHandler before;
};

// A main window with a page in it, as the program has.
struct Window
{
    // The page is a child of main, so main deletes it. The address of the member main is
    // registered, so it is valid only as long as this Window lives.
    Window()
    {
        page = new QWidget(&main);
        auto *layout = new QVBoxLayout(&main);
        layout->addWidget(page);
        MessageBoxes::set_main_window(&main);
    }
    QWidget main;
    QWidget *page;
};

// Gives one entry for each record, empty when that box could be answered. A list of one empty
// string thus means one box shown and none refused, while an empty list means nothing was shown.
QStringList refusals()
{
    QStringList out;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        out << r.unanswerable;
    return out;
}

} // namespace

void TestMessageDialogs::cleanup()
{
    // Runs after every test and every data row, also after a failed one. Handlers installed by the
    // tests capture local variables by reference, so they must be forgotten before another test
    // can trigger them.
    MessageBoxes::clear();
}

void TestMessageDialogs::boxes_answer_without_blocking()
{
    // Checked first, because nobody is there to click the buttons of the boxes below; a failure
    // here leaves the test at once.
    QVERIFY(MessageBoxes::automatic()); // offscreen platform
    QCOMPARE(MessageBoxes::critical(nullptr, QStringLiteral("Ошибка"), QStringLiteral("text")), QMessageBox::Ok);
    MessageBoxes::set_answer(QMessageBox::No);
    QCOMPARE(MessageBoxes::question(nullptr, QStringLiteral("Вопрос"), QStringLiteral("q")), QMessageBox::No);
    // Records stand in the order of the calls: the critical box at 0, the question at 1.
    const QList<MessageBoxes::Record> shown = MessageBoxes::shown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0).kind, MessageBoxes::Kind::Critical);
    QCOMPARE(shown.at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(shown.at(1).kind, MessageBoxes::Kind::Question);
    MessageBoxes::clear();
    QVERIFY(MessageBoxes::shown().isEmpty());
}

void TestMessageDialogs::question_answer_falls_back_on_offered_button()
{
    MessageBoxes::set_answer(QMessageBox::Ok); // not offered by a Yes/No question
    // The last argument is the default button. The preset Ok is not among Yes and No, so the
    // default, No, is the answer.
    QCOMPARE(MessageBoxes::question(nullptr, QString(), QString(), QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
             QMessageBox::No);
    // With no buttons or default passed, the same unusable preset ends in Yes.
    QCOMPARE(MessageBoxes::question(nullptr, QString(), QString()), QMessageBox::Yes);
}

// Texts and button captions are compared character by character, and the captions differ between
// rows, so rewording a dialog means changing its row as well.
void TestMessageDialogs::dialogs_close_on_their_button_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::newRow("pass") << "pass"
                          << "Внимание"
                          << "Внимание! Некорректный пароль!"
                          << "Ок";
    QTest::newRow("length") << "length"
                            << "Внимание"
                            << "Парль не должен быть пустым и должен быть не более 16 символов."
                            << "OK";
    QTest::newRow("service") << "service"
                             << "Внимание"
                             << "Внимание! Некорректный сервисный пароль!"
                             << "OK";
    // The line break may lie inside one label or between two: the test joins the labels with a
    // newline, so both layouts give this text.
    QTest::newRow("sn") << "sn"
                        << "Внимание"
                        << "ВНИМАНИЕ! Серийный номер счётчика\nне соответствует номеру при инициализации"
                        << "Ок";
    // The empty text switches the label check off for this row; disconnect_texts() compares those
    // labels one by one.
    QTest::newRow("disconnect") << "disconnect"
                                << "Нет связи" << QString() << "OK";
}

// The caller owns the returned dialog. A kind that matches none of the names gives a
// Dialog_disconnect, so a misspelt row shows up as a wrong title rather than as a null pointer.
static QDialog *make_dialog(const QString &kind)
{
    if (kind == QLatin1String("pass"))
        return new Dialog_error_pass;
    if (kind == QLatin1String("length"))
        return new Dialog_error_length_pass;
    if (kind == QLatin1String("service"))
        return new Dialog_error_service_pass;
    if (kind == QLatin1String("sn"))
        return new Dialog_error_sn;
    return new Dialog_disconnect;
}

void TestMessageDialogs::dialogs_close_on_their_button()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, button);
    // The scoped pointer deletes the dialog even when a failed comparison returns early.
    QScopedPointer<QDialog> dialog(make_dialog(kind));
    QCOMPARE(dialog->windowTitle(), title);
    if (!text.isEmpty()) {
        QStringList texts;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts << label->text();
        QCOMPARE(texts.join(QLatin1Char('\n')), text);
    }
    // Looked up by object name, so renaming the button in a dialog makes this null and stops the
    // test before it is used.
    auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("btnOK"));
    QVERIFY(ok);
    QCOMPARE(ok->text(), button);
    // show() returns at once, unlike exec(), so the test can click the button itself. The click is
    // handled before click() returns, and the dialog must be hidden by the next line.
    dialog->show();
    QVERIFY(dialog->isVisible());
    ok->click();
    QVERIFY(!dialog->isVisible());
}

void TestMessageDialogs::dialog_exec_through_seam()
{
    Dialog_error_pass dialog;
    // With neither a preset nor a handler, a dialog counts as accepted.
    QCOMPARE(MessageBoxes::exec(&dialog), int(QDialog::Accepted));
    MessageBoxes::set_dialog_result(QDialog::Rejected);
    // The same dialog object can be run again; each run adds its own record, hence two below.
    QCOMPARE(MessageBoxes::exec(&dialog), int(QDialog::Rejected));
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::Dialog);
    QCOMPARE(MessageBoxes::shown().at(0).text, QStringLiteral("Внимание! Некорректный пароль!"));
    // A null dialog is answered as a rejected one instead of being dereferenced.
    QCOMPARE(MessageBoxes::exec(nullptr), int(QDialog::Rejected));
}

namespace {

// A dialog that refuses to close on OK while its field is empty, as the program's input dialogs do.
class NameDialog : public QDialog
{
public:
    NameDialog()
    {
        setWindowTitle(QStringLiteral("Имя"));
        edit = new QLineEdit(this);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        layout->addWidget(buttons);
        // accept() is virtual, so this connection reaches the override below although it names
        // QDialog::accept.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    // With an empty field nothing is called, so the dialog stays open and its result stays at the
    // initial Rejected.
    void accept() override
    {
        if (!edit->text().isEmpty())
            QDialog::accept();
    }
    // Owned by the dialog; public so that a test can read the field after exec() has returned.
    QLineEdit *edit;
};

} // namespace

void TestMessageDialogs::dialog_handler_fills_and_closes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("filled, OK") << "Иванов" << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("filled, cancel") << "Иванов" << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
    // The preset is Accepted, yet Rejected is expected: the click reaches NameDialog::accept(),
    // which does not close on an empty field, and a dialog left open by the handler counts as
    // rejected.
    QTest::newRow("empty, OK refused: left open") << "" << int(QDialogButtonBox::Ok) << int(QDialog::Rejected);
    QTest::newRow("nothing pressed") << "Иванов" << int(QDialogButtonBox::NoButton) << int(QDialog::Rejected);
}

void TestMessageDialogs::dialog_handler_fills_and_closes()
{
    QFETCH(QString, text);
    QFETCH(int, button);
    QFETCH(int, result);
    MessageBoxes::set_dialog_result(QDialog::Accepted); // the handler's close wins over the preset
    // The handler is called inside exec() with the dialog being run. The captured locals are still
    // alive then, and clear() below drops the handler before they go.
    MessageBoxes::set_dialog_handler([&](QDialog *dialog) {
        dialog->findChild<QLineEdit *>()->setText(text);
        // No button belongs to NoButton, so button() would return null and the click would crash;
        // that row only fills the field.
        if (button != QDialogButtonBox::NoButton)
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::StandardButton(button))->click();
    });
    NameDialog dialog;
    QCOMPARE(MessageBoxes::exec(&dialog), result);
    QCOMPARE(dialog.edit->text(), text);
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).title, QStringLiteral("Имя"));
    MessageBoxes::clear(); // forgets the handler: the preset answers again
    // Holds in the row with the empty field too, so the preset result does not depend on what
    // NameDialog::accept() would allow.
    QCOMPARE(MessageBoxes::exec(&dialog), int(QDialog::Accepted));
}

void TestMessageDialogs::file_names_through_seam_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("answer");
    QTest::newRow("open") << int(MessageBoxes::FileKind::Open) << "/tmp/meters.txt";
    QTest::newRow("save") << int(MessageBoxes::FileKind::Save) << "/tmp/out.xlsx";
    QTest::newRow("folder") << int(MessageBoxes::FileKind::Directory) << "/tmp";
    // An empty name stands for a chooser the user cancelled.
    QTest::newRow("cancelled") << int(MessageBoxes::FileKind::Save) << "";
}

void TestMessageDialogs::file_names_through_seam()
{
    QFETCH(int, kind);
    QFETCH(QString, answer);
    QList<MessageBoxes::FileQuestion> asked;
    // Stands in for the file chooser: it keeps a copy of each question and returns the row's
    // answer, so both sides of the call can be compared below.
    MessageBoxes::set_file_name_provider([&](const MessageBoxes::FileQuestion &q) {
        asked.append(q);
        return answer;
    });
    const QString caption = QStringLiteral("Выберите файл");
    QString got;
    switch (MessageBoxes::FileKind(kind)) {
    case MessageBoxes::FileKind::Open:
        got = MessageBoxes::open_file_name(nullptr, caption, QStringLiteral("/tmp"), QStringLiteral("*.txt"));
        break;
    case MessageBoxes::FileKind::Save:
        got = MessageBoxes::save_file_name(nullptr, caption, QStringLiteral("/tmp"), QStringLiteral("*.txt"));
        break;
    case MessageBoxes::FileKind::Directory:
        got = MessageBoxes::existing_directory(nullptr, caption, QStringLiteral("/tmp"));
        break;
    }
    QCOMPARE(got, answer);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(int(asked.at(0).kind), kind);
    QCOMPARE(asked.at(0).caption, caption);
    QCOMPARE(asked.at(0).dir, QStringLiteral("/tmp"));
    // A folder question has no filter argument, so an empty filter must arrive; the open and save
    // questions must pass theirs on unchanged.
    QCOMPARE(asked.at(0).filter,
             MessageBoxes::FileKind(kind) == MessageBoxes::FileKind::Directory ? QString() : QStringLiteral("*.txt"));
    // One question leaves one record, whose text is the chosen name; for the cancelled row that
    // text is empty.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QCOMPARE(MessageBoxes::shown().at(0).kind, MessageBoxes::Kind::FileName);
    QCOMPARE(MessageBoxes::shown().at(0).text, answer);
    // Without a provider a question is cancelled.
    MessageBoxes::clear();
    QCOMPARE(MessageBoxes::save_file_name(nullptr, caption), QString());
}

void TestMessageDialogs::disconnect_texts()
{
    Dialog_disconnect dialog;
    // Children are found in the order they were added to the dialog, so the indexes below depend
    // on the labels being created in reading order.
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    QCOMPARE(labels.size(), 3);
    QCOMPARE(labels.at(0)->text(),
             QStringLiteral("Нет связи. В зависимости от вида подключения проверьте все параметры"));
    QCOMPARE(labels.at(1)->text(),
             QStringLiteral(" подключения к счётчику (соединительный кабель, оптоголовку, настройки и т.п.)"));
    const QString third = labels.at(2)->text();
    // Latin e ending "нажмитe" and Latin C beginning "Cоединение".
    QCOMPARE(third.size(), 29);
    // Latin and Cyrillic letters look the same on screen, so code units are compared: 0x0065 is
    // Latin e where Cyrillic has 0x0435, and 0x0043 is Latin C where Cyrillic has 0x0421. 0x0438
    // at index 1 is a Cyrillic letter, so the text around them is not Latin.
    QCOMPARE(third.at(9).unicode(), ushort(0x0065));
    QCOMPARE(third.at(18).unicode(), ushort(0x0043));
    QCOMPARE(third.at(1).unicode(), ushort(0x0438));
}

void TestMessageDialogs::about_window()
{
    widget_about about;
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(450, 200));
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("labelDeveloper")));
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("label_site")));
    QVERIFY(about.findChild<QLabel *>(QStringLiteral("label_support_mail")));
    // Any label may carry the version. The whole text is matched, so a new version or build stamp
    // has to be entered here as well.
    bool version_found = false;
    for (const QLabel *label : about.findChildren<QLabel *>())
        version_found |= label->text() == QStringLiteral("Версия: 4.4.1  Build: 11.12.2025 14:59");
    QVERIFY(version_found);

    about.show();
    // An ordinary key must leave the window open, which shows that it is Escape that closes it and
    // not just any key press.
    QTest::keyClick(&about, Qt::Key_A);
    QVERIFY(about.isVisible());
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
    // The window lives on the stack and is shown a second time, so closing it may only hide it,
    // not delete it.
    about.show();
    about.findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QVERIFY(!about.isVisible());
}

void TestMessageDialogs::boxes_go_to_a_window_that_stays_enabled()
{
    RefusedBoxes refused;
    Window w;
    w.main.show();
    // A page that an end disables never holds a box: the main window does.
    w.page->setEnabled(false);
    // The page is disabled and its box goes to the main window; a call without a parent ends there
    // too.
    QCOMPARE(MessageBoxes::safe_parent(w.page), &w.main);
    QCOMPARE(MessageBoxes::safe_parent(nullptr), &w.main);
    // A window of its own, shown and enabled, keeps its boxes.
    QWidget other;
    other.show();
    QCOMPARE(MessageBoxes::safe_parent(&other), &other);
    // While a modal window is up, every box goes over it.
    QDialog modal;
    // Modal but opened with show(), so it blocks input to the other windows without stopping the
    // test here.
    modal.setModal(true);
    modal.show();
    QCOMPARE(MessageBoxes::safe_parent(w.page), &modal);
    // The window that kept its own boxes a moment ago now yields to the modal one.
    QCOMPARE(MessageBoxes::safe_parent(&other), &modal);
    MessageBoxes::warning(w.page, QStringLiteral("Информация"), QStringLiteral("text"));
    // One empty entry: the warning was asked for from the disabled page, was recorded once and
    // could be answered.
    QCOMPARE(refusals(), QStringList{QString()});
    QVERIFY(refused.seen().isEmpty());
}

void TestMessageDialogs::a_box_no_person_could_answer_is_refused_data()
{
    // Serves twice: it selects the setup of the row and is the wording that the refusal message
    // must contain.
    QTest::addColumn<QString>("why");
    QTest::newRow("disabled parent") << "disabled";
    QTest::newRow("inside another box") << "another box";
}

void TestMessageDialogs::a_box_no_person_could_answer_is_refused()
{
    QFETCH(QString, why);
    RefusedBoxes refused;
    Window w;
    // In the first row the only window a parentless box can go to is disabled. In the other row
    // the window is fine, and the handler asks a second question while the first box is still up;
    // its check of the title keeps that second box from asking yet another.
    if (why == QLatin1String("disabled"))
        w.main.setEnabled(false);
    else
        MessageBoxes::set_box_handler([](const MessageBoxes::Record &box) {
            // A question asked while the first box is up cannot wait: no person could answer it.
            if (box.title == QLatin1String("first"))
                MessageBoxes::question(nullptr, QStringLiteral("second"), QStringLiteral("q"));
            return QMessageBox::NoButton;
        });
    MessageBoxes::information(nullptr, QStringLiteral("first"), QStringLiteral("text"));
    // Exactly one refusal in either row: the box itself when the window is disabled, or only the
    // inner question when the outer box is up.
    QCOMPARE(refused.seen().size(), 1);
    QVERIFY2(refused.seen().first().contains(why), qPrintable(refused.seen().first()));
}

void TestMessageDialogs::notices_wait_for_the_box_that_is_up()
{
    RefusedBoxes refused;
    Window w;
    bool told_inside = false;
    int panel_after = -1;
    // Runs while a box is up. For the question it queues a warning, a dialog and a callback; for
    // the boxes shown later the title does not match, so nothing more is queued.
    MessageBoxes::set_box_handler([&](const MessageBoxes::Record &box) {
        if (box.title == QLatin1String("question")) {
            // An end tells something while the question is up: it comes after the answer.
            const auto answer = MessageBoxes::warning(w.page, QStringLiteral("notice"), QStringLiteral("text"));
            // The warning returns Ok, not the Yes this handler gives, because it has not been
            // shown yet: it was answered at once and counted as the one box pending.
            told_inside = answer == QMessageBox::Ok && MessageBoxes::pending_count() == 1;
            MessageBoxes::tell(new Dialog_disconnect);
            // The connection panel opens after the boxes, not over them.
            MessageBoxes::after_boxes([&] { panel_after = MessageBoxes::shown().size(); });
        }
        return QMessageBox::Yes;
    });
    QCOMPARE(MessageBoxes::question(&w.main, QStringLiteral("question"), QStringLiteral("q")), QMessageBox::Yes);
    QVERIFY(told_inside);
    // Only the question is recorded when the call returns. The waiting boxes need the event loop,
    // which the next line runs until the count goes from 1 to 3.
    QCOMPARE(MessageBoxes::shown().size(), 1);
    QTRY_COMPARE(MessageBoxes::shown().size(), 3);
    QCOMPARE(MessageBoxes::shown().at(1).title, QStringLiteral("notice"));
    QCOMPARE(MessageBoxes::shown().at(2).title, QStringLiteral("Нет связи"));
    // The callback stored the number of records it saw. 3 means it ran after both the notice and
    // the dialog; run straight after the question, it would have stored 1.
    QCOMPARE(panel_after, 3);
    QCOMPARE(refusals(), (QStringList{QString(), QString(), QString()}));
    QCOMPARE(MessageBoxes::pending_count(), 0);
    QVERIFY(refused.seen().isEmpty());
}

void TestMessageDialogs::a_dialogs_own_box_opens_over_it()
{
    RefusedBoxes refused;
    Window w;
    NameDialog dialog;
    // The parent of the box is a field inside the running dialog. This is the counterpart of the
    // waiting notices: the box must neither be refused nor put off.
    MessageBoxes::set_dialog_handler([](QDialog *d) {
        // The dialog's own check of what was typed: shown over the dialog at once.
        MessageBoxes::critical(d->findChild<QLineEdit *>(), QStringLiteral("Ошибка"), QStringLiteral("empty"));
        d->reject();
    });
    QCOMPARE(MessageBoxes::exec(&dialog), int(QDialog::Rejected));
    // Both records are there without running the event loop, so the box did not wait. The dialog
    // is recorded before its handler runs, which puts the box at index 1.
    QCOMPARE(MessageBoxes::shown().size(), 2);
    QCOMPARE(MessageBoxes::shown().at(1).title, QStringLiteral("Ошибка"));
    QCOMPARE(refusals(), (QStringList{QString(), QString()}));
    QVERIFY(refused.seen().isEmpty());
}

} // namespace tst_message_dialogs

KESTOR_TEST_MAIN(tst_message_dialogs::TestMessageDialogs)
#include "tst_message_dialogs.moc"
