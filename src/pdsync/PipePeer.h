// The handheld as a conduit's process sees it: each DLP request goes to the HotSync manager over
// the conduit pipe, which relays it and sends the handheld's answer back.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "dlp/Dlp.h"
#include "pdsync/ConduitPipe.h"

namespace brisvel::pdsync {

class PipePeer final : public dlp::Peer {
  public:
    // pipe is not owned. With a time-out, an answer that does not come in time raises.
    explicit PipePeer(MessagePipe& pipe,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt)
        : pipe_(pipe), timeout_(timeout) {}

    // Sends kDlpRequest and gives the payload of the kDlpAnswer that follows. A closed pipe, a
    // kQuit (the manager ended the HotSync) or any other message raises errDeviceIo, and so does
    // every later exchange (the conversation cannot go on), without touching the pipe.
    dlp::Bytes Exchange(dlp::ByteView request) override;
    // True once an exchange failed; QuitReceived when it failed because the manager sent kQuit
    // (it wants the conversation to end).
    bool Broken() const { return !failure_.empty(); }
    bool QuitReceived() const { return quit_; }

  private:
    MessagePipe& pipe_;
    std::optional<std::chrono::milliseconds> timeout_;
    bool quit_ = false;
    std::string failure_;  // the first failed exchange's description
};

}  // namespace brisvel::pdsync
