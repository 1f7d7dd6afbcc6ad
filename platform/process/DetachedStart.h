// Starts a program that runs on its own: from an argument list, never through a shell, not waited
// for and never left as a zombie of the caller (it is the child of a short-lived intermediate
// process, which the caller collects at once).
#pragma once

#include <string>
#include <vector>

namespace brisvel::platform {

// Starts argv[0] (a path, run as it is) with the caller's environment, standard input from
// /dev/null and the caller's standard output and error, in a session of its own. Returns once
// the program runs. Empty on success; otherwise why it did not start, naming the program.
std::string StartDetached(const std::vector<std::string>& argv);

}  // namespace brisvel::platform
