// brisvel-activesync run as a program: attach, status and detach as the device interface sees
// them, the commands started on attaching (their arguments, a failure, a shell's metacharacters),
// and wrong usage.
#include <gtest/gtest.h>

#include <filesystem>

#include "activesync/modActiveSyncInit.h"
#include "platform/rapi/DeviceAttachment.h"
#include "platform/registry/RegistryStore.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel::test {
namespace {

// Each value under this key, in HKEY_LOCAL_MACHINE, is one command for attach to start: the
// value's name becomes the label in a "started NAME:" line and its text is the command line.
constexpr const char* kAutoStart = "Software\\Microsoft\\Windows CE Services\\AutoStartOnConnect";

class ActiveSyncToolTest : public ::testing::Test {
  protected:
    // The device folder has to exist before the first attach, because attach refuses a folder that
    // is missing and ends with status 1.
    ActiveSyncToolTest() { std::filesystem::create_directories(device_); }

    // Each call is a process of its own, so what one command leaves for the next, such as the
    // attached device, passes only through the home folder named in BRISVEL_HOME.
    platform::ProcessResult Tool(std::vector<std::string> args) {
        args.insert(args.begin(), BRISVEL_ACTIVESYNC);
        return RunProgram(args, {"BRISVEL_HOME=" + home_.Path()});
    }
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper: the
    // calling test is marked as failed but runs on.
    void AutoStart(const std::string& name, const std::string& commandLine) {
        ASSERT_EQ(registry_.SetText(platform::HKEY_LOCAL_MACHINE, kAutoStart, name, commandLine),
                  0);
    }
    // The probe's first argument picks what it does: "args" prints each further argument in
    // brackets on its own line, and "exit N" ends with status N.
    static std::string Probe() { return BRISVEL_PROCESS_PROBE; }

    TempDir home_;
    // Sets the home for the test process too, so that direct calls such as
    // rapi::AttachedDeviceFolder() look where the tool wrote. It must stay below home_, since
    // members are initialised in the order of their declaration.
    ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    // Opens the same store the tool uses, so values written here are seen by the next run, and
    // keys written by the tool can be queried here.
    platform::RegistryStore registry_{home_ / "registry"};
    // The blank in the name makes each attach also check that the path survives as one argument.
    std::string device_ = home_ / "my ppc";
};

TEST_F(ActiveSyncToolTest, AttachStatusAndDetach) {
    EXPECT_EQ(Tool({"status"}).out, "no device attached\n");
    platform::ProcessResult attach = Tool({"attach", device_});
    EXPECT_EQ(attach.exitStatus, 0) << attach.err;
    EXPECT_EQ(attach.out, "attached " + device_ + "\n");  // no commands registered
    EXPECT_EQ(Tool({"status"}).out, device_ + "\n");
    // From here the test process itself looks at what the child process recorded, rather than at
    // the tool's output.
    EXPECT_EQ(rapi::AttachedDeviceFolder(), device_);
    EXPECT_TRUE(modActiveSyncInit::ConnectDevice());  // the device the program connects to
    modActiveSyncInit::DisconnectDevice();

    EXPECT_EQ(Tool({"detach"}).out, "detached " + device_ + "\n");
    EXPECT_EQ(Tool({"status"}).out, "no device attached\n");
    // Detaching with nothing attached is no error: it gives the same line as status and ends with
    // 0.
    platform::ProcessResult again = Tool({"detach"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.out, "no device attached\n");
    EXPECT_FALSE(modActiveSyncInit::ConnectDevice());

    // A refused attach must not record the folder, which the status call after it confirms.
    platform::ProcessResult missing = Tool({"attach", home_ / "no such device"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("no such device"), std::string::npos) << missing.err;
    EXPECT_EQ(Tool({"status"}).out, "no device attached\n");
}

TEST_F(ActiveSyncToolTest, AttachStartsEachRegisteredCommandWithItsArguments) {
    const std::string marker = home_ / "marker";
    // The command line reads "PROBE" args "two words" "say ""hi""" plain. Quotes group words, and
    // a doubled quote inside a quoted argument stands for one quote, so the probe gets three
    // arguments after "args".
    AutoStart("First", "\"" + Probe() + "\" args \"two words\" \"say \"\"hi\"\"\" plain");
    // Unquoted, this splits at blanks alone into a;touch, the marker's path, x|y and $HOME. A
    // shell would instead have created the marker, made a pipe and expanded the variable.
    AutoStart("Second", Probe() + " args a;touch " + marker + " x|y $HOME");
    platform::ProcessResult attach = Tool({"attach", device_});
    EXPECT_EQ(attach.exitStatus, 0) << attach.out << attach.err;
    // The whole output is compared, so the order counts: First before Second, and what a command
    // prints before the line that reports its exit status.
    EXPECT_EQ(attach.out, "attached " + device_ + "\n" +
                              "[two words]\n[say \"hi\"]\n[plain]\n"
                              "started First: exit 0\n"
                              "[a;touch]\n[" +
                              marker +
                              "]\n[x|y]\n[$HOME]\n"
                              "started Second: exit 0\n");
    EXPECT_FALSE(std::filesystem::exists(marker));  // no shell ran the text after ";"
}

TEST_F(ActiveSyncToolTest, ACommandThatFailsIsReportedAndTheOthersStillStart) {
    // The / binds tighter than the +, so the path is joined first and the quotes then go round all
    // of it, keeping its blanks in one argument.
    AutoStart("Missing", "\"" + home_ / "no such program" + "\" x");
    AutoStart("Failing", Probe() + " exit 3");
    AutoStart("Empty", "  ");
    AutoStart("Good", Probe() + " args ok");
    // A number among the commands is reported by its registry type, 4 being REG_DWORD, and is not
    // run.
    ASSERT_EQ(registry_.SetDword(platform::HKEY_LOCAL_MACHINE, kAutoStart, "Number", 1), 0);
    platform::ProcessResult attach = Tool({"attach", device_});
    // One bad entry is enough for status 1, although the good command ran and the device is
    // attached.
    EXPECT_EQ(attach.exitStatus, 1);
    const std::string& out = attach.out;
    // The search for the program's name starts at this position, so that it has to appear in or
    // after the line reporting Missing.
    size_t missing = out.find("started Missing: ");
    ASSERT_NE(missing, std::string::npos) << out;
    EXPECT_NE(out.find("no such program", missing), std::string::npos) << out;
    EXPECT_NE(out.find("started Failing: exit 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("started Empty: an empty command line\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[ok]\nstarted Good: exit 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("started Number: not a text value (type 4)\n"), std::string::npos) << out;
    EXPECT_EQ(Tool({"status"}).out, device_ + "\n");  // the device stays attached
}

// Installing records the application manager beside the tool, which is how the system tells that
// the connection manager is installed; uninstalling removes the key, and may be done twice.
TEST_F(ActiveSyncToolTest, InstallAndUninstallTheApplicationManagerEntry) {
    constexpr const char* kAppPaths = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths";
    const std::string key = std::string(kAppPaths) + "\\CEAPPMGR.EXE";
    // A neighbouring entry that uninstall must leave alone; the last check of the test looks for
    // it again.
    ASSERT_EQ(registry_.SetText(platform::HKEY_LOCAL_MACHINE, kAppPaths + std::string("\\x.exe"),
                                "", "/usr/bin/x"),
              0);
    // canonical() gives an absolute path with symbolic links resolved, and the manager is expected
    // in that same folder.
    const std::string tool =
        std::filesystem::canonical(BRISVEL_ACTIVESYNC).parent_path().string() + "/brisvel-ceappmgr";
    for (int round = 0; round < 2; ++round) {  // a second install writes the same
        platform::ProcessResult install = Tool({"install"});
        EXPECT_EQ(install.exitStatus, 0) << install.err;
        EXPECT_EQ(install.out, "installed " + tool + "\n");
        platform::RegValue value;
        // The empty name asks for the key's default value, where App Paths entries hold the
        // program's path.
        ASSERT_EQ(registry_.QueryValue(platform::HKEY_LOCAL_MACHINE, key, "", value), 0);
        EXPECT_EQ(value.Type, platform::REG_SZ);
        EXPECT_EQ(platform::RegDataText(value.Data), tool);
    }
    // The first round removes the key and the second finds nothing to remove; both end with 0 and
    // leave the key absent.
    for (const char* answer : {"uninstalled\n", "not installed\n"}) {
        platform::ProcessResult uninstall = Tool({"uninstall"});
        EXPECT_EQ(uninstall.exitStatus, 0) << uninstall.err;
        EXPECT_EQ(uninstall.out, answer);
        EXPECT_EQ(registry_.OpenKey(platform::HKEY_LOCAL_MACHINE, key),
                  platform::ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(registry_.OpenKey(platform::HKEY_LOCAL_MACHINE, kAppPaths + std::string("\\x.exe")),
              0);
}

TEST_F(ActiveSyncToolTest, HelpVersionAndWrongUsage) {
    platform::ProcessResult help = Tool({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("DEVICE_FOLDER.device/"), std::string::npos);
    platform::ProcessResult version = Tool({"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    // rfind with position 0 can match only at the start, so this tests the beginning of the line
    // and leaves the version number open.
    EXPECT_EQ(version.out.rfind("brisvel-activesync (Brisvel) ", 0), 0u) << version.out;

    // An empty folder name counts as wrong usage and gives 64, unlike a well-formed name of a
    // folder that does not exist, which gives 1.
    const std::vector<std::vector<std::string>> wrong = {{},
                                                         {"attach"},
                                                         {"attach", "a", "b"},
                                                         {"attach", ""},
                                                         {"status", "x"},
                                                         {"detach", "x"},
                                                         {"install", "x"},
                                                         {"uninstall", "x"},
                                                         {"sync"},
                                                         {"-x"}};
    for (const auto& args : wrong) {
        platform::ProcessResult result = Tool(args);
        // 64 is EX_USAGE of sysexits.h. The label guards against the empty argument list, where
        // args[0] would not exist.
        EXPECT_EQ(result.exitStatus, 64) << (args.empty() ? "(none)" : args[0]);
        EXPECT_NE(result.err.find("Usage:"), std::string::npos);
        EXPECT_EQ(result.out, "");
    }
}

}  // namespace
}  // namespace brisvel::test
