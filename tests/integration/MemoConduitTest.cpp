// The built brisvel program running the sample memo conduit in a temporary home: the full
// two-way cycle, conflicts, a cancelled run, and the failures a user sees on standard error.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "brisvel/PDBByteStream.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/paths/modUserName.h"
#include "platform/registry/RegistryStore.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace brisvel {
namespace {

namespace fs = std::filesystem;

using RunResult = platform::ProcessResult;
using Args = std::vector<std::string>;

// The AppInfo block of a PDB file read from its bytes alone: from the header's AppInfo offset
// to the first record, or to the end of a file without records; empty when there is none.
std::string AppInfoOf(const std::string& file) {
    auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(file[at])); };
    auto u32 = [&](size_t at) {
        return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    };
    if (file.size() < 86) return {};
    const uint32_t start = u32(52);
    const uint32_t records = byte(76) << 8 | byte(77);
    const size_t end = records > 0 ? u32(78) : file.size();
    if (start == 0 || start > end || end > file.size()) return {};
    return file.substr(start, end - start);
}

class MemoConduitTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(notes_);
        Expect(test::RunProgram({BRISVEL_REGSVR, BRISVEL_MEMO_MODULE}, Env()), 0);
        test::TempDir::WriteFile(dir_ / "home/Brisvel.ini",
                                 "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n");
    }

    static void Expect(const RunResult& run, int status) {
        ASSERT_EQ(run.exitStatus, status) << run.Describe() << "\n" << run.err;
    }

    Args Env() const { return {"BRISVEL_HOME=" + dir_ / "home", "XDG_DATA_HOME=" + dir_ / "data"}; }
    RunResult Sync(Args arguments = {"-AppId", "Memos", "-Database", "4"}) {
        arguments.insert(arguments.begin(), BRISVEL_PROGRAM);
        return test::RunProgram(arguments, Env());
    }
    std::string Log() {
        return test::TempDir::ReadFile(dir_ / "home/Memos" + "/" + modUserName::CurrentUserName() +
                                       "/Memos.log");
    }
    void Note(const std::string& name, const std::string& text) {
        test::TempDir::WriteFile(notes_ + "/" + name, text);
    }
    std::string ReadNote(const std::string& name) {
        return test::TempDir::ReadFile(notes_ + "/" + name);
    }

    // The records of MemoDB by text, as a handheld would see them.
    std::map<std::string, int32_t> Records() {
        std::map<std::string, int32_t> byText;
        Database([&](PDBDatabase& db) {
            int32_t index = 0, id = 0;
            int16_t category = 0;
            eRecordAttribute attributes{};
            PDBByteStream data;
            while (db.ReadNext(index, id, category, attributes, data)) {
                data.UTF8Strings(false);
                std::string text;
                int32_t offset = 0;
                data.ByteToString(text, offset);
                byText[text] = attributes;
            }
        });
        return byText;
    }
    // Changes MemoDB as a handheld does: the record holding `text` gets new text and flags; an
    // empty `text` adds a record.
    void DeviceChange(const std::string& text, const std::string& newText, int32_t flags) {
        Database([&](PDBDatabase& db) {
            int32_t index = 0, id = 0, target = -1, targetId = 0;
            int16_t category = 0;
            eRecordAttribute attributes{};
            PDBByteStream data;
            while (!text.empty() && db.ReadNext(index, id, category, attributes, data)) {
                data.UTF8Strings(false);
                std::string t;
                int32_t offset = 0;
                data.ByteToString(t, offset);
                if (t == text) target = index, targetId = id;
            }
            ASSERT_TRUE(text.empty() || target > 0) << text;
            PDBByteStream bytes;
            bytes.UTF8Strings(false);
            int32_t offset = 0;
            bytes.StringToByte(newText, offset);
            auto a = static_cast<eRecordAttribute>(flags);
            db.Update(target, targetId, category, a, bytes);
        });
    }
    template <class Work>
    void Database(Work work) {
        PDBFileSystemPC files;
        files.DatabaseFolder(dbFolder_);
        files.CreatorId("memo");
        PDBDatabasePtr db;
        ASSERT_TRUE(files.OpenDatabase("MemoDB", db));
        work(*db);
        db->CloseDatabase();
    }

    // A stand-in Pocket PC named Pocket_PC, not attached, and the memo conduit set to keep
    // MemoDB in its \My Documents.
    std::string MakeDevice() {
        const std::string device = dir_ / "ppc";
        fs::create_directories(device + "/My Documents");
        test::TempDir::WriteFile(device + ".device/registry/HKEY_LOCAL_MACHINE.reg",
                                 "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Ident]\r\n"
                                 "\"Name\"=\"Pocket_PC\"\r\n");
        test::TempDir::WriteFile(
            dir_ / "home/Brisvel.ini",
            "[Memos]\r\nClassID=Brisvel.MemoConduit\r\nCePath=\\My Documents\r\n");
        return device;
    }
    RunResult ActiveSync(const Args& arguments) {
        Args argv = arguments;
        argv.insert(argv.begin(), BRISVEL_ACTIVESYNC);
        return test::RunProgram(argv, Env());
    }
    // Every log file below the home by path, with its text.
    std::map<std::string, std::string> Logs() {
        std::map<std::string, std::string> logs;
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "home"))
            if (entry.path().extension() == ".log")
                logs[entry.path().string()] = test::TempDir::ReadFile(entry.path().string());
        return logs;
    }

    test::TempDir dir_;
    std::string notes_ = dir_ / "home/Memos/notes";
    // The folder of the MemoDB that Records and DeviceChange read and change.
    std::string dbFolder_ = dir_ / "home/Memos";
};

TEST_F(MemoConduitTest, FullCycleOnBothSides) {
    Note("Shopping.txt", "milk\r\nbread");  // a record holds LF, the note keeps its CR LF
    Note("Calls.txt", "Anna");
    Note("Ideas.txt", "garden log");
    Expect(Sync(), 0);
    EXPECT_NE(Log().find("\r\nAdded 3, updated 0, deleted 0\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Records(),
              (std::map<std::string, int32_t>{{"milk\nbread", 0}, {"Anna", 0}, {"garden log", 0}}));

    std::string before = test::TempDir::ReadFile(dir_ / "home/Memos/MemoDB.pdb");
    Expect(Sync(), 0);  // nothing changed: nothing is written
    EXPECT_NE(Log().find("Added 0, updated 0, deleted 0"), std::string::npos);
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "home/Memos/MemoDB.pdb"), before);

    Note("Calls.txt", "Anna, then Bo");                        // changed on the PC
    fs::remove(notes_ + "/Ideas.txt");                         // deleted on the PC
    DeviceChange("milk\nbread", "milk\nbread\neggs", eDirty);  // changed on the handheld
    DeviceChange("", "Trip\npack the tent", eDirty);           // made on the handheld
    Expect(Sync(), 0);
    EXPECT_EQ(Records(),
              (std::map<std::string, int32_t>{
                  {"milk\nbread\neggs", 0}, {"Anna, then Bo", 0}, {"Trip\npack the tent", 0}}));
    EXPECT_EQ(ReadNote("Shopping.txt"), "milk\r\nbread\r\neggs");  // as the note spelled it
    EXPECT_EQ(ReadNote("Trip.txt"), "Trip\npack the tent");        // a new note: LF

    DeviceChange("Anna, then Bo", "Anna, then Bo", eDelete);  // deleted on the handheld
    Expect(Sync(), 0);
    EXPECT_FALSE(fs::exists(notes_ + "/Calls.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "data/Trash/files/Calls.txt"));  // into the trash, not gone
    EXPECT_EQ(Records().count("Anna, then Bo"), 0u);

    before = test::TempDir::ReadFile(dir_ / "home/Memos/MemoDB.pdb");
    Expect(Sync(), 0);
    EXPECT_EQ(test::TempDir::ReadFile(dir_ / "home/Memos/MemoDB.pdb"), before);
}

// A record holds what the handheld shows: no byte order mark, LF line ends, Windows-1252. The
// note keeps its own spelling, and a text the record cannot hold exactly is named in the log.
TEST_F(MemoConduitTest, NotesKeepTheirSpellingAndWhatARecordCannotHoldIsLogged) {
    const std::string bom = "\xEF\xBB\xBF";
    Note("Cafe.txt", bom + "caf\xC3\xA9\r\nline");
    Note("Greek.txt", "\xCE\xB1 and \xCF\x89");
    Note("Plain.txt", "a\nb");
    Note("Zero.txt", std::string("cut\0here", 8));
    Expect(Sync(), 0);
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{
                             {"caf\xC3\xA9\nline", 0}, {"? and ?", 0}, {"a\nb", 0}, {"cut", 0}}));
    const std::string log = Log();
    EXPECT_NE(log.find("Not kept exactly: Greek.txt holds characters"), std::string::npos) << log;
    EXPECT_NE(log.find("Not kept exactly: Zero.txt holds a zero byte"), std::string::npos) << log;
    size_t logged = 0;
    for (size_t at = 0; (at = log.find("Not kept exactly: ", at)) != std::string::npos; ++at)
        ++logged;
    EXPECT_EQ(logged, 2u) << log;
    EXPECT_EQ(ReadNote("Greek.txt"), "\xCE\xB1 and \xCF\x89");  // the PC keeps the whole text

    Note("Plain.txt", "a\r\nb");  // only its line ends changed: the record is the same
    Expect(Sync(), 0);
    EXPECT_NE(Log().find("Added 0, updated 0, deleted 0"), std::string::npos) << Log();

    DeviceChange("caf\xC3\xA9\nline", "caf\xC3\xA9\nline\nmore", eDirty);
    DeviceChange("a\nb", "a\r\nb\nc", eDirty);  // a record of CR LF lines, as stored before
    Expect(Sync(), 0);
    EXPECT_EQ(ReadNote("Cafe.txt"), bom + "caf\xC3\xA9\r\nline\r\nmore");
    EXPECT_EQ(ReadNote("Plain.txt"), "a\r\nb\r\nc");
}

TEST_F(MemoConduitTest, ARecordStoredWithCrLfBeforeGetsLfAndItsNoteStays) {
    Note("Old.txt", "x\r\ny");
    Expect(Sync(), 0);
    DeviceChange("x\ny", "x\r\ny", 0);  // clean, as earlier versions stored it
    Expect(Sync(), 0);
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{{"x\ny", 0}}));
    EXPECT_EQ(ReadNote("Old.txt"), "x\r\ny");
    EXPECT_NE(Log().find("Added 0, updated 1, deleted 0"), std::string::npos) << Log();
}

TEST_F(MemoConduitTest, BothSidesChangedKeepsTheRecordBesideTheNote) {
    Note("Plan.txt", "v1");
    Expect(Sync(), 0);
    Note("Plan.txt", "v2 from the PC");
    DeviceChange("v1", "v2 from the handheld", eDirty);
    Expect(Sync(), 0);
    EXPECT_EQ(ReadNote("Plan.txt"), "v2 from the PC");
    EXPECT_EQ(ReadNote("Plan.conflict.txt"), "v2 from the handheld");
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{{"v2 from the PC", 0}}));
}

TEST_F(MemoConduitTest, MemoDbCarriesTheMemoApplicationsAppInfo) {
    Note("Calls.txt", "Anna");
    Expect(Sync(), 0);
    const std::string database = dir_ / "home/Memos/MemoDB.pdb";
    std::string block = AppInfoOf(test::TempDir::ReadFile(database));
    ASSERT_EQ(block.size(), 282u);
    EXPECT_EQ(block.substr(2, 8), std::string("Unfiled\0", 8));
    EXPECT_EQ(block.substr(276), std::string(6, '\0'));  // reserved, sort order, padding

    // A MemoDB with the category block alone, as this conduit wrote it before, is completed.
    Database([&](PDBDatabase& db) {
        PDBByteStream shorter;
        shorter.ByteArray(std::vector<uint8_t>(block.begin(), block.begin() + 276));
        db.WriteAppInfoBlock(shorter);
    });
    ASSERT_EQ(AppInfoOf(test::TempDir::ReadFile(database)).size(), 276u);
    Expect(Sync(), 0);
    EXPECT_EQ(AppInfoOf(test::TempDir::ReadFile(database)), block);
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{{"Anna", 0}}));
}

TEST_F(MemoConduitTest, MemoDbAppInfoIsLaidOutAsAHandheldsMemoDb) {
    const std::string real = std::string(BRISVEL_REAL_PDB_DIR) + "/palm-pdb__MemoDB.pdb";
    if (!fs::exists(real)) GTEST_SKIP() << "fixture not found: " << real;
    const std::string theirs = AppInfoOf(test::TempDir::ReadFile(real));
    Expect(Sync(), 0);
    const std::string ours = AppInfoOf(test::TempDir::ReadFile(dir_ / "home/Memos/MemoDB.pdb"));
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(ours.substr(2, 16), theirs.substr(2, 16));      // the first category, "Unfiled"
    EXPECT_EQ(ours.substr(258, 16), theirs.substr(258, 16));  // category ids
    EXPECT_EQ(ours.substr(275), theirs.substr(275));          // padding and the memo fields
}

TEST_F(MemoConduitTest, FailuresAreReportedOnStandardError) {
    RunResult unregistered = Sync({"-AppId", "Nope", "-Database", "4"});
    EXPECT_EQ(unregistered.exitStatus, 1);
    EXPECT_NE(unregistered.err.find("This Application 'Nope' is not registered with Brisvel."),
              std::string::npos);
    RunResult usage = Sync({"-database"});
    EXPECT_EQ(usage.exitStatus, 1);
    EXPECT_NE(usage.err.find("No Application ID Supplied."), std::string::npos) << usage.err;
    EXPECT_NE(usage.err.find("    4- Windows PC (Default)"), std::string::npos);
}

// Ctrl-C presses Cancel, and so does SIGTERM (what the end of a session or a service manager
// sends). The run cannot finish before the signal: it blocks on its status lines until the test
// reads them.
class CancelledMemoRunTest : public MemoConduitTest, public testing::WithParamInterface<int> {};

TEST_P(CancelledMemoRunTest, CancelledRunKeepsWhatWasDoneAndTheNextRunFinishes) {
    constexpr int kNotes = 6000;
    for (int i = 0; i < kNotes; ++i)
        Note("n" + std::to_string(i) + ".txt", "note " + std::to_string(i));
    platform::ChildProcess run(
        {.argv = {BRISVEL_PROGRAM, "-AppId", "Memos", "-Database", "4"}, .setEnv = Env()});
    // The first note's line: the run is at its notes, with all but a few still to do.
    ASSERT_TRUE(
        run.WaitForOutput("status: Synchronizing notes\nstatus:   n", std::chrono::minutes(1)))
        << run.Wait(std::chrono::seconds(0)).err;
    // Held where it is, so that the signal finds it in the middle of its notes, however fast the
    // machine is.
    ASSERT_TRUE(run.Kill(SIGSTOP));
    ASSERT_TRUE(run.Kill(GetParam()));
    ASSERT_TRUE(run.Kill(SIGCONT));
    const RunResult cancelled = run.Wait(std::chrono::minutes(1));
    EXPECT_EQ(cancelled.exitStatus, 130) << cancelled.Describe();
    size_t saved = Records().size();
    EXPECT_GT(saved, 0u);
    EXPECT_LT(saved, static_cast<size_t>(kNotes));
    EXPECT_NE(Log().find("Sync Failed: Conduit Error: 1001 (Brisvel.MemoConduit) Cancelled"),
              std::string::npos);

    Expect(Sync(), 0);
    EXPECT_EQ(Records().size(), static_cast<size_t>(kNotes));
}

INSTANTIATE_TEST_SUITE_P(Signals, CancelledMemoRunTest, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == SIGINT ? std::string("Interrupt")
                                                         : std::string("Terminate");
                         });

// A run cut short after the database was written but before its sync index and the note state
// were: the next run pairs notes and records by their text instead of doubling them.
TEST_F(MemoConduitTest, ARunCutShortBeforeTheIndexDoublesNothing) {
    const std::string device = dir_ / "home/Memos/" + modUserName::CurrentUserName();
    Note("Calls.txt", "Anna");
    Note("Ideas.txt", "garden log");
    Expect(Sync(), 0);
    const std::string index = test::TempDir::ReadFile(device + "/MemoDB.si.pdb");
    const std::string state = test::TempDir::ReadFile(device + "/MemoNotes.state");

    Note("New.txt", "made on the PC");
    DeviceChange("", "Trip\npack the tent", eDirty);  // made on the handheld
    Expect(Sync(), 0);
    ASSERT_TRUE(fs::exists(notes_ + "/Trip.txt"));
    test::TempDir::WriteFile(device + "/MemoDB.si.pdb", index);  // as the cut left them
    test::TempDir::WriteFile(device + "/MemoNotes.state", state);

    Expect(Sync(), 0);
    EXPECT_EQ(
        Records(),
        (std::map<std::string, int32_t>{
            {"Anna", 0}, {"garden log", 0}, {"made on the PC", 0}, {"Trip\npack the tent", 0}}));
    size_t notes = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(notes_)) ++notes;
    EXPECT_EQ(notes, 4u);
    EXPECT_NE(Log().find("Added 0, updated 0, deleted 0"), std::string::npos) << Log();
}

TEST_F(MemoConduitTest, ANoteTooLongForAMemoIsSkippedAndTheRestSync) {
    Note("Big.txt", std::string(100000, 'x'));
    Note("Small.txt", "fits");
    Expect(Sync(), 0);
    EXPECT_NE(Log().find("Skipped Big.txt: 100000 characters, and a memo holds at most 4096"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{{"fits", 0}}));
    EXPECT_EQ(ReadNote("Big.txt").size(), 100000u);  // the note itself is left as it is
}

// A note whose read fails (this link reads as an I/O error) is no record, and its record stays.
TEST_F(MemoConduitTest, ANoteThatCannotBeReadFailsOnlyItselfAndTheRun) {
    Note("Bad.txt", "first text");
    Note("Good.txt", "good");
    Expect(Sync(), 0);
    fs::remove(notes_ + "/Bad.txt");
    fs::create_symlink("/proc/self/mem", notes_ + "/Bad.txt");
    Note("New.txt", "new");
    RunResult run = Sync();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("1 note(s) could not be read, the first Bad.txt"), std::string::npos)
        << run.err;
    EXPECT_NE(Log().find("Skipped Bad.txt: Cannot read the note Bad.txt: Input/output error"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Records(),
              (std::map<std::string, int32_t>{{"first text", 0}, {"good", 0}, {"new", 0}}));
}

TEST_F(MemoConduitTest, FilesThatExistButCannotBeReadStopTheRunAndStayAsTheyAre) {
    const std::string device = dir_ / "home/Memos/" + modUserName::CurrentUserName();
    Note("Calls.txt", "Anna");
    Expect(Sync(), 0);
    const struct {
        std::string path, bytes, named;
    } cases[] = {
        {dir_ / "home/Memos/MemoDB.pdb", std::string(100, '\x7F'), "MemoDB"},
        {device + "/MemoNotes.state", "12 4\nno size here\n", "MemoNotes.state"},
        {device + "/MemoDB.si.pdb", std::string(90, '\x01'), "MemoDB.si.pdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string good = test::TempDir::ReadFile(c.path);
        test::TempDir::WriteFile(c.path, c.bytes);
        RunResult run = Sync();
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(test::TempDir::ReadFile(c.path), c.bytes);
        test::TempDir::WriteFile(c.path, good);
    }
    Expect(Sync(), 0);
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{{"Anna", 0}}));
}

// A Pocket PC run as it happens: the connection tool attaches the device and starts the run
// registered for it, which keeps MemoDB on the device below the conduit's CePath. Before the
// device is attached, the same run fails with the ActiveSync text.
TEST_F(MemoConduitTest, AnActiveSyncRunStartedOnAttachingKeepsMemoDbOnTheDevice) {
    const std::string device = MakeDevice();
    Note("trip.txt", "Pack the charger");
    const RunResult none = Sync({"-AppId", "Memos", "-Database", "5"});
    Expect(none, 1);
    EXPECT_NE(none.err.find("ActiveSync Failed to Initialize.  Unable to connect to device."),
              std::string::npos)
        << none.err;

    platform::RegistryStore registry(dir_ / "home/registry");
    ASSERT_EQ(
        registry.SetText(platform::HKEY_LOCAL_MACHINE,
                         "Software\\Microsoft\\Windows CE Services\\AutoStartOnConnect", "Memos",
                         "\"" + std::string(BRISVEL_PROGRAM) + "\" -AppId Memos -Database 5"),
        0);
    const RunResult attach = ActiveSync({"attach", device});
    Expect(attach, 0);
    EXPECT_NE(attach.out.find("started Memos: exit 0\n"), std::string::npos) << attach.out;
    const std::string memoDb = device + "/My Documents/MemoDB.pdb";
    ASSERT_TRUE(fs::exists(memoDb));
    EXPECT_NE(test::TempDir::ReadFile(memoDb).find("Pack the charger"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "home/Memos/MemoDB.pdb"));  // nothing of it on the PC
    const std::string log = test::TempDir::ReadFile(dir_ / "home/Memos/Pocket_PC/Memos.log");
    EXPECT_NE(log.find("\tBegin Sync using ActiveSync\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\tSync Finished"), std::string::npos) << log;
}

// Changes made on either side after a first ActiveSync run cross over on the next one. The PC
// keeps the sync index and the log under the device's name, and a run that finds no device
// attached writes no log line.
TEST_F(MemoConduitTest, ActiveSyncRunsCarryChangesFromBothSides) {
    const std::string device = MakeDevice();
    const Args run = {"-AppId", "Memos", "-Database", "5"};
    Note("trip.txt", "Pack the charger");
    Note("call.txt", "Ring Anna");
    Expect(ActiveSync({"attach", device}), 0);
    Expect(Sync(run), 0);

    dbFolder_ = device + "/My Documents";
    Note("trip.txt", "Pack the charger and the cable");
    DeviceChange("Ring Anna", "Ring Anna at six", eDirty);
    Expect(Sync(run), 0);
    EXPECT_EQ(Records(), (std::map<std::string, int32_t>{{"Pack the charger and the cable", 0},
                                                         {"Ring Anna at six", 0}}));
    EXPECT_EQ(ReadNote("call.txt"), "Ring Anna at six");
    EXPECT_EQ(ReadNote("trip.txt"), "Pack the charger and the cable");

    const std::string kept = dir_ / "home/Memos/Pocket_PC";
    EXPECT_TRUE(fs::exists(kept + "/MemoDB.si.pdb"));
    EXPECT_FALSE(fs::exists(dir_ / "home/Memos" + "/" + modUserName::CurrentUserName()));
    const std::map<std::string, std::string> logs = Logs();
    ASSERT_EQ(logs.count(kept + "/Memos.log"), 1u);
    EXPECT_EQ(logs.size(), 1u);

    Expect(ActiveSync({"detach"}), 0);
    Expect(Sync(run), 1);
    EXPECT_EQ(Logs(), logs);
}

}  // namespace
}  // namespace brisvel
