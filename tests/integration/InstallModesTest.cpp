// The program's install and uninstall modes with the built programs (the setup window's public
// operations, run without showing it): brisvel -install registers the memo conduit with the
// HotSync and ActiveSync stand-ins and queues its Palm file, after which attaching a Pocket PC and
// a HotSync each run it by themselves; -uninstall takes both registrations away again. The
// conduit's Pocket PC package reaches the device on attaching. Also the failures the install mode
// reports with exit status 1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "activesync/cActiveSync.h"
#include "handheld/HandheldFolder.h"
#include "handheld/SimulatedHandheld.h"
#include "integration/MemoHome.h"
#include "pdsync/PDConduitManager.h"
#include "platform/paths/modUserName.h"
#include "platform/registry/RegistryStore.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

class InstallModes : public ::testing::Test {
  protected:
    void SetUp() override {
        user_ = modUserName::CurrentUserName();
        handheld_ = home_.Root() + "/handheld";
        handheld::SimulatedHandheld::Prepare(handheld_, user_, 0);
        device_ = home_.Root() + "/ppc";
        fs::create_directories(device_ + "/My Documents");
        TempDir::WriteFile(device_ + ".device/registry/HKEY_LOCAL_MACHINE.reg",
                           "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Ident]\r\n"
                           "\"Name\"=\"Pocket_PC\"\r\n");
        pdbtest::Layout extra;
        extra.name = "MemoExtra";
        extra.creator = "memo";
        extra.records = {{pdbtest::ToBytes("shipped with the conduit")}};
        const pdbtest::Bytes bytes = pdbtest::Build(extra);
        TempDir::WriteFile(home_.PcFolder() + "/Extra.pdb",
                           std::string(bytes.begin(), bytes.end()));
        TempDir::WriteFile(home_.PcFolder() + "/MemoApp.cab", "a Pocket PC package");
        WriteIni("Extra.pdb");
        Expect(Program(BRISVEL_HOTSYNC, {"install"}), 0);
        Expect(Program(BRISVEL_HOTSYNC, {"adduser", user_}), 0);
        Expect(Program(BRISVEL_ACTIVESYNC, {"install"}), 0);
    }

    // The memo conduit's section; a Pocket PC package only where the test waits for the
    // application manager that the install starts without waiting.
    void WriteIni(const std::string& palmInstall, const std::string& pocketPcInstall = "") {
        TempDir::WriteFile(home_.Home() + "/Brisvel.ini",
                           "[Memos]\r\nClassID=Brisvel.MemoConduit\r\nCePath=\\My Documents\r\n"
                           "PPCInstall=" +
                               pocketPcInstall + "\r\nPalmInstall=" + palmInstall + "\r\n");
    }
    RunResult Program(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), program);
        RunOptions options;
        options.env = {std::string("BRISVEL_PROGRAM=") + BRISVEL_PROGRAM};
        return home_.Run(args, options);
    }
    RunResult Brisvel(const std::vector<std::string>& args) {
        return Program(BRISVEL_PROGRAM, args);
    }
    static void Expect(const RunResult& run, int status) {
        ASSERT_EQ(run.status, status) << run.Describe();
    }

    platform::RegistryStore Store() const {
        return platform::RegistryStore(home_.Home() + "/registry");
    }
    bool HotSyncRegistered() const {
        for (const pdsync::PDConduitInfo& info :
             pdsync::PDConduitManager(pdsync::HotSyncRegistry(Store())).Conduits())
            if (info.CreatorID() == 0x6D656D6F && info.COMClient() == pdsync::kPalmSyncClass)
                return true;
        return false;
    }
    bool ActiveSyncRegistered() const {
        platform::RegValue value;
        return Store().QueryValue(platform::HKEY_LOCAL_MACHINE, cActiveSync::kAutoStartKey,
                                  cActiveSync::AutoStartName("Memos"),
                                  value) == platform::ERROR_SUCCESS;
    }
    std::vector<std::string> Queued() const {
        std::vector<std::string> names;
        const std::string folder = home_.Home() + "/HotSync/" + user_ + "/Install";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    }

    MemoHome home_;
    std::string user_, handheld_, device_;
};

TEST_F(InstallModes, InstalledConduitRunsOnAttachAndOnHotSyncUntilUninstalled) {
    WriteIni("Extra.pdb", "MemoApp.cab");
    home_.AddNote("trip.txt", "Pack the charger");
    home_.AddNote("call.txt", "Ring Anna");
    const RunResult install = Brisvel({"-AppId", "Memos", "-install"});
    Expect(install, 0);
    // The setup window's commands, run without it, say what each did.
    for (const char* done : {"Memos: registered with ActiveSync\n",
                             "Memos: registered with HotSync for the creator id memo\n",
                             "Memos: Extra.pdb queued for the next HotSync of each HotSync user\n"})
        EXPECT_NE(install.out.find(done), std::string::npos) << install.out;
    EXPECT_TRUE(HotSyncRegistered());
    EXPECT_TRUE(ActiveSyncRegistered());
    EXPECT_EQ(Queued(), std::vector<std::string>{"Extra.pdb"});
    // The application manager, started without waiting, queues the package for the device.
    const std::string cabQueued = home_.Home() + "/activesync/install-queue/MemoApp.cab";
    for (int i = 0; i < 200 && !fs::exists(cabQueued); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(cabQueued));

    // Attaching the Pocket PC runs the conduit: MemoDB on the device holds the notes.
    Expect(Program(BRISVEL_ACTIVESYNC, {"attach", device_}), 0);
    const std::string onDevice = TempDir::ReadFile(device_ + "/My Documents/MemoDB.pdb");
    EXPECT_NE(onDevice.find("Pack the charger"), std::string::npos);
    EXPECT_NE(onDevice.find("Ring Anna"), std::string::npos);
    EXPECT_EQ(TempDir::ReadFile(device_ + "/Windows/AppMgr/Install/MemoApp.cab"),
              "a Pocket PC package");
    Expect(Program(BRISVEL_ACTIVESYNC, {"detach"}), 0);

    // A HotSync installs the queued file and runs the conduit.
    Expect(Program(BRISVEL_HOTSYNC, {"sync", "--handheld", handheld_}), 0);
    home_.UseHandheld(handheld_);
    EXPECT_EQ(home_.Records().size(), 2u);
    home_.ExpectWhole("after the HotSync");
    EXPECT_TRUE(handheld::HandheldFolder(handheld_).Find("MemoExtra").has_value());
    EXPECT_TRUE(Queued().empty());

    Expect(Brisvel({"-AppId", "Memos", "-uninstall"}), 0);
    EXPECT_FALSE(HotSyncRegistered());
    EXPECT_FALSE(ActiveSyncRegistered());
    // Without its registration the next HotSync leaves the conduit out: a new note stays behind.
    home_.WriteNote("late.txt", "written after the uninstall");
    Expect(Program(BRISVEL_HOTSYNC, {"sync", "--handheld", handheld_}), 0);
    EXPECT_EQ(home_.Records().size(), 2u);
}

// The first mode switch wins; what cannot be done is said and ends with status 1, and what can
// be done is done still.
TEST_F(InstallModes, FailuresAreSaidAndTheRestIsDone) {
    Expect(Brisvel({"-AppId", "Memos", "-install", "-uninstall"}), 0);
    EXPECT_TRUE(HotSyncRegistered());
    EXPECT_TRUE(ActiveSyncRegistered());
    Expect(Brisvel({"-AppId", "Memos", "-uninstall"}), 0);
    fs::remove_all(home_.Home() + "/HotSync/" + user_ + "/Install");

    const struct {
        std::vector<std::string> args;
        std::string palmInstall;
        const char* said;
        bool registered;  // the registrations were made all the same
    } cases[] = {
        {{"-AppId", "memos", "-install"},
         "Extra.pdb",
         "no conduit with the AppId \"memos\"",
         false},
        {{"-AppId", "Memos", "-install"}, "../Extra.pdb", "folder separator", true},
        {{"-AppId", "Memos", "-install"}, "Extra.txt", "not a Palm database", true},
        {{"-AppId", "Memos", "-install"}, "Gone.prc", "there is no file", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.palmInstall);
        WriteIni(c.palmInstall);
        const RunResult run = Brisvel(c.args);
        EXPECT_EQ(run.status, 1) << run.Describe();
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(HotSyncRegistered(), c.registered);
        EXPECT_EQ(ActiveSyncRegistered(), c.registered);
        EXPECT_TRUE(Queued().empty());
        Expect(Brisvel({"-uninstall"}), 0);  // no AppId: every conduit
        EXPECT_FALSE(HotSyncRegistered());
    }

    // No HotSync user to queue the file for; then HotSync alone, with ActiveSync not installed.
    WriteIni("Extra.pdb");
    ASSERT_EQ(Store().DeleteKey(pdsync::kHotSyncRoot, pdsync::kUsersKey), platform::ERROR_SUCCESS);
    RunResult run = Brisvel({"-AppId", "Memos", "-install"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Unable to install Palm Application: There is no HotSync user"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(HotSyncRegistered());
    Expect(Brisvel({"-AppId", "Memos", "-uninstall"}), 0);

    Expect(Program(BRISVEL_HOTSYNC, {"adduser", user_}), 0);
    Expect(Program(BRISVEL_ACTIVESYNC, {"uninstall"}), 0);
    Expect(Brisvel({"-AppId", "Memos", "-install"}), 0);
    EXPECT_TRUE(HotSyncRegistered());
    EXPECT_FALSE(ActiveSyncRegistered());
    EXPECT_EQ(Queued(), std::vector<std::string>{"Extra.pdb"});

    Expect(Program(BRISVEL_HOTSYNC, {"uninstall"}), 0);
    run = Brisvel({"-AppId", "Memos", "-install"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("neither HotSync nor ActiveSync is installed"), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace brisvel::test
