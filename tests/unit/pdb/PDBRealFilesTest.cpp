// Real PDB files from other programs (outside the repository): the engine reports the same header,
// sizes and bytes as an independent reading, and a changed save of each reads back intact.
#include <gtest/gtest.h>

#include <filesystem>

#include "PdbDatabaseFixture.h"
#include "pdb/PDBFileSystemPC.h"

namespace brisvel::pdbtest {
namespace {

namespace fs = std::filesystem;

// Works only on copies: SetUp fills the test's folder and names, then each test walks names, opens
// every database and compares what the engine returns with bytes or records taken beforehand. The
// folder of real files is only read, so the second test may rewrite its databases.
class RealFilesTest : public DatabaseTest {
  protected:
    // A skip raised here keeps the test body from running, so a machine without the real files
    // reports skipped tests.
    void SetUp() override {
        if (!fs::is_directory(BRISVEL_REAL_PDB_DIR))
            GTEST_SKIP() << "fixture folder not found: " << BRISVEL_REAL_PDB_DIR;
        // Copied into the test's folder under a ".pdb" name, the form the file system opens.
        for (const auto& entry : fs::directory_iterator(BRISVEL_REAL_PDB_DIR)) {
            const std::string ext = entry.path().extension().string();
            // The .prc files are let in for the refusal branch of the first test; the comparison
            // is case-sensitive, so ".PRC" is passed over.
            if (ext != ".pdb" && ext != ".PDB" && ext != ".prc") continue;
            const std::string name = entry.path().stem().string();
            // Stems must differ across the extensions: copy_file without options throws if the
            // target exists, as A.pdb and A.prc would both become A.pdb.
            fs::copy_file(entry.path(), dir / (name + ".pdb"));
            names.push_back(name);
        }
        // Directory order is unspecified; sorting gives each run the same order.
        std::sort(names.begin(), names.end());
        // An empty list would let both loops pass without checking anything.
        ASSERT_FALSE(names.empty());
    }
    std::vector<std::string> names;
};

TEST_F(RealFilesTest, EngineAgreesWithAnIndependentReading) {
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Taken before the engine opens the file, as both the source of the expected values and
        // the baseline for the unchanged close.
        const Bytes bytes = Get(name);
        auto db = Db(name);
        if (GetBig(bytes, 32, 2) & 1) {  // a resource database (.prc) has other entries
            EXPECT_FALSE(db->OpenDatabase());
            EXPECT_NE(db->LastOpenError().find("resource database"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(db->OpenDatabase()) << db->LastOpenError();
        const Parsed p = Parse(bytes);
        const pdbformat::Header& h = db->Header();
        EXPECT_EQ(db->PDBDatabaseName(), p.name);
        EXPECT_EQ(h.attributes, p.attributes);
        EXPECT_EQ(h.version, p.version);
        EXPECT_EQ(h.creationDate, p.created);
        EXPECT_EQ(h.modificationDate, p.modified);
        EXPECT_EQ(h.backupDate, p.backup);
        EXPECT_EQ(h.modificationNumber, p.modificationNumber);
        EXPECT_EQ(db->DatabaseType(), p.type);
        EXPECT_EQ(db->CreatorId(), p.creator);
        EXPECT_EQ(h.uniqueIdSeed, p.seed);
        EXPECT_EQ(h.nextRecordListId, p.nextRecordListId);
        EXPECT_EQ(db->AppInfoExtent().offset, p.appInfoOffset);
        EXPECT_EQ(db->AppInfoExtent().size, p.appInfoSize);
        EXPECT_EQ(db->SortInfoExtent().offset, p.sortInfoOffset);
        EXPECT_EQ(db->SortInfoExtent().size, p.sortInfoSize);
        EXPECT_EQ(AppInfo(*db), Bytes(bytes.begin() + p.appInfoOffset,
                                      bytes.begin() + p.appInfoOffset + p.appInfoSize));

        const auto records = ReadAll(*db);
        // Has to stop the test on a mismatch, since the loop indexes p.entries by the engine's
        // record count.
        ASSERT_EQ(records.size(), p.count);
        for (size_t i = 0; i < records.size(); ++i) {
            const Parsed::Entry& e = p.entries[i];
            // Slots count from 1 and the vectors from 0, so records[0] is checked against Slot(1).
            EXPECT_EQ(db->Slot(static_cast<int32_t>(i + 1)).offset, e.offset);
            EXPECT_EQ(records[i].uniqueId, static_cast<int32_t>(e.uniqueId));
            EXPECT_EQ(records[i].attributes, static_cast<int32_t>(e.attributes));
            EXPECT_EQ(records[i].data,
                      Bytes(bytes.begin() + e.offset, bytes.begin() + e.offset + e.size));
        }
        db->CloseDatabase();
        // Opening and reading must not mark the database as changed; the file has to stay the same
        // byte for byte.
        EXPECT_EQ(Get(name), bytes) << "an unchanged close rewrote the file";
        EXPECT_FALSE(log->outside);
    }
}

TEST_F(RealFilesTest, AChangedSaveReadsBackIntact) {
    PDBFileSystemPC fileSystem;
    fileSystem.DatabaseFolder(dir.Path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PDBDatabasePtr db;
        // Passes over any failed open; the first test is the one that asserts that every other
        // kind of file opens.
        if (!fileSystem.OpenDatabase(name, db)) continue;  // the resource database
        const auto before = ReadAll(*db);
        const Bytes app = AppInfo(*db), sort = SortInfo(*db);
        // Passing id 0 lets the engine choose the id, kept here to check that the saved file
        // carries the same one.
        const int32_t added = Add(dynamic_cast<PDBDatabasePC&>(*db), {0xDE, 0xAD}, 0, eDirty);
        db->CloseDatabase();

        // Saved under the name inside the file.
        auto again = Db(db->PDBDatabaseName());
        // A second object over the saved file, so the values below come from disk and not from
        // what db still holds.
        ASSERT_TRUE(again->OpenDatabase()) << again->LastOpenError();
        const auto after = ReadAll(*again);
        // The new record goes last, so old record i is still at i: with 3 before, 0 to 2 are
        // compared pairwise and 3 is the addition.
        ASSERT_EQ(after.size(), before.size() + 1);
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].data, before[i].data);
            EXPECT_EQ(after[i].attributes, before[i].attributes);
            // Ids stay; records without one are numbered above the highest.
            if (before[i].uniqueId != 0) {
                EXPECT_EQ(after[i].uniqueId, before[i].uniqueId);
            } else {
                EXPECT_NE(after[i].uniqueId, 0);
            }
        }
        EXPECT_EQ(after.back().data, (Bytes{0xDE, 0xAD}));
        EXPECT_EQ(after.back().uniqueId, added);
        EXPECT_EQ(after.back().attributes, eDirty);
        // The added list entry takes 8 bytes, so the blocks may move; their contents are compared,
        // not their offsets.
        EXPECT_EQ(AppInfo(*again), app);
        EXPECT_EQ(SortInfo(*again), sort);
    }
}

}  // namespace
}  // namespace brisvel::pdbtest
