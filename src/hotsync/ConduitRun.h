// One conduit's part of a HotSync: its component process (brisvel -Embedding) started with pipes
// on its standard input and output, the sync context handed over, BeginProcess called, and every
// DLP request it makes relayed to the handheld until the call returns.
//
// A conduit reaches only the databases it opened or created in this run: a request on another
// handle is answered "no database open" without reaching the handheld, "close all" closes only
// its own, and what it left open is closed when it ends. A process that crashes, says nothing for
// longer than the time-out, or sends what is not the pipe's protocol ends its part with one log
// entry of code 21; its databases are closed on the handheld and the HotSync goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dlp/Dlp.h"
#include "hotsync/HotSyncLog.h"
#include "pdsync/ConduitPipe.h"
#include "platform/process/PipedChild.h"

namespace brisvel::hotsync {

struct ConduitSetup {
    std::vector<std::string> command;  // the program and its arguments: brisvel -Embedding
    std::chrono::milliseconds timeout{std::chrono::minutes(10)};  // per message awaited
    std::string title;                                            // the conduit's name in the log
    pdsync::SyncStart start;
};

class ConduitRun {
  public:
    ConduitRun(dlp::Peer& handheld, HotSyncLog& log) : handheld_(handheld), log_(log) {}
    // Runs the conduit; false when its part failed (the log says why). Raises only when the
    // handheld itself can no longer be reached, which ends the HotSync.
    bool Run(const ConduitSetup& setup);

  private:
    bool Converse(pdsync::MessagePipe& pipe, const ConduitSetup& setup);
    dlp::Bytes Relay(const std::vector<uint8_t>& payload);
    dlp::Bytes Forward(const dlp::Request& request, const std::vector<uint8_t>& payload);
    dlp::Bytes CloseOwn(const dlp::Request& request);
    void CloseLeftOpen();
    void EndWithoutHandheld(pdsync::MessagePipe& pipe, platform::PipedChild& child,
                            const ConduitSetup& setup);

    dlp::Peer& handheld_;
    HotSyncLog& log_;
    std::set<uint8_t> open_;  // the handles the conduit got
    bool handheldLost_ = false;
};

}  // namespace brisvel::hotsync
