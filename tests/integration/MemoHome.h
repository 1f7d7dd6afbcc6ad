// A prepared Brisvel home for the memo conduit in a temporary folder, the built programs run in
// it as child processes, and the checks that its data is whole: one record per note and one note
// per record, nothing lost, nothing doubled, nothing empty.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"
#include "support/TempDir.h"

namespace brisvel::test {

struct RunResult {
    int status = -1;  // exit status, or -1 when the process did not exit
    int signal = 0;   // the signal that ended it, 0 when it exited
    bool timedOut = false;
    double seconds = 0;
    std::string err;  // what it wrote to standard error
    std::string out;  // what it wrote to standard output
    std::string Describe() const;
};

struct RunOptions {
    std::vector<std::string> env{};  // extra "NAME=value" entries
    int timeoutSeconds = 60;         // from the start
    // Holds the program until the gate opens, so that programs started one by one begin together.
    platform::StartGate* gate = nullptr;
};

// A started program; Wait collects it.
struct RunningProgram {
    platform::ChildProcess process;
    double startedAt = 0;
    int timeoutSeconds = 60;
};

struct MemoRecord {
    int32_t id = 0;
    int32_t attributes = 0;
    std::string text;
};

class MemoHome {
  public:
    MemoHome();

    // Folders and files. The home lies two folders down in the temporary folder, so that escapes
    // upwards land in folders a test can watch (Root()).
    const std::string& Root() const { return dir_.Path(); }
    std::string Home() const { return dir_ / "up1/up2/home"; }
    std::string DataHome() const { return dir_ / "up1/up2/xdg"; }
    std::string PcFolder() const { return Home() + "/Memos"; }
    std::string NotesFolder() const { return PcFolder() + "/notes"; }
    std::string DeviceFolder() const;
    std::string Database() const { return DatabaseFolder() + "/MemoDB.pdb"; }
    // Where MemoDB lives: the PC folder, or the folder of a simulated handheld once it is used.
    std::string DatabaseFolder() const {
        return databaseFolder_.empty() ? PcFolder() : databaseFolder_;
    }
    void UseHandheld(const std::string& folder) { databaseFolder_ = folder; }
    std::string Index() const { return DeviceFolder() + "/MemoDB.si.pdb"; }
    std::string State() const { return DeviceFolder() + "/MemoNotes.state"; }
    std::string Log() const { return DeviceFolder() + "/Memos.log"; }

    // Fixtures. Texts put in are remembered as the texts the records must end up with.
    void AddPcNotes(int count);
    void AddDeviceRecords(int count);
    // On a home synced once: notes and records changed, deleted and added on either side, and one
    // note changed on both (the PC wins, the record's text goes to a conflict note).
    void MakeEditsOnBothSides();
    void WriteNote(const std::string& name, const std::string& text);
    // A new note whose text the records must end up holding.
    void AddNote(const std::string& name, const std::string& text);
    // A record's text changed on the handheld (marked dirty); its note must end up with it.
    void DeviceEdit(const std::string& oldText, const std::string& newText);
    // Changes a record as a handheld does (empty `oldText` adds one).
    void DeviceChange(const std::string& oldText, const std::string& newText, int32_t flags);

    // Programs.
    RunningProgram Start(const std::vector<std::string>& argv, const RunOptions& options = {});
    RunResult Wait(RunningProgram& program);
    RunResult Run(const std::vector<std::string>& argv, const RunOptions& options = {});
    RunResult Sync(const RunOptions& options = {});
    RunResult Regsvr(const std::string& module);
    std::vector<std::string> SyncArgs() const;

    // The data as it is now. Records() fails the test when MemoDB cannot be read.
    std::vector<MemoRecord> Records();
    std::map<std::string, std::string> Notes() const;  // name -> text, conflict notes left out
    std::vector<std::string> ConflictTexts() const;
    const std::multiset<std::string>& Expected() const { return expected_; }

    // Checks the invariants (failures are added to the test, prefixed with `when`).
    void ExpectWhole(const std::string& when);
    // A clean run finishes, makes the data whole, and a second one finds nothing to do.
    void ExpectCleanRunsConverge(const std::string& when);

    // Everything in the temporary folder outside the home (and the run's own files).
    std::map<std::string, std::string> OutsideSnapshot() const;

  private:
    TempDir dir_;
    std::string databaseFolder_;
    std::multiset<std::string> expected_;
    std::set<std::string> conflicts_;  // texts that must survive in a conflict note
};

// Every entry under `folder` (type, size and content of files, link targets) except the
// subtrees in `skip`; two snapshots compare equal when nothing there changed.
std::map<std::string, std::string> TreeSnapshot(const std::string& folder,
                                                const std::set<std::string>& skip);

// The text of the record bytes of a memo.
std::string MemoText(const std::vector<uint8_t>& bytes);

// True when the tests were asked for the long share (BRISVEL_SUITE_SHARE=full).
bool FullShare();

}  // namespace brisvel::test
