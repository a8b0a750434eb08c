#pragma once
// What the automatic message boxes (MessageBoxes) recorded, in forms a test compares at once.

#include "core/message_boxes.h"

#include <QStringList>

namespace shown_boxes {

// The titles of the boxes shown so far, in order.
inline QStringList titles()
{
    QStringList result;
    for (const MessageBoxes::Record &box : MessageBoxes::shown())
        result << box.title;
    return result;
}

// The texts of the error (critical) boxes shown so far that do not contain `phrase`; empty when each one names it.
inline QStringList criticals_without(const QString &phrase)
{
    QStringList result;
    for (const MessageBoxes::Record &box : MessageBoxes::shown())
        if (box.kind == MessageBoxes::Kind::Critical && !box.text.contains(phrase))
            result << box.text;
    return result;
}

} // namespace shown_boxes
