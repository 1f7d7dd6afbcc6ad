// Runs a program for a test through the process starter: an argument list, no shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace brisvel::test {

// Runs `argv` (argv[0] a path, or a name looked up in $PATH) in the test's environment plus `env`
// ("NAME=value"), with standard input at end of file and both outputs captured; a program still
// running after `timeout` is killed.
platform::ProcessResult RunProgram(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env = {},
                                   std::chrono::milliseconds timeout = std::chrono::minutes(5));

}  // namespace brisvel::test
