// The meter simulator on real byte links: loopback TCP in this thread and in a thread of its own, a pseudo-terminal
// and a socat pty pair, and the answer delay of the adapters.
#include "cosem/cosem.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/sim_client.h"

#include <QElapsedTimer>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <algorithm>

namespace tst_meter_sim_links {

using namespace cosem;
using namespace metersim;

namespace {

ClientSettings lowClient(uint32_t physical = 16)
{
    ClientSettings s;
    s.clientAddress = 32;
    s.authentication = Authentication::Low;
    s.password = Bytes{'1', '2', '3', '4', '5', '6', '7', '8'};
    serverAddress(1, int(physical), s.serverAddress);
    return s;
}

// Association, a register and a 3,000-row profile read over whatever link the client has. `power` is the active
// power register's value: the default meter's, or that of the instantaneous values a program's meter carries.
void readMeter(SimClient &c, double power_value = 1523.0)
{
    QCOMPARE(c.connect(), int(Ok));
    RegisterObject power(obis("1.0.1.7.0.255"));
    QCOMPARE(c.read(power, 3), int(Ok));
    QCOMPARE(c.read(power, 2), int(Ok));
    QCOMPARE(power.value().toDouble(), power_value);
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    QCOMPARE(c.read(profile, 3), int(Ok));
    QCOMPARE(c.readRowsByEntry(profile, 1, 3000), int(Ok));
    QCOMPARE(profile.buffer().size(), size_t(3000));
}

// Starts the simulator program with `arguments` and connects `socket` to the loopback port its first line names;
// `banner` is that line.
bool start_program(QProcess &program, const QStringList &arguments, QTcpSocket &socket, QString &banner)
{
    program.start(QStringLiteral(KESTOR_METER_SIM_PROGRAM), arguments);
    if (!program.waitForStarted(10000) || !program.waitForReadyRead(20000))
        return false;
    banner = QString::fromLocal8Bit(program.readLine());
    const QRegularExpressionMatch port = QRegularExpression("port (\\d+),").match(banner);
    if (!port.hasMatch())
        return false;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port.captured(1).toUInt()));
    return socket.waitForConnected(10000);
}

// A simulator on a loopback port in this thread, with client 32 associated over it.
struct TcpMeter
{
    MeterSimulator sim;
    MeterSimTcpServer server{sim};
    QTcpSocket socket;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<SimClient> client;

    bool open()
    {
        if (!server.listen(0))
            return false;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        if (!socket.waitForConnected(2000))
            return false;
        link = std::make_unique<DeviceLink>(socket, false);
        client = std::make_unique<SimClient>(*link, lowClient());
        return client->connect() == int(Ok);
    }

    // From now on, counts the requests answered at once, while the simulator handled them, and the others. Looked at
    // right after the simulator's own handling of each read: an answer written then waits in the socket's buffer.
    bool watch_answers()
    {
        auto *meter_end = server.findChild<QTcpSocket *>();
        if (!meter_end)
            return false;
        QObject::connect(meter_end, &QIODevice::readyRead, meter_end, [this, meter_end] {
            if (meter_end->bytesToWrite() > 0)
                ++answered_at_once;
            else
                ++answered_later;
        });
        return true;
    }
    int answered_at_once = 0;
    int answered_later = 0;
};

} // namespace

class tst_meter_sim_links : public QObject
{
    Q_OBJECT

private slots:
    void tcpSameThread();
    void tcpNewConnectionStartsOver();
    void tcpOtherThread();
    void answerDelay();
    void oneLateAnswer();
    void oneWithheldAnswer();
    void pseudoTerminal();
    void socatPair();
    void programOfItsOwn();
    void programAnswersEveryPage_data();
    void programAnswersEveryPage();
};

void tst_meter_sim_links::tcpSameThread()
{
    MeterSimulator sim;
    sim.setLoadProfileRows(3000);
    MeterSimTcpServer server(sim);
    QSignalSpy listening(&server, &MeterSimTcpServer::listening);
    QVERIFY(server.listen(0));
    QCOMPARE(listening.count(), 1);
    QVERIFY(server.port() != 0);
    QCOMPARE(listening.at(0).at(0).value<quint16>(), server.port());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(2000));
    DeviceLink link(socket, false);
    SimClient c(link, lowClient());
    readMeter(c);
    QVERIFY(server.hasClient());
}

void tst_meter_sim_links::tcpNewConnectionStartsOver()
{
    MeterSimulator sim;
    MeterSimTcpServer server(sim);
    QVERIFY(server.listen(0));
    QSignalSpy disconnected(&server, &MeterSimTcpServer::clientDisconnected);
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(2000));
        DeviceLink link(socket, false);
        SimClient c(link, lowClient());
        QCOMPARE(c.connect(), int(Ok));
        QVERIFY(sim.associated());
        socket.disconnectFromHost();
    }
    QVERIFY(disconnected.count() == 1 || disconnected.wait(30000));
    QVERIFY(!sim.associated());
    QVERIFY(!sim.linkConnected());
}

void tst_meter_sim_links::tcpOtherThread()
{
    MeterSimThread meter;
    meter.with([](MeterSimulator &s) { s.setLoadProfileRows(3000); });
    const quint16 port = meter.start();
    QVERIFY(port != 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(2000));
    DeviceLink link(socket, true);
    SimClient c(link, lowClient());
    readMeter(c);

    meter.with([](MeterSimulator &s) { return s.setValue(1, "0.0.96.1.0.255", 2, Value::octetString({'7', '7'})); });
    DataObject serial(obis("0.0.96.1.0.255"));
    QCOMPARE(c.read(serial, 2), int(Ok));
    QCOMPARE(serial.value().bytes(), (Bytes{'7', '7'}));
    meter.stop();
}

void tst_meter_sim_links::answerDelay()
{
    TcpMeter meter;
    QVERIFY(meter.open());
    MeterSimulator &sim = meter.sim;
    SimClient &c = *meter.client;

    // A delayed answer arrives after the delay.
    sim.setAnswerDelayMs(150);
    RegisterObject energy(obis("1.0.1.8.0.255"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(c.read(energy, 2), int(Ok));
    QVERIFY(t.elapsed() >= 150);
    QCOMPARE(energy.value(), Value::uint32(12345678));

    // A client that gives up sooner than the delay sees no answer.
    c.setTimeoutMs(40);
    c.setResends(0);
    QCOMPARE(c.read(energy, 2), SimClient::NoAnswer);
}

// Only the chosen request's answer is late, once; the requests before and after it are answered at once.
void tst_meter_sim_links::oneLateAnswer()
{
    TcpMeter meter;
    QVERIFY(meter.open());
    MeterSimulator &sim = meter.sim;
    SimClient &c = *meter.client;
    sim.delayAnswer(MeterSimulator::matchAttribute("1.0.1.8.0.255", 2), 300);

    RegisterObject energy(obis("1.0.1.8.0.255"));
    RegisterObject power(obis("1.0.1.7.0.255"));
    QVERIFY(meter.watch_answers());
    QElapsedTimer t;
    QCOMPARE(c.read(power, 2), int(Ok));
    QCOMPARE(c.read(energy, 3), int(Ok)); // another attribute of the chosen object
    QCOMPARE(meter.answered_at_once, 2);
    QCOMPARE(meter.answered_later, 0);

    // The chosen request's answer is late.
    t.start();
    QCOMPARE(c.read(energy, 2), int(Ok));
    QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(energy.value(), Value::uint32(12345678));
    QCOMPARE(meter.answered_later, 1);

    // Once used, the delay is gone.
    QCOMPARE(c.read(energy, 2), int(Ok));
    QCOMPARE(meter.answered_at_once, 3);
    QCOMPARE(meter.answered_later, 1);

    // A vendor command by its prefix.
    sim.setVendorAnswer(Bytes{0xEF, 0x51, 0x01}, Bytes{0x01, 0x02});
    sim.delayAnswer(MeterSimulator::matchVendor(Bytes{0xEF, 0x51}), 300);
    Bytes answer;
    t.restart();
    QCOMPARE(c.vendor(Bytes{0xEF, 0x51, 0x01}, answer), int(Ok));
    QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));
}

// The chosen request gets no answer, nor do the client's repeats of it: the client reports it unanswered. The
// requests after it are answered.
void tst_meter_sim_links::oneWithheldAnswer()
{
    TcpMeter meter;
    QVERIFY(meter.open());
    MeterSimulator &sim = meter.sim;
    SimClient &c = *meter.client;
    sim.withholdAnswer(MeterSimulator::matchAttribute("1.0.1.8.0.255", 2));

    RegisterObject energy(obis("1.0.1.8.0.255"));
    RegisterObject power(obis("1.0.1.7.0.255"));
    QCOMPARE(c.read(power, 2), int(Ok));
    const size_t frames = sim.receivedFrames().size();
    c.setTimeoutMs(100);
    c.setResends(2);
    QCOMPARE(c.read(energy, 2), SimClient::NoAnswer);
    QCOMPARE(sim.receivedFrames().size(), frames + 3); // the request and its two repeats
}

void tst_meter_sim_links::pseudoTerminal()
{
    MeterSimulator sim;
    sim.setLoadProfileRows(3000);
    MeterSimSerial serial(sim);
    const QString path = serial.openPseudoTerminal();
    if (path.isEmpty())
        QSKIP(qPrintable("no pseudo-terminal: " + serial.errorString()));

    QSerialPort port(path);
    port.setBaudRate(115200);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    DeviceLink link(port, false);
    SimClient c(link, lowClient());
    readMeter(c);
}

void tst_meter_sim_links::socatPair()
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        QSKIP("socat is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    QProcess pair;
    pair.start(socat, {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    QVERIFY(pair.waitForStarted(2000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(a) && QFile::exists(b), 60000);

    MeterSimConfig config;
    config.physicalAddress = MeterSimulator::physicalAddressForMeterNumber(12345678);
    MeterSimulator sim(config);
    MeterSimSerial serial(sim);
    QVERIFY2(serial.open(a, 115200), qPrintable(serial.errorString()));
    QSerialPort port(b);
    port.setBaudRate(115200);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    DeviceLink link(port, false);
    SimClient c(link, lowClient(config.physicalAddress));
    QCOMPARE(c.connect(), int(Ok));
    DataObject version(obis("0.0.96.1.3.255"));
    QCOMPARE(c.read(version, 2), int(Ok));
    QCOMPARE(version.value().bytes(), (Bytes{'1', '.', '2', '.', '6', '.', '4'}));
    port.close();
    serial.close();
    pair.terminate();
    pair.waitForFinished(2000);
}

// The simulator as a program: its options reach the meter (number, passwords, information field lengths).
void tst_meter_sim_links::programOfItsOwn()
{
    QProcess program;
    QTcpSocket socket;
    QString banner;
    QVERIFY2(start_program(program,
                           {"--port", "0", "--meter", "123456", "--rows", "3000", "--max-info", "128,64",
                            "--low-password", "abcdefgh"},
                           socket, banner),
             qPrintable(banner));
    DeviceLink link(socket, true);
    ClientSettings settings = lowClient(MeterSimulator::physicalAddressForMeterNumber(123456));
    settings.password = Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    SimClient c(link, settings);
    c.setTimeoutMs(5000);
    readMeter(c, 2.4); // the three-phase meter's instantaneous active power
    QCOMPARE(int(c.client().station().maxInfoTransmit()), 64);
    DataObject serial(obis("0.0.96.1.0.255"));
    QCOMPARE(c.read(serial, 2), int(Ok));
    QCOMPARE(c.value().bytes(), (Bytes{'1', '2', '3', '4', '5', '6'}));
    socket.close();
    program.kill();
    QVERIFY(program.waitForFinished(10000));
}

// The program with the maker's objects: the meter type of the chosen phase and its instantaneous values, the
// communication firmware, the plug-in module, and the settings, archive and journal commands, read through the
// engine's client associated as the high-level client with the default secret the help names.
void tst_meter_sim_links::programAnswersEveryPage_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("module");
    QTest::addColumn<QByteArray>("meterType");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("single phase, 8.0, 4G/2G with NB-Fi")
        << "1"
        << "8.0" << 6 << QByteArray("1.1 KESTOR-101") << QByteArray("1.2.8.0");
    QTest::newRow("three phase, 6.1, Ethernet") << "3"
                                                << "6.1" << 8 << QByteArray("3.1 KESTOR-301") << QByteArray("1.2.6.1");
    QTest::newRow("three phase, 7.7, Wi-Fi") << "3"
                                             << "7.7" << 9 << QByteArray("3.1 KESTOR-301") << QByteArray("1.2.7.7");
}

void tst_meter_sim_links::programAnswersEveryPage()
{
    QFETCH(QString, phase);
    QFETCH(QString, firmware);
    QFETCH(int, module);
    QFETCH(QByteArray, meterType);
    QFETCH(QByteArray, version);

    QProcess help;
    help.start(QStringLiteral(KESTOR_METER_SIM_PROGRAM), {"--help"});
    QVERIFY(help.waitForFinished(20000));
    const QString helpText = QString::fromLocal8Bit(help.readAllStandardOutput());
    QVERIFY2(helpText.contains("\"12345678\"") && helpText.contains("\"1234567812345678\""), qPrintable(helpText));

    QProcess program;
    QTcpSocket socket;
    QString banner;
    QVERIFY2(
        start_program(program,
                      {"--port", "0", "--phase", phase, "--firmware", firmware, "--module", QString::number(module)},
                      socket, banner),
        qPrintable(banner));
    DeviceLink link(socket, true);
    ClientSettings settings;
    settings.clientAddress = 48;
    settings.authentication = Authentication::High;
    settings.password = Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '1', '2', '3', '4', '5', '6', '7', '8'};
    serverAddress(1, 16, settings.serverAddress);
    SimClient c(link, settings);
    c.setTimeoutMs(5000);
    QCOMPARE(c.connect(), int(Ok));

    const auto text = [&](const char *ln) {
        DataObject o(obis(ln));
        return c.read(o, 2) == Ok
                   ? QByteArray(reinterpret_cast<const char *>(c.value().bytes().data()), int(c.value().bytes().size()))
                   : QByteArray("(no answer)");
    };
    QCOMPARE(text("0.0.96.1.1.255"), meterType);
    QCOMPARE(text("0.0.96.1.3.255"), version);
    RegisterObject reference(obis("1.0.0.6.4.255"));
    QCOMPARE(c.read(reference, 2), int(Ok));
    QCOMPARE(c.value().toDouble(), 23000.0);

    // Each vendor command and the head of its answer.
    const QList<QPair<Bytes, Bytes>> vendor{
        {{0xEF, 0x4C}, {0xEF, 0x4C}},                  // the module kinds
        {{0xEF, 0x46}, {0xEF, 0x46, uint8_t(module)}}, // the module's settings
        {{0xEF, 0x0C}, {0xEF, 0x0C}},                  // a settings command: the clock correction
        {{0xEF, 0x0F, 0x00}, {0xEF, 0x0F, 0x00}},      // journal 1's descriptor
        {{0xEF, 0x0F, 0x0D}, {0xEF, 0x0F, 0x0D}},      // the month archive's descriptor
    };
    for (const auto &v : vendor) {
        Bytes answer;
        QCOMPARE(c.vendor(v.first, answer), int(Ok));
        QVERIFY2(answer.size() >= v.second.size() && std::equal(v.second.begin(), v.second.end(), answer.begin()),
                 qPrintable(QByteArray(reinterpret_cast<const char *>(answer.data()), int(answer.size())).toHex()));
    }
    Bytes kinds;
    QCOMPARE(c.vendor({0xEF, 0x4C}, kinds), int(Ok));
    QVERIFY(std::find(kinds.begin() + 2, kinds.end(), uint8_t(module)) != kinds.end());

    socket.close();
    program.kill();
    QVERIFY(program.waitForFinished(10000));
}

} // namespace tst_meter_sim_links

KESTOR_TEST_MAIN(tst_meter_sim_links::tst_meter_sim_links)
#include "tst_meter_sim_links.moc"
