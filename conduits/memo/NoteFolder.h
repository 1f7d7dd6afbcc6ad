// The folder of notes on the PC: every *.txt file in it (but the *.conflict.txt files the sync
// leaves beside a note) is one note, named by its file name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace memo {

struct Note {
    std::string Name;        // file name, the note's key in the sync index
    int64_t ModifiedNs = 0;  // nanoseconds since 1970 (UTC)
    int64_t Size = 0;
};

class NoteFolder {
  public:
    explicit NoteFolder(std::string folder);

    const std::string& Folder() const { return folder_; }
    // The notes, by name.
    std::vector<Note> List() const;
    // One note as it is now; false when it is gone.
    bool Stat(const std::string& name, Note& note) const;
    bool Exists(const std::string& name) const;
    std::string Read(const std::string& name) const;
    // Writes the whole note through a new file renamed over the old one.
    void Write(const std::string& name, const std::string& text) const;
    // Moves the note into the user's trash.
    void Trash(const std::string& name) const;
    // A free file name for a new note made from its first line ("Note.txt" for an empty one);
    // `taken` tells of names in use beyond the files of the folder.
    std::string NameForText(const std::string& text,
                            const std::function<bool(const std::string&)>& taken) const;
    // The name of the file that keeps the other side's text of a conflict.
    static std::string ConflictName(const std::string& name);

  private:
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string folder_;
};

}  // namespace memo
