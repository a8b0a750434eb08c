// The AT command tables of the remote display and the LX520 adapter, checked row by row against the devices'
// command lists.

#include "server/at_command_tables.h"

#include <QtTest>

// Pins the bytes of two lookup tables that turn request enum values into AT commands, one for the
// remote display and one for the LX520 adapter. Each data function supplies rows, and its partner
// looks the row up in the table and compares the text exactly, line end included. The last test
// covers what row checks can't: how many rows there are, which numbers are vacant, and the shared
// line-end and answer constants. The tests share no state and open no link, so their order doesn't
// matter. The metatype declaration lets the LX520 enum travel as a Qt Test data column.
Q_DECLARE_METATYPE(RequestsLX520)

namespace tst_at_command_tables {


class tst_at_command_tables : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data" and runs it once for each
    // row added there, so a rename has to touch both.
    void displayRows_data();
    void displayRows();
    void lx520Rows_data();
    void lx520Rows();
    void tableSizesAndMarkers();
};

void tst_at_command_tables::displayRows_data()
{
    // The display enum travels as a plain int and is cast back in displayRows(). A text that ends
    // in "=" has no line end because a value still has to follow it, while a finished command
    // carries its own "\r\n".
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("0 at") << 0 << QByteArray("AT\r\n");
    QTest::newRow("1 read_id") << 1 << QByteArray("AT+ID=?\r\n");
    QTest::newRow("2 read_server_id") << 2 << QByteArray("AT+SR_SERVER_ID=?\r\n");
    QTest::newRow("3 read_server_key") << 3 << QByteArray("AT+SR_SERVER_KEY=?\r\n");
    QTest::newRow("4 write_server_id") << 4 << QByteArray("AT+SR_SERVER_ID=");
    QTest::newRow("5 write_server_key") << 5 << QByteArray("AT+SR_SERVER_KEY=");
    QTest::newRow("10 send_status ends in a full stop") << 10 << QByteArray("AT+SEND_STATUS.");
    QTest::newRow("12 read_nbfi_settings") << 12 << QByteArray("AT+NBFI_SETTINGS=?\r\n");
    QTest::newRow("15 reset") << 15 << QByteArray("AT+RESET\r\n");
    QTest::newRow("16 read_flags") << 16 << QByteArray("AT+FLAGS=?\r\n");
    QTest::newRow("17 write_flags") << 17 << QByteArray("AT+FLAGS=");
    QTest::newRow("18 send_payload") << 18 << QByteArray("AT+SEND=");
}

void tst_at_command_tables::displayRows()
{
    QFETCH(int, row);
    QFETCH(QByteArray, text);
    // at() throws for a number without a row, so a row dropped from the table can't pass as an
    // empty text.
    QCOMPARE(umapRequestsDisplay.at(RequestsRemoteDisplay(row)), text);
}

void tst_at_command_tables::lx520Rows_data()
{
    // Both the enum name and its number are listed, because the two don't follow each other:
    // number 16 is user_17 and number 17 is user_16.
    QTest::addColumn<RequestsLX520>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("0 link check after a line end") << RequestsLX520::lx_at << 0 << QByteArray("\r\nAT\r\n");
    QTest::newRow("1 user_0") << RequestsLX520::user_0 << 1 << QByteArray("AT+USER.0=");
    QTest::newRow("2 user_20") << RequestsLX520::user_20 << 2 << QByteArray("AT+USER.20=");
    QTest::newRow("4 user_21") << RequestsLX520::user_21 << 4 << QByteArray("AT+USER.21=");
    QTest::newRow("9 user_24") << RequestsLX520::user_24 << 9 << QByteArray("AT+USER.24=");
    QTest::newRow("10 user_7") << RequestsLX520::user_7 << 10 << QByteArray("AT+USER.7=");
    QTest::newRow("11 user_5") << RequestsLX520::user_5 << 11 << QByteArray("AT+USER.5=");
    QTest::newRow("12 user_6_off") << RequestsLX520::user_6_off << 12 << QByteArray("AT+USER.6=0\r\n");
    QTest::newRow("13 user_6_on") << RequestsLX520::user_6_on << 13 << QByteArray("AT+USER.6=1\r\n");
    QTest::newRow("14 read_user_9") << RequestsLX520::read_user_9 << 14 << QByteArray("AT+USER.9=?\r\n");
    QTest::newRow("15 user_10") << RequestsLX520::user_10 << 15 << QByteArray("AT+USER.10=");
    QTest::newRow("16 is parameter 17") << RequestsLX520::user_17 << 16 << QByteArray("AT+USER.17=");
    QTest::newRow("17 is parameter 16") << RequestsLX520::user_16 << 17 << QByteArray("AT+USER.16=");
    QTest::newRow("18 read_user_12") << RequestsLX520::read_user_12 << 18 << QByteArray("AT+USER.12=?\r\n");
    QTest::newRow("20 read_user_14") << RequestsLX520::read_user_14 << 20 << QByteArray("AT+USER.14=?\r\n");
    QTest::newRow("21 read_user_11") << RequestsLX520::read_user_11 << 21 << QByteArray("AT+USER.11=?\r\n");
    QTest::newRow("22 user_18") << RequestsLX520::user_18 << 22 << QByteArray("AT+USER.18=");
}

void tst_at_command_tables::lx520Rows()
{
    QFETCH(RequestsLX520, row);
    QFETCH(int, value);
    QFETCH(QByteArray, text);
    // The name is tied to its number first, then the text is looked up by that number. Swapping
    // two enumerators or two table texts therefore fails here.
    QCOMPARE(int(row), value);
    QCOMPARE(umapRequestsLX520.at(RequestsLX520(value)), text);
}

void tst_at_command_tables::tableSizesAndMarkers()
{
    QCOMPARE(umapRequestsDisplay.size(), std::size_t(18));
    QVERIFY(umapRequestsDisplay.find(RequestsRemoteDisplay(7)) == umapRequestsDisplay.end());
    QVERIFY(umapRequestsDisplay.find(RequestsRemoteDisplay::no_request) == umapRequestsDisplay.end());
    // "AT+FLAGS=?" is 10 bytes and the line end adds 2, which gives 12.
    QCOMPARE(umapRequestsDisplay.at(RequestsRemoteDisplay::read_flags).size(), 12);
    QVERIFY_EXCEPTION_THROWN(umapRequestsDisplay.at(RequestsRemoteDisplay(7)), std::out_of_range);
    // Only send_status ends in neither "=" nor a line end.
    int open_rows = 0;
    for (const auto &row : umapRequestsDisplay)
        if (!row.second.endsWith('=') && !row.second.endsWith(rn))
            ++open_rows;
    QCOMPARE(open_rows, 1);

    QCOMPARE(umapRequestsLX520.size(), std::size_t(23));
    // With exactly 23 rows and each number from 0 to 22 present, the table has neither a gap nor a
    // row outside that range.
    for (int value = 0; value <= 22; ++value)
        QVERIFY2(umapRequestsLX520.count(RequestsLX520(value)) == 1, qPrintable(QString::number(value)));

    QCOMPARE(rn, QByteArray("\r\n"));
    QCOMPARE(OKrn, QByteArray("OK\r\n"));
    // This is the echoed link check "AT\r\n" followed by "\r\nOK\r\n", 10 bytes in all.
    QCOMPARE(AT_OK, QByteArray("AT\r\n\r\nOK\r\n"));
}

} // namespace tst_at_command_tables

KESTOR_TEST_GUILESS_MAIN(tst_at_command_tables::tst_at_command_tables)
#include "tst_at_command_tables.moc"
