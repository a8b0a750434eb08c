// Decoding a 10,000-row load profile (date-time + 4 double-long-unsigned per row) from the HDLC frames a meter
// sends: 128-byte segments of get-response data blocks, through the client's reply assembly into the profile's
// buffer with clock columns as date-times and register columns scaled.
#include "cosem/cosem.h"

#include <benchmark/benchmark.h>

using namespace cosem;

namespace {

constexpr int Rows = 10000;
const Obis profileLn{1, 0, 99, 1, 0, 255};
const Obis registers[4] = {{1, 0, 1, 8, 0, 255}, {1, 0, 2, 8, 0, 255}, {1, 0, 3, 8, 0, 255}, {1, 0, 4, 8, 0, 255}};

Value buffer()
{
    std::vector<Value> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        const DateTime t = DateTime::fromUnixUtc(1767225600 + int64_t(i) * 1800);
        rows.push_back(Value::structure({Value::octetString(t.toBytes()), Value::uint32(uint32_t(i)),
                                         Value::uint32(uint32_t(i * 2)), Value::uint32(uint32_t(i * 3)),
                                         Value::uint32(uint32_t(i * 4))}));
    }
    return Value::array(std::move(rows));
}

std::vector<Bytes> meterFrames()
{
    const Bytes data = encodeValue(buffer());
    HdlcStation meter(HdlcAddress{1, 1}, HdlcAddress{16, 1}, true);
    meter.setMaxInfoTransmit(128);
    std::vector<Bytes> frames;
    const size_t blockSize = 480; // blocks within a 512-byte PDU
    uint32_t block = 1;
    for (size_t pos = 0; pos < data.size(); pos += blockSize, ++block) {
        const size_t n = std::min(blockSize, data.size() - pos);
        const Bytes raw(data.begin() + std::ptrdiff_t(pos), data.begin() + std::ptrdiff_t(pos + n));
        for (Bytes &f : meter.informationFrames(encodeGetResponseBlock(pos + n >= data.size(), block, raw)))
            frames.push_back(std::move(f));
    }
    return frames;
}

Value captureObject(uint16_t classId, const Obis &ln)
{
    return Value::structure(
        {Value::uint16(classId), Value::octetString(Bytes(ln.begin(), ln.end())), Value::int8(2), Value::uint16(0)});
}

} // namespace

static void DecodeLoadProfileFromFrames(benchmark::State &state)
{
    const std::vector<Bytes> frames = meterFrames();
    size_t bytes = 0;
    for (const Bytes &f : frames)
        bytes += f.size();
    Client client;
    for (const Obis &ln : registers) {
        auto *r = client.objects().add(3, ln);
        client.updateValue(*r, 3, Value::structure({Value::int8(-3), Value::enumeration(30)}));
    }
    auto *profile = static_cast<ProfileGenericObject *>(client.objects().add(7, profileLn));
    client.updateValue(
        *profile, 3,
        Value::array({captureObject(8, Obis{0, 0, 1, 0, 0, 255}), captureObject(3, registers[0]),
                      captureObject(3, registers[1]), captureObject(3, registers[2]), captureObject(3, registers[3])}));
    for (auto _ : state) {
        // Every pass is the answer of a new link: the meter's frames are numbered from N(S) 0 again, and a client
        // still counting from the pass before would drop them as repeats.
        client.station().resetSequence();
        Reply reply;
        int rc = Ok;
        for (const Bytes &f : frames)
            if ((rc = client.getData(f, reply)) != Ok)
                break;
        if (rc != Ok) {
            state.SkipWithError(("frame refused: " + errorText(rc)).c_str());
            break;
        }
        if (!reply.isComplete() || client.updateValue(*profile, 2, reply.takeValue()) != Ok ||
            profile->buffer().size() != size_t(Rows)) {
            state.SkipWithError("buffer not decoded");
            break;
        }
        benchmark::DoNotOptimize(profile->buffer().data());
    }
    state.counters["frames"] = double(frames.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(DecodeLoadProfileFromFrames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
