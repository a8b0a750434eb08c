/*
 * Lists and opens serial ports behind one process-wide switch. Until isolate_serial_ports() is
 * called, both go straight to Qt; afterwards the list is empty, and each open first turns the port
 * name into a path and asks is_computer_device() whether that path must be left alone. The switch
 * and the handler are atomics, and nothing here turns the switch off again.
 */
#include "connection/serial_ports.h"

#include "connection/connection_log.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <atomic>
#include <sys/stat.h>

namespace {

// Constant-initialised: a program may isolate itself before its other static objects are built.
std::atomic<bool> ports_isolated{false};
std::atomic<void (*)(const char *)> refused_device_handler{nullptr};

} // namespace

QList<SerialPortEntry> available_serial_ports()
{
    QList<SerialPortEntry> entries;
    if (ports_isolated.load())
        return entries;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        SerialPortEntry entry;
        entry.port_name = port.portName();
        entry.manufacturer = port.manufacturer();
        entry.serial_number = port.serialNumber();
        entry.has_product_id = port.hasProductIdentifier();
        entry.product_id = port.productIdentifier();
        entry.has_vendor_id = port.hasVendorIdentifier();
        entry.vendor_id = port.vendorIdentifier();
        entries.append(entry);
    }
    return entries;
}

bool open_serial_port(QSerialPort &port, QIODevice::OpenMode mode)
{
    if (ports_isolated.load()) {
        const QString location = serial_port_location(port.portName());
        if (is_computer_device(location)) {
            qCWarning(lcConnection) << "isolated: the device" << location << "of this computer is not opened";
            if (auto *handler = refused_device_handler.load())
                handler(QFile::encodeName(location).constData());
            return false;
        }
    }
    return port.open(mode);
}

void isolate_serial_ports(void (*refused_device)(const char *path))
{
    // The handler is stored before the flag, so a thread that sees the isolation switched on also
    // finds the handler to tell.
    refused_device_handler.store(refused_device);
    ports_isolated.store(true);
}

bool serial_ports_isolated()
{
    return ports_isolated.load();
}

QString serial_port_location(const QString &port_name)
{
    // "ttyUSB0" becomes "/dev/ttyUSB0"; "/tmp/link" is used as it stands.
    if (port_name.contains(QLatin1Char('/')))
        return port_name;
    return QStringLiteral("/dev/") + port_name;
}

bool is_computer_device(const QString &path)
{
    struct stat status = {};
    // stat() follows symbolic links. A path that does not exist gives false, so an isolated
    // open_serial_port() still passes it to QSerialPort::open().
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    // The pseudo-terminals: the slaves of /dev/pts and their multiplexer, which makes a new pair on each open.
    const QString device = QFileInfo(path).canonicalFilePath();
    // The resolved path is compared, so a link to /dev/pts/3 counts as a pseudo-terminal.
    return !device.startsWith(QLatin1String("/dev/pts/")) && device != QLatin1String("/dev/ptmx");
}
