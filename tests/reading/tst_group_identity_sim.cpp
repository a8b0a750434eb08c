// The identity reader in a group reading, on the real DLMS client against one meter simulator per meter: the link
// goes from meter to meter without a disconnect in between (the group sequence swaps the modem transport), and each
// meter's column of the group grid holds what that meter answered.

#include "reading/group_meters_table_model.h"
#include "reading/group_meters_wgt.h"
#include "support/pages/identity_rig.h"
#include "support/pages/sim_rig.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_group_identity_sim {

metersim::MeterSimConfig meter(const std::string &serial, const std::string &type)
{
    metersim::MeterSimConfig config;
    config.identity.serialNumber = serial;
    config.identity.meterType = type;
    config.identity.communicationVersion = "1.2.3"; // a foreign meter: no vendor commands
    return config;
}

// The reader and the group page wired to the DLMS client and to each other as the main window wires them.
struct Rig : SimRig
{
    Rig() : SimRig(meter("1001", "1.1"))
    {
        attach(&reader, identity_slots());
        QObject::connect(&reader, &DataInfoController::signal_type_phase_meter_determined, &page,
                         &GroupMetersWgt::set_type_phase_meter);
        QObject::connect(&reader, &DataInfoController::signal_meter_phase_build_Types_determined, &page,
                         &GroupMetersWgt::set_meter_phase_build_Types);
        QObject::connect(&reader, &DataInfoController::signal_serial_number_recieved, &page,
                         &GroupMetersWgt::set_serial_number_from_meter);
        QObject::connect(&reader, &DataInfoController::signal_active_power_recieved, &page,
                         &GroupMetersWgt::set_active_power);
        // After the first missing answer the link is made again to the same meter and the reader started anew.
        QObject::connect(&reader, &DataInfoController::signal_reconnect, &reader, [this] {
            QMetaObject::invokeMethod(
                &reader,
                [this] {
                    if (associate())
                        reader.begin_requests();
                },
                Qt::QueuedConnection);
        });
    }
    // The group sequence moves to a meter: the page and the reader are told before its link opens.
    void exchange_with(uint32_t number)
    {
        page.set_meter_number_for_exchange(number);
        reader.set_exchange_meter(number);
    }
    bool read_to_end()
    {
        return run_until(
            &reader, &DataInfoController::signal_end_of_read, [this] { reader.begin_requests(); }, 1, 100000);
    }
    QString cell(uint32_t number, const char *obis) const
    {
        const GroupMetersTableModel *model = page.model();
        return model
            ->data(model->index(model->find_row_parameter(QLatin1String(obis)), model->find_column_meter(number)))
            .toString();
    }

    DataInfoController reader;
    GroupMetersWgt page;
};

class TestGroupIdentitySim : public QObject
{
    Q_OBJECT

private slots:
    // Meter 1001 goes silent in the middle of its read (the clock, asked twice) and the reader gives it up; meter
    // 1002, of another type, is read next over the same DLMS client.
    void nextMeterIsReadFromTheStart()
    {
        Rig rig;
        rig.ctrl.set_tmr_wait_answer_interval(1000);
        rig.page.set_list_meters({1001, 1002});
        rig.exchange_with(1001);
        rig.sim->withholdAnswer(metersim::MeterSimulator::matchAttribute("0.0.1.0.0.255", 2));
        rig.sim->withholdAnswer(metersim::MeterSimulator::matchAttribute("0.0.1.0.0.255", 2));
        QSignalSpy given_up(&rig.reader, &DataInfoController::signal_read_given_up);
        QVERIFY(rig.associate());
        QVERIFY(rig.read_to_end());
        QCOMPARE(given_up.size(), 1);
        QCOMPARE(rig.cell(1001, "0.0.96.1.0.255"), QStringLiteral("1001"));
        // The type as the reader gives it again when it gives up: single-phase.
        QCOMPARE(rig.cell(1001, "0.0.96.1.1.255"), QStringLiteral("Однофазный"));
        QVERIFY(rig.cell(1001, "1.0.1.7.0.255").isEmpty()); // asked after the clock: never answered

        // The next meter of the group: another meter behind the same link, no disconnect in between.
        rig.sim = std::make_unique<metersim::MeterSimulator>(meter("1002", "3.2"));
        rig.exchange_with(1002);
        QVERIFY(rig.associate());
        QVERIFY(rig.read_to_end());
        QCOMPARE(given_up.size(), 1);
        QCOMPARE(rig.cell(1002, "0.0.96.1.0.255"), QStringLiteral("1002"));
        QCOMPARE(rig.cell(1002, "0.0.96.1.1.255"), QStringLiteral("3.2"));
        QVERIFY(!rig.cell(1002, "1.0.1.7.0.255").isEmpty());
        // Meter 1001's column keeps what meter 1001 answered.
        QCOMPARE(rig.cell(1001, "0.0.96.1.0.255"), QStringLiteral("1001"));
        QCOMPARE(rig.cell(1001, "0.0.96.1.1.255"), QStringLiteral("Однофазный"));
        QVERIFY(rig.cell(1001, "1.0.1.7.0.255").isEmpty());
    }
};

} // namespace tst_group_identity_sim

KESTOR_TEST_MAIN(tst_group_identity_sim::TestGroupIdentitySim)
#include "tst_group_identity_sim.moc"
