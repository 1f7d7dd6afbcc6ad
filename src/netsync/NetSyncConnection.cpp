// NetSync datagrams over a byte stream.
#include "netsync/NetSyncConnection.h"

#include <array>

#include "brisvel/Error.h"

namespace brisvel::netsync {

void NetSyncConnection::Send(uint8_t xid, dlp::ByteView payload) {
    wire_.WriteAll(dlp::EncodeDatagram(xid, payload));
}

dlp::Datagram NetSyncConnection::Receive() {
    dlp::Datagram datagram;
    std::array<uint8_t, 16384> chunk;  // only the bytes read are looked at: not cleared first
    while (!reader_.Next(datagram)) {
        const size_t got = wire_.ReadSome(chunk.data(), chunk.size(), timeout_);
        if (got == 0)
            Raise(errDeviceIo, "NetSync",
                  reader_.Pending() == 0
                      ? "the other side closed the connection"
                      : "the other side closed the connection in the middle of a datagram");
        reader_.Feed(dlp::ByteView(chunk.data(), got));
    }
    return datagram;
}

}  // namespace brisvel::netsync
