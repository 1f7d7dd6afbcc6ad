// brisvel-hotsync run as a program: installed or not as the sync library sees it, users,
// registrations, the install queue, a sync with the simulated handheld and a fake conduit
// process, and wrong usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "handheld/SimulatedHandheld.h"
#include "pdsync/HotSyncRegistry.h"
#include "pdsync/PDConduitManager.h"
#include "pdsync/PDInstall.h"
#include "support/PdbTestFiles.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

// Runs brisvel-hotsync as a child process on a temporary home and checks its exit status, its
// output and the state it leaves. That state is partly read back in the test process through the
// pdsync classes, which works because Tool hands the child the same BRISVEL_HOME that env_ sets
// here. Conduits are played by the fake program unless a test passes another to Tool. The tests
// expect status 0 for success, 1 for a well-formed request that fails and 64 for wrong usage.
class HotSyncToolTest : public ::testing::Test {
  protected:
    // The arguments are taken by value because the tool's own path is put in front of them as the
    // program to run.
    platform::ProcessResult Tool(std::vector<std::string> args,
                                 const std::string& program = BRISVEL_FAKE_CONDUIT) {
        args.insert(args.begin(), BRISVEL_HOTSYNC);
        return RunProgram(args, {"BRISVEL_HOME=" + home_.Path(), "BRISVEL_PROGRAM=" + program});
    }
    // For steps that must succeed; args must not be empty, as args[0] names the command in the
    // message. A failure ends only this helper, not the test that called it.
    void Ok(const std::vector<std::string>& args) {
        const platform::ProcessResult r = Tool(args);
        ASSERT_EQ(r.exitStatus, 0) << args[0] << ": " << r.err;
    }
    // The content is the same valid database whatever the name, so a refused file can only have
    // been refused for its name.
    std::string WritePdb(const std::string& name) {
        pdbtest::Layout layout;
        layout.name = "MemoDB";
        layout.records = {{pdbtest::ToBytes("note"), 0, 0x100}};
        const std::string path = home_ / name;
        const pdbtest::Bytes bytes = pdbtest::Build(layout);
        TempDir::WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // home_ has to be declared before env_: members are initialised in this order and env_ reads
    // home_.Path(). Destruction runs the other way, so env_ goes before the folder does.
    TempDir home_;
    ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
};

TEST_F(HotSyncToolTest, InstalledAsTheSyncLibrarySeesIt) {
    EXPECT_EQ(Tool({"status"}).out, "HotSync is not installed\n");
    // The arguments are well formed, so this is a failed request with status 1 and not wrong
    // usage.
    const platform::ProcessResult early = Tool({"register", "memo", "Brisvel.cPalmSync"});
    EXPECT_EQ(early.exitStatus, 1);
    EXPECT_NE(early.err.find("not installed"), std::string::npos) << early.err;

    Ok({"install"});
    // Used as a probe: the same call throws Error once HotSync is uninstalled, as checked below.
    EXPECT_NO_THROW(pdsync::PDConduitManager().GetCreatorIDFromString("JUNK"));
    Ok({"register", "memo", "Brisvel.cPalmSync", "Memo Pad"});
    // The creator id is the four characters packed with the first in the highest byte: 'm' 0x6D,
    // 'e' 0x65, 'm' 0x6D, 'o' 0x6F give 0x6D656D6F.
    EXPECT_EQ(pdsync::PDConduitManager().GetConduitInfo(0x6D656D6F)->COMClient(),
              "Brisvel.cPalmSync");
    EXPECT_EQ(Tool({"conduits"}).out, "memo\tBrisvel.cPalmSync\t2\tMemo Pad\n");
    // Five characters do not fit a creator id, which holds four.
    const platform::ProcessResult bad = Tool({"register", "memos", "Brisvel.cPalmSync"});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_NE(bad.err.find("\"memos\" is not a creator id"), std::string::npos) << bad.err;

    Ok({"uninstall"});
    EXPECT_EQ(Tool({"status"}).out, "HotSync is not installed\n");
    EXPECT_THROW(pdsync::PDConduitManager().GetCreatorIDFromString("JUNK"), Error);
    EXPECT_EQ(Tool({"conduits"}).out, "");
}

// HotSync is never installed here: adding users and queueing files work without it.
TEST_F(HotSyncToolTest, UsersAndTheInstallQueue) {
    Ok({"adduser", "Ann"});
    const platform::ProcessResult users = Tool({"users"});
    EXPECT_NE(users.out.find("\tAnn\n"), std::string::npos) << users.out;
    // User names are compared without regard to case, so "ann" collides with "Ann".
    const platform::ProcessResult twice = Tool({"adduser", "ann"});
    EXPECT_EQ(twice.exitStatus, 1);
    EXPECT_NE(twice.err.find("exists already"), std::string::npos) << twice.err;

    Ok({"queue", "Ann", WritePdb("Memo.pdb")});
    const platform::ProcessResult text = Tool({"queue", "Ann", WritePdb("memo.txt")});
    EXPECT_EQ(text.exitStatus, 1);
    EXPECT_NE(text.err.find("memo.txt"), std::string::npos) << text.err;
    // Memo.pdb exists from the queue command above, so the unknown user is the only reason left to
    // fail.
    const platform::ProcessResult nobody = Tool({"queue", "Zed", home_ / "Memo.pdb"});
    EXPECT_EQ(nobody.exitStatus, 1);
    // Neither refused command left anything in Ann's queue.
    EXPECT_EQ(pdsync::PDInstall::QueuedFiles("Ann"), std::vector<std::string>{"Memo.pdb"});
}

// Users added by several processes at once: one of them gets the name, the others are told.
TEST_F(HotSyncToolTest, OneNameAddedAtOnceBySeveralProcessesMakesOneUser) {
    // Sized before the threads start, since each thread keeps a reference to its element and
    // growing the vector would invalidate it. As each writes only its own element, no lock is
    // needed.
    std::vector<platform::ProcessResult> results(6);
    std::vector<std::thread> adders;
    for (auto& result : results) adders.emplace_back([&] { result = Tool({"adduser", "Bob"}); });
    // The results may be read only after every thread has been joined.
    for (auto& adder : adders) adder.join();
    const auto added = std::count_if(results.begin(), results.end(),
                                     [](const auto& r) { return r.exitStatus == 0; });
    EXPECT_EQ(added, 1);
    const std::string users = Tool({"users"}).out;
    // The first and the last match are at the same place when the name is not listed twice.
    EXPECT_EQ(users.find("\tBob\n"), users.rfind("\tBob\n")) << users;
}

TEST_F(HotSyncToolTest, SyncInstallsRunsTheConduitsAndTellsAFailure) {
    const std::string folder = home_ / "handheld";
    // The handheld carries the same user name that adduser registers below.
    handheld::SimulatedHandheld::Prepare(folder, "Ann", 0);
    Ok({"install"});
    Ok({"adduser", "Ann"});
    Ok({"queue", "Ann", WritePdb("Memo.pdb")});
    Ok({"register", "good", "Brisvel.cPalmSync", "Good"});

    const platform::ProcessResult first = Tool({"sync", "--handheld", folder});
    EXPECT_EQ(first.exitStatus, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("Installed Memo.pdb"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("20  Good Conduit"), std::string::npos) << first.out;
    // A sync empties the queue of what it installed, so the next one does not install it again.
    EXPECT_TRUE(pdsync::PDInstall::QueuedFiles("Ann").empty());

    // The good conduit stays registered, so the second sync has one that works and one that fails:
    // the status must be 1, yet the good one must still have run.
    Ok({"register", "crsh", "Brisvel.cPalmSync", "Crashing"});
    const platform::ProcessResult second = Tool({"sync", "--handheld", folder});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.out.find("21  Crashing: the conduit failed"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("20  Good Conduit"), std::string::npos) << second.out;
    // The failure has to be in the user's log file too, not only in the output. LogPath finds it
    // through the BRISVEL_HOME of this process.
    const std::string log = TempDir::ReadFile(pdsync::HotSyncRegistry::LogPath("Ann"));
    EXPECT_NE(log.find("Crashing"), std::string::npos);
}

// The real component server: cPalmSync finds no Brisvel conduit for the creator id and says so
// in the HotSync log with its three entries.
TEST_F(HotSyncToolTest, TheComponentServerReportsACreatorWithNoConduit) {
    const std::string folder = home_ / "handheld";
    handheld::SimulatedHandheld::Prepare(folder, "Ann", 0);
    Ok({"install"});
    Ok({"adduser", "Ann"});
    // Registering succeeds although no conduit answers for this id; the failure shows only in the
    // sync.
    Ok({"register", "junk", "Brisvel.cPalmSync", "Junk"});
    // The built program takes the place of the fake one for this sync.
    const platform::ProcessResult sync = Tool({"sync", "--handheld", folder}, BRISVEL_PROGRAM);
    EXPECT_EQ(sync.exitStatus, 1);
    EXPECT_NE(sync.out.find("-1  CreatorID: junk\n"), std::string::npos) << sync.out;
    EXPECT_NE(sync.out.find("21  junk\n"), std::string::npos) << sync.out;
}

TEST_F(HotSyncToolTest, WrongUsageAnswers64) {
    // No command, an unknown one, missing or surplus arguments, an option without its value, a
    // timeout that is not a number and an unknown option. The folder "x" is not what fails: a
    // folder that does not exist answers 1, as the end of the test shows.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"adduser"},
        {"users", "extra"},
        {"register", "memo"},
        {"sync"},
        {"sync", "--handheld"},
        {"sync", "--handheld", "x", "--conduit-timeout", "soon"},
        {"sync", "--other", "x"},
    };
    for (const auto& args : cases) {
        const platform::ProcessResult r = Tool(args);
        // The empty case has no args[0] to name.
        EXPECT_EQ(r.exitStatus, 64) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(r.err.find("Usage: brisvel-hotsync"), std::string::npos);
    }
    // Help that was asked for goes to standard output with status 0, whereas wrong usage prints to
    // standard error.
    const platform::ProcessResult help = Tool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("sync --handheld FOLDER"), std::string::npos);
    // Complete arguments with a missing folder are a failed request, and the message must name the
    // folder.
    const platform::ProcessResult missing = Tool({"sync", "--handheld", home_ / "nothing here"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("nothing here"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace brisvel::test
