// The ledger of owed answers: requests given up one after another, their late answers coming while the next request
// is held back, after it left (before its own answer), or never; what the exchange takes is its own answer only.

#include "core/owed_answers.h"
#include "support/timer_steps.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_owed_answers {

class TestOwedAnswers : public QObject
{
    Q_OBJECT

private slots:
    void only_the_answer_of_the_request_in_flight_is_taken_data()
    {
        QTest::addColumn<int>("owed");
        QTest::addColumn<int>("while_held");
        QTest::addColumn<int>("after_sent");
        QTest::newRow("one, while held") << 1 << 1 << 0;
        QTest::newRow("one, after the request left") << 1 << 0 << 1;
        QTest::newRow("one, never") << 1 << 0 << 0;
        QTest::newRow("two, while held") << 2 << 2 << 0;
        QTest::newRow("two, one while held, one after") << 2 << 1 << 1;
        QTest::newRow("two, after the request left") << 2 << 0 << 2;
        QTest::newRow("two, one while held, one never") << 2 << 1 << 0;
        QTest::newRow("three, while held") << 3 << 3 << 0;
        QTest::newRow("three, one while held, two after") << 3 << 1 << 2;
        QTest::newRow("three, two after, one never") << 3 << 0 << 2;
    }
    void only_the_answer_of_the_request_in_flight_is_taken()
    {
        QFETCH(int, owed);
        QFETCH(int, while_held);
        QFETCH(int, after_sent);
        OwedAnswers ledger(QStringLiteral("test"), 50);
        for (int i = 0; i < owed; ++i)
            ledger.owe();
        QCOMPARE(ledger.count(), owed);
        QList<bool> left;
        QVERIFY(ledger.hold([&left](bool all_in) { left << all_in; }));
        QVERIFY(ledger.holding());
        for (int i = 0; i < while_held; ++i)
            QCOMPARE(ledger.sort("late", QByteArray(), false), OwedAnswers::Verdict::Owed);
        // The request leaves once every owed answer is in, or after the wait with the rest still owed.
        QTRY_COMPARE(left.size(), 1);
        QCOMPARE(left.first(), while_held == owed);
        QCOMPARE(ledger.count(), owed - while_held);
        // An answer waited out is not waited for again.
        QVERIFY(!ledger.hold([](bool) {}));

        QByteArray taken;
        const auto answer = [&](const QByteArray &a) {
            if (ledger.sort(a, QByteArray(), true) == OwedAnswers::Verdict::Take)
                taken = a;
        };
        for (int i = 0; i < after_sent; ++i)
            answer("late");
        answer("own");
        // The answer time of the request: an answer parked was its own.
        if (taken.isEmpty())
            taken = ledger.take_parked().value_or(QByteArray());
        QCOMPARE(taken, QByteArray("own"));
        QVERIFY(!ledger.has_parked());
    }

    // Answers known by their tags (the echo of a command): one of another tag is not taken as owed; one that fits a
    // later owed answer pays the older ones too (answers keep their order).
    void tags_tell_the_owed_answers_apart()
    {
        OwedAnswers ledger(QStringLiteral("test"), 50);
        ledger.owe("A");
        ledger.owe("B");
        ledger.not_waited();
        QCOMPARE(ledger.sort("c", "C", true), OwedAnswers::Verdict::Take);
        QCOMPARE(ledger.count(), 2);
        QCOMPARE(ledger.sort("b", "B", false), OwedAnswers::Verdict::Owed);
        QVERIFY(ledger.empty());
        QCOMPARE(ledger.sort("a", "A", false), OwedAnswers::Verdict::Ignore);
        ledger.owe("A");
        ledger.owe("client");
        QVERIFY(ledger.pay("client"));
        QCOMPARE(ledger.oldest(), QByteArray("A"));
        QVERIFY(!ledger.pay("client"));
    }

    // A lost link or a new connection: nothing owed will come, and a request held back does not leave.
    void clear_forgets_what_is_owed_and_the_request_held_back()
    {
        OwedAnswers ledger(QStringLiteral("test"), 50);
        ledger.owe();
        int left = 0;
        QVERIFY(ledger.hold([&left](bool) { ++left; }));
        ledger.clear();
        QVERIFY(ledger.empty());
        QVERIFY(!ledger.holding());
        QVERIFY(outlast_timer(50)); // the ledger's answer time
        QCOMPARE(left, 0);
        // Released (the device answered something else first): the request held back leaves at once.
        ledger.owe();
        QVERIFY(ledger.hold([&left](bool all_in) { left += all_in ? 10 : 1; }));
        ledger.release();
        QCOMPARE(left, 10);
    }
};

} // namespace tst_owed_answers

KESTOR_TEST_MAIN(tst_owed_answers::TestOwedAnswers)
#include "tst_owed_answers.moc"
