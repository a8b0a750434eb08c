// GuruxController against the meter simulator: vendor answers of every length form and the time stamps of the
// simulator's profiles and journals as the client hands them to the pages.

#include "core/common_functions.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_model.h"
#include "meter_sim/meter_simulator.h"

#include <QSignalSpy>
#include <QtTest>

namespace tst_gurux_sim_answers {

using metersim::MeterSimulator;

namespace {

cosem::Bytes bytes(const QByteArray &b)
{
    return cosem::Bytes(b.begin(), b.end());
}

// Every frame of the client goes to the simulator; its answer comes back on a later turn of the event loop.
class Relay : public QObject
{
public:
    Relay(GuruxController &ctrl, MeterSimulator &sim) : ctrl_(ctrl), sim_(sim)
    {
        connect(&ctrl, &GuruxController::signal_HDLC_to_device, this, [this](const QByteArray &frame) {
            const cosem::Bytes answer = sim_.receive(bytes(frame));
            if (answer.empty())
                return;
            const QByteArray out(reinterpret_cast<const char *>(answer.data()), int(answer.size()));
            GuruxController *c = &ctrl_;
            QMetaObject::invokeMethod(
                c, [c, out] { c->data_from_meter_ready(out); }, Qt::QueuedConnection);
        });
    }

private:
    GuruxController &ctrl_;
    MeterSimulator &sim_;
};

QByteArray answerOf(int size)
{
    QByteArray a(size, '\0');
    for (int i = 0; i < size; ++i)
        a[i] = char(0xA0 + i % 7);
    if (size > 0)
        a[0] = char(0xEF);
    return a;
}

} // namespace

class TestGuruxSimAnswers : public QObject
{
    Q_OBJECT

    std::unique_ptr<MeterSimulator> sim;
    std::unique_ptr<GuruxController> ctrl;
    std::unique_ptr<Relay> relay;

    bool associate(uint32_t client, const QByteArray &password)
    {
        QSignalSpy states(ctrl.get(), &GuruxController::state_changed);
        ctrl->set_physical_address(int(sim->config().physicalAddress));
        ctrl->slot_connect(client, password);
        return states.wait(30000) && ctrl->state() == DLMS_STATE_CONNECTED;
    }

    QVariant read(Info_Requesting_Data id, const QVariant &value = QVariant())
    {
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        ctrl->request_object(id, REQUEST_READ, value, 0);
        for (int i = 0; i < 100 && data.isEmpty() && errors.isEmpty(); ++i)
            data.wait(50);
        return data.isEmpty() ? QVariant() : data.at(0).at(0);
    }

private slots:
    void init()
    {
        sim = std::make_unique<MeterSimulator>();
        ctrl = std::make_unique<GuruxController>();
        relay = std::make_unique<Relay>(*ctrl, *sim);
    }

    void cleanup()
    {
        relay.reset();
        ctrl.reset();
        sim.reset();
    }

    // The answer rides in an octet string whose length takes one byte up to 127 and two or three bytes beyond.
    void vendor_answer_whatever_its_length_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("127, short length") << 127;
        QTest::newRow("128, 81 LL") << 128;
        QTest::newRow("255, 81 LL") << 255;
        QTest::newRow("256, 82 HH LL") << 256;
        QTest::newRow("700, 82 HH LL") << 700;
    }

    void vendor_answer_whatever_its_length()
    {
        QFETCH(int, size);
        QVERIFY(associate(32, QByteArray("12345678")));
        const QByteArray command = QByteArray::fromHex("EF4B01");
        const QByteArray answer = answerOf(size);
        sim->setVendorAnswer(bytes(command), bytes(answer));
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy empty(ctrl.get(), &GuruxController::signal_tervo5_from_device_empty_arr);
        ctrl->slot_tervo5_to_device(request_tervo5, command);
        QTRY_VERIFY_WITH_TIMEOUT(!data.isEmpty() || !empty.isEmpty(), 30000);
        if (size == 0) {
            QCOMPARE(empty.count(), 1);
            QCOMPARE(data.count(), 0);
            return;
        }
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.at(0).at(0).toByteArray().toHex(), answer.toHex());
    }

    // The meter's own profile stamps carry its time zone, so the pages get real dates.
    void generated_stamps_carry_the_time_zone_data()
    {
        QTest::addColumn<int>("capture");
        QTest::addColumn<int>("id");
        QTest::addColumn<QVariant>("selection");
        QTest::newRow("load profile") << int(get_captured_object_list) << int(get_records)
                                      << QVariant(QVariantMap{{"from_row_index", 1}, {"count_rows", 3}});
        QTest::newRow("day profile") << int(get_captured_object_list_profile_days) << int(get_records_profile_days)
                                     << QVariant(QVariantMap{{"from_row_index", 1}, {"count_rows", 3}});
    }

    void generated_stamps_carry_the_time_zone()
    {
        QFETCH(int, capture);
        QFETCH(int, id);
        QFETCH(QVariant, selection);
        sim->setLoadProfileRows(5);
        QVERIFY(associate(16, QByteArray()));
        // The columns first, so that the client knows the first one is the clock.
        QVERIFY(read(Info_Requesting_Data(capture)).isValid());
        const QList<QVariant> rows = read(Info_Requesting_Data(id), selection).toList();
        QVERIFY(!rows.isEmpty());
        for (const QVariant &row : rows) {
            const QByteArray stamp = row.toList().at(0).toByteArray();
            QCOMPARE(stamp.size(), 12);
            QVERIFY2(stamp != QByteArray(12, char(0xFF)), stamp.toHex().constData());
            QCOMPARE((uint8_t(stamp[9]) << 8) | uint8_t(stamp[10]), int(metersim::MeterTimeZone));
        }
    }

    // A script can still give stamps without a deviation; the client hands on their wall time, the deviation not
    // specified.
    void scripted_stamp_without_deviation()
    {
        const int64_t t = sim->clock() - sim->clock() % 1800;
        QVERIFY(sim->setProfileRows("1.0.99.1.0.255",
                                    {{metersim::clockValue(t), cosem::Value::uint32(1), cosem::Value::uint32(2),
                                      cosem::Value::uint32(3), cosem::Value::uint32(4)}}));
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(get_captured_object_list).isValid());
        const QList<QVariant> rows = read(get_records).toList();
        QCOMPARE(rows.size(), 1);
        const QByteArray wall = get_byte_array_from_date_time(QDateTime::fromSecsSinceEpoch(t, Qt::UTC), true);
        QCOMPARE(rows.at(0).toList().at(0).toByteArray(), wall);
    }
};

} // namespace tst_gurux_sim_answers

KESTOR_TEST_MAIN(tst_gurux_sim_answers::TestGuruxSimAnswers)
#include "tst_gurux_sim_answers.moc"
