// Answers UDP wakeups.
#include "netsync/Wakeup.h"

namespace brisvel::netsync {

// Checks one received datagram and sends its answer back to the address and port it came from. The
// minimum of 12 is 2 + 1 + 4 + 4 bytes plus the NUL of an empty host name.
std::optional<dlp::Bytes> WakeupAnswer(dlp::ByteView datagram) {
    // Magic (2), type (1), host id (4), netmask (4), and a NUL-terminated host name.
    if (datagram.size() < 12 || datagram.size() > 512) return std::nullopt;
    const bool magic = (datagram[0] == 0xFA && datagram[1] == 0xDE) ||
                       (datagram[0] == 0xDE && datagram[1] == 0xFA);
    if (!magic || datagram[2] != 0x01 || datagram.back() != 0) return std::nullopt;
    // Only the type byte differs in the answer; the magic keeps the byte order it came in.
    dlp::Bytes answer(datagram.begin(), datagram.end());
    answer[2] = 0x02;
    return answer;
}

bool AnswerWakeup(platform::UdpSocket& socket, std::chrono::milliseconds timeout) {
    const auto datagram = socket.Receive(timeout);
    if (!datagram) return false;
    const auto answer = WakeupAnswer(datagram->bytes);
    if (!answer) return false;
    socket.SendTo(*answer, datagram->fromAddress, datagram->fromPort);
    return true;
}

}  // namespace brisvel::netsync
