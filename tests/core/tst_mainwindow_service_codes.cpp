// The service access codes through the real main window: the engineer types a code into the connection panel and
// connects to the meter simulator; each code opens its own tab or control, and nothing of another code.

#include "connection/connection_meter_params.h"
#include "firmware/widget_update_fw.h"
#include "meter_sim/reading_objects.h"
#include "reading/widget_power_data_1f.h"
#include "support/pages/mainwindow_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace tst_mainwindow_service_codes {

// The window and the simulator are locals of the test function, so each code row starts with new
// ones and no init or cleanup is needed.
class TestMainWindowServiceCodes : public QObject
{
    Q_OBJECT

private slots:
    void code_opens_its_tab_and_control_data()
    {
        // The three flags are the whole expected outcome of a code, and false is checked as
        // strictly as true: code 2 must show the frequency deviation and also leave the firmware
        // tab disabled.
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("firmware_tab");
        QTest::addColumn<bool>("controller_choice");
        QTest::addColumn<bool>("frequency_deviation");
        // The delivered codes 1 to 4.
        QTest::newRow("code 1: settings service level") << "gridTuner" << false << false << false;
        QTest::newRow("code 2: service rows of the values") << "velvetKeeper" << false << false << true;
        QTest::newRow("code 3: firmware tab") << "holdTwoBars" << true << false << false;
        QTest::newRow("code 4: firmware tab with the controller choice") << "tripleGateHost" << true << true << false;
    }

    void code_opens_its_tab_and_control()
    {
        QFETCH(QString, code);
        QFETCH(bool, firmware_tab);
        QFETCH(bool, controller_choice);
        QFETCH(bool, frequency_deviation);

        metersim::MeterSimConfig config;
        // Single-phase, to match the widget_power_data_1f page on which the last check looks for
        // its cell.
        config.identity = metersim::identityWithPhase(metersim::PhaseKind::Single);
        MainWindowOnSim f(config);
        DeviceConnectorWgt *panel = MainWindowOnSim::panel();
        QVERIFY(panel);
        // Listening comes first because the server's port is copied into the parameters below.
        QVERIFY(f.server.listen());
        ConnectionMeterParams params;
        params.device_type = DEVICE_METER;
        params.connection_type = TCP;
        params.ClientAddr = 48;
        params.Password = QStringLiteral("1234567812345678");
        // The only parameter taken from the row; the ordinary password and client address stay the
        // same, so a different outcome comes from the code.
        params.ServicePassword = code;
        params.ip = QStringLiteral("127.0.0.1");
        params.port = f.server.port();
        params.IsNoAddress = true;
        panel->set_connection_params(params);
        emit panel->change_main_window(0);
        // Created before the click, so that an end of read during connecting is counted.
        QSignalSpy end_of_read(f.reader(), &DataInfoController::signal_end_of_read);
        // Connect as the engineer does: the panel checks the code and sets the service flags.
        panel->findChild<QPushButton *>(QStringLiteral("btnConnect"))->click();
        // The comparisons below run once, without retrying, so association alone is not enough: a
        // read must also have ended and the status must show ready.
        QTRY_VERIFY_WITH_TIMEOUT(f.gurux()->state() == DLMS_STATE_CONNECTED && f.sim.associated() &&
                                     end_of_read.count() > 0 && f.status() == QStringLiteral("Готов"),
                                 MainWindowOnSim::long_wait_ms);
        MainWindowOnSim::settle();

        QCOMPARE(f.meter_tabs()->isTabEnabled(MainWindow::TAB_METER_FIRMWARE), firmware_tab);
        QWidget *tab = f.meter_tabs()->widget(MainWindow::TAB_METER_FIRMWARE);
        auto *update = qobject_cast<widget_update_fw *>(tab);
        // The tab holds either the page itself or a wrapper, such as a scroll area, with the page
        // inside.
        if (!update)
            update = tab->findChild<widget_update_fw *>();
        QVERIFY(update);
        auto *choice = update->findChild<QComboBox *>(QStringLiteral("cmbChooseFwType"));
        QVERIFY(choice);
        // isVisibleTo ignores whether the page itself is on screen, so the check also holds while
        // another tab is current.
        QCOMPARE(choice->isVisibleTo(update), controller_choice);
        auto *values = f.child<widget_power_data_1f>();
        QCOMPARE(values->cell(QStringLiteral("le_freq_deviation"))->isVisibleTo(values), frequency_deviation);
    }
};

} // namespace tst_mainwindow_service_codes

KESTOR_TEST_MAIN(tst_mainwindow_service_codes::TestMainWindowServiceCodes)
#include "tst_mainwindow_service_codes.moc"
