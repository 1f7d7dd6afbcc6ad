// The brisvel program killed at moments spread over an ActiveSync memo run that writes a large
// MemoDB back to the Pocket PC. Every kill leaves the device holding one whole copy of MemoDB,
// with the records it had before the run or the ones it has after the next run, and that next
// run finishes and leaves no partial copy behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "MemoHome.h"
#include "brisvel/PDBByteStream.h"
#include "pdb/PDBFileSystemPC.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::multiset<std::string>;

constexpr int kNotes = 150;
constexpr size_t kNoteLength = 3000;  // under a memo's limit, so that every note is synced

// The record texts of MemoDB.pdb in `folder`; fails the test when it does not open whole.
Texts TextsIn(const std::string& folder) {
    Texts texts;
    try {
        PDBFileSystemPC files;
        files.DatabaseFolder(folder);
        files.CreatorId("memo");
        PDBDatabasePtr db;
        if (!files.OpenDatabase("MemoDB", db) || !db) {
            ADD_FAILURE() << "MemoDB does not open in " << folder;
            return texts;
        }
        int32_t index = 0, id = 0;
        int16_t category = 0;
        eRecordAttribute attributes{};
        PDBByteStream data;
        while (db->ReadNext(index, id, category, attributes, data))
            texts.insert(MemoText(data.ByteArray()));
        db->CloseDatabase();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "MemoDB in " << folder << " cannot be read: " << e.what();
    }
    return texts;
}

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// True once the child has ended; it stays uncollected for Wait.
bool Ended(const RunningProgram& run) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(run.process.Pid()), &info,
                  WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
}

class ActiveSyncKillTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(Documents());
        fs::create_directories(temp_);
        TempDir::WriteFile(device_ + ".device/registry/HKEY_LOCAL_MACHINE.reg",
                           "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Ident]\r\n"
                           "\"Name\"=\"Pocket_PC\"\r\n");
        TempDir::WriteFile(home_.Home() + "/Brisvel.ini",
                           "[Memos]\r\nClassID=Brisvel.MemoConduit\r\nCePath=\\My Documents\r\n");
        RunResult attach = home_.Run({BRISVEL_ACTIVESYNC, "attach", device_});
        ASSERT_EQ(attach.status, 0) << attach.Describe();
        for (int i = 0; i < kNotes; ++i) Edit(i, 0);
    }

    std::string Documents() const { return device_ + "/My Documents"; }
    std::string DeviceDb() const { return Documents() + "/MemoDB.pdb"; }
    std::vector<std::string> Args() const {
        return {BRISVEL_PROGRAM, "-AppId", "Memos", "-Database", "5"};
    }
    // Note `i` in its `round`-th version: long, so that the write-back takes a while.
    void Edit(int i, int round) {
        const std::string head = "note " + std::to_string(i) + " round " + std::to_string(round);
        home_.WriteNote("n" + std::to_string(i) + ".txt",
                        head + "\n" + std::string(kNoteLength - head.size() - 1, 'x'));
    }
    // What the device holds as MemoDB: the file itself, or, killed between the removal of the
    // old copy and the rename of the new one, the whole new copy waiting beside it.
    Texts DeviceTexts(bool& pending) {
        pending = !fs::exists(DeviceDb());
        if (!pending) return TextsIn(Documents());
        const std::string look = home_.Root() + "/pending";
        fs::remove_all(look);
        fs::create_directories(look);
        fs::copy_file(DeviceDb() + ".bvlnew", look + "/MemoDB.pdb");
        return TextsIn(look);
    }
    // Waits until the run begins writing MemoDB back to the device, or ends (bounded by the
    // run's time-out); the moment it saw either.
    double WriteBackBegins(const RunningProgram& run) {
        while (!fs::exists(DeviceDb() + ".bvlpart") && !fs::exists(DeviceDb() + ".bvlnew") &&
               !Ended(run) && Now() - run.startedAt < run.timeoutSeconds)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return Now();
    }
    RunResult CleanRun(const std::string& when) {
        RunResult run = home_.Run(Args(), Options());
        EXPECT_EQ(run.status, 0) << when << ": " << run.Describe();
        return run;
    }

    // A killed run leaves its working copy in TEMP: the test's own, removed with its home.
    RunOptions Options() const { return RunOptions{.env = {"TEMP=" + temp_}}; }

    MemoHome home_;
    std::string device_ = home_.Root() + "/ppc";
    std::string temp_ = home_.Root() + "/temp";
};

// The kills fall at moments spread from the start of the write-back to a little past its end.
TEST_F(ActiveSyncKillTest, AKilledWriteBackLeavesMemoDbWholeOnTheDevice) {
    CleanRun("the first run");
    Edit(0, 1);
    RunningProgram timed = home_.Start(Args(), Options());
    const double begun = WriteBackBegins(timed);
    const RunResult timedEnd = home_.Wait(timed);
    ASSERT_EQ(timedEnd.status, 0) << timedEnd.Describe();
    const double window = std::max(timed.startedAt + timedEnd.seconds - begun, 0.001) * 1.2;

    const int tries = FullShare() ? 20 : 6;
    std::map<std::string, int> outcomes;
    for (int k = 0; k < tries; ++k) {
        SCOPED_TRACE("try " + std::to_string(k));
        Edit(k % kNotes, k + 2);
        bool pending = false;
        const Texts before = DeviceTexts(pending);
        RunningProgram run = home_.Start(Args(), Options());
        const double delay = window * k / tries;
        const double from = WriteBackBegins(run);
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(from + delay))));
        run.process.Kill(SIGKILL);
        const RunResult killed = home_.Wait(run);
        ASSERT_FALSE(killed.timedOut) << killed.Describe();
        const Texts atKill = DeviceTexts(pending);

        CleanRun("the run after the kill");
        bool left = false;
        const Texts after = DeviceTexts(left);
        EXPECT_FALSE(left);
        EXPECT_FALSE(fs::exists(DeviceDb() + ".bvlpart"));
        EXPECT_FALSE(fs::exists(DeviceDb() + ".bvlnew"));
        EXPECT_EQ(after.size(), static_cast<size_t>(kNotes));
        const bool old = atKill == before, fresh = atKill == after;
        EXPECT_TRUE(old || fresh) << "MemoDB after a kill " << delay << " s into the write-back "
                                  << "holds " << atKill.size() << " records, neither the old "
                                  << "nor the new";
        EXPECT_TRUE(!pending || fresh) << "the waiting copy is not the new one";
        ++outcomes[killed.signal == 0 ? "ended first"
                   : pending          ? "new copy waiting"
                   : old              ? "old"
                                      : "new"];
    }
    RecordProperty("write-back seconds", std::to_string(window / 1.2));
    for (const auto& [outcome, count] : outcomes) RecordProperty(outcome, count);
}

}  // namespace
}  // namespace brisvel::test
