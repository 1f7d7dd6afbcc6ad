// Files the engine writes, read as the strictest readers on the handheld side read them: a reading
// of our own from the bytes alone (none of the engine's decoder), checked on new databases, edited
// real files, an empty database and a MemoDB with the memo conduit's AppInfo block.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "MemoText.h"
#include "PdbDatabaseFixture.h"
#include "pdb/PDBFileSystemPC.h"

namespace brisvel::pdbtest {
namespace {

namespace fs = std::filesystem;

constexpr size_t kHeader = 78, kEntry = 8, kSmallestFile = 80;

std::string Num(size_t value) {
    return std::to_string(value);
}

// What a strict reader refuses in a record database, one text per fault; empty for a good file.
std::vector<std::string> PeerFaults(const Bytes& f) {
    std::vector<std::string> faults;
    if (f.size() < kSmallestFile) faults.push_back("file of " + Num(f.size()) + " bytes, under 80");
    if (f.size() < kHeader) return faults;
    if (std::find(f.begin(), f.begin() + 32, 0) == f.begin() + 32)
        faults.push_back("name without a terminator");
    if (GetBig(f, 32, 2) & 1) faults.push_back("resource database");
    if (const uint32_t next = GetBig(f, 72, 4))
        faults.push_back("next record list id " + Num(next));
    const size_t n = GetBig(f, 76, 2), listEnd = kHeader + kEntry * n;
    if (listEnd > f.size()) {
        faults.push_back("record list ends at " + Num(listEnd) + ", past the file");
        return faults;
    }
    std::set<uint32_t> ids;
    size_t previous = listEnd;
    for (size_t i = 0; i < n; ++i) {
        const size_t offset = GetBig(f, kHeader + kEntry * i, 4);
        const uint32_t id = GetBig(f, kHeader + kEntry * i + 5, 3);
        const std::string what = "record " + Num(i) + ": ";
        if (offset < listEnd || offset > f.size())
            faults.push_back(what + "offset " + Num(offset) + " outside the data");
        if (offset < previous) faults.push_back(what + "offset " + Num(offset) + " not ascending");
        previous = std::max(previous, offset);
        if (id != 0 && !ids.insert(id).second) faults.push_back(what + "unique id repeated");
    }
    // The blocks lie between the list and the first record, AppInfo first.
    const size_t dataAt = n > 0 ? GetBig(f, kHeader, 4) : f.size();
    const size_t app = GetBig(f, 52, 4), sort = GetBig(f, 56, 4);
    if (app != 0 && (app < listEnd || app >= dataAt))
        faults.push_back("AppInfo at " + Num(app) + " not before the first record");
    if (sort != 0 && (sort < std::max(listEnd, app + 1) || sort >= dataAt))
        faults.push_back("SortInfo at " + Num(sort) + " not between AppInfo and the records");
    return faults;
}

// What a typed memo reader refuses in a MemoDB's AppInfo block (the category block, then the
// memo application's own fields: 282 bytes).
std::vector<std::string> MemoAppInfoFaults(const Bytes& f) {
    const size_t app = GetBig(f, 52, 4), sort = GetBig(f, 56, 4);
    const size_t end = sort ? sort : GetBig(f, 76, 2) ? GetBig(f, kHeader, 4) : f.size();
    if (app == 0 || end < app) return {"no AppInfo block"};
    if (end - app != 282) return {"AppInfo of " + Num(end - app) + " bytes, not 282"};
    std::vector<std::string> faults;
    std::set<uint8_t> ids;
    for (size_t k = 0; k < 16; ++k) {
        const auto name = f.begin() + static_cast<ptrdiff_t>(app + 2 + 16 * k);
        if (std::find(name, name + 16, 0) == name + 16)
            faults.push_back("category " + Num(k) + ": name without a terminator");
        if (*name != 0 && !ids.insert(f[app + 258 + k]).second)
            faults.push_back("category " + Num(k) + ": id repeated");
    }
    if (std::string(reinterpret_cast<const char*>(&f[app + 2])) != "Unfiled")
        faults.push_back("category 0 is not Unfiled");
    return faults;
}

using Faults = std::vector<std::string>;

class PeerCheckTest : public DatabaseTest {
  protected:
    // The real record databases, copied in under a ".pdb" name; none when they are absent.
    std::vector<std::string> RealFiles() {
        std::vector<std::string> names;
        if (!fs::is_directory(BRISVEL_REAL_PDB_DIR)) return names;
        for (const auto& entry : fs::directory_iterator(BRISVEL_REAL_PDB_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".pdb" && ext != ".PDB") continue;
            names.push_back(entry.path().stem().string());
            fs::copy_file(entry.path(), dir / (names.back() + ".pdb"));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The reading checks what it should: handhelds' files pass, and each fault is named.
TEST_F(PeerCheckTest, TheCheckPassesHandheldFilesAndNamesEachFault) {
    for (const std::string& name : RealFiles()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PeerFaults(Get(name)), Faults{});
        if (name.find("MemoDB") != std::string::npos) {
            EXPECT_EQ(MemoAppInfoFaults(Get(name)), Faults{});
        }
    }

    Put("Good", Build(Layout{.appInfo = {1, 2}, .records = {{{1}, 0, 1}, {{2}, 0, 2}}}));
    const Bytes good = Get("Good");
    ASSERT_EQ(PeerFaults(good), Faults{});
    struct Mutation {
        const char* fault;
        void (*apply)(Bytes&);
    };
    const Mutation mutations[] = {
        {"next record list id 1", [](Bytes& b) { b[75] = 1; }},
        {"file of 79 bytes", [](Bytes& b) { b.resize(79); }},
        {"not ascending", [](Bytes& b) { PutBig(b, 86, GetBig(b, 78, 4) - 1, 4); }},
        {"unique id repeated", [](Bytes& b) { b[93] = 1; }},
        {"AppInfo at", [](Bytes& b) { PutBig(b, 52, GetBig(b, 78, 4), 4); }},
        {"name without a terminator", [](Bytes& b) { std::fill(b.begin(), b.begin() + 32, 'x'); }},
    };
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.fault);
        Bytes bad = good;
        m.apply(bad);
        const Faults faults = PeerFaults(bad);
        EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [&](const std::string& f) {
            return f.find(m.fault) != std::string::npos;
        })) << ::testing::PrintToString(faults);
    }
}

TEST_F(PeerCheckTest, NewAndEmptyDatabasesReadAsPeersExpect) {
    auto empty = Db("Empty");
    empty->CreateDatabase();
    empty->CloseDatabase();
    EXPECT_EQ(PeerFaults(Get("Empty")), Faults{});

    // Records, both blocks, and an emptied slot whose list space stays in the file.
    auto db = Db("Full");
    db->CreateDatabase();
    PDBByteStream app = Stream({1, 2, 3}), sort = Stream({4, 5});
    db->WriteAppInfoBlock(app);
    db->WriteSortInfoBlock(sort);
    Add(*db, {10});
    const int32_t gone = Add(*db, {11, 11});
    Add(*db, {12, 12, 12});
    db->Remove(gone);
    db->CloseDatabase();
    const Bytes full = Get("Full");
    EXPECT_EQ(PeerFaults(full), Faults{});
    EXPECT_EQ(GetBig(full, 76, 2), 2u);

    // Blocks and no records: what a handheld writes for a database just made.
    auto blocks = Db("Blocks");
    blocks->CreateDatabase();
    blocks->WriteAppInfoBlock(app);
    blocks->CloseDatabase();
    const Bytes onlyBlocks = Get("Blocks");
    EXPECT_EQ(PeerFaults(onlyBlocks), Faults{});
    EXPECT_EQ(GetBig(onlyBlocks, 52, 4), 80u);
    EXPECT_EQ(onlyBlocks.size(), 83u);
}

TEST_F(PeerCheckTest, EditedRealFilesReadAsPeersExpect) {
    const std::vector<std::string> names = RealFiles();
    if (names.empty())
        GTEST_SKIP() << "fixture folder not found or empty: " << BRISVEL_REAL_PDB_DIR;
    PDBFileSystemPC fileSystem;
    fileSystem.DatabaseFolder(dir.Path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        PDBDatabasePtr db;
        ASSERT_TRUE(fileSystem.OpenDatabase(name, db)) << db->LastOpenError();
        auto& pc = dynamic_cast<PDBDatabasePC&>(*db);
        const auto records = ReadAll(*db);
        if (!records.empty() && records[0].uniqueId != 0) db->Remove(records[0].uniqueId);
        Add(pc, {0xDE, 0xAD}, 0, eDirty);
        db->CloseDatabase();
        const Bytes saved = Get(db->PDBDatabaseName());
        EXPECT_EQ(PeerFaults(saved), Faults{});
        if (name.find("MemoDB") != std::string::npos) {
            EXPECT_EQ(MemoAppInfoFaults(saved), Faults{});
        }
    }
}

TEST_F(PeerCheckTest, MemoDatabaseWithTheConduitsBlockReadsAsPeersExpect) {
    auto db = Db("MemoDB");
    db->CreatorId("memo");
    db->CreateDatabase();
    PDBByteStream app = memo::AppInfoBlock();
    db->WriteAppInfoBlock(app);
    for (const char* text : {"Shopping\nmilk", "Call back"}) {
        PDBByteStream record = memo::RecordBytes(text);
        int32_t id = 0;
        int16_t category = 0;
        eRecordAttribute attributes{};
        db->Update(-1, id, category, attributes, record);
    }
    db->CloseDatabase();
    const Bytes saved = Get("MemoDB");
    EXPECT_EQ(PeerFaults(saved), Faults{});
    EXPECT_EQ(MemoAppInfoFaults(saved), Faults{});
}

}  // namespace
}  // namespace brisvel::pdbtest
