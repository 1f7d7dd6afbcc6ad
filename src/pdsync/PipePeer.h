// The handheld as a conduit's process sees it: each DLP request goes to the HotSync manager over
// the conduit pipe, which relays it and sends the handheld's answer back.
#pragma once

#include <chrono>
#include <optional>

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
    // kQuit (the manager ended the HotSync) or any other message raises errDeviceIo.
    dlp::Bytes Exchange(dlp::ByteView request) override;
    // True once an Exchange got kQuit: the manager wants the conversation to end.
    bool QuitReceived() const { return quit_; }

  private:
    MessagePipe& pipe_;
    std::optional<std::chrono::milliseconds> timeout_;
    bool quit_ = false;
};

}  // namespace brisvel::pdsync
