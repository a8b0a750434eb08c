#pragma once
// Push page (where the meter's first push setup sends its pushes) and event-filter page (which kinds of events the
// meter sends on its own).

#include "settings/settings_page_helpers.h"

#include <QStringView>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class PushSettingsWgt : public QWidget
{
    Q_OBJECT
public:
    explicit PushSettingsWgt(QWidget *parent = nullptr);

    void push1_set_ip(QStringView ip);
    void push1_set_port(quint16 port);
    // The port as the meter holds it in its destination text: a text that is no port the field can show (a number
    // beyond it, or no number) is noted beside it.
    void push1_set_port_text(const QString &text);
    QString get_ip() const;
    int get_port() const;
    // The port to write: the meter's own text while the field was not edited.
    QString port_text_to_write() const;
    void enable_widgets(bool on);

public slots:
    void btn_send_push_clicked();

signals:
    void write_push_settings();
    void send_push(quint8 type);

private:
    QLineEdit *ip;
    QSpinBox *port;
    settings_ui::KeptValue kept_port;
    QLabel *port_note;
    QString meter_port; // the port's text as the meter holds it
    QPushButton *btn_write;
    QPushButton *btn_send_push;
};

class SendEventsFilterWgt : public QWidget
{
    Q_OBJECT
public:
    explicit SendEventsFilterWgt(QWidget *parent = nullptr);

    void set_send_events_filter(quint16 filter);
    // Bits 0 to 9 from the boxes; bit 10 is always set.
    quint16 get_send_events_filter() const;
    void enable_btn_write(bool on);

signals:
    void sgn_write_send_events_filter();

private:
    QPushButton *btn_write;
    QCheckBox *boxes[10];
};
