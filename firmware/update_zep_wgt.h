#pragma once

#include <QString>
#include <QWidget>

// Firmware tab of the LX520 adapter.
class UpdateZEPWgt : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateZEPWgt(QWidget *parent = nullptr) : QWidget(parent) {}

    bool is_update_fw_button_enabled() const { return update_button_enabled; }

public slots:
    void clear_log() {}
    void add_text_log(const QString &) {}
    void enable_update_fw_button(bool enabled) { update_button_enabled = enabled; }

signals:
    void fw_file_choosed(const QString &path);

private:
    bool update_button_enabled = true;
};
