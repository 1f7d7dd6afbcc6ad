// The desktop's side of NetSync.
#include "netsync/NetSyncDesktop.h"

#include "brisvel/Error.h"

namespace brisvel::netsync {

// Performs the desktop's part of one connection: Handshake reads three handheld messages and sends
// the two fixed answers below, then Exchange sends one request at a time and returns the payload
// that answers it. Handshake has to come before the first Exchange. Both advance the same
// transaction id, so the requests continue the numbering of the handshake.
const dlp::Bytes kDesktopHello = {0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
                                  0x00, 0x00, 0x00, 0x24, 0xff, 0xff, 0xff, 0xff, 0x3c, 0x00,
                                  0x3c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                  0xc0, 0xa8, 0x01, 0x21, 0x04, 0x27, 0x00, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const dlp::Bytes kDesktopAccept = {
    0x13, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0xff, 0xff,
    0xff, 0xff, 0x00, 0x3c, 0x00, 0x3c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

dlp::Datagram NetSyncDesktop::Expect(uint8_t firstByte, size_t minimumSize, const char* what) {
    dlp::Datagram datagram = connection_.Receive();
    // The size is tested first, so an empty payload is refused before byte 0 is read; this needs a
    // minimumSize of at least 1.
    if (datagram.payload.size() < minimumSize || datagram.payload[0] != firstByte)
        Raise(errDeviceIo, "NetSync",
              std::string("the handheld's ") + what + " is not a handheld's (" +
                  std::to_string(datagram.payload.size()) + " bytes)");
    return datagram;
}

void NetSyncDesktop::Handshake() {
    Expect(0x90, 22, "first message");
    xid_ = dlp::NextXid(xid_);
    connection_.Send(xid_, kDesktopHello);
    Expect(0x92, 2, "answer to the desktop's hello");
    xid_ = dlp::NextXid(xid_);
    connection_.Send(xid_, kDesktopAccept);
    Expect(0x93, 1, "last handshake message");
}

dlp::Bytes NetSyncDesktop::Exchange(dlp::ByteView request) {
    if (!broken_.empty()) Raise(errDeviceIo, "NetSync", "the connection was lost: " + broken_);
    try {
        xid_ = dlp::NextXid(xid_);
        connection_.Send(xid_, request);
        dlp::Datagram answer = connection_.Receive();
        // Thrown inside the try on purpose: a mismatched id is then recorded in broken_ like a
        // failed send or receive.
        if (answer.xid != xid_)
            Raise(errDeviceIo, "NetSync",
                  "the handheld answered transaction " + std::to_string(xid_) + " under " +
                      std::to_string(answer.xid));
        // A member is not moved out by a plain return, so without the move the payload would be
        // copied.
        return std::move(answer.payload);
    } catch (const Error& e) {
        broken_ = e.Description();
        throw;
    }
}

}  // namespace brisvel::netsync
