// The handheld's side of NetSync.
#include "netsync/NetSyncDevice.h"

#include <random>
#include <utility>

#include "brisvel/Error.h"
#include "common/IgnoreErrors.h"

namespace brisvel::netsync {
namespace {

// Plays a handheld for one desktop: Serve makes the handshake, then hands each request's payload
// to handheld_ and sends the result back under the request's id until the end of sync. A
// configured fault takes the place of one step in that loop. After a wrong function id the loop
// continues; the other faults end Serve with an error, and those that leave the desktop waiting
// first go through WaitForClose.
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
    // The empty test has to stay first, since it guards the read of byte 0.
    if (datagram.payload.empty() || datagram.payload[0] != firstByte)
        Raise(errDeviceIo, "NetSync", std::string("the desktop's ") + what + " is not a desktop's");
    return datagram;
}

}  // namespace

void NetSyncDevice::Handshake() {
    // No desktop message has arrived yet, so the hello goes out under a fixed id; the two later
    // messages reuse the id of the desktop message they answer.
    connection_.Send(0xFF, kHello);
    const dlp::Datagram hello = ExpectDesktop(connection_, 0x12, "hello");
    connection_.Send(hello.xid, kHelloAnswer);
    const dlp::Datagram accept = ExpectDesktop(connection_, 0x13, "acceptance");
    connection_.Send(accept.xid, kReady);
}

bool ParseFaultKind(const std::string& text, DeviceFault::Kind& kind) {
    static const std::pair<const char*, DeviceFault::Kind> kNames[] = {
        {"disconnect", DeviceFault::kDisconnect},
        {"stall", DeviceFault::kStall},
        {"huge-length", DeviceFault::kHugeLength},
        {"wrong-function", DeviceFault::kWrongFunction},
        {"garbage", DeviceFault::kGarbage}};
    // The comma expression stores the value and then yields true; for an unknown text kind keeps
    // what it had.
    for (const auto& [name, value] : kNames)
        if (text == name) return kind = value, true;
    return false;
}

int NetSyncDevice::Serve() {
    Handshake();
    for (int answered = 0;;) {
        // With after = 2, two requests are answered normally and the third meets the fault; with
        // after = 0 it is the first one.
        const bool faultNow = fault_.kind != DeviceFault::kNone && answered == fault_.after;
        const std::string fault = "on purpose after " + std::to_string(answered) + " requests";
        // A disconnect is raised before another request is read, so that request is never taken
        // from the stream.
        if (faultNow && fault_.kind == DeviceFault::kDisconnect)
            Raise(errDeviceIo, "NetSync", "disconnected " + fault);
        const dlp::Datagram request = connection_.Receive();
        if (!faultNow)
            connection_.Send(request.xid, handheld_.Exchange(request.payload));
        else if (!MakeFault(request))
            Raise(errDeviceIo, "NetSync", "stopped answering properly " + fault);
        // A wrong-function answer counts too, which moves answered past fault_.after and keeps the
        // fault from happening twice.
        ++answered;
        if (!request.payload.empty() && request.payload[0] == dlp::kEndOfSync) return answered;
    }
}

bool NetSyncDevice::MakeFault(const dlp::Datagram& request) {
    switch (fault_.kind) {
        case DeviceFault::kWrongFunction: {
            // The request is really carried out by handheld_; only the first byte of its answer is
            // changed.
            dlp::Bytes answer = handheld_.Exchange(request.payload);
            const bool isEnd = !request.payload.empty() && request.payload[0] == dlp::kEndOfSync;
            // The substitute must differ from the function asked for, so an end-of-sync request
            // gets kReadSysInfo and the others get kEndOfSync, with the top bit set.
            if (!answer.empty())
                answer[0] =
                    static_cast<uint8_t>((isEnd ? dlp::kReadSysInfo : dlp::kEndOfSync) | 0x80);
            connection_.Send(request.xid, answer);
            return true;
        }
        case DeviceFault::kHugeLength: {
            // Only the header is written: the four 0xFF bytes announce 4294967295 bytes, and none
            // follow.
            const dlp::Bytes header = {dlp::kDatagramData, request.xid, 0xFF, 0xFF, 0xFF, 0xFF};
            connection_.Raw().WriteAll(header);
            break;
        }
        case DeviceFault::kGarbage: {
            // The seed depends on the fault position alone, so a run can be repeated: after = 3
            // gives 3 * 7919 + 17 = 23774.
            std::mt19937 random(static_cast<uint32_t>(fault_.after) * 7919u + 17u);
            dlp::Bytes noise(512);
            for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
            connection_.Raw().WriteAll(noise);
            break;
        }
        // A stall comes here and sends nothing; its whole effect is the wait below.
        default:
            break;
    }
    WaitForClose();
    return false;
}

// Keeps the connection open, reading whatever comes, until the desktop closes it (or the hold
// ends). A read that fails before its time-out is up means the connection is gone.
void NetSyncDevice::WaitForClose() {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + fault_.holdOpen;
    uint8_t sink[4096];
    bool closed = false;
    while (!closed && Clock::now() < deadline) {
        const auto start = Clock::now();
        // A read that merely timed out took about 500 ms, so the loop tries again; one that failed
        // in under 400 ms sets closed. The gap between the two leaves room for timer inaccuracy.
        if (!IgnoreErrors(
                [&] { closed = connection_.Raw().ReadSome(sink, sizeof sink, 500ms) == 0; }))
            closed = Clock::now() - start < 400ms;
    }
}

}  // namespace brisvel::netsync
