// The about box: its texts at load, the system information tool from either registry location,
// the message when there is none, and the registry values it reads.
#include "setup/frmAbout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/registry/RegistryStore.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

using platform::HKEY_LOCAL_MACHINE;

// Two places can name the tool: PATH under this key gives the program file itself, while MSINFO
// under the next key gives only a folder, in which MSINFO32.EXE is looked for.
constexpr char kToolKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char kFolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
constexpr char kUnavailable[] = "System Information Is Unavailable At This Time";

// The about box runs here against a registry store in a temporary home. The members depend on
// their order: home_ must exist before env_ points BRISVEL_HOME at it, and about_ comes last, so
// it is built after the scripted services are in place and destroyed before them.
class AboutTest : public ::testing::Test {
  protected:
    // Each call opens the store anew on the same folder, so a test's writes go through files and
    // not through an object shared with the form.
    platform::RegistryStore Store() { return platform::RegistryStore(home_ / "registry"); }
    // A tool that leaves a file behind when it runs.
    std::string Tool(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        test::TempDir::WriteFile(path, "#!/bin/sh\necho ran > '" + Marker() + "'\n");
        // Without the execute bits the script could not be started as a program.
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string Marker() const { return home_ / "tool-ran"; }
    // The tool is a process of its own and may still be running when the form's call returns, so
    // this polls up to 200 times at 25 ms, about 5 seconds, before giving up.
    bool ToolRan() const {
        for (int i = 0; i < 200 && !std::filesystem::exists(Marker()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return std::filesystem::exists(Marker());
    }

    test::TempDir home_;
    test::ScopedEnv env_{"BRISVEL_HOME", home_.Path()};
    ui::ScriptedUi ui_;
    ui::ScopedUiServices scoped_{ui_};
    frmAbout about_;
};

TEST_F(AboutTest, LoadShowsTheProgramsVersionTexts) {
    about_.Show();
    EXPECT_EQ(about_.Caption(), "About Brisvel");
    // The build's version, "major.minor.patch", as the box writes it.
    std::string version = BRISVEL_VERSION;
    // Split at the last dot: a version of "1.2.3" must show as "Version 1.2 Build 3".
    const size_t dot = version.rfind('.');
    EXPECT_EQ(about_.lblVersion.Caption(),
              "Version " + version.substr(0, dot) + " Build " + version.substr(dot + 1));
    EXPECT_EQ(about_.lblTitle.Caption(), "Brisvel - Conduit Manager");
    EXPECT_EQ(about_.lblDescription.Caption(),
              "Brisvel Manger is used provide a common interface between HotSync and ActiveSync.");
    const std::string disclaimer = about_.lblDisclaimer.Caption();
    const size_t breakAt = disclaimer.find("\r\n");
    ASSERT_NE(breakAt, std::string::npos);
    EXPECT_NE(disclaimer.find("Copyright"), std::string::npos);
    EXPECT_NE(disclaimer.find("trademarks", breakAt), std::string::npos);
    EXPECT_EQ(about_.cmdSysInfo.Caption(), "&System Info...");
    about_.cmdOK_Click();
    EXPECT_FALSE(about_.Loaded());
    EXPECT_EQ(ui_.CountOf("unload frmAbout"), 1);
}

TEST_F(AboutTest, TheToolIsStartedFromEitherLocation) {
    const std::string tool = Tool(home_ / "tools/info-tool");
    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, kToolKey, "PATH", tool), 0);
    about_.cmdSysInfo_Click();
    EXPECT_TRUE(ToolRan());
    EXPECT_TRUE(ui_.MessageBoxes().empty());

    // The first run's marker has to go, or the second ToolRan would succeed without any tool
    // having run.
    std::filesystem::remove(Marker());
    // With the direct path deleted, the folder entry is the one way left to find a tool.
    ASSERT_EQ(Store().DeleteKey(HKEY_LOCAL_MACHINE, kToolKey), 0);
    Tool(home_ / "shared/MSINFO32.EXE");
    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, kFolderKey, "MSINFO", home_ / "shared"), 0);
    about_.StartSysInfo();
    EXPECT_TRUE(ToolRan());
    EXPECT_TRUE(ui_.MessageBoxes().empty());
}

TEST_F(AboutTest, WithoutAToolTheBoxSaysSo) {
    const std::string folder = home_ / "shared";
    std::filesystem::create_directories(folder);
    // The cases build on each other, since nothing is deleted between them: when the third runs,
    // the folder of the second is still registered and still has no tool in it.
    struct Case {
        const char* name;
        std::function<void()> registry;
    } cases[] = {
        {"nothing registered", [] {}},
        {"only the folder, without the tool",
         [&] { Store().SetText(HKEY_LOCAL_MACHINE, kFolderKey, "MSINFO", folder); }},
        {"a path to no program",
         [&] { Store().SetText(HKEY_LOCAL_MACHINE, kToolKey, "PATH", home_ / "no-such-tool"); }},
    };
    size_t boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.registry();
        about_.StartSysInfo();
        // Exactly one more box per case; the assertion stops the test before back() could read an
        // older box or an empty list.
        ASSERT_EQ(ui_.MessageBoxes().size(), ++boxes);
        EXPECT_EQ(ui_.MessageBoxes().back().Prompt, kUnavailable);
        EXPECT_EQ(ui_.MessageBoxes().back().Buttons, ui::vbOKOnly);
    }
}

TEST_F(AboutTest, KeyValuesAreReadWithoutTheirTerminatingZero) {
    const char* key = "SOFTWARE\\Test";
    const std::vector<uint8_t> bare = {'b', 'a', 'r', 'e'};
    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, key, "Text", "/usr/bin/tool"), 0);  // with its 0
    // These four bytes have no zero at their end, so a reader that always cut off the last byte
    // would return "bar".
    ASSERT_EQ(Store().SetValue(HKEY_LOCAL_MACHINE, key, "Bare", platform::REG_SZ, bare), 0);
    // 258 is 0x102, so both low bytes count: reading just the first would give "2".
    ASSERT_EQ(Store().SetDword(HKEY_LOCAL_MACHINE, key, "Number", 258), 0);
    // A text of 1100 characters is refused as a whole: the read reports false and does not hand
    // back a shortened value.
    ASSERT_EQ(Store().SetText(HKEY_LOCAL_MACHINE, key, "Long", std::string(1100, 'x')), 0);
    struct Case {
        const char* key;
        const char* value;
        bool read;
        std::string text;
    } cases[] = {
        {key, "Text", true, "/usr/bin/tool"}, {key, "Bare", true, "bare"},
        {key, "Number", true, "258"},         {key, "Long", false, ""},
        {key, "Missing", false, ""},          {"SOFTWARE\\Nothing", "Text", false, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that a failed read empties the caller's string and does not leave
        // it alone.
        std::string value = "left from before";
        EXPECT_EQ(about_.GetKeyValue(HKEY_LOCAL_MACHINE, c.key, c.value, value), c.read) << c.value;
        EXPECT_EQ(value, c.text) << c.value;
    }
}

}  // namespace
}  // namespace brisvel
