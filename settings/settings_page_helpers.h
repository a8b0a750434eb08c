#pragma once
// Small pieces every settings page builds its form from.

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QVariant>

namespace settings_ui {

// A page heading: the label font at 10 points, bold.
inline QLabel *title_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(10);
    f.setWeight(75);
    label->setFont(f);
    return label;
}

// Selects the item whose data equals the value; no selection when none has it.
inline void select_by_data(QComboBox *box, int value)
{
    box->setCurrentIndex(box->findData(value));
}

} // namespace settings_ui
