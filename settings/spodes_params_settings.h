#pragma once
// SPODES page (RS-485 baud rate and HDLC address, wrong-password attempts, lock time, answer delay) and the reboot
// page.

#include "settings/settings_page_helpers.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// RS-485 baud-rate codes of the meter's HDLC setup.
enum PortSpeed : int
{
    PORT_SPEED_300 = 0,
    PORT_SPEED_600 = 1,
    PORT_SPEED_1200 = 2,
    PORT_SPEED_2400 = 3,
    PORT_SPEED_4800 = 4,
    PORT_SPEED_9600 = 5,
    PORT_SPEED_19200 = 6,
    PORT_SPEED_38400 = 7,
};

class SPODES_Params_Settings : public QWidget
{
    Q_OBJECT
public:
    explicit SPODES_Params_Settings(QWidget *parent = nullptr);

    void set_baudrate_rs485(PortSpeed code);
    int get_baud_opto() const;
    void set_meter_number(unsigned int number) { meter_number = number; }
    unsigned int calc_address() const;
    // 0 and 1 stand for the automatic address.
    void set_spodes_address(unsigned short address);
    unsigned short get_SPODES_address() const;
    void set_attepts_count(unsigned short count);
    unsigned short get_attepts_count() const;
    void set_ban_time(unsigned int seconds);
    unsigned int get_ban_time() const;
    void set_answer_packet_delay(unsigned char ms);
    unsigned char get_answer_packet_delay() const;
    void enable_edit_params(bool on);
    void enable_writing(bool on);
    void set_visible_login_attempts_count_ban_time(bool on);
    void set_visible_answer_packet_delay_widgets(bool on);

public slots:
    void chkAutoAddress_SPODES_changed(int state);

signals:
    void write_SPODES_params();

private:
    QSpinBox *address;
    QCheckBox *auto_address;
    QComboBox *baud;
    QLabel *attempts_label;
    QSpinBox *attempts;
    QLabel *ban_label;
    QSpinBox *ban_time;
    // The meter's values where the spin boxes cannot show them.
    settings_ui::KeptValue kept_attempts;
    settings_ui::KeptValue kept_ban_time;
    settings_ui::KeptValue kept_address;
    settings_ui::KeptValue kept_baud;
    QLabel *delay_label;
    QSpinBox *delay;
    QPushButton *btn_write;
    unsigned int meter_number = 0;
};

class MeterRebooterWgt : public QWidget
{
    Q_OBJECT
public:
    explicit MeterRebooterWgt(QWidget *parent = nullptr);

public slots:
    // Asks for a confirmation; OK emits reboot_meter().
    void btnRebootClicked();

signals:
    void reboot_meter();
};
