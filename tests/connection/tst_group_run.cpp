// A group reading over the NB-Fi v4 modem (the modem simulator on a pty pair) walks the whole list: every meter
// ends either with its own values in the group grid or marked "Нет связи", whatever the meters before and after it
// did. The identity reader is played here as the main window wires it: its end of a read reaches
// connect_next_meter queued, and a reader that gives up asks for the 100 ms watchdog first.

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "reading/group_meters_table_model.h"
#include "reading/group_meters_wgt.h"
#include "support/device_sims/nbfi_v4_sim.h"
#include "support/link_steps.h"
#include "support/metatypes.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <map>
#include <memory>

namespace tst_group_run {

// What a meter of the list does once the modem link to it is up.
enum class Meter
{
    Read,   // answers the whole read and the release (DISC)
    Silent, // never answers: the watchdog runs out; DISC unanswered
    Midway, // answers the first values, then nothing: the reader gives up; DISC unanswered
};

using Behaviours = std::map<uint32_t, Meter>;

// The modem simulator on one end of a pty pair, the panel set to group reading over the other end, and the connection
// controller on that panel (destroyed before it).
struct GroupLink
{
    bool open()
    {
        if (!pty.start() || !modem.open(pty.end_b()))
            return false;
        link_steps::choose_group_kind(panel, pty.end_a());
        if (QTest::currentTestFailed() || panel.get_current_port_name() != pty.end_a())
            return false;
        controller = std::make_unique<ConnectionController>(&panel);
        return true;
    }

    SocatPtyPair pty;
    NbfiV4Sim modem;
    DeviceConnectorWgt panel;
    std::unique_ptr<ConnectionController> controller;
};

} // namespace tst_group_run

Q_DECLARE_METATYPE(tst_group_run::Behaviours)

namespace tst_group_run {

class TestGroupRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        qRegisterMetaType<std::vector<uint32_t>>();
        qRegisterMetaType<uint32_t>("uint32_t");
    }

    void everyMeterEndsReadOrWithoutConnection_data()
    {
        QTest::addColumn<Behaviours>("meters");
        QTest::addColumn<QList<uint32_t>>("connects");
        QTest::addColumn<std::vector<uint32_t>>("unreachable");

        QTest::newRow("first answers midway, then silent")
            << Behaviours{{1001, Meter::Midway}, {1002, Meter::Read}, {1003, Meter::Read}}
            << QList<uint32_t>{1001, 1002, 1003, 1001} << std::vector<uint32_t>{1001};
        QTest::newRow("middle answers midway, then silent")
            << Behaviours{{1001, Meter::Read}, {1002, Meter::Midway}, {1003, Meter::Read}}
            << QList<uint32_t>{1001, 1002, 1003, 1002} << std::vector<uint32_t>{1002};
        QTest::newRow("silent at the start")
            << Behaviours{{1001, Meter::Silent}, {1002, Meter::Read}, {1003, Meter::Read}}
            << QList<uint32_t>{1001, 1002, 1003, 1001} << std::vector<uint32_t>{1001};
        QTest::newRow("silent in the middle")
            << Behaviours{{1001, Meter::Read}, {1002, Meter::Silent}, {1003, Meter::Read}}
            << QList<uint32_t>{1001, 1002, 1003, 1002} << std::vector<uint32_t>{1002};
        QTest::newRow("silent at the end")
            << Behaviours{{1001, Meter::Read}, {1002, Meter::Read}, {1003, Meter::Silent}}
            << QList<uint32_t>{1001, 1002, 1003, 1003} << std::vector<uint32_t>{1003};
    }

    void everyMeterEndsReadOrWithoutConnection()
    {
        QFETCH(Behaviours, meters);
        QFETCH(QList<uint32_t>, connects);
        QFETCH(std::vector<uint32_t>, unreachable);

        GroupLink link;
        QVERIFY(link.open());
        DeviceConnectorWgt &panel = link.panel;
        ConnectionController &controller = *link.controller;
        ConnectionMeterParams attempts;
        attempts.connect_attempts_number = 1;
        controller.set_connection_params(attempts);

        GroupMetersWgt page;
        connect(&controller, &ConnectionController::sgn_meter_numbers_loaded, &page, &GroupMetersWgt::set_list_meters);
        connect(&controller, &ConnectionController::sgn_current_exchange_meter_number_changed, &page,
                &GroupMetersWgt::set_meter_number_for_exchange);
        connect(&controller, &ConnectionController::sgn_no_connection_with_meters, &page,
                &GroupMetersWgt::set_no_connection_meters);
        connect(&controller, &ConnectionController::sgn_end_of_read_meters, &page,
                &GroupMetersWgt::handle_end_of_read_meters);

        // The DLMS client's part: the DISC of a meter that still answers is acknowledged a little later.
        connect(
            &controller, &ConnectionController::signal_release_link, this,
            [&] {
                if (meters.at(panel.get_meter_number()) == Meter::Read)
                    QTimer::singleShot(5, &controller, &ConnectionController::link_released);
            },
            Qt::DirectConnection);

        // The identity reader's part, once the link to a meter is up.
        QList<uint32_t> connected;
        connect(
            &controller, &ConnectionController::signal_connect, this,
            [&] {
                const uint32_t meter = panel.get_meter_number();
                connected << meter;
                switch (meters.at(meter)) {
                case Meter::Read:
                    page.set_serial_number_from_meter(QByteArray::number(meter));
                    page.set_active_power(QStringLiteral("%1.5").arg(meter));
                    QMetaObject::invokeMethod(&controller, "connect_next_meter", Qt::QueuedConnection);
                    break;
                case Meter::Silent:
                    // The watchdog of the link runs out (shortened: its length plays no part here).
                    controller.timer_disconnect_start(200);
                    break;
                case Meter::Midway:
                    page.set_active_power(QStringLiteral("%1.5").arg(meter));
                    QMetaObject::invokeMethod(&controller, "timer_disconnect_start", Qt::QueuedConnection,
                                              Q_ARG(int, 100));
                    QMetaObject::invokeMethod(&controller, "current_meter_given_up", Qt::QueuedConnection);
                    QMetaObject::invokeMethod(&controller, "connect_next_meter", Qt::QueuedConnection);
                    break;
                }
            },
            Qt::QueuedConnection);

        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);
        QSignalSpy failed(&controller, &ConnectionController::sgn_no_connection_with_meters);
        QVERIFY(ended.isValid());
        QVERIFY(failed.isValid());

        std::vector<uint32_t> list;
        for (const auto &meter : meters)
            list.push_back(meter.first);
        controller.set_list_meters(list);
        controller.btnConnectToDeviceClicked(true);

        QTRY_VERIFY_WITH_TIMEOUT(ended.size() + failed.size() > 0, 120000);
        // Nothing more follows the end: the calls queued by then have run, the watchdog is stopped, and the release
        // of a meter that never answers its DISC has had its whole time.
        QVERIFY(run_queued_calls());
        QVERIFY(!controller.get_disconnect_timer()->isActive());
        QVERIFY(outlast_timer(ConnectionController::release_wait_ms));
        QVERIFY(run_queued_calls());
        QCOMPARE(ended.size() + failed.size(), 1);
        QCOMPARE(connected, connects);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().value<std::vector<uint32_t>>(), unreachable);

        // Every column holds its own meter's number, or says that the meter could not be reached.
        const GroupMetersTableModel *model = page.model();
        for (const auto &meter : meters) {
            const int column = model->find_column_meter(meter.first);
            QVERIFY(column >= 2);
            const QString serial = model->data(model->index(0, column)).toString();
            const bool reachable = std::find(unreachable.begin(), unreachable.end(), meter.first) == unreachable.end();
            QCOMPARE(serial, reachable ? QString::number(meter.first) : QStringLiteral("Нет связи"));
        }
        controller.slot_disconnect();
    }

    // Every end of a group run ("Отключить", the lost link as the main window closes it, "Стоп", "Стоп" while the
    // meter read is being released) leaves nothing queued and the panel released; the same list run again connects
    // each meter once, in order.
    void each_end_then_a_new_run_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("Отключить") << "disconnect";
        QTest::newRow("link lost") << "lost";
        QTest::newRow("Стоп") << "stop";
        QTest::newRow("Стоп while the meter is released") << "stop in release";
    }
    void each_end_then_a_new_run()
    {
        QFETCH(QString, end);
        GroupLink link;
        QVERIFY(link.open());
        DeviceConnectorWgt &panel = link.panel;
        ConnectionController &controller = *link.controller;
        auto *press = panel.findChild<QPushButton *>(QStringLiteral("btnConnect"));
        auto *password = panel.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
        QVERIFY(press && password);
        password->setText(QStringLiteral("12345678")); // the panel checks it before it connects
        connect(&panel, &DeviceConnectorWgt::connect_to_device, &controller,
                &ConnectionController::btnConnectToDeviceClicked, Qt::UniqueConnection);

        // The DLMS client's part: the DISC is acknowledged, except in the run that is stopped during the release.
        bool release_unanswered = end == QLatin1String("stop in release");
        QSignalSpy releases(&controller, &ConnectionController::signal_release_link);
        connect(
            &controller, &ConnectionController::signal_release_link, this,
            [&] {
                if (!release_unanswered)
                    QTimer::singleShot(5, &controller, &ConnectionController::link_released);
            },
            Qt::DirectConnection);

        // The identity reader's part: in the first run the end comes once meter 1001 is up (or read).
        bool first_run = true;
        QList<uint32_t> connected;
        connect(
            &controller, &ConnectionController::signal_connect, this,
            [&] {
                connected << panel.get_meter_number();
                if (!first_run || end == QLatin1String("stop in release")) {
                    QMetaObject::invokeMethod(&controller, "connect_next_meter", Qt::QueuedConnection);
                    return;
                }
                if (end == QLatin1String("disconnect"))
                    press->click(); // "Отключить"
                else if (end == QLatin1String("lost"))
                    controller.slot_disconnect(); // as the main window closes a lost link
                else
                    controller.stop_connecting();
            },
            Qt::QueuedConnection);
        QSignalSpy ended(&controller, &ConnectionController::sgn_end_of_read_meters);

        const std::vector<uint32_t> list{1001, 1002, 1003};
        controller.set_list_meters(list);
        press->click(); // "Соединение"
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 60000);
        if (end == QLatin1String("stop in release")) {
            QTRY_COMPARE_WITH_TIMEOUT(releases.size(), 1, 60000);
            controller.stop_connecting();
        }
        // "Стоп" keeps an open link (the engineer may read on); every other end closes it and releases the panel.
        const bool link_kept = end == QLatin1String("stop");
        if (link_kept) {
            QVERIFY(panel.is_connect_pressed());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!panel.is_connect_pressed(), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!controller.is_connected(), 60000);
        }
        QCOMPARE(connected, QList<uint32_t>{1001});

        // The same list again ("Считать" on the open link, "Соединение" otherwise).
        first_run = false;
        release_unanswered = false;
        connected.clear();
        ended.clear();
        controller.set_list_meters(list);
        if (link_kept)
            controller.btnConnectToDeviceClicked(true);
        else
            press->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 120000);
        QCOMPARE(connected, (QList<uint32_t>{1001, 1002, 1003}));
        // Nothing of the first run is still queued: the end of the last read ends the run, no connect follows.
        controller.connect_next_meter();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 60000);
        QCOMPARE(connected, (QList<uint32_t>{1001, 1002, 1003}));
        controller.slot_disconnect();
    }
};

} // namespace tst_group_run

KESTOR_TEST_MAIN(tst_group_run::TestGroupRun)
#include "tst_group_run.moc"
