// Where things live on this host: the Brisvel home, the executable, the TEMP folder, the user.
#pragma once

#include <string>
#include <string_view>

namespace brisvel::platform {

// $BRISVEL_HOME when set; else the executable's folder when it holds a Brisvel.ini (a portable
// install); else $XDG_DATA_HOME/brisvel (~/.local/share/brisvel). Created when missing.
std::string BrisvelHome();
// The running executable (from /proc/self/exe) and its folder.
std::string ExecutablePath();
std::string ExecutableFolder();
// $TEMP, else $TMPDIR, else /tmp; without a trailing "/".
std::string TempFolder();
// The login name of the user running the process; false when it cannot be found.
bool SystemUserName(std::string& name);
// A name from outside (a device's or user's name, a database name) made into one safe path
// component: separators and control characters become "_", and "", "." and ".." become "_".
std::string CleanPathComponent(std::string_view name);
// Creates a folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace brisvel::platform
