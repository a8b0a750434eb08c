// What an engineer waits for at an optical probe: a 200-row load profile read at 9600 baud 8N1 (960 bytes/s)
// through the program's own serial transport and DLMS client, from the meter simulator on the other end of a socat
// pty pair. The simulator's side paces the line (both directions, one at a time); the client adds no waits of its
// own, so the read should take the wire time of its bytes and little more.
// Counters: wire_ratio (read time / wire time of the bytes both ways, target <= 1.05), frames_per_s (frames both
// ways per second of the read), bytes (both ways per read), wire_s (the pure wire time).
#include "connection/serial_opto_rs485_dongle_connector.h"
#include "dlms/guruxcontroller.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/meter_simulator.h"
#include "support/socat_pty_pair.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace metersim;

namespace {

constexpr size_t Rows = 200;
constexpr int LineRate = 960; // 9600 baud, 8N1: ten bits a byte

// Runs the event loop until `done` holds or `timeoutMs` pass; true when it holds.
template <typename Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void loadProfileAt9600(benchmark::State &state)
{
    SocatPtyPair pair;
    if (!pair.start()) {
        state.SkipWithError("socat pty pair not available");
        return;
    }
    MeterSimConfig config;
    config.loadProfileRows = Rows;
    MeterSimulator sim(config);
    MeterSimSerial meter(sim);
    if (!meter.open(pair.end_a(), 9600)) {
        state.SkipWithError("simulator cannot open its end");
        return;
    }
    meter.setLineRate(LineRate);

    SerialOpto_RS485_DongleConnector transport(pair.end_b(), 9600, 0, 1);
    GuruxController dlms;
    size_t frames = 0;
    QObject::connect(&dlms, &GuruxController::signal_HDLC_to_device, &transport,
                     &SerialOpto_RS485_DongleConnector::send_data, Qt::QueuedConnection);
    QObject::connect(&transport, &DeviceConnector::signal_HDLC_from_device, &dlms,
                     &GuruxController::data_from_meter_ready, Qt::QueuedConnection);
    QObject::connect(&transport, &DeviceConnector::signal_connect, &dlms, &GuruxController::slot_connect,
                     Qt::QueuedConnection);
    QObject::connect(&dlms, &GuruxController::signal_HDLC_to_device, [&frames] { ++frames; });
    QObject::connect(&transport, &DeviceConnector::signal_HDLC_from_device, [&frames] { ++frames; });
    bool associated = false;
    QObject::connect(&dlms, &GuruxController::state_changed,
                     [&associated](DLMSControllerStates s) { associated = s == DLMS_STATE_CONNECTED; });
    size_t answers = 0;
    int rowsRead = 0;
    QObject::connect(&dlms, &GuruxController::signal_data_from_device, [&](const QVariant &v) {
        ++answers;
        rowsRead = v.toList().size();
    });

    transport.set_client_addr(32);
    transport.set_passwords("12345678", QByteArray());
    dlms.set_physical_address(int(sim.config().physicalAddress));
    transport.connect_to_device();
    if (!waitFor([&] { return associated; }, 30000)) {
        state.SkipWithError("no association");
        return;
    }
    // The capture objects first, as the archive page reads them, so that the rows can be decoded.
    dlms.request_object(Info_Requesting_Data(174), REQUEST_READ, QVariant(), 0);
    if (!waitFor([&] { return answers == 1; }, 30000)) {
        state.SkipWithError("capture objects not read");
        return;
    }

    double seconds = 0, wire = 0;
    size_t exchanged = 0, bytes = 0;
    for (auto _ : state) {
        answers = 0;
        frames = 0;
        meter.resetLineCount();
        QElapsedTimer t;
        t.start();
        dlms.request_object(Info_Requesting_Data(172), REQUEST_READ, QVariant(), 0);
        if (!waitFor([&] { return answers == 1; }, 120000) || rowsRead != int(Rows)) {
            state.SkipWithError("profile not read");
            break;
        }
        const double s = double(t.nsecsElapsed()) / 1e9;
        state.SetIterationTime(s);
        seconds += s;
        wire += double(meter.lineBytes()) / LineRate;
        bytes += size_t(meter.lineBytes());
        exchanged += frames;
    }
    if (seconds > 0) {
        state.counters["wire_ratio"] = seconds / wire;
        state.counters["frames_per_s"] = double(exchanged) / seconds;
        state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
        state.counters["wire_s"] = benchmark::Counter(wire, benchmark::Counter::kAvgIterations);
    }
    transport.disconnect_from_device();
    meter.close();
}

} // namespace

BENCHMARK(loadProfileAt9600)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
