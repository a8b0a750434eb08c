/*
 * Declares a family of panels for choosing how a meter is reached. The base class owns the radio
 * button, the scroll area and the animation, and each subclass adds the input widgets of one
 * connection kind. The base members are protected, so the subclasses work on the same button and
 * panel. Outside code fills a panel through its setters and reads the user's choice back through
 * its getters.
 */
#pragma once

#include <QWidget>

#include <cstdint>

#include "core/common_types.h"

// Only pointers and references to these types appear below, so forward declarations are enough and
// the widget headers stay out of every file that includes this one.
class BaudrateChooserWgt;
class ComPortViewerWgt;
class IP_ParamsConnectionWgt;
class MeterNumberWgt;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLayout;
class QParallelAnimationGroup;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;

// A radio button whose content panel slides open while it is checked.
class RadioBtnSpoiler : public QWidget
{
    Q_OBJECT
public:
    explicit RadioBtnSpoiler(const QString &title, QWidget *parent = nullptr);

    void setContentLayout(QLayout &layout);
    bool is_checked() const;
    void set_checked(bool on);
    void bind_radio_button_to_group(QButtonGroup *group, int id);
    void animate(bool open);

public slots:
    void radio_button_toggled(bool checked);

protected:
    // The pointers here have no initializer, unlike animationDuration, so a constructor must set
    // each one before it is read.
    QGridLayout *mainLayout;
    QParallelAnimationGroup *toggleAnimation;
    QScrollArea *contentArea;
    // Qt animations count time in milliseconds.
    int animationDuration = 300;
    QRadioButton *radioButton;
};

// Serial port: adapter kind, port, stop bits, parity and baud rate.
class RadioBtnSerial : public RadioBtnSpoiler
{
    Q_OBJECT
public:
    explicit RadioBtnSerial(QWidget *parent = nullptr);

    CONNECTION_TYPE get_connection_type() const;
    void set_connection_type(CONNECTION_TYPE type);
    unsigned int get_current_baudrate() const;
    void set_baudrate(unsigned int baudrate);
    // Parity and stop bits have the same type as the parameters of
    // SerialOpto_RS485_DongleConnector, which casts them unchanged to the QSerialPort enums.
    uint16_t get_stop_bits() const;
    uint16_t get_parity() const;
    void set_stop_bits(uint16_t stop_bits);
    void set_parity(uint16_t parity);
    QString get_current_port_name() const;

public slots:
    void serial_type_changed(int index);

private:
    QComboBox *cmbAdapter;
    ComPortViewerWgt *comPortViewer;
    QComboBox *cmbStopBits;
    QComboBox *cmbParity;
    BaudrateChooserWgt *baudrateChooser;
};

// Meter or LX520 over TCP.
class RadioBtn_TCP : public RadioBtnSpoiler
{
    Q_OBJECT
public:
    explicit RadioBtn_TCP(QWidget *parent = nullptr);

    QString get_ip() const;
    void set_ip(const QString &ip);
    int get_port() const;
    // An int above 65535 is cut to 16 bits at the call, so 65537 would arrive as 1. Check the
    // range first.
    void set_port(uint16_t port);

private:
    IP_ParamsConnectionWgt *ipParams;
};

// NB-Fi USB radio modem: modem kind, port and the page of the chosen kind.
class RadioBtnUSB_Modem : public RadioBtnSpoiler
{
    Q_OBJECT
public:
    explicit RadioBtnUSB_Modem(QWidget *parent = nullptr);

    CONNECTION_TYPE get_USM_modem_type_connection() const;
    void set_USM_modem_type_connection(CONNECTION_TYPE type);
    unsigned int get_meter_number() const;
    void set_meter_number(unsigned int number);
    QString get_current_port_name() const;
    unsigned int get_current_baudrate() const;
    void enable_combobox();

public slots:
    void cmbUSBType_changed();

signals:
    void signal_connection_type_changed(CONNECTION_TYPE type);
    void show_meter_didazadurare();
    void show_scan_meter();

private:
    QComboBox *cmbUSBType;
    ComPortViewerWgt *comPortViewer;
    QStackedWidget *stackedPages;
    MeterNumberWgt *meterNumber;
    BaudrateChooserWgt *baudrateChooser;
    QPushButton *btnScanMeters;
    QPushButton *btnMeterList;
};

// Meter reached through the cloud NB-Fi service.
class RadioBtnServerNB_Fi : public RadioBtnSpoiler
{
    Q_OBJECT
public:
    explicit RadioBtnServerNB_Fi(QWidget *parent = nullptr);

    unsigned int get_meter_number() const;
    void set_meter_number(unsigned int number);
    void set_text_radio_button(const QString &text);

private:
    MeterNumberWgt *meterNumber;
};
