#pragma once

#include <QWidget>

// Page of the settings tab from which the engineer changes the meter's low and high passwords. It only asks: the
// main window obtains the current high password, runs the dialog and hands the new one to the password controller.
class Widget_Change_Passwords : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Change_Passwords(QWidget *parent = nullptr);

signals:
    void change_low_password();
    void change_high_password();
};
