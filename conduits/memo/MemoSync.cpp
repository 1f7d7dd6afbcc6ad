// The sync rules of the memo conduit. A note and its record are matched by the sync index; a note
// changed since the last sync (file time) or a record marked dirty has changed on its side. When
// both changed, the note wins and the record's text is kept as <name>.conflict.txt.
#include "MemoSync.h"

#include <map>

#include "brisvel/Enums.h"
#include "brisvel/Error.h"
#include "brisvel/Utf8Text.h"

namespace memo {

using brisvel::eDelete;
using brisvel::eDirty;
using brisvel::eRecordAttribute;
using brisvel::PDBByteStream;

MemoSync::MemoSync(brisvel::oSyncInfo& sync, brisvel::PDBDatabase& database, NoteFolder& notes,
                   NoteState& state)
    : sync_(sync), database_(database), notes_(notes), index_(database.SyncIndex()), state_(state) {
    if (!index_) brisvel::Raise(brisvel::errObjectNotSet, "Brisvel.MemoConduit", "No sync index");
}

void MemoSync::ReadRecords() {
    int32_t index = 0, id = 0;
    int16_t category = 0;
    eRecordAttribute attributes{};
    PDBByteStream data;
    database_.IterationIndex(0);
    while (database_.ReadNext(index, id, category, attributes, data))
        records_[id] = {static_cast<int32_t>(attributes), RecordText(data)};
}

int32_t MemoSync::StoreRecord(int32_t id, const std::string& text, int32_t category) {
    PDBByteStream bytes = RecordBytes(text);
    // A stored record is clean: its flags go, its category (the low four bits) stays.
    auto clean = static_cast<eRecordAttribute>(category & kCategoryMask);
    int16_t unusedCategory = 0;
    int32_t target = -1;
    if (id != 0) {
        int32_t index = 0;
        int16_t c = 0;
        eRecordAttribute a{};
        PDBByteStream old;
        if (database_.ReadNextById(index, id, c, a, old)) target = index;
    }
    database_.Update(target, id, unusedCategory, clean, bytes);
    records_[id] = {static_cast<int32_t>(clean), text};
    return id;
}

void MemoSync::MarkSynced(const std::string& name) {
    Note now;
    if (notes_.Stat(name, now)) state_.Synced(now);
}

void MemoSync::FindUnpairedRecords() {
    std::set<int32_t> paired;
    for (const std::string& key : index_->Keys()) paired.insert(index_->UniqueId(key));
    for (const auto& [id, rec] : records_)
        if (paired.count(id) == 0 && !(rec.Attributes & eDelete))
            unpaired_.emplace(MemoTextOfNote(rec.Text), id);  // also a record of CR LF lines
}

int32_t MemoSync::TakeUnpairedRecord(const std::string& text) {
    auto found = unpaired_.find(text);
    if (found == unpaired_.end()) return 0;
    int32_t id = found->second;
    unpaired_.erase(found);
    return id;
}

bool MemoSync::ReadNote(const std::string& name, std::string& text, NoteForm& form) {
    std::string memo;
    try {
        memo = MemoTextOfNote(notes_.Read(name), &form);
    } catch (const brisvel::Error& e) {
        sync_.UpdateLog("Skipped " + name + ": " + e.Description());
        ++counts_.Skipped;
        if (counts_.Unreadable++ == 0) counts_.FirstUnreadable = name;
        return false;
    }
    size_t characters = brisvel::DecodeUtf8(memo).size();
    if (characters > kMaxMemoCharacters) {
        sync_.UpdateLog("Skipped " + name + ": " + std::to_string(characters) +
                        " characters, and a memo holds at most " +
                        std::to_string(kMaxMemoCharacters));
        ++counts_.Skipped;
        return false;
    }
    text = StoredText(memo);
    if (text == memo) return true;
    if (memo.find('\0') != std::string::npos)
        sync_.UpdateLog("Not kept exactly: " + name +
                        " holds a zero byte, and its memo ends where it stands");
    else
        sync_.UpdateLog("Not kept exactly: " + name +
                        " holds characters the handheld's code page (Windows-1252) lacks; its "
                        "memo has \"?\" in their place");
    return true;
}

void MemoSync::WriteNote(const std::string& name, const std::string& text) {
    NoteForm form;
    // A note that cannot be read now fails as a note that cannot be written does.
    if (notes_.Exists(name)) MemoTextOfNote(notes_.Read(name), &form);
    notes_.Write(name, NoteFileOfMemo(text, form));
}

void MemoSync::SyncNote(const Note& note) {
    sync_.UpdateStatusDetail(note.Name);
    int32_t id = index_->UniqueId(note.Name);
    auto record = records_.find(id);
    bool noteChanged = state_.Changed(note);
    if (id != 0 && record != records_.end()) seen_.insert(id);  // kept even when skipped below
    if (id == 0 || record == records_.end()) {
        // A new note, or one whose record is gone: the note is what is left, so it is stored;
        // into a record of the same text that no key names, when there is one.
        std::string text;
        NoteForm form;
        if (!ReadNote(note.Name, text, form)) return;
        int32_t pair = TakeUnpairedRecord(text);
        int32_t newId = pair;
        if (pair == 0 || (records_[pair].Attributes & eDirty))
            newId = StoreRecord(pair, text, pair == 0 ? 0 : records_[pair].Attributes);
        index_->UniqueId(note.Name, newId);
        seen_.insert(newId);
        MarkSynced(note.Name);
        if (pair == 0) ++counts_.Added;
        return;
    }
    const MemoRecord rec = record->second;
    bool recordChanged = (rec.Attributes & (eDirty | eDelete)) != 0;
    if (noteChanged) {
        std::string text;
        NoteForm form;
        if (!ReadNote(note.Name, text, form)) return;
        if (recordChanged && !(rec.Attributes & eDelete) && rec.Text != text) {
            notes_.Write(NoteFolder::ConflictName(note.Name), NoteFileOfMemo(rec.Text, form));
            ++counts_.Conflicts;
        }
        if (recordChanged || rec.Text != text) {
            StoreRecord(id, text, rec.Attributes);
            ++counts_.Updated;
        }
        MarkSynced(note.Name);
    } else if (rec.Attributes & eDelete) {
        notes_.Trash(note.Name);
        index_->Remove(note.Name);
        state_.Forget(note.Name);
        ++counts_.Deleted;
    } else if (rec.Attributes & eDirty) {
        WriteNote(note.Name, rec.Text);
        StoreRecord(id, MemoTextOfNote(rec.Text), rec.Attributes);
        MarkSynced(note.Name);
        ++counts_.Updated;
    } else if (rec.Text.find("\r\n") != std::string::npos) {
        // Earlier versions stored a note's CR LF in its record; a memo's lines end LF.
        StoreRecord(id, MemoTextOfNote(rec.Text), rec.Attributes);
        ++counts_.Updated;
    }
}

void MemoSync::SyncRecordsWithoutNote() {
    // The index holds its keys in upper case; the notes keep the case of their file names.
    std::map<int32_t, std::string> keyOf;
    std::set<std::string> keys;
    for (const std::string& key : index_->Keys()) {
        keyOf[index_->UniqueId(key)] = key;
        keys.insert(key);
    }
    for (auto& [id, rec] : records_) {
        if (seen_.count(id) != 0 || (rec.Attributes & eDelete)) continue;
        auto key = keyOf.find(id);
        bool deletedOnPc = key != keyOf.end() && noteNames_.count(key->second) == 0;
        if (key != keyOf.end() && !deletedOnPc) continue;  // handled with its note
        if (deletedOnPc && !(rec.Attributes & eDirty)) {
            database_.Remove(id);
            index_->Remove(key->second);
            state_.Forget(key->second);
            ++counts_.Deleted;
            continue;
        }
        // Made on the device, or changed there after its note was deleted: it becomes a note.
        if (deletedOnPc) index_->Remove(key->second);
        std::string name = notes_.NameForText(rec.Text, [&](const std::string& candidate) {
            std::string upper = brisvel::UpperCase(candidate);
            return noteNames_.count(upper) != 0 || keys.count(upper) != 0;
        });
        noteNames_.insert(brisvel::UpperCase(name));
        notes_.Write(name, rec.Text);  // a new note: LF, as the record has it
        index_->UniqueId(name, id);
        StoreRecord(id, MemoTextOfNote(rec.Text), rec.Attributes);
        MarkSynced(name);
        ++counts_.Added;
    }
    // Keys whose note and record are both gone.
    for (const auto& [id, key] : keyOf)
        if (records_.count(id) == 0 && noteNames_.count(key) == 0) index_->Remove(key);
}

bool MemoSync::Run() {
    ReadRecords();
    FindUnpairedRecords();
    std::vector<Note> notes = notes_.List();
    sync_.UpdateStatusMain("Synchronizing notes");
    sync_.UpdateStatusMaxBar(static_cast<int32_t>(notes.size()) + 1);
    for (const Note& note : notes) {
        if (sync_.CancelSync()) return false;
        // Keys compare without regard to case, so of two names that differ only in case the
        // first is synced and the other is left alone.
        if (!noteNames_.insert(brisvel::UpperCase(note.Name)).second) {
            sync_.UpdateLog("Skipped " + note.Name + ": another note has the same name");
            continue;
        }
        SyncNote(note);
        sync_.UpdateStatusIncrementBar(1);
    }
    if (sync_.CancelSync()) return false;
    sync_.UpdateStatusDetail("Notes made on the handheld");
    SyncRecordsWithoutNote();
    database_.RemoveWithDeleteFlag();
    database_.ResetModifyFlags();
    return true;
}

}  // namespace memo
