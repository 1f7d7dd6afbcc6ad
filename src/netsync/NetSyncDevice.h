// The handheld's side of a NetSync connection, for a handheld of our own on the wire: the
// handshake as a handheld makes it, then every DLP request answered by a DLP peer (the simulated
// handheld) under the request's transaction id, until EndOfSync.
#pragma once

#include "dlp/Dlp.h"
#include "netsync/NetSyncConnection.h"

namespace brisvel::netsync {

class NetSyncDevice {
  public:
    NetSyncDevice(NetSyncConnection& connection, dlp::Peer& handheld)
        : connection_(connection), handheld_(handheld) {}

    // Returns once EndOfSync is answered (the number of requests answered); raises errDeviceIo
    // when the desktop goes away before, or breaks the handshake.
    int Serve();

  private:
    void Handshake();

    NetSyncConnection& connection_;
    dlp::Peer& handheld_;
};

}  // namespace brisvel::netsync
