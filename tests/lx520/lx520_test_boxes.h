#pragma once

#include "core/message_boxes.h"

// True when a box with this title and text has been shown (automatic mode).
inline bool has_box(const QString &title, const QString &text)
{
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.title == title && r.text == text)
            return true;
    return false;
}
