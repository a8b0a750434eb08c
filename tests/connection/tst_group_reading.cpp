/*
 * Steps a ConnectionController through group reading by hand, with no modem behind it: the tests
 * themselves call what a reader or a silent link would cause. A test sets the panel to the group
 * kind, hands the controller a list of meter numbers and presses connect. Then connect_next_meter
 * stands for a finished reading and expire_watchdog for a meter that stays silent. The outcome is
 * checked through signal spies, the meter number shown on the panel and the recorded order of
 * connects. Each test builds its own panel before the controller that points to it, so the
 * controller is destroyed first.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "support/link_steps.h"
#include "support/metatypes.h"
#include "support/timer_steps.h"

namespace tst_group_reading {


class TestGroupReading : public QObject
{
    Q_OBJECT
private:
    // The panel set to the NB-Fi v4 type-2 modem with group reading.
    static void choose_group_kind(DeviceConnectorWgt &panel)
    {
        // The modem transport opens the chosen port: one that does not exist, in a folder of this test's own, so that
        // no serial port of the machine is touched, no other test shares its lock file and each connect fails at once.
        static const QTemporaryDir port_dir;
        link_steps::choose_group_kind(panel, port_dir.filePath(QStringLiteral("no-such-port")));
    }

    // Hands over a whole fresh parameter set, so everything but the attempts goes in at its
    // default. The number counts retries after the first try: 0 means one try, 2 means up to
    // three.
    static void set_attempts(ConnectionController &controller, uint16_t attempts)
    {
        ConnectionMeterParams params;
        params.connect_attempts_number = attempts;
        controller.set_connection_params(params);
    }

    // Meter numbers the controller connected to, in order (read from the panel at each connect).
    static QList<uint32_t> record_connects(ConnectionController &controller, DeviceConnectorWgt &panel,
                                           QObject *context, QList<uint32_t> &connects)
    {
        // The signal's own argument is ignored. Sender and context live in the same thread, so the
        // lambda runs during the emit and reads the number the panel holds at that moment.
        QObject::connect(&controller, &ConnectionController::signal_current_client_addr_changed, context,
                         [&connects, &panel](uint32_t) { connects << panel.get_meter_number(); });
        // This is a copy taken before any connect has been recorded; later entries appear only in
        // the list passed by reference.
        return connects;
    }

    // Plays a silent meter by letting the controller's own disconnect timer run out after 10 ms. A
    // failed check here leaves only this helper, and the calling test carries on with its next
    // line.
    static void expire_watchdog(ConnectionController &controller)
    {
        // The spy has to exist before the timer starts, or a timeout could go by uncounted.
        QSignalSpy expired(controller.get_disconnect_timer(), &QTimer::timeout);
        QVERIFY(expired.isValid());
        controller.timer_disconnect_start(10);
        EndsWithin watchdog(10, 3.0, [&expired] { return expired.count() > 0; });
        QVERIFY2(watchdog.wait(), qPrintable(watchdog.report()));
    }

private slots:
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        // QSignalSpy stores signal arguments as QVariant, so their types must be known to the
        // meta-object system before the first spy is made.
        qRegisterMetaType<std::vector<uint32_t>>();
        qRegisterMetaType<uint32_t>("uint32_t");
    }

    // A meter that fails once is put aside until the rest of the list is done, then tried again.
    // If the retry succeeds, the run ends as a full success and the meter is not reported as
    // unreachable.
    void secondMeterFailsOnce()
    {
        DeviceConnectorWgt panel;
        choose_group_kind(panel);
        ConnectionController controller(&panel);
        set_attempts(controller, 1);
        QList<uint32_t> connects;
        record_connects(controller, panel, this, connects);
        QSignalSpy loaded(&controller, &ConnectionController::sgn_meter_numbers_loaded);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        QSignalSpy failed(&controller, &ConnectionController::sgn_no_connection_with_meters);
        QVERIFY(loaded.isValid());
        QVERIFY(ended.isValid());
        QVERIFY(failed.isValid());

        controller.set_list_meters({1001, 1002, 1003});
        QCOMPARE(loaded.size(), 1);
        // The first number of the list is on the panel as soon as the list is set, before any
        // connect.
        QCOMPARE(panel.get_meter_number(), 1001u);
        controller.btnConnectToDeviceClicked(true); // meter 1
        controller.connect_next_meter();            // meter 1 read -> meter 2
        expire_watchdog(controller);                // meter 2 silent -> meter 3
        // Meter 3 is played as answering, so no timeout may come in from here on and pass for
        // silence.
        controller.stop_timer_disconnect();
        controller.connect_next_meter(); // meter 3 read -> retry pass: meter 2
        QCOMPARE(controller.get_retry_passes(), uint16_t(1));
        controller.connect_next_meter(); // meter 2 read
        QCOMPARE(connects, QList<uint32_t>({1001, 1002, 1003, 1002}));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(failed.size(), 0);
    }

    void attemptsBoundTheTries_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::newRow("no retry pass") << 0;
        QTest::newRow("two retry passes") << 2;
    }
    // Meter 7 is read and meter 8 stays silent until its tries are used up. With attempts at 2 the
    // loop expires the watchdog for i = 0, 1 and 2, so 8 is connected three times; with 0 it is
    // connected once.
    void attemptsBoundTheTries()
    {
        QFETCH(int, attempts);
        DeviceConnectorWgt panel;
        choose_group_kind(panel);
        ConnectionController controller(&panel);
        set_attempts(controller, static_cast<uint16_t>(attempts));
        QList<uint32_t> connects;
        record_connects(controller, panel, this, connects);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        QSignalSpy failed(&controller, &ConnectionController::sgn_no_connection_with_meters);
        QVERIFY(ended.isValid());
        QVERIFY(failed.isValid());

        controller.set_list_meters({7, 8});
        controller.btnConnectToDeviceClicked(true);
        controller.connect_next_meter(); // 7 read
        for (int i = 0; i <= attempts; ++i)
            expire_watchdog(controller); // 8 never answers
        QCOMPARE(failed.size(), 1);
        // Only the meter that was never read is listed; 7 must not appear.
        QCOMPARE(failed.first().first().value<std::vector<uint32_t>>(), std::vector<uint32_t>({8}));
        // A run with an unreachable meter ends with the failure signal in place of the normal end
        // signal, not with both.
        QCOMPARE(ended.size(), 0);
        QCOMPARE(connects.count(8u), attempts + 1);
        QVERIFY(!controller.get_disconnect_timer()->isActive());
    }

    // A meter whose reading the identity reader gave up is not counted as read.
    void givenUpMeterCountsAsFailed()
    {
        DeviceConnectorWgt panel;
        choose_group_kind(panel);
        ConnectionController controller(&panel);
        // Without a retry pass, 21 goes straight into the final failure list once 22 is done.
        set_attempts(controller, 0);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        QSignalSpy failed(&controller, &ConnectionController::sgn_no_connection_with_meters);
        QVERIFY(ended.isValid());
        QVERIFY(failed.isValid());

        controller.set_list_meters({21, 22});
        controller.btnConnectToDeviceClicked(true);
        // This must come before connect_next_meter: it marks the meter being read now, and the
        // next call moves on to 22. Without the mark, 21 would count as read.
        controller.current_meter_given_up();
        controller.connect_next_meter(); // 21 given up
        controller.connect_next_meter(); // 22 read
        QCOMPARE(ended.size(), 0);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<std::vector<uint32_t>>(), std::vector<uint32_t>({21}));
    }

    void newListReplacesTheOldAndEmptyList()
    {
        DeviceConnectorWgt panel;
        choose_group_kind(panel);
        ConnectionController controller(&panel);
        QList<uint32_t> connects;
        record_connects(controller, panel, this, connects);
        QSignalSpy loaded(&controller, &ConnectionController::sgn_meter_numbers_loaded);
        QSignalSpy current(&controller, &ConnectionController::sgn_current_exchange_meter_number_changed);
        QVERIFY(loaded.isValid());
        QVERIFY(current.isValid());

        // An empty list is still announced as loaded, with an empty vector, but no meter becomes
        // the current one.
        controller.set_list_meters({});
        QCOMPARE(loaded.size(), 1);
        QVERIFY(loaded.first().first().value<std::vector<uint32_t>>().empty());
        QCOMPARE(current.size(), 0);

        // A new list replaces what is left of the old one.
        controller.set_list_meters({1});
        // Meter 1 was never connected, so replacing the list must drop it completely: the run
        // below connects to 2 alone and ends after that one reading.
        controller.set_list_meters({2});
        QCOMPARE(panel.get_meter_number(), 2u);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        controller.btnConnectToDeviceClicked(true);
        controller.connect_next_meter();
        QCOMPARE(connects, QList<uint32_t>({2}));
        QCOMPARE(ended.size(), 1);
    }

    // No list is set here, so the timeout has no meter to move on to or to report: the timer stops
    // and neither signal is sent.
    void watchdogWithNothingQueuedOnlyStops()
    {
        DeviceConnectorWgt panel;
        choose_group_kind(panel);
        ConnectionController controller(&panel);
        QSignalSpy timeout(&controller, &ConnectionController::sgn_timer_disconnect_timeout);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        QVERIFY(timeout.isValid());
        QVERIFY(ended.isValid());
        controller.btnConnectToDeviceClicked(true);
        expire_watchdog(controller);
        QVERIFY(!controller.get_disconnect_timer()->isActive());
        QCOMPARE(timeout.size(), 0);
        QCOMPARE(ended.size(), 0);
    }

    // The panel keeps its initial kind and no list is set. Each call to connect_next_meter then
    // reports an end of reading at once, so two calls give two signals.
    void outsideGroupReadingEveryEndIsTheEnd()
    {
        DeviceConnectorWgt panel;
        ConnectionController controller(&panel);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        QVERIFY(ended.isValid());
        controller.connect_next_meter();
        controller.connect_next_meter();
        QCOMPARE(ended.size(), 2);
    }
};

} // namespace tst_group_reading

// The .moc include after this line is needed because the Q_OBJECT class is defined in a source
// file, not in a header.
KESTOR_TEST_MAIN(tst_group_reading::TestGroupReading)
#include "tst_group_reading.moc"
