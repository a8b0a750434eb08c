// The remote display simulator as a program of its own, for manual trials of the display pages: the same device
// the tests use, on a serial line. Not installed with the application.
//
//   kestor-display-sim [--serial /dev/pts/N] [--id 1001]
#include "app/serial_end.h"
#include "display_sim.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestor-display-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Remote display simulator (AT commands) on a serial line."));
    parser.addHelpOption();
    const QCommandLineOption serial = serial_option();
    const QCommandLineOption id(QStringLiteral("id"), QStringLiteral("Number of the display."),
                                QStringLiteral("number"), QStringLiteral("1001"));
    parser.addOptions({serial, id});
    parser.process(app);
    quit_on_termination_signals();

    bool ok = false;
    DisplaySim sim;
    sim.rows.id = parser.value(id).toUInt(&ok);
    if (!ok) {
        QTextStream(stderr) << "bad --id\n";
        return 2;
    }
    std::unique_ptr<SocatPtyPair> pair;
    const QString end = open_serial_end(sim, parser, serial, pair);
    if (end.isEmpty())
        return 1;
    QTextStream(stdout) << "remote display " << sim.rows.id << " on " << end << "\n" << Qt::flush;
    return app.exec();
}
