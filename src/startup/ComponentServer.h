// The component server: what `brisvel -Embedding` does. It serves the HotSync entry object
// (cPalmSync) to the HotSync manager over the conduit pipe on its standard input and output,
// with the process's sync library answering from the sync context the manager hands over.
#pragma once

#include <string>

#include "common/ProgramExport.h"

namespace brisvel::startup {

struct ComponentServerOptions {
    // No windows: a failed run's text goes to standard error instead of the message window.
    bool Headless = false;
};

class BRISVEL_PROGRAM_EXPORT ComponentServer {
  public:
    // Exit statuses of Serve.
    static constexpr int kEnded = 0;      // kQuit, or the manager closed the pipe
    static constexpr int kMalformed = 3;  // a message that does not parse or has no place here

    // Takes the process's standard input and output for the pipe: they move to descriptors of
    // their own (closed on exec), standard input then reads /dev/null and standard output
    // writes to standard error, so nothing else the process prints can corrupt the pipe.
    // Raises errDeviceIo when a descriptor cannot be moved.
    static ComponentServer FromStandardStreams();
    ComponentServer(int readFd, int writeFd) : read_(readFd), write_(writeFd) {}

    // Sends kReady and serves until the conversation ends; the exit status. Every failure it
    // ends with is a line on standard error.
    int Serve(const ComponentServerOptions& options = {});

  private:
    int read_, write_;
};

}  // namespace brisvel::startup
