// Read, then write without editing: the meter holds exactly what it held, in the types it gave. The settings tab on
// the real DLMS client against the meter simulator; every SET and vendor command is in the simulator's log.

#include "core/message_boxes.h"
#include "dlms/gurux_client.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/control_objects.h"
#include "meter_sim/meter_simulator.h"
#include "meter_sim/module_objects.h"
#include "meter_sim/settings_objects.h"
#include "settings/electricity_quality_indicators_widget.h"
#include "settings/push_settings_wgt.h"
#include "settings/widget_meter_settings.h"
#include "settings_tab_slots.h"
#include "support/pages/sim_rig.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(metersim::Value)

namespace tst_settings_round_trip {

namespace {

using metersim::RequestKind;
using metersim::RequestRecord;
using metersim::Value;

constexpr int wait_ms = 60000;

// Types and values alike, element by element.
QString typed(const Value &v)
{
    QString out = QString::number(int(v.type())) + QLatin1Char(':');
    if (v.isList()) {
        out += QLatin1Char('{');
        for (const Value &item : v.items())
            out += typed(item) + QLatin1Char(',');
        return out + QLatin1Char('}');
    }
    return out + QString::fromStdString(v.toText());
}

struct Rig
{
    explicit Rig(int major, int minor)
    {
        settings.install(*kit.sim);
        control.install(*kit.sim);
        modules.install(*kit.sim);
        kit.attach(&tab, tab_slots());
        QObject::connect(&tab, &widget_meter_settings::signal_stop_keep_alive, &kit.ctrl,
                         &GuruxController::stop_keep_alive, Qt::QueuedConnection);
        version = {int16_t(major), int16_t(minor)};
    }

    bool associate()
    {
        if (!kit.associate())
            return false;
        tab.set_connection_type(TCP);
        tab.set_client_addr(48);
        tab.set_meter_detected(true);
        tab.type_phase_meter_determined(METER_TYPE_3PH);
        tab.set_phase_and_build_type_meter({METER_TYPE_3PH, BUILD_TYPE_2});
        tab.set_version_communication_soft(version);
        // The tab starts on the connection with its first page; its first answer ends the wait for the meter.
        const int before = locks.count();
        tab.slot_show_widget_pulse();
        tab.slot_start_requesting_meter_settings();
        if (!ended(before))
            return false;
        kit.sim->clearRequests();
        return true;
    }

    // Chooses the page and waits for the end of its read.
    bool open(SettingsType type)
    {
        const auto items = tab.page_list()->findItems(umapSettingsNames().at(type), Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        const int before = locks.count();
        tab.page_list()->setCurrentItem(items.first());
        return ended(before);
    }

    // Runs a write and waits for the end of its exchange.
    bool write(const std::function<void()> &start)
    {
        const int before = locks.count();
        start();
        return ended(before);
    }

    bool ended(int before)
    {
        return QTest::qWaitFor(
            [&] { return locks.count() > before && !locks.last().at(0).toBool() && !tab.transmitt(); }, wait_ms);
    }

    std::vector<RequestRecord> sets() const
    {
        std::vector<RequestRecord> out;
        for (const auto &r : kit.sim->requests())
            if (r.kind == RequestKind::Set)
                out.push_back(r);
        return out;
    }

    Value held(uint16_t class_id, const char *ln, int attribute) const
    {
        Value v;
        kit.sim->value(class_id, ln, attribute, v);
        return v;
    }

    SimRig kit;
    metersim::SettingsCommands settings;
    metersim::ControlObjects control;
    metersim::ModuleCommands modules;
    widget_meter_settings tab;
    QSignalSpy locks{&tab, &widget_meter_settings::signal_disable_tab_kn};
    Version_Communication_Soft version;
};

} // namespace

class TestSettingsRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { MessageBoxes::set_automatic(true); }
    void init() { MessageBoxes::clear(); }

    // A number goes in the type the meter gave for the attribute read; elsewhere as given.
    void written_in_the_types_read_data()
    {
        QTest::addColumn<Value>("read");
        QTest::addColumn<Value>("given");
        QTest::addColumn<Value>("sent");
        QTest::newRow("long to long-unsigned") << Value::uint16(2530) << Value::int16(2530) << Value::uint16(2530);
        QTest::newRow("double-long-unsigned to long-unsigned")
            << Value::uint16(50) << Value::uint32(50) << Value::uint16(50);
        QTest::newRow("not fitting stays") << Value::uint16(1) << Value::int16(-1) << Value::int16(-1);
        QTest::newRow("unsigned to enum in a structure")
            << Value::structure({Value::enumeration(0), Value::octetString({1}), Value::enumeration(0)})
            << Value::structure({Value::uint8(0), Value::octetString({2}), Value::uint8(0)})
            << Value::structure({Value::enumeration(0), Value::octetString({2}), Value::enumeration(0)});
        QTest::newRow("another shape stays") << Value::structure({Value::enumeration(0)})
                                             << Value::structure({Value::uint8(0), Value::uint8(1)})
                                             << Value::structure({Value::uint8(0), Value::uint8(1)});
        QTest::newRow("string stays") << Value::uint16(1) << Value::octetString({1}) << Value::octetString({1});
    }
    void written_in_the_types_read()
    {
        QFETCH(Value, read);
        QFETCH(Value, given);
        QFETCH(Value, sent);
        QCOMPARE(typed(GuruxClient::in_types_of(read, given)), typed(sent));
    }

    // The power-quality thresholds and the push destination, read and written unedited: the meter takes every
    // write, and each SET carries the value and the types read.
    void quality_and_push_written_as_read_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("major");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("power quality") << int(SETTINGS_ELECTRICITY_QUALITY) << 7
                                       << QStringList{"1.0.12.39.0.255", "1.0.12.35.0.255", "1.0.12.31.0.255",
                                                      "1.0.131.35.0.255", "1.0.133.35.0.255"};
        QTest::newRow("push destination") << int(SETTINGS_PUSH) << 8 << QStringList{"0.0.25.9.0.255"};
    }
    void quality_and_push_written_as_read()
    {
        QFETCH(int, page);
        QFETCH(int, major);
        QFETCH(QStringList, objects);
        Rig rig(major, 8);
        QVERIFY(rig.associate());
        QVERIFY(rig.open(SettingsType(page)));
        const int attribute = page == SETTINGS_PUSH ? 3 : 2;
        const uint16_t class_id = page == SETTINGS_PUSH ? 40 : 3;
        QStringList before;
        for (const QString &ln : objects)
            before << typed(rig.held(class_id, ln.toLatin1().constData(), attribute));
        rig.kit.sim->clearRequests();

        QWidget *form = page == SETTINGS_PUSH ? static_cast<QWidget *>(rig.tab.push_page())
                                              : static_cast<QWidget *>(rig.tab.quality_page());
        QList<QPushButton *> buttons;
        for (QPushButton *b : form->findChildren<QPushButton *>())
            if (b->isVisibleTo(form) && b->text() == QStringLiteral("Записать"))
                buttons << b;
        for (QPushButton *b : buttons) {
            QTRY_VERIFY(b->isEnabled());
            QVERIFY(rig.write([b] { b->click(); }));
        }
        QStringList sent;
        for (const RequestRecord &r : rig.sets()) {
            const QString ln = QString::fromStdString(cosem::obisToString(r.target.ln));
            if (!objects.contains(ln))
                continue;
            QCOMPARE(r.result, 0);
            sent << typed(r.value);
        }
        // The matched voltage (its own button on the quality page) is not one of the objects.
        QCOMPARE(sent.size(), objects.size());
        QStringList after;
        for (const QString &ln : objects)
            after << typed(rig.held(class_id, ln.toLatin1().constData(), attribute));
        QCOMPARE(sent, before);
        QCOMPARE(after, before);
        QVERIFY(MessageBoxes::shown().isEmpty());
    }
};

} // namespace tst_settings_round_trip

KESTOR_TEST_MAIN(tst_settings_round_trip::TestSettingsRoundTrip)
#include "tst_settings_round_trip.moc"
