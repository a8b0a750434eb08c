#pragma once
// One road for every modal message box and modal dialog of the program. Interactive runs show the box and wait;
// in automatic mode (set by a test, or on a platform without a screen such as "offscreen") nothing blocks: the box
// is recorded and the preset answer is returned at once. File-name questions take the same road: a test answers
// them through a provider, and a test fills in and closes a dialog through a dialog handler.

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
    };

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
    // Boxes and dialogs met in automatic mode, oldest first.
    static QList<Record> shown();
    // Forgets the records, the answers, the file-name provider and the dialog handler; leaves the mode alone.
    static void clear();

private:
    static QString ask_file_name(QWidget *parent, const FileQuestion &question);
    static QMessageBox::StandardButton run(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button);
};
