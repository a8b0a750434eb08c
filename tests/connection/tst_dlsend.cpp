#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include "connection/dlsend.h"

namespace tst_dlsend {

namespace {

QDateTime g_now;
QDateTime fakeNow()
{
    return g_now;
}

QJsonObject status(const QString &type, quint32 modem, const QString &tag)
{
    QJsonObject o;
    o.insert(QStringLiteral("msg_type"), type);
    o.insert(QStringLiteral("modem_id"), qint64(modem));
    o.insert(QStringLiteral("status_id"), tag);
    return o;
}

void deliver(DLSend &dl, const QJsonObject &o)
{
    QVERIFY(QMetaObject::invokeMethod(&dl, "parseStatusUL", Q_ARG(QJsonObject, o)));
}

} // namespace

class TestDLSend : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void new_downlink();
    void status_messages_data();
    void status_messages();
    void error_message_fails_it();
    void statuses_apply_in_any_order();
    void inactivity_restarts_with_each_status();
    void clock_set_back();
};

void TestDLSend::init()
{
    g_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    DLSend::setClock(fakeNow);
}

void TestDLSend::cleanup()
{
    DLSend::setClock(nullptr);
}

void TestDLSend::new_downlink()
{
    DLSend dl(QByteArray::fromHex("d37ea0"), 123456);
    QCOMPARE(dl.status(), 0u);
    QCOMPARE(int(dl.priority()), 2);
    QVERIFY(dl.phy().isEmpty());
    QCOMPARE(dl.modem_id(), 123456u);
    QCOMPARE(dl.payload(), QByteArray::fromHex("d37ea0"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                .match(dl.dl_tag())
                .hasMatch());
    QVERIFY(DLSend(QByteArray(), 1).dl_tag() != dl.dl_tag());
    dl.setPriority(DLSend::Priority0);
    QCOMPARE(int(dl.priority()), 0);
}

void TestDLSend::status_messages_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("extra");
    QTest::addColumn<bool>("other_modem");
    QTest::addColumn<bool>("other_tag");
    QTest::addColumn<uint>("expected_status");
    QTest::addColumn<QString>("expected_signal"); // empty: none
    QTest::addColumn<int>("bs");
    QTest::addColumn<int>("snr");
    QTest::addColumn<int>("noise");
    QTest::addColumn<QString>("phy");

    const QJsonObject radio{
        {"dl_phy", "DL_PSK_200"}, {"phy", "DL_PSK_500"}, {"bs_id", 77}, {"snr", 12}, {"noise", -130}};
    QTest::newRow("queued") << "dl_queued" << radio << false << false << 1u << "queued" << 0 << 0 << 0 << "DL_PSK_200";
    QTest::newRow("in process") << "dl_inprocess" << radio << false << false << 2u << "inprocess" << 0 << 0 << 0
                                << "DL_PSK_200";
    QTest::newRow("success") << "dl_success" << radio << false << false << 3u << "delivered" << 77 << 12 << -130
                             << "DL_PSK_500";
    QTest::newRow("success without snr") << "dl_success" << QJsonObject{{"bs_id", 5}} << false << false << 3u
                                         << "delivered" << 5 << 0 << 0 << "";
    QTest::newRow("fault is a loss, not a delivery")
        << "dl_fault" << radio << false << false << 4u << "lost" << 77 << 0 << 0 << "DL_PSK_200";
    QTest::newRow("other modem ignored") << "dl_success" << radio << true << false << 0u << "" << 0 << 0 << 0 << "";
    QTest::newRow("other tag ignored") << "dl_success" << radio << false << true << 0u << "" << 0 << 0 << 0 << "";
    QTest::newRow("unknown type") << "dl_whatever" << radio << false << false << 0u << "" << 0 << 0 << 0 << "";
}

void TestDLSend::status_messages()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, extra);
    QFETCH(bool, other_modem);
    QFETCH(bool, other_tag);
    QFETCH(uint, expected_status);
    QFETCH(QString, expected_signal);

    DLSend dl(QByteArray("\xd3\x01", 2), 4000000000u);
    QSignalSpy queued(&dl, &DLSend::queued);
    QSignalSpy inprocess(&dl, &DLSend::inprocess);
    QSignalSpy delivered(&dl, &DLSend::delivered);
    QSignalSpy lost(&dl, &DLSend::lost);

    QJsonObject o = status(type, other_modem ? 4000000001u : 4000000000u,
                           other_tag ? QStringLiteral("00000000-0000-4000-8000-000000000000") : dl.dl_tag());
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    deliver(dl, o);

    QCOMPARE(dl.status(), expected_status);
    const QMap<QString, int> counts{{"queued", queued.count()},
                                    {"inprocess", inprocess.count()},
                                    {"delivered", delivered.count()},
                                    {"lost", lost.count()}};
    for (auto it = counts.begin(); it != counts.end(); ++it)
        QCOMPARE(it.value(), it.key() == expected_signal ? 1 : 0);
    if (!expected_signal.isEmpty())
        QCOMPARE(queued.count() + inprocess.count() + delivered.count() + lost.count(), 1);
    if (!expected_signal.isEmpty()) {
        const QList<QVariant> args = (expected_signal == "queued"      ? queued
                                      : expected_signal == "inprocess" ? inprocess
                                      : expected_signal == "delivered" ? delivered
                                                                       : lost)
                                         .first();
        QCOMPARE(args.first().toUInt(), 4000000000u);
    }
    QTEST(dl.bs_id(), "bs");
    QTEST(dl.snr(), "snr");
    QTEST(dl.noise(), "noise");
    QTEST(dl.phy(), "phy");
}

void TestDLSend::error_message_fails_it()
{
    DLSend dl(QByteArray("\xd3", 1), 42);
    QSignalSpy lost(&dl, &DLSend::lost);
    const QJsonObject error{{"msg_type", "error"}, {"tag", dl.dl_tag()}};
    QVERIFY(QMetaObject::invokeMethod(&dl, "parseError", Q_ARG(QJsonObject, error)));
    QCOMPARE(dl.status(), 4u);
    QCOMPARE(lost.count(), 1);
}

void TestDLSend::statuses_apply_in_any_order()
{
    DLSend dl(QByteArray("\xd3", 1), 42);
    deliver(dl, status("dl_success", 42, dl.dl_tag()));
    QCOMPARE(dl.status(), 3u);
    deliver(dl, status("dl_queued", 42, dl.dl_tag()));
    QCOMPARE(dl.status(), 1u);
}

void TestDLSend::inactivity_restarts_with_each_status()
{
    DLSend dl(QByteArray("\xd3", 1), 42);
    g_now = g_now.addSecs(200);
    QCOMPARE(dl.msecsOfInactivity(), 200000u);
    // a message of an unknown type still counts as a sign of life
    deliver(dl, status("dl_whatever", 42, dl.dl_tag()));
    QCOMPARE(dl.msecsOfInactivity(), 0u);
    g_now = g_now.addMSecs(1500);
    QCOMPARE(dl.msecsOfInactivity(), 1500u);
    // a message for another modem is no sign of life
    deliver(dl, status("dl_queued", 43, dl.dl_tag()));
    QCOMPARE(dl.msecsOfInactivity(), 1500u);
}

// The wall clock set back must not make a fresh downlink look hours old.
void TestDLSend::clock_set_back()
{
    DLSend dl(QByteArray("\xd3", 1), 42);
    g_now = g_now.addSecs(-3600);
    QCOMPARE(dl.msecsOfInactivity(), 0u);
}

} // namespace tst_dlsend

KESTOR_TEST_GUILESS_MAIN(tst_dlsend::TestDLSend)
#include "tst_dlsend.moc"
