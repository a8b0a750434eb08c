// The meter page base: the stand-ins carry its outputs under the main window's names, and a page's walker wired by
// use_walker speaks through them (requests, progress, unlock, reconnect, give-up).

#include "journals/widget_log_event.h"
#include "reading/meter_page.h"
#include "reading/widget_log.h"
#include "reading/widget_power_data.h"
#include "reading/widget_power_data_1f.h"
#include "settings/widget_meter_settings.h"
#include "support/pages/page_rig.h"
#include "tariffs/widget_tarifs.h"

#include <QSignalSpy>
#include <QtTest>

#include <type_traits>

namespace tst_meter_page {

// Checks at compile time that six pages derive from MeterPage, and at run time that its outputs
// can be found on them by exact signature. The two walks then use WalkingPage: PageRig connects
// its slots to a scripted client, each answer or miss goes through a slot into the walker, and the
// walker's progress, unlock, reconnect and give-up come out as the page's own signals. The spies
// are created before a walk starts, since the first signals may come from start() itself.
static_assert(std::is_base_of<MeterPage, widget_log>::value, "archive page");
static_assert(std::is_base_of<MeterPage, widget_power_data_3f>::value, "three-phase values page");
static_assert(std::is_base_of<MeterPage, widget_power_data_1f>::value, "single-phase values page");
static_assert(std::is_base_of<MeterPage, widget_log_event>::value, "journal page");
static_assert(std::is_base_of<MeterPage, widget_meter_settings>::value, "settings tab");
static_assert(std::is_base_of<MeterPage, widget_tarifs>::value, "tariff page");

namespace {

// The smallest page that can walk: it adds no signals of its own, so whatever the tests observe
// comes from the MeterPage base and use_walker.
class WalkingPage : public MeterPage
{
    Q_OBJECT
public:
    // The constructor body runs after the members are built, so walker already exists here
    // although it is declared below. The 5 is the page's number, which comes back as the second
    // argument of signal_disable_tab_kn.
    WalkingPage() { use_walker(walker, 5); }
    RequestWalker walker;

public slots:
    // The three slots keep the outcomes of a request apart: a value, no answer at all, and an
    // empty vendor answer, which lets the walk go on without a progress step.
    void data_from_meter_recieved(const QVariant &v) { walker.answer(v); }
    void no_answer_from_meter() { walker.missing_answer(); }
    void slot_empty_arr() { walker.empty_vendor_answer(); }
};

// Gives PageRig the slots as member pointers, so the rig can serve pages whose slots have other
// names.
PageSlots<WalkingPage> walking_slots()
{
    PageSlots<WalkingPage> wiring;
    wiring.answer = &WalkingPage::data_from_meter_recieved;
    wiring.missing = &WalkingPage::no_answer_from_meter;
    wiring.empty_vendor = &WalkingPage::slot_empty_arr;
    return wiring;
}

} // namespace

class TestMeterPage : public QObject
{
    Q_OBJECT

private slots:
    void stand_ins_keep_the_signal_names_data()
    {
        // The signatures must be in Qt's normalized form, without spaces or const references,
        // because indexOfSignal compares them as text. A changed argument list fails just like a
        // changed name.
        QTest::addColumn<QString>("signature");
        QTest::newRow("PDU") << "signal_write_data_via_PDU(Info_Requesting_Data,Request_Types,QVariant,int)";
        QTest::newRow("tervo5") << "signal_write_data_via_tervo5(Info_Requesting_Data,QVariant)";
        QTest::newRow("keep-alive") << "signal_stop_keep_alive()";
        QTest::newRow("progress") << "signal_progress_bar_value_changed(int)";
        QTest::newRow("tab lock") << "signal_disable_tab_kn(bool,int)";
        QTest::newRow("reconnect") << "signal_reconnect(bool)";
        QTest::newRow("disconnect timer") << "signal_timer_disconnect_start(int)";
    }
    void stand_ins_keep_the_signal_names()
    {
        QFETCH(QString, signature);
        const QByteArray sig = signature.toLatin1();
        // The static meta-objects are enough, so no page has to be constructed. indexOfSignal also
        // searches the base classes, which is how signals declared in MeterPage are found on each
        // page.
        for (const QMetaObject *meta : {&widget_log::staticMetaObject, &widget_power_data_3f::staticMetaObject,
                                        &widget_power_data_1f::staticMetaObject, &widget_log_event::staticMetaObject,
                                        &widget_meter_settings::staticMetaObject, &widget_tarifs::staticMetaObject})
            QVERIFY2(meta->indexOfSignal(sig.constData()) >= 0, meta->className());
        // The settings tab keeps its own further outputs.
        QVERIFY(widget_meter_settings::staticMetaObject.indexOfSignal("signal_disconnect()") >= 0);
    }

    void walk_speaks_through_the_page_outputs()
    {
        PageRig<WalkingPage> rig(walking_slots());
        QSignalSpy progress(&rig.page, &MeterPage::signal_progress_bar_value_changed);
        QSignalSpy lock(&rig.page, &MeterPage::signal_disable_tab_kn);
        QSignalSpy tervo(&rig.page, &MeterPage::signal_write_data_via_tervo5);
        QVERIFY(progress.isValid() && lock.isValid() && tervo.isValid());
        const QByteArray command = QByteArray::fromHex("EF0F0D");
        // The walk is started inside the lambda, so the wait for the unlock signal is set up
        // around it and an early signal isn't missed.
        QVERIFY(run_until(&rig.page, &MeterPage::signal_disable_tab_kn, [&] {
            rig.page.walker.start(
                {RequestQueue::read(meter_serial_number), RequestQueue::vendor(ProfileMonthTervo5, command)});
        }));
        // Order matters as well as content: the serial number goes out first, then the vendor
        // command, which the client records as request_tervo5.
        QCOMPARE(rig.dlms.request_names(), request_names({meter_serial_number, request_tervo5}));
        // Argument 1 is the vendor command, which must leave the page byte for byte as it was
        // queued.
        QCOMPARE(tervo.at(0).at(1).toByteArray(), command);
        QCOMPARE(progress.count(), 3); // 0, 50 on the answer, none on the empty vendor answer, 100 at the end
        // One of two requests is done: 1 / 2 gives 50.
        QCOMPARE(progress.at(1).at(0).toInt(), 50);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QCOMPARE(lock.count(), 1);
        QCOMPARE(lock.at(0).at(0).toBool(), false);
        QCOMPARE(lock.at(0).at(1).toInt(), 5);
    }

    void missing_answers_reconnect_then_give_up()
    {
        PageRig<WalkingPage> rig(walking_slots());
        // Two misses are needed: the first is used up by the original request and leads to the
        // reconnect, the second by the resent one and leads to the give-up.
        rig.dlms.script(meter_serial_number, {ScriptedDlmsClient::missing(), ScriptedDlmsClient::missing()});
        QSignalSpy reconnect(&rig.page, &MeterPage::signal_reconnect);
        QSignalSpy timer(&rig.page, &MeterPage::signal_timer_disconnect_start);
        QSignalSpy lock(&rig.page, &MeterPage::signal_disable_tab_kn);
        QVERIFY(reconnect.isValid() && timer.isValid() && lock.isValid());
        // The main window starts the page again after the reconnect: the request that got no answer is resent.
        connect(&rig.page, &MeterPage::signal_reconnect, &rig.page,
                [&] { QTimer::singleShot(0, &rig.page, [&] { rig.page.walker.resume(); }); });
        // Waits for the disconnect timer, not the reconnect, as that comes at the end of the
        // chain: start, miss, reconnect, resume, miss, give up.
        QVERIFY(run_until(&rig.page, &MeterPage::signal_timer_disconnect_start,
                          [&] { rig.page.walker.start({RequestQueue::read(meter_serial_number)}); }));
        // The second miss must not ask for another reconnect, or a dead meter would keep the page
        // in an endless loop.
        QCOMPARE(reconnect.count(), 1);
        QCOMPARE(timer.at(0).at(0).toInt(), 100);
        // The tab signal comes once for the whole walk, not once per miss.
        QCOMPARE(lock.count(), 1);
        QCOMPARE(lock.at(0).at(1).toInt(), 5);
        // The same name twice shows that resume() continues with the unanswered request and
        // doesn't skip it.
        QCOMPARE(rig.dlms.request_names(), request_names({meter_serial_number, meter_serial_number}));
    }
};

} // namespace tst_meter_page

KESTOR_TEST_MAIN(tst_meter_page::TestMeterPage)
#include "tst_meter_page.moc"
