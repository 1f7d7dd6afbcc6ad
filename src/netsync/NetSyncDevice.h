// The handheld's side of a NetSync connection, for a handheld of our own on the wire: the
// handshake as a handheld makes it, then every DLP request answered by a DLP peer (the simulated
// handheld) under the request's transaction id, until EndOfSync. For tests it can misbehave once
// on purpose, as a broken or hostile handheld would.
#pragma once

#include <chrono>
#include <string>

#include "dlp/Dlp.h"
#include "netsync/NetSyncConnection.h"

namespace brisvel::netsync {

// What the handheld does wrong after answering `after` DLP requests (the handshake not counted).
struct DeviceFault {
    enum Kind {
        kNone,
        kDisconnect,     // closes the connection
        kStall,          // stops answering, the connection kept open
        kHugeLength,     // answers with a datagram header announcing 4 GiB
        kWrongFunction,  // answers the next request under another function's id, then goes on
        kGarbage,        // answers with random bytes
    };
    Kind kind = kNone;
    int after = 0;
    // How long a stalled handheld keeps the connection open at most, waiting for the desktop to
    // give up and close it.
    std::chrono::milliseconds holdOpen{std::chrono::minutes(5)};
};

// "disconnect", "stall", "huge-length", "wrong-function", "garbage"; false for another text.
bool ParseFaultKind(const std::string& text, DeviceFault::Kind& kind);

class NetSyncDevice {
  public:
    NetSyncDevice(NetSyncConnection& connection, dlp::Peer& handheld, DeviceFault fault = {})
        : connection_(connection), handheld_(handheld), fault_(fault) {}

    // Returns once EndOfSync is answered (the number of requests answered); raises errDeviceIo
    // when the desktop goes away before, or breaks the handshake, and when a fault was made
    // (except a wrong function id, after which the sync goes on).
    int Serve();

  private:
    void Handshake();
    // Makes the fault in place of answering `request`; true when the sync goes on.
    bool MakeFault(const dlp::Datagram& request);
    void WaitForClose();

    NetSyncConnection& connection_;
    dlp::Peer& handheld_;
    DeviceFault fault_;
};

}  // namespace brisvel::netsync
