#pragma once
// Waits for a later event instead of a time, for checks that something did not happen.
//
// outlast_timer(): a timer of the code under test did not fire, or fired only once. A timer of the test's own is
// started after that timer, with twice its interval. The timers of a thread fire in the order they fall due, so once
// the test's timer has fired the other one has too, however late a loaded machine runs them (twice the interval leaves
// room for the few percent a coarse timer may be moved by).
//
// run_queued_calls(): the calls queued so far (a queued start, an answer posted for a later turn) have run.
// run_queued_chain(): so have the calls those queued in turn, to a given depth (an answer posted for a later turn and
// handed on through a queued connection is a chain of two).
//
// TimeBound: what has come by the time a timer of the test's own runs out, for a time bound that a loaded machine
// cannot break: an end the product brings about by a timer of its own due earlier comes first, however late both run.
//
// NetworkReplies: every network reply made while it watches has ended and is gone, so none says anything more (a
// request sent meanwhile has its reply among them).

#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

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

// Lets every call queued so far run, and waits for nothing else: an event posted now is delivered after them (false
// when that takes longer than `deadline_ms`).
inline bool run_queued_calls(int deadline_ms = 120000)
{
    class Mark : public QObject
    {
    public:
        bool arrived = false;

    protected:
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            arrived = true;
            return true;
        }
    } mark;
    QCoreApplication::postEvent(&mark, new QEvent(QEvent::User));
    return QTest::qWaitFor([&mark] { return mark.arrived; }, deadline_ms);
}

// Lets a chain of queued calls `steps` long run to its end: the calls queued so far, then the ones they queued, and so
// on `steps` times (false when a step takes longer than `deadline_ms`). Four steps cover an answer posted for a later
// turn and handed on through a queued connection, a request sent on it, and that request's answer, handed on alike.
inline bool run_queued_chain(int steps = 4, int deadline_ms = 120000)
{
    for (int i = 0; i < steps; ++i)
        if (!run_queued_calls(deadline_ms))
            return false;
    return true;
}

// Watches the network replies made while it lives (the children given to any network access manager).
class NetworkReplies : public QObject
{
public:
    NetworkReplies() { QCoreApplication::instance()->installEventFilter(this); }
    ~NetworkReplies() override { QCoreApplication::instance()->removeEventFilter(this); }

    int made() const { return int(children.size()); }

    // Waits until every reply made so far is deleted, as a client deletes a reply once it has taken its end (false
    // when that takes longer than `deadline_ms`).
    bool all_gone(int deadline_ms = 120000) const
    {
        return QTest::qWaitFor(
            [this] {
                for (const QPointer<QObject> &child : children)
                    if (child && child->inherits("QNetworkReply"))
                        return false;
                return true;
            },
            deadline_ms);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A reply is told to its manager while it is being made, before it is a reply: it is known for one later.
        if (event->type() == QEvent::ChildAdded && watched->inherits("QNetworkAccessManager"))
            children.append(static_cast<QChildEvent *>(event)->child());
        return false;
    }

private:
    QList<QPointer<QObject>> children;
};

// Runs `observe` when a timer of `ms`, started now, fires: what it finds then came before the bound.
class TimeBound : public QObject
{
public:
    TimeBound(int ms, std::function<void()> observe)
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, std::move(observe));
        timer.start(ms);
    }

private:
    QTimer timer;
};
