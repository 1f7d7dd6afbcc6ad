// The memo sample conduit syncing 10 000 notes, run in this process as the program runs it, beside
// a floor of the file work the same sync cannot do without, measured in the same run:
//   first sync     - list and stat the notes, read each, write the PDB file durably;
//   unchanged sync - list and stat the notes, read the database and its sync index;
//   one changed    - the unchanged floor, plus reading one note and writing the PDB durably.
// Each sync runs once with the headless UI services and once with the Qt services, its status
// window shown on the offscreen platform. The first sync also runs to a Pocket PC (database type
// 5, the stand-in device attached), beside the same sync to PDB files on the PC (type 4).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gui/QtUiServices.h"
#include "platform/process/ChildProcess.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/RapiDevice.h"
#include "platform/ui/HeadlessUi.h"
#include "startup/Main.h"

namespace {

namespace fs = std::filesystem;
using namespace brisvel;

constexpr int kNotes = 10000;

struct Home {
    std::string root =
        fs::temp_directory_path() / ("brisvel-memo-bench-" + std::to_string(getpid()));
    std::string memos = root + "/Memos";
    std::string notes = memos + "/notes";
    std::string device = root + "/device";  // the Pocket PC's file system
    ~Home() { fs::remove_all(root); }
};

Home& TheHome() {
    static Home home;
    return home;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A home with the memo conduit registered and its notes written; no database yet.
void MakeHome() {
    Home& home = TheHome();
    fs::create_directories(home.notes);
    setenv("BRISVEL_HOME", home.root.c_str(), 1);
    setenv("XDG_DATA_HOME", (home.root + "/data").c_str(), 1);
    platform::ChildProcess regsvr({.argv = {BRISVEL_REGSVR, BRISVEL_MEMO_MODULE}});
    if (const auto done = regsvr.Wait(std::chrono::seconds(60)); done.exitStatus != 0) {
        std::fprintf(stderr, "brisvel-regsvr failed: %s\n", done.Describe().c_str());
        std::exit(1);
    }
    WriteFile(home.root + "/Brisvel.ini",
              "[Memos]\r\nClassID=Brisvel.MemoConduit\r\nCePath=\\My Documents\r\n");
    fs::create_directories(home.device + "/My Documents");
    fs::create_directories(rapi::RapiDevice::SideFolder(home.device));
    rapi::AttachDevice(home.device);
    for (int i = 0; i < kNotes; ++i)
        WriteFile(home.notes + "/note" + std::to_string(i) + ".txt",
                  "Note number " + std::to_string(i) + "\nwith a second line of text\n");
}

// Everything a sync leaves, so that the next one is a first sync again.
void ForgetSyncs() {
    Home& home = TheHome();
    for (const auto& entry : fs::directory_iterator(home.memos))
        if (entry.path().filename() != "notes") fs::remove_all(entry.path());
    fs::remove(home.device + "/My Documents/MemoDB.pdb");
}

void Sync(benchmark::State& state, int type = 4) {
    if (modMain::Main("-AppId Memos -Database " + std::to_string(type)) != modMain::mainSucceeded)
        state.SkipWithError("the sync failed");
}

// The UI services of a run: headless (range 0) or Qt on the offscreen platform (range 1).
std::unique_ptr<ui::UiServices> Services(const benchmark::State& state) {
    if (state.range(0) == 0) return std::make_unique<ui::HeadlessUi>();
    return std::make_unique<gui::QtUiServices>();
}

void BM_MemoFirstSync(benchmark::State& state) {
    auto services = Services(state);
    ui::ScopedUiServices installed(*services);
    for (auto _ : state) {
        state.PauseTiming();
        ForgetSyncs();
        state.ResumeTiming();
        Sync(state);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoFirstSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first sync to the Pocket PC, headless: to be read beside BM_MemoFirstSync/0.
void BM_MemoFirstSyncToPocketPC(benchmark::State& state) {
    ui::HeadlessUi services;
    ui::ScopedUiServices installed(services);
    for (auto _ : state) {
        state.PauseTiming();
        ForgetSyncs();
        state.ResumeTiming();
        Sync(state, 5);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoFirstSyncToPocketPC)->Unit(benchmark::kMillisecond);

void BM_MemoUnchangedSync(benchmark::State& state) {
    auto services = Services(state);
    ui::ScopedUiServices installed(*services);
    Sync(state);  // the first, not timed
    for (auto _ : state) Sync(state);
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoUnchangedSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemoOneChangedSync(benchmark::State& state) {
    auto services = Services(state);
    ui::ScopedUiServices installed(*services);
    Sync(state);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteFile(TheHome().notes + "/note17.txt", "Changed " + std::to_string(++round) + "\n");
        state.ResumeTiming();
        Sync(state);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoOneChangedSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- the floors ---------------------------------------------------------------------------------

std::string ReadWhole(const std::string& path) {
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat st {};
    ::fstat(fd, &st);
    bytes.resize(static_cast<size_t>(st.st_size));
    if (::read(fd, bytes.data(), bytes.size()) < 0) bytes.clear();
    ::close(fd);
    return bytes;
}

// The names of the notes, each stat'ed as a sync must to see what changed.
std::vector<std::string> ListAndStat(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        ::stat(path.c_str(), &st);
        benchmark::DoNotOptimize(st.st_mtime);
        names.push_back(std::move(path));
    }
    ::closedir(dir);
    return names;
}

// A file of the notes' texts laid out as a PDB (header, record list, gap, records), written beside
// its place, flushed, renamed over it, and its folder flushed.
void WriteDurably(const std::string& path, const std::vector<std::string>& texts) {
    std::string bytes(78 + 8 * texts.size() + 2, '\0');
    for (const std::string& text : texts) bytes += text;
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    const int folder = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
}

const std::string& FloorFile() {
    static const std::string path = TheHome().root + "/Floor.pdb";
    return path;
}

void BM_MemoFirstSyncFloor(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> texts;
        for (const std::string& path : ListAndStat(TheHome().notes))
            texts.push_back(ReadWhole(path));
        WriteDurably(FloorFile(), texts);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoFirstSyncFloor)->Unit(benchmark::kMillisecond);

// The files an unchanged sync reads whole: the database and its sync index.
std::vector<std::string> SyncedFiles() {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(TheHome().memos)) {
        const std::string name = entry.path().filename();
        if (name == "MemoDB.pdb" || name == "MemoDB.si.pdb") files.push_back(entry.path());
    }
    return files;
}

void BM_MemoUnchangedSyncFloor(benchmark::State& state) {
    Sync(state);
    const std::vector<std::string> files = SyncedFiles();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ListAndStat(TheHome().notes).size());
        for (const std::string& file : files) benchmark::DoNotOptimize(ReadWhole(file).size());
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoUnchangedSyncFloor)->Unit(benchmark::kMillisecond);

void BM_MemoOneChangedSyncFloor(benchmark::State& state) {
    Sync(state);
    const std::vector<std::string> files = SyncedFiles();
    const std::vector<std::string> texts(kNotes, std::string(40, 'x'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ListAndStat(TheHome().notes).size());
        for (const std::string& file : files) benchmark::DoNotOptimize(ReadWhole(file).size());
        benchmark::DoNotOptimize(ReadWhole(TheHome().notes + "/note17.txt").size());
        WriteDurably(FloorFile(), texts);
    }
    state.SetItemsProcessed(state.iterations() * kNotes);
}
BENCHMARK(BM_MemoOneChangedSyncFloor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string runtime =
        fs::temp_directory_path() / ("brisvel-bench-runtime-" + std::to_string(getuid()));
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    QApplication application(argc, argv);
    MakeHome();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
