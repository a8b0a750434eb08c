#pragma once

#include <QString>
#include <QWidget>

class QPushButton;
class QTextEdit;

// Firmware tab of the LX520 adapter: a time-stamped log and the button that picks the firmware file.
class UpdateZEPWgt : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateZEPWgt(QWidget *parent = nullptr);

    bool is_update_fw_button_enabled() const;
    QString log_text() const;

public slots:
    void clear_log();
    // Appends "hh:mm:ss text" as a new paragraph.
    void add_text_log(const QString &text);
    void enable_update_fw_button(bool enabled);
    void btn_update_fw_clicked();

signals:
    void fw_file_choosed(const QString &path);

private:
    QTextEdit *log = nullptr;
    QPushButton *btn_update = nullptr;
};
