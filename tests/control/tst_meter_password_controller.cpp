// The meter password controller on a scripted DLMS client: which route a write takes, the bytes it sends, what
// counts as success, and that every failure is reported and gives the tabs back.

#include "control/meter_password_controller.h"
#include "support/pages/scripted_dlms_client.h"
#include "support/timer_steps.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_meter_password_controller {

namespace {

struct Rig
{
    Rig(bool optimize, Version_Communication_Soft version)
    {
        c.set_OptimizeExchange(optimize);
        c.set_version_communication_soft(version);
        QObject::connect(&dlms, &ScriptedDlmsClient::signal_data_from_device, &c,
                         &MeterPasswordController::data_from_meter_recieved, Qt::QueuedConnection);
        QObject::connect(&dlms, &ScriptedDlmsClient::set_request_done, &c,
                         &MeterPasswordController::set_request_spodes_done, Qt::QueuedConnection);
        QObject::connect(&dlms, &ScriptedDlmsClient::method_request_done, &c,
                         &MeterPasswordController::method_request_spodes_done, Qt::QueuedConnection);
        QObject::connect(&dlms, &ScriptedDlmsClient::error_request, &c, &MeterPasswordController::request_failed);
        QObject::connect(&dlms, &ScriptedDlmsClient::no_answer_from_meter, &c,
                         &MeterPasswordController::request_failed, Qt::QueuedConnection);
        QObject::connect(&dlms, &ScriptedDlmsClient::signal_tervo5_from_device_empty_arr, &c,
                         &MeterPasswordController::request_failed, Qt::QueuedConnection);
        QObject::connect(&c, &MeterPasswordController::signal_write_data_via_PDU, &dlms,
                         &ScriptedDlmsClient::request_object, Qt::QueuedConnection);
        QObject::connect(&c, &MeterPasswordController::signal_write_data_via_tervo5, &dlms,
                         &ScriptedDlmsClient::slot_tervo5_to_device, Qt::QueuedConnection);
    }
    ScriptedDlmsClient dlms;
    MeterPasswordController c;
    QSignalSpy changed{&c, &MeterPasswordController::password_changed};
    QSignalSpy received{&c, &MeterPasswordController::password_recieved};
    QSignalSpy errors{&c, &MeterPasswordController::error_on_set_password};
    QSignalSpy tabs{&c, &MeterPasswordController::signal_disable_tab_kn};
    // Lets the queued request, its answer and the acknowledgement run.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
};

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class TestMeterPasswordController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<PasswordType>("PasswordType");
        qRegisterMetaType<Info_Requesting_Data>("Info_Requesting_Data");
        qRegisterMetaType<Request_Types>("Request_Types");
    }

    void route_and_request_data()
    {
        QTest::addColumn<bool>("optimize");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("vendor");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("method");
        const QByteArray low = bytes("EF22616263") + QByteArray(13, '\0');
        const QByteArray high = bytes("EF23616263") + QByteArray(13, '\0');
        QTest::newRow("optimized 8.0 low") << true << 8 << 0 << 0 << 139 << true << low << 0 << 0;
        QTest::newRow("optimized 8.0 high") << true << 8 << 0 << 1 << 140 << true << high << 0 << 0;
        QTest::newRow("7.5 low by command") << false << 7 << 5 << 0 << 139 << true << low << 0 << 0;
        QTest::newRow("6.12 high by command") << false << 6 << 12 << 1 << 140 << true << high << 0 << 0;
        QTest::newRow("version unknown") << false << 0 << 0 << 0 << 139 << true << low << 0 << 0;
        QTest::newRow("7.6 low by SET") << false << 7 << 6 << 0 << 141 << false << QByteArray() << int(REQUEST_WRITE)
                                        << 0;
        QTest::newRow("7.10 high by method 2")
            << false << 7 << 10 << 1 << 142 << false << QByteArray() << int(REQUEST_METHOD) << 2;
    }
    void route_and_request()
    {
        QFETCH(bool, optimize);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, level);
        QFETCH(int, id);
        QFETCH(bool, vendor);
        QFETCH(QByteArray, command);
        QFETCH(int, type);
        QFETCH(int, method);
        Rig r(optimize, {int16_t(major), int16_t(minor)});
        QVERIFY(r.changed.isValid());
        r.dlms.script(Info_Requesting_Data(id),
                      vendor ? ScriptedDlmsClient::vendor(level == 0 ? bytes("EF22") : bytes("EF23"))
                             : ScriptedDlmsClient::ack(true));
        if (level == 0)
            r.c.set_new_low_password(" abc ");
        else
            r.c.set_new_high_password(" abc ");
        r.settle();
        QCOMPARE(r.dlms.requests.size(), 1);
        const auto &req = r.dlms.requests.first();
        QCOMPARE(req.id, id);
        QCOMPARE(req.vendor, vendor);
        if (vendor) {
            QCOMPARE(req.command.size(), 18);
            QCOMPARE(req.command, command);
        } else {
            QCOMPARE(int(req.type), type);
            QCOMPARE(req.method, method);
            QCOMPARE(req.value.toByteArray(), QByteArray("abc"));
        }
        QCOMPARE(r.changed.count(), 1);
        QCOMPARE(r.changed.first().first().value<PasswordType>(), PasswordType(level));
        QCOMPARE(r.errors.count(), 0);
    }

    void refused_before_sending_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("blanks") << QByteArray("   ") << QStringLiteral("Пустой пароль.");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Пустой пароль.");
        QTest::newRow("17 bytes") << QByteArray(17, 'a') << QStringLiteral("Пароль длиннее 16 байт.");
    }
    void refused_before_sending()
    {
        QFETCH(QByteArray, password);
        QFETCH(QString, reason);
        for (bool optimize : {true, false}) {
            Rig r(optimize, {7, 6});
            r.c.set_new_low_password(password);
            r.settle();
            QVERIFY(r.dlms.requests.isEmpty());
            QCOMPARE(r.errors.count(), 1);
            QCOMPARE(r.errors.first().first().toString(), reason);
            QCOMPARE(r.tabs.count(), 1);
            QCOMPARE(r.tabs.first().first().toBool(), false);
        }
    }

    void sixteen_bytes_go_whole()
    {
        Rig r(true, {8, 0});
        r.dlms.script(request_low_password, ScriptedDlmsClient::vendor(bytes("EF22")));
        r.c.set_new_low_password(QByteArray(16, 'z'));
        r.settle();
        QCOMPARE(r.dlms.requests.first().command, bytes("EF22") + QByteArray(16, 'z'));
        QCOMPARE(r.changed.count(), 1);
    }

    void failures_are_reported_data()
    {
        QTest::addColumn<bool>("dlms_route");
        QTest::addColumn<int>("outcome");
        enum
        {
            Nak,
            Error,
            Missing,
            Empty,
            Foreign
        };
        QTest::newRow("negative acknowledgement") << true << int(Nak);
        QTest::newRow("error on SET") << true << int(Error);
        QTest::newRow("no answer to SET") << true << int(Missing);
        QTest::newRow("error on command") << false << int(Error);
        QTest::newRow("no answer to command") << false << int(Missing);
        QTest::newRow("empty answer to command") << false << int(Empty);
        QTest::newRow("foreign answer to command") << false << int(Foreign);
    }
    void failures_are_reported()
    {
        QFETCH(bool, dlms_route);
        QFETCH(int, outcome);
        Rig r(false, dlms_route ? Version_Communication_Soft{7, 6} : Version_Communication_Soft{7, 5});
        const Info_Requesting_Data id = dlms_route ? write_low_password : request_low_password;
        const ScriptedDlmsClient::Outcome outcomes[] = {
            ScriptedDlmsClient::ack(false), ScriptedDlmsClient::error(cosem::ObjectUnavailable),
            ScriptedDlmsClient::missing(), ScriptedDlmsClient::empty_vendor(),
            ScriptedDlmsClient::vendor(bytes("ED9100"))};
        r.dlms.script(id, outcomes[outcome]);
        r.c.set_new_low_password("abc");
        r.settle();
        QCOMPARE(r.changed.count(), 0);
        QCOMPARE(r.errors.count(), 1);
        QVERIFY(r.errors.first().first().toString().size() > 0);
        QCOMPARE(r.tabs.count(), 1);
        QCOMPARE(r.tabs.first(), (QList<QVariant>{false, 1}));
        // The failed write leaves nothing behind: a later read is a read, not a change.
        r.dlms.script(request_high_password, ScriptedDlmsClient::vendor(bytes("EF23717765")));
        r.c.request_high_password();
        r.settle();
        QCOMPARE(r.changed.count(), 0);
        QCOMPARE(r.received.count(), 1);
    }

    void stray_value_does_not_complete_a_set()
    {
        Rig r(false, {7, 6});
        r.dlms.script(write_low_password, ScriptedDlmsClient::missing());
        r.c.set_new_low_password("abc");
        QCoreApplication::processEvents(); // the request is out, its answer not yet
        emit r.dlms.signal_data_from_device(QVariant(42)); // meant for another reader
        r.settle();
        QCOMPARE(r.changed.count(), 0);
        QCOMPARE(r.errors.count(), 1); // the missing answer, not the stray value, ends the write
    }

    // A write whose answer does not come ends on "Стоп", a lost link or the controller's own answer time, with the
    // failure box and the tabs back; the late answer (or another page's) then never counts as "password changed",
    // and the next write shows its own outcome.
    void unanswered_write_ends_data()
    {
        QTest::addColumn<bool>("dlms_route");
        QTest::addColumn<int>("end");
        enum
        {
            Stop,
            LinkLost,
            AnswerTime
        };
        for (bool dlms : {true, false}) {
            const char *route = dlms ? "DLMS" : "command";
            QTest::addRow("%s, stop", route) << dlms << int(Stop);
            QTest::addRow("%s, link lost", route) << dlms << int(LinkLost);
            QTest::addRow("%s, answer time", route) << dlms << int(AnswerTime);
        }
    }
    void unanswered_write_ends()
    {
        QFETCH(bool, dlms_route);
        QFETCH(int, end);
        Rig r(false, dlms_route ? Version_Communication_Soft{7, 6} : Version_Communication_Soft{7, 5});
        r.c.answer_time_ms = 300;
        const Info_Requesting_Data id = dlms_route ? write_low_password : request_low_password;
        const ScriptedDlmsClient::Outcome late =
            dlms_route ? ScriptedDlmsClient::ack(true) : ScriptedDlmsClient::vendor(bytes("EF22"));
        r.dlms.script(id, ScriptedDlmsClient::held(late));
        // Unstopped, the answer time ends the write: before a timer of three answer times, started with the write.
        EndsWithin answer_time(300, 3.0, [&r] { return r.errors.count() > 0; });
        r.c.set_new_low_password("abc");
        r.settle();
        QCOMPARE(r.dlms.requests.size(), 1);
        QVERIFY(r.c.busy());
        if (end == 0)
            r.c.slot_stop_reading();
        else if (end == 1)
            r.c.slot_disconnect();
        else
            QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.count(), 1, 30000);
        QVERIFY(!r.c.busy());
        QCOMPARE(r.tabs.count(), 1);
        QCOMPARE(r.tabs.first(), (QList<QVariant>{false, 1}));
        if (end == 2)
            QVERIFY(r.errors.first().first().toString().contains(QStringLiteral("не ответил")));
        QVERIFY(r.errors.first().first().toString().contains(QStringLiteral("не подтверждена")));

        // The answer of the write given up comes late (over a lost link: another page's answer on the new one).
        if (end == 1) {
            if (dlms_route)
                emit r.dlms.set_request_done(true);
            else
                emit r.dlms.signal_data_from_device(bytes("EF22"));
        } else {
            r.dlms.release_held();
        }
        r.settle();
        QCOMPARE(r.changed.count(), 0);
        QCOMPARE(r.errors.count(), 1);

        // A new write that the meter refuses is reported as refused.
        r.dlms.script(id, dlms_route ? ScriptedDlmsClient::ack(false) : ScriptedDlmsClient::vendor(bytes("ED9100")));
        r.c.set_new_low_password("xyz");
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.count(), 2, 30000);
        QCOMPARE(r.changed.count(), 0);
        QCOMPARE(r.dlms.requests.size(), 2);
        QCOMPARE(r.tabs.count(), 2);
    }

    // A new write started while the answer of one given up is still due waits for it, so that answer is not taken
    // for the new write.
    void new_write_waits_for_the_owed_answer()
    {
        Rig r(false, {7, 6});
        r.dlms.script(write_low_password, ScriptedDlmsClient::held(ScriptedDlmsClient::ack(true)));
        r.c.set_new_low_password("abc");
        r.settle();
        r.c.slot_stop_reading();
        QCOMPARE(r.errors.count(), 1);
        r.dlms.script(write_low_password, ScriptedDlmsClient::ack(false));
        r.c.set_new_low_password("xyz");
        r.settle();
        QCOMPARE(r.dlms.requests.size(), 1); // held back
        r.dlms.release_held();
        QTRY_COMPARE_WITH_TIMEOUT(r.errors.count(), 2, 30000);
        QCOMPARE(r.dlms.requests.size(), 2);
        QCOMPARE(r.dlms.requests.last().value.toByteArray(), QByteArray("xyz"));
        QCOMPARE(r.changed.count(), 0);
    }

    // Reads of the high password given up one after the other (each after the one before ended on its answer time,
    // the second and later after waiting out the answers owed): their late answers come while the next read waits,
    // or never. The next read shows the meter's own password, and leaves within its answer time in every case.
    void late_answers_of_reads_given_up_are_dropped_data()
    {
        QTest::addColumn<int>("given_up");
        QTest::addColumn<bool>("late_come");
        QTest::newRow("one owed, comes") << 1 << true;
        QTest::newRow("two owed, come") << 2 << true;
        QTest::newRow("three owed, come") << 3 << true;
        QTest::newRow("one owed, never comes") << 1 << false;
        QTest::newRow("two owed, never come") << 2 << false;
    }
    void late_answers_of_reads_given_up_are_dropped()
    {
        QFETCH(int, given_up);
        QFETCH(bool, late_come);
        Rig r(false, {7, 5});
        r.c.answer_time_ms = 200;
        for (int i = 1; i <= given_up; ++i) {
            r.dlms.script(::request_high_password,
                          ScriptedDlmsClient::held(ScriptedDlmsClient::vendor(bytes("EF23") + "old" + char('0' + i))));
            // The answer time ends the read (from the second on, after the owed answers waited out for one answer
            // time): before a timer of three times that, started with the read.
            EndsWithin answer_time(i == 1 ? 200 : 2 * 200, 3.0, [&r, i] { return r.errors.count() >= i; });
            r.c.request_high_password();
            QVERIFY2(answer_time.wait(), qPrintable(answer_time.report()));
            QTRY_COMPARE_WITH_TIMEOUT(r.errors.count(), i, 30000);
        }
        QCOMPARE(r.dlms.requests.size(), given_up);
        r.c.answer_time_ms = late_come ? 30000 : 300;
        r.dlms.script(::request_high_password, ScriptedDlmsClient::vendor(bytes("EF23") + "new"));
        // Owed answers that never come are waited out for one answer time, then the read leaves and is answered:
        // before a timer of three answer times, started with the read.
        EndsWithin waited_out(300, 3.0, [&r] { return r.received.count() > 0; });
        r.c.request_high_password();
        r.settle();
        if (late_come) {
            QCOMPARE(r.dlms.requests.size(), given_up); // held back until the owed answers are in
            r.dlms.release_held();
        } else {
            QVERIFY2(waited_out.wait(), qPrintable(waited_out.report()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(r.received.count(), 1, 30000);
        QCOMPARE(r.received.first().first().toByteArray(), QByteArray("new"));
        QCOMPARE(r.dlms.requests.size(), given_up + 1);
        r.dlms.release_held();
        r.settle();
        QCOMPARE(r.received.count(), 1);
        QCOMPARE(r.errors.count(), given_up);
    }

    void acknowledgement_without_request_is_ignored()
    {
        Rig r(false, {7, 6});
        r.c.set_request_spodes_done(true);
        r.c.method_request_spodes_done(true);
        r.c.data_from_meter_recieved(bytes("EF22"));
        QCOMPARE(r.changed.count(), 0);
        QCOMPARE(r.received.count(), 0);
        QCOMPARE(r.tabs.count(), 0);
    }

    void high_password_read_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("level");
        QTest::newRow("padded") << (bytes("EF23616263") + QByteArray(13, '\0')) << QByteArray("abc") << 1;
        QTest::newRow("head only") << bytes("EF23") << QByteArray() << 1;
        QTest::newRow("no padding") << bytes("EF2331323334") << QByteArray("1234") << 1;
        QTest::newRow("low head") << bytes("EF2278") << QByteArray("x") << 0;
    }
    void high_password_read()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, password);
        QFETCH(int, level);
        Rig r(true, {8, 0});
        QSignalSpy stop(&r.c, &MeterPasswordController::stop_keep_alive);
        QSignalSpy start(&r.c, &MeterPasswordController::start_keep_alive);
        QVERIFY(stop.isValid() && start.isValid());
        r.dlms.script(request_high_password, ScriptedDlmsClient::vendor(answer));
        r.c.request_high_password();
        r.settle();
        QCOMPARE(r.dlms.requests.size(), 1);
        QCOMPARE(r.dlms.requests.first().id, int(request_high_password));
        QCOMPARE(r.dlms.requests.first().command, bytes("EF23"));
        QCOMPARE(r.received.count(), 1);
        QCOMPARE(r.received.first().at(0).toByteArray(), password);
        QCOMPARE(r.received.first().at(1).value<PasswordType>(), PasswordType(level));
        QCOMPARE(stop.count(), 1);
        QCOMPARE(start.count(), 1);
        QCOMPARE(r.changed.count(), 0);
    }
};

} // namespace tst_meter_password_controller

KESTOR_TEST_MAIN(tst_meter_password_controller::TestMeterPasswordController)
#include "tst_meter_password_controller.moc"
