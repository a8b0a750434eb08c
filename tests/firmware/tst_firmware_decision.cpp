/*
 * Checks the rules that choose between updating a meter's firmware at once and suggesting the
 * update, together with the helpers that write the decision log and that find and read firmware
 * file names. decision_applies() comes first and filters by link and version; firmware_action() is
 * asked for the action once that has agreed. The file tests use a temporary folder and the log
 * file named by decision_log_file.
 */
#include "core/common_types.h"
#include "firmware/firmware_update_decision.h"

#include <QTemporaryDir>
#include <QtTest>

namespace tst_firmware_decision {

using namespace fw_decision;

class TestFirmwareDecision : public QObject
{
    Q_OBJECT
private slots:
    void decision_table_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<uint>("client");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<uint>("module");
        QTest::addColumn<int>("expected"); // -1 no decision, 0 at once, 1 suggest
        QTest::addColumn<bool>("logged");
        // A value must have exactly the type of its column, hence the int() casts and the u
        // suffixes. With client 48, version 5.10 goes at once but 5.11 is suggested; client 32
        // gets a suggestion even for 5.10.
        QTest::newRow("low-level client suggests") << int(TCP) << 32u << 5 << 10 << 0u << 1 << false;
        QTest::newRow("48 with 5.10 at once") << int(TCP) << 48u << 5 << 10 << 0u << 0 << true;
        QTest::newRow("48 with 5.11 suggests") << int(TCP) << 48u << 5 << 11 << 0u << 1 << false;
        QTest::newRow("48 with 4.2 at once") << int(OPTICAL_PORT) << 48u << 4 << 2 << 0u << 0 << true;
        QTest::newRow("6.4 with module kind 3 at once") << int(TCP) << 48u << 6 << 4 << 3u << 0 << true;
        QTest::newRow("6.4 with module kind 2 suggests") << int(TCP) << 48u << 6 << 4 << 2u << 1 << false;
        QTest::newRow("6.7 suggests") << int(TCP) << 48u << 6 << 7 << 5u << 1 << false;
        QTest::newRow("7.3 suggests") << int(TCP) << 48u << 7 << 3 << 0u << 1 << false;
        // 8.2 goes at once without a log line, unlike the 4.2, 5.10 and 6.4 rows above.
        QTest::newRow("8.2 at once without a line") << int(TCP) << 48u << 8 << 2 << 0u << 0 << false;
        QTest::newRow("8.3 suggests") << int(TCP) << 48u << 8 << 3 << 0u << 1 << false;
        QTest::newRow("8 with a negative minor suggests") << int(TCP) << 48u << 8 << -1 << 0u << 1 << false;
        QTest::newRow("NB-Fi v4 modem") << int(NBFIV4_TYPE2) << 48u << 5 << 10 << 0u << -1 << false;
        QTest::newRow("NB-Fi v4 modem, group") << int(NBFIV4_TYPE2_GROUP) << 48u << 5 << 10 << 0u << -1 << false;
        QTest::newRow("cloud") << int(NBFI_SERVER) << 48u << 5 << 10 << 0u << -1 << false;
        QTest::newRow("no link kind") << 0 << 48u << 5 << 10 << 0u << -1 << false;
        QTest::newRow("major 3") << int(TCP) << 48u << 3 << 9 << 0u << -1 << false;
    }
    void decision_table()
    {
        QFETCH(int, link);
        QFETCH(uint, client);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(uint, module);
        QFETCH(int, expected);
        QFETCH(bool, logged);
        const Version_Communication_Soft v{int16_t(major), int16_t(minor)};
        // For a row that does not apply, -1 is the whole check: the client, module and logged
        // columns are not compared.
        if (!decision_applies(true, link, v)) {
            QCOMPARE(expected, -1);
            return;
        }
        QVERIFY(expected >= 0);
        QVERIFY(!decision_applies(false, link, v));
        const Action a = firmware_action(client, v, module);
        QCOMPARE(a.action, expected);
        QCOMPARE(a.log_line, logged);
    }

    void series()
    {
        // Major 4 is given as series 5, so the text is not simply the major number.
        QCOMPARE(series_text({4, 2}), QStringLiteral("5"));
        QCOMPARE(series_text({7, 3}), QStringLiteral("7"));
    }

    void decision_log_has_one_line_per_decision()
    {
        // The log is appended to, so a line left by an earlier run would be counted as well.
        QFile::remove(decision_log_file);
        append_decision_log({5, 10});
        QFile f(decision_log_file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // One line ending in a line feed splits into two parts, the text and an empty rest. The
        // first 19 characters of the text are the date and time.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().endsWith(" Call update_fw_immediately. Current fw version: 5.10"));
        QVERIFY(QDateTime::fromString(QString::fromLatin1(lines.first().left(19)), "dd.MM.yyyy hh:mm:ss").isValid());
        QVERIFY(lines.last().isEmpty());
    }

    void meter_file_in_the_firmware_folder()
    {
        QTemporaryDir dir;
        for (const char *name : {"kx3160_a_b.bin", "kx1154_a_b.bin", "kx3_a.bin", "kx3154_a_b.bin"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The name kx3100_folder sorts before the kx31 files, so a search that took directories
        // could return it. Of the files kx3160 and kx3154, the second is expected.
        QVERIFY(QDir(dir.path()).mkdir("kx3100_folder"));
        const Meter_Phase_Build_Types three{METER_TYPE_3PH, BUILD_TYPE_1};
        QCOMPARE(fw_file_name(dir.path(), three), QDir(dir.path()).absolutePath() + "/kx3154_a_b.bin");
        QCOMPARE(fw_file_name(dir.path(), {METER_TYPE_1PH, BUILD_TYPE_1}),
                 QDir(dir.path()).absolutePath() + "/kx1154_a_b.bin");
        QVERIFY(fw_file_name(dir.path(), {METER_TYPE_1PH, BUILD_TYPE_2}).isEmpty());
    }

    void versions_from_names()
    {
        // In these names the version follows the first two digits: kx3165 is 6.5, and kx31710 has
        // minor 10, so a minor may take two digits. A database image has its version right after
        // kx, so kx7401_new.bin is 7.4; without the underscore part the major is 0.
        QCOMPARE(entry_version("kx3165_x.bin").major, int16_t(6));
        QCOMPARE(entry_version("kx3165_x.bin").minor, int16_t(5));
        QCOMPARE(entry_version("kx31710_x.bin").minor, int16_t(10));
        const Version_Communication_Soft db = db_image_version("/some/folder/kx7401_new.bin");
        QCOMPARE(db.major, int16_t(7));
        QCOMPARE(db.minor, int16_t(4));
        QCOMPARE(db_archive_prefix("/some/folder/kx7401_new.bin"), QStringLiteral("kx740"));
        QCOMPARE(db_image_version("kx7401.bin").major, int16_t(0));
    }
};

} // namespace tst_firmware_decision

KESTOR_TEST_GUILESS_MAIN(tst_firmware_decision::TestFirmwareDecision)
#include "tst_firmware_decision.moc"
