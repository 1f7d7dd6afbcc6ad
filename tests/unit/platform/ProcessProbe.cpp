// A program for the tests of the process starter: writes to its streams, shows what it was given
// (arguments, environment, folder, descriptors, input), sleeps, or leaves a grandchild in its
// process group.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/process/ChildProcess.h"

namespace {

void WriteAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) std::exit(3);
        at += static_cast<size_t>(n);
    }
}

// `outBytes` of "o" on standard output and `errBytes` of "e" on standard error, in turns.
void WriteBoth(size_t outBytes, size_t errBytes) {
    constexpr size_t kChunk = 4096;
    while (outBytes > 0 || errBytes > 0) {
        const size_t o = std::min(outBytes, kChunk), e = std::min(errBytes, kChunk);
        WriteAll(1, std::string(o, 'o'));
        WriteAll(2, std::string(e, 'e'));
        outBytes -= o;
        errBytes -= e;
    }
}

void CopyInput() {
    char buffer[8192];
    for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;)
        WriteAll(1, std::string(buffer, static_cast<size_t>(n)));
}

// Starts `self sleep 60` in this process group, shows its pid, and sleeps.
void LeaveAGrandchild(const char* self) {
    brisvel::platform::ProcessRequest request;
    request.argv = {self, "sleep", "60"};
    request.newProcessGroup = false;
    request.out = request.err = brisvel::platform::ProcessOutput::PassThrough;
    brisvel::platform::ChildProcess grandchild(request);
    if (!grandchild.Started()) std::exit(4);
    WriteAll(1, std::to_string(grandchild.Pid()) + "\n");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    std::exit(5);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 4) {
        WriteBoth(std::stoul(argv[2]), std::stoul(argv[3]));
    } else if (mode == "args") {
        for (int i = 2; i < argc; ++i) WriteAll(1, "[" + std::string(argv[i]) + "]\n");
    } else if (mode == "env") {
        for (char** e = environ; *e != nullptr; ++e) WriteAll(1, std::string(*e) + "\n");
    } else if (mode == "cwd") {
        char folder[4096];
        if (getcwd(folder, sizeof folder) == nullptr) return 3;
        WriteAll(1, folder);
    } else if (mode == "cat") {
        CopyInput();
    } else if (mode == "fds") {
        for (int fd = 3; fd < 1024; ++fd)
            if (fcntl(fd, F_GETFD) != -1) WriteAll(1, std::to_string(fd) + "\n");
    } else if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[2])));
    } else if (mode == "group") {
        LeaveAGrandchild(argv[0]);
    } else if (mode == "exit" && argc == 3) {
        return std::stoi(argv[2]);
    } else {
        std::fputs(
            "usage: probe write OUT ERR | args ... | env | cwd | cat | fds | sleep S | group | "
            "exit N\n",
            stderr);
        return 64;
    }
    return 0;
}
