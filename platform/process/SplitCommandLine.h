// Splits a command line stored as text into the argument list a program is started with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisvel::platform {

// Blanks (spaces and tabs) outside double quotes separate the arguments. Double quotes group
// what lies between them, anywhere in an argument (a"b c"d is the one argument ab cd); inside
// them two quotes in a row stand for one quote character, and "" alone is an empty argument. A
// quote left open runs to the end of the line. Every other character, the backslash and the
// shell's metacharacters among them, is taken as it is.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace brisvel::platform
