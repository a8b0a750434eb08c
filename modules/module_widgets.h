#pragma once
// Small pieces shared by the pages of the communication modules.

#include <QFont>
#include <QLabel>

// A section title of the module pages: bold, 10 points.
inline QLabel *bold_title(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(10);
    label->setFont(font);
    return label;
}
