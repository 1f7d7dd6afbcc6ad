// The UDP wakeup some handhelds send before they connect: magic FA DE (or byte-swapped DE FA),
// type 1, host id, netmask and host name. The desktop echoes it with type 2.
#pragma once

#include <chrono>
#include <optional>

#include "dlp/Dlp.h"
#include "platform/net/Socket.h"

namespace brisvel::netsync {

inline constexpr uint16_t kWakeupPort = 14237;
inline constexpr uint16_t kNetSyncPort = 14238;

// The answer to a wakeup datagram, or none for a datagram that is not one.
std::optional<dlp::Bytes> WakeupAnswer(dlp::ByteView datagram);

// Waits up to timeout for one datagram on socket and answers it when it is a wakeup; true when
// one was answered.
bool AnswerWakeup(platform::UdpSocket& socket, std::chrono::milliseconds timeout);

}  // namespace brisvel::netsync
