// The memo conduit in HotSyncs with the built programs: brisvel-hotsync syncs the simulated
// handheld of a folder, starting brisvel -Embedding for the memo conduit (NetSyncMemoTest does
// the same over the network).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "handheld/HandheldSettings.h"
#include "handheld/SimulatedHandheld.h"
#include "integration/MemoHome.h"
#include "platform/paths/modUserName.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class HotSyncMemo : public ::testing::Test {
  protected:
    void SetUp() override {
        user_ = modUserName::CurrentUserName();
        handheld_ = home_.Root() + "/handheld";
        home_.UseHandheld(handheld_);
        handheld::SimulatedHandheld::Prepare(handheld_, user_, 0);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"install"},
              {"register", "memo", "Brisvel.cPalmSync", "Memos", "DATA"},
              {"adduser", user_}}) {
            const RunResult result = Hotsync(args);
            ASSERT_EQ(result.status, 0) << args[0] << ": " << result.Describe();
        }
    }

    RunResult Hotsync(std::vector<std::string> args) {
        args.insert(args.begin(), BRISVEL_HOTSYNC);
        RunOptions options;
        options.env = {std::string("BRISVEL_PROGRAM=") + BRISVEL_PROGRAM};
        return home_.Run(args, options);
    }
    RunResult Sync() { return Hotsync({"sync", "--handheld", handheld_}); }
    std::string HotSyncLog() const {
        return ReadFile(home_.Home() + "/HotSync/" + user_ + "/HotSync.log");
    }
    // The handheld's databases: every file of it but its log of what it was told and its user
    // information, whose last sync time every HotSync sets.
    std::map<std::string, std::string> HandheldFiles() const {
        return TreeSnapshot(handheld_, {handheld_ + "/" + handheld::kSyncLogFileName,
                                        handheld_ + "/" + handheld::kSettingsFileName});
    }

    MemoHome home_;
    std::string user_, handheld_;
};

TEST_F(HotSyncMemo, NotesReachTheHandheldChangesComeBackAndAnUnchangedSyncWritesNothing) {
    home_.AddPcNotes(3);
    RunResult first = Sync();
    ASSERT_EQ(first.status, 0) << first.Describe();
    const std::vector<MemoRecord> records = home_.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const MemoRecord& record : records) EXPECT_NE(record.id, 0) << record.text;
    home_.ExpectWhole("after the first HotSync");
    EXPECT_NE(HotSyncLog().find("  20  Memo Pad notes"), std::string::npos) << HotSyncLog();

    // A record edited on the handheld (it marks it dirty) comes back to its note.
    home_.DeviceEdit(records[1].text, "Edited on the handheld");
    RunResult second = Sync();
    ASSERT_EQ(second.status, 0) << second.Describe();
    home_.ExpectWhole("after the handheld's edit");
    bool found = false;
    for (const auto& [name, text] : home_.Notes())
        found = found || text == "Edited on the handheld";
    EXPECT_TRUE(found);

    // Nothing changed since: the handheld's databases and the notes stay as they are.
    const auto before = HandheldFiles();
    const auto notes = home_.Notes();
    RunResult third = Sync();
    ASSERT_EQ(third.status, 0) << third.Describe();
    EXPECT_EQ(HandheldFiles(), before);
    EXPECT_EQ(home_.Notes(), notes);
}

TEST_F(HotSyncMemo, ConduitsThatFailOrCrashAreLoggedAndTheOthersStillSync) {
    // A creator no conduit answers for, and a conduit that crashes inside its sync.
    const std::string crasher =
        std::string(BRISVEL_FIXTURE_DIR) + "/libbrisvel_fixture_MisbehavingBeginSegv.so";
    ASSERT_EQ(home_.Regsvr(crasher).status, 0);
    TempDir::WriteFile(home_.Home() + "/Brisvel.ini",
                       "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n"
                       "[Crasher]\r\nClassID=BrisvelTest.MisbehavingBeginSegv\r\n");
    ASSERT_EQ(Hotsync({"register", "MISB", "Brisvel.cPalmSync", "Crasher"}).status, 0);
    ASSERT_EQ(Hotsync({"register", "zzzz", "Brisvel.cPalmSync", "Nobody"}).status, 0);
    home_.AddPcNotes(2);

    RunResult run = Sync();
    EXPECT_EQ(run.status, 1) << run.Describe();
    const std::string log = HotSyncLog();
    EXPECT_NE(log.find("  20  Memo Pad notes"), std::string::npos) << log;
    EXPECT_NE(log.find("CreatorID: zzzz"), std::string::npos) << log;
    EXPECT_NE(log.find("  21  zzzz"), std::string::npos) << log;
    EXPECT_NE(log.find("  21  Crasher"), std::string::npos) << log;
    home_.ExpectWhole("after a HotSync with a crashing conduit");

    // The failed sync was not taken as done: the next one, without the failing conduits, is.
    ASSERT_EQ(Hotsync({"unregister", "MISB"}).status, 0);
    ASSERT_EQ(Hotsync({"unregister", "zzzz"}).status, 0);
    RunResult clean = Sync();
    EXPECT_EQ(clean.status, 0) << clean.Describe();
    home_.ExpectWhole("after a clean HotSync");
}

}  // namespace
}  // namespace brisvel::test
