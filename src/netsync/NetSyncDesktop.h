// The desktop's side of a NetSync connection: the handshake a handheld expects, then each DLP
// request in a datagram of the next transaction id, answered by the handheld under the same id.
#pragma once

#include <cstdint>
#include <string>

#include "dlp/Dlp.h"
#include "netsync/NetSyncConnection.h"

namespace brisvel::netsync {

class NetSyncDesktop final : public dlp::Peer {
  public:
    explicit NetSyncDesktop(NetSyncConnection& connection) : connection_(connection) {}

    // The three handheld messages and the two desktop answers; raises errDeviceIo when the
    // handheld's messages are not the ones a handheld sends.
    void Handshake();
    // Once an exchange failed (the handheld went away, stalled, or answered with what is not a
    // datagram) the connection is out of step: every later exchange raises at once.
    dlp::Bytes Exchange(dlp::ByteView request) override;

  private:
    dlp::Datagram Expect(uint8_t firstByte, size_t minimumSize, const char* what);

    NetSyncConnection& connection_;
    uint8_t xid_ = 0;
    std::string broken_;  // why the connection is out of step; empty while it is not
};

// The handshake's fixed desktop messages (2 and 4).
extern const dlp::Bytes kDesktopHello;
extern const dlp::Bytes kDesktopAccept;

}  // namespace brisvel::netsync
