// The note state file: one line per note, "<nanoseconds> <size> <name>".
#include "NoteState.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "brisvel/Error.h"
#include "common/Text.h"

namespace memo {

NoteState::NoteState(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry entry;
        std::string name;
        if (!(fields >> entry.ModifiedNs >> entry.Size) || fields.get() != ' ') continue;
        std::getline(fields, name);
        if (!name.empty()) entries_[name] = entry;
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
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    std::string temporary = path_ + ".writing";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [name, entry] : entries_)
            out << entry.ModifiedNs << ' ' << entry.Size << ' ' << name << '\n';
        out.flush();
        if (!out)
            brisvel::Raise(brisvel::errApplication, "Brisvel.MemoConduit",
                           "Cannot write the note state " + path_);
    }
    if (std::rename(temporary.c_str(), path_.c_str()) != 0)
        brisvel::Raise(brisvel::errApplication, "Brisvel.MemoConduit",
                       "Cannot write the note state " + path_);
}

}  // namespace memo
