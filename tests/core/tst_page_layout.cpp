// A page in its scroll area as an engineer uses it: the mouse wheel rolled down a long form scrolls the form and
// changes none of the values it passes over, a value box takes the wheel only once it was clicked or tabbed into,
// and a button disabled for the exchange it started leaves the page where it was.

#include "core/page_layout.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include <functional>
#include <memory>

namespace tst_page_layout {

namespace {

// A long form in a page scroll area: a line edit at the top, the editor under test in the middle, a button and a
// last field far below; the window is small, so the form scrolls.
struct Form
{
    QWidget window;
    QScrollArea *area = nullptr;
    QLineEdit *top = nullptr;
    QWidget *editor = nullptr;
    QPushButton *button = nullptr;
    QLineEdit *bottom = nullptr;

    explicit Form(QWidget *editor_) : editor(editor_)
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("form"));
        auto *v = new QVBoxLayout(page);
        top = new QLineEdit(page);
        v->addWidget(top);
        v->addSpacing(300);
        v->addWidget(editor);
        v->addSpacing(300);
        button = new QPushButton(QStringLiteral("Записать"), page);
        v->addWidget(button);
        v->addSpacing(1500);
        bottom = new QLineEdit(page);
        v->addWidget(bottom);
        area = scrollable_page(page);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(area);
        window.resize(400, 400);
    }

    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

// Counts the font changes a widget is told of.
class FontChangeCounter : public QObject
{
public:
    explicit FontChangeCounter(int *count_) : count(count_) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            ++*count;
        return false;
    }

private:
    int *count;
};

// A wheel notch over the middle of the widget, rolled towards the user (down the page, down a value).
void roll_down(QWidget *widget)
{
    const QPointF local(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent wheel(local, widget->mapToGlobal(local.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

using EditorMaker = std::function<QWidget *()>;
using ValueOf = std::function<QVariant(QWidget *)>;

} // namespace

} // namespace tst_page_layout
Q_DECLARE_METATYPE(tst_page_layout::EditorMaker)
Q_DECLARE_METATYPE(tst_page_layout::ValueOf)
namespace tst_page_layout {

class TestPageLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QObject> owner;

    static void editors()
    {
        QTest::addColumn<EditorMaker>("make");
        QTest::addColumn<ValueOf>("value");
        QTest::newRow("spin box") << EditorMaker([] {
            auto *box = new QSpinBox;
            box->setRange(0, 100);
            box->setValue(60);
            return box;
        }) << ValueOf([](QWidget *w) { return QVariant(static_cast<QSpinBox *>(w)->value()); });
        QTest::newRow("combo box") << EditorMaker([] {
            auto *box = new QComboBox;
            box->addItems({QStringLiteral("Включить"), QStringLiteral("Выключить"), QStringLiteral("Сейчас")});
            box->setCurrentIndex(1);
            return box;
        }) << ValueOf([](QWidget *w) { return QVariant(static_cast<QComboBox *>(w)->currentIndex()); });
        QTest::newRow("date and time") << EditorMaker([] {
            auto *edit = new QDateTimeEdit(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
            return edit;
        }) << ValueOf([](QWidget *w) { return QVariant(static_cast<QDateTimeEdit *>(w)->dateTime()); });
        QTest::newRow("slider") << EditorMaker([] {
            auto *slider = new QSlider(Qt::Horizontal);
            slider->setRange(0, 10);
            slider->setValue(5);
            return slider;
        }) << ValueOf([](QWidget *w) { return QVariant(static_cast<QSlider *>(w)->value()); });
    }

private slots:
    void init()
    {
        owner = std::make_unique<QObject>();
        new PageWheelFilter(owner.get());
    }
    void cleanup() { owner.reset(); }

    // Over an editor without the focus the wheel scrolls the page and leaves the value as it was; the wheel gives
    // such an editor no focus either.
    void wheelOverAnEditorWithoutFocusScrollsThePage_data() { editors(); }
    void wheelOverAnEditorWithoutFocusScrollsThePage()
    {
        QFETCH(EditorMaker, make);
        QFETCH(ValueOf, value);
        Form form(make());
        QVERIFY(form.show());
        form.top->setFocus();
        QVERIFY(form.top->hasFocus());
        QCOMPARE(form.area->verticalScrollBar()->value(), 0);
        QVERIFY(form.area->verticalScrollBar()->maximum() > 0);
        const QVariant before = value(form.editor);

        roll_down(form.editor);
        QCOMPARE(value(form.editor), before);
        QVERIFY(form.area->verticalScrollBar()->value() > 0);
        QVERIFY(!form.editor->hasFocus());

        // Rolled on, the page goes on scrolling.
        const int scrolled = form.area->verticalScrollBar()->value();
        roll_down(form.editor);
        QCOMPARE(value(form.editor), before);
        QVERIFY(form.area->verticalScrollBar()->value() > scrolled);
        QVERIFY((form.editor->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
    }

    // An editor the user clicked or tabbed into takes the wheel; the page stays.
    void wheelOverTheFocusedEditorChangesItsValue_data() { editors(); }
    void wheelOverTheFocusedEditorChangesItsValue()
    {
        QFETCH(EditorMaker, make);
        QFETCH(ValueOf, value);
        Form form(make());
        QVERIFY(form.show());
        form.editor->setFocus(Qt::TabFocusReason);
        QVERIFY(form.editor->hasFocus());
        const int scrolled = form.area->verticalScrollBar()->value();
        const QVariant before = value(form.editor);

        roll_down(form.editor);
        QVERIFY(value(form.editor) != before);
        QCOMPARE(form.area->verticalScrollBar()->value(), scrolled);
    }

    // Nested scroll areas: the inner one scrolls first; at its end the wheel goes on to the outer one.
    void wheelPassesToTheOuterPageAtTheEndOfTheInner()
    {
        auto *box = new QSpinBox;
        box->setRange(0, 100);
        box->setValue(60);
        auto *inner_page = new QWidget;
        auto *v = new QVBoxLayout(inner_page);
        v->addWidget(box);
        v->addSpacing(150);
        QScrollArea *inner = scrollable_page(inner_page);
        inner->setMinimumHeight(100);
        inner->setMaximumHeight(100);
        auto *outer_page = new QWidget;
        auto *ov = new QVBoxLayout(outer_page);
        ov->addWidget(inner);
        ov->addSpacing(1500);
        QScrollArea *outer = scrollable_page(outer_page);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(outer);
        window.resize(300, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(inner->verticalScrollBar()->maximum() > 0);

        for (int notch = 0; notch < 10 && inner->verticalScrollBar()->value() < inner->verticalScrollBar()->maximum();
             ++notch)
            roll_down(box);
        QCOMPARE(inner->verticalScrollBar()->value(), inner->verticalScrollBar()->maximum());
        QCOMPARE(outer->verticalScrollBar()->value(), 0);
        roll_down(box);
        QVERIFY(outer->verticalScrollBar()->value() > 0);
        QCOMPARE(box->value(), 60);
    }

    // The editors of windows without a scroll area (dialogs) keep the usual wheel.
    void editorOutsideAScrollAreaKeepsTheWheel()
    {
        QWidget window;
        auto *box = new QSpinBox(&window);
        box->setRange(0, 100);
        box->setValue(60);
        auto *edit = new QLineEdit(&window);
        edit->move(0, 40);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QVERIFY(!PageWheelFilter::guarded(box));
        roll_down(box);
        QCOMPARE(box->value(), 59);
    }

    // A focused button disabled while its exchange runs hands the focus on without moving the page: the next click
    // lands where the user looks.
    void disabledButtonLeavesThePageInPlace()
    {
        Form form(new QSpinBox);
        QVERIFY(form.show());
        form.area->ensureWidgetVisible(form.button);
        form.button->setFocus(Qt::MouseFocusReason);
        QVERIFY(form.button->hasFocus());
        const int x = form.area->horizontalScrollBar()->value();
        const int y = form.area->verticalScrollBar()->value();
        QVERIFY(y > 0);

        form.button->setEnabled(false);
        QVERIFY(form.bottom->hasFocus());
        QCOMPARE(form.area->verticalScrollBar()->value(), y);
        QCOMPARE(form.area->horizontalScrollBar()->value(), x);

        // Tab still brings the field it moves to into view.
        form.button->setEnabled(true);
        form.area->verticalScrollBar()->setValue(y);
        form.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.button, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.bottom);
        const QRect shown(form.bottom->mapTo(form.area->viewport(), QPoint()), form.bottom->size());
        QVERIFY(form.area->viewport()->rect().contains(shown));
    }

    // A page put into a tab widget with a font of its own ends with that font either way; built inside that tab
    // widget and given a scroll area made there, none of its widgets has to take a new font on the way (at
    // start-up that walk went through every widget of every page).
    void pageTakesTheFontOfItsTab_data()
    {
        QTest::addColumn<bool>("built_in_tab");
        QTest::addColumn<bool>("area_in_tab");
        QTest::addColumn<bool>("font_changes");
        QTest::newRow("built in the tab, area made there") << true << true << false;
        QTest::newRow("built elsewhere") << false << false << true;
    }
    void pageTakesTheFontOfItsTab()
    {
        QFETCH(bool, built_in_tab);
        QFETCH(bool, area_in_tab);
        QFETCH(bool, font_changes);
        QWidget window;
        QTabWidget tabs;
        QFont font = tabs.font();
        font.setPointSize(font.pointSize() + 3);
        tabs.setFont(font);

        auto *page = new QWidget(built_in_tab ? static_cast<QWidget *>(&tabs) : &window);
        auto *combo = new QComboBox(page);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(combo);
        int changes = 0;
        FontChangeCounter counter(&changes);
        combo->installEventFilter(&counter);

        tabs.addTab(scrollable_page(page, area_in_tab ? &tabs : nullptr), QStringLiteral("Страница"));
        QCOMPARE(combo->font().pointSize(), font.pointSize());
        QCOMPARE(page->parentWidget()->parentWidget()->parentWidget()->parentWidget(), &tabs);
        QCOMPARE(changes > 0, font_changes);
    }
};

} // namespace tst_page_layout

KESTOR_TEST_MAIN(tst_page_layout::TestPageLayout)
#include "tst_page_layout.moc"
