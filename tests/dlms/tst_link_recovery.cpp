// The DLMS client keeps the link going through what a field engineer meets on real lines: a request the meter never
// heard (all its copies lost), one whose answer was lost or came late, a meter that answers every request with the
// same invoke id, and two requests sent in one turn. The real GuruxController reads the meter simulator through the
// connection controller and a real transport (loopback TCP, RS-485 on a socat pty pair, the NB-Fi v5 USB modem
// simulator), wired as the main window wires them.

#include "connection/connection_controller.h"
#include "connection/device_conector_wgt.h"
#include "connection/device_connector.h"
#include "connection/link_input_wgts.h"
#include "core/message_boxes.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "support/device_sims/nbfi_v5_sim.h"
#include "support/link_steps.h"
#include "support/socat_pty_pair.h"
#include "support/timer_steps.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace tst_link_recovery {

using metersim::MeterSimulator;

namespace {

const char *const serial_ln = "0.0.96.1.0.255";
const char *const type_ln = "0.0.96.1.1.255";

ConnectionMeterParams params_for(CONNECTION_TYPE kind)
{
    ConnectionMeterParams params;
    params.device_type = DEVICE_METER;
    params.connection_type = kind;
    params.ClientAddr = 32;
    params.Password = QStringLiteral("12345678");
    params.ServerAddrPhysical = 16;
    params.IsNoAddress = false;
    params.stop_bits = 1;
    params.parity = 0;
    params.rs485_baudrate = 19200;
    params.ip = QStringLiteral("127.0.0.1");
    return params;
}

// The meter's value of an octet-string attribute as the client shows it.
QString octets(MeterSimulator &sim, const char *ln)
{
    cosem::Value v;
    if (!sim.value(1, ln, 2, v))
        return QString();
    return QString::fromStdString(cosem::toHex(v.bytes()));
}

// The meter simulator on one link kind, and the DLMS client and connection controller connected to it as the main
// window connects them.
struct Line
{
    explicit Line(const metersim::MeterSimConfig &config) : sim(config) {}

    bool open(const QString &link)
    {
        link_steps::connect_as_the_main_window(gurux, controller);
        if (link == QLatin1String("tcp")) {
            tcp = std::make_unique<metersim::MeterSimTcpServer>(sim);
            if (!tcp->listen())
                return false;
            ConnectionMeterParams params = params_for(TCP);
            params.port = tcp->port();
            panel.set_connection_params(params);
        } else if (link == QLatin1String("serial")) {
            if (!pty.start())
                return false;
            serial = std::make_unique<metersim::MeterSimSerial>(sim);
            if (!serial->open(pty.end_b(), 19200))
                return false;
            panel.set_connection_params(params_for(SERIAL_OTHER));
            link_steps::choose_port(panel, pty.end_a());
        } else {
            if (!pty.start() || !modem.open(pty.end_b()))
                return false;
            modem.meter().answer_with(link_steps::meter_behind_modem(sim));
            controller.set_nbfiv5_disconnect_waits(20, 10);
            panel.set_connection_params(params_for(NBFIV5));
            link_steps::choose_port(panel, pty.end_a());
        }
        QSignalSpy states(&gurux, &GuruxController::state_changed);
        controller.btnConnectToDeviceClicked(true);
        return states.wait(20000) && states.at(0).at(0).value<DLMSControllerStates>() == DLMS_STATE_CONNECTED;
    }

    ~Line()
    {
        if (controller.get_active_connector())
            controller.slot_disconnect();
    }

    // One value read within `wait_ms`; the value, or an invalid QVariant when none came.
    QVariant read(Info_Requesting_Data id, int wait_ms = 20000)
    {
        QSignalSpy data(&gurux, &GuruxController::signal_data_from_device);
        QSignalSpy errors(&gurux, &GuruxController::error_request);
        gurux.request_object(id, REQUEST_READ, QVariant(), 0);
        if (!QTest::qWaitFor([&] { return !data.isEmpty() || !errors.isEmpty(); }, wait_ms))
            return QVariant();
        return data.isEmpty() ? QVariant() : data.at(0).at(0);
    }

    // Proves that nothing more comes of what went before: the time zone is read after it. The client has one request
    // on the wire at a time and the meter answers in order, so whatever was still due from before (a late answer, a
    // value) comes ahead of the read's answer. The read's own value is then taken off `data`.
    bool read_after_the_rest(QSignalSpy &data)
    {
        cosem::Value zone;
        if (!sim.value(8, "0.0.1.0.0.255", 3, zone))
            return false;
        const QVariant expected(int(zone.toInt64()));
        const auto is_zone = [&expected](const QList<QVariant> &args) {
            return args.at(0).userType() == int(QMetaType::Int) && args.at(0) == expected;
        };
        QSignalSpy own(&gurux, &GuruxController::signal_data_from_device);
        gurux.request_object(Info_Requesting_Data(64), REQUEST_READ, QVariant(), 0);
        if (!QTest::qWaitFor([&] { return std::any_of(own.begin(), own.end(), is_zone); }, 30000))
            return false;
        const auto mine = std::find_if(data.begin(), data.end(), is_zone);
        if (mine == data.end())
            return false;
        data.erase(mine);
        return true;
    }

    MeterSimulator sim;
    DeviceConnectorWgt panel;
    ConnectionController controller{&panel};
    GuruxController gurux;
    std::unique_ptr<metersim::MeterSimTcpServer> tcp;
    SocatPtyPair pty;
    std::unique_ptr<metersim::MeterSimSerial> serial;
    NbfiV5Sim modem;
};

} // namespace

class TestLinkRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        link_steps::register_link_types();
    }

    // A read the client gives up (three copies, no answer), then the next read. Whether the meter never heard the
    // read (every copy lost on the line: the meter then expects its N(S) and refuses the next frame), heard it and
    // its answers were lost, or answered it late (the late answers come while the next read is on the wire), the
    // next read gets its own value at once: within its answer time, sent again only as the meter asks for it.
    void read_after_a_lost_request_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<int>("answer_invoke_id");
        for (const char *link : {"tcp", "serial"})
            for (const char *loss : {"never heard", "answer lost", "answer late"})
                QTest::addRow("%s, %s", link, loss) << link << loss << -1;
        // A meter that answers every request with invoke id 1.
        QTest::newRow("tcp, never heard, invoke id 1") << "tcp" << "never heard" << 1;
        QTest::newRow("tcp, answer late, invoke id 1") << "tcp" << "answer late" << 1;
        QTest::newRow("serial, answer late, invoke id 1") << "serial" << "answer late" << 1;
    }

    void read_after_a_lost_request()
    {
        QFETCH(QString, link);
        QFETCH(QString, loss);
        QFETCH(int, answer_invoke_id);
        metersim::MeterSimConfig config;
        config.answerInvokeId = answer_invoke_id;
        Line line(config);
        QVERIFY(line.open(link));
        GuruxController &dlms = line.gurux;
        QCOMPARE(line.read(meter_type).toString().toUpper(), octets(line.sim, type_ln));

        dlms.set_tmr_wait_answer_interval(300);
        if (loss == QLatin1String("never heard"))
            line.sim.loseRequest(MeterSimulator::matchGetFrame(serial_ln, 2));
        else if (loss == QLatin1String("answer lost"))
            line.sim.withholdAnswer(MeterSimulator::matchAttribute(serial_ln, 2));
        else
            line.sim.setAnswerDelayMs(2000);
        QSignalSpy none(&dlms, &GuruxController::no_answer_from_meter);
        QSignalSpy sent(&dlms, &GuruxController::signal_HDLC_to_device);
        QSignalSpy data(&dlms, &GuruxController::signal_data_from_device);
        // Three copies, each given the answer time: the read is given up within the round they take.
        EndsWithin round(3 * 300, 3.0, [&none] { return none.count() > 0; });
        dlms.request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QVERIFY2(round.wait(), qPrintable(round.report()));
        QCOMPARE(sent.count(), 3);

        line.sim.setAnswerDelayMs(0);
        if (loss == QLatin1String("answer late")) // the late answers arrive while the next read is on the wire
            line.sim.delayAnswer(MeterSimulator::matchAttribute(type_ln, 2), 2500);
        dlms.set_tmr_wait_answer_interval(60000);
        sent.clear();
        QCOMPARE(line.read(meter_type, 30000).toString().toUpper(), octets(line.sim, type_ln));
        QCOMPARE(data.count(), 1);
        // The request the meter never heard left the meter one frame behind: the read went again once, with the
        // N(S) the meter asked for; otherwise it left once.
        QCOMPARE(sent.count(), loss == QLatin1String("never heard") ? 2 : 1);
        QVERIFY(line.read_after_the_rest(data));
        QCOMPARE(data.count(), 1);
        QCOMPARE(none.count(), 1);
        // The link goes on.
        QCOMPARE(line.read(meter_serial_number).toString().toUpper(), octets(line.sim, serial_ln));
    }

    // Two requests in one turn (the serial-number check and a page's read, for example): the second waits for the
    // answer to the first, and each caller gets its own value, in order.
    void two_requests_in_one_turn_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("answer_invoke_id");
        QTest::newRow("tcp") << "tcp" << -1;
        QTest::newRow("tcp, invoke id 1") << "tcp" << 1;
        QTest::newRow("NB-Fi v5 modem") << "nbfi v5" << -1;
    }

    void two_requests_in_one_turn()
    {
        QFETCH(QString, link);
        QFETCH(int, answer_invoke_id);
        metersim::MeterSimConfig config;
        config.answerInvokeId = answer_invoke_id;
        Line line(config);
        QVERIFY(line.open(link));
        GuruxController &dlms = line.gurux;
        QSignalSpy data(&dlms, &GuruxController::signal_data_from_device);
        QSignalSpy errors(&dlms, &GuruxController::error_request);
        QSignalSpy none(&dlms, &GuruxController::no_answer_from_meter);
        dlms.request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        dlms.request_object(meter_type, REQUEST_READ, QVariant(), 0);
        QVERIFY(QTest::qWaitFor([&] { return data.count() >= 2 || !errors.isEmpty() || !none.isEmpty(); }, 30000));
        QVERIFY(line.read_after_the_rest(data));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(none.count(), 0);
        QCOMPARE(data.count(), 2);
        QCOMPARE(data.at(0).at(0).toString().toUpper(), octets(line.sim, serial_ln));
        QCOMPARE(data.at(1).at(0).toString().toUpper(), octets(line.sim, type_ln));
    }
};

} // namespace tst_link_recovery

KESTOR_TEST_MAIN(tst_link_recovery::TestLinkRecovery)
#include "tst_link_recovery.moc"
