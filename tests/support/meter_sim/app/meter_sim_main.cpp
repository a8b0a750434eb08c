// The meter simulator as a program of its own, for manual trials: a strict SPODES meter on a loopback TCP port, the
// same simulator the end-to-end tests use. Not installed with the application.
//
//   kestor-meter-sim --port 4059 --meter 123456 --rows 2000 --max-info 128,64 --low-password 12345678
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace metersim;

namespace {

bool toNumber(const QString &text, qulonglong max, qulonglong &out)
{
    bool ok = false;
    out = text.toULongLong(&ok);
    return ok && out <= max;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestor-meter-sim"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Strict SPODES meter simulator on a loopback TCP port."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("TCP port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("port"), QStringLiteral("4059"));
    const QCommandLineOption meter(QStringLiteral("meter"),
                                   QStringLiteral("Meter number: serial number and physical address."),
                                   QStringLiteral("number"));
    const QCommandLineOption phys(QStringLiteral("phys"), QStringLiteral("Physical HDLC address (0 to 16383)."),
                                  QStringLiteral("address"));
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows of the 30-minute load profile."),
                                  QStringLiteral("rows"), QStringLiteral("4000"));
    const QCommandLineOption maxInfo(
        QStringLiteral("max-info"),
        QStringLiteral("Information field lengths offered in the UA: both, or transmit,receive (16 to 2030)."),
        QStringLiteral("length[,length]"), QStringLiteral("128"));
    const QCommandLineOption low(QStringLiteral("low-password"), QStringLiteral("Password of client 32."),
                                 QStringLiteral("password"));
    const QCommandLineOption high(QStringLiteral("high-password"), QStringLiteral("Secret of client 48."),
                                  QStringLiteral("password"));
    const QCommandLineOption lenient(QStringLiteral("lenient-entries"),
                                     QStringLiteral("Serve by-entry reads from entry 0 as the maker's meters do."));
    parser.addOptions({port, meter, phys, rows, maxInfo, low, high, lenient});
    parser.process(app);

    MeterSimConfig config;
    qulonglong n = 0;
    if (!toNumber(parser.value(port), 65535, n)) {
        err << "bad --port\n";
        return 2;
    }
    const quint16 tcpPort = quint16(n);
    if (parser.isSet(meter)) {
        if (!toNumber(parser.value(meter), 0xFFFFFFFFull, n)) {
            err << "bad --meter\n";
            return 2;
        }
        config.identity.serialNumber = parser.value(meter).toStdString();
        config.physicalAddress = MeterSimulator::physicalAddressForMeterNumber(n);
    }
    if (parser.isSet(phys)) {
        if (!toNumber(parser.value(phys), 16383, n)) {
            err << "bad --phys\n";
            return 2;
        }
        config.physicalAddress = uint32_t(n);
    }
    if (!toNumber(parser.value(rows), 1000000, n)) {
        err << "bad --rows\n";
        return 2;
    }
    config.loadProfileRows = size_t(n);
    const QStringList lengths = parser.value(maxInfo).split(QLatin1Char(','));
    qulonglong transmit = 0, receive = 0;
    if (lengths.size() > 2 || !toNumber(lengths.front(), 2030, transmit) || transmit < 16 ||
        !toNumber(lengths.back(), 2030, receive) || receive < 16) {
        err << "bad --max-info\n";
        return 2;
    }
    config.maxInfoField = uint32_t(transmit);
    config.maxInfoReceive = uint32_t(receive);
    if (parser.isSet(low)) {
        const QByteArray p = parser.value(low).toUtf8();
        config.clients[32].secret = Bytes(p.begin(), p.end());
    }
    if (parser.isSet(high)) {
        const QByteArray p = parser.value(high).toUtf8();
        config.clients[48].secret = Bytes(p.begin(), p.end());
    }
    config.lenientEntryNumbers = parser.isSet(lenient);

    MeterSimulator sim(config);
    MeterSimTcpServer server(sim);
    if (!server.listen(tcpPort)) {
        err << "cannot listen on 127.0.0.1 port " << tcpPort << "\n";
        return 1;
    }
    QTextStream(stdout) << "meter simulator on 127.0.0.1 port " << server.port() << ", physical address "
                        << config.physicalAddress << "\n"
                        << Qt::flush;
    return app.exec();
}
