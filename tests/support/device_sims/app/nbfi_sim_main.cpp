// The NB-Fi USB modems as a program of their own, for manual trials of the NB-Fi links: the v5 modem (AT commands,
// then the meter's frames unchanged) or the v4 modem (command frames; the meter's answers come as radio packets from
// its modem id), the same devices the tests use, on a serial line, with the meter of kestor-meter-sim behind the
// radio. Not installed with the application.
//
//   kestor-nbfi-sim [--serial /dev/pts/N] [--nbfi 5|4] [--modem-id 7722279]
#include "app/serial_end.h"
#include "meter_sim/maker_objects.h"
#include "meter_sim/meter_simulator.h"
#include "nbfi_v4_sim.h"
#include "nbfi_v5_sim.h"

#include <QCoreApplication>

using namespace metersim;

namespace {

QString text(const Bytes &b)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestor-nbfi-sim"));
    const MeterSimConfig defaults;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "NB-Fi USB modem simulator on a serial line, with a meter behind the radio: the meter of "
            "kestor-meter-sim with its defaults (server address %1; passwords: client 32 (low) \"%2\", client 48 "
            "(high) \"%3\").\nIn the application choose the link \"USB-модем\", the modem type \"NBFiv5\" "
            "(--nbfi 5) or \"NBFiv4 тип2\" (--nbfi 4, with the modem id as \"Номер счетчика\"), and the port. The "
            "application lists only the serial ports the system reports, no pseudo-terminal: give the program one "
            "of two serial adapters joined by a null-modem cable with --serial and choose the other.")
            .arg(defaults.physicalAddress)
            .arg(text(defaults.clients.at(32).secret), text(defaults.clients.at(48).secret)));
    parser.addHelpOption();
    const QCommandLineOption serial = serial_option();
    const QCommandLineOption version(QStringLiteral("nbfi"),
                                     QStringLiteral("NB-Fi version of the modem: 5 (AT commands) or 4 (command "
                                                    "frames)."),
                                     QStringLiteral("5|4"), QStringLiteral("5"));
    const QCommandLineOption modemId(QStringLiteral("modem-id"),
                                     QStringLiteral("Modem id of the meter's radio, 1 to 16777215 (NB-Fi v4)."),
                                     QStringLiteral("number"), QStringLiteral("7722279"));
    parser.addOptions({serial, version, modemId});
    parser.process(app);
    quit_on_termination_signals();

    QTextStream err(stderr);
    const QString nbfi = parser.value(version);
    if (nbfi != QLatin1String("4") && nbfi != QLatin1String("5")) {
        err << "bad --nbfi\n";
        return 2;
    }
    bool ok = false;
    const uint id = parser.value(modemId).toUInt(&ok);
    if (!ok || id == 0 || id > 0xFFFFFF) {
        err << "bad --modem-id\n";
        return 2;
    }

    // The meter kestor-meter-sim serves without options: three-phase, its module an Ethernet module.
    MeterSimConfig config = defaults;
    config.identity = identityWithPhase(PhaseKind::Three, config.identity);
    MeterSimulator meter(config);
    MakerObjects objects;
    ModuleSample ethernet;
    moduleSample(8, false, ethernet);
    objects.module.supportedKinds = {2, 5, 6, 8, 10};
    objects.module.useSample(ethernet);
    objects.install(meter, PhaseKind::Three);
    const auto behind_the_radio = [&meter](const QByteArray &frame) {
        const Bytes answer = meter.receive(Bytes(frame.begin(), frame.end()));
        return answer.empty()
                   ? QList<QByteArray>()
                   : QList<QByteArray>{QByteArray(reinterpret_cast<const char *>(answer.data()), int(answer.size()))};
    };
    std::unique_ptr<SerialDeviceSim> modem;
    QString banner;
    if (nbfi == QLatin1String("4")) {
        auto v4 = std::make_unique<NbfiV4Sim>();
        v4->set_meter_modem_id(id);
        v4->meter().answer_with(behind_the_radio);
        banner = QStringLiteral("NB-Fi v4 modem, meter modem id %1,").arg(id);
        modem = std::move(v4);
    } else {
        auto v5 = std::make_unique<NbfiV5Sim>();
        v5->meter().answer_with(behind_the_radio);
        banner = QStringLiteral("NB-Fi v5 modem");
        modem = std::move(v5);
    }
    std::unique_ptr<SocatPtyPair> pair;
    const QString end = open_serial_end(*modem, parser, serial, pair);
    if (end.isEmpty())
        return 1;
    QTextStream(stdout) << banner << " on " << end << "\n" << Qt::flush;
    return app.exec();
}
