#pragma once
// Small steps shared by the display tests: the codes of a list as the texts the page shows and takes, and a button
// of a widget by its text.

#include "core/common_functions.h"

#include <QList>
#include <QPushButton>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace display_test_lists {

inline QList<QVariant> texts(const QStringList &codes)
{
    QList<QVariant> out;
    for (const QString &c : codes)
        out.append(c);
    return out;
}

inline QStringList as_texts(const std::vector<OBIS> &codes)
{
    QStringList out;
    for (const OBIS &o : codes)
        out << get_string_OBIS_from_OBIS(o);
    return out;
}

inline QPushButton *button(QWidget *w, const QString &text)
{
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace display_test_lists
