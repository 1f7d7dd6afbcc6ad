// One NetSync connection: datagrams over a byte stream, each direction assembled across partial
// reads, with a receive time-out.
#pragma once

#include <chrono>
#include <cstdint>

#include "dlp/NetSyncFrame.h"
#include "platform/net/Socket.h"

namespace brisvel::netsync {

inline constexpr std::chrono::milliseconds kReceiveTimeout{30000};

class NetSyncConnection {
  public:
    // wire must outlive the connection.
    explicit NetSyncConnection(platform::Wire& wire,
                               std::chrono::milliseconds timeout = kReceiveTimeout)
        : wire_(wire), timeout_(timeout) {}

    void Send(uint8_t xid, dlp::ByteView payload);
    // The next data datagram (tickles skipped). Raises errDeviceIo when the peer closes, sends
    // nothing within the time-out, or sends a datagram that is not one.
    dlp::Datagram Receive();
    // The byte stream itself, for writing what is not a datagram.
    platform::Wire& Raw() { return wire_; }

  private:
    platform::Wire& wire_;
    std::chrono::milliseconds timeout_;
    dlp::DatagramReader reader_;
};

}  // namespace brisvel::netsync
