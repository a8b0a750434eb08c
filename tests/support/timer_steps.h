#pragma once
// A check that a timer of the code under test did not fire, or fired only once, waits for a later event instead of a
// time: a timer of the test's own, started after that timer and with twice its interval. The timers of a thread fire
// in the order they fall due, so once the test's timer has fired the other one has too, however late a loaded machine
// runs them (twice the interval leaves room for the few percent a coarse timer may be moved by).

#include <QSignalSpy>
#include <QTimer>

// Waits until a timer of `interval_ms` started now would have fired (false when that takes longer than `deadline_ms`).
inline bool outlast_timer(int interval_ms, int deadline_ms = 120000)
{
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(2 * interval_ms);
    return fired.wait(deadline_ms);
}
