#pragma once
// How the main window's pages and windows take their place on the screen: pages scroll when the window is smaller
// than they are, a page stays where it is while its buttons are disabled during an exchange, the mouse wheel over a
// page scrolls the page rather than the value boxes under the pointer, and windows of their own open over the main
// window instead of in a corner of the screen.

#include <QObject>
#include <QPointer>
#include <QScrollArea>

class QLineEdit;
class QStackedWidget;
class QWidget;

// The scroll area of a page. It shows the focused widget when the focus moves by the keyboard, but keeps its place
// when the focus leaves a widget because that widget was disabled (a "Считать" or "Записать" button during the
// exchange it started): the page does not move under the pointer.
class PageScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit PageScrollArea(QWidget *parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
};

// Puts the page into a frameless scroll area that follows the page's minimum size, so that every part of the page
// can be scrolled into view in a small window. The area is made a child of `parent`: given the widget that will hold
// it, the page moves only within that widget's window and keeps the font it was built with, so none of its widgets
// is walked again.
QScrollArea *scrollable_page(QWidget *page, QWidget *parent = nullptr);

// Lets the stack take the size of the page it shows, so that a short or narrow page is not stretched to the
// tallest or widest page of the stack (and scrolled over empty space). Called once the pages are in the stack.
void follow_current_page(QStackedWidget *stack);

// Keeps the field at least as wide as its whole text, now and whenever the text changes, starting from `minimum`:
// for read-only fields whose caption or value is to be read whole.
void fit_to_text(QLineEdit *field, int minimum = 0);

// The value editors of the pages (spin boxes, date and time editors, combo boxes, sliders) take the mouse wheel only
// while they have the focus; over an editor without the focus the wheel scrolls the page around it, so that rolling
// the wheel down a long form changes no value that a later "Записать" would send to the meter. Such editors inside a
// scroll area also no longer take the focus from the wheel. Watches the whole application; ends with its owner.
class PageWheelFilter : public QObject
{
    Q_OBJECT
public:
    explicit PageWheelFilter(QObject *owner);
    ~PageWheelFilter() override;

    // Whether the wheel over this widget is kept from it while it has no focus.
    static bool guarded(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Centres every window of its own that has no parent (dialogs, message boxes, the connection panel, the settings
// window) over the anchor window when it is shown, or on the screen while the anchor is hidden; the window is kept
// inside the screen's available area when it fits there.
class WindowPlacement : public QObject
{
    Q_OBJECT
public:
    // Watches the whole application for windows being shown; ends with the anchor.
    explicit WindowPlacement(QWidget *anchor);
    ~WindowPlacement() override;

    // Moves the window to its place over the anchor.
    void place(QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> anchor;
};
