// NetSync framing: each DLP message or handshake message travels as one datagram of type (1),
// transaction id (1) and payload length (4, big-endian), then the payload. TCP keeps no
// boundaries, so the reader assembles datagrams from chunks of any size.
#pragma once

#include <cstdint>
#include <deque>

#include "dlp/Dlp.h"

namespace brisvel::dlp {

inline constexpr uint8_t kDatagramData = 1;
inline constexpr uint8_t kDatagramTickle = 2;
inline constexpr uint32_t kMaxPayload = 0x100000;
inline constexpr size_t kDatagramHeader = 6;

struct Datagram {
    uint8_t type = kDatagramData;
    uint8_t xid = 0;
    Bytes payload;
};

// Header and payload of one data datagram.
Bytes EncodeDatagram(uint8_t xid, ByteView payload);

// The desktop's next transaction id: 1, 2, ... 254, then 1 again (0 and 0xFF are never used).
uint8_t NextXid(uint8_t xid);

class DatagramReader {
  public:
    // Adds bytes as they arrived. Raises kErrMalformed for a datagram of another type than data
    // or tickle, or a length above kMaxPayload, as soon as its header is complete.
    void Feed(ByteView chunk);
    // Takes the next complete data datagram; tickles are skipped. False when none is complete.
    bool Next(Datagram& datagram);
    // Bytes held that do not yet make a whole datagram.
    size_t Pending() const;

  private:
    Bytes buffer_;
    size_t at_ = 0;
    std::deque<Datagram> ready_;
};

}  // namespace brisvel::dlp
