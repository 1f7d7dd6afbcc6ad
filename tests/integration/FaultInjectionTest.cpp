// One failing system call at a time in a memo run: an error on the n-th open, read, write, fsync
// or rename of the database, the sync index, the note state or a note, or a kill at a rename.
// A run that could not finish says so (exit status), and the next clean run makes the data whole:
// one record per note, one note per record, nothing lost, doubled or empty.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <sstream>

#include "MemoHome.h"
#include "support/RunProgram.h"

namespace brisvel::test {
namespace {

enum Variant { kFirstImport, kEditsOnBothSides };
const char* const kStrace = "/usr/bin/strace";
const char* const kOps[] = {"open", "read", "write", "fsync", "rename"};

struct Target {
    const char* label;
    std::function<std::string(const MemoHome&)> path;
    bool note;  // a note may instead be skipped with a log line naming it
};

// The files of a run: for the first import a note read from the PC and one made from a device
// record; after edits a note edited on the PC and one edited on the handheld.
std::vector<Target> Targets(Variant variant) {
    bool first = variant == kFirstImport;
    std::string readNote = first ? "n07.txt" : "n01.txt";
    std::string writtenNote = first ? "Device memo 1.txt" : "n02.txt";
    return {{"database", [](const MemoHome& h) { return h.Database(); }, false},
            {"index", [](const MemoHome& h) { return h.Index(); }, false},
            {"state", [](const MemoHome& h) { return h.State(); }, false},
            {"readNote", [=](const MemoHome& h) { return h.NotesFolder() + "/" + readNote; }, true},
            {"writtenNote", [=](const MemoHome& h) { return h.NotesFolder() + "/" + writtenNote; },
             true}};
}

void Prepare(MemoHome& home, Variant variant) {
    home.AddPcNotes(30);
    home.AddDeviceRecords(6);
    if (variant == kEditsOnBothSides) home.MakeEditsOnBothSides();
}

std::vector<std::string> FaultEnv(const std::string& target, const std::string& report,
                                  const std::string& op, long nth, const std::string& action) {
    std::vector<std::string> env = {"LD_PRELOAD=" BRISVEL_FAULT_SHIM,
                                    "BRISVEL_FAULT_TARGET=" + target,
                                    "BRISVEL_FAULT_REPORT=" + report};
    if (!op.empty()) {
        env.push_back("BRISVEL_FAULT_OP=" + op);
        env.push_back("BRISVEL_FAULT_NTH=" + std::to_string(nth));
        env.push_back("BRISVEL_FAULT_ACTION=" + action);
    }
    return env;
}

std::vector<std::string> ReportLines(const std::string& report) {
    std::istringstream in(TempDir::ReadFile(report));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The operations of one clean run on the target, in order.
std::vector<std::string> DryRun(Variant variant, const Target& target) {
    MemoHome home;
    Prepare(home, variant);
    std::string report = home.Root() + "/runs/dry.report";
    RunResult run = home.Sync({FaultEnv(target.path(home), report, "", 0, "")});
    EXPECT_EQ(run.status, 0) << "the run without a fault: " << run.Describe();
    return ReportLines(report);
}

// The (n, action) pairs to inject for an operation seen `count` times.
std::vector<std::pair<long, std::string>> Faults(const std::string& op, long count) {
    std::vector<std::pair<long, std::string>> faults;
    std::set<long> ns = {1, count};
    if (FullShare()) {
        for (long n = 2; n <= std::min(count, 8L); ++n) ns.insert(n);
        ns.insert(std::max(1L, count / 2));
        ns.insert(std::max(1L, count - 1));
    }
    for (long n : ns) {
        if (FullShare()) {
            for (const char* e : {"EIO", "ENOSPC", "EACCES"}) faults.push_back({n, e});
        } else {
            faults.push_back({n, n == 1 ? "EIO" : op == "open" ? "EACCES" : "ENOSPC"});
        }
    }
    if (op == "rename")
        for (long n = 1; n <= count && (FullShare() || n <= 4); ++n) {
            faults.push_back({n, "KILL"});
            if (FullShare()) faults.push_back({n, "KILLAFTER"});
        }
    return faults;
}

// A killed run died of the kill; any other injected run fails, or (for a note) names the note
// it skipped in the log.
void ExpectFailureShown(const MemoHome& home, const Target& target, const RunResult& run,
                        const std::string& action) {
    if (action.rfind("KILL", 0) == 0) {
        EXPECT_EQ(run.signal, SIGKILL) << run.Describe();
        return;
    }
    if (run.status != 0) return;
    std::string log = TempDir::ReadFile(home.Log());
    std::string path = target.path(home);
    bool named = target.note && log.find(path.substr(path.rfind('/') + 1)) != std::string::npos;
    EXPECT_TRUE(named) << "the injected run reported success: " << run.Describe() << "\nlog:\n"
                       << log;
}

using Param = std::tuple<Variant, int, int>;  // variant, target, operation

class FaultInjectionTest : public testing::TestWithParam<Param> {};

TEST_P(FaultInjectionTest, FailedRunSaysSoAndACleanRunMakesTheDataWhole) {
    auto [variant, targetIndex, opIndex] = GetParam();
    const Target target = Targets(variant)[static_cast<size_t>(targetIndex)];
    const std::string op = kOps[opIndex];
    std::vector<std::string> ops = DryRun(variant, target);
    if (ops.empty()) GTEST_SKIP() << "cannot inject here: the preloaded fault library saw no call";
    long count = std::count(ops.begin(), ops.end(), op);
    if (count == 0) GTEST_SKIP() << "a clean run makes no " << op << " on the " << target.label;
    int fired = 0;
    for (const auto& [nth, action] : Faults(op, count)) {
        std::string when = std::string(target.label) + ": " + action + " at " + op + " #" +
                           std::to_string(nth) + " of " + std::to_string(count);
        SCOPED_TRACE(when);
        MemoHome home;
        Prepare(home, variant);
        std::string report = home.Root() + "/runs/fault.report";
        RunResult run = home.Sync({FaultEnv(target.path(home), report, op, nth, action)});
        std::vector<std::string> lines = ReportLines(report);
        if (std::find(lines.begin(), lines.end(), "fired " + op + " " + std::to_string(nth)) ==
            lines.end())
            continue;  // this run made fewer calls than the clean one
        ++fired;
        ExpectFailureShown(home, target, run, action);
        home.ExpectCleanRunsConverge(when);
    }
    EXPECT_GT(fired, 0) << "no fault was injected";
}

std::string ParamName(const testing::TestParamInfo<Param>& info) {
    auto [variant, target, op] = info.param;
    return std::string(variant == kFirstImport ? "FirstImport_" : "Edits_") +
           Targets(variant)[static_cast<size_t>(target)].label + "_" + kOps[op];
}

INSTANTIATE_TEST_SUITE_P(MemoRun, FaultInjectionTest,
                         testing::Combine(testing::Values(kFirstImport, kEditsOnBothSides),
                                          testing::Range(0, 5), testing::Range(0, 5)),
                         ParamName);

std::string FileName(const testing::TestParamInfo<std::tuple<Variant, int>>& info) {
    Variant variant = std::get<0>(info.param);
    return std::string(variant == kFirstImport ? "FirstImport_" : "Edits_") +
           Targets(variant)[static_cast<size_t>(std::get<1>(info.param))].label;
}

// Every file a run publishes by a rename reaches the disk first.
class PublishedFileTest : public testing::TestWithParam<std::tuple<Variant, int>> {};

TEST_P(PublishedFileTest, EveryRenameFollowsAnFsyncOfTheNewFile) {
    auto [variant, targetIndex] = GetParam();
    const Target target = Targets(variant)[static_cast<size_t>(targetIndex)];
    std::vector<std::string> ops = DryRun(variant, target);
    if (ops.empty()) GTEST_SKIP() << "cannot inject here: the preloaded fault library saw no call";
    bool synced = false;
    int renames = 0;
    for (const std::string& op : ops) {
        if (op == "fsync") synced = true;
        if (op != "rename") continue;
        ++renames;
        EXPECT_TRUE(synced) << "rename #" << renames << " of the " << target.label
                            << " without an fsync of the new file before it";
        synced = false;
    }
}

// The same faults at the system-call level (strace), which also reaches the calls that the C
// library makes inside itself: the first open, read and rename of the database.
TEST(SyscallFaultTest, DatabaseFaultsFailTheRunAndACleanRunMakesTheDataWhole) {
    if (RunProgram({kStrace, "-f", "-qq", "-o", "/dev/null", "true"}).exitStatus != 0)
        GTEST_SKIP() << "cannot inject here: strace is missing or may not trace";
    const char* const injections[] = {"openat:error=EIO:when=1", "read:error=EIO:when=1",
                                      "openat:error=EACCES:when=2",
                                      "rename,renameat,renameat2:error=ENOSPC:when=1"};
    const Target target = Targets(kFirstImport)[0];
    int fired = 0;
    for (const char* injection : injections) {
        SCOPED_TRACE(injection);
        MemoHome home;
        Prepare(home, kFirstImport);
        const std::string trace = home.Root() + "/strace.out";
        const std::string calls =
            std::string(injection).substr(0, std::string(injection).find(':'));
        std::vector<std::string> argv = {kStrace,
                                         "-f",
                                         "-qq",
                                         "-o",
                                         trace,
                                         "-P",
                                         home.Database(),
                                         "-e",
                                         "trace=" + calls,
                                         "-e",
                                         std::string("inject=") + injection};
        for (const std::string& a : home.SyncArgs()) argv.push_back(a);
        RunResult run = home.Run(argv);
        // strace matches a call by the paths it names; one it did not match was not failed, and
        // says nothing about the run.
        if (TempDir::ReadFile(trace).find("(INJECTED)") == std::string::npos) continue;
        ++fired;
        ExpectFailureShown(home, target, run, "EIO");
        home.ExpectCleanRunsConverge(injection);
    }
    if (fired == 0) GTEST_SKIP() << "cannot inject here: strace failed none of the calls";
}

INSTANTIATE_TEST_SUITE_P(MemoRun, PublishedFileTest,
                         testing::Combine(testing::Values(kFirstImport, kEditsOnBothSides),
                                          testing::Range(0, 5)),
                         FileName);

}  // namespace
}  // namespace brisvel::test
