// GuruxController against the meter simulator over an in-process byte relay: association, resends, keep-alive,
// request table coverage, register scaling, profile reads, vendor commands and key transfer.

#include "cosem/security.h"
#include "dlms/guruxcontroller.h"
#include "dlms/request_table.h"
#include "meter_sim/meter_model.h"
#include "meter_sim/meter_simulator.h"
#include "support/timer_steps.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>

Q_DECLARE_METATYPE(std::string)

namespace tst_gurux_controller {


using metersim::MeterSimulator;

namespace {

cosem::Bytes bytes(const QByteArray &b)
{
    return cosem::Bytes(b.begin(), b.end());
}

QByteArray qbytes(const cosem::Bytes &b)
{
    return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
}

// Log lines of the DLMS client, collected while a test runs.
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "kestor.dlms")
        g_log.append(message);
    else if (g_previous)
        g_previous(type, context, message);
}

bool logged(const QString &text)
{
    for (const QString &line : g_log)
        if (line.contains(text))
            return true;
    return false;
}

// The transport between the client and the simulator: every frame the client emits goes to the simulator, and its
// answer comes back frame by frame as separate events, as from a real link.
class Relay : public QObject
{
public:
    Relay(GuruxController &ctrl, MeterSimulator &sim) : ctrl_(ctrl), sim_(sim)
    {
        connect(&ctrl, &GuruxController::signal_HDLC_to_device, this, &Relay::onFrame);
    }

    bool mute = false;         // the meter does not answer
    bool splitAnswers = false; // each answer frame arrives in two halves
    int delayMs = 0;           // each answer arrives this late
    bool hold = false;         // the answers are kept until release()
    QList<QByteArray> held;

    // Delivers the answers kept while `hold` was set, in order.
    void release()
    {
        const QList<QByteArray> frames = held;
        held.clear();
        for (const QByteArray &f : frames)
            deliver(f);
    }
    QList<QByteArray> sent;
    QList<qint64> sentAt;
    QElapsedTimer clock;
    // A frame of the client the line loses (the meter never hears it) when this says so.
    std::function<bool(const QByteArray &request)> lose;
    // What the line delivers in place of one frame of the meter's answer to `request` (the frame itself: as it is).
    std::function<QList<QByteArray>(const QByteArray &request, const QByteArray &answer)> shape;

    // Delivers `frame` to the client now, as a separate event, as if the meter sent it.
    void inject(const QByteArray &frame) { deliver(frame); }

private:
    void onFrame(const QByteArray &frame)
    {
        if (!clock.isValid())
            clock.start();
        sent.append(frame);
        sentAt.append(clock.elapsed());
        if (mute || (lose && lose(frame)))
            return;
        const cosem::Bytes answer = sim_.receive(bytes(frame));
        size_t pos = 0;
        while (pos < answer.size()) {
            size_t used = 0;
            cosem::HdlcFrame parsed;
            const int rc = cosem::parseHdlcFrame(answer.data() + pos, answer.size() - pos, used, parsed);
            if (used == 0)
                used = answer.size() - pos;
            const QByteArray whole(reinterpret_cast<const char *>(answer.data() + pos), int(used));
            for (const QByteArray &piece : shape ? shape(frame, whole) : QList<QByteArray>{whole}) {
                if (hold)
                    held.append(piece);
                else
                    deliver(piece);
            }
            pos += used;
            if (rc != cosem::Ok && rc != cosem::InvalidChecksum)
                break;
        }
    }

    void deliver(const QByteArray &frame)
    {
        GuruxController *ctrl = &ctrl_;
        if (delayMs > 0) {
            QTimer::singleShot(delayMs, ctrl, [ctrl, frame] { ctrl->data_from_meter_ready(frame); });
            return;
        }
        if (splitAnswers && frame.size() > 4) {
            const QByteArray a = frame.left(frame.size() / 2);
            const QByteArray b = frame.mid(frame.size() / 2);
            QMetaObject::invokeMethod(
                ctrl, [ctrl, a] { ctrl->data_from_meter_ready(a); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                ctrl, [ctrl, b] { ctrl->data_from_meter_ready(b); }, Qt::QueuedConnection);
            return;
        }
        QMetaObject::invokeMethod(
            ctrl, [ctrl, frame] { ctrl->data_from_meter_ready(frame); }, Qt::QueuedConnection);
    }

    GuruxController &ctrl_;
    MeterSimulator &sim_;
};

const QByteArray LowPassword("12345678");
const QByteArray HighPassword("1234567812345678");

cosem::HdlcFrame parsed_frame(const QByteArray &b)
{
    cosem::HdlcFrame f;
    size_t used = 0;
    cosem::parseHdlcFrame(reinterpret_cast<const uint8_t *>(b.constData()), size_t(b.size()), used, f);
    return f;
}

QByteArray encoded(const cosem::HdlcFrame &f)
{
    cosem::Bytes out;
    cosem::encodeHdlcFrame(f, out);
    return qbytes(out);
}

// The client's I-frame carries a get-request-next (the next block of a long answer).
bool is_get_next(const QByteArray &request)
{
    const cosem::HdlcFrame f = parsed_frame(request);
    return f.type() == cosem::HdlcFrameType::I && f.info.size() > 4 && f.info[3] == 0xC0 && f.info[4] == 0x02;
}

// A frame of the meter to the client that sent `request`, addressed back to it, with `control` (P/F set); a
// supervisory frame acknowledges `request` when it is an I-frame.
QByteArray meter_frame(const QByteArray &request, uint8_t control, const cosem::Bytes &info = {})
{
    const cosem::HdlcFrame r = parsed_frame(request);
    cosem::HdlcFrame f;
    f.destination = r.source;
    f.source = r.destination;
    f.control = uint8_t(control | cosem::hdlc::PollFinal);
    if ((control & 0x03) == 0x01) {
        const int nr = r.type() == cosem::HdlcFrameType::I ? (r.sendSequence() + 1) & 7 : r.receiveSequence();
        f.control = uint8_t(f.control | nr << 5);
    }
    f.info = info;
    return encoded(f);
}

// The meter's answer frame with the invoke id of its APDU set to `id` (0 to 15).
QByteArray with_invoke_id(const QByteArray &answer, int id)
{
    cosem::HdlcFrame f = parsed_frame(answer);
    if (f.type() != cosem::HdlcFrameType::I || f.info.size() < 6 || f.info[0] != 0xE6 || f.info[1] != 0xE7 ||
        (f.info[3] != 0xC4 && f.info[3] != 0xC5 && f.info[3] != 0xC7))
        return answer;
    f.info[5] = uint8_t((f.info[5] & 0xF0) | (id & 0x0F));
    return encoded(f);
}

// The invoke id of the client's request (-1: not a get, set or action request).
int request_invoke_id(const QByteArray &request)
{
    const cosem::HdlcFrame f = parsed_frame(request);
    if (f.type() != cosem::HdlcFrameType::I || f.info.size() < 6 || f.info[0] != 0xE6 || f.info[1] != 0xE6 ||
        (f.info[3] != 0xC0 && f.info[3] != 0xC1 && f.info[3] != 0xC3))
        return -1;
    return f.info[5] & 0x0F;
}

// A caller of the client, as a page is: its requests and its give-up reach the client as its signals.
class Caller : public QObject
{
    Q_OBJECT
public:
    explicit Caller(GuruxController &ctrl)
    {
        connect(this, &Caller::request, &ctrl, &GuruxController::request_object);
        connect(this, &Caller::abandon, &ctrl, &GuruxController::abandon_request, Qt::DirectConnection);
        connect(this, &Caller::vendor, &ctrl, &GuruxController::slot_tervo5_to_device);
    }
    void read(Info_Requesting_Data id) { emit request(id, REQUEST_READ, QVariant(), 0); }
    // The first `rows` entries of a profile.
    void read(Info_Requesting_Data id, int rows)
    {
        emit request(id, REQUEST_READ, QVariantMap{{"from_row_index", 1}, {"count_rows", rows}}, 0);
    }
signals:
    void request(Info_Requesting_Data id, Request_Types type, const QVariant &value, int method_index);
    void abandon();
    void vendor(Info_Requesting_Data id, const QVariant &command);
};

// The callers the client names with each kind of outcome, in order.
class CallerLog : public QObject
{
public:
    explicit CallerLog(GuruxController &ctrl)
    {
        connect(&ctrl, &GuruxController::signal_answer_to, this,
                [this](const QObject *caller, const QVariant &) { values << caller; });
        connect(&ctrl, &GuruxController::refused_to, this,
                [this](const QObject *caller, const std::string &, DLMS_ERROR_CODE, const std::string &) {
                    refused << caller;
                });
        connect(&ctrl, &GuruxController::no_answer_to, this, [this](const QObject *caller) { no_answer << caller; });
        connect(&ctrl, &GuruxController::abandoned_to, this, [this](const QObject *caller) { abandoned << caller; });
        connect(&ctrl, &GuruxController::part_received_to, this, [this](const QObject *caller) { parts << caller; });
        connect(&ctrl, &GuruxController::set_done_to, this, [this](const QObject *caller, bool) { set_done << caller; });
        connect(&ctrl, &GuruxController::method_done_to, this,
                [this](const QObject *caller, bool) { method_done << caller; });
        connect(&ctrl, &GuruxController::empty_vendor_answer_to, this,
                [this](const QObject *caller) { empty_vendor_answer << caller; });
    }
    // The outcomes `caller` got, by kind (pieces of long answers left out).
    QStringList of(const QObject *caller) const
    {
        QStringList kinds;
        const std::pair<const char *, const QList<const QObject *> *> all[] = {
            {"value", &values},         {"refused", &refused},         {"no answer", &no_answer},
            {"abandoned", &abandoned},  {"set done", &set_done},       {"method done", &method_done},
            {"empty vendor answer", &empty_vendor_answer}};
        for (const auto &kind : all)
            for (const QObject *c : *kind.second)
                if (c == caller)
                    kinds << QString::fromLatin1(kind.first);
        return kinds;
    }
    QList<const QObject *> values;
    QList<const QObject *> refused;
    QList<const QObject *> no_answer;
    QList<const QObject *> abandoned;
    QList<const QObject *> parts;
    QList<const QObject *> set_done;
    QList<const QObject *> method_done;
    QList<const QObject *> empty_vendor_answer;
};

} // namespace

class TestGuruxController : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MeterSimulator> sim;
    std::unique_ptr<GuruxController> ctrl;
    std::unique_ptr<Relay> relay;

    bool associate(uint32_t client, const QByteArray &password, DLMSControllerStates expected = DLMS_STATE_CONNECTED)
    {
        QSignalSpy states(ctrl.get(), &GuruxController::state_changed);
        ctrl->set_physical_address(int(sim->config().physicalAddress));
        ctrl->slot_connect(client, password);
        if (!states.wait(30000))
            return false;
        return states.count() == 1 && states.at(0).at(0).value<DLMSControllerStates>() == expected;
    }

    // One request answered by a value; the value, or an invalid QVariant when none came.
    QVariant read(Info_Requesting_Data id, const QVariant &value = QVariant())
    {
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        ctrl->request_object(id, REQUEST_READ, value, 0);
        for (int i = 0; i < 300 && data.isEmpty() && errors.isEmpty(); ++i)
            data.wait(50);
        return data.isEmpty() ? QVariant() : data.at(0).at(0);
    }

    // Proves that nothing more comes of what went before: the time zone is read after it and its answer awaited. The
    // client has one request on the wire at a time and the relay delivers in order, so whatever was still due from
    // before (an answer, a value, a frame sent again) comes ahead of the read's answer. The read's value is then taken
    // off `data` and its request off the frames sent, so that these hold only what came before.
    bool read_after_the_rest(QSignalSpy *data = nullptr)
    {
        cosem::Value zone;
        if (!sim->value(8, "0.0.1.0.0.255", 3, zone))
            return false;
        const QVariant expected(int(zone.toInt64()));
        QSignalSpy own(ctrl.get(), &GuruxController::signal_data_from_device);
        const int sent = relay->sent.size();
        ctrl->request_object(Info_Requesting_Data(64), REQUEST_READ, QVariant(), 0);
        const auto is_zone = [&expected](const QList<QVariant> &args) {
            return args.at(0).userType() == int(QMetaType::Int) && args.at(0) == expected;
        };
        if (!QTest::qWaitFor([&] { return std::any_of(own.begin(), own.end(), is_zone); }, 30000))
            return false;
        if (data) {
            const auto mine = std::find_if(data->begin(), data->end(), is_zone);
            if (mine == data->end())
                return false;
            data->erase(mine);
        }
        // The get-request of the clock's time zone: class 8, 0.0.1.0.0.255, attribute 3.
        const QByteArray get_zone = QByteArray::fromHex("C001");
        const QByteArray zone_attribute = QByteArray::fromHex("00080000010000FF03");
        for (int i = relay->sent.size() - 1; i >= sent; --i) {
            const cosem::HdlcFrame f = parsed_frame(relay->sent.at(i));
            const QByteArray info = qbytes(f.info);
            if (f.type() == cosem::HdlcFrameType::I && info.mid(3, 2) == get_zone && info.mid(6, 9) == zone_attribute)
                relay->sent.removeAt(i);
        }
        return true;
    }

    // Parses the frame the client sent last into `request`; the parser's result code.
    int parse_last_sent(cosem::HdlcFrame &request) const
    {
        size_t used = 0;
        return cosem::parseHdlcFrame(bytes(relay->sent.last()).data(), size_t(relay->sent.last().size()), used,
                                     request);
    }

    // The meter's side of the link, in step with the client that sent `request`: its next N(S) is the client's N(R).
    static cosem::HdlcStation meter_in_step_with(const cosem::HdlcFrame &request)
    {
        cosem::HdlcStation meter(request.destination, request.source, true);
        for (int i = 0; i < request.receiveSequence(); ++i)
            meter.informationFrames(cosem::Bytes{0});
        return meter;
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules("kestor.dlms.debug=true");
        g_previous = qInstallMessageHandler(collect);
    }

    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void init()
    {
        g_log.clear();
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

    // ---- association ----

    void association_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("public client 16") << 16u << QByteArray() << 3 << "Connected to meter without authentication!";
        QTest::newRow("low 32") << 32u << LowPassword << 3 << "Connected to meter with LOW PASSWORD!";
        QTest::newRow("high 48") << 48u << HighPassword << 3 << "Connected to meter with HIGH PASSWORD!";
        QTest::newRow("wrong low") << 32u << QByteArray("00000000") << 4 << "Low Authentication failed. Error:";
        QTest::newRow("wrong high") << 48u << QByteArray("0000000000000000") << 4
                                    << "High Authentication failed. WRONG HIGH PASSWORD!";
    }

    void association()
    {
        QFETCH(uint, client);
        QFETCH(QByteArray, password);
        QFETCH(int, state);
        QFETCH(QString, text);
        QVERIFY(associate(client, password, DLMSControllerStates(state)));
        QCOMPARE(int(ctrl->state()), state);
        QVERIFY2(logged(text), qPrintable(g_log.join('\n')));
        QCOMPARE(sim->associated(), state == 3);
    }

    // A meter that offers 64 bytes in both directions: the AARE (76 bytes at high level) and the reply to the
    // challenge come in segments, each asked for with an RR, and the association ends only with the last one.
    void association_in_segments_data()
    {
        association_data(); // the same clients and passwords
    }

    void association_in_segments()
    {
        QFETCH(uint, client);
        QFETCH(QByteArray, password);
        QFETCH(int, state);
        QFETCH(QString, text);
        sim->config().maxInfoField = 64;
        sim->config().maxInfoReceive = 64;
        QVERIFY2(associate(client, password, DLMSControllerStates(state)), qPrintable(g_log.join('\n')));
        QVERIFY2(logged(text), qPrintable(g_log.join('\n')));
        QCOMPARE(sim->associated(), state == 3);
        QVERIFY(!logged("Unexpected answer"));
        if (state == 3) {
            QVERIFY(read(meter_serial_number).isValid());
        }
    }

    // An AARE refusing the association names the authentication level that was asked for.
    void refused_association_names_its_level_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<QString>("text");
        QTest::newRow("public client 16") << 16u << "Association without authentication failed. Error:";
        QTest::newRow("low 32") << 32u << "Low Authentication failed. Error:";
        QTest::newRow("high 48") << 48u << "High Authentication failed. Error:";
    }

    void refused_association_names_its_level()
    {
        QFETCH(uint, client);
        QFETCH(QString, text);
        // The meter knows no client at all: every AARQ is refused in the AARE.
        sim->config().clients.clear();
        QVERIFY(associate(client, client == 48 ? HighPassword : LowPassword, DLMS_STATE_FAILED));
        QVERIFY2(logged(text), qPrintable(g_log.join('\n')));
        for (const QString &level : {QString("Low"), QString("High"), QString("without")})
            if (!text.contains(level))
                QVERIFY2(!logged(level + " Authentication failed") && !logged("Association " + level),
                         qPrintable(g_log.join('\n')));
    }

    void authentication_follows_client_data()
    {
        QTest::addColumn<uint>("client");
        QTest::addColumn<int>("authentication");
        QTest::newRow("16") << 16u << 0;
        QTest::newRow("32") << 32u << 1;
        QTest::newRow("48") << 48u << 2;
        QTest::newRow("other") << 17u << 0;
    }

    void authentication_follows_client()
    {
        QFETCH(uint, client);
        QFETCH(int, authentication);
        relay->mute = true;
        ctrl->slot_connect(client, QByteArray("x"));
        QCOMPARE(int(ctrl->client()->settings().authentication), authentication);
        QCOMPARE(ctrl->client()->settings().clientAddress, client);
    }

    void server_address_data()
    {
        QTest::addColumn<int>("physical");
        QTest::addColumn<uint>("server");
        QTest::newRow("17") << 17 << 145u;
        QTest::newRow("200") << 200 << 16584u;
    }

    void server_address()
    {
        QFETCH(int, physical);
        QFETCH(uint, server);
        relay->mute = true;
        ctrl->set_physical_address(physical);
        ctrl->slot_connect(16, QByteArray());
        QCOMPARE(ctrl->client()->settings().serverAddress.value, server);
    }

    void passwords_never_logged()
    {
        relay->mute = true;
        ctrl->set_tmr_wait_answer_interval(20);
        ctrl->set_physical_address(int(sim->config().physicalAddress));
        // The SNRM goes unanswered by the muted meter; then the meter answers it and the AARQ is repeated.
        ctrl->slot_connect(32, LowPassword);
        QCOMPARE(relay->sent.size(), 1);
        relay->mute = false;
        const cosem::Bytes ua = sim->receive(bytes(relay->sent.last()));
        relay->mute = true;
        ctrl->data_from_meter_ready(qbytes(ua));
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QVERIFY(none.wait(20000));
        QVERIFY(logged("Repeat request: <masked"));
        const QString hexPassword = QString::fromLatin1(LowPassword.toHex(' ').toUpper());
        for (const QString &line : g_log)
            QVERIFY2(!line.contains(hexPassword) && !line.contains(QString::fromLatin1(LowPassword)), qPrintable(line));
    }

    // ---- answer timer and keep-alive ----

    void unanswered_frame_is_sent_three_times()
    {
        relay->mute = true;
        const int period = 60;
        ctrl->set_tmr_wait_answer_interval(period);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QElapsedTimer elapsed;
        elapsed.start();
        // Three waits of the answer time given, each of them: the report before a timer of three rounds.
        EndsWithin round(3 * period, 3.0, [&none] { return none.count() > 0; });
        ctrl->slot_connect(16, QByteArray());
        QVERIFY2(round.wait(), qPrintable(round.report()));
        QVERIFY(elapsed.elapsed() >= 3 * period - 5);
        QVERIFY(outlast_timer(2 * period)); // a fourth copy or a second report would have come by now
        QCOMPARE(none.count(), 1);
        QCOMPARE(relay->sent.size(), 3);
        QCOMPARE(relay->sent.at(1), relay->sent.at(0));
        QCOMPARE(relay->sent.at(2), relay->sent.at(0));
        QVERIFY(relay->sentAt.at(1) - relay->sentAt.at(0) >= period - 5);
        QVERIFY(relay->sentAt.at(2) - relay->sentAt.at(1) >= period - 5);
    }

    void rejected_or_incomplete_answer_keeps_the_request_alive_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::newRow("REJ") << true;
        QTest::newRow("incomplete") << false;
    }

    void rejected_or_incomplete_answer_keeps_the_request_alive()
    {
        QFETCH(bool, rejected);
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(60);
        if (rejected) {
            // REJ to the first send: the request is sent again and answered.
            sim->injectFault(metersim::FaultKind::AnswerRej);
            const int sentBefore = relay->sent.size();
            QVERIFY(read(meter_serial_number).isValid());
            QCOMPARE(relay->sent.size() - sentBefore, 2);
            return;
        }
        // Half a frame and nothing more: the request is resent and finally reported as unanswered.
        relay->mute = true;
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        const int before = relay->sent.size();
        // Three copies, each given its answer time: half an answer does not keep the request waiting longer.
        EndsWithin round(3 * 60, 3.0, [&none] { return none.count() > 0; });
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        const cosem::Bytes answer = sim->receive(bytes(relay->sent.last()));
        ctrl->data_from_meter_ready(qbytes(answer).left(int(answer.size() / 2)));
        QVERIFY2(round.wait(), qPrintable(round.report()));
        QCOMPARE(relay->sent.size() - before, 3);
    }

    void frame_in_two_halves()
    {
        QVERIFY(associate(16, QByteArray()));
        relay->splitAnswers = true;
        QVERIFY(read(meter_type).isValid());
    }

    void keep_alive()
    {
        QVERIFY(associate(16, QByteArray()));
        // Each keep-alive is answered long before the next tick, however busy the machine.
        const int period = 500;
        ctrl->set_keep_alive_interval(period);
        QSignalSpy lost(ctrl.get(), &GuruxController::no_keep_alive);
        sim->clearRequests();
        ctrl->start_keep_alive();
        ctrl->set_keep_alive_interval(5000); // no effect while running
        QCOMPARE(ctrl->keep_alive_interval(), period);
        const auto keep_alives = [this] {
            int n = 0;
            for (const auto &r : sim->requests())
                if (r.kind == metersim::RequestKind::Get && r.target.classId == 15 && r.target.index == 1)
                    ++n;
            return n;
        };
        // A keep-alive at every tick: three before a timer of four and a half periods.
        EndsWithin three_ticks(3 * period, 1.5, [&keep_alives] { return keep_alives() >= 3; });
        QVERIFY2(three_ticks.wait(), qPrintable(three_ticks.report()));
        QCOMPARE(lost.count(), 0);
        // The meter stops answering: the next tick sends a keep-alive, the one after finds it unanswered.
        relay->mute = true;
        EndsWithin found_unanswered(2 * period, 2.0, [&lost] { return lost.count() > 0; });
        QVERIFY2(found_unanswered.wait(), qPrintable(found_unanswered.report()));
        QCOMPARE(lost.count(), 1);
        QVERIFY(!ctrl->is_keep_alive_active());
    }

    // ---- request table and object list ----

    void every_request_finds_its_object()
    {
        relay->mute = true;
        ctrl->slot_connect(16, QByteArray());
        const cosem::ObjectList &objects = ctrl->client()->objects();
        QCOMPARE(objects.size(), size_t(97));
        for (const auto &row : umapRequests) {
            const cosem::CosemObject *o = objects.findByLn(uint16_t(row.second.object_type), row.second.logical_name);
            QVERIFY2(o, qPrintable(QString("request %1 %2").arg(int(row.first)).arg(row.second.logical_name.c_str())));
        }
        // 0.0.96.1.3.255 is registered twice; the first registration is the one found.
        QCOMPARE(objects.findByLn(1, std::string("0.0.96.1.3.255")), objects.at(4));
        QVERIFY(!objects.findByLn(1, std::string("0.0.1.0.0.255")));
    }

    void request_rows_data()
    {
        // Rows typed from the registry's description: request id, class, logical name, attribute.
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("cls");
        QTest::addColumn<QString>("ln");
        QTest::addColumn<int>("attr");
        QTest::newRow("clock time") << 7 << 8 << "0.0.1.0.0.255" << 2;
        QTest::newRow("time zone") << 64 << 8 << "0.0.1.0.0.255" << 3;
        QTest::newRow("summer time") << 8 << 8 << "0.0.1.0.0.255" << 8;
        QTest::newRow("low secret") << 141 << 15 << "0.0.40.0.2.255" << 7;
        QTest::newRow("device address") << 47 << 23 << "0.1.22.0.0.255" << 9;
        QTest::newRow("relay mode") << 80 << 70 << "0.0.96.3.10.255" << 4;
        QTest::newRow("hour profile capture") << 174 << 7 << "1.0.99.1.0.255" << 3;
        QTest::newRow("system title") << 266 << 64 << "0.0.43.0.2.255" << 5;
        QTest::newRow("vendor 151") << 151 << 1 << "0.0.96.1.254.255" << 2;
        QTest::newRow("quality journal") << 248 << 7 << "0.0.99.98.15.255" << 2;
        QTest::newRow("calendar activation") << 162 << 20 << "0.0.13.0.0.255" << 10;
    }

    void request_rows()
    {
        QFETCH(int, id);
        QFETCH(int, cls);
        QFETCH(QString, ln);
        QFETCH(int, attr);
        const auto it = umapRequests.find(Info_Requesting_Data(id));
        QVERIFY(it != umapRequests.end());
        QCOMPARE(int(it->second.object_type), cls);
        QCOMPARE(QString::fromStdString(it->second.logical_name), ln);
        QCOMPARE(it->second.attribute, attr);
    }

    // ---- reads ----

    void register_scaled_after_its_scaler()
    {
        QVERIFY(associate(16, QByteArray()));
        // Voltage threshold of a power cut: 1150 with scaler -1.
        QCOMPARE(read(Info_Requesting_Data(270)), QVariant(int(1150)));
        const QVariant factor = read(Info_Requesting_Data(271));
        QCOMPARE(factor.userType(), int(QMetaType::Double));
        QCOMPARE(factor.toDouble(), 0.1);
        const QVariant scaled = read(Info_Requesting_Data(270));
        QCOMPARE(scaled.userType(), int(QMetaType::Double));
        QCOMPARE(scaled.toDouble(), 115.0);
    }

    void typed_answers()
    {
        QVERIFY(associate(16, QByteArray()));
        const QVariant time = read(meter_system_time);
        QCOMPARE(time.userType(), int(QMetaType::QByteArray));
        QCOMPARE(time.toByteArray().size(), 12);
        QCOMPARE(read(meter_summer_time_enabled).userType(), int(QMetaType::Bool));
        QCOMPARE(read(Info_Requesting_Data(64)).userType(), int(QMetaType::Int));
    }

    void missing_spodes_version_gives_minus_one()
    {
        sim->removeObject("0.0.96.1.6.255");
        QVERIFY(associate(16, QByteArray()));
        QCOMPARE(read(spodes_version), QVariant(int(-1)));
    }

    void undefined_object_reports_error()
    {
        sim->removeObject("0.0.96.1.4.255");
        QVERIFY(associate(16, QByteArray()));
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        ctrl->request_object(date_of_manufacture, REQUEST_READ, QVariant(), 0);
        QVERIFY(errors.wait(20000));
        QCOMPARE(errors.at(0).at(0).value<std::string>(), std::string("0.0.96.1.4.255"));
        QCOMPARE(int(errors.at(0).at(1).value<DLMS_ERROR_CODE>()), 4);
    }

    void unbuildable_requests_are_reported_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("id without a row") << 27 << 0 << QVariant() << int(cosem::InvalidParameter);
        QTest::newRow("profile without keys")
            << 172 << 0 << QVariant(QVariantMap{{"x", 1}}) << int(cosem::InvalidParameter);
        QVariantMap shortKek{{"kek_for_encrypt", "0011"}, {"block_cipher_key", "000102030405060708090A0B0C0D0E0F"}};
        QTest::newRow("key transfer, short KEK") << 267 << 2 << QVariant(shortKek) << int(cosem::InvalidParameter);
    }

    void unbuildable_requests_are_reported()
    {
        QFETCH(int, id);
        QFETCH(int, type);
        QFETCH(QVariant, value);
        QFETCH(int, code);
        QVERIFY(associate(16, QByteArray()));
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        const int before = relay->sent.size();
        ctrl->request_object(Info_Requesting_Data(id), Request_Types(type), value, 2);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(int(errors.at(0).at(1).value<DLMS_ERROR_CODE>()), code);
        QCOMPARE(relay->sent.size(), before);
    }

    void profile_reads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("by range") << "range";
        QTest::newRow("by entry") << "entry";
        QTest::newRow("whole") << "whole";
    }

    void profile_reads()
    {
        QFETCH(QString, kind);
        const size_t rows = 3000;
        const int64_t last = sim->clock() - sim->clock() % 1800;
        std::vector<std::vector<cosem::Value>> table;
        for (size_t i = 0; i < rows; ++i) {
            const int64_t t = last - int64_t(rows - 1 - i) * 1800;
            table.push_back({metersim::clockValue(t, 180), cosem::Value::uint32(uint32_t(i)),
                             cosem::Value::uint32(uint32_t(i * 2)), cosem::Value::uint32(0),
                             cosem::Value::uint32(uint32_t(i % 7))});
        }
        QVERIFY(sim->setProfileRows("1.0.99.1.0.255", table));
        QVERIFY(associate(16, QByteArray()));

        const QVariant capture = read(Info_Requesting_Data(174));
        QCOMPARE(capture.toList().size(), 5);
        QCOMPARE(capture.toList().at(0).toString(), QString("0.0.1.0.0.255"));

        QVariant request;
        if (kind == "range")
            request = QVariantMap{{"from", qlonglong(last - int64_t(rows - 1) * 1800)}, {"to", qlonglong(last)}};
        else if (kind == "entry")
            request = QVariantMap{{"from_row_index", 1}, {"count_rows", int(rows)}};
        QSignalSpy parts(ctrl.get(), &GuruxController::part_frame_recieved);
        sim->clearRequests();
        const QList<QVariant> result = read(Info_Requesting_Data(172), request).toList();
        QCOMPARE(result.size(), int(rows));
        QVERIFY(parts.count() > 10);
        bool blocks = false;
        for (const auto &r : sim->requests())
            blocks = blocks || r.kind == metersim::RequestKind::GetNext;
        QVERIFY(blocks);
        for (int i = 0; i < result.size(); ++i) {
            const QList<QVariant> row = result.at(i).toList();
            QCOMPARE(row.size(), 5);
            const QByteArray stamp = row.at(0).toByteArray();
            QCOMPARE(stamp.size(), 12);
            const cosem::DateTime expected = cosem::DateTime::fromUnixUtc(last - int64_t(rows - 1 - size_t(i)) * 1800);
            QCOMPARE((uint8_t(stamp[0]) << 8) | uint8_t(stamp[1]), int(expected.year));
            QCOMPARE(uint8_t(stamp[2]), expected.month);
            QCOMPARE(uint8_t(stamp[3]), expected.day);
            QCOMPARE(uint8_t(stamp[4]), uint8_t(0xFF));
            QCOMPARE(uint8_t(stamp[5]), expected.hour);
            QCOMPARE(uint8_t(stamp[6]), expected.minute);
            QCOMPARE(uint8_t(stamp[9]), uint8_t(0));
            QCOMPARE(uint8_t(stamp[10]), uint8_t(180));
            QCOMPARE(row.at(1), QVariant(i));
        }
    }

    // "Стоп" during a block read: no block is asked after the one that came, whether the blocks arrive whole or
    // each in two pieces.
    void stop_reading_ends_block_read_data()
    {
        QTest::addColumn<bool>("in_pieces");
        QTest::newRow("blocks arrive whole") << false;
        QTest::newRow("blocks arrive in two pieces") << true;
    }
    void stop_reading_ends_block_read()
    {
        QFETCH(bool, in_pieces);
        sim->setLoadProfileRows(3000);
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(Info_Requesting_Data(174)).isValid());
        relay->splitAnswers = in_pieces;
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy parts(ctrl.get(), &GuruxController::part_frame_recieved);
        connect(ctrl.get(), &GuruxController::part_frame_recieved, ctrl.get(), &GuruxController::stop_reading);
        sim->clearRequests();
        ctrl->request_object(Info_Requesting_Data(172), REQUEST_READ, QVariant(), 0);
        QTRY_VERIFY(ctrl->is_keep_alive_active());
        QVERIFY(read_after_the_rest(&data));
        QCOMPARE(data.count(), 0);
        int nexts = 0;
        for (const auto &r : sim->requests())
            nexts += r.kind == metersim::RequestKind::GetNext;
        QCOMPARE(nexts, 0);
        QVERIFY(logged("Reading stopped"));
    }

    // ---- writes, methods, vendor commands ----

    void write_and_method_acknowledged()
    {
        QVERIFY(associate(32, LowPassword));
        QSignalSpy done(ctrl.get(), &GuruxController::set_request_done);
        ctrl->request_object(meter_summer_time_enabled, REQUEST_WRITE, QVariant(true), 0);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.at(0).at(0).toBool(), true);
        cosem::Value stored;
        QVERIFY(sim->value(8, "0.0.1.0.0.255", 8, stored));
        QCOMPARE(stored, cosem::Value::boolean(true));
    }

    void vendor_command_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("short") << QByteArray::fromHex("EF02") << QByteArray::fromHex("EF020001");
        QTest::newRow("empty answer") << QByteArray::fromHex("EF03") << QByteArray();
        QTest::newRow("two frames") << QByteArray(200, char(0x5A)) << QByteArray::fromHex("5A00");
    }

    void vendor_command()
    {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, answer);
        QVERIFY(associate(32, LowPassword));
        sim->setVendorAnswer(bytes(command), bytes(answer));
        sim->clearRequests();
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy empty(ctrl.get(), &GuruxController::signal_tervo5_from_device_empty_arr);
        const int before = relay->sent.size();
        ctrl->slot_tervo5_to_device(disable_near_connection, command);
        QTRY_VERIFY(!data.isEmpty() || !empty.isEmpty());
        if (answer.isEmpty()) {
            QCOMPARE(empty.count(), 1);
            QCOMPARE(data.count(), 0);
        } else {
            QCOMPARE(data.count(), 1);
            QCOMPARE(data.at(0).at(0).userType(), int(QMetaType::QByteArray));
            QCOMPARE(data.at(0).at(0).toByteArray(), answer);
        }
        bool seen = false;
        for (const auto &r : sim->requests())
            if (r.kind == metersim::RequestKind::Vendor) {
                seen = true;
                QCOMPARE(qbytes(r.command), command);
                QCOMPARE(cosem::obisToString(r.target.ln), std::string("0.0.96.1.254.255"));
                QCOMPARE(int(r.target.index), 2);
            }
        QVERIFY(seen);
        if (command.size() > 100)
            QVERIFY(relay->sent.size() - before >= 2);
    }

    void vendor_command_without_bytes_sends_nothing()
    {
        QVERIFY(associate(32, LowPassword));
        const int before = relay->sent.size();
        ctrl->slot_tervo5_to_device(request_tervo5, QVariant());
        QVERIFY(read_after_the_rest());
        QCOMPARE(relay->sent.size(), before);
    }

    void key_transfer_sends_wrapped_keys()
    {
        QVERIFY(associate(48, HighPassword));
        const cosem::Bytes kek{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
        const cosem::Bytes key{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                               0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
        cosem::Value parameter;
        bool called = false;
        sim->setMethodHandler(64, "0.0.43.0.2.255", 2, [&](const cosem::Value *p, cosem::Value &) {
            called = true;
            if (p)
                parameter = *p;
            return uint8_t(0);
        });
        QSignalSpy done(ctrl.get(), &GuruxController::method_request_done);
        const QVariantMap keys{{"kek_for_encrypt", QString::fromStdString(cosem::toHex(kek))},
                               {"kek", ""},
                               {"block_cipher_key", QString::fromStdString(cosem::toHex(key))}};
        ctrl->request_object(write_block_cipher_key, REQUEST_METHOD, keys, 2);
        QVERIFY(done.wait(20000));
        QVERIFY(called);
        cosem::Bytes wrapped;
        QCOMPARE(cosem::aesKeyWrap(kek, key, wrapped), int(cosem::Ok));
        QCOMPARE(parameter.type(), cosem::DataType::Array);
        QCOMPARE(parameter.items().size(), size_t(1));
        const cosem::Value &entry = parameter.items().at(0);
        QCOMPARE(entry.items().at(0).toInt64(), int64_t(0)); // unicast encryption key
        QCOMPARE(entry.items().at(1).bytes(), wrapped);
        for (const QString &line : g_log)
            QVERIFY(!line.contains(QString::fromStdString(cosem::toHex(key))));
    }

    void unanswered_vendor_command_does_not_take_the_next_set_answer()
    {
        QVERIFY(associate(32, LowPassword));
        // The meter takes the command but its answer is lost; the write waits for the command's resend and its
        // answer.
        ctrl->set_tmr_wait_answer_interval(100);
        sim->injectFault(metersim::FaultKind::DropAnswer);
        QSignalSpy done(ctrl.get(), &GuruxController::set_request_done);
        QSignalSpy empty(ctrl.get(), &GuruxController::signal_tervo5_from_device_empty_arr);
        ctrl->slot_tervo5_to_device(request_tervo5, QByteArray::fromHex("EF05"));
        ctrl->request_object(meter_summer_time_enabled, REQUEST_WRITE, QVariant(true), 0);
        QVERIFY(done.wait(20000));
        QVERIFY(read_after_the_rest());
        // The command got its own (empty) answer, once; the write's acknowledgement was not taken for it.
        QCOMPARE(empty.count(), 1);
        QCOMPARE(done.count(), 1);
    }

    void multi_frame_write_acknowledged_after_last_frame()
    {
        QVERIFY(associate(32, LowPassword));
        QSignalSpy done(ctrl.get(), &GuruxController::set_request_done);
        const int before = relay->sent.size();
        // A calendar name long enough for two frames.
        ctrl->request_object(Info_Requesting_Data(158), REQUEST_WRITE, QByteArray(180, 'N'), 0);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.count(), 1);
        QVERIFY(relay->sent.size() - before >= 2);
        cosem::Value stored;
        QVERIFY(sim->value(20, "0.0.13.0.0.255", 6, stored));
        QCOMPARE(stored.bytes().size(), size_t(180));
    }

    // ---- a new association starts clean ----

    // ---- a strict meter ----

    void information_field_offered_by_the_ua()
    {
        // The high-level AARQ, the reply to the challenge and a 300-byte write in segments of at most 64 bytes.
        sim->config().maxInfoReceive = 64;
        QVERIFY(associate(48, HighPassword));
        QSignalSpy done(ctrl.get(), &GuruxController::set_request_done);
        ctrl->request_object(Info_Requesting_Data(158), REQUEST_WRITE, QByteArray(300, 'N'), 0);
        QVERIFY(done.wait(20000));
        cosem::Value stored;
        QVERIFY(sim->value(20, "0.0.13.0.0.255", 6, stored));
        QCOMPARE(stored.bytes().size(), size_t(300));
        // A read by range: its request, too, is longer than 64 bytes.
        QVERIFY(read(Info_Requesting_Data(174)).isValid());
        const int64_t last = sim->clock() - sim->clock() % 1800;
        const QVariant range = QVariantMap{{"from", qlonglong(last - 9 * 1800)}, {"to", qlonglong(last)}};
        QCOMPARE(read(Info_Requesting_Data(172), range).toList().size(), 10);
        QVERIFY(sim->receivedFrames().size() > 8);
        size_t segmented = 0;
        for (const metersim::FrameRecord &f : sim->receivedFrames()) {
            QVERIFY2(f.infoLength <= 64, qPrintable(QString::number(f.infoLength)));
            segmented += f.segmented;
        }
        QVERIFY(segmented >= 6);
    }

    // "All records" is the buffer attribute without an access selector: every row, whether the meter numbers its
    // entries from 1 or from 0.
    void all_records_are_the_whole_buffer_data()
    {
        QTest::addColumn<bool>("from_zero");
        QTest::newRow("entries from 1") << false;
        QTest::newRow("entries from 0") << true;
    }

    void all_records_are_the_whole_buffer()
    {
        QFETCH(bool, from_zero);
        sim->config().entriesFromZero = from_zero;
        sim->setLoadProfileRows(200);
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(Info_Requesting_Data(174)).isValid());
        sim->clearRequests();
        const QList<QVariant> rows = read(Info_Requesting_Data(172)).toList();
        QCOMPARE(rows.size(), 200);
        QVERIFY(!sim->requests().empty());
        const metersim::RequestRecord &get = sim->requests().front();
        QCOMPARE(get.kind, metersim::RequestKind::Get);
        QCOMPARE(int(get.target.index), 2);
        QVERIFY(!get.access.present);
    }

    // "All records", with or without selective access granted in the AARE: attribute 2 is read without an access
    // selector and the meter's whole buffer comes back.
    void all_records_follow_selective_access_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("selective access granted") << true;
        QTest::newRow("no selective access") << false;
    }

    void all_records_follow_selective_access()
    {
        QFETCH(bool, granted);
        sim->setLoadProfileRows(200);
        if (!granted)
            sim->config().clientConformance[16] =
                cosem::apdu::DefaultConformance & ~uint32_t(cosem::apdu::ConformanceSelectiveAccess);
        QVERIFY(associate(16, QByteArray()));
        QCOMPARE(bool(ctrl->client()->negotiatedConformance() & cosem::apdu::ConformanceSelectiveAccess), granted);
        QVERIFY(read(Info_Requesting_Data(174)).isValid());
        for (int round = 0; round < 2; ++round) {
            sim->clearRequests();
            const QList<QVariant> rows = read(Info_Requesting_Data(172)).toList();
            // The second read delivers its own rows only.
            QCOMPARE(rows.size(), 200);
            QVERIFY(!sim->requests().empty());
            const metersim::RequestRecord &get = sim->requests().front();
            QCOMPARE(get.kind, metersim::RequestKind::Get);
            QVERIFY(!get.access.present);
            QCOMPARE(int(get.target.index), 2);
            for (const metersim::RequestRecord &r : sim->requests())
                QCOMPARE(r.result, 0);
        }
        // A read by entries still needs selective access.
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        const QVariant entries = QVariantMap{{"from_row_index", 5}, {"count_rows", 3}};
        const QList<QVariant> some = read(Info_Requesting_Data(172), entries).toList();
        QCOMPARE(some.size(), granted ? 3 : 0);
        QCOMPARE(errors.count(), granted ? 0 : 1);
    }

    void service_not_granted_is_refused_locally()
    {
        // Client 16 is granted get and set only, and may write.
        sim->config().clients[16].mayWrite = true;
        sim->config().clientConformance[16] = cosem::apdu::ConformanceGet | cosem::apdu::ConformanceSet;
        QVERIFY(associate(16, QByteArray()));
        sim->clearRequests();
        const int before = relay->sent.size();
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QSignalSpy done(ctrl.get(), &GuruxController::method_request_done);
        QVERIFY(errors.isValid() && done.isValid());
        ctrl->request_object(relay_control_mode, REQUEST_METHOD, QVariant(), 1);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(int(errors.at(0).at(1).value<DLMS_ERROR_CODE>()), int(cosem::ActionNotGranted));
        QCOMPARE(errors.at(0).at(2).value<std::string>(), cosem::errorText(cosem::ActionNotGranted));
        QCOMPARE(relay->sent.size(), before);
        QVERIFY(sim->receivedFrames().empty());
        QVERIFY(sim->requests().empty());
        QCOMPARE(done.count(), 0);
        // A set still goes out.
        QSignalSpy set(ctrl.get(), &GuruxController::set_request_done);
        ctrl->request_object(meter_summer_time_enabled, REQUEST_WRITE, QVariant(true), 0);
        QVERIFY(set.wait(20000));
    }

    void exception_response_reports_its_codes()
    {
        QVERIFY(associate(16, QByteArray()));
        relay->mute = true;
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QVERIFY(errors.isValid());
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        // The meter refuses the get with an exception-response, in sequence with the request.
        cosem::HdlcFrame request;
        QCOMPARE(parse_last_sent(request), int(cosem::Ok));
        cosem::HdlcStation meter = meter_in_step_with(request);
        meter.acceptInformation(request);
        const cosem::Bytes refusal = meter.informationFrames(cosem::Bytes{0xD8, 0x01, 0x02}).front();
        ctrl->data_from_meter_ready(qbytes(refusal));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(int(errors.at(0).at(1).value<DLMS_ERROR_CODE>()), int(cosem::ExceptionResponse));
        QCOMPARE(QString::fromStdString(errors.at(0).at(2).value<std::string>()),
                 QString("Exception response: state error 1 (service not allowed), service error 2 (service not "
                         "supported)"));
    }

    void late_answer_and_its_repeat()
    {
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(100);
        // The answer to the type comes only with the resend, followed by the answer to the resend.
        sim->injectFault(metersim::FaultKind::AnswerLate);
        const QVariant type = read(meter_type);
        QVERIFY(type.isValid());
        // The repeated answer is still on its way when the serial number is asked for: it is dropped, and the
        // serial number gets its own answer.
        cosem::Value serial;
        QVERIFY(sim->value(1, "0.0.96.1.0.255", 2, serial));
        const QVariant number = read(meter_serial_number);
        QCOMPARE(number.toString().toUpper(), QString::fromStdString(cosem::toHex(serial.bytes())));
        QVERIFY(number != type);
        QVERIFY(logged("Repeated frame dropped"));
    }

    void meter_that_stays_late_gives_no_answer()
    {
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(60);
        const int late_ms = 1500;
        relay->delayMs = late_ms; // every answer comes after the third time-out, however slowly the machine runs
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QVERIFY(none.isValid() && data.isValid() && errors.isValid());
        EndsWithin round(3 * 60, 3.0, [&none] { return none.count() > 0; });
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        QVERIFY2(round.wait(), qPrintable(round.report()));
        // The three late copies arrive and answer nobody: they were sent before this wait began.
        QVERIFY(outlast_timer(late_ms));
        QCOMPARE(none.count(), 1);
        QCOMPARE(data.count(), 0);
        QCOMPARE(errors.count(), 0);
        QVERIFY(logged("Late answer to a request given up: dropped"));
    }

    // Answers that do not answer the request on the wire: another service, an N(R) that acknowledges an older
    // I-frame (a copy of an earlier answer the meter sent under a new N(S)), and the same frame delivered twice by
    // the link. Each is dropped with a debug line, counts in the link's sequence where it is new, and the meter's
    // own answer that follows is taken.
    void stale_answers_are_dropped_while_the_link_goes_on_data()
    {
        QTest::addColumn<QString>("stale");
        QTest::addColumn<QString>("line");
        QTest::newRow("another service") << "service" << "Answer to an earlier request dropped";
        QTest::newRow("N(R) of an older I-frame") << "nr" << "Answer to an earlier request dropped";
        QTest::newRow("the same frame twice") << "twice" << "Repeated frame dropped";
    }
    void stale_answers_are_dropped_while_the_link_goes_on()
    {
        QFETCH(QString, stale);
        QFETCH(QString, line);
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(meter_serial_number).isValid());
        relay->mute = true;
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        cosem::HdlcFrame request;
        QCOMPARE(parse_last_sent(request), int(cosem::Ok));
        cosem::GetRequestData get;
        QCOMPARE(cosem::parseGetRequest(cosem::Bytes(request.info.begin() + 3, request.info.end()), get),
                 int(cosem::Ok));
        cosem::HdlcStation meter = meter_in_step_with(request);
        const cosem::Value type = cosem::Value::octetString(cosem::Bytes{'K', '-', '3'});
        const cosem::Value other = cosem::Value::octetString(cosem::Bytes{'1', '2', '3'});
        cosem::Bytes first;
        if (stale == "nr") {
            // Acknowledges the I-frame before the read (the serial number's request).
            first = meter.informationFrames(cosem::encodeGetResponseNormal(other, get.invokeId)).front();
            meter.acceptInformation(request);
        } else {
            meter.acceptInformation(request);
            if (stale == "service")
                first = meter.informationFrames(cosem::encodeActionResponse(cosem::ActionResponseData())).front();
        }
        cosem::Bytes answer = meter.informationFrames(cosem::encodeGetResponseNormal(type, get.invokeId)).front();
        if (stale == "twice")
            first = answer;
        ctrl->data_from_meter_ready(qbytes(first));
        QCOMPARE(data.count() + errors.count(), stale == "twice" ? 1 : 0);
        QVERIFY(logged(line) || stale == "twice");
        ctrl->data_from_meter_ready(qbytes(answer));
        QVERIFY(logged(line));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(data.count(), 1);
        QCOMPARE(data.at(0).at(0).toString(), QString("4B 2D 33"));
    }

    // A read answered only after the client gave it up: the late copies arrive while the next request is on the
    // wire and are dropped; the next request gets its own answer.
    void late_answer_after_the_give_up_is_not_the_next_ones()
    {
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(60);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        relay->hold = true;
        EndsWithin round(3 * 60, 3.0, [&none] { return none.count() > 0; });
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QVERIFY2(round.wait(), qPrintable(round.report()));
        ctrl->set_tmr_wait_answer_interval(5000);
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        QCOMPARE(relay->held.size(), 4); // the serial number's answer to each of its three copies, the type's
        relay->hold = false;
        relay->release();
        QVERIFY(data.wait(20000));
        QVERIFY(read_after_the_rest(&data));
        QCOMPARE(data.count(), 1);
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(data.at(0).at(0).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
        QVERIFY(logged("Answer to an earlier request dropped") || logged("Late answer to a request given up"));
    }

    // A page's request that arrives while the keep-alive's get is on the wire waits for its answer, which never
    // reaches the page; the page's request then gets its own answer.
    void keep_alive_on_the_wire_holds_the_next_request()
    {
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_keep_alive_interval(30);
        relay->hold = true;
        ctrl->start_keep_alive();
        QTRY_COMPARE(relay->held.size(), 1);
        const int sent = relay->sent.size();
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        ctrl->stop_keep_alive(); // as a page does before its exchange
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        // A request put off to a later turn would have left by now.
        QVERIFY(run_queued_calls());
        QCOMPARE(relay->sent.size(), sent); // one request on the wire
        relay->hold = false;
        relay->release();
        QVERIFY(data.wait(20000));
        QVERIFY(read_after_the_rest(&data));
        QCOMPARE(relay->sent.size(), sent + 1);
        QCOMPARE(data.count(), 1);
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(data.at(0).at(0).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
    }

    // A page that gives its request up tells the client: the answer is dropped when it comes, and the next request
    // waits for it; the client says when the abandoned request is over.
    void abandoned_request_answer_is_dropped()
    {
        QVERIFY(associate(16, QByteArray()));
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy ended(ctrl.get(), &GuruxController::abandoned_request_ended);
        relay->hold = true;
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QTRY_COMPARE(relay->held.size(), 1);
        ctrl->abandon_request();
        const int sent = relay->sent.size();
        relay->hold = false;
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        QCOMPARE(relay->sent.size(), sent); // waits for the abandoned answer
        relay->release();
        QVERIFY(data.wait(20000));
        QVERIFY(read_after_the_rest(&data));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(data.count(), 1);
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(data.at(0).at(0).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
        QVERIFY(logged("Late answer to a request given up: dropped"));
    }

    // A request that arrives while a page's request is on the wire waits for it instead of replacing it. A page that
    // gives up then gives up the request on the wire: its answer is dropped, and the waiting request gets its own.
    void request_over_one_on_the_wire_waits_for_it()
    {
        QVERIFY(associate(16, QByteArray()));
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy ended(ctrl.get(), &GuruxController::abandoned_request_ended);
        relay->hold = true;
        const int sent = relay->sent.size();
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        QCOMPARE(relay->sent.size(), sent + 1); // one request on the wire
        ctrl->abandon_request();
        relay->hold = false;
        relay->release();
        QVERIFY(data.wait(20000));
        QVERIFY(read_after_the_rest(&data));
        QCOMPARE(relay->sent.size(), sent + 2);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(data.count(), 1);
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(data.at(0).at(0).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
    }

    // An abandoned request whose answer never comes is not sent again; after the rest of its answer time the waiting
    // request leaves and no missing answer is reported for it.
    void abandoned_request_without_answer_ends_after_its_answer_time()
    {
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(80);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QSignalSpy ended(ctrl.get(), &GuruxController::abandoned_request_ended);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        relay->hold = true;
        // The abandoned request ends with its one answer time, neither before it nor much after.
        EndsNotBefore not_before(80, 20, [&ended] { return ended.count() > 0; });
        EndsWithin within(80, 3.0, [&ended] { return ended.count() > 0; });
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        ctrl->abandon_request();
        const int sent = relay->sent.size();
        relay->hold = false;
        relay->held.clear(); // the answer is lost on the line
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        QVERIFY2(not_before.wait(), qPrintable(not_before.report()));
        QVERIFY2(within.wait(), qPrintable(within.report()));
        QVERIFY(data.wait(20000));
        QCOMPARE(relay->sent.size(), sent + 1); // no resend of the abandoned read
        QCOMPARE(none.count(), 0);
        QVERIFY(logged("No answer to the abandoned request"));
    }

    // ---- every request ends, each caller gets its own answer ----

    // An RR or RNR of the meter that only acknowledges the read (a busy meter: taken, nothing to send yet) is no
    // answer: the read stays watched and ends with its own value, the answer lost or not.
    void rr_or_rnr_that_is_no_answer_keeps_the_request_watched_data()
    {
        QTest::addColumn<QString>("meter");
        QTest::addColumn<int>("sends");
        QTest::newRow("RR, then the answer lost") << "rr, lost" << 2;
        QTest::newRow("RR, then the answer after half the answer time") << "rr, half" << 1;
        QTest::newRow("RNR three times, then the answer") << "rnr" << 1;
    }

    void rr_or_rnr_that_is_no_answer_keeps_the_request_watched()
    {
        QFETCH(QString, meter);
        QFETCH(int, sends);
        constexpr int answer_ms = 300;
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(answer_ms);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        bool first = true;
        GuruxController *client = ctrl.get();
        Relay *line = relay.get();
        relay->shape = [&](const QByteArray &request, const QByteArray &answer) -> QList<QByteArray> {
            if (!first)
                return {answer};
            first = false;
            if (meter == "rr, lost")
                return {meter_frame(request, cosem::hdlc::RR)};
            if (meter == "rr, half") {
                QTimer::singleShot(answer_ms / 2, client, [line, answer] { line->inject(answer); });
                return {meter_frame(request, cosem::hdlc::RR)};
            }
            const QByteArray rnr = meter_frame(request, cosem::hdlc::RNR);
            for (int i = 0; i < 3; ++i)
                QTimer::singleShot(answer_ms * i / 4, client, [line, rnr] { line->inject(rnr); });
            QTimer::singleShot(answer_ms * 3 / 4, client, [line, answer] { line->inject(answer); });
            return {};
        };
        const int before = relay->sent.size();
        // Three answer times bound the read, whatever the meter sends meanwhile.
        EndsWithin bound(3 * answer_ms, 2.0, [&] { return !data.isEmpty() || !errors.isEmpty() || !none.isEmpty(); });
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0);
        QVERIFY2(bound.wait(), qPrintable(bound.report()));
        QCOMPARE(errors.count(), 0);
        QCOMPARE(none.count(), 0);
        QCOMPARE(data.count(), 1);
        cosem::Value serial;
        QVERIFY(sim->value(1, "0.0.96.1.0.255", 2, serial));
        QCOMPARE(data.at(0).at(0).toString().toUpper(), QString::fromStdString(cosem::toHex(serial.bytes())));
        QCOMPARE(relay->sent.size() - before, sends);
        relay->shape = nullptr;
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(read(meter_type).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
    }

    // A long answer given up half-joined (every copy of the client's RR for a further segment, or of its request
    // for the next block, lost on the line) leaves nothing behind: the next two reads get their own values.
    void half_joined_answer_given_up_leaves_nothing_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("in segments") << "segments" << 10;
        QTest::newRow("in blocks") << "blocks" << 60;
    }

    void half_joined_answer_given_up_leaves_nothing()
    {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(Info_Requesting_Data(174)).isValid()); // the captured columns
        ctrl->set_tmr_wait_answer_interval(150);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        relay->lose = [&](const QByteArray &request) {
            const cosem::HdlcFrame f = parsed_frame(request);
            if (answer == "blocks")
                return is_get_next(request);
            return f.type() == cosem::HdlcFrameType::RR;
        };
        // The first piece comes at once; the one lost after it is given up within three answer times.
        EndsWithin round(3 * 150, 3.0, [&none] { return none.count() > 0; });
        ctrl->request_object(Info_Requesting_Data(172), REQUEST_READ,
                             QVariantMap{{"from_row_index", 1}, {"count_rows", rows}}, 0);
        QVERIFY2(round.wait(), qPrintable(round.report()));
        QCOMPARE(data.count(), 0);
        relay->lose = nullptr;
        ctrl->set_tmr_wait_answer_interval(5000);
        cosem::Value type;
        cosem::Value serial;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QVERIFY(sim->value(1, "0.0.96.1.0.255", 2, serial));
        QCOMPARE(read(meter_type).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
        QCOMPARE(read(meter_serial_number).toString().toUpper(),
                 QString::fromStdString(cosem::toHex(serial.bytes())));
    }

    // One read given up costs that read only, whatever invoke ids the meter answers with: its own request's, always
    // the same one, or the previous request's; the read given up first or later, its answer never coming or late.
    void one_give_up_costs_one_read_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<int>("given_up");
        QTest::addColumn<bool>("late");
        for (const char *ids : {"echoed", "constant", "previous"})
            for (int given_up : {0, 7})
                for (bool late : {false, true})
                    QTest::addRow("%s ids, read %d given up, answer %s", ids, given_up + 1, late ? "late" : "never")
                        << ids << given_up << late;
    }

    void one_give_up_costs_one_read()
    {
        QFETCH(QString, ids);
        QFETCH(int, given_up);
        QFETCH(bool, late);
        constexpr int answer_ms = 150;
        QVERIFY(associate(16, QByteArray()));
        ctrl->set_tmr_wait_answer_interval(answer_ms);
        int previous_id = 0;
        int reads_sent = -1;
        int last_id = -1;
        QList<QByteArray> late_answers;
        relay->shape = [&](const QByteArray &request, const QByteArray &frame) -> QList<QByteArray> {
            const int id = request_invoke_id(request);
            if (id >= 0 && id != last_id) {
                previous_id = last_id < 0 ? id : last_id;
                last_id = id;
                ++reads_sent;
            }
            QByteArray shaped = frame;
            if (ids == "constant")
                shaped = with_invoke_id(frame, 1);
            else if (ids == "previous")
                shaped = with_invoke_id(frame, previous_id);
            if (reads_sent != given_up || id < 0) {
                // The answers to the read given up come late: in front of the answer to the next read.
                QList<QByteArray> frames = late_answers;
                late_answers.clear();
                return frames << shaped;
            }
            if (late)
                late_answers << shaped;
            return {};
        };
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        const QString expected = QString::fromStdString(cosem::toHex(type.bytes()));
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        QStringList failed;
        for (int i = 0; i < 20; ++i) {
            data.clear();
            errors.clear();
            none.clear();
            // Three answer times bound each read.
            EndsWithin bound(3 * answer_ms, 3.0,
                             [&] { return !data.isEmpty() || !errors.isEmpty() || !none.isEmpty(); });
            ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
            QVERIFY2(bound.wait(), qPrintable(bound.report()));
            if (data.isEmpty() || data.at(0).at(0).toString().toUpper() != expected)
                failed << QString::number(i + 1);
        }
        QCOMPARE(failed, QStringList{QString::number(given_up + 1)});
    }

    // Two callers: A's read on the wire, B's waiting behind it. A caller that stops gives up its own request only;
    // the other caller gets its own value.
    void a_caller_gives_up_its_own_request_only_data()
    {
        QTest::addColumn<QString>("stops");
        QTest::newRow("the waiting caller stops") << "waiting";
        QTest::newRow("the caller on the wire stops") << "on the wire";
    }

    void a_caller_gives_up_its_own_request_only()
    {
        QFETCH(QString, stops);
        QVERIFY(associate(16, QByteArray()));
        Caller a(*ctrl);
        Caller b(*ctrl);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QList<const QObject *> callers;
        QObject listener; // ends the connection with this test
        connect(ctrl.get(), &GuruxController::signal_answer_to, &listener,
                [&callers](const QObject *owner, const QVariant &) { callers << owner; });
        QSignalSpy ended(ctrl.get(), &GuruxController::abandoned_request_ended);
        relay->hold = true;
        a.read(meter_serial_number);
        b.read(meter_type);
        QTRY_COMPARE(relay->held.size(), 1); // A's read on the wire, B's waiting
        if (stops == "waiting")
            emit b.abandon();
        else
            emit a.abandon();
        relay->hold = false;
        relay->release();
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        cosem::Value serial;
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.0.255", 2, serial));
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        const QString kept = stops == "waiting" ? QString::fromStdString(cosem::toHex(serial.bytes()))
                                                : QString::fromStdString(cosem::toHex(type.bytes()));
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), 1, 10000);
        QCOMPARE(data.at(0).at(0).toString().toUpper(), kept);
        // The value names the caller that asked for it.
        QCOMPARE(callers.value(0), static_cast<const QObject *>(stops == "waiting" ? &a : &b));
        // The request given up never left, or its answer was dropped: the next read comes after it and is the only
        // other value.
        QCOMPARE(read(meter_type).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
        QCOMPARE(data.count(), 2);
        const auto gets = std::count_if(sim->requests().begin(), sim->requests().end(), [](const auto &r) {
            return r.kind == metersim::RequestKind::Get;
        });
        QCOMPARE(int(gets), stops == "waiting" ? 2 : 3);
    }

    // The link is lost, or a new association begins, while A's read is on the wire and B's waits behind it: each
    // caller hears the end of its own request (A's first: an error for its object, or, when A gave it up, the end of
    // the abandoned request; then B's), nothing of the old link leaves afterwards, and the next association's first
    // read gets its own value.
    void lost_link_ends_every_callers_request_data()
    {
        QTest::addColumn<bool>("a_gave_up");
        QTest::addColumn<bool>("reconnect");
        for (bool reconnect : {false, true}) {
            const char *end = reconnect ? "a new association" : "link lost";
            QTest::addRow("both requests outstanding, %s", end) << false << reconnect;
            QTest::addRow("the request on the wire given up, %s", end) << true << reconnect;
        }
    }

    void lost_link_ends_every_callers_request()
    {
        QFETCH(bool, a_gave_up);
        QFETCH(bool, reconnect);
        QVERIFY(associate(16, QByteArray()));
        Caller a(*ctrl);
        Caller b(*ctrl);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QSignalSpy ended(ctrl.get(), &GuruxController::abandoned_request_ended);
        relay->hold = true;
        a.read(meter_serial_number);
        b.read(meter_type);
        QTRY_COMPARE(relay->held.size(), 1); // A's read on the wire, B's waiting
        if (a_gave_up)
            emit a.abandon();
        const int sent = relay->sent.size();
        if (reconnect)
            ctrl->slot_connect(16, QByteArray()); // its SNRM is held with the rest of the old link's frames
        else
            ctrl->link_lost();
        QCOMPARE(ended.count(), a_gave_up ? 1 : 0);
        QStringList names;
        for (const QList<QVariant> &e : errors) {
            names << QString::fromStdString(e.at(0).value<std::string>());
            QCOMPARE(e.at(1).value<DLMS_ERROR_CODE>(), cosem::InvalidState);
        }
        const QStringList expected = a_gave_up ? QStringList{"0.0.96.1.1.255"}
                                               : QStringList{"0.0.96.1.0.255", "0.0.96.1.1.255"};
        QCOMPARE(names, expected);
        // B's request never leaves on the old link: nothing is sent after its end but the new association's SNRM.
        QCOMPARE(relay->sent.size(), sent + (reconnect ? 1 : 0));
        // The old link's answer never comes; the next association starts with nothing outstanding.
        relay->held.clear();
        relay->hold = false;
        QVERIFY(associate(16, QByteArray()));
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(read(meter_type).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
        QCOMPARE(data.count(), 1);
        QCOMPARE(errors.count(), expected.size());
        QCOMPARE(ended.count(), a_gave_up ? 1 : 0);
    }

    // The rule every frame keeps: whatever a meter or a bad line sends at any point of an exchange, the request
    // outstanding ends (its own value, an error or no answer, to its own caller) within its three answer times, and
    // the next request gets its own value.
    void every_request_ends_whatever_comes_data()
    {
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("frame");
        for (const char *point :
             {"idle", "request on the wire", "between segments", "between blocks", "second request waiting"})
            for (const char *frame : {"I of an earlier request", "RR", "RNR", "REJ", "UA", "DM", "FRMR", "UI",
                                      "unknown control", "partial frame", "nothing"})
                QTest::addRow("%s, %s", point, frame) << point << frame;
    }

    void every_request_ends_whatever_comes()
    {
        QFETCH(QString, point);
        QFETCH(QString, frame);
        constexpr int answer_ms = 100;
        QVERIFY(associate(16, QByteArray()));
        if (point.startsWith(QLatin1String("between")))
            QVERIFY(read(Info_Requesting_Data(174)).isValid()); // the captured columns
        ctrl->set_tmr_wait_answer_interval(answer_ms);
        cosem::Value serial;
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.0.255", 2, serial));
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        const QString own_serial = QString::fromStdString(cosem::toHex(serial.bytes()));
        const QString own_type = QString::fromStdString(cosem::toHex(type.bytes()));

        // What comes instead of the meter's frame to `request` (`answer`: that frame).
        const auto instead = [&frame](const QByteArray &request, const QByteArray &answer) -> QList<QByteArray> {
            const cosem::HdlcFrame r = parsed_frame(request);
            if (frame == "I of an earlier request") {
                cosem::HdlcFrame i = parsed_frame(answer);
                i.control = uint8_t((i.control & ~0xE0) | (r.type() == cosem::HdlcFrameType::I
                                                                ? r.sendSequence() << 5
                                                                : ((r.receiveSequence() + 7) & 7) << 5));
                i.segmented = false;
                i.info = {0xE6, 0xE7, 0x00};
                const cosem::Bytes apdu = cosem::encodeGetResponseNormal(cosem::Value::octetString({'1', '2', '3'}));
                i.info.insert(i.info.end(), apdu.begin(), apdu.end());
                return {encoded(i)};
            }
            if (frame == "partial frame")
                return {answer.left(answer.size() / 2)};
            if (frame == "nothing")
                return {};
            const uint8_t control = frame == "RR"    ? cosem::hdlc::RR
                                    : frame == "RNR" ? cosem::hdlc::RNR
                                    : frame == "REJ" ? cosem::hdlc::REJ
                                    : frame == "UA"  ? cosem::hdlc::UA
                                    : frame == "DM"  ? cosem::hdlc::DM
                                    : frame == "FRMR" ? uint8_t(0x87)
                                    : frame == "UI"   ? cosem::hdlc::UI
                                                      : uint8_t(0x2B);
            const cosem::Bytes info = frame == "UI" ? cosem::Bytes{0xE6, 0xE7, 0x00, 0x0F} : cosem::Bytes{};
            return {meter_frame(request, control, info)};
        };

        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        QSignalSpy errors(ctrl.get(), &GuruxController::error_request);
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        if (point == "idle") {
            relay->inject(instead(relay->sent.last(), relay->sent.last()).value(0));
        } else {
            // The meter's frame at the point is replaced once; its repeats come as the meter sends them.
            int answers = 0;
            const int replaced = point == "between segments" ? 2 : 1;
            bool done = false;
            relay->shape = [&](const QByteArray &request, const QByteArray &answer) -> QList<QByteArray> {
                if (done)
                    return {answer};
                if (point == "between blocks" ? !is_get_next(request) : ++answers != replaced)
                    return {answer};
                done = true;
                return instead(request, answer);
            };
            Caller a(*ctrl);
            Caller b(*ctrl);
            // Three answer times bound the request, whatever came.
            EndsWithin bound(3 * answer_ms, 3.0,
                             [&] { return !data.isEmpty() || !errors.isEmpty() || !none.isEmpty(); });
            if (point.startsWith(QLatin1String("between")))
                a.read(Info_Requesting_Data(172), 60);
            else
                a.read(meter_serial_number);
            if (point == "second request waiting")
                b.read(meter_type);
            QVERIFY2(bound.wait(), qPrintable(bound.report()));
            if (!data.isEmpty() && !point.startsWith(QLatin1String("between")))
                QCOMPARE(data.at(0).at(0).toString().toUpper(), own_serial);
            if (!data.isEmpty() && point.startsWith(QLatin1String("between")))
                QCOMPARE(data.at(0).at(0).toList().size(), 60);
            if (point == "second request waiting") {
                // The waiting caller gets its own value after that, within three answer times of its own.
                EndsWithin second(3 * answer_ms, 3.0, [&] { return data.size() + errors.size() + none.size() >= 2; });
                QVERIFY2(second.wait(), qPrintable(second.report()));
                QCOMPARE(data.last().at(0).toString().toUpper(), own_type);
            }
            relay->shape = nullptr;
        }
        ctrl->set_tmr_wait_answer_interval(5000);
        data.clear();
        QCOMPARE(read(meter_type).toString().toUpper(), own_type);
        QCOMPARE(read(meter_serial_number).toString().toUpper(), own_serial);
        QCOMPARE(data.size(), 2);
    }

    // After the link is released (DISC), no request leaves on it: the meter would answer it with DM. Nor is such an
    // answer, when it comes, taken for a refused password, whatever the client.
    void nothing_leaves_after_the_release_data()
    {
        QTest::addColumn<int>("client");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("client 16") << 16 << QByteArray();
        QTest::newRow("client 32") << 32 << LowPassword;
        QTest::newRow("client 48") << 48 << HighPassword;
    }

    void nothing_leaves_after_the_release()
    {
        QFETCH(int, client);
        QFETCH(QByteArray, password);
        QVERIFY(associate(uint32_t(client), password));
        QSignalSpy states(ctrl.get(), &GuruxController::state_changed);
        QSignalSpy released(ctrl.get(), &GuruxController::link_released);
        ctrl->request_object(meter_serial_number, REQUEST_READ, QVariant(), 0); // on the wire when released
        ctrl->release_link();
        const int sent = relay->sent.size();
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        ctrl->slot_tervo5_to_device(request_tervo5, QByteArray(4, char(0x11)));
        QVERIFY(released.wait(2000));
        ctrl->request_object(meter_type, REQUEST_READ, QVariant(), 0);
        // A DM that still comes for the client is no refused password.
        ctrl->data_from_meter_ready(meter_frame(relay->sent.last(), cosem::hdlc::DM));
        QCOMPARE(states.count(), 0);
        QCOMPARE(ctrl->state(), DLMS_STATE_DISCONNECTED);
        // The next association sends again: its SNRM is the first frame after the DISC.
        QVERIFY(associate(uint32_t(client), password));
        QCOMPARE(parsed_frame(relay->sent.at(sent)).type(), cosem::HdlcFrameType::SNRM);
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<DLMSControllerStates>(), DLMS_STATE_CONNECTED);
        QVERIFY(read(meter_type).isValid());
    }

    void release_link_sends_disc()
    {
        QSignalSpy released(ctrl.get(), &GuruxController::link_released);
        QVERIFY(released.isValid());
        // No link yet: nothing to end, nothing sent.
        ctrl->release_link();
        QCOMPARE(released.count(), 1);
        QVERIFY(relay->sent.isEmpty());

        QVERIFY(associate(32, LowPassword));
        ctrl->release_link();
        QVERIFY(released.wait(20000));
        QCOMPARE(released.count(), 2);
        QVERIFY(sim->clientReleased());
        QVERIFY(!sim->linkConnected());
        QCOMPARE(sim->requests().back().kind, metersim::RequestKind::Disc);
        QCOMPARE(ctrl->state(), DLMS_STATE_DISCONNECTED);
    }

    void new_association_drops_old_write()
    {
        QVERIFY(associate(32, LowPassword));
        // A vendor command long enough for two frames goes unanswered.
        relay->mute = true;
        ctrl->slot_tervo5_to_device(request_tervo5, QByteArray(200, char(0x11)));
        relay->mute = false;
        QVERIFY(associate(32, LowPassword));
        sim->clearRequests();
        // The first answer of the new association answers its own read, not the old write's next frame.
        QVERIFY(read(meter_type).isValid());
        for (const auto &r : sim->requests())
            QVERIFY(r.kind != metersim::RequestKind::Vendor);
    }

    // ---- what an association leaves behind ----

    // A connect while the association before left something behind (a request being resent, the keep-alive
    // running, half an answer joined, a stop asked): the new association starts clean. Its SNRM goes out three times
    // to a silent meter, each after a whole answer time, with nothing between them; no keep-alive of the old one
    // fires; every caller of the old one hears its own end once; the next association's read gets its own value.
    void a_new_association_starts_clean_data()
    {
        QTest::addColumn<QString>("left");
        for (const char *left : {"a resend under way", "the keep-alive running", "half an answer", "a stop asked"})
            QTest::newRow(left) << QString::fromLatin1(left);
    }
    void a_new_association_starts_clean()
    {
        QFETCH(QString, left);
        constexpr int period = 150;
        sim->config().maxInfoField = 32; // a profile's rows come in many segments
        sim->setLoadProfileRows(3000);
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(Info_Requesting_Data(174)).isValid());
        ctrl->set_tmr_wait_answer_interval(period);
        Caller a(*ctrl);
        CallerLog log(*ctrl);
        QSignalSpy lost(ctrl.get(), &GuruxController::no_keep_alive);
        if (left == "a resend under way") {
            relay->mute = true;
            a.read(meter_type);
            QTRY_VERIFY(relay->sent.size() >= 2 && relay->sent.last() == relay->sent.at(relay->sent.size() - 2));
        } else if (left == "the keep-alive running") {
            ctrl->set_keep_alive_interval(period / 5);
            ctrl->start_keep_alive();
            const int before = relay->sent.size();
            QTRY_VERIFY(relay->sent.size() > before); // a keep-alive went and was answered
            QVERIFY(run_queued_calls());
        } else {
            // The meter goes silent as the first piece of the answer comes; the stop is asked then.
            QObject guard;
            connect(ctrl.get(), &GuruxController::part_received_to, &guard, [&](const QObject *) {
                relay->mute = true;
                if (left == "a stop asked")
                    ctrl->stop_reading();
            });
            a.read(Info_Requesting_Data(172), 10);
            QTRY_VERIFY(!log.parts.isEmpty());
        }
        const int sent = relay->sent.size();
        relay->mute = true;
        QSignalSpy none(ctrl.get(), &GuruxController::no_answer_from_meter);
        log.no_answer.clear();
        // The silent meter's SNRM is given up after three copies, each given the answer time.
        EndsWithin round(3 * period, 3.0, [&none] { return none.count() > 0; });
        ctrl->slot_connect(16, QByteArray());
        // The caller of the request outstanding hears its end once, at the connect.
        const QList<const QObject *> ends =
            left == "the keep-alive running" ? QList<const QObject *>() : QList<const QObject *>{&a};
        QCOMPARE(log.refused, ends);
        QVERIFY2(round.wait(), qPrintable(round.report()));
        QVERIFY(outlast_timer(2 * period)); // a fourth frame or a keep-alive's end would have come by now
        QCOMPARE(none.count(), 1);
        // The association's own missing answer is no caller's.
        QCOMPARE(log.no_answer, QList<const QObject *>{nullptr});
        QCOMPARE(lost.count(), 0);
        QVERIFY(!ctrl->is_keep_alive_active());
        QCOMPARE(relay->sent.size() - sent, 3);
        for (int i = sent; i < relay->sent.size(); ++i)
            QCOMPARE(parsed_frame(relay->sent.at(i)).type(), cosem::HdlcFrameType::SNRM);
        // A coarse timer may fire up to 5 % early.
        for (int i = sent + 1; i < relay->sent.size(); ++i)
            QVERIFY2(relay->sentAt.at(i) - relay->sentAt.at(i - 1) >= period - period / 20 - 2,
                     qPrintable(QString::number(relay->sentAt.at(i) - relay->sentAt.at(i - 1))));
        relay->mute = false;
        ctrl->set_tmr_wait_answer_interval(5000);
        QVERIFY(associate(16, QByteArray()));
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(read(meter_type).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
        QCOMPARE(log.refused, ends);
        QCOMPARE(log.abandoned, QList<const QObject *>());
    }

    // A connect while the association before still owes an answer: that answer comes late, after the new SNRM went
    // and ahead of its UA (the line delivers in order, so it can come no later). It reaches no caller (the old
    // request's caller heard its end at the connect), the new association takes the same steps as a clean one and
    // ends associated, and its first read gets its own value.
    void a_late_answer_reaches_no_one_data()
    {
        QTest::addColumn<QString>("result");
        for (const char *result :
             {"value", "refused", "set done", "method done", "empty vendor answer", "segment of a long answer"})
            QTest::newRow(result) << QString::fromLatin1(result);
    }
    void a_late_answer_reaches_no_one()
    {
        QFETCH(QString, result);
        if (result == "segment of a long answer") {
            sim->config().maxInfoField = 32; // a profile's rows come in many segments
            sim->setLoadProfileRows(3000);
        }
        const int first = relay->sent.size();
        QVERIFY(associate(32, LowPassword));
        const int steps = relay->sent.size() - first; // the frames of a clean association
        ctrl->set_tmr_wait_answer_interval(10000);
        Caller subject(*ctrl);
        CallerLog log(*ctrl);
        QSignalSpy data(ctrl.get(), &GuruxController::signal_data_from_device);
        const QByteArray command = QByteArray::fromHex("EF03");
        if (result == "refused")
            QVERIFY(sim->setAttributeResult(1, "0.0.96.1.1.255", 2, 3));
        else if (result == "method done")
            sim->setMethodHandler(70, "0.0.96.3.10.255", 1, [](const cosem::Value *, cosem::Value &) { return 0; });
        else if (result == "empty vendor answer")
            sim->setVendorAnswer(bytes(command), {});
        relay->hold = true;
        if (result == "set done")
            emit subject.request(meter_summer_time_enabled, REQUEST_WRITE, QVariant(true), 0);
        else if (result == "method done")
            emit subject.request(relay_control_mode, REQUEST_METHOD, QVariant(), 1);
        else if (result == "empty vendor answer")
            emit subject.vendor(disable_near_connection, command);
        else if (result == "segment of a long answer")
            subject.read(Info_Requesting_Data(172), 10);
        else
            subject.read(meter_type);
        QTRY_VERIFY(!relay->held.isEmpty());
        if (result == "segment of a long answer") {
            // The short answers before the rows go through; the first segment of the rows is kept.
            for (int i = 0; i < 10 && !parsed_frame(relay->held.first()).segmented; ++i) {
                relay->release();
                QTRY_VERIFY(!relay->held.isEmpty());
            }
            QVERIFY(parsed_frame(relay->held.first()).segmented);
            log.parts.clear();
        }
        const QList<QByteArray> late = relay->held;
        relay->held.clear();

        QSignalSpy states(ctrl.get(), &GuruxController::state_changed);
        const int sent = relay->sent.size();
        ctrl->slot_connect(32, LowPassword);
        QCOMPARE(log.of(&subject), QStringList{"refused"}); // its end, at the connect
        QTRY_COMPARE(relay->held.size(), 1);                // the UA
        for (const QByteArray &frame : late)
            relay->inject(frame);
        relay->hold = false;
        relay->release();
        QVERIFY(states.wait(20000));
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.at(0).at(0).value<DLMSControllerStates>(), DLMS_STATE_CONNECTED);
        QCOMPARE(relay->sent.size() - sent, steps);
        QCOMPARE(parsed_frame(relay->sent.at(sent)).type(), cosem::HdlcFrameType::SNRM);
        QCOMPARE(parsed_frame(relay->sent.at(sent + 1)).type(), cosem::HdlcFrameType::I);

        Caller next(*ctrl);
        next.read(meter_serial_number);
        QTRY_VERIFY_WITH_TIMEOUT(!log.of(&next).isEmpty(), 20000);
        QVERIFY(read_after_the_rest(&data));
        QCOMPARE(log.of(&next), QStringList{"value"});
        QCOMPARE(log.of(&subject), QStringList{"refused"});
        QCOMPARE(log.values.size(), 2); // the new caller's value and the time zone's
        QCOMPARE(log.values.first(), &next);
        QCOMPARE(log.parts, QList<const QObject *>());
        QCOMPARE(data.size(), 1); // the new caller's value alone
    }

    // The client gives up a long answer in segments with segments of it still unsent (its caller abandons it): the
    // meter never sends them and numbers its next frame after the last one it sent, and the next read gets its own
    // value.
    void given_up_segmented_answer_leaves_the_link_in_step_data()
    {
        QTest::addColumn<int>("unsent");
        for (int unsent : {1, 4, 5, 7})
            QTest::addRow("%d segments unsent", unsent) << unsent;
    }
    void given_up_segmented_answer_leaves_the_link_in_step()
    {
        QFETCH(int, unsent);
        sim->config().maxInfoField = 32;
        sim->setLoadProfileRows(3000);
        QVERIFY(associate(16, QByteArray()));
        QVERIFY(read(Info_Requesting_Data(174)).isValid());
        Caller a(*ctrl);
        CallerLog log(*ctrl);
        // The segments of the answer: counted on a whole read of it.
        a.read(Info_Requesting_Data(172), 10);
        QTRY_COMPARE_WITH_TIMEOUT(log.values.size(), 1, 20000);
        const int segments = log.parts.size() + 1;
        QVERIFY2(segments > unsent + 1, qPrintable(QString::number(segments)));
        // Again, given up once the meter has sent all but `unsent` segments.
        log.parts.clear();
        QObject guard;
        connect(ctrl.get(), &GuruxController::part_received_to, &guard, [&](const QObject *) {
            if (log.parts.size() == segments - unsent - 1) // the log took this part before
                emit a.abandon();
        });
        a.read(Info_Requesting_Data(172), 10);
        QTRY_COMPARE_WITH_TIMEOUT(log.abandoned.size(), 1, 20000);
        QCOMPARE(log.abandoned, QList<const QObject *>{&a});
        QCOMPARE(log.values.size(), 1);
        ctrl->set_tmr_wait_answer_interval(60000); // a read that needs a resend would not end here
        cosem::Value type;
        QVERIFY(sim->value(1, "0.0.96.1.1.255", 2, type));
        QCOMPARE(read(meter_type).toString().toUpper(), QString::fromStdString(cosem::toHex(type.bytes())));
    }

    // Two callers, one request each: the one whose request ends in a given way (its request on the wire, or waiting
    // behind the other's) gets that outcome exactly once, and the other caller only its own value.
    void every_outcome_reaches_its_caller_alone_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("on_wire");
        for (const char *outcome : {"value", "refused", "no answer", "set done", "method done",
                                    "empty vendor answer", "abandoned", "ended with the link"})
            for (bool on_wire : {true, false})
                QTest::addRow("%s, its request %s", outcome, on_wire ? "on the wire" : "waiting")
                    << QString::fromLatin1(outcome) << on_wire;
    }
    void every_outcome_reaches_its_caller_alone()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, on_wire);
        QVERIFY(associate(32, LowPassword));
        ctrl->set_tmr_wait_answer_interval(outcome == "no answer" ? 100 : 10000);
        Caller subject(*ctrl);
        Caller other(*ctrl);
        CallerLog log(*ctrl);
        const QByteArray command = QByteArray::fromHex("EF03");
        if (outcome == "refused")
            QVERIFY(sim->setAttributeResult(1, "0.0.96.1.1.255", 2, 3));
        else if (outcome == "no answer")
            sim->withholdAnswer(MeterSimulator::matchAttribute("0.0.96.1.1.255", 2));
        else if (outcome == "method done")
            sim->setMethodHandler(70, "0.0.96.3.10.255", 1, [](const cosem::Value *, cosem::Value &) { return 0; });
        else if (outcome == "empty vendor answer")
            sim->setVendorAnswer(bytes(command), {});
        const auto ask = [&] {
            if (outcome == "set done")
                emit subject.request(meter_summer_time_enabled, REQUEST_WRITE, QVariant(true), 0);
            else if (outcome == "method done")
                emit subject.request(relay_control_mode, REQUEST_METHOD, QVariant(), 1);
            else if (outcome == "empty vendor answer")
                emit subject.vendor(disable_near_connection, command);
            else
                subject.read(meter_type);
        };
        relay->hold = true;
        const int sent = relay->sent.size();
        if (on_wire) {
            ask();
            other.read(meter_serial_number);
        } else {
            other.read(meter_serial_number);
            ask();
        }
        QCOMPARE(relay->sent.size() - sent, 1); // one request on the wire, the other waiting
        if (outcome == "abandoned")
            emit subject.abandon();
        if (outcome == "ended with the link") {
            relay->held.clear();
            ctrl->link_lost();
        }
        relay->hold = false;
        relay->release();
        const bool link = outcome == "ended with the link";
        const QString own = link ? QStringLiteral("refused") : outcome;
        QTRY_VERIFY_WITH_TIMEOUT(!log.of(&subject).isEmpty() && !log.of(&other).isEmpty(), 20000);
        if (!link) {
            // Whatever was still due has come before the answer to this read.
            QVERIFY(read_after_the_rest());
        }
        QCOMPARE(log.of(&subject), QStringList{own});
        QCOMPARE(log.of(&other), QStringList{link ? QStringLiteral("refused") : QStringLiteral("value")});
    }
};

} // namespace tst_gurux_controller

KESTOR_TEST_MAIN(tst_gurux_controller::TestGuruxController)
#include "tst_gurux_controller.moc"
