// The run log: where its file goes, what a run leaves in it, and the log window's list.
#include "common/DateClock.h"
#include "sync/CLog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "brisvel/Date.h"
#include "common/Text.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "sync/RunState.h"
#include "sync/frmLog.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

// Drives the run log through its file on disk and its window's list, with a temporary home folder,
// a scripted user interface and a fixed clock, so that stamped lines can be compared exactly. A
// log needs a device name and an application id before it has a path; the first line then starts a
// new file, and later lines are added to it. Most tests destroy the log before reading the file,
// while one reads it with the log still open. The process-wide log is released explicitly, because
// it outlives a single test.
class CLogTest : public ::testing::Test {
  protected:
    // home_ uses dir_ and scoped_ uses ui_, so the declaration order below matters: members are
    // built in that order and destroyed in reverse.
    CLogTest() : home_("BRISVEL_HOME", dir_.Path()), scoped_(ui_) {
        SetDateClock([] { return Date::FromParts(2024, 3, 5, 14, 7, 9); });
    }
    // The clock is process-wide and would stay fixed for later tests.
    ~CLogTest() override { SetDateClock(nullptr); }

    // A log configured the way the sync driver does it, with the run's folder in place.
    std::unique_ptr<CLog> MakeLog(const std::string& device, const std::string& appId) {
        auto log = std::make_unique<CLog>();
        log->DeviceName(device);
        log->AppId(appId);
        fs::create_directories(fs::path(log->LogFileName()).parent_path());
        return log;
    }

    TempDir dir_;
    ScopedEnv home_;
    ui::ScriptedUi ui_;
    ui::ScopedUiServices scoped_;
};

TEST_F(CLogTest, FileIsNamedAfterApplicationAndDevice) {
    CLog log;
    EXPECT_EQ(log.LogFileName(), "");
    log.DeviceName("Jane");
    log.AppId("MyApp");
    EXPECT_EQ(log.LogFileName(), dir_ / "MyApp/Jane/MyApp.log");

    // A device name from outside stays one folder below the application's.
    log.DeviceName("../../etc");
    log.AppId("MyApp");
    // Each slash became "_", so "../../etc" is a single folder name and cannot climb out of the
    // application's folder.
    EXPECT_EQ(log.LogFileName(), dir_ / "MyApp/.._.._etc/MyApp.log");
}

TEST_F(CLogTest, EachRunLeavesExactlyItsOwnLines) {
    // Only lines logged with true as the second argument carry this stamp; the others are written
    // bare.
    const std::string stamp = "2024-03-05 14:07:09\t";
    {
        auto log = MakeLog("Jane", "MyApp");
        log->UpdateLog("Begin Sync to create files on PC:4", true);
        log->UpdateLog("one");
        log->UpdateLog("two");
        log->UpdateLog("three");
        log->UpdateLog("Sync Finished", true);
    }
    std::string path = dir_ / "MyApp/Jane/MyApp.log";
    EXPECT_EQ(TempDir::ReadFile(path),
              stamp + "Begin Sync to create files on PC:4\r\none\r\ntwo\r\nthree\r\n" + stamp +
                  "Sync Finished\r\n");
    {
        auto log = MakeLog("Jane", "MyApp");
        log->UpdateLog("Begin Sync to create files on PC:4", true);
        log->UpdateLog("Sync Failed: Conduit Error: 5 (MyConduit) Bad data", true);
    }
    // The second run logged under the same names, yet none of the first run's lines are left.
    EXPECT_EQ(TempDir::ReadFile(path),
              stamp + "Begin Sync to create files on PC:4\r\n" + stamp +
                  "Sync Failed: Conduit Error: 5 (MyConduit) Bad data\r\n");
}

TEST_F(CLogTest, ARunCutShortNeverShowsTheLastRunsLines) {
    const std::string path = dir_ / "MyApp/Jane/MyApp.log";
    fs::create_directories(dir_ / "MyApp/Jane");
    TempDir::WriteFile(path, "old\r\nAdded 5\r\nSync Finished\r\n");
    auto log = MakeLog("Jane", "MyApp");
    // The first line of a run displaces the old content, and it is on disk at once, without
    // waiting for the log to be closed.
    log->UpdateLog("Begin", false);
    // Read while the run still holds the file: what a kill at this moment leaves.
    EXPECT_EQ(TempDir::ReadFile(path), "Begin\r\n");
}

TEST_F(CLogTest, LinesGoToTheCodePageOfTheSystem) {
    {
        auto log = MakeLog("Jane", "MyApp");
        log->UpdateLog(
            "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD");  // é, €, and a character 1252 lacks
    }
    // Each character becomes one byte: C3 A9 turns into E9, E2 82 AC into 80, and the one without
    // a counterpart into "?".
    EXPECT_EQ(TempDir::ReadFile(dir_ / "MyApp/Jane/MyApp.log"), "caf\xE9 \x80 ?\r\n");
}

TEST_F(CLogTest, LinesAreDroppedWithoutAPathAndMakeTheirFolder) {
    CLog unnamed;
    unnamed.ShowLog(true);
    unnamed.UpdateLog("nowhere to go", true);
    // The window is open, yet a log without a path drops the line for the list too.
    EXPECT_EQ(unnamed.LogWindow().lstLog.ListCount(), 0);

    CLog first;  // the first run with a device: neither folder exists yet
    first.DeviceName("Jane");
    first.AppId("NoFolder");
    first.UpdateLog("kept");
    first.Clear();
    // Writing after Clear starts the file again, so it holds "kept" once and not twice.
    first.UpdateLog("kept");
    EXPECT_EQ(TempDir::ReadFile(dir_ / "NoFolder/Jane/NoFolder.log"), "kept\r\n");
}

TEST_F(CLogTest, WindowKeepsTheNewest99Lines) {
    auto log = MakeLog("Jane", "MyApp");
    log->ShowLog(true);
    EXPECT_TRUE(log->LogWindow().Visible());
    EXPECT_EQ(log->LogWindow().Caption(), "Applicaiton Log");
    ui::ListBox& list = log->LogWindow().lstLog;
    for (int i = 1; i <= 99; ++i) log->UpdateLog("line " + std::to_string(i));
    EXPECT_EQ(list.ListCount(), 99);
    EXPECT_EQ(list.List(0), "line 1");

    log->UpdateLog("line 100");
    EXPECT_EQ(list.ListCount(), 99);
    EXPECT_EQ(list.List(0), "line 2");
    EXPECT_EQ(list.List(98), "line 100");
    EXPECT_EQ(list.ListIndex(), 98);  // the newest line is selected

    log->ShowLog(false);
    EXPECT_FALSE(log->LogWindow().Loaded());
    log->UpdateLog("file only");
    // Hiding the window unloads it and stops its list from growing, while the file still gets the
    // line.
    EXPECT_EQ(list.List(98), "line 100");
    // Closes the file before it is read. The reference list points into the log's window and must
    // not be used from here on.
    log.reset();
    std::string text = TempDir::ReadFile(dir_ / "MyApp/Jane/MyApp.log");
    EXPECT_EQ(Split(text, "\r\n").size(), 102u);  // 101 lines and the empty text after the last
}

TEST_F(CLogTest, ClearDeletesTheFileAndANewAppIdStartsAnother) {
    auto log = MakeLog("Jane", "MyApp");
    log->UpdateLog("first");
    std::string first = log->LogFileName();
    log->Clear();
    EXPECT_FALSE(fs::exists(first));

    log->UpdateLog("again");
    fs::create_directories(dir_ / "Other/Jane");
    // The device name is kept, so the path becomes Other/Jane/Other.log.
    log->AppId("Other");  // closes the first file
    log->UpdateLog("other");
    EXPECT_EQ(TempDir::ReadFile(first), "again\r\n");
    log.reset();
    EXPECT_EQ(TempDir::ReadFile(dir_ / "Other/Jane/Other.log"), "other\r\n");
}

TEST_F(CLogTest, ProcessLogIsCreatedOnFirstUseAndReleasedWithItsWindow) {
    // An earlier test may have left the process-wide log in existence.
    ReleaseLog();
    EXPECT_FALSE(HasLog());
    gLog().ShowLog(true);
    EXPECT_TRUE(HasLog());
    EXPECT_EQ(ui_.CountOf("show frmLog"), 1);
    ReleaseLog();
    EXPECT_EQ(ui_.CountOf("unload frmLog"), 1);
    EXPECT_FALSE(gLog().ShowLog());  // a new one
    // The check above created a log again just by asking; it is released so that none is left for
    // later tests.
    ReleaseLog();
}

}  // namespace
}  // namespace brisvel::test
