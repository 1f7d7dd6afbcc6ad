// The child's side of a start of ChildProcess: the descriptors and the plan made for it before
// fork, and what it does between fork and execve.
#pragma once

#include <string>
#include <vector>

#include "platform/process/ChildProcess.h"

namespace brisvel::platform::childstart {

void CloseFd(int& fd);
// A descriptor moved above 0-2, so that setting up the child's standard streams never overwrites
// one of its pipes; it closes on exec. -1 stays -1.
int AboveStdio(int fd);
// A pipe from the child or, for its standard input, a socket pair, which the parent writes with
// MSG_NOSIGNAL: a child that stops reading raises no SIGPIPE there.
bool OpenChannel(bool fromChild, int& parentEnd, int& childEnd);

// What a child that could not run its program reports through its report pipe.
enum Stage : int { kStreams = 1, kFolder, kProgram };
struct StartReport {
    int stage = 0;
    int error = 0;
};

// Everything the child needs, made before fork.
struct ChildPlan {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr;
    int in = -1, out = -1, err = -1, report = -1;
    int gateRead = -1, gateWrite = -1;
    bool newGroup = true;
    int maxFd = 0;

    void CloseChildEnds() {
        for (int* fd : {&in, &out, &err, &report}) CloseFd(*fd);
    }
};

// In the child: its process group, default signal handling, its streams, its folder, its gate,
// then the program; a failure is reported through plan.report and ends it with status 127.
[[noreturn]] void RunChild(const ChildPlan& plan);

// The soft limit of open descriptors (at most 2^20).
int OpenFilesLimit();
// The child's "NAME=value" entries.
std::vector<std::string> Environment(const ProcessRequest& request);
// The first executable file called `name` in the folders of $PATH; empty when there is none.
std::string FindInPath(const std::string& name);
// The texts as a null-terminated array for execve; it points into `texts`.
std::vector<char*> Pointers(const std::vector<std::string>& texts);

}  // namespace brisvel::platform::childstart
