// What the notes looked like when they were last synced with a device: each note's file time
// and size, kept in a small file of the conduit's in the device's folder. A note whose time or
// size differs, or that has no entry, changed on the PC since.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "NoteFolder.h"

namespace memo {

class NoteState {
  public:
    // Reads the file; a missing one leaves every note unknown (changed). A file that cannot be
    // read or holds a damaged line raises.
    explicit NoteState(std::string path);

    bool Changed(const Note& note) const;
    // The note as it is now is in step with its record.
    void Synced(const Note& note);
    void Forget(const std::string& name);
    // Writes the file atomically (AtomicFile), making its folder; raises on failure.
    void Save() const;

  private:
    struct Entry {
        int64_t ModifiedNs = 0;
        int64_t Size = 0;
    };
    std::string path_;
    std::map<std::string, Entry> entries_;  // by upper-case name, as the index holds its keys
};

}  // namespace memo
