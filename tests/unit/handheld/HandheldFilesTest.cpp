// The simulated handheld's files: changes reach them whole when a database is closed, when the
// sync ends and when the handheld goes away; a file it cannot read is never replaced; a save
// that fails is reported and loses nothing; and real files from other programs are read as an
// independent reader reads them and left untouched when nothing changed.
#include <filesystem>

#include "HandheldFixture.h"
#include "support/PdbTestFiles.h"

namespace brisvel::handheld::test {
namespace {

namespace fs = std::filesystem;
using brisvel::test::TempDir;

pdbtest::Bytes FileBytes(const std::string& path) {
    const std::string bytes = TempDir::ReadFile(path);
    return pdbtest::Bytes(bytes.begin(), bytes.end());
}

class FilesTest : public HandheldTest {
  protected:
    // Asks for writing as well as reading, and leaves the sending to the test, so that a refusal
    // can be checked by its code.
    dlp::Request OpenRequest(const std::string& name) {
        return dlp::ToRequest(dlp::OpenDBRequest{0, dlp::kOpenRead | dlp::kOpenWrite, name});
    }
};

TEST_F(FilesTest, ChangesReachTheFileOnCloseEndOfSyncAndDestruction) {
    // The functions are plain pointers, so they cannot capture anything and get the fixture and
    // the handle passed in.
    struct Case {
        const char* what;
        void (*end)(FilesTest&, uint8_t);
    } cases[] = {
        {"CloseDB", [](FilesTest& t, uint8_t h) { t.Close(h); }},
        {"CloseDB of all",
         [](FilesTest& t, uint8_t) {
             t.Ok0(dlp::ToRequest(dlp::CloseDBRequest{0, true}));
         }},
        {"EndOfSync",
         [](FilesTest& t, uint8_t) { t.Ok0(dlp::ToRequest(dlp::EndOfSyncRequest{})); }},
        {"destruction", [](FilesTest& t, uint8_t) { t.Restart(); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, since the file of the case before is still there and would
        // spoil the check that nothing has been written yet.
        const std::string name = "DB" + std::to_string(n++);
        const uint8_t h = Create(name);
        // An id of 0 makes a new record, and new records go to the front. The file therefore holds
        // "second" with its 6 bytes first, then this one with 0x42: the dirty bit 0x40 and
        // category 2.
        Write(h, 0, "first", dlp::kRecDirty, 2);
        Write(h, 0, "second");
        EXPECT_FALSE(fs::exists(PathOf(name + ".pdb"))) << c.what << ": written before the end";
        c.end(*this, h);
        const pdbtest::Parsed file = pdbtest::Parse(FileBytes(PathOf(name + ".pdb")));
        EXPECT_EQ(file.name, name) << c.what;
        ASSERT_EQ(file.entries.size(), 2u) << c.what;
        EXPECT_EQ(file.entries[0].size, 6u) << c.what;
        EXPECT_EQ(file.entries[1].attributes, 0x42u) << c.what;
    }
}

TEST_F(FilesTest, AFileThatCannotBeReadIsNeverReplaced) {
    pdbtest::Layout layout;
    layout.name = "Broken";
    layout.records = {{pdbtest::ToBytes("one"), 0, 1}, {pdbtest::ToBytes("two"), 0, 2}};
    pdbtest::Bytes broken = pdbtest::Build(layout);
    // The header takes 78 bytes and each record entry 8, so 78 + 8 is where the second entry
    // begins, with its offset in 4 bytes. 0xFFFF points far behind the end of this small file.
    pdbtest::PutBig(broken, 78 + 8, 0xFFFF, 4);  // the second record starts past the end
    TempDir::WriteFile(PathOf("Broken.pdb"), std::string(broken.begin(), broken.end()));
    TempDir::WriteFile(PathOf("Short.pdb"), "too short");

    EXPECT_EQ(Error(OpenRequest("Broken")), dlp::kErrCantOpen);
    EXPECT_NE(Device().LastError().find("Broken.pdb"), std::string::npos) << Device().LastError();
    EXPECT_EQ(Error(OpenRequest("Short")), dlp::kErrCantOpen);
    dlp::CreateDBRequest create;
    create.name = "Broken";
    // A file that cannot be read still holds its name. If creating were allowed, saving the new
    // database would write over it.
    EXPECT_EQ(Error(dlp::ToRequest(create)), dlp::kErrAlreadyExists);
    // Both the end of the sync and the restart save what has changed, so both are run before the
    // files are compared.
    Ok0(dlp::ToRequest(dlp::EndOfSyncRequest{}));
    Restart();
    EXPECT_EQ(FileBytes(PathOf("Broken.pdb")), broken);
    EXPECT_EQ(TempDir::ReadFile(PathOf("Short.pdb")), "too short");
}

// The file's place is taken by a folder, so that the save cannot rename over it.
TEST_F(FilesTest, AFailedSaveIsReportedAndTheDatabaseStaysOpenWithItsChanges) {
    const uint8_t h = Create("MemoDB");
    const uint32_t id = Write(h, 0, "unsaved");
    // The new database has no file before its first save, so the name is still free for a folder.
    fs::create_directory(PathOf("MemoDB.pdb"));
    EXPECT_EQ(Error(dlp::ToRequest(dlp::CloseDBRequest{h, false})), dlp::kErrSystem);
    EXPECT_NE(Device().LastError().find("MemoDB.pdb"), std::string::npos) << Device().LastError();
    // The failed close left the database open with its change, so the end of the sync tries to
    // save it again and must report the failure too.
    EXPECT_EQ(Error(dlp::ToRequest(dlp::EndOfSyncRequest{})), dlp::kErrSystem);
    EXPECT_EQ(Ok<dlp::Record>(ReadById(h, id)).data, Text("unsaved"));
    fs::remove(PathOf("MemoDB.pdb"));
    // With the folder gone, the same handle can be closed and saved after all.
    Close(h);
    EXPECT_EQ(pdbtest::Parse(FileBytes(PathOf("MemoDB.pdb"))).entries.size(), 1u);
}

TEST_F(FilesTest, AReadOnlyFileOpensForReadingOnly) {
    Close(Create("Locked"));
    // Replaces all permissions, so nobody may write. Opening for writing is then refused at once,
    // before any change could be made that cannot be saved.
    fs::permissions(PathOf("Locked.pdb"), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(Error(OpenRequest("Locked")), dlp::kErrReadOnly);
    Close(Open("Locked", dlp::kOpenRead));
}

TEST_F(FilesTest, IdsAFileShouldNotHoldAreMendedForGood) {
    pdbtest::Layout layout;
    layout.name = "Dupes";
    // The last number of each record is its id. 0 is no id and the second 5 is a duplicate.
    layout.records = {{pdbtest::ToBytes("a"), 0, 0},
                      {pdbtest::ToBytes("b"), 0, 5},
                      {pdbtest::ToBytes("c"), 0, 5},
                      {pdbtest::ToBytes("d"), 0, 0}};
    const pdbtest::Bytes bytes = pdbtest::Build(layout);
    TempDir::WriteFile(PathOf("Dupes.pdb"), std::string(bytes.begin(), bytes.end()));
    // Opened for reading with nothing changed, yet the file is saved. Otherwise the new ids would
    // exist only while it is open.
    Close(Open("Dupes", dlp::kOpenRead));
    const pdbtest::Parsed file = pdbtest::Parse(FileBytes(PathOf("Dupes.pdb")));
    std::vector<uint32_t> ids;
    for (const auto& e : file.entries) ids.push_back(e.uniqueId);
    // The first 5 stays. The others get new ids above the highest one, in the order of the
    // records: 0 becomes 6, the second 5 becomes 7 and the last 0 becomes 8.
    EXPECT_EQ(ids, (std::vector<uint32_t>{6, 5, 7, 8}));
}

class RealFilesTest : public HandheldTest {
  protected:
    // A skip in SetUp keeps the test body from running, so the tests are reported as skipped and
    // not as failed when the folder is absent.
    void SetUp() override {
        if (!fs::is_directory(BRISVEL_REAL_PDB_DIR))
            GTEST_SKIP() << "fixture folder not found: " << BRISVEL_REAL_PDB_DIR;
    }
    // The fixture copied into the handheld's folder under the name a user would give it.
    std::string Install(const std::string& fixture, const std::string& as) {
        fs::copy_file(std::string(BRISVEL_REAL_PDB_DIR) + "/" + fixture, PathOf(as));
        // The copy takes over the permissions of the fixture. A fixture that is read-only would
        // otherwise be refused when a test opens it for writing.
        fs::permissions(PathOf(as), fs::perms::owner_write, fs::perm_options::add);
        return PathOf(as);
    }
};

TEST_F(RealFilesTest, RecordsReadAsTheFileHoldsThemAndAnUnchangedFileIsLeftAlone) {
    const std::pair<const char*, const char*> files[] = {
        {"palm-pdb__MemoDB.pdb", "MemoDB"},
        {"palm-pdb__OnBoardHeaderV40.pdb", "OnBoardHeader.h"},
        {"p5-palm__DatebookDB.pdb", "DatebookDB"},
        {"jpilot__empty_AddressDB.pdb", "AddressDB"},
    };
    for (const auto& [fixture, name] : files) {
        const std::string path = Install(fixture, std::string(name) + ".pdb");
        const pdbtest::Bytes original = FileBytes(path);
        const pdbtest::Parsed parsed = pdbtest::Parse(original);
        const uint8_t h = Open(name, dlp::kOpenRead);
        // The counts must agree before the loop goes on, because it takes its indexes from the
        // parsed file.
        ASSERT_EQ(Ok<dlp::OpenDBInfo>(OnHandle(dlp::kReadOpenDBInfo, h)).recordCount,
                  parsed.entries.size())
            << fixture;
        for (size_t i = 0; i < parsed.entries.size(); ++i) {
            const auto r = Ok<dlp::Record>(ReadByIndex(h, static_cast<uint16_t>(i)));
            const auto& e = parsed.entries[i];
            EXPECT_EQ(r.id, e.uniqueId) << fixture << " record " << i;
            // The handheld answers flags and category separately, while the file keeps both in one
            // byte, so they are joined again here.
            EXPECT_EQ(r.flags | r.category, e.attributes) << fixture << " record " << i;
            EXPECT_EQ(r.data, pdbtest::Bytes(original.begin() + e.offset,
                                             original.begin() + e.offset + e.size))
                << fixture << " record " << i;
        }
        Close(h);
        // Compares the whole file byte by byte, so even a save that writes the same records in
        // another layout would fail.
        EXPECT_EQ(FileBytes(path), original) << fixture << ": rewritten with nothing changed";
    }
}

TEST_F(RealFilesTest, AChangedRealFileKeepsEveryOtherRecordAndItsAppInfo) {
    const std::string path = Install("palm-pdb__MemoDB.pdb", "MemoDB.pdb");
    const pdbtest::Bytes original = FileBytes(path);
    const pdbtest::Parsed before = pdbtest::Parse(original);
    const uint8_t h = Open("MemoDB");
    const uint32_t id = Write(h, 0, "added on the desktop", dlp::kRecDirty);
    // The new id must be above each id in the file, so that it cannot be taken for an existing
    // record. Ids have 24 bits, which gives the upper limit 0xFFFFFF.
    for (const auto& e : before.entries) EXPECT_GT(id, e.uniqueId);
    EXPECT_LE(id, 0xFFFFFFu) << "the file's seed is no id; the highest id held counts";
    Close(h);
    const pdbtest::Bytes after = FileBytes(path);
    const pdbtest::Parsed parsed = pdbtest::Parse(after);
    ASSERT_EQ(parsed.entries.size(), before.entries.size() + 1);
    EXPECT_EQ(parsed.entries[0].uniqueId, id);
    for (size_t i = 0; i < before.entries.size(); ++i) {
        const auto& a = before.entries[i];
        // The new record stands at the front, so each old one has moved on by one.
        const auto& b = parsed.entries[i + 1];
        EXPECT_EQ(b.uniqueId, a.uniqueId);
        EXPECT_EQ(b.attributes, a.attributes);
        // The added record shifts the data, so each side is read at the offset from its own file.
        // Giving both ends also makes records of different length unequal.
        EXPECT_TRUE(std::equal(original.begin() + a.offset, original.begin() + a.offset + a.size,
                               after.begin() + b.offset, after.begin() + b.offset + b.size))
            << "record " << i;
    }
    EXPECT_EQ(parsed.appInfoSize, before.appInfoSize);
    // The save counts as one modification, however many records the file holds.
    EXPECT_EQ(parsed.modificationNumber, before.modificationNumber + 1);
}

TEST_F(RealFilesTest, AnInstalledPrcReadsBackResourceForResource) {
    Install("pilot-link__getrom.prc", "GetRom.prc");
    const uint8_t h = Open("GetRom", dlp::kOpenRead);
    std::vector<dlp::Resource> resources;
    dlp::ReadResourceRequest r;
    r.handle = h;
    // Asks for index 0, 1, 2 and so on until the handheld answers with an error, which marks the
    // end. The limit of 50 stops the loop if no error ever came.
    for (dlp::Response a; (a = Call(dlp::ToRequest(r))).error == dlp::kErrNone && r.index < 50;
         ++r.index)
        dlp::FromResponse(a, resources.emplace_back());
    ASSERT_EQ(resources.size(), 7u);
    Close(h);
    // Installed anew as a desktop installs a PRC: CreateDB with the resource flag, then each
    // resource.
    const uint8_t copy = Create("GetRom copy", dlp::kDbResource, 0x6170706C, 0x67657472);
    // Written in the order they were read, because the check below compares index by index.
    for (const dlp::Resource& x : resources)
        Ok0(dlp::ToRequest(dlp::WriteResourceRequest{copy, x.type, x.id, x.data}));
    Close(copy);
    const uint8_t again = Open("GetRom copy", dlp::kOpenRead);
    for (uint16_t i = 0; i < resources.size(); ++i) {
        // The request still holds the old handle and the index at which the first loop ended, so
        // both are set anew.
        r.handle = again;
        r.index = i;
        const auto x = Ok<dlp::Resource>(dlp::ToRequest(r));
        EXPECT_EQ(x.type, resources[i].type) << i;
        EXPECT_EQ(x.id, resources[i].id) << i;
        EXPECT_EQ(x.data, resources[i].data) << i;
    }
}

}  // namespace
}  // namespace brisvel::handheld::test
