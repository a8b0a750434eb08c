#pragma once
// Shared by the device simulator programs: the serial line a simulator serves. With --serial the given device (for
// instance one end of a socat pty pair started by hand); without it the program starts a socat pty pair of its own,
// serves one end and prints the other, which the application opens as its serial port.

#include "serial_device_sim.h"
#include "support/socat_pty_pair.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

// Ends the event loop on SIGINT and SIGTERM, so that a socat pair of the program's own ends with it.
inline void quit_on_termination_signals()
{
    static int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return;
    auto *notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(fds[0], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

inline QCommandLineOption serial_option()
{
    return QCommandLineOption(QStringLiteral("serial"),
                              QStringLiteral("Serial device to serve (default: a socat pty pair of its own)."),
                              QStringLiteral("path"));
}

// Opens the line; returns the path the application is to open, empty on failure (the reason written to stderr).
inline QString open_serial_end(SerialDeviceSim &sim, const QCommandLineParser &parser, const QCommandLineOption &serial,
                               std::unique_ptr<SocatPtyPair> &pair)
{
    QTextStream err(stderr);
    if (parser.isSet(serial)) {
        if (!sim.open(parser.value(serial))) {
            err << "cannot open " << parser.value(serial) << "\n";
            return QString();
        }
        return QStringLiteral("the other end of ") + parser.value(serial);
    }
    pair = std::make_unique<SocatPtyPair>();
    if (!pair->start() || !sim.open(pair->end_a())) {
        err << "cannot start a socat pty pair (is socat installed?)\n";
        return QString();
    }
    return pair->end_b();
}
