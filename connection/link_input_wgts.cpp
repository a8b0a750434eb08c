/*
 * Small input widgets for the parameters of a link: baud rate, serial port, IP address with port,
 * and meter number. Each one wraps standard Qt controls behind plain getters and setters, and the
 * controls belong to their widget as Qt children. The two combo boxes show a text but keep the
 * real value as item data, which is what their getters return. The port choosers share one cached
 * list of serial ports, which the update button renews. Text and number helpers that need no
 * widget stand apart as free functions.
 */
#include "connection/link_input_wgts.h"

#include "connection/serial_ports.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

void set_point_size(QWidget *widget, int point_size)
{
    QFont font = widget->font();
    font.setPointSize(point_size);
    widget->setFont(font);
}

namespace {

// The order matters: the chooser starts on the last rate and falls back to the first one for an
// unknown rate.
const unsigned int kBaudrates[] = {9600, 14400, 19200, 38400, 57600, 115200};

// The serial ports of the machine. Enumerating them reads the device tree and is one of the slowest steps of
// building the connection panel, whose port choosers are built together: a list taken within the last second serves
// them all, unless a fresh one is asked for (the update button).
QList<SerialPortEntry> serial_ports(bool fresh)
{
    // Both statics are shared by all port choosers and have no lock, so this is for the GUI
    // thread, where widgets live.
    static QList<SerialPortEntry> ports;
    static QElapsedTimer taken;
    // The timer is invalid until the first call, which therefore enumerates. An empty result is
    // cached like any other, so a port plugged in just afterwards shows up after a second or on a
    // fresh request.
    if (fresh || !taken.isValid() || taken.elapsed() > 1000) {
        ports = available_serial_ports();
        taken.start();
    }
    return ports;
}

} // namespace

QString com_port_entry_text(const QString &port_name, const QString &manufacturer, const QString &serial_number,
                            bool has_product_id, quint16 product_id, bool has_vendor_id, quint16 vendor_id)
{
    // The blanks stay even when the manufacturer or serial number is empty. Identifiers are not
    // padded: product 0x6001 and vendor 0x0403 end the text as "6001 403".
    QString text = port_name + QLatin1Char(' ') + manufacturer + QLatin1Char(' ') + serial_number;
    if (has_product_id)
        text += QLatin1Char(' ') + QString::number(product_id, 16).toUpper();
    if (has_vendor_id)
        text += QLatin1Char(' ') + QString::number(vendor_id, 16).toUpper();
    return text;
}

QString check_ip_for_first_zero(const QString &text)
{
    static const QRegularExpression leading_zeros(QStringLiteral("^[0]*"));
    QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    for (QString &part : parts) {
        // A part of zeros only loses all its digits here, so "000" turns empty and needs the "0"
        // put back below.
        part.remove(leading_zeros);
        if (part.isEmpty())
            part = QStringLiteral("0");
    }
    return parts.join(QLatin1Char('.'));
}

BaudrateChooserWgt::BaudrateChooserWgt(QWidget *parent)
    : QWidget(parent), lblSpeed(new QLabel(tr("Скорость"), this)), cmbBaudrate(new QComboBox(this))
{
    set_point_size(lblSpeed, 10);
    lblSpeed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    set_point_size(cmbBaudrate, 10);
    // The rate is stored as an unsigned number beside its text; get_current_baudrate and
    // set_baudrate work on that number and never parse the text.
    for (unsigned int baudrate : kBaudrates)
        cmbBaudrate->addItem(QString::number(baudrate), baudrate);
    cmbBaudrate->setCurrentIndex(cmbBaudrate->count() - 1);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(lblSpeed);
    layout->addWidget(cmbBaudrate);
}

unsigned int BaudrateChooserWgt::get_current_baudrate() const
{
    return cmbBaudrate->currentData().toUInt();
}

void BaudrateChooserWgt::set_baudrate(unsigned int baudrate)
{
    const int index = cmbBaudrate->findData(baudrate);
    // findData returns -1 for a rate that is not in the list; setting that index would leave
    // nothing selected, so 9600 is chosen instead.
    cmbBaudrate->setCurrentIndex(index >= 0 ? index : 0);
}

void BaudrateChooserWgt::show_label_speed(bool show)
{
    lblSpeed->setVisible(show);
}

ComPortViewerWgt::ComPortViewerWgt(QWidget *parent)
    : QWidget(parent), cmbComPorts(new QComboBox(this)), btnUpdate(new QPushButton(this))
{
    set_point_size(cmbComPorts, 10);
    btnUpdate->setIcon(QIcon(QStringLiteral(":icons/update_com32.png")));
    btnUpdate->setToolTip(tr("Обновить COM-порт"));

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(cmbComPorts, 4);
    layout->addWidget(btnUpdate, 1);

    connect(btnUpdate, &QPushButton::clicked, this, &ComPortViewerWgt::btnUpdateComPortsClicked);
    // A list up to a second old is good enough here, so several choosers built together cost one
    // enumeration.
    show_com_ports(serial_ports(false));
}

void ComPortViewerWgt::update_com_ports()
{
    show_com_ports(serial_ports(true));
}

void ComPortViewerWgt::show_com_ports(const QList<SerialPortEntry> &ports)
{
    // Clearing also drops the selection, and the first port added becomes the current one, so a
    // refresh does not keep the user's earlier choice.
    cmbComPorts->clear();
    for (const SerialPortEntry &port : ports) {
        cmbComPorts->addItem(com_port_entry_text(port.port_name, port.manufacturer, port.serial_number,
                                                 port.has_product_id, port.product_id, port.has_vendor_id,
                                                 port.vendor_id),
                             port.port_name);
    }
}

QString ComPortViewerWgt::get_current_port_name() const
{
    // With no port in the list the current data is invalid and the result is an empty string.
    return cmbComPorts->currentData().toString();
}

void ComPortViewerWgt::btnUpdateComPortsClicked()
{
    update_com_ports();
}

IP_ParamsConnectionWgt::IP_ParamsConnectionWgt(QWidget *parent)
    : QWidget(parent), edtIp(new QLineEdit(this)), spnPort(new QSpinBox(this))
{
    auto *lblIp = new QLabel(QStringLiteral("IP:"), this);
    auto *lblPort = new QLabel(QStringLiteral("Port:"), this);
    // The mask allows up to three digits per part but requires none, and it does not limit a part
    // to 255. Parts left blank are turned into "0" by get_ip.
    edtIp->setInputMask(QStringLiteral("000.000.000.000"));
    // The range comes before the value because a new spin box ends at 99 and would cut 10022 down
    // to that.
    spnPort->setRange(0, 65535);
    spnPort->setValue(10022);
    for (QWidget *widget : {static_cast<QWidget *>(lblIp), static_cast<QWidget *>(edtIp),
                            static_cast<QWidget *>(lblPort), static_cast<QWidget *>(spnPort)})
        set_point_size(widget, 10);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(lblIp);
    layout->addWidget(edtIp);
    layout->addWidget(lblPort);
    layout->addWidget(spnPort);
}

QString IP_ParamsConnectionWgt::get_ip() const
{
    return check_ip_for_first_zero(edtIp->text());
}

void IP_ParamsConnectionWgt::set_ip(const QString &ip)
{
    edtIp->setText(ip);
}

int IP_ParamsConnectionWgt::get_port() const
{
    return spnPort->value();
}

void IP_ParamsConnectionWgt::set_port(uint16_t port)
{
    spnPort->setValue(port);
}

MeterNumberWgt::MeterNumberWgt(QWidget *parent) : QWidget(parent), spnMeterNumber(new QSpinBox(this))
{
    auto *lblNumber = new QLabel(tr("Номер счетчика"), this);
    set_point_size(lblNumber, 10);
    set_point_size(spnMeterNumber, 10);
    // The range must be set first here too, or the start value would be cut to 99. Its upper end
    // is the largest int, the type a spin box works with; a number of 0 passed to set_meter_number
    // ends up as 1.
    spnMeterNumber->setRange(1, 2147483647);
    spnMeterNumber->setValue(7722279);

    auto *layout = new QFormLayout(this);
    layout->addRow(lblNumber, spnMeterNumber);
}

unsigned int MeterNumberWgt::get_meter_number() const
{
    return static_cast<unsigned int>(spnMeterNumber->value());
}

void MeterNumberWgt::set_meter_number(unsigned int number)
{
    // Numbers above the spin box's range end at its maximum instead of wrapping to a negative value.
    spnMeterNumber->setValue(number > 2147483647u ? 2147483647 : static_cast<int>(number));
}
