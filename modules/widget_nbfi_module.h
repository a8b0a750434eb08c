#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

// Page of an NB-Fi module on a meter's RS-485 line.
class NBFiModuleWgt : public QWidget
{
    Q_OBJECT
public:
    explicit NBFiModuleWgt(QWidget *parent = nullptr) : QWidget(parent) {}

public slots:
    void data_recieved(const QByteArray &) {}
    void module_disconnected() {}
    void read_all() {}

signals:
    void send_data(const QByteArray &command);
    void progress_changed(int);
    void set_text_info(const QString &text);
    void signal_disable_tab(bool lock, int tab);
};
