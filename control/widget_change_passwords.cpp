/*
 * Builds a titled row with two buttons and turns each click straight into the matching signal,
 * keeping no state and handling no password text itself.
 */
#include "control/widget_change_passwords.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

Widget_Change_Passwords::Widget_Change_Passwords(QWidget *parent) : QWidget(parent)
{
    auto *title = new QLabel(tr("Смена пароля"), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(10);
    title->setFont(font);
    auto *low = new QPushButton(tr("Низкий уровень доступа"), this);
    low->setObjectName(QStringLiteral("btn_change_low_password"));
    auto *high = new QPushButton(tr("Высокий уровень доступа"), this);
    high->setObjectName(QStringLiteral("btn_change_high_password"));
    // The clicks are chained signal to signal, so no slot runs here; a listener must be connected
    // to the page's signals for a press to have an effect.
    connect(low, &QPushButton::clicked, this, &Widget_Change_Passwords::change_low_password);
    connect(high, &QPushButton::clicked, this, &Widget_Change_Passwords::change_high_password);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(low);
    buttons->addWidget(high);
    buttons->addStretch();
    auto *v = new QVBoxLayout(this);
    v->addWidget(title);
    v->addLayout(buttons);
    v->addStretch();
}
