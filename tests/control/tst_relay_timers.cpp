// The relay timer frame EF 51: what a box's record becomes on the wire and what an answer gives back.

#include "control/scheduler_settings.h"

#include <QtTest>

namespace tst_relay_timers {

class TestRelayTimers : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("action");
        QTest::addColumn<uint>("start");
        QTest::addColumn<uint>("how_long");
        QTest::addColumn<uint>("interval");
        QTest::addColumn<QByteArray>("frame");
        // The number 1 travels as 00, one less than the box. The start 1704067200 is 0x65920080
        // and goes low byte first as 80 00 92 65, as do 60 (3C 00 00 00) and 3600 (10 0E 00 00),
        // which makes a frame of 16 bytes.
        QTest::newRow("box 1 on, 2024-01-01 00:00 UTC, 60 s, 3600 s")
            << 1 << 2 << 1704067200u << 60u << 3600u << QByteArray::fromHex("EF510002800092653C000000100E0000");
        QTest::newRow("box 3 off keeps its fields")
            << 3 << 0 << 1u << 2u << 3u << QByteArray::fromHex("EF510200010000000200000003000000");
        // The start has all 32 bits set, which is why the three time columns are uint: an int
        // column could not hold it.
        QTest::newRow("box 4 off now, largest numbers")
            << 4 << 3 << 0xFFFFFFFFu << 10000u << 100000u << QByteArray::fromHex("EF510303FFFFFFFF10270000A0860100");
    }
    void frames()
    {
        QFETCH(int, number);
        QFETCH(int, action);
        QFETCH(uint, start);
        QFETCH(uint, how_long);
        QFETCH(uint, interval);
        QFETCH(QByteArray, frame);
        SchedulerSettings s;
        s.number = uint8_t(number);
        s.action = uint8_t(action);
        s.date_time_start = start;
        s.how_long = how_long;
        s.interval = interval;
        QCOMPARE(relay_timers::write_command(s), frame);
        // A read request is the head of the write frame, the two command bytes and the box byte,
        // so it carries no action or times.
        QCOMPARE(relay_timers::read_command(uint8_t(number)), frame.left(3));
        SchedulerSettings back;
        QVERIFY(relay_timers::decode(frame, back));
        // The two directions count differently: write_command takes boxes from 1, while decode
        // leaves the wire's count from 0. A decoded record needs 1 added to its number before it
        // is written back.
        QCOMPARE(int(back.number), number - 1);
        QCOMPARE(int(back.action), action);
        QCOMPARE(back.date_time_start, start);
        QCOMPARE(back.how_long, how_long);
        QCOMPARE(back.interval, interval);
    }

    void foreign_or_short_answers_are_not_timers()
    {
        SchedulerSettings s;
        QVERIFY(!relay_timers::decode(QByteArray::fromHex("EF5100"), s));
        // This answer is not short; its second byte, 58 in place of 51, marks it as foreign.
        QVERIFY(!relay_timers::decode(QByteArray::fromHex("EF58000000000000000000000000000000"), s));
        QVERIFY(!relay_timers::decode(QByteArray(), s));
    }
};

} // namespace tst_relay_timers

KESTOR_TEST_MAIN(tst_relay_timers::TestRelayTimers)
#include "tst_relay_timers.moc"
