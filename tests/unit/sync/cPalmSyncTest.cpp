// The HotSync entry with a sync library of the test's own: the HotSync log entries of every
// outcome in their order, the message window after a failure, the conduit information, and the
// configuration calls starting the setup program without waiting for it.
#include "sync/cPalmSync.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "brisvel/Error.h"
#include "brisvel/ISyncNotify.h"
#include "pdsync/PDDirect.h"
#include "platform/com/CreateObject.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "sync/RunState.h"

namespace brisvel::test {
namespace {

using pdsync::PDUtility;

// A conduit that does nothing, or fails; its creator id and name are the test's.
class IdleConduit : public ISyncNotify {
  public:
    IdleConduit(std::string creator, std::string name, bool fail = false)
        : creator_(std::move(creator)), name_(std::move(name)), fail_(fail) {}
    void BeginSynchronize(const std::shared_ptr<oSyncInfo>&) override {
        if (fail_) Raise(errApplication, "FailingConduit", "the notes do not parse");
    }
    std::string GetConduitInfo(eConduitType infoType) override {
        if (infoType == ctCreatorID) return creator_;
        if (infoType == ctApplicationName) return name_;
        return "";
    }
    void ConfigureConduit() override {}
    void SynchronizeClose() override {}

  private:
    std::string creator_, name_;
    bool fail_;
};

struct Entry {
    std::string text;
    int32_t activity, a, b;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* out) {
    *out << "{\"" << e.text << "\", " << e.activity << ", " << e.a << ", " << e.b << "}";
}

// A sync library whose context answers the test's creator id and keeps the log entries.
class FakeLibrary final : public pdsync::PDLibrary {
  public:
    int32_t creatorId = 0;
    bool failInformation = false;
    std::vector<Entry> entries;

    std::shared_ptr<pdsync::PDSyncContext> NewSyncContext() override {
        return std::make_shared<Context>(*this);
    }
    std::shared_ptr<pdsync::PDDatabaseQuery> NewDatabaseQuery() override {
        Raise(errApplication, "FakeLibrary", "no databases here");
    }

  private:
    class Info final : public pdsync::PDSyncInfo {
      public:
        explicit Info(int32_t creator) : creator_(creator) {}
        std::string UserName() const override { return "Jane"; }
        int32_t CreatorId() const override { return creator_; }
        int32_t SecondCode() const override { return 0; }

      private:
        int32_t creator_;
    };
    class Context final : public pdsync::PDSyncContext {
      public:
        explicit Context(FakeLibrary& library) : library_(library) {}
        void LogEntry(const std::string& text, int32_t activity, int32_t a, int32_t b) override {
            library_.entries.push_back({text, activity, a, b});
        }
        std::shared_ptr<pdsync::PDSyncInfo> SyncInformation() override {
            if (library_.failInformation) Raise(errDeviceIo, "ConduitPipe", "the pipe broke");
            return std::make_shared<Info>(library_.creatorId);
        }
        Date DeviceDateTime() override { return Date::FromParts(2026, 1, 2); }

      private:
        FakeLibrary& library_;
    };
};

class cPalmSyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::RegisterBuiltInClass(
            "Test.Named", [] { return std::make_shared<IdleConduit>("SCRP", "Script App"); });
        platform::RegisterBuiltInClass("Test.Nameless",
                                       [] { return std::make_shared<IdleConduit>("NONM", ""); });
        platform::RegisterBuiltInClass(
            "Test.Failing", [] { return std::make_shared<IdleConduit>("FAIL", "Bad App", true); });
        TempDir::WriteFile(dir_ / "Brisvel.ini",
                           "[MyApp]\r\nClassID=Test.Named\r\n[NoName]\r\nClassID=Test.Nameless\r\n"
                           "[Bad]\r\nClassID=Test.Failing\r\n");
        pdsync::PDLibrary::Install(&library_);
    }
    void TearDown() override {
        pdsync::PDLibrary::Install(nullptr);
        platform::RegisterBuiltInClass("Test.Named", nullptr);
        platform::RegisterBuiltInClass("Test.Nameless", nullptr);
        platform::RegisterBuiltInClass("Test.Failing", nullptr);
        ReleaseLog();
    }

    // Runs BeginProcess for the creator id on a new cPalmSync, as HotSync does.
    void Run(const std::string& creator) {
        library_.creatorId = PDUtility::TextToCode(creator);
        cPalmSync entry;
        EXPECT_FALSE(entry.BeginProcess());
        EXPECT_FALSE(gStatusForm());
    }

    TempDir dir_;
    ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
    ui::ScriptedUi ui_;
    ui::ScopedUiServices scoped_{ui_};
    FakeLibrary library_;
};

TEST_F(cPalmSyncTest, NoConduitForTheCreatorIdLogsThreeEntriesAndShowsTheText) {
    Run("ZZZZ");
    const std::string text = "No Application ID found for the CreatorID supplied by HotSync.";
    EXPECT_EQ(library_.entries,
              (std::vector<Entry>{
                  {"CreatorID: ZZZZ", -1, -1, 0}, {"ZZZZ\n", 21, -1, 0}, {text, -1, -1, 0}}));
    EXPECT_EQ(ui_.CountOf("show frmMsg"), 1);
    EXPECT_EQ(ui_.CountOf("unload frmMsg"), 1);
    EXPECT_EQ(ui_.CountOf("unload frmStatus"), 1);
    EXPECT_FALSE(gConduitList());  // released with the object
}

TEST_F(cPalmSyncTest, FailingConduitLogsItsNameAndTheRunsText) {
    std::string shown;
    library_.creatorId = PDUtility::TextToCode("FAIL");
    {
        cPalmSync entry;
        entry.ShowMessage = [&](const std::string& text) { shown = text; };
        EXPECT_FALSE(entry.BeginProcess());
    }
    ASSERT_EQ(library_.entries.size(), 3u);
    EXPECT_EQ(library_.entries[0], (Entry{"CreatorID: FAIL", -1, -1, 0}));
    EXPECT_EQ(library_.entries[1], (Entry{"Bad App\n", 21, -1, 0}));
    EXPECT_NE(library_.entries[2].text.find("the notes do not parse"), std::string::npos)
        << library_.entries[2].text;
    EXPECT_EQ(library_.entries[2].activity, -1);
    EXPECT_EQ(shown, library_.entries[2].text);  // through the hook, not the message window
    EXPECT_EQ(ui_.CountOf("show frmMsg"), 0);
}

// The name in the log is the application name, else the AppId, else the creator id; the status
// window is new on every run, and a second run (the first released the conduit list as every
// run does) still finds its conduit.
TEST_F(cPalmSyncTest, NameInTheLogFallsBackToTheAppId) {
    library_.creatorId = PDUtility::TextToCode("nonm");  // the lookup ignores case
    cPalmSync entry;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        library_.entries.clear();
        EXPECT_FALSE(entry.BeginProcess());
        EXPECT_EQ(library_.entries, (std::vector<Entry>{{"NoName\n", 20, -1, 0}}));
        EXPECT_EQ(ui_.CountOf("unload frmStatus"), run);
    }
}

TEST_F(cPalmSyncTest, FinishedRunLogsExactlyOneEntry) {
    Run("SCRP");
    EXPECT_EQ(library_.entries, (std::vector<Entry>{{"Script App\n", 20, -1, 0}}));
    EXPECT_EQ(ui_.CountOf("show frmMsg"), 0);
}

// An error of the sync library is the single entry "Error <number> (<source>) <description>";
// with no library at all there is no context to log to, and the entry goes to standard error.
TEST_F(cPalmSyncTest, UnexpectedErrorsAreOneEntryAndNeverRaised) {
    library_.failInformation = true;
    Run("SCRP");
    EXPECT_EQ(library_.entries,
              (std::vector<Entry>{{"Error 57 (ConduitPipe) the pipe broke", -1, -1, 0}}));
    EXPECT_EQ(ui_.CountOf("show frmStatus") + ui_.CountOf("show frmMsg"), 0);

    pdsync::PDLibrary::Install(nullptr);
    ::testing::internal::CaptureStderr();
    Run("SCRP");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("HotSync log: Error " + std::to_string(pdsync::kErrNoLink) + " (PDDirect)"),
              std::string::npos)
        << err;
}

TEST_F(cPalmSyncTest, ConduitInformationByInfoType) {
    auto entry = std::make_unique<cPalmSync>();
    EXPECT_TRUE(gConduitList());  // made with the object
    const std::pair<int32_t, Variant> cases[] = {
        {0, Variant("HotSync/ActiveSync Conduit Manager")},
        {1, Variant(int32_t{268435456})},
        {2, Variant(int32_t{2})},
        {3, Variant(1.0)},
        {4, Variant()},
        {-1, Variant()},
    };
    for (const auto& [infoType, expected] : cases) {
        Variant value = entry->GetConduitInfo(infoType, 0x6D656D6F, 7, "Jane");
        EXPECT_EQ(value, expected) << infoType;
        EXPECT_EQ(value.Type(), expected.Type()) << infoType;
    }
    entry.reset();
    EXPECT_FALSE(gConduitList());
}

// The setup program here is a script that records its arguments and its parent, then blocks until
// the test lets it go: each call returns while it still runs, and it is no child of ours.
TEST_F(cPalmSyncTest, ConfigurationCallsStartTheSetupProgramAndReturnAtOnce) {
    const std::string fifo = dir_ / "release", out = dir_ / "started";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TempDir::WriteFile(dir_ / "setup", "#!/bin/sh\nexec > /dev/null 2>&1\necho \"$# $PPID\" > '" +
                                           out + ".tmp'\nmv '" + out + ".tmp' '" + out +
                                           "'\ncat '" + fifo + "' > /dev/null\n");
    ASSERT_EQ(chmod((dir_ / "setup").c_str(), 0700), 0);
    cPalmSync::SetupProgram(dir_ / "setup");
    cPalmSync entry;
    const std::function<void()> calls[] = {
        [&] { entry.CfgConduit(1, 2, "Jane", "/x", 0, 0, 0, 0); },
        [&] { entry.ConfigureConduit("/x", "key", 0, 0); },
    };
    for (const auto& call : calls) {
        std::filesystem::remove(out);
        auto done = std::async(std::launch::async, call);
        bool returned = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        for (int i = 0; i < 3000 && !std::filesystem::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string started = std::filesystem::exists(out) ? TempDir::ReadFile(out) : "";
        // Lets the script end, once it is waiting (the open succeeds only with a reader there).
        for (int i = 0; i < 3000; ++i) {
            int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (release >= 0) {
                close(release);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(returned);
        done.get();
        EXPECT_EQ(started.substr(0, 2), "0 ");  // no arguments
        EXPECT_NE(started, "0 " + std::to_string(getpid()) + "\n");
    }

    cPalmSync::SetupProgram(dir_ / "missing");
    try {
        entry.CfgConduit(0, 0, "", "", 0, 0, 0, 0);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errCantCreate);
        EXPECT_NE(e.Description().find(dir_ / "missing"), std::string::npos) << e.Description();
    }
    cPalmSync::SetupProgram("");
}

}  // namespace
}  // namespace brisvel::test
