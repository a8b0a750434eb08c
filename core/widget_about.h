#pragma once
// The "О программе" window: application name, version and build, contact lines.

#include <QWidget>

class Ui_widget_about;
class QKeyEvent;

// Version and build shown in the about window.
extern const char kestor_app_version[];
extern const char kestor_build_date[];
extern const char kestor_build_time[];

class widget_about : public QWidget
{
    Q_OBJECT
public:
    explicit widget_about(QWidget *parent = nullptr);
    ~widget_about() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    Ui_widget_about *ui;
};
