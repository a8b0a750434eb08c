// Time the transports' frame scanner needs for a flood of flags (an idle or hostile peer) of 1, 4 and 16 MiB, and
// for the same amount of back-to-back frames. Both must grow linearly with the bytes received.
#include "connection/hdlc_framing.h"

#include <benchmark/benchmark.h>

namespace {

void flags(benchmark::State &state)
{
    const QByteArray flood(int(state.range(0)), char(0x7E));
    for (auto _ : state) {
        QByteArray buffer = flood;
        QByteArray dropped;
        benchmark::DoNotOptimize(hdlc_framing::take_frame(buffer, hdlc_framing::Format::Hdlc, &dropped));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

void frames(benchmark::State &state)
{
    const QByteArray one = hdlc_framing::tervo5_to_pseudo_hdlc(QByteArray(120, char(0x5A)));
    const QByteArray stream = one.repeated(int(state.range(0)) / one.size());
    for (auto _ : state) {
        QByteArray buffer = stream;
        int count = 0;
        int pos = 0;
        while (auto frame = hdlc_framing::next_frame(buffer, pos, hdlc_framing::Format::Dongle))
            ++count;
        buffer.remove(0, pos);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(flags)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(frames)->Arg(1 << 20)->Arg(4 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_MAIN();
