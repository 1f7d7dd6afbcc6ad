// Serves handhelds that sync over the network: one connection is one HotSync, taken one at a
// time (a handheld that connects meanwhile waits in the queue), until stopped. A handheld that
// goes away, stalls or sends what is not NetSync ends only its own sync, with a line in the log.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "hotsync/HotSyncSession.h"
#include "netsync/Wakeup.h"
#include "platform/net/Socket.h"

namespace brisvel::hotsync {

struct ListenSettings {
    std::string address = "127.0.0.1";
    uint16_t port = netsync::kNetSyncPort;  // 0: any free port (tests)
    // Answer UDP wakeups; by default only when listening beyond loopback.
    std::optional<bool> wakeup;
    uint16_t wakeupPort = netsync::kWakeupPort;
    std::chrono::milliseconds receiveTimeout{30000};
    int maxSyncs = 0;  // stop after this many syncs; 0: until stopped
};

class HotSyncListener {
  public:
    // Starts listening at once; raises naming the address when it cannot.
    HotSyncListener(ListenSettings settings, SessionSettings session, std::ostream& status);
    uint16_t Port() const { return listener_.Port(); }
    bool AnswersWakeups() const { return wakeup_.has_value(); }

    // Serves until stop is set (looked at between syncs and a few times a second while idle),
    // never in the middle of a sync. Returns the number of syncs that went through.
    int Serve(const std::atomic<bool>& stop);

  private:
    bool SyncOne(platform::TcpStream& stream);

    ListenSettings settings_;
    SessionSettings session_;
    std::ostream& status_;
    platform::TcpListener listener_;
    std::optional<platform::UdpSocket> wakeup_;
};

// True for an address of the loopback network (127.x.x.x) or "localhost".
bool IsLoopback(const std::string& address);

}  // namespace brisvel::hotsync
