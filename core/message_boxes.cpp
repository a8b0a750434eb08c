#include "core/message_boxes.h"

#include "core/core_log.h"

#include <QDialog>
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
        QMutexLocker lock(&state().mutex);
        state().shown.append(Record{Kind::Dialog, dialog->windowTitle(), texts.join(QLatin1Char('\n'))});
        qCDebug(lcCore) << "dialog answered automatically:" << dialog->windowTitle();
        return state().dialog_result;
    }
    return dialog->exec();
}
