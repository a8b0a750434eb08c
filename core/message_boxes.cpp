/*
 * Routes modal boxes, dialogs and file-name questions through one shared state object, which
 * tracks what is up and what still has to wait. Callers enter through run, exec, tell or
 * ask_file_name. These queue a notice or hold back a question while something else is up, and then
 * either open a real window or, in automatic mode, take the answer from a preset or a handler. An
 * OpenFrame on the stack marks each box or dialog as up, and the end of the outermost one starts
 * the queued notices from the event loop. The mutex covers the settings and records, while the
 * bookkeeping of open windows and notices belongs to the GUI thread.
 */
#include "core/message_boxes.h"

#include "core/core_log.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace {

// A box or dialog up at the moment: its window (none for a box answered in automatic mode).
struct OpenBox
{
    // Turns null by itself if the window is destroyed; the entry still counts as open until its
    // frame closes.
    QPointer<QWidget> window;
    // Identifies the entry for removal, since the window is null for some boxes and cannot serve
    // as a key.
    quint64 id;
};

struct SeamState
{
    // Guards the fields down to `unanswerable`. It is not recursive, so handlers are copied out
    // under it and called after it is released; a handler that calls shown() or clear() would
    // otherwise deadlock.
    QMutex mutex;
    bool forced_automatic = false;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    int dialog_result = QDialog::Accepted;
    QList<MessageBoxes::Record> shown;
    MessageBoxes::FileNameProvider file_name_provider;
    MessageBoxes::DialogHandler dialog_handler;
    MessageBoxes::BoxHandler box_handler;
    UnanswerableBoxHandler unanswerable = nullptr;
    // The rest is used on the GUI thread only.
    QPointer<QWidget> main_window;
    QList<OpenBox> open;                       // innermost last
    // Never less than open.size(): an answered box leaves `open` at once, but counts here until
    // its frame is destroyed.
    int loops = 0;                             // modal loops (or automatic answers) on the stack
    std::deque<std::function<void()>> pending; // notices waiting for their turn, oldest first
    // True from the moment a timer for run_pending is set until it fires, so several frames ending
    // in a row set one timer.
    bool pending_scheduled = false;
    quint64 next_open_id = 0;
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

// Picks an answer the box really offers. With the preset Ok and a Yes|No box without a default
// button, Ok is not offered, so the scan goes up the button bits and meets Yes (0x4000) before No
// (0x10000). Only a box with no standard button at all gets the preset back unchecked.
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

// The only button of a box that offers one; NoButton otherwise.
QMessageBox::StandardButton single_button(QMessageBox::StandardButtons buttons)
{
    QMessageBox::StandardButton found = QMessageBox::NoButton;
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (!buttons.testFlag(static_cast<QMessageBox::StandardButton>(bit)))
            continue;
        // A second button settles it: Yes|No finds Yes first, then No, and the box counts as a
        // question, not a notice.
        if (found != QMessageBox::NoButton)
            return QMessageBox::NoButton;
        found = static_cast<QMessageBox::StandardButton>(bit);
    }
    return found;
}

// Null has two meanings: nothing is up, or the innermost entry has no window (an automatic box, a
// file dialog, a destroyed window). Callers that must tell them apart also test `open`.
QWidget *top_open_window()
{
    const QList<OpenBox> &open = state().open;
    return open.isEmpty() ? nullptr : open.last().window.data();
}

// `given` belongs to the box or dialog on top: its own boxes open over it at once.
bool belongs_to_top(const QWidget *given)
{
    const QWidget *top = top_open_window();
    // The walk starts at `given` itself, so the top dialog and any widget inside it both match.
    // With no top window the loop does not run and nothing belongs.
    for (const QWidget *w = given; top && w; w = w->parentWidget()) {
        if (w == top)
            return true;
    }
    return false;
}

// Another box or dialog is up, or its loop has still to end: a notice waits for its turn.
bool must_wait(const QWidget *given)
{
    // Tests `loops` rather than `open`: between the answer and the return of exec() the box has
    // left `open`, yet its loop is still on the stack.
    return state().loops > 0 && !belongs_to_top(given);
}

void schedule_pending();

// One box or dialog up, for as long as it lives; close() when it is answered (before its loop ends).
class OpenFrame
{
public:
    explicit OpenFrame(QWidget *window) : id(++state().next_open_id)
    {
        state().open.append(OpenBox{window, id});
        ++state().loops;
    }
    ~OpenFrame()
    {
        // Covers the ways out that did not call close() before, such as a handler that returned or
        // a file dialog.
        close();
        --state().loops;
        // Only the outermost frame starts the queue. An inner one leaves it alone, because
        // run_pending would find `loops` above zero and show nothing.
        if (state().loops == 0 && !state().pending.empty())
            schedule_pending();
    }
    void close()
    {
        // Runs twice for an interactive box, from the finished signal and from the destructor; the
        // second call must change nothing.
        if (closed)
            return;
        closed = true;
        QList<OpenBox> &open = state().open;
        for (int i = 0; i < open.size(); ++i) {
            // Searched by id instead of dropping the last entry, since an outer dialog can finish
            // while a box above it is still up.
            if (open.at(i).id == id) {
                open.removeAt(i);
                break;
            }
        }
    }
    OpenFrame(const OpenFrame &) = delete;
    OpenFrame &operator=(const OpenFrame &) = delete;

private:
    quint64 id;
    bool closed = false;
};

// Why no person could answer a box parented to `parent` now; empty when one could.
QString unanswerable_reason(QWidget *parent)
{
    QWidget *top = top_open_window();
    // While anything is up, only the top window itself or a widget in it will do as parent. If the
    // top entry has no window, no parent passes.
    if (!state().open.isEmpty() && !(top && parent && (parent == top || parent->window() == top)))
        return QStringLiteral("another box or dialog of the program is up");
    QWidget *main = state().main_window;
    // A missing parent counts against the box only once a main window is set; a program or test
    // without one may show boxes without a parent.
    if (!parent)
        return main ? QStringLiteral("it has no parent window") : QString();
    if (!parent->isEnabled())
        return QStringLiteral("its parent \"%1\" is disabled").arg(parent->objectName());
    QWidget *window = parent->window();
    const bool on_top = window == top;
    // The top window is exempt from the visibility test because run_dialog hands a dialog to its
    // handler without showing it.
    if (main && window != main && !on_top && !window->isVisible())
        return QStringLiteral("its parent window \"%1\" is hidden").arg(window->windowTitle());
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && modal != window && !on_top)
        return QStringLiteral("it is under the modal window \"%1\"").arg(modal->windowTitle());
    return QString();
}

void report(const MessageBoxes::Record &box)
{
    UnanswerableBoxHandler handler = nullptr;
    {
        QMutexLocker lock(&state().mutex);
        handler = state().unanswerable;
    }
    // The three texts go into one arg() call, so a "%1" inside a title or text is not taken for a
    // placeholder.
    const QString what =
        QStringLiteral("No person could answer the box \"%1\" (%2): %3").arg(box.title, box.text, box.unanswerable);
    qCWarning(lcCore).noquote() << what;
    // The text is a temporary that lives until the handler returns; a handler that needs it longer
    // has to copy it.
    if (handler)
        handler(what.toLocal8Bit().constData());
}

// Records a box met in automatic mode; tells the handler when no person could have answered it. Returns the
// record's place for answered().
int record(const MessageBoxes::Record &box)
{
    int index = 0;
    {
        QMutexLocker lock(&state().mutex);
        // The size before the append is the index of the new record.
        index = state().shown.size();
        state().shown.append(box);
    }
    // Reported after the lock is released, since report() takes the same mutex.
    if (!box.unanswerable.isEmpty())
        report(box);
    return index;
}

// A box that stayed up while events ran (a handler answering it) is checked again as it is answered: its parent may
// have been disabled or covered meanwhile.
void answered(int index, QWidget *parent, bool parent_gone)
{
    const QString why =
        parent_gone ? QStringLiteral("its parent went away while it was up") : unanswerable_reason(parent);
    if (why.isEmpty())
        return;
    MessageBoxes::Record box;
    {
        QMutexLocker lock(&state().mutex);
        // The handler may have called clear(), which leaves the index past the end. A reason found
        // when the box opened is kept, and the box is not reported twice.
        if (index >= state().shown.size() || !state().shown.at(index).unanswerable.isEmpty())
            return;
        state().shown[index].unanswerable = QStringLiteral("as it was answered, ") + why;
        box = state().shown.at(index);
    }
    report(box);
}

QMessageBox::Icon icon_of(MessageBoxes::Kind kind)
{
    switch (kind) {
    case MessageBoxes::Kind::Information:
        return QMessageBox::Information;
    case MessageBoxes::Kind::Warning:
        return QMessageBox::Warning;
    case MessageBoxes::Kind::Critical:
        return QMessageBox::Critical;
    default:
        break;
    }
    // Question gets here through the default branch, as would Dialog and FileName, which have no
    // icon of their own.
    return QMessageBox::Question;
}

// Shows the notices that waited, one after the other, once no modal loop is on the stack any more.
void run_pending()
{
    // Reset before any notice runs, so that frames ending inside the loop below can set a new
    // timer.
    state().pending_scheduled = false;
    // Each notice blocks in its own modal loop. If a timer fires during that loop, the nested call
    // sees `loops` above zero and leaves the queue to the outer one.
    while (state().loops == 0 && !state().pending.empty()) {
        const std::function<void()> next = std::move(state().pending.front());
        // Taken off the queue before it runs, because the notice may add to the queue or clear it
        // while its box is up.
        state().pending.pop_front();
        next();
    }
}

void schedule_pending()
{
    // Without an application object there is no event loop to run the timer; the flag stays false,
    // so a later call can still schedule.
    if (state().pending_scheduled || !QCoreApplication::instance())
        return;
    state().pending_scheduled = true;
    // A zero timer fires only when control is back in an event loop, so the code that asked the
    // last box gets its answer before the next notice opens.
    QTimer::singleShot(0, QCoreApplication::instance(), &run_pending);
}

} // namespace

// Returns the previous handler so that a caller can put it back; null turns the reports off but
// keeps the log line and the record.
UnanswerableBoxHandler message_boxes_on_unanswerable(UnanswerableBoxHandler handler)
{
    QMutexLocker lock(&state().mutex);
    const UnanswerableBoxHandler before = state().unanswerable;
    state().unanswerable = handler;
    return before;
}

void MessageBoxes::after_boxes(std::function<void()> show)
{
    // A waiting notice also holds `show` back, even with no loop running, so that the order of
    // requests is kept.
    if (state().loops > 0 || !state().pending.empty()) {
        state().pending.push_back(std::move(show));
        // With no loop on the stack, no frame will end and start the queue, so it has to be
        // started here.
        if (state().loops == 0)
            schedule_pending();
        return;
    }
    show();
}

void MessageBoxes::set_main_window(QWidget *window)
{
    // Held through a QPointer: once the window is deleted, the state behaves as if none had been
    // set.
    state().main_window = window;
}

QWidget *MessageBoxes::safe_parent(QWidget *given)
{
    if (QWidget *top = top_open_window())
        return top;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *main = state().main_window;
    QWidget *window = given ? given->window() : nullptr;
    // The caller's window is passed over when it is hidden or disabled, since a box on it could
    // not be answered.
    if (window && window != main && window->isVisible() && window->isEnabled())
        return window;
    // The main window is returned without a check of its state. Without one, the caller's window
    // is used even if hidden, and the result is null if there is none either.
    return main ? main : window;
}

int MessageBoxes::open_count()
{
    return state().open.size();
}

int MessageBoxes::pending_count()
{
    return int(state().pending.size());
}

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
    // Asked on each call, so set_automatic(false) cannot bring up real windows on a platform
    // without a screen.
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
    state().box_handler = nullptr;
    // Notices still queued are dropped without being shown or recorded. The queue is not covered
    // by the mutex, so clear() belongs on the GUI thread. The handler for unanswerable boxes stays
    // set.
    state().pending.clear();
}

void MessageBoxes::set_box_handler(BoxHandler handler)
{
    QMutexLocker lock(&state().mutex);
    state().box_handler = std::move(handler);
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
    const QMessageBox::StandardButton only = single_button(buttons);
    // Holds in automatic mode too: a notice raised while a handler answers a box is queued, and
    // appears in shown() only after the event loop has run run_pending.
    if (only != QMessageBox::NoButton && must_wait(parent)) {
        // A notice asks nothing: it is shown after the box or dialog that is up, and its one button is the answer.
        qCDebug(lcCore) << "message box waits for the one that is up:" << title;
        // The parent may be deleted before the turn comes; the pointer is then null and
        // safe_parent picks another window.
        QPointer<QWidget> given(parent);
        state().pending.push_back([kind, given, title, text, buttons, default_button] {
            show_box(kind, given, title, text, buttons, default_button);
        });
        return only;
    }
    if (must_wait(parent))
        wait_for_turn(parent);
    return show_box(kind, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton MessageBoxes::show_box(Kind kind, QWidget *given, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button)
{
    // Chosen when the box opens, not when it was asked for, so a queued notice gets a window that
    // fits the situation at that moment.
    QWidget *parent = safe_parent(given);
    if (automatic()) {
        // The reason is worked out before the frame below opens, as the box must not count as an
        // obstacle to itself.
        const int index = record(Record{kind, title, text, unanswerable_reason(parent)});
        BoxHandler handler;
        QMessageBox::StandardButton preset = QMessageBox::Ok;
        {
            QMutexLocker lock(&state().mutex);
            handler = state().box_handler;
            preset = state().answer;
        }
        qCDebug(lcCore) << "message box answered automatically:" << title;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        if (handler) {
            // The box is up while the handler answers it; it runs unlocked, as events may show other boxes.
            QPointer<QWidget> alive(parent);
            {
                // The braces end the frame before answered() checks the parent again.
                OpenFrame frame(nullptr);
                answer = handler(Record{kind, title, text});
            }
            answered(index, alive, parent && !alive);
        }
        // A handler's answer counts only if the box offers that button; Cancel for a Yes|No box
        // falls back to the preset, the default or the first button.
        if (answer == QMessageBox::NoButton || !buttons.testFlag(answer))
            answer = pick_answer(preset, buttons, default_button);
        return answer;
    }
    QMessageBox box(icon_of(kind), title, text, buttons, parent);
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    // Declared after `box`, so it is destroyed first and never outlives the window it stands for.
    OpenFrame frame(&box);
    // Takes the box out of `open` as soon as it is answered, so code that runs before exec()
    // returns no longer sees it as up.
    const QMetaObject::Connection answered =
        QObject::connect(&box, &QDialog::finished, &box, [&frame] { frame.close(); });
    const int result = box.exec();
    // The lambda refers to `frame`, which dies before `box`; the connection has to go before
    // either does.
    QObject::disconnect(answered);
    // -1 is no button value, so it is given as Cancel, even for a box that offers no Cancel.
    if (result == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

void MessageBoxes::wait_for_turn(QWidget *given)
{
    // A question cannot be put off: it waits, events running, until the box or dialog that is up is answered. A
    // question asked while a box is being answered automatically is a fault of the program (the check says so).
    if (automatic())
        return;
    // Waits for `open` to empty, not for `loops` to reach zero: the loop of the box that is up
    // lies below this one on the stack and cannot return until this function does. Waiting for
    // `loops` would never end.
    while (!state().open.isEmpty() && !belongs_to_top(given)) {
        QEventLoop wait;
        // Wakes the loop every 50 ms to test the condition again; a box answered after 120 ms is
        // noticed at about 150 ms.
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

int MessageBoxes::exec(QDialog *dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (must_wait(dialog->parentWidget()))
        wait_for_turn(dialog->parentWidget());
    return run_dialog(dialog);
}

// Takes ownership, so the dialog must come from `new`, and the caller must not use it afterwards:
// it may be deleted before tell() returns.
void MessageBoxes::tell(QDialog *dialog)
{
    if (!dialog)
        return;
    QPointer<QDialog> owned(dialog);
    auto show = [owned] {
        // The dialog may have been deleted with its parent while it waited; there is then nothing
        // to show. The pointer is read again for the delete, for the same reason.
        if (!owned)
            return;
        run_dialog(owned);
        delete owned.data();
    };
    if (must_wait(dialog->parentWidget())) {
        qCDebug(lcCore) << "dialog waits for the box that is up:" << dialog->windowTitle();
        state().pending.push_back(show);
        return;
    }
    show();
}

int MessageBoxes::run_dialog(QDialog *dialog)
{
    QWidget *given = dialog->parentWidget();
    QWidget *parent = safe_parent(given);
    // safe_parent can return the dialog itself when it is already the modal window, and a widget
    // cannot be its own parent.
    if (parent == dialog)
        parent = given;
    if (automatic()) {
        QStringList texts;
        // Searches all levels below the dialog, so labels in nested widgets are recorded too.
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels)
            texts << label->text();
        const int index = record(
            Record{Kind::Dialog, dialog->windowTitle(), texts.join(QLatin1Char('\n')), unanswerable_reason(parent)});
        DialogHandler handler;
        int preset = QDialog::Accepted;
        {
            QMutexLocker lock(&state().mutex);
            handler = state().dialog_handler;
            preset = state().dialog_result;
        }
        qCDebug(lcCore) << "dialog answered automatically:" << dialog->windowTitle();
        // The preset is returned without opening a frame; the dialog itself is not touched.
        if (!handler)
            return preset;
        // The handler runs unlocked: closing the dialog may show another box.
        constexpr int still_open = -1;
        // Marks the dialog as unanswered: accept() changes the result to 1 and reject() to 0,
        // while an untouched -1 comes back as Rejected.
        dialog->setResult(still_open);
        QPointer<QWidget> alive(parent);
        {
            // Puts the dialog on top while the handler works, so a box parented to it opens at
            // once instead of waiting.
            OpenFrame frame(dialog);
            handler(dialog);
        }
        answered(index, alive, parent && !alive);
        return dialog->result() == still_open ? int(QDialog::Rejected) : dialog->result();
    }
    // The dialog opens over a window that stays enabled while it is up; it goes back to its own parent after.
    QPointer<QDialog> alive(dialog);
    QPointer<QWidget> own_parent(given);
    const bool moved = parent && parent != given;
    // Saved because setParent() without flags would turn the dialog into a plain child widget
    // inside the new parent.
    const Qt::WindowFlags flags = dialog->windowFlags();
    if (moved)
        dialog->setParent(parent, flags);
    int result = QDialog::Rejected;
    {
        OpenFrame frame(dialog);
        const QMetaObject::Connection answered =
            QObject::connect(dialog, &QDialog::finished, dialog, [&frame] { frame.close(); });
        result = dialog->exec();
        QObject::disconnect(answered);
    }
    // The old parent is restored only if the dialog survived and that parent still exists, or
    // there was none to begin with. If the parent was deleted meanwhile, the dialog stays with its
    // new one, which keeps an owner for it.
    if (alive && moved && (own_parent || !given))
        dialog->setParent(own_parent, flags);
    return result;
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
        // Called without the lock, which is taken again only to add the record. No frame is opened
        // and no check for an unanswerable box is made for file names.
        const QString answer = provider ? provider(question) : QString();
        QMutexLocker lock(&state().mutex);
        state().shown.append(Record{Kind::FileName, question.caption, answer});
        qCDebug(lcCore) << "file name asked automatically:" << question.caption;
        return answer;
    }
    if (must_wait(parent))
        wait_for_turn(parent);
    QWidget *window = safe_parent(parent);
    // The static QFileDialog calls give no widget to track, so the entry has no window. Notices
    // raised meanwhile wait, whatever their parent, until the function returns and the frame ends.
    OpenFrame frame(nullptr);
    switch (question.kind) {
    case FileKind::Open:
        return QFileDialog::getOpenFileName(window, question.caption, question.dir, question.filter);
    case FileKind::Save:
        return QFileDialog::getSaveFileName(window, question.caption, question.dir, question.filter);
    case FileKind::Directory:
        break;
    }
    return QFileDialog::getExistingDirectory(window, question.caption, question.dir, QFileDialog::ShowDirsOnly);
}
