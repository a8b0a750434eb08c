// 10,000 load-profile rows read by the engine's client from the meter simulator over loopback TCP. The simulator
// runs in a thread of its own and the client blocks on its socket, so the CPU time measured (the benchmark thread's)
// is the client's alone: framing, segment and block reassembly, A-XDR decoding and the socket calls.
// Counters: frames received per read and the client's CPU time per received frame (cpu_per_frame, target < 0.2 ms).
#include "cosem/cosem.h"
#include "meter_sim/meter_sim_links.h"
#include "meter_sim/sim_client.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <benchmark/benchmark.h>

using namespace cosem;
using namespace metersim;

namespace {

constexpr uint32_t Rows = 10000;

void profileRowsOverLoopback(benchmark::State &state)
{
    MeterSimThread meter;
    meter.with([](MeterSimulator &s) { s.setLoadProfileRows(Rows); });
    const quint16 port = meter.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (port == 0 || !socket.waitForConnected(2000)) {
        state.SkipWithError("simulator not reachable");
        return;
    }
    DeviceLink link(socket, true);
    ClientSettings settings;
    settings.clientAddress = 32;
    settings.authentication = Authentication::Low;
    settings.password = Bytes{'1', '2', '3', '4', '5', '6', '7', '8'};
    serverAddress(1, 16, settings.serverAddress);
    SimClient client(link, settings);
    ProfileGenericObject profile(obis("1.0.99.1.0.255"));
    if (client.connect() != Ok || client.read(profile, 3) != Ok) {
        state.SkipWithError("association failed");
        return;
    }

    size_t frames = 0;
    for (auto _ : state) {
        const size_t before = client.framesReceived();
        if (client.readRowsByEntry(profile, 1, Rows) != Ok || profile.buffer().size() != Rows) {
            state.SkipWithError("profile read failed");
            break;
        }
        frames += client.framesReceived() - before;
        benchmark::DoNotOptimize(profile.buffer().data());
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.counters["cpu_per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    meter.stop();
}

} // namespace

BENCHMARK(profileRowsOverLoopback)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
