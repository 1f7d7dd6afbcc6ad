// A 4 MB database on the Pocket PC copied down into its working copy and written back through
// cFilePPC (one byte changed, so the write-back happens), beside a plain copy of the same file down
// to a local file and back, measured in the same run. The plain copy writes over the files of its
// last round, and the file system then waits for the earlier write-out of their pages; the same
// copy into new files, which cFilePPC also writes, is the stricter floor, reported beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchFloor.h"
#include "activesync/modActiveSyncInit.h"
#include "files/cFilePPC.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/RapiDevice.h"

namespace {

using namespace brisvel;

constexpr size_t kBytes = 4 * 1024 * 1024;

struct Device {
    bench::TempFolder folder{"ppc"};
    std::string device = folder.path + "/device";
    std::string file = device + "/My Documents/Big.pdb";  // as the PC sees it
    std::string local = folder.path + "/Local.pdb";
    Device() {
        setenv("BRISVEL_HOME", (folder.path + "/home").c_str(), 1);
        std::filesystem::create_directories(device + "/My Documents");
        std::filesystem::create_directories(rapi::RapiDevice::SideFolder(device));
        std::vector<char> bytes(kBytes);
        std::mt19937 random(1);
        for (char& b : bytes) b = static_cast<char>(random());
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(kBytes));
        rapi::AttachDevice(device);
        connected = modActiveSyncInit::ConnectDevice();
    }
    bool connected = false;
};

Device& TheDevice() {
    static Device device;
    return device;
}

void BM_PpcCopyDownAndBack(benchmark::State& state) {
    if (!TheDevice().connected) state.SkipWithError("the device did not answer");
    const std::vector<uint8_t> one{0x5A};
    for (auto _ : state) {
        cFilePPC file;
        if (!file.OpenFile("\\My Documents\\Big.pdb", "RW")) state.SkipWithError("open failed");
        file.WriteByteArray(one, 0, "");
        file.CloseFile();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes) * 2);
}
BENCHMARK(BM_PpcCopyDownAndBack)->Unit(benchmark::kMillisecond);

// cp down and cp back: each a read of the whole file and a write of it elsewhere; `fresh` removes
// the target first.
void CopyFile(const std::string& from, const std::string& to, std::vector<char>& buffer,
              bool fresh = false) {
    if (fresh) ::unlink(to.c_str());
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    ::close(in);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(out, buffer.data(), static_cast<size_t>(n > 0 ? n : 0)));
    ::close(out);
}

// Arg 0: over the files of the last round; 1: into new files.
void BM_PpcCopyDownAndBackFloor(benchmark::State& state) {
    Device& device = TheDevice();
    std::vector<char> buffer(kBytes);
    const std::string back = device.file + ".copy";
    const bool fresh = state.range(0) != 0;
    for (auto _ : state) {
        CopyFile(device.file, device.local, buffer, fresh);
        CopyFile(device.local, back, buffer, fresh);
    }
    std::filesystem::remove(back);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes) * 2);
}
BENCHMARK(BM_PpcCopyDownAndBackFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
