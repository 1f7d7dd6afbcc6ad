// The engine over a file that fails on purpose: a failed open is "missing" only when there is no
// file, a failed read raises instead of ending the records, a failed save leaves the old file
// and its sync index as they were, and a file that could not be read is never replaced. Also:
// records of 0 bytes and unique ids survive a save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "PdbDatabaseFixture.h"
#include "brisvel/CSyncIndex.h"
#include "brisvel/Error.h"
#include "support/FailingFile.h"

namespace brisvel::pdbtest {
namespace {

namespace fs = std::filesystem;
using test::FailingFile;

const Bytes kGood = Build(Layout{.name = "Memo",
                                 .seed = 3,
                                 .appInfo = {9, 9},
                                 .records = {{{1, 1}, 0, 1}, {{2, 2}, 0, 2}, {{3, 3}, 0, 3}}});

class FileFaultTest : public DatabaseTest {
  protected:
    std::shared_ptr<FailingFile> file = std::make_shared<FailingFile>();

    std::shared_ptr<PDBDatabasePC> FaultyDb(const std::string& name = "Memo") {
        file->FilePath(dir.Path());
        file->FullFileName(name + ".pdb");
        auto db = std::make_shared<PDBDatabasePC>(file);
        db->PDBDatabaseName(name);
        db->CreatorId("test");
        return db;
    }
    // The text of the Error the call raises, or "" when it raises none.
    template <typename F>
    static std::string Raised(F&& call) {
        try {
            call();
        } catch (const Error& e) {
            return e.Description();
        }
        return "";
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(FileFaultTest, OnlyAFileThatIsNotThereOpensAsMissing) {
    struct Case {
        const char* what;
        int err;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", ENOENT, ""},
        {"permission", EACCES, "Permission denied"},
        {"disk", EIO, "Input/output error"},
        {"held by another run", EWOULDBLOCK, "in use by another process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("Memo", kGood);
        auto db = FaultyDb();
        file->Fail(FailingFile::kOpen, 1, c.err);
        EXPECT_FALSE(db->OpenDatabase());
        if (c.err == ENOENT) {
            EXPECT_EQ(db->LastOpenError(), "");
            continue;
        }
        EXPECT_TRUE(Has(db->LastOpenError(), dir / "Memo.pdb")) << db->LastOpenError();
        EXPECT_TRUE(Has(db->LastOpenError(), c.reason)) << db->LastOpenError();
    }
}

// The real file cases, with a cFileIO underneath: a folder in its place, a file cut inside its
// header, a header read that fails.
TEST_F(FileFaultTest, AFileThatExistsButCannotBeReadIsNeverReplaced) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* reason;
    };
    const Case cases[] = {
        {"folder", [&] { fs::create_directory(dir / "Memo.pdb"); }, "Is a directory"},
        {"undecodable", [&] { Put("Memo", Bytes(kGood.begin(), kGood.begin() + 40)); }, "header"},
        {"read error",
         [&] {
             Put("Memo", kGood);
             file->Fail(FailingFile::kRead, 1, EIO);
         },
         "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "Memo.pdb");
        c.prepare();
        const bool folder = fs::is_directory(dir / "Memo.pdb");
        const Bytes before = folder ? Bytes() : Get("Memo");
        auto db = FaultyDb();
        ASSERT_FALSE(db->OpenDatabase());
        EXPECT_TRUE(Has(db->LastOpenError(), dir / "Memo.pdb")) << db->LastOpenError();
        EXPECT_TRUE(Has(db->LastOpenError(), c.reason)) << db->LastOpenError();
        // A conduit that takes it for missing and starts anew is stopped at the save.
        db->CreateDatabase();
        Add(*db, {7});
        const std::string error = Raised([&] { db->CloseDatabase(); });
        EXPECT_TRUE(Has(error, dir / "Memo.pdb")) << error;
        EXPECT_TRUE(Has(error, "exists but could not be read")) << error;
        EXPECT_EQ(fs::is_directory(dir / "Memo.pdb"), folder);
        if (!folder) {
            EXPECT_EQ(Get("Memo"), before);
        }
    }
    // Removing the file is the explicit way past it.
    auto db = FaultyDb();
    file->Fail(FailingFile::kRead, 1, EIO);
    ASSERT_FALSE(db->OpenDatabase());
    db->RemoveDatabase();
    db->CreateDatabase();
    Add(*db, {7});
    EXPECT_NO_THROW(db->CloseDatabase());
    EXPECT_EQ(Parse(Get("Memo")).count, 1u);
}

// A read that fails after the open raises, naming the file and what was read, instead of ending
// the iteration or handing out an empty block that a save would then write.
TEST_F(FileFaultTest, AFailedReadRaisesInsteadOfEndingTheRecords) {
    Put("Memo", kGood);
    struct Case {
        const char* what;
        std::function<void(PDBDatabasePC&)> read;
        const char* names;
    };
    PDBByteStream s;
    int32_t index = 0, id = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    const Case cases[] = {
        {"ReadNext", [&](PDBDatabasePC& db) { ReadAll(db); }, "record 1 (unique id 1)"},
        {"ReadNextByIndex",
         [&](PDBDatabasePC& db) { db.ReadNextByIndex(2, id, category, attributes, s); },
         "record 2 (unique id 2)"},
        {"ReadNextById",
         [&](PDBDatabasePC& db) { db.ReadNextById(index, 3, category, attributes, s); },
         "record 3 (unique id 3)"},
        {"AppInfo", [&](PDBDatabasePC& db) { db.ReadAppInfoBlock(s); }, "AppInfo block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto db = FaultyDb();
        ASSERT_TRUE(db->OpenDatabase());
        file->Fail(FailingFile::kRead, 1, EIO);
        const std::string error = Raised([&] { c.read(*db); });
        EXPECT_TRUE(Has(error, dir / "Memo.pdb")) << error;
        EXPECT_TRUE(Has(error, c.names)) << error;
        EXPECT_TRUE(Has(error, "Input/output error")) << error;
        db->CloseDatabase();
    }
    // The save's own read of the records left in the file.
    auto db = FaultyDb();
    ASSERT_TRUE(db->OpenDatabase());
    Add(*db, {4});
    file->Fail(FailingFile::kRead, 1, EIO);
    EXPECT_TRUE(Has(Raised([&] { db->CloseDatabase(); }), "Input/output error"));
    EXPECT_EQ(Get("Memo"), kGood);
}

// A save whose write or flush fails raises and leaves the old file; the sync index of that
// database is written neither by the close nor later, when the index is released.
TEST_F(FileFaultTest, AFailedSaveLeavesTheFileAndItsSyncIndexUnwritten) {
    for (const auto op : {FailingFile::kWrite, FailingFile::kFlush}) {
        SCOPED_TRACE(op);
        Put("Memo", kGood);
        auto db = FaultyDb();
        db->IndexFolder(dir / "idx");
        ASSERT_TRUE(db->OpenDatabase());
        int32_t id = Add(*db, {4});
        std::shared_ptr<CSyncIndex> index = db->SyncIndex();
        index->Add("note 4", id);
        file->Fail(op, 1, ENOSPC);
        const std::string error = Raised([&] { db->CloseDatabase(); });
        EXPECT_TRUE(Has(error, dir / "Memo.pdb")) << error;
        EXPECT_EQ(Get("Memo"), kGood);
        EXPECT_TRUE(index->HeldBack());
        EXPECT_THROW(index->CloseIndex(), Error);
        // Released with the database's last save failing too: neither is written.
        const std::string indexFile = index->IndexFileName();
        file->Fail(op, 1, ENOSPC);
        db.reset();
        index.reset();
        EXPECT_EQ(Get("Memo"), kGood);
        EXPECT_FALSE(fs::exists(indexFile)) << "the index describes a record that was not saved";
    }
    // Once the database is saved, its index follows it.
    auto db = FaultyDb();
    db->IndexFolder(dir / "idx");
    ASSERT_TRUE(db->OpenDatabase());
    db->SyncIndex()->Add("note 4", Add(*db, {4}));
    file->Fail(FailingFile::kFlush, 1, EIO);
    EXPECT_THROW(db->CloseDatabase(), Error);
    EXPECT_NO_THROW(db->CloseDatabase());
    EXPECT_EQ(Parse(Get("Memo")).count, 4u);
    EXPECT_TRUE(fs::exists(db->SyncIndex()->IndexFileName()));
}

TEST_F(FileFaultTest, AReadOnlyFileIsNotReplacedAndALinkIsFollowed) {
    Put("Memo", kGood);
    fs::permissions(dir / "Memo.pdb", fs::perms::owner_read);
    auto db = Db("Memo");
    ASSERT_TRUE(db->OpenDatabase());
    Add(*db, {4});
    const std::string error = Raised([&] { db->CloseDatabase(); });
    EXPECT_TRUE(Has(error, "read-only")) << error;
    EXPECT_EQ(Get("Memo"), kGood);

    fs::create_directory(dir / "real");
    const Bytes linkedBytes = Build(Layout{.name = "Linked", .records = {{{1}, 0, 1}}});
    test::TempDir::WriteFile(dir / "real/Linked.pdb",
                             std::string(linkedBytes.begin(), linkedBytes.end()));
    fs::create_symlink(dir / "real/Linked.pdb", dir / "Linked.pdb");
    auto linked = Db("Linked");
    ASSERT_TRUE(linked->OpenDatabase()) << linked->LastOpenError();
    Add(*linked, {4});
    linked->CloseDatabase();
    EXPECT_TRUE(fs::is_symlink(dir / "Linked.pdb"));
    EXPECT_EQ(Parse(ToBytes(test::TempDir::ReadFile(dir / "real/Linked.pdb"))).count, 2u);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(FileFaultTest, RecordsOfNoBytesAreKeptAndRemovedOnesAreNot) {
    Put("Memo",
        Build(Layout{.name = "Memo", .records = {{{1}, 0, 1}, {{2}, 0, 2}, {{}, 0xC0, 3}}}));
    auto db = Db("Memo");
    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_EQ(db->RecordCount(), 3);
    db->Remove(1);
    EXPECT_EQ(db->RecordCount(), 2);
    db->CloseDatabase();
    const Parsed p = Parse(Get("Memo"));
    ASSERT_EQ(p.count, 2u);
    EXPECT_EQ(p.entries[1].uniqueId, 3u);
    EXPECT_EQ(p.entries[1].size, 0u);
    EXPECT_EQ(p.entries[1].attributes, 0xC0u);
}

// A file whose seed lags behind its ids (seed 0, ids 3, 2, 4, as a real to-do file has them), and
// ids of removed records not yet saved: a new id is none of them.
TEST_F(FileFaultTest, NewIdsAreNeverOnesInUse) {
    Put("ToDo",
        Build(
            Layout{.name = "ToDo", .seed = 0, .records = {{{1}, 0, 3}, {{2}, 0, 2}, {{3}, 0, 4}}}));
    auto db = Db("ToDo");
    ASSERT_TRUE(db->OpenDatabase());
    db->Remove(4);
    const int32_t first = Add(*db, {5}), second = Add(*db, {6});
    for (int32_t id : {first, second}) EXPECT_TRUE(id > 4) << id;
    EXPECT_NE(first, second);
    db->CloseDatabase();
    std::vector<uint32_t> ids;
    for (const auto& e : Parse(Get("ToDo")).entries) ids.push_back(e.uniqueId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 2, static_cast<uint32_t>(first),
                                          static_cast<uint32_t>(second)}));
    int32_t index = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    PDBByteStream s;
    ASSERT_TRUE(db->OpenDatabase());
    ASSERT_TRUE(db->ReadNextById(index, 2, category, attributes, s));
    EXPECT_EQ(s.ByteArray(), Bytes{2});
}

}  // namespace
}  // namespace brisvel::pdbtest
