// PDB engine throughput on a database of 32 767 records of 100 bytes, each beside the physical
// floor measured in the same run: opening and reading every record against reading the file with
// one read, and saving after every record changed against writing the same bytes with one write
// (flushed to the disk, as the save is).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "BenchFloor.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/PDBByteStream.h"
#include "files/cFileIO.h"
#include "pdb/PDBDatabasePC.h"
#include "platform/paths/Paths.h"

namespace {

using namespace brisvel;

constexpr int kRecords = 32767;
constexpr int kRecordSize = 100;

// Made on the first call and removed with its contents when the static is destroyed at program
// exit, so the files in it outlast the single benchmarks.
const bench::TempFolder& BenchFolder() {
    static bench::TempFolder folder("pdb");
    return folder;
}

// Returns a new object over the same file on each call, neither opened nor created yet: the caller
// does that, so no round starts with records that an earlier object held in memory.
std::shared_ptr<PDBDatabasePC> Db() {
    auto file = std::make_shared<cFileIO>();
    file->FilePath(BenchFolder().path);
    file->FullFileName("Bench.pdb");
    auto db = std::make_shared<PDBDatabasePC>(file);
    db->PDBDatabaseName("Bench");
    db->CreatorId("BNCH");
    return db;
}

// `index` and `id` are copies, so whatever the database writes back to them stays in here.
void Update(PDBDatabasePC& db, int32_t index, int32_t id, uint8_t fill) {
    PDBByteStream s;
    s.ByteArray(std::vector<uint8_t>(kRecordSize, fill));
    int16_t category = 0;
    eRecordAttribute attributes{};
    db.Update(index, id, category, attributes, s);
}

const std::string& BenchFile() {
    // The lambda runs once: the first caller pays for building the database, later ones just get
    // the path. Fill bytes wrap at 256, so record 256 holds zeros like record 0.
    static const std::string path = [] {
        auto db = Db();
        db->CreateDatabase();
        for (int i = 0; i < kRecords; ++i) Update(*db, -1, 0, static_cast<uint8_t>(i));
        db->CloseDatabase();
        return BenchFolder().path + "/Bench.pdb";
    }();
    return path;
}

int64_t FileBytes() {
    return static_cast<int64_t>(std::filesystem::file_size(BenchFile()));
}

void BM_PdbReadAll(benchmark::State& state) {
    // Builds the file before the loop, which keeps its creation out of the measured time.
    BenchFile();
    PDBByteStream s;
    for (auto _ : state) {
        auto db = Db();
        if (!db->OpenDatabase()) state.SkipWithError("open failed");
        int32_t index = 0, id = 0;
        int16_t category = 0;
        eRecordAttribute attributes{};
        int64_t bytes = 0;
        while (db->ReadNext(index, id, category, attributes, s)) bytes += s.length();
        benchmark::DoNotOptimize(bytes);
        db->CloseDatabase();
    }
    // Counts the whole file, not just the record bytes summed above, so that the rate compares
    // with the floors, which count the file size too.
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_PdbReadAll)->Unit(benchmark::kMillisecond);

void BM_PdbReadAllFloor(benchmark::State& state) {
    bench::ReadFloor(state, BenchFile());
}
BENCHMARK(BM_PdbReadAllFloor)->Unit(benchmark::kMillisecond);

void BM_PdbReadAllFreshFloor(benchmark::State& state) {
    bench::ReadFloorFresh(state, BenchFile());
}
BENCHMARK(BM_PdbReadAllFreshFloor)->Unit(benchmark::kMillisecond);

void BM_PdbSaveAllChanged(benchmark::State& state) {
    BenchFile();
    uint8_t fill = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = Db();
        if (!db->OpenDatabase()) state.SkipWithError("open failed");
        // Gives each round of this loop other bytes than the round before; after 255 it wraps to
        // 0.
        ++fill;
        // Existing records are addressed from 1 to 32767, while the build passes -1 for each new
        // one.
        for (int i = 1; i <= kRecords; ++i) Update(*db, i, i, fill);
        state.ResumeTiming();
        // The only call on the database inside the timed part; opening and updating happen while
        // the clock is paused.
        db->CloseDatabase();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_PdbSaveAllChanged)->Unit(benchmark::kMillisecond);

void BM_PdbSaveAllChangedFloor(benchmark::State& state) {
    bench::WriteFloor(state, BenchFolder().path + "/Floor.pdb", FileBytes());
}
BENCHMARK(BM_PdbSaveAllChangedFloor)->Unit(benchmark::kMillisecond);

void BM_PdbSaveAllChangedDurableFloor(benchmark::State& state) {
    // Only Floor.pdb is replaced; Bench.pdb is just read, so the other benchmarks still find it
    // intact.
    bench::DurableCopyFloor(state, BenchFile(), BenchFolder().path + "/Floor.pdb");
}
BENCHMARK(BM_PdbSaveAllChangedDurableFloor)->Unit(benchmark::kMillisecond);

}  // namespace
