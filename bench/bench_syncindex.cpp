// Sync index of 100 000 keys ("key0" to "key99999"), each operation beside the physical floor
// measured in the same run: loading the index against reading its file with one read, and saving
// it after one id changed against writing the same number of bytes with one write (flushed to the
// disk, as the save is); and the load once in a fresh process, beside a fresh read there.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "BenchFloor.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brisvel/CSyncIndex.h"
#include "platform/paths/Paths.h"

namespace {

using namespace brisvel;

constexpr int kKeys = 100000;

const bench::TempFolder& BenchFolder() {
    static bench::TempFolder folder("syncindex");
    return folder;
}

std::shared_ptr<CSyncIndex> Index() {
    auto index = std::make_shared<CSyncIndex>();
    index->IndexFolder(BenchFolder().path);
    index->DatabaseName("Bench");
    return index;
}

const std::string& IndexFile() {
    static const std::string path = [] {
        auto index = Index();
        for (int i = 0; i < kKeys; ++i) index->Add("key" + std::to_string(i), i + 1);
        index->CloseIndex();
        return index->IndexFileName();
    }();
    return path;
}

int64_t FileBytes() {
    return static_cast<int64_t>(std::filesystem::file_size(IndexFile()));
}

void BM_SyncIndexLoad(benchmark::State& state) {
    IndexFile();
    for (auto _ : state) {
        auto index = Index();
        index->Load();
        if (index->UniqueId("key99999") != kKeys) state.SkipWithError("load lost keys");
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_SyncIndexLoad)->Unit(benchmark::kMillisecond);

void BM_SyncIndexLoadFloor(benchmark::State& state) {
    bench::ReadFloor(state, IndexFile());
}
BENCHMARK(BM_SyncIndexLoadFloor)->Unit(benchmark::kMillisecond);

void BM_SyncIndexLoadFreshFloor(benchmark::State& state) {
    bench::ReadFloorFresh(state, IndexFile());
}
BENCHMARK(BM_SyncIndexLoadFreshFloor)->Unit(benchmark::kMillisecond);

// The same load as a program meets it, once in a process: each iteration forks a child that
// loads the index (or reads the file into a fresh buffer, or does nothing) and exits, so that
// every page the load uses is a new one, whatever the allocator keeps between loads in one
// process. The figure to compare is the time above the child that does nothing.
template <class Work>
void InFreshProcess(benchmark::State& state, Work work) {
    IndexFile();
    for (auto _ : state) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(work() ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("child failed");
    }
}

void BM_SyncIndexLoadInFreshProcess(benchmark::State& state) {
    InFreshProcess(state, [] {
        auto index = Index();
        index->Load();
        return index->UniqueId("key99999") == kKeys;
    });
}
BENCHMARK(BM_SyncIndexLoadInFreshProcess)->Unit(benchmark::kMillisecond);

void BM_SyncIndexLoadInFreshProcessFloor(benchmark::State& state) {
    InFreshProcess(state, [] {
        const auto size = static_cast<size_t>(std::filesystem::file_size(IndexFile()));
        void* buffer =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        const int fd = ::open(IndexFile().c_str(), O_RDONLY | O_CLOEXEC);
        const bool whole = ::read(fd, buffer, size) == static_cast<ssize_t>(size);
        ::close(fd);
        return whole;
    });
}
BENCHMARK(BM_SyncIndexLoadInFreshProcessFloor)->Unit(benchmark::kMillisecond);

void BM_SyncIndexForkOnly(benchmark::State& state) {
    InFreshProcess(state, [] { return true; });
}
BENCHMARK(BM_SyncIndexForkOnly)->Unit(benchmark::kMillisecond);

void BM_SyncIndexSave(benchmark::State& state) {
    IndexFile();
    int32_t value = 1;
    for (auto _ : state) {
        state.PauseTiming();
        auto index = Index();
        index->UniqueId("key0", ++value);  // loads, and changes one id
        state.ResumeTiming();
        index->CloseIndex();
        if (index->Changed()) state.SkipWithError("save failed");
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_SyncIndexSave)->Unit(benchmark::kMillisecond);

// What a sync does with its index: load it, change one id, save it.
void BM_SyncIndexLoadChangeSave(benchmark::State& state) {
    IndexFile();
    int32_t value = 1;
    for (auto _ : state) {
        auto index = Index();
        index->UniqueId("key0", ++value);
        index->CloseIndex();
        if (index->Changed()) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
    state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_SyncIndexLoadChangeSave)->Unit(benchmark::kMillisecond);

void BM_SyncIndexSaveFloor(benchmark::State& state) {
    bench::WriteFloor(state, BenchFolder().path + "/Floor.pdb", FileBytes());
}
BENCHMARK(BM_SyncIndexSaveFloor)->Unit(benchmark::kMillisecond);

void BM_SyncIndexSaveDurableFloor(benchmark::State& state) {
    bench::DurableCopyFloor(state, IndexFile(), BenchFolder().path + "/Floor.pdb");
}
BENCHMARK(BM_SyncIndexSaveDurableFloor)->Unit(benchmark::kMillisecond);

}  // namespace
