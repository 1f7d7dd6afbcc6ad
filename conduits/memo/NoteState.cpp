// The note state file: one line per note, "<nanoseconds> <size> <name>".
#include "NoteState.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/Utf8Text.h"

namespace memo {
namespace {

constexpr const char* kSource = "Brisvel.MemoConduit";

}  // namespace

NoteState::NoteState(std::string path) : path_(std::move(path)) {
    // Only a missing file means "nothing synced yet"; one that cannot be read stops the run, so
    // that it is never replaced by a state that forgot every note.
    auto fail = [&](const std::string& why) {
        brisvel::Raise(brisvel::errApplication, kSource,
                       "Cannot read the note state " + path_ + ": " + why);
    };
    std::string bytes;
    if (int err = brisvel::AtomicFile::Read(path_, bytes)) {
        if (err == ENOENT) return;
        fail(std::strerror(err));
    }
    std::istringstream in(bytes);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream fields(line);
        Entry entry;
        std::string name;
        if (!(fields >> entry.ModifiedNs >> entry.Size) || fields.get() != ' ' ||
            !std::getline(fields, name) || name.empty())
            fail("line " + std::to_string(number) + " is damaged");
        entries_[name] = entry;
    }
}

bool NoteState::Changed(const Note& note) const {
    auto entry = entries_.find(brisvel::UpperCase(note.Name));
    return entry == entries_.end() || entry->second.ModifiedNs != note.ModifiedNs ||
           entry->second.Size != note.Size;
}

void NoteState::Synced(const Note& note) {
    entries_[brisvel::UpperCase(note.Name)] = {note.ModifiedNs, note.Size};
}

void NoteState::Forget(const std::string& name) {
    entries_.erase(brisvel::UpperCase(name));
}

void NoteState::Save() const {
    std::string text;
    for (const auto& [name, entry] : entries_)
        text +=
            std::to_string(entry.ModifiedNs) + ' ' + std::to_string(entry.Size) + ' ' + name + '\n';
    brisvel::AtomicWriteOptions options;
    options.MakeFolders = true;
    try {
        brisvel::AtomicFile::Write(path_, std::string_view(text), options);
    } catch (const brisvel::Error& e) {
        brisvel::Raise(e.Number(), kSource, "Cannot write the note state: " + e.Description());
    }
}

}  // namespace memo
