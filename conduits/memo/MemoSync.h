// One two-way sync of the note folder with the memo database, through the database's sync index
// (note file name -> record unique id).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "MemoText.h"
#include "NoteFolder.h"
#include "NoteState.h"
#include "brisvel/CSyncIndex.h"
#include "brisvel/PDBDatabase.h"
#include "brisvel/oSyncInfo.h"

namespace memo {

struct MemoRecord {
    int32_t Attributes = 0;  // the whole attribute byte: flags and category
    std::string Text;
};

constexpr int32_t kCategoryMask = 0x0F;
// The longest memo the handheld's memo application keeps, in characters.
constexpr size_t kMaxMemoCharacters = 4096;

struct SyncCounts {
    int Added = 0, Updated = 0, Deleted = 0, Conflicts = 0, Skipped = 0;
    // The notes that could not be read (also counted in Skipped), the first of them by name.
    int Unreadable = 0;
    std::string FirstUnreadable;
};

class MemoSync {
  public:
    MemoSync(brisvel::oSyncInfo& sync, brisvel::PDBDatabase& database, NoteFolder& notes,
             NoteState& state);

    // Runs the sync; false when the user cancelled (what was done is kept).
    bool Run();
    const SyncCounts& Counts() const { return counts_; }

  private:
    void ReadRecords();
    // The records no key of the index names, by text: where a run that was cut short left a
    // record and its note without the key that pairs them.
    void FindUnpairedRecords();
    int32_t TakeUnpairedRecord(const std::string& text);
    // The note's text as its record keeps it, and how the file spells it; false (with a log
    // line naming the note) when it cannot be read or is too long for a memo: the note is then
    // left out of this run and its record kept as it is. A text the record cannot keep exactly
    // is logged and stored as far as it can be.
    bool ReadNote(const std::string& name, std::string& text, NoteForm& form);
    // Writes a record's text into a note, spelled as the note was (a new note ends its lines LF).
    void WriteNote(const std::string& name, const std::string& text);
    void SyncNote(const Note& note);
    void SyncRecordsWithoutNote();
    // Stores the text as the record with that id (0: a new record), clean; returns the id.
    int32_t StoreRecord(int32_t id, const std::string& text, int32_t category);

    brisvel::oSyncInfo& sync_;
    brisvel::PDBDatabase& database_;
    NoteFolder& notes_;
    std::shared_ptr<brisvel::CSyncIndex> index_;
    NoteState& state_;
    // Records the note as it is on disk now as in step with its record.
    void MarkSynced(const std::string& name);
    std::map<int32_t, MemoRecord> records_;
    std::set<int32_t> seen_;
    std::multimap<std::string, int32_t> unpaired_;  // record text -> id
    std::set<std::string> noteNames_;               // upper case, as the index holds its keys
    SyncCounts counts_;
};

}  // namespace memo
