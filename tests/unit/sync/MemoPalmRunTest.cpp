// The memo conduit in HotSync runs in process: the sync driver loads the conduit's module and runs
// it over the sync library over DLP to a simulated handheld in a temporary folder. The records'
// categories are the handheld's: a record keeps its category when its note changes on the PC,
// and a new note's record is Unfiled.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "SyncWindowFixture.h"
#include "handheld/HandheldDatabase.h"
#include "handheld/SimulatedHandheld.h"
#include "pdsync/DlpLibrary.h"
#include "platform/registry/RegistryStore.h"
#include "registry/cConduitList.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"
#include "sync/CLog.h"

namespace brisvel {
namespace {

namespace fs = std::filesystem;
using pdbtest::Bytes;

Bytes MemoBytes(const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

// A record's memo: its text up to the first 0 byte.
std::string TextOf(const handheld::HandheldRecord& r) {
    return std::string(r.data.begin(), std::find(r.data.begin(), r.data.end(), 0));
}

class MemoPalmRunTest : public test::SyncWindowTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(platform::RegistryStore::Default().SetText(platform::HKEY_CLASSES_ROOT,
                                                             "Brisvel.MemoConduit\\InprocServer32",
                                                             "", BRISVEL_MEMO_MODULE),
                  0);
        test::TempDir::WriteFile(dir_ / "Brisvel.ini",
                                 "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n");
        gConduitList() = std::make_shared<cConduitList>();
        handheld::SimulatedHandheld::Prepare(handheld_.Path(), "Tess", 7);
    }
    void TearDown() override {
        gConduitList().reset();
        ReleaseLog();
    }

    // One HotSync of the conduit with a handheld that lives for the run.
    void Run() {
        handheld::SimulatedHandheld device(handheld_.Path());
        pdsync::SyncStart start;
        start.creatorId = pdsync::PDUtility::TextToCode("memo");
        start.secondCode = pdsync::PDUtility::TextToCode("DATA");
        start.userName = "Tess";
        pdsync::DlpLibrary library(device, start, nullptr);
        pdsync::PDLibrary::Install(&library);
        std::string error;
        const bool begun = form_->BeginSync("Memos", dftPalmHotSync, error);
        EXPECT_TRUE(begun) << error;
        if (begun) {
            EXPECT_TRUE(form_->SyncFinish()) << error;
        }
        pdsync::PDLibrary::Install(nullptr);
        EXPECT_EQ(Log().find("Failed"), std::string::npos) << Log();
    }
    std::string Log() const {
        const std::string path = dir_ / "Memos/Tess/Memos.log";
        return fs::exists(path) ? test::TempDir::ReadFile(path) : "";
    }
    void SeedMemos(std::vector<pdbtest::Record> records) {
        pdbtest::Layout layout;
        layout.name = "MemoDB";
        layout.type = "DATA";
        layout.creator = "memo";
        layout.records = std::move(records);
        const Bytes file = pdbtest::Build(layout);
        test::TempDir::WriteFile(handheld_ / "MemoDB.pdb", std::string(file.begin(), file.end()));
    }
    handheld::HandheldDatabase Memos() {
        handheld::HandheldDatabase db;
        std::string error;
        EXPECT_TRUE(handheld::LoadHandheldDatabase(handheld_ / "MemoDB.pdb", db, error)) << error;
        return db;
    }
    const handheld::HandheldRecord* Find(const handheld::HandheldDatabase& db,
                                         const std::string& text) {
        for (const handheld::HandheldRecord& r : db.records)
            if (TextOf(r) == text) return &r;
        ADD_FAILURE() << "no record \"" << text << "\"";
        return nullptr;
    }
    // The note that holds the text, found by its content.
    std::string NoteOf(const std::string& text) {
        const std::string notes = dir_ / "Memos/notes";
        if (fs::is_directory(notes))
            for (const auto& entry : fs::directory_iterator(notes))
                if (test::TempDir::ReadFile(entry.path().string()) == text)
                    return entry.path().string();
        ADD_FAILURE() << "no note holds \"" << text << "\"";
        return {};
    }
    // A note edited on the PC after the last sync.
    static void Edit(const std::string& path, const std::string& text) {
        test::TempDir::WriteFile(path, text);
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::minutes(5));
    }

    test::TempDir dir_, handheld_;
    test::ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
};

TEST_F(MemoPalmRunTest, RecordsKeepTheirCategoryAndANewNotesRecordIsUnfiled) {
    SeedMemos({{MemoBytes("Groceries\nmilk"), 0x03, 0x21},
               {MemoBytes("Work\nreport"), 0x40 | 0x05, 0x22}});
    Run();
    // The handheld's records became notes and stay where the handheld filed them, clean.
    handheld::HandheldDatabase db = Memos();
    ASSERT_EQ(db.records.size(), 2u);
    for (const auto& [text, category] :
         {std::pair<std::string, int>{"Groceries\nmilk", 3}, {"Work\nreport", 5}}) {
        const handheld::HandheldRecord* r = Find(db, text);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->category, category) << text;
        EXPECT_EQ(r->flags, 0) << text;
    }

    Edit(NoteOf("Groceries\nmilk"), "Groceries\nmilk\neggs");
    test::TempDir::WriteFile(dir_ / "Memos/notes/Idea.txt", "Idea\nwrite it down");
    Run();
    db = Memos();
    ASSERT_EQ(db.records.size(), 3u);
    const handheld::HandheldRecord* edited = Find(db, "Groceries\nmilk\neggs");
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, 0x21u);
    EXPECT_EQ(edited->category, 3);
    const handheld::HandheldRecord* idea = Find(db, "Idea\nwrite it down");
    ASSERT_TRUE(idea);
    EXPECT_NE(idea->id, 0u);
    EXPECT_EQ(idea->category, 0);
    EXPECT_EQ(Find(db, "Work\nreport")->category, 5);

    // A handheld edit of the record in another category comes back to the note, and the category
    // stays the handheld's.
    SeedMemos({{MemoBytes("Groceries\nbread"), 0x40 | 0x07, 0x21},
               {MemoBytes("Work\nreport"), 0x05, 0x22},
               {MemoBytes("Idea\nwrite it down"), 0x00, idea->id}});
    Run();
    db = Memos();
    EXPECT_FALSE(NoteOf("Groceries\nbread").empty());
    const handheld::HandheldRecord* moved = Find(db, "Groceries\nbread");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->category, 7);
    EXPECT_EQ(moved->flags, 0);
}

}  // namespace
}  // namespace brisvel
