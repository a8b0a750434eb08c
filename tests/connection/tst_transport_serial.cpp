/*
 * Runs a serial connector against a scripted peer, the two joined by a pair of pseudo-terminals
 * that is built anew for each test. The connector opens one end and the peer the other, so
 * requests, answers and failures pass through real ports and the event loop. Results are read from
 * signal spies, from the bytes the peer received, from the recorded message boxes and from the log
 * error_serial.txt. Connecting comes before sending, and a spy has to exist before the traffic it
 * is to count.
 */
#include <QtTest>

#include <memory>

#include "connection/hdlc_framing.h"
#include "connection/serial_opto_rs485_dongle_connector.h"
#include "core/message_boxes.h"
#include "support/scripted_peer.h"
#include "support/socat_pty_pair.h"

namespace tst_transport_serial {

namespace {

QByteArray hex(const char *text)
{
    // fromHex skips characters that are not hex digits, so a typing slip gives a shorter array
    // instead of an error.
    return QByteArray::fromHex(text);
}

const QByteArray kFrameA = hex("7EA0070321930F017E"); // short frames; the transport does not check their FCS
// The length byte 0x12 counts the 18 bytes between the flags, which makes 20 bytes in all; kFrameA
// has 0x07 and is 9 bytes long.
const QByteArray kFrameB = hex("7EA0120321733A5D8180090705000000017F047E");

QString read_file(const QString &name)
{
    // A log that was never written reads as an empty string, so the callers' pattern checks fail
    // on it.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

// QtTest runs the private slots as tests, with init and cleanup around each of them and around
// each data row. The helpers stay outside that section so that they are not taken for tests.
class TestTransportSerial : public QObject
{
    Q_OBJECT
private:
    // Declared before the peer, which works on end_b of this pair: members are destroyed in
    // reverse order, so the peer goes first here too.
    std::unique_ptr<SocatPtyPair> pair;
    std::unique_ptr<ScriptedSerialPeer> peer;
    // Joins title and text as "title|text", so one comparison covers both. An empty list means no
    // box was recorded since init cleared them.
    QStringList messages() const
    {
        QStringList out;
        for (const auto &record : MessageBoxes::shown())
            out << record.title + QLatin1Char('|') + record.text;
        return out;
    }

    // The link is already announced when this returns, so spies attached afterwards do not see the
    // signals of connecting. Tests that check those signals build their own connector.
    std::unique_ptr<SerialOpto_RS485_DongleConnector> open_connector()
    {
        auto connector = std::make_unique<SerialOpto_RS485_DongleConnector>(pair->end_a(), 9600, 0, 1);
        connector->connect_to_device();
        return connector;
    }

    // Writes bytes from the far end and waits until the transport has read them: its port's readyRead reaches the
    // transport before a spy connected after it.
    static bool send_and_wait_read(ScriptedPeer &from, SerialOpto_RS485_DongleConnector &to, const QByteArray &bytes)
    {
        // The port is found as a child object of the connector; without one the helper returns
        // false and the caller's QVERIFY fails.
        auto *port = to.findChild<QSerialPort *>();
        if (!port)
            return false;
        QSignalSpy read(port, &QIODevice::readyRead);
        from.send(bytes);
        // Slots run in the order they were connected, so the transport's handler has finished by
        // the time the spy counts. The wait ends at the first readyRead; bytes cut into several
        // reads may still be on their way.
        return read.wait(60000);
    }

private slots:
    void initTestCase()
    {
        MessageBoxes::set_automatic(true);
        // QSignalSpy has to know the argument types of a signal by name to store them, and
        // signal_connect carries a uint32_t.
        qRegisterMetaType<uint32_t>("uint32_t");
    }

    void init()
    {
        // The log outlives a test, so a line left by an earlier one could satisfy or spoil the
        // checks on its content.
        QFile::remove(QStringLiteral("error_serial.txt"));
        MessageBoxes::clear();
        pair = std::make_unique<SocatPtyPair>();
        QVERIFY(pair->start());
        peer = std::make_unique<ScriptedSerialPeer>(pair->end_b());
        QVERIFY(peer->open());
    }

    void cleanup()
    {
        // The peer lets go of its end before the pair behind it is taken down.
        peer.reset();
        pair.reset();
    }

    // The non-empty messages end in a colon and a space because the port name is appended: code 1
    // becomes "Устройство не найдено: /nonexistent/ttyKestor" in portThatCannotOpen. Codes 0, 5
    // and 14 give empty strings for both the name and the message.
    void errorTable_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("type_name");
        QTest::addColumn<QString>("message");
        QTest::newRow("0") << 0 << ""
                           << "";
        QTest::newRow("1") << 1 << "QSerialPort::DeviceNotFoundError"
                           << "Устройство не найдено: ";
        QTest::newRow("3") << 3 << "QSerialPort::OpenError"
                           << "Устройство уже открыто. Ошибка открытия устройства: ";
        QTest::newRow("5 framing") << 5 << ""
                                   << "";
        QTest::newRow("9") << 9 << "QSerialPort::ResourceError"
                           << "Устройство стало недоступным: ";
        QTest::newRow("12") << 12 << "QSerialPort::TimeoutError"
                            << "Ошибка устройстова по таймауту: ";
        QTest::newRow("13") << 13 << "QSerialPort::NotOpenError"
                            << "Ошибка открытия устройства: ";
        QTest::newRow("14") << 14 << ""
                            << "";
    }
    void errorTable()
    {
        QFETCH(int, error);
        QFETCH(QString, type_name);
        QFETCH(QString, message);
        QCOMPARE(SerialOpto_RS485_DongleConnector::serial_error_type_name(error), type_name);
        QCOMPARE(SerialOpto_RS485_DongleConnector::serial_error_message(error), message);
    }

    void connectAnnouncesTheLink()
    {
        SerialOpto_RS485_DongleConnector connector(pair->end_a(), 9600, 0, 1);
        connector.set_client_addr(48);
        connector.set_passwords("secret", "service");
        // Both signals write to one list, which shows their order as well as their arguments; two
        // separate spies would lose it.
        QStringList order;
        connect(&connector, &DeviceConnector::signal_timeout_disconnect_start, this,
                [&order](int ms) { order << QStringLiteral("watchdog %1").arg(ms); });
        connect(&connector, &DeviceConnector::signal_connect, this, [&order](uint32_t client, const QByteArray &pass) {
            order << QStringLiteral("connect %1 %2").arg(client).arg(QString::fromLatin1(pass));
        });
        connector.connect_to_device();
        QCOMPARE(order, QStringList({"watchdog 20000", "connect 48 secret"}));
        QVERIFY(connector.is_connected());
        // An open link is used as it is.
        connector.connect_to_device();
        // The second call announces the open link again, so the watchdog and connect entries
        // double from 2 to 4.
        QCOMPARE(order.size(), 4);
        QVERIFY(messages().isEmpty());
    }

    void requestAndSplitAnswer()
    {
        auto connector = open_connector();
        QSignalSpy frames(connector.get(), &DeviceConnector::signal_HDLC_from_device);
        QVERIFY(frames.isValid());
        // Queued before the request goes out, so that the peer has its answer ready. The pieces
        // hold 4, 7 and 9 bytes, and only the last one brings the closing flag.
        peer->push_reply({kFrameB.left(4), kFrameB.mid(4, 7), kFrameB.mid(11)});
        connector->send_data(kFrameA);
        QTRY_COMPARE(peer->frames().size(), 1);
        QCOMPARE(peer->frames().first(), kFrameA);
        QTRY_COMPARE(frames.size(), 1);
        QCOMPARE(frames.first().first().toByteArray(), kFrameB);
        // The line keeps the order of the bytes: a frame sent after the answer comes out right after it, so
        // nothing more came of the answer's pieces.
        peer->send(kFrameA);
        // Waiting for at least 2 lets a surplus frame end the wait as well; the exact comparison
        // after it then fails on that frame.
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 2, 60000);
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames.at(1).first().toByteArray(), kFrameA);
    }

    void garbageAndTwoFramesInOneRead()
    {
        auto connector = open_connector();
        QSignalSpy frames(connector.get(), &DeviceConnector::signal_HDLC_from_device);
        QVERIFY(frames.isValid());
        // The three leading bytes hold no 0x7E, so the first flag in the stream is the one that
        // opens kFrameA.
        peer->send(hex("00FF13") + kFrameA + kFrameB);
        QTRY_COMPARE(frames.size(), 2);
        QCOMPARE(frames.at(0).first().toByteArray(), kFrameA);
        QCOMPARE(frames.at(1).first().toByteArray(), kFrameB);
    }

    void pseudoHdlcReply()
    {
        auto connector = open_connector();
        QSignalSpy payloads(connector.get(), &DeviceConnector::signal_pseudo_HDLC_TERVO5_from_device);
        QSignalSpy frames(connector.get(), &DeviceConnector::signal_HDLC_from_device);
        QVERIFY(payloads.isValid());
        QVERIFY(frames.isValid());

        // Thrown away without a flag; the mode stays armed.
        connector->set_tervo5_pseudo_hdlc(true);
        QVERIFY(send_and_wait_read(*peer, *connector, hex("313233")));
        QCOMPARE(payloads.size(), 0);
        QVERIFY(connector->is_tervo5_pseudo_hdlc_armed());

        // A damaged reply is not handed on either.
        QVERIFY(send_and_wait_read(*peer, *connector, hex("7EC006EF01066B7E")));
        QCOMPARE(payloads.size(), 0);
        QVERIFY(connector->is_tervo5_pseudo_hdlc_armed());

        // The reply is complete by its length even with flags inside, and comes in pieces. It comes after the bytes
        // above on the line: being the first payload handed on, and handed on as one, it proves that none of them
        // was handed on or left the mode unarmed, however they were cut into reads.
        const QByteArray reply = hdlc_framing::tervo5_to_pseudo_hdlc(hex("EF7E01"));
        // The reply is 7E C0 07 EF 7E 01, two FCS bytes and 7E. The first piece of 5 bytes
        // therefore ends in the payload's own 0x7E and looks closed, although the length 7 calls
        // for 9 bytes with the flags.
        peer->send_chunks({reply.left(5), reply.mid(5)});
        QTRY_VERIFY_WITH_TIMEOUT(payloads.size() >= 1, 60000);
        QCOMPARE(payloads.size(), 1);
        QCOMPARE(frames.size(), 0);
        QCOMPARE(payloads.first().first().toByteArray(), hex("EF7E01"));
        // A good reply disarms the mode, unlike the two rejected inputs above, so the caller has
        // to arm it for each reply.
        QVERIFY(!connector->is_tervo5_pseudo_hdlc_armed());

        // The next reply is HDLC again.
        peer->send(kFrameA);
        QTRY_COMPARE(frames.size(), 1);
        // The payload count stays at 1, so the HDLC frame went out through its own signal only.
        QCOMPARE(payloads.size(), 1);
    }

    void portThatCannotOpen()
    {
        SerialOpto_RS485_DongleConnector connector(QStringLiteral("/nonexistent/ttyKestor"), 9600, 0, 1);
        QSignalSpy connected(&connector, &DeviceConnector::signal_connect);
        QSignalSpy watchdog(&connector, &DeviceConnector::signal_timeout_disconnect_start);
        QSignalSpy errors(&connector, &DeviceConnector::error_occured);
        QVERIFY(connected.isValid());
        QVERIFY(watchdog.isValid());
        QVERIFY(errors.isValid());
        connector.connect_to_device();
        // A failed opening starts neither the session nor the watchdog; it shows up as one error
        // signal, one message box and one log line.
        QCOMPARE(connected.size(), 0);
        QCOMPARE(watchdog.size(), 0);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("Устройство не найдено: /nonexistent/ttyKestor"));
        QCOMPARE(messages(), QStringList({"Ошибка|Не могу открыть порт /nonexistent/ttyKestor"}));
        const QString line = read_file(QStringLiteral("error_serial.txt"));
        // The anchors and the dot, which does not match a line break, allow exactly one line:
        // date, time, some text, then the error's type name.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d: .+ "
                                                   "\\|QSerialPort::DeviceNotFoundError\\n$"))
                     .match(line)
                     .hasMatch(),
                 qPrintable(line));
        QVERIFY(!connector.is_connected());
    }

    void socatKilledMidRead()
    {
        auto connector = open_connector();
        QSignalSpy frames(connector.get(), &DeviceConnector::signal_HDLC_from_device);
        QSignalSpy on_error(connector.get(), &DeviceConnector::signal_disconnect_on_error);
        QSignalSpy disconnected(connector.get(), &DeviceConnector::signal_disconnect);
        QSignalSpy errors(connector.get(), &DeviceConnector::error_occured);
        QVERIFY(frames.isValid());
        QVERIFY(on_error.isValid());
        QVERIFY(disconnected.isValid());
        QVERIFY(errors.isValid());
        // Six of the 20 bytes leave an unfinished frame in the transport, which must not be handed
        // on when the link breaks.
        QVERIFY(send_and_wait_read(*peer, *connector, kFrameB.left(6)));
        pair->kill();
        QTRY_COMPARE(disconnected.size(), 1);
        QCOMPARE(on_error.size(), 1);
        QCOMPARE(errors.size(), 1);
        // Only the end of the text is checked, so the test does not depend on which error code the
        // system reports for the lost terminal.
        QVERIFY(errors.first().first().toString().endsWith(pair->end_a()));
        QCOMPARE(frames.size(), 0);
        QVERIFY(!connector->is_connected());
        const QString line = read_file(QStringLiteral("error_serial.txt"));
        QVERIFY2(line.contains(QStringLiteral(" |QSerialPort::")) && line.endsWith(QLatin1Char('\n')),
                 qPrintable(line));
        // Losing an open link is reported by signals and the log alone, while a failed opening
        // also shows a box.
        QVERIFY(messages().isEmpty());
    }

    void lineErrorClosesWithEmptyMessage()
    {
        auto connector = open_connector();
        QSignalSpy disconnected(connector.get(), &DeviceConnector::signal_disconnect);
        QSignalSpy errors(connector.get(), &DeviceConnector::error_occured);
        QVERIFY(disconnected.isValid());
        QVERIFY(errors.isValid());
        // The slot is called by name, and invokeMethod returns false if it cannot be found. The
        // direct connection runs it before returning, so the checks below need no waiting.
        QVERIFY(QMetaObject::invokeMethod(connector.get(), "serial_error_occured", Qt::DirectConnection,
                                          Q_ARG(QSerialPort::SerialPortError, QSerialPort::FramingError)));
        QCOMPARE(errors.size(), 1);
        // A framing error has no text in the table, yet the error signal is still sent once, with
        // an empty string and no port name.
        QCOMPARE(errors.first().first().toString(), QString());
        QCOMPARE(disconnected.size(), 1);
        QVERIFY(!connector->is_connected());
    }

    void closedPortSendsNothing()
    {
        auto connector = open_connector();
        QSignalSpy disconnected(connector.get(), &DeviceConnector::signal_disconnect);
        QVERIFY(disconnected.isValid());
        connector->disconnect_from_device();
        // The repeated call finds the link closed and must not announce the disconnect again.
        connector->disconnect_from_device();
        QCOMPARE(disconnected.size(), 1);
        connector->send_data(kFrameA);
        // Opened again, the link's next frame is the first the far end gets: nothing went out while it was closed.
        connector->connect_to_device();
        QVERIFY(connector->is_connected());
        connector->send_data(kFrameB);
        QTRY_VERIFY_WITH_TIMEOUT(!peer->frames().isEmpty(), 60000);
        // Compares all the bytes received, not just the first frame, so even a part of kFrameA
        // would be noticed.
        QCOMPARE(peer->received(), kFrameB);
    }
};

} // namespace tst_transport_serial

// The moc file included after this line holds the meta-object code of the Q_OBJECT class above; a
// class declared in a .cpp file needs that include to link.
KESTOR_TEST_MAIN(tst_transport_serial::TestTransportSerial)
#include "tst_transport_serial.moc"
