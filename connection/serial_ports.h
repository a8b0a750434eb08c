#pragma once
// The serial ports of the program: the port choosers of the connection panel list available_serial_ports(), and
// every serial transport opens its port with open_serial_port(). Going through this one place, a program can be kept
// away from the serial devices of the computer it runs on: a test program isolates itself
// (isolate_serial_ports()), then lists no port of the computer and may open only pseudo-terminals (those it made).

#include <QIODevice>
#include <QList>
#include <QString>

class QSerialPort;

// One serial port as the port list shows it.
struct SerialPortEntry
{
    QString port_name; // the name the port is opened by (QSerialPort::setPortName)
    QString manufacturer;
    QString serial_number;
    bool has_product_id = false;
    quint16 product_id = 0;
    bool has_vendor_id = false;
    quint16 vendor_id = 0;
};

// The serial ports the system reports, in its order; none when the program is isolated.
QList<SerialPortEntry> available_serial_ports();

// Opens the port. When the program is isolated and the port is a device of the computer (a character device that
// is not a pseudo-terminal), the device is left untouched: the isolation's handler is told the device path and the
// port stays closed (false).
bool open_serial_port(QSerialPort &port, QIODevice::OpenMode mode);

// From now on the program lists no serial port of the computer and opens none (see open_serial_port).
// `refused_device` is called with the path of each device refused; nullptr only refuses. Declared in the same form in
// tests/support/test_isolation.cpp, which isolates every test program that has serial links.
void isolate_serial_ports(void (*refused_device)(const char *path));
bool serial_ports_isolated();

// The device a port name stands for, as QSerialPort opens it: a name without a slash is a device of /dev.
QString serial_port_location(const QString &port_name);

// True when the path (after its symbolic links) is a character device other than a pseudo-terminal: a serial port,
// console or other device of the computer, never one that a program makes for itself.
bool is_computer_device(const QString &path);
