#include <QtTest>

#include <memory>

#include <sys/stat.h>

#include "connection/exchange_log.h"
#include "connection/hdlc_framing.h"
#include "connection/tcp_hdlc_connector.h"
#include "support/file_size_limit.h"

namespace tst_transport_exchange_log {

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A client I-frame with the LLC header and the given APDU.
QByteArray client_frame(const QByteArray &apdu, bool segmented = false)
{
    const QByteArray info = hex("E6E600") + apdu;
    const int length = 2 + 1 + 1 + 1 + 2 + info.size() + 2;
    QByteArray body;
    body.append(char(0xA0 | (segmented ? 0x08 : 0) | ((length >> 8) & 0x07)));
    body.append(char(length & 0xFF));
    body.append(char(0x03)); // destination
    body.append(char(0x41)); // source
    body.append(char(0x10)); // control: I-frame
    const uint16_t hcs = static_cast<uint16_t>(~hdlc_framing::fcs16_raw(body.constData(), body.size()));
    body.append(char(hcs & 0xFF));
    body.append(char(hcs >> 8));
    body.append(info);
    const uint16_t fcs = static_cast<uint16_t>(~hdlc_framing::fcs16_raw(body.constData(), body.size()));
    body.append(char(fcs & 0xFF));
    body.append(char(fcs >> 8));
    return char(0x7E) + body + char(0x7E);
}

// AARQ with a low-level password "12345678".
const QByteArray kAarq = hex("6036A109060760857405080101" // application context name
                             "8A0207808B0760857405080201" // sender requirements, mechanism name (low)
                             "AC0A80083132333435363738"   // calling authentication value
                             "BE10040E01000000065F1F0400001E1DFFFF");

QString read_log()
{
    QFile file(QStringLiteral("exchange.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestTransportExchangeLog : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QFile::remove(QStringLiteral("exchange.log"));
        exchange_log::restart();
    }
    void cleanup() { exchange_log::set_failure_handler(nullptr); }

    void loggingOffWritesNothing()
    {
        TCP_HDLC_Connector connector;
        connector.log_exchange(hex("7EA0050102037E"), QStringLiteral("label"), true);
        QVERIFY(!QFile::exists(QStringLiteral("exchange.log")));
    }

    void lineFormat_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tail");
        QTest::newRow("frame") << hex("7EA0050102037E") << "recieved from serial:"
                               << ":recieved from serial: |7ea0050102037e\n";
        QTest::newRow("empty label") << hex("ABCD") << ""
                                     << ": |abcd\n";
        QTest::newRow("empty data") << QByteArray() << "x"
                                    << ":x |\n";
    }
    void lineFormat()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, label);
        QFETCH(QString, tail);
        TCP_HDLC_Connector connector;
        connector.enable_log_exchange(true);
        connector.log_exchange(data, label, true);
        const QString line = read_log();
        // "dd.MM.yyyy hh:mm:ss" then the rest
        QVERIFY2(
            QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d")).match(line).hasMatch(),
            qPrintable(line));
        QCOMPARE(line.mid(19), tail);
    }

    void fileIsPrivateToTheUser_data()
    {
        QTest::addColumn<bool>("existedOpen");
        QTest::newRow("new file") << false;
        QTest::newRow("file left readable by others") << true;
    }
    void fileIsPrivateToTheUser()
    {
        QFETCH(bool, existedOpen);
        if (existedOpen) {
            QFile old(QStringLiteral("exchange.log"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            QVERIFY(::chmod("exchange.log", 0644) == 0);
        }
        TCP_HDLC_Connector connector;
        connector.enable_log_exchange(true);
        connector.log_exchange(hex("01"), QStringLiteral("a"), true);
        connector.log_exchange(hex("02"), QStringLiteral("b"), true);
        struct stat st
        {
        };
        QCOMPARE(::stat("exchange.log", &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(read_log().count(QLatin1Char('\n')), 2);
    }

    void unwritableLogIsSkipped()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("exchange.log"))); // a folder in its place cannot be opened
        TCP_HDLC_Connector connector;
        connector.enable_log_exchange(true);
        connector.log_exchange(hex("01"), QStringLiteral("a"), true);
        QVERIFY(QDir().rmdir(QStringLiteral("exchange.log")));
    }

    // The log on a full disk, or in place of a folder: it stops at the first line it cannot write and says so once,
    // with the file and the reason; switched on again, it tries again.
    void failedWriteStopsTheLogOnce_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << true;
        QTest::newRow("folder in its place") << false;
    }
    void failedWriteStopsTheLogOnce()
    {
        QFETCH(bool, fullDisk);
        QStringList told;
        exchange_log::set_failure_handler(
            [&told](const QString &path, const QString &reason) { told << path + QStringLiteral(": ") + reason; });
        TCP_HDLC_Connector connector;
        connector.enable_log_exchange(true);
        connector.log_exchange(hex("01"), QStringLiteral("before"), true);
        QVERIFY(told.isEmpty());
        const qint64 before = QFileInfo(QStringLiteral("exchange.log")).size();
        QVERIFY(before > 0);
        {
            std::unique_ptr<FileSizeLimit> full;
            if (fullDisk) {
                full = std::make_unique<FileSizeLimit>(before + 10);
                if (!full->active())
                    QSKIP("the file size limit cannot be set here");
            } else {
                QVERIFY(QFile::remove(QStringLiteral("exchange.log")));
                QVERIFY(QDir().mkdir(QStringLiteral("exchange.log")));
            }
            for (int i = 0; i < 5; ++i)
                connector.log_exchange(hex("0203040506070809"), QStringLiteral("during"), true);
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("exchange.log")), qPrintable(told.first()));
        QVERIFY(exchange_log::stopped());
        if (fullDisk) {
            QVERIFY2(told.first().contains(QStringLiteral("too large")), qPrintable(told.first()));
            // Nothing after the failed line: the log does not go on with holes.
            QCOMPARE(QFileInfo(QStringLiteral("exchange.log")).size(), before + 10);
        } else {
            QVERIFY(QDir().rmdir(QStringLiteral("exchange.log")));
        }
        connector.log_exchange(hex("01"), QStringLiteral("stopped"), true);
        QVERIFY(!read_log().contains(QStringLiteral("stopped")));
        exchange_log::restart();
        connector.log_exchange(hex("01"), QStringLiteral("again"), true);
        QVERIFY(read_log().contains(QStringLiteral("again")));
        QCOMPARE(told.size(), 1);
    }

    void secretsAreMasked_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("secret");
        QTest::newRow("AARQ password") << client_frame(kAarq) << QByteArray("12345678");
        // An AARQ whose own length falls short of its elements still has its whole password hidden.
        QTest::newRow("AARQ with a short length") << client_frame(hex("601D") + kAarq.mid(2)) << QByteArray("2345678");
        // set-request-normal, class 15, 0.0.40.0.0.255, attribute 7 (secret), octet string "87654321"
        QTest::newRow("set association secret")
            << client_frame(hex("C10141000F0000280000FF0700") + hex("0908") + QByteArray("87654321"))
            << QByteArray("87654321");
        // action-request-normal, class 64, 0.0.43.0.0.255, method 2 (key transfer)
        QTest::newRow("security key transfer")
            << client_frame(hex("C30141004000002B0000FF0201") + hex("09100102030405060708090A0B0C0D0E0F10"))
            << hex("0102030405060708090A0B0C0D0E0F10");
    }
    void secretsAreMasked()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, secret);
        exchange_log::MaskState state;
        const QString text = exchange_log::masked_hex(frame, state);
        QVERIFY2(!text.contains(QString::fromLatin1(secret.toHex())), qPrintable(text));
        QVERIFY(exchange_log::has_mask(text));
        QCOMPARE(text.size(), frame.size() * 2);

        TCP_HDLC_Connector connector;
        connector.enable_log_exchange(true);
        connector.log_exchange(frame, QStringLiteral("send"), false);
        QVERIFY(!read_log().contains(QString::fromLatin1(secret.toHex())));
        QVERIFY(!read_log().contains(QString::fromLatin1(secret)));
    }

    void secretInFollowingSegmentIsMasked()
    {
        // An AARQ cut by HDLC segmentation right before its authentication value: the next segment carries it.
        const QByteArray first = client_frame(kAarq.left(30), true);
        QByteArray second = client_frame(kAarq.mid(30));
        second.remove(8, 3); // a continuation segment has no LLC header; keep the frame valid enough for the log
        second[2] = char(static_cast<uint8_t>(second.at(2)) - 3);
        exchange_log::MaskState state;
        exchange_log::masked_hex(first, state);
        const QString text = exchange_log::masked_hex(second, state);
        QVERIFY2(!text.contains(QStringLiteral("3132333435363738")), qPrintable(text));
    }

    void ordinaryFramesAreNotMasked()
    {
        // get-request-normal of the clock
        const QByteArray get = client_frame(hex("C001C100080000010000FF0200"));
        exchange_log::MaskState state;
        QCOMPARE(exchange_log::masked_hex(get, state), QString::fromLatin1(get.toHex()));
        // set-request of a data object (not a secret)
        const QByteArray set = client_frame(hex("C10141000100006001FEFF0200090201EF"));
        QCOMPARE(exchange_log::masked_hex(set, state), QString::fromLatin1(set.toHex()));
        QCOMPARE(exchange_log::masked_hex(hex("41540D0A"), state), QStringLiteral("41540d0a"));
    }
};

} // namespace tst_transport_exchange_log

KESTOR_TEST_MAIN(tst_transport_exchange_log::TestTransportExchangeLog)
#include "tst_transport_exchange_log.moc"
