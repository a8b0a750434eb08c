#pragma once

#include <QByteArray>
#include <QDialog>
#include <QWidget>

#include <utility>

// Form for a new low-level meter password, confirmed with the current high-level password.
class Dialog_change_low_pass : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_change_low_pass(QByteArray current_high_password, QWidget *parent = nullptr)
        : QDialog(parent), current_high_password(std::move(current_high_password))
    {
    }

signals:
    void signal_write_data_new_password(QByteArray new_password);

private:
    QByteArray current_high_password;
};

// Form for a new high-level meter password, confirmed with the current high-level password.
class Dialog_change_high_pass : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_change_high_pass(QByteArray current_high_password, QWidget *parent = nullptr)
        : QDialog(parent), current_high_password(std::move(current_high_password))
    {
    }

signals:
    void signal_write_data_new_password(QByteArray new_password);

private:
    QByteArray current_high_password;
};
