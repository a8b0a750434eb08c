// The identity reader on the real DLMS client against the meter simulator, through an in-process byte relay: the
// own-or-foreign decision, the version and the vendor commands as the meter receives them.

#include "support/pages/identity_rig.h"
#include "support/pages/sim_rig.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_reader_sim {

using metersim::MeterSimulator;

namespace {

cosem::Bytes bytes(const QByteArray &b)
{
    return SimRig::bytes(b);
}

// Counter record of the radio: 16 packets sent, 5 received, 12 delivered, 2 not delivered.
QByteArray nbfiAnswer()
{
    // The record is 52 zero bytes with a few set, and three header bytes in front make an answer
    // of 55. The counters named above sit at offsets 0, 8, 18 and 20; the 0x10 at offset 0 is the
    // 16 that the test expects back as total_sent_packets.
    QByteArray rec(52, '\0');
    rec[0] = char(0x10);
    rec[8] = char(0x05);
    rec[16] = char(7);
    rec[17] = char(9);
    rec[18] = char(0x0C);
    rec[20] = char(0x02);
    return QByteArray::fromHex("EF4A00") + rec;
}

// The client, the simulator between them a relay, and the reader wired to the client as the main window does.
struct Rig : SimRig
{
    // The base class is built first and already needs the configuration, so config_for is static
    // and does not touch the unfinished object. The reader is a member and exists only once the
    // body runs, which is why it is attached there.
    explicit Rig(const std::string &communication_version) : SimRig(config_for(communication_version))
    {
        attach(&reader, identity_slots());
    }
    static metersim::MeterSimConfig config_for(const std::string &communication_version)
    {
        metersim::MeterSimConfig config;
        config.identity.communicationVersion = communication_version;
        return config;
    }

    bool readToEnd()
    {
        // The reading starts from the callable handed to run_until, and its end is recognised by
        // signal_end_of_read and not by counting answers. The result says whether that end was
        // reached, so callers must check it.
        return run_until(
            &reader, &DataInfoController::signal_end_of_read, [this] { reader.begin_requests(); }, 1, 100000);
    }

    QList<QByteArray> vendorCommands() const { return vendor_commands(); }

    DataInfoController reader;
};

} // namespace

class TestReaderSim : public QObject
{
    Q_OBJECT

private slots:
    void own_meter_gets_its_vendor_commands()
    {
        Rig rig("1.2.6.4");
        // Vendor answers are registered by the exact bytes of the command, before the association,
        // so they are in place when the reader asks. Each answer begins with its command code.
        rig.sim->setVendorAnswer(bytes(QByteArray::fromHex("EF06")), bytes(QByteArray::fromHex("EF06001234")));
        rig.sim->setVendorAnswer(bytes(QByteArray::fromHex("EF46")), bytes(QByteArray::fromHex("EF4605")));
        rig.sim->setVendorAnswer(bytes(QByteArray::fromHex("EF440A000000000000")),
                                 bytes(QByteArray::fromHex("EF440A000000003306")));
        rig.sim->setVendorAnswer(bytes(QByteArray::fromHex("EF4A")), bytes(nbfiAnswer()));
        QVERIFY(rig.associate());
        QSignalSpy detected(&rig.reader, &DataInfoController::meter_detected);
        QSignalSpy version(&rig.reader, &DataInfoController::signal_version_communication_soft_determined);
        QSignalSpy module(&rig.reader, &DataInfoController::freq_range_hw_type_recieved);
        QSignalSpy nbfi(&rig.reader, &DataInfoController::signal_nbfi_parameters_recieved);
        // Drops what the association itself sent, so that the recorded requests belong to the
        // reading alone.
        rig.sim->clearRequests();
        QVERIFY(rig.readToEnd());

        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.at(0).at(0).toBool(), true);
        QCOMPARE(version.count(), 1);
        const auto v = version.at(0).at(0).value<Version_Communication_Soft>();
        QCOMPARE(int(v.major), 6);
        QCOMPARE(int(v.minor), 4);
        const QList<QByteArray> commands = rig.vendorCommands();
        // The commands are looked up by content, so their order is left open. In the failure text
        // they are joined by a space before the hex conversion, so they appear separated by 20.
        QVERIFY2(commands.contains(QByteArray::fromHex("EF06")), commands.join(' ').toHex().constData());
        QVERIFY(commands.contains(QByteArray::fromHex("EF46")));
        QVERIFY(commands.contains(QByteArray::fromHex("EF4A")));
        // The 5 is the last byte of the registered answer EF4605.
        QCOMPARE(rig.reader.get_external_module(), 5u);
        QCOMPARE(module.count(), 1);
        QCOMPARE(nbfi.count(), 1);
        QCOMPARE(nbfi.at(0).at(0).value<nbfi_state_t>().total_sent_packets, 16u);
    }

    void foreign_meter_gets_no_vendor_command()
    {
        Rig rig("1.2.3");
        QVERIFY(rig.associate());
        QSignalSpy detected(&rig.reader, &DataInfoController::meter_detected);
        QSignalSpy tervo(&rig.reader, &DataInfoController::signal_write_data_via_tervo5);
        rig.sim->clearRequests();
        QVERIFY(rig.readToEnd());
        QCOMPARE(detected.count(), 1);
        QCOMPARE(detected.at(0).at(0).toBool(), false);
        QCOMPARE(tervo.count(), 0);
        // The silent signal shows that the reader sent nothing by that route, and this shows that
        // no vendor command reached the meter by any other.
        QVERIFY(rig.vendorCommands().isEmpty());
        // Without this check an empty list of vendor commands would prove nothing, since a reading
        // that sent no requests would pass too.
        QVERIFY(!rig.sim->requests().empty());
    }

    // What the simulator holds reads as the information page expects it: the profile interval in seconds (shown
    // in minutes), the date of manufacture as a date, the power in W, the current in mA (shown in A).
    void values_read_as_the_pages_expect()
    {
        Rig rig("1.2.3");
        QVERIFY(rig.associate());
        QSignalSpy interval(&rig.reader, &DataInfoController::signal_interval_power_profile_determined);
        QSignalSpy made(&rig.reader, &DataInfoController::signal_date_of_manufacture_recieved);
        QSignalSpy power(&rig.reader, &DataInfoController::signal_active_power_recieved);
        QSignalSpy current(&rig.reader, &DataInfoController::signal_amperage_recieved);
        QSignalSpy energy(&rig.reader, &DataInfoController::signal_active_total_energy_recieved);
        QSignalSpy ratio(&rig.reader, &DataInfoController::signal_coeff_transform_current_recieved);
        QVERIFY(rig.readToEnd());
        QCOMPARE(interval.count(), 1);
        // The profile interval is held in seconds, so 30 minutes stand for 1800 s.
        QCOMPARE(interval.at(0).at(0).value<ushort>(), ushort(30));
        QCOMPARE(made.count(), 1);
        const QDate date = QDate::fromString(made.at(0).at(0).toString(), QStringLiteral("dd.MM.yyyy"));
        // The date has to parse in exactly this format and lie before today. The day itself is not
        // pinned down.
        QVERIFY2(date.isValid() && date < QDate::currentDate(), qPrintable(made.at(0).at(0).toString()));
        QCOMPARE(power.at(0).at(0).toString(), QStringLiteral("1523"));
        // The current is converted from 5123 mA to amperes with three decimals, while the power
        // above is passed on in whole watts.
        QCOMPARE(current.at(0).at(0).toString(), QStringLiteral("5.123"));
        QCOMPARE(energy.at(0).at(0).toString(), QStringLiteral("12345.678"));
        QCOMPARE(ratio.at(0).at(0).toString(), QStringLiteral("1"));
    }
};

} // namespace tst_reader_sim

KESTOR_TEST_MAIN(tst_reader_sim::TestReaderSim)
#include "tst_reader_sim.moc"
