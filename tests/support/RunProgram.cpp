// Runs a program for a test; see RunProgram.h.
#include "RunProgram.h"

namespace brisvel::test {

platform::ProcessResult RunProgram(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env,
                                   std::chrono::milliseconds timeout) {
    return platform::ChildProcess::Run({.argv = argv, .searchPath = true, .setEnv = env}, timeout);
}

}  // namespace brisvel::test
