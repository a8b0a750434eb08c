#pragma once
// Records, in order, the class of every object that receives a queued slot call: a signal's queued receivers get one
// event each, in the order of their connections.
//
// record_queued_by() records only the calls one action (an emit) queues, however busy the machine: it posts a mark
// before the action and one after it. Calls queued earlier (the window's start-up, a timer that fired late) are
// delivered ahead of the first mark, calls queued later (by the receivers themselves, by the next timer) behind the
// second, so only the action's own calls fall between the two.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QTest>

class QueuedCallRecorder : public QObject
{
public:
    QueuedCallRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Without record_queued_by(): every queued call delivered while the recorder lives. After it: the calls that the
    // action queued, in the order they were delivered.
    QStringList classes;
    // The queued calls delivered while the action itself ran (none when every receiver gets its own event).
    QStringList inside_action;

    // Runs `act` and waits until every call it queued has been delivered (false when that takes longer than
    // `timeout_ms`).
    template <typename Act> bool record_queued_by(Act act, int timeout_ms)
    {
        classes.clear();
        inside_action.clear();
        marks_seen = 0;
        bracketed = true;
        QCoreApplication::postEvent(this, new QEvent(mark_type()));
        acting = true;
        act();
        acting = false;
        QCoreApplication::postEvent(this, new QEvent(mark_type()));
        return QTest::qWaitFor([this] { return marks_seen == 2; }, timeout_ms);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == this && event->type() == mark_type()) {
            ++marks_seen;
            return true;
        }
        if (event->type() != QEvent::MetaCall)
            return false;
        const QString name = QString::fromLatin1(watched->metaObject()->className());
        if (acting)
            inside_action << name;
        if (!bracketed || marks_seen == 1)
            classes << name;
        return false;
    }

private:
    static QEvent::Type mark_type()
    {
        static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    bool bracketed = false;
    bool acting = false;
    int marks_seen = 0;
};
