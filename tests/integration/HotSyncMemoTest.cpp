// The memo conduit in HotSyncs with the built programs: brisvel-hotsync syncs the simulated
// handheld of a folder, starting brisvel -Embedding for the memo conduit (NetSyncMemoTest does
// the same over the network).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "handheld/HandheldSettings.h"
#include "handheld/SimulatedHandheld.h"
#include "integration/HotSyncMemoHome.h"
#include "platform/paths/modUserName.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

class HotSyncMemo : public HotSyncMemoHome {
  protected:
    RunResult Sync() { return Hotsync({"sync", "--handheld", handheld_}); }
};

TEST_F(HotSyncMemo, NotesReachTheHandheldChangesComeBackAndAnUnchangedSyncWritesNothing) {
    ExpectTwoWayCycle([this] { return Sync(); }, "with the simulated handheld");
    EXPECT_NE(HotSyncLog(user_).find("  20  Memo Pad notes"), std::string::npos)
        << HotSyncLog(user_);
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
    const std::string log = HotSyncLog(user_);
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
