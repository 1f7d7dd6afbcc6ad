// Records on the simulated handheld: the ids it makes, the flags it keeps, the "next modified"
// walk and its end, deletions, clean-up and the reset of the sync flags, as a file reads them
// back after the database is closed.
#include <set>

#include "HandheldFixture.h"
#include "support/PdbTestFiles.h"

namespace brisvel::handheld::test {
namespace {

using dlp::kRecArchived;
using dlp::kRecBusy;
using dlp::kRecDeleted;
using dlp::kRecDirty;
using dlp::kRecSecret;

// Writes records through an open handle and checks them by further requests, by reopening the
// database or by parsing its file. Two rules run through the expected orders: a record written
// with id 0 goes to the front, and one with a given id not yet held goes to the end. Walks keep
// their position in the handle, so a test that walks twice has to reset it in between.
class RecordsTest : public HandheldTest {
  protected:
    // The records the handheld hands back, one ReadNextModifiedRec after the other, until 0x05.
    std::vector<uint32_t> Modified(uint8_t handle, int category = -1) {
        std::vector<uint32_t> ids;
        // The bound is far above the number of records these tests write, so a walk that does not
        // end fails the test instead of hanging it.
        for (int guard = 0; guard < 100; ++guard) {
            const dlp::Request request =
                category < 0 ? OnHandle(dlp::kReadNextModifiedRec, handle)
                             : dlp::ToRequest(dlp::kReadNextModifiedRecInCategory,
                                              dlp::CategoryRequest{handle, uint8_t(category)});
            const dlp::Response r = Call(request);
            // Not found is the normal end of the walk; another error is recorded as a failure and
            // ends it too, with the ids gathered so far.
            if (r.error == dlp::kErrNotFound) return ids;
            EXPECT_EQ(r.error, dlp::kErrNone);
            if (r.error) return ids;
            dlp::Record record;
            dlp::FromResponse(r, record);
            ids.push_back(record.id);
        }
        ADD_FAILURE() << "no end to the modified records";
        return ids;
    }
    // Takes the file name with its extension, unlike Create and Open. The database should be
    // closed first, so that the file holds its final state.
    pdbtest::Parsed FileOf(const std::string& name) {
        const std::string bytes = brisvel::test::TempDir::ReadFile(PathOf(name));
        return pdbtest::Parse(pdbtest::Bytes(bytes.begin(), bytes.end()));
    }
};

TEST_F(RecordsTest, NewIdsAreUniqueAndGoOnFromTheHighestEverHeld) {
    const uint8_t h = Create("MemoDB");
    EXPECT_EQ(Write(h, 0x500, "given"), 0x500u);
    // The two writes run in this order, a before b, so the ids can be told apart.
    const uint32_t a = Write(h, 0, "a"), b = Write(h, 0, "b");
    EXPECT_EQ(a, 0x501u);
    EXPECT_EQ(b, 0x502u);
    // The highest id still held is now 0x501. Counting on from the records present would give
    // 0x502 a second time, so the handheld has to remember the highest id apart from them.
    Ok0(dlp::ToRequest(dlp::DeleteRecordRequest{h, dlp::kDeleteOne, b}));
    EXPECT_EQ(Write(h, 0, "c"), 0x503u) << "an id given out is not given again";
    Close(h);
    Restart();
    const uint8_t again = Open("MemoDB");
    EXPECT_EQ(Write(again, 0, "d"), 0x504u) << "the seed survives the file";
}

TEST_F(RecordsTest, FlagsAndCategoryAreKeptAsWrittenExceptBusy) {
    const uint8_t h = Create("MemoDB");
    // The last column is what must be read back. It equals the written flags except in the third
    // case, where busy is dropped and dirty and archived stay. Category 15 is the highest one
    // accepted; 16 is refused in a later test.
    struct Case {
        uint8_t flags, category, read;
    } cases[] = {
        {0, 0, 0},
        {kRecDirty, 3, kRecDirty},
        {kRecDirty | kRecBusy | kRecArchived, 0, kRecDirty | kRecArchived},
        {kRecSecret, 15, kRecSecret},
        {kRecDeleted | kRecDirty, 0, kRecDeleted | kRecDirty},
    };
    std::vector<uint32_t> ids;
    // The ids are kept in the order of the cases, so index i below means the same record in both.
    for (const Case& c : cases) ids.push_back(Write(h, 0, "x", c.flags, c.category));
    Close(h);
    const uint8_t again = Open("MemoDB");
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto r = Ok<dlp::Record>(ReadById(again, ids[i]));
        EXPECT_EQ(r.flags, cases[i].read) << "case " << i;
        EXPECT_EQ(r.category, cases[i].category) << "case " << i;
    }
}

TEST_F(RecordsTest, ANewRecordGoesToTheFrontAndARewrittenOneStaysInPlace) {
    const uint8_t h = Create("MemoDB");
    const uint32_t first = Write(h, 0, "one"), second = Write(h, 0, "two");
    // The order is second, first before this write and stays so after it: rewriting a record
    // replaces its data, flags and category but does not move it to the front.
    EXPECT_EQ(Write(h, first, "changed", kRecDirty, 2), first);
    EXPECT_EQ(Ok<dlp::Record>(ReadByIndex(h, 0)).id, second);
    const auto r = Ok<dlp::Record>(ReadByIndex(h, 1));
    EXPECT_EQ(r.id, first);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.data, Text("changed"));
    EXPECT_EQ(r.category, 2);
    // No record has this id yet, so the write adds one, at index 2 behind the two others.
    EXPECT_EQ(Write(h, 0x777, "restored"), 0x777u);
    EXPECT_EQ(Ok<dlp::Record>(ReadByIndex(h, 2)).id, 0x777u) << "a given id goes to the end";
    // Two new records and the one with the given id make three; the rewrite added none.
    EXPECT_EQ(Ok<dlp::OpenDBInfo>(OnHandle(dlp::kReadOpenDBInfo, h)).recordCount, 3);
}

TEST_F(RecordsTest, ReadsByIdAndIndexEndWithNotFoundAndHonourOffsetAndLength) {
    const uint8_t h = Create("MemoDB");
    const uint32_t id = Write(h, 0, "Hello, world!");
    EXPECT_EQ(Error(ReadById(h, id + 1)), dlp::kErrNotFound);
    // The database holds one record, at index 0, so index 1 is the first one past the end.
    EXPECT_EQ(Error(ReadByIndex(h, 1)), dlp::kErrNotFound);
    dlp::ReadRecordRequest part;
    part.handle = h;
    part.id = id;
    // Counting from 0, the "w" of the 13 bytes stands at 7, and five bytes from there give
    // "world".
    part.offset = 7;
    part.maxLength = 5;
    const auto r = Ok<dlp::Record>(dlp::ToRequest(part));
    EXPECT_EQ(r.data, Text("world"));
    EXPECT_EQ(r.size, 13) << "the size is the whole record's";
    // An offset past the 13 bytes is a bad parameter, not an empty read.
    part.offset = 14;
    EXPECT_EQ(Error(dlp::ToRequest(part)), dlp::kErrParameter);
}

TEST_F(RecordsTest, NextModifiedGivesDirtyDeletedAndArchivedThenNotFoundUntilReset) {
    const uint8_t h = Create("MemoDB");
    // The order becomes secret, archived, deleted, dirty, plain. The walk passes over the first
    // and the last, because neither secret nor an empty flag byte counts as modified.
    const uint32_t plain = Write(h, 0, "plain");
    const uint32_t dirty = Write(h, 0, "dirty", kRecDirty, 1);
    const uint32_t deleted = Write(h, 0, "deleted", kRecDeleted);
    const uint32_t archived = Write(h, 0, "archived", kRecArchived, 1);
    const uint32_t secret = Write(h, 0, "secret", kRecSecret);
    (void)plain;
    (void)secret;
    // The records stand newest first.
    EXPECT_EQ(Modified(h), (std::vector<uint32_t>{archived, deleted, dirty}));
    EXPECT_TRUE(Modified(h).empty()) << "the walk stays at its end";
    // Without the reset the next walk would start at the end and find nothing, whatever its
    // category.
    Ok0(OnHandle(dlp::kResetRecordIndex, h));
    // The deleted record was written in category 0, so it is left out here.
    EXPECT_EQ(Modified(h, 1), (std::vector<uint32_t>{archived, dirty}));
    Ok0(OnHandle(dlp::kResetRecordIndex, h));
    EXPECT_EQ(Modified(h, 2), std::vector<uint32_t>{});
    EXPECT_EQ(
        Error(dlp::ToRequest(dlp::kReadNextModifiedRecInCategory, dlp::CategoryRequest{h, 16})),
        dlp::kErrParameter);
}

TEST_F(RecordsTest, NextInCategoryWalksEveryRecordOfTheCategory) {
    const uint8_t h = Create("MemoDB");
    const uint32_t a = Write(h, 0, "a", 0, 4);
    Write(h, 0, "b", 0, 5);
    const uint32_t c = Write(h, 0, "c", kRecDirty, 4);
    std::vector<uint32_t> ids;
    // Declared outside the loop because the answer that ends the walk is checked after it. If the
    // limit of ten ids ended the loop instead, that check would fail.
    dlp::Response r;
    while (
        (r = Call(dlp::ToRequest(dlp::kReadNextRecInCategory, dlp::CategoryRequest{h, 4}))).error ==
            dlp::kErrNone &&
        ids.size() < 10) {
        dlp::Record record;
        dlp::FromResponse(r, record);
        ids.push_back(record.id);
    }
    EXPECT_EQ(r.error, dlp::kErrNotFound);
    // The clean record a is included: unlike the modified walk, this one looks at the category
    // alone.
    EXPECT_EQ(ids, (std::vector<uint32_t>{c, a}));
}

TEST_F(RecordsTest, DeleteOneAllOrACategory) {
    const uint8_t h = Create("MemoDB");
    const uint32_t a = Write(h, 0, "a", 0, 1), b = Write(h, 0, "b", 0, 2);
    const uint32_t c = Write(h, 0, "c", 0, 1);
    EXPECT_EQ(Error(dlp::ToRequest(dlp::DeleteRecordRequest{h, dlp::kDeleteOne, 0x999})),
              dlp::kErrNotFound);
    // The last field depends on the kind of deletion: a record id for one record, a category
    // number here. Records a and c are in category 1 and go, b is in 2 and stays.
    Ok0(dlp::ToRequest(dlp::DeleteRecordRequest{h, dlp::kDeleteCategory, 1}));
    EXPECT_EQ(Error(ReadById(h, a)), dlp::kErrNotFound);
    EXPECT_EQ(Error(ReadById(h, c)), dlp::kErrNotFound);
    EXPECT_EQ(Ok<dlp::Record>(ReadById(h, b)).data, Text("b"));
    Ok0(dlp::ToRequest(dlp::DeleteRecordRequest{h, dlp::kDeleteOne, b}));
    // The database is empty at this point, so two records are written to give the next deletion
    // something to remove.
    Write(h, 0, "d");
    Write(h, 0, "e");
    Ok0(dlp::ToRequest(dlp::DeleteRecordRequest{h, dlp::kDeleteAll, 0}));
    EXPECT_EQ(Ok<dlp::OpenDBInfo>(OnHandle(dlp::kReadOpenDBInfo, h)).recordCount, 0);
}

TEST_F(RecordsTest, CleanUpRemovesDeletedAndArchivedAndResetClearsDirtyInTheFile) {
    const uint8_t h = Create("MemoDB");
    const uint32_t keep = Write(h, 0, "keep", kRecDirty, 3);
    Write(h, 0, "gone", kRecDeleted);
    // Being dirty as well does not save an archived record from the clean-up.
    Write(h, 0, "archived", kRecArchived | kRecDirty);
    const uint32_t secret = Write(h, 0, "secret", kRecSecret | kRecDirty);
    Ok0(OnHandle(dlp::kCleanUpDatabase, h));
    Ok0(OnHandle(dlp::kResetSyncFlags, h));
    Close(h);
    const pdbtest::Parsed file = FileOf("MemoDB.pdb");
    // Stops the test on a wrong count, because the entries are indexed below.
    ASSERT_EQ(file.entries.size(), 2u);
    EXPECT_EQ(file.entries[0].uniqueId, secret);
    // The file holds flags and category in one byte: secret in category 0 gives 0x10, and the kept
    // record, with no flag left, is just its category 3.
    EXPECT_EQ(file.entries[0].attributes, 0x10u);
    EXPECT_EQ(file.entries[1].uniqueId, keep);
    EXPECT_EQ(file.entries[1].attributes, 0x03u) << "dirty cleared, category kept";
    EXPECT_NE(file.backup, 0u) << "the sync time is the database's backup date";
}

TEST_F(RecordsTest, RecordIdListPagesFromStart) {
    const uint8_t h = Create("MemoDB");
    std::vector<uint32_t> ids;  // newest first, as they stand
    // Inserting at the front mirrors what the handheld does with new records, so both lists run
    // newest first.
    for (int k = 0; k < 5; ++k) ids.insert(ids.begin(), Write(h, 0, "r"));
    // Start 1 and count 3 of the five ids select indexes 1, 2 and 3.
    dlp::ReadRecordIDListRequest r{h, 0, 1, 3};
    EXPECT_EQ(Ok<dlp::RecordIdList>(dlp::ToRequest(r)).ids,
              std::vector<uint32_t>(ids.begin() + 1, ids.begin() + 4));
    // A start equal to the number of records gives an empty list and no error, whereas a read by
    // that index ends with not found.
    r.start = 5;
    EXPECT_TRUE(Ok<dlp::RecordIdList>(dlp::ToRequest(r)).ids.empty());
}

TEST_F(RecordsTest, RefusedWritesChangeNothing) {
    const uint8_t h = Create("MemoDB");
    const uint32_t id = Write(h, 0, "kept");
    // Each request breaks one rule and is otherwise well formed. The id 0x1000000 is the first
    // value that needs a 25th bit, and h + 1 is a handle not given out, as one database is open.
    // Three of the cases name the existing record, so a write that slipped through would show in
    // its data.
    struct Case {
        const char* what;
        dlp::WriteRecordRequest request;
        uint16_t error;
    } cases[] = {
        {"no data flag", {h, 0, id, 0, 0, Text("x")}, dlp::kErrParameter},
        {"category 16", {h, dlp::kWriteDataIncluded, id, 0, 16, Text("x")}, dlp::kErrParameter},
        {"id past 24 bits",
         {h, dlp::kWriteDataIncluded, 0x1000000, 0, 0, Text("x")},
         dlp::kErrParameter},
        {"past the largest record",
         {h, dlp::kWriteDataIncluded, id, 0, 0, dlp::Bytes(0xFFE2)},
         dlp::kErrLimitExceeded},
        {"not open",
         {uint8_t(h + 1), dlp::kWriteDataIncluded, 0, 0, 0, Text("x")},
         dlp::kErrParameter},
    };
    for (const Case& c : cases) EXPECT_EQ(Error(dlp::ToRequest(c.request)), c.error) << c.what;
    EXPECT_EQ(Ok<dlp::Record>(ReadById(h, id)).data, Text("kept"));
    // The other two cases could have added a record, which the count would show.
    EXPECT_EQ(Ok<dlp::OpenDBInfo>(OnHandle(dlp::kReadOpenDBInfo, h)).recordCount, 1);
    Close(h);
    // Opened for reading alone, the database refuses a write that would be valid otherwise, and a
    // deletion and a clean-up with the same error.
    const uint8_t ro = Open("MemoDB", dlp::kOpenRead);
    EXPECT_EQ(Error(dlp::ToRequest(
                  dlp::WriteRecordRequest{ro, dlp::kWriteDataIncluded, 0, 0, 0, Text("x")})),
              dlp::kErrReadOnly);
    EXPECT_EQ(Error(dlp::ToRequest(dlp::DeleteRecordRequest{ro, dlp::kDeleteAll, 0})),
              dlp::kErrReadOnly);
    EXPECT_EQ(Error(OnHandle(dlp::kCleanUpDatabase, ro)), dlp::kErrReadOnly);
}

}  // namespace
}  // namespace brisvel::handheld::test
