// The DLP codec over 100 000 ReadRecord answers of 100-byte records: each built from its record
// and encoded, then decoded and read back into a record, through the general path (the answer as
// an argument list) and the record answers' own, beside the floor of the same traffic, a plain
// copy of each answer's bytes into a buffer of its own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dlp/DlpFunctions.h"

namespace {

using namespace brisvel::dlp;

constexpr int64_t kAnswers = 100'000;
constexpr size_t kRecordBytes = 100;

std::vector<Record> Records() {
    std::vector<Record> records(kAnswers);
    for (int64_t i = 0; i < kAnswers; ++i) {
        Record& r = records[static_cast<size_t>(i)];
        r.id = static_cast<uint32_t>(0x400000 + i);
        r.index = static_cast<uint16_t>(i);
        r.size = kRecordBytes;
        r.flags = kRecDirty;
        r.category = static_cast<uint8_t>(i % 16);
        r.data.assign(kRecordBytes, static_cast<uint8_t>(i));
    }
    return records;
}

void BM_Dlp_CopyFloor(benchmark::State& state) {
    std::vector<Bytes> answers;
    for (const Record& r : Records()) answers.push_back(Encode(ToResponse(kReadRecord, r)));
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const Bytes& answer : answers) {
            Bytes copy(answer.begin(), answer.end());
            benchmark::DoNotOptimize(copy.data());
            sum += copy.back();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

void BM_Dlp_EncodeDecodeReadRecord(benchmark::State& state) {
    const std::vector<Record> records = Records();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const Record& r : records) {
            const Bytes bytes = Encode(ToResponse(kReadRecord, r));
            Record back;
            FromResponse(DecodeResponse(bytes), back);
            sum += back.data.back() + back.id;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

void BM_Dlp_EncodeDecodeRecordAnswer(benchmark::State& state) {
    const std::vector<Record> records = Records();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const Record& r : records) {
            const Bytes bytes = EncodeRecordResponse(kReadRecord, r);
            Record back;
            DecodeRecordResponse(bytes, back);
            sum += back.data.back() + back.id;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kAnswers);
}

BENCHMARK(BM_Dlp_CopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dlp_EncodeDecodeReadRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dlp_EncodeDecodeRecordAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
