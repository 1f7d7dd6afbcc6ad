// HandheldFolder: the databases of the simulated handheld's folder, found by the names their
// headers hold (a file's own name does not count), and the file name a new database gets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdb/PDBFormat.h"

namespace brisvel::handheld {

struct FolderEntry {
    std::string path;
    std::string name;          // the header's, or the file's stem when the header is cut short
    bool headerRead = false;   // false: shorter than a header or unreadable
    pdbformat::Header header;  // when headerRead
};

class HandheldFolder {
  public:
    explicit HandheldFolder(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Path() const { return folder_; }

    // Every .pdb and .prc file of the folder (upper or lower case), sorted by name.
    std::vector<FolderEntry> Scan() const;
    // The file of the database of that name (compared exactly), or nothing.
    std::optional<FolderEntry> Find(const std::string& name) const;
    // A path in the folder that no file takes, for a new database of that name: the name with
    // the characters a file name may not hold escaped ("%2F"), .prc for a resource database.
    std::string NewPath(const std::string& name, bool resource) const;

    // False for a file nobody may write (mode bits without a write bit, whoever asks) or this
    // process may not: a save would not replace it.
    static bool IsWritable(const std::string& path);

  private:
    std::string folder_;
};

}  // namespace brisvel::handheld
