#pragma once

// Steps of the archive page as the engineer takes them in the main window: the load profile chosen, then "Считать"
// on the profiles tab. The caller makes its spies between the two, so they see the whole read.

#include "reading/pdf_reporter.h"
#include "reading/widget_log.h"
#include "support/pages/mainwindow_fixture.h"

#include <QAtomicInt>
#include <QComboBox>
#include <QRadioButton>
#include <QSemaphore>
#include <QSpinBox>

namespace archive_steps {

// The load profile: every record (count 0), or the `count` records asked for.
inline void choose_load_profile(widget_log *page, int count = 0)
{
    page->profile_combo()->setCurrentIndex(page->profile_combo()->findData(int(ARCH_LOAD_PROFILE)));
    if (count > 0) {
        page->radio_count()->setChecked(true);
        page->count_box()->setValue(count);
    } else {
        page->radio_all()->setChecked(true);
    }
}

// The profiles tab shown and its read started.
inline void read_profiles(MainWindowOnSim &f)
{
    f.meter_tabs()->setCurrentIndex(MainWindow::TAB_PROFILES);
    f.window->slot_action_read_data();
}

// The writer of the page's PDF exports is held at its first progress report until `release` gets a token or the
// export is stopped; `writing` turns 1 once it is held.
inline void hold_pdf_writer(widget_log *page, QSemaphore &release, QAtomicInt &writing)
{
    QObject::connect(page, &widget_log::signal_export_started, page, [&release, &writing](PDF_Reporter *report) {
        QObject::connect(
            report, &PDF_Reporter::progress, report,
            [&release, &writing, report](int, int) {
                if (!writing.testAndSetOrdered(0, 1))
                    return;
                while (!report->cancelled() && !release.tryAcquire(1, 5)) {
                }
            },
            Qt::DirectConnection);
    });
}

} // namespace archive_steps
