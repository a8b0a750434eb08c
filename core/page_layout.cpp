#include "core/page_layout.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

QScrollArea *scrollable_page(QWidget *page)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("scroll_") + page->objectName());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

WindowPlacement::WindowPlacement(QWidget *anchor_) : QObject(anchor_), anchor(anchor_)
{
    qApp->installEventFilter(this);
}

WindowPlacement::~WindowPlacement()
{
    qApp->removeEventFilter(this);
}

void WindowPlacement::place(QWidget *window) const
{
    QRect area;
    if (anchor && anchor->isVisible())
        area = anchor->frameGeometry();
    QScreen *screen = anchor && anchor->isVisible() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (!area.isValid())
        area = available;
    if (!area.isValid())
        return;
    QRect target(QPoint(), window->frameGeometry().size());
    target.moveCenter(area.center());
    if (available.isValid() && target.width() <= available.width() && target.height() <= available.height()) {
        target.moveLeft(qBound(available.left(), target.left(), available.right() - target.width() + 1));
        target.moveTop(qBound(available.top(), target.top(), available.bottom() - target.height() + 1));
    }
    window->move(target.topLeft());
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    const Qt::WindowType type = window->windowType();
    if (window == anchor || !window->isWindow() || window->parentWidget() || (type != Qt::Window && type != Qt::Dialog))
        return false;
    place(window);
    return false;
}
