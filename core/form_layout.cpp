/*
 * Creates a label or an OK button, appends it to a box layout and returns it, so the order of the
 * calls is the order on the form.
 */
#include "core/form_layout.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

QLabel *add_form_label(QBoxLayout *layout, QWidget *owner, const QString &name, const QString &text,
                       Qt::Alignment align, int point_size)
{
    auto *label = new QLabel(text, owner);
    if (!name.isEmpty())
        label->setObjectName(name);
    // A font's point size must be above zero, so 0 stands for keeping the inherited size.
    if (point_size > 0) {
        QFont font = label->font();
        font.setPointSize(point_size);
        label->setFont(font);
    }
    layout->addWidget(label, 0, align);
    return label;
}

QPushButton *add_form_ok_button(QBoxLayout *layout, QWidget *owner, const QString &text)
{
    auto *button = new QPushButton(text, owner);
    button->setObjectName(QStringLiteral("btnOK"));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}
