// The handheld's databases through the sync library: the file system's table, what an open and a
// create ask of the library, the input buffer size, record reads and their bounds, which id an
// Update writes, the change flag, the failures that are passed over and those that are not, the
// sync index steps, and the teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeHandheld.h"
#include "brisvel/CSyncIndex.h"
#include "brisvel/Error.h"
#include "brisvel/PDBByteStream.h"
#include "brisvel/PDBSyncIndexLink.h"
#include "registry/cConduitList.h"
#include "support/TempDir.h"
#include "sync/PDBDatabasePalm.h"
#include "sync/PDBFileSystemPalm.h"
#include "sync/RunState.h"

namespace brisvel {
namespace {

// A sync index that only counts what its database asks of it.
struct CountingIndex final : PDBSyncIndexLink {
    std::string name, folder;
    int resets = 0, closes = 0;
    void DatabaseName(const std::string& value) override { name = value; }
    void IndexFolder(const std::string& value) override { folder = value; }
    void CloseIndex() override { ++closes; }
    void Reset() override { ++resets; }
    std::shared_ptr<CSyncIndex> SyncIndexObject() override { return nullptr; }
};

std::string Text(const PDBByteStream& stream) {
    const std::vector<uint8_t>& b = stream.Bytes();
    return std::string(b.begin(), b.end());
}

class PalmDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hand_.databases["MemoDB"] = test::ThreeRecords();
        Settings("");
        InstallSyncIndexFactory([this] {
            auto index = std::make_shared<CountingIndex>();
            indexes_.push_back(index);
            return index;
        });
        files_ = MakeFiles();
    }
    void TearDown() override {
        files_.reset();
        InstallSyncIndexFactory(nullptr);
        gConduitList().reset();
    }
    // Brisvel.ini's [Brisvel] section with these lines.
    void Settings(const std::string& lines) {
        test::TempDir::WriteFile(dir_ / "Brisvel.ini", "[Brisvel]\r\n" + lines);
        gConduitList() = std::make_shared<cConduitList>();
    }
    std::unique_ptr<PDBFileSystemPalm> MakeFiles() {
        auto files = std::make_unique<PDBFileSystemPalm>();
        files->CreatorId("memo");
        files->DatabaseFor(dftPalmHotSync);
        files->Folder(dir_ / "Memos");
        return files;
    }
    std::shared_ptr<PDBDatabasePalm> Open(const std::string& name = "MemoDB") {
        PDBDatabasePtr db;
        EXPECT_TRUE(files_->OpenDatabase(name, db)) << name;
        return std::dynamic_pointer_cast<PDBDatabasePalm>(db);
    }

    test::TempDir dir_;
    test::ScopedEnv home_{"BRISVEL_HOME", dir_.Path()};
    test::FakeHandheld hand_;  // before the file system, which it outlives
    std::vector<std::shared_ptr<CountingIndex>> indexes_;
    std::unique_ptr<PDBFileSystemPalm> files_;
    int32_t index_ = 0, id_ = 0;
    int16_t category_ = 0;
    eRecordAttribute attributes_{};
    PDBByteStream data_;
};

TEST_F(PalmDatabaseTest, TheTableFindsOrAddsEntriesByExactName) {
    PDBDatabasePtr first, again, other;
    ASSERT_TRUE(files_->OpenDatabase("MemoDB", first));
    EXPECT_EQ(hand_.lastOpen.adapterClass, "PDDirect.PDRecordAdapter");
    EXPECT_EQ(hand_.lastOpen.mode, 208);
    ASSERT_TRUE(files_->OpenDatabase("MemoDB", again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(files_->DatabaseCount(), 1);
    EXPECT_EQ(hand_.OpenAdapters(), 1);  // the second open let go of the first adapter

    // Another case is another name; a database that does not open is still handed over.
    EXPECT_FALSE(files_->OpenDatabase("memodb", other));
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->LastOpenError(), "");  // the handheld has none: a conduit may create it
    EXPECT_TRUE(files_->DeleteDatabase("Never"));
    EXPECT_EQ(files_->DatabaseCount(), 3);
    EXPECT_EQ(files_->EntryName(3), "Never");
    EXPECT_FALSE(files_->Database(0));
    EXPECT_FALSE(files_->Database(4));
    EXPECT_EQ(files_->Database(2), other);
    EXPECT_FALSE(files_->MoveDatabase("MemoDB", "Elsewhere"));

    // A new entry takes the file system's settings; its path reads "" whatever is set.
    auto palm = std::dynamic_pointer_cast<PDBDatabasePalm>(first);
    EXPECT_EQ(palm->CreatorId(), "memo");
    EXPECT_EQ(palm->DatabaseFor(), dftPalmHotSync);
    EXPECT_EQ(palm->PDBDatabaseName(), "MemoDB");
    EXPECT_EQ(palm->FilePath(), dir_ / "Memos");
    first->PDBFilePath("/somewhere/MemoDB.pdb");
    EXPECT_EQ(first->PDBFilePath(), "");
    EXPECT_EQ(palm->FilePath(), dir_ / "Memos");
}

TEST_F(PalmDatabaseTest, CreateAsksForTheRunsCodesAndRaisesWhatTheHandheldRefuses) {
    hand_.secondCode = pdsync::PDUtility::TextToCode("Memo");
    PDBDatabasePtr db;
    ASSERT_TRUE(files_->CreateDatabase(Variant(std::string("NewDB")), db));
    ASSERT_TRUE(db);
    const test::FakeOpen& c = hand_.lastOpen;
    EXPECT_EQ(c.name, "NewDB");
    EXPECT_EQ(c.adapterClass, "PDDirect.PDRecordAdapter");
    EXPECT_EQ(c.creator, "memo");
    EXPECT_EQ(c.type, "Memo");
    EXPECT_EQ(std::vector<int32_t>({c.mode, c.flags, c.card, c.version}),
              std::vector<int32_t>({208, 0, 1, 0}));
    EXPECT_EQ(hand_.databases["NewDB"].bufferSize, 128);

    PDBDatabasePtr kept = db;
    try {
        files_->CreateDatabase(Variant(std::string("MemoDB")), db);
        ADD_FAILURE() << "a create the handheld refuses must raise";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), pdsync::kErrBase + 0x09);
    }
    EXPECT_EQ(db, kept);
    EXPECT_EQ(files_->DatabaseCount(), 2);
}

// PalmInputBufferSize fixes the adapter's input buffer; without it an open takes the database's
// size value and a create 128, and a larger record written makes it grow to the whole record.
TEST_F(PalmDatabaseTest, TheInputBufferSize) {
    struct Case {
        std::string setting;
        int32_t afterOpen, afterCreate, afterLargeWrite;
    } cases[] = {
        {"", 16, 128, 201},
        {"PalmInputBufferSize=0\r\n", 16, 128, 201},
        {"PalmInputBufferSize=-4\r\n", 16, 128, 201},
        {"PalmInputBufferSize= 300 \r\n", 300, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        files_.reset();
        hand_.databases.erase("NewDB");
        hand_.databases["MemoDB"].size = 16;
        Settings(c.setting);
        files_ = MakeFiles();
        auto db = Open();
        EXPECT_EQ(hand_.databases["MemoDB"].bufferSize, c.afterOpen);
        PDBDatabasePtr created;
        ASSERT_TRUE(files_->CreateDatabase(Variant(std::string("NewDB")), created));
        EXPECT_EQ(hand_.databases["NewDB"].bufferSize, c.afterCreate);
        // 200 bytes written by the stream's writers: 201 elements, its spare one included.
        PDBByteStream big;
        int32_t offset = 0;
        big.FixStringToByte(std::string(200, 'x'), offset, 200);
        id_ = 0;
        attributes_ = eRecordAttribute{};
        db->Update(-1, id_, category_, attributes_, big);
        EXPECT_EQ(hand_.databases["MemoDB"].bufferSize, c.afterLargeWrite);
    }
}

TEST_F(PalmDatabaseTest, ASettingThatIsNotAWholeNumberFailsEveryCallThatMakesADatabase) {
    for (const char* value : {"12abc", "1.5", "", "99999999999"}) {
        SCOPED_TRACE(value);
        Settings("PalmInputBufferSize=" + std::string(value) + "\r\n");
        files_ = MakeFiles();
        PDBDatabasePtr db;
        EXPECT_THROW(files_->OpenDatabase("MemoDB", db), Error);
        EXPECT_THROW(files_->CreateDatabase(Variant(std::string("X")), db), Error);
        EXPECT_THROW(files_->DeleteDatabase("MemoDB"), Error);
        EXPECT_FALSE(db);
        EXPECT_EQ(files_->DatabaseCount(), 0);
    }
    try {
        PDBDatabasePalm db;
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find("PalmInputBufferSize in " + (dir_ / "Brisvel.ini")),
                  std::string::npos)
            << e.Description();
    }
    EXPECT_EQ(hand_.databases.count("MemoDB"), 1u);  // the delete never reached the handheld
}

TEST_F(PalmDatabaseTest, ReadingInOrderByIndexByIdAndModified) {
    auto db = Open();
    db->IterationIndex(0);
    EXPECT_TRUE(db->BOF());
    std::vector<std::string> seen;
    while (db->ReadNext(index_, id_, category_, attributes_, data_))
        seen.push_back(std::to_string(index_) + " " + std::to_string(id_) + " " +
                       std::to_string(category_) + " " + std::to_string(attributes_) + " " +
                       Text(data_));
    EXPECT_EQ(seen,
              std::vector<std::string>({"1 256 1 0 one", "2 257 2 64 two", "3 258 0 128 three"}));
    EXPECT_TRUE(db->EOF_());
    EXPECT_FALSE(db->BOF());
    const int reads = hand_.Calls("ReadNext");
    EXPECT_FALSE(db->ReadNext(index_, id_, category_, attributes_, data_));
    EXPECT_EQ(hand_.Calls("ReadNext"), reads);  // the end was known: the handheld is not asked

    // By index, from 1: outside the records nothing is read and nothing changes.
    for (int32_t outside : {0, -1, db->RecordCount() + 1})
        EXPECT_FALSE(db->ReadNextByIndex(outside, id_, category_, attributes_, data_)) << outside;
    EXPECT_EQ(hand_.Calls("ReadByIndex"), 0);
    EXPECT_EQ(id_, 0x102);
    ASSERT_TRUE(db->ReadNextByIndex(2, id_, category_, attributes_, data_));
    EXPECT_EQ(id_, 0x101);
    EXPECT_EQ(category_, 2);
    EXPECT_EQ(Text(data_), "two");

    // By id: the id is an input; the record's place comes back in Index.
    ASSERT_TRUE(db->ReadNextById(index_, 0x100, category_, attributes_, data_));
    EXPECT_EQ(index_, 1);
    EXPECT_EQ(category_, 1);
    EXPECT_EQ(Text(data_), "one");
    EXPECT_FALSE(db->ReadNextById(index_, 0x999, category_, attributes_, data_));
    EXPECT_EQ(Text(data_), "one");

    // Modified: the dirty and the deleted record, with their attribute bytes.
    db->IterationIndex(0);
    seen.clear();
    while (db->ReadNextModified(index_, id_, category_, attributes_, data_))
        seen.push_back(std::to_string(id_) + " " + std::to_string(attributes_));
    EXPECT_EQ(seen, std::vector<std::string>({"257 64", "258 128"}));
}

// Which record an Update writes: Index -1 always a new one; UniqueId 0 with Index n the n-th
// record; any other UniqueId that record (0 again a new one). The id comes back in UniqueId.
TEST_F(PalmDatabaseTest, UpdateChoosesTheRecordByItsIdRules) {
    struct Case {
        int32_t index, uniqueId;
        int32_t expectedId;  // 0: a new record
        size_t expectedCount;
    } cases[] = {
        {-1, 0x101, 0, 4},    {-1, 0, 0, 4}, {3, 0, 0x102, 3},
        {7, 0x100, 0x100, 3}, {0, 0, 0, 4},  {9, 0, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.uniqueId));
        hand_.databases["MemoDB"] = test::ThreeRecords();
        files_ = MakeFiles();
        auto db = Open();
        const int32_t next = hand_.nextId;
        id_ = c.uniqueId;
        int16_t category = 12;
        auto attributes = static_cast<eRecordAttribute>(eDirty | eSecret);
        PDBByteStream bytes;
        bytes.ByteArray(test::BytesOf("new text"));
        EXPECT_FALSE(db->IsModified());
        db->Update(c.index, id_, category, attributes, bytes);
        EXPECT_TRUE(db->IsModified());
        const auto& records = hand_.databases["MemoDB"].records;
        EXPECT_EQ(records.size(), c.expectedCount);
        EXPECT_EQ(id_, c.expectedId == 0 ? next : c.expectedId);
        auto it = std::find_if(records.begin(), records.end(),
                               [&](const test::FakeRecord& r) { return r.id == id_; });
        ASSERT_NE(it, records.end());
        EXPECT_EQ(it->category, 12);  // the category travels on its own, widened
        EXPECT_EQ(it->attributes, eDirty | eSecret);
        EXPECT_EQ(std::string(it->data.begin(), it->data.end()), "new text");
    }
}

TEST_F(PalmDatabaseTest, AttributesOutsideAByteOverflow) {
    auto db = Open();
    PDBByteStream bytes;
    bytes.ByteArray(test::BytesOf("x"));
    for (int32_t value : {256, -1}) {
        auto attributes = static_cast<eRecordAttribute>(value);
        id_ = 0;
        try {
            db->Update(-1, id_, category_, attributes, bytes);
            ADD_FAILURE() << value;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errOverflow);
        }
    }
    EXPECT_EQ(hand_.Calls("Write"), 0);
    EXPECT_FALSE(db->IsModified());

    hand_.databases["MemoDB"].records[1].attributes = 0x140;  // a library that misreports
    db->IterationIndex(0);
    index_ = 0;
    id_ = 0;
    try {
        db->ReadNextModified(index_, id_, category_, attributes_, data_);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errOverflow);
    }
    EXPECT_EQ(id_, 0);  // no output was set
}

// Remove, RemoveAll, the block writes, CloseDatabase and RemoveDatabase never raise; the rest
// passes the library's failure on. The change flag tells what changed.
TEST_F(PalmDatabaseTest, FailuresPassedOverAndFailuresRaised) {
    auto db = Open();
    PDBByteStream block;
    block.ByteArray(test::BytesOf("sort"));
    hand_.failing = {"Remove", "RemoveSet 0 255", "WriteAppInfo", "WriteSortInfo", "Delete"};
    db->Remove(0x100);
    EXPECT_FALSE(db->IsModified());  // a removal that failed changed nothing
    db->Remove(0);
    EXPECT_EQ(hand_.Calls("Remove"), 1);  // id 0 is not asked for
    db->WriteAppInfoBlock(block);
    db->WriteSortInfoBlock(block);
    EXPECT_TRUE(db->IsModified());
    db->RemoveAll();
    EXPECT_EQ(hand_.databases["MemoDB"].records.size(), 3u);

    hand_.failing = {"RemoveSet 1 255", "ResetModifyFlags", "ReadNext", "RecordCount"};
    EXPECT_THROW(db->RemoveWithDeleteFlag(), Error);
    EXPECT_THROW(db->ResetModifyFlags(), Error);
    db->IterationIndex(0);
    EXPECT_THROW(db->ReadNext(index_, id_, category_, attributes_, data_), Error);
    EXPECT_THROW(db->RecordCount(), Error);

    hand_.failing = {"Delete"};
    db->RemoveDatabase();
    EXPECT_FALSE(db->IsOpen());
    EXPECT_FALSE(db->IsModified());  // cleared by the removal, even one the handheld refused
    EXPECT_EQ(hand_.databases.count("MemoDB"), 1u);

    // A closed database: reads of blocks give an empty stream, removals stay silent, and the
    // rest fails as a call on no object.
    db->Remove(0x100);
    db->CloseDatabase();
    block.ByteArray(test::BytesOf("kept"));
    db->ReadAppInfoBlock(block);
    EXPECT_EQ(block.length(), 0);
    try {
        db->RecordCount();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errObjectNotSet);
        EXPECT_NE(e.Description().find("MemoDB"), std::string::npos);
    }
}

TEST_F(PalmDatabaseTest, BlocksDatesAndWhatAFailedOpenTells) {
    auto db = Open();
    ASSERT_TRUE(db);
    db->ReadAppInfoBlock(data_);
    EXPECT_EQ(Text(data_), "categories");
    data_.ByteArray(test::BytesOf("old"));
    db->ReadSortInfoBlock(data_);  // the database has none
    EXPECT_EQ(data_.length(), 0);
    PDBByteStream sort;
    sort.ByteArray(test::BytesOf("order"));
    db->WriteSortInfoBlock(sort);
    db->ReadSortInfoBlock(data_);
    EXPECT_EQ(Text(data_), "order");
    EXPECT_EQ(db->CreateDateTime(), Date(45000.25));
    EXPECT_EQ(db->ModifyDateTime(), Date(45100.5));

    // The handheld has the database but refuses it: false, with the reason.
    hand_.failing = {"Open"};
    EXPECT_FALSE(db->OpenDatabase());
    EXPECT_NE(db->LastOpenError().find("MemoDB"), std::string::npos);
    EXPECT_NE(db->LastOpenError().find("Open refused by the test"), std::string::npos);
    EXPECT_FALSE(db->IsOpen());
}

// The PDBDatabase members start the sync index afresh or close it; the file system's own calls
// and the teardown leave it alone.
TEST_F(PalmDatabaseTest, TheSyncIndexSteps) {
    PDBDatabasePtr db;
    ASSERT_TRUE(files_->CreateDatabase(Variant(std::string("NewDB")), db));
    EXPECT_TRUE(indexes_.empty());  // made on first use only
    EXPECT_EQ(db->SyncIndex(), nullptr);
    ASSERT_EQ(indexes_.size(), 1u);
    const std::shared_ptr<CountingIndex> index = indexes_[0];
    EXPECT_EQ(index->name, "NewDB");
    EXPECT_EQ(index->folder, dir_ / "Memos");
    db->PDBDatabaseName("Renamed");
    EXPECT_EQ(index->name, "Renamed");
    db->PDBDatabaseName("NewDB");

    EXPECT_THROW(db->CreateDatabase(), Error);  // the handheld has it already
    EXPECT_EQ(index->resets, 0);
    hand_.databases.erase("NewDB");
    db->CreateDatabase();
    db->RemoveAll();
    db->RemoveDatabase();
    EXPECT_EQ(index->resets, 3);
    files_->DeleteDatabase("NewDB");
    EXPECT_EQ(index->resets, 3);
    db->CloseDatabase();
    EXPECT_EQ(index->closes, 1);
}

TEST_F(PalmDatabaseTest, TheTeardownClosesEveryDatabase) {
    hand_.databases["AddressDB"] = test::ThreeRecords();
    Open("MemoDB");
    Open("AddressDB")->SyncIndex();
    EXPECT_EQ(hand_.OpenAdapters(), 2);
    files_.reset();
    EXPECT_EQ(hand_.OpenAdapters(), 0);
    EXPECT_EQ(indexes_.at(0)->closes, 0);  // the index saves itself when it goes
}

TEST_F(PalmDatabaseTest, WithoutASyncLibraryNoDatabaseIsMade) {
    pdsync::PDLibrary::Install(nullptr);
    PDBDatabasePtr db;
    try {
        files_->OpenDatabase("MemoDB", db);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), pdsync::kErrNoLink);
    }
    EXPECT_EQ(files_->DatabaseCount(), 0);
    pdsync::PDLibrary::Install(&hand_);
}

}  // namespace
}  // namespace brisvel
