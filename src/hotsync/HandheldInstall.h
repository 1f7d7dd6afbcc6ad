// Installs a PDB database or a PRC application on the handheld as a HotSync does: a database of
// the same name is replaced; records keep their attributes, categories and unique ids (id 0 asks
// the handheld for a new one), resources their types and ids. A database the install could not
// finish is deleted again, so the handheld holds the whole file or nothing of it.
#pragma once

#include <string>

#include "dlp/Dlp.h"

namespace brisvel::hotsync {

// Raises, naming the file and the step, when the file cannot be read or the handheld refuses.
void InstallOnHandheld(dlp::Peer& handheld, const std::string& path);

}  // namespace brisvel::hotsync
