// The sync driver's HotSync run (database type 0) with the tests' sync library: the handheld's
// user and clock as the run's device, the handheld's databases as the conduit's file system, the
// begin line, and every database closed when the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FakeHandheld.h"
#include "SyncWindowFixture.h"
#include "brisvel/CDevice.h"
#include "brisvel/CSyncIndex.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/PDBDatabase.h"
#include "platform/com/CreateObject.h"
#include "registry/cConduitList.h"
#include "support/TempDir.h"
#include "sync/CLog.h"
#include "sync/PDBFileSystemPalm.h"

namespace brisvel {
namespace {

class PalmConduit : public ISyncNotify {
  public:
    static inline std::function<void(oSyncInfo&)> run;
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>& oSync) override {
        if (run) run(*oSync);
    }
    std::string GetConduitInfo(eConduitType infoType) override {
        return infoType == ctCreatorID ? "memo" : "";
    }
    void ConfigureConduit() override {}
    void SynchronizeClose() override {}
};

class HotSyncRunTest : public test::SyncWindowTest {
  protected:
    void SetUp() override {
        platform::RegisterBuiltInClass("Test.Palm", [] { return std::make_shared<PalmConduit>(); });
        PalmConduit::run = nullptr;
        test::TempDir::WriteFile(dir_ / "Brisvel.ini", "[Memos]\r\nClassID=Test.Palm\r\n");
        gConduitList() = std::make_shared<cConduitList>();
    }
    void TearDown() override {
        platform::RegisterBuiltInClass("Test.Palm", nullptr);
        gConduitList().reset();
        ReleaseLog();
    }
    bool Begin() {
        error_.clear();
        return form_->BeginSync("Memos", dftPalmHotSync, error_);
    }

    test::TempDir dir_;
    test::ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
    std::string error_;
};

TEST_F(HotSyncRunTest, ARunWorksOnTheHandheldsDatabases) {
    test::FakeHandheld hand;
    std::shared_ptr<PDBFileSystemPalm> palm;
    PalmConduit::run = [&](oSyncInfo& info) {
        EXPECT_EQ(info.Device()->DeviceType(), dtHotSync);
        EXPECT_EQ(info.Device()->DeviceName(), "Tess Palm");
        EXPECT_EQ(info.Device()->DeviceDateTime(), Date(45200.75));
        palm = std::dynamic_pointer_cast<PDBFileSystemPalm>(info.FileSystem());
        ASSERT_TRUE(palm);
        PDBDatabasePtr db;
        ASSERT_TRUE(info.FileSystem()->CreateDatabase(Variant(std::string("MemoDB")), db));
        PDBByteStream bytes;
        bytes.ByteArray(test::BytesOf("on the handheld"));
        int32_t id = 0;
        int16_t category = 3;
        eRecordAttribute attributes{};
        db->Update(-1, id, category, attributes, bytes);
        db->SyncIndex()->UniqueId("note", id);
    };
    ASSERT_TRUE(Begin()) << error_;
    ASSERT_TRUE(palm);
    EXPECT_EQ(palm->CreatorId(), "memo");
    EXPECT_EQ(palm->DatabaseFor(), dftPalmHotSync);
    EXPECT_EQ(palm->Folder(), dir_ / "Memos");
    EXPECT_EQ(hand.OpenAdapters(), 1);
    ASSERT_TRUE(form_->SyncFinish()) << error_;
    palm.reset();

    EXPECT_EQ(hand.OpenAdapters(), 0);
    ASSERT_EQ(hand.databases["MemoDB"].records.size(), 1u);
    EXPECT_EQ(hand.databases["MemoDB"].records[0].category, 3);
    // The run's files live under the handheld user's name: its log and the sync index.
    const std::string user = dir_ / "Memos/Tess Palm";
    const std::string log = test::TempDir::ReadFile(user + "/Memos.log");
    EXPECT_NE(log.find("\tBegin Sync using HotSync\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tSync Finished"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::exists(user + "/MemoDB.si.pdb"));
}

// From the command line no HotSync runs, so there is no sync library: the run fails before the
// conduit starts, and writes no log.
TEST_F(HotSyncRunTest, WithoutAHotSyncTheRunFailsWithoutALogLine) {
    bool ran = false;
    PalmConduit::run = [&](oSyncInfo&) { ran = true; };
    EXPECT_FALSE(Begin());
    EXPECT_EQ(error_.rfind("HotSync Failed to Initialize.  Unable to reach the handheld: ", 0), 0u)
        << error_;
    EXPECT_NE(error_.find("no HotSync is running"), std::string::npos) << error_;
    EXPECT_FALSE(ran);
    form_->SyncStop();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Memos"));
}

}  // namespace
}  // namespace brisvel
