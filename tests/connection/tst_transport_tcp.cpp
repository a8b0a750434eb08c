#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "connection/tcp_hdlc_connector.h"
#include "support/scripted_peer.h"
#include "support/timer_steps.h"

namespace tst_transport_tcp {

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const QByteArray kFrameA = hex("7EA0070321930F017E");
const QByteArray kFrameB = hex("7EA0120321733A5D8180090705000000017F047E");

QString read_file(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Connects a probe of the test's own to the peer and waits until the peer has it. The peer takes its connections in
// the order they came, so then every connection opened to it before the probe is counted in connections().
bool probe_connection(QTcpSocket &probe, ScriptedTcpPeer &peer)
{
    const QByteArray mark("probe");
    probe.connectToHost(QHostAddress::LocalHost, peer.port());
    probe.write(mark);
    return QTest::qWaitFor([&peer, &mark] { return peer.received().endsWith(mark); }, 60000);
}

// Writes bytes from the peer and waits until the transport has read them: its socket's readyRead reaches the
// transport before a spy connected after it.
bool send_and_wait_read(ScriptedTcpPeer &peer, TCP_HDLC_Connector &to, const QByteArray &bytes)
{
    auto *socket = to.findChild<QTcpSocket *>();
    if (!socket)
        return false;
    QSignalSpy read(socket, &QIODevice::readyRead);
    peer.send(bytes);
    return read.wait(60000);
}

// A loopback listener that never accepts and whose queue is full, so a new connection hangs in its handshake.
class StuckListener
{
public:
    StuckListener()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(listener, 0);
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);
        port = ntohs(addr.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fillers.push_back(fd);
        }
        QThread::msleep(50);
    }
    ~StuckListener()
    {
        for (int fd : fillers)
            ::close(fd);
        ::close(listener);
    }
    quint16 port = 0;

private:
    int listener = -1;
    std::vector<int> fillers;
};

} // namespace

class TestTransportTcp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<uint32_t>("uint32_t"); }
    void init() { QFile::remove(QStringLiteral("error_tcp.txt")); }

    void defaults()
    {
        TCP_HDLC_Connector connector;
        QCOMPARE(connector.get_ip(), QStringLiteral("127.0.0.1"));
        QCOMPARE(connector.get_port(), quint16(10022));
        QVERIFY(!connector.is_connected());
    }

    void connectExchangeAndReuse()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), peer.port());
        connector.set_client_addr(32);
        connector.set_passwords("pw", QByteArray());
        QStringList order;
        connect(&connector, &DeviceConnector::signal_timeout_disconnect_start, this,
                [&order](int ms) { order << QStringLiteral("watchdog %1").arg(ms); });
        connect(&connector, &DeviceConnector::signal_connect, this, [&order](uint32_t client, const QByteArray &pass) {
            order << QStringLiteral("connect %1 %2").arg(client).arg(QString::fromLatin1(pass));
        });
        connector.connect_to_device();
        QCOMPARE(order, QStringList({"watchdog 60000", "connect 32 pw"}));
        QVERIFY(connector.is_connected());
        QTRY_COMPARE(peer.connections(), 1);

        // A frame in two TCP segments comes out once, after the second. The second is sent only after the check,
        // so a loaded machine cannot let it in early.
        QSignalSpy frames(&connector, &DeviceConnector::signal_HDLC_from_device);
        QVERIFY(frames.isValid());
        connector.send_data(kFrameA);
        QTRY_COMPARE(peer.frames().size(), 1);
        QCOMPARE(peer.frames().first(), kFrameA);
        QVERIFY(send_and_wait_read(peer, connector, kFrameB.left(9)));
        QCOMPARE(frames.size(), 0);
        peer.send(kFrameB.mid(9));
        QTRY_COMPARE(frames.size(), 1);
        QCOMPARE(frames.first().first().toByteArray(), kFrameB);

        // Two frames and garbage in one segment.
        peer.send(hex("0102") + kFrameA + kFrameB);
        QTRY_COMPARE(frames.size(), 3);
        QCOMPARE(frames.at(1).first().toByteArray(), kFrameA);

        // Connecting a connected socket announces it again without reconnecting.
        connector.connect_to_device();
        QCOMPARE(order.size(), 4);
        QTcpSocket probe;
        QVERIFY(probe_connection(probe, peer));
        QCOMPARE(peer.connections(), 2); // the transport's one and the probe
    }

    // A peer that floods the link before a frame costs one pass over the flood: the frame still comes out
    // (scanning 4 MiB of flags byte by byte from the front took minutes, far longer than this test may run).
    void floodBeforeAFrame()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), peer.port());
        QSignalSpy frames(&connector, &DeviceConnector::signal_HDLC_from_device);
        QVERIFY(frames.isValid());
        connector.connect_to_device();
        QTRY_VERIFY(peer.attached());
        peer.send(QByteArray(4 * 1024 * 1024, char(0x7E)) + kFrameA);
        QTRY_COMPARE_WITH_TIMEOUT(frames.size(), 1, 60000);
        QCOMPARE(frames.first().first().toByteArray(), kFrameA);
    }

    void disconnectAndPeerClose()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), peer.port());
        QSignalSpy disconnected(&connector, &DeviceConnector::signal_disconnect);
        QVERIFY(disconnected.isValid());
        connector.disconnect_from_device(); // not connected: nothing
        QCOMPARE(disconnected.size(), 0);

        connector.connect_to_device();
        QVERIFY(connector.is_connected());
        connector.disconnect_from_device();
        QCOMPARE(disconnected.size(), 1);
        QVERIFY(!connector.is_connected());

        // The peer closes the connection: the link is reported down, once.
        connector.connect_to_device();
        QTRY_COMPARE(peer.connections(), 2);
        QTRY_VERIFY(peer.attached());
        peer.close_client();
        QTRY_COMPARE(disconnected.size(), 2);
        QVERIFY(!connector.is_connected());
        connector.disconnect_from_device();
        // Whatever the closed link still had queued has run, and a new link to the peer is up (its wait runs the
        // event loop too): the closed one was not reported again.
        QVERIFY(run_queued_calls());
        connector.connect_to_device();
        QVERIFY(connector.is_connected());
        QTRY_COMPARE_WITH_TIMEOUT(peer.connections(), 3, 60000);
        QCOMPARE(disconnected.size(), 2);
    }

    void refusedConnection()
    {
        quint16 port = 0;
        {
            QTcpServer server;
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            port = server.serverPort();
        }
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), port);
        QSignalSpy connected(&connector, &DeviceConnector::signal_connect);
        QSignalSpy errors(&connector, &DeviceConnector::error_occured);
        QVERIFY(connected.isValid());
        QVERIFY(errors.isValid());
        connector.connect_to_device();
        QCOMPARE(connected.size(), 0);
        QVERIFY(errors.size() >= 2);
        QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("Error: ")));
        QVERIFY(errors.last().first().toString().startsWith(QStringLiteral("Connect TCP error: ")));
        const QString log = read_file(QStringLiteral("error_tcp.txt"));
        QVERIFY2(log.contains(QStringLiteral(": Error: ")) &&
                     log.contains(QStringLiteral(" |from connect_to_device()\n")),
                 qPrintable(log));
    }

    void hostNamesAreNotResolved()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        TCP_LX520_connector connector(QStringLiteral("localhost"), peer.port());
        QSignalSpy opened(&connector, &TCP_LX520_connector::lx520_connected);
        QSignalSpy errors(&connector, &DeviceConnector::error_occured);
        QVERIFY(opened.isValid());
        QVERIFY(errors.isValid());
        connector.connect_to_device();
        QCOMPARE(opened.size(), 0);
        QVERIFY(!errors.isEmpty());
        QTcpSocket probe;
        QVERIFY(probe_connection(probe, peer));
        QCOMPARE(peer.connections(), 1); // the probe alone
    }

    void newHostAndPort()
    {
        ScriptedTcpPeer first;
        ScriptedTcpPeer second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), first.port());
        connector.connect_to_device();
        QTRY_COMPARE(first.connections(), 1);
        connector.disconnect_from_device();
        connector.set_connection_parameters(u"127.0.0.1", second.port());
        connector.connect_to_device();
        QVERIFY(connector.is_connected());
        QTRY_COMPARE(second.connections(), 1);
        QCOMPARE(first.connections(), 1);
    }

    void waitKeepsTheWindowAlive()
    {
        StuckListener stuck;
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), stuck.port);
        connector.set_connect_wait_ms(400);
        QSignalSpy connected(&connector, &DeviceConnector::signal_connect);
        QSignalSpy errors(&connector, &DeviceConnector::error_occured);
        QVERIFY(connected.isValid());
        QVERIFY(errors.isValid());
        bool timer_ran = false;
        QTimer::singleShot(50, this, [&timer_ran] { timer_ran = true; });
        // The connect returns after its wait, not before it (its wait may end a little early, as a coarse timer
        // does) and not ten times later.
        bool returned = false;
        EndsNotBefore not_before(400, 50, [&returned] { return returned; });
        EndsWithin within(400, 2.0, [&returned] { return returned; });
        connector.connect_to_device();
        returned = true;
        QVERIFY(timer_ran);
        QVERIFY2(not_before.wait(), qPrintable(not_before.report()));
        QVERIFY2(within.wait(), qPrintable(within.report()));
        QCOMPARE(connected.size(), 0);
        QVERIFY(!errors.isEmpty());
        QVERIFY(errors.last().first().toString().startsWith(QStringLiteral("Connect TCP error: ")));
        QVERIFY(!connector.is_connected());
    }

    void disconnectCallsOffAWaitingConnect()
    {
        StuckListener stuck;
        TCP_HDLC_Connector connector(QStringLiteral("127.0.0.1"), stuck.port);
        connector.set_connect_wait_ms(60000);
        QSignalSpy connected(&connector, &DeviceConnector::signal_connect);
        QSignalSpy errors(&connector, &DeviceConnector::error_occured);
        QSignalSpy disconnected(&connector, &DeviceConnector::signal_disconnect);
        QVERIFY(connected.isValid());
        QVERIFY(errors.isValid());
        QVERIFY(disconnected.isValid());
        QTimer::singleShot(50, &connector, &TCP_HDLC_Connector::disconnect_from_device);
        // The disconnect ends the connect's wait: a timer of half the wait, started before it, is still running.
        QTimer half_wait;
        half_wait.setSingleShot(true);
        half_wait.setTimerType(Qt::PreciseTimer);
        QSignalSpy half_wait_ended(&half_wait, &QTimer::timeout);
        half_wait.start(30000);
        connector.connect_to_device();
        QCOMPARE(half_wait_ended.count(), 0);
        QCOMPARE(connected.size(), 0);
        QCOMPARE(disconnected.size(), 0);
        for (const auto &args : errors)
            QVERIFY(!args.first().toString().startsWith(QStringLiteral("Connect TCP error: ")));
    }

    void transportDeletedDuringTheWait()
    {
        StuckListener stuck;
        auto *connector = new TCP_HDLC_Connector(QStringLiteral("127.0.0.1"), stuck.port);
        connector->set_connect_wait_ms(5000);
        QPointer<TCP_HDLC_Connector> guard(connector);
        QTimer::singleShot(50, connector, [connector] { delete connector; });
        connector->connect_to_device();
        QVERIFY(guard.isNull());
    }

    void lx520ReadsGoOutRaw()
    {
        ScriptedTcpPeer peer;
        QVERIFY(peer.listen());
        TCP_LX520_connector connector(QStringLiteral("127.0.0.1"), peer.port());
        QSignalSpy opened(&connector, &TCP_LX520_connector::lx520_connected);
        QSignalSpy watchdog(&connector, &DeviceConnector::signal_timeout_disconnect_start);
        QSignalSpy connected(&connector, &DeviceConnector::signal_connect);
        QSignalSpy reads(&connector, &DeviceConnector::signal_read_data);
        QSignalSpy disconnected(&connector, &DeviceConnector::signal_disconnect);
        QVERIFY(opened.isValid());
        QVERIFY(watchdog.isValid());
        QVERIFY(connected.isValid());
        QVERIFY(reads.isValid());
        QVERIFY(disconnected.isValid());
        connector.connect_to_device();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(watchdog.size(), 0);
        QCOMPARE(connected.size(), 0);
        connector.connect_to_device(); // already connected: nothing
        QCOMPARE(opened.size(), 1);
        QTRY_VERIFY(peer.attached());

        peer.set_chunk_pause_ms(60);
        peer.send_chunks({QByteArray("\r\nAT"), QByteArray("\r\nOK\r\n")});
        QTRY_COMPARE(reads.size(), 2);
        QCOMPARE(reads.at(0).first().toByteArray(), QByteArray("\r\nAT"));
        QCOMPARE(reads.at(1).first().toByteArray(), QByteArray("\r\nOK\r\n"));

        peer.close_client();
        QTRY_COMPARE(disconnected.size(), 1);
    }
};

} // namespace tst_transport_tcp

KESTOR_TEST_MAIN(tst_transport_tcp::TestTransportTcp)
#include "tst_transport_tcp.moc"
