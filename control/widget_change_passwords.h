#pragma once

#include <QWidget>

// Page of the settings tab from which the engineer changes the meter's low and high passwords.
class Widget_Change_Passwords : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Change_Passwords(QWidget *parent = nullptr) : QWidget(parent) {}

signals:
    void change_low_password();
    void change_high_password();
};
