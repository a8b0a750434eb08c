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

// The text of the last box with this title ("" when none was shown).
inline QString last_box_text(const QString &title)
{
    QString text;
    for (const MessageBoxes::Record &r : MessageBoxes::shown())
        if (r.title == title)
            text = r.text;
    return text;
}
