// CSyncIndex: the key map and its rules, the index file byte for byte (read independently of the
// engine), damaged records skipped one by one, unreadable files and failed saves raised, one file
// per device, the wiring through PDBDatabase, and the events processed while it loads and saves.
#include "brisvel/CSyncIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PdbDatabaseFixture.h"
#include "brisvel/Error.h"
#include "common/RunContext.h"
#include "pdb/PDBFileSystemPC.h"
#include "support/FailingFile.h"

namespace brisvel::pdbtest {
namespace {

namespace fs = std::filesystem;
using test::FailingFile;

// A sync run with a device of the given name that counts the events it is asked to process.
class FakeRun : public RunContext {
  public:
    explicit FakeRun(std::string device) : device_(std::move(device)) { SetCurrentRun(this); }
    ~FakeRun() override { ClearCurrentRun(this); }
    std::string DeviceName() const override { return device_; }
    eDeviceType DeviceType() const override { return dtPC; }
    std::shared_ptr<PDBFileSystem> FileSystem() const override { return nullptr; }
    bool CancelSync() const override { return false; }
    void ShowFileProgress(const std::string&, int32_t, bool) override {}
    void UpdateFileProgress(int32_t) override {}
    void HideFileProgress() override {}
    void DoEvents() override { ++events; }
    int events = 0;

  private:
    std::string device_;
};

Bytes Entry(int32_t id, const std::string& key) {
    Bytes b;
    for (int s = 0; s < 32; s += 8)
        b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(id) >> s));
    if (key.size() < 255) {
        b.push_back(static_cast<uint8_t>(key.size()));
    } else {
        b.insert(b.end(),
                 {255, static_cast<uint8_t>(key.size()), static_cast<uint8_t>(key.size() >> 8)});
    }
    b.insert(b.end(), key.begin(), key.end());
    return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class SyncIndexTest : public DatabaseTest {
  protected:
    FakeRun run{"Palm One"};

    std::shared_ptr<CSyncIndex> Index(const std::string& database = "Memo") {
        auto index = std::make_shared<CSyncIndex>();
        index->IndexFolder(dir / "idx");
        index->DatabaseName(database);
        return index;
    }
    std::string FileOf(const std::string& device = "Palm One", const std::string& db = "Memo") {
        return dir / ("idx/" + device + "/" + db + ".si.pdb");
    }
    // The records of an index file, read without the engine: attribute byte and data.
    std::vector<Record> Records(const std::string& path) {
        const Bytes file = ToBytes(test::TempDir::ReadFile(path));
        const Parsed p = Parse(file);
        std::vector<Record> out;
        for (const auto& e : p.entries)
            out.push_back({Bytes(file.begin() + e.offset, file.begin() + e.offset + e.size),
                           static_cast<uint8_t>(e.attributes), e.uniqueId});
        return out;
    }
    void PutIndexFile(const std::vector<Record>& records, const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        const Bytes b =
            Build(Layout{.name = "Memo.si", .type = "INDX", .creator = "BVL1", .records = records});
        test::TempDir::WriteFile(path, std::string(b.begin(), b.end()));
    }
};

TEST_F(SyncIndexTest, NewIndexWithoutFileIsEmptyAndWritesNothing) {
    auto index = Index();
    EXPECT_FALSE(index->SyncIndexExists());
    EXPECT_EQ(index->UniqueId("anything"), 0);
    EXPECT_EQ(index->UniqueId(""), 0);
    EXPECT_FALSE(index->Changed());
    index->CloseIndex();
    index.reset();
    EXPECT_FALSE(fs::exists(dir / "idx"));
}

TEST_F(SyncIndexTest, KeysIgnoreCaseAndAreWrittenInUpperCase) {
    auto index = Index();
    index->Add("abc", 5);
    EXPECT_TRUE(index->Changed());
    EXPECT_EQ(index->UniqueId("ABC"), 5);
    EXPECT_EQ(index->UniqueId("aBc"), 5);
    index->CloseIndex();
    EXPECT_FALSE(index->Changed());
    EXPECT_TRUE(index->SyncIndexExists());
    EXPECT_EQ(index->IndexFileName(), FileOf());

    const Bytes file = ToBytes(test::TempDir::ReadFile(FileOf()));
    const Parsed p = Parse(file);
    EXPECT_EQ(p.name, "Memo.si");
    EXPECT_EQ(p.creator, "BVL1");
    EXPECT_EQ(p.type, "INDX");
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].attributes, 0u);
    EXPECT_NE(p.entries[0].uniqueId, 0u);  // written for dftWindows: every record has an id
    EXPECT_EQ(Records(FileOf())[0].data, (Bytes{5, 0, 0, 0, 3, 'A', 'B', 'C', 0}));

    auto again = Index();
    EXPECT_TRUE(again->SyncIndexExists());
    EXPECT_EQ(again->UniqueId("abc"), 5);
    EXPECT_EQ(again->Keys(), (std::vector<std::string>{"ABC"}));
    EXPECT_FALSE(again->Changed());
}

TEST_F(SyncIndexTest, MemberRulesAndTheChangedFlag) {
    {
        auto index = Index();
        index->Add("a", 1);
        index->CloseIndex();
    }
    auto index = Index();
    struct Step {
        const char* what;
        std::function<void(CSyncIndex&)> act;
        int32_t idOfA, idOfB;
        bool changed;
    };
    const std::vector<Step> steps = {
        {"duplicate Add keeps the first value", [](CSyncIndex& i) { i.Add("A", 9); }, 1, 0, false},
        {"Add of id 0", [](CSyncIndex& i) { i.Add("b", 0); }, 1, 0, false},
        {"Add of an empty key", [](CSyncIndex& i) { i.Add("", 3); }, 1, 0, false},
        {"Remove of an absent key", [](CSyncIndex& i) { i.Remove("zz"); }, 1, 0, false},
        {"UniqueId 0 of an absent key", [](CSyncIndex& i) { i.UniqueId("zz", 0); }, 1, 0, false},
        {"UniqueId set adds", [](CSyncIndex& i) { i.UniqueId("b", 7); }, 1, 7, true},
        {"UniqueId set replaces", [](CSyncIndex& i) { i.UniqueId("a", -4); }, -4, 7, true},
        {"UniqueId 0 removes", [](CSyncIndex& i) { i.UniqueId("B", 0); }, -4, 0, true},
        {"Remove", [](CSyncIndex& i) { i.Remove("a"); }, 0, 0, true},
    };
    for (const Step& s : steps) {
        s.act(*index);
        EXPECT_EQ(index->UniqueId("a"), s.idOfA) << s.what;
        EXPECT_EQ(index->UniqueId("b"), s.idOfB) << s.what;
        EXPECT_EQ(index->Changed(), s.changed) << s.what;
    }
}

TEST_F(SyncIndexTest, TheLastKeyGoneDeletesTheFile) {
    {
        auto index = Index();
        index->Add("abc", 5);
    }  // destroyed: saved
    ASSERT_TRUE(fs::exists(FileOf()));
    auto index = Index();
    index->UniqueId("abc", 0);
    index->CloseIndex();
    EXPECT_FALSE(fs::exists(FileOf()));
    EXPECT_FALSE(index->SyncIndexExists());
    EXPECT_EQ(index->UniqueId("abc"), 0);
    // A new key after that writes the file again.
    index->Add("new", 2);
    index->CloseIndex();
    EXPECT_EQ(Index()->UniqueId("NEW"), 2);
}

TEST_F(SyncIndexTest, ClearBeforeLoadDeletesTheFileAndAfterLoadEmptiesTheTable) {
    Index()->Add("k", 1);
    auto early = Index();
    early->Clear();  // not loaded yet: a reset
    EXPECT_FALSE(fs::exists(FileOf()));
    EXPECT_TRUE(early->Changed());
    EXPECT_FALSE(early->SyncIndexExists());

    Index()->Add("k", 1);
    auto late = Index();
    EXPECT_EQ(late->UniqueId("k"), 1);
    late->Clear();
    EXPECT_EQ(late->UniqueId("k"), 0);
    EXPECT_TRUE(fs::exists(FileOf()));
    late->CloseIndex();
    EXPECT_FALSE(fs::exists(FileOf()));
}

TEST_F(SyncIndexTest, KeyOf300CharactersHasTheLongLength) {
    const std::string key(300, 'K');
    Index()->Add(key, 77);
    const std::vector<Record> records = Records(FileOf());
    ASSERT_EQ(records.size(), 1u);
    const Bytes& r = records[0].data;
    ASSERT_EQ(r.size(), 4u + 3u + 300u + 1u);
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 7), (Bytes{0xFF, 0x2C, 0x01}));
    EXPECT_EQ(r.back(), 0);
    auto again = Index();
    EXPECT_EQ(again->UniqueId(std::string(300, 'k')), 77);
    EXPECT_EQ(again->Keys(), (std::vector<std::string>{key}));
}

// The load reads the file's records a stretch at a time: a record larger than one read, and
// records that run across the end of one, come back whole; a read that fails past the first
// stretch names the record it was for.
TEST_F(SyncIndexTest, RecordsLargerThanOneReadAndAcrossReadsLoadWhole) {
    std::vector<Record> records;
    Bytes big;
    for (int i = 0; i < 12000; ++i) big = Cat(big, Entry(i + 1, "BIG" + std::to_string(i)));
    records.push_back({Cat(big, {0}), CSyncIndex::kSeveralEntries});  // past 64 KiB
    for (int i = 0; i < 3000; ++i)
        records.push_back(
            {Cat(Entry(20001 + i, "S" + std::string(40, 'x') + std::to_string(i)), {0})});
    PutIndexFile(records, FileOf());
    auto index = Index();
    EXPECT_EQ(index->Keys().size(), 15000u);
    EXPECT_EQ(index->UniqueId("big11999"), 12000);
    EXPECT_EQ(index->UniqueId("S" + std::string(40, 'x') + "2999"), 23000);

    auto file = std::make_shared<FailingFile>();
    file->Fail(FailingFile::kRead, 5, EIO);  // header, record list, then the third stretch
    auto failing = Index();
    failing->IndexFileMaker([file] { return file; });
    try {
        failing->Load();
        ADD_FAILURE() << "the index loaded";
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find("record "), std::string::npos) << e.Description();
        EXPECT_EQ(e.Description().find("record 1 "), std::string::npos) << e.Description();
        EXPECT_NE(e.Description().find("Input/output error"), std::string::npos);
    }
}

// No length field holds a longer key: it is refused when given instead of lost at the next save.
TEST_F(SyncIndexTest, AKeyTooLongForTheFileIsRefusedWhenGiven) {
    const std::string longest(32767, 'k');
    auto index = Index();
    index->Add(longest, 1);
    const std::string tooLong[] = {std::string(32768, 'k'), [] {
                                       std::string s;
                                       for (int i = 0; i < 16384; ++i) s += "\xC3\xA9";  // é
                                       return s;
                                   }()};
    for (const std::string& key : tooLong) {
        for (const auto& give : std::vector<std::function<void()>>{
                 [&] { index->Add(key, 2); }, [&] { index->UniqueId(key, 2); }}) {
            try {
                give();
                ADD_FAILURE() << "a key of " << key.size() << " bytes was taken";
            } catch (const Error& e) {
                EXPECT_EQ(e.Number(), 5);
                EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_EQ(index->Keys().size(), 1u);
    index->CloseIndex();
    EXPECT_EQ(Index()->UniqueId(longest), 1);
}

TEST_F(SyncIndexTest, TwoDevicesKeepTwoFiles) {
    Index()->Add("row1", 10);
    {
        FakeRun second("Palm/Two");  // the device name is taken when the index is made
        auto other = Index();
        EXPECT_EQ(other->DeviceName(), "Palm/Two");
        EXPECT_EQ(other->UniqueId("row1"), 0);
        other->Add("row1", 20);
    }
    SetCurrentRun(&run);
    EXPECT_TRUE(fs::exists(FileOf("Palm One")));
    EXPECT_TRUE(fs::exists(FileOf("Palm_Two")));  // a separator never leaves the folder
    EXPECT_EQ(Index()->UniqueId("row1"), 10);
    FakeRun second("Palm/Two");
    EXPECT_EQ(Index()->UniqueId("row1"), 20);
}

TEST_F(SyncIndexTest, DamagedRecordsAreSkippedOneByOne) {
    const Bytes negativeLength = Cat(Bytes{1, 0, 0, 0}, Bytes{0xFF, 0xFF, 0xFF, 'x', 0});
    PutIndexFile(
        {
            {Cat(Entry(1, "GOOD"), {0})},
            {Bytes{1, 2, 3}},                                     // shorter than an id
            {Bytes{2, 0, 0, 0}},                                  // no length
            {Cat(Bytes{3, 0, 0, 0, 10}, {'a', 'b', 0})},          // length beyond the record
            {Bytes{4, 0, 0, 0, 0xFF, 0x05}},                      // long length cut short
            {negativeLength},                                     // 16-bit length below 0
            {Cat(Entry(0, "ZERO"), {0})},                         // id 0
            {Cat(Entry(5, "good"), {0})},                         // a duplicate: the first stays
            {Cat(Entry(6, ""), {0})},                             // empty key
            {Entry(7, "NOSPARE")},                                // no final 0: still whole
            {Cat(Entry(8, std::string("A\0B", 3)), {0})},         // a key ends at its zero byte
            {Cat(Cat(Entry(9, "P1"), Entry(10, "P2")), {0}), 1},  // several entries
            {Cat(Cat(Entry(11, "Q1"), Bytes{12, 0, 0, 0, 40}), {0}), 1},  // second one cut
            {Cat(Entry(13, "\xC3\xA9"), {0}), 2},                         // a UTF-8 key
            {Cat(Entry(14, "\xC3"), {0}), 2},                             // not UTF-8: skipped
            {Cat(Entry(15, "\xC9T\xC9"), {0})},                           // ANSI: "ÉTÉ"
        },
        FileOf());
    auto index = Index();
    EXPECT_TRUE(index->SyncIndexExists());
    EXPECT_FALSE(index->Changed());
    std::vector<std::string> keys = index->Keys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "GOOD", "NOSPARE", "P1", "P2", "Q1", "\xC3\x89",
                                              "\xC3\x89T\xC3\x89"}));
    EXPECT_EQ(index->UniqueId("good"), 1);
    EXPECT_EQ(index->UniqueId("P2"), 10);
    EXPECT_EQ(index->UniqueId("\xC3\xA9"), 13);  // é, held as É
    EXPECT_EQ(index->UniqueId("\xC3\xA9t\xC3\xA9"), 15);
}

// Only a missing file reads as an empty index; an index read as empty when it is not would
// double every record of the next run. Each failure names the file, leaves it as it was, and
// raises again from the next member that loads.
TEST_F(SyncIndexTest, AnIndexFileThatCannotBeReadRaisesAndIsKept) {
    struct Case {
        const char* what;
        FailingFile::Op op;
        int err;  // 0: the file itself is bad
        const char* reason;
    };
    const Case cases[] = {
        {"not a PDB file", FailingFile::kOpen, 0, "header"},
        {"open error", FailingFile::kOpen, EIO, "Input/output error"},
        {"held by another run", FailingFile::kOpen, EWOULDBLOCK, "in use by another process"},
        {"read error in the records", FailingFile::kRead, EIO, "record 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutIndexFile({{Cat(Entry(1, "A"), {0})}, {Cat(Entry(2, "B"), {0})}}, FileOf());
        if (c.err == 0) test::TempDir::WriteFile(FileOf(), "not a database");
        const std::string before = test::TempDir::ReadFile(FileOf());
        auto file = std::make_shared<FailingFile>();
        // The header and list are read first, then the records one by one.
        if (c.err != 0) file->Fail(c.op, c.op == FailingFile::kRead ? 3 : 1, c.err);
        auto index = Index();
        index->IndexFileMaker([file] { return file; });
        try {
            index->UniqueId("A");
            ADD_FAILURE() << "the index loaded";
        } catch (const Error& e) {
            EXPECT_NE(e.Description().find(FileOf()), std::string::npos) << e.Description();
            EXPECT_NE(e.Description().find(c.reason), std::string::npos) << e.Description();
        }
        if (c.err != 0) file->Fail(c.op, 1, c.err);
        EXPECT_THROW(index->Add("C", 3), Error);
        index.reset();
        EXPECT_EQ(test::TempDir::ReadFile(FileOf()), before);
    }
    // A folder in the file's place, and an index folder that is a file.
    fs::remove(FileOf());
    fs::create_directory(FileOf());
    EXPECT_THROW(Index()->Keys(), Error);
    test::TempDir::WriteFile(dir / "blocker", "a file where the folder should be");
    auto blocked = Index();
    blocked->IndexFolder(dir / "blocker");
    EXPECT_THROW(blocked->Keys(), Error);
}

TEST_F(SyncIndexTest, KeysOutsideTheAnsiCodePageComeBackWhole) {
    auto index = Index();
    index->Add("\xE6\x97\xA5\xE6\x9C\xAC", 1);  // 日本
    index->Add("\xE4\xB8\xAD\xE5\x9B\xBD", 2);  // 中国: the same "??" in the code page
    index->Add("plain", 3);
    index->CloseIndex();
    std::vector<int> flags;
    for (const Record& r : Records(FileOf())) flags.push_back(r.attributes);
    std::sort(flags.begin(), flags.end());
    EXPECT_EQ(flags, (std::vector<int>{0, CSyncIndex::kUtf8Keys, CSyncIndex::kUtf8Keys}));
    auto again = Index();
    EXPECT_EQ(again->UniqueId("\xE6\x97\xA5\xE6\x9C\xAC"), 1);
    EXPECT_EQ(again->UniqueId("\xE4\xB8\xAD\xE5\x9B\xBD"), 2);
    EXPECT_EQ(again->UniqueId("PLAIN"), 3);
}

// A PDB file holds at most 32 767 records; a larger table shares its entries out between them.
TEST_F(SyncIndexTest, MoreKeysThanAFileHasRecords) {
    constexpr int kKeys = 40000;
    auto index = Index();
    for (int i = 1; i <= kKeys; ++i) index->Add("key" + std::to_string(i), i);
    index->CloseIndex();
    ASSERT_FALSE(index->Changed());
    const std::vector<Record> records = Records(FileOf());
    EXPECT_EQ(records.size(), 20000u);
    for (const Record& r : records) ASSERT_EQ(r.attributes, CSyncIndex::kSeveralEntries);
    auto again = Index();
    EXPECT_EQ(again->Keys().size(), static_cast<size_t>(kKeys));
    for (int i = 1; i <= kKeys; i += 997) EXPECT_EQ(again->UniqueId("KEY" + std::to_string(i)), i);
    EXPECT_EQ(again->UniqueId("key40000"), kKeys);
}

// The load hands the table its entries a batch at a time: a duplicate batches behind its first
// entry is still passed over, and a load, one change and a save write the file's records back in
// their order, the changed id aside.
TEST_F(SyncIndexTest, ADuplicateBatchesLaterIsPassedOverAndTheOrderIsKept) {
    constexpr int kKeys = 9000;
    auto index = Index();
    for (int i = 1; i <= kKeys; ++i) index->Add("key" + std::to_string(i), i);
    index->CloseIndex();
    std::vector<Record> records = Records(FileOf());
    records.push_back({Cat(Entry(-5, "KEY7"), {0})});
    PutIndexFile(records, FileOf());

    auto again = Index();
    EXPECT_EQ(again->Keys().size(), static_cast<size_t>(kKeys));
    EXPECT_EQ(again->UniqueId("key7"), 7);
    again->UniqueId("key8", 80);
    again->CloseIndex();
    const std::vector<Record> saved = Records(FileOf());
    ASSERT_EQ(saved.size(), static_cast<size_t>(kKeys));
    for (size_t i = 0; i < saved.size(); ++i) {
        const Bytes expected = records[i].data == Cat(Entry(8, "KEY8"), {0})
                                   ? Cat(Entry(80, "KEY8"), {0})
                                   : records[i].data;
        ASSERT_EQ(saved[i].data, expected) << "record " << i;
    }
}

TEST_F(SyncIndexTest, ASaveThatFailsRaisesAndKeepsTheTableAndChanged) {
    PutIndexFile({{Cat(Entry(1, "A"), {0})}}, FileOf());
    const std::string before = test::TempDir::ReadFile(FileOf());
    auto file = std::make_shared<FailingFile>();
    auto index = Index();
    index->IndexFileMaker([file] { return file; });
    index->Add("k", 2);
    file->Fail(FailingFile::kFlush, 1, ENOSPC);
    try {
        index->CloseIndex();
        ADD_FAILURE() << "the failed save was not reported";
    } catch (const Error& e) {
        EXPECT_NE(e.Description().find(FileOf()), std::string::npos) << e.Description();
    }
    EXPECT_EQ(test::TempDir::ReadFile(FileOf()), before);
    EXPECT_TRUE(index->Changed());
    EXPECT_EQ(index->UniqueId("k"), 2);
    // The next close writes it.
    index->CloseIndex();
    EXPECT_FALSE(index->Changed());
    EXPECT_EQ(Index()->UniqueId("k"), 2);
}

TEST_F(SyncIndexTest, LoadAndSaveProcessEventsAfterEachRecord) {
    auto index = Index();
    for (int i = 1; i <= 5; ++i) index->Add("k" + std::to_string(i), i);
    run.events = 0;
    index->CloseIndex();
    EXPECT_EQ(run.events, 5);
    run.events = 0;
    EXPECT_EQ(Index()->UniqueId("k3"), 3);
    EXPECT_EQ(run.events, 5);
}

TEST_F(SyncIndexTest, DatabasesHandOutTheirIndexAndDriveIt) {
    PDBFileSystemPC system;
    system.DatabaseFolder(dir / "db");
    system.IndexFolder(dir / "idx");
    system.CreatorId("test");
    fs::create_directories(dir / "db");
    PDBDatabasePtr db;
    ASSERT_TRUE(system.CreateDatabase(Variant(std::string("Memo")), db));
    std::shared_ptr<CSyncIndex> index = db->SyncIndex();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(db->SyncIndex(), index);
    EXPECT_EQ(index->DatabaseName(), "Memo");
    EXPECT_EQ(index->IndexFolder(), dir / "idx");
    index->Add("row", 4);
    Add(dynamic_cast<PDBDatabasePC&>(*db), {1});
    db->CloseDatabase();  // closes the index too
    EXPECT_FALSE(index->Changed());
    EXPECT_EQ(Index()->UniqueId("row"), 4);

    ASSERT_TRUE(db->OpenDatabase());
    db->RemoveAll();  // resets the index: its file goes
    EXPECT_FALSE(fs::exists(FileOf()));
    EXPECT_EQ(index->UniqueId("row"), 0);
}

TEST_F(SyncIndexTest, TheIndexOfAReleasedFileSystemIsSaved) {
    {
        PDBFileSystemPC system;
        system.DatabaseFolder(dir / "db");
        system.IndexFolder(dir / "idx");
        fs::create_directories(dir / "db");
        PDBDatabasePtr db;
        system.CreateDatabase(Variant(std::string("Memo")), db);
        Add(dynamic_cast<PDBDatabasePC&>(*db), {1});
        db->SyncIndex()->Add("kept", 6);
    }
    EXPECT_EQ(Index()->UniqueId("kept"), 6);
}

}  // namespace
}  // namespace brisvel::pdbtest
