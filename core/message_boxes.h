#pragma once
// One road for every modal message box and modal dialog of the program. Interactive runs show the box and wait;
// in automatic mode (set by a test, or on a platform without a screen such as "offscreen") nothing blocks: the box
// is recorded and the preset answer is returned at once. File-name questions take the same road: a test answers
// them through a provider, and a test fills in and closes a dialog through a dialog handler.
//
// A box is a conversation with the engineer, so whatever parent a caller gives, the box goes to a window that stays
// enabled while it is up: the modal window on top (a dialog, the connection panel), else the caller's own window
// when it is shown and enabled, else the main window. Pages are never parents: an end of the link disables them,
// and a disabled widget disables its child windows with it. One modal loop runs at a time: a notice (a box with a
// single button, or a dialog given to tell()) that comes while another box or dialog is up is shown once that one
// is answered and its loop has ended. Only a box of the dialog on top itself opens over it at once.
// In automatic mode every box is checked as a person would meet it; one that no person could answer is recorded
// with the reason and reported to the handler set by message_boxes_on_unanswerable() (the tests fail on it).

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

class MessageBoxes
{
public:
    enum class Kind
    {
        Information,
        Warning,
        Critical,
        Question,
        Dialog,
        FileName
    };

    enum class FileKind
    {
        Open,
        Save,
        Directory
    };

    // One question for a file or folder name, as a provider sees it.
    struct FileQuestion
    {
        FileKind kind;
        QString caption;
        QString dir;
        QString filter;
    };
    using FileNameProvider = std::function<QString(const FileQuestion &)>;
    // Fills in a dialog and closes it as a user would (accept(), reject(), done() or a button click).
    using DialogHandler = std::function<void(QDialog *)>;

    struct Record
    {
        Kind kind;
        QString title;
        QString text; // for a dialog: the texts of its labels joined by new lines; for a file name: the answer
        QString unanswerable = QString(); // why no person could have answered the box; empty when one could
    };
    // Answers a box in automatic mode while it is up; events may run meanwhile, as while a person reads the box.
    // NoButton leaves the answer to the preset of set_answer().
    using BoxHandler = std::function<QMessageBox::StandardButton(const Record &)>;

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton default_button = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes |
                                                                                       QMessageBox::No,
                                                QMessageBox::StandardButton default_button = QMessageBox::NoButton);

    // Runs a dialog modally and returns its result (QDialog::exec in interactive mode).
    static int exec(QDialog *dialog);
    // Shows a dialog that only tells something (one button, no result wanted) and deletes it once it is closed: at
    // once when no other box or dialog is up, else after it.
    static void tell(QDialog *dialog);

    // Runs `show` (showing a modal window that is no box, such as the connection panel) at once when no box or dialog
    // is up, else after the boxes and dialogs that are up or waiting: a modal window shown over a box would leave the
    // box under it.
    static void after_boxes(std::function<void()> show);

    // The window a box falls back to when its caller's window cannot hold it; set by the main window.
    static void set_main_window(QWidget *window);
    // The window a box asked for by `given` is parented to (see above).
    static QWidget *safe_parent(QWidget *given);
    // Boxes and dialogs up at the moment (shown, or being answered in automatic mode).
    static int open_count();
    // Notices waiting for the box or dialog that is up.
    static int pending_count();

    // The name of a file to open, of a file to save and of an existing folder; empty when the user cancels.
    static QString open_file_name(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                  const QString &filter = QString());
    static QString save_file_name(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                  const QString &filter = QString());
    static QString existing_directory(QWidget *parent, const QString &caption, const QString &dir = QString());

    // Automatic mode: on while set by set_automatic(true) or while the platform has no screen.
    static void set_automatic(bool on);
    static bool automatic();
    // Answer given to the next boxes in automatic mode (QMessageBox::Ok at start; for a question the answer is used
    // when it is one of the box's buttons, otherwise the default button, otherwise the first button offered).
    static void set_answer(QMessageBox::StandardButton answer);
    // Result returned by exec() in automatic mode (QDialog::Accepted at start).
    static void set_dialog_result(int result);
    // Answers file-name questions in automatic mode; without a provider every question is cancelled (empty name).
    static void set_file_name_provider(FileNameProvider provider);
    // Called by exec() in automatic mode before it returns: the handler fills the dialog in and closes it, and exec()
    // returns the result it closed with; a dialog the handler leaves open counts as rejected. Without a handler exec()
    // returns the preset result of set_dialog_result().
    //   MessageBoxes::set_dialog_handler([](QDialog *d) { d->findChild<QLineEdit *>()->setText("1"); d->accept(); });
    static void set_dialog_handler(DialogHandler handler);
    // Answers the message boxes in automatic mode (see BoxHandler); cleared by clear().
    static void set_box_handler(BoxHandler handler);
    // Boxes and dialogs met in automatic mode, oldest first.
    static QList<Record> shown();
    // Forgets the records, the answers, the file-name provider and the box and dialog handlers; leaves the mode
    // and the main window alone.
    static void clear();

private:
    static QString ask_file_name(QWidget *parent, const FileQuestion &question);
    static QMessageBox::StandardButton run(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button);
    static QMessageBox::StandardButton show_box(Kind kind, QWidget *given, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button);
    static int run_dialog(QDialog *dialog);
    static void wait_for_turn(QWidget *given);
};

// Sets the function told about every box no person could have answered (automatic mode), with a line naming the
// box and the reason; returns the one set before. The test programs set it to fail the running test.
using UnanswerableBoxHandler = void (*)(const char *what);
UnanswerableBoxHandler message_boxes_on_unanswerable(UnanswerableBoxHandler handler);
