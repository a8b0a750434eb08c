// The tariffs page on the real DLMS client against the meter simulator, through an in-process byte relay: the
// requests the meter receives, the calendars shown, written, read back and activated, and a refused request.

#include "core/message_boxes.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/tariff_objects.h"
#include "support/pages/sim_rig.h"
#include "tariffs/tariff_viewer_wgt.h"
#include "tariffs/widget_tarifs.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace tst_tariffs_sim {

using metersim::MeterSimulator;
using metersim::RequestKind;

namespace {

using Map = QMap<QString, QVariant>;

Map plain_of(const TariffViewerWgt &v)
{
    return Map{{"days", v.days(true)}, {"weeks", v.weeks()}, {"seasons", v.seasons()}, {"special_days", v.spec_days()}};
}

// Day 0: T1 at night, T2 from 07:00 to 23:00; day 1: T3 all day; day 2: T4 all day; seasons from 1 March (week 0)
// and from 1 October (week 1); two special days.
Map written_calendar()
{
    return Map{
        {"days", Map{{"0", Map{{"420", 1}, {"1380", 0}}}, {"1", Map{{"0", 2}}}, {"2", Map{{"0", 3}}}}},
        {"weeks", Map{{"0", QList<QVariant>{0, 0, 0, 0, 0, 1, 1}}, {"1", QList<QVariant>{0, 0, 0, 0, 0, 2, 2}}}},
        {"seasons", Map{{"301", 0}, {"1001", 1}}},
        {"special_days", Map{{"101", 2}, {"509", 1}}},
    };
}

// The real client on the simulator with its tariff objects, and the page wired as the main window wires it.
struct Rig
{
    Rig()
    {
        buffers = metersim::installTariffObjects(*base.sim);
        PageSlots<widget_tarifs> wiring;
        wiring.answer = &widget_tarifs::data_from_meter_recieved;
        wiring.error = &widget_tarifs::request_error_occured;
        wiring.missing = &widget_tarifs::no_answer_from_meter;
        wiring.empty_vendor = &widget_tarifs::slot_log_event_empty_arr;
        wiring.set_done = &widget_tarifs::set_request_spodes_done;
        wiring.method_done = &widget_tarifs::method_request_spodes_done;
        base.attach(&page, wiring);
        MessageBoxes::clear();
    }

    bool associate(uint32_t client)
    {
        page.set_client_addr(client);
        if (client != 48)
            return base.associate();
        QSignalSpy states(&base.ctrl, &GuruxController::state_changed);
        base.ctrl.set_physical_address(int(sim->config().physicalAddress));
        base.ctrl.slot_connect(client, QByteArray("1234567812345678"));
        return states.wait(30000) && base.ctrl.state() == DLMS_STATE_CONNECTED;
    }

    void meter(int minor, bool optimize, bool own = true)
    {
        page.set_version_communication_soft({7, int16_t(minor)});
        page.set_OptimizeExchange(optimize);
        page.set_meter_detected(own);
    }

    // Runs an exchange started by `start` until the page unlocks the tabs.
    template <typename Start> bool exchange(Start start)
    {
        QSignalSpy locks(&page, &widget_tarifs::signal_disable_tab_kn);
        start();
        for (int i = 0; i < 400; ++i) {
            if (!locks.isEmpty() && !locks.last().at(0).toBool())
                return true;
            if (!locks.wait(15000))
                return false;
        }
        return false;
    }

    bool read()
    {
        sim->clearRequests();
        return exchange([this] { page.slot_read_tarifs(); });
    }

    // (kind, class, logical name, attribute) of every request of a calendar object or vendor command.
    QStringList requests() const
    {
        QStringList out;
        for (const auto &r : sim->requests()) {
            if (r.kind == RequestKind::Vendor) {
                out << QStringLiteral("vendor %1").arg(QString(SimRig::qbytes(r.command).left(1).toHex()));
                continue;
            }
            if (r.kind != RequestKind::Get && r.kind != RequestKind::Set && r.kind != RequestKind::Action)
                continue;
            const char *kind = r.kind == RequestKind::Get ? "get" : r.kind == RequestKind::Set ? "set" : "action";
            out << QStringLiteral("%1 %2 %3")
                       .arg(kind)
                       .arg(QString::fromStdString(cosem::obisToString(r.target.ln)))
                       .arg(r.target.index);
        }
        return out;
    }

    SimRig base;
    std::unique_ptr<MeterSimulator> &sim = base.sim;
    std::shared_ptr<metersim::TariffBuffers> buffers;
    widget_tarifs page;
};

} // namespace

class TestTariffsSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<DLMSControllerStates>("DLMSControllerStates"); // the rig registers the request types
    }

    void compact_read_shows_the_meter_buffers()
    {
        Rig rig;
        rig.meter(2, true);
        QVERIFY(rig.associate(32));
        QVERIFY(rig.read());
        QCOMPARE(rig.requests(), (QStringList{"vendor 51", "vendor 52", "get 0.0.13.0.0.255 10"}));
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            const TariffViewerWgt &v = *rig.page.viewer(t);
            QCOMPARE(v.days(true).value("0").toMap(), (Map{{"0", 0}, {"420", 1}}));
            QCOMPARE(v.weeks().value("0").toList(), (QList<QVariant>{0, 0, 0, 0, 0, 1, 1}));
            QCOMPARE(v.spec_days(), (Map{{"509", 1}}));
        }
        QVERIFY(!rig.page.not_activate_box()->isChecked());
        QVERIFY(!rig.page.write_button()->isEnabled()); // client 32
        QVERIFY(MessageBoxes::shown().isEmpty());
    }

    void dlms_read_asks_for_every_attribute()
    {
        Rig rig;
        rig.meter(2, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        QCOMPARE(rig.requests(),
                 (QStringList{"get 0.0.13.0.0.255 5", "get 0.0.13.0.0.255 4", "get 0.0.13.0.0.255 3",
                              "get 0.0.11.0.0.255 2", "get 0.0.13.0.0.255 9", "get 0.0.13.0.0.255 8",
                              "get 0.0.13.0.0.255 7", "get 0.0.11.0.1.255 2", "get 0.0.13.0.0.255 10"}));
        // the simulator's default calendar: day id 1 with selectors 1 from 00:00 and 2 from 07:00, all week
        const TariffViewerWgt &v = *rig.page.viewer(TARIFF_ACTIVE);
        QCOMPARE(v.days(true), (Map{{"1", Map{{"0", 1}, {"420", 2}}}}));
        QCOMPARE(v.weeks().value("0").toList(), (QList<QVariant>{1, 1, 1, 1, 1, 1, 1}));
        QCOMPARE(rig.page.viewer(TARIFF_ACTIVE)->season_tabs()->tabText(0), QString("01.01"));
        QCOMPARE(v.spec_days(), (Map{{"101", 1}}));
        QVERIFY(rig.page.write_button()->isEnabled());
    }

    void dlms_write_reads_back_equal_data()
    {
        QTest::addColumn<int>("minor");
        QTest::newRow("7.5: tariff indexes") << 5;
        QTest::newRow("7.6: tariff numbers") << 6;
    }
    void dlms_write_reads_back_equal()
    {
        QFETCH(int, minor);
        Rig rig;
        rig.meter(minor, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            rig.page.viewer(t)->remove_data();
            rig.page.viewer(t)->parse_calendar(written_calendar());
        }
        rig.page.not_activate_box()->setChecked(true);
        const Map shown = plain_of(*rig.page.viewer(TARIFF_ACTIVE));
        rig.sim->clearRequests();
        QVERIFY(rig.exchange([&rig] { rig.page.write_to_meter(); }));
        QCOMPARE(rig.requests().size(), 9);
        QVERIFY(MessageBoxes::shown().isEmpty());

        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            QCOMPARE(plain_of(*rig.page.viewer(t)), shown);
        QVERIFY(rig.page.not_activate_box()->isChecked());
    }

    void compact_write_reads_back_equal()
    {
        Rig rig;
        rig.meter(5, true);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE}) {
            rig.page.viewer(t)->remove_data();
            rig.page.viewer(t)->parse_calendar(written_calendar());
        }
        const Map shown = plain_of(*rig.page.viewer(TARIFF_ACTIVE));
        rig.sim->clearRequests();
        QVERIFY(rig.exchange([&rig] { rig.page.write_to_meter(); }));
        QCOMPARE(rig.requests(), (QStringList{"vendor 51", "vendor 52", "set 0.0.13.0.0.255 10"}));
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            rig.page.viewer(t)->remove_data();
        QVERIFY(rig.read());
        for (TariffTypes t : {TARIFF_ACTIVE, TARIFF_PASSIVE})
            QCOMPARE(plain_of(*rig.page.viewer(t)), shown);
    }

    void activation_copies_the_passive_calendar()
    {
        Rig rig;
        rig.meter(9, false);
        QVERIFY(rig.associate(48));
        QVERIFY(rig.read());
        rig.page.viewer(TARIFF_PASSIVE)->remove_data();
        rig.page.viewer(TARIFF_PASSIVE)->parse_calendar(written_calendar());
        const Map shown = plain_of(*rig.page.viewer(TARIFF_PASSIVE));
        QVERIFY(rig.exchange([&rig] { rig.page.write_to_meter(); })); // 7.9: the passive calendar only
        rig.sim->clearRequests();
        MessageBoxes::set_answer(QMessageBox::Yes);
        QSignalSpy progress(&rig.page, &widget_tarifs::signal_progress_bar_value_changed);
        QVERIFY(rig.exchange([&rig] { rig.page.activate_passive_calendar(); }));
        QCOMPARE(rig.requests(), QStringList{"action 0.0.13.0.0.255 1"});
        QCOMPARE(int(rig.sim->requests().back().value.type()), int(cosem::DataType::Integer));
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QVERIFY(rig.read());
        QCOMPARE(plain_of(*rig.page.viewer(TARIFF_ACTIVE)), shown);
    }

    void refused_request_ends_the_exchange()
    {
        Rig rig;
        rig.meter(2, false);
        QVERIFY(rig.associate(48));
        rig.sim->setAttributeResult(20, "0.0.13.0.0.255", 4, 3); // read-write denied
        QVERIFY(rig.read());
        const auto shown = MessageBoxes::shown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).title, QString("Ошибка запроса к ПУ"));
        QVERIFY2(shown.at(0).text.contains("OBIS: 0.0.13.0.0.255"), qPrintable(shown.at(0).text));
        QVERIFY(!rig.page.transmitt());
        QCOMPARE(rig.requests().size(), 2);
    }
};

} // namespace tst_tariffs_sim

KESTOR_TEST_MAIN(tst_tariffs_sim::TestTariffsSim)
#include "tst_tariffs_sim.moc"
