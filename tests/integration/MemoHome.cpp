// A prepared memo home, the programs run in it, and the checks of its data; see MemoHome.h.
#include "MemoHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "brisvel/PDBByteStream.h"
#include "pdb/PDBFileSystemPC.h"
#include "platform/paths/Paths.h"
#include "platform/paths/modUserName.h"

namespace brisvel::test {
namespace {

namespace fs = std::filesystem;

// Seconds on the steady clock, whose starting point is arbitrary, so a value only has meaning as a
// difference from another. Start and Wait measure timeouts with it, and a change of the wall clock
// during a run does not disturb them.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string PcText(int i) {
    return "PC note " + std::to_string(i) + "\nwritten on the PC, line " + std::to_string(i);
}
std::string DeviceText(int i) {
    return "Device memo " + std::to_string(i) + "\nmade on the handheld";
}

// The counterpart of MemoText. Both set UTF8Strings(false) before converting, and the two must
// agree, or DeviceChange would not find by text a record that it wrote itself.
std::vector<uint8_t> MemoBytes(const std::string& text) {
    PDBByteStream bytes;
    bytes.UTF8Strings(false);
    int32_t offset = 0;
    bytes.StringToByte(text, offset);
    return bytes.ByteArray();
}

// Opens MemoDB as a handheld or a checker would and hands it to `work`; false when it cannot.
template <class Work>
bool WithDatabase(const std::string& folder, bool create, Work work, std::string& why) {
    try {
        PDBFileSystemPC files;
        files.DatabaseFolder(folder);
        files.CreatorId("memo");
        PDBDatabasePtr db;
        bool ok = files.OpenDatabase("MemoDB", db);
        // Creating is only a fallback after a failed open, so an existing MemoDB is kept. It lets
        // handheld records be added before any sync has made the database.
        if (!ok && create) ok = files.CreateDatabase(std::string("MemoDB"), db);
        if (!ok || !db) {
            why = "MemoDB does not open";
            return false;
        }
        // The work may return early, as DeviceChange does when it finds no record, and the
        // database is still closed here.
        work(*db);
        db->CloseDatabase();
        return true;
    } catch (const std::exception& e) {
        why = e.what();
    }
    return false;
}

void Erase(std::multiset<std::string>& texts, const std::string& text) {
    // Erasing through the iterator removes a single copy; erasing by value would drop all equal
    // texts from the multiset. A text that is absent changes nothing.
    auto at = texts.find(text);
    if (at != texts.end()) texts.erase(at);
}

}  // namespace

std::string RunResult::Describe() const {
    // The timeout is named first, whatever signal or status came with it, because it is the reason
    // the run ended.
    std::string how = timedOut      ? "timed out"
                      : signal != 0 ? "killed by signal " + std::to_string(signal)
                                    : "exit " + std::to_string(status);
    return how + "; stderr: " + err.substr(0, 2000);
}

std::string MemoText(const std::vector<uint8_t>& bytes) {
    PDBByteStream copy;
    copy.ByteArray(bytes);
    copy.UTF8Strings(false);
    std::string text;
    int32_t offset = 0;
    // A record without bytes is the empty text and is not handed to the converter. ExpectWhole
    // reports such a record.
    if (!bytes.empty()) copy.ByteToString(text, offset);
    return text;
}

bool FullShare() {
    const char* share = getenv("BRISVEL_SUITE_SHARE");
    return share != nullptr && std::string(share) == "full";
}

// The folders come first because the registration already runs with this home in its environment.
// The check is an EXPECT because gtest's fatal assertions cannot be used in a constructor; a
// failed registration is recorded and the setup goes on.
MemoHome::MemoHome() {
    fs::create_directories(NotesFolder());
    fs::create_directories(DataHome());
    fs::create_directories(Root() + "/runs");
    RunResult reg = Regsvr(BRISVEL_MEMO_MODULE);
    EXPECT_EQ(reg.status, 0) << reg.Describe();
    TempDir::WriteFile(Home() + "/Brisvel.ini", "[Memos]\r\nClassID=Brisvel.MemoConduit\r\n");
}

std::string MemoHome::DeviceFolder() const {
    return PcFolder() + "/" + platform::CleanPathComponent(modUserName::CurrentUserName());
}

// Leaves expected_ alone, so a caller that changes what a sync should produce must update that set
// itself, as MakeEditsOnBothSides does. AddNote does both.
void MemoHome::WriteNote(const std::string& name, const std::string& text) {
    TempDir::WriteFile(NotesFolder() + "/" + name, text);
}

void MemoHome::AddNote(const std::string& name, const std::string& text) {
    WriteNote(name, text);
    expected_.insert(text);
}

// Names are padded to two digits, so note 3 is n03.txt, the spelling MakeEditsOnBothSides relies
// on. Call it once per home: a second call rewrites the same files but adds their texts to
// expected_ again, and ExpectWhole then fails on the counts.
void MemoHome::AddPcNotes(int count) {
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "n%02d.txt", i);
        WriteNote(name, PcText(i));
        expected_.insert(PcText(i));
    }
}

void MemoHome::AddDeviceRecords(int count) {
    for (int i = 0; i < count; ++i) {
        // An empty old text adds a record, and eDirty marks it as a handheld change for the next
        // sync to pick up.
        DeviceChange("", DeviceText(i), eDirty);
        expected_.insert(DeviceText(i));
    }
}

void MemoHome::DeviceChange(const std::string& oldText, const std::string& newText, int32_t flags) {
    std::string why;
    // An addition has nothing to look for, so it counts as found from the start.
    bool found = oldText.empty();
    bool opened = WithDatabase(
        DatabaseFolder(), oldText.empty(),
        [&](PDBDatabase& db) {
            // A target of -1 stands for a new record and stays so when the old text is empty.
            // Otherwise the loop reads to the end of the database and puts the matching record's
            // index and id here; with equal texts the last one wins.
            int32_t index = 0, id = 0, target = -1, targetId = 0;
            int16_t category = 0;
            eRecordAttribute attributes{};
            PDBByteStream data;
            while (!oldText.empty() && db.ReadNext(index, id, category, attributes, data))
                if (MemoText(data.ByteArray()) == oldText)
                    target = index, targetId = id, found = true;
            if (!found) return;
            PDBByteStream bytes;
            bytes.ByteArray(MemoBytes(newText));
            auto a = static_cast<eRecordAttribute>(flags);
            db.Update(target, targetId, category, a, bytes);
        },
        why);
    ASSERT_TRUE(opened) << why;
    ASSERT_TRUE(found) << "no record holds " << oldText;
}

// Expects the handheld's text to win, which holds only while the PC note is unchanged since the
// last sync. When both sides changed, the PC text stays and the handheld's belongs in conflicts_.
void MemoHome::DeviceEdit(const std::string& oldText, const std::string& newText) {
    DeviceChange(oldText, newText, eDirty);
    Erase(expected_, oldText);
    expected_.insert(newText);
}

// Needs at least six PC notes and one device record, since it edits PC texts 1 to 5 and device
// text 0. The first sync puts everything on both sides, so that what follows counts as changes;
// the edits themselves are left unsynced. From six notes and one record, seven texts are expected
// again: two deleted, two added, the rest kept or replaced.
void MemoHome::MakeEditsOnBothSides() {
    RunResult first = Sync();
    ASSERT_EQ(first.status, 0) << first.Describe();
    // Moves the expectation from one text to another; an empty new text means the memo is deleted
    // and nothing takes its place.
    auto replace = [&](const std::string& from, const std::string& to) {
        Erase(expected_, from);
        if (!to.empty()) expected_.insert(to);
    };
    WriteNote("n01.txt", "PC note 1\nedited on the PC");
    replace(PcText(1), "PC note 1\nedited on the PC");
    DeviceChange(PcText(2), "PC note 2\nedited on the handheld", eDirty);
    replace(PcText(2), "PC note 2\nedited on the handheld");
    // The conflict case: the PC text is expected in both the note and the record, and the
    // handheld's text only in a conflict file.
    WriteNote("n03.txt", "PC note 3\nedited on both, PC side");
    DeviceChange(PcText(3), "PC note 3\nedited on both, handheld side", eDirty);
    replace(PcText(3), "PC note 3\nedited on both, PC side");
    conflicts_.insert("PC note 3\nedited on both, handheld side");
    fs::remove(NotesFolder() + "/n04.txt");
    replace(PcText(4), "");
    // The text stays the same and only the delete flag is set; the next sync has to remove the
    // note.
    DeviceChange(PcText(5), PcText(5), eDelete);
    replace(PcText(5), "");
    DeviceChange(DeviceText(0), "Device memo 0\nedited on the handheld", eDirty);
    replace(DeviceText(0), "Device memo 0\nedited on the handheld");
    WriteNote("new on the PC.txt", "new on the PC\nafter the first sync");
    expected_.insert("new on the PC\nafter the first sync");
    DeviceChange("", "new on the handheld\nafter the first sync", eDirty);
    expected_.insert("new on the handheld\nafter the first sync");
}

RunningProgram MemoHome::Start(const std::vector<std::string>& argv, const RunOptions& options) {
    platform::ProcessRequest request{.argv = argv, .gate = options.gate};
    // Keeps the test process's own BRISVEL_ settings away from the program. BRISVEL_HOME matches
    // the pattern as well, so this relies on setEnv being applied after unsetEnv.
    request.unsetEnv = {"BRISVEL_*"};
    request.setEnv = {"BRISVEL_HOME=" + Home(), "XDG_DATA_HOME=" + DataHome(),
                      "QT_QPA_PLATFORM=offscreen"};
    request.setEnv.insert(request.setEnv.end(), options.env.begin(), options.env.end());
    // Taken before the process is created, so the time to start it counts towards the timeout.
    const double startedAt = Now();
    return {platform::ChildProcess(request), startedAt, options.timeoutSeconds};
}

RunResult MemoHome::Wait(RunningProgram& program) {
    // The limit runs from the start, not from this call. With a timeout of 60 seconds and a Wait
    // 12.5 seconds after the start, 47500 milliseconds are left; once the time is used up, the
    // wait is zero rather than negative.
    const double left = program.timeoutSeconds - (Now() - program.startedAt);
    const platform::ProcessResult end = program.process.Wait(
        std::chrono::milliseconds(std::max<int64_t>(0, static_cast<int64_t>(left * 1000))));
    RunResult result;
    result.seconds = Now() - program.startedAt;
    result.status = end.exitStatus;
    result.signal = end.signal;
    result.timedOut = end.timedOut;
    // A program that never started has no output of its own, so the start error takes its place
    // and Describe shows it.
    result.err = end.Started() ? end.err : end.startError;
    result.out = end.out;
    return result;
}

RunResult MemoHome::Run(const std::vector<std::string>& argv, const RunOptions& options) {
    RunningProgram program = Start(argv, options);
    return Wait(program);
}

std::vector<std::string> MemoHome::SyncArgs() const {
    return {BRISVEL_PROGRAM, "-AppId", "Memos", "-Database", "4"};
}

RunResult MemoHome::Sync(const RunOptions& options) {
    return Run(SyncArgs(), options);
}

RunResult MemoHome::Regsvr(const std::string& module) {
    return Run({BRISVEL_REGSVR, module});
}

std::vector<MemoRecord> MemoHome::Records() {
    std::vector<MemoRecord> records;
    std::string why;
    // Opened without creating, so a missing MemoDB is a test failure and not an empty list that
    // looks valid.
    bool opened = WithDatabase(
        DatabaseFolder(), false,
        [&](PDBDatabase& db) {
            int32_t index = 0, id = 0;
            int16_t category = 0;
            eRecordAttribute attributes{};
            PDBByteStream data;
            while (db.ReadNext(index, id, category, attributes, data))
                records.push_back(
                    {id, static_cast<int32_t>(attributes), MemoText(data.ByteArray())});
        },
        why);
    EXPECT_TRUE(opened) << "MemoDB cannot be read: " << why;
    return records;
}

std::map<std::string, std::string> MemoHome::Notes() const {
    std::map<std::string, std::string> notes;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(NotesFolder(), ec)) {
        std::string name = entry.path().filename().string();
        // The length test leaves out a file named just ".txt". Conflict files also end in .txt, so
        // n03.conflict.txt is dropped by the next test and read by ConflictTexts instead.
        bool note = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
        bool conflict = name.find(".conflict.txt") != std::string::npos;
        if (entry.is_regular_file() && note && !conflict)
            notes[name] = TempDir::ReadFile(entry.path().string());
    }
    return notes;
}

std::vector<std::string> MemoHome::ConflictTexts() const {
    std::vector<std::string> texts;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(NotesFolder(), ec))
        if (entry.path().filename().string().find(".conflict.txt") != std::string::npos)
            texts.push_back(TempDir::ReadFile(entry.path().string()));
    return texts;
}

// Call it after a completed sync, when no edits are pending. Texts are compared without note
// names, because the conduit picks the name of a note made from a handheld record. The texts in
// expected_ must differ from each other, since each may occur just once per side.
void MemoHome::ExpectWhole(const std::string& when) {
    SCOPED_TRACE(when);
    std::multiset<std::string> recordTexts, noteTexts;
    std::set<int32_t> ids;
    for (const MemoRecord& r : Records()) {
        EXPECT_TRUE(ids.insert(r.id).second) << "record id " << r.id << " appears twice";
        EXPECT_FALSE(r.text.empty()) << "record " << r.id << " is empty";
        // Only the dirty and delete bits matter here; other attributes may be set.
        EXPECT_EQ(r.attributes & (eDirty | eDelete), 0) << "record " << r.id << " still marked";
        recordTexts.insert(r.text);
    }
    for (const auto& [name, text] : Notes()) noteTexts.insert(text);
    for (const std::string& text : expected_) {
        EXPECT_EQ(recordTexts.count(text), 1u) << "records holding: " << text;
        EXPECT_EQ(noteTexts.count(text), 1u) << "notes holding: " << text;
    }
    // The loop above cannot see surplus entries: with seven expected texts and an eighth, unknown
    // record, each count is still 1 and only the size differs.
    EXPECT_EQ(recordTexts.size(), expected_.size()) << "records: one per expected text";
    EXPECT_EQ(noteTexts.size(), expected_.size()) << "notes: one per expected text";
    std::vector<std::string> conflictTexts = ConflictTexts();
    for (const std::string& text : conflicts_)
        EXPECT_NE(std::find(conflictTexts.begin(), conflictTexts.end(), text), conflictTexts.end())
            << "the handheld's side of a conflict is lost: " << text;
}

// The first run may still finish what an earlier one left undone. The second must find nothing to
// do, which the log has to confirm with three zeros.
void MemoHome::ExpectCleanRunsConverge(const std::string& when) {
    RunResult clean = Sync();
    EXPECT_EQ(clean.status, 0) << when << ": the clean run: " << clean.Describe();
    ExpectWhole(when + ", after a clean run");
    RunResult again = Sync();
    EXPECT_EQ(again.status, 0) << when << ": the second clean run: " << again.Describe();
    std::string log = TempDir::ReadFile(Log());
    EXPECT_NE(log.find("Added 0, updated 0, deleted 0"), std::string::npos)
        << when << ": a second clean run still changes something; log:\n"
        << log;
}

std::map<std::string, std::string> MemoHome::OutsideSnapshot() const {
    // Leaves out the folders the programs are meant to write to, so two snapshots differ only if
    // something else below the root was touched.
    return TreeSnapshot(Root(), {Home(), DataHome(), Root() + "/runs"});
}

std::map<std::string, std::string> TreeSnapshot(const std::string& folder,
                                                const std::set<std::string>& skip) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    auto it = fs::recursive_directory_iterator(folder, ec);
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string path = it->path().string();
        // Paths are compared as plain strings, so a skipped folder must be spelled as the walk
        // spells it, starting with the given folder. Stopping the recursion leaves out its whole
        // content too.
        if (skip.count(path) != 0) {
            it.disable_recursion_pending();
            continue;
        }
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded by its target's content, and a link replaced by an equal file
        // would go unnoticed.
        if (it->is_symlink(ec))
            entries[path] = "link " + fs::read_symlink(it->path(), ec).string();
        else if (it->is_regular_file(ec))
            entries[path] = "file " + TempDir::ReadFile(path);
        else
            entries[path] = "folder";
    }
    return entries;
}

}  // namespace brisvel::test
