// The LX520 adapter simulator as a program of its own, for manual trials of the LX520 pages: the same device the
// tests use, on a serial line (AT commands) or on a loopback TCP port (framed requests). Not installed with the
// application.
//
//   kestor-lx520-sim [--serial /dev/pts/N | --tcp] [--version 1.70]
#include "app/serial_end.h"
#include "lx520_sim.h"
#include "lx520_tcp_sim.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestor-lx520-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("LX520 adapter simulator on a serial line, or on a loopback TCP port with --tcp."));
    parser.addHelpOption();
    const QCommandLineOption serial = serial_option();
    const QCommandLineOption tcp(QStringLiteral("tcp"), QStringLiteral("Serve on 127.0.0.1, any free port."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Firmware version major.minor."),
                                     QStringLiteral("X.Y"), QStringLiteral("1.70"));
    parser.addOptions({serial, tcp, version});
    parser.process(app);
    quit_on_termination_signals();

    const QStringList v = parser.value(version).split(QLatin1Char('.'));
    bool ok_major = false, ok_minor = false;
    const int major = v.size() == 2 ? v.front().toInt(&ok_major) : 0;
    const int minor = v.size() == 2 ? v.back().toInt(&ok_minor) : 0;
    if (!ok_major || !ok_minor || major < 0 || minor < 0 || major > 255 || minor > 255) {
        QTextStream(stderr) << "bad --version\n";
        return 2;
    }
    QTextStream out(stdout);
    if (parser.isSet(tcp)) {
        Lx520TcpSim sim;
        sim.set_version(major, minor);
        if (!sim.listen()) {
            QTextStream(stderr) << "cannot listen on 127.0.0.1\n";
            return 1;
        }
        out << "LX520 " << major << "." << minor << " on 127.0.0.1 port " << sim.port() << "\n" << Qt::flush;
        return app.exec();
    }
    Lx520Sim sim;
    sim.set_version(major, minor);
    std::unique_ptr<SocatPtyPair> pair;
    const QString end = open_serial_end(sim, parser, serial, pair);
    if (end.isEmpty())
        return 1;
    out << "LX520 " << major << "." << minor << " on " << end << "\n" << Qt::flush;
    return app.exec();
}
