// cFilePPC over a stand-in device: the block table, the copy down and back with its progress, when
// a write-back happens, a cancelled copy down, a device lost in the middle of a write-back (the
// device file stays whole) and the recovery of an interrupted one, a whole-file save from memory,
// and the PDB engine on top.
#include "files/cFilePPC.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "brisvel/Error.h"
#include "common/RunContext.h"
#include "pdb/PDBDatabasePC.h"
#include "support/PdbTestFiles.h"
#include "unit/platform/RapiFixture.h"

namespace brisvel::rapi::test {
namespace {

namespace fs = std::filesystem;
using brisvel::test::TempDir;

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Records the progress calls; `onUpdate` runs at each UpdateFileProgress, `onHide` at each hide.
class FakeRun : public RunContext {
  public:
    // Registers itself as the current run, so the file under test reaches these overrides without
    // being handed the object. The destructor unregisters it, which keeps a dead pointer from
    // staying behind for the next test.
    FakeRun() { SetCurrentRun(this); }
    ~FakeRun() override { ClearCurrentRun(this); }
    std::string DeviceName() const override { return "Pocket_PC"; }
    eDeviceType DeviceType() const override { return dtActiveSync; }
    std::shared_ptr<PDBFileSystem> FileSystem() const override { return nullptr; }
    bool CancelSync() const override { return cancel; }
    // The flag reads from the device's side: true is the copy from device to PC, logged as "down",
    // and false is the write-back, logged as "up". Clearing `updates` here restarts the count that
    // `onUpdate` receives with each transfer.
    void ShowFileProgress(const std::string& name, int32_t max, bool upload) override {
        shown.push_back(name + " " + std::to_string(max) + (upload ? " down" : " up"));
        updates.clear();
    }
    void UpdateFileProgress(int32_t value) override {
        // Stored before the callback runs, so the callback gets a 1-based count that includes this
        // update: n == 2 means two values are already recorded.
        updates.push_back(value);
        if (onUpdate) onUpdate(static_cast<int>(updates.size()));
    }
    void HideFileProgress() override {
        ++hides;
        if (onHide) onHide();
    }
    void DoEvents() override {}

    bool cancel = false;
    std::vector<std::string> shown;
    std::vector<int32_t> updates;  // of the transfer shown last
    int hides = 0;
    std::function<void(int)> onUpdate;
    std::function<void()> onHide;
};

class FilePPCTest : public RapiFixture {
  protected:
    void SetUp() override {
        // The folder has to exist before a working copy is made, since TEMP points to it, and the
        // directory iterator in WorkingCopies throws on a missing folder.
        fs::create_directories(temp_.Path());
        Connect();
    }
    // The working copies left in the TEMP folder.
    int WorkingCopies() const {
        int count = 0;
        // rfind with start 0 can match only at the front of the name, so this tests for the prefix
        // "PDB"; the bool adds 0 or 1.
        for (const auto& entry : fs::directory_iterator(temp_.Path()))
            count += entry.path().filename().string().rfind("PDB", 0) == 0;
        return count;
    }
    // True if either side file of a write-back remains: the one still being filled, or the
    // complete one waiting to take the place of the original.
    bool Leftovers(const std::string& below) const {
        return fs::exists(Pc(below + cFilePPC::kPartSuffix)) ||
               fs::exists(Pc(below + cFilePPC::kWholeSuffix));
    }
    // Tells a replaced file from one rewritten in place: a rewrite keeps the inode, while a new
    // file moved over the old name brings its own. Returns 0 when the file can't be read by stat.
    static ino_t Inode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Ends the old session before attaching and connecting again, so that the next calls run on a
    // fresh connection to the same device folder.
    void Reconnect() {
        CeRapiUninit();
        AttachDevice(device_);
        Connect();
    }

    // Declaration order matters. `tempEnv_` takes its value from `temp_`, and `file` comes after
    // `run` so that it is destroyed first, while a current run is still registered.
    TempDir temp_;
    brisvel::test::ScopedEnv tempEnv_{"TEMP", temp_.Path()};
    FakeRun run;
    cFilePPC file;
};

TEST(FilePPCBlocks, BlockSizeFollowsTheTableRoundingHalvesToEven) {
    // The values fit these steps: nothing up to 0, the whole size up to 1000, a half up to 100000,
    // a fifth up to 1000000, a twentieth above. Ties go to the even neighbour: 1001 / 2 = 500.5
    // gives 500, 1003 / 2 = 501.5 gives 502, and 1000030 / 20 = 50001.5 gives 50002.
    const std::pair<int32_t, int32_t> cases[] = {
        {-5, 0},          {0, 0},           {1, 1},           {1000, 1000},     {1001, 500},
        {1003, 502},      {1005, 502},      {100000, 50000},  {100001, 20000},  {1000000, 200000},
        {1000001, 50000}, {1000010, 50000}, {1000030, 50002}, {1000050, 50002},
    };
    for (const auto& [n, block] : cases) EXPECT_EQ(cFilePPC::BlockSize(n), block) << "n " << n;
}

TEST_F(FilePPCTest, CopiesDownAndBackInTheBlocksOfTheTable) {
    // Progress values are running totals, and the remainder gets an update of its own: 1001 bytes
    // in blocks of 500 report 500, 1000 and then 1001 for the last single byte.
    const std::pair<int32_t, std::vector<int32_t>> cases[] = {
        {1000, {1000}},
        {1001, {500, 1000, 1001}},
        {100001, {20000, 40000, 60000, 80000, 100000, 100001}},
    };
    for (const auto& [n, progress] : cases) {
        SCOPED_TRACE(n);
        std::string content(static_cast<size_t>(n), 'o');
        // Breaks up the uniform fill. The pattern repeats every 182 bytes, which divides neither
        // 500 nor 20000, so a block copied to the wrong place changes the content.
        for (size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>('a' + i % 26);
        TempDir::WriteFile(Pc("f.pdb"), content);
        run.shown.clear();
        run.hides = 0;

        ASSERT_TRUE(file.OpenFile("\\f.pdb", "RW"));
        EXPECT_EQ(run.shown, std::vector<std::string>{"\\f.pdb " + std::to_string(n) + " down"});
        EXPECT_EQ(run.updates, progress);
        EXPECT_EQ(file.CurrentPos(), n) << "the working copy's cursor is left at its end";
        std::vector<uint8_t> all;
        file.ReadByteArray(all, 0, n);
        ASSERT_EQ(std::string(all.begin(), all.end()), content);

        // Overwrites the last six bytes, so the size stays n and the same progress list holds for
        // the way back.
        file.WriteByteArray(Bytes("CHANGE"), n - 6);
        file.CloseFile();
        // The write-back shows the bare file name, while the copy down showed the full device
        // path.
        EXPECT_EQ(run.shown.back(), "f.pdb " + std::to_string(n) + " up");
        EXPECT_EQ(run.updates, progress);
        EXPECT_EQ(run.hides, 2);
        EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), content.substr(0, n - 6) + "CHANGE");
        EXPECT_FALSE(Leftovers("f.pdb"));
        EXPECT_EQ(WorkingCopies(), 0);
    }
}

TEST_F(FilePPCTest, WritesBackOnlyAChangeAndReplacesTheDeviceFileWhole) {
    struct Case {
        const char* mode;
        bool write;
        std::string after;  // the device file's content after CloseFile
        bool writtenBack;
    };
    // Only the exact "W" starts from an empty working copy: writing at 4 then fills the gap with
    // four zero bytes and the file ends at 6 bytes. Lower-case "w" and the empty mode keep the
    // content as "RW" does. A write under "R" doesn't reach the device, and "W" without a write
    // leaves the old file as it was.
    const Case cases[] = {
        {"RW", true, "0123ab6789", true},   {"", true, "0123ab6789", true},
        {"RW", false, "0123456789", false}, {"R", true, "0123456789", false},
        {"r", false, "0123456789", false},  {"W", true, std::string(4, '\0') + "ab", true},
        {"W", false, "0123456789", false},  {"w", true, "0123ab6789", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode '" << c.mode << "' write " << c.write);
        fs::remove(Pc("f.pdb"));
        TempDir::WriteFile(Pc("f.pdb"), "0123456789");
        const ino_t before = Inode(Pc("f.pdb"));
        ASSERT_TRUE(file.OpenFile("\\f.pdb", c.mode));
        EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), "0123456789") << "not emptied at open";
        if (c.write) file.WriteByteArray(Bytes("ab"), 4);
        file.CloseFile();
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), c.after);
        EXPECT_EQ(Inode(Pc("f.pdb")) != before, c.writtenBack) << "replaced, not rewritten";
        EXPECT_FALSE(Leftovers("f.pdb"));
        EXPECT_EQ(WorkingCopies(), 0);
    }
}

TEST_F(FilePPCTest, WriteBackKeepsTheCreationDateOrTheOneSet) {
    TempDir::WriteFile(Pc("f.pdb"), "old content");
    cFileRAPI device;
    ASSERT_TRUE(device.OpenFile("\\f.pdb", "RW"));
    // The fractions .5, .25 and .75 are exact in binary, so the dates can be compared for equality
    // after the round trip.
    const Date created(40000.5), modified(41000.25);
    device.FileTimes(created, Date(), modified);
    device.SetCursorPos(device.FileSize());  // no cut at close
    device.CloseFile();

    ASSERT_TRUE(file.OpenFile("\\f.pdb", "W"));
    EXPECT_EQ(file.CreateDateTime().Value(), created.Value());
    // One byte shorter than "old content", so the size of 10 checked below also shows that no tail
    // of the old file survives.
    file.WriteByteArray(Bytes("0123456789"), 0);
    file.CloseFile();
    ASSERT_TRUE(device.OpenFile("\\f.pdb", "R"));
    EXPECT_EQ(device.FileSize(), 10);
    EXPECT_EQ(device.CreateDateTime().Value(), created.Value());
    EXPECT_EQ(device.ModifyDateTime().Value(), modified.Value());
    device.CloseFile();

    ASSERT_TRUE(file.OpenFile("\\f.pdb", "RW"));
    // A date set after the open wins over the one taken from the device file.
    file.CreateDateTime(Date(42000.75));
    file.WriteByteArray(Bytes("x"), 0);
    file.CloseFile();
    ASSERT_TRUE(device.OpenFile("\\f.pdb", "R"));
    EXPECT_EQ(device.CreateDateTime().Value(), 42000.75);
    device.CloseFile();
}

TEST_F(FilePPCTest, CancelDuringTheCopyDownLeavesTheDeviceFileAndRemovesTheWorkingCopy) {
    const std::string content(100001, 'c');
    TempDir::WriteFile(Pc("f.pdb"), content);
    const ino_t before = Inode(Pc("f.pdb"));
    // Raises the cancel flag on the second of six updates. It stays up because no further update
    // arrives to reset it, so the list ends at 40000.
    run.onUpdate = [this](int n) { run.cancel = n == 2; };
    EXPECT_FALSE(file.OpenFile("\\f.pdb", "RW"));
    EXPECT_EQ(run.updates, (std::vector<int32_t>{20000, 40000}));
    EXPECT_EQ(run.hides, 1);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.DeviceFile().IsOpen());
    EXPECT_EQ(file.LastErrno(), ECANCELED);
    EXPECT_EQ(WorkingCopies(), 0);
    // Closing after a failed open has to change nothing. Two blocks were read by then, so a cut at
    // the device cursor would leave 40000 of the 100001 bytes.
    file.CloseFile();
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), content) << "not cut at the device cursor";
    EXPECT_EQ(Inode(Pc("f.pdb")), before);
}

TEST_F(FilePPCTest, DeviceLostDuringTheWriteBackLeavesItsFileWhole) {
    const std::string oldContent(100001, 'o'), newContent(100001, 'n');
    // The detach comes at the n-th progress update of the write-back (six of them), or at the
    // hide that follows the replacement.
    for (int at = 1; at <= 7; ++at) {
        SCOPED_TRACE(at);
        TempDir::WriteFile(Pc("f.pdb"), oldContent);
        ASSERT_TRUE(file.OpenFile("\\f.pdb", "RW"));
        file.WriteByteArray(Bytes(newContent), 0);
        // Set only after the open, so the detach hits the write-back and not the copy down. With
        // `at` == 7 this never fires, as there are six updates, and the hide does the detaching.
        run.onUpdate = [at](int n) {
            if (n == at) DetachDevice();
        };
        run.onHide = [at] {
            if (at == 7) DetachDevice();
        };
        file.CloseFile();
        // Both hooks must go before the file is opened again: that copy down also reports six
        // updates and would detach the device once more.
        run.onUpdate = nullptr;
        run.onHide = nullptr;
        // At 6 all bytes have been reported, yet the old file still stands: the replacement comes
        // after the last update and before the hide.
        EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), at < 7 ? oldContent : newContent);
        EXPECT_EQ(WorkingCopies(), 0);

        Reconnect();
        // A new object, so the clean-up can rely only on what lies on the device and not on state
        // kept in `file`.
        cFilePPC again;
        ASSERT_TRUE(again.OpenFile("\\f.pdb", "R")) << again.LastFailure();
        EXPECT_FALSE(Leftovers("f.pdb")) << "the next open clears what was left";
        again.CloseFile();
    }
}

// The save of a whole file goes to the device from memory, by the same safe write-back.
TEST_F(FilePPCTest, ReplaceContentWritesTheDeviceFileWholeOrNotAtAll) {
    const std::string oldContent(100001, 'o');
    std::string newContent(100001, 'n');
    for (size_t i = 0; i < newContent.size(); i += 3)
        newContent[i] = static_cast<char>('a' + i % 26);
    TempDir::WriteFile(Pc("f.pdb"), oldContent);
    file.FullFileName("\\f.pdb");
    run.onUpdate = [](int n) {
        if (n == 3) DetachDevice();
    };
    // Unlike CloseFile in the test above, which returns normally after a lost device, this call
    // throws. The progress display is still hidden once, as checked below.
    EXPECT_THROW(file.ReplaceContent(Bytes(newContent), Date(40000.5), Date(41000.25)), Error);
    EXPECT_EQ(file.LastErrno(), EIO);
    EXPECT_NE(file.LastFailure().find("\\f.pdb"), std::string::npos) << file.LastFailure();
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), oldContent);
    EXPECT_EQ(run.hides, 1);

    run.onUpdate = nullptr;
    Reconnect();
    // Works on the path set by FullFileName, with no open before it, and the same object is usable
    // again after the failed attempt.
    file.ReplaceContent(Bytes(newContent), Date(40000.5), Date(41000.25));
    EXPECT_EQ(run.shown.back(), "f.pdb 100001 up");
    EXPECT_EQ(run.updates, (std::vector<int32_t>{20000, 40000, 60000, 80000, 100000, 100001}));
    EXPECT_EQ(TempDir::ReadFile(Pc("f.pdb")), newContent);
    EXPECT_FALSE(Leftovers("f.pdb"));
    EXPECT_EQ(WorkingCopies(), 0) << "none is made for a whole-file save";
    cFileRAPI device;
    ASSERT_TRUE(device.OpenFile("\\f.pdb", "R"));
    EXPECT_EQ(device.CreateDateTime().Value(), 40000.5);
    EXPECT_EQ(device.ModifyDateTime().Value(), 41000.25);
    device.CloseFile();
}

TEST_F(FilePPCTest, NextOpenFinishesAnInterruptedReplacement) {
    struct Case {
        const char* target;  // null: deleted before the crash
        const char* part;
        const char* whole;
        const char* expected;
    };
    // The suffix decides, not the content: a part file is dropped and the target kept, while a
    // whole file wins even when the old target is still there.
    const Case cases[] = {
        {"old", "ne", nullptr, "old"},     // cut short while the copy was written
        {"old", nullptr, "new", "new"},    // the copy was whole, the old file not yet deleted
        {nullptr, nullptr, "new", "new"},  // between the delete and the rename
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Clears the target left by the previous case; without this the third case would not start
        // with a missing file.
        fs::remove(Pc("f.pdb"));
        if (c.target) TempDir::WriteFile(Pc("f.pdb"), c.target);
        if (c.part) TempDir::WriteFile(Pc("f.pdb") + cFilePPC::kPartSuffix, c.part);
        if (c.whole) TempDir::WriteFile(Pc("f.pdb") + cFilePPC::kWholeSuffix, c.whole);
        // Read mode is enough to trigger the recovery.
        ASSERT_TRUE(file.OpenFile("\\f.pdb", "R"));
        std::vector<uint8_t> all;
        // A last argument of 0 reads the whole content here, whatever its length.
        file.ReadByteArray(all, 0, 0);
        EXPECT_EQ(std::string(all.begin(), all.end()), c.expected);
        file.CloseFile();
        EXPECT_FALSE(Leftovers("f.pdb"));
    }
}

TEST_F(FilePPCTest, OpenFailuresTellAMissingFileFromALostConnection) {
    EXPECT_EQ(file.FileSize(), -1);
    EXPECT_FALSE(file.OpenTempFile());
    EXPECT_FALSE(file.OpenFile("\\none.pdb", "R"));
    EXPECT_TRUE(file.LastOpenFoundNoFile());
    EXPECT_NE(file.LastFailure().find("\\none.pdb"), std::string::npos) << file.LastFailure();
    EXPECT_EQ(WorkingCopies(), 0);

    TempDir::WriteFile(Pc("f.pdb"), "data");
    DetachDevice();
    EXPECT_FALSE(file.OpenFile("\\f.pdb", "R"));
    // The same object reported a missing file just above, so this also checks that each open sets
    // the answer anew.
    EXPECT_FALSE(file.LastOpenFoundNoFile());
    EXPECT_EQ(file.LastErrno(), ENOTCONN);
    EXPECT_NE(file.LastFailure().find(cFileRAPI::kConnectionClosedMsg), std::string::npos);
}

TEST_F(FilePPCTest, PdbDatabaseReadsAndSavesRecordsThroughTheWorkingCopy) {
    using namespace brisvel::pdbtest;
    fs::create_directories(Pc("My Documents"));
    const pdbtest::Bytes pdb =
        Build(Layout{.name = "Memo", .records = {{{1, 2, 3}, 0, 5}, {{4, 5}, 0, 6}}});
    TempDir::WriteFile(Pc("My Documents/Memo.pdb"), std::string(pdb.begin(), pdb.end()));

    auto ppc = std::make_shared<cFilePPC>();
    ppc->FilePath("\\My Documents");
    PDBDatabasePC db(ppc);
    db.PDBDatabaseName("Memo");
    db.DatabaseFor(dftPocketPC);
    ASSERT_TRUE(db.OpenDatabase()) << db.LastOpenError();
    EXPECT_EQ(db.RecordCount(), 2);
    int32_t index = 0, id = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    PDBByteStream s;
    // Looks the record up by its unique id 6, the second one built above, whose data is 4, 5.
    ASSERT_TRUE(db.ReadNextById(index, 6, category, attributes, s));
    EXPECT_EQ(s.ByteArray(), (pdbtest::Bytes{4, 5}));

    PDBByteStream added = Stream({7, 8, 9});
    id = 0;
    // Index -1 with id 0 appends a record and lets the database choose the id: 7, one above the
    // highest in use. The change reaches the device file when the database is closed.
    db.Update(-1, id, category, attributes, added);
    db.CloseDatabase();

    const pdbtest::Bytes saved = ToBytes(TempDir::ReadFile(Pc("My Documents/Memo.pdb")));
    const Parsed p = Parse(saved);
    ASSERT_EQ(p.count, 3u);
    EXPECT_EQ(p.entries[2].uniqueId, 7u);
    // The new record's data 7, 8, 9 sits at the end of the file, so its last byte shows that the
    // copy back was complete.
    EXPECT_EQ(saved.back(), 9);
    EXPECT_EQ(run.shown.back(), "Memo.pdb " + std::to_string(saved.size()) + " up");
    EXPECT_FALSE(Leftovers("My Documents/Memo.pdb"));
    EXPECT_EQ(WorkingCopies(), 0);

    PDBDatabasePC missing(std::make_shared<cFilePPC>());
    missing.PDBFilePath("\\My Documents");
    missing.PDBDatabaseName("None");
    EXPECT_FALSE(missing.OpenDatabase());
    EXPECT_EQ(missing.LastOpenError(), "") << "a missing file is not an error";
}

}  // namespace
}  // namespace brisvel::rapi::test
