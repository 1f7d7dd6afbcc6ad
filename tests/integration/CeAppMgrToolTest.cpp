// brisvel-ceappmgr run as a program: CAB files copied to the attached device, queued while none
// is attached and delivered by the next attach, a description file that is refused as a whole,
// and cActiveSync handing its CeInstall.ini to the manager that brisvel-activesync installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "activesync/cActiveSync.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/rapi/InstallQueue.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

class CeAppMgrToolTest : public ::testing::Test {
  protected:
    // The two CAB files differ in content, so a test can tell that each arrived under its own
    // name.
    CeAppMgrToolTest() {
        fs::create_directories(device_);
        fs::create_directories(app_);
        TempDir::WriteFile(app_ + "/one.cab", "CAB one");
        TempDir::WriteFile(app_ + "/two.cab", "CAB two");
    }
    // Both programs run with the same BRISVEL_HOME, which is how the manager learns of the device
    // that brisvel-activesync attached, and how attach finds the files the manager queued.
    static platform::ProcessResult Run(const char* program, std::vector<std::string> args,
                                       const std::string& home) {
        args.insert(args.begin(), program);
        return RunProgram(args, {"BRISVEL_HOME=" + home});
    }
    platform::ProcessResult Manager(std::vector<std::string> args) {
        return Run(BRISVEL_CEAPPMGR, std::move(args), home_.Path());
    }
    platform::ProcessResult ActiveSync(std::vector<std::string> args) {
        return Run(BRISVEL_ACTIVESYNC, std::move(args), home_.Path());
    }
    // Rewrites the one CeInstall.ini beside the CAB files on each call. Only the Component line
    // follows `component`; the section stays [MYAPP], so any other name points to a section that
    // does not exist.
    std::string Ini(const std::string& cabFiles, const std::string& component = "MYAPP") {
        const std::string path = app_ + "/CeInstall.ini";
        TempDir::WriteFile(path, "[CEAppManager]\nVersion=1.0\nComponent=" + component +
                                     "\n[MYAPP]\nDescription=My App\nCabFiles=" + cabFiles + "\n");
        return path;
    }
    // Gives a marker text instead of failing for an absent file, so that tests can expect absence
    // or poll until the file arrives. The path is spelled "Windows", and the test with a "WINDOWS"
    // folder therefore reads its files directly.
    std::string Installed(const std::string& name) const {
        const std::string path = device_ + "/Windows/AppMgr/Install/" + name;
        return fs::exists(path) ? TempDir::ReadFile(path) : "<missing>";
    }

    TempDir home_;
    // Needed for the calls made inside the test process, rapi::QueuedFiles() and cActiveSync,
    // which must see the same home as the programs. It is built from home_ and so must be declared
    // after it.
    ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    std::string device_ = home_ / "my ppc";
    std::string app_ = home_ / "MYAPP";
};

TEST_F(CeAppMgrToolTest, CopiesToTheAttachedDeviceIntoItsOwnFolders) {
    fs::create_directories(device_ + "/WINDOWS");  // an existing folder, found whatever its case
    ASSERT_EQ(ActiveSync({"attach", device_}).exitStatus, 0);
    platform::ProcessResult run = Manager({Ini("one.cab, two.cab")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The message names the folder in its usual spelling, even though the files go into the
    // existing "WINDOWS". The blank after the comma in the list is not part of the second name.
    EXPECT_EQ(run.out, "copied one.cab to \\Windows\\AppMgr\\Install on " + device_ +
                           "\ncopied two.cab to \\Windows\\AppMgr\\Install on " + device_ + "\n");
    EXPECT_EQ(TempDir::ReadFile(device_ + "/WINDOWS/AppMgr/Install/one.cab"), "CAB one");
    EXPECT_EQ(TempDir::ReadFile(device_ + "/WINDOWS/AppMgr/Install/two.cab"), "CAB two");
    // On a case-sensitive file system a second folder would appear here if the existing one had
    // not been matched.
    EXPECT_FALSE(fs::exists(device_ + "/Windows"));
}

TEST_F(CeAppMgrToolTest, QueuesWithoutADeviceAndTheNextAttachDelivers) {
    // No device has been attached in this home yet, and queueing counts as success.
    platform::ProcessResult run = Manager({Ini("one.cab")});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "queued one.cab until a device attaches\n");
    EXPECT_EQ(rapi::QueuedFiles(), std::vector<std::string>{"one.cab"});

    platform::ProcessResult attach = ActiveSync({"attach", device_});
    EXPECT_EQ(attach.exitStatus, 0) << attach.err;
    EXPECT_EQ(attach.out,
              "attached " + device_ + "\ndelivered one.cab to \\Windows\\AppMgr\\Install\n");
    EXPECT_EQ(Installed("one.cab"), "CAB one");
    EXPECT_TRUE(rapi::QueuedFiles().empty());
    EXPECT_EQ(ActiveSync({"attach", device_}).out, "attached " + device_ + "\n");  // delivered once
}

TEST_F(CeAppMgrToolTest, ADeviceWhoseInstallFolderCannotBeMadeKeepsTheQueue) {
    ASSERT_EQ(Manager({Ini("one.cab")}).exitStatus, 0);
    // A plain file of that name keeps the folder \Windows\AppMgr\Install from being made.
    TempDir::WriteFile(device_ + "/Windows", "a file where the folder should be");
    platform::ProcessResult attach = ActiveSync({"attach", device_});
    EXPECT_EQ(attach.exitStatus, 1);
    EXPECT_NE(attach.err.find("not a folder"), std::string::npos) << attach.err;
    // An undelivered file must stay in the queue, or it would be lost to later attaches.
    EXPECT_EQ(rapi::QueuedFiles(), std::vector<std::string>{"one.cab"});
}

TEST_F(CeAppMgrToolTest, RefusedDescriptionsCopyAndQueueNothing) {
    // With a device attached, a file copied too early would show up on it at once.
    ASSERT_EQ(ActiveSync({"attach", device_}).exitStatus, 0);
    struct Case {
        std::string cabFiles, component, complaint;
    };
    // In the first four cases a good one.cab comes before the bad name, so a manager that copied
    // while still checking the list would leave it on the device. The others have no usable list
    // at all.
    const std::vector<Case> cases = {
        {"one.cab,missing.cab", "MYAPP", "missing.cab not found"},
        {"one.cab,../one.cab", "MYAPP", "not a plain file name"},
        {"one.cab,sub/one.cab", "MYAPP", "not a plain file name"},
        {"one.cab,,two.cab", "MYAPP", "an empty CAB file name"},
        {"", "MYAPP", "no CabFiles in [MYAPP]"},
        {"one.cab", "", "no Component in [CEAppManager]"},
        {"one.cab", "OTHER", "no CabFiles in [OTHER]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cabFiles + " / " + c.component);
        platform::ProcessResult run = Manager({Ini(c.cabFiles, c.component)});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(c.complaint), std::string::npos) << run.err;
        EXPECT_EQ(Installed("one.cab"), "<missing>");
    }
    platform::ProcessResult missing = Manager({home_ / "none.ini"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("none.ini: no such file"), std::string::npos) << missing.err;
    // Looked at once, after all the refusals: the queue would still hold a file that any of them
    // had added.
    EXPECT_TRUE(rapi::QueuedFiles().empty());
}

TEST_F(CeAppMgrToolTest, HelpVersionAndWrongUsage) {
    platform::ProcessResult help = Manager({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("\\Windows\\AppMgr\\Install"), std::string::npos);
    EXPECT_EQ(Manager({"--version"}).out.rfind("brisvel-ceappmgr (Brisvel) ", 0), 0u);
    // An empty name is wrong usage and gives 64, while a named file that is missing gives 1.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"a.ini", "b.ini"}, {"--bogus"}, {""}}) {
        platform::ProcessResult wrong = Manager(args);
        EXPECT_EQ(wrong.exitStatus, 64);
        EXPECT_NE(wrong.err.find("Usage: brisvel-ceappmgr INI"), std::string::npos);
    }
}

// The whole way: the connection manager installed, a conduit's package handed over by
// cActiveSync, and the file arriving on the device.
TEST_F(CeAppMgrToolTest, InstallApplicationReachesTheDeviceThroughTheInstalledManager) {
    cActiveSync sync("/opt/brisvel/bin/brisvel");
    // Before the install there is no entry for the manager, so this shows that the later true
    // comes from the tool's own install.
    EXPECT_FALSE(sync.IsInstalled());
    ASSERT_EQ(ActiveSync({"install"}).exitStatus, 0);
    ASSERT_TRUE(sync.IsInstalled());
    // Attached before the package is handed over, so the manager copies the files instead of
    // queueing them.
    ASSERT_EQ(ActiveSync({"attach", device_}).exitStatus, 0);
    // Success here means the package was handed over; the copying goes on in another process.
    ASSERT_TRUE(sync.InstallApplication("MYAPP", "My App", "one.cab,two.cab", false))
        << sync.LastFailure();
    // The manager runs on its own; give it a bounded time.
    for (int i = 0; i < 500 && Installed("two.cab") == "<missing>"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts at most 500 times 10 ms, about five seconds; after that a file that
    // never came shows here as "<missing>". It watches two.cab because that is the last name in
    // the list.
    EXPECT_EQ(Installed("one.cab"), "CAB one");
    EXPECT_EQ(Installed("two.cab"), "CAB two");
}

}  // namespace
}  // namespace brisvel::test
