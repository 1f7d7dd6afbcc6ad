// The user's trash as freedesktop.org keeps it: $XDG_DATA_HOME/Trash (~/.local/share/Trash), the
// file itself in files/ and a .trashinfo beside it in info/ telling where it came from and when.
// Conduits move the files they delete there, as the program does.
#pragma once

#include <string>

#include "brisvel/Export.h"

namespace brisvel::Trash {

// The trash folder of the user.
BRISVEL_EXPORT std::string Folder();
// Moves the file (or folder) at path into the trash under a free name; false when it could not.
BRISVEL_EXPORT bool MoveToTrash(const std::string& path);

}  // namespace brisvel::Trash
