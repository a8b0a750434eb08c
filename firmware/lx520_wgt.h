#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

// Page of the LX520 adapter (ZEP-1 modem): its settings and state over serial AT commands or TCP frames.
class LX520Wgt : public QWidget
{
    Q_OBJECT
public:
    explicit LX520Wgt(QWidget *parent = nullptr) : QWidget(parent) {}

public slots:
    void set_suggest_firmware_if_exist(bool) {}
    void set_use_tcp_connection(bool) {}
    void lx520_connected() {}
    void read_lx520_info() {}
    void data_from_lx520_read(const QByteArray &) {}
    void lx520_disconnected() {}
    void update_fw_file_choosed(const QString &) {}

signals:
    void request_lx520_data(const QByteArray &data);
    void disconnect_from_lx520();
    void progress_changed(int);
    void ZEP_firmwaring_start_stop(bool running);
    void start_zep_fw_update_on_user_answer(const QString &file);
    void clear_fw_update_log();
    void add_text_to_log_update(const QString &line);
    void sgn_enable_update_fw_button(bool);
};
