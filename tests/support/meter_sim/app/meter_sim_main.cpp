// The meter simulator as a program of its own, for manual trials: a strict SPODES meter on a loopback TCP port, the
// same simulator with the same objects the end-to-end tests use, so every meter page has something to read: the
// instantaneous values of a three- or single-phase meter, the maker's settings, archive and journal commands, the
// journals 11 to 13, the plug-in module and the NB-Fi radio, the load relay, the tariff calendars, the passwords
// and the firmware targets. Not installed with the application.
//
//   kestor-meter-sim --port 4059 --meter 123456 --rows 2000 --max-info 128,64 --phase 1 --firmware 8.0 --module 6
#include "meter_sim/maker_objects.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <string>

using namespace metersim;

namespace {

// Fails on text that is not a whole number and on a value above `max`. `out` is written even then,
// so callers may use it only after a true result.
bool toNumber(const QString &text, qulonglong max, qulonglong &out)
{
    bool ok = false;
    out = text.toULongLong(&ok);
    return ok && out <= max;
}

// Latin-1 turns each byte into one character, so a password of any bytes can be put in the help
// text.
QString text(const Bytes &b)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestor-meter-sim"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    // A separate untouched configuration: the help text needs the default passwords before the
    // options are read.
    const MeterSimConfig defaults;
    parser.setApplicationDescription(
        QStringLiteral("Strict SPODES meter simulator on a loopback TCP port, with the maker's objects the end-to-end "
                       "tests use.\nDefault passwords: client 32 (low) \"%1\", client 48 (high) \"%2\"; client 16 "
                       "(public) none.")
            .arg(text(defaults.clients.at(32).secret), text(defaults.clients.at(48).secret)));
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
    const QCommandLineOption fromZero(
        QStringLiteral("entries-from-zero"),
        QStringLiteral("Number profile and journal entries from 0 in selective access by entry, the numbering "
                       "taken for the maker's own meters (SPODES numbers them from 1): entry 0 is the oldest row "
                       "and entry n the (n+1)-th, so an entry equal to the entries in use is past the end and "
                       "answers an empty array. Reads of the whole buffer are not affected."));
    const QCommandLineOption phase(QStringLiteral("phase"),
                                   QStringLiteral("Meter type: 3 (three-phase) or 1 (single-phase)."),
                                   QStringLiteral("1|3"), QStringLiteral("3"));
    const QCommandLineOption firmware(QStringLiteral("firmware"),
                                      QStringLiteral("Communication firmware version major.minor (6.1: the "
                                                     "archives by the maker's commands; 8.0: all journals)."),
                                      QStringLiteral("X.Y"), QStringLiteral("6.4"));
    const QCommandLineOption module(
        QStringLiteral("module"),
        QStringLiteral("Kind of the plug-in module, 0 to 10: 0 none, 1 RS-485, 2 2G, 3 2G with NB-Fi, 4 NB-IoT with "
                       "NB-Fi, 5 4G/2G, 6 4G/2G with NB-Fi, 7 2G/NB-IoT, 8 Ethernet, 9 Wi-Fi, 10 the maker's "
                       "2G/4G module."),
        QStringLiteral("kind"), QStringLiteral("8"));
    parser.addOptions({port, meter, phys, rows, maxInfo, low, high, lenient, fromZero, phase, firmware, module});
    // Prints the help or an option error and ends the program by itself, so the code below sees
    // known options only.
    parser.process(app);

    MeterSimConfig config;
    qulonglong n = 0;
    // An option with a default yields that default when it is not given, so this check runs either
    // way. The bound keeps the cast to quint16 from cutting the value.
    if (!toNumber(parser.value(port), 65535, n)) {
        err << "bad --port\n";
        return 2;
    }
    const quint16 tcpPort = quint16(n);
    // This option has no default, so isSet() decides; without it the configuration keeps its own
    // serial number and address.
    if (parser.isSet(meter)) {
        if (!toNumber(parser.value(meter), 0xFFFFFFFFull, n)) {
            err << "bad --meter\n";
            return 2;
        }
        // The serial number keeps the text as typed, leading zeros included, while the address is
        // worked out from the parsed number.
        config.identity.serialNumber = parser.value(meter).toStdString();
        config.physicalAddress = MeterSimulator::physicalAddressForMeterNumber(n);
    }
    // Comes after --meter so that an address given outright replaces the one derived from the
    // meter number.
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
    // split() returns at least one part, so front() and back() are valid. With "128,64" they give
    // transmit 128 and receive 64; with "128" both are the same part and both lengths become 128.
    // Three parts, an empty part or a length outside 16 to 2030 are refused.
    const QStringList lengths = parser.value(maxInfo).split(QLatin1Char(','));
    qulonglong transmit = 0, receive = 0;
    if (lengths.size() > 2 || !toNumber(lengths.front(), 2030, transmit) || transmit < 16 ||
        !toNumber(lengths.back(), 2030, receive) || receive < 16) {
        err << "bad --max-info\n";
        return 2;
    }
    config.maxInfoField = uint32_t(transmit);
    config.maxInfoReceive = uint32_t(receive);
    // Replaces the secret alone; the other settings of this client stay as the configuration has
    // them. The password is stored as UTF-8 bytes.
    if (parser.isSet(low)) {
        const QByteArray p = parser.value(low).toUtf8();
        config.clients[32].secret = Bytes(p.begin(), p.end());
    }
    if (parser.isSet(high)) {
        const QByteArray p = parser.value(high).toUtf8();
        config.clients[48].secret = Bytes(p.begin(), p.end());
    }
    config.lenientEntryNumbers = parser.isSet(lenient);
    config.entriesFromZero = parser.isSet(fromZero);
    // Compared as text, so "01" is refused although it is the number 1.
    if (parser.value(phase) != QLatin1String("1") && parser.value(phase) != QLatin1String("3")) {
        err << "bad --phase\n";
        return 2;
    }
    const PhaseKind phaseKind = parser.value(phase) == QLatin1String("1") ? PhaseKind::Single : PhaseKind::Three;
    // Is handed the identity built so far, so it has to follow the serial number set by --meter.
    // The communication version is then written into its result.
    config.identity = identityWithPhase(phaseKind, config.identity);
    const QStringList version = parser.value(firmware).split(QLatin1Char('.'));
    qulonglong major = 0, minor = 0;
    if (version.size() != 2 || !toNumber(version.front(), 255, major) || !toNumber(version.back(), 255, minor)) {
        err << "bad --firmware\n";
        return 2;
    }
    config.identity.communicationVersion = "1.2." + std::to_string(major) + "." + std::to_string(minor);
    // The Wi-Fi module takes the nine-field text from communication firmware 7.4 on.
    const bool wifiFields = major > 7 || (major == 7 && minor >= 4);
    // moduleSample() decides which kinds exist and fills the sample. The bound of 255 is there for
    // the cast to uint8_t, which would otherwise turn 264 into kind 8.
    ModuleSample sample;
    if (!toNumber(parser.value(module), 255, n) || !moduleSample(uint8_t(n), wifiFields, sample)) {
        err << "bad --module\n";
        return 2;
    }

    // The simulator, the objects and the server live on the stack of main() until the event loop
    // ends. They are destroyed in reverse order, so the server goes before the simulator it refers
    // to.
    MeterSimulator sim(config);
    MakerObjects objects;
    objects.module.supportedKinds = {2, 5, 6, 8, 10};
    objects.module.wifiFields = wifiFields;
    objects.module.useSample(sample);
    // Done before listen(), so the first client to connect already finds the maker's objects.
    objects.install(sim, phaseKind);
    MeterSimTcpServer server(sim);
    // Exit code 1 stands for a port that cannot be opened, 2 for a bad argument, so a script can
    // tell them apart.
    if (!server.listen(tcpPort)) {
        err << "cannot listen on 127.0.0.1 port " << tcpPort << "\n";
        return 1;
    }
    // Prints the port the server really has, which differs from the option when that is 0. The
    // flush matters when stdout is a pipe: without it the line could sit in the buffer while the
    // event loop runs.
    QTextStream(stdout) << "meter simulator on 127.0.0.1 port " << server.port() << ", physical address "
                        << config.physicalAddress << ", meter type "
                        << QString::fromStdString(config.identity.meterType) << ", communication firmware "
                        << QString::fromStdString(config.identity.communicationVersion) << ", module kind "
                        << sample.kind << "\n"
                        << Qt::flush;
    return app.exec();
}
