// Every page of the main window on a 1366x768 screen: the window, maximized on such a screen with a taskbar, shows
// each meter tab, each page of the settings tab and each device page without sideways scrolling, and no label or
// button of a page shows its text cut. The pages are shown for two meters, as their identification left them, with
// the sections each meter's firmware opens.

#include "control/widget_control_power.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QWheelEvent>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace tst_mainwindow_fit {

namespace {

// The available area of a 1366x768 screen under a 40-pixel taskbar.
constexpr int screen_width = 1366;
constexpr int screen_height = 728;

// The meters the pages are shown for: the newest three-phase meter and an older single-phase one, whose pages
// show the sections of earlier firmware.
struct MeterKind
{
    const char *name;
    Meter_Phase_Build_Types types;
    Version_Communication_Soft version;
};
const MeterKind meter_kinds[] = {
    {"3ф 8.0", {METER_TYPE_3PH, BUILD_TYPE_1}, {8, 0}},
    {"1ф 6.3", {METER_TYPE_1PH, BUILD_TYPE_3}, {6, 3}},
};

// Where a page sits: a stack page of the window, a tab of one of its tab widgets, a page of the settings tab.
struct PagePlace
{
    int stack_page = MainWindow::PAGE_METER;
    QString tabs; // object name of the window's tab widget; empty: the stack page itself
    int tab = -1;
    int settings_page = -1; // a page of the settings tab (SettingsType)
};

QString describe(const QWidget *w)
{
    QString name = w->objectName();
    if (name.isEmpty()) {
        if (auto *label = qobject_cast<const QLabel *>(w))
            name = QLatin1Char('"') + label->text().left(40) + QLatin1Char('"');
        else if (auto *button = qobject_cast<const QAbstractButton *>(w))
            name = QLatin1Char('"') + button->text().left(40) + QLatin1Char('"');
    }
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + name;
}

// Whether the widget is shown on the page: visible itself and not on a hidden page of a stack inside the page.
bool shown(const QWidget *w, const QWidget *page)
{
    return w->isVisibleTo(page) && w->isVisible();
}

// What does not fit on a shown page: scroll areas that need sideways scrolling, labels and buttons whose text is
// wider than the room they have, and widgets placed beyond the right edge of the page.
QStringList layout_faults(QWidget *page, QAbstractScrollArea *page_area)
{
    QStringList faults;
    auto sideways = [&](QAbstractScrollArea *area) {
        auto *scroll = qobject_cast<QScrollArea *>(area);
        const int room = area->viewport()->width();
        if (area->horizontalScrollBar()->maximum() <= 0 &&
            !(scroll && scroll->widget() && scroll->widget()->width() > room))
            return;
        faults << QStringLiteral("%1 scrolls sideways by %2 px (viewport %3 px)")
                      .arg(describe(area))
                      .arg(area->horizontalScrollBar()->maximum())
                      .arg(room);
        if (!scroll || !scroll->widget())
            return;
        // The innermost parts that alone are wider than the viewport.
        auto too_wide = [&](const QWidget *w) {
            return shown(w, page) && qMax(w->minimumSizeHint().width(), w->minimumWidth()) > room;
        };
        for (QWidget *w : scroll->widget()->findChildren<QWidget *>()) {
            if (!too_wide(w))
                continue;
            const QList<QWidget *> inner = w->findChildren<QWidget *>();
            if (std::none_of(inner.begin(), inner.end(), too_wide))
                faults << QStringLiteral("  %1 needs %2 px").arg(describe(w)).arg(w->minimumSizeHint().width());
        }
    };
    if (page_area)
        sideways(page_area);
    for (QScrollArea *area : page->findChildren<QScrollArea *>())
        if (shown(area, page))
            sideways(area);
    for (QListWidget *list : page->findChildren<QListWidget *>())
        if (shown(list, page))
            sideways(list);
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (!shown(label, page) || label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->sizeHint().width() > label->width())
            faults << QStringLiteral("%1 is cut: needs %2 px, has %3 px")
                          .arg(describe(label))
                          .arg(label->sizeHint().width())
                          .arg(label->width());
    }
    for (QAbstractButton *button : page->findChildren<QAbstractButton *>()) {
        if (!shown(button, page) || button->text().isEmpty())
            continue;
        if (!qobject_cast<QPushButton *>(button) && !qobject_cast<QCheckBox *>(button) &&
            !qobject_cast<QRadioButton *>(button))
            continue;
        if (button->minimumSizeHint().width() > button->width())
            faults << QStringLiteral("%1 is cut: needs %2 px, has %3 px")
                          .arg(describe(button))
                          .arg(button->minimumSizeHint().width())
                          .arg(button->width());
    }
    // Read-only fields show values and captions: their whole text is to be seen.
    for (QLineEdit *edit : page->findChildren<QLineEdit *>()) {
        if (!shown(edit, page) || !edit->isReadOnly() || edit->text().isEmpty())
            continue;
        const QMargins margins = edit->textMargins();
        const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const int needed =
            edit->fontMetrics().horizontalAdvance(edit->text()) + margins.left() + margins.right() + 2 * frame + 4;
        if (needed > edit->width())
            faults << QStringLiteral("%1 \"%2\" is cut: needs %3 px, has %4 px")
                          .arg(describe(edit), edit->text())
                          .arg(needed)
                          .arg(edit->width());
    }
    return faults;
}

} // namespace

} // namespace tst_mainwindow_fit
Q_DECLARE_METATYPE(tst_mainwindow_fit::PagePlace)
namespace tst_mainwindow_fit {

class TestMainWindowFit : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MainWindowOnSim> f;
    QString meter;

    // The window after the identification of the given meter, as the identity reader reports it to the pages; no
    // link is open, so showing a page starts no exchange. Kept for the following pages of that meter.
    void window_for(const QString &kind)
    {
        if (f && meter == kind)
            return;
        f.reset();
        f = std::make_unique<MainWindowOnSim>();
        meter = kind;
        MainWindow *w = f->window.get();
        w->resize(screen_width, screen_height);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (const MeterKind &k : meter_kinds) {
            if (kind != QString::fromUtf8(k.name))
                continue;
            DataInfoController *reader = f->reader();
            emit reader->meter_detected(true);
            emit reader->signal_version_communication_soft_determined(k.version);
            emit reader->spodes_version_determined(Version_Communication_Soft{2, 5});
            emit reader->signal_type_phase_meter_determined(k.types.meter_type);
            emit reader->signal_meter_phase_build_Types_determined(k.types);
            emit reader->change_names_in_tab(true);
        }
        MainWindowOnSim::settle();
        w->main_tab_connector_connection_tab_changed(0);
        f->meter_tabs()->setEnabled(true);
        MainWindowOnSim::settle();
    }

    // Shows the page and returns its scroll area among the window's pages (none for a stack page of its own).
    QScrollArea *show_page(const PagePlace &place)
    {
        auto *stack = f->child<QStackedWidget>("stackedWidget");
        stack->setCurrentIndex(place.stack_page);
        if (place.tabs.isEmpty())
            return nullptr;
        auto *tabs = f->child<QTabWidget>(place.tabs.toLatin1().constData());
        tabs->setCurrentIndex(place.tab);
        auto *area = qobject_cast<QScrollArea *>(tabs->widget(place.tab));
        if (place.settings_page >= 0) {
            // The page is chosen in the list without the read that choosing starts.
            auto *tab = f->child<widget_meter_settings>();
            const auto items =
                tab->page_list()->findItems(umapSettingsNames().at(place.settings_page), Qt::MatchExactly);
            const bool blocked = tab->page_list()->blockSignals(true);
            if (!items.isEmpty())
                tab->page_list()->setCurrentItem(items.first());
            tab->page_list()->blockSignals(blocked);
            tab->page_stack()->setCurrentIndex(place.settings_page);
        }
        MainWindowOnSim::settle();
        return area;
    }

private slots:
    void cleanupTestCase() { f.reset(); }

    void pageFitsTheScreen_data()
    {
        QTest::addColumn<QString>("meter");
        QTest::addColumn<PagePlace>("place");
        const struct
        {
            const char *name;
            int tab;
        } meter_tabs[] = {
            {"Информация", MainWindow::TAB_INFO},
            {"Мгновенные показания 3ф", MainWindow::TAB_POWER_3F},
            {"Мгновенные показания 1ф", MainWindow::TAB_POWER_1F},
            {"Тарифное расписание", MainWindow::TAB_TARIFFS},
            {"Профили", MainWindow::TAB_PROFILES},
            {"Журналы событий", MainWindow::TAB_EVENT_JOURNALS},
            {"Обновление ПО счетчика", MainWindow::TAB_METER_FIRMWARE},
        };
        for (const MeterKind &kind : meter_kinds) {
            const QString meter = QString::fromUtf8(kind.name);
            for (const auto &t : meter_tabs) {
                PagePlace place;
                place.tabs = QStringLiteral("meterTabs");
                place.tab = t.tab;
                QTest::addRow("%s / %s", kind.name, t.name) << meter << place;
            }
            for (int type = 0; type < SETTINGS_COUNT; ++type) {
                PagePlace place;
                place.tabs = QStringLiteral("meterTabs");
                place.tab = MainWindow::TAB_SETTINGS;
                place.settings_page = type;
                QTest::addRow("%s / Настройки / %s", kind.name, qPrintable(umapSettingsNames().at(type)))
                    << meter << place;
            }
        }
        const struct
        {
            const char *name;
            int stack_page;
            const char *tabs;
            int tab;
        } device_pages[] = {
            {"Дисплей", MainWindow::PAGE_DISPLAY, "displayTabs", 0},
            {"Модем ЗЕП-1", MainWindow::PAGE_LX520, "modemTabs", 0},
            {"Обновление прошивки ЗЕП-1", MainWindow::PAGE_LX520, "modemTabs", 1},
            {"Модуль NB-Fi", MainWindow::PAGE_NBFI_MODULE, "nbfiTabs", 0},
            {"Обновление модуля NB-Fi", MainWindow::PAGE_NBFI_MODULE, "nbfiTabs", 1},
            {"Групповое чтение", MainWindow::PAGE_GROUP_METERS, "", -1},
        };
        for (const auto &d : device_pages) {
            PagePlace place;
            place.stack_page = d.stack_page;
            place.tabs = QString::fromLatin1(d.tabs);
            place.tab = d.tab;
            QTest::addRow("%s", d.name) << QString::fromUtf8(meter_kinds[0].name) << place;
        }
    }

    void pageFitsTheScreen()
    {
        QFETCH(QString, meter);
        QFETCH(PagePlace, place);
        window_for(meter);
        if (QTest::currentTestFailed())
            return;
        MainWindow *w = f->window.get();
        QScrollArea *area = show_page(place);
        QWidget *page = area ? area->widget() : f->child<QStackedWidget>("stackedWidget")->currentWidget();
        QVERIFY(page);
        QVERIFY2(w->width() <= screen_width, qPrintable(QString::number(w->width())));
        if (!qEnvironmentVariableIsEmpty("KESTOR_FIT_SHOTS")) {
            QDir().mkpath(qEnvironmentVariable("KESTOR_FIT_SHOTS"));
            w->grab().save(qEnvironmentVariable("KESTOR_FIT_SHOTS") + QLatin1Char('/') +
                           QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char('/'), QLatin1Char('_')) +
                           QStringLiteral(".png"));
        }
        const QStringList faults = layout_faults(page, area ? static_cast<QAbstractScrollArea *>(area) : nullptr);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

    // The wheel rolled over the load-control page scrolls the page past its boxes and changes none of them; the
    // box the user clicked into takes the wheel.
    void wheelOverTheLoadControlPageScrollsIt()
    {
        window_for(QString::fromUtf8(meter_kinds[0].name));
        if (QTest::currentTestFailed())
            return;
        PagePlace place;
        place.tabs = QStringLiteral("meterTabs");
        place.tab = MainWindow::TAB_SETTINGS;
        place.settings_page = SETTINGS_CONTROL_POWER;
        show_page(place);
        auto *tab = f->child<widget_meter_settings>();
        auto *area = f->child<QScrollArea>("scroll_settings_pages");
        auto *box = tab->control_power_page()->findChild<QSpinBox *>();
        QVERIFY(box);
        // The page's boxes are open for editing, as after a read of the page.
        for (QWidget *w = box; w; w = w->parentWidget())
            w->setEnabled(true);
        QVERIFY(box->isEnabled());
        box->setValue(60);
        area->verticalScrollBar()->setValue(0);
        QApplication::setActiveWindow(f->window.get());
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        tab->page_list()->setFocus();
        QVERIFY(!box->hasFocus());

        const auto roll_down = [box] {
            const QPointF local(box->width() / 2.0, box->height() / 2.0);
            QWheelEvent wheel(local, box->mapToGlobal(local.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
        };
        roll_down();
        QCOMPARE(box->value(), 60);
        QVERIFY(area->verticalScrollBar()->value() > 0);

        box->setFocus(Qt::MouseFocusReason);
        QVERIFY(box->hasFocus());
        const int scrolled = area->verticalScrollBar()->value();
        roll_down();
        QCOMPARE(box->value(), 59);
        QCOMPARE(area->verticalScrollBar()->value(), scrolled);
    }
};

} // namespace tst_mainwindow_fit

KESTOR_TEST_MAIN(tst_mainwindow_fit::TestMainWindowFit)
#include "tst_mainwindow_fit.moc"
