// The sync library over DLP against a simulated handheld in a temporary folder, in process: the
// database query, and the record adapter's reads and their position and end-of-file rules, its
// writes and the attribute byte, removals, blocks, sizes, dates, errors, and the close on release.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "brisvel/Date.h"
#include "brisvel/Error.h"
#include "dlp/Dlp.h"
#include "handheld/HandheldDatabase.h"
#include "handheld/SimulatedHandheld.h"
#include "pdsync/DlpLibrary.h"
#include "support/PdbTestFiles.h"
#include "support/TempDir.h"

namespace brisvel::pdsync {
namespace {

using pdbtest::ToBytes;

// A record as a read gives it.
struct Read {
    Bytes data;
    // -7 marks an output that a read did not write: no record in these tests has such a position,
    // id, category or attribute byte.
    int32_t position = -7, id = -7, category = -7, attributes = -7;
};

class DlpLibraryTest : public ::testing::Test {
  protected:
    // The order matters: the folder must be prepared before the simulated handheld is set up on
    // it, the library takes the handheld by reference, and the query comes from the library.
    DlpLibraryTest() {
        handheld::SimulatedHandheld::Prepare(dir_.Path(), "Tess", 7);
        device_ = std::make_unique<handheld::SimulatedHandheld>(dir_.Path());
        library_ = std::make_unique<DlpLibrary>(*device_, SyncStart{}, nullptr);
        query_ = library_->NewDatabaseQuery();
    }

    // Tasks: id 0x10 "one" (category 1, clean), 0x11 "two" (category 2, dirty), 0x12 "three"
    // (category 2, deleted), 0x13 "four" (category 3, clean).
    void SeedTasks() {
        // The file is written behind the running handheld's back, so it must be in place before
        // the database is opened and no adapter may hold it open. Calling this again replaces
        // whatever an earlier case left.
        pdbtest::Layout layout;
        layout.name = "Tasks";
        layout.created = 0xB0000000;
        layout.modified = 0xB0000100;
        // The attribute byte holds the flags in its high bits and the category in its low four:
        // 0x40 | 0x02 is 0x42, dirty in category 2, and 0x80 | 0x02 is 0x82, deleted in category
        // 2.
        layout.records = {{ToBytes("one"), 0x01, 0x10},
                          {ToBytes("two"), 0x40 | 0x02, 0x11},
                          {ToBytes("three"), 0x80 | 0x02, 0x12},
                          {ToBytes("four"), 0x03, 0x13}};
        const Bytes file = pdbtest::Build(layout);
        test::TempDir::WriteFile(dir_ / "Tasks.pdb", std::string(file.begin(), file.end()));
    }
    PDRecordAdapterPtr Open(const std::string& name = "Tasks") {
        return query_->OpenRecordDatabase(name, kRecordAdapterClass, 208);
    }
    PDRecordAdapterPtr Create(const std::string& name) {
        return query_->CreateRecordDatabase(name, kRecordAdapterClass, "test", "DATA", 208, 0, 1,
                                            0);
    }
    // The handheld's database as its file holds it (after the adapter was released).
    handheld::HandheldDatabase Saved(const std::string& name) {
        handheld::HandheldDatabase db;
        std::string error;
        // A failed load is reported with the loader's reason, and the caller goes on with the
        // database as it then stands.
        EXPECT_TRUE(handheld::LoadHandheldDatabase(dir_ / (name + ".pdb"), db, error)) << error;
        return db;
    }

    // Members are destroyed in reverse order, so the query and the library go before the handheld
    // they work on, and the folder goes last.
    test::TempDir dir_;
    std::unique_ptr<handheld::SimulatedHandheld> device_;
    std::unique_ptr<DlpLibrary> library_;
    std::shared_ptr<PDDatabaseQuery> query_;
};

Read Next(PDRecordAdapter& a, int32_t position = -7) {
    Read r;
    // The position given here is just what the output variable holds before the call. It does not
    // choose the record; the adapter's own index does.
    r.position = position;
    r.data = a.ReadNext(r.position, r.id, r.category, r.attributes);
    return r;
}
Read ByIndex(PDRecordAdapter& a, int32_t position) {
    Read r;
    // Here the position is input and output: it goes in as the record's index from zero and comes
    // back as the index after it, so 2 gives the third record and returns 3.
    r.position = position;
    r.data = a.ReadByIndex(r.position, r.id, r.category, r.attributes);
    return r;
}
Read ById(PDRecordAdapter& a, int32_t id) {
    Read r;
    // The id is copied from the request, so unlike in the other helpers it says nothing about
    // whether a record was found.
    r.id = id;
    r.data = a.ReadById(r.position, id, r.category, r.attributes);
    return r;
}
Read NextModified(PDRecordAdapter& a) {
    Read r;
    r.data = a.ReadNextModified(r.position, r.id, r.category, r.attributes);
    return r;
}

// The error of a call that must fail: its number and description.
template <typename F>
Error ErrorOf(F&& call) {
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    // The error returned after this has number 0 and no text, so the caller's own checks fail too
    // and the test carries on.
    ADD_FAILURE() << "no error";
    return Error(0, "", "");
}

void ExpectUntouched(const Read& r) {
    // Position and id are left to the callers, because some reads take one of them as input and it
    // then holds the requested value instead of -7.
    EXPECT_TRUE(r.data.empty());
    EXPECT_EQ(r.category, -7);
    EXPECT_EQ(r.attributes, -7);
}

// ---- the database query ---------------------------------------------------------------------

TEST_F(DlpLibraryTest, OpenCreateAndDeleteAndTheirErrorsNameTheDatabase) {
    SeedTasks();
    // The adapter is a temporary and is released at the end of this statement, which closes the
    // database again; left open, it would block the removal at the end of the test.
    EXPECT_EQ(Open()->RecordCount(), 4);

    // The calls are stored and run one by one in the loop below. Each must fail without changing
    // anything, so their order does not matter.
    const struct {
        const char* what;
        std::function<void()> call;
        int32_t number;
        const char* text;
    } failures[] = {
        {"open of a missing database", [&] { Open("Nope"); }, kErrBase + dlp::kErrNotFound,
         "'Nope'"},
        {"create of an existing one", [&] { Create("Tasks"); }, kErrBase + dlp::kErrAlreadyExists,
         "'Tasks'"},
        {"delete of a missing one", [&] { query_->RemoveDatabase("Nope"); },
         kErrBase + dlp::kErrNotFound, "'Nope'"},
        {"another adapter class",
         [&] { query_->OpenRecordDatabase("Tasks", "Other.Adapter", 208); }, errCantCreate,
         "Other.Adapter"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        const Error e = ErrorOf(f.call);
        EXPECT_EQ(e.Number(), f.number);
        EXPECT_NE(e.Description().find(f.text), std::string::npos) << e.Description();
    }
    {
        // The adapter lives until the end of this block. While it does, the removal is refused;
        // the same removal succeeds right after the block.
        const PDRecordAdapterPtr open = Open();
        const Error e = ErrorOf([&] { query_->RemoveDatabase("Tasks"); });
        EXPECT_EQ(e.Number(), kErrBase + dlp::kErrDatabaseOpen);
    }
    query_->RemoveDatabase("Tasks");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Tasks.pdb"));
    EXPECT_EQ(ErrorOf([&] { Open(); }).Number(), kErrBase + dlp::kErrNotFound);
}

TEST_F(DlpLibraryTest, ReleasingTheAdapterClosesTheDatabaseAndWritesItsFile) {
    {
        const PDRecordAdapterPtr db = Create("Notes");
        // An id of 0 asks for a new record, and Write puts the id the handheld chose into the
        // variable.
        int32_t id = 0;
        db->Write(id, 4, 0, ToBytes("kept"));
        // Until the adapter is released the new database has no file in the folder, so nothing may
        // look for it there earlier.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "Notes.pdb"));
        // Open twice at once is refused while the first adapter lives.
        EXPECT_EQ(ErrorOf([&] { Open("Notes"); }).Number(), kErrBase + dlp::kErrDatabaseOpen);
    }
    const handheld::HandheldDatabase saved = Saved("Notes");
    EXPECT_EQ(saved.header.creator, "test");
    EXPECT_EQ(saved.header.type, "DATA");
    ASSERT_EQ(saved.records.size(), 1u);
    EXPECT_EQ(saved.records[0].data, ToBytes("kept"));
    EXPECT_EQ(saved.records[0].category, 4);
    EXPECT_EQ(Open("Notes")->RecordCount(), 1);
}

// ---- reads and the position ------------------------------------------------------------------

TEST_F(DlpLibraryTest, ReadNextWalksTheRecordsAndStopsAtTheEndLeavingTheOutputs) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    EXPECT_EQ(db->IterationIndex(), 0);
    const struct {
        const char* data;
        int32_t id, category, attributes;
    } expected[] = {
        {"one", 0x10, 1, 0x01},
        {"two", 0x11, 2, 0x42},
        {"three", 0x12, 2, 0x82},
        {"four", 0x13, 3, 0x03},
    };
    int32_t number = 0;
    // The walk goes through all records in file order, the deleted one included. The attributes
    // come back with the category in the low bits, so record 0x11 gives 0x42 along with category
    // 2.
    for (const auto& e : expected) {
        const Read r = Next(*db);
        ++number;
        EXPECT_EQ(r.data, ToBytes(e.data));
        // The position after a read is the index of the record that would come next: 1 after the
        // first record, 4 after the last.
        EXPECT_EQ(r.position, number);
        EXPECT_EQ(db->IterationIndex(), number);
        EXPECT_EQ(r.id, e.id);
        EXPECT_EQ(r.category, e.category);
        EXPECT_EQ(r.attributes, e.attributes) << e.data;
        // Holds for the last record too. The flag is set by the read that finds nothing more, so a
        // loop has to test it after each read and before using the data.
        EXPECT_FALSE(db->EOF_());
    }
    // The 99 shows that a read past the end leaves even the position variable alone.
    const Read end = Next(*db, 99);
    EXPECT_TRUE(db->EOF_());
    ExpectUntouched(end);
    EXPECT_EQ(end.position, 99);
    EXPECT_EQ(end.id, -7);
    EXPECT_EQ(db->IterationIndex(), 4);

    // Setting the index clears the flag and the walk goes on from there.
    db->IterationIndex(2);
    EXPECT_FALSE(db->EOF_());
    EXPECT_EQ(Next(*db).data, ToBytes("three"));
    db->IterationIndex(0);
    EXPECT_EQ(Next(*db).data, ToBytes("one"));
}

TEST_F(DlpLibraryTest, ReadsByPositionAndByIdSetThePositionAndAMissOnlyTheFlag) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    const Read third = ByIndex(*db, 2);
    EXPECT_EQ(third.data, ToBytes("three"));
    EXPECT_EQ(third.position, 3);
    EXPECT_EQ(third.id, 0x12);
    EXPECT_EQ(db->IterationIndex(), 3);
    // ReadNext goes on after the record read by position.
    EXPECT_EQ(Next(*db).data, ToBytes("four"));

    // The records are at 0 to 3, so 4 is the first position past the end. -1 lies below the range
    // and 70000 is more than 16 bits can hold; both must count as a miss and not raise an error.
    for (int32_t position : {4, 500, -1, 70000}) {
        const Read miss = ByIndex(*db, position);
        EXPECT_TRUE(db->EOF_()) << position;
        ExpectUntouched(miss);
        EXPECT_EQ(miss.position, position);
        EXPECT_EQ(miss.id, -7);
    }
    const Read byId = ById(*db, 0x11);
    EXPECT_FALSE(db->EOF_());  // a read that finds its record clears the flag
    EXPECT_EQ(byId.data, ToBytes("two"));
    EXPECT_EQ(byId.position, 2);
    EXPECT_EQ(byId.category, 2);
    EXPECT_EQ(byId.attributes, 0x42);
    EXPECT_EQ(db->IterationIndex(), 2);

    const Read missingId = ById(*db, 0x99);
    EXPECT_TRUE(db->EOF_());
    ExpectUntouched(missingId);
    // The position keeps its marker, as a miss by id has no position to report.
    EXPECT_EQ(missingId.position, -7);
}

TEST_F(DlpLibraryTest, NextModifiedGivesTheChangedRecordsAndStartsOverAtIndexZero) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    auto modified = [&] {
        std::vector<int32_t> ids;
        // The limit turns a walk that never reaches its end into a failure instead of a hang. Four
        // records can give four results at most, so ten turns are plenty.
        for (int guard = 0; guard < 10; ++guard) {
            const Read r = NextModified(*db);
            if (db->EOF_()) {
                ExpectUntouched(r);
                return ids;
            }
            ids.push_back(r.id);
        }
        ADD_FAILURE() << "no end to the modified records";
        return ids;
    };
    // The dirty record and the deleted one count as modified; 0x10 and 0x13 carry neither flag and
    // are skipped.
    EXPECT_EQ(modified(), (std::vector<int32_t>{0x11, 0x12}));
    // This walk is still at its end, so calling again does not start over; setting the index to 0
    // does.
    EXPECT_EQ(modified(), (std::vector<int32_t>{}));
    db->IterationIndex(0);
    EXPECT_FALSE(db->EOF_());
    EXPECT_EQ(modified(), (std::vector<int32_t>{0x11, 0x12}));

    // Clears the dirty flag of 0x11. Record 0x12 is reported for its deleted flag, which stays.
    db->ResetModifyFlags();
    db->IterationIndex(0);
    EXPECT_EQ(modified(), (std::vector<int32_t>{0x12}));  // deleted stays modified
}

// ---- writes and the attribute byte ------------------------------------------------------------

TEST_F(DlpLibraryTest, WritesGetHandheldIdsAndKeepCategoryAndFlags) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    // Category and attributes given -> the category and the flags the handheld keeps.
    const struct {
        // The first two numbers go into Write; category_ and flags are what must be read back.
        int32_t category, attributes;
        int category_;
        uint8_t flags;
    } cases[] = {
        {3, 0x40, 3, 0x40},      // the category apart, flags in the byte
        {0, 0x40 | 5, 5, 0x40},  // category 0: the byte's low bits are the category
        {2, 0x10 | 7, 2, 0x10},  // a category given wins over the byte's low bits
        {0, 0, 0, 0},            // Unfiled
        {15, 0x80 | 0x40, 15, 0xC0},
        {0, 0x80 | 0x08, 0, 0x88},  // deleted with 0x08: archived, as in a PDB file
    };
    std::vector<int32_t> ids;
    for (const auto& c : cases) {
        int32_t id = 0;
        db->Write(id, c.category, c.attributes, ToBytes("new"));
        // Each turn starts with id 0, so each write must make a new record and report its id.
        EXPECT_NE(id, 0);
        const Read back = ById(*db, id);
        EXPECT_EQ(back.category, c.category_) << c.category << "/" << c.attributes;
        // The byte read back joins both parts again. For category 2 with 0x10 | 7, the 7 is
        // dropped and the result is 0x10 | 2 = 0x12.
        EXPECT_EQ(back.attributes, c.flags | c.category_) << c.category << "/" << c.attributes;
        ids.push_back(id);
    }
    // A set drops duplicates, so equal sizes mean that no id was given out twice.
    EXPECT_EQ(std::set<int32_t>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(db->RecordCount(), 4 + 6);

    // An id the handheld has: that record is rewritten in place.
    int32_t id = 0x13;
    // Category 0 with 0x40 | 6 follows the same rule as for a new record: the low bits give
    // category 6, and the byte reads back as 0x46.
    db->Write(id, 0, 0x40 | 6, ToBytes("FOUR"));
    EXPECT_EQ(id, 0x13);
    EXPECT_EQ(db->RecordCount(), 10);
    const Read back = ById(*db, 0x13);
    EXPECT_EQ(back.data, ToBytes("FOUR"));
    EXPECT_EQ(back.attributes, 0x46);
}

TEST_F(DlpLibraryTest, WritesOutsideTheRangesRaiseAndWriteNothing) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    // The two arguments fail with different numbers: attributes that do not fit a byte are an
    // overflow, a category outside 0 to 15 is an invalid call.
    const struct {
        const char* what;
        int32_t category, attributes;
        int32_t number;
    } cases[] = {
        {"attributes above a byte", 0, 256, errOverflow},
        {"negative attributes", 0, -1, errOverflow},
        {"a category above 15", 16, 0, errInvalidCall},
        {"a negative category", -1, 0, errInvalidCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t id = 0;
        const Error e = ErrorOf([&] { db->Write(id, c.category, c.attributes, ToBytes("x")); });
        EXPECT_EQ(e.Number(), c.number);
        // The id stays 0, so a caller cannot take the refused write for a stored record.
        EXPECT_EQ(id, 0);
    }
    EXPECT_EQ(db->RecordCount(), 4);
}

TEST_F(DlpLibraryTest, AConfiguredInputBufferSizeRefusesLargerRecords) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    EXPECT_EQ(db->InputBufferSize(), 0);
    // The limit is inclusive: the four bytes of "four" are accepted and the five of "fives" are
    // refused.
    db->InputBufferSize(4);
    int32_t id = 0;
    db->Write(id, 0, 0, ToBytes("four"));
    const int32_t written = id;
    // Without this reset the next write would carry the id of the record just made and ask to
    // rewrite it.
    id = 0;
    const Error e = ErrorOf([&] { db->Write(id, 0, 0, ToBytes("fives")); });
    EXPECT_EQ(e.Number(), errInvalidCall);
    EXPECT_NE(e.Description().find("'Tasks'"), std::string::npos) << e.Description();
    EXPECT_NE(e.Description().find("5 bytes"), std::string::npos) << e.Description();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(db->RecordCount(), 5);
    // 0 is no size at all.
    db->InputBufferSize(0);
    // The id is still 0 after the refusal, so this makes a new record, far larger than the earlier
    // limit of 4.
    db->Write(id, 0, 0, Bytes(3000, 'x'));
    EXPECT_NE(id, written);
    EXPECT_EQ(db->RecordCount(), 6);
    // The handheld's own limit is the handheld's error.
    id = 0;
    // With no size configured the adapter lets the 65520 bytes through. The refusal then comes as
    // a DLP error added to kErrBase, not as errInvalidCall like the adapter's own check.
    const Error tooLarge = ErrorOf([&] { db->Write(id, 0, 0, Bytes(0xFFF0, 'x')); });
    EXPECT_EQ(tooLarge.Number(), kErrBase + dlp::kErrLimitExceeded);
    EXPECT_NE(tooLarge.Description().find("'Tasks'"), std::string::npos);
}

// A walk that adds or removes records as it goes meets every other record once: the handheld
// puts a new record where it likes (at the front) and closes the gap of a removed one.
TEST_F(DlpLibraryTest, AWalkThatAddsAndRemovesRecordsMeetsEachRecordOnce) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    std::vector<std::string> met;
    for (int guard = 0; guard < 20; ++guard) {
        const Read r = Next(*db);
        // The check comes before the data is used, as the read that hits the end returns an empty
        // record that must not be listed.
        if (db->EOF_()) break;
        met.emplace_back(r.data.begin(), r.data.end());
        // After "two" the index is 2. The record added at the front moves "two" to position 2, so
        // the index must become 3 or "two" would come again. Removing "three" closes its gap, so
        // the index must go back by one or "four" would be skipped.
        if (r.id == 0x11 || r.id == 0x13) {
            int32_t id = 0;
            db->Write(id, 0, 0, ToBytes("added"));
        }
        if (r.id == 0x12) db->Remove(r.id);
    }
    EXPECT_EQ(met, (std::vector<std::string>{"one", "two", "three", "four"}));
    // Four records, two added and one removed. The added ones are never met, as they lie before
    // the walk's index.
    EXPECT_EQ(db->RecordCount(), 5);
}

// ---- removals ---------------------------------------------------------------------------------

TEST_F(DlpLibraryTest, RemoveAndRemoveSets) {
    // Kind 0 removes by category, with 255 standing for all of them; kind 1 removes the deleted
    // records. Category 2 holds 0x11 and 0x12, so 0x10 and 0x13 are left.
    const struct {
        const char* what;
        int32_t kind, category;
        std::vector<uint32_t> left;
    } cases[] = {
        {"every record", 0, 255, {}},
        {"one category", 0, 2, {0x10, 0x13}},
        {"the deleted ones", 1, 255, {0x10, 0x11, 0x13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the full set again, because the one before has removed records from the
        // same file.
        SeedTasks();
        {
            const PDRecordAdapterPtr db = Open();
            db->RemoveSet(c.kind, c.category);
            EXPECT_EQ(db->RecordCount(), static_cast<int32_t>(c.left.size()));
        }
        // The adapter is released by now, so the file shows the result and not just the adapter's
        // count.
        std::vector<uint32_t> left;
        for (const auto& r : Saved("Tasks").records) left.push_back(r.id);
        EXPECT_EQ(left, c.left);
    }

    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    db->Remove(0x11);
    EXPECT_EQ(db->RecordCount(), 3);
    ById(*db, 0x11);
    EXPECT_TRUE(db->EOF_());
    const Error e = ErrorOf([&] { db->Remove(0x11); });
    EXPECT_EQ(e.Number(), kErrBase + dlp::kErrNotFound);
    EXPECT_NE(e.Description().find("'Tasks'"), std::string::npos) << e.Description();
    // A category that is none, or another kind, removes nothing.
    EXPECT_EQ(ErrorOf([&] { db->RemoveSet(0, 16); }).Number(), errInvalidCall);
    // -1 cut to a byte would be 255, the value for all categories, so the range has to be checked
    // before the number is narrowed; otherwise this call would empty the database.
    EXPECT_EQ(ErrorOf([&] { db->RemoveSet(0, -1); }).Number(), errInvalidCall);
    EXPECT_EQ(ErrorOf([&] { db->RemoveSet(2, 255); }).Number(), errInvalidCall);
    EXPECT_EQ(db->RecordCount(), 3);
}

// ---- blocks, information ------------------------------------------------------------------------

TEST_F(DlpLibraryTest, BlocksAreWrittenAndReadAndAMissingOneRaises) {
    SeedTasks();
    {
        const PDRecordAdapterPtr db = Open();
        // Both blocks are read through pointers to members, so the same checks run for each. A
        // block that was never written is an error, not an empty result.
        for (auto read : {&PDRecordAdapter::ReadAppInfo, &PDRecordAdapter::ReadSortInfo}) {
            const Error e = ErrorOf([&] { ((*db).*read)(); });
            EXPECT_EQ(e.Number(), kErrBase + dlp::kErrNotFound);
            EXPECT_NE(e.Description().find("'Tasks'"), std::string::npos) << e.Description();
        }
        db->WriteAppInfo(ToBytes("app block"));
        db->WriteSortInfo(ToBytes("sort"));
        EXPECT_EQ(db->ReadAppInfo(), ToBytes("app block"));
        EXPECT_EQ(db->ReadSortInfo(), ToBytes("sort"));
    }
    const handheld::HandheldDatabase saved = Saved("Tasks");
    EXPECT_EQ(saved.appInfo, ToBytes("app block"));
    EXPECT_EQ(saved.sortInfo, ToBytes("sort"));
}

TEST_F(DlpLibraryTest, DatabaseInformationGivesTheDatesAndTheLargestRecord) {
    SeedTasks();
    const PDRecordAdapterPtr db = Open();
    const std::shared_ptr<PDDatabaseInfo> info = db->DatabaseInfo();
    ASSERT_TRUE(info);
    // To the second: the header's seconds since 1904.
    auto palm = [](uint32_t seconds) { return Date::kPalmEpoch + seconds / 86400.0; };
    // The dates are floating-point days, so they are compared within half a second and not for
    // equality.
    EXPECT_NEAR(info->CreationDate().Value(), palm(0xB0000000), 0.5 / 86400);
    EXPECT_NEAR(info->ModificationDate().Value(), palm(0xB0000100), 0.5 / 86400);
    // The size is that of the largest record, not of the database, and the deleted record counts:
    // "three" has five bytes, "four" has four.
    EXPECT_EQ(info->Size(), 5);  // "three"
    int32_t id = 0;
    db->Write(id, 0, 0, Bytes(300, 'x'));
    // The information is fetched anew, since the object taken before the write is not expected to
    // follow it.
    EXPECT_EQ(db->DatabaseInfo()->Size(), 300);

    // An empty database tells no largest record: the largest a record can be.
    const PDRecordAdapterPtr empty = Create("Empty");
    // 0xFFFF stands for an unknown size here, so a caller that sizes a buffer by it gets one that
    // is large enough.
    EXPECT_EQ(empty->DatabaseInfo()->Size(), 0xFFFF);
    EXPECT_EQ(empty->RecordCount(), 0);
}

}  // namespace
}  // namespace brisvel::pdsync
