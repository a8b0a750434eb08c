// The connection controller end to end: every link kind builds its own transport, and a DLMS client reads a meter
// simulator through the panel, the controller and a real transport (loopback TCP, a socat pty pair, the NB-Fi v4
// USB modem simulator), wired the way the main window wires them.

#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/device_connector.h"
#include "connection/link_input_wgts.h"
#include "connection/nbfiv5_serial_connector.h"
#include "connection/qnbfi_controller.h"
#include "connection/radio_fastdl_hdlc_connector.h"
#include "connection/tcp_hdlc_connector.h"
#include "core/message_boxes.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "support/device_sims/display_sim.h"
#include "support/device_sims/lx520_sim.h"
#include "support/device_sims/nbfi_v4_sim.h"
#include "support/device_sims/nbfi_v5_sim.h"
#include "support/link_steps.h"
#include "support/scripted_peer.h"
#include "support/socat_pty_pair.h"

#include <memory>

namespace tst_e2e_links {

using metersim::MeterSimulator;

namespace {

const QString kLowPassword = QStringLiteral("12345678");
const QString kHighPassword = QStringLiteral("1234567812345678");
const QString kRefusedBroker = QStringLiteral("amqp://guest:guest@127.0.0.1:1/");

// A serial port path that does not exist, in a folder of this test's own: no port of the machine is touched, and no
// other test running beside it shares the port's lock file.
QString missing_port()
{
    static const QTemporaryDir dir;
    return dir.filePath(QStringLiteral("no-such-port"));
}

ConnectionMeterParams params_for(CONNECTION_TYPE kind, DeviceTypes device = DEVICE_METER)
{
    ConnectionMeterParams params;
    params.device_type = device;
    params.connection_type = kind;
    params.ClientAddr = 32;
    params.Password = kLowPassword;
    params.ServerAddrPhysical = 16;
    params.IsNoAddress = false;
    params.stop_bits = 1;
    params.parity = 0;
    params.rs485_baudrate = 9600;
    return params;
}

// The DLMS client and the connection controller connected as the main window connects them.
struct MeterSession
{
    DeviceConnectorWgt panel;
    ConnectionController controller{&panel};
    GuruxController gurux;

    MeterSession()
    {
        link_steps::connect_as_the_main_window(gurux, controller);
        QObject::connect(&controller, &ConnectionController::signal_disconnect, &gurux,
                         &GuruxController::stop_wait_answer_timer, Qt::QueuedConnection);
        gurux.set_tmr_wait_answer_interval(3000);
    }

    // Connects through the panel's button and waits for the association to end in a state.
    bool associate(DLMSControllerStates expected = DLMS_STATE_CONNECTED, int timeout_ms = 60000)
    {
        QSignalSpy states(&gurux, &GuruxController::state_changed);
        controller.btnConnectToDeviceClicked(true);
        return settled(states, expected, timeout_ms);
    }

    // Waits for the association (followed by `states`) to end in a state; false when it ends otherwise.
    static bool settled(QSignalSpy &states, DLMSControllerStates expected, int timeout_ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout_ms) {
            for (const QList<QVariant> &args : qAsConst(states)) {
                const auto state = args.at(0).value<DLMSControllerStates>();
                if (state == expected)
                    return true;
                if (state == DLMS_STATE_FAILED)
                    return false;
            }
            states.wait(50);
        }
        return false;
    }

    // One value read; the value, or an invalid QVariant when none came.
    QVariant read(Info_Requesting_Data id)
    {
        QSignalSpy data(&gurux, &GuruxController::signal_data_from_device);
        QSignalSpy errors(&gurux, &GuruxController::error_request);
        gurux.request_object(id, REQUEST_READ, QVariant(), 0);
        if (!QTest::qWaitFor([&data, &errors] { return !data.isEmpty() || !errors.isEmpty(); }, 60000))
            return QVariant();
        return data.isEmpty() ? QVariant() : data.at(0).at(0);
    }
};

// Starts a device simulator program and takes the serial end it prints on its first line; empty when none came.
QString start_program(QProcess &program, const char *path, const QStringList &arguments)
{
    program.start(QString::fromLocal8Bit(path), arguments);
    if (!program.waitForStarted(10000) || !program.waitForReadyRead(20000))
        return QString();
    const QString banner = QString::fromLocal8Bit(program.readLine()).trimmed();
    return QRegularExpression(QStringLiteral(" on (/\\S+)$")).match(banner).captured(1);
}

// Ends a device simulator program as a terminal's interrupt would: it ends cleanly and takes its pty pair with it.
bool ended_cleanly(QProcess &program, const QString &port)
{
    program.terminate();
    return program.waitForFinished(10000) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0 &&
           !QFileInfo::exists(port);
}

// Sends a second request over the same side link and waits for its answer, which differs from the first one's. The
// link keeps the order of the device's answers, so the first answer was handed on once when the second comes next.
bool handed_on_once(QSignalSpy &answers, const std::function<void()> &second_request)
{
    const int before = answers.size();
    const QByteArray first = answers.last().at(0).toByteArray();
    second_request();
    if (!QTest::qWaitFor([&] { return answers.size() > before && answers.last().at(0).toByteArray() != first; }, 60000))
        return false;
    return answers.size() == before + 1;
}

QString serial_number_text(const QVariant &v)
{
    return v.toString();
}

} // namespace

class TestE2eLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        link_steps::register_link_types();
        DeviceConnector::set_critical_message_hook([this](const QString &, const QString &text) { messages << text; });
        QNBFI_Controller::connect_wait_ms() = 300;
    }
    void cleanupTestCase() { DeviceConnector::set_critical_message_hook(nullptr); }
    void init()
    {
        MessageBoxes::clear();
        messages.clear();
    }

    void factoryBuildsTheTransportOfEachKind_data();
    void factoryBuildsTheTransportOfEachKind();
    void sideLinkAnswersReachTheirPages_data();
    void sideLinkAnswersReachTheirPages();
    void secondSideLinkLeavesTheFirstWiredOnce();
    void tcpClientsReadAndReconnectToAnotherMeter();
    void rs485OverPtyPair();
    void throughTheNbfiV4Modem();
    void throughTheNbfiV5Modem();
    void throughTheNbfiSimProgram_data();
    void throughTheNbfiSimProgram();

private:
    QStringList messages;
};

void TestE2eLinks::factoryBuildsTheTransportOfEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("on_pty");
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("watchdog"); // 0: the link does not open here, no watchdog

    // clang-format off
    QTest::newRow("1 NB-Fi v4 type 2")  << int(NBFIV4_TYPE2)       << int(DEVICE_METER) << false
                                        << "RadioFastDL_HDLC_Connector" << "active" << 0;
    QTest::newRow("2 NB-Fi v4 group")   << int(NBFIV4_TYPE2_GROUP) << int(DEVICE_METER) << false
                                        << "RadioFastDL_HDLC_Connector" << "active" << 0;
    QTest::newRow("4 optical")          << int(OPTICAL_PORT)       << int(DEVICE_METER) << true
                                        << "SerialOpto_RS485_DongleConnector" << "active" << 20000;
    QTest::newRow("5 RS-485")           << int(SERIAL_OTHER)       << int(DEVICE_METER) << true
                                        << "SerialOpto_RS485_DongleConnector" << "active" << 20000;
    QTest::newRow("6 remote display")   << int(REMOTE_DISPLAY)     << int(DEVICE_REMOTE_DISPLAY) << false
                                        << "DisplaySerialConnector" << "display" << 0;
    QTest::newRow("7 LX520 serial")     << int(LX520_SERIAL)       << int(DEVICE_LX520) << false
                                        << "LX520SerialConnector" << "lx520_serial" << 0;
    QTest::newRow("9 NB-Fi module")     << int(NBFI_MODULE)        << int(DEVICE_NBFI_MODULE) << false
                                        << "NBFiModuleConnector" << "nbfi_module" << 0;
    QTest::newRow("10 NB-Fi v4 type 1") << int(NBFIV4_TYPE1)       << int(DEVICE_METER) << true
                                        << "SerialOpto_RS485_DongleConnector" << "active" << 20000;
    QTest::newRow("12 cloud NB-Fi")     << int(NBFI_SERVER)        << int(DEVICE_METER) << false
                                        << "QNBFiConnector" << "active" << 0;
    QTest::newRow("13 NB-Fi v5")        << int(NBFIV5)             << int(DEVICE_METER) << false
                                        << "NBFiv5_Serial_Connector" << "active" << 0;
    // clang-format on
}

void TestE2eLinks::factoryBuildsTheTransportOfEachKind()
{
    QFETCH(int, kind);
    QFETCH(int, device);
    QFETCH(bool, on_pty);
    QFETCH(QString, class_name);
    QFETCH(QString, field);
    QFETCH(int, watchdog);

    SocatPtyPair pty;
    if (on_pty)
        QVERIFY(pty.start());

    DeviceConnectorWgt panel;
    ConnectionMeterParams params = params_for(CONNECTION_TYPE(kind), DeviceTypes(device));
    if (kind == NBFIV4_TYPE2_GROUP)
        params.connection_type = NBFIV4_TYPE2;
    panel.set_connection_params(params);
    if (kind == NBFIV4_TYPE2_GROUP) {
        auto *kinds = panel.findChild<QComboBox *>(QStringLiteral("cmbUSBType"));
        QVERIFY(kinds);
        kinds->setCurrentIndex(kinds->findData(kind));
    }
    QCOMPARE(int(panel.get_connection_type()), kind);

    ConnectionController controller(&panel);
    controller.set_rabbit_connection_params(kRefusedBroker, QStringLiteral("key"));
    controller.set_nbfiv5_disconnect_waits(0, 0);
    const QString port = on_pty ? pty.end_a() : missing_port();
    link_steps::choose_port(panel, port);
    QCOMPARE(panel.get_current_port_name(), port);

    controller.btnConnectToDeviceClicked(true);

    DeviceConnector *built = nullptr;
    if (field == QLatin1String("active"))
        built = controller.get_active_connector();
    else if (field == QLatin1String("display"))
        built = controller.get_display_connector();
    else if (field == QLatin1String("lx520_serial"))
        built = controller.get_lx520_serial_connector();
    else if (field == QLatin1String("nbfi_module"))
        built = controller.get_nbfi_module_connector();
    QVERIFY(built);
    QCOMPARE(QString::fromLatin1(built->metaObject()->className()), class_name);
    if (field != QLatin1String("active"))
        QVERIFY(!controller.get_active_connector());

    if (watchdog) {
        QVERIFY(controller.get_disconnect_timer()->isActive());
        QCOMPARE(controller.get_disconnect_timer()->interval(), watchdog);
    } else {
        QVERIFY(!controller.get_disconnect_timer()->isActive());
    }

    // A disconnect releases every transport but a TCP one.
    controller.btnConnectToDeviceClicked(false);
    QVERIFY(!controller.get_active_connector());
    QVERIFY(!controller.get_display_connector());
    QVERIFY(!controller.get_lx520_serial_connector());
    QVERIFY(!controller.get_nbfi_module_connector());
    QTest::qWait(20); // transports released later go now
}

void TestE2eLinks::sideLinkAnswersReachTheirPages_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("program"); // the simulator as its program (kestor-display-sim, kestor-lx520-sim)
    for (bool program : {false, true}) {
        const char *suffix = program ? ", program" : "";
        QTest::addRow("6 remote display%s", suffix)
            << int(REMOTE_DISPLAY) << int(DEVICE_REMOTE_DISPLAY) << QByteArray("AT+ID=?\r\n") << program;
        QTest::addRow("7 LX520 serial%s", suffix)
            << int(LX520_SERIAL) << int(DEVICE_LX520) << QByteArray("\r\nAT\r\n") << program;
    }
}

void TestE2eLinks::sideLinkAnswersReachTheirPages()
{
    QFETCH(int, kind);
    QFETCH(int, device);
    QFETCH(QByteArray, command);
    QFETCH(bool, program);
    const bool display = kind == REMOTE_DISPLAY;

    SocatPtyPair pty;
    std::unique_ptr<AtDeviceSim> sim;
    QProcess process;
    QString port;
    if (program) {
        port = start_program(process, display ? KESTOR_DISPLAY_SIM_PROGRAM : KESTOR_LX520_SIM_PROGRAM, {});
        QVERIFY(!port.isEmpty());
    } else {
        QVERIFY(pty.start());
        if (display)
            sim = std::make_unique<DisplaySim>();
        else
            sim = std::make_unique<Lx520Sim>();
        QVERIFY(sim->open(pty.end_b()));
        port = pty.end_a();
    }

    DeviceConnectorWgt panel;
    panel.set_connection_params(params_for(CONNECTION_TYPE(kind), DeviceTypes(device)));
    QCOMPARE(int(panel.get_connection_type()), kind);
    link_steps::choose_port(panel, port);
    ConnectionController controller(&panel);
    QSignalSpy opened(&controller,
                      display ? &ConnectionController::display_connected : &ConnectionController::lx520_connected);
    QSignalSpy closed(&controller, display ? &ConnectionController::display_disconnected
                                           : &ConnectionController::lx520_disconnected);
    QSignalSpy answers(&controller, &ConnectionController::data_from_display_recieved);
    QSignalSpy meter_link(&controller, &ConnectionController::signal_connect);

    controller.btnConnectToDeviceClicked(true);
    QTRY_COMPARE(opened.size(), 1);
    if (display)
        controller.request_display_data(command);
    else
        controller.request_lx520_data(command);
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(!answers.at(0).at(0).toByteArray().isEmpty()); // the display link hands on the reply without its OK
    QVERIFY(handed_on_once(answers, [&] {                  // once
        if (display)
            controller.request_display_data("AT+SR_SERVER_ID=?\r\n");
        else
            controller.request_lx520_data("AT+USER.9=?\r\n");
    }));
    QCOMPARE(meter_link.size(), 0);
    QVERIFY(!controller.get_active_connector());

    controller.btnConnectToDeviceClicked(false);
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!controller.get_display_connector());
    QVERIFY(!controller.get_lx520_serial_connector());
    controller.request_display_data(command); // no link: nothing happens
    controller.request_lx520_data(command);
    if (program)
        QVERIFY(ended_cleanly(process, port));
}

void TestE2eLinks::secondSideLinkLeavesTheFirstWiredOnce()
{
    SocatPtyPair display_pty;
    SocatPtyPair lx520_pty;
    QVERIFY(display_pty.start());
    QVERIFY(lx520_pty.start());
    DisplaySim display;
    Lx520Sim lx520;
    QVERIFY(display.open(display_pty.end_b()));
    QVERIFY(lx520.open(lx520_pty.end_b()));

    DeviceConnectorWgt panel;
    ConnectionController controller(&panel);
    QSignalSpy display_up(&controller, &ConnectionController::display_connected);
    QSignalSpy lx520_up(&controller, &ConnectionController::lx520_connected);
    QSignalSpy answers(&controller, &ConnectionController::data_from_display_recieved);

    panel.set_connection_params(params_for(REMOTE_DISPLAY, DEVICE_REMOTE_DISPLAY));
    link_steps::choose_port(panel, display_pty.end_a());
    controller.btnConnectToDeviceClicked(true);
    QTRY_COMPARE(display_up.size(), 1);
    DeviceConnector *display_link = controller.get_display_connector();

    // The LX520 joins while the display link stays open: the display link is neither opened nor wired again.
    panel.set_connection_params(params_for(LX520_SERIAL, DEVICE_LX520));
    QCOMPARE(panel.get_connection_type(), LX520_SERIAL);
    link_steps::choose_port(panel, lx520_pty.end_a());
    controller.btnConnectToDeviceClicked(true);
    QTRY_COMPARE(lx520_up.size(), 1);
    QCOMPARE(display_up.size(), 1);
    QCOMPARE(controller.get_display_connector(), display_link);

    // The link's own handshake ("AT") is answered without anything handed on: the page's read is.
    controller.request_display_data("AT+ID=?\r\n");
    QTRY_COMPARE(answers.size(), 1);
    QVERIFY(handed_on_once(answers, [&] { controller.request_display_data("AT+SR_SERVER_ID=?\r\n"); }));
    controller.request_lx520_data("\r\nAT\r\n");
    QTRY_COMPARE(answers.size(), 3);
    QVERIFY(handed_on_once(answers, [&] { controller.request_lx520_data("AT+USER.9=?\r\n"); }));
    controller.btnConnectToDeviceClicked(false);
}

void TestE2eLinks::tcpClientsReadAndReconnectToAnotherMeter()
{
    MeterSimulator first_meter;
    MeterSimulator second_meter;
    metersim::MeterSimTcpServer first(first_meter);
    metersim::MeterSimTcpServer second(second_meter);
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    QVERIFY(first.port() != second.port());

    MeterSession s;
    ConnectionMeterParams params = params_for(TCP);
    params.ip = QStringLiteral("127.0.0.1");
    params.port = first.port();

    struct Client
    {
        uint32_t addr;
        QString password;
    };
    // The panel offers the low and the high access level; the public client is set on the transport, as a page
    // reading without a password does.
    const Client clients[] = {{32, kLowPassword}, {48, kHighPassword}, {16, QString()}};
    DeviceConnector *transport = nullptr;
    for (const Client &c : clients) {
        params.ClientAddr = c.addr == 16 ? 32 : c.addr;
        params.Password = c.password;
        s.panel.set_connection_params(params);
        if (c.addr == 16) {
            // Built and opened by the controller, then told the public client before the socket is up.
            QSignalSpy up(&s.controller, &ConnectionController::signal_connect);
            QObject::disconnect(&s.controller, &ConnectionController::signal_connect, &s.gurux,
                                &GuruxController::slot_connect);
            s.controller.btnConnectToDeviceClicked(true);
            QTRY_COMPARE_WITH_TIMEOUT(up.size(), 1, 30000); // the link opens within the connect
            QSignalSpy states(&s.gurux, &GuruxController::state_changed);
            s.gurux.set_physical_address(16);
            s.gurux.slot_connect(16, QByteArray());
            QVERIFY(MeterSession::settled(states, DLMS_STATE_CONNECTED));
            QObject::connect(&s.controller, &ConnectionController::signal_connect, &s.gurux,
                             &GuruxController::slot_connect, Qt::QueuedConnection);
        } else {
            QVERIFY2(s.associate(), qPrintable(QStringLiteral("client %1").arg(c.addr)));
        }
        QVERIFY(first_meter.associated());
        if (!transport)
            transport = s.controller.get_active_connector();
        QCOMPARE(s.controller.get_active_connector(), transport);
        QCOMPARE(s.controller.get_disconnect_timer()->interval(), 60000);

        const QVariant serial = s.read(meter_serial_number);
        QVERIFY2(serial.isValid(), qPrintable(QStringLiteral("client %1").arg(c.addr)));
        QVERIFY(!serial_number_text(serial).isEmpty());

        QSignalSpy down(&s.controller, &ConnectionController::signal_disconnect);
        s.controller.slot_disconnect();
        QVERIFY(!s.controller.is_connected());
        QTRY_VERIFY(!first.hasClient() || down.size() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!first_meter.linkConnected() || !first.hasClient(), 30000);
    }

    // The kept TCP transport goes to another meter on another port.
    params.ClientAddr = 32;
    params.Password = kLowPassword;
    params.port = second.port();
    s.panel.set_connection_params(params);
    QVERIFY(s.associate());
    QCOMPARE(s.controller.get_active_connector(), transport);
    QVERIFY(second_meter.associated());
    QVERIFY(s.read(meter_serial_number).isValid());
    s.controller.slot_disconnect();
}

void TestE2eLinks::rs485OverPtyPair()
{
    SocatPtyPair pty;
    QVERIFY(pty.start());
    MeterSimulator meter;
    metersim::MeterSimSerial line(meter);
    QVERIFY2(line.open(pty.end_b(), 19200), qPrintable(line.errorString()));

    MeterSession s;
    ConnectionMeterParams params = params_for(SERIAL_OTHER);
    params.rs485_baudrate = 19200;
    s.panel.set_connection_params(params);
    QCOMPARE(s.panel.get_connection_type(), SERIAL_OTHER);
    link_steps::choose_port(s.panel, pty.end_a());
    QCOMPARE(s.panel.get_current_port_name(), pty.end_a());
    QSignalSpy saved(&s.controller, &ConnectionController::signal_save_connection_parameters);

    QVERIFY(s.associate());
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).value<ConnectionMeterParams>().rs485_baudrate, 19200u);
    QCOMPARE(s.controller.get_disconnect_timer()->interval(), 20000);
    QVERIFY(meter.associated());
    QVERIFY(s.read(meter_serial_number).isValid());
    s.controller.slot_disconnect();
    QVERIFY(!s.controller.get_active_connector());
}

void TestE2eLinks::throughTheNbfiV4Modem()
{
    const quint32 meter_id = 0x5A3C21;
    SocatPtyPair pty;
    QVERIFY(pty.start());
    NbfiV4Sim modem;
    QVERIFY(modem.open(pty.end_b()));
    modem.set_meter_modem_id(meter_id);
    MeterSimulator meter;
    modem.meter().answer_with(link_steps::meter_behind_modem(meter));

    MeterSession s;
    ConnectionMeterParams params = params_for(NBFIV4_TYPE2);
    params.ModemID = meter_id;
    s.panel.set_connection_params(params);
    link_steps::choose_port(s.panel, pty.end_a());
    QCOMPARE(s.panel.get_current_port_name(), pty.end_a());

    QVERIFY(s.associate());
    QCOMPARE(QString::fromLatin1(s.controller.get_active_connector()->metaObject()->className()),
             QStringLiteral("RadioFastDL_HDLC_Connector"));
    QCOMPARE(s.controller.get_disconnect_timer()->interval(), 180000);
    QVERIFY(meter.associated());
    QVERIFY(s.read(meter_serial_number).isValid());
    s.controller.slot_disconnect();
    QVERIFY(!s.controller.get_active_connector());
}

void TestE2eLinks::throughTheNbfiV5Modem()
{
    SocatPtyPair pty;
    QVERIFY(pty.start());
    NbfiV5Sim modem;
    QVERIFY(modem.open(pty.end_b()));
    MeterSimulator meter;
    modem.meter().answer_with(link_steps::meter_behind_modem(meter));

    MeterSession s;
    s.controller.set_nbfiv5_disconnect_waits(20, 10);
    s.panel.set_connection_params(params_for(NBFIV5));
    QCOMPARE(s.panel.get_connection_type(), NBFIV5);
    link_steps::choose_port(s.panel, pty.end_a());

    QVERIFY(s.associate());
    QVERIFY(modem.in_dongle_mode());
    QCOMPARE(s.controller.get_display_work_mode(), int(DLMS_HDLC_MODE)); // reported by the modem link
    QCOMPARE(s.controller.get_disconnect_timer()->interval(), 60000);
    QVERIFY(s.read(meter_serial_number).isValid());

    // A reconnect while the link is in dongle mode (the main window's reconnect) builds a new transport that keeps
    // the mode: no AT exchange, straight to the association.
    DeviceConnector *first = s.controller.get_active_connector();
    const int at_lines = modem.at_lines().size();
    QSignalSpy up(&s.controller, &ConnectionController::signal_connect);
    QVERIFY(s.associate());
    QVERIFY(s.controller.get_active_connector() != first);
    QCOMPARE(up.size(), 1);
    QCOMPARE(modem.at_lines().size(), at_lines);
    QVERIFY(s.read(meter_serial_number).isValid());

    // In dongle mode the pages are told before the link closes.
    QSignalSpy closing(&s.controller, &ConnectionController::signal_disconnecting_on_nbfiv5);
    s.controller.slot_disconnect();
    QCOMPARE(closing.size(), 1);
    QVERIFY(!s.controller.get_active_connector());
    QCOMPARE(s.controller.get_display_work_mode(), int(AT_COMMAND_MODE));
}

// The NB-Fi modem simulator as a program (kestor-nbfi-sim): its help tells how the application reaches it, and the
// application's link opens the port it prints and reads the meter behind its radio, the v4 modem by the modem id
// given to the program.
void TestE2eLinks::throughTheNbfiSimProgram_data()
{
    QTest::addColumn<QString>("nbfi");
    QTest::addColumn<int>("kind");
    QTest::newRow("v4") << "4" << int(NBFIV4_TYPE2);
    QTest::newRow("v5") << "5" << int(NBFIV5);
}

void TestE2eLinks::throughTheNbfiSimProgram()
{
    QFETCH(QString, nbfi);
    QFETCH(int, kind);
    const quint32 meter_id = 0x5A3C21;

    QProcess help;
    help.start(QStringLiteral(KESTOR_NBFI_SIM_PROGRAM), {"--help"});
    QVERIFY(help.waitForFinished(20000));
    const QString help_text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char *needle : {"\"USB-модем\"", "\"NBFiv5\"", "\"NBFiv4 тип2\"", "--modem-id", "\"12345678\""})
        QVERIFY2(help_text.contains(QString::fromUtf8(needle)), qPrintable(help_text));

    QProcess program;
    const QString port =
        start_program(program, KESTOR_NBFI_SIM_PROGRAM, {"--nbfi", nbfi, "--modem-id", QString::number(meter_id)});
    QVERIFY(!port.isEmpty());

    MeterSession s;
    s.controller.set_nbfiv5_disconnect_waits(20, 10);
    ConnectionMeterParams params = params_for(CONNECTION_TYPE(kind));
    params.ModemID = meter_id;
    s.panel.set_connection_params(params);
    link_steps::choose_port(s.panel, port);
    QVERIFY(s.associate());
    QVERIFY(s.read(meter_serial_number).isValid());
    s.controller.slot_disconnect();
    QVERIFY(!s.controller.get_active_connector());

    QVERIFY(ended_cleanly(program, port));
}

} // namespace tst_e2e_links

KESTOR_TEST_MAIN(tst_e2e_links::TestE2eLinks)
#include "tst_e2e_links.moc"
