// Hostile input to the built programs: AppIds that climb out of the home, symbolic links planted
// at the temporary names a run could predict, modules that throw, crash or exit beside a working
// conduit, an argument that holds quotes, and settings files built to be expensive. Nothing is
// written outside the home, the working conduit keeps working, and every run ends in time.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "MemoHome.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

void Append(const std::string& path, const std::string& text) {
    TempDir::WriteFile(path, TempDir::ReadFile(path) + text);
}

TEST(HostileInputTest, AppIdsNeverWriteOutsideTheHome) {
    const char* const appIds[] = {
        "..",           "../x",       "../../outside/x", "..\\x", "..\\..\\outside\\x",
        "a\\..\\..\\x", "x/../../..", "notes/../../x"};
    MemoHome home;
    for (const char* appId : appIds)
        Append(home.Home() + "/Brisvel.ini",
               std::string("[") + appId + "]\r\nClassID=Brisvel.MemoConduit\r\n");
    fs::create_directories(home.Root() + "/outside");
    fs::create_directories(home.Root() + "/up1/outside");
    fs::create_directories(home.Root() + "/up1/up2/outside");
    auto before = home.OutsideSnapshot();
    for (const char* appId : appIds) {
        SCOPED_TRACE(std::string("AppId ") + appId);
        RunResult run = home.Run({BRISVEL_PROGRAM, "-AppId", appId, "-Database", "4"});
        EXPECT_EQ(run.signal, 0) << run.Describe();
        auto after = home.OutsideSnapshot();
        for (const auto& [path, what] : after)
            EXPECT_TRUE(before.count(path) != 0 && before.at(path) == what) << "written: " << path;
        before = after;
    }
}

// The names a run's writes could predict, each a link to a file outside the home.
TEST(HostileInputTest, LinksPlantedAtTemporaryNamesChangeNothingOutside) {
    MemoHome home;
    home.AddPcNotes(6);
    home.AddDeviceRecords(2);
    home.MakeEditsOnBothSides();  // synced once, then changes that make every kind of write
    const std::string notes = home.NotesFolder() + "/";
    const std::vector<std::string> planted = {notes + "n02.txt.writing",
                                              notes + "n03.conflict.txt.writing",
                                              notes + "Device memo 0.txt.writing",
                                              notes + "new on the handheld.txt.writing",
                                              home.State() + ".writing",
                                              home.Database() + ".saving",
                                              home.Index() + ".saving",
                                              home.Home() + "/registry/HKEY_CLASSES_ROOT.reg.tmp",
                                              home.Home() + "/Brisvel.ini.writing"};
    fs::create_directories(home.Root() + "/outside");
    for (size_t i = 0; i < planted.size(); ++i) {
        std::string victim = home.Root() + "/outside/victim" + std::to_string(i);
        if (i % 3 != 2) TempDir::WriteFile(victim, "keep me " + std::to_string(i));
        fs::create_symlink(victim, planted[i]);  // every third one dangles
    }
    auto before = home.OutsideSnapshot();
    RunResult sync = home.Sync();
    EXPECT_EQ(sync.signal, 0) << sync.Describe();
    RunResult reg = home.Regsvr(BRISVEL_MEMO_MODULE);
    EXPECT_EQ(reg.signal, 0) << reg.Describe();
    EXPECT_EQ(home.OutsideSnapshot(), before) << "a planted link was written through";
    for (const std::string& link : planted)
        EXPECT_TRUE(fs::is_symlink(link) || !fs::exists(link)) << link << " became a plain file";
}

struct Misbehaviour {
    const char* name;  // <Where><What> of the fixture module
    bool throws;
    // A conduit that cannot answer a question about itself is shown without that answer; its
    // run goes on (and here succeeds), and the failure is logged with the conduit's name.
    bool runGoesOn = false;
};
const Misbehaviour kMisbehaviours[] = {
    {"EntryThrow", true},      {"EntrySegv", false}, {"EntryExit", false},
    {"InfoThrow", true, true}, {"InfoSegv", false},  {"InfoExit", false},
    {"BeginThrow", true},      {"BeginSegv", false}, {"BeginExit", false}};

std::string FixtureModule(const std::string& name) {
    return std::string(BRISVEL_FIXTURE_DIR) + "/libbrisvel_fixture_Misbehaving" + name + ".so";
}

TEST(HostileInputTest, MisbehavingModulesStopOnlyTheirOwnRuns) {
    MemoHome home;
    home.AddPcNotes(20);
    home.AddDeviceRecords(3);
    for (const Misbehaviour& m : kMisbehaviours) {
        RunResult reg = home.Regsvr(FixtureModule(m.name));
        ASSERT_EQ(reg.status, 0) << m.name << ": " << reg.Describe();
        Append(home.Home() + "/Brisvel.ini", std::string("[Bad") + m.name +
                                                 "]\r\nClassID=BrisvelTest.Misbehaving" + m.name +
                                                 "\r\n");
    }
    RunOptions armed;
    armed.env = {"BRISVEL_TEST_MISBEHAVE=1"};
    RunResult first = home.Sync(armed);
    EXPECT_EQ(first.status, 0) << "the memo run beside the misbehaving modules: "
                               << first.Describe();
    home.ExpectWhole("the first memo run");
    for (const Misbehaviour& m : kMisbehaviours) {
        SCOPED_TRACE(m.name);
        std::string appId = std::string("Bad") + m.name;
        RunResult bad = home.Run({BRISVEL_PROGRAM, "-AppId", appId, "-Database", "4"}, armed);
        if (m.runGoesOn) {
            EXPECT_EQ(bad.status, 0) << bad.Describe();
            const std::string device = fs::path(home.DeviceFolder()).filename().string();
            const std::string log =
                TempDir::ReadFile(home.Home() + "/" + appId + "/" + device + "/" + appId + ".log");
            EXPECT_NE(log.find("Conduit information not given: Conduit Error: 1001 "
                               "(BrisvelTest.Misbehaving" +
                               std::string(m.name) + ")"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_FALSE(bad.signal == 0 && bad.status == 0) << "its own run: " << bad.Describe();
        }
        if (m.throws && !m.runGoesOn) {
            EXPECT_EQ(bad.signal, 0) << "a thrown exception ends the program: " << bad.Describe();
            EXPECT_TRUE(bad.err.find(appId) != std::string::npos ||
                        bad.err.find(std::string("BrisvelTest.Misbehaving") + m.name) !=
                            std::string::npos)
                << "the message does not name the conduit: " << bad.Describe();
        }
        home.AddNote(std::string("after ") + m.name + ".txt", std::string("after ") + m.name);
        RunResult memo = home.Sync(armed);
        EXPECT_EQ(memo.status, 0) << "the memo run after it: " << memo.Describe();
        home.ExpectWhole(std::string("the memo run after ") + m.name);
    }
    home.ExpectCleanRunsConverge("after the misbehaving runs");
}

// A conduit that cannot be created fails its run with the system's text, and then the module's
// path and CreateObject's reason, on standard error and in the run's log alike.
TEST(HostileInputTest, AConduitThatCannotBeCreatedIsReportedWithItsCause) {
    MemoHome home;
    const std::string module = FixtureModule("EntryThrow");
    ASSERT_EQ(home.Regsvr(module).status, 0);
    Append(home.Home() + "/Brisvel.ini", "[Bad]\r\nClassID=BrisvelTest.MisbehavingEntryThrow\r\n");
    RunOptions armed;
    armed.env = {"BRISVEL_TEST_MISBEHAVE=1"};
    RunResult bad = home.Run({BRISVEL_PROGRAM, "-AppId", "Bad", "-Database", "4"}, armed);
    EXPECT_EQ(bad.status, 1) << bad.Describe();
    const std::string device = fs::path(home.DeviceFolder()).filename().string();
    const std::string log = TempDir::ReadFile(home.Home() + "/Bad/" + device + "/Bad.log");
    const std::string cause =
        "Reason: Cannot create \"BrisvelTest.MisbehavingEntryThrow\": module " + module +
        ": its entry point brisvel_module_entry threw an exception";
    for (const auto& [where, text] : {std::pair{"standard error", bad.err}, {"the log", log}}) {
        SCOPED_TRACE(where);
        const size_t unable = text.find("Unable to load the Active DLL/EXE.");
        EXPECT_NE(unable, std::string::npos) << text;
        EXPECT_GT(text.find("Module: " + module), unable) << text;
        EXPECT_NE(text.find(cause), std::string::npos) << text;
    }
}

// Registering a module whose entry point throws fails with a message, and the registry keeps
// what it held.
TEST(HostileInputTest, RegisteringAThrowingModuleFailsAndKeepsTheRegistry) {
    MemoHome home;
    home.AddPcNotes(3);
    RunOptions armed;
    armed.env = {"BRISVEL_TEST_MISBEHAVE=1"};
    RunResult reg = home.Run({BRISVEL_REGSVR, FixtureModule("EntryThrow")}, armed);
    EXPECT_EQ(reg.signal, 0) << reg.Describe();
    EXPECT_NE(reg.status, 0) << reg.Describe();
    EXPECT_NE(reg.err.find("Misbehaving"), std::string::npos)
        << "names the module: " << reg.Describe();
    RunResult memo = home.Sync();
    EXPECT_EQ(memo.status, 0) << memo.Describe();
    home.ExpectWhole("after the failed registration");
}

// One argument that holds quotes stays one AppId: nothing reaches the folder it names.
TEST(HostileInputTest, AnArgumentHoldingQuotesStaysOneArgument) {
    MemoHome home;
    home.AddPcNotes(3);
    std::string elsewhere = home.Root() + "/elsewhere";
    fs::create_directories(elsewhere);
    RunResult run =
        home.Run({BRISVEL_PROGRAM, "-AppId", "Memos\" -Save \"" + elsewhere, "-Database", "4"});
    EXPECT_EQ(run.status, 1) << "an AppId that is not registered: " << run.Describe();
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "the run wrote into " << elsewhere;
    RunResult spaced = home.Run({BRISVEL_PROGRAM, "-AppId", "Memos", "-Database", "4", "-Save",
                                 elsewhere + "/with \"quote\" and space"});
    EXPECT_FALSE(fs::exists(elsewhere + "/MemoDB.pdb")) << spaced.Describe();
}

constexpr double kBoundSeconds = 20;

// A registry file with one key 300 000 levels deep costs what its size costs.
TEST(HostileInputTest, DeepRegistryKeyIsLoadedAndRewrittenInTime) {
    MemoHome home;
    home.AddPcNotes(3);
    std::string reg = home.Home() + "/registry/HKEY_CLASSES_ROOT.reg";
    std::string key = "[HKEY_CLASSES_ROOT";
    for (int i = 0; i < 300000; ++i) key += "\\k";
    Append(reg, "\r\n" + key + "]\r\n\"deep\"=\"value\"\r\n");
    RunResult sync = home.Sync({{}, 60});
    EXPECT_EQ(sync.status, 0) << sync.Describe();
    EXPECT_LT(sync.seconds, kBoundSeconds) << "the run";
    RunResult again = home.Run({BRISVEL_REGSVR, BRISVEL_MEMO_MODULE}, {{}, 60});
    EXPECT_EQ(again.signal, 0) << again.Describe();
    EXPECT_LT(again.seconds, kBoundSeconds) << "brisvel-regsvr";
    for (const auto& entry : fs::directory_iterator(home.Home() + "/registry"))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos)
            << "left behind: " << entry.path();
    RunResult after = home.Sync({{}, 60});
    EXPECT_EQ(after.status, 0) << after.Describe();
    home.ExpectWhole("after the deep key");
}

// A Brisvel.ini of 20 000 sections costs what its size costs.
TEST(HostileInputTest, ManySectionsAreReadInTime) {
    MemoHome home;
    home.AddPcNotes(3);
    std::string ini;
    for (int i = 0; i < 20000; ++i)
        ini += "[App" + std::to_string(i) + "]\r\nClassID=Brisvel.MemoConduit\r\nShowLog=0\r\n";
    ini += "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n";
    TempDir::WriteFile(home.Home() + "/Brisvel.ini", ini);
    RunResult sync = home.Sync({{}, 60});
    EXPECT_EQ(sync.status, 0) << sync.Describe();
    EXPECT_LT(sync.seconds, kBoundSeconds);
    RunResult missing = home.Run({BRISVEL_PROGRAM, "-AppId", "Nope", "-Database", "4"}, {{}, 60});
    EXPECT_EQ(missing.status, 1) << missing.Describe();
    EXPECT_LT(missing.seconds, kBoundSeconds);
    home.ExpectWhole("with 20 000 sections");
}

}  // namespace
}  // namespace brisvel::test
