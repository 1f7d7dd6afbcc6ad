// Runs of one conduit for one device started together (a start barrier releases them at once),
// beside a writer of Brisvel.ini: at most one run does the work and the others fail saying a run
// is in progress, nothing is lost or doubled, no run is told its conduit is not registered, no INI
// write is lost, and every log holds one whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <future>
#include <iostream>

#include "MemoHome.h"
#include "files/IniFile.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

int Trials() {
    const char* trials = getenv("BRISVEL_CONCURRENCY_TRIALS");
    if (trials != nullptr) return std::max(1, atoi(trials));
    return FullShare() ? 50 : 3;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A log holds one run: one beginning, and an end line only as its last line.
void ExpectWholeLog(const std::string& path) {
    std::string log = TempDir::ReadFile(path);
    EXPECT_EQ(Count(log, "Begin Sync"), 1u) << path << ":\n" << log;
    size_t ends = Count(log, "Sync Finished") + Count(log, "Sync Failed");
    EXPECT_LE(ends, 1u) << path << ":\n" << log;
    size_t finished = log.rfind("Sync Finished");
    size_t end = finished != std::string::npos ? finished : log.rfind("Sync Failed");
    if (end == std::string::npos) return;
    size_t lineEnd = log.find('\n', end);
    EXPECT_TRUE(lineEnd == std::string::npos || lineEnd + 1 == log.size())
        << path << ": lines after the end of the run:\n"
        << log;
}

// Starts the programs held back by one gate, opens it, and collects them, each on a thread of its
// own: a run waiting for another's lock never waits for its output to be read.
std::vector<RunResult> RunTogether(MemoHome& home,
                                   const std::vector<std::vector<std::string>>& programs) {
    platform::StartGate gate;
    std::vector<RunningProgram> started;
    for (const auto& argv : programs) started.push_back(home.Start(argv, {.gate = &gate}));
    gate.Open();
    std::vector<std::future<RunResult>> ends;
    for (RunningProgram& p : started)
        ends.push_back(std::async(std::launch::async, [&home, &p] { return home.Wait(p); }));
    std::vector<RunResult> results;
    for (auto& end : ends) results.push_back(end.get());
    return results;
}

class ConcurrentRunsTest : public testing::TestWithParam<int> {};

TEST_P(ConcurrentRunsTest, OneRunAtATimeAndNothingLostOrDoubled) {
    const int runs = GetParam();
    int finishedRuns = 0, refusedRuns = 0;
    for (int trial = 0; trial < Trials(); ++trial) {
        std::string when = std::to_string(runs) + " runs at once, trial " + std::to_string(trial);
        SCOPED_TRACE(when);
        MemoHome home;
        home.AddPcNotes(100);
        home.AddDeviceRecords(6);
        if (trial % 2 == 1) home.MakeEditsOnBothSides();
        std::vector<std::vector<std::string>> programs(static_cast<size_t>(runs), home.SyncArgs());
        std::string ini = home.Home() + "/Brisvel.ini";
        programs.push_back({BRISVEL_INI_WRITER, ini, "Other", "key", "20"});
        std::vector<RunResult> results = RunTogether(home, programs);

        int finished = 0;
        for (int i = 0; i < runs; ++i) {
            const RunResult& r = results[static_cast<size_t>(i)];
            std::string err = Lower(r.err);
            EXPECT_EQ(err.find("not registered"), std::string::npos) << r.Describe();
            if (r.status == 0) {
                ++finished;
                continue;
            }
            EXPECT_EQ(r.status, 1) << r.Describe();
            EXPECT_NE(err.find("in progress"), std::string::npos)
                << "a run that failed beside another one: " << r.Describe();
        }
        EXPECT_GE(finished, 1) << "no run finished";
        finishedRuns += finished;
        refusedRuns += runs - finished;
        EXPECT_EQ(results.back().status, 0) << "INI writer: " << results.back().Describe();
        for (int k = 1; k <= 20; ++k)
            EXPECT_TRUE(IniFile::ReadValue(ini, "Other", "key" + std::to_string(k)).has_value())
                << "lost INI write key" << k;
        EXPECT_EQ(IniFile::ReadValue(ini, "Memos", "ClassID").value_or(""), "Brisvel.MemoConduit");

        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(home.PcFolder(), ec))
            if (entry.path().extension() == ".log") ExpectWholeLog(entry.path().string());
        home.ExpectWhole(when);
        home.ExpectCleanRunsConverge(when);
    }
    std::cout << Trials() << " trials: " << finishedRuns << " runs finished, " << refusedRuns
              << " failed beside another run\n";
}

INSTANTIATE_TEST_SUITE_P(Memo, ConcurrentRunsTest, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Runs";
                         });

// Writers creating one new INI file at once: every write of every writer is kept.
class ConcurrentIniWritersTest : public testing::TestWithParam<int> {};

TEST_P(ConcurrentIniWritersTest, NoWriteIsLost) {
    const int writers = GetParam();
    for (int trial = 0; trial < Trials(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        MemoHome home;
        std::string ini = home.Home() + "/New.ini";
        std::vector<std::vector<std::string>> programs;
        for (int w = 0; w < writers; ++w)
            programs.push_back({BRISVEL_INI_WRITER, ini, "Section" + std::to_string(w % 2),
                                "w" + std::to_string(w) + "_", "40"});
        std::vector<RunResult> results = RunTogether(home, programs);
        for (const RunResult& r : results) EXPECT_EQ(r.status, 0) << r.Describe();
        int lost = 0;
        for (int w = 0; w < writers; ++w)
            for (int k = 1; k <= 40; ++k) {
                std::string key = "w" + std::to_string(w) + "_" + std::to_string(k);
                auto value = IniFile::ReadValue(ini, "Section" + std::to_string(w % 2), key);
                if (value.value_or("") != "value " + key) ++lost;
            }
        EXPECT_EQ(lost, 0) << "writes lost of " << writers * 40;
    }
}

INSTANTIATE_TEST_SUITE_P(NewFile, ConcurrentIniWritersTest, testing::Values(2, 4),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Writers";
                         });

}  // namespace
}  // namespace brisvel::test
