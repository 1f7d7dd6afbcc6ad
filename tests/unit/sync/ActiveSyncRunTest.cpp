// The sync driver's ActiveSync run (database type 5) against a stand-in Pocket PC: the device's
// name and clock, the databases kept on the device below the conduit's CePath, and the connection
// closed at the end of the run, whether it succeeded or failed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "SyncWindowFixture.h"
#include "activesync/modActiveSyncInit.h"
#include "brisvel/AppforgeAppSettings.h"
#include "brisvel/CDevice.h"
#include "brisvel/ISyncNotify.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/PDBFileSystem.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/com/CreateObject.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/RapiDevice.h"
#include "registry/cConduitList.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

class DeviceConduit : public ISyncNotify {
  public:
    static inline std::function<void(oSyncInfo&)> run;
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>& oSync) override {
        if (run) run(*oSync);
    }
    std::string GetConduitInfo(eConduitType infoType) override {
        return infoType == ctCreatorID ? "DEVC" : "";
    }
    void ConfigureConduit() override {}
    void SynchronizeClose() override {}
};

// Makes database `name` with one record through the run's file system.
void WriteOneRecord(oSyncInfo& info, const std::string& name) {
    PDBDatabasePtr db;
    ASSERT_TRUE(info.FileSystem()->CreateDatabase(Variant(name), db));
    PDBByteStream bytes;
    int32_t offset = 0, id = 0;
    int16_t category = 0;
    bytes.StringToByte("on the device", offset);
    auto attributes = static_cast<eRecordAttribute>(0);
    db->Update(-1, id, category, attributes, bytes);
}

class ActiveSyncRunTest : public test::SyncWindowTest {
  protected:
    void SetUp() override {
        platform::RegisterBuiltInClass("Test.Device",
                                       [] { return std::make_shared<DeviceConduit>(); });
        DeviceConduit::run = nullptr;
        test::TempDir::WriteFile(dir_ / "Brisvel.ini",
                                 "[Pocket]\r\nClassID=Test.Device\r\nCePath=\\My Documents\r\n"
                                 "[Relative]\r\nClassID=Test.Device\r\nCePath=docs\r\n");
        gConduitList() = std::make_shared<cConduitList>();
        std::filesystem::create_directories(device_ + "/My Documents");
        std::filesystem::create_directories(device_ + "/docs");
        test::TempDir::WriteFile(
            rapi::RapiDevice::SideFolder(device_) + "/registry/HKEY_LOCAL_MACHINE.reg",
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Ident]\r\n"
            "\"Name\"=\"Pocket_PC\"\r\n");
        rapi::SetConnectWait(std::chrono::milliseconds(2000));
    }
    void TearDown() override {
        platform::RegisterBuiltInClass("Test.Device", nullptr);
        gConduitList().reset();
        rapi::SetConnectWait(std::chrono::milliseconds(-1));
        modActiveSyncInit::DisconnectDevice();
    }
    bool Begin(const std::string& id) {
        error_.clear();
        return form_->BeginSync(id, dftActiveSync, error_);
    }

    test::TempDir dir_;
    test::ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
    std::string device_ = dir_ / "ppc";
    std::string error_;
};

TEST_F(ActiveSyncRunTest, ARunKeepsItsDatabasesOnTheDeviceBelowCePath) {
    rapi::AttachDevice(device_);
    DeviceConduit::run = [&](oSyncInfo& info) {
        EXPECT_EQ(info.Device()->DeviceType(), dtActiveSync);
        EXPECT_EQ(info.Device()->DeviceName(), "Pocket_PC");
        // The device's clock: the stand-in's own, read off a file made on it, then removed.
        EXPECT_GT(info.Device()->DeviceDateTime(), Date(0.0));
        EXPECT_TRUE(std::filesystem::is_empty(device_ + "/TEMP"));
        auto pc = std::dynamic_pointer_cast<PDBFileSystemPC>(info.FileSystem());
        ASSERT_TRUE(pc);
        EXPECT_EQ(pc->DatabaseFor(), dftActiveSync);
        EXPECT_EQ(pc->DatabaseFolder(), "\\My Documents");
        EXPECT_EQ(pc->IndexFolder(), dir_ / "Pocket");
        EXPECT_TRUE(modActiveSyncInit::IsDeviceConnected());
        WriteOneRecord(info, "MemoDB");
    };
    ASSERT_TRUE(Begin("Pocket")) << error_;
    ASSERT_TRUE(form_->SyncFinish());

    EXPECT_GT(std::filesystem::file_size(device_ + "/My Documents/MemoDB.pdb"), 78u);
    EXPECT_FALSE(modActiveSyncInit::IsDeviceConnected());  // the file system closed it
    const std::string log = test::TempDir::ReadFile(dir_ / "Pocket/Pocket_PC/Pocket.log");
    EXPECT_NE(log.find("\tBegin Sync using ActiveSync\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tSync Finished"), std::string::npos) << log;
}

// A Pocket PC keeps an application's settings in its settings table on the device, where the
// next run finds them.
TEST_F(ActiveSyncRunTest, SettingsLiveInTheSettingsTableOnTheDevice) {
    rapi::AttachDevice(device_);
    DeviceConduit::run = [&](oSyncInfo&) {
        AppforgeAppSettings settings;
        EXPECT_EQ(settings.DeviceType(), dtActiveSync);
        settings.SaveSettings("MyApp", "Display", "Color", "Blue");
    };
    ASSERT_TRUE(Begin("Pocket")) << error_;
    ASSERT_TRUE(form_->SyncFinish());
    EXPECT_TRUE(std::filesystem::exists(device_ + "/My Documents/MyApp-Settings.pdb"));

    std::string read;
    DeviceConduit::run = [&](oSyncInfo&) {
        read = AppforgeAppSettings().GetSettings("MyApp", "Display", "Color");
    };
    ASSERT_TRUE(Begin("Pocket")) << error_;
    ASSERT_TRUE(form_->SyncFinish());
    EXPECT_EQ(read, "Blue");
}

// The status window names the direction of each copy: down from the device when a database is
// opened, back to it when the database is saved.
TEST_F(ActiveSyncRunTest, TheStatusWindowShowsEachCopysDirection) {
    rapi::AttachDevice(device_);
    DeviceConduit::run = [&](oSyncInfo& info) { WriteOneRecord(info, "MemoDB"); };
    ASSERT_TRUE(Begin("Pocket")) << error_;
    ASSERT_TRUE(form_->SyncFinish());

    // Each caption the frame took during the second run; the first run left its own in place.
    std::vector<std::string> shown;
    std::string last = form_->fFileProgress.Caption();
    const auto id = form_->Observe([&] {
        if (form_->fFileProgress.Caption() == last) return;
        last = form_->fFileProgress.Caption();
        shown.push_back(last);
    });
    DeviceConduit::run = [&](oSyncInfo& info) {
        PDBDatabasePtr db;
        ASSERT_TRUE(info.FileSystem()->OpenDatabase("MemoDB", db));
        EXPECT_NE(form_->lblFileProgress.Caption().find("MemoDB"), std::string::npos);
        PDBByteStream bytes;
        int32_t offset = 0, id = 0;
        int16_t category = 0;
        bytes.StringToByte("changed on the PC", offset);
        auto attributes = static_cast<eRecordAttribute>(0);
        db->Update(-1, id, category, attributes, bytes);
    };
    ASSERT_TRUE(Begin("Pocket")) << error_;
    ASSERT_TRUE(form_->SyncFinish());
    form_->Unobserve(id);

    EXPECT_EQ(shown, (std::vector<std::string>{"HandHeld to PC", "PC to HandHeld"}));
    EXPECT_NE(
        test::TempDir::ReadFile(device_ + "/My Documents/MemoDB.pdb").find("changed on the PC"),
        std::string::npos);
}

// A save on the device leaves alone the PC file that its device path would name if it were one.
TEST_F(ActiveSyncRunTest, ASaveOnTheDeviceTouchesNoPcFileOfTheSameName) {
    rapi::AttachDevice(device_);
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::create_directories(dir_ / "cwd/docs");
    std::filesystem::current_path(dir_ / "cwd");
    test::TempDir::WriteFile("docs/MemoDB.pdb.saving", "a PC file");
    DeviceConduit::run = [&](oSyncInfo& info) { WriteOneRecord(info, "MemoDB"); };
    const bool begun = Begin("Relative");
    const bool saved = begun && form_->SyncFinish();
    std::filesystem::current_path(was);
    ASSERT_TRUE(saved) << error_;
    EXPECT_TRUE(std::filesystem::exists(device_ + "/docs/MemoDB.pdb"));
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "cwd/docs/MemoDB.pdb.saving"), "a PC file");
}

TEST_F(ActiveSyncRunTest, NoDeviceAnsweringFailsWithTheActiveSyncText) {
    bool ran = false;
    DeviceConduit::run = [&](oSyncInfo&) { ran = true; };
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"nothing attached", [] { rapi::DetachDevice(); }},
        {"a device that never answers",
         [&] {
             test::TempDir::WriteFile(rapi::RapiDevice::SideFolder(device_) + "/settings.ini",
                                      "Answers=0\n");
             rapi::AttachDevice(device_);
             rapi::SetConnectWait(std::chrono::milliseconds(50));
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_FALSE(Begin("Pocket")) << c.what;
        EXPECT_EQ(error_, "ActiveSync Failed to Initialize.  Unable to connect to device.");
        form_->SyncStop();
        EXPECT_FALSE(modActiveSyncInit::IsDeviceConnected()) << c.what;
    }
    EXPECT_FALSE(ran);
}

// A run that connected and then failed before its file system was made still lets go of the
// connection, so that the next run can connect.
TEST_F(ActiveSyncRunTest, ARunThatFailsAfterConnectingClosesTheConnection) {
    rapi::AttachDevice(device_);
    test::TempDir::WriteFile(dir_ / "Brisvel.ini",
                             "[Gone]\r\nClassID=No.Such\r\n[Pocket]\r\nClassID=Test.Device\r\n"
                             "CePath=\\My Documents\r\n");
    gConduitList() = std::make_shared<cConduitList>();
    EXPECT_FALSE(Begin("Gone"));
    form_->SyncStop();
    EXPECT_FALSE(modActiveSyncInit::IsDeviceConnected());
    gConduitList() = std::make_shared<cConduitList>();
    EXPECT_TRUE(Begin("Pocket")) << error_;
    form_->SyncFinish();
}

}  // namespace
}  // namespace brisvel
