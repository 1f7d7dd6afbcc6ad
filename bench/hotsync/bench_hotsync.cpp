// HotSyncs of the memo conduit with the built programs, each run as a whole process, beside the
// same sync with no handheld at all (database type 4: the notes to a PDB file on the PC), in
// shuffled rounds of the same run:
//   type 4   - brisvel -AppId Memos -Database 4;
//   manager  - brisvel-hotsync sync --handheld FOLDER: the simulated handheld inside the manager,
//              brisvel -Embedding for the conduit, each record a DLP request over its pipe;
//   network  - brisvel-hotsync listen --count 1, and brisvel-handheld --connect on loopback.
// First syncs (no database and no sync state anywhere) and unchanged syncs (nothing to do) of
// 10 000 notes, and unchanged network syncs of 1 000 notes, counted in syncs a second. At the end
// the ratios of the medians are printed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "handheld/SimulatedHandheld.h"
#include "platform/paths/modUserName.h"
#include "platform/process/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace brisvel;
using namespace std::chrono_literals;

enum Mode { kType4 = 0, kManager = 1, kNetwork = 2 };
const char* const kModeNames[] = {"type 4", "manager", "network"};
constexpr int kNotes = 10000, kSmallNotes = 1000;

const std::string& User() {
    static const std::string user = modUserName::CurrentUserName();
    return user;
}

const std::string& BenchRoot() {
    static const std::string root =
        fs::temp_directory_path() / ("brisvel-hotsync-bench-" + std::to_string(getpid()));
    return root;
}

// One Brisvel home with its notes, and for the HotSync modes a simulated handheld beside it.
struct Home {
    std::string root, home, data, handheld;
    std::vector<std::string> env;

    explicit Home(const std::string& name)
        : root(BenchRoot() + "/" + name),
          home(root + "/home"),
          data(root + "/xdg"),
          handheld(root + "/handheld"),
          env({"BRISVEL_HOME=" + home, "XDG_DATA_HOME=" + data, "QT_QPA_PLATFORM=offscreen",
               std::string("BRISVEL_PROGRAM=") + BRISVEL_PROGRAM}) {}

    // Runs the program to its end; the reason when it failed, else empty.
    std::string Run(const std::vector<std::string>& argv) const {
        platform::ProcessResult done = platform::ChildProcess::Run(Request(argv), 600s);
        if (done.exitStatus == 0) return {};
        return argv[0] + " " + argv[1] + ": " + done.Describe() + ": " + done.err.substr(0, 500);
    }
    platform::ProcessRequest Request(const std::vector<std::string>& argv) const {
        return {.argv = argv, .setEnv = env, .unsetEnv = {"BRISVEL_*"}};
    }
};

void Must(const std::string& failure) {
    if (failure.empty()) return;
    std::fprintf(stderr, "the bench's home cannot be made: %s\n", failure.c_str());
    std::exit(1);
}

void MakeHome(const Home& h, int notes, bool hotsync) {
    fs::create_directories(h.home + "/Memos/notes");
    fs::create_directories(h.data);
    Must(h.Run({BRISVEL_REGSVR, BRISVEL_MEMO_MODULE}));
    std::ofstream(h.home + "/Brisvel.ini", std::ios::binary)
        << "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n";
    for (int i = 0; i < notes; ++i)
        std::ofstream(h.home + "/Memos/notes/note" + std::to_string(i) + ".txt", std::ios::binary)
            << "Note number " << i << "\nwith a second line of text\n";
    if (!hotsync) return;
    Must(h.Run({BRISVEL_HOTSYNC, "install"}));
    Must(h.Run({BRISVEL_HOTSYNC, "register", "memo", "Brisvel.cPalmSync", "Memos", "DATA"}));
    Must(h.Run({BRISVEL_HOTSYNC, "adduser", User()}));
    handheld::SimulatedHandheld::Prepare(h.handheld, User(), 0);
}

// The home of a mode and a number of notes, made the first time it is asked for.
const Home& HomeFor(Mode mode, int notes) {
    static std::map<std::pair<int, int>, Home> homes;
    const auto key = std::make_pair(static_cast<int>(mode), notes);
    auto it = homes.find(key);
    if (it != homes.end()) return it->second;
    const std::string name = std::string(mode == kType4 ? "type4" : "hotsync") + "-" +
                             std::to_string(notes) + "-" + std::to_string(mode);
    it = homes.emplace(key, Home(name)).first;
    MakeHome(it->second, notes, mode != kType4);
    return it->second;
}

// Everything a sync leaves, on the PC and on the handheld, so that the next one is a first one.
void ForgetSyncs(const Home& h) {
    for (const auto& entry : fs::directory_iterator(h.home + "/Memos"))
        if (entry.path().filename() != "notes") fs::remove_all(entry.path());
    fs::remove(h.handheld + "/MemoDB.pdb");
}

// A loopback port nobody listens on now.
uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The listener started and listening, then the handheld connecting to it; both must end well.
std::string NetworkSync(const Home& h) {
    const std::string port = std::to_string(FreePort());
    platform::ChildProcess listener(h.Request(
        {BRISVEL_HOTSYNC, "listen", "--address", "127.0.0.1", "--port", port, "--count", "1"}));
    if (!listener.WaitForOutput("listening on", 30s)) return "the listener did not start";
    platform::ProcessResult device = platform::ChildProcess::Run(
        h.Request({BRISVEL_HANDHELD, "--connect", "127.0.0.1:" + port, h.handheld}), 600s);
    platform::ProcessResult desktop = listener.Wait(60s);
    if (device.exitStatus != 0) return "brisvel-handheld: " + device.Describe() + ": " + device.err;
    if (desktop.exitStatus != 0) return "the listener: " + desktop.Describe() + ": " + desktop.err;
    return {};
}

void Sync(benchmark::State& state, Mode mode, const Home& h) {
    std::string failure;
    if (mode == kType4)
        failure = h.Run({BRISVEL_PROGRAM, "-AppId", "Memos", "-Database", "4"});
    else if (mode == kManager)
        failure = h.Run({BRISVEL_HOTSYNC, "sync", "--handheld", h.handheld});
    else
        failure = NetworkSync(h);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
}

void BM_FirstSync(benchmark::State& state) {
    const Mode mode = static_cast<Mode>(state.range(0));
    const Home& h = HomeFor(mode, kNotes);
    for (auto _ : state) {
        state.PauseTiming();
        ForgetSyncs(h);
        state.ResumeTiming();
        Sync(state, mode, h);
    }
    state.SetLabel(kModeNames[mode]);
    state.SetItemsProcessed(state.iterations() * kNotes);
}

void UnchangedSyncs(benchmark::State& state, int notes) {
    const Mode mode = static_cast<Mode>(state.range(0));
    const Home& h = HomeFor(mode, notes);
    Sync(state, mode, h);  // the first (or one more unchanged), before the timed loop
    for (auto _ : state) Sync(state, mode, h);
    state.SetLabel(kModeNames[mode]);
}

void BM_UnchangedSync(benchmark::State& state) {
    UnchangedSyncs(state, kNotes);
    state.SetItemsProcessed(state.iterations() * kNotes);
}

// Items are syncs: items_per_second is syncs a second.
void BM_UnchangedSmallSync(benchmark::State& state) {
    UnchangedSyncs(state, kSmallNotes);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FirstSync)
    ->DenseRange(kType4, kNetwork)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedSync)
    ->DenseRange(kType4, kNetwork)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedSmallSync)
    ->DenseRange(kType4, kNetwork)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The console's report, then each HotSync's median beside type 4's and the network's beside the
// manager's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.function_name + "/" + run.run_name.args] =
                    run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* sync : {"BM_FirstSync", "BM_UnchangedSync", "BM_UnchangedSmallSync"}) {
            Ratio(sync, kManager, kType4);
            Ratio(sync, kNetwork, kType4);
            Ratio(sync, kNetwork, kManager);
        }
    }

  private:
    void Ratio(const std::string& sync, Mode a, Mode b) {
        const auto x = medians_.find(sync + "/" + std::to_string(a));
        const auto y = medians_.find(sync + "/" + std::to_string(b));
        if (x == medians_.end() || y == medians_.end() || y->second <= 0) return;
        std::printf("%-22s %-8s / %-8s %6.2fx\n", sync.c_str(), kModeNames[a], kModeNames[b],
                    x->second / y->second);
    }
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    // Five shuffled rounds unless asked otherwise (--benchmark_repetitions=N for more): the
    // machine's drift spreads over every mode alike.
    std::vector<std::string> defaults = {"--benchmark_enable_random_interleaving=true",
                                         "--benchmark_repetitions=5"};
    std::vector<char*> args(argv, argv + argc);
    for (std::string& flag : defaults) args.insert(args.begin() + 1, flag.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(BenchRoot());
    return 0;
}
