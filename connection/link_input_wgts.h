#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
struct SerialPortEntry;

// Text of one entry of the serial-port list: name, manufacturer and serial number separated by blanks, then the
// product and vendor identifiers in upper-case hexadecimal when the port has them.
QString com_port_entry_text(const QString &port_name, const QString &manufacturer, const QString &serial_number,
                            bool has_product_id, quint16 product_id, bool has_vendor_id, quint16 vendor_id);

// An IPv4 address text with the leading zeros of each dotted part removed ("192.168.001.010" -> "192.168.1.10");
// an empty part becomes "0". Numbers are not range-checked.
QString check_ip_for_first_zero(const QString &text);

// Sets the point size of a widget's font, keeping the rest of it.
void set_point_size(QWidget *widget, int point_size);

// Baud-rate choice of a serial link.
class BaudrateChooserWgt : public QWidget
{
    Q_OBJECT
public:
    explicit BaudrateChooserWgt(QWidget *parent = nullptr);

    unsigned int get_current_baudrate() const;
    void set_baudrate(unsigned int baudrate);
    void show_label_speed(bool show);

private:
    QLabel *lblSpeed;
    QComboBox *cmbBaudrate;
};

// Serial-port choice with a refresh button.
class ComPortViewerWgt : public QWidget
{
    Q_OBJECT
public:
    explicit ComPortViewerWgt(QWidget *parent = nullptr);

    void update_com_ports();
    QString get_current_port_name() const;

private slots:
    void btnUpdateComPortsClicked();

private:
    void show_com_ports(const QList<SerialPortEntry> &ports);

    QComboBox *cmbComPorts;
    QPushButton *btnUpdate;
};

// IP address and TCP port of a network link.
class IP_ParamsConnectionWgt : public QWidget
{
    Q_OBJECT
public:
    explicit IP_ParamsConnectionWgt(QWidget *parent = nullptr);

    QString get_ip() const;
    void set_ip(const QString &ip);
    int get_port() const;
    void set_port(uint16_t port);

private:
    QLineEdit *edtIp;
    QSpinBox *spnPort;
};

// Number of the meter to reach through a radio link.
class MeterNumberWgt : public QWidget
{
    Q_OBJECT
public:
    explicit MeterNumberWgt(QWidget *parent = nullptr);

    unsigned int get_meter_number() const;
    void set_meter_number(unsigned int number);

private:
    QSpinBox *spnMeterNumber;
};
