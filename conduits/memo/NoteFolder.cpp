// Note files: listing, reading, writing without half-written files, trash, and names for notes
// that were made on the device.
#include "NoteFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "brisvel/AtomicFile.h"
#include "brisvel/Error.h"
#include "brisvel/Trash.h"

namespace memo {
namespace {

constexpr const char* kSource = "Brisvel.MemoConduit";
constexpr const char* kConflict = ".conflict.txt";
// Counted in bytes, not characters, and without the ".txt" or " (2)" that NameForText adds
// afterwards.
constexpr size_t kMaxNameLength = 40;

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test must come first: for a text shorter than the ending, the unsigned subtraction
    // would wrap to a huge offset and compare would throw.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The first non-empty line, trimmed, without the characters file names should not hold.
std::string FirstLineName(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string name;
        for (char c : line) {
            unsigned char u = static_cast<unsigned char>(c);
            // The unsigned copy keeps UTF-8 bytes from 0x80 up out of the control character test,
            // where a signed char would be negative and dropped. Tabs and the CR of a CR LF go
            // here.
            if (u < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos) continue;
            name.push_back(c);
        }
        // Leading dots go too, so a note never becomes a hidden file; a line of only dots and
        // spaces gives way to the next one.
        size_t start = name.find_first_not_of(" .");
        if (start == std::string::npos) continue;
        name = name.substr(start, kMaxNameLength);
        while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
        // Never cut a UTF-8 sequence in two.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
        if (!name.empty()) return name;
    }
    return "Note";
}

}  // namespace

NoteFolder::NoteFolder(std::string folder) : folder_(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // The error of create_directories is not looked at; what counts is whether a folder stands
    // there now, made just now or earlier.
    if (!std::filesystem::is_directory(folder_, ec))
        brisvel::Raise(brisvel::errFileNotFound, kSource,
                       "Cannot make the notes folder " + folder_);
}

std::vector<Note> NoteFolder::List() const {
    std::vector<Note> notes;
    std::error_code ec;
    // A failed increment sets ec and ends the loop, so the check after it sees both a failed open
    // and a listing that broke off midway.
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A conflict file also ends in ".txt", so it has to be excluded by its longer ending. The
        // match is case-sensitive: "A.TXT" is not listed.
        if (!it->is_regular_file() || !EndsWith(name, ".txt") || EndsWith(name, kConflict))
            continue;
        Note note;
        // A file that vanished since the folder entry was read is left out without an error.
        if (Stat(name, note)) notes.push_back(note);
    }
    // A folder that cannot be listed whole must not look like one whose notes were deleted.
    if (ec)
        brisvel::Raise(brisvel::errApplication, kSource,
                       "Cannot list the notes folder " + folder_ + ": " + ec.message());
    std::sort(notes.begin(), notes.end(),
              [](const Note& a, const Note& b) { return a.Name < b.Name; });
    return notes;
}

bool NoteFolder::Stat(const std::string& name, Note& note) const {
    struct stat st {};
    if (stat(Path(name).c_str(), &st) != 0) return false;
    note.Name = name;
    // Widened before multiplying, so the product is computed in 64 bits: 1700000000 s and 5 ns
    // give 1700000000000000005. NoteState compares this value exactly.
    note.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    note.Size = static_cast<int64_t>(st.st_size);
    return true;
}

bool NoteFolder::Exists(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::exists(Path(name), ec);
}

std::string NoteFolder::Read(const std::string& name) const {
    std::string text;
    // Only ENOENT becomes errFileNotFound, so a caller can tell a missing note from one that is
    // there but unreadable.
    if (int err = brisvel::AtomicFile::Read(Path(name), text))
        brisvel::Raise(err == ENOENT ? brisvel::errFileNotFound : brisvel::errApplication, kSource,
                       "Cannot read the note " + name + ": " + std::strerror(err));
    return text;
}

void NoteFolder::Write(const std::string& name, const std::string& text) const {
    try {
        brisvel::AtomicFile::Write(Path(name), std::string_view(text));
    } catch (const brisvel::Error& e) {
        brisvel::Raise(e.Number(), kSource,
                       "Cannot write the note " + name + ": " + e.Description());
    }
}

void NoteFolder::Trash(const std::string& name) const {
    // A reported success is not enough: a file still in place would be listed as a note again.
    if (!brisvel::Trash::MoveToTrash(Path(name)) || Exists(name))
        brisvel::Raise(brisvel::errApplication, kSource,
                       "Cannot move the note " + name + " to the trash");
}

std::string NoteFolder::NameForText(const std::string& text,
                                    const std::function<bool(const std::string&)>& taken) const {
    std::string base = FirstLineName(text);
    std::string name = base + ".txt";
    // With "Milk.txt" in the folder and "Milk (2).txt" taken, the result is "Milk (3).txt". A
    // first line "Milk.conflict" becomes "Milk.conflict (2).txt", since List would pass over
    // "Milk.conflict.txt". The name is not reserved; no file is made here.
    for (int n = 2; Exists(name) || taken(name) || EndsWith(name, kConflict); ++n)
        name = base + " (" + std::to_string(n) + ").txt";
    return name;
}

std::string NoteFolder::ConflictName(const std::string& name) {
    // Cuts four bytes unchecked, so the name must end in ".txt": "Milk.txt" gives
    // "Milk.conflict.txt".
    return name.substr(0, name.size() - 4) + kConflict;
}

}  // namespace memo
