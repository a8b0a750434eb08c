#pragma once
// Small pieces every settings page builds its form from.

#include "core/meter_value_field.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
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

// A named button, spin box and read-only line edit of a page (names let tests find them).
inline QPushButton *button(const QString &text, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

inline QSpinBox *spin_box(QWidget *parent, const char *name, int min, int max)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    return s;
}

inline QLineEdit *read_only_edit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

} // namespace settings_ui
