// PDBDatabasePC over real files: the byte layout of saves, the unique-id rules, block places,
// lazy reads, iteration, Update, Remove and the flags, and what a save refuses.
#include "pdb/PDBDatabasePC.h"

#include <gtest/gtest.h>

#include "PdbDatabaseFixture.h"
#include "brisvel/Error.h"

namespace brisvel::pdbtest {
namespace {

namespace fs = std::filesystem;

// The header the engine writes for a new database named `name` saved today; its next record list
// id is always 0.
Bytes NewHeader(const std::string& name, uint32_t count, uint32_t seed, uint32_t appInfo = 0,
                uint32_t sortInfo = 0) {
    // Zeroed from the start, so fields not put below, such as the 4 bytes at 72 for the next
    // record list id, are expected as 0 and a short name gets its terminator. The length of the
    // name is not checked: one past 34 bytes would be partly overwritten by the fields that
    // follow.
    Bytes b(78, 0);
    for (size_t i = 0; i < name.size(); ++i) b[i] = static_cast<uint8_t>(name[i]);
    PutBig(b, 34, 1, 2);
    PutBig(b, 36, kTodayPalm, 4);
    PutBig(b, 40, kTodayPalm, 4);
    PutBig(b, 52, appInfo, 4);
    PutBig(b, 56, sortInfo, 4);
    PutBig(b, 60, 0x44415441, 4);  // DATA
    PutBig(b, 64, 0x74657374, 4);  // test
    PutBig(b, 68, seed, 4);
    PutBig(b, 76, count, 2);
    return b;
}

// With no records the file is the 78 header bytes plus 2 zero filler bytes, 80 in all. The last
// check shows that the save leaves no ".saving" file beside the finished one.
TEST_F(DatabaseTest, EmptyNewDatabaseIsTheHeaderAndTheFiller) {
    auto db = Db("Empty");
    ASSERT_TRUE(db->CreateDatabase());
    db->CloseDatabase();
    Bytes expected = NewHeader("Empty", 0, 0);
    expected.resize(80, 0);
    EXPECT_EQ(Get("Empty"), expected);
    EXPECT_FALSE(fs::exists(dir / "Empty.pdb.saving"));
}

TEST_F(DatabaseTest, OneRecordFileHasItsDataAfterTheFiller) {
    auto db = Db("One");
    db->CreateDatabase();
    EXPECT_EQ(Add(*db, {0xA1, 0xA2, 0xA3}), 1);
    db->CloseDatabase();

    // Count and seed are both 1, since the one record took the first id of a new database.
    Bytes expected = NewHeader("One", 1, 1);
    // 78 header bytes, one 8-byte entry and 2 filler bytes put the data at 88, and its 3 bytes end
    // the file at 91. Byte 82, the entry's attributes, stays 0.
    expected.resize(91, 0);
    PutBig(expected, 78, 88, 4);  // entry: offset 78 + 8 + 2
    PutBig(expected, 83, 1, 3);   // unique id
    expected[88] = 0xA1, expected[89] = 0xA2, expected[90] = 0xA3;
    EXPECT_EQ(Get("One"), expected);
}

// The file starts with ids 5 and 0, where 0 means that the record has none yet. For Windows and
// PocketPC the save keeps 5, gives the other record 6, one past the highest, and stores 6 as the
// seed. For HotSync both ids and the seed are written as 0.
TEST_F(DatabaseTest, UniqueIdsFollowTheTarget) {
    struct Case {
        eDatabaseForType target;
        uint32_t first, second, seed;
    };
    for (const Case& c :
         {Case{dftPalmHotSync, 0, 0, 0}, Case{dftWindows, 5, 6, 6}, Case{dftPocketPC, 5, 6, 6}}) {
        SCOPED_TRACE(c.target);
        Put("Ids", Build(Layout{.name = "Ids", .records = {{{1}, 0, 5}, {{2}, 0, 0}}}));
        auto db = Db("Ids", c.target);
        ASSERT_TRUE(db->OpenDatabase());
        // Index 1 replaces the first record under its own id instead of appending, which is why
        // the count below is still 2.
        Add(*db, {3}, 5, 0, 1);  // a change, so that the close saves
        db->CloseDatabase();
        const Parsed p = Parse(Get("Ids"));
        ASSERT_EQ(p.count, 2u);
        EXPECT_EQ(p.entries[0].uniqueId, c.first);
        EXPECT_EQ(p.entries[1].uniqueId, c.second);
        EXPECT_EQ(p.seed, c.seed);
        EXPECT_EQ(p.nextRecordListId, 0u);
    }
}

// The blocks begin after 78 + 8 + 2 = 88 bytes. Each 100-byte block takes up 512, so the sort
// block lands at 600 and the record at 1112. The zero padding comes back as part of the block when
// it is read, so the length of 100 does not survive the save.
TEST_F(DatabaseTest, PalmTargetsPlaceBlocksInFiveHundredTwelveBytes) {
    const Bytes block(100, 0x5A);
    for (eDatabaseForType target : {dftPalmHotSync, dftPalmVFS}) {
        SCOPED_TRACE(target);
        auto db = Db("Palm", target);
        db->CreateDatabase();
        PDBByteStream s = Stream(block);
        db->WriteAppInfoBlock(s);
        db->WriteSortInfoBlock(s);
        Add(*db, {9, 9});
        db->CloseDatabase();
        const Parsed p = Parse(Get("Palm"));
        EXPECT_EQ(p.appInfoOffset, 88u);
        EXPECT_EQ(p.sortInfoOffset, 88u + 512);
        EXPECT_EQ(p.entries[0].offset, 88u + 1024);

        auto again = Db("Palm", target);
        ASSERT_TRUE(again->OpenDatabase());
        Bytes expected = block;
        expected.resize(512, 0);
        EXPECT_EQ(AppInfo(*again), expected);
        EXPECT_EQ(SortInfo(*again), expected);
    }
}

TEST_F(DatabaseTest, WindowsTargetKeepsExactBlockSizesAcrossSaves) {
    const Bytes block(100, 0x5A);
    auto db = Db("Exact");
    db->CreateDatabase();
    PDBByteStream s = Stream(block);
    db->WriteAppInfoBlock(s);
    Add(*db, {1});
    db->CloseDatabase();
    // Several rounds, because a save that padded the block or counted filler into it would let it
    // grow a little each time. Each round also appends a record, which forces the save and brings
    // the count to 1 + 3 = 4.
    for (int round = 0; round < 3; ++round) {
        auto again = Db("Exact");
        ASSERT_TRUE(again->OpenDatabase());
        EXPECT_EQ(AppInfo(*again), block);
        Add(*again, {static_cast<uint8_t>(round)});
        again->CloseDatabase();
    }
    auto last = Db("Exact");
    ASSERT_TRUE(last->OpenDatabase());
    EXPECT_EQ(AppInfo(*last), block);
    EXPECT_EQ(last->RecordCount(), 4);
}

// The format stores offsets but no sizes, so a block or record ends where the next one begins, and
// the last one at the end of the file. Lengths of 7, 3, 3 and 1 come out right only if the reader
// does not assume the 2 filler bytes.
TEST_F(DatabaseTest, FileWithoutFillerReadsExactSizes) {
    Layout layout{.appInfo = Bytes(7, 0xAA),
                  .sortInfo = Bytes(3, 0xBB),
                  .records = {{{1, 2, 3}, 0x40, 10}, {{4}, 0, 11}},
                  .filler = false};
    Put("NoFill", Build(layout));
    auto db = Db("NoFill");
    ASSERT_TRUE(db->OpenDatabase()) << db->LastOpenError();
    EXPECT_EQ(AppInfo(*db), layout.appInfo);
    EXPECT_EQ(SortInfo(*db), layout.sortInfo);
    const auto records = ReadAll(*db);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (ReadRecord{1, 10, 0x40, {1, 2, 3}}));
    EXPECT_EQ(records[1], (ReadRecord{2, 11, 0, {4}}));
}

// Positions count from 1, and 0 stands before the first record. Each ReadNext moves on by one and
// reports the slot it read; after the third the next call returns false and EOF_ holds until the
// position is set back.
TEST_F(DatabaseTest, IterationVisitsEverySlotThenStops) {
    Put("Three",
        Build(Layout{.name = "Three", .records = {{{1}, 0, 1}, {{2}, 0, 2}, {{3}, 0, 3}}}));
    auto db = Db("Three");
    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_TRUE(db->BOF());
    int32_t index = 0, id = 0;
    // Starts at a value that no record here has, so the check for 0 in the loop proves that
    // ReadNext fills it in.
    int16_t category = 7;
    eRecordAttribute a{};
    PDBByteStream s;
    for (int32_t expected = 1; expected <= 3; ++expected) {
        ASSERT_TRUE(db->ReadNext(index, id, category, a, s));
        EXPECT_EQ(index, expected);
        EXPECT_EQ(category, 0);
        EXPECT_EQ(s.ByteArray(), Bytes{static_cast<uint8_t>(expected)});
        if (expected == 2) {
            EXPECT_EQ(db->IterationIndex(), 2);
        }
    }
    EXPECT_FALSE(db->ReadNext(index, id, category, a, s));
    EXPECT_TRUE(db->EOF_());
    // Going back to 0 is enough to iterate again; the file needs no second open.
    db->IterationIndex(0);
    ASSERT_TRUE(db->ReadNext(index, id, category, a, s));
    EXPECT_EQ(index, 1);
}

TEST_F(DatabaseTest, RecordsAreReadOnlyWhenAskedForAndOneReadEach) {
    Put("Lazy",
        Build(
            Layout{.name = "Other",
                   .records = {{Bytes(50, 1), 0, 1}, {Bytes(60, 2), 0, 2}, {Bytes(70, 3), 0, 3}}}));
    auto db = Db("Lazy");
    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_EQ(log->reads.size(), 2u);  // the header and the record list
    int32_t id = 0;
    int16_t category = 0;
    eRecordAttribute a{};
    PDBByteStream s;
    // Going straight to the third record costs one read of exactly its 70 bytes; the 50 and 60
    // bytes of the records before it are not fetched.
    ASSERT_TRUE(db->ReadNextByIndex(3, id, category, a, s));
    ASSERT_EQ(log->reads.size(), 3u);
    EXPECT_EQ(log->reads.back().count, 70);
    EXPECT_EQ(s.ByteArray(), Bytes(70, 3));
    EXPECT_FALSE(log->outside);
    // Opening again while the file is open reads nothing.
    EXPECT_TRUE(db->OpenDatabase());
    EXPECT_EQ(log->reads.size(), 3u);
}

// The seed holds the last id handed out, not the next one: it starts at 0, the two records get 1
// and 2, and the file is saved with 2.
TEST_F(DatabaseTest, UpdateHandsOutIdsFromTheSeed) {
    auto db = Db("Seed");
    db->CreateDatabase();
    EXPECT_EQ(Add(*db, {1}), 1);
    EXPECT_EQ(Add(*db, {2}), 2);
    db->CloseDatabase();
    EXPECT_EQ(Parse(Get("Seed")).seed, 2u);
}

// The two writers advance the position by 2 and 3 bytes, so the length is 5, while the array
// behind the stream has 6. The record keeps all 6, and passing what was read through Update again
// must neither drop the spare byte nor add another.
TEST_F(DatabaseTest, WriterFilledStreamKeepsItsSpareByte) {
    auto db = Db("Spare");
    db->CreateDatabase();
    PDBByteStream s;
    int32_t at = 0;
    s.IntegerToByte(0x0102, at);
    s.Int24ToByte(0x030405, at);
    ASSERT_EQ(s.length(), 5);
    int32_t id = 0;
    int16_t category = 0;
    eRecordAttribute a{};
    db->Update(-1, id, category, a, s);
    PDBByteStream back;
    int32_t index = 0;
    ASSERT_TRUE(db->ReadNextById(index, id, category, a, back));
    EXPECT_EQ(back.ByteArray().size(), 6u);
    EXPECT_EQ(back.length(), 5);
    db->Update(index, id, category, a, back);
    ASSERT_TRUE(db->ReadNextById(index, id, category, a, back));
    EXPECT_EQ(back.ByteArray().size(), 6u);
}

TEST_F(DatabaseTest, RemovedRecordStaysVisibleUntilTheSave) {
    Put("Rm", Build(Layout{.name = "Rm", .records = {{{1}, 0, 3}, {{2}, 0, 7}, {{3}, 0, 9}}}));
    auto db = Db("Rm");
    ASSERT_TRUE(db->OpenDatabase());
    // A search that finds nothing changes no data, so there is nothing to save, but it does leave
    // the position at the end.
    db->Remove(12345);  // no record has it
    EXPECT_FALSE(db->IsModified());
    EXPECT_TRUE(db->EOF_());

    // The count drops at once, while slot 2 can still be found by its id, now marked eDelete and
    // without bytes. The save drops the slot, so after the next open the record with id 9 has
    // moved from index 3 to 2.
    db->Remove(7);
    EXPECT_EQ(db->RecordCount(), 2);
    int32_t index = 0;
    int16_t category = 0;
    eRecordAttribute a{};
    PDBByteStream s;
    ASSERT_TRUE(db->ReadNextById(index, 7, category, a, s));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(a, eDelete);
    EXPECT_TRUE(s.ByteArray().empty());
    db->CloseDatabase();
    EXPECT_EQ(db->RecordCount(), 2);

    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_FALSE(db->ReadNextById(index, 7, category, a, s));
    EXPECT_EQ(ReadAll(*db), (std::vector<ReadRecord>{{1, 3, 0, {1}}, {2, 9, 0, {3}}}));
}

TEST_F(DatabaseTest, UnchangedCloseLeavesTheFileByteForByte) {
    // The attributes, the filler value and the stray byte after the name are details that a
    // freshly written header and filler would not have. An identical file at the end therefore
    // shows that reading records and blocks does not count as a change.
    Layout layout{.name = "Odd\0junk",
                  .appInfo = Bytes(5, 1),
                  .records = {{{1, 2}, 0x41, 0x123456}},
                  .fillerValue = 0x0C08};
    Bytes original = Build(layout);
    original[10] = 'j';  // bytes after the terminator of the name
    Put("Odd", original);
    auto db = Db("Odd");
    ASSERT_TRUE(db->OpenDatabase());
    ReadAll(*db);
    AppInfo(*db);
    db->CloseDatabase();
    EXPECT_EQ(Get("Odd"), original);
}

TEST_F(DatabaseTest, WrittenBlockReadsBackWithoutTheFile) {
    Put("Blk", Build(Layout{.name = "Blk", .appInfo = Bytes(4, 1), .records = {{{1}, 0, 1}}}));
    auto db = Db("Blk");
    ASSERT_TRUE(db->OpenDatabase());
    // Counted after the open, so that the comparison at the end covers just the block: once
    // written, it is served from memory and the 4 old bytes in the file are not read.
    const size_t reads = log->reads.size();
    PDBByteStream s = Stream({9, 8, 7});
    db->WriteAppInfoBlock(s);
    EXPECT_EQ(AppInfo(*db), (Bytes{9, 8, 7}));
    EXPECT_EQ(log->reads.size(), reads);
}

TEST_F(DatabaseTest, SaveGoesToTheInternalName) {
    Put("Outer", Build(Layout{.name = "Inner", .records = {{{1}, 0, 1}}}));
    const Bytes outer = Get("Outer");
    auto db = Db("Outer");
    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_EQ(db->PDBDatabaseName(), "Inner");
    Add(*db, {2});
    db->CloseDatabase();
    EXPECT_EQ(Get("Outer"), outer);
    EXPECT_EQ(Parse(Get("Inner")).count, 2u);
}

// A name the header cannot hold whole (too long for its 31 characters and terminator, or with a
// character the code page lacks) keeps its own file through every open and save.
TEST_F(DatabaseTest, NameTheHeaderCannotHoldKeepsItsFile) {
    const std::string longName = "Notes of the third quarter, 2024 (draft)";
    struct Case {
        std::string name, header;
    };
    // Here the header holds just a cut or substituted form of the name: the first 31 of 40
    // characters, or "?" for the arrow. Following the header as for an ordinary internal name
    // would send the second save to another file, which the Exists check at the end of the loop
    // rules out.
    for (const Case& c :
         {Case{longName, longName.substr(0, 31)}, Case{"Plans \u2192 2025", "Plans ? 2025"}}) {
        SCOPED_TRACE(c.name);
        auto db = Db(c.name);
        db->CreateDatabase();
        Add(*db, {1});
        db->CloseDatabase();
        const Bytes saved = Get(c.name);
        EXPECT_EQ(std::string(saved.begin(), saved.begin() + 32),
                  c.header + std::string(32 - c.header.size(), '\0'));

        auto again = Db(c.name);
        ASSERT_TRUE(again->OpenDatabase()) << again->LastOpenError();
        EXPECT_EQ(again->PDBDatabaseName(), c.name);
        Add(*again, {2});
        again->CloseDatabase();
        EXPECT_EQ(Parse(Get(c.name)).count, 2u);
        EXPECT_FALSE(Exists(c.header));
    }

    // Earlier writers filled the whole field, without a terminator.
    Put("Long", Build(Layout{.name = longName.substr(0, 32), .records = {{{1}, 0, 1}}}));
    fs::rename(dir / "Long.pdb", dir / (longName + ".pdb"));
    auto db = Db(longName);
    // The header's 32 bytes, "Notes of the third quarter, 2024", run right up to the next field.
    // They must be read without a terminator and still be recognised as the beginning of the
    // 40-character file name.
    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_EQ(db->PDBDatabaseName(), longName);
    Add(*db, {2});
    db->CloseDatabase();
    EXPECT_EQ(Parse(Get(longName)).count, 2u);
    EXPECT_FALSE(Exists(longName.substr(0, 32)));
}

// Index 0 means that the id decides: a known id replaces its record, an unknown one is appended as
// given, and id 0 is appended with a new id. The four calls therefore leave three records.
TEST_F(DatabaseTest, UpdateByPositionZeroFindsOrAppends) {
    auto db = Db("Zero");
    db->CreateDatabase();
    Add(*db, {1}, 40);
    Add(*db, {2}, 40, 0, 0);  // the record with id 40
    EXPECT_EQ(db->RecordCount(), 1);
    Add(*db, {3}, 42, 0, 0);  // no record has 42: appended with it
    const int32_t fresh = Add(*db, {4}, 0, 0, 0);
    EXPECT_EQ(ReadAll(*db),
              (std::vector<ReadRecord>{{1, 40, 0, {2}}, {2, 42, 0, {3}}, {3, fresh, 0, {4}}}));
}

TEST_F(DatabaseTest, NewIdsFitTheFileWhenTheSeedFieldIsLarge) {
    // Palm writers put more into the seed field than the 24 bits of an id.
    Put("Memo",
        Build(Layout{.name = "Memo", .seed = 0x904C0000, .records = {{{1}, 0, 2}, {{2}, 0, 6}}}));
    auto db = Db("Memo");
    ASSERT_TRUE(db->OpenDatabase());
    // The highest id in the file is 6, so the new one is 7. Counting on from the seed would give
    // 0x904C0001, which does not fit the 3 bytes of an entry, and the save would be refused.
    EXPECT_EQ(Add(*db, {3}), 7);
    EXPECT_NO_THROW(db->CloseDatabase());
    EXPECT_EQ(Parse(Get("Memo")).entries[2].uniqueId, 7u);
}

// Both sizes exceed 32767, the most a signed 16-bit number holds; 40000 would turn into -25536
// there. The different byte patterns also reveal a block read from a wrong offset.
TEST_F(DatabaseTest, BlocksOfMoreThan32KiBKeepTheirSize) {
    Bytes app(40000), sort(33000);
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < sort.size(); ++i) sort[i] = static_cast<uint8_t>(i * 3);
    auto db = Db("Big");
    db->CreateDatabase();
    PDBByteStream a = Stream(app), s = Stream(sort);
    db->WriteAppInfoBlock(a);
    db->WriteSortInfoBlock(s);
    Add(*db, {1});
    db->CloseDatabase();
    auto again = Db("Big");
    ASSERT_TRUE(again->OpenDatabase()) << again->LastOpenError();
    EXPECT_EQ(AppInfo(*again), app);
    EXPECT_EQ(SortInfo(*again), sort);
}

TEST_F(DatabaseTest, SaveRefusesWhatAFileCannotHoldAndWritesNothing) {
    const Bytes original = Build(Layout{.name = "Refuse", .records = {{{1}, 0, 1}}});
    struct Case {
        const char* what;
        std::function<void(PDBDatabasePC&)> change;
    };
    // Each value is one past its field: 256 needs a ninth bit and 0x1000000 a twenty-fifth.
    const std::vector<Case> cases = {
        {"attributes above 255", [](PDBDatabasePC& db) { Add(db, {1}, 2, 256); }},
        {"id beyond 24 bits", [](PDBDatabasePC& db) { Add(db, {1}, 0x1000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("Refuse", original);
        auto db = Db("Refuse");
        ASSERT_TRUE(db->OpenDatabase());
        // Update takes the change without complaint, as it stands outside the try; the error has
        // to come from the close, before the file on disk is touched.
        c.change(*db);
        try {
            db->CloseDatabase();
            ADD_FAILURE() << "the save went through";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errOverflow);
        }
        EXPECT_EQ(Get("Refuse"), original);
        EXPECT_FALSE(fs::exists(dir / "Refuse.pdb.saving"));
    }
}

// The record that would pass what a file holds is refused when it is added, not at the save after
// all the work; what was added before it saves, and a removal makes room again.
TEST_F(DatabaseTest, UpdatePastTheRecordLimitIsRefusedAtOnce) {
    Put("Full", Build(Layout{.name = "Full", .records = {{{1}, 0, 1}}}));
    auto db = Db("Full");
    ASSERT_TRUE(db->OpenDatabase());
    // Runs 32766 times, which together with the record from the file makes exactly 32767.
    for (int i = 1; i < 32767; ++i) Add(*db, {2});
    try {
        Add(*db, {3});
        ADD_FAILURE() << "the 32768th record was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errOverflow);
        EXPECT_EQ(e.Description(), "32768 records: a file holds at most 32767");
    }
    EXPECT_EQ(db->RecordCount(), 32767);
    // The limit goes by the records still counted, so a removal makes room at once, without a save
    // in between: 32766, then 32767 again with the next Add.
    db->Remove(1);
    EXPECT_NO_THROW(Add(*db, {4}));
    EXPECT_NO_THROW(db->CloseDatabase());
    EXPECT_EQ(Parse(Get("Full")).entries.size(), 32767u);
}

TEST_F(DatabaseTest, UpdateNeedsATableAValidIndexAndBytes) {
    auto db = Db("Upd");
    auto expectSubscript = [](const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Number(), errSubscript);
        }
    };
    // Has to come before CreateDatabase, as it tests an Update on a database that has neither been
    // created nor opened.
    expectSubscript([&] { Add(*db, {1}); });
    db->CreateDatabase();
    // -1 appends and 0 looks up by id, so -2 is the first negative index without a meaning.
    expectSubscript([&] { Add(*db, {1}, 0, 0, -2); });
    expectSubscript([&] { Add(*db, {}); });
    // A stream that nothing was ever put into is refused just like the empty array above.
    PDBByteStream never;
    int32_t id = 0;
    int16_t category = 0;
    eRecordAttribute a{};
    expectSubscript([&] { db->Update(-1, id, category, a, never); });
}

// In the attribute byte 0x80 marks a deleted record, 0x40 a dirty one, and the low four bits hold
// the category. So 0x41 is dirty in category 1, and 0xC2 is deleted and dirty in category 2. A
// modified read returns records with either flag, which leaves out record 1.
TEST_F(DatabaseTest, FlagsDriveModifiedReadsAndTheirClearing) {
    Put("Flags",
        Build(Layout{.name = "Flags",
                     .records = {{{1}, 0x00, 1}, {{2}, 0x41, 2}, {{3}, 0x80, 3}, {{4}, 0xC2, 4}}}));
    auto db = Db("Flags");
    ASSERT_TRUE(db->OpenDatabase());
    std::vector<int32_t> modified;
    int32_t index = 0, id = 0;
    int16_t category = 0;
    eRecordAttribute a{};
    PDBByteStream s;
    db->IterationIndex(0);
    while (db->ReadNextModified(index, id, category, a, s)) modified.push_back(id);
    EXPECT_EQ(modified, (std::vector<int32_t>{2, 3, 4}));

    db->ResetModifyFlags();  // dirty and not deleted: record 2 only, category cleared too
    EXPECT_TRUE(db->IsModified());
    // Takes out records 3 and 4, whose bytes 0x80 and 0xC2 carry the delete flag, so that records
    // 1 and 2 remain.
    db->RemoveWithDeleteFlag();
    EXPECT_EQ(db->RecordCount(), 2);
    db->CloseDatabase();
    ASSERT_TRUE(db->OpenDatabase());
    EXPECT_EQ(ReadAll(*db), (std::vector<ReadRecord>{{1, 1, 0, {1}}, {2, 2, 0, {2}}}));

    db->ResetModifyFlags();  // nothing left to clear
    EXPECT_FALSE(db->IsModified());
}

// Not saved yet, it is open in memory: an open keeps what it holds and reads no file.
TEST_F(DatabaseTest, CreatedDatabaseIsOpenUntilItIsSaved) {
    auto db = Db("Fresh");
    db->CreateDatabase();
    Add(*db, {1, 2});
    // There is no Fresh.pdb yet, so an open that went to the disk would return false or lose the
    // added record.
    EXPECT_TRUE(db->OpenDatabase());
    EXPECT_EQ(db->RecordCount(), 1);
    db->CloseDatabase();
    EXPECT_EQ(Parse(Get("Fresh")).count, 1u);
}

// The record list alone takes 1200 * 8 = 9600 bytes, so the first data lies at 78 + 9600 + 2 =
// 9680. Each record holds its number in two bytes, low byte first, as 255 is not enough: 1199 is
// stored as 0xAF, 0x04. A swapped or shifted record would show.
TEST_F(DatabaseTest, ManyAppendsReadBackInOrder) {
    auto db = Db("Many");
    db->CreateDatabase();
    for (int i = 0; i < 1200; ++i)
        Add(*db, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
    db->CloseDatabase();
    auto again = Db("Many");
    ASSERT_TRUE(again->OpenDatabase());
    const auto records = ReadAll(*again);
    ASSERT_EQ(records.size(), 1200u);
    for (int i = 0; i < 1200; ++i) {
        EXPECT_EQ(records[i].uniqueId, i + 1);
        EXPECT_EQ(records[i].data, (Bytes{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
    }
    EXPECT_FALSE(log->outside);
}

}  // namespace
}  // namespace brisvel::pdbtest
