// The serial ports of a test program: the connection panel lists none of the computer's, a test's own
// pseudo-terminal opens as usual, and opening a device of the computer ends the test program with the device's path
// before the device is touched.

#include "connection/link_input_wgts.h"
#include "connection/serial_opto_rs485_dongle_connector.h"
#include "connection/serial_ports.h"
#include "core/message_boxes.h"
#include "support/socat_pty_pair.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

namespace tst_serial_ports {

namespace {

// Set in the environment of the child program that opens the port it names.
const char kChildPortVariable[] = "KESTOR_TEST_OPEN_PORT";

// The child program: this test program, running only childOpensThePort.
QStringList child_arguments()
{
    QStringList arguments;
#ifdef KESTOR_TEST_SUITE
    arguments << QStringLiteral("tst_serial_ports");
#endif
    arguments << QStringLiteral("childOpensThePort");
    return arguments;
}

} // namespace

class TestSerialPorts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBoxes::set_automatic(true); }

    void testProgramListsNoPortOfTheComputer()
    {
        QVERIFY(serial_ports_isolated());
        QVERIFY(available_serial_ports().isEmpty());
        ComPortViewerWgt viewer;
        viewer.update_com_ports();
        auto *box = viewer.findChild<QComboBox *>();
        QVERIFY(box);
        QCOMPARE(box->count(), 0);
        QCOMPARE(viewer.get_current_port_name(), QString());
    }

    void portLocation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("location");
        QTest::newRow("system name") << "ttyUSB0" << "/dev/ttyUSB0";
        QTest::newRow("path") << "/tmp/kestor/a" << "/tmp/kestor/a";
        QTest::newRow("relative path") << "links/a" << "links/a";
    }
    void portLocation()
    {
        QFETCH(QString, name);
        QFETCH(QString, location);
        QCOMPARE(serial_port_location(name), location);
    }

    void computerDevices_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("computer_device");
        QTest::newRow("device") << "/dev/null" << true;
        QTest::newRow("link to a device") << "link to /dev/null" << true;
        QTest::newRow("pseudo-terminal multiplexer") << "/dev/ptmx" << false;
        QTest::newRow("pseudo-terminal of a socat pair") << "pty" << false;
        QTest::newRow("regular file") << "file" << false;
        QTest::newRow("folder") << "/dev" << false;
        QTest::newRow("missing") << "/dev/kestor-no-such-port" << false;
    }
    void computerDevices()
    {
        QFETCH(QString, kind);
        QFETCH(bool, computer_device);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SocatPtyPair pair;
        QString path = kind;
        if (kind == QLatin1String("link to /dev/null")) {
            path = dir.filePath(QStringLiteral("port"));
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        } else if (kind == QLatin1String("file")) {
            path = dir.filePath(QStringLiteral("port"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("pty")) {
            if (!pair.start(30000))
                QSKIP("socat is not available");
            path = pair.end_a();
        }
        QCOMPARE(is_computer_device(path), computer_device);
    }

    // A test's own pseudo-terminal opens through the transports' door as it would without the isolation.
    void ownPseudoTerminalOpens()
    {
        SocatPtyPair pair;
        if (!pair.start(30000))
            QSKIP("socat is not available");
        QSerialPort port(pair.end_a());
        QVERIFY(open_serial_port(port, QIODevice::ReadWrite));
        QVERIFY(port.isOpen());
    }

    // A transport told to open a device of the computer (by its system name or through a link) ends the program
    // with the device's path instead of opening it.
    void computerDeviceEndsTheTest_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("system name") << "null" << "/dev/null";
        QTest::newRow("link") << "link" << "link";
    }
    void computerDeviceEndsTheTest()
    {
        QFETCH(QString, port);
        QFETCH(QString, device);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (port == QLatin1String("link")) {
            port = device = dir.filePath(QStringLiteral("port"));
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), port));
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildPortVariable), port);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), child_arguments());
        QVERIFY2(child.waitForFinished(120000), "the child program did not end");
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("FAIL! The test tried to open ") + device + QLatin1Char(',')),
                 qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("port opened")), qPrintable(output));
    }

    // Run only as the child of computerDeviceEndsTheTest.
    void childOpensThePort()
    {
        const QString port = qEnvironmentVariable(kChildPortVariable);
        if (port.isEmpty())
            QSKIP("run by computerDeviceEndsTheTest in a program of its own");
        SerialOpto_RS485_DongleConnector connector(port, 9600, 0, 1);
        connector.connect_to_device();
        qInfo("port opened or refused without ending the program");
    }
};

} // namespace tst_serial_ports

KESTOR_TEST_MAIN(tst_serial_ports::TestSerialPorts)
#include "tst_serial_ports.moc"
