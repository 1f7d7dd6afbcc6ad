// A test fixture with a temporary folder of PDB files and PDBDatabasePC objects over them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pdb/PDBDatabasePC.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"

namespace brisvel::pdbtest {

struct ReadRecord {
    int32_t index = 0, uniqueId = 0, attributes = 0;
    Bytes data;
    bool operator==(const ReadRecord&) const = default;
};

// Put and Get handle raw file bytes while Db, Add and ReadAll go through the engine, so a test can
// write with one side and check with the other. All of them meet in dir, where a name stands for
// name.pdb.
class DatabaseTest : public ::testing::Test {
  protected:
    // Must stay ahead of home, whose initializer uses it; members are initialized in declaration
    // order.
    test::TempDir dir;
    test::ScopedEnv home{"BRISVEL_HOME", dir / "home"};
    FixedClock clock;
    // Shared by every file that Db makes, so one log covers all the databases of a test.
    std::shared_ptr<ReadLog> log = std::make_shared<ReadLog>();

    // Neither opens nor creates anything: the caller follows with OpenDatabase or CreateDatabase.
    // Two calls with one name give separate objects over the same path.
    std::shared_ptr<PDBDatabasePC> Db(const std::string& name,
                                      eDatabaseForType target = dftWindows) {
        auto file = LoggingFile(log);
        file->FilePath(dir.Path());
        file->FullFileName(name + ".pdb");
        auto db = std::make_shared<PDBDatabasePC>(file);
        db->PDBDatabaseName(name);
        db->CreatorId("test");
        db->DatabaseFor(target);
        return db;
    }
    void Put(const std::string& name, const Bytes& bytes) {
        // Built from a range, so zero bytes inside the data are kept.
        test::TempDir::WriteFile(dir / (name + ".pdb"), std::string(bytes.begin(), bytes.end()));
    }
    Bytes Get(const std::string& name) {
        return ToBytes(test::TempDir::ReadFile(dir / (name + ".pdb")));
    }
    bool Exists(const std::string& name) { return std::filesystem::exists(dir / (name + ".pdb")); }

    // Index -1 appends and id 0 asks for a new id. Update takes the id by reference, so the
    // returned value is the one the record ended up with.
    static int32_t Add(PDBDatabasePC& db, const Bytes& data, int32_t id = 0, int32_t attributes = 0,
                       int32_t index = -1) {
        PDBByteStream s = Stream(data);
        int16_t category = 0;
        auto a = static_cast<eRecordAttribute>(attributes);
        db.Update(index, id, category, a, s);
        return id;
    }
    static std::vector<ReadRecord> ReadAll(PDBDatabase& db) {
        std::vector<ReadRecord> out;
        // Rewinds first, so repeated calls on one database each return the full list.
        db.IterationIndex(0);
        ReadRecord r;
        int16_t category = 0;
        eRecordAttribute attributes{};
        PDBByteStream s;
        // The loop ends at the first false, and the category is dropped; callers check the size to
        // notice a short list.
        while (db.ReadNext(r.index, r.uniqueId, category, attributes, s)) {
            r.attributes = attributes;
            r.data = s.ByteArray();
            out.push_back(r);
        }
        return out;
    }
    static Bytes AppInfo(PDBDatabase& db) {
        PDBByteStream s;
        db.ReadAppInfoBlock(s);
        return s.ByteArray();
    }
    static Bytes SortInfo(PDBDatabase& db) {
        PDBByteStream s;
        db.ReadSortInfoBlock(s);
        return s.ByteArray();
    }
};

}  // namespace brisvel::pdbtest
