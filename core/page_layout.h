#pragma once
// How the main window's pages and windows take their place on the screen: pages scroll when the window is smaller
// than they are, and windows of their own open over the main window instead of in a corner of the screen.

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWidget;

// Puts the page into a frameless scroll area that follows the page's minimum size, so that every part of the page
// can be scrolled into view in a small window.
QScrollArea *scrollable_page(QWidget *page);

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
