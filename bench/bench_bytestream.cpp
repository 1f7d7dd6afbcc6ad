// Writing and reading one million 32-bit values through PDBByteStream (LongToByte, ByteToLong)
// beside plain loops over a std::vector<uint8_t>: the physical floor of the same work (a vector
// sized once), and a vector that grows as it goes, as a stream must when it does not know its size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "brisvel/PDBByteStream.h"

namespace {

constexpr int32_t kValues = 1'000'000;
constexpr size_t kBytes = size_t{kValues} * 4;

// Runs one pass of kValues per iteration; the pass returns what must not be optimised away.
template <class Pass>
void Measure(benchmark::State& state, Pass pass) {
    for (auto _ : state) {
        auto result = pass();
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

void StoreLeastFirst(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void BM_ByteStream_PlainWrite(benchmark::State& state) {
    Measure(state, [] {
        std::vector<uint8_t> bytes(kBytes + 1);
        for (int32_t i = 0; i < kValues; ++i)
            StoreLeastFirst(bytes.data() + i * 4, static_cast<uint32_t>(i));
        return bytes.back();
    });
}

void BM_ByteStream_PlainAppend(benchmark::State& state) {
    Measure(state, [] {
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < kValues; ++i) {
            uint8_t b[4];
            StoreLeastFirst(b, static_cast<uint32_t>(i));
            bytes.insert(bytes.end(), b, b + 4);
        }
        return bytes.back();
    });
}

// A new stream grown by its writer, as a record is built; then the same into a stream sized
// first, as the floor's vector is, which leaves the writer alone.
void BM_ByteStream_LongToByte(benchmark::State& state) {
    const bool sized = state.range(0) != 0;
    Measure(state, [sized] {
        brisvel::PDBByteStream stream;
        if (sized) stream.Resize(static_cast<int32_t>(kBytes) + 1);
        int32_t offset = 0;
        for (int32_t i = 0; i < kValues; ++i) stream.LongToByte(i, offset);
        return stream.length();
    });
}

std::vector<uint8_t> Filled() {
    brisvel::PDBByteStream stream;
    int32_t offset = 0;
    for (int32_t i = 0; i < kValues; ++i) stream.LongToByte(i * 7, offset);
    return stream.ByteArray();
}

void BM_ByteStream_PlainRead(benchmark::State& state) {
    const std::vector<uint8_t> bytes = Filled();
    Measure(state, [&bytes] {
        uint32_t sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            const uint8_t* p = bytes.data() + i * 4;
            sum += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                   static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
        }
        return sum;
    });
}

void BM_ByteStream_ByteToLong(benchmark::State& state) {
    brisvel::PDBByteStream stream;
    stream.ByteArray(Filled());
    Measure(state, [&stream] {
        uint32_t sum = 0;
        int32_t offset = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            int32_t v = 0;
            stream.ByteToLong(v, offset);
            sum += static_cast<uint32_t>(v);
        }
        return sum;
    });
}

BENCHMARK(BM_ByteStream_PlainWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteStream_PlainAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteStream_LongToByte)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteStream_PlainRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteStream_ByteToLong)->Unit(benchmark::kMicrosecond);

}  // namespace
