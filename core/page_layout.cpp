/*
 * Places windows and pages, and steers focus, wheel and field widths through Qt's events.
 * WindowPlacement and PageWheelFilter are filters on the whole application, so they see the events
 * of unrelated widgets too and must let those through by returning false; TextFit watches a single
 * field. The QApplication has to exist before either application filter is built and until it is
 * destroyed. The wheel filter uses enclosing_scroll_area twice: to decide which editors it guards,
 * and to find the areas that scroll in their place.
 */
#include "core/page_layout.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>

PageScrollArea::PageScrollArea(QWidget *parent) : QScrollArea(parent) {}

bool PageScrollArea::focusNextPrevChild(bool next)
{
    // A focused widget that is disabled hands the focus on through here; QScrollArea would then scroll the next
    // widget into view.
    const QWidget *from = window()->focusWidget();
    // Only a disabled widget inside this area takes the path below; Tab from an enabled one keeps
    // the usual scrolling into view.
    if (!from || from->isEnabled() || !isAncestorOf(from))
        return QScrollArea::focusNextPrevChild(next);
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    // Calling QWidget's version skips the one of QScrollArea, which brings the next widget into
    // view. The bars are then put back in case the focus change moved them on its way.
    const bool moved = QWidget::focusNextPrevChild(next);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    return moved;
}

QScrollArea *scrollable_page(QWidget *page, QWidget *parent)
{
    auto *area = new PageScrollArea(parent);
    // The name is read once, so the page needs its object name before this call.
    area->setObjectName(QStringLiteral("scroll_") + page->objectName());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    // From here on the area owns the page and deletes it along with itself.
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
    // With neither a visible anchor nor a screen the window stays where it is.
    if (!area.isValid())
        return;
    QRect target(QPoint(), window->frameGeometry().size());
    target.moveCenter(area.center());
    // qBound needs a lower limit not above the upper one, so only a window that fits is clamped; a
    // larger one stays centred and may run over the edges. QRect::right() is left + width - 1,
    // hence the + 1: on a screen from 0 to 1919 a window 400 wide gets a left edge of at most 1520
    // and ends at 1919.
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
    // Popups, tool tips and tool windows have window types of their own and stay where they open.
    if (window == anchor || !window->isWindow() || window->parentWidget() || (type != Qt::Window && type != Qt::Dialog))
        return false;
    // Qt sends Show just before it shows the window, so the move is not seen as a jump. A window
    // hidden and shown again is placed again.
    place(window);
    return false;
}

void follow_current_page(QStackedWidget *stack)
{
    static const char policy_property[] = "kestor_page_size_policy";
    auto follow = [stack] {
        for (int i = 0; i < stack->count(); ++i) {
            QWidget *page = stack->widget(i);
            // The page's own policy is recorded the first time the page is seen, because later
            // passes may find the Ignored set below in its place. A policy given to the page
            // afterwards is overwritten by the recorded one.
            if (!page->property(policy_property).isValid())
                page->setProperty(policy_property, QVariant::fromValue(page->sizePolicy()));
            const QSizePolicy own = page->property(policy_property).value<QSizePolicy>();
            // The stack's layout leaves out the size hints of a page whose policy is Ignored, so
            // only those of the current page count.
            page->setSizePolicy(i == stack->currentIndex() ? own
                                                           : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
        }
        stack->updateGeometry();
    };
    QObject::connect(stack, &QStackedWidget::currentChanged, stack, follow);
    QObject::connect(stack, &QStackedWidget::widgetRemoved, stack, follow);
    // The signals report later changes only, so the pages already in the stack are handled here.
    follow();
}

namespace {

// Sets the field's minimum width from its text whenever the text, the font or the style changes.
class TextFit : public QObject
{
public:
    TextFit(QLineEdit *field_, int minimum_) : QObject(field_), field(field_), minimum(minimum_)
    {
        field->installEventFilter(this);
        // textChanged also reports text set by setText, which textEdited would not.
        connect(field, &QLineEdit::textChanged, this, &TextFit::fit);
        fit();
    }

    void fit()
    {
        // The text, its margins, the frame and the line edit's own inner margin on both sides.
        const QMargins margins = field->textMargins();
        const int frame =
            field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field) : 0;
        // For example, a text 80 wide with no margins and a frame of 2 needs 80 + 4 + 6 = 90: a
        // minimum of 60 gives 90, a minimum of 120 stays 120. A shorter text lets the width go
        // down again, as far as minimum.
        const int needed =
            field->fontMetrics().horizontalAdvance(field->text()) + margins.left() + margins.right() + 2 * frame + 6;
        field->setMinimumWidth(qMax(minimum, needed));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // A style may settle the font only at Polish, after the constructor has measured the text,
        // so the width is worked out again.
        if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish)
            fit();
        return false;
    }

private:
    QLineEdit *field;
    int minimum;
};

} // namespace

void fit_to_text(QLineEdit *field, int minimum)
{
    // No pointer is kept: the field is the parent and deletes the object.
    new TextFit(field, minimum);
}

namespace {

QAbstractScrollArea *enclosing_scroll_area(const QWidget *widget)
{
    // The search starts at the parent, so an area passed in yields the next one around it, which
    // is how eventFilter climbs outwards. It ends at the window, so a dialog opened from a page
    // does not count as lying in that page's area.
    for (QWidget *p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (p->isWindow())
            return nullptr;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(p))
            return area;
    }
    return nullptr;
}

} // namespace

PageWheelFilter::PageWheelFilter(QObject *owner) : QObject(owner)
{
    qApp->installEventFilter(this);
}

PageWheelFilter::~PageWheelFilter()
{
    qApp->removeEventFilter(this);
}

bool PageWheelFilter::guarded(const QWidget *widget)
{
    // A scroll bar is a QAbstractSlider too and has to be left out, or the wheel over it would go
    // to the viewport instead. Date and time editors are covered as QAbstractSpinBox.
    if (!qobject_cast<const QAbstractSpinBox *>(widget) && !qobject_cast<const QComboBox *>(widget) &&
        !(qobject_cast<const QAbstractSlider *>(widget) && !qobject_cast<const QScrollBar *>(widget)))
        return false;
    return enclosing_scroll_area(widget) != nullptr;
}

bool PageWheelFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return false;
    if (event->type() == QEvent::Show) {
        // The wheel gives the focus before any filter sees it: an editor of a page takes it by click and Tab only.
        // Shown, the editor is in its place on the page.
        auto *widget = static_cast<QWidget *>(watched);
        // WheelFocus contains the bits of StrongFocus, so the result is compared with the whole
        // value; a mere non-zero test would be true for StrongFocus as well.
        if ((widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus && guarded(widget))
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    auto *editor = static_cast<QWidget *>(watched);
    if (editor->hasFocus() || !guarded(editor))
        return false;
    // The scroll areas around the editor take the wheel, the innermost first, as they would over an empty spot.
    auto *wheel = static_cast<QWheelEvent *>(event);
    for (QAbstractScrollArea *area = enclosing_scroll_area(editor); area; area = enclosing_scroll_area(area)) {
        QWidget *viewport = area->viewport();
        // The event's own position is relative to the editor, so each viewport gets one worked out
        // from the global position.
        const QPointF position = viewport->mapFromGlobal(wheel->globalPosition().toPoint());
        QWheelEvent passed(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                           wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &passed);
        // An area already scrolled to its end leaves the wheel unaccepted, and the next one
        // outwards gets its turn.
        if (passed.isAccepted())
            break;
    }
    // Returning true keeps the wheel from the editor; accepting it keeps Qt from offering it to
    // the editor's parents, which would scroll a second time. Both happen even when no area could
    // scroll.
    wheel->accept();
    return true;
}
