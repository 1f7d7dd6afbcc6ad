// The name of the user who runs the process; the device name of a run on PC files.
#pragma once

#include <string>

namespace brisvel::modUserName {

// The user's login name (at most 256 characters, as the system's name buffer of 257 holds),
// or "<unknown>" when it cannot be found.
std::string CurrentUserName();

}  // namespace brisvel::modUserName
