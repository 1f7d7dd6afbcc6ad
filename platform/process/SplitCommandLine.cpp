// The command-line splitter: one pass that tracks whether it is inside quotes and whether an
// argument has begun (so that "" counts as an argument).
#include "platform/process/SplitCommandLine.h"

namespace brisvel::platform {

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    bool begun = false, quoted = false;
    for (size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"' && quoted && at + 1 < line.size() && line[at + 1] == '"') {
            current += '"';
            ++at;
        } else if (c == '"') {
            quoted = !quoted;
            begun = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (begun) arguments.push_back(std::move(current));
            current.clear();
            begun = false;
        } else {
            current += c;
            begun = true;
        }
    }
    if (begun) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace brisvel::platform
