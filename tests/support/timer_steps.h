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
// EndsWithin, EndsNotBefore: a time the program promises (an answer time, a give-up, a keep-alive period, a close),
// pinned by the order of timers rather than by the wall clock. Made at the moment the program starts its own timer, a
// timer of the test's own is started with k times that time (EndsWithin, k from 1.5 to 3), or that time less a margin
// (EndsNotBefore); the program's end must come before it, or not before it. A loaded machine runs both timers late
// and keeps their order. The wait for the end is long, but only as the wait for a hang: it is never the bound.
//
// NetworkReplies: every network reply made while it watches has ended and is gone, so none says anything more (a
// request sent meanwhile has its reply among them).

#include <QChildEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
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

// The test's timer of an order bound, with what was found when it fired.
class OrderBound : public QObject
{
public:
    // Long enough for any end on an overloaded machine: only a hang takes longer.
    static constexpr int hang_ms = 180000;

    bool reached() const { return fired; }
    // The time of the test's own timer.
    int bound() const { return bound_ms; }
    // What the last wait() found, for a failure's message.
    const QString &report() const { return why; }

protected:
    OrderBound(int set_ms, int bound_ms, std::function<bool()> ended)
        : set_ms(set_ms), bound_ms(bound_ms), ended(std::move(ended))
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, this, [this] { timer_fired(); });
        clock.start();
        timer.start(bound_ms);
    }

    virtual void timer_fired() = 0;

    // Waits until the end has come or `settled` says the bound has spoken (false when neither happens within
    // `hang_ms`).
    bool wait_for(int hang_ms, const std::function<bool()> &settled)
    {
        return QTest::qWaitFor([&] { return settled() || ended(); }, hang_ms);
    }

    QString describe(const char *what) const
    {
        return QStringLiteral("%1 (a time of %2 ms, the test's timer of %3 ms; %4 ms since the start)")
            .arg(QString::fromUtf8(what))
            .arg(set_ms)
            .arg(bound_ms)
            .arg(clock.elapsed());
    }

    const int set_ms;
    const int bound_ms;
    std::function<bool()> ended;
    QTimer timer;
    QElapsedTimer clock;
    bool fired = false;
    // Whether the end had come when the test's timer spoke.
    bool ended_then = false;
    QString why;
};

// An upper bound: the end comes before a timer of `factor` x `set_ms` started now. The program's own timers due
// earlier fire first; the end they bring about through queued calls (a posted answer, a queued signal) has its turn
// too, as the test's timer looks only once the calls queued when it fired have run.
class EndsWithin : public OrderBound
{
public:
    EndsWithin(int set_ms, double factor, std::function<bool()> ended)
        : OrderBound(set_ms, int(factor * set_ms + 0.5), std::move(ended))
    {
        Q_ASSERT(factor >= 1.5 && factor <= 3.0);
    }
    explicit EndsWithin(int set_ms, std::function<bool()> ended) : EndsWithin(set_ms, 2.0, std::move(ended)) {}

    // Waits for the end: true when it came before the bound. A bound passed with no end fails at once, without
    // waiting for a hang.
    bool wait(int hang_ms = OrderBound::hang_ms)
    {
        if (!wait_for(hang_ms, [this] { return looked; })) {
            why = describe("no end at all");
            return false;
        }
        if (looked && !ended_then) {
            why = describe("the test's timer came before the end");
            return false;
        }
        why.clear();
        return true;
    }

private:
    // Calls queued by a program's timer that fired just before: four turns cover a queued signal handed on twice.
    static constexpr int queued_turns = 4;

    class Turn : public QObject
    {
    public:
        explicit Turn(EndsWithin &b) : bound(b) {}
        void post() { QCoreApplication::postEvent(this, new QEvent(QEvent::User)); }

    protected:
        bool event(QEvent *e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            bound.turn_done();
            return true;
        }

    private:
        EndsWithin &bound;
    };

    void timer_fired() override
    {
        fired = true;
        turn.post();
    }
    void turn_done()
    {
        if (++turns < queued_turns) {
            turn.post();
            return;
        }
        ended_then = ended();
        looked = true;
    }

    Turn turn{*this};
    int turns = 0;
    bool looked = false;
};

// A lower bound: the end does not come before a timer of `set_ms` less `margin_ms` started now.
class EndsNotBefore : public OrderBound
{
public:
    EndsNotBefore(int set_ms, int margin_ms, std::function<bool()> ended)
        : OrderBound(set_ms, set_ms - margin_ms, std::move(ended))
    {
        Q_ASSERT(margin_ms >= 0 && margin_ms < set_ms);
    }

    // Waits for the end: true when it came, and not before the bound.
    bool wait(int hang_ms = OrderBound::hang_ms)
    {
        if (!wait_for(hang_ms, [this] { return fired && ended_then; })) {
            why = describe("no end at all");
            return false;
        }
        if (!fired || ended_then) {
            why = describe("the end came before the test's timer");
            return false;
        }
        why.clear();
        return true;
    }

private:
    void timer_fired() override
    {
        fired = true;
        ended_then = ended();
    }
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
