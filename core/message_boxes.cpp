#include "core/message_boxes.h"

#include "core/core_log.h"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct SeamState
{
    QMutex mutex;
    bool forced_automatic = false;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    int dialog_result = QDialog::Accepted;
    QList<MessageBoxes::Record> shown;
    MessageBoxes::FileNameProvider file_name_provider;
    MessageBoxes::DialogHandler dialog_handler;
};

SeamState &state()
{
    static SeamState s;
    return s;
}

bool headless_platform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QMessageBox::StandardButton pick_answer(QMessageBox::StandardButton preset, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button)
{
    if (buttons.testFlag(preset))
        return preset;
    if (default_button != QMessageBox::NoButton && buttons.testFlag(default_button))
        return default_button;
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit)))
            return static_cast<QMessageBox::StandardButton>(bit);
    }
    return preset;
}

} // namespace

void MessageBoxes::set_automatic(bool on)
{
    QMutexLocker lock(&state().mutex);
    state().forced_automatic = on;
}

bool MessageBoxes::automatic()
{
    {
        QMutexLocker lock(&state().mutex);
        if (state().forced_automatic)
            return true;
    }
    return headless_platform();
}

void MessageBoxes::set_answer(QMessageBox::StandardButton answer)
{
    QMutexLocker lock(&state().mutex);
    state().answer = answer;
}

void MessageBoxes::set_dialog_result(int result)
{
    QMutexLocker lock(&state().mutex);
    state().dialog_result = result;
}

QList<MessageBoxes::Record> MessageBoxes::shown()
{
    QMutexLocker lock(&state().mutex);
    return state().shown;
}

void MessageBoxes::clear()
{
    QMutexLocker lock(&state().mutex);
    state().shown.clear();
    state().answer = QMessageBox::Ok;
    state().dialog_result = QDialog::Accepted;
    state().file_name_provider = nullptr;
    state().dialog_handler = nullptr;
}

void MessageBoxes::set_file_name_provider(FileNameProvider provider)
{
    QMutexLocker lock(&state().mutex);
    state().file_name_provider = std::move(provider);
}

void MessageBoxes::set_dialog_handler(DialogHandler handler)
{
    QMutexLocker lock(&state().mutex);
    state().dialog_handler = std::move(handler);
}

QMessageBox::StandardButton MessageBoxes::information(QWidget *parent, const QString &title, const QString &text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton default_button)
{
    return run(Kind::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton MessageBoxes::warning(QWidget *parent, const QString &title, const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton default_button)
{
    return run(Kind::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton MessageBoxes::critical(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button)
{
    return run(Kind::Critical, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton MessageBoxes::question(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button)
{
    return run(Kind::Question, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton MessageBoxes::run(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button)
{
    if (automatic()) {
        QMutexLocker lock(&state().mutex);
        state().shown.append(Record{kind, title, text});
        const QMessageBox::StandardButton answer = pick_answer(state().answer, buttons, default_button);
        qCDebug(lcCore) << "message box answered automatically:" << title;
        return answer;
    }
    switch (kind) {
    case Kind::Information:
        return QMessageBox::information(parent, title, text, buttons, default_button);
    case Kind::Warning:
        return QMessageBox::warning(parent, title, text, buttons, default_button);
    case Kind::Critical:
        return QMessageBox::critical(parent, title, text, buttons, default_button);
    case Kind::Question:
    case Kind::Dialog:
    case Kind::FileName:
        break;
    }
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

int MessageBoxes::exec(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (automatic()) {
        QStringList texts;
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels)
            texts << label->text();
        DialogHandler handler;
        int preset = QDialog::Accepted;
        {
            QMutexLocker lock(&state().mutex);
            state().shown.append(Record{Kind::Dialog, dialog->windowTitle(), texts.join(QLatin1Char('\n'))});
            handler = state().dialog_handler;
            preset = state().dialog_result;
        }
        qCDebug(lcCore) << "dialog answered automatically:" << dialog->windowTitle();
        if (!handler)
            return preset;
        // The handler runs unlocked: closing the dialog may show another box.
        constexpr int still_open = -1;
        dialog->setResult(still_open);
        handler(dialog);
        return dialog->result() == still_open ? int(QDialog::Rejected) : dialog->result();
    }
    return dialog->exec();
}

QString MessageBoxes::open_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return ask_file_name(parent, FileQuestion{FileKind::Open, caption, dir, filter});
}

QString MessageBoxes::save_file_name(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return ask_file_name(parent, FileQuestion{FileKind::Save, caption, dir, filter});
}

QString MessageBoxes::existing_directory(QWidget *parent, const QString &caption, const QString &dir)
{
    return ask_file_name(parent, FileQuestion{FileKind::Directory, caption, dir, QString()});
}

QString MessageBoxes::ask_file_name(QWidget *parent, const FileQuestion &question)
{
    if (automatic()) {
        FileNameProvider provider;
        {
            QMutexLocker lock(&state().mutex);
            provider = state().file_name_provider;
        }
        const QString answer = provider ? provider(question) : QString();
        QMutexLocker lock(&state().mutex);
        state().shown.append(Record{Kind::FileName, question.caption, answer});
        qCDebug(lcCore) << "file name asked automatically:" << question.caption;
        return answer;
    }
    switch (question.kind) {
    case FileKind::Open:
        return QFileDialog::getOpenFileName(parent, question.caption, question.dir, question.filter);
    case FileKind::Save:
        return QFileDialog::getSaveFileName(parent, question.caption, question.dir, question.filter);
    case FileKind::Directory:
        break;
    }
    return QFileDialog::getExistingDirectory(parent, question.caption, question.dir, QFileDialog::ShowDirsOnly);
}
