// PDBFileSystemPC: entries by exact name, the folder rules, moving and deleting, names that try to
// leave the folder, the teardown that saves every database, and which members reach the sync
// index.
#include "pdb/PDBFileSystemPC.h"

#include <gtest/gtest.h>

#include "PdbDatabaseFixture.h"
#include "brisvel/Error.h"
#include "brisvel/PDBSyncIndexLink.h"
#include "files/cFileIO.h"
#include "files/cFilePPC.h"

namespace brisvel::pdbtest {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public DatabaseTest {
  protected:
    std::unique_ptr<PDBFileSystemPC> system = Make();

    std::unique_ptr<PDBFileSystemPC> Make() {
        auto s = std::make_unique<PDBFileSystemPC>();
        s->DatabaseFolder(dir / "db");
        s->CreatorId("test");
        fs::create_directories(dir / "db");
        return s;
    }
    PDBDatabasePC& Pc(const PDBDatabasePtr& db) { return dynamic_cast<PDBDatabasePC&>(*db); }
};

TEST_F(FileSystemTest, EntriesAreFoundByExactName) {
    PDBDatabasePtr a, b, c;
    system->OpenDatabase("Memo", a);
    system->OpenDatabase("Memo", b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(system->DatabaseCount(), 1);
    system->OpenDatabase("memo", c);
    EXPECT_NE(a, c);
    EXPECT_EQ(system->DatabaseCount(), 2);
    EXPECT_EQ(system->Database(1), a);
    EXPECT_EQ(system->Database(0), nullptr);
    EXPECT_EQ(system->Database(3), nullptr);
    EXPECT_EQ(a->PDBFilePath(), dir / "db/");
    EXPECT_EQ(a->CreatorId(), "test");
}

TEST_F(FileSystemTest, FoldersFillEachOtherWhileEmpty) {
    PDBFileSystemPC s;
    s.DatabaseFolder("/a");
    EXPECT_EQ(s.IndexFolder(), "/a");
    s.DatabaseFolder("/b");
    EXPECT_EQ(s.IndexFolder(), "/a");
    PDBFileSystemPC t;
    t.IndexFolder("/i");
    EXPECT_EQ(t.DatabaseFolder(), "/i");
}

TEST_F(FileSystemTest, CreateOpenAndTeardownSaveEveryDatabase) {
    PDBDatabasePtr db;
    ASSERT_TRUE(system->CreateDatabase(Variant(std::string("New")), db));
    Add(Pc(db), {1, 2, 3});
    PDBDatabasePtr bad;
    system->CreateDatabase(Variant(int32_t{12}), bad);  // any value, used as text
    Add(Pc(bad), {1}, 0, 300);                          // cannot be saved: the teardown goes on
    PDBDatabasePtr other;
    system->CreateDatabase(Variant(std::string("Other")), other);
    system.reset();
    EXPECT_TRUE(fs::exists(dir / "db/New.pdb"));
    EXPECT_TRUE(fs::exists(dir / "db/Other.pdb"));
    EXPECT_FALSE(fs::exists(dir / "db/12.pdb"));

    system = Make();
    ASSERT_TRUE(system->OpenDatabase("New", db));
    EXPECT_EQ(ReadAll(*db).at(0).data, (Bytes{1, 2, 3}));
    EXPECT_FALSE(system->OpenDatabase("Missing", db));
    EXPECT_NE(db, nullptr);  // set even when the open fails
}

// A conduit that opens a database it created earlier in the run (open, else create) gets it
// with what it holds: the open neither fails nor reads an older file over it.
TEST_F(FileSystemTest, ADatabaseCreatedInTheRunOpensWithItsRecords) {
    PDBDatabasePtr db, again;
    ASSERT_TRUE(system->CreateDatabase(Variant(std::string("New")), db));
    Add(Pc(db), {1, 2, 3});
    ASSERT_TRUE(system->OpenDatabase("New", again));
    EXPECT_EQ(again, db);
    ASSERT_EQ(ReadAll(*again).size(), 1u);
    system.reset();
    system = Make();
    ASSERT_TRUE(system->OpenDatabase("New", db));
    Add(Pc(db), {4});
    ASSERT_TRUE(system->CreateDatabase(Variant(std::string("New")), db));  // over the old file
    Add(Pc(db), {5});
    ASSERT_TRUE(system->OpenDatabase("New", again));
    ASSERT_EQ(ReadAll(*again).size(), 1u);
    EXPECT_EQ(ReadAll(*again).at(0).data, (Bytes{5}));
}

TEST_F(FileSystemTest, DeleteAndMoveWorkOnTheFiles) {
    PDBDatabasePtr db;
    system->CreateDatabase(Variant(std::string("A")), db);
    db->CloseDatabase();
    EXPECT_TRUE(system->DeleteDatabase("Never"));  // a new name makes an entry
    EXPECT_EQ(system->DatabaseCount(), 2);

    const std::string target = dir / "moved";
    EXPECT_FALSE(system->MoveDatabase("Absent", target));
    ASSERT_TRUE(system->MoveDatabase("A", target));
    EXPECT_TRUE(fs::exists(target + "/A.pdb"));
    const int32_t count = system->DatabaseCount();
    PDBDatabasePtr moved;
    EXPECT_TRUE(system->OpenDatabase(target, moved));
    EXPECT_EQ(moved, db);
    EXPECT_EQ(system->DatabaseCount(), count);

    moved->CloseDatabase();
    EXPECT_TRUE(system->DeleteDatabase(target));
    EXPECT_FALSE(fs::exists(target + "/A.pdb"));
}

TEST_F(FileSystemTest, NamesNeverLeaveTheFolder) {
    PDBDatabasePtr db;
    system->CreateDatabase(Variant(std::string("../escape")), db);
    Add(Pc(db), {1});
    db->CloseDatabase();
    EXPECT_FALSE(fs::exists(dir / "escape.pdb"));
    // A name read from a file is cleaned the same way when the save uses it.
    Put("db/Inside", Build(Layout{.name = "../../evil", .records = {{{1}, 0, 1}}}));
    ASSERT_TRUE(system->OpenDatabase("Inside", db));
    Add(Pc(db), {2});
    db->CloseDatabase();
    EXPECT_FALSE(fs::exists(dir / "evil.pdb"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/../evil.pdb"));
    int inFolder = 0;
    for (const auto& entry : fs::directory_iterator(dir / "db"))
        inFolder += entry.path().extension() == ".pdb";
    EXPECT_EQ(inFolder, 3);
}

// Every database is tried; the first failure comes back with its database's name.
TEST_F(FileSystemTest, CloseAllSavesEveryDatabaseAndRaisesTheFirstFailure) {
    const Bytes one = Build(Layout{.name = "Locked", .records = {{{1}, 0, 1}}});
    test::TempDir::WriteFile(dir / "db/Locked.pdb", std::string(one.begin(), one.end()));
    fs::permissions(dir / "db/Locked.pdb", fs::perms::owner_read);
    PDBDatabasePtr locked, fine;
    ASSERT_TRUE(system->OpenDatabase("Locked", locked));
    system->CreateDatabase(Variant(std::string("Fine")), fine);
    Add(Pc(locked), {2});
    Add(Pc(fine), {3});
    try {
        system->CloseAll();
        ADD_FAILURE() << "the failed save was not reported";
    } catch (const Error& e) {
        EXPECT_EQ(e.Description().rfind("database Locked: ", 0), 0u) << e.Description();
        EXPECT_NE(e.Description().find("read-only"), std::string::npos) << e.Description();
    }
    EXPECT_EQ(Parse(ToBytes(test::TempDir::ReadFile(dir / "db/Fine.pdb"))).count, 1u);
    EXPECT_EQ(ToBytes(test::TempDir::ReadFile(dir / "db/Locked.pdb")), one);
}

// A stand-in sync index that records what a database asks of it.
struct FakeIndex : PDBSyncIndexLink {
    std::vector<std::string>* calls;
    explicit FakeIndex(std::vector<std::string>* c) : calls(c) {}
    void DatabaseName(const std::string& v) override { calls->push_back("name " + v); }
    void IndexFolder(const std::string& v) override { calls->push_back("folder " + v); }
    void CloseIndex() override { calls->push_back("close"); }
    void Reset() override { calls->push_back("reset"); }
    std::shared_ptr<CSyncIndex> SyncIndexObject() override { return nullptr; }
};

TEST_F(FileSystemTest, OnlyTheInterfaceMembersReachTheSyncIndex) {
    std::vector<std::string> calls;
    InstallSyncIndexFactory([&calls] { return std::make_shared<FakeIndex>(&calls); });
    system->IndexFolder(dir / "idx");
    PDBDatabasePtr db;
    system->CreateDatabase(Variant(std::string("S")), db);  // the file system's own form
    EXPECT_TRUE(calls.empty());
    db->CreateDatabase();
    EXPECT_EQ(calls, (std::vector<std::string>{"name S", "folder " + dir / "idx", "reset"}));
    calls.clear();
    db->RemoveAll();
    db->CloseDatabase();
    db->RemoveDatabase();
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "close", "reset"}));
    calls.clear();
    db->PDBDatabaseName("T");
    EXPECT_EQ(calls, (std::vector<std::string>{"name T"}));
    system.reset();
    db.reset();
    InstallSyncIndexFactory(nullptr);
}

// Type 5 keeps its databases on the Pocket PC, and its teardown ends with the connection's close;
// every other type works on PC files and closes nothing.
TEST_F(FileSystemTest, ActiveSyncDatabasesAreDeviceFilesAndTheTeardownClosesTheConnection) {
    for (eDatabaseForType type :
         {dftPalmHotSync, dftPalmVFS, dftPocketPC, dftSymbian, dftWindows, dftActiveSync}) {
        SCOPED_TRACE(type);
        int closes = 0;
        auto files = Make();
        files->DatabaseFor(type);
        files->ConnectionClose([&] { ++closes; });
        const IPCFile* file = files->DatabasePC(files->FindDatabase("Memo"))->FileObject().get();
        EXPECT_EQ(dynamic_cast<const cFilePPC*>(file) != nullptr, type == dftActiveSync);
        EXPECT_EQ(dynamic_cast<const cFileIO*>(file) != nullptr, type != dftActiveSync);
        files.reset();
        EXPECT_EQ(closes, type == dftActiveSync ? 1 : 0);
    }
}

}  // namespace
}  // namespace brisvel::pdbtest
