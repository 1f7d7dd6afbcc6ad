// The handheld's side of NetSync.
#include "netsync/NetSyncDevice.h"

#include "brisvel/Error.h"

namespace brisvel::netsync {
namespace {

const dlp::Bytes kHello = {0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00,
                           0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const dlp::Bytes kHelloAnswer = {0x92, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20,
                                 0x00, 0x00, 0x00, 0x24, 0xff, 0xff, 0xff, 0xff, 0x3c, 0x00,
                                 0x3c, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02,
                                 0x7f, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const dlp::Bytes kReady = {0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

dlp::Datagram ExpectDesktop(NetSyncConnection& connection, uint8_t firstByte, const char* what) {
    dlp::Datagram datagram = connection.Receive();
    if (datagram.payload.empty() || datagram.payload[0] != firstByte)
        Raise(errDeviceIo, "NetSync", std::string("the desktop's ") + what + " is not a desktop's");
    return datagram;
}

}  // namespace

void NetSyncDevice::Handshake() {
    connection_.Send(0xFF, kHello);
    const dlp::Datagram hello = ExpectDesktop(connection_, 0x12, "hello");
    connection_.Send(hello.xid, kHelloAnswer);
    const dlp::Datagram accept = ExpectDesktop(connection_, 0x13, "acceptance");
    connection_.Send(accept.xid, kReady);
}

int NetSyncDevice::Serve() {
    Handshake();
    for (int answered = 1;; ++answered) {
        const dlp::Datagram request = connection_.Receive();
        connection_.Send(request.xid, handheld_.Exchange(request.payload));
        if (!request.payload.empty() && request.payload[0] == dlp::kEndOfSync) return answered;
    }
}

}  // namespace brisvel::netsync
