// The settings tab on the real DLMS client against the meter simulator, through an in-process byte relay: the key
// transfer as the meter receives and unwraps it, and the SPODES write that ends with the restart.

#include "dlms/guruxcontroller.h"
#include "firmware/firmware_commands.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/settings_objects.h"
#include "settings/security_setup_settings_wgt.h"
#include "settings/spodes_params_settings.h"
#include "settings/time_settings_wgt.h"
#include "settings/widget_meter_settings.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using metersim::MeterSimulator;

namespace {

cosem::Bytes bytes(const QByteArray &b)
{
    return cosem::Bytes(b.begin(), b.end());
}

QByteArray qbytes(const cosem::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

// The client and the simulator with a relay between them, the tab wired to the client as the main window does.
struct Rig
{
    Rig()
    {
        sim = std::make_unique<MeterSimulator>();
        settings.install(*sim);
        QObject::connect(&ctrl, &GuruxController::signal_HDLC_to_device, &ctrl, [this](const QByteArray &frame) {
            const cosem::Bytes answer = sim->receive(bytes(frame));
            if (answer.empty())
                return;
            const QByteArray out = qbytes(answer);
            QMetaObject::invokeMethod(
                &ctrl, [this, out] { ctrl.data_from_meter_ready(out); }, Qt::QueuedConnection);
        });
        using T = widget_meter_settings;
        QObject::connect(&ctrl, &GuruxController::signal_data_from_device, &tab, &T::data_from_meter_recieved,
                         Qt::QueuedConnection);
        QObject::connect(&ctrl, &GuruxController::set_request_done, &tab, &T::set_request_spodes_done,
                         Qt::QueuedConnection);
        QObject::connect(&ctrl, &GuruxController::method_request_done, &tab, &T::method_request_spodes_done,
                         Qt::QueuedConnection);
        QObject::connect(&ctrl, &GuruxController::error_request, &tab, &T::request_error_occured,
                         Qt::QueuedConnection);
        QObject::connect(&ctrl, &GuruxController::no_answer_from_meter, &tab, &T::no_answer_from_meter);
        QObject::connect(&ctrl, &GuruxController::signal_tervo5_from_device_empty_arr, &tab, &T::slot_empty_arr,
                         Qt::QueuedConnection);
        QObject::connect(&tab, &T::signal_write_data_via_PDU, &ctrl, &GuruxController::request_object,
                         Qt::QueuedConnection);
        QObject::connect(&tab, &T::signal_write_data_via_tervo5, &ctrl, &GuruxController::slot_tervo5_to_device,
                         Qt::QueuedConnection);
        QObject::connect(&tab, &T::signal_stop_keep_alive, &ctrl, &GuruxController::stop_keep_alive,
                         Qt::QueuedConnection);
    }

    bool associate()
    {
        QSignalSpy states(&ctrl, &GuruxController::state_changed);
        ctrl.set_physical_address(int(sim->config().physicalAddress));
        ctrl.slot_connect(48, QByteArray("1234567812345678"));
        if (!QTest::qWaitFor([&]() { return ctrl.state() == DLMS_STATE_CONNECTED; }, 10000))
            return false;
        tab.set_connection_type(TCP);
        tab.set_client_addr(48);
        tab.set_meter_detected(true);
        tab.type_phase_meter_determined(METER_TYPE_3PH);
        tab.set_phase_and_build_type_meter({METER_TYPE_3PH, BUILD_TYPE_2});
        tab.set_version_communication_soft({7, 8});
        sim->clearRequests();
        return true;
    }

    std::vector<metersim::RequestRecord> requests(metersim::RequestKind kind) const
    {
        std::vector<metersim::RequestRecord> out;
        for (const auto &r : sim->requests())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }

    std::unique_ptr<MeterSimulator> sim;
    metersim::SettingsCommands settings;
    GuruxController ctrl;
    widget_meter_settings tab;
};

} // namespace

class TestSettingsSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
        qRegisterMetaType<DLMS_ERROR_CODE>("DLMS_ERROR_CODE");
        qRegisterMetaType<std::string>("std::string");
    }

    void key_transfer_reaches_the_security_setup()
    {
        Rig rig;
        QVERIFY(rig.associate());
        auto *page = rig.tab.security_page();
        page->findChild<QLineEdit *>(QStringLiteral("kek_for_encrypt"))
            ->setText(QStringLiteral("000102030405060708090A0B0C0D0E0F"));
        page->findChild<QLineEdit *>(QStringLiteral("block_cipher_key"))
            ->setText(QStringLiteral("00112233445566778899AABBCCDDEEFF"));
        QSignalSpy locks(&rig.tab, &widget_meter_settings::signal_disable_tab_kn);
        QVERIFY(locks.isValid());
        rig.tab.write_security_setup_keys();
        QTRY_VERIFY(!locks.isEmpty() && !locks.last().at(0).toBool());

        const auto actions = rig.requests(metersim::RequestKind::Action);
        QCOMPARE(int(actions.size()), 1);
        QCOMPARE(actions[0].target.ln, metersim::obis("0.0.43.0.2.255"));
        QCOMPARE(int(actions[0].target.index), 2);
        QCOMPARE(actions[0].result, 0);
        const cosem::Value &item = actions[0].value.items().at(0);
        QCOMPARE(int(item.items().at(0).toInt64()), 0);
        // The wrapped key of RFC 3394, section 4.1.
        QCOMPARE(qbytes(item.items().at(1).bytes()),
                 QByteArray::fromHex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"));
        QCOMPARE(qbytes(rig.settings.keys.at(0)), QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    }

    void spodes_write_ends_with_the_restart()
    {
        Rig rig;
        QVERIFY(rig.associate());
        QSignalSpy disconnect(&rig.tab, &widget_meter_settings::signal_disconnect);
        QVERIFY(disconnect.isValid());
        rig.tab.spodes_page()->set_attepts_count(5);
        rig.tab.spodes_page()->set_ban_time(900);
        rig.tab.spodes_page()->set_spodes_address(300);
        QElapsedTimer since_restart;
        rig.settings.onRestart = [&]() { since_restart.start(); };
        rig.tab.write_spodes_params();
        QTRY_COMPARE_WITH_TIMEOUT(disconnect.count(), 1, 20000);
        QVERIFY(since_restart.isValid());
        QVERIFY2(since_restart.elapsed() >= 450, QByteArray::number(since_restart.elapsed()).constData());

        const auto sets = rig.requests(metersim::RequestKind::Set);
        QCOMPARE(int(sets.size()), 2);
        QCOMPARE(int(sets[0].target.index), 2);
        QCOMPARE(sets[0].result, 0);
        QCOMPARE(int(sets[1].target.index), 9);
        QCOMPARE(int(sets[1].value.toInt64()), 300);
        const auto vendor = rig.requests(metersim::RequestKind::Vendor);
        QCOMPARE(int(vendor.size()), 3);
        QCOMPARE(qbytes(vendor[0].command), QByteArray::fromHex("EF530500000384"));
        QCOMPARE(qbytes(vendor[1].command).left(2), QByteArray::fromHex("EF50"));
        QCOMPARE(qbytes(vendor[2].command), firmware_command_bytes(FW_CMD_REBOOT));
        QCOMPARE(rig.settings.restarts(), 1);
        QCOMPARE(int(rig.settings.loginAttempts), 5);
        QVERIFY(rig.tab.is_rebooting_meter());
    }
};

QTEST_MAIN(TestSettingsSim)
#include "tst_settings_sim.moc"
