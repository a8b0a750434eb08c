#pragma once
// Records, in order, the class of every object that receives a queued slot call while it lives: a signal's queued
// receivers get one event each, in the order of their connections.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

class QueuedCallRecorder : public QObject
{
public:
    QueuedCallRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~QueuedCallRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList classes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            classes << QString::fromLatin1(watched->metaObject()->className());
        return false;
    }
};
