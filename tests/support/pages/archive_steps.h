#pragma once
// The profiles page read through the main window as the user reads it.

#include "reading/widget_log.h"
#include "support/pages/mainwindow_fixture.h"

#include <QComboBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace archive_steps {

// Chooses the load profile, every record, opens the profiles tab and reads; true once the page has given the tabs
// back and sends nothing more, within `wait_ms`.
inline bool read_whole_load_profile(MainWindowOnSim &f, int wait_ms)
{
    auto *archive = f.child<widget_log>();
    archive->profile_combo()->setCurrentIndex(archive->profile_combo()->findData(int(ARCH_LOAD_PROFILE)));
    archive->radio_all()->setChecked(true);
    QSignalSpy archive_done(archive, &widget_log::signal_disable_tab_kn);
    f.meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
    f.window->slot_action_read_data();
    return QTest::qWaitFor([&] { return archive_done.count() > 0 && !archive->transmitt(); }, wait_ms);
}

} // namespace archive_steps
