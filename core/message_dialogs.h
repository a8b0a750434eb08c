#pragma once
// Small modal dialogs that report a failed or faulty meter connection. Run them through MessageBoxes::exec.

#include <QDialog>

class Ui_Dialog_error_pass;
class Ui_Dialog_error_sn;
class Ui_Dialog_disconnect;
class QLabel;
class QPushButton;

// Wrong meter password (also shown when the association fails).
class Dialog_error_pass : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_error_pass(QWidget *parent = nullptr);
    ~Dialog_error_pass() override;

private slots:
    void on_btnOK_clicked();

private:
    Ui_Dialog_error_pass *ui;
};

// Password empty or longer than 16 characters.
class Dialog_error_length_pass : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_error_length_pass(QWidget *parent = nullptr);
};

// Wrong service access code.
class Dialog_error_service_pass : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_error_service_pass(QWidget *parent = nullptr);
};

// The connection watchdog ran out.
class Dialog_disconnect : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_disconnect(QWidget *parent = nullptr);
    ~Dialog_disconnect() override;

private slots:
    void on_btnOK_clicked();

private:
    Ui_Dialog_disconnect *ui;
};

// The serial number read during the connection differs from the one read at its start.
class Dialog_error_sn : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_error_sn(QWidget *parent = nullptr);
    ~Dialog_error_sn() override;

private slots:
    void on_btnOK_clicked();

private:
    Ui_Dialog_error_sn *ui;
};
