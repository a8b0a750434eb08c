#pragma once

// Steps of the settings tab in main-window tests: wait for the end of the tab's next exchange (the tabs given back,
// nothing in flight), show the tab and choose a page, waiting for the end of its read. `locks` spies on
// widget_meter_settings::signal_disable_tab_kn; `before` is its count when the exchange was started.

#include "settings/widget_meter_settings.h"
#include "support/pages/mainwindow_fixture.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

namespace settings_steps {

inline bool exchange_ended(widget_meter_settings *tab, QSignalSpy &locks, int before)
{
    return QTest::qWaitFor(
        [&]() { return locks.count() > before && !locks.last().at(0).toBool() && !tab->transmitt(); },
        MainWindowOnSim::long_wait_ms);
}

// Shows the settings tab and waits for the end of its first exchange.
inline bool open_tab(MainWindowOnSim &f, widget_meter_settings *tab, QSignalSpy &locks)
{
    f.meter_tabs()->setCurrentIndex(MainWindow::TAB_SETTINGS);
    return exchange_ended(tab, locks, 0);
}

inline bool open_page(widget_meter_settings *tab, SettingsType type, QSignalSpy &locks)
{
    const int before = locks.count();
    const auto items = tab->page_list()->findItems(umapSettingsNames().at(type), Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    tab->page_list()->setCurrentItem(items.first());
    return exchange_ended(tab, locks, before);
}

} // namespace settings_steps
