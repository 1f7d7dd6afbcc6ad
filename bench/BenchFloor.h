// What the file benchmarks share: a temporary folder for their files, and the physical floor
// each operation is measured beside (one read of a whole file, into a reused buffer and into a
// fresh one; one write of n bytes, flushed; a durable copy of a file).
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/Paths.h"

namespace brisvel::bench {

struct TempFolder {
    std::string path;
    explicit TempFolder(const std::string& name) {
        std::string pattern = platform::TempFolder() + "/brisvel-bench-" + name + "-XXXXXX";
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// Reads the file with one read per iteration.
inline void ReadFloor(benchmark::State& state, const std::string& path) {
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Reads the file with one read per iteration into a buffer made for it, as a program that reads
// a file once meets it (the pages of the buffer are new each time).
inline void ReadFloorFresh(benchmark::State& state, const std::string& path) {
    const auto size = static_cast<int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        void* buffer = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer, static_cast<size_t>(size)));
        ::close(fd);
        ::munmap(buffer, static_cast<size_t>(size));
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Writes `size` bytes to the file with one write and flushes them to the disk, per iteration.
inline void WriteFloor(benchmark::State& state, const std::string& path, int64_t size) {
    const std::vector<uint8_t> bytes(static_cast<size_t>(size), 0x5A);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// A durable copy of the file, per iteration, the least a crash-safe save of its bytes does as a
// program meets it: the file read into a fresh buffer, a new file beside the target written with
// one write and flushed, renamed over the target, and the folder flushed.
inline void DurableCopyFloor(benchmark::State& state, const std::string& source,
                             const std::string& target) {
    const auto size = static_cast<size_t>(std::filesystem::file_size(source));
    const std::string temp = target + ".new";
    const std::string folder = std::filesystem::path(target).parent_path();
    for (auto _ : state) {
        void* buffer =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::read(fd, buffer, size));
        ::close(fd);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(fd, buffer, size));
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.c_str(), target.c_str());
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
        ::munmap(buffer, size);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

}  // namespace brisvel::bench
