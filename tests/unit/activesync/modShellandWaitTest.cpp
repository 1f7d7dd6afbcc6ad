// ShellAndWait: the wait for a program with and without a time-out, across midnight on a clock
// the test moves, the windows' events processed meanwhile, a program left running at the
// time-out, and a command that is no program handed to xdg-open (a fake one on $PATH).
#include "activesync/modShellandWait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace brisvel::modShellandWait {
namespace {

TEST(WaitDeadlineTest, TimeOutsBeforeAndAcrossMidnight) {
    struct Case {
        const char* name;
        int32_t start, timeOut;
        std::vector<int32_t> times;  // read one after the other
        int passedAt;                // index of the first time that ends the wait; -1 for none
    };
    const std::vector<Case> cases = {
        {"no time-out", 1000, 0, {1000, 50000, 86399, 0, 999, 1001}, -1},
        {"negative", 1000, -5, {1000, 80000}, -1},
        {"same day", 1000, 60, {1000, 1059, 1060, 1061}, 3},
        {"across midnight", 86000, 1800, {86300, 86399, 0, 1399, 1400, 1401}, 5},
        {"midnight read late", 86000, 1800, {86390, 1500}, 1},
        {"deadline before midnight, read after", 86000, 300, {86299, 10}, 1},
        {"clock set back an hour", 7200, 600, {7500, 3900, 4400, 4500, 4501}, -1},
        {"a day or more", 43200, 86400 + 60, {80000, 0, 43199, 43260, 43261}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitDeadline deadline(c.start, c.timeOut);
        int passedAt = -1;
        for (size_t i = 0; i < c.times.size() && passedAt < 0; ++i)
            if (deadline.Passed(c.times[i])) passedAt = static_cast<int>(i);
        EXPECT_EQ(passedAt, c.passedAt);
    }
}

class ShellAndWaitTest : public ::testing::Test {
  protected:
    ShellAndWaitTest() {
        // The fake clock moves 60 s at each reading, from 23:50:00.
        SetTimeOfDayClock([this] {
            const int32_t now = clock_;
            clock_ = (clock_ + 60) % kSecondsPerDay;
            ++readings_;
            return now;
        });
    }
    ~ShellAndWaitTest() override { SetTimeOfDayClock({}); }

    // A script in the test folder; `body` is shell text run by /bin/sh.
    std::string Script(const std::string& name, const std::string& body) {
        const std::string path = dir_ / name;
        test::TempDir::WriteFile(path, "#!/bin/sh\n" + body + "\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
    bool WaitFor(const std::string& name) const {
        for (int i = 0; i < 500 && !Exists(name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Exists(name);
    }

    test::TempDir dir_;
    ui::ScriptedUi ui_;
    ui::ScopedUiServices services_{ui_};
    int32_t clock_ = 85800;
    int readings_ = 0;
};

TEST_F(ShellAndWaitTest, WithoutATimeOutWaitsUntilTheProgramEnds) {
    const std::string program = Script("slow", "sleep 0.3; touch \"$1\"");
    int events = 0;
    ui_.At(3, [&] { ++events; });  // the windows keep getting their events
    EXPECT_TRUE(ShellAndWait("\"" + program + "\" \"" + (dir_ / "done") + "\"", 0, 1, "open"));
    EXPECT_TRUE(Exists("done"));
    EXPECT_EQ(events, 1);
    EXPECT_GE(ui_.DoEventsCount(), 3);
}

TEST_F(ShellAndWaitTest, ATimeOutAcrossMidnightEndsTheWaitAndLeavesTheProgramRunning) {
    const std::string program = Script("editor", "sleep 1; touch \"" + (dir_ / "closed") + "\"");
    // 1800 s from 23:50:00 ends at 00:20:00: the wait is over at the first reading after it.
    EXPECT_TRUE(ShellAndWait(program, 1800, 1, "open"));
    EXPECT_EQ(clock_, (85800 + 60 * 32) % kSecondsPerDay);  // read at 00:21:00, 31 readings on
    EXPECT_FALSE(Exists("closed"));
    EXPECT_TRUE(WaitFor("closed"));  // not killed: it ends on its own
}

TEST_F(ShellAndWaitTest, AProgramOnThePathWithAFolderThatHasBlanks) {
    const std::string folder = dir_ / "my tools";
    std::filesystem::create_directories(folder);
    test::TempDir::WriteFile(folder + "/tool", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$OUT\"\n");
    chmod((folder + "/tool").c_str(), 0755);
    test::ScopedEnv out("OUT", dir_ / "args");
    EXPECT_TRUE(ShellAndWait("\"" + folder + "/tool\" a \"b c\" $HOME;x", 0, 1, "open"));
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "args"), "a|b c|$HOME;x|");  // no shell between

    test::ScopedEnv path("PATH", folder + ":" + std::string(getenv("PATH")));
    EXPECT_TRUE(ShellAndWait("tool d", 0, 1, "open"));
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "args"), "d|");
}

TEST_F(ShellAndWaitTest, ACommandThatNamesNoProgramIsOpenedWithXdgOpen) {
    const std::string bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    test::TempDir::WriteFile(bin + "/xdg-open",
                             "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$OUT\"\n"
                             "case \"$1\" in *bad*) exit 2;; esac\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    test::ScopedEnv path("PATH", bin + ":" + std::string(getenv("PATH")));
    test::ScopedEnv out("OUT", dir_ / "opened");

    EXPECT_TRUE(ShellAndWait("notes.txt", 0, 1, "open"));
    EXPECT_TRUE(ShellAndWait("\"my notes.txt\"", 0, 1, ""));
    EXPECT_TRUE(ShellAndWait("  my notes.txt ", 0, 1, "OPEN"));  // no program: the whole line
    EXPECT_TRUE(ShellAndWait(dir_ / "no such program", 0, 1, "open"));
    EXPECT_FALSE(ShellAndWait("bad.txt", 0, 1, "open"));  // the opener could not open it
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "opened"),
              "notes.txt|my notes.txt|my notes.txt|" + (dir_ / "no such program") + "|bad.txt|");

    EXPECT_FALSE(ShellAndWait("notes.txt", 0, 1, "print"));  // no such verb here
    EXPECT_FALSE(ShellAndWait("", 0, 1, "open"));
    EXPECT_FALSE(ShellAndWait("  ", 0, 1, "open"));
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "opened"),
              "notes.txt|my notes.txt|my notes.txt|" + (dir_ / "no such program") + "|bad.txt|");
}

TEST_F(ShellAndWaitTest, WithoutAnOpenerNothingIsOpened) {
    test::ScopedEnv path("PATH", dir_ / "empty");
    EXPECT_FALSE(ShellAndWait("notes.txt", 0, 1, "open"));
}

}  // namespace
}  // namespace brisvel::modShellandWait
