// Delivery order of the main window's signals with several queued receivers: Qt delivers them in the order of
// their connections, and the pages and the window rely on it (the DLMS client's answer reaches the identity
// reader before any page, the disconnect reaches the reader before the link goes down).

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "journals/widget_log_event.h"
#include "reading/widget_log.h"
#include "settings/widget_meter_settings.h"
#include "tariffs/widget_tarifs.h"
#include "meter_sim/settings_objects.h"
#include "support/pages/mainwindow_fixture.h"
#include "support/pages/queued_call_recorder.h"

#include <QtTest>

#include <functional>
#include <vector>

namespace tst_mainwindow_wiring {

namespace {

struct Delivery
{
    const char *name;
    std::function<void(MainWindowOnSim &)> emit_signal;
    QStringList receivers; // the queued receivers, in order
    bool only = false;     // and no other reader
};

// The classes of the readers of the DLMS client's outcomes.
const QStringList readers{"DataInfoController",   "widget_tarifs",        "MeterPasswordController",
                          "widget_log_event",     "widget_meter_settings", "widget_power_data_3f",
                          "widget_power_data_1f", "widget_log",            "widget_update_fw",
                          "MainWindow"};

const std::vector<Delivery> &deliveries()
{
    static const std::vector<Delivery> rows = {
        // A value without a caller (a request made by a direct call) reaches no reader.
        {"DLMS client: answer without a caller",
         [](MainWindowOnSim &f) {
             emit f.gurux()->signal_data_from_device(QVariant(QStringLiteral("3031")));
             emit f.gurux()->signal_answer_to(nullptr, QVariant(QStringLiteral("3031")));
         },
         {},
         true},
        // Every reader hears only the answers to its own requests: the serial-number check, the identity reader.
        {"DLMS client: answer to the serial-number check",
         [](MainWindowOnSim &f) {
             emit f.gurux()->signal_data_from_device(QVariant(QStringLiteral("3031")));
             emit f.gurux()->signal_answer_to(f.window.get(), QVariant(QStringLiteral("3031")));
         },
         {"MainWindow"}},
        {"DLMS client: answer to the identity reader",
         [](MainWindowOnSim &f) {
             emit f.gurux()->signal_data_from_device(QVariant(QStringLiteral("3031")));
             emit f.gurux()->signal_answer_to(f.reader(), QVariant(QStringLiteral("3031")));
         },
         {"DataInfoController"}},
        // Every other outcome, as the client gives it (to every listener and with its caller), reaches its caller
        // alone, and no reader without one.
        {"DLMS client: empty vendor answer to the settings tab",
         [](MainWindowOnSim &f) {
             emit f.gurux()->empty_vendor_answer_to(f.child<widget_meter_settings>());
             emit f.gurux()->signal_tervo5_from_device_empty_arr();
         },
         {"widget_meter_settings"},
         true},
        {"DLMS client: empty vendor answer without a caller",
         [](MainWindowOnSim &f) {
             emit f.gurux()->empty_vendor_answer_to(nullptr);
             emit f.gurux()->signal_tervo5_from_device_empty_arr();
         },
         {},
         true},
        {"DLMS client: set done to the tariff page",
         [](MainWindowOnSim &f) {
             emit f.gurux()->set_done_to(f.child<widget_tarifs>(), true);
             emit f.gurux()->set_request_done(true);
         },
         {"widget_tarifs"},
         true},
        {"DLMS client: method done to the settings tab",
         [](MainWindowOnSim &f) {
             emit f.gurux()->method_done_to(f.child<widget_meter_settings>(), true);
             emit f.gurux()->method_request_done(true);
         },
         {"widget_meter_settings"},
         true},
        {"DLMS client: request error to the archives page",
         [](MainWindowOnSim &f) {
             emit f.gurux()->refused_to(f.child<widget_log>(), "0.0.96.1.0.255", cosem::HardwareFault, "x");
             emit f.gurux()->error_request("0.0.96.1.0.255", cosem::HardwareFault, "x");
         },
         {"widget_log"},
         true},
        {"DLMS client: request error without a caller",
         [](MainWindowOnSim &f) {
             emit f.gurux()->refused_to(nullptr, "0.0.96.1.0.255", cosem::HardwareFault, "x");
             emit f.gurux()->error_request("0.0.96.1.0.255", cosem::HardwareFault, "x");
         },
         {},
         true},
        {"window: disconnect",
         [](MainWindowOnSim &f) { emit f.window->signal_disconnect(); },
         {"DataInfoController", "widget_log", "widget_log_event", "ConnectionController", "widget_power_data_3f",
          "widget_power_data_1f", "widget_info", "widget_meter_settings", "widget_tarifs", "GuruxController",
          "MeterPasswordController"}},
        // The window and the settings tab take the version at once, inside the emit.
        {"reader: communication firmware version",
         [](MainWindowOnSim &f) {
             emit f.reader()->signal_version_communication_soft_determined(Version_Communication_Soft{6, 4});
         },
         {"widget_log", "widget_log_event", "widget_info", "widget_tarifs", "MeterPasswordController"}},
        {"reader: phase and build",
         [](MainWindowOnSim &f) {
             emit f.reader()->signal_meter_phase_build_Types_determined(Meter_Phase_Build_Types());
         },
         {"widget_meter_settings", "widget_log", "widget_update_fw"}},
        {"panel: link kind",
         [](MainWindowOnSim &) { emit MainWindowOnSim::panel()->signal_connection_type_changed(TCP); },
         {"MainWindow", "widget_power_data_3f", "widget_power_data_1f", "widget_meter_settings", "widget_tarifs"}},
        {"connection: client address",
         [](MainWindowOnSim &f) { emit f.controller()->signal_current_client_addr_changed(32); },
         {"widget_tarifs", "widget_meter_settings", "widget_power_data_1f", "widget_power_data_3f"}},
        // The NB-Fi module's firmware page first, then the window, then the meter's firmware page.
        {"connection: link down",
         [](MainWindowOnSim &f) { emit f.controller()->signal_disconnect(); },
         {"widget_update_fw", "MainWindow", "widget_update_fw"}},
    };
    return rows;
}

} // namespace

class TestMainWindowWiring : public QObject
{
    Q_OBJECT

private slots:
    void receivers_in_connection_order_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(deliveries().size()); ++i)
            QTest::newRow(deliveries()[size_t(i)].name) << i;
    }
    void receivers_in_connection_order()
    {
        QFETCH(int, row);
        const Delivery &d = deliveries()[size_t(row)];
        MainWindowOnSim f;
        // The settings tab builds its pages at its first use, which may be the signal under test: they are built
        // here, so that the window is the same for every signal.
        f.child<widget_meter_settings>()->page_stack();
        // Only the calls the emit queues are recorded: those the start-up or a timer queue, however late on a busy
        // machine, fall outside.
        QueuedCallRecorder recorder;
        QVERIFY(recorder.record_queued_by([&] { d.emit_signal(f); }, MainWindowOnSim::long_wait_ms));
        QCOMPARE(recorder.classes.mid(0, d.receivers.size()), d.receivers);
        if (d.only) {
            QStringList took;
            for (const QString &c : recorder.classes)
                if (readers.contains(c))
                    took << c;
            QCOMPARE(took, d.receivers);
        }
    }

    // A link that dies under an association: the DLMS client no longer counts itself connected.
    void lost_link_ends_the_association()
    {
        MainWindowOnSim f;
        QVERIFY(f.connect_and_wait_ready());
        QCOMPARE(int(f.gurux()->state()), int(DLMS_STATE_CONNECTED));
        metersim::dropLinkSoon(f.server);
        QTRY_VERIFY_WITH_TIMEOUT(f.status() == QStringLiteral("Отключено"), MainWindowOnSim::long_wait_ms);
        QTRY_VERIFY_WITH_TIMEOUT(f.gurux()->state() != DLMS_STATE_CONNECTED, MainWindowOnSim::long_wait_ms);
    }
};

} // namespace tst_mainwindow_wiring

KESTOR_TEST_MAIN(tst_mainwindow_wiring::TestMainWindowWiring)
#include "tst_mainwindow_wiring.moc"
