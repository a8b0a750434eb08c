#pragma once
// One road for every modal message box and modal dialog of the program. Interactive runs show the box and wait;
// in automatic mode (set by a test, or on a platform without a screen such as "offscreen") nothing blocks: the box
// is recorded and the preset answer is returned at once.

#include <QList>
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

class MessageBoxes
{
public:
    enum class Kind { Information, Warning, Critical, Question, Dialog };

    struct Record
    {
        Kind kind;
        QString title;
        QString text; // for a dialog: the texts of its labels joined by new lines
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

    // Automatic mode: on while set by set_automatic(true) or while the platform has no screen.
    static void set_automatic(bool on);
    static bool automatic();
    // Answer given to the next boxes in automatic mode (QMessageBox::Ok at start; for a question the answer is used
    // when it is one of the box's buttons, otherwise the default button, otherwise the first button offered).
    static void set_answer(QMessageBox::StandardButton answer);
    // Result returned by exec() in automatic mode (QDialog::Accepted at start).
    static void set_dialog_result(int result);
    // Boxes and dialogs met in automatic mode, oldest first.
    static QList<Record> shown();
    // Forgets the records and restores the answers; leaves the mode alone.
    static void clear();

private:
    static QMessageBox::StandardButton run(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton default_button);
};
