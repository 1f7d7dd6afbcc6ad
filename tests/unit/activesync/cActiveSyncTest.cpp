// cActiveSync with the connection manager installed and not installed: guest-only mode and its
// inverted setter, the AutoStartOnConnect entry of a conduit (and that it splits back into the
// same program and AppId), and CeInstall.ini handed to the application manager.
#include "activesync/cActiveSync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/process/SplitCommandLine.h"
#include "platform/registry/RegistryStore.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

using namespace platform;

// Drives cActiveSync over a registry in a temporary home, where the tests plant and inspect values
// through a RegistryStore. A path in the application manager's entry makes the connection manager
// count as installed, and InstallApplication starts the program at that path. Here that is a shell
// script which records its arguments in a file, so the test waits for the file before comparing.
// Conduits are values below kAutoStartKey whose text is a command line, which one test splits
// again to check its quoting.
class cActiveSyncTest : public ::testing::Test {
  protected:
    RegistryStore Store() const { return RegistryStore(home_ / "registry"); }
    // The empty value name addresses the key's default value. A failed ASSERT_EQ leaves only this
    // helper, and the calling test goes on.
    void InstallManager(const std::string& path) {
        ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, cActiveSync::kAppManagerKey, "", path), 0);
    }
    // The marker keeps a value that does not exist apart from one that holds an empty text.
    std::string AutoStartValue(const std::string& appId) const {
        RegValue value;
        if (Store().QueryValue(HKEY_LOCAL_MACHINE, cActiveSync::kAutoStartKey,
                               cActiveSync::AutoStartName(appId), value) != ERROR_SUCCESS)
            return "<missing>";
        return RegDataText(value.Data);
    }
    // A stand-in application manager: a script that records its arguments, one a line.
    std::string RecordingManager() {
        const std::string script = home_ / "ceappmgr.sh";
        // The arguments go to a .part file that is then renamed, so args.txt is complete from the
        // moment it appears. WaitForFile depends on this, because it checks only that the file
        // exists.
        test::TempDir::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " +
                                             (home_ / "args.txt") + ".part\nmv " +
                                             (home_ / "args.txt") + ".part " +
                                             (home_ / "args.txt") + "\n");
        chmod(script.c_str(), 0755);
        return script;
    }
    std::string WaitForFile(const std::string& path) const {
        // Polls up to 500 times with 10 ms between, about 5 seconds. After that the path is read
        // all the same, and the caller's comparison decides.
        for (int i = 0; i < 500 && access(path.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return test::TempDir::ReadFile(path);
    }

    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    // Built last, when the home folder and BRISVEL_HOME are in place. The program path is only
    // text for the auto-start command; no test starts it.
    cActiveSync sync_{"/opt/brisvel/bin/brisvel"};
};

TEST_F(cActiveSyncTest, InstalledOnlyWhenTheAppManagerEntryHoldsAPath) {
    EXPECT_FALSE(sync_.IsInstalled());
    EXPECT_FALSE(sync_.WasInstalled());
    // An entry that exists but is empty must count the same as no entry.
    InstallManager("");
    EXPECT_FALSE(sync_.IsInstalled());
    InstallManager("/usr/bin/brisvel-ceappmgr");
    EXPECT_TRUE(sync_.IsInstalled());
    EXPECT_TRUE(sync_.WasInstalled());
}

TEST_F(cActiveSyncTest, GuestModeReadsOneAsOnAndItsSetterWritesTheOpposite) {
    EXPECT_FALSE(sync_.GuestMode());  // no value: 0
    ASSERT_EQ(Store().SetDword(HKEY_LOCAL_MACHINE, cActiveSync::kServicesKey, "GuestOnly", 1), 0);
    EXPECT_TRUE(sync_.GuestMode());
    sync_.GuestMode(true);  // inverted on purpose: true writes 0
    RegValue value;
    ASSERT_EQ(Store().QueryValue(HKEY_LOCAL_MACHINE, cActiveSync::kServicesKey, "GuestOnly", value),
              0);
    EXPECT_EQ(value.Type, uint32_t{REG_DWORD});
    EXPECT_EQ(value.Data, RegDwordData(0));
    EXPECT_FALSE(sync_.GuestMode());
    // The setup window's menu command: set the mode to the check state, show what reads back.
    bool checked = sync_.GuestMode();
    // GuestMode() has just answered false, and the inverted setter turns the mode on for false.
    // Passing the current state therefore toggles it.
    sync_.GuestMode(checked);
    EXPECT_TRUE(sync_.GuestMode());
    // The text replaces the number under the same name, so the getter meets a value of the wrong
    // type.
    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, cActiveSync::kServicesKey, "GuestOnly", "on"), 0);
    EXPECT_FALSE(sync_.GuestMode());  // not a number: not guest-only, and no error
}

TEST_F(cActiveSyncTest, InstallAndUninstallAConduit) {
    EXPECT_FALSE(sync_.IsConduitInstalled("MYAPP"));
    EXPECT_TRUE(sync_.UninstallConduit("MYAPP"));  // nothing to remove
    ASSERT_TRUE(sync_.InstallConduit("MYAPP"));
    // The lookup ignores case, while the command checked next keeps the AppId as it was given.
    EXPECT_TRUE(sync_.IsConduitInstalled("myapp"));
    EXPECT_EQ(AutoStartValue("MYAPP"), "\"/opt/brisvel/bin/brisvel\" -Appid MYAPP -Database 5");
    ASSERT_TRUE(sync_.UninstallConduit("MYAPP"));
    EXPECT_FALSE(sync_.IsConduitInstalled("MYAPP"));
    EXPECT_EQ(AutoStartValue("MYAPP"), "<missing>");
}

TEST_F(cActiveSyncTest, AnInstalledConduitIsLeftAsItIsAndAnEmptyValueIsNotInstalled) {
    const std::string key = cActiveSync::kAutoStartKey;
    // The planted command names a different program, so overwriting it would show. Its name is
    // spelled out here, and AutoStartValue finds it through AutoStartName, which pins down the
    // form "Brisvel." plus the AppId.
    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, key, "Brisvel.A", "\"/elsewhere\" -Appid A"), 0);
    EXPECT_TRUE(sync_.InstallConduit("A"));
    EXPECT_EQ(AutoStartValue("A"), "\"/elsewhere\" -Appid A");

    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, key, "Brisvel.B", ""), 0);
    EXPECT_FALSE(sync_.IsConduitInstalled("B"));
    // Unlike the entry of A, the empty one is filled in, because it did not count as installed.
    EXPECT_TRUE(sync_.InstallConduit("B"));
    EXPECT_EQ(AutoStartValue("B"), sync_.AutoStartCommand("B"));
}

TEST_F(cActiveSyncTest, AutoStartCommandSplitsBackIntoTheSameProgramAndAppId) {
    // The programs and AppIds bring blanks, a tab, quotes and a backslash, and each must come back
    // as a single argument. The empty AppId needs its place too: if it vanished from the command,
    // four arguments would come back instead of five.
    for (const std::string program : {"/opt/brisvel/bin/brisvel", "/my dir/brisvel", "/q\"d/b"}) {
        cActiveSync sync(program);
        for (const std::string appId :
             {"MYAPP", "My App", "tab\there", "say \"hi\"", "\"", "", "back\\slash", "a\"\"b"}) {
            SCOPED_TRACE(program + " / " + appId);
            const std::vector<std::string> argv = SplitCommandLine(sync.AutoStartCommand(appId));
            EXPECT_EQ(argv, (std::vector<std::string>{program, "-Appid", appId, "-Database", "5"}));
        }
    }
}

TEST_F(cActiveSyncTest, ConduitChangesFailWhereTheRegistryCannotBeWritten) {
    // Installed while the registry is still readable, so that the later answer for A comes from
    // the damaged file and not from a conduit that never existed.
    ASSERT_TRUE(sync_.InstallConduit("A"));
    // A registry file that does not parse is never overwritten: changes fail, and say so.
    test::TempDir::WriteFile(Store().FilePath(HKEY_LOCAL_MACHINE), "not a registry file\n");
    EXPECT_FALSE(sync_.InstallConduit("B"));
    EXPECT_FALSE(sync_.IsConduitInstalled("A"));  // unreadable: nothing shows as installed
    EXPECT_FALSE(sync_.IsInstalled());
}

TEST_F(cActiveSyncTest, InstallApplicationWritesCeInstallAndStartsTheManagerWithIt) {
    InstallManager(RecordingManager());
    ASSERT_TRUE(sync_.InstallApplication("MYAPP", "My Application", "myapp.cab", false))
        << sync_.LastFailure();
    const std::string ini = home_ / "MYAPP/CeInstall.ini";
    // The script writes one line for each argument, so this equality also shows that the ini path
    // was the only one.
    EXPECT_EQ(WaitForFile(home_ / "args.txt"), ini + "\n");
    const std::string text = test::TempDir::ReadFile(ini);
    EXPECT_NE(text.find("[CEAppManager]"), std::string::npos) << text;
    const size_t version = text.find("Version=1.0"), component = text.find("Component=MYAPP");
    const size_t section = text.find("[MYAPP]"), desc = text.find("Description=My Application");
    const size_t cabs = text.find("CabFiles=myapp.cab");
    // find answers npos, the largest size_t, for a text that is missing. With cabs known to be
    // found, the chain of comparisons below fails if one of the other texts is absent.
    ASSERT_NE(cabs, std::string::npos) << text;
    EXPECT_TRUE(version < component && component < section && section < desc && desc < cabs)
        << text;
}

TEST_F(cActiveSyncTest, InstallApplicationRefusals) {
    EXPECT_FALSE(sync_.InstallApplication("MYAPP", "My Application", "", false));
    // An empty cab name is refused before anything is written, unlike the next refusal, which
    // comes after the file was made.
    EXPECT_NE(access((home_ / "MYAPP/CeInstall.ini").c_str(), F_OK), 0);

    // No application manager: false, and the description file stays written.
    EXPECT_FALSE(sync_.InstallApplication("MYAPP", "My Application", "a.cab", false));
    EXPECT_EQ(access((home_ / "MYAPP/CeInstall.ini").c_str(), F_OK), 0);
    EXPECT_NE(sync_.LastFailure().find("no application manager"), std::string::npos);

    // Now an entry exists but its program does not, so the start itself fails and the message has
    // to name the program.
    InstallManager(home_ / "no-such-program");
    EXPECT_FALSE(sync_.InstallApplication("MYAPP", "My Application", "a.cab", false));
    EXPECT_NE(sync_.LastFailure().find("no-such-program"), std::string::npos)
        << sync_.LastFailure();

    // An AppId never leads out of the Brisvel home.
    InstallManager(RecordingManager());
    ASSERT_TRUE(sync_.InstallApplication("../out", "x", "a.cab", false)) << sync_.LastFailure();
    // The call succeeds, yet the AppId's ".." was not followed: no file appears beside the home
    // folder.
    EXPECT_NE(access((home_ / "../out/CeInstall.ini").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace brisvel
